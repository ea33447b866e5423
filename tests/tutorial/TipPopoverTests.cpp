// The tip popover: its placement as a pure function, and the controller on the headless
// backend (where it goes in the window, fading, closing on a touch, passing other touches
// through, announcing itself, no window, re-placing after a rotation).
#include "tests/tutorial/TutorialTestSupport.h"
#include "tutorial/QPPopoverController.h"
#include "tutorial/QPPopoverPlacement.h"
#include "uikit/OstrelOrientationManager.h"

using gfx::Point;
using gfx::Rect;
using gfx::Size;

namespace {

QPPopoverPlacement place(std::optional<Rect> anchor, Size parent, Size content, unsigned requested = 15,
                         bool sideBySide = false, bool statusBar = false, Point origin = Point()) {
    QPPopoverPlacementInput in;
    in.anchor = anchor;
    in.origin = origin;
    in.parent = parent;
    in.content = content;
    in.requestedArrow = requested;
    in.sideBySide = sideBySide;
    in.statusBarShown = statusBar;
    return placeQPPopover(in);
}

struct RecordingDelegate : QPPopoverControllerDelegate {
    int dismissed = 0;
    std::vector<QPPopoverController*> announced;
    void popoverControllerDidDismissPopover(QPPopoverController&) override { ++dismissed; }
    void presentedNewPopoverController_shouldDismissVisiblePopover(QPPopoverController& n, QPPopoverController&) override {
        announced.push_back(&n);
    }
};

class TipPopoverTest : public tutorialtest::TutorialTest {
protected:
    void TearDown() override {
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(1);
        TutorialTest::TearDown();
    }
    QPPopoverControllerRef popover(std::shared_ptr<QPPopoverControllerDelegate> d, Size size = Size(240, 80)) {
        auto content = core::make<ui::ViewController>();
        auto label = core::make<ui::Label>();
        label->setText("Tip");
        content->setView(label);
        auto p = QPPopoverController::initWithViewController_delegate(content, d);
        p->setContentSize(size);
        return p;
    }
};

}  // namespace

// ---- placement ----------------------------------------------------------------------------

TEST_F(TipPopoverTest, AboveWhenThereIsRoomOrMoreRoomAboveElseBelow) {
    const Size parent(768, 1024), content(240, 80);
    // A button near the bottom: above it, arrow down, bottom 10 points into the button.
    auto low = place(Rect(100, 950, 50, 50), parent, content);
    EXPECT_EQ(low.arrow, QPPopoverArrowDirectionDown);
    EXPECT_EQ(low.frame, Rect(100 + 25 - 120, 950 + 10 - 80, 240, 80));
    EXPECT_EQ(low.origin, Point(125, 975));
    // Near the top (no room above, more room below): below it, arrow up.
    auto high = place(Rect(300, 20, 50, 50), parent, content);
    EXPECT_EQ(high.arrow, QPPopoverArrowDirectionUp);
    EXPECT_EQ(high.frame, Rect(300 + 25 - 120, 20 - 10 + 50, 240, 80));
    // Asking for a down arrow places it above even without room (then shrunk to fit).
    auto forced = place(Rect(300, 20, 50, 50), parent, content, QPPopoverArrowDirectionDown);
    EXPECT_EQ(forced.arrow, QPPopoverArrowDirectionDown);
    EXPECT_EQ(forced.frame, Rect(205, 0, 240, 30));
}

TEST_F(TipPopoverTest, OnAPhoneInLandscapeBesideTheAnchor) {
    const Size parent(667, 375), content(200, 80);
    const double half = (parent.width - 50) / 2;  // ox < Wp - (ox + 50) exactly when ox < this
    auto leftAnchor = place(Rect(half - 1, 150, 40, 40), parent, content, 15, true);
    EXPECT_EQ(leftAnchor.arrow, QPPopoverArrowDirectionLeft);  // box to its right
    EXPECT_DOUBLE_EQ(leftAnchor.frame.origin.x, half - 1);
    auto rightAnchor = place(Rect(half, 150, 40, 40), parent, content, 15, true);
    EXPECT_EQ(rightAnchor.arrow, QPPopoverArrowDirectionRight);  // box to its left
    EXPECT_DOUBLE_EQ(rightAnchor.frame.origin.x, half - 200);
    EXPECT_EQ(rightAnchor.origin, Point(half + 25, 150 - 25));
    // A requested side wins.
    EXPECT_EQ(place(Rect(500, 150, 40, 40), parent, content, QPPopoverArrowDirectionLeft, true).arrow,
              QPPopoverArrowDirectionLeft);
    EXPECT_EQ(place(Rect(10, 150, 40, 40), parent, content, QPPopoverArrowDirectionRight, true).arrow,
              QPPopoverArrowDirectionRight);
}

TEST_F(TipPopoverTest, TheLeftPlacementsHeightIsNotCentredLikeTheRightOne) {
    // Kept as the controller has always placed it: to the right the box is centred on the
    // anchor's middle; to the left it sits ch/2 + 25 above the anchor's top. If this changes,
    // tips beside controls move.
    const Size parent(667, 375), content(200, 80);
    const Rect anchor(100, 150, 40, 40);
    auto right = place(anchor, parent, content, QPPopoverArrowDirectionLeft, true);
    auto left = place(anchor.offsetBy(300, 0), parent, content, QPPopoverArrowDirectionRight, true);
    EXPECT_DOUBLE_EQ(right.frame.origin.y, 150 + 20 - 40);  // oy + fh/2 - ch/2
    EXPECT_DOUBLE_EQ(left.frame.origin.y, 150 - 40 - 25);   // oy - ch/2 - 25
    EXPECT_NE(right.frame.origin.y, left.frame.origin.y);
}

TEST_F(TipPopoverTest, AWideBoxIsMovedInsideAndNarrowedToTheParent) {
    auto wide = place(Rect(10, 600, 50, 50), Size(768, 1024), Size(380, 104));
    EXPECT_DOUBLE_EQ(wide.frame.origin.x, 0);
    EXPECT_DOUBLE_EQ(wide.frame.size.width, 380);
    auto narrow = place(Rect(10, 600, 50, 50), Size(320, 1024), Size(380, 104));
    EXPECT_EQ(narrow.frame, Rect(0, 506, 320, 104));
    // Past the right edge: moved left to fit.
    auto right = place(Rect(700, 600, 50, 50), Size(768, 1024), Size(240, 80));
    EXPECT_DOUBLE_EQ(right.frame.maxX(), 768);
}

TEST_F(TipPopoverTest, ABoxAboveTheTopIsShrunkThenMovedUnderTheStatusBar) {
    // Forced above an anchor at y 30: y would be -30.
    auto p = place(Rect(300, 30, 50, 50), Size(768, 1024), Size(240, 70), QPPopoverArrowDirectionDown);
    EXPECT_EQ(p.frame, Rect(205, 0, 240, 40));
    auto shown = place(Rect(300, 30, 50, 50), Size(768, 1024), Size(240, 70), QPPopoverArrowDirectionDown, false, true);
    EXPECT_EQ(shown.frame, Rect(205, 20, 240, 40));
    // Too tall for the parent: cut at its bottom.
    auto tall = place(Rect(300, 20, 50, 50), Size(768, 300), Size(240, 400));
    EXPECT_DOUBLE_EQ(tall.frame.maxY(), 300);
}

TEST_F(TipPopoverTest, WithNoArrowAndNoAnchorTheBoxIsCentred) {
    auto p = place(std::nullopt, Size(768, 1024), Size(240, 80), QPPopoverArrowDirectionNone, false, false, Point(384, 512));
    EXPECT_EQ(p.arrow, QPPopoverArrowDirectionNone);
    EXPECT_EQ(p.frame, Rect(264, 472, 240, 80));
    // With an anchor and no arrow it stays where the placement put it, without an arrow.
    auto a = place(Rect(100, 950, 50, 50), Size(768, 1024), Size(240, 80), QPPopoverArrowDirectionNone);
    EXPECT_EQ(a.arrow, QPPopoverArrowDirectionNone);
    EXPECT_DOUBLE_EQ(a.frame.origin.y, 880);
}

// ---- the controller -----------------------------------------------------------------------

TEST_F(TipPopoverTest, PresentingAddsItOverTheWindowsFirstSubviewAndFadesIn) {
    auto d = std::make_shared<RecordingDelegate>();
    auto p = popover(d);
    auto button = core::make<ui::View>();
    button->setFrame(Rect(100, 650, 50, 50));
    root->addSubview(button);
    p->presentPopoverFromView(button);
    EXPECT_EQ(p->parentView(), root);
    EXPECT_EQ(p->view()->superview(), root);
    EXPECT_EQ(p->view()->frame(), root->bounds());
    EXPECT_EQ(p->contentView()->frame(), Rect(5, 580, 240, 80));
    EXPECT_EQ(p->contentView()->arrowDirection(), QPPopoverArrowDirectionDown);
    // The arrow point in the popover view's own coordinates.
    EXPECT_EQ(p->contentView()->arrowPoint(), Point(125 - 5, 675 - 580));
    EXPECT_LT(p->view()->layer()->presentationProperties().opacity, 0.1);
    runFor(0.25);
    EXPECT_DOUBLE_EQ(p->view()->layer()->presentationProperties().opacity, 1.0);
}

TEST_F(TipPopoverTest, ATouchOnItClosesItAndTouchesElsewherePassThrough) {
    auto d = std::make_shared<RecordingDelegate>();
    auto p = popover(d);
    auto below = core::make<uitest::RecordingView>();
    below->setFrame(root->bounds());
    root->addSubview(below);
    p->presentPopoverFromPoint(Point(400, 600));
    runFor(0.25);
    // Outside: the view below gets the touch, the popover stays.
    tap(Point(20, 20));
    EXPECT_FALSE(below->calls.empty());
    runFor(0.3);
    EXPECT_EQ(p->view()->superview(), root);
    EXPECT_EQ(d->dismissed, 0);
    // On it: it fades out over 0.2 s and tells its delegate.
    below->calls.clear();
    tap(p->contentView()->convertPoint_toView(p->contentView()->bounds().center(), nullptr));
    EXPECT_TRUE(below->calls.empty());
    runFor(0.1);
    EXPECT_EQ(p->view()->superview(), root);
    runFor(0.2);
    EXPECT_EQ(p->view()->superview(), nullptr);
    EXPECT_EQ(d->dismissed, 1);
    EXPECT_EQ(p->parentView(), nullptr);
    EXPECT_EQ(p->window(), nullptr);
}

TEST_F(TipPopoverTest, ANewPopoverIsAnnouncedToTheOthersOnly) {
    auto d1 = std::make_shared<RecordingDelegate>(), d2 = std::make_shared<RecordingDelegate>();
    auto first = popover(d1);
    first->presentPopoverFromPoint(Point(200, 200));
    EXPECT_TRUE(d1->announced.empty());  // not to itself
    auto second = popover(d2);
    second->presentPopoverFromPoint(Point(400, 400));
    ASSERT_EQ(d1->announced.size(), 1u);
    EXPECT_EQ(d1->announced[0], second.get());
    EXPECT_TRUE(d2->announced.empty());
}

TEST_F(TipPopoverTest, WithoutAWindowItDismissesAtOnce) {
    auto d = std::make_shared<RecordingDelegate>();
    auto p = popover(d);
    window.reset();
    ui::Application::sharedApplication().resetForTesting();
    p->presentPopoverFromPoint(Point(10, 10));
    EXPECT_EQ(d->dismissed, 1);
    EXPECT_EQ(p->view()->superview(), nullptr);
}

TEST_F(TipPopoverTest, AnOrientationChangePlacesItAgainWithinTwoTenths) {
    useProfile(true);
    window->setFrame(ui::Screen::mainScreen().bounds());
    root->setFrame(window->bounds());
    auto p = popover(nullptr, Size(200, 80));
    auto button = core::make<ui::View>();
    button->setFrame(Rect(20, 150, 40, 40));
    root->addSubview(button);
    p->presentPopoverFromView(button);
    EXPECT_EQ(p->placement().arrow, QPPopoverArrowDirectionDown);
    // Held in landscape: beside the anchor, to its right.
    OstrelOrientationManager::sharedManager()->setCurrentOrientation(3);
    EXPECT_EQ(p->placement().arrow, QPPopoverArrowDirectionLeft);
    EXPECT_EQ(p->contentView()->frame().origin.x, 20);
    runFor(0.25);
    EXPECT_EQ(p->contentView()->layer()->presentationProperties().position, p->contentView()->center());
}

TEST_F(TipPopoverTest, PropertiesReachThePopoverView) {
    auto p = popover(nullptr);
    EXPECT_EQ(p->arrowDirection(), 15u);
    EXPECT_FALSE(p->border());
    EXPECT_EQ(p->tint(), 0);
    p->setBorder(true);
    p->setTint(2);
    EXPECT_TRUE(p->contentView()->border());
    EXPECT_EQ(p->contentView()->tint(), 2);
    p->setAlpha(0.5);
    EXPECT_DOUBLE_EQ(p->view()->alpha(), 0.5);
    p->setShadowsHidden(true);
    EXPECT_DOUBLE_EQ(p->contentView()->layer()->shadowOpacity(), 0);
    p->setShadowsHidden(false);
    EXPECT_DOUBLE_EQ(p->contentView()->layer()->shadowOpacity(), 0.4);
    EXPECT_DOUBLE_EQ(p->contentView()->layer()->shadowRadius(), 5);
    useProfile(true);
    EXPECT_FALSE(p->shouldAutorotateToInterfaceOrientation(1));
    useProfile(false);
    EXPECT_TRUE(p->shouldAutorotateToInterfaceOrientation(1));
}

TEST_F(TipPopoverTest, TheContentsTitleIsThePopoversTitleUntilPresentedWithoutBorder) {
    auto content = core::make<ui::ViewController>();
    content->setView(core::make<ui::View>());
    content->setTitle("First");
    auto p = QPPopoverController::initWithViewController(content);
    EXPECT_EQ(p->contentView()->title(), "First");
    content->setTitle("Changed");
    EXPECT_EQ(p->contentView()->title(), "Changed");
    // Presented with the border off (as after initialisation): the title is cleared and the
    // content clips.
    p->presentPopoverFromPoint(Point(300, 300));
    EXPECT_EQ(content->title(), "");
    EXPECT_EQ(p->contentView()->title(), "");
    EXPECT_TRUE(content->view()->clipsToBounds());
    // With the border on, a title set later shows.
    p->setBorder(true);
    content->setTitle("Tip");
    EXPECT_EQ(p->contentView()->title(), "Tip");
    // Once the popover is gone, the content no longer reaches it.
    std::weak_ptr<ui::ArrowPopoverView> view = p->contentView();
    p->dismissPopover();
    p.reset();
    content->setTitle("After");
    EXPECT_TRUE(view.expired() || view.lock()->title() != "After");
}
