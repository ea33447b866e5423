// Autocrop, selection outlines and masks, where a painted selection lands, and what ending,
// cancelling and dragging a selection do.

#include <gtest/gtest.h>

#include <cstring>

#include "canvas/tools/OstrelAutocrop.h"
#include "canvas/tools/OstrelCutterGeometry.h"
#include "platform/services/Pasteboard.h"
#include "services/OstrelServices.h"

namespace {

gfx::PixelBuffer canvasWith(int w, int h, std::initializer_list<gfx::Point> drawn) {
    gfx::PixelBuffer b = gfx::PixelBuffer::make(w, h);
    for (gfx::Point p : drawn) {
        uint8_t* px = b.pixel(int(p.x), int(p.y));
        px[0] = 200; px[1] = 10; px[2] = 20; px[3] = 255;
    }
    return b;
}

bool drawnAt(const gfx::PixelBuffer& b, int x, int y) { return b.pixel(x, y)[3] != 0; }

gfx::PixelBuffer squareLayer(int size, gfx::Rect square) {
    gfx::PixelBuffer b = gfx::PixelBuffer::make(size, size);
    for (int y = int(square.minY()); y < int(square.maxY()); ++y)
        for (int x = int(square.minX()); x < int(square.maxX()); ++x) {
            uint8_t* px = b.pixel(x, y);
            px[0] = 0; px[1] = 0; px[2] = 255; px[3] = 255;
        }
    return b;
}

}  // namespace

TEST(Autocrop, FramesByMarginAndEdges) {
    struct Row {
        const char* what;
        int w, h;
        std::vector<gfx::Point> drawn;
        int margin;
        gfx::Rect frame;
    };
    const Row rows[] = {
        {"one pixel, margin 5", 100, 100, {{50, 40}}, 5, {45, 35, 11, 11}},
        {"one pixel, no margin", 100, 100, {{50, 40}}, 0, {50, 40, 1, 1}},
        {"two pixels span", 100, 100, {{10, 70}, {60, 20}}, 0, {10, 20, 51, 51}},
        {"margin at the top-left edge", 100, 100, {{2, 1}}, 5, {0, 0, 8, 7}},
        {"margin past the bottom-right edge", 100, 100, {{98, 99}}, 5, {93, 94, 8, 7}},
        {"nothing drawn keeps the whole", 100, 100, {}, 3, {0, 0, 101, 101}},
        {"no image at all", 0, 0, {}, 0, {0, 0, 1, 1}},
        {"negative margin counts as none", 100, 100, {{50, 40}}, -4, {50, 40, 1, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        gfx::PixelBuffer src = r.w ? gfx::PixelBuffer::make(r.w, r.h) : gfx::PixelBuffer{};
        for (gfx::Point p : r.drawn) src.pixel(int(p.x), int(p.y))[3] = 255;
        OstrelAutocroppedImage a = autocroppedImageFromPixels(src, 0, r.margin);
        EXPECT_EQ(a.frame, r.frame) << a.frame.describe();
        if (r.w) {
            // The crop is clipped to the image.
            EXPECT_EQ(a.image.width, int(std::min(r.frame.size.width, r.w - r.frame.origin.x)));
            EXPECT_EQ(a.image.height, int(std::min(r.frame.size.height, r.h - r.frame.origin.y)));
        }
    }
}

TEST(Autocrop, CropKeepsPixelsAndTurnsUpright) {
    // A 3 x 5 crop (columns 10..12, rows 20..24) with a marker in its top-left corner.
    gfx::PixelBuffer src = canvasWith(40, 40, {{10, 20}, {12, 24}});
    src.pixel(10, 20)[1] = 99;
    struct Row {
        int orientation;
        int w, h;
        int markerX, markerY;  // where the crop's top-left pixel goes
    };
    const Row rows[] = {{0, 3, 5, 0, 0}, {1, 3, 5, 0, 0}, {2, 3, 5, 2, 4}, {3, 5, 3, 4, 0}, {4, 5, 3, 0, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.orientation);
        OstrelAutocroppedImage a = autocroppedImageFromPixels(src, r.orientation);
        EXPECT_EQ(a.frame, (gfx::Rect{10, 20, 3, 5}));
        ASSERT_EQ(a.image.width, r.w);
        ASSERT_EQ(a.image.height, r.h);
        EXPECT_EQ(a.image.pixel(r.markerX, r.markerY)[1], 99);
        int count = 0;
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) count += drawnAt(a.image, x, y);
        EXPECT_EQ(count, 2);
    }
}

TEST(CutterOutline, TapTakesTheDrawnBoundsOnePointLarger) {
    // The drawn bounds of a layer at two pixels a point.
    gfx::PixelBuffer layer = squareLayer(100, {20, 30, 10, 8});
    const gfx::Rect crop = autocroppedImageFromPixels(layer).frame;
    EXPECT_EQ(cutter::tapOutline(crop, 2).bounds(), (gfx::Rect{9, 14, 7, 6}));
    // An empty layer: the small square at the top-left corner.
    EXPECT_EQ(cutter::tapOutline({0, 0, 1, 1}, 2).bounds(), (gfx::Rect{-1, -1, 2.5, 2.5}));
    // The tap outline takes in every drawn pixel.
    gfx::PixelBuffer mask = cutter::cutMask(cutter::tapOutline(crop, 1), {100, 100}, 1);
    gfx::PixelBuffer cut = cutter::maskedPixels(layer, mask);
    EXPECT_EQ(std::memcmp(cut.bytes.data(), layer.bytes.data(), layer.bytes.size()), 0);
}

TEST(CutterOutline, LassoClosing) {
    using Kind = gfx::PathElementType;
    const std::vector<gfx::Point> three{{10, 10}, {50, 10}, {50, 50}};
    gfx::Path open = cutter::lassoOutline(three);
    EXPECT_EQ(open.elements().size(), 3u);
    EXPECT_NE(open.elements().back().type, Kind::Close);

    const std::vector<gfx::Point> four{{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    gfx::Path curved = cutter::lassoOutline(four);
    ASSERT_EQ(curved.elements().size(), 6u);
    const gfx::PathElement& curve = curved.elements()[4];
    ASSERT_EQ(curve.type, Kind::CurveTo);
    // Leaves the last point along the last direction (left, G / 3 = 40 / 3) and arrives along
    // the first direction reversed (from the left).
    EXPECT_NEAR(curve.points[0].x, 10 - 40.0 / 3, 1e-9);
    EXPECT_NEAR(curve.points[0].y, 50, 1e-9);
    EXPECT_NEAR(curve.points[1].x, 10 - 40.0 / 3, 1e-9);
    EXPECT_NEAR(curve.points[1].y, 10, 1e-9);
    EXPECT_EQ(curve.points[2], (gfx::Point{10, 10}));

    gfx::Path locked = cutter::lassoOutline(four, gfx::Point{10, 10});
    EXPECT_EQ(locked.elements()[4].type, Kind::LineTo);
    EXPECT_EQ(locked.elements()[4].points[0], (gfx::Point{10, 10}));
}

TEST(CutterMask, EraseMaskFirstRowIsTheTop) {
    // A square lasso in the top part of a 100 x 100 document point space at two pixels a point.
    gfx::Path p = cutter::lassoOutline({{10, 5}, {30, 5}, {30, 25}, {10, 25}}, gfx::Point{10, 5});
    gfx::PixelBuffer erase = cutter::eraseMask(p, {200, 200}, 2);
    ASSERT_EQ(erase.width, 200);
    const uint8_t* inside = erase.pixel(40, 30);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[3], 255);
    EXPECT_EQ(erase.pixel(40, 170)[3], 0);  // the mirrored place stays clear
    EXPECT_EQ(erase.pixel(100, 30)[3], 0);

    gfx::PixelBuffer grey = cutter::cutMask(p, {200, 200}, 2);
    ASSERT_EQ(grey.format, gfx::PixelBuffer::Format::Gray8);
    EXPECT_EQ(grey.row(30)[40], 255);
    EXPECT_EQ(grey.row(170)[40], 0);
}

TEST(CutterMask, CutKeepsInsideDropsOutside) {
    gfx::PixelBuffer layer = squareLayer(50, {0, 0, 50, 50});
    gfx::PixelBuffer mask = cutter::cutMask(gfx::Path::rect({10, 10, 10, 10}), {50, 50}, 1);
    gfx::PixelBuffer cut = cutter::maskedPixels(layer, mask);
    EXPECT_EQ(cut.pixel(15, 15)[2], 255);
    EXPECT_EQ(cut.pixel(15, 15)[3], 255);
    EXPECT_EQ(cut.pixel(5, 15)[3], 0);
    EXPECT_EQ(cut.pixel(25, 25)[2], 0);
}

TEST(CutterPlacement, UnmovedMapsEachPixelToItselfMovedLandsShifted) {
    const gfx::Size doc{200, 100};
    const double l = 2;
    const gfx::Rect F{24, 100, 800, 400};  // the document shown at 4 drawable pixels a pixel
    const gfx::Point c = cutter::cutCenter(F, l);
    EXPECT_EQ(c, (gfx::Point{212, 150}));
    const auto id = gfx::AffineTransform::identity();
    for (gfx::Point p : {gfx::Point{0, 0}, gfx::Point{200, 100}, gfx::Point{37, 81}}) {
        gfx::Point q = cutter::selectionToDocument(c, id, F, doc, l).apply(p);
        EXPECT_NEAR(q.x, p.x, 1e-9);
        EXPECT_NEAR(q.y, p.y, 1e-9);
    }
    // 30 view points right: 30 x l drawable pixels, a quarter of that in document pixels.
    gfx::Point q = cutter::selectionToDocument(c + gfx::Point{30, 0}, id, F, doc, l).apply(gfx::Point{37, 81});
    EXPECT_NEAR(q.x, 37 + 15, 1e-9);
    EXPECT_NEAR(q.y, 81, 1e-9);
    // A half turn about the centre.
    q = cutter::selectionToDocument(c, gfx::AffineTransform::rotation(3.141592653589793), F, doc, l).apply(gfx::Point{0, 0});
    EXPECT_NEAR(q.x, 200, 1e-9);
    EXPECT_NEAR(q.y, 100, 1e-9);

    // Painted: a cut square moved right lands shifted right, nothing left behind.
    gfx::PixelBuffer layer = squareLayer(100, {10, 10, 10, 10});
    const gfx::Rect F1{0, 0, 100, 100};
    gfx::BitmapContext ctx(100, 100, gfx::PixelBuffer::Format::RGBA8Premultiplied, gfx::BitmapContext::Origin::TopLeft);
    cutter::paintSelection(ctx, layer, cutter::selectionToDocument(cutter::cutCenter(F1, 1) + gfx::Point{20, 0}, id, F1, {100, 100}, 1));
    gfx::PixelBuffer out = ctx.pixels();
    EXPECT_EQ(out.pixel(35, 15)[3], 255);
    EXPECT_EQ(out.pixel(35, 15)[2], 255);
    EXPECT_EQ(out.pixel(15, 15)[3], 0);
}

TEST(CutterSession, CancelUndoesOnlyACutNothingWasPaintedFrom) {
    cutter::Session s;
    s.begin();
    EXPECT_FALSE(s.cancelNeedsUndo()) << "no cut yet: the user's previous step stays";
    EXPECT_EQ(s.paste(), cutter::Session::Paste::Nothing);
    EXPECT_FALSE(s.isPasted());
    s.cut({100, 100});
    EXPECT_TRUE(s.cancelNeedsUndo());
    s.pan({40, 0});
    EXPECT_EQ(s.paste(), cutter::Session::Paste::Paint);
    EXPECT_FALSE(s.cancelNeedsUndo());
    // A new start forgets the last selection.
    s.begin();
    EXPECT_FALSE(s.cancelNeedsUndo());
    EXPECT_FALSE(s.isSnapped());
}

TEST(CutterSession, EndWithoutMovingTakesTheEraseBack) {
    cutter::Session s;
    s.begin();
    s.cut({100, 100});
    EXPECT_EQ(s.paste(), cutter::Session::Paste::UndoErase);

    // Dragged away and back within the snap: still where it was cut.
    s.begin();
    s.cut({100, 100});
    EXPECT_FALSE(s.pan({6, -7}));
    EXPECT_EQ(s.imageCenter(), (gfx::Point{100, 100}));
    EXPECT_EQ(s.paste(), cutter::Session::Paste::UndoErase);

    // Rotated or scaled: painted even in place.
    s.begin();
    s.cut({100, 100});
    s.transformed();
    EXPECT_EQ(s.paste(), cutter::Session::Paste::Paint);
}

TEST(CutterSession, DragSnapsBackWithinTenPoints) {
    struct Step {
        gfx::Point translation;  // the recogniser's, since its last reset
        bool reset;
        gfx::Point center;
    };
    cutter::Session s;
    s.begin();
    s.cut({100, 100});
    // The snap holds the translation running; once out, moves go by the step.
    const Step steps[] = {
        {{5, 5}, false, {100, 100}},
        {{9.9, -9.9}, false, {100, 100}},
        {{10, 0}, true, {110, 100}},
        {{-5, 0}, false, {100, 100}},
        {{30, 2}, true, {130, 102}},
        {{1, 1}, true, {131, 103}},
    };
    for (const Step& st : steps) {
        EXPECT_EQ(s.pan(st.translation), st.reset);
        EXPECT_EQ(s.imageCenter(), st.center);
    }
    // After a pinch no snapping.
    s.transformed();
    s.pan({-31, -3});
    EXPECT_EQ(s.imageCenter(), (gfx::Point{100, 100}));
    EXPECT_TRUE(s.pan({3, 0}));
    EXPECT_EQ(s.imageCenter(), (gfx::Point{103, 100}));
}

TEST(CutterPasteboard, TallSelectionInLandscapeIsWide) {
    gfx::PixelBuffer layer = squareLayer(100, {10, 10, 20, 60});
    services::Pasteboard& board = OstrelServices::current()->pasteboard();
    board.setImage(nullptr);
    cutter::putOnPasteboard(gfx::PixelBuffer{}, 3);
    EXPECT_FALSE(board.hasImages()) << "nothing cut: the pasteboard is left as it was";
    cutter::putOnPasteboard(layer, 1);
    ASSERT_TRUE(board.hasImages());
    const double s = gfx::screenScale();  // the image has the screen's scale
    EXPECT_EQ(board.image()->size(), (gfx::Size{20 / s, 60 / s}));
    cutter::putOnPasteboard(layer, 3);
    EXPECT_EQ(board.image()->size(), (gfx::Size{60 / s, 20 / s}));
}
