#pragma once
// What the documents use of the help screens: the help popup's feedback, a centred overlay
// with a title, a subtext and an optional icon over a view, gone after the display time or
// on a tap. The popup itself comes with the tutorial screens, which install its presenter;
// until then the feedback is only logged.

#include <memory>
#include <string>

#include "platform/gfx/Color.h"
#include "platform/ui/View.h"

// Shows the feedback (the help popup, or a fake in tests).
class BriskoHelpPopupPresenter {
public:
    virtual ~BriskoHelpPopupPresenter() = default;
    virtual void showFeedback(const ui::ViewRef& view, const std::string& title, const std::string& subtext,
                              const gfx::ImageRef& icon, double displayTime) = 0;
};

class BriskoHelpPopup {
public:
    // The class method the file manager calls (main thread).
    static void showFeedbackInView_withTitle_subtext_andIcon_withDisplayTime(const ui::ViewRef& view,
                                                                              const std::string& title,
                                                                              const std::string& subtext,
                                                                              const gfx::ImageRef& icon,
                                                                              double displayTime);
    static std::shared_ptr<BriskoHelpPopupPresenter> presenter();
    static void setPresenter(std::shared_ptr<BriskoHelpPopupPresenter> presenter);
};
