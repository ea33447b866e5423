// The shape tool's ends and drawing; the resize tool's placement and the order of pixels, hide
// and commit in a layer transform.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "canvas/tools/OstrelResizeGeometry.h"
#include "canvas/tools/OstrelShapeGeometry.h"

namespace {

gfx::PixelBuffer drawn(int64_t kind, gfx::Point s, gfx::Point e, gfx::Color color, int size = 200) {
    gfx::BitmapContext ctx(size, size, gfx::PixelBuffer::Format::RGBA8Premultiplied, gfx::BitmapContext::Origin::TopLeft);
    shape::drawShape(ctx, kind, s, e, color);
    return ctx.pixels();
}

uint8_t alphaAt(const gfx::PixelBuffer& b, int x, int y) { return b.pixel(x, y)[3]; }

void expectNear(gfx::Point a, gfx::Point b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

}  // namespace

TEST(ShapeEnds, TouchesDragAnEndOrTheShape) {
    shape::Ends ends({40, 40});
    ends.beginNew({50, 50});
    ends.update({150, 120});
    EXPECT_EQ(ends.start(), (gfx::Point{50, 50}));
    EXPECT_EQ(ends.end(), (gfx::Point{150, 120}));

    struct Row {
        const char* what;
        gfx::Point down, to;
        int mode;
        gfx::Point start, end;
    };
    const Row rows[] = {
        {"inside the start handle", {60, 45}, {10, 10}, 1, {10, 10}, {150, 120}},
        {"inside the end handle", {140, 130}, {190, 190}, 2, {50, 50}, {190, 190}},
        {"elsewhere moves the whole shape", {100, 20}, {110, 15}, 3, {60, 45}, {160, 115}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        shape::Ends e = ends;
        e.beginOnShape(r.down);
        EXPECT_EQ(e.mode(), r.mode);
        e.update(r.to);
        EXPECT_EQ(e.start(), r.start);
        EXPECT_EQ(e.end(), r.end);
    }
    // Moving the shape goes by the finger's motion since the last point, step by step.
    shape::Ends e = ends;
    e.beginOnShape({100, 0});
    e.update({105, 0});
    e.update({105, 10});
    EXPECT_EQ(e.start(), (gfx::Point{55, 60}));
    EXPECT_EQ(e.end(), (gfx::Point{155, 130}));
}

TEST(ShapeArrow, CoincidentEndsPointRight) {
    const gfx::Point E{100, 80};
    shape::ArrowGeometry a = shape::arrowGeometry(E, E);
    expectNear(a.apex, E);
    // The head's base from E + (-67, -30) to E + (-67, 30), the shaft's 10 to each side.
    expectNear(a.headLeft, E + gfx::Point{-67, -30});
    expectNear(a.headRight, E + gfx::Point{-67, 30});
    expectNear(a.shaftLeft, E + gfx::Point{-67, -10});
    expectNear(a.shaftRight, E + gfx::Point{-67, 10});

    // Pointing down: base above the apex.
    a = shape::arrowGeometry({0, 0}, {0, 100});
    expectNear(a.headLeft, {30, 33});
    expectNear(a.headRight, {-30, 33});

    gfx::PixelBuffer px = drawn(shape::Arrow, E, E, gfx::Color::rgba8(0, 255, 0));
    EXPECT_EQ(alphaAt(px, 60, 80), 255);   // inside the head
    EXPECT_EQ(px.pixel(60, 80)[1], 255);
    EXPECT_EQ(alphaAt(px, 110, 80), 0);    // past the apex
    EXPECT_EQ(alphaAt(px, 60, 40), 0);     // outside the head's base
}

TEST(ShapeDrawing, RectangleAndCircleOutlines) {
    const gfx::Color red = gfx::Color::rgba8(255, 0, 0);
    // The rectangle spanned by the ends whatever their order, as a 10-wide frame inside it: x
    // from 40 to 50 and 110 to 120, y from 50 to 60 and 140 to 150, hollow between.
    for (auto [s, e] : {std::pair{gfx::Point{40, 50}, gfx::Point{120, 150}}, std::pair{gfx::Point{120, 50}, gfx::Point{40, 150}}}) {
        gfx::PixelBuffer px = drawn(shape::Rectangle, s, e, red);
        const struct {
            int x, y;
            bool painted;
        } probes[] = {{40, 100, true},  {49, 100, true},  {118, 100, true}, {80, 50, true},   {80, 149, true},
                      {38, 100, false}, {51, 100, false}, {80, 100, false}, {121, 100, false}, {80, 151, false},
                      {80, 48, false},  {80, 139, false}};
        for (const auto& p : probes) {
            SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
            EXPECT_EQ(alphaAt(px, p.x, p.y), p.painted ? 255 : 0);
            if (p.painted) {
                EXPECT_EQ(px.pixel(p.x, p.y)[0], 255);
            }
        }
    }
    // A rectangle narrower than two frame widths is filled whole.
    {
        gfx::PixelBuffer px = drawn(shape::Rectangle, {40, 50}, {52, 150}, red);
        EXPECT_EQ(alphaAt(px, 46, 100), 255);
        EXPECT_EQ(alphaAt(px, 53, 100), 0);
    }
    // The circle's diameter is the ends' distance, its centre their midpoint.
    gfx::PixelBuffer px = drawn(shape::Circle, {60, 140}, {140, 60}, red);
    const double r = std::hypot(80, 80) / 2;
    EXPECT_EQ(alphaAt(px, 100, 100), 0);
    EXPECT_EQ(alphaAt(px, int(100 + r), 100), 255);
    EXPECT_EQ(alphaAt(px, 100, int(100 - r)), 255);
    EXPECT_EQ(alphaAt(px, int(100 + r + 8), 100), 0);
    // Other kinds draw nothing.
    px = drawn(3, {60, 140}, {140, 60}, red);
    for (uint8_t b : px.bytes) ASSERT_EQ(b, 0);
}

TEST(ResizePlacement, OneImagePointOneDocumentPixelAndTurns) {
    const gfx::Size bounds{1024, 768};
    // Unscaled placement: 2048 document pixels across 1024 points; an image point shown as
    // half a point, which the commit maps to one document pixel.
    resize::Placement p = resize::placement(bounds, 2048, 1, false);
    EXPECT_EQ(p.frame, (gfx::Rect{0, 0, 1024, 768}));
    gfx::Size unit = p.transform.apply(gfx::Size{1, 1});
    EXPECT_DOUBLE_EQ(unit.width * 2048 / 1024, 1);
    EXPECT_DOUBLE_EQ(unit.height * 2048 / 1024, 1);
    // Fitted: the identity.
    EXPECT_EQ(resize::placement(bounds, 2048, 1, true).transform, gfx::AffineTransform::identity());

    struct Row {
        int orientation;
        double angle;
        bool swapped;
    };
    const double pi = std::numbers::pi;
    for (Row r : {Row{1, 0, false}, Row{2, pi, false}, Row{3, pi / 2, true}, Row{4, -pi / 2, true}}) {
        SCOPED_TRACE(r.orientation);
        resize::Placement q = resize::placement(bounds, 2048, r.orientation, true);
        EXPECT_NEAR(std::atan2(q.transform.b, q.transform.a), r.angle, 1e-12);
        EXPECT_EQ(q.frame.center(), (gfx::Point{512, 384}));
        EXPECT_EQ(q.frame.size, r.swapped ? (gfx::Size{768, 1024}) : bounds);
    }
}

TEST(ResizeSession, HideOnlyWhileEditingCommitAfterPixels) {
    resize::Session s;
    s.begin(true);
    EXPECT_FALSE(s.canCommit()) << "ending before the pixels would erase the layer and paint nothing";
    s.pixelsArrived();
    EXPECT_TRUE(s.canCommit());
    EXPECT_TRUE(s.hideArrived());
    EXPECT_FALSE(s.hideArrived());
    EXPECT_TRUE(s.finish()) << "the hidden layer is shown again";

    // Cancelled before the queued hide ran: it is dropped, the layer stays visible.
    s.begin(true);
    s.pixelsArrived();
    EXPECT_FALSE(s.finish());
    EXPECT_FALSE(s.hideArrived());
    EXPECT_FALSE(s.isLayerHidden());

    // Placement needs no layer pixels and never hides.
    s.begin(false);
    EXPECT_TRUE(s.canCommit());
    EXPECT_FALSE(s.hideArrived());
}
