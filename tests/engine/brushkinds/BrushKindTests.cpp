// The dual, eraser, alpha and pixelator brushes through the renderer.
#include "BrushKindTest.h"

#include <cstdlib>
#include <set>

#include "engine/brushes/brush_kinds.h"
#include "engine/brushes/pixelator_brush.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/gl_utils.h"

namespace {

using namespace brushkindtest;

const char* kDab = "flow=\"0.05\" brushName=\"brushDab:0\" shader=\"coloredPremultipliedAlphaOnlyShader\"";

std::string eraserPreset() {
    return std::string("<Preset layerWet=\"false\"><Eraser/><Brush brushWidth=\"8\" color.a=\"1\" ") + kDab +
           "/></Preset>";
}

TEST_F(BrushKindTest, EraserOnALayerRemovesPaintOnlyUnderTheStroke) {
    initWithLayers(kWidth, kHeight, 2);
    const Image before = layertest::pattern(kWidth, kHeight, 1, 0, 0, kWidth, kHeight);
    put(1, before);
    rendererSetCurrentLayerIndex(1);
    loadPreset("eraser.01.xml", eraserPreset());
    stroke(line(10, 54, 24));
    const std::vector<uint8_t> after = pixelsOf(1);
    EXPECT_LE(at(after, kWidth, 32, 24)[3], 5) << "the stroke's middle is erased";
    // Rows well away from the stroke, outside its dirty rectangle, are byte-identical.
    for (int y = 0; y < kHeight; ++y) {
        if (std::abs(y - 24) <= 8) continue;
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(std::memcmp(at(after, kWidth, x, y), before.at(x, y), 4), 0) << x << ", " << y;
    }
    for (int x = 0; x < 4; ++x) EXPECT_EQ(std::memcmp(at(after, kWidth, x, 24), before.at(x, 24), 4), 0);
}

TEST_F(BrushKindTest, EraserOnThePaperRestoresThePaperExactly) {
    initWithLayers(kWidth, kHeight, 2);
    RenderLayer* paper = layer(0);
    const float paperColor[4] = {1, 0.8f, 0.6f, 1};
    std::memcpy(paper->baseColor, paperColor, sizeof paperColor);
    renderLayerClear(paper, 1);
    const Image before = layertest::pattern(kWidth, kHeight, 2, 0, 0, kWidth, kHeight);
    put(0, before);
    rendererSetCurrentLayerIndex(0);
    loadPreset("eraser.02.xml", eraserPreset());
    stroke(line(10, 54, 24));
    const std::vector<uint8_t> after = pixelsOf(0);
    const uint8_t* p = at(after, kWidth, 32, 24);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 204);
    EXPECT_EQ(p[2], 153);
    EXPECT_EQ(p[3], 255);
    for (int y : {0, 5, 12, 36, 47})
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(std::memcmp(at(after, kWidth, x, y), before.at(x, y), 4), 0) << x << ", " << y;
}

std::string dualPreset() {
    return std::string("<Preset layerWet=\"false\"><Dual alphaMode=\"multiply\"/>") +
           "<Brush brushWidth=\"4\" color.a=\"1\" " + kDab + "/><Brush brushWidth=\"20\" color.a=\"1\" " + kDab +
           "/></Preset>";
}

TEST_F(BrushKindTest, DualColourAppearsOnlyInsideTheShapeBrush) {
    initWithLayers(kWidth, kHeight, 2);
    rendererSetCurrentLayerIndex(1);
    loadPreset("dual.01.xml", dualPreset());
    rendererSetColor(1, 0, 0);
    stroke(line(10, 54, 24), false);
    // While the stroke is open the alpha layer holds the shape in white only: no colour of
    // the paint brush reached it.
    const std::vector<uint8_t> shape = layerPixels(rendererState().alphaLayer);
    int shaped = 0;
    for (size_t i = 0; i < shape.size(); i += 4) {
        if (!shape[i + 3]) continue;
        ++shaped;
        ASSERT_EQ(shape[i], shape[i + 1]);
        ASSERT_EQ(shape[i], shape[i + 2]);
    }
    EXPECT_GT(shaped, 20);
    rendererOnTouchEnded(time_, 54, 24);
    for (int i = 0; i < 3; ++i) frame();
    const std::vector<uint8_t> after = pixelsOf(1);
    const uint8_t* centre = at(after, kWidth, 32, 24);
    EXPECT_GT(centre[3], 100);
    EXPECT_GT(centre[0], centre[1]);
    // Inside the colour brush's reach, outside the shape brush's: nothing.
    for (int dy : {-8, -6, 6, 8}) EXPECT_EQ(at(after, kWidth, 32, 24 + dy)[3], 0) << dy;
}

TEST_F(BrushKindTest, DualOnAnAlphaLockedLayerPaintsWithTheShapeBrushsOwnFactors) {
    initWithLayers(kWidth, kHeight, 2);
    rendererSetCurrentLayerIndex(1);
    loadPreset("dual.02.xml", dualPreset());
    BrushObject* dual = rendererState().brush;
    Brush* b0 = brushCast(dualBrush0(dual));
    ASSERT_NE(b0, nullptr);
    stroke(line(10, 54, 24));
    EXPECT_EQ(b0->blendDstFactor, GLenum(GL_ONE_MINUS_SRC_COLOR)) << "the alpha pass's factors";
    rendererSetLayerAlphaLocked(1, 1);
    EXPECT_EQ(dualAlphaMode(dual), 0);
    stroke(line(10, 54, 10));
    EXPECT_EQ(b0->blendSrcFactor, GLenum(GL_ONE));
    EXPECT_EQ(b0->blendDstFactor, GLenum(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(dualActiveBrush(dual), &b0->base);
    rendererSetLayerAlphaLocked(1, 0);
    EXPECT_EQ(dualAlphaMode(dual), 2);
}

std::string alphaPreset() {
    return std::string("<Preset layerWet=\"false\"><AlphaBrush textureName=\"textures/pattern1.png\" noisy=\"false\"/>") +
           "<Brush brushWidth=\"8\" color.a=\"1\" " + kDab + "/></Preset>";
}

int paintedIn(const std::vector<uint8_t>& px, int width, int x0, int y0, int x1, int y1) {
    auto at = BrushKindTest::at;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += at(px, width, x, y)[3] > 0;
    return n;
}

TEST_F(BrushKindTest, AlphaBrushRevealsItsTextureOnlyInsideTheStroke) {
    initWithLayers(kWidth, kHeight, 2);
    rendererSetCurrentLayerIndex(1);
    loadPreset("pattern.01.xml", alphaPreset());
    std::srand(11);  // the texture's place
    stroke(line(10, 54, 24));
    const std::vector<uint8_t> after = pixelsOf(1);
    EXPECT_GT(paintedIn(after, kWidth, 12, 22, 52, 27), 10);
    EXPECT_EQ(paintedIn(after, kWidth, 0, 0, kWidth, 16), 0);
    EXPECT_EQ(paintedIn(after, kWidth, 0, 33, kWidth, kHeight), 0);
    EXPECT_EQ(paintedIn(after, kWidth, 0, 0, 4, kHeight), 0);
}

TEST_F(BrushKindTest, AlphaBrushTapInsideARingFillsOnlyTheInside) {
    initWithLayers(kWidth, kHeight, 2);
    Image ring(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float d = std::hypot(x + 0.5f - 32, y + 0.5f - 24);
            if (d >= 12 && d <= 15) ring.set(x, y, 0, 0, 255, 255);
        }
    put(1, ring);
    rendererSetCurrentLayerIndex(1);
    loadPreset("pattern.02.xml", alphaPreset());
    std::srand(11);
    rendererTap(32, 24);
    for (int i = 0; i < 3; ++i) frame();
    const std::vector<uint8_t> after = pixelsOf(1);
    EXPECT_GT(paintedIn(after, kWidth, 26, 18, 38, 30), 10) << "the inside takes the texture";
    // Outside the ring nothing changed.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (std::hypot(x + 0.5f - 32, y + 0.5f - 24) <= 16) continue;
            ASSERT_EQ(std::memcmp(at(after, kWidth, x, y), ring.at(x, y), 4), 0) << x << ", " << y;
        }
}

class PixelatorTest : public BrushKindTest {
protected:
    void SetUp() override {
        BrushKindTest::SetUp();
        if (IsSkipped()) return;
        initWithLayers(kWidth, kHeight, 2);
        brush = pixelatorBrushCreate();
        ASSERT_NE(brush, nullptr);
        brush->ops->setShader(brush, "colorShader");
        pixelatorSetWidth(brush, 8);
        pixelatorCast(brush)->recordCells = true;
        const float red[4] = {1, 0, 0, 1};
        pixelatorSetColor(brush, red);
        RenderLayer* l = layer(1);
        renderLayerBind(l);
        ffSelectMatrix(FFMatrix::Projection);
        ffOrtho(0, l->width, l->height, 0, 1, 100);
        ffSelectMatrix(FFMatrix::None);
        brush->ops->beginStroke(brush);
    }
    void TearDown() override {
        if (brush) pixelatorBrushFree(brush);
        BrushKindTest::TearDown();
    }
    std::vector<int>& cells() { return pixelatorCast(brush)->drawnCells; }
    BrushObject* brush = nullptr;
    float rect[4];
};

TEST_F(PixelatorTest, EachCrossedCellIsPaintedOnce) {
    brush->ops->drawSegment(brush, 2, 4, 60, 4, 1, rect);
    brush->ops->drawSegment(brush, 60, 4, 61, 5, 1, rect);  // stays in the last cell
    const std::vector<int> expected = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0};
    EXPECT_EQ(cells(), expected);
    EXPECT_LT(rect[2], 0);
    const std::vector<uint8_t> px = pixelsOf(1);
    const uint8_t* p = at(px, kWidth, 20, 4);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(at(px, kWidth, 20, 12)[3], 0) << "the next row of cells is untouched";
}

TEST_F(PixelatorTest, WidthSliderScalesThePresetWidthAndEndsAtZero) {
    RendererState& s = rendererState();
    s.layerMinBrushWidth = 0.4f;
    s.layerMaxBrushWidth = 2.5f;
    pixelatorSetWidthFromSlider(brush, 1);
    EXPECT_FLOAT_EQ(pixelatorWidth(brush), 20);
    pixelatorSetWidthFromSlider(brush, 0);
    EXPECT_FLOAT_EQ(pixelatorWidth(brush), 3.2f);
    // A slider range down to 0: the cell never shrinks below a pixel, and the walk ends.
    s.layerMinBrushWidth = 0;
    pixelatorSetWidthFromSlider(brush, 0);
    EXPECT_EQ(pixelatorWidth(brush), 0);
    brush->ops->drawSegment(brush, 0.5f, 0.5f, 6.5f, 0.5f, 1, rect);
    std::set<std::pair<int, int>> unique;
    for (size_t i = 0; i < cells().size(); i += 2) unique.insert({cells()[i], cells()[i + 1]});
    EXPECT_EQ(unique.size(), cells().size() / 2);
    EXPECT_EQ(cells().size() / 2, 6u);
}

}  // namespace
