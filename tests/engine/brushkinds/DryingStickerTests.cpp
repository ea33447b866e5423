// Drying with darkened edges and the sticker, through the renderer.
#include "BrushKindTest.h"

#include <cmath>
#include <functional>
#include <cstdlib>
#include <map>

#include "engine/brushes/stamp_brush.h"
#include "engine/drying.h"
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
    const std::vector<uint8_t> wet = layerPixels(s.layerSet.wetLayer);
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
    for (RenderLayer* l : {s.layerSet.strokeLayer, s.layerSet.wetLayer, s.layerSet.alphaLayer}) {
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
    const std::vector<uint8_t> layerBefore = pixelsOf(1), wetBefore = layerPixels(s.layerSet.wetLayer),
                               alphaBefore = layerPixels(s.layerSet.alphaLayer);
    dry();
    ASSERT_NE(pixelsOf(1), layerBefore);
    rendererUndo();
    frame();
    EXPECT_EQ(pixelsOf(1), layerBefore);
    EXPECT_EQ(layerPixels(s.layerSet.wetLayer), wetBefore);
    EXPECT_EQ(layerPixels(s.layerSet.alphaLayer), alphaBefore);
}

TEST_F(DryingTest, NothingPendingDoesNothing) {
    loadPreset("watercolor.01.xml", preset("0"));
    EXPECT_FALSE(rendererNeedsDrying());
    EXPECT_FALSE(rendererDry());
    frame();
    EXPECT_EQ(pixelsOf(1), background.px);
    EXPECT_FALSE(rendererCanUndo());
}

// ---- A current layer shown below full opacity -------------------------------------------
// The layer's opacity is how it is shown; committing or drying paint into it must not fade
// its pixels by that opacity, and wet paint waiting over it is shown at that opacity too.

TEST_F(DryingTest, DryingIntoAHalfOpaqueLayerKeepsItsPixels) {
    layer(1)->opacity = 0.5f;
    paintWet("watercolor.01.xml", "0");
    const std::vector<uint8_t> wet = layerPixels(rendererState().layerSet.wetLayer);
    const uint8_t* w = at(wet, kWidth, 32, 24);
    ASSERT_GT(w[3], 0);
    dry();
    EXPECT_FLOAT_EQ(layer(1)->opacity, 0.5f) << "the opacity comes back after drying";
    const std::vector<uint8_t> after = pixelsOf(1);
    for (int y = 0; y < kHeight; ++y) {
        if (std::abs(y - 24) <= 13) continue;
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(std::memcmp(at(after, kWidth, x, y), background.at(x, y), 4), 0) << x << ", " << y;
    }
    const uint8_t* c = at(after, kWidth, 32, 24);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], w[k] + kGrey * (255 - w[3]) / 255, 2) << k;
    EXPECT_EQ(c[3], 255);
}

TEST_F(DryingTest, WetPaintOverAHalfOpaqueLayerIsShownAtItsOpacity) {
    const float opacity = 0.5f;
    layer(1)->opacity = opacity;
    frame();
    const std::vector<uint8_t> before = screen();
    paintWet("watercolor.01.xml", "0");
    frame();
    const std::vector<uint8_t> shown = screen();
    const std::vector<uint8_t> wet = layerPixels(rendererState().layerSet.wetLayer);
    const int sw = kWidth;
    ASSERT_EQ(before.size(), size_t(kWidth) * kHeight * 4) << "the view shows the canvas one to one";
    const uint8_t* w = at(wet, kWidth, 32, 24);
    const uint8_t* b = at(before, sw, 32, 24);
    const uint8_t* p = at(shown, sw, 32, 24);
    ASSERT_GT(w[3], 100);
    for (int k = 0; k < 3; ++k) {
        const float expected = w[k] * opacity + b[k] * (1 - w[3] / 255.0f * opacity);
        EXPECT_NEAR(p[k], expected, 3) << k;
    }
}

TEST_F(BrushKindTest, CommittingIntoAHalfOpaqueLayerKeepsItsPixels) {
    initWithLayers(kWidth, kHeight, 2);
    Image grey(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) grey.set(x, y, 200, 200, 200, 255);
    put(1, grey);
    layer(1)->opacity = 0.5f;
    rendererSetCurrentLayerIndex(1);
    loadPreset("pen.01.xml", std::string("<Preset layerWet=\"false\"><Brush brushWidth=\"8\" color.a=\"1\" "
                                         "flow=\"0.05\" brushName=\"brushDab:0\" "
                                         "shader=\"coloredPremultipliedAlphaOnlyShader\"/></Preset>"));
    rendererSetColor(1, 0, 0);
    stroke(line(10, 54, 24));
    EXPECT_FLOAT_EQ(layer(1)->opacity, 0.5f);
    const std::vector<uint8_t> after = pixelsOf(1);
    const uint8_t* c = at(after, kWidth, 32, 24);
    EXPECT_EQ(c[0], 255);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(c[3], 255);
    // Beside the stroke, inside the rectangle the commit redraws, the layer is as it was.
    for (int y = 14; y < 34; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (std::abs(y - 24) > 5) {
                ASSERT_EQ(std::memcmp(at(after, kWidth, x, y), grey.at(x, y), 4), 0) << x << ", " << y;
            }
}

// ---- The shipped watercolour's drying: blur, edge noise and a second band ----------------

class WatercolourDryingTest : public DryingTest {
protected:
    // The shipped watercolour's darkening (multiply, two widenings, blur 1, edge noise 0.4,
    // opacity 0.6), with one setting changed at a time.
    std::vector<uint8_t> dried(const std::string& change) {
        const char* dab = "flow=\"0.05\" brushName=\"brushDab:0\" shader=\"coloredPremultipliedAlphaOnlyShader\"";
        std::map<std::string, std::string> a = {
            {"layerDarkenEdgesMode", "multiply"}, {"layerDarkenEdgesSize", "2"},
            {"layerDarkenEdgesBlurSize", "1"},    {"layerDarkenEdgesNoise", "0.4"},
            {"layerDarkenEdgesNoiseFile", "grains/edge-noise.png"}, {"layerDarkenEdgesOpacity", "0.6"},
        };
        for (size_t at = 0; at < change.size();) {  // "key=value;key=value"
            const size_t end = std::min(change.find(';', at), change.size());
            const std::string kv = change.substr(at, end - at);
            const size_t eq = kv.find('=');
            a[kv.substr(0, eq)] = kv.substr(eq + 1);
            at = end + 1;
        }
        std::string xml = "<Preset layerWet=\"true\"";
        for (const auto& [k, v] : a) xml += " " + k + "=\"" + v + "\"";
        xml += std::string("><Dual alphaMode=\"multiply\"/><Brush brushWidth=\"16\" color.a=\"1\" ") + dab +
               "/><Brush brushWidth=\"16\" color.a=\"0.6\" " + dab + "/></Preset>";
        put(1, background);
        loadPreset("watercolor" + std::to_string(++loads_) + ".01.xml", xml);
        rendererSetColor(0.2f, 0.4f, 0.8f);
        std::srand(11);  // the noise tile's place
        stroke(line(8, 56, 24));
        EXPECT_TRUE(rendererNeedsDrying());
        dry();
        return pixelsOf(1);
    }
    // The darkest pixel of the column through x = 32 (the rim).
    int darkest(const std::vector<uint8_t>& px) {
        int d = 1000;
        for (int y = 0; y < kHeight; ++y) d = std::min(d, luminance(at(px, kWidth, 32, y)));
        return d;
    }
    int loads_ = 0;
};

TEST_F(WatercolourDryingTest, BlurNoiseAndTheSecondBandEachShowInTheRim) {
    const std::vector<uint8_t> shipped = dried("");
    // Blur: a blur size under 0.5 runs no blur pass.
    const std::vector<uint8_t> sharp = dried("layerDarkenEdgesBlurSize=0.4");
    EXPECT_GT(layertest::maxDifference(shipped, sharp), 6) << "the blur softens the band";
    // Noise: the same stroke with the noise strength at 0 has an even rim.
    const std::vector<uint8_t> even = dried("layerDarkenEdgesNoise=0");
    EXPECT_GT(layertest::maxDifference(shipped, even), 6) << "the edge noise modulates the band";
    // A second band on top of the first darkens the rim further.
    const std::vector<uint8_t> two = dried("layerNeedsDarkenEdges1=true");
    EXPECT_GT(layertest::maxDifference(two, shipped), 6);
    EXPECT_LT(darkest(two), darkest(shipped) - 6);
    // The second band has its own settings: at opacity 0 it adds nothing.
    const std::vector<uint8_t> none = dried("layerNeedsDarkenEdges1=true;layerDarkenEdgesOpacity1=0");
    EXPECT_LE(layertest::maxDifference(none, shipped), 1);
}

// Without a grain to bake, the wet paint drawn into itself is its own pixels: drying skips
// that pass, and gives the pixels it gives with the pass.
TEST_F(WatercolourDryingTest, SkippingTheBakeWithoutGrainChangesNoPixel) {
    const std::vector<uint8_t> skipped = dried("");
    const RenderLayer* wet = rendererState().layerSet.wetLayer;
    ASSERT_NE(wet, nullptr);
    EXPECT_EQ(wet->underLayer, nullptr);
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(renderLayerGrainActive(wet, slot), 0);
    dryingSetSkipUnchangedBake(false);
    const std::vector<uint8_t> baked = dried("");
    dryingSetSkipUnchangedBake(true);
    EXPECT_EQ(layertest::maxDifference(skipped, baked), 0);
    EXPECT_NE(layertest::maxDifference(skipped, background.px), 0) << "the drying painted";
}

// Drying draws its passes only around the wet paint (grown by what the edge widening and the
// blur reach): a short stroke in the middle and one at the corner dry, undo and redo to the
// same pixels as when every pass covers the canvas. The stroke's shape is wider than its
// paint, so the edges the blur carries into the paint start outside it.
class BoundedDryingTest : public BrushKindTest {
protected:
    static constexpr int kW = 200, kH = 150;
    void SetUp() override {
        BrushKindTest::SetUp();
        if (IsSkipped()) return;
        resize(kW, kH);
    }
    // A drawing of w x h pixels for the strokes that follow.
    void resize(int w, int h) {
        w_ = w;
        h_ = h;
        initWithLayers(w, h, 2);
        background = layertest::pattern(w, h, 5, 0, 0, w, h);
        rendererSetCurrentLayerIndex(1);
    }
    struct State {
        std::vector<uint8_t> layer, wet, alpha, stroke;
    };
    State state() {
        RendererState& s = rendererState();
        return {pixelsOf(1), layerPixels(s.layerSet.wetLayer), layerPixels(s.layerSet.alphaLayer), layerPixels(s.layerSet.strokeLayer)};
    }
    void expectSame(const State& a, const State& b, const std::string& what) {
        EXPECT_EQ(layertest::maxDifference(a.layer, b.layer), 0) << what << ": the layer";
        EXPECT_EQ(layertest::maxDifference(a.wet, b.wet), 0) << what << ": the wet paint";
        EXPECT_EQ(layertest::maxDifference(a.alpha, b.alpha), 0) << what << ": the alpha layer";
        EXPECT_EQ(layertest::maxDifference(a.stroke, b.stroke), 0) << what << ": the stroke layer";
    }
    // Dried, undone and redone.
    // A wet dual preset: the first band's size and blur, the second band's, and the widths of
    // the shape and the paint brush.
    static std::string preset(int size0, int blur0, int size1, int blur1, int shapeWidth, int paintWidth) {
        const char* dab = "flow=\"0.05\" brushName=\"brushDab:0\" shader=\"coloredPremultipliedAlphaOnlyShader\"";
        auto n = [](int v) { return "\"" + std::to_string(v) + "\""; };
        return "<Preset layerWet=\"true\" layerDarkenEdgesMode=\"multiply\" layerDarkenEdgesSize=" + n(size0) +
               " layerDarkenEdgesBlurSize=" + n(blur0) +
               " layerDarkenEdgesNoise=\"0.4\" layerDarkenEdgesNoiseFile=\"grains/edge-noise.png\" "
               "layerDarkenEdgesOpacity=\"0.6\" layerNeedsDarkenEdges1=\"true\" layerDarkenEdgesSize1=" + n(size1) +
               " layerDarkenEdgesBlurSize1=" + n(blur1) +
               " layerDarkenEdgesMode1=\"normal\"><Dual alphaMode=\"multiply\"/><Brush brushWidth=" + n(shapeWidth) +
               " color.a=\"1\" " + dab + "/><Brush brushWidth=" + n(paintWidth) + " color.a=\"0.6\" " + dab +
               "/></Preset>";
    }
    std::vector<State> dryStroke(const std::vector<std::pair<float, float>>& points, bool bounded, int passRect[4],
                                 const std::function<void()>& beforeDrying = {},
                                 const std::string& xml = preset(2, 2, 4, 1, 24, 10)) {
        // A fresh drawing each time: the alpha layer keeps a copy from stroke to stroke.
        rendererReset();
        initWithLayers(w_, h_, 2);
        rendererSetCurrentLayerIndex(1);
        put(1, background);
        loadPreset("bounded" + std::to_string(++loads_) + ".01.xml", xml);
        rendererSetColor(0.7f, 0.3f, 0.2f);
        std::srand(5);
        stroke(points);
        EXPECT_TRUE(rendererNeedsDrying());
        dryingSetBounded(bounded);
        if (beforeDrying) beforeDrying();
        EXPECT_TRUE(rendererDry());
        frame();
        dryingSetBounded(true);
        dryingLastPassRect(passRect);
        std::vector<State> states{state()};
        rendererUndo();
        frame();
        states.push_back(state());
        rendererRedo();
        frame();
        states.push_back(state());
        rendererClearUndoStack();
        frame();
        return states;
    }
    layertest::Image background;
    int loads_ = 0;
    int w_ = kW, h_ = kH;
};

TEST_F(BoundedDryingTest, PassesAroundTheWetPaintGiveThePixelsOfPassesOverEverything) {
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> points;
    };
    const Case cases[] = {
        {"a short stroke in the middle", line(80, 110, 70)},
        {"a stroke into the corner", {{170, 120}, {185, 135}, {199, 149}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int everything[4], around[4];
        const std::vector<State> full = dryStroke(c.points, false, everything);
        const std::vector<State> bounded = dryStroke(c.points, true, around);
        EXPECT_EQ(everything[2] * everything[3], kW * kH);
        EXPECT_LT(around[2] * around[3], kW * kH / 2) << "the passes cover the wet paint's surroundings only";
        ASSERT_EQ(full.size(), bounded.size());
        expectSame(full[0], bounded[0], "dried");
        expectSame(full[1], bounded[1], "undone");
        expectSame(full[2], bounded[2], "redone");
        EXPECT_NE(layertest::maxDifference(full[0].layer, background.px), 0) << "the drying painted";
        EXPECT_EQ(layertest::maxDifference(full[1].layer, background.px), 0) << "the undo restores the layer";
    }
}

// A stroke across the drawing, along three sides of a Z, has a bounding rectangle of the whole
// drawing: the passes cover the cells around its paint only, and give the same pixels.
TEST_F(BoundedDryingTest, PassesOverTheCellsAroundAStrokeAcrossTheDrawingGiveTheSamePixels) {
    constexpr int kBigW = 512, kBigH = 384;
    resize(kBigW, kBigH);
    std::vector<std::pair<float, float>> z;
    for (const auto& [from, to] : {std::pair{std::pair{10.0f, 12.0f}, std::pair{500.0f, 12.0f}},
                                   {{500.0f, 12.0f}, {10.0f, 370.0f}},
                                   {{10.0f, 370.0f}, {500.0f, 370.0f}}})
        for (int i = 0; i < 24; ++i) {
            const float t = float(i) / 24;
            z.emplace_back(from.first + (to.first - from.first) * t, from.second + (to.second - from.second) * t);
        }
    z.push_back({500, 370});
    int everything[4], around[4];
    const std::vector<State> full = dryStroke(z, false, everything);
    const int64_t fullArea = dryingLastPassArea();
    const std::vector<State> bounded = dryStroke(z, true, around);
    const int64_t area = dryingLastPassArea();
    EXPECT_EQ(fullArea, int64_t(kBigW) * kBigH);
    EXPECT_GT(int64_t(around[2]) * around[3], int64_t(kBigW) * kBigH * 9 / 10) << "the stroke spans the drawing";
    EXPECT_LT(area, int64_t(kBigW) * kBigH * 3 / 4) << "the passes leave out the cells far from the paint";
    ASSERT_EQ(full.size(), bounded.size());
    expectSame(full[0], bounded[0], "dried");
    expectSame(full[1], bounded[1], "undone");
    expectSame(full[2], bounded[2], "redone");
    EXPECT_NE(layertest::maxDifference(full[0].layer, background.px), 0) << "the drying painted";
}

// Wide bands and a shape brush far wider than its paint carry edges from far outside the
// paint into it: paint ending at every place of the cell grid (in steps of a few pixels, along
// both axes) dries, undoes and redoes to the pixels of passes over everything.
TEST_F(BoundedDryingTest, WideBandsAtEveryPlaceOfTheCellGridGiveThePixelsOfPassesOverEverything) {
    const std::string wide = preset(6, 5, 3, 8, 32, 8);
    for (int offset = 0; offset < 32; offset += 4) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        const float o = float(offset);
        const std::vector<std::pair<float, float>> points = {{40 + o, 50 + o}, {70 + o, 52 + o}, {100 + o, 50 + o}};
        int everything[4], around[4];
        const std::vector<State> full = dryStroke(points, false, everything, {}, wide);
        const std::vector<State> bounded = dryStroke(points, true, around, {}, wide);
        EXPECT_LT(around[2] * around[3], kW * kH) << "the passes leave part of the drawing out";
        ASSERT_EQ(full.size(), bounded.size());
        expectSame(full[0], bounded[0], "dried");
        expectSame(full[1], bounded[1], "undone");
        expectSame(full[2], bounded[2], "redone");
    }
}

// The passes draw in textures kept from one drying to the next: what an earlier drying left
// in them (here a pattern in each, where fresh textures hold zeros) changes no pixel of the
// drying, its undo or its redo, and the textures stay kept for the next.
TEST_F(BoundedDryingTest, WhatEarlierDryingsLeftInThePassTexturesChangesNoPixel) {
    const auto points = line(80, 110, 70);
    int rect[4];
    const std::vector<State> fresh = dryStroke(points, true, rect);
    for (const char* name : kDryingPassTextures) EXPECT_EQ(textureReferenceCount(name), 1) << name << " is kept";
    int seed = 20;
    const std::vector<State> stale = dryStroke(points, true, rect, [&] {
        for (const char* name : kDryingPassTextures) {
            RenderLayer* l = renderLayerCreateOverKept(name, kW, kH);
            ASSERT_NE(l, nullptr);
            renderLayerWritePixels(l, layertest::pattern(kW, kH, ++seed, 0, 0, kW, kH).bottomFirst().data());
            renderLayerFree(l);
        }
    });
    ASSERT_EQ(fresh.size(), stale.size());
    expectSame(fresh[0], stale[0], "dried");
    expectSame(fresh[1], stale[1], "undone");
    expectSame(fresh[2], stale[2], "redone");
    EXPECT_NE(layertest::maxDifference(fresh[0].layer, background.px), 0) << "the drying painted";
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
    struct Move {
        int dx, dy;
    };
    for (const Move m : {Move{5, 0}, Move{0, 5}, Move{-3, 4}}) {
        SCOPED_TRACE(std::to_string(m.dx) + ", " + std::to_string(m.dy));
        lift();
        drag(25, 19, 25.0f + float(m.dx), 19.0f + float(m.dy));
        ASSERT_TRUE(rendererHasSticker());
        EXPECT_FALSE(stickerInfo().untouched);
        drop();
        Image expected(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int tx = x + m.dx, ty = y + m.dy;
                if (tx >= 0 && ty >= 0 && tx < kWidth && ty < kHeight) std::memcpy(expected.at(tx, ty), square.at(x, y), 4);
            }
        EXPECT_EQ(layertest::maxDifference(pixelsOf(1), expected.px), 0);
        // One undo step: back to the layer before the lift.
        rendererUndo();
        frame();
        EXPECT_EQ(pixelsOf(1), square.px);
    }
}

// A step made while the sticker floats (an opacity change does not drop it) is newer than
// the lift: an untouched drop draws the sticker back and keeps that step.
TEST_F(StickerTest, UntouchedDropAfterANewerStepKeepsThatStep) {
    lift();
    rendererSetLayerOpacity(1, 1, 0.5f);
    frame();
    ASSERT_TRUE(rendererHasSticker());
    drop();
    EXPECT_FALSE(rendererHasSticker());
    EXPECT_EQ(pixelsOf(1), square.px);
    EXPECT_FLOAT_EQ(layer(1)->opacity, 0.5f);
    rendererUndo();
    frame();
    EXPECT_FLOAT_EQ(layer(1)->opacity, 1.0f) << "the newer step is undone first";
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
