// The info panel over the editor: opened by the option bar's info button, once; its rows at
// their places on a tablet and a phone; the trailing correction of a wide panel; the close
// sequences with and without the preferences page; and each row's action.
#include "canvas/OstrelUserDefaults.h"
#include "editor/model/OstrelColorModel.h"
#include "info/InfoSettings.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "tests/info/InfoTestSupport.h"
#include "tests/support/FakeFeedback.h"
#include "uikit/ColorUtilities.h"

using infotest::InfoTest;

namespace {

// Null means that no panel is open. A test that keeps the returned pointer keeps the closed panel
// alive, and can still look at its overlay and superview afterwards.
std::shared_ptr<OstrelInfoView> panel() { return OstrelInfoView::currentInfoView(); }

std::vector<std::string> titles(const OstrelInfoView& p) {
    std::vector<std::string> t;
    // A row without a title gives an empty string, so the list keeps one entry for each row and
    // positions stay comparable.
    for (const auto& r : p.rows()) t.push_back(r->titleForState(ui::ControlStateNormal).value_or(""));
    return t;
}

}  // namespace

TEST_F(InfoTest, TheInfoButtonOpensThePanelOnceAndItSlidesInFromTheLeft) {
    start();
    // The launch sequence slides the cover away from the editor.
    editor->loadSavedImages();
    // The button can be tapped only after the launch sequence is over, so the loop runs for four
    // seconds before its place is read.
    app->runFor(4);
    gfx::Point button = infoButtonCenter();
    ASSERT_GE(button.x, 0) << "the info button is shown once the panel is installed";
    app->tap(button);
    auto p = panel();
    ASSERT_TRUE(p) << "the tap opened the panel";
    EXPECT_EQ(p->overlay()->superview(), fake->host) << "over the editor's view on a tablet";
    EXPECT_DOUBLE_EQ(p->frame().size.width, 320);
    // The frame already has its final value; only the presentation layer shows the movement. A
    // position is the layer's centre, so a 320 wide panel at rest stands at 160, and a smaller
    // value means it is still coming in from the left.
    EXPECT_LT(p->layer()->presentationLayer()->position().x, 160) << "it starts off the left edge";
    app->runFor(0.3);
    EXPECT_DOUBLE_EQ(p->frame().origin.x, 0);
    EXPECT_DOUBLE_EQ(p->shadowView()->alpha(), 1);
    EXPECT_EQ(p->navigationBar()->superview(), nullptr) << "the layout's bar is taken away";
    EXPECT_EQ(p->navigationBarCloseButton()->superview(), p->scrollView());

    // A second request while it is on screen changes nothing.
    size_t overlays = fake->host->subviews().size();
    // Comparing the panel alone would miss a second overlay laid over the first, so the host's
    // subviews are counted as well.
    OstrelInfoView::showInfoOnView(fake->host);
    EXPECT_EQ(panel(), p);
    EXPECT_EQ(fake->host->subviews().size(), overlays);
}

TEST_F(InfoTest, RowsSitAtTheirPlacesOnATablet) {
    start();
    OstrelInfoView::showInfoOnView(fake->host);
    app->runFor(0.3);
    auto p = panel();
    ASSERT_TRUE(p);
    EXPECT_EQ(titles(*p), (std::vector<std::string>{"Preferences", "Onboarding", "Help & tips", "Reset colors",
                                                    "Other Apps", "Instagram", "Rate this app", "Write us"}));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The step of 45 is a 44 high row and one point for the separator: the first row covers
        // 183 to 227, the next separator stands at 227 and the second row starts at 228.
        EXPECT_DOUBLE_EQ(p->separators()[size_t(i)]->frame().origin.y, 182 + 45.0 * i);
        EXPECT_EQ(p->rows()[size_t(i)]->frame(), gfx::Rect(0, 183 + 45.0 * i, 320, 44));
    }
    // The lower block hangs from the bottom: v = the scroll view's height - 449.
    const double v = p->scrollView()->bounds().size.height - 449;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The last of the three starts at v + 405 and ends at v + 449, which is exactly the bottom
        // of the scroll view.
        EXPECT_DOUBLE_EQ(p->rows()[size_t(5 + i)]->frame().origin.y, v + 315 + 45 * i);
        EXPECT_DOUBLE_EQ(p->separators()[size_t(5 + i)]->frame().origin.y, v + 314 + 45 * i);
    }
    EXPECT_EQ(p->rows().size(), 8u) << "no blank fourth row on a tablet";
    // Since v is the height less 449, the content is two points taller than the scroll view.
    EXPECT_EQ(p->scrollView()->contentSize(), gfx::Size(320, v + 1 + 450));
    EXPECT_DOUBLE_EQ(p->scrollTrailingConstant(), 0);
    EXPECT_EQ(p->insets(), gfx::EdgeInsets()) << "no insets on a tablet";
    EXPECT_DOUBLE_EQ(p->blueMaskConstant(), 1);
    // Each row: the hidden selection bar at its right end.
    for (const auto& r : p->rows()) {
        // Tag 12 is the selection bar in each row; it is 10 wide and ends at the panel's right
        // edge, 310 + 10 = 320.
        auto bar = r->viewWithTag(12);
        ASSERT_TRUE(bar);
        EXPECT_TRUE(bar->isHidden());
        EXPECT_EQ(bar->frame(), gfx::Rect(310, 0, 10, 44));
    }
}

TEST_F(InfoTest, APhonePanelIsAsWideAsItsHostAndCorrectsTheTrailingConstraints) {
    start(ui::DeviceProfile::phone());
    OstrelInfoView::showInfoOnView(fake->host);
    auto p = panel();
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(fake->host->bounds().size.width, 375);
    EXPECT_DOUBLE_EQ(p->frame().size.width, 375);
    // At rest the centre would be at 187.5; beyond 375 it lies past the host's right edge. A
    // phone's panel thus comes from the other side than a tablet's.
    EXPECT_GT(p->layer()->presentationLayer()->position().x, 375) << "it starts off the right edge";
    // The correction is the difference between the 320 wide layout and the real width: 320 - 375 =
    // -55. On a tablet the panel is 320 wide and it is 0.
    EXPECT_DOUBLE_EQ(p->scrollTrailingConstant(), -55);
    app->runFor(0.3);
    EXPECT_DOUBLE_EQ(p->frame().origin.x, 0);
    const gfx::EdgeInsets insets = p->insets();
    EXPECT_DOUBLE_EQ(insets.top, 44) << "the window's safe area on a phone";
    EXPECT_DOUBLE_EQ(p->blueMaskConstant(), insets.bottom + 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(p->rows()[size_t(i)]->frame(), gfx::Rect(0, 183 + 45.0 * i, 375, 44));
    // The block is one row of 45 taller than the tablet's 450, hence 495, and the safe area at the
    // top is taken off as well. The blank row follows at 315 + 3 x 45 = 450.
    const double v = p->bounds().size.height - 495 - insets.top;
    ASSERT_EQ(p->rows().size(), 9u) << "the blank fourth row of the lower block";
    EXPECT_DOUBLE_EQ(p->rows()[8]->frame().origin.y, v + 450);
    EXPECT_EQ(p->rows()[8]->titleForState(ui::ControlStateNormal).value_or(""), "");
    EXPECT_EQ(p->scrollView()->contentSize(), gfx::Size(375, v + 1 + 495 + insets.top));
}

TEST_F(InfoTest, ATapOutsideClosesThePanelAndItsPageOnATabletInOneGo) {
    start();
    OstrelInfoView::showInfoOnView(fake->host);
    app->runFor(0.3);
    auto p = panel();
    ASSERT_TRUE(p);
    // The row is kept in a variable because its selection bar is checked again after the panel has
    // closed.
    auto prefsRow = p->rows()[0];
    app->tap(centerOf(prefsRow));
    app->runFor(0.3);
    ASSERT_TRUE(p->preferencesView()->superview()) << "the Preferences row opened the page";
    EXPECT_EQ(p->preferencesView()->frame(), gfx::Rect(320, 0, 320, p->frame().size.height)) << "beside the panel";
    EXPECT_FALSE(prefsRow->viewWithTag(12)->isHidden()) << "the row's selection bar shows while the page is open";
    // Preferences again: nothing changes.
    p->preferences(core::Value(prefsRow));
    app->runFor(0.3);
    EXPECT_EQ(p->preferencesView()->frame().origin.x, 320);

    // One tap outside both: the page goes, then the panel.
    app->tap(gfx::Point(700, 500));
    // The page and the panel close one after the other, each within 0.3 seconds, so the wait is
    // twice as long. The tap at x = 700 is past the page, which ends at 640.
    app->runFor(0.6);
    EXPECT_FALSE(p->preferencesView()->superview());
    EXPECT_TRUE(prefsRow->viewWithTag(12)->isHidden());
    EXPECT_FALSE(panel()) << "the panel closed after the page";
    EXPECT_FALSE(p->overlay()) << "the overlay went with it";
    EXPECT_FALSE(p->superview());
    // With no page open the call returns false and must not run its completion; the completion
    // here fails the test if it does.
    EXPECT_FALSE(p->closeCurrentViewWithCompletion([] { ADD_FAILURE() << "no page is open"; }));
}

TEST_F(InfoTest, OnAPhoneCloseLeavesThePageFirstAndThePanelSecond) {
    start(ui::DeviceProfile::phone());
    OstrelInfoView::showInfoOnView(fake->host);
    app->runFor(0.3);
    auto p = panel();
    ASSERT_TRUE(p);
    const double w = p->bounds().size.width;
    p->preferences(core::Value(p->rows()[0]));
    app->runFor(0.3);
    ASSERT_EQ(p->preferencesView()->superview(), p) << "over the rows";
    EXPECT_DOUBLE_EQ(p->preferencesView()->frame().origin.x, 0);
    // For a 375 wide panel this is -93.75; the rows are moved aside, not removed, and the close
    // below has to bring them back to 0.
    EXPECT_DOUBLE_EQ(p->scrollView()->frame().origin.x, -0.25 * w) << "the rows slid a quarter to the left";
    EXPECT_DOUBLE_EQ(p->preferanceNavigationBarHeight(), p->insets().top * 0.5);

    // The same call does one step at a time: with a page open it takes away the page, and only
    // without one does it close the panel.
    p->close(core::Value());
    app->runFor(0.3);
    EXPECT_FALSE(p->preferencesView()->superview());
    EXPECT_DOUBLE_EQ(p->scrollView()->frame().origin.x, 0);
    EXPECT_EQ(panel(), p) << "the first close only returns to the rows";

    p->close(core::Value());
    app->runFor(0.3);
    EXPECT_FALSE(panel());
}

TEST_F(InfoTest, TheRowsRestartTheTutorialShowHelpAndOpenTheirPages) {
    start();
    auto& d = OstrelServices::current()->defaults();
    // The test sets its own addresses before the rows are used; with an unset one the row shows a
    // message instead of opening a page.
    d.setString(infosettings::kPhotoSharingPage, "https://photos.example/ostrel");
    d.setString(infosettings::kStoreProductPagePrefix, "https://store.example/app/id");
    d.setString(infosettings::kStoreIdentifier, "123456");
    d.setString(infosettings::kSupportMail, "support@example.org");

    OstrelInfoView::showInfoOnView(fake->host);
    app->runFor(0.3);
    auto p = panel();
    ASSERT_TRUE(p);
    // Instagram and Write us: tapped with the mouse (Rate this app shows the rating page, in
    // PromptTests.cpp).
    app->tap(centerOf(p->rows()[5]));
    app->tap(centerOf(p->rows()[7]));
    // Comparing the whole list also shows that Write us opened no page; it goes through the mail
    // hand-off.
    EXPECT_EQ(desktop->opened, std::vector<std::string>{"https://photos.example/ostrel"});
    ASSERT_EQ(desktop->mails.size(), 1u);
    EXPECT_EQ(desktop->mails[0].subject, "Ostrel " + core::Bundle::main().shortVersion());
    EXPECT_EQ(desktop->mails[0].to, std::vector<std::string>{"support@example.org"});
    EXPECT_EQ(panel(), p) << "those rows leave the panel open";

    // Other Apps without other apps: shown, and does nothing.
    p->otherApps(core::Value(p->rows()[4]));
    EXPECT_FALSE(OstrelOnboardingView::isDisplayed());

    // Help & tips: the panel closes and the "Basic" onboarding pages show, contextually.
    app->tap(centerOf(p->rows()[2]));
    app->runFor(0.3);
    EXPECT_FALSE(panel());
    ASSERT_TRUE(OstrelOnboardingView::isDisplayed());
    EXPECT_EQ(OstrelOnboardingView::displayed()->key(), "OstrelOnboardingView-Basic");
    EXPECT_EQ(OstrelOnboardingView::displayed()->superview(), fake->host);
    // The pages lie over the same host view as the panel, so they are dismissed before the panel
    // is opened and tapped again.
    OstrelOnboardingView::dismissCurrent();

    // Onboarding: closes the panel and restarts the tutorial.
    OstrelInfoView::showInfoOnView(fake->host);
    app->runFor(0.3);
    // The panel is asked for anew, because p still holds the one that closed.
    app->tap(centerOf(panel()->rows()[1]));
    app->runFor(0.3);
    EXPECT_EQ(fake->tutorials, 1);
    EXPECT_FALSE(panel());
}

TEST_F(InfoTest, AnUnsetAddressOrNoMailProgramIsSaidOnScreen) {
    start();
    // The fake collects the messages in shown, so it must be in place before the rows act.
    auto feedback = std::make_shared<testsupport::FakeFeedback>();
    OstrelServices::current()->setFeedback(feedback);
    desktop->mailAvailable = false;
    OstrelInfoView::showInfoOnView(fake->host);
    app->runFor(0.3);
    auto p = panel();
    ASSERT_TRUE(p);
    p->instagram(core::Value());
    p->rateThisApp(core::Value());
    EXPECT_TRUE(desktop->opened.empty());
    // One message for each of the two rows whose address is unset. A missing mail program is told
    // in another way, by an alert on the editor.
    ASSERT_EQ(feedback->shown.size(), 2u);
    EXPECT_EQ(feedback->shown[0].title, "Not available");

    p->writeUs(core::Value());
    app->runFor(0.5);
    // The cast gives null both when nothing is presented and when it is something other than an
    // alert, so the check below covers both.
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(editor->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Email");
    EXPECT_EQ(alert->message(), "Configure your Email account in the Settings App.");
    EXPECT_TRUE(desktop->mails.empty());
}

TEST_F(InfoTest, ResetColorsAsksFirstAndCancelKeepsThePalette) {
    start();
    OstrelInfoView::showInfoOnView(fake->host);
    app->runFor(0.3);
    auto p = panel();
    ASSERT_TRUE(p);
    // Cancel comes first and both passes share one editor fake, so the single colour list counted
    // after the loop can only come from Reset.
    for (const char* choice : {"Cancel", "Reset"}) {
        SCOPED_TRACE(choice);
        app->tap(centerOf(p->rows()[3]));
        app->runFor(0.5);
        auto alert = std::dynamic_pointer_cast<ui::AlertController>(editor->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "Ostrel");
        EXPECT_EQ(alert->message(), "Reset all colors to default?");
        ASSERT_EQ(alert->actions().size(), 2u);
        EXPECT_EQ(alert->actions()[0]->style(), ui::AlertActionStyle::Cancel);
        for (const auto& a : alert->actions())
            if (a->title() == choice) alert->chooseAction(a);
        app->runFor(0.5);
        EXPECT_FALSE(editor->presentedViewController());
    }
    // Only Reset gave the editor the default palette, in the resource's order.
    ASSERT_EQ(fake->colorLists.size(), 1u);
    // resourcePalette() returns a function, and the second pair of brackets calls it to get the
    // hex strings. The editor receives colours, so its first one is turned back into hex to
    // compare.
    auto palette = OstrelColorModel::resourcePalette()();
    ASSERT_FALSE(palette.empty());
    ASSERT_EQ(fake->colorLists[0].size(), palette.size());
    EXPECT_EQ(uikit::hexString(fake->colorLists[0][0]), palette[0]);
}

TEST_F(InfoTest, OnAPhoneTheMouseOpensThePreferencesPage) {
    start(ui::DeviceProfile::phone());
    editor->loadSavedImages();
    app->runFor(4);
    app->tap(infoButtonCenter());
    app->runFor(0.5);
    auto p = panel();
    ASSERT_TRUE(p);
    // The image's own corner is converted to window coordinates, so the margin of 8 is measured
    // from the window's edge wherever the button sits in the panel.
    EXPECT_GE(inWindow(p->navigationBarCloseButton()->imageView(), gfx::Point(0, 0)).x, 8)
        << "the close button's ring clear of the window's left edge";
    app->tap(centerOf(p->rows()[0]));
    app->runFor(0.5);
    // The tap falls on a row inside the panel, so it must not be taken for a tap outside, which
    // would close it.
    EXPECT_EQ(panel(), p) << "the panel stays";
    EXPECT_EQ(p->preferencesView()->superview(), p) << "the page is open";
}
