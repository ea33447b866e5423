#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/Log.h"
#include "platform/gfx/Context.h"
#include "uikit/BezierPathUtilities.h"

using namespace uikit;
using gfx::Point;

TEST(BezierPathUtilities, SvgPathTable) {
    struct Case {
        const char* svg;
        const char* elements;
    } cases[] = {
        {"M10,10L20,20", "M {10, 10} L {20, 20}"},
        {"M10,10l5,-5", "M {10, 10} L {15, 5}"},
        {"M0,0c1,2,3,4,5,6z", "M {0, 0} C {1, 2} {3, 4} {5, 6} Z"},
        {"M0,0L1,1,2", "M {0, 0} L {1, 1}"},  // an odd count drops the last number
        {"M1,2H5V7h-1v-2", "M {1, 2} L {5, 2} L {5, 7} L {4, 7} L {4, 5}"},
        {"M1,1,2,2", "M {1, 1} M {2, 2}"},  // every pair after a move is a move
        {"M1-2", "M {1, -2}"},
        {"M-1-2", "M {-1, -2}"},
        {"M0.5,1.5e1", "M {0.5, 15}"},
        // The reflection point carries across an unrelated command.
        {"M0,0C1,1,2,2,3,3L10,10S4,4,5,5", "M {0, 0} C {1, 1} {2, 2} {3, 3} L {10, 10} C {4, 4} {4, 4} {5, 5}"},
        {"M0,0Q1,1,2,0T4,0", "M {0, 0} Q {1, 1} {2, 0} Q {3, -1} {4, 0}"},
        {"M0,0Q1,1,2,0T4,0t1,0", "M {0, 0} Q {1, 1} {2, 0} Q {3, -1} {4, 0} Q {5, 1} {5, 0}"},
        {"M0,0s1,1,2,0", "M {0, 0} C {0, 0} {1, 1} {2, 0}"},  // R starts at the origin
        {"M0,0 L5,5", "M {0, 0} L {5, 5}"},
        {"M1,1L2,2zL3,3", "M {1, 1} L {2, 2} Z L {3, 3}"},
        {"10,10L5,5", "M {5, 5} L {5, 5}"},  // no command before the first numbers
        {"", ""},
        {"z", ""},
        {"MMMM", ""},
        {"M,,,-", ""},
        {"M--,-", ""},
        {"\n\n  \n", ""},
        {"C1,2", ""},  // a partial group does nothing
    };
    for (const auto& c : cases) EXPECT_EQ(bezierPathWithSVGPath(c.svg)->path().describe(), c.elements) << c.svg;
}

TEST(BezierPathUtilities, UnknownCommandCharactersAreLoggedAndSkipped) {
    core::LogCapture log;
    auto p = bezierPathWithSVGPath("M0,0 5,5L1,1");
    EXPECT_TRUE(log.contains("Unknown character found while decoding SVG path:  "));
    EXPECT_EQ(p->path().describe(), "M {0, 0} L {1, 1}");
}

TEST(BezierPathUtilities, ArcsAreClockwiseHalfCircles) {
    // Radii, rotation and flags are ignored: the half circle from (0, 0) to (10, 0).
    auto p = bezierPathWithSVGPath("M0,0A99,1,45,1,0,10,0");
    const auto& els = p->path().elements();
    ASSERT_GE(els.size(), 3u);
    EXPECT_EQ(els.back().type, gfx::PathElementType::MoveTo);
    EXPECT_EQ(els.back().points[0], Point(10, 0));
    // Clockwise on a y-down screen: from the left end over the top, through (5, -5).
    gfx::Rect b = p->bounds();
    EXPECT_NEAR(b.minY(), -5, 1e-9);
    EXPECT_NEAR(b.maxY(), 0, 1e-9);
    auto ccw = gfx::BezierPath::make();
    ccw->moveToPoint({0, 0});
    addArcToPoint_clockwise(*ccw, {10, 0}, false);
    EXPECT_NEAR(ccw->bounds().maxY(), 5, 1e-9);
    EXPECT_NEAR(ccw->bounds().minY(), 0, 1e-9);
}

TEST(BezierPathUtilities, CurveFlattening) {
    // Controls on the chord: one line.
    auto straight = gfx::BezierPath::make();
    straight->moveToPoint({0, 0});
    addSegmentedCurveToPoint_controlPoint1_controlPoint2(*straight, {10, 0}, {3, 0}, {7, 0});
    EXPECT_EQ(straight->path().describe(), "M {0, 0} L {10, 0}");
    // A strong curve: many flat pieces, never more than 2^11, ending on the end point.
    auto curved = gfx::BezierPath::make();
    curved->moveToPoint({0, 0});
    addSegmentedCurveToPoint_controlPoint1_controlPoint2(*curved, {10, 0}, {0, 100}, {10, -100});
    size_t lines = curved->path().elements().size() - 1;
    EXPECT_GT(lines, 8u);
    EXPECT_LE(lines, 2048u);
    EXPECT_EQ(curved->currentPoint(), Point(10, 0));
    // Flatness is relative to the chord, so only a curve without one is never flat: a curve
    // collapsed to a point is split until the depth cap, 2^11 pieces.
    auto point = gfx::BezierPath::make();
    point->moveToPoint({3, 3});
    addSegmentedCurveToPoint_controlPoint1_controlPoint2(*point, {3, 3}, {3, 3}, {3, 3});
    EXPECT_EQ(point->path().elements().size() - 1, 2048u);
    // A strong curve gives several pieces, within the cap.
    auto huge = gfx::BezierPath::make();
    huge->moveToPoint({0, 0});
    addSegmentedCurveToPoint_controlPoint1_controlPoint2(*huge, {1000, 0}, {0, 1000}, {1000, 1000});
    EXPECT_GT(huge->path().elements().size() - 1, 4u);
    EXPECT_LE(huge->path().elements().size() - 1, 2048u);
    // A loop (start = end) is split even though its chord is empty, and then flattens.
    auto loop = gfx::BezierPath::make();
    loop->moveToPoint({0, 0});
    addSegmentedCurveToPoint_controlPoint1_controlPoint2(*loop, {0, 0}, {10, 10}, {-10, 10});
    EXPECT_GT(loop->path().elements().size() - 1, 2u);
    EXPECT_LE(loop->path().elements().size() - 1, 2048u);
    // A negative level is treated as 0 rather than recursing without bound.
    auto neg = gfx::BezierPath::make();
    addSegmentedCurveFromPoint_toPoint_controlPoint1_controlPoint2_level(*neg, {0, 0}, {0, 0}, {1, 1}, {-1, 1}, -100);
    EXPECT_LE(neg->path().elements().size(), 2049u);
}

TEST(BezierPathUtilities, SegmentedPathIsCachedAndItsOwn) {
    auto p = bezierPathWithSVGPath("M0,0Q5,10,10,0C12,5,14,5,16,0z");
    auto s = segmentedPath(p);
    EXPECT_EQ(segmentedPath(p), s);
    EXPECT_EQ(segmentedPath(s), s);
    for (const auto& e : s->path().elements()) {
        EXPECT_NE(e.type, gfx::PathElementType::CurveTo);
        EXPECT_NE(e.type, gfx::PathElementType::QuadCurveTo);
    }
    EXPECT_EQ(s->path().elements().back().type, gfx::PathElementType::Close);
}

TEST(BezierPathUtilities, NearestPoint) {
    auto empty = gfx::BezierPath::make();
    EXPECT_EQ(nearestPointTo(empty, {3, 4}), Point(0, 0));
    EXPECT_DOUBLE_EQ(distanceTo(empty, {3, 4}), 5);

    auto line = bezierPathWithSVGPath("M0,0L10,0");
    EXPECT_EQ(nearestPointTo(line, {15, 3}), Point(10, 0));   // past the segment's end
    EXPECT_EQ(nearestPointTo(line, {4, -2}), Point(4, 0));
    EXPECT_EQ(nearestPointTo(line, {-3, 1}), Point(0, 0));    // before it: the move

    auto triangle = bezierPathWithSVGPath("M0,0L10,0L10,10z");
    Point q = nearestPointTo(triangle, {2, 6});  // nearest to the closing segment
    EXPECT_NEAR(q.x, 4, 1e-9);
    EXPECT_NEAR(q.y, 4, 1e-9);
    EXPECT_NEAR(distanceTo(triangle, {2, 6}), std::sqrt(8.0), 1e-9);

    auto circle = bezierPathWithCenter_radius({0, 0}, 10);
    EXPECT_NEAR(distanceTo(circle, {0, 30}), 20, 0.1);
}

TEST(BezierPathUtilities, ClippingPathsKeepTheOutside) {
    auto clip = bezierPathWithClippingPaths({bezierPathWithCenter_radius({50, 50}, 10)});
    EXPECT_TRUE(clip->usesEvenOddFillRule());
    EXPECT_TRUE(clip->containsPoint({0, 0}));
    EXPECT_FALSE(clip->containsPoint({50, 50}));
    gfx::BitmapContext ctx(100, 100, gfx::PixelBuffer::Format::RGBA8Premultiplied, gfx::BitmapContext::Origin::TopLeft);
    ctx.clip(clip->path(), gfx::FillRule::EvenOdd);
    ctx.setFillColor(gfx::Color::red());
    ctx.fillRect(gfx::Rect(0, 0, 100, 100));
    gfx::PixelBuffer px = ctx.pixels();
    EXPECT_EQ(px.pixel(50, 50)[3], 0);
    EXPECT_EQ(px.pixel(5, 5)[3], 255);
}

TEST(BezierPathUtilities, StrokeFillAndFittedImage) {
    gfx::setScreenScale(2);
    auto p = gfx::BezierPath::withRect(gfx::Rect(1, 1, 5, 5));
    p->setLineWidth(7);
    gfx::ImageRef img;
    {
        gfx::ImageContext ic(gfx::Size(8, 8), false, 1);
        strokeWithLineWidth_color(*p, 1, gfx::Color::blue());
        EXPECT_EQ(p->lineWidth(), 7);
        img = ic.image();
    }
    EXPECT_EQ(img->pixels().pixel(1, 3)[2], 128);  // half of the left edge's width 1 (x 0.5 to 1.5)
    EXPECT_EQ(img->pixels().pixel(0, 3)[2], 128);
    EXPECT_EQ(img->pixels().pixel(3, 3)[3], 0);    // inside: not filled
    {
        gfx::ImageContext ic(gfx::Size(8, 8), false, 1);
        fillWithColor(*p, gfx::Color::green());
        img = ic.image();
    }
    EXPECT_EQ(img->pixels().pixel(3, 3)[1], 255);
    EXPECT_EQ(img->pixels().pixel(0, 3)[3], 0);
    // The fitted image: a path in far coordinates drawn centred in the size.
    auto far = bezierPathWithSVGPath("M1000,1000L1100,1000L1100,1100L1000,1100z");
    gfx::ImageRef fitted = imageWithSize_strokeColor_scale(*far, gfx::Size(20, 20), gfx::Color::black(), 0.5);
    EXPECT_EQ(fitted->size(), gfx::Size(20, 20));
    EXPECT_EQ(fitted->scale(), 2);
    const gfx::PixelBuffer& fp = fitted->pixels();
    EXPECT_GT(fp.pixel(10, 20)[3], 0);  // the left edge at x = 5 points (10 pixels)
    EXPECT_EQ(fp.pixel(20, 20)[3], 0);
    EXPECT_EQ(fp.pixel(2, 2)[3], 0);
    // A horizontal line fits by its width alone.
    auto flat = bezierPathWithSVGPath("M0,0L50,0");
    gfx::ImageRef line = imageWithSize_strokeColor_scale(*flat, gfx::Size(10, 10), gfx::Color::black(), 1);
    EXPECT_GT(line->pixels().pixel(10, 10)[3], 0);
    EXPECT_EQ(line->pixels().pixel(10, 2)[3], 0);
}

TEST(BezierPathUtilities, RandomPathDataGivesWellFormedPaths) {
    // Deterministic noise over the reader's alphabet: every result starts with a move and holds
    // only finite points (the sanitizer build checks the reads).
    const std::string alphabet = "MmLlHhVvCcSsQqTtAaZzXx0123456789,.-+e \n\t";
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        size_t len = next() % 40;
        for (size_t i = 0; i < len; ++i) text += alphabet[(next() >> 8) % alphabet.size()];
        auto p = bezierPathWithSVGPath(text);
        const auto& els = p->path().elements();
        if (els.empty()) continue;
        EXPECT_EQ(els.front().type, gfx::PathElementType::MoveTo) << text;
        for (const auto& e : els)
            for (int i = 0; i < e.pointCount(); ++i)
                EXPECT_TRUE(std::isfinite(e.points[size_t(i)].x) && std::isfinite(e.points[size_t(i)].y)) << text;
    }
}

TEST(BezierPathUtilities, NumbersAndArcsThatOverflowGiveOnlyFinitePoints) {
    // Finite end points whose distance is infinite (the arc's sweep and radius are no numbers),
    // a number past the largest double, and relative steps that add up past it (found by the
    // fuzz target).
    for (const char* text : {"M-1e308,0A0,0,0,0,1,1e308,0", "M0,-1.7e308A1,1,0,0,1,0,1.7e308", "M1e365,2L5,5",
                             "m1e308,0l1e308,0l1,1", "3,4q1-2t,5,,8zh6v7M1e365e-2t,5,1v8=M-1e,.5e2"}) {
        SCOPED_TRACE(text);
        auto p = bezierPathWithSVGPath(text);
        for (const auto& e : p->path().elements()) {
            if (text[1] == '-' || text[1] == '0') {
                EXPECT_NE(e.type, gfx::PathElementType::CurveTo);
            }
            for (int i = 0; i < e.pointCount(); ++i)
                EXPECT_TRUE(std::isfinite(e.points[size_t(i)].x) && std::isfinite(e.points[size_t(i)].y));
        }
    }
}
