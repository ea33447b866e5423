#pragma once
// Short help tips in a tip popover (QPPopoverController) pointing at the control they explain,
// or centred on the editor's view without an arrow.
//
// Each tip has a key. A tip is shown at most maxCount times over the life of the installation
// (the integer "OstrelHelp~<key>" in the standard user defaults counts the showings) and at
// most once per run (the requested keys), only one tip is visible at a time, and all tips can
// be switched off while the tutorial runs. Refusals are silent (NO).
//
// A request while a tip is visible dismisses it (0.2 s) and then runs again with the same
// arguments; it returns YES at once, whatever the repeated request decides.
//
// Main thread only; all state is process-wide.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "tutorial/QPPopoverController.h"

class OstrelHelp {
public:
    static bool showHelpForKey_message_fromView_maxCount(const std::string& key, const std::string& message,
                                                         const ui::ViewRef& fromView, int64_t maxCount);
    static void dismissCurrent();
    static void setDisable(bool disable);
    static bool isDisabled();

    // As the popovers' delegate.
    static void popoverControllerDidDismissPopover(QPPopoverController& popover);
    static void presentedNewPopoverController_shouldDismissVisiblePopover(QPPopoverController& newPopover,
                                                                          QPPopoverController& visible);

    static QPPopoverControllerRef currentTip();
    static const std::vector<std::string>& requestedKeys();
    // "OstrelHelp~<key>".
    static std::string counterKey(const std::string& key);
    // The tip's content size for a message of the given fitted text size.
    static gfx::Size tipSizeForTextSize(gfx::Size text);

    // A new run of the app: no tip, no requested keys, tips on (the counters stay).
    static void resetForTesting();
};

// The tip's text: centred paragraphs 4 points apart, vertically centred in the bounds. Its
// fitted size is the text's own (lines break only where the text does).
class OstrelHelpTipLabel : public ui::Label {
    OSTREL_CLASS(OstrelHelpTipLabel, ui::Label)
public:
    static constexpr double kParagraphSpacing = 4;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    gfx::Size intrinsicContentSize() const override { return sizeThatFits({0, 0}); }
    void drawTextInRect(gfx::Context& ctx, const gfx::Rect& rect) override;
};
