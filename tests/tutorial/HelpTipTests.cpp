// Help tips: counted per installation, once per run, switched off, one at a time (a second
// request shows after the first has gone), their size and where they appear.
#include "platform/core/UserDefaults.h"
#include "tests/tutorial/TutorialTestSupport.h"
#include "tutorial/OstrelHelp.h"

using gfx::Point;
using gfx::Rect;
using gfx::Size;

namespace {

// Takes help tips from request to removal on a test screen, with one small button near the bottom
// as the anchor. A request to OstrelHelp answers true or false at once; the tests then look at the
// current tip, at whether its view still has a superview, and at the count stored under
// "OstrelHelp~" plus the key. Two memories matter: the stored counts outlast newRun, while the
// list of keys already requested belongs to one run. Removal takes a fade, so the tests let time
// pass with runFor before they expect a tip to be gone.
class HelpTipTest : public tutorialtest::TutorialTest {
protected:
    void SetUp() override {
        // Has to come first: root, which receives the button below, is not created by this class.
        TutorialTest::SetUp();
        button = core::make<ui::View>();
        // The low position matters: the anchored tip is expected above the button, with its bottom
        // edge at 650 + 10 = 660.
        button->setFrame(Rect(300, 650, 50, 50));
        root->addSubview(button);
    }
    // Asks for a superview as well, because a tip object can outlive its place on the screen. No
    // current tip counts as not on screen.
    static bool tipOnScreen() {
        auto t = OstrelHelp::currentTip();
        return t && t->view()->superview() != nullptr;
    }
    // The tip's text sits in a label that is itself the controller's view. With no tip, or with
    // another kind of content, the result is an empty string.
    static std::string tipText() {
        auto t = OstrelHelp::currentTip();
        auto label = t ? std::dynamic_pointer_cast<ui::Label>(t->viewController()->view()) : nullptr;
        return label ? label->text() : "";
    }
    std::shared_ptr<ui::View> button;
};

}  // namespace

TEST_F(HelpTipTest, FillWithMaximumThreeShowsOnceInEachOfTheFirstThreeRuns) {
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE(run);
        newRun();
        bool shown = OstrelHelp::showHelpForKey_message_fromView_maxCount("Fill", "Draw a shape to fill", button, 3);
        EXPECT_EQ(shown, run <= 3);
        EXPECT_EQ(tipOnScreen(), run <= 3);
        // A refused request leaves the count alone: run 2 stores 2, while runs 4 and 5 still find
        // 3.
        EXPECT_EQ(defaultsInteger("OstrelHelp~Fill"), std::min(run, 3));
        if (shown) {
            // The tip must be gone before the second request. While one is visible, a request
            // answers true and is repeated later, so the refusal expected below would not come.
            OstrelHelp::dismissCurrent();
            runFor(0.25);
            EXPECT_FALSE(tipOnScreen());
        }
        // A second request in the same run is refused, even in the first runs.
        EXPECT_FALSE(OstrelHelp::showHelpForKey_message_fromView_maxCount("Fill", "Draw a shape to fill", button, 3));
    }
}

TEST_F(HelpTipTest, DisabledTipsShowNothingAndCountNothing) {
    OstrelHelp::setDisable(true);
    EXPECT_FALSE(OstrelHelp::showHelpForKey_message_fromView_maxCount("Shape", "Select a shape", button, 3));
    EXPECT_FALSE(tipOnScreen());
    // Looks for the missing entry itself, since reading a count of 0 would not prove that nothing
    // was written.
    EXPECT_TRUE(defaults().objectForKey("OstrelHelp~Shape").isNull());
    EXPECT_TRUE(OstrelHelp::requestedKeys().empty());
    // Switched on again, the same run may still show it.
    OstrelHelp::setDisable(false);
    EXPECT_TRUE(OstrelHelp::showHelpForKey_message_fromView_maxCount("Shape", "Select a shape", button, 3));
    EXPECT_TRUE(tipOnScreen());
}

TEST_F(HelpTipTest, AMaximumOfZeroRefusesButRecordsTheKey) {
    EXPECT_FALSE(OstrelHelp::showHelpForKey_message_fromView_maxCount("Never", "Never", button, 0));
    EXPECT_FALSE(OstrelHelp::showHelpForKey_message_fromView_maxCount("Negative", "Never", button, -4));
    // Refused keys are listed too, in the order of the requests, and a negative maximum behaves
    // like zero.
    EXPECT_EQ(OstrelHelp::requestedKeys(), (std::vector<std::string>{"Never", "Negative"}));
    EXPECT_EQ(defaultsInteger("OstrelHelp~Never"), 0);
}

TEST_F(HelpTipTest, ARequestWhileATipIsVisibleShowsTheNewOneAfterTwoTenths) {
    ASSERT_TRUE(OstrelHelp::showHelpForKey_message_fromView_maxCount("Resize", "Resize drawing", button, 3));
    runFor(0.25);
    // Keeps the old tip alive after OstrelHelp lets go of it, so its removal can be followed and
    // the new tip cannot reuse its address.
    auto first = OstrelHelp::currentTip();
    EXPECT_TRUE(OstrelHelp::showHelpForKey_message_fromView_maxCount("Cutter", "Draw a shape to select\nor tap to select all",
                                                                    button, 10));
    // Not yet: the visible one fades first, and the new key is not even counted yet.
    EXPECT_EQ(OstrelHelp::currentTip(), nullptr);
    EXPECT_EQ(defaultsInteger("OstrelHelp~Cutter"), 0);
    // 0.1 seconds is inside the fade of two tenths; the further 0.15 below makes 0.25 and passes
    // its end.
    runFor(0.1);
    EXPECT_EQ(first->view()->superview(), root);
    runFor(0.15);
    EXPECT_EQ(first->view()->superview(), nullptr);
    ASSERT_TRUE(tipOnScreen());
    EXPECT_NE(OstrelHelp::currentTip(), first);
    EXPECT_EQ(tipText(), "Draw a shape to select\nor tap to select all");
    EXPECT_EQ(defaultsInteger("OstrelHelp~Cutter"), 1);
}

TEST_F(HelpTipTest, TheRepeatedRequestMayStillRefuse) {
    ASSERT_TRUE(OstrelHelp::showHelpForKey_message_fromView_maxCount("Resize", "Resize drawing", button, 3));
    // The same key again: YES at once, then refused (already requested this run).
    EXPECT_TRUE(OstrelHelp::showHelpForKey_message_fromView_maxCount("Resize", "Resize drawing", button, 3));
    // Long enough for the repeated request to run after 0.2 seconds. It is refused then, so the
    // screen stays empty and the count stays at 1.
    runFor(0.3);
    EXPECT_FALSE(tipOnScreen());
    EXPECT_EQ(defaultsInteger("OstrelHelp~Resize"), 1);
}

TEST_F(HelpTipTest, TipsAreAtLeastTwoFortyByEightyAndGrowWithTheirText) {
    // The text gains 80 points in width and 84 in height before the minimum applies: 100 + 80 =
    // 180 is raised to 240, 300 + 80 = 380 stands, and an empty text still gives a height of 84.
    EXPECT_EQ(OstrelHelp::tipSizeForTextSize(Size(100, 20)), Size(240, 104));
    EXPECT_EQ(OstrelHelp::tipSizeForTextSize(Size(300, 20)), Size(380, 104));
    EXPECT_EQ(OstrelHelp::tipSizeForTextSize(Size(0, 0)), Size(240, 84));
    ASSERT_TRUE(OstrelHelp::showHelpForKey_message_fromView_maxCount("Shape", "Select a shape", button, 3));
    auto tip = OstrelHelp::currentTip();
    auto label = std::dynamic_pointer_cast<OstrelHelpTipLabel>(tip->viewController()->view());
    ASSERT_TRUE(label);
    gfx::Size fitted = label->sizeThatFits({0, 0});
    // Compares with the label's own measurement, so the expectation holds whatever the font's
    // metrics are.
    EXPECT_EQ(tip->contentSize(), OstrelHelp::tipSizeForTextSize(fitted));
    EXPECT_EQ(label->bounds().size, tip->contentSize());
    EXPECT_EQ(label->numberOfLines(), 0);
    // Three paragraphs are three lines with 4 points between them.
    newRun();
    OstrelHelp::showHelpForKey_message_fromView_maxCount("Cutter2", "Drag to move\nPinch to resize\nTwo fingers swipe to copy",
                                                         button, 10);
    auto three = std::dynamic_pointer_cast<OstrelHelpTipLabel>(OstrelHelp::currentTip()->viewController()->view());
    // Three lines have two gaps, hence 2 x 4 = 8 points on top of the line heights.
    EXPECT_NEAR(three->sizeThatFits({0, 0}).height, 3 * three->font()->lineHeight() + 8, 1.0);
}

TEST_F(HelpTipTest, ATipWithoutAnchorIsCentredWithoutArrow) {
    ASSERT_TRUE(OstrelHelp::showHelpForKey_message_fromView_maxCount("TransformLayer", "Move, scale, and rotate", nullptr, 3));
    auto tip = OstrelHelp::currentTip();
    EXPECT_EQ(tip->contentView()->arrowDirection(), 16u);
    EXPECT_NEAR(tip->contentView()->frame().midX(), root->bounds().midX(), 0.5);
    EXPECT_NEAR(tip->contentView()->frame().midY(), root->bounds().midY(), 0.5);
}

TEST_F(HelpTipTest, AnAnchoredTipPointsAtItsControlAndATouchClosesIt) {
    ASSERT_TRUE(OstrelHelp::showHelpForKey_message_fromView_maxCount("Fill", "Draw a shape to fill", button, 3));
    auto tip = OstrelHelp::currentTip();
    // The controller keeps the permitted directions, 15 = 1 + 2 + 4 + 8, while its content view
    // holds the one that was chosen.
    EXPECT_EQ(tip->arrowDirection(), 15u);
    EXPECT_EQ(tip->contentView()->arrowDirection(), 2u);  // above the low button
    EXPECT_DOUBLE_EQ(tip->contentView()->frame().maxY(), button->frame().origin.y + 10);
    runFor(0.25);
    tap(tip->contentView()->convertPoint_toView(tip->contentView()->bounds().center(), nullptr));
    runFor(0.25);
    EXPECT_FALSE(tip->view()->superview());
    EXPECT_EQ(OstrelHelp::currentTip(), nullptr);  // forgotten
}

TEST_F(HelpTipTest, AnotherPopoverAnnouncingItselfBecomesTheCurrentTip) {
    ASSERT_TRUE(OstrelHelp::showHelpForKey_message_fromView_maxCount("Fill", "Draw a shape to fill", button, 3));
    auto content = core::make<ui::ViewController>();
    content->setView(core::make<ui::View>());
    auto other = QPPopoverController::initWithViewController(content);
    // Presented directly, not through OstrelHelp, while the "Fill" tip is still up. It takes over
    // as current, so dismissCurrent below closes this popover.
    other->presentPopoverFromPoint(Point(100, 100));
    EXPECT_EQ(OstrelHelp::currentTip(), other);
    OstrelHelp::dismissCurrent();
    runFor(0.25);
    EXPECT_EQ(other->view()->superview(), nullptr);
}
