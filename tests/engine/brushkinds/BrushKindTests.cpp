// The dual, eraser, alpha and pixelator brushes through the renderer.
#include "BrushKindTest.h"

#include <array>
#include <cstdlib>
#include <functional>
#include <set>

#include "engine/brushes/brush_kinds.h"
#include "engine/brushes/pixelator_brush.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/gl_utils.h"

namespace {

using namespace brushkindtest;

// Fills a transparent-based layer with a pattern, erases along y = 24 with an 8 pixel wide brush,
// and compares the layer with the image that was put in.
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
        // The brush reaches about 4 pixels to each side of y = 24. Skipping 8 leaves a margin for
        // soft edges, so the remaining rows can be compared byte for byte.
        if (std::abs(y - 24) <= 8) continue;
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(std::memcmp(at(after, kWidth, x, y), before.at(x, y), 4), 0) << x << ", " << y;
    }
    // On the stroke's own row the first dab is centred at x = 10 and reaches back to about x = 6,
    // so columns 0 to 3 must be unchanged.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(std::memcmp(at(after, kWidth, x, 24), before.at(x, 24), 4), 0);
}

// Layer 0 is the paper: erasing there has to bring back the layer's base colour at full alpha, not
// leave a transparent hole as on the layers above.
TEST_F(BrushKindTest, EraserOnThePaperRestoresThePaperExactly) {
    initWithLayers(kWidth, kHeight, 2);
    RenderLayer* paper = layer(0);
    const float paperColor[4] = {1, 0.8f, 0.6f, 1};
    // The base colour is set before the clear and before the pattern is put on top. A colour other
    // than white shows that the eraser uses the layer's own value.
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
    // 0.8 * 255 = 204, and 0.6 * 255 = 153 on the next line. The match is exact, so no trace of
    // the pattern may remain under the stroke.
    EXPECT_EQ(p[1], 204);
    EXPECT_EQ(p[2], 153);
    EXPECT_EQ(p[3], 255);
    for (int y : {0, 5, 12, 36, 47})
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(std::memcmp(at(after, kWidth, x, y), before.at(x, y), 4), 0) << x << ", " << y;
}

// The dual preset pairs a 4 pixel shape brush with a 20 pixel colour brush. The test looks at the
// stroke twice: while it is open, in the alpha layer, and after its end, in the painted layer.
TEST_F(BrushKindTest, DualColourAppearsOnlyInsideTheShapeBrush) {
    initWithLayers(kWidth, kHeight, 2);
    rendererSetCurrentLayerIndex(1);
    loadPreset("dual.01.xml", dualPreset());
    rendererSetColor(1, 0, 0);
    // Passing false leaves the touch down, so that the alpha layer can be read in the middle of
    // the stroke. The test then has to send the touch end itself.
    stroke(line(10, 54, 24), false);
    // While the stroke is open the alpha layer holds the shape in white only: no colour of
    // the paint brush reached it.
    const std::vector<uint8_t> shape = layerPixels(rendererState().layerSet.alphaLayer);
    int shaped = 0;
    for (size_t i = 0; i < shape.size(); i += 4) {
        // Pixels the shape brush did not reach have zero alpha and are left out. Equal red, green
        // and blue in the others proves that the red host colour is absent.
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
    // More red than green shows that the colour set by rendererSetColor arrived in the layer once
    // the stroke ended.
    EXPECT_GT(centre[0], centre[1]);
    // Inside the colour brush's reach, outside the shape brush's: nothing.
    for (int dy : {-8, -6, 6, 8}) EXPECT_EQ(at(after, kWidth, 32, 24 + dy)[3], 0) << dy;
}

// An alpha lock switches a dual brush from its two-brush mode to mode 0, where the shape brush
// paints alone. That brush must then get back the blend factors which the alpha pass replaced.
TEST_F(BrushKindTest, DualOnAnAlphaLockedLayerPaintsWithTheShapeBrushsOwnFactors) {
    initWithLayers(kWidth, kHeight, 2);
    rendererSetCurrentLayerIndex(1);
    loadPreset("dual.02.xml", dualPreset());
    BrushObject* dual = rendererState().objects.brush;
    Brush* b0 = brushCast(dualBrush0(dual));
    ASSERT_NE(b0, nullptr);
    // This first stroke runs unlocked on purpose: it leaves the alpha pass's factors in b0, so the
    // later checks prove that they were put back and not merely never changed.
    stroke(line(10, 54, 24));
    EXPECT_EQ(b0->blendDstFactor, GLenum(GL_ONE_MINUS_SRC_COLOR)) << "the alpha pass's factors";
    rendererSetLayerAlphaLocked(1, 1);
    // The mode changes as soon as the lock is set, before the next stroke starts.
    EXPECT_EQ(dualAlphaMode(dual), 0);
    stroke(line(10, 54, 10));
    EXPECT_EQ(b0->blendSrcFactor, GLenum(GL_ONE));
    EXPECT_EQ(b0->blendDstFactor, GLenum(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(dualActiveBrush(dual), &b0->base);
    rendererSetLayerAlphaLocked(1, 0);
    // Unlocking brings back the mode of the preset's "multiply", which reads as 2, so the lock
    // must not overwrite the preset's choice for good.
    EXPECT_EQ(dualAlphaMode(dual), 2);
}

// Counts the pixels with any alpha in a rectangle whose x1 and y1 are exclusive. It is a free
// function, so it takes the static pixel accessor from the fixture class.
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
    // The seed is set just before the stroke so that the random placement repeats from run to run
    // and the pixel counts below stay stable.
    std::srand(11);  // the texture's place
    stroke(line(10, 54, 24));
    const std::vector<uint8_t> after = pixelsOf(1);
    // The strip holds 40 x 5 = 200 pixels. The bar is low because how many of them get paint
    // depends on the texture and where it lands; the strict checks are the zero counts outside the
    // stroke.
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
            // Distances are taken from pixel centres to (32, 24), the tap's position, so the ring
            // is closed and symmetric around the tap: opaque blue from radius 12 to 15.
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
    // The square's corner pixels lie about 7.8 from the centre (5.5 each way), well inside the
    // ring's inner radius of 12, so paint counted here is the fill and not the ring.
    EXPECT_GT(paintedIn(after, kWidth, 26, 18, 38, 30), 10) << "the inside takes the texture";
    // Outside the ring nothing changed.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Everything up to radius 16 is skipped, one pixel beyond the ring, so that a blended
            // edge of the fill does not count as a leak.
            if (std::hypot(x + 0.5f - 32, y + 0.5f - 24) <= 16) continue;
            ASSERT_EQ(std::memcmp(at(after, kWidth, x, y), ring.at(x, y), 4), 0) << x << ", " << y;
        }
}

// Drives a pixelator brush directly through its ops table, without presets or touches. SetUp does
// what a stroke needs beforehand: the shader, width and colour, a bound target layer, a
// projection, and beginStroke last. The fixture owns the brush and frees it in TearDown.
class PixelatorTest : public BrushKindTest {
protected:
    void SetUp() override {
        BrushKindTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the code
        // would go on to create a brush in an environment that was not set up.
        if (IsSkipped()) return;
        initWithLayers(kWidth, kHeight, 2);
        brush = pixelatorBrushCreate();
        ASSERT_NE(brush, nullptr);
        brush->ops->setShader(brush, "colorShader");
        pixelatorSetWidth(brush, 8);
        // With this flag the brush lists the cells it draws as a flat run of x, y pairs, which
        // cells() hands to the tests.
        pixelatorCast(brush)->recordCells = true;
        const float red[4] = {1, 0, 0, 1};
        pixelatorSetColor(brush, red);
        RenderLayer* l = layer(1);
        renderLayerBind(l);
        ffSelectMatrix(FFMatrix::Projection);
        // The projection spans the layer's width and height, so the coordinates passed to
        // drawSegment are layer pixels.
        ffOrtho(0, l->width, l->height, 0, 1, 100);
        ffSelectMatrix(FFMatrix::None);
        brush->ops->beginStroke(brush);
    }
    void TearDown() override {
        // The pointer is still null when SetUp skipped or failed early. The brush goes first,
        // before the base class tears down what it was created in.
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
    // With 8 pixel cells, x = 2 falls in column 0 and x = 60 in column 7 (60 / 8 = 7.5), while y =
    // 4 stays in row 0. The second segment ends at x = 61, still column 7, and adds no pair.
    const std::vector<int> expected = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0};
    EXPECT_EQ(cells(), expected);
    // The last segment drew nothing, and a negative third entry in its rectangle reports that to
    // the caller.
    EXPECT_LT(rect[2], 0);
    const std::vector<uint8_t> px = pixelsOf(1);
    const uint8_t* p = at(px, kWidth, 20, 4);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(at(px, kWidth, 20, 12)[3], 0) << "the next row of cells is untouched";
}

// The slider runs linearly between the preset's two width factors, and the result multiplies the
// width of 8 given in SetUp: 8 * 2.5 = 20 at position 1 and 8 * 0.4 = 3.2 at position 0.
TEST_F(PixelatorTest, WidthSliderScalesThePresetWidthAndEndsAtZero) {
    RendererState& s = rendererState();
    s.preset.layerMinBrushWidth = 0.4f;
    s.preset.layerMaxBrushWidth = 2.5f;
    pixelatorSetWidthFromSlider(brush, 1);
    EXPECT_FLOAT_EQ(pixelatorWidth(brush), 20);
    pixelatorSetWidthFromSlider(brush, 0);
    EXPECT_FLOAT_EQ(pixelatorWidth(brush), 3.2f);
    // A slider range down to 0: the cell never shrinks below a pixel, and the walk ends.
    s.preset.layerMinBrushWidth = 0;
    pixelatorSetWidthFromSlider(brush, 0);
    EXPECT_EQ(pixelatorWidth(brush), 0);
    brush->ops->drawSegment(brush, 0.5f, 0.5f, 6.5f, 0.5f, 1, rect);
    std::set<std::pair<int, int>> unique;
    for (size_t i = 0; i < cells().size(); i += 2) unique.insert({cells()[i], cells()[i + 1]});
    // Each cell takes two entries in the list, so the set is half as long as the list exactly when
    // no cell was drawn twice.
    EXPECT_EQ(unique.size(), cells().size() / 2);
    EXPECT_EQ(cells().size() / 2, 6u);
}

}  // namespace

namespace {

using namespace brushkindtest;

// Smudges from the red half into the blue half, with the edge at x = 32, then undoes the stroke
// and expects the original pixels back.
TEST_F(BrushKindTest, SmudgeCarriesPaintAcrossAnEdgeInTheLayerItself) {
    initWithLayers(kWidth, kHeight, 2);
    Image halves(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) halves.set(x, y, x < 32 ? 255 : 0, 0, x < 32 ? 0 : 255, 255);
    put(1, halves);
    rendererSetCurrentLayerIndex(1);
    loadPreset("smudge.01.xml",
               "<Preset layerWet=\"false\"><Smudge id=\"s\" width=\"8\" flow=\"0.1\" rate=\"0.9\" opacity=\"1\"/></Preset>");
    stroke(line(20, 44, 24));
    const std::vector<uint8_t> after = pixelsOf(1);
    // x = 36 is 4 pixels beyond the edge, where the layer had no red at all before, so the red
    // found here was carried by the brush.
    EXPECT_GT(at(after, kWidth, 36, 24)[0], 100) << "red pushed into the blue half";
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(std::memcmp(at(after, kWidth, x, y), halves.at(x, y), 4), 0);
    rendererUndo();
    frame();
    // The whole image is compared, so the undo has to restore every pixel the smudge changed and
    // not just bring the colour close.
    EXPECT_EQ(pixelsOf(1), halves.px);
}

TEST_F(BrushKindTest, SmudgeAnswersTheWidthSliderPositionOfItsRate) {
    initWithLayers(kWidth, kHeight, 2);
    struct Case {
        const char* rate;
        // The expected positions fit (rate - 0.05) / 0.85, limited to 0..1: 0.3 gives 0.25 / 0.85,
        // about 0.294, and 0.9 gives 1. Rates 1 and 0 fall outside that range and end at 1 and 0.
        double slider;
    } cases[] = {{"0.3", 0.25 / 0.85}, {"0.9", 1.0}, {"1", 1.0}, {"0", 0.0}};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::filesystem::path p = dir_.path() / ("smudge.0" + std::to_string(++i) + ".xml");
        enginetest::writeFile(p, std::string("<Preset><Smudge rate=\"") + c.rate + "\"/></Preset>");
        // A new listener for each case keeps the count of answers at one per load.
        auto l = core::make<RecordingListener>();
        l->respondTo("onPresetLoaded:");
        rendererLoadPreset(std::make_shared<const std::string>(p.string()), l);
        frame();
        ASSERT_EQ(l->arguments.size(), 1u);
        // The slider position is the fourth element of the array that the loaded callback
        // receives.
        const core::Value answer = l->arguments[0].arrayValue()[3];
        EXPECT_NEAR(answer.realValue(), c.slider, 1e-5);
    }
}

}  // namespace

namespace {

using namespace brushkindtest;

// Only the left 32 columns hold paint, in alternating colours. The stroke crosses both halves, so
// it meets cells with something to average as well as empty ones.
TEST_F(BrushKindTest, PixelatorTakesEachCellsAverageAndLeavesEmptyCellsTransparent) {
    initWithLayers(kWidth, kHeight, 2);
    Image half(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < 32; ++x) half.set(x, y, (x % 2) ? 40 : 80, (x % 2) ? 200 : 100, (x % 2) ? 220 : 20, 255);
    put(1, half);
    rendererSetCurrentLayerIndex(1);
    loadPreset("pixelator.01.xml", "<Preset layerWet=\"false\"><Pixelator width=\"8\" color.a=\"1\" "
                                   "shader=\"colorShader\" autocolor=\"main\"/></Preset>");
    // The width factor runs from 0.2 to 5, so the position is 0.8 / 4.8, about 0.167. That keeps
    // the cells at 8 pixels, and the stroke at y = 20 then covers row 2, which is y 16 to 23.
    rendererSetBrushWidth(0, (1 - 0.2f) / (5 - 0.2f));  // a factor of 1 on the preset's width
    stroke(line(4, 60, 20));
    const std::vector<uint8_t> after = pixelsOf(1);
    // A painted cell became one flat square of its average, channel by channel (80 and 40
    // alternate: 60; 100 and 200: 150; 20 and 220: 120).
    for (int y = 16; y < 24; ++y)
        for (int x = 8; x < 16; ++x) {
            const uint8_t* p = at(after, kWidth, x, y);
            ASSERT_NEAR(p[0], 60, 1) << x << ", " << y;
            ASSERT_NEAR(p[1], 150, 1) << x << ", " << y;
            ASSERT_NEAR(p[2], 120, 1) << x << ", " << y;
            ASSERT_EQ(p[3], 255);
        }
    for (int y = 0; y < kHeight; ++y)
        for (int x = 32; x < kWidth; ++x) ASSERT_EQ(at(after, kWidth, x, y)[3], 0) << x << ", " << y;
}

}  // namespace

namespace {

using namespace brushkindtest;

// Asks the brush which alpha mode a stroke would use for a given mode, wetness and tap flag. A tap
// on a dry stroke layer lowers 3 to 1, and 1 and 2 to 0; in the wet cases, and for strokes that
// are not taps, the mode stays as set.
TEST_F(BrushKindTest, DualTapAlphaModes) {
    initWithLayers(kWidth, kHeight, 2);
    BrushObject* dual = dualBrushCreate();
    ASSERT_NE(dual, nullptr);
    RenderLayer* sl = rendererState().layerSet.strokeLayer;
    struct Case {
        int mode, wet, tap, expected;
    } cases[] = {
        {3, 0, 1, 1}, {3, 1, 1, 3}, {1, 0, 1, 0}, {2, 0, 1, 0}, {2, 0, 0, 2}, {4, 1, 1, 4}, {1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " wet " << c.wet << " tap " << c.tap);
        dualSetAlphaMode(dual, c.mode);
        sl->wet = uint8_t(c.wet);
        EXPECT_EQ(dual->ops->strokeAlphaMode(dual, c.tap), c.expected);
        // The active brush follows the mode that was set, not the lowered one: mode 2 with a dry
        // tap answers 0, yet the second brush is still active.
        EXPECT_EQ(dualActiveBrush(dual), c.mode < 2 ? dualBrush0(dual) : dualBrush1(dual));
    }
    // The stroke layer belongs to the renderer's shared state, so the wet flag changed by the
    // cases is put back.
    sl->wet = 0;
    dualBrushFree(dual);
}

// A dual stroke normally turns the shape brush white and gives it the alpha pass's factors. With
// another blend equation than addition, beginStroke must leave both its colour and its factors
// alone.
TEST_F(BrushKindTest, DualLeavesAShapeBrushThatDoesNotAddAlone) {
    initWithLayers(kWidth, kHeight, 2);
    BrushObject* dual = dualBrushCreate();
    Brush* b0 = brushCast(dualBrush0(dual));
    b0->blendFunc = 0x8008;  // GL_MAX
    // Any value other than white would do: it makes an overwritten colour visible.
    b0->color[0] = 0.3f;
    dual->ops->beginStroke(dual);
    EXPECT_FLOAT_EQ(b0->color[0], 0.3f);
    EXPECT_EQ(b0->blendDstFactor, GLenum(GL_ONE_MINUS_SRC_ALPHA));
    dual->ops->endStroke(dual);
    dualBrushFree(dual);
}

TEST_F(BrushKindTest, AlphaBrushTintIsNoisyUnlessToldOtherwise) {
    initWithLayers(kWidth, kHeight, 2);
    BrushObject* a = alphaBrushCreate();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(alphaBrushNoisy(a), 1);
    std::set<float> shades;
    float tint[4];
    for (int i = 0; i < 60; ++i) {
        alphaBrushPickTint(a, tint);
        shades.insert(tint[0]);
        EXPECT_EQ(tint[3], 1);
    }
    // The set is compared for equality, so each of the three shades must turn up and no fourth one
    // may. If they are equally likely, 60 picks miss one of them with a chance of roughly 1 in 10
    // billion.
    EXPECT_EQ(shades, (std::set<float>{0.85f, 1.0f, 1.15f}));
    alphaBrushSetNoisy(a, 0);
    for (int i = 0; i < 10; ++i) {
        alphaBrushPickTint(a, tint);
        EXPECT_EQ(tint[0], 1);
    }
    alphaBrushFree(a);
}

// Follows the eraser's inner brush through three states: as loaded from the preset, while the
// stroke layer is wet, and after drying.
TEST_F(BrushKindTest, EraserWipesWetPaintWithWhiteAndRestoresItsColourOnceDry) {
    initWithLayers(kWidth, kHeight, 2);
    rendererSetCurrentLayerIndex(1);
    loadPreset("eraser.03.xml", std::string("<Preset layerWet=\"true\"><Eraser/><Brush brushWidth=\"8\" color.r=\"0.2\" "
                                            "color.a=\"1\" flow=\"0.05\" brushName=\"brushDab:0\" "
                                            "shader=\"coloredPremultipliedAlphaOnlyShader\"/></Preset>"));
    Brush* inner = brushCast(eraserInnerBrush(rendererState().objects.brush));
    ASSERT_NE(inner, nullptr);
    // The factors are saved before any stroke has run, because wet strokes replace them and the
    // end of the test needs the originals.
    const GLenum source = inner->blendSrcFactor, destination = inner->blendDstFactor;
    rendererSetColor(0.1f, 0.4f, 0.7f);  // the host's colour reaches every touch-began
    stroke(line(10, 54, 24));
    ASSERT_TRUE(rendererNeedsDrying());
    // The wipe holds for every stroke while the paint stays wet, not only the first one.
    for (float y : {30.0f, 36.0f, 42.0f}) {
        SCOPED_TRACE(y);
        stroke(line(10, 54, y));
        ASSERT_TRUE(rendererNeedsDrying());
        EXPECT_EQ(inner->blendSrcFactor, GLenum(GL_ZERO));
        // With a white source these factors leave 0 * source + (1 - 1) * destination = 0, so a
        // full dab removes the wet paint completely.
        EXPECT_EQ(inner->blendDstFactor, GLenum(GL_ONE_MINUS_SRC_COLOR));
        EXPECT_EQ(inner->color[0], 1);
        EXPECT_EQ(inner->color[1], 1);
        EXPECT_EQ(inner->color[2], 1);
        EXPECT_EQ(inner->tapColor[2], 1);
    }
    rendererDry();
    frame();
    // A further stroke comes before the checks, so what they verify is the brush's state after
    // painting on the dried layer.
    stroke(line(10, 54, 48));
    EXPECT_EQ(inner->blendSrcFactor, source);
    EXPECT_EQ(inner->blendDstFactor, destination);
    EXPECT_FLOAT_EQ(inner->color[0], 0.2f) << "the preset's own colour comes back, not the host's";
}

// The host's colour goes to a stamp brush, to the painting brush of a dual brush and to a
// pixelator; the eraser's and the alpha brush's inner brushes keep the preset's colour.
TEST_F(BrushKindTest, ApplyingTheBrushColourChangesOnlyTheKindsThatPaintIt) {
    initWithLayers(kWidth, kHeight, 2);
    rendererSetCurrentLayerIndex(1);
    const std::string dab = std::string("color.r=\"0.2\" color.g=\"0.3\" color.a=\"1\" ") + kDab;
    const std::string dual = "<Preset><Dual alphaMode=\"multiply\"/><Brush " + dab + "/><Brush " + dab + "/></Preset>";
    using Rgb = std::array<float, 3>;
    // The preset's blue is 0 because the dab text gives only red, green and alpha. The host colour
    // differs from both other colours in every channel, so a mix-up cannot pass.
    const Rgb host = {0.9f, 0.5f, 0.1f}, preset = {0.2f, 0.3f, 0}, white = {1, 1, 1};
    struct Case {
        const char* name;
        std::string xml;
        Rgb expected;
        std::function<float*(BrushObject*)> colour;
    };
    // Each case pairs a preset with a function that finds the colour to inspect, since the kinds
    // keep it in different places. The dual preset appears twice, once for each of its inner
    // brushes.
    const Case cases[] = {
        {"brush", "<Preset><Brush brushWidth=\"8\" " + dab + "/></Preset>", host,
         [](BrushObject* b) { return brushCast(b)->color; }},
        {"dual", dual, host, [](BrushObject* b) { return brushCast(dualBrush1(b))->color; }},
        {"dual shape: the white of its alpha pass", dual, white,
         [](BrushObject* b) { return brushCast(dualBrush0(b))->color; }},
        {"pixelator", "<Preset><Pixelator width=\"8\" color.r=\"0.2\" color.g=\"0.3\" color.a=\"1\" "
                      "shader=\"colorShader\"/></Preset>",
         host, [](BrushObject* b) { return pixelatorCast(b)->color; }},
        {"eraser", "<Preset><Eraser/><Brush " + dab + "/></Preset>", preset,
         [](BrushObject* b) { return brushCast(eraserInnerBrush(b))->color; }},
        {"alpha", "<Preset><AlphaBrush/><Brush " + dab + "/></Preset>", preset,
         [](BrushObject* b) { return brushCast(alphaBrushInnerBrush(b))->color; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The colour is reset before the load so that the previous case's host colour cannot carry
        // over and make this one pass.
        rendererSetColor(0, 0, 0);
        loadPreset("kind" + std::to_string(++n) + ".01.xml", c.xml);
        // The brush is read again after every load, so no pointer from an earlier preset is used.
        BrushObject* brush = rendererState().objects.brush;
        ASSERT_NE(brush, nullptr);
        rendererSetColor(host[0], host[1], host[2]);
        stroke(line(10, 54, 24));
        const float* after = c.colour(brush);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(after[k], c.expected[size_t(k)]) << k;
    }
}

}  // namespace
