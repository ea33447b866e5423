// Drying with darkened edges and the sticker, through the renderer.
#include "BrushKindTest.h"

#include <cstdlib>

#include "engine/brushes/stamp_brush.h"
#include "engine/sticker.h"
#include "engine/textures.h"

namespace {

using namespace brushkindtest;

int luminance(const uint8_t* p) { return p[0] + p[1] + p[2]; }

class DryingTest : public BrushKindTest {
protected:
    static constexpr uint8_t kGrey = 200;
    void SetUp() override {
        BrushKindTest::SetUp();
        if (IsSkipped()) return;
        initWithLayers(kWidth, kHeight, 2);
        background = Image(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) background.set(x, y, kGrey, kGrey, kGrey, 255);
        put(1, background);
        rendererSetCurrentLayerIndex(1);
    }
    static std::string preset(const char* noise) {
        const char* dab = "flow=\"0.05\" brushName=\"brushDab:0\" shader=\"coloredPremultipliedAlphaOnlyShader\"";
        return std::string("<Preset layerWet=\"true\" layerDarkenEdgesMode=\"multiply\" layerDarkenEdgesSize=\"2\" "
                           "layerDarkenEdgesBlurSize=\"0\" layerDarkenEdgesOpacity=\"1\" layerDarkenEdgesNoise=\"") +
               noise + "\"><Dual alphaMode=\"multiply\"/><Brush brushWidth=\"16\" color.a=\"1\" " + dab +
               "/><Brush brushWidth=\"16\" color.a=\"0.6\" " + dab + "/></Preset>";
    }
    // A wet stroke along y = 24; leaves the paint wet.
    void paintWet(const std::string& name, const char* noise) {
        loadPreset(name, preset(noise));
        rendererSetColor(0.2f, 0.4f, 0.8f);
        stroke(line(8, 56, 24));
        ASSERT_TRUE(rendererNeedsDrying());
    }
    void dry() {
        ASSERT_TRUE(rendererDry());
        frame();
    }
    Image background;
};

TEST_F(DryingTest, InteriorIsTheWetPaintOverTheLayerAndTheRimIsDarker) {
    paintWet("watercolor.01.xml", "0");
    RendererState& s = rendererState();
    const std::vector<uint8_t> wet = layerPixels(s.wetLayer);
    const uint8_t* w = at(wet, kWidth, 32, 24);
    ASSERT_GT(w[3], 0);
    dry();
    EXPECT_FALSE(rendererNeedsDrying());
    const std::vector<uint8_t> after = pixelsOf(1);
    const uint8_t* c = at(after, kWidth, 32, 24);
    for (int k = 0; k < 3; ++k) {
        const int expected = w[k] + kGrey * (255 - w[3]) / 255;
        EXPECT_NEAR(c[k], expected, 2) << k;
    }
    EXPECT_EQ(c[3], 255);
    // Outside the stroke nothing changed.
    for (int y = 0; y < kHeight; ++y) {
        if (std::abs(y - 24) <= 13) continue;
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(std::memcmp(at(after, kWidth, x, y), background.at(x, y), 4), 0) << x << ", " << y;
    }
    // Down the column through the middle: the first painted rows are darker than the centre.
    int top = -1;
    for (int y = 0; y < 24 && top < 0; ++y)
        if (std::memcmp(at(after, kWidth, 32, y), background.at(32, y), 4) != 0) top = y;
    ASSERT_GE(top, 0);
    int rim = 1000;
    for (int y = top; y < top + 4; ++y) rim = std::min(rim, luminance(at(after, kWidth, 32, y)));
    EXPECT_LT(rim, luminance(c) - 10);
    // The stroke, wet and alpha layers are empty again.
    for (RenderLayer* l : {s.strokeLayer, s.wetLayer, s.alphaLayer}) {
        const std::vector<uint8_t> px = layerPixels(l);
        int painted = 0;
        for (size_t i = 3; i < px.size(); i += 4) painted += px[i] != 0;
        EXPECT_EQ(painted, 0);
    }
}

TEST_F(DryingTest, NoiseWithoutAFileChangesNothing) {
    paintWet("watercolor.02.xml", "0");
    dry();
    const std::vector<uint8_t> plain = pixelsOf(1);
    put(1, background);
    paintWet("watercolor.03.xml", "0.8");
    dry();
    EXPECT_EQ(layertest::maxDifference(pixelsOf(1), plain), 0);
}

TEST_F(DryingTest, UndoRestoresTheLayerTheWetPaintAndTheAlphaLayer) {
    paintWet("watercolor.01.xml", "0");
    RendererState& s = rendererState();
    const std::vector<uint8_t> layerBefore = pixelsOf(1), wetBefore = layerPixels(s.wetLayer),
                               alphaBefore = layerPixels(s.alphaLayer);
    dry();
    ASSERT_NE(pixelsOf(1), layerBefore);
    rendererUndo();
    frame();
    EXPECT_EQ(pixelsOf(1), layerBefore);
    EXPECT_EQ(layerPixels(s.wetLayer), wetBefore);
    EXPECT_EQ(layerPixels(s.alphaLayer), alphaBefore);
}

TEST_F(DryingTest, NothingPendingDoesNothing) {
    loadPreset("watercolor.01.xml", preset("0"));
    EXPECT_FALSE(rendererNeedsDrying());
    EXPECT_FALSE(rendererDry());
    frame();
    EXPECT_EQ(pixelsOf(1), background.px);
    EXPECT_FALSE(rendererCanUndo());
}

class StickerTest : public BrushKindTest {
protected:
    void SetUp() override {
        BrushKindTest::SetUp();
        if (IsSkipped()) return;
        initWithLayers(kWidth, kHeight, 3);
        square = layertest::pattern(kWidth, kHeight, 3, 20, 14, 30, 24);
        put(1, square);
        rendererSetCurrentLayerIndex(1);
    }
    void lift(int index = 1) {
        rendererCreateStickerFromLayer(index);
        frame();
    }
    void drop() {
        rendererDropSticker();
        frame();
    }
    // A one-finger drag through the touch input.
    void drag(float x0, float y0, float x1, float y1) {
        rendererOnTouchBegan(time_, x0, y0);
        rendererOnTouchMoved(time_ + 16, x1, y1);
        frame();
        rendererOnTouchEnded(time_ + 32, x1, y1);
        frame();
        time_ += 1000;
    }
    static bool empty(const std::vector<uint8_t>& px) {
        for (size_t i = 3; i < px.size(); i += 4)
            if (px[i]) return false;
        return true;
    }
    Image square;
};

TEST_F(StickerTest, LiftedAndDroppedUntouchedRestoresTheLayerExactly) {
    lift();
    const StickerInfo info = stickerInfo();
    ASSERT_TRUE(info.exists);
    EXPECT_EQ(info.width, 10);
    EXPECT_EQ(info.height, 10);
    EXPECT_FLOAT_EQ(info.centreX, 25);
    EXPECT_FLOAT_EQ(info.centreY, 19);
    EXPECT_TRUE(empty(pixelsOf(1)));
    drop();
    EXPECT_FALSE(rendererHasSticker());
    EXPECT_EQ(pixelsOf(1), square.px);
    // The lift left the history: a redo cannot clear the layer again.
    EXPECT_FALSE(rendererCanRedo());
    rendererRedo();
    frame();
    EXPECT_EQ(pixelsOf(1), square.px);
}

TEST_F(StickerTest, UndoWhileFloatingUndoesOnlyTheLift) {
    rendererSetLayerOpacity(1, 1, 0.5f);
    frame();
    ASSERT_FLOAT_EQ(layer(1)->opacity, 0.5f);
    lift();
    ASSERT_TRUE(rendererCanUndo());
    rendererUndo();
    frame();
    EXPECT_FALSE(rendererHasSticker());
    EXPECT_EQ(pixelsOf(1), square.px);
    EXPECT_FLOAT_EQ(layer(1)->opacity, 0.5f) << "the step before the lift stays";
}

TEST_F(StickerTest, MovedByFiveLandsExactlyShifted) {
    lift();
    drag(25, 19, 30, 19);
    ASSERT_TRUE(rendererHasSticker());
    EXPECT_FALSE(stickerInfo().untouched);
    drop();
    const Image shifted = layertest::pattern(kWidth, kHeight, 3, 20, 14, 30, 24);
    Image expected(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x + 5 < kWidth; ++x) std::memcpy(expected.at(x + 5, y), shifted.at(x, y), 4);
    EXPECT_EQ(layertest::maxDifference(pixelsOf(1), expected.px), 0);
    // One undo step: back to the layer before the lift.
    rendererUndo();
    frame();
    EXPECT_EQ(pixelsOf(1), square.px);
}

TEST_F(StickerTest, ZeroMoveLeavesItUntouched) {
    lift();
    drag(25, 19, 25, 19);
    EXPECT_TRUE(stickerInfo().untouched);
}

TEST_F(StickerTest, DropsIntoTheLayerItWasLiftedFrom) {
    lift();
    drag(25, 19, 30, 19);
    rendererSetCurrentLayerIndex(2);
    drop();
    EXPECT_TRUE(empty(pixelsOf(2)));
    EXPECT_FALSE(empty(pixelsOf(1)));
}

TEST_F(StickerTest, ResetReleasesAFloatingSticker) {
    lift();
    ASSERT_TRUE(rendererHasSticker());
    rendererReset();
    EXPECT_FALSE(rendererHasSticker());
    EXPECT_EQ(textureReferenceCount("Sticker.textureID"), 0);
}

TEST_F(StickerTest, TooSmallOrEmptyGivesNoSticker) {
    Image thin(kWidth, kHeight);
    for (int y = 10; y < 20; ++y) thin.set(5, y, 255, 0, 0, 255);
    put(1, thin);
    lift();
    EXPECT_FALSE(rendererHasSticker());
    EXPECT_TRUE(rendererCanUndo()) << "the lift's snapshot is still pushed";
    lift(2);  // an empty layer
    EXPECT_FALSE(rendererHasSticker());
}

}  // namespace
