/*
 * Builds the configurations of two promotion pages, shows them over the editor's page host and
 * keeps a counter for each in the user defaults. Both pages go through show, which hands the page
 * a completion block that updates the counter. The rating mail is reached from the rating page
 * through the displayMail block in its configuration, and falls back to an alert over the editor.
 */
#include "info/OstrelPrompts.h"

#include "info/InfoSettings.h"
#include "info/OstrelInfoEditor.h"
#include "platform/core/Bundle.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/services/DesktopHandOff.h"
#include "platform/ui/AlertController.h"
#include "services/OstrelServices.h"

namespace prompts {

namespace {

std::string L(const std::string& key) { return core::localizedString(key); }

std::string productPage() {
    return infosettings::storePageForAppId(infosettings::setting(infosettings::kStoreIdentifier));
}

// The completion block copies the type but keeps only the counter key's pointer, so the key must
// outlive the page; both callers pass a constant literal. Without a page host nothing is shown or
// counted.
bool show(const std::string& type, const char* counterKey, OstrelAdConfiguration configuration) {
    auto host = OstrelInfoEditor::current().pageHost();
    if (!host) return false;
    return OstrelAdView::showOnBoardingOnView_type_firstPage_completion_configuration(
        host, type, 0, [type, counterKey](bool) { countShowing(type, counterKey); }, std::move(configuration));
}

}  // namespace

OstrelAdConfiguration rateConfiguration() {
    OstrelAdConfiguration c;
    c.image = gfx::Image::named("rate");
    // The page rates this product: its own name, not the sister product's.
    c.title = "Rate Ostrel?";
    c.description = "Tap to rate";
    c.hideFlag = true;
    c.hideGet = true;
    c.moreInfo = false;
    c.moreInfoTitle = "Rate";
    c.viewController = OstrelInfoEditor::current().editorViewController();
    c.displayMail = [] { displayRateMail(); };
    // Both addresses are the same store page, built from the store identifier setting.
    c.moreInfoURL = c.getURL = productPage();
    c.getTitle = L("Rate");
    return c;
}

OstrelAdConfiguration facebookConfiguration() {
    OstrelAdConfiguration c;
    c.image = gfx::Image::named("facebook");
    c.title = "Follow on Facebook";
    c.description = "";
    c.hideFlag = true;
    c.hideGet = true;
    c.moreInfo = false;
    c.moreInfoTitle = "Follow";
    c.moreInfoURL = c.getURL = infosettings::setting(infosettings::kSocialPage);
    c.getTitle = L("More info");
    return c;
}

bool showRate() { return show("Rate", kAdRateCountKey, rateConfiguration()); }

bool showFacebook() { return show("Facebook", kAdFacebookCountKey, facebookConfiguration()); }

void countShowing(const std::string& type, const char* counterKey) {
    auto& defaults = OstrelServices::current()->defaults();
    // The flag counts by being present, whatever its value: with "Rate/disabled" absent a count of
    // 2 becomes 3, with it present the count is set to 4.
    if (defaults.objectForKey(type + "/disabled").isNull())
        defaults.setInteger(counterKey, defaults.integerForKey(counterKey) + 1);
    else
        defaults.setInteger(counterKey, 4);
    defaults.synchronize();
}

void displayRateMail() {
    auto& desktop = services::desktopHandOff();
    services::MailDraft draft;
    draft.subject = "Ostrel " + core::Bundle::main().version() + " User Report";
    // With no support address set the draft simply has no recipient and is still offered to the
    // mail program.
    if (auto to = infosettings::setting(infosettings::kSupportMail); !to.empty()) draft.to.push_back(to);
    // A mail program that exists but fails to take the draft ends in the same alert as having
    // none.
    if (desktop.canSendMail() && desktop.composeMail(draft)) return;
    // The alert needs a controller to present it, so without an editor the failure is only logged.
    auto vc = OstrelInfoEditor::current().editorViewController();
    if (!vc) {
        core::logWarning("No mail program: the rating mail cannot be written");
        return;
    }
    auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(
        L("Email"), L("Configure your Email account in the Settings App."), ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler(L("OK"), ui::AlertActionStyle::Default, nullptr));
    vc->presentViewController_animated_completion(alert, true, nullptr);
}

}  // namespace prompts
