/*
 * Builds paths out of rectangles, ellipses, arcs and free curves and checks the answers they give
 * for bounds, containment, elements and the current point against figures worked out by hand.
 * Flattening is both a subject and a tool here: the arc test turns its arc into short lines to see
 * which way round it went. Coordinates are compared within a small tolerance where curves or
 * trigonometry are involved, and exactly where a point is simply stored. No state passes from one
 * test to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "platform/gfx/BezierPath.h"
#include "platform/gfx/Path.h"

using namespace gfx;

namespace {
constexpr double kPi = std::numbers::pi;
}

TEST(Path, BoundsAreTightAroundCurves) {
    Path circle = Path::ellipse(Rect(10, 20, 40, 40));
    Rect b = circle.bounds();
    EXPECT_NEAR(b.minX(), 10, 1e-9);
    EXPECT_NEAR(b.minY(), 20, 1e-9);
    EXPECT_NEAR(b.width(), 40, 1e-9);
    EXPECT_NEAR(b.height(), 40, 1e-9);
    // A cubic whose control points stick out far: the curve reaches 3/4 of the way.
    Path bump;
    bump.moveTo({0, 0});
    // At t = 1/2 the two control points weigh 3/8 each, so y = 37.5 + 37.5 = 75. The control point
    // bounds take the points themselves and reach 100.
    bump.curveTo({0, 100}, {10, 100}, {10, 0});
    EXPECT_NEAR(bump.bounds().maxY(), 75, 1e-9);
    EXPECT_NEAR(bump.controlPointBounds().maxY(), 100, 1e-9);
    EXPECT_TRUE(Path().bounds().isNull());
}

// With the flag set the angle grows from start to end, so 0 to -pi/2 takes three quarters of a
// turn through (-10, 0); without it the same angles give the short quarter.
TEST(Path, ArcsTurnByTheClockwiseFlag) {
    struct Case {
        double start, end;
        bool clockwise;
        Point mid;  // a point the arc passes through
    } cases[] = {
        {0, kPi, true, {0, 10}},         // through +y (down on a screen)
        {0, kPi, false, {0, -10}},       // through -y
        {0, -kPi / 2, true, {-10, 0}},   // the long way round
        {0, -kPi / 2, false, {7.0710678, -7.0710678}},
    };
    for (const auto& c : cases) {
        Path p;
        p.addArc({0, 0}, 10, c.start, c.end, c.clockwise);
        // A chord that strays 0.01 from a circle of radius 10 is about 0.9 long, so some vertex
        // lies within about 0.45 of the expected point, under the 0.5 allowed. An arc turning the
        // wrong way stays more than 7 away from it.
        Path flat = p.flattened(0.01);
        double best = 1e9;
        for (const auto& e : flat.elements()) best = std::min(best, distance(e.points[0], c.mid));
        EXPECT_LT(best, 0.5) << c.start << " " << c.end << " " << c.clockwise;
        // Both directions finish at the same angle, so the end point cannot show which way the arc
        // went; the middle point does that.
        Point end = p.currentPoint();
        EXPECT_NEAR(end.x, 10 * std::cos(c.end), 1e-9);
        EXPECT_NEAR(end.y, 10 * std::sin(c.end), 1e-9);
    }
    // An arc after a point draws a line to its start.
    Path q;
    q.moveTo({-5, 0});
    q.addArc({0, 0}, 1, 0, kPi / 2, true);
    // A move, the joining line and at least one piece of arc; the assertion guards the indexing
    // below.
    ASSERT_GE(q.elements().size(), 3u);
    EXPECT_EQ(q.elements()[1].type, PathElementType::LineTo);
    EXPECT_EQ(q.elements()[1].points[0], Point(1, 0));
}

TEST(Path, FillRulesDifferOnNestedSquares) {
    Path p;
    p.addRect(Rect(0, 0, 10, 10));
    p.addRect(Rect(3, 3, 4, 4));  // same direction
    // Both squares run the same way, so (5, 5) has winding number 2: not zero, hence inside, but
    // even, hence outside. (1, 1) lies in the outer square alone and counts 1.
    EXPECT_TRUE(p.contains({5, 5}, FillRule::NonZero));
    EXPECT_FALSE(p.contains({5, 5}, FillRule::EvenOdd));
    EXPECT_TRUE(p.contains({1, 1}, FillRule::EvenOdd));
    EXPECT_FALSE(p.contains({11, 5}, FillRule::NonZero));
    // An open triangle is closed implicitly for hit testing.
    Path tri;
    tri.moveTo({0, 0});
    tri.lineTo({10, 0});
    tri.lineTo({0, 10});
    EXPECT_TRUE(tri.contains({2, 2}));
    // Still within the triangle's bounding box, but past the slanted side x + y = 10.
    EXPECT_FALSE(tri.contains({8, 8}));
}

TEST(Path, RoundedRectRoundsOnlyTheChosenCorners) {
    // A corner circle of radius 8 has its centre at (8, 8), and (0.5, 0.5) is about 10.6 away from
    // it, so rounding cuts that point off; a square corner keeps it.
    Path p = Path::roundedRect(Rect(0, 0, 20, 20), 8, CornerTopLeft | CornerBottomRight);
    struct Case {
        Point p;
        bool inside;
    } cases[] = {
        {{0.5, 0.5}, false},    // top-left is rounded
        {{19.5, 0.5}, true},    // top-right is square
        {{0.5, 19.5}, true},    // bottom-left is square
        {{19.5, 19.5}, false},  // bottom-right is rounded
        {{10, 10}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(p.contains(c.p), c.inside) << describe(c.p);
    // A radius larger than half the side is clamped.
    Rect b = Path::roundedRect(Rect(0, 0, 10, 4), 50).bounds();
    EXPECT_NEAR(b.width(), 10, 1e-9);
    EXPECT_NEAR(b.height(), 4, 1e-9);
}

TEST(Path, FlatteningStaysWithinTolerance) {
    for (double tol : {1.0, 0.1, 0.01}) {
        Path flat = Path::ellipse(Rect(-50, -50, 100, 100)).flattened(tol);
        size_t lines = 0;
        for (const auto& e : flat.elements()) {
            EXPECT_NE(e.type, PathElementType::CurveTo);
            if (e.type != PathElementType::LineTo) continue;
            ++lines;
            // The circle's own error at radius 50 is about 0.014, so the extra 0.03 covers it even
            // at the finest tolerance.
            EXPECT_NEAR(length(e.points[0]), 50, tol + 0.03) << tol;  // bezier circle error ~0.027%
        }
        // The vertices of an inscribed square would pass the radius check as well, though its
        // sides stray almost 15 from the circle.
        EXPECT_GT(lines, 4u);
    }
    // Quadratics flatten too.
    Path q;
    q.moveTo({0, 0});
    q.quadCurveTo({5, 10}, {10, 0});
    Path f = q.flattened(0.05);
    EXPECT_GT(f.elements().size(), 3u);
    EXPECT_EQ(f.currentPoint(), Point(10, 0));
}

TEST(Path, TransformMovesEveryPoint) {
    Path p = Path::rect(Rect(0, 0, 2, 1));
    // The corner (2, 1) turns to (-1, 2) and then moves to (4, 2). In the other order the box
    // would land at x -1 to 0 and y 5 to 7.
    p.apply(AffineTransform::translation(5, 0).rotated(kPi / 2));  // rotate, then move
    Rect b = p.bounds();
    EXPECT_NEAR(b.minX(), 4, 1e-9);
    EXPECT_NEAR(b.maxX(), 5, 1e-9);
    EXPECT_NEAR(b.minY(), 0, 1e-9);
    EXPECT_NEAR(b.maxY(), 2, 1e-9);
}

TEST(Path, CurrentPointAfterCloseIsTheSubpathStart) {
    Path p;
    // An empty path reports the origin too, so this value alone does not tell it from a path
    // standing at (0, 0).
    EXPECT_EQ(p.currentPoint(), Point(0, 0));
    p.moveTo({1, 1});
    p.lineTo({5, 1});
    p.closeSubpath();
    EXPECT_EQ(p.currentPoint(), Point(1, 1));
    p.lineTo({3, 3});  // no current point needed: the line starts at the last point
    // Move, line, close, line: no second move is put in after the close.
    EXPECT_EQ(p.elements().size(), 4u);
    Path q;
    q.lineTo({2, 2});  // with no current point a move is implied
    EXPECT_EQ(q.elements()[0].type, PathElementType::MoveTo);
}

TEST(BezierPath, CopyIsIndependentAndKeepsTheStyle) {
    auto p = BezierPath::withRect(Rect(0, 0, 4, 4));
    p->setLineWidth(3);
    p->setUsesEvenOddFillRule(true);
    auto c = p->copy();
    c->addLineToPoint({9, 9});
    EXPECT_EQ(c->lineWidth(), 3);
    EXPECT_TRUE(c->usesEvenOddFillRule());
    // The line went to the copy alone; with shared storage the two paths would still be equal.
    EXPECT_NE(c->path(), p->path());
    EXPECT_NE(c.get(), p.get());
}

TEST(Path, ArcsOfInfiniteOrNaNValuesAddNothing) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case {
        const char* name;
        Point c;
        double r, start, end;
    } cases[] = {
        {"infinite sweep", {0, 0}, 10, 0, inf},
        {"NaN sweep", {0, 0}, 10, nan, 1},
        {"infinite minus infinite", {0, 0}, 10, inf, inf},
        {"infinite radius", {0, 0}, inf, 0, 1},
        {"NaN centre", {nan, 0}, 10, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool clockwise : {true, false}) {
            Path p;
            p.moveTo({1, 2});
            // Infinity minus infinity is NaN, so testing the sweep for infinity would miss that
            // case. The line that normally joins the current point to the arc must stay out as
            // well.
            p.addArc(c.c, c.r, c.start, c.end, clockwise);
            ASSERT_EQ(p.elements().size(), 1u);
            EXPECT_EQ(p.currentPoint(), Point(1, 2));
        }
    }
}
