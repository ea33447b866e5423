#pragma once
// What the documents use of the help screens: the help popup's feedback, a centred overlay
// with a title, a subtext and an optional icon over a view, gone after the display time or
// on a tap. It is shown by the services object's feedback presenter (OstrelServices::feedback):
// the help screens install the popup there; until then the feedback is only logged.

#include <memory>
#include <string>

#include "platform/gfx/Color.h"
#include "platform/ui/View.h"
#include "services/OstrelServices.h"

// Shows the feedback (the help popup, or a fake in tests).
using BriskoHelpPopupPresenter = OstrelFeedbackPresenter;

class BriskoHelpPopup {
public:
    // The class method the file manager calls (main thread).
    static void showFeedbackInView_withTitle_subtext_andIcon_withDisplayTime(const ui::ViewRef& view,
                                                                              const std::string& title,
                                                                              const std::string& subtext,
                                                                              const gfx::ImageRef& icon,
                                                                              double displayTime);
    // The current services object's presenter, and its replacement (null: the log).
    static std::shared_ptr<BriskoHelpPopupPresenter> presenter();
    static void setPresenter(std::shared_ptr<BriskoHelpPopupPresenter> presenter);
};
