// The commit protocol over a recording engine: the view-to-document mapping, the buffer's row
// and byte order, the order of the hand-over, the handshake's points, the locked-stroke corner
// and the bucket's calls.

#include <gtest/gtest.h>

#include <cstring>

#include "canvas/tools/OstrelBucketTool.h"
#include "canvas/tools/OstrelToolCommit.h"
#include "tests/canvas/tools/ToolFixture.h"

using namespace tooltest;

// The scale is document units per view unit, and the offset is half of what the scaled view leaves
// over. For 1000 x 500 on 1024 x 768 the ratios are about 0.977 and 0.651; the larger makes the
// view 1000 x 750 in document units, so y starts at (500 - 750) / 2 = -125. The offset is negative
// because the view reaches past the document.
TEST(ToolCommit, FitMappingTakesTheLargerRatioAndCentresTheOtherAxis) {
    struct Case {
        gfx::Size document, view;
        double scale, ox, oy;
    } cases[] = {
        {{1024, 768}, {1024, 768}, 1, 0, 0},    // the drawable's own size
        {{2048, 1536}, {1024, 768}, 2, 0, 0},
        {{1000, 500}, {1024, 768}, 1000.0 / 1024, 0, (500 - 1000.0 / 1024 * 768) / 2},
        {{500, 1000}, {1024, 768}, 1000.0 / 768, (500 - 1000.0 / 768 * 1024) / 2, 0},
    };
    for (const Case& c : cases) {
        const OstrelFitMapping m = fitMapping(c.document, c.view);
        EXPECT_DOUBLE_EQ(m.scale, c.scale);
        EXPECT_DOUBLE_EQ(m.offset.x, c.ox);
        EXPECT_DOUBLE_EQ(m.offset.y, c.oy);
        // The view's centre is the document's centre.
        const gfx::Point centre = m.viewToDocument().apply(gfx::Point{c.view.width / 2, c.view.height / 2});
        EXPECT_NEAR(centre.x, c.document.width / 2, 1e-9);
        EXPECT_NEAR(centre.y, c.document.height / 2, 1e-9);
    }
}

TEST(ToolCommit, OverlayBecomesABottomFirstPremultipliedRGBABufferHandedOverInOrder) {
    ToolRecorder rec;
    // The drawing lambda uses W and H without capturing them, which works because they are const
    // ints with constant initialisers; sizes known only at run time would need a capture.
    const int W = 40, H = 30;
    // A red square at the overlay's top-left and a half-transparent blue one at its bottom-right.
    ASSERT_TRUE(commitOverlayDrawing(rec, {W, H}, {W, H}, [](gfx::Context& ctx) {
        ctx.setFillColor(gfx::Color::red());
        ctx.fillRect({{0, 0}, {10, 10}});
        ctx.setFillColor(gfx::Color::rgba(0, 0, 1, 0.5));
        ctx.fillRect({{W - 10, H - 10}, {10, 10}});
    }));
    // The blend mode must be set and the buffer handed over before the stroke is applied to the
    // layer.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"setBlendMode 0", "setRenderLayerWithRawData 0",
                                                    "applyStrokeToMainLayer"}));
    ASSERT_EQ(rec.buffers.size(), 1u);
    const HostByteArray& b = rec.buffers[0];
    ASSERT_EQ(b->size(), size_t(W * H * 4));
    const uint8_t* red = commitPixel(b, W, H, 2, 2);
    EXPECT_EQ(std::vector<int>(red, red + 4), (std::vector<int>{255, 0, 0, 255}));
    // The buffer's first row is the document's bottom row.
    EXPECT_EQ(red, b->data() + (size_t(H - 1 - 2) * W + 2) * 4);
    const uint8_t* blue = commitPixel(b, W, H, W - 2, H - 2);
    // Full blue at half alpha is stored as about 128; without premultiplication it would be 255.
    EXPECT_NEAR(blue[2], 128, 1);  // premultiplied
    EXPECT_NEAR(blue[3], 128, 1);
    EXPECT_EQ(commitPixel(b, W, H, 20, 15)[3], 0);
}

// A zero width is refused, and so is 0.5 x 0.5, which isn't zero but holds no whole pixel. The
// drawing callback doesn't run in either case.
TEST(ToolCommit, EmptyDocumentSendsNothing) {
    ToolRecorder rec;
    bool drawn = false;
    EXPECT_FALSE(commitOverlayDrawing(rec, {0, 480}, {320, 480}, [&](gfx::Context&) { drawn = true; }));
    EXPECT_FALSE(commitOverlayDrawing(rec, {0.5, 0.5}, {320, 480}, [&](gfx::Context&) { drawn = true; }));
    EXPECT_FALSE(drawn);
    EXPECT_TRUE(rec.calls.empty());
}

TEST(ToolCommit, HandshakePointsAreScaledAndAnIncompletePairIgnored) {
    // Five floats make two pairs and a leftover: at scale 2, (1.5, 2) becomes (3, 4) and (10, 20)
    // becomes (20, 40), while the 7 has no y and is dropped.
    const float xy[] = {1.5f, 2, 10, 20, 7};
    core::Data bytes(sizeof xy);
    std::memcpy(bytes.data(), xy, sizeof xy);
    const auto pts = strokePointsFromHandshake(core::Value(core::Array{core::Value(bytes)}), 2);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0], (gfx::Point{3, 4}));
    EXPECT_EQ(pts[1], (gfx::Point{20, 40}));
    // An empty array and a null value give no points instead of failing.
    EXPECT_TRUE(strokePointsFromHandshake(core::Value(core::Array{}), 1).empty());
    EXPECT_TRUE(strokePointsFromHandshake(core::Value(), 1).empty());
}

// The corner doesn't depend on which end was drawn first. Direction 0 takes x from the left end
// and y from the right one, and 1 the reverse; 2 takes x from the end with the larger y and y from
// the other, and 3 the reverse. Other directions give no corner.
TEST(ToolCommit, LockedStrokeCornerByDirection) {
    const gfx::Point L2R_F{10, 50}, L2R_L{90, 60};
    struct Case {
        gfx::Point f, l;
        int direction;
        std::optional<gfx::Point> corner;
    } cases[] = {
        {L2R_F, L2R_L, 0, gfx::Point{10, 60}},   // left to right: (F.x, L.y)
        {L2R_L, L2R_F, 0, gfx::Point{10, 60}},   // right to left: (L.x, F.y)
        {L2R_F, L2R_L, 1, gfx::Point{90, 50}},
        {L2R_L, L2R_F, 1, gfx::Point{90, 50}},
        {{5, 90}, {6, 10}, 2, gfx::Point{5, 10}},
        {{5, 10}, {6, 90}, 2, gfx::Point{6, 10}},
        {{5, 10}, {6, 90}, 3, gfx::Point{5, 90}},
        {{5, 90}, {6, 10}, 3, gfx::Point{6, 90}},
        {L2R_F, L2R_L, 4, std::nullopt},
        {L2R_F, L2R_L, -1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(closingCorner(c.f, c.l, c.direction), c.corner) << c.direction;
}

TEST(BucketTool, OpacityByTipSizeAndCallsInOrderOnTheCurrentLayer) {
    const struct {
        int64_t size;
        const char* opacity;
    } cases[] = {{0, "0.4"}, {1, "0.7"}, {2, "1.0"}, {3, "0.4"}, {-1, "0.4"}};
    // Sizes 0, 1 and 2 select 0.4, 0.7 and 1.0, and a size outside that range falls back to 0.4.
    // The point (12.7, 30.2) is cut down to pixel 12, 30, and the layer number 3 comes from the
    // second source.
    for (const auto& c : cases) {
        ToolRecorder rec;
        auto bucket = core::make<OstrelBucketTool>(rec.ref(), OstrelBucketTool::Sources{[&] { return c.size; }, [] {
                                                       return int64_t(3);
                                                   }});
        bucket->fillAtPoint({12.7, 30.2});
        EXPECT_EQ(rec.calls, (std::vector<std::string>{"setBlendMode 0", "beginFillAnimation 12 30",
                                                        std::string("fillLayer 3 12 30 ") + c.opacity,
                                                        "startFillAnimation"}));
    }
}

// A layer number of -1 stops the fill before its first call, so not even the blend mode is
// changed.
TEST(BucketTool, NoCurrentLayerFillsNothing) {
    ToolRecorder rec;
    auto bucket = core::make<OstrelBucketTool>(rec.ref(), OstrelBucketTool::Sources{[] { return int64_t(2); }, [] {
                                                   return int64_t(-1);
                                               }});
    bucket->fillAtPoint({1, 1});
    EXPECT_TRUE(rec.calls.empty());
}
