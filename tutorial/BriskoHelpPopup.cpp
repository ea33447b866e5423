#include "tutorial/BriskoHelpPopup.h"

#include <mutex>

#include "platform/core/Log.h"

namespace {
std::mutex& presenterMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<BriskoHelpPopupPresenter>& presenterSlot() {
    static std::shared_ptr<BriskoHelpPopupPresenter> presenter;
    return presenter;
}
}  // namespace

std::shared_ptr<BriskoHelpPopupPresenter> BriskoHelpPopup::presenter() {
    std::lock_guard lock(presenterMutex());
    return presenterSlot();
}

void BriskoHelpPopup::setPresenter(std::shared_ptr<BriskoHelpPopupPresenter> presenter) {
    std::lock_guard lock(presenterMutex());
    presenterSlot() = std::move(presenter);
}

void BriskoHelpPopup::showFeedbackInView_withTitle_subtext_andIcon_withDisplayTime(const ui::ViewRef& view,
                                                                                 const std::string& title,
                                                                                 const std::string& subtext,
                                                                                 const gfx::ImageRef& icon,
                                                                                 double displayTime) {
    if (auto p = presenter()) {
        p->showFeedback(view, title, subtext, icon, displayTime);
        return;
    }
    core::log("Feedback: %s: %s", title.c_str(), subtext.c_str());
}
