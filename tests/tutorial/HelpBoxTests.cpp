// The pointing help views: the direction choice, where arrow boxes, circles, plain boxes and
// the info box go, the arrow's shape, and that they leave like any help view.
#include "tests/tutorial/TutorialTestSupport.h"
#include "tutorial/BriskoHelpPopup.h"

using gfx::Point;
using gfx::Rect;
using gfx::Size;

namespace {

// Places help views in the root view of the shared fixture and reads them back through the popup
// registered under the same key. Each test uses its own key, so one lookup cannot pick up a view
// made for another purpose.
class HelpBoxTest : public tutorialtest::TutorialTest {
protected:
    // Gives the last view in the popup's list, or null both when the key has no popup and when its
    // list is empty, so a null result alone does not tell the two apart.
    static std::shared_ptr<ui::View> lastView(const std::string& key) {
        auto p = BriskoHelpPopup::helpPopupForKey(key);
        return p && !p->helpViews().empty() ? p->helpViews().back() : nullptr;
    }
    // Looks only at constraints held by the container itself and compares the first attribute, the
    // relation and the constant, not which views are tied. The constant is matched within 1e-9
    // because it is a double.
    static bool hasConstraint(const ui::View& container, ui::LayoutAttribute a, ui::LayoutRelation r, double constant) {
        for (const auto& c : container.constraints())
            if (c->firstAttribute() == a && c->relation() == r && std::abs(c->constant() - constant) < 1e-9) return true;
        return false;
    }
};

}  // namespace

TEST_F(HelpBoxTest, TheDirectionKeepsTheBoxInsideTheView) {
    const Rect bounds(0, 0, 1000, 800);
    const Size box(200, 40);
    struct Case {
        const char* name;
        Point p;
        int32_t requested, expected;
    };
    // The low two bits name the side (0 below, 1 above, 2 right, 3 left); 4 puts the arrow at the
    // start of the box and 8 at its end. With the offset of 20, a box below y = 780 would end at
    // 780 + 20 + 40 = 840, past 800, so 0 becomes 1. Centred on x = 30 it would start at 30 - 100
    // = -70, so 4 is added. The last case needs both corrections: 790 + 60 = 850 flips the side
    // and 20 - 100 = -80 moves the arrow, giving 1 + 4 = 5.
    const Case cases[] = {
        {"below, room everywhere: unchanged", Point(500, 300), 0, 0},
        {"below near the bottom: above", Point(500, 780), 0, 1},
        {"above near the top: below", Point(500, 20), 1, 0},
        {"right near the right edge: left", Point(900, 400), 2, 3},
        {"left near the left edge: right", Point(60, 400), 3, 2},
        {"centred 30 from the left edge: arrow at the start", Point(30, 300), 0, 4},
        {"centred 30 from the right edge: arrow at the end", Point(970, 300), 0, 8},
        {"start alignment with no room after: end", Point(900, 300), 4, 8},
        {"start alignment, centred fits, no room before: centred", Point(150, 300), 4, 0},
        {"start alignment with room on both sides stays", Point(500, 300), 4, 4},
        {"end alignment stays when the centred box fits", Point(500, 300), 8, 8},
        {"end alignment stays when it does not fit", Point(30, 300), 8, 8},
        {"left side, centred, near the top: arrow at the top end", Point(500, 10), 2, 6},
        {"flip and align together", Point(20, 790), 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BriskoHelpPopup::directionForFrame_InView_withOffset_relativeTo_withInitialDirection(box, bounds, 20,
                                                                                                      c.p, c.requested),
                  c.expected);
    }
}

TEST_F(HelpBoxTest, AnArrowBoxNearTheBottomGoesAboveThePointingDown) {
    // Only 30 points are left under the point, less than the offset of 6 plus a box of at least
    // 40, so the requested direction 0 has to turn into 1.
    const Point p(400, root->bounds().size.height - 30);
    BriskoHelpPopup::showArrowBoxHelpForKey_inView_fromPoint_withDirection_withOffset_withTitle_exclusive(
        "box", root, p, 0, 6, "Tap here", true);
    auto arrow = std::dynamic_pointer_cast<BriskoHelpPopupArrowView>(lastView("box"));
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->direction(), 1);
    EXPECT_DOUBLE_EQ(arrow->frame().maxY(), p.y - 6);
    EXPECT_NEAR(arrow->frame().midX(), p.x, 0.5);
    // The tip of the drawn arrow is at the bottom middle, 16 points below the box.
    auto t = BriskoHelpPopupArrowView::arrowTriangle(arrow->bounds(), arrow->direction());
    EXPECT_DOUBLE_EQ(t[0].y, arrow->bounds().size.height);
    EXPECT_DOUBLE_EQ(t[0].x, arrow->bounds().size.width / 2);
    // The least height is the 40 of the box plus the 16 of the arrow, which lies inside the view's
    // frame.
    EXPECT_GE(arrow->frame().size.height, 56);
    EXPECT_GE(arrow->frame().size.width, 140);
    // It fades in over 0.2 s.
    EXPECT_LT(arrow->layer()->presentationProperties().opacity, 0.5);
    // Longer than the fade, so the opacity must have reached its end value exactly.
    runFor(0.25);
    EXPECT_DOUBLE_EQ(arrow->layer()->presentationProperties().opacity, 1.0);
}

TEST_F(HelpBoxTest, ArrowBoxesAtAPointArePlacedByTheirDirection) {
    // Room everywhere, so the requested direction is kept; d = 10.
    const Point p(500, 400);
    const double d = 10;
    struct Case {
        int32_t direction;
        // which edge of the frame meets which coordinate
        char hEdge;  // 'c' centre x, 'l' left, 'r' right
        double hValue;
        char vEdge;  // 'c' centre y, 't' top, 'b' bottom
        double vValue;
    };
    // On sides 0 and 1 the distance d moves the box vertically: 400 + 10 = 410 for its top, 400 -
    // 10 = 390 for its bottom. On sides 2 and 3 it moves it horizontally, to 510 or 490. The
    // alignment bits then choose which edge meets the point on the other axis: 6 is side 2 plus 4,
    // so the top is at 400, while 11 is side 3 plus 8, so the bottom is at 400.
    const Case cases[] = {
        {0, 'c', 500, 't', 410}, {1, 'c', 500, 'b', 390}, {2, 'l', 510, 'c', 400}, {3, 'r', 490, 'c', 400},
        {4, 'l', 500, 't', 410}, {5, 'l', 500, 'b', 390}, {6, 'l', 510, 't', 400}, {7, 'r', 490, 't', 400},
        {8, 'r', 500, 't', 410}, {9, 'r', 500, 'b', 390}, {10, 'l', 510, 'b', 400}, {11, 'r', 490, 'b', 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        // The key stays the same through the loop and exclusive is true, so each box replaces the
        // one before; the count of 1 below depends on that.
        BriskoHelpPopup::showArrowBoxHelpForKey_inView_fromPoint_withDirection_withOffset_withTitle_exclusive(
            "table", root, p, c.direction, d, "Here", true);
        auto v = std::dynamic_pointer_cast<BriskoHelpPopupArrowView>(lastView("table"));
        ASSERT_TRUE(v);
        ASSERT_EQ(v->direction(), c.direction);
        Rect f = v->frame();
        double h = c.hEdge == 'c' ? f.midX() : c.hEdge == 'l' ? f.minX() : f.maxX();
        double vv = c.vEdge == 'c' ? f.midY() : c.vEdge == 't' ? f.minY() : f.maxY();
        // Half a point of tolerance allows for a centre that does not fall on a whole coordinate
        // when the text gives the box an odd width.
        EXPECT_NEAR(h, c.hValue, 0.5);
        EXPECT_NEAR(vv, c.vValue, 0.5);
        EXPECT_EQ(BriskoHelpPopup::helpPopupForKey("table")->helpViews().size(), 1u);  // exclusive
    }
}

TEST_F(HelpBoxTest, ACentredBoxNearTheLeftEdgeExtendsRightWithItsArrowAtTheLeftEnd) {
    // A title that makes the box 200 wide, 30 points from the left edge.
    std::string title = "Pick a brush here";
    // Even at the least width of 140, a box centred on x = 30 would start at 30 - 70 = -40, so the
    // requested 0 becomes 4 and the left edge moves to the point itself.
    BriskoHelpPopup::showArrowBoxHelpForKey_inView_fromPoint_withDirection_withOffset_withTitle_exclusive(
        "left", root, Point(30, 300), 0, 0, title, true);
    auto v = std::dynamic_pointer_cast<BriskoHelpPopupArrowView>(lastView("left"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->direction(), 4);
    EXPECT_DOUBLE_EQ(v->frame().minX(), 30);
    auto t = BriskoHelpPopupArrowView::arrowTriangle(v->bounds(), v->direction());
    EXPECT_DOUBLE_EQ(t[0].x, 0);  // the tip at the left end
    EXPECT_DOUBLE_EQ(t[2].x, 16);
}

TEST_F(HelpBoxTest, TheArrowSticksOutOfItsSide) {
    const Rect b(0, 0, 200, 56);
    struct Case {
        int32_t direction;
        Rect box;
        Point tip, baseEnd;
    };
    // The arrow takes a strip of 16 from the side that faces the point: for 0 the box starts at y
    // = 16 and keeps 56 - 16 = 40 of height, for 2 it starts at x = 16 and keeps 184 of width. A
    // centred arrow has its tip in the middle and its base end 16 to one side, so 100 gives 84 and
    // 28 gives 44. With an alignment bit the tip moves into a corner and the base end lies 16
    // inwards on both axes.
    const Case cases[] = {
        {0, Rect(0, 16, 200, 40), Point(100, 0), Point(84, 16)},
        {1, Rect(0, 0, 200, 40), Point(100, 56), Point(84, 40)},
        {4, Rect(0, 16, 200, 40), Point(0, 0), Point(16, 16)},
        {8, Rect(0, 16, 200, 40), Point(200, 0), Point(184, 16)},
        {2, Rect(16, 0, 184, 56), Point(0, 28), Point(16, 44)},
        {3, Rect(0, 0, 184, 56), Point(200, 28), Point(184, 44)},
        {6, Rect(16, 0, 184, 56), Point(0, 0), Point(16, 16)},
        {11, Rect(0, 0, 184, 56), Point(200, 56), Point(184, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        EXPECT_EQ(BriskoHelpPopupArrowView::boxRect(b, c.direction), c.box);
        auto t = BriskoHelpPopupArrowView::arrowTriangle(b, c.direction);
        // Index 0 is the tip and index 2 the base end checked here; the middle corner, index 1, is
        // not compared.
        EXPECT_EQ(t[0], c.tip);
        EXPECT_EQ(t[2], c.baseEnd);
    }
}

TEST_F(HelpBoxTest, AnArrowBoxForAViewIsPlacedAgainstTheView) {
    auto target = core::make<ui::View>();
    target->setFrame(Rect(300, 300, 80, 40));
    root->addSubview(target);
    struct Case {
        int32_t direction;
        char hEdge;
        double hValue;
        char vEdge;
        double vValue;
    };
    // Offsets (5, 7) are added to both constraints.
    const Case cases[] = {
        {0, 'c', 345, 't', 347}, {1, 'c', 345, 'b', 307}, {2, 'l', 385, 'c', 327}, {3, 'r', 305, 'c', 327},
        {4, 'l', 345, 't', 347}, {9, 'r', 345, 'b', 307}, {6, 'l', 385, 't', 327}, {11, 'r', 305, 'b', 327},
    };
    // The target spans x 300 to 380 and y 300 to 340, with its centre at (340, 320). Direction 0
    // hangs the box from the bottom edge, 340 + 7 = 347, around x = 340 + 5 = 345. The offset
    // keeps its sign on the opposite side: for direction 1 the box ends at 300 + 7 = 307, not at
    // 293.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        BriskoHelpPopup::showArrowBoxHelpForKey_forView_withDirection_withOffset_withTitle_exclusive(
            "forView", target, c.direction, Point(5, 7), "This", true);
        auto v = std::dynamic_pointer_cast<BriskoHelpPopupArrowView>(lastView("forView"));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->direction(), c.direction);  // used unchanged
        // No container is passed in this form, and the box ends up beside the target in the
        // target's own superview.
        EXPECT_EQ(v->superview(), root);
        Rect f = v->frame();
        EXPECT_NEAR(c.hEdge == 'c' ? f.midX() : c.hEdge == 'l' ? f.minX() : f.maxX(), c.hValue, 0.5);
        EXPECT_NEAR(c.vEdge == 'c' ? f.midY() : c.vEdge == 't' ? f.minY() : f.maxY(), c.vValue, 0.5);
    }
}

TEST_F(HelpBoxTest, OnAPhoneABoxExtendingSidewaysKeepsTenPointsFromTheEdge) {
    auto target = core::make<ui::View>();
    target->setFrame(Rect(400, 300, 40, 40));
    root->addSubview(target);
    for (bool phone : {true, false}) {
        useProfile(phone);
        SCOPED_TRACE(phone ? "phone" : "tablet");
        BriskoHelpPopup::showArrowBoxHelpForKey_forView_inView_withDirection_withOffset_withTitle_exclusive(
            "edge", target, root, 8, Point(), "Left", true);
        // Direction 8 lines the right edge up with the target, so the box grows to the left and it
        // is the leading edge that needs the limit; direction 4 grows to the right and needs the
        // trailing one. The trailing constant is negative because it is measured back from the
        // container's far edge.
        EXPECT_EQ(hasConstraint(*root, ui::LayoutAttribute::Leading, ui::LayoutRelation::GreaterThanOrEqual, 10), phone);
        BriskoHelpPopup::showArrowBoxHelpForKey_forView_inView_withDirection_withOffset_withTitle_exclusive(
            "edge", target, root, 4, Point(), "Right", true);
        EXPECT_EQ(hasConstraint(*root, ui::LayoutAttribute::Trailing, ui::LayoutRelation::LessThanOrEqual, -10), phone);
        // Removed without animation so that no constraint from the phone round is left in root,
        // where the tablet round would find it and fail.
        BriskoHelpPopup::dismissHelpForKey_animated("edge", false);
    }
    // Without a target nothing is made.
    BriskoHelpPopup::showArrowBoxHelpForKey_forView_inView_withDirection_withOffset_withTitle_exclusive(
        "none", nullptr, root, 0, Point(), "None", true);
    EXPECT_EQ(lastView("none"), nullptr);
}

TEST_F(HelpBoxTest, ACircleIsFiftyTwoPointsCentredOnThePoint) {
    BriskoHelpPopup::showCircleHelpForKey_inView_fromPoint_exclusive("ring", root, Point(100, 200), false);
    auto v = lastView("ring");
    ASSERT_TRUE(std::dynamic_pointer_cast<BriskoHelpPopupCircleView>(v));
    // Half of 52 is 26, so the origin is (100 - 26, 200 - 26).
    EXPECT_EQ(v->frame(), Rect(74, 174, 52, 52));
    EXPECT_FALSE(v->isOpaque());
    // Not exclusive: a second ring joins the first; exclusive replaces both.
    BriskoHelpPopup::showCircleHelpForKey_inView_fromPoint_exclusive("ring", root, Point(300, 200), false);
    EXPECT_EQ(BriskoHelpPopup::helpPopupForKey("ring")->helpViews().size(), 2u);
    BriskoHelpPopup::showCircleHelpForKey_inView_fromPoint_exclusive("ring", root, Point(300, 200), true);
    EXPECT_EQ(BriskoHelpPopup::helpPopupForKey("ring")->helpViews().size(), 1u);
}

TEST_F(HelpBoxTest, APlainBoxSitsBesideItsTargetByTheSideOnly) {
    auto target = core::make<ui::View>();
    target->setFrame(Rect(400, 400, 60, 30));
    root->addSubview(target);
    struct Case {
        int32_t direction;
        Point expectedCentre;
    };
    // The alignment bits (8 here) are ignored.
    const Case cases[] = {{0, Point(430, 450)}, {9, Point(430, 380)}, {2, Point(530, 415)}, {3, Point(330, 415)}};
    // The target spans (400, 400) to (460, 430) and the box touches it without a gap. Below, the
    // centre is at 430 + 40 / 2 = 450; above, at 400 - 20 = 380; to the right, at 460 + 140 / 2 =
    // 530; to the left, at 400 - 70 = 330. Direction 9 gives the same place as 1 would.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        BriskoHelpPopup::showBoxHelpForKey_forView_withDirection_withTitle_exclusive("plain", target, c.direction, "Short",
                                                                                   true);
        auto v = lastView("plain");
        ASSERT_TRUE(v);
        EXPECT_EQ(v->frame().size, Size(140, 40));
        EXPECT_EQ(v->frame().center(), c.expectedCentre);
        EXPECT_EQ(v->backgroundColor(), BriskoHelpPopup::helpBlueColor());
    }
    // A long title widens it to the title plus 40.
    BriskoHelpPopup::showBoxHelpForKey_forView_withDirection_withTitle_exclusive(
        "plain", target, 0, "A rather long explanation of this control", true);
    EXPECT_GT(lastView("plain")->frame().size.width, 200);
}

TEST_F(HelpBoxTest, TheInfoBoxSitsInTheTopTrailingCornerAndGoesOnATap) {
    BriskoHelpPopup::showInfoBoxForKey_inView_exclusive("info", root, true);
    auto v = std::dynamic_pointer_cast<BriskoHelpInfoBoxView>(lastView("info"));
    ASSERT_TRUE(v);
    EXPECT_DOUBLE_EQ(v->frame().maxX(), root->bounds().size.width);
    EXPECT_DOUBLE_EQ(v->frame().minY(), 0);
    ASSERT_TRUE(v->titleLabel());
    runFor(0.25);
    // The centre is converted out of the box's own coordinates first, since its bounds do not tell
    // where it stands in the window.
    tap(v->convertPoint_toView(v->bounds().center(), nullptr));
    runFor(0.25);
    EXPECT_EQ(v->superview(), nullptr);
    // Leaving the screen is not enough: the popup must drop the view from its list as well, or a
    // later lookup would still return it.
    EXPECT_TRUE(BriskoHelpPopup::helpPopupForKey("info")->helpViews().empty());
}
