// The rating and follow pages opened from the info panel with the mouse: the rating page's
// stars (the lower ones ask what could be better and offer the rating mail, the upper ones open
// the store page after a second), the counters, the switch-off; the follow page from the
// header's heart; the header's other buttons; the preferences bar's room on a phone.
#include "info/InfoLayouts.h"
#include "info/InfoSettings.h"
#include "info/OstrelAdView.h"
#include "info/OstrelPrompts.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "tests/info/InfoTestSupport.h"
#include "tests/support/FakeFeedback.h"

using infotest::InfoTest;

namespace {

constexpr const char* kStorePage = "https://store.example/app/id123456";

// Each case taps by coordinates, runs the app for a stretch of time, then reads what was recorded:
// the addresses and mails in desktop, the counters in the defaults. A page and an alert are looked
// up again after each step, because closing one and showing the next replaces the object.
class PromptTest : public InfoTest {
protected:
    // The addresses are stored before the panel is shown, so the panel and its pages find them
    // from the start. With false they stay unset, which is how the case without addresses gets its
    // refusals.
    void open(bool addresses = true) {
        start();
        auto& d = OstrelServices::current()->defaults();
        if (addresses) {
            d.setString(infosettings::kStoreProductPagePrefix, "https://store.example/app/id");
            d.setString(infosettings::kStoreIdentifier, "123456");
            d.setString(infosettings::kSupportMail, "support@example.org");
            d.setString(infosettings::kSocialPage, "https://social.example/ostrel");
            d.setString(infosettings::kWebsite, "https://ostrel.example");
            d.setString(infosettings::kShortMessagePage, "https://short.example/ostrel");
        }
        OstrelInfoView::showInfoOnView(fake->host);
        app->runFor(0.3);
        panel = OstrelInfoView::currentInfoView();
        ASSERT_TRUE(panel);
    }
    // Null both when nothing is displayed and when the displayed page is of another type, so one
    // ASSERT_TRUE on the result covers both.
    std::shared_ptr<OstrelAdView> page() { return std::dynamic_pointer_cast<OstrelAdView>(OstrelOnboardingView::displayed()); }
    // The rating page, opened from the Rate this app row.
    std::shared_ptr<OstrelAdView> ratePage() {
        // The row is found by position: a row added above it in the panel shifts the index, here
        // and in the switch-off case. The wait after the tap gives the page time to appear before
        // it is looked up.
        app->tap(centerOf(panel->rows()[6]));
        app->runFor(0.7);
        return page();
    }
    // One flag for each star, from the lowest up, so a whole pattern can be compared at once and a
    // failure prints all of it.
    std::vector<bool> lit(const OstrelAdView& ad) {
        std::vector<bool> out;
        for (const auto& s : ad.stars()) out.push_back(s->isHighlighted());
        return out;
    }
    // Null when the editor presents nothing or presents something other than an alert, so it also
    // serves to check that no question came.
    std::shared_ptr<ui::AlertController> alert() {
        return std::dynamic_pointer_cast<ui::AlertController>(editor->presentedViewController());
    }
    int64_t counter(const char* key) { return OstrelServices::current()->defaults().integerForKey(key); }
    std::shared_ptr<OstrelInfoView> panel;
};

}  // namespace

TEST_F(PromptTest, TheRateRowShowsTheRatingPageAndALowStarOffersTheMail) {
    open();
    auto ad = ratePage();
    ASSERT_TRUE(ad) << "Rate this app shows the rating page";
    // The key joins the view's name, the page type and the device. With "/disabled" added it is
    // the setting that switches this page off, as the switch-off case below reads it.
    EXPECT_EQ(ad->key(), "OstrelAdView-Rate-ipad");
    EXPECT_TRUE(desktop->opened.empty()) << "nothing opened yet";
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(ad->part(0, OstrelAdView::kTitle))->text(), "Rate Ostrel?");
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(ad->part(0, OstrelAdView::kDescription))->text(), "Tap to rate");
    EXPECT_TRUE(ad->getButton(0)->isHidden());
    EXPECT_TRUE(ad->part(0, OstrelAdView::kFlag)->isHidden());
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::Button>(ad->part(0, OstrelAdView::kImage))->backgroundImageForState(ui::ControlStateNormal))
        << "the page's picture";
    ASSERT_EQ(ad->stars().size(), 5u);

    // The second star, clicked: it and the one below it stay lit, and the question comes.
    app->tap(centerOf(ad->stars()[1]));
    app->runFor(0.1);
    // Index 1 was tapped, so indexes 0 and 1 are lit and 2 to 4 are not.
    EXPECT_EQ(lit(*ad), (std::vector<bool>{true, true, false, false, false}));
    auto question = alert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), "");
    EXPECT_EQ(question->message(), "Please tell us how we could improve it?");
    ASSERT_EQ(question->actions().size(), 2u);

    // Cancel: the page stays for another choice.
    question->chooseAction(question->actions()[1]);
    app->runFor(0.5);
    // The same object as before, so the page was kept and not closed and shown anew.
    EXPECT_EQ(page(), ad);
    EXPECT_TRUE(desktop->mails.empty());

    // OK: the rating mail, and the page closes (counted).
    app->tap(centerOf(ad->stars()[0]));
    app->runFor(0.5);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->actions()[0]->title(), "OK");
    alert()->chooseAction(alert()->actions()[0]);
    app->runFor(1);
    // A single mail although two stars were tapped: the cancelled question sent none.
    ASSERT_EQ(desktop->mails.size(), 1u);
    EXPECT_EQ(desktop->mails[0].subject, "Ostrel " + core::Bundle::main().version() + " User Report");
    EXPECT_EQ(desktop->mails[0].to, std::vector<std::string>{"support@example.org"});
    EXPECT_FALSE(OstrelOnboardingView::isDisplayed());
    // One showing counts once, however many stars were tapped on it.
    EXPECT_EQ(counter(kAdRateCountKey), 1);
    EXPECT_TRUE(desktop->opened.empty()) << "a low rating never opens the store";
    EXPECT_EQ(OstrelInfoView::currentInfoView(), panel) << "the panel stays open below";
}

TEST_F(PromptTest, AnUpperStarOpensTheStorePageAfterASecond) {
    open();
    // Indexes 3 and 4 are the fourth and fifth stars. The case without a mail program taps index 2
    // and gets the question, so the border between the two behaviours lies between the third and
    // the fourth star.
    for (size_t star : {3u, 4u}) {
        SCOPED_TRACE(star);
        // The recorder keeps adding to its list; without the clearing the second round would
        // compare two addresses with one.
        desktop->opened.clear();
        auto ad = ratePage();
        ASSERT_TRUE(ad);
        app->tap(centerOf(ad->stars()[star]));
        // The checks stand on both sides of the one-second delay: at 0.9 s nothing is opened yet,
        // at 1.2 s the store page is. At 1.9 s the page itself must be gone.
        app->runFor(0.9);
        EXPECT_FALSE(alert()) << "no question for a good rating";
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(ad->stars()[i]->isHighlighted(), i <= star) << i;
        EXPECT_TRUE(desktop->opened.empty());
        app->runFor(0.3);
        EXPECT_EQ(desktop->opened, std::vector<std::string>{kStorePage});
        app->runFor(0.7);
        EXPECT_FALSE(OstrelOnboardingView::isDisplayed());
    }
    EXPECT_EQ(counter(kAdRateCountKey), 2) << "each showing counted";
}

TEST_F(PromptTest, ARatingPageCanBeSwitchedOffAndTheRowThenOpensTheStore) {
    open();
    auto ad = ratePage();
    ASSERT_TRUE(ad);
    ad->dontAskAgain(core::Value());
    app->runFor(1);
    auto& d = OstrelServices::current()->defaults();
    EXPECT_TRUE(d.boolForKey("OstrelAdView-Rate-ipad/disabled"));
    EXPECT_FALSE(d.boolForKey("OstrelAdView-Basic-ipad/disabled")) << "the other page types stay on";
    // The same row as before, but with the page disabled the tap goes straight to the store, with
    // no stars in between.
    app->tap(centerOf(panel->rows()[6]));
    app->runFor(0.7);
    EXPECT_FALSE(OstrelOnboardingView::isDisplayed());
    EXPECT_EQ(desktop->opened, std::vector<std::string>{kStorePage});

    // A counter is set to 4 once "<type>/disabled" exists.
    d.setBool("Rate/disabled", true);
    // The type is passed bare here, so the setting looked up is "Rate/disabled" and not the longer
    // key of the page. The counter jumps to 4; one showing and one more would have made 2.
    prompts::countShowing("Rate", kAdRateCountKey);
    EXPECT_EQ(counter(kAdRateCountKey), 4);
}

TEST_F(PromptTest, WithoutAnEditorOrAMailProgramALowStarStillEndsWell) {
    open();
    // Set before the question is answered, since it is the OK button that leads to the mail.
    desktop->mailAvailable = false;
    auto ad = ratePage();
    ASSERT_TRUE(ad);
    app->tap(centerOf(ad->stars()[2]));
    app->runFor(0.5);
    ASSERT_TRUE(alert());
    alert()->chooseAction(alert()->actions()[0]);
    app->runFor(1);
    // Fetched again: this is a second alert that follows the question, and a pointer kept from
    // before would still show the first.
    ASSERT_TRUE(alert()) << "no mail program: said on screen";
    EXPECT_EQ(alert()->title(), "Email");
    EXPECT_EQ(alert()->message(), "Configure your Email account in the Settings App.");
    alert()->chooseAction(alert()->actions()[0]);
    app->runFor(0.5);

    // No controller to ask: a low star closes the page at once.
    fake->controller = nullptr;
    ad = ratePage();
    ASSERT_TRUE(ad);
    app->tap(centerOf(ad->stars()[0]));
    app->runFor(0.7);
    EXPECT_FALSE(OstrelOnboardingView::isDisplayed());
    // The recorder was not cleared, so this and the next line cover both halves of the case:
    // neither low star opened the store or made a mail.
    EXPECT_TRUE(desktop->opened.empty());
    EXPECT_TRUE(desktop->mails.empty());
}

TEST_F(PromptTest, TheHeaderButtonsOpenTheFollowPageTheSitesTheMailAndTheCredits) {
    open();
    // The header's buttons are reached by their container's tag and then by position: web site,
    // short-message page, heart, tell a friend, credits. A new order there must be followed in the
    // indexes below.
    auto links = panel->scrollView()->viewWithTag(101);
    ASSERT_TRUE(links);
    ASSERT_EQ(links->subviews().size(), 5u);
    auto button = [&](size_t i) { return links->subviews()[i]; };

    // The heart: the follow page, with the basic layout and its own texts.
    app->tap(centerOf(button(2)));
    app->runFor(0.7);
    auto ad = page();
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->key(), "OstrelAdView-Basic-ipad");
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(ad->part(0, OstrelAdView::kTitle))->text(), "Follow on Facebook");
    EXPECT_TRUE(ad->getButton(0)->isHidden());
    auto more = std::dynamic_pointer_cast<ui::Button>(ad->part(0, OstrelAdView::kMoreInfo));
    ASSERT_FALSE(more->isHidden());
    EXPECT_EQ(more->titleForState(ui::ControlStateNormal).value_or(""), "Follow");
    app->tap(centerOf(more));
    app->runFor(1.8);
    EXPECT_EQ(desktop->opened, std::vector<std::string>{"https://social.example/ostrel"});
    EXPECT_FALSE(OstrelOnboardingView::isDisplayed());
    EXPECT_EQ(counter(kAdFacebookCountKey), 1);

    // The web site, the short-message page, tell a friend (a mail with the store page).
    desktop->opened.clear();
    app->tap(centerOf(button(0)));
    app->tap(centerOf(button(1)));
    // No time is run between the taps and this check, so these buttons must open their pages at
    // once, unlike the upper stars with their delay.
    EXPECT_EQ(desktop->opened, (std::vector<std::string>{"https://ostrel.example", "https://short.example/ostrel"}));
    app->tap(centerOf(button(3)));
    ASSERT_EQ(desktop->mails.size(), 1u);
    EXPECT_EQ(desktop->mails[0].subject, "Ostrel");
    // Only the presence of the store address is checked, so the wording around it may change.
    EXPECT_NE(desktop->mails[0].body.find(kStorePage), std::string::npos);

    // The credits, in an alert.
    app->tap(centerOf(button(4)));
    app->runFor(0.5);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Credits");
}

TEST_F(PromptTest, WithoutAddressesThePagesAreNotShownAndTheRowsSaySo) {
    auto feedback = std::make_shared<testsupport::FakeFeedback>();
    open(false);
    // The recorder has to be in place before the two calls below, because their messages are what
    // the case counts.
    OstrelServices::current()->setFeedback(feedback);
    panel->rateThisApp(core::Value());
    panel->follow(core::Value());
    app->runFor(0.7);
    EXPECT_FALSE(OstrelOnboardingView::isDisplayed()) << "no page whose stars or button lead nowhere";
    EXPECT_TRUE(desktop->opened.empty());
    // One message for the rating call and one for the follow call; the title is checked on the
    // second.
    ASSERT_EQ(feedback->shown.size(), 2u);
    EXPECT_EQ(feedback->shown[1].title, "Not available");
}

TEST_F(PromptTest, OnAPhoneThePreferencesBarSitsHalfTheTopInsetLower) {
    // The fixture's open() takes no device profile, so this case starts the app and shows the
    // panel itself.
    start(ui::DeviceProfile::phone());
    OstrelInfoView::showInfoOnView(fake->host);
    app->runFor(0.3);
    auto p = OstrelInfoView::currentInfoView();
    ASSERT_TRUE(p);
    // With an inset of 0 its half would be 0 as well, and the two position checks below could pass
    // without anything having moved.
    ASSERT_GT(p->insets().top, 0) << "the phone profile has a top inset";
    p->preferences(core::Value(p->rows()[0]));
    app->runFor(0.3);
    auto pageView = std::dynamic_pointer_cast<OstrelPreferencesPageView>(p->preferencesView());
    ASSERT_TRUE(pageView);
    // An inset of 40, for example, must put both the bar's content and the back button at 20.
    EXPECT_DOUBLE_EQ(pageView->barTopInset(), p->insets().top * 0.5);
    EXPECT_DOUBLE_EQ(p->preferencesBackButton()->frame().origin.y, p->insets().top * 0.5)
        << "the back button moved down with the bar's content";
}
