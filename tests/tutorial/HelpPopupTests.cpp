// The help popups on the headless backend and the manual clock: the feedback overlay's life
// (display time, fade, tap, one at a time), its layouts and limits, the counters and the
// version comparison, and the layers panel's refusal feedback.
#include <cmath>

#include "platform/core/Localization.h"
#include "platform/gfx/Context.h"
#include "tests/tutorial/TutorialTestSupport.h"
#include "tutorial/BriskoHelpPopup.h"
#include "tutorial/HelpPictures.h"

using gfx::Point;
using gfx::Rect;

namespace {

// Drives the popups on the manual clock, where time passes only through runFor, so the tests can
// check just before and just after a limit. Feedback is registered under kCenteredKey, which is
// where feedbackView looks for it.
class HelpPopupTest : public tutorialtest::TutorialTest {
protected:
    // Null stands for three cases: no popup for the key yet, a popup with no views left, or a last
    // view that is not an overlay. A test that keeps the returned reference can still ask the view
    // for its superview after it has been dismissed.
    static BriskoHelpPopupOverlayViewRef feedbackView() {
        auto p = BriskoHelpPopup::helpPopupForKey(BriskoHelpPopup::kCenteredKey);
        if (!p || p->helpViews().empty()) return nullptr;
        return std::dynamic_pointer_cast<BriskoHelpPopupOverlayView>(p->helpViews().back());
    }
    void showFeedback(const std::string& title, const std::string& subtext, double seconds,
                      gfx::ImageRef icon = nullptr) {
        BriskoHelpPopup::showFeedbackInView_withTitle_subtext_andIcon_withDisplayTime(root, title, subtext, icon,
                                                                                     seconds);
    }
    // The tests only ask whether an icon is present, so its colour and size carry no meaning.
    static gfx::ImageRef solid() {
        gfx::ImageContext ctx(gfx::Size(24, 24), false, 1);
        ctx.context().setFillColor(gfx::Color::red());
        ctx.context().fillRect(Rect(0, 0, 24, 24));
        return ctx.image();
    }
};

}  // namespace

// ---- the feedback's life ------------------------------------------------------------------

TEST_F(HelpPopupTest, FeedbackOfOneSecondStaysThenFadesOverThreeTenths) {
    showFeedback("Open File Error", "Open File Error", 1.0);
    auto v = feedbackView();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->superview(), root);
    EXPECT_DOUBLE_EQ(v->alpha(), 1.0);  // shown at once, no fade-in
    // The stay ends at 1.0 s and the fade at 1.3 s. The three waits stop at 0.95 s (still opaque),
    // 1.15 s (half way through the fade) and 1.35 s (removed), so each check keeps at least 0.05 s
    // away from a limit.
    runFor(0.95);
    EXPECT_EQ(v->superview(), root);
    EXPECT_DOUBLE_EQ(v->layer()->presentationProperties().opacity, 1.0);
    runFor(0.2);  // 1.15 s: fading
    EXPECT_EQ(v->superview(), root);
    EXPECT_LT(v->layer()->presentationProperties().opacity, 1.0);
    EXPECT_GT(v->layer()->presentationProperties().opacity, 0.0);
    runFor(0.2);  // 1.35 s: gone
    EXPECT_EQ(v->superview(), nullptr);
    // The popup object outlives its view; only its list becomes empty.
    EXPECT_TRUE(BriskoHelpPopup::helpPopupForKey(BriskoHelpPopup::kCenteredKey)->helpViews().empty());
}

TEST_F(HelpPopupTest, ASecondFeedbackReplacesTheFirstAtOnce) {
    showFeedback("First", "", 1.0);
    auto first = feedbackView();
    showFeedback("Second", "", 1.0);
    auto second = feedbackView();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // Checked without letting time pass, so the first overlay has to go at once and not by a fade.
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), root);
    EXPECT_EQ(second->titleLabel()->text(), "Second");
    EXPECT_EQ(BriskoHelpPopup::helpPopupForKey(BriskoHelpPopup::kCenteredKey)->helpViews().size(), 1u);
    // The replaced one's timer does not take the new one early.
    runFor(0.9);
    EXPECT_EQ(second->superview(), root);
}

TEST_F(HelpPopupTest, ACentredOverlayOfAnotherKeyAlsoReplacesTheFeedback) {
    // A display time of -1 sets no time limit, so the feedback can only have gone because the
    // other overlay replaced it.
    showFeedback("Feedback", "", -1);
    auto feedback = feedbackView();
    BriskoHelpPopup::showCenteredOverlayForKey_withStyle_inView_withTitle_subtext_icon_withDisplayTime_actionHandler(
        "other", 0, root, "Other", "", nullptr, -1, nullptr);
    EXPECT_EQ(feedback->superview(), nullptr);
    ASSERT_EQ(BriskoHelpPopup::helpPopupForKey("other")->helpViews().size(), 1u);
    // The bottom family is apart: a bottom overlay leaves the centred one alone.
    BriskoHelpPopup::showBottomCenteredBlurredBackgroundOverlayForKey_inView_withTitle_subtext_icon_withDisplayTime_actionHandler(
        "bottom", root, "Bottom", "", nullptr, -1, nullptr);
    EXPECT_EQ(BriskoHelpPopup::helpPopupForKey("other")->helpViews().front()->superview(), root);
    auto bottom = BriskoHelpPopup::helpPopupForKey("bottom")->helpViews().front();
    // The bottom overlay keeps the same 80 points from its edge that the centred one keeps from
    // the top.
    EXPECT_DOUBLE_EQ(bottom->frame().maxY(), root->bounds().size.height - 80);
}

TEST_F(HelpPopupTest, ATapFadesTheFeedbackOutOverTwoTenths) {
    showFeedback("Tap me", "", -1);
    auto v = feedbackView();
    runFor(0.05);
    Point centre = v->convertPoint_toView(v->bounds().center(), nullptr);
    backend->touchDown(1, centre);
    // The finger is still down here, yet the opacity has already dropped: the fade starts on the
    // touch itself and not on its release. After the release the total is 0.1 + 0.15 = 0.25 s,
    // just past the fade of 0.2 s.
    runFor(0.1);
    EXPECT_EQ(v->superview(), root);
    EXPECT_LT(v->layer()->presentationProperties().opacity, 1.0);
    backend->touchUp(1, centre);
    runFor(0.15);
    EXPECT_EQ(v->superview(), nullptr);
}

TEST_F(HelpPopupTest, DisplayTimeDecidesHowTheOverlayGoes) {
    struct Case {
        double seconds;
        double checkAt;
        bool present;
    };
    // The overlay is gone at the display time plus 0.3 s of fading: 0 + 0.3 lies between the
    // checks at 0.2 and 0.35, and 2.5 + 0.3 = 2.8 lies just before the one at 2.85. Zero therefore
    // does not mean that nothing is shown, and a negative value is the one that means no limit.
    const Case cases[] = {
        {0, 0.2, true},     // fading out at once
        {0, 0.35, false},   // gone after 0.3 s
        {-1, 30, true},     // stays until tapped or dismissed
        {2.5, 2.4, true},   // a longer display time
        {2.5, 2.85, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s, at " << c.checkAt);
        showFeedback("Title", "", c.seconds);
        auto v = feedbackView();
        runFor(c.checkAt);
        EXPECT_EQ(v->superview() != nullptr, c.present);
        // Dismissed without animation so that the overlay with no limit does not live on into the
        // next case.
        BriskoHelpPopup::dismissAllHelpAnimated(false);
        EXPECT_EQ(v->superview(), nullptr);
    }
}

TEST_F(HelpPopupTest, TheTwoArgumentFeedbackStaysThreeTenths) {
    // Without a display time the overlay is still there at 0.25 s and gone at 0.25 + 0.4 = 0.65 s,
    // which fits a stay of 0.3 s followed by a fade of 0.3 s.
    BriskoHelpPopup::showFeedbackInView_withTitle_subtext_andIcon(root, "Short", "", nullptr);
    auto v = feedbackView();
    runFor(0.25);
    EXPECT_EQ(v->superview(), root);
    runFor(0.4);
    EXPECT_EQ(v->superview(), nullptr);
}

// ---- layouts and limits -------------------------------------------------------------------

TEST_F(HelpPopupTest, TheLayoutNameFollowsStyleSubtextAndAction) {
    struct Case {
        int64_t style;
        bool subtext, action;
        const char* name;
    };
    // The name is built from a fixed stem: style 0 adds Blue, then a subtext adds Subtext, then a
    // handler adds Action, in that order. Style 7 gets the same name as style 1 would, so what
    // matters in these cases is whether the style is 0.
    const Case cases[] = {
        {1, false, false, "BriskoHelpPopupOverlay"},        {1, true, false, "BriskoHelpPopupOverlaySubtext"},
        {0, false, false, "BriskoHelpPopupOverlayBlue"},    {0, true, true, "BriskoHelpPopupOverlayBlueSubtextAction"},
        {1, false, true, "BriskoHelpPopupOverlayAction"},   {7, true, true, "BriskoHelpPopupOverlaySubtextAction"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BriskoHelpPopup::overlayLayoutName(c.style, c.subtext, c.action), c.name);
        // An empty subtext and a null handler are what leave a part out. The two null checks below
        // show that the label and the button are then not created, so a caller must test for them
        // before use.
        auto v = BriskoHelpPopup::createOverlayViewWithTitle_subtext_icon_style_actionHandler(
            "T", c.subtext ? "S" : "", nullptr, c.style, c.action ? BriskoHelpPopup::ActionHandler([] {}) : nullptr);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->subtextLabel() != nullptr, c.subtext);
        EXPECT_EQ(v->actionButton1() != nullptr, c.action);
        if (c.style == 0) {
            EXPECT_EQ(*v->backgroundColor(), gfx::Color::rgba(8 / 255.0, 128 / 255.0, 254 / 255.0, 1));
        } else {
            EXPECT_NE(*v->backgroundColor(), BriskoHelpPopup::helpBlueColor());
        }
    }
}

TEST_F(HelpPopupTest, TheIconColumnIsTwentyWideWithoutAnIcon) {
    auto without = BriskoHelpPopup::createOverlayViewWithTitle_subtext_icon_style_actionHandler("T", "", nullptr, 1,
                                                                                               nullptr);
    auto with = BriskoHelpPopup::createOverlayViewWithTitle_subtext_icon_style_actionHandler("T", "", solid(), 1,
                                                                                            nullptr);
    EXPECT_DOUBLE_EQ(without->iconWidthConstraint()->constant(), 20);
    EXPECT_EQ(without->iconImage()->image(), nullptr);
    EXPECT_DOUBLE_EQ(with->iconWidthConstraint()->constant(), 40);
    EXPECT_NE(with->iconImage()->image(), nullptr);
    // The texts start after the column.
    root->addSubview(without);
    // The overlay comes back unattached, and its labels get their frames only from a layout pass;
    // reading the title's position without these two calls would tell nothing.
    without->setFrame(Rect(0, 0, 300, 60));
    without->layoutIfNeeded();
    // 12 points of margin, the empty icon column of 20 and a gap of 8, so the title starts at 40.
    EXPECT_DOUBLE_EQ(without->titleLabel()->frame().origin.x, 12 + 20 + 8);
}

TEST_F(HelpPopupTest, AnActionButtonShowsTheHelpIconAndRunsTheHandler) {
    int runs = 0;
    // With no time limit and a handler that only counts, nothing but the tap itself could take the
    // overlay away, which makes the last check meaningful.
    BriskoHelpPopup::showCenteredOverlayForKey_withStyle_inView_withTitle_subtext_icon_withDisplayTime_actionHandler(
        "action", 1, root, "Need help?", "", nullptr, -1, [&] { ++runs; });
    auto v = std::dynamic_pointer_cast<BriskoHelpPopupOverlayView>(BriskoHelpPopup::helpPopupForKey("action")->helpViews()[0]);
    ASSERT_TRUE(v && v->actionButton1());
    auto image = v->actionButton1()->imageForState(ui::ControlStateNormal);
    ASSERT_TRUE(image);
    // Both states share one image, so the icon does not change while the button is pressed.
    EXPECT_EQ(v->actionButton1()->imageForState(ui::ControlStateHighlighted), image);
    runFor(0.05);
    tap(v->actionButton1()->convertPoint_toView(v->actionButton1()->bounds().center(), nullptr));
    EXPECT_EQ(runs, 1);
    // The button took the touch: the overlay stays.
    EXPECT_EQ(v->superview(), root);
}

TEST_F(HelpPopupTest, TheCentredOverlayIsCentredEightyPointsDownWithinItsWidthLimit) {
    const std::string longTitle =
        "A very long feedback title that goes on and on so that it has to wrap onto several lines of text "
        "because no screen is wide enough for all of it on one line, not even the largest tablet in landscape";
    for (bool phone : {false, true}) {
        SCOPED_TRACE(phone ? "phone" : "tablet");
        useProfile(phone);
        // The width limit is taken from the root view, so the window and the root have to be
        // resized by hand after the profile changes; otherwise the limit would be checked against
        // the previous screen's width.
        window->setFrame(ui::Screen::mainScreen().bounds());
        root->setFrame(window->bounds());
        showFeedback(longTitle, "", -1);
        auto v = feedbackView();
        const double W = root->bounds().size.width;
        // The overlay leaves 20 points free on a phone and 250 on a tablet. On a tablet view 1000
        // wide the result must lie between 690 and 750: the upper bound is the limit, and the
        // lower one shows that the text wraps because it ran out of room and not earlier. The 1e-9
        // absorbs rounding in the layout.
        EXPECT_LE(v->frame().size.width, W - (phone ? 20 : 250) + 1e-9);
        EXPECT_GT(v->frame().size.width, W - (phone ? 20 : 250) - 60);  // it uses the room
        EXPECT_NEAR(v->frame().midX(), W / 2, 0.5);
        EXPECT_DOUBLE_EQ(v->frame().origin.y, 80);
        EXPECT_GE(v->frame().size.height, 50);
        EXPECT_GT(v->titleLabel()->frame().size.height, 30);  // wrapped
        // A short one is narrow but at least 50 high.
        showFeedback("Saved", "", -1);
        auto s = feedbackView();
        // The limit is a maximum and not a fixed width, so a short title gives a narrow card.
        EXPECT_LT(s->frame().size.width, 200);
        EXPECT_GE(s->frame().size.height, 50);
    }
}

TEST_F(HelpPopupTest, TheAlertIsAtMostFiveHundredWideOnATablet) {
    int first = 0, second = 0;
    // The text is 300 letters without a space, far wider than 500 points on one line, so the limit
    // has to act even where there is no word break to wrap at.
    BriskoHelpPopup::
        showAlertForKey_withStyle_inView_withTitle_icon_withDisplayTime_actionTitle1_actionHandler1_actionTitle2_actionHandler2(
            "alert", 0, root, std::string(300, 'w'), nullptr, -1, "Yes", [&] { ++first; }, "No", [&] { ++second; });
    auto v = std::dynamic_pointer_cast<BriskoHelpPopupOverlayView>(BriskoHelpPopup::helpPopupForKey("alert")->helpViews()[0]);
    ASSERT_TRUE(v);
    EXPECT_LE(v->frame().size.width, 500);
    EXPECT_EQ(v->actionButton1()->titleForState(ui::ControlStateNormal), "Yes");
    EXPECT_EQ(v->actionButton2()->titleForState(ui::ControlStateNormal), "No");
    runFor(0.05);
    tap(v->actionButton2()->convertPoint_toView(v->actionButton2()->bounds().center(), nullptr));
    // Each button is tied to its own handler; a tap on the second must not run the first.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(HelpPopupTest, PassThroughLetsTouchesOnTheOverlayReachTheViewsBelow) {
    auto below = core::make<uitest::RecordingView>();
    // Covers the whole root and is added before the feedback, so it lies underneath, and a touch
    // reaches it only if the overlay lets it through.
    below->setFrame(root->bounds());
    root->addSubview(below);
    showFeedback("Through", "", -1);
    auto v = feedbackView();
    // Set after the overlay is on screen, so the setting has to act on views already shown and not
    // only on later ones.
    BriskoHelpPopup::setPassThrough_ForKey(true, BriskoHelpPopup::kCenteredKey);
    runFor(0.05);
    tap(v->convertPoint_toView(v->bounds().center(), nullptr));
    EXPECT_FALSE(below->calls.empty());
    // Longer than the 0.2 s of the tap fade, so a dismissal started by the tap would have been
    // complete by now.
    runFor(0.5);
    EXPECT_EQ(v->superview(), root);  // not dismissed by the tap
}

TEST_F(HelpPopupTest, WithoutTapDismissalATouchDoesNothing) {
    showFeedback("Stays", "", -1);
    auto v = feedbackView();
    // The 0 passed here does not act like a display time of 0 given to showFeedback, which would
    // remove the overlay after 0.3 s: it is still there 0.55 s later.
    BriskoHelpPopup::setDismissModeForKey_withTap_displayTime(BriskoHelpPopup::kCenteredKey, false, 0);
    runFor(0.05);
    tap(v->convertPoint_toView(v->bounds().center(), nullptr));
    runFor(0.5);
    EXPECT_EQ(v->superview(), root);
    // Turning taps off does not block a dismissal by call; this one is animated, so the view goes
    // only after the fade.
    BriskoHelpPopup::dismissHelpForKey_animated(BriskoHelpPopup::kCenteredKey, true);
    runFor(0.35);
    EXPECT_EQ(v->superview(), nullptr);
}

TEST_F(HelpPopupTest, TheFeedbackIsDrawnOnScreen) {
    if (!backend->glAvailable()) GTEST_SKIP() << "no GL";
    // Gives a known bright ground, so that a dark pixel can only come from the card.
    root->setBackgroundColor(gfx::Color::white(1));
    showFeedback("Open File Error", "Open File Error", 1.0);
    auto v = feedbackView();
    runFor(0.05);
    auto shot = backend->renderFrame();
    ASSERT_FALSE(shot.empty());
    // Frames are in points and the rendered picture is in pixels, so coordinates are multiplied by
    // this ratio before a pixel is read.
    const double scale = shot.width / window->bounds().size.width;
    auto red = [&](const gfx::PixelBuffer& b, Point p) { return int(const_cast<gfx::PixelBuffer&>(b).pixel(int(p.x * scale), int(p.y * scale))[0]); };
    // Kept as a value, because the same spot is read again after the overlay has gone.
    Rect f = v->frame();
    // Inside the card near its bottom edge (below the texts): the dark panel; outside: white.
    EXPECT_LT(red(shot, Point(f.midX(), f.maxY() - 4)), 60);
    EXPECT_GT(red(shot, Point(f.midX(), f.maxY() + 20)), 240);
    // Together with the first 0.05 s this makes 1.45 s, past the 1.3 s of stay and fade, so the
    // spot shows the white root again.
    runFor(1.4);
    auto after = backend->renderFrame();
    EXPECT_GT(red(after, Point(f.midX(), f.maxY() - 4)), 240);
}

// ---- counting -----------------------------------------------------------------------------

TEST_F(HelpPopupTest, AMaximumOfThreeCountsOneTwoThreeThenRefuses) {
    // Collects the number handed to each completion. The first three calls return true and pass 1,
    // 2 and 3; the fourth and fifth return false, run nothing and leave the stored count at 3.
    std::vector<int64_t> seen;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(BriskoHelpPopup::showHelpForKey_withMaxCount_completion("Tip", 3, [&](int64_t n) { seen.push_back(n); }),
                  i < 3);
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3}));
    // The count is kept in the defaults under the prefix and the key, so it does not depend on a
    // popup object existing.
    EXPECT_EQ(defaultsInteger("BriskoHelpPopup.Tip"), 3);
    EXPECT_EQ(BriskoHelpPopup::helpKeydisplayCount("Tip"), 3);
}

TEST_F(HelpPopupTest, NoLimitRunsEveryTimeUntilDisabled) {
    int runs = 0;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(BriskoHelpPopup::showHelpForKey_withMaxCount_completion("Free", -1, [&](int64_t n) {
            EXPECT_EQ(n, 0);  // not counted
            ++runs;
        }));
    EXPECT_EQ(runs, 4);
    BriskoHelpPopup::disableHelpForKey("Free");
    EXPECT_TRUE(BriskoHelpPopup::helpKeyIsDisabled("Free"));
    // Disabling writes the largest integer into the same counter, so a limit such as 5 counts as
    // reached. A help without a limit has no maximum to compare with, and the next check shows
    // that it is refused all the same.
    EXPECT_EQ(defaultsInteger("BriskoHelpPopup.Free"), INT64_MAX);
    EXPECT_FALSE(BriskoHelpPopup::showHelpForKey_withMaxCount_completion("Free", -1, [&](int64_t) { ++runs; }));
    // A limited help is refused too while disabled.
    EXPECT_FALSE(BriskoHelpPopup::showHelpForKey_withMaxCount_completion("Free", 5, [&](int64_t) { ++runs; }));
    EXPECT_EQ(runs, 4);
    BriskoHelpPopup::enableHelpForKey("Free");
    EXPECT_FALSE(BriskoHelpPopup::helpKeyIsDisabled("Free"));
    // A null completion is accepted, and the call still reports that the help may be shown.
    EXPECT_TRUE(BriskoHelpPopup::showHelpForKey_withMaxCount_completion("Free", -1, nullptr));
}

TEST_F(HelpPopupTest, ACountedHelpGoesOnATapOrAfterTenSeconds) {
    // The completion puts its view under the same key as the count. The circle is not given a
    // display time or a tap rule of its own; both come from the popup of that key, which the
    // counting call sets up.
    ASSERT_TRUE(BriskoHelpPopup::showHelpForKey_withMaxCount_completion("Boxed", 2, [&](int64_t) {
        BriskoHelpPopup::showCircleHelpForKey_inView_fromPoint_exclusive("Boxed", root, Point(100, 100), false);
    }));
    auto p = BriskoHelpPopup::helpPopupForKey("Boxed");
    ASSERT_EQ(p->helpViews().size(), 1u);
    auto circle = p->helpViews()[0];
    EXPECT_TRUE(p->dismissOnTap());
    // Just under the limit of 10 s. The next check is at 10.4 s, which leaves 0.4 s for the fade.
    runFor(9.9);
    EXPECT_EQ(circle->superview(), root);
    runFor(0.5);
    EXPECT_EQ(circle->superview(), nullptr);
}

TEST_F(HelpPopupTest, UnavailableHelpRefusesUnlessForced) {
    // A user of an older version (a stored version below the help's) gets no help.
    defaults().setBool("BriskoHelpPopup.showHelp", true);
    // Read part by part, 19.9 is older than 19.10, although as a decimal number it would be
    // larger. The stored flag is true, so the refusal comes from the version alone.
    defaults().setString("BriskoHelpPopup.version", "19.9");
    BriskoHelpPopup::checkHelpAvailable();
    EXPECT_FALSE(BriskoHelpPopup::helpAvailable());
    int runs = 0;
    EXPECT_FALSE(BriskoHelpPopup::showHelpForKey_withMaxCount_completion("K", 3, [&](int64_t) { ++runs; }));
    // The refusal comes before a popup is made for the key, so a refused help leaves nothing
    // behind to clean up.
    EXPECT_EQ(BriskoHelpPopup::helpPopupForKey("K"), nullptr);  // nothing else happened
    // The first argument forces the help past the availability check; the run counter shows that
    // its completion ran and that the refused call's did not.
    EXPECT_TRUE(BriskoHelpPopup::showNewHelp_forKey_withMaxCount_completion(true, "K", 3, [&](int64_t) { ++runs; }));
    EXPECT_EQ(runs, 1);
}

TEST_F(HelpPopupTest, CheckHelpAvailableFromTheStoredFlagVersionAndSessions) {
    // An empty optional means that the key is not stored, which is different from a stored false.
    struct Case {
        const char* name;
        std::optional<bool> showHelp;
        std::optional<std::string> version;
        bool hasSessions;
        bool available;
        bool storedShowHelp;
    };
    // Without a stored flag and version, past sessions decide: none turns help on, some turn it
    // off. With a stored version equal to 19.10 the stored flag is kept. An older version turns
    // help off even though the flag is true, and a newer one turns it on even though the flag is
    // false. The result is written back, so the last two columns agree in each case.
    const Case cases[] = {
        {"new install", std::nullopt, std::nullopt, false, true, true},
        {"existing user, first check", std::nullopt, std::nullopt, true, false, false},
        {"same version, on", true, "19.10", true, true, true},
        {"same version, off", false, "19.10", false, false, false},
        {"older version", true, "19.9", false, false, false},
        {"newer version", true, "20.1", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& d = defaults();
        // The defaults outlive one round of the loop, so the keys are cleared first; otherwise the
        // flag and version written by the previous case would hide the unset ones.
        for (const char* k : {"BriskoHelpPopup.showHelp", "BriskoHelpPopup.version", "sessionCount"}) d.removeObjectForKey(k);
        if (c.showHelp) d.setBool("BriskoHelpPopup.showHelp", *c.showHelp);
        if (c.version) d.setString("BriskoHelpPopup.version", *c.version);
        if (c.hasSessions) d.setInteger("sessionCount", 4);
        // Drops what the popup class holds in memory before the check reads the new values.
        BriskoHelpPopup::resetForTesting();
        BriskoHelpPopup::checkHelpAvailable();
        EXPECT_EQ(BriskoHelpPopup::helpAvailable(), c.available);
        EXPECT_EQ(d.boolForKey("BriskoHelpPopup.showHelp"), c.storedShowHelp);
        // The check records a version even where none was stored, so the next start no longer
        // counts as a first one.
        EXPECT_FALSE(d.stringForKey("BriskoHelpPopup.version").empty());
    }
}

TEST_F(HelpPopupTest, CompareVersionComparesPartsAsIntegers) {
    struct Case {
        const char *a, *b;
        int result;
    };
    // Parts are compared from the left as whole numbers, so 10 beats 9 in the second place. A
    // missing part counts as 0, which makes 19.10 equal to 19.10.0 and an empty string equal to 0;
    // a part that is not a number, such as x, also counts as 0. The 23-digit part does not fit in
    // 64 bits and must still come out greater than 1 instead of wrapping round.
    const Case cases[] = {
        {"19.10", "19.9", 1}, {"19.10", "19.10.0", 0}, {"19.9", "19.10", -1}, {"2", "10", -1},
        {"1.0.1", "1", 1},    {"", "0", 0},            {"19.10", "", 1},       {"3.x", "3.0", 0},
        {"99999999999999999999999", "1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(BriskoHelpPopup::compareVersion_toVersion(c.a, c.b), c.result);
    }
}

// ---- the layers panel's refusal -----------------------------------------------------------

TEST_F(HelpPopupTest, TheLayersPanelsRefusedCloseShowsInvalidActionForOneSecond) {
    // The panel's superview is the editor's root view; the panel itself sits inside it.
    auto panel = core::make<ui::View>();
    panel->setFrame(root->bounds());
    root->addSubview(panel);
    BriskoHelpPopupFeedbackPresenter presenter;
    // Passing the panel's superview makes the feedback a sibling of the panel. Siblings are drawn
    // in list order, so the feedback must come after the panel, which covers the whole root and
    // would otherwise hide it.
    showLayersInvalidActionFeedback(presenter, panel->superview());
    auto v = feedbackView();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->superview(), root);
    EXPECT_EQ(v->titleLabel()->text(), core::localizedString("Invalid Action"));
    ASSERT_TRUE(v->subtextLabel());
    EXPECT_EQ(v->subtextLabel()->text(), "The destination layer is hidden or empty.");
    EXPECT_EQ(v->iconImage()->image(), nullptr);
    // Shown above the panel, where the user sees it.
    EXPECT_GT(std::find(root->subviews().begin(), root->subviews().end(), v) -
                  std::find(root->subviews().begin(), root->subviews().end(), panel),
              0);
    // The overlay is still in place as the stay of 1.0 s ends, and 0.35 s more covers the fade of
    // 0.3 s, the same timing as feedback shown directly.
    runFor(1.0);
    EXPECT_EQ(v->superview(), root);
    runFor(0.35);
    EXPECT_EQ(v->superview(), nullptr);
}
