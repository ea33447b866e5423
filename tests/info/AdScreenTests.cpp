// The promotion pages and the ad screens over the editor: the "Basic" carousel from the info
// panel's Other Apps row, one page per app with its price, the configured pages shown without
// other apps, the don't-ask-again switch per device; the banner's 10/5/90 s cycle on the
// manual clock, the interstitial and the other-apps screen with its delegate.
#include <fstream>

#include "info/AdManager.h"
#include "info/AdScreens.h"
#include "info/InfoSettings.h"
#include "info/OstrelAdView.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Slider.h"
#include "tests/info/InfoTestSupport.h"

using infotest::InfoTest;

namespace {

// Nothing is drawn into the picture: the tests look at its size or at whether there is an image at
// all. Fractions of a pixel are cut off.
gfx::ImageRef picture(double w, double h) {
    return gfx::Image::make(gfx::PixelBuffer::make(int(w), int(h)), 1);
}

// Three apps to advertise, app_b free, app_c with store data.
void threeApps(testsupport::AppHarness& app) {
    auto caches = core::Paths::caches();
    // An output stream does not create missing directories; without this the write would fail
    // silently and the apps would be missing.
    std::filesystem::create_directories(caches);
    auto resources = app.home().root() / "ad-resources";
    std::filesystem::create_directories(resources);
    // The order of the regular-ad entries is the order of the pages and cards later on. The stream
    // is a temporary, so the file is flushed and closed at the end of this statement, before
    // checkAds runs.
    std::ofstream(resources / "addata-v4.xml") << R"(<ad-manager><ads>
        <velbrook_global><regular-ad>app_a</regular-ad><regular-ad>app_b</regular-ad><regular-ad>app_c</regular-ad></velbrook_global>
        <app_a><id>1</id><title>App A</title><description>The first</description><new>true</new><version>1</version><date>01/01/2020</date></app_a>
        <app_b><id>2</id><title>App B</title><free>true</free><version>1</version><date>01/01/2020</date></app_b>
        <app_c><id>3</id><title>App C</title><version>1</version><date>01/01/2020</date></app_c>
        </ads></ad-manager>)";
    // The store data gives app C its price, which the tests expect as "$3.49". App A has neither a
    // price nor the free mark and is expected at "$0.99"; app B is free and shows "Get".
    std::ofstream(caches / "app_c_itunes.json") << R"({"results":[{"price":3.49,"currency":"USD"}]})";
    app.home().setResources(resources);
    auto& e = AdVelbrookAppAds::environment();
    // Answering no for every scheme keeps the result independent of what is installed on the
    // machine running the tests.
    e.canOpenScheme = [](const std::string&) { return false; };
    // rfind with position 0 tests for a prefix: names starting with "app_" get a picture, others
    // get null.
    e.resourceImage = [](const std::string& name) { return name.rfind("app_", 0) == 0 ? picture(48, 30) : nullptr; };
    // Comes last, once the files, the resource directory and the environment functions are in
    // place.
    AdManager::sharedManager()->checkAds();
}

}  // namespace

class AdScreenTest : public InfoTest {
protected:
    // The shared manager and the environment functions live outside the fixture, so they are put
    // back here or the next test would still see the three apps. This happens before the base
    // class takes down the rest.
    void TearDown() override {
        AdManager::resetForTesting();
        AdVelbrookAppAds::resetEnvironment();
        InfoTest::TearDown();
    }
};

TEST_F(AdScreenTest, OtherAppsOpensTheCarouselOnePagePerApp) {
    start();
    threeApps(*app);
    OstrelServices::current()->defaults().setString(infosettings::kStoreProductPagePrefix, "https://store.example/id");
    ASSERT_EQ(AdManager::sharedManager()->appsToDisplayOnOtherAppsCount(), 3u);
    OstrelInfoView::showInfoOnView(fake->host);
    app->runFor(0.3);
    auto panel = OstrelInfoView::currentInfoView();
    // Rows count from 0, so this is the fifth row, Other Apps.
    app->tap(centerOf(panel->rows()[4]));
    app->runFor(0.7);
    auto ad = std::dynamic_pointer_cast<OstrelAdView>(OstrelOnboardingView::displayed());
    ASSERT_TRUE(ad) << "the Other Apps row shows the promotion pages";
    EXPECT_EQ(ad->key(), "OstrelAdView-Basic-ipad");
    EXPECT_EQ(OstrelInfoView::currentInfoView(), panel) << "the panel stays open";
    // One page for each advertised app; the assertion guards the indexing of pages and buttons
    // below.
    ASSERT_EQ(ad->views().size(), 3u);
    EXPECT_EQ(ad->views()[0]->frame().size, gfx::Size(496, 560));
    auto dots = std::dynamic_pointer_cast<ui::PageControl>(ad->part(0, OstrelAdView::kPageControl));
    EXPECT_EQ(dots->numberOfPages(), 3);
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(ad->part(0, OstrelAdView::kTitle))->text(), "App A");
    EXPECT_EQ(ad->getButton(0)->titleForState(ui::ControlStateNormal).value_or(""), "$0.99");
    EXPECT_FALSE(ad->part(0, OstrelAdView::kFlag)->isHidden()) << "app A is new";
    EXPECT_EQ(ad->getButton(1)->titleForState(ui::ControlStateNormal).value_or(""), "Get") << "app B is free";
    EXPECT_EQ(ad->getButton(2)->titleForState(ui::ControlStateNormal).value_or(""), "$3.49");

    // Paging to the second app retitles the get button; buying opens its store page.
    ad->animateToView(ad->views()[1]);
    // The page change is animated, so the index is read after the clock has moved on.
    app->runFor(0.7);
    EXPECT_EQ(ad->currentIndex(), 1u);
    // The empty value names no button, so the app is taken from the current page. That is app B
    // with id 2, and the address is the stored prefix followed by "2".
    ad->buy(core::Value());
    EXPECT_EQ(desktop->opened, std::vector<std::string>{"https://store.example/id2"});
    app->runFor(0.7);
    // Buying also takes the promotion pages away.
    EXPECT_FALSE(OstrelOnboardingView::isDisplayed());
}

TEST_F(AdScreenTest, ConfiguredPagesAndDontAskAgainPerDevice) {
    start();
    // No other apps: the Basic carousel is not shown, a configured Facebook page is.
    EXPECT_FALSE(OstrelAdView::prepareOnBoardingForView_type_firstPage_contextual(fake->host, "Basic", 0, false));
    // A configured page brings its own texts and address, so it can be shown although no apps were
    // set up in this test.
    OstrelAdConfiguration config;
    config.title = "Follow on Facebook";
    config.description = "";
    config.hideFlag = config.hideGet = true;
    config.moreInfoTitle = "Follow";
    config.moreInfoURL = "https://social.example/ostrel";
    bool closed = false;
    // The handler stores the argument it receives, so closed turning true shows both that it ran
    // and that it was given true.
    ASSERT_TRUE(OstrelAdView::showOnBoardingOnView_type_firstPage_completion_configuration(
        fake->host, "Facebook", 0, [&](bool shown) { closed = shown; }, config));
    auto ad = std::dynamic_pointer_cast<OstrelAdView>(OstrelOnboardingView::displayed());
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->key(), "OstrelAdView-Basic-ipad") << "shown with the Basic layout";
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(ad->part(0, OstrelAdView::kTitle))->text(), "Follow on Facebook");
    EXPECT_TRUE(ad->getButton(0)->isHidden());
    auto more = std::dynamic_pointer_cast<ui::Button>(ad->part(0, OstrelAdView::kMoreInfo));
    EXPECT_EQ(more->titleForState(ui::ControlStateNormal).value_or(""), "Follow");
    ad->moreInfo(core::Value(more));
    app->runFor(0.9);
    // Only 0.9 s have passed since the button was used. The next run brings it to 1.9 s, past the
    // delay.
    EXPECT_TRUE(desktop->opened.empty()) << "the address opens after 1 s";
    app->runFor(1.0);
    EXPECT_EQ(desktop->opened, std::vector<std::string>{"https://social.example/ostrel"});
    EXPECT_TRUE(closed);

    // Don't ask again: the tablet's key only.
    ASSERT_TRUE(OstrelAdView::showOnBoardingOnView_type_firstPage_completion_configuration(fake->host, "Facebook", 0,
                                                                                          nullptr, config));
    std::dynamic_pointer_cast<OstrelAdView>(OstrelOnboardingView::displayed())->dontAskAgain(core::Value());
    app->runFor(1);
    auto& d = OstrelServices::current()->defaults();
    // The page was asked for as "Facebook" but uses the Basic layout, and the switch is stored
    // under the layout's key plus "/disabled". Switching it off here therefore also switches off
    // the carousel of the same layout on this kind of device.
    EXPECT_TRUE(d.boolForKey("OstrelAdView-Basic-ipad/disabled"));
    EXPECT_FALSE(d.boolForKey("OstrelAdView-Basic-iphone/disabled"));
    // The stored switch makes the call return false, so no page comes up.
    EXPECT_FALSE(OstrelAdView::showOnBoardingOnView_type_firstPage_completion_configuration(fake->host, "Facebook", 0,
                                                                                           nullptr, config));
}

// A configured page's flag follows its "HideFlag": hidden when asked, else the layout's "free"
// flag stays up.
TEST_F(AdScreenTest, AConfiguredPageShowsItsFlagUnlessItHidesIt) {
    start();
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hidden" : "shown");
        OstrelAdConfiguration config;
        config.title = "A page about something else";
        config.hideFlag = hide;
        ASSERT_TRUE(OstrelAdView::showOnBoardingOnView_type_firstPage_completion_configuration(fake->host, "Community",
                                                                                              0, nullptr, config));
        auto ad = std::dynamic_pointer_cast<OstrelAdView>(OstrelOnboardingView::displayed());
        ASSERT_TRUE(ad);
        auto flag = std::dynamic_pointer_cast<ui::ImageView>(ad->part(0, OstrelAdView::kFlag));
        ASSERT_TRUE(flag);
        EXPECT_EQ(flag->isHidden(), hide);
        // Checked in both rounds: hiding the flag hides the view and leaves its picture in place.
        ASSERT_TRUE(flag->image()) << "the layout's flag";
        EXPECT_EQ(flag->image()->size(), gfx::Image::named("flag FREE")->size());
        // The page must be fully gone before the second round shows its own, or displayed() could
        // still return the old one.
        ad->hide(core::Value());
        app->runFor(1);
        ASSERT_FALSE(OstrelOnboardingView::isDisplayed());
    }
}

namespace {

// Records the banner's callbacks in the order they come. The two vectors grow together, so
// times[i] is the moment of events[i].
struct BannerEvents : AdBannerViewControllerDelegate {
    std::vector<std::string> events;
    std::vector<double> times;  // on the run loop's clock
    void note(const char* e) {
        events.push_back(e);
        times.push_back(core::RunLoop::main().now());
    }
    void bannerViewControllerWillAppear(AdBannerViewController&) override { note("willAppear"); }
    void bannerViewControllerDidAppear(AdBannerViewController&) override { note("didAppear"); }
    void bannerViewControllerWillDisappear(AdBannerViewController&) override { note("willDisappear"); }
    void bannerViewControllerDidDisappear(AdBannerViewController&) override { note("didDisappear"); }
};

// Notes the id before answering, so a refused request is recorded too. The answer starts as no; a
// test sets it to true to let the store page open.
struct OtherAppsDelegate : AdOtherAppsViewControllerDelegate {
    std::vector<std::string> asked;
    bool answer = false;
    std::optional<bool> otherAppsViewController_willGoToAppstore(AdOtherAppsViewController&, const std::string& id) override {
        asked.push_back(id);
        return answer;
    }
};

// Makes n apps with ids counting from 100, prices from "$0" and ratings from 0, the second one
// marked free. For example, apps(3) gives ids 100, 101 and 102. The pictures are 40 by 40, or 60
// by 40 when square is false.
std::vector<AdScreenApp> apps(int n, bool square = true) {
    std::vector<AdScreenApp> v;
    for (int i = 0; i < n; ++i)
        v.push_back({std::to_string(100 + i), picture(square ? 40 : 60, 40), i == 1, "$" + std::to_string(i), unsigned(i),
                     "App " + std::to_string(i), "What app " + std::to_string(i) + " does"});
    return v;
}

}  // namespace

TEST_F(AdScreenTest, TheBannerCyclesTenFiveNinety) {
    start();
    auto& d = OstrelServices::current()->defaults();
    // Three apps have the indexes 0 to 2, so 3 is just past the end.
    d.setInteger(kAdBannerDisplayedAdKey, 3);
    auto banner = core::make<AdBannerViewController>();
    auto events = std::make_shared<BannerEvents>();
    banner->delegate = events;
    banner->setApps([] { return apps(3); });
    fake->root->addSubview(banner->view());
    banner->setup();
    // The button's tag carries the app's id as a number, so 100 means the first app.
    EXPECT_EQ(banner->bannerButton()->tag(), 100) << "a stored index past the end starts at 0";
    // The setting holds the index for the next turn: app 0 is set up now, so 1 is stored.
    EXPECT_EQ(d.integerForKey(kAdBannerDisplayedAdKey), 1);
    EXPECT_TRUE(banner->stickerFree()->isHidden());
    // The resting place below the edge, measured before anything moves; the later positions are
    // compared with it.
    const double y0 = banner->view()->frame().origin.y;
    const double t0 = core::RunLoop::main().now();

    app->runFor(9.9);
    EXPECT_TRUE(events->events.empty()) << "10 s before it slides in";
    // This brings the clock to 10.1 s, just after the slide begins and well before it ends, so one
    // event is expected.
    app->runFor(0.2);
    ASSERT_EQ(events->events, std::vector<std::string>{"willAppear"});
    EXPECT_NEAR(events->times[0] - t0, 10, 0.05);
    // The close button is off while the banner slides and comes on once it has arrived.
    EXPECT_FALSE(banner->closeButton()->isEnabled());
    app->runFor(1.0);
    ASSERT_EQ(events->events.back(), "didAppear");
    EXPECT_TRUE(banner->isDisplayed());
    EXPECT_TRUE(banner->closeButton()->isEnabled());
    EXPECT_DOUBLE_EQ(banner->view()->frame().origin.y, y0 - 50) << "up by its height from the bottom";
    // Long enough for the 5 s on show and the slide back, so both remaining events have arrived.
    app->runFor(6);
    ASSERT_EQ(events->events.size(), 4u);
    EXPECT_EQ(events->events[2], "willDisappear");
    EXPECT_NEAR(events->times[2] - events->times[1], 5, 0.05) << "shown for 5 s";
    EXPECT_EQ(events->events[3], "didDisappear");
    EXPECT_FALSE(banner->isDisplayed());
    EXPECT_DOUBLE_EQ(banner->view()->frame().origin.y, y0) << "back below the edge";
    const double gone = events->times[3];
    // The banner disappeared somewhere within the last run, so the time already passed since then
    // is taken off. The clock then stands exactly 89 s after the event, and 1.1 s more crosses the
    // 90 s mark.
    app->runFor(89.0 - (core::RunLoop::main().now() - gone));
    EXPECT_EQ(d.integerForKey(kAdBannerDisplayedAdKey), 1);
    app->runFor(1.1);
    EXPECT_EQ(d.integerForKey(kAdBannerDisplayedAdKey), 2) << "90 s later the next banner is set up";
    // Index 1 was stored on the first turn, so the second app is up now, and 2 is stored for the
    // turn after it.
    EXPECT_EQ(banner->bannerButton()->tag(), 101);
    EXPECT_FALSE(banner->stickerFree()->isHidden()) << "the second app is free";

    // Without banner apps (the manager fills none) it stays hidden.
    auto empty = core::make<AdBannerViewController>();
    empty->setup();
    EXPECT_TRUE(empty->view()->isHidden());
}

TEST_F(AdScreenTest, TheInterstitialAndTheOtherAppsScreen) {
    start();
    auto none = core::make<AdInterstitialViewController>();
    EXPECT_FALSE(none->setup()) << "no start app";
    // From here on the name start means this local and hides the fixture's start(), which has to
    // be called before it.
    auto start = core::make<AdInterstitialViewController>();
    // One app with a 60 by 40 picture, the case that is not square.
    start->setApps([] { return apps(1, false); });
    ASSERT_TRUE(start->setup());
    EXPECT_EQ(start->image()->frame(), start->view()->bounds()) << "a picture that is not square fills the view";
    EXPECT_EQ(start->appstoreButton()->tag(), 100);

    OstrelServices::current()->defaults().setString(infosettings::kStoreProductPagePrefix, "https://store.example/id");
    auto screen = core::make<AdOtherAppsViewController>();
    auto delegate = std::make_shared<OtherAppsDelegate>();
    screen->delegate = delegate;
    screen->setApps([] { return apps(3); });
    // The screen is never presented in this test, so the steps a presentation would cause are
    // taken by hand: load the view, set up the cards, then announce that it will appear.
    screen->loadViewIfNeeded();
    screen->setup();
    screen->viewWillAppear(false);
    ASSERT_EQ(screen->images().size(), 3u);
    EXPECT_EQ(screen->images()[0]->frame().size, gfx::Size(256, 256));
    EXPECT_DOUBLE_EQ(screen->images()[0]->frame().origin.y, 28) << "from the top on a tablet";
    // The cards are 256 high with gaps of 28, so the second one starts at 312.
    EXPECT_DOUBLE_EQ(screen->images()[1]->frame().origin.y, 28 + 256 + 28);
    const auto img = screen->images()[0]->frame();
    // The button sits inside the card near its bottom right corner, and the rating is centred 24
    // below it, at 246 of the card's 256.
    EXPECT_EQ(screen->buttons()[0]->center(), gfx::Point(img.origin.x + 202, img.origin.y + 222));
    EXPECT_EQ(screen->ratings()[2]->center(), gfx::Point(screen->buttons()[2]->center().x, screen->buttons()[2]->center().y + 24));
    EXPECT_FALSE(screen->ratings()[0]->image()) << "rating 0 shows no stars";
    EXPECT_TRUE(screen->ratings()[2]->image());
    // The button shows the price text as given, even though this app is marked free.
    EXPECT_EQ(screen->buttons()[1]->titleForState(ui::ControlStateNormal).value_or(""), "$1");

    // A delegate that answers no keeps the store page closed; yes lets it open.
    screen->appstore(core::Value(screen->buttons()[1]));
    EXPECT_EQ(delegate->asked, std::vector<std::string>{"101"});
    EXPECT_TRUE(desktop->opened.empty());
    delegate->answer = true;
    screen->appstore(core::Value(screen->images()[2]));
    // One address in the list: the refused request for 101 was dropped and not kept for later.
    EXPECT_EQ(desktop->opened, std::vector<std::string>{"https://store.example/id102"});
}

TEST_F(AdScreenTest, TheInfoPanelTakesTheOtherAppsScreensStoreRequests) {
    start();
    OstrelServices::current()->defaults().setString(infosettings::kStoreProductPagePrefix, "https://store.example/id");
    OstrelInfoView::showInfoOnView(fake->host);
    auto panel = OstrelInfoView::currentInfoView();
    ASSERT_TRUE(panel);
    auto screen = core::make<AdOtherAppsViewController>();
    // The panel itself serves as the delegate, so the request goes through the same question as in
    // the test above.
    screen->delegate = std::static_pointer_cast<AdOtherAppsViewControllerDelegate>(panel);
    screen->setApps([] { return apps(2); });
    screen->loadViewIfNeeded();
    screen->setup();
    screen->viewWillAppear(false);
    screen->appstore(core::Value(screen->buttons()[1]));
    // The screen opens the page itself when its delegate answers yes. A panel that opened the page
    // and also answered yes would leave two entries here.
    EXPECT_EQ(desktop->opened, std::vector<std::string>{"https://store.example/id101"}) << "opened once, by the panel";
}

// The other-apps screen from the editor: once the promotion pages' don't-ask-again button has
// switched them off, the panel's Other Apps row shows the screen over the editor, one card per
// advertised app with its name and price; a price asks the panel, which opens the store page;
// the bar's close button takes the screen away and leaves the panel open.
TEST_F(AdScreenTest, TheOtherAppsRowShowsTheScreenOnceThePagesAreSwitchedOff) {
    // Each round builds a new app with its own device profile and takes it down at the end, so the
    // pages switched off in the first round are on again in the second.
    for (bool phone : {true, false}) {
        SCOPED_TRACE(phone ? "phone" : "tablet");
        start(phone ? ui::DeviceProfile::phone() : ui::DeviceProfile::tablet());
        threeApps(*app);
        OstrelServices::current()->defaults().setString(infosettings::kStoreProductPagePrefix, "https://store.example/id");
        // The launch sequence slides the cover away from the editor.
        editor->loadSavedImages();
        // The info button is reached by a tap on the screen, so the cover has to be out of the way
        // first.
        app->runFor(4);
        app->tap(infoButtonCenter());
        app->runFor(0.5);
        auto panel = OstrelInfoView::currentInfoView();
        ASSERT_TRUE(panel) << "the info button opens the panel";
        auto row = panel->rows()[4];
        app->tap(centerOf(row));
        app->runFor(0.7);
        auto pages = std::dynamic_pointer_cast<OstrelAdView>(OstrelOnboardingView::displayed());
        ASSERT_TRUE(pages) << "first the promotion pages";
        // The row leads either to the pages or to the screen, so there is no screen while the
        // pages are up.
        EXPECT_FALSE(panel->otherAppsScreen());
        app->tap(centerOf(pages->part(0, OstrelAdView::kDontAsk)));
        app->runFor(1);
        EXPECT_FALSE(OstrelOnboardingView::isDisplayed());

        // The same row as before; the stored switch alone changes what it opens.
        app->tap(centerOf(row));
        app->runFor(1);
        EXPECT_FALSE(OstrelOnboardingView::isDisplayed()) << "the pages stay off";
        auto shown = panel->otherAppsScreen();
        ASSERT_TRUE(shown) << "the row shows the other-apps screen";
        // The editor presents the screen, not the panel. The panel keeps a way to find it through
        // otherAppsScreen().
        EXPECT_EQ(editor->presentedViewController(), shown);
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(shown);
        ASSERT_TRUE(nav);
        // The screen is wrapped in a navigation controller, whose bar sits above the list of
        // cards.
        auto screen = std::dynamic_pointer_cast<AdOtherAppsViewController>(nav->topViewController());
        ASSERT_TRUE(screen);
        EXPECT_FALSE(nav->isNavigationBarHidden());
        EXPECT_TRUE(screen->view()->window()) << "on screen";
        ASSERT_EQ(screen->images().size(), 3u);
        // Gathered in card order and compared as whole lists below, so a wrong order fails as well
        // as a wrong text.
        std::vector<std::string> prices, titles;
        for (size_t i = 0; i < 3; ++i) {
            auto card = screen->images()[i];
            EXPECT_EQ(card->superview(), screen->scrollView()) << "laid out in the list";
            EXPECT_TRUE(card->currentBackgroundImage()) << "the app's picture";
            // The card's first text is the app's name.
            for (const auto& v : card->subviews())
                if (auto l = std::dynamic_pointer_cast<ui::Label>(v); l && l != card->titleLabel()) {
                    // A card is a button and has a title label of its own, which the test skips.
                    // The first other label is the name; the break leaves out any further text,
                    // such as a description.
                    titles.push_back(l->text());
                    break;
                }
            prices.push_back(screen->buttons()[i]->titleForState(ui::ControlStateNormal).value_or(""));
        }
        EXPECT_EQ(titles, (std::vector<std::string>{"App A", "App B", "App C"}));
        // The same prices as on the promotion pages, since both come from the same ad data.
        EXPECT_EQ(prices, (std::vector<std::string>{"$0.99", "Get", "$3.49"}));
        // The first card starts below the bar, whole.
        const gfx::Point cardTop = inWindow(screen->images()[0], gfx::Point(0, 0));
        const gfx::Point barBottom = inWindow(nav->navigationBar(), gfx::Point(0, nav->navigationBar()->bounds().size.height));
        EXPECT_GE(cardTop.y, barBottom.y) << "not under the bar";

        app->tap(centerOf(screen->buttons()[0]));
        app->runFor(0.2);
        EXPECT_EQ(desktop->opened, std::vector<std::string>{"https://store.example/id1"}) << "opened once, by the panel";

        auto close = screen->closeButton();
        ASSERT_TRUE(close);
        app->tap(centerOf(close));
        app->runFor(1);
        EXPECT_FALSE(editor->presentedViewController()) << "the close button takes the screen away";
        // The panel must forget the screen as well, or it would go on reporting one that is no
        // longer up.
        EXPECT_FALSE(panel->otherAppsScreen());
        EXPECT_EQ(OstrelInfoView::currentInfoView(), panel) << "back on the panel";
        // Called by hand so that the next round starts clean. The test framework calls it once
        // more after the body, so the teardown has to bear running twice in a row.
        TearDown();
    }
}

// The panel closed under the screen (the app closes it before a home-screen shortcut): the
// closed panel is let go (its overlay does not keep it), and the screen's close button still
// takes the screen away.
TEST_F(AdScreenTest, TheOtherAppsScreenClosesAfterThePanelHasGone) {
    start();
    threeApps(*app);
    // Sets the switch directly, under the key for the current device, instead of going through the
    // don't-ask-again button.
    OstrelServices::current()->defaults().setBool(OstrelAdView::disabledKey(OstrelAdView::pageKeyForType("Basic")), true);
    OstrelInfoView::showInfoOnView(fake->host);
    app->runFor(0.3);
    // Watches the panel without keeping it alive. The screen is held by a shared pointer, so it is
    // still there to be closed at the end.
    std::weak_ptr<OstrelInfoView> gone;
    std::shared_ptr<AdOtherAppsViewController> screen;
    {
        // The inner block ends the life of this strong reference and of nav. Held any longer, they
        // could keep the panel alive and the check for its end would fail.
        auto panel = OstrelInfoView::currentInfoView();
        ASSERT_TRUE(panel);
        panel->otherApps(core::Value());
        app->runFor(1);
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(panel->otherAppsScreen());
        ASSERT_TRUE(nav) << "the pages switched off: the row shows the screen";
        screen = std::dynamic_pointer_cast<AdOtherAppsViewController>(nav->topViewController());
        // The panel goes while the screen is still presented over the editor.
        panel->close(core::Value());
        gone = panel;
    }
    app->runFor(1);
    ASSERT_TRUE(gone.expired()) << "the panel is gone";
    ASSERT_TRUE(screen);
    // The panel no longer exists, so closing cannot depend on it. The event is sent to the button
    // directly, without a tap on the screen.
    screen->closeButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    app->runFor(1);
    EXPECT_FALSE(editor->presentedViewController());
}
