#pragma once
// What the editor screen asks of the help screens: the onboarding pages (prepared over a view,
// shown, disabled while the wait indicator is up) and the help tips. The tutorial module
// installs the real one with install(); until then current() answers with the defaults below:
// nothing prepared, nothing displayed, a completion that reports "not shown".

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

class OstrelEditorHelp {
public:
    virtual ~OstrelEditorHelp() = default;

    // +[OstrelOnboardingView setDisable:], isDisplayed.
    virtual void setOnboardingDisabled(bool) {}
    virtual bool isOnboardingDisplayed() const { return false; }
    // A prepared page of a type ("Basic") over the view; null when there is none to show.
    virtual std::shared_ptr<ui::View> prepareOnBoardingForView_type(const ui::ViewRef&, const std::string&) {
        return nullptr;
    }
    // Shows a prepared page; the completion hears whether it was shown and closed. Without a
    // page it runs at once with false.
    virtual void showOnBoarding_completion(const std::shared_ptr<ui::View>& page, std::function<void(bool)> completion) {
        (void)page;
        if (completion) completion(false);
    }
    // +[OstrelHelp setDisable:] and showHelpForKey:message:fromView:maxCount:.
    virtual void setHelpDisabled(bool) {}
    virtual void showHelpForKey_message_fromView_maxCount(const std::string&, const std::string&, const ui::ViewRef&,
                                                          int) {}
    // +[OstrelHelp dismissCurrent]: the tip on screen goes.
    virtual void dismissCurrentHelp() {}
    // The tutorial's restart (the first launch starts it once the cover has gone).
    virtual void restartTutorial() {}

    static OstrelEditorHelp& current();
    static void install(std::shared_ptr<OstrelEditorHelp> help);
};
