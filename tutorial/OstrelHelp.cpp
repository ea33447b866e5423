/*
 * Decides whether a help tip may appear, and builds, presents and tracks the popover that shows
 * it. A request passes the visible tip, the off switch, the keys of this run and the stored
 * counter, in that order, before a label is measured and wrapped in a popover. One process-wide
 * state holds the current tip, and the popovers report back through a shared delegate so that this
 * state follows what is on screen. The label measures and draws its text paragraph by paragraph
 * with the same rules, which keeps size and drawing in step.
 */
#include "tutorial/OstrelHelp.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/core/Localization.h"
#include "platform/core/UserDefaults.h"
#include "services/OstrelServices.h"
#include "platform/gfx/Context.h"
#include "platform/ui/Application.h"

namespace {

// The class methods' delegate object: popovers hold delegates weakly, so this one lives for
// the process.
class HelpDelegate : public QPPopoverControllerDelegate {
public:
    void popoverControllerDidDismissPopover(QPPopoverController& p) override {
        OstrelHelp::popoverControllerDidDismissPopover(p);
    }
    void presentedNewPopoverController_shouldDismissVisiblePopover(QPPopoverController& n,
                                                                   QPPopoverController& v) override {
        OstrelHelp::presentedNewPopoverController_shouldDismissVisiblePopover(n, v);
    }
};

// The strong reference in current keeps the visible tip alive. The requested keys last for one
// run, while the showings are counted in the user defaults.
struct HelpState {
    QPPopoverControllerRef current;
    std::vector<std::string> requested;
    bool disabled = false;
};

HelpState& state() {
    static HelpState s;
    return s;
}

const std::shared_ptr<HelpDelegate>& helpDelegate() {
    static auto d = std::make_shared<HelpDelegate>();
    return d;
}

// Splits at newlines and keeps empty lines as empty paragraphs, so "a\n\nb" gives "a", "" and "b".
// An empty text gives no paragraphs.
std::vector<std::string> paragraphs(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line, '\n')) out.push_back(line);
    // getline does not report the empty line after a final newline; adding it turns "a\n" into "a"
    // and "".
    if (!text.empty() && text.back() == '\n') out.push_back("");
    return out;
}

}  // namespace

// ---- the label ----------------------------------------------------------------------------

gfx::Size OstrelHelpTipLabel::sizeThatFits(gfx::Size) const {
    if (text().empty()) return {0, 0};
    gfx::TextAttributes a;
    a.font = font();
    double w = 0, h = 0;
    auto ps = paragraphs(text());
    for (size_t i = 0; i < ps.size(); ++i) {
        // An empty paragraph still takes one line's height. Two paragraphs of height 20 give 20 +
        // 4 + 20 = 44.
        gfx::Size s = ps[i].empty() ? gfx::Size(0, font()->lineHeight()) : gfx::measureText(ps[i], a);
        w = std::max(w, s.width);
        h += s.height + (i > 0 ? kParagraphSpacing : 0);
    }
    return {std::ceil(w), std::ceil(h)};
}

void OstrelHelpTipLabel::drawTextInRect(gfx::Context& ctx, const gfx::Rect& rect) {
    if (text().empty()) return;
    gfx::TextAttributes a;
    a.font = font();
    a.color = textColor();
    a.alignment = gfx::TextAlignment::Center;
    gfx::Size total = sizeThatFits({0, 0});
    // Centres the block using the size from sizeThatFits, so the heights and spacing in the loop
    // below must stay the same as there. A text taller than the rectangle sticks out equally above
    // and below.
    double y = rect.origin.y + (rect.size.height - total.height) / 2;
    for (const auto& p : paragraphs(text())) {
        double h = p.empty() ? font()->lineHeight() : gfx::measureText(p, a).height;
        if (!p.empty()) gfx::drawText(ctx, p, gfx::Rect(rect.origin.x, y, rect.size.width, h), a);
        y += h + kParagraphSpacing;
    }
}

// ---- tips ---------------------------------------------------------------------------------

std::string OstrelHelp::counterKey(const std::string& key) { return "OstrelHelp~" + key; }

QPPopoverControllerRef OstrelHelp::currentTip() { return state().current; }

const std::vector<std::string>& OstrelHelp::requestedKeys() { return state().requested; }

bool OstrelHelp::isDisabled() { return state().disabled; }

void OstrelHelp::setDisable(bool disable) { state().disabled = disable; }

gfx::Size OstrelHelp::tipSizeForTextSize(gfx::Size text) {
    // Adds the margins and applies the minimum: a text of 100 x 20 gives 240 x 104, one of 200 x
    // 44 gives 280 x 128.
    return {std::max(text.width + 80, 240.0), std::max(text.height + 84, 80.0)};
}

void OstrelHelp::resetForTesting() {
    // The local copy keeps the popover alive during the dismissal, whose delegate call may clear
    // current.
    if (auto c = state().current) c->dismissPopover();
    state() = HelpState{};
}

bool OstrelHelp::showHelpForKey_message_fromView_maxCount(const std::string& key, const std::string& message,
                                                         const ui::ViewRef& fromView, int64_t maxCount) {
    auto& s = state();
    if (auto visible = s.current) {
        // Cleared before the dismissal, so that the repeated request finds no visible tip and goes
        // on to the checks below instead of dismissing again.
        s.current.reset();
        // The arguments are captured by value because the caller's references may be gone when the
        // completion runs.
        visible->dismissPopoverAnimated_completion(true, [key, message, fromView, maxCount] {
            showHelpForKey_message_fromView_maxCount(key, message, fromView, maxCount);
        });
        return true;
    }
    // Tested before the key is recorded, so a request refused here can still succeed later in the
    // same run.
    if (s.disabled) return false;
    if (std::find(s.requested.begin(), s.requested.end(), key) != s.requested.end()) return false;
    // Recorded before the counter is read, so a key that has used up its showings also counts as
    // requested.
    s.requested.push_back(key);
    auto& defaults = OstrelServices::current()->defaults();
    int64_t count = defaults.integerForKey(counterKey(key));
    // With maxCount 2 the stored count goes 0, 1, 2 over two runs, and the third run stops here.
    if (count >= maxCount) return false;
    defaults.setInteger(counterKey(key), count + 1);
    defaults.synchronize();

    auto label = core::make<OstrelHelpTipLabel>();
    label->setBounds(gfx::Rect(0, 0, 240, 80));
    label->setNumberOfLines(0);
    label->setBackgroundColor(gfx::Color::clear());
    label->setTextColor(gfx::Color::black());
    label->setText(core::localizedString(message));
    gfx::Size fitted = label->sizeThatFits({240, 80});
    gfx::Size size = tipSizeForTextSize(fitted);
    // The label takes the full tip size, margins included; drawTextInRect centres the text within
    // it.
    label->setBounds(gfx::Rect(0, 0, size.width, size.height));
    auto content = core::make<ui::ViewController>();
    content->setView(label);

    auto tip = QPPopoverController::initWithViewController_delegate(content, helpDelegate());
    tip->setContentSize(size);
    s.current = tip;
    if (fromView) {
        tip->setArrowDirection(QPPopoverArrowDirectionAny);
        tip->presentPopoverFromView(fromView);
    } else {
        tip->setArrowDirection(QPPopoverArrowDirectionNone);
        // The centre of the editor's view: the root controller's view of the app's window.
        gfx::Point centre;
        auto windows = ui::Application::sharedApplication().windows();
        if (!windows.empty()) {
            const auto& w = windows.front();
            ui::ViewRef host = w->rootViewController() ? w->rootViewController()->view() : nullptr;
            // Without a root controller's view the window's first subview serves as the host. If
            // there is no host either, the point keeps its default value.
            if (!host && !w->subviews().empty()) host = w->subviews().front();
            if (host) {
                gfx::Point c = host->bounds().center();
                auto parent = w->subviews().empty() ? nullptr : w->subviews().front();
                // The centre is converted from the host's coordinates to those of the window's
                // first subview.
                centre = parent ? host->convertPoint_toView(c, parent.get()) : c;
            }
        }
        tip->presentPopoverFromPoint(centre);
    }
    return true;
}

void OstrelHelp::dismissCurrent() {
    if (auto c = state().current) {
        // Forgets the tip before its animation starts, so a request made meanwhile does not wait
        // for it.
        state().current.reset();
        c->dismissPopoverAnimated_completion(true, [] {});
    }
}

void OstrelHelp::popoverControllerDidDismissPopover(QPPopoverController& popover) {
    // The comparison keeps a late report from an old tip from clearing a newer one.
    if (state().current.get() == &popover) state().current.reset();
}

void OstrelHelp::presentedNewPopoverController_shouldDismissVisiblePopover(QPPopoverController& newPopover,
                                                                          QPPopoverController&) {
    // Adopts the new popover as the current tip. shared_from_this needs a popover that is already
    // owned by a shared pointer. Setting the delegate makes its later dismissal reach this class.
    auto p = std::static_pointer_cast<QPPopoverController>(newPopover.shared_from_this());
    state().current = p;
    p->setDelegate(helpDelegate());
}
