#pragma once
// What the editor asks of the help screens (OstrelEditorHelp), answered by the onboarding
// pages and the help tips. The app installs it at start.
//
// Restarting the tutorial loads it over the editor on screen (nothing while one runs).

#include "editor/model/OstrelEditorHelp.h"

class OstrelTutorialEditorHelp : public OstrelEditorHelp {
public:
    void setOnboardingDisabled(bool disabled) override;
    bool isOnboardingDisplayed() const override;
    std::shared_ptr<ui::View> prepareOnBoardingForView_type(const ui::ViewRef& view, const std::string& type) override;
    void showOnBoarding_completion(const std::shared_ptr<ui::View>& page, std::function<void(bool)> completion) override;
    void setHelpDisabled(bool disabled) override;
    void showHelpForKey_message_fromView_maxCount(const std::string& key, const std::string& message,
                                                  const ui::ViewRef& view, int maxCount) override;
    void dismissCurrentHelp() override;
    void restartTutorial() override;
};
