#include "tutorial/BriskoHelpPopup.h"

std::shared_ptr<BriskoHelpPopupPresenter> BriskoHelpPopup::presenter() { return OstrelServices::current()->feedback(); }

void BriskoHelpPopup::setPresenter(std::shared_ptr<BriskoHelpPopupPresenter> presenter) {
    OstrelServices::current()->setFeedback(std::move(presenter));
}

void BriskoHelpPopup::showFeedbackInView_withTitle_subtext_andIcon_withDisplayTime(const ui::ViewRef& view,
                                                                                 const std::string& title,
                                                                                 const std::string& subtext,
                                                                                 const gfx::ImageRef& icon,
                                                                                 double displayTime) {
    presenter()->showFeedback(view, title, subtext, icon, displayTime);
}
