// The stroke layer's set-up, pasting and committing, its mode following the layer, and the
// paper as one undo step.

#include "LayerTestSupport.h"
#include "engine/brushes/brush_kinds.h"
#include "engine/brushes/preset_loader.h"
#include "engine/layer_events.h"

using namespace layertest;

namespace {

// Drives the renderer through its engine calls and reads the result back from layer pixels and
// renderer state. The first group works on a small canvas with a paper and two layers, layer 1
// being current; the second sets up layers smaller than their canvas. Each test draws a frame
// after an edit, undo or redo before it checks the outcome, since the checks look at the state a
// drawn frame leaves. The undo tests compare against values or images known before the edit.
constexpr int W = 31, H = 19;

class StrokeLayerTest : public LayerTest {
public:
    void SetUp() override {
        LayerTest::SetUp();
        // A skip in the base set-up returns only from that function, so it has to be tested again
        // here before the renderer is touched.
        if (IsSkipped()) return;
        initWithLayers(W, H, 3);
        rendererSetCurrentLayerIndex(1);
        frame();
    }
};

TEST_F(StrokeLayerTest, AutomaticModeResolvesByColour) {
    struct Case {
        float r, g, b;
        uint32_t mode;
    };
    // One channel decides: grey at 0.95 resolves to screen (2), but lowering blue alone to 0.8
    // already gives multiply (1), as dark grey does.
    const Case cases[] = {{0.95f, 0.95f, 0.95f, 2}, {0.95f, 0.95f, 0.8f, 1}, {0.2f, 0.2f, 0.2f, 1}};
    for (const Case& c : cases) {
        rendererSetBlendMode(5);
        rendererSetColor(c.r, c.g, c.b);
        prepareStrokeLayerNow();
        EXPECT_EQ(strokeLayerGet()->compositingMode, c.mode) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(strokeLayerGet()->underLayer, layer(1));
        EXPECT_EQ(drawTargetLayer(), strokeLayerGet());
    }
}

TEST_F(StrokeLayerTest, PasteWithAlphaLockKeepsTheLayersAlpha) {
    // Layer 1: paint of alpha 128 on the left half, transparent on the right.
    Image base(W, H);
    // W / 2 is 15 for the odd width of 31, so columns 0 to 14 are painted and 15 to 30 stay
    // transparent.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W / 2; ++x) base.set(x, y, 60, 20, 10, 128);
    put(1, base);
    Image paste(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) paste.set(x, y, 0, 200, 0, 255);
    for (int keepAlpha : {1, 0}) {
        SCOPED_TRACE(keepAlpha);
        // The previous pass committed its paste into layer 1, so the half-painted base is put back
        // first.
        put(1, base);
        rendererSetRenderLayerWithRawData(bytesOf(paste.bottomFirst()), keepAlpha, nullptr);
        rendererApplyStrokeToMainLayer();
        frame();
        const auto got = pixelsOf(1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint8_t a = got[(size_t(y) * W + x) * 4 + 3];
                // With the lock the alpha stays 128 on the left and 0 on the right. Without it the
                // opaque paste gives 255 everywhere, over paint and over nothing alike.
                EXPECT_EQ(a, keepAlpha ? base.at(x, y)[3] : 255) << x << "," << y;
            }
        EXPECT_EQ(drawTargetLayer(), layer(1));
        EXPECT_FALSE(rendererState().strokeTarget.pastedPixelsWaiting);
    }
}

// A filling preset paints white: the colour goes to the stroke layer's tint instead.
TEST_F(StrokeLayerTest, FillingPresetBrushPaintsWhite) {
    // Static storage, because the colour hook below is a lambda without captures and can reach no
    // ordinary local.
    static float got[3];
    static PresetBrushKind kind;
    kind = brushKindFactory(BrushKind::Pixelator);
    kind.applyColor = [](BrushObject*, float r, float g, float b) {
        got[0] = r;
        got[1] = g;
        got[2] = b;
    };
    brushKindStandInForTest(BrushKind::Pixelator, &kind);
    static BrushOps ops;
    static BrushObject brush{&ops};
    rendererSetBrush(&brush, nullptr, BrushKind::Pixelator);
    for (int filling : {1, 0}) {
        // Set before the colour, because the hook's values are checked straight after
        // rendererSetColor. With filling on, the brush receives 1 and the tint carries the colour
        // (green 0.3); with it off, the brush receives the colour and the tint stays at 1.
        rendererState().preset.needsFilling = filling;
        rendererSetColor(0.2f, 0.3f, 0.4f);
        EXPECT_EQ(got[0], filling ? 1.0f : 0.2f);
        EXPECT_EQ(got[2], filling ? 1.0f : 0.4f);
        prepareStrokeLayerNow();
        EXPECT_EQ(strokeLayerGet()->tint[1], filling ? 0.3f : 1.0f);
    }
    rendererSetBrush(nullptr, nullptr, BrushKind::None);
    brushKindStandInForTest(BrushKind::Pixelator, nullptr);
}

TEST_F(StrokeLayerTest, StrokeModeFollowsALayersNewMode) {
    rendererSetLayerCompositingMode(1, 2);
    frame();
    EXPECT_EQ(strokeLayerGet()->compositingMode, 2u);
    // Reads the mode back from the layer's blend factors, so the stroke layer and the layer itself
    // are checked separately.
    EXPECT_EQ(layerModeFromBlend(layer(1)), 2);
    rendererUndo();
    frame();
    EXPECT_EQ(strokeLayerGet()->compositingMode, 0u);
    EXPECT_EQ(layerModeFromBlend(layer(1)), 0);
}

TEST_F(StrokeLayerTest, UndoablePaperIsOneStep) {
    auto paperListener = core::make<RecordingListener>();
    paperListener->respondTo("onPaperSet");
    const float red[4] = {1, 0, 0, 1};
    rendererSetPaper(nullptr, red, std::make_shared<const std::string>("grainA.png"), nullptr, paperListener, 1);
    frame();
    EXPECT_EQ(paperListener->received.size(), 1u);
    auto px = pixelsOf(0);
    EXPECT_EQ(px[0], 255);
    // Green is the telling byte: red is 255 in both red and white paper.
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(rendererState().paperGrains.names[0], "grainA.png");
    rendererUndo();
    frame();
    px = pixelsOf(0);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 255) << "white again";
    EXPECT_EQ(layer(0)->baseColor[1], 1.0f);
    EXPECT_EQ(rendererState().paperGrains.names[0], "");
    // Colour and grain name came back with a single undo. This also relies on the set-up leaving
    // no undo steps of its own.
    EXPECT_FALSE(rendererCanUndo()) << "one step";
    rendererRedo();
    frame();
    EXPECT_EQ(pixelsOf(0)[1], 0);
    EXPECT_EQ(rendererState().paperGrains.names[0], "grainA.png");
}

}  // namespace

namespace {

// Content scales above 3 make the layers smaller than the canvas: snapshot rectangles are in
// the layers' own pixels.
class LargeScaleTest : public LayerTest {};

TEST_F(LargeScaleTest, SnapshotRectangleUsesTheLayersPixels) {
    init(40, 30, 4);  // layers of 30 x 22 pixels for a canvas of 10 x 7.5 points
    rendererAddLayer(0);
    frame();
    RenderLayer* l = layer(1);
    ASSERT_EQ(int(l->width), 30);
    ASSERT_EQ(int(l->height), 22);
    Image a(30, 22), b(30, 22);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 30; ++x) {
            a.set(x, y, 10, 20, 30, 255);
            b.set(x, y, 200, 0, 0, 255);
        }
    put(1, a);
    // Three layer pixels per point: x from 5 to 10 points is columns 15 to 29. Scaling by the
    // content scale of 4 would start at column 20 and leave columns 15 to 19 out of the undo.
    rendererState().frame.dirtyRect = EngineRect{5, 0, 5, 7.5f};  // the right half, in points
    // Pushed while the layer still holds the old pixels, which are what the undo must bring back.
    undoPushLayer(1, 1);
    Image changed = a;
    for (int y = 0; y < 22; ++y)
        for (int x = 15; x < 30; ++x) std::memcpy(changed.at(x, y), b.at(x, y), 4);
    put(1, changed);
    rendererUndo();
    frame();
    EXPECT_EQ(maxDifference(pixelsOf(1), a.px), 0);
    rendererRedo();
    frame();
    EXPECT_EQ(maxDifference(pixelsOf(1), changed.px), 0);
}

// A fill inside a ring on layers smaller than the canvas: the region's bounds are the layers'
// own pixels, and the undo puts the layer back exactly.
TEST_F(LargeScaleTest, FillUndoneExactlyOnLayersSmallerThanTheCanvas) {
    init(40, 30, 4);
    rendererAddLayer(0);
    rendererSetCurrentLayerIndex(1);
    frame();
    ASSERT_EQ(int(layer(1)->width), 30);
    Image ring(30, 22);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 30; ++x) {
            // Distance from the pixel's centre to the layer's centre. The ring is opaque for
            // distances 6 to 8 and fades to nothing at 5 and 9, so the fill meets soft edges.
            const float d = std::hypot(x + 0.5f - 15, y + 0.5f - 11);
            const float a = std::clamp(1.0f - (std::fabs(d - 7) - 1.0f), 0.0f, 1.0f);
            // Colours are premultiplied: full coverage gives 51, 128, 0, 255.
            ring.set(x, y, uint8_t(std::lround(0.2f * a * 255)), uint8_t(std::lround(0.5f * a * 255)), 0,
                     uint8_t(std::lround(a * 255)));
        }
    put(1, ring);
    rendererSetColor(0.9f, 0.3f, 0.2f);
    rendererFillLayerWithColorAtPosition(1, {}, {}, {}, 20, 15, 1, 1, 1);  // the ring's middle, in view pixels
    frame();
    // Without this check a fill that did nothing would pass the undo comparison below.
    EXPECT_NE(maxDifference(pixelsOf(1), ring.px), 0) << "the fill painted";
    rendererUndo();
    frame();
    EXPECT_EQ(maxDifference(pixelsOf(1), ring.px), 0);
}

}  // namespace
