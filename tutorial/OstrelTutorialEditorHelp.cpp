/*
 * Forwards each editor request to a static function: overlay requests go to the onboarding pages,
 * tip requests to the help tips. No call here keeps state between requests. An overlay is shown in
 * two steps: the caller prepares one, holds the returned view and passes it back together with a
 * completion.
 */
#include "tutorial/OstrelTutorialEditorHelp.h"

#include "editor/model/OstrelTutorialHost.h"

#include "tutorial/OstrelHelp.h"
#include "tutorial/OstrelOnboardingView.h"

void OstrelTutorialEditorHelp::setOnboardingDisabled(bool disabled) { OstrelOnboardingView::setDisable(disabled); }

bool OstrelTutorialEditorHelp::isOnboardingDisplayed() const { return OstrelOnboardingView::isDisplayed(); }

std::shared_ptr<ui::View> OstrelTutorialEditorHelp::prepareOnBoardingForView_type(const ui::ViewRef& view,
                                                                                  const std::string& type) {
    // Starts at page 0 and is not contextual, so the limits on automatic offers apply to it.
    return OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(view, type, 0, false);
}

void OstrelTutorialEditorHelp::showOnBoarding_completion(const std::shared_ptr<ui::View>& page,
                                                         std::function<void(bool)> completion) {
    // The editor knows the overlay only as a plain view. The cast yields null for a null page or a
    // view of another class, and that null is passed on.
    OstrelOnboardingView::showOnBoarding_completion(std::dynamic_pointer_cast<OstrelOnboardingView>(page),
                                                    std::move(completion));
}

void OstrelTutorialEditorHelp::setHelpDisabled(bool disabled) { OstrelHelp::setDisable(disabled); }

void OstrelTutorialEditorHelp::showHelpForKey_message_fromView_maxCount(const std::string& key,
                                                                        const std::string& message,
                                                                        const ui::ViewRef& view, int maxCount) {
    OstrelHelp::showHelpForKey_message_fromView_maxCount(key, message, view, maxCount);
}

void OstrelTutorialEditorHelp::dismissCurrentHelp() { OstrelHelp::dismissCurrent(); }

void OstrelTutorialEditorHelp::restartTutorial() { restartCurrentTutorial(); }
