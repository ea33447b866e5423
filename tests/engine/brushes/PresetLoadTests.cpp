// Preset loading through the renderer's queue, and the lint of every preset the app asks for.
#include <gtest/gtest.h>
#include <expat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "../renderer/RendererFixture.h"
#include "../support/engine_test_env.h"
#include "engine/brushes/animators.h"
#include "engine/brushes/brush_input.h"
#include "engine/brushes/brush_kinds.h"
#include "engine/brushes/load_preset.h"
#include "engine/brushes/preset_loader.h"
#include "engine/brushes/smudge_brush.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/brushes/wet_paint_buffer.h"
#include "engine/gl_utils.h"
#include "engine/host_shim.h"
#include "engine/image_descriptor.h"
#include "engine/stroke_filter.h"
#include "engine/png_codec.h"
#include "engine/shaders.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"

namespace {

// Writes presets into a temporary folder and loads them as the app would, by a queued request that
// the next frame carries out. The file names matter, since the loader compares paths and tells
// tools apart by name.
class PresetLoadTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // A skip in the base SetUp only leaves that function, so it has to be checked here before
        // init touches the renderer.
        if (IsSkipped()) return;
        // A fixed seed keeps the brushes' random variation the same from run to run.
        brushSetRandomSeed(3);
        init();
    }
    void TearDown() override {
        RendererTest::TearDown();
        brushKindStandInForTest(BrushKind::Alpha, nullptr);
    }
    std::string write(const std::string& name, const std::string& xml) {
        const std::filesystem::path p = dir_.path() / name;
        enginetest::writeFile(p, xml);
        return p.string();
    }
    // Loads through the queue and the frame; returns the listener's six values.
    std::vector<core::Value> load(const std::string& path) {
        // The answer holds, in order: whether a preset was loaded, brush alpha, layer opacity, the
        // width slider's position, the compositing mode, and whether pending wet paint was applied
        // first.
        auto listener = core::make<RecordingListener>();
        listener->respondTo("onPresetLoaded:");
        rendererLoadPreset(std::make_shared<const std::string>(path), listener);
        rendererDrawFrame();
        EXPECT_EQ(listener->arguments.size(), 1u) << path;
        // ASSERT can't be used in a function that returns a value, so a missing answer comes back
        // as an empty list and callers check for six entries.
        if (listener->arguments.empty()) return {};
        return listener->arguments[0].arrayValue();
    }
    enginetest::TempDir dir_;
};

// Written under several names by the tests below, so that only the path differs between loads. Its
// multiply mode is answered as 1 and its opacity is 0.5.
const char* kWet = "<Preset layerWet=\"true\" layerCompositingMode=\"multiply\" layerOpacity=\"0.5\">"
                   "<Brush brushWidth=\"4\" shader=\"coloredPremultipliedAlphaOnlyShader\"/></Preset>";

TEST_F(PresetLoadTest, SamePathAnswersFalseAndKeepsEverything) {
    const std::string path = write("pen.01.xml", kWet);
    auto first = load(path);
    ASSERT_EQ(first.size(), 6u);
    EXPECT_TRUE(first[0].boolValue());
    EXPECT_EQ(first[4].integerValue(), 1);
    BrushObject* brush = rendererState().objects.brush;
    ASSERT_NE(brush, nullptr);
    auto second = load(path);
    ASSERT_EQ(second.size(), 6u);
    EXPECT_FALSE(second[0].boolValue());
    for (int i = 1; i < 6; ++i) EXPECT_EQ(second[size_t(i)].realValue(), 0) << i;
    // The same pointer shows that the brush was kept and not built again.
    EXPECT_EQ(rendererState().objects.brush, brush);
}

// A failed load still replaces the remembered path, while the brush of the last good preset stays
// installed.
TEST_F(PresetLoadTest, MalformedFileIsRememberedAndInstallsNothing) {
    const std::string good = write("good.xml", kWet);
    const std::string bad = write("bad.xml", "<Preset><Brush");
    load(good);
    BrushObject* brush = rendererState().objects.brush;
    core::LogCapture log;
    auto a = load(bad);
    ASSERT_EQ(a.size(), 6u);
    EXPECT_FALSE(a[0].boolValue());
    EXPECT_TRUE(log.contains("Preset XML loading failed."));
    EXPECT_EQ(rendererState().objects.brush, brush);
    EXPECT_EQ(rendererState().preset.lastPresetPath, bad);
    auto missing = load((dir_.path() / "missing.xml").string());
    EXPECT_FALSE(missing[0].boolValue());
}

TEST_F(PresetLoadTest, WetPaintSurvivesOnlyBetweenSizesOfOneTool) {
    // The first two names differ only in their size number and count as one tool; the third is
    // another tool. The contents are identical, so only the name can cause the difference.
    const std::string a1 = write("water.01.xml", kWet), a2 = write("water.02.xml", kWet);
    const std::string other = write("ink.01.xml", kWet);
    std::vector<RequestKind> dried;
    load(a1);
    recordRequestKinds(&dried, {RequestKind::ApplyStrokeToMainLayer, RequestKind::DarkenMainLayerEdges});
    // Marks the layer as painted without drawing a stroke. The flag is still set after the second
    // load, so the third one finds the same pending paint.
    rendererState().layerSet.strokeLayer->empty = 0;  // wet paint pending
    auto same = load(a2);
    EXPECT_FALSE(same[5].boolValue());
    EXPECT_TRUE(dried.empty());
    auto switched = load(other);
    EXPECT_TRUE(switched[5].boolValue());
    // One request, although two kinds are being recorded.
    EXPECT_EQ(dried.size(), 1u);
}

TEST_F(PresetLoadTest, AutomaticWetKeepsTheStrokeLayerSettings) {
    load(write("wet.xml", kWet));
    RendererState& s = rendererState();
    s.layerSet.strokeLayer->empty = 0;
    std::vector<RequestKind> dried;
    recordRequestKinds(&dried, {RequestKind::ApplyStrokeToMainLayer, RequestKind::DarkenMainLayerEdges});
    // With "auto" the wet settings already in force stay: blend mode 1 and opacity 0.5 from the
    // first preset, and edge size 1. The 0.9 and 7 given here must not reach the renderer.
    auto a = load(write("auto.xml", "<Preset layerWet=\"auto\" layerCompositingMode=\"screen\" layerOpacity=\"0.9\" "
                                    "layerDarkenEdgesSize=\"7\"><Brush/></Preset>"));
    EXPECT_TRUE(s.preset.automaticWet);
    EXPECT_EQ(s.strokeTarget.strokeBlendMode, 1);
    EXPECT_FLOAT_EQ(s.layerSet.strokeLayer->opacity, 0.5f);
    EXPECT_FLOAT_EQ(s.preset.darkenEdges[0].size, 1);
    EXPECT_EQ(a[4].integerValue(), 2);  // the preset's own mode is answered
    EXPECT_TRUE(a[5].boolValue());      // another tool: the pending paint was applied first
}

TEST_F(PresetLoadTest, AnswerTable) {
    // Row 1: opacity 0.6 is cut to the maximum of 0.5, and with the "layer" setting brush alpha
    // answers the same. Row 2: the width answer is where a scale of 1 lies in the range, (1 - 0.5)
    // / (2.5 - 0.5) = 0.25. Row 3: an alpha of 1.5 is cut to 1. Row 4: a Speed that names no
    // object gives no alpha, so the answer is 0.
    const struct {
        const char* xml;
        float brushAlpha, opacity, width;
    } cases[] = {
        {"<Preset alphaDynamicSetting=\"layer\" layerOpacity=\"0.6\" layerMinOpacity=\"0.1\" layerMaxOpacity=\"0.5\">"
         "<Brush/></Preset>",
         0.5f, 0.5f, 0.8f / 4.8f},
        {"<Preset layerMinBrushWidth=\"0.5\" layerMaxBrushWidth=\"2.5\"><Brush id=\"b\"/>"
         "<Speed object=\"b\" key=\"color.a\" toValue=\"0.5\"/></Preset>",
         0.5f, 1, 0.25f},
        {"<Preset alphaDynamicSetting=\"brush0\"><Brush id=\"b\"/><Speed object=\"b\" key=\"color.a\" toValue=\"1.5\"/>"
         "</Preset>",
         1, 1, 0.8f / 4.8f},
        {"<Preset><Brush/><Speed key=\"color.a\" toValue=\"0.5\"/></Preset>", 0, 1, 0.8f / 4.8f},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each case needs its own file name, because loading the same path twice answers false.
        auto a = load(write("answer" + std::to_string(i++) + ".xml", c.xml));
        ASSERT_EQ(a.size(), 6u);
        EXPECT_TRUE(a[0].boolValue()) << c.xml;
        EXPECT_NEAR(a[1].realValue(), c.brushAlpha, 1e-5) << c.xml;
        EXPECT_NEAR(a[2].realValue(), c.opacity, 1e-5) << c.xml;
        EXPECT_NEAR(a[3].realValue(), c.width, 1e-5) << c.xml;
    }
}

// An alpha brush wrapping one stamp brush, as its own file will make it.
struct FakeAlpha {
    // Must stay the first member: the functions below cast a pointer to it back to the whole
    // struct.
    BrushObject base;
    BrushOps ops;
    BrushObject* inner;
};
BrushObject* fakeAlphaCreate() {
    auto* a = new FakeAlpha;
    a->base.ops = &a->ops;
    // Owned by the wrapper and released in fakeAlphaFree, not by the loader.
    a->inner = brushCreate();
    return &a->base;
}
void fakeAlphaFree(BrushObject* o) {
    auto* a = reinterpret_cast<FakeAlpha*>(o);
    brushFree(a->inner);
    delete a;
}
BrushObject* fakeAlphaInner(BrushObject* o, int index) {
    // Null for any index but 0 tells the caller that there are no more inner brushes.
    return index == 0 ? reinterpret_cast<FakeAlpha*>(o)->inner : nullptr;
}
const PresetBrushKind kFakeAlpha{fakeAlphaCreate, fakeAlphaFree, nullptr, fakeAlphaInner, nullptr};

TEST_F(PresetLoadTest, AlphaBrushAnswersForItsInnerBrush) {
    brushKindStandInForTest(BrushKind::Alpha, &kFakeAlpha);
    // The Speed is bound to the Brush that follows the AlphaBrush, so the 0.5 can only be answered
    // by looking inside the wrapper.
    auto a = load(write("pattern.xml", "<Preset><AlphaBrush/><Brush id=\"inner\"/>"
                                       "<Speed object=\"inner\" key=\"color.a\" toValue=\"0.5\"/></Preset>"));
    EXPECT_EQ(rendererState().objects.brushKind, BrushKind::Alpha);
    EXPECT_NEAR(a[1].realValue(), 0.5, 1e-5);
}

TEST_F(PresetLoadTest, WetAlphaGatheringBrushKeepsACopyOfTheAlphaLayer) {
    brushKindStandInForTest(BrushKind::Alpha, &kFakeAlpha);
    RendererState& s = rendererState();
    // The size of this layer is read through the pointer below, so the test has to stop here if it
    // is null.
    ASSERT_NE(s.layerSet.alphaLayer, nullptr);
    load(write("alpha.01.xml", "<Preset layerWet=\"true\"><AlphaBrush/><Brush/></Preset>"));
    ASSERT_EQ(s.preset.namedLayers.size(), 1u);
    EXPECT_EQ(s.preset.namedLayers[0].first, "alphaLayer");
    EXPECT_EQ(s.preset.namedLayers[0].second->width, s.layerSet.alphaLayer->width);
    // Held to compare addresses after the next load: a fresh copy would have the same name and
    // size.
    RenderLayer* copy = s.preset.namedLayers[0].second;
    load(write("alpha.02.xml", "<Preset layerWet=\"true\"><AlphaBrush/><Brush/></Preset>"));
    ASSERT_EQ(s.preset.namedLayers.size(), 1u);
    EXPECT_EQ(s.preset.namedLayers[0].second, copy);  // kept, not taken again
    // A plain dry brush doesn't need the copy, so the list is emptied.
    load(write("dry.xml", "<Preset><Brush/></Preset>"));
    EXPECT_TRUE(s.preset.namedLayers.empty());
}

TEST_F(PresetLoadTest, WetBufferIsKeptOnlyForBrushesThatPickUpColour) {
    const float c[4] = {1, 0, 0, 1};
    // Two sizes of one wet tool: nothing is dried between them.
    load(write("mix.01.xml", "<Preset layerWet=\"true\"><Brush mixRateIn=\"0.3\"/></Preset>"));
    wetBufferDeposit(c, 10, 10, 8);
    load(write("mix.02.xml", "<Preset layerWet=\"true\"><Brush mixRateIn=\"0.5\"/></Preset>"));
    EXPECT_EQ(wetBufferIsClean(), 0);
    // Still the same tool, so it isn't a change of tool that clears the buffer but the missing
    // mixRateIn.
    load(write("mix.03.xml", "<Preset layerWet=\"true\"><Brush/></Preset>"));
    EXPECT_EQ(wetBufferIsClean(), 1);
}

TEST_F(PresetLoadTest, BindingsAndFiltersAreInstalled) {
    // The two filters have to end up inside the composite, and the two Speed elements are sorted
    // by key: brushWidth into the width bindings, color.a into the alpha bindings.
    load(write("bound.xml", "<Preset><CompositeFilter/><PT1/><Chaikin/><Brush id=\"b\" brushWidth=\"6\"/>"
                            "<CompositeAnimator/><Speed object=\"b\" key=\"brushWidth\" toValue=\"6\"/>"
                            "<Speed object=\"b\" key=\"color.a\" toValue=\"0.4\"/></Preset>"));
    const RendererState& s = rendererState();
    EXPECT_EQ(s.objects.strokeFilterFree, compositeFilterFree);
    ASSERT_EQ(s.preset.widthBindings.size(), 1u);
    ASSERT_EQ(s.preset.alphaBindings.size(), 1u);
    EXPECT_EQ(s.objects.brushKind, BrushKind::Brush);
    // The width slider reaches the brush through the bindings.
    rendererSetBrushWidth(0, (2 - s.preset.layerMinBrushWidth) / (s.preset.layerMaxBrushWidth - s.preset.layerMinBrushWidth));
    EXPECT_NEAR(brushWidth(s.objects.brush), 12, 1e-4);
}

// The whole engine (every installed piece), as the app runs it.
class EngineStrokeTest : public RendererTest {
protected:
    // The canvas is 96 x 64, which the pixel index in the paper test relies on, and layer 1 is
    // made current because strokeWith counts its pixels there.
    void SetUp() override {
        RendererTest::SetUp();
        if (IsSkipped()) return;
        brushSetRandomSeed(5);
        init(96, 64);
        rendererSetCurrentLayerIndex(1);
    }
    // Loads a shipped preset, draws a red stroke through the touch input and the frames, and
    // returns the count of painted pixels of layer 1.
    int strokeWith(const char* preset) {
        rendererLoadPreset(std::make_shared<const std::string>(preset), nullptr);
        // The load is only queued until a frame runs, so the brush has to be installed here,
        // before the colour and the touches arrive.
        rendererDrawFrame();
        rendererSetColor(1, 0, 0);
        uint64_t t = 1000;
        rendererOnTouchBegan(t, 10, 20);
        for (int i = 1; i <= 12; ++i) {
            t += 16;
            rendererOnTouchMoved(t, 10 + 6.0f * i, 20 + 2.0f * i);
            // Drawing on every third move makes each frame handle several points at once.
            if (i % 3 == 0) rendererDrawFrame();
        }
        rendererOnTouchEnded(t + 16, 84, 46);
        for (int i = 0; i < 3; ++i) rendererDrawFrame();
        // A wet preset keeps its paint in the stroke layer until it is dried; without this step
        // layer 1 could be counted while still empty.
        rendererDry();
        rendererDrawFrame();
        const std::vector<uint8_t> px = layerPixels(layerAt(1));
        int painted = 0;
        // Counts pixels that have some alpha and more red than green, so transparent and grey ones
        // are left out.
        for (size_t i = 0; i + 3 < px.size(); i += 4) painted += px[i + 3] > 0 && px[i] > px[i + 1];
        return painted;
    }
};

TEST_F(EngineStrokeTest, ShippedPresetsPaintTheCurrentLayer) {
    for (const char* preset : {"xmls/pen.02.xml", "xmls/pencil.01.xml", "xmls/marker.02.xml", "xmls/gouache.01.xml", "xmls/watercolor.02.xml", "xmls/airbrush.01.xml"}) {
        SCOPED_TRACE(preset);
        EXPECT_GT(strokeWith(preset), 50);
        // Without this the next preset could pass on paint left by the one before. The frame after
        // it carries the erase out.
        rendererEraseLayer(1, 0);
        rendererDrawFrame();
    }
}

TEST_F(EngineStrokeTest, HostilePresetsLoadAndDrawWithoutReadingWhatTheyName) {
    const std::string fixtures = OSTREL_SOURCE_DIR "/tests/fixtures/presets/";
    struct Case {
        std::string preset;
        const char* logged;
    } cases[] = {
        // The brush names a folder of the assets: reading it used to throw out of the engine.
        {fixtures + "brush-is-a-folder.xml", "brushes: is a folder, not a file"},
        {fixtures + "brush-outside-resources.xml", "names a file outside the resources: ignored"},
        // The preset itself is a folder.
        {"xmls", "xmls: is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        core::LogCapture log;
        // The painted count is ignored: the load and the stroke have to finish, and the log has to
        // say what was refused. The log is captured anew for each case, so an earlier message
        // can't satisfy a later one.
        strokeWith(c.preset.c_str());
        EXPECT_TRUE(log.contains(c.logged));
        rendererEraseLayer(1, 0);
        rendererDrawFrame();
    }
    // The engine goes on: a shipped preset still paints.
    EXPECT_GT(strokeWith("xmls/pen.02.xml"), 50);
}

TEST_F(EngineStrokeTest, HalfAlphaRedMaxStrokeOverWhitePaper) {
    // Overlapping dabs of one stroke keep one dab's alpha (GL_MAX), then the stroke is
    // composited over the white paper: (255, 128, 128).
    enginetest::TempDir dir;
    const std::string path = (dir.path() / "max.xml").string();
    enginetest::writeFile(path, std::string("<Preset><Brush brushWidth=\"12\" color.a=\"0.5\" flow=\"0.05\" "
                                            "brushName=\"brushDab:0\" blendFunc=\"32776\" blendSrcFactor=\"772\" "
                                            "blendDstFactor=\"0\" shader=\"coloredAlphaOnlyShader\"/></Preset>"));
    strokeWith(path.c_str());
    const std::vector<uint8_t> px = screen();
    // The fifth move is at (10 + 6 * 5, 20 + 2 * 5) = (40, 30), so the middle of the stroke passes
    // here. Half-alpha red over white leaves red at 255 and green and blue at 255 * 0.5, about
    // 128; if the dabs added up, green and blue would be darker.
    const size_t at = (size_t(30) * 96 + 40) * 4;  // on the stroke, (40, 30) from the top left
    EXPECT_NEAR(px[at], 255, 2);
    EXPECT_NEAR(px[at + 1], 128, 2);
    EXPECT_NEAR(px[at + 2], 128, 2);
}

// ---- The lint of the shipped presets -----------------------------------------------------

struct ElementScan {
    // A list in document order and not a map by name: elements such as Speed can repeat, and the
    // lint checks that an id comes before its use.
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> elements;
};
void XMLCALL scanStart(void* user, const XML_Char* name, const XML_Char** attributes) {
    auto* s = static_cast<ElementScan*>(user);
    std::map<std::string, std::string> a;
    // Expat passes names and values in turn, ended by a null name. They are copied, since the
    // pointers are only good during the call.
    for (int i = 0; attributes[i]; i += 2) a[attributes[i]] = attributes[i + 1];
    s->elements.emplace_back(name, a);
}
ElementScan scan(const AssetData& asset) {
    ElementScan s;
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, &s);
    XML_SetStartElementHandler(p, scanStart);
    // The last argument marks this as the final piece, so the whole document is parsed in one
    // call.
    XML_Parse(p, reinterpret_cast<const char*>(asset.bytes), asset.length, 1);
    XML_ParserFree(p);
    return s;
}

DecodedImage decodeAsset(const std::string& name) {
    AssetData a = assetRead(name.c_str());
    // A missing asset gives an empty image, so callers find missing and undecodable files by the
    // same valid() check.
    DecodedImage d = a.bytes ? pngDecode(a.bytes, size_t(a.length)) : DecodedImage{};
    assetDataRelease(a);
    return d;
}

// Every level of a mip chain exists, each half the one above, down to 1 x 1.
void expectMipChain(const std::string& level0, const std::string& preset) {
    DecodedImage d = decodeAsset(level0);
    // Ends only this helper: the calling test goes on to its other images.
    ASSERT_TRUE(d.valid()) << level0 << " in " << preset;
    EXPECT_EQ(d.width, d.height) << level0;
    int side = d.width, level = 0;
    // "mipmap0.png" becomes "mipmap", to which each level number is added. A first level 64 wide
    // needs levels 1 to 6, with sides 32, 16, 8, 4, 2 and 1.
    const std::string stem = level0.substr(0, level0.size() - 5);  // drop "0.png"
    while (side > 1) {
        side /= 2;
        ++level;
        DecodedImage next = decodeAsset(stem + std::to_string(level) + ".png");
        ASSERT_TRUE(next.valid()) << stem << level << " in " << preset;
        EXPECT_EQ(next.width, side);
        EXPECT_EQ(next.height, side);
    }
}

void expectImage(const std::string& name, const std::string& preset) {
    // An xml name is a descriptor that points to the real texture, so the check runs again on the
    // texture it names. The length test keeps the subtraction from wrapping below zero.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "xml") == 0) {
        const GrainSource g = grainSourceFromName(name.c_str());
        EXPECT_TRUE(g.tileFromDescriptor) << name;
        return expectImage(g.textureName, preset);
    }
    // "mipmap0.png" is 11 characters long, so a name needs at least that many before the offset
    // can be taken.
    if (name.size() > 10 && name.compare(name.size() - 11, 11, "mipmap0.png") == 0) return expectMipChain(name, preset);
    DecodedImage d = decodeAsset(name);
    ASSERT_TRUE(d.valid()) << name << " in " << preset;
    EXPECT_EQ(d.width, d.height) << name;
}

struct ToolList {
    std::vector<std::pair<std::string, int>> rows;
};
ToolList readTools() {
    ToolList t;
    auto r = core::plist::readFile(core::Paths::resources() / "tools.plist");
    // An unreadable list comes back empty and malformed rows are dropped, so the tests check for
    // exactly 15 rows to notice either.
    if (!r || !r.value->isArray()) return t;
    for (const core::Value& row : r.value->arrayValue()) {
        if (!row.isArray() || row.arrayValue().size() != 2) continue;
        t.rows.emplace_back(row.arrayValue()[0].stringValue(), int(row.arrayValue()[1].integerValue()));
    }
    return t;
}

TEST(ToolList, RowsAndNames) {
    const ToolList t = readTools();
    ASSERT_EQ(t.rows.size(), 15u);
    EXPECT_EQ(t.rows[7].first, "fill");
    int fills = 0, pixelators = 0;
    for (const auto& [name, size] : t.rows) {
        // Names become part of "xmls/name.01.xml", where the dot separates the tool from its size.
        EXPECT_EQ(name.find('.'), std::string::npos) << name;
        EXPECT_FALSE(name.empty());
        if (name == "text") {
            // The text row holds the first font size in points: a size one can read.
            EXPECT_GE(size, 12) << name;
            EXPECT_LE(size, 200) << name;
            continue;
        }
        EXPECT_GE(size, 0);
        EXPECT_LE(size, 2);
        // rfind with position 0 only tests whether the name starts with "fill".
        fills += name.rfind("fill", 0) == 0;
        pixelators += name.find("pixelator") != std::string::npos;
    }
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(pixelators, 1);
}

// Tools that draw with a stamp brush whose width follows the width slider.
bool drawsWithWidthSlider(int row, const std::string& name) {
    // Goes partly by row number, so a change to the order of tools.plist has to be made here too.
    return !(row == 6 || row == 7 || row == 9 || row >= 12 || name == "smudge" || name == "pixelator");
}

// Builds the path of each tool and size and of the erasers, then checks each file in three ways:
// the renderer's answer and log, the names its elements refer to, and a short stroke whose pixels
// are counted.
TEST_F(PresetLoadTest, EveryPresetTheAppCanAskForLintsClean) {
    const ToolList tools = readTools();
    ASSERT_EQ(tools.rows.size(), 15u);
    struct Request {
        std::string path;
        bool widthSlider;
    };
    std::vector<Request> requests;
    std::set<std::string> seen;
    char buf[128];
    for (size_t row = 0; row < tools.rows.size(); ++row) {
        const std::string& name = tools.rows[row].first;
        for (int s = 1; s <= 3; ++s) {
            std::snprintf(buf, sizeof buf, "xmls/%s.%02d.xml", name.c_str(), s);
            // The fill tool has one file for all three sizes; the set drops the two repeats.
            const std::string path = name.rfind("fill", 0) == 0 ? "xmls/fill.xml" : buf;
            if (seen.insert(path).second) requests.push_back({path, drawsWithWidthSlider(int(row), name)});
        }
    }
    for (int s = 1; s <= 3; ++s) {
        std::snprintf(buf, sizeof buf, "xmls/eraser.%02d.xml", s);
        requests.push_back({buf, true});
    }
    // 14 tools with three sizes make 42, the single fill file makes 43, and the three erasers
    // bring it to 46.
    EXPECT_EQ(requests.size(), 46u);
    for (const Request& r : requests) {
        SCOPED_TRACE(r.path);
        // Loads through the renderer, with nothing unknown in it.
        core::LogCapture log;
        // Loads at once and returns the answer, with no queue, frame or listener.
        const PresetAnswer answer = presetLoadNow(r.path.c_str());
        EXPECT_TRUE(answer.loaded);
        // The loader logs names it doesn't know, so a misspelt element or attribute in a preset
        // shows up here.
        for (const std::string& line : log.lines()) EXPECT_EQ(line.find("Unknown"), std::string::npos) << line;
        const RendererState& st = rendererState();
        if (r.widthSlider) {
            // Without a binding, moving the width slider would have no effect on this tool's
            // brush.
            EXPECT_FALSE(st.preset.widthBindings.empty());
        }
        for (const SliderBinding& b : st.preset.widthBindings) EXPECT_GT(b.referenceValue, 0);

        // Programs and images that exist; Speed objects that resolve; flow above 0.
        AssetData asset = assetRead(r.path.c_str());
        ASSERT_NE(asset.bytes, nullptr);
        const ElementScan scanned = scan(asset);
        // The scan holds its own copies of the names and values, so the bytes can go before the
        // elements are checked.
        assetDataRelease(asset);
        // Filled while walking the file, so a Speed only resolves to an element that stands before
        // it.
        std::set<std::string> ids;
        for (const auto& [element, attributes] : scanned.elements) {
            // A missing attribute reads as an empty string, so the checks below treat missing and
            // empty alike.
            auto value = [&](const char* k) {
                auto it = attributes.find(k);
                return it == attributes.end() ? std::string() : it->second;
            };
            for (const char* k : {"shader", "tapBrush.shader"})
                if (!value(k).empty()) {
                    ShaderProgram* p = shaderGet(value(k).c_str());
                    EXPECT_NE(p, nullptr) << value(k);
                    // A program that was found has to be released again by the caller; a null one
                    // must not be.
                    if (p) shaderRelease(p);
                }
            for (const char* k : {"brushName", "tapBrush.brushName", "textureName", "layerDarkenEdgesNoiseFile",
                                  "layerDarkenEdgesNoiseFile1"}) {
                const std::string v = value(k);
                // A "brushDab:" name or "null" is not the name of an image file, so there is
                // nothing to look up.
                if (v.empty() || v == "null" || v.rfind("brushDab:", 0) == 0) continue;
                expectImage(v, r.path);
            }
            for (const char* k : {"layerGrain", "layerGrain1"}) {
                std::string v = value(k);
                if (v.empty() || v == "null") continue;
                size_t start = 0;
                // The value can list several names split by colons. For "a.png:b.png" end is first
                // 5, then 11, the length, and start becomes 12, which ends the loop. Because of
                // the <=, a trailing colon is checked as an empty name.
                while (start <= v.size()) {
                    const size_t end = std::min(v.find(':', start), v.size());
                    expectImage(v.substr(start, end - start), r.path);
                    start = end + 1;
                }
            }
            if (element == "Brush") {
                EXPECT_FALSE(value("shader").empty()) << "a Brush without a program draws nothing";
                if (!value("flow").empty()) {
                    EXPECT_GT(stringToFloat(value("flow").c_str()), 0);
                }
            }
            if (element == "Speed") {
                EXPECT_TRUE(ids.count(value("object"))) << "Speed object " << value("object");
            }
            if (!value("id").empty()) ids.insert(value("id"));
        }

        // A smoke stroke draws pixels with the first flush.
        BrushFreeFunction freeFunction = nullptr;
        // Builds a second brush, separate from the renderer's, and hands back the function that
        // must free it. Both ways out of the loop body call it.
        BrushObject* brush = presetLoadBrush(r.path.c_str(), &freeFunction);
        ASSERT_NE(brush, nullptr);
        gl::HeadlessGL::shared().defaultFramebuffer(96, 96).bind();
        glViewport(0, 0, 96, 96);
        // Clearing to zero alpha means that a pixel with alpha afterwards was painted by this
        // brush.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        ffSelectMatrix(FFMatrix::Projection);
        ffIdentity();
        // Bottom is 96 and top is 0, so y runs downwards like the touch points.
        ffOrtho(0, 96, 96, 0, -1, 1);
        // Colour is set on each sub-brush, since a brush that wraps others draws through them. The
        // cast is null for kinds that aren't stamp brushes, which have no flow to check.
        for (BrushObject* b : *brush->ops->getSubBrushes(brush)) {
            brushApplyColor(b, 0.8f, 0.1f, 0.1f);
            if (Brush* stamp = brushCast(b)) {
                EXPECT_GT(stamp->flow, 0);
            }
        }
        brushSelectBatch(0);
        const BrushOps* ops = brush->ops;
        float rect[4];
        const float pts[][2] = {{20, 30}, {40, 50}, {60, 40}, {76, 70}};
        // A smudge only moves colour that is already there and works on its own pixels, so it is
        // tested apart and skips the framebuffer count below.
        if (smudgeCast(brush)) {
            // The smudge paints into its copy of the layer: a stroke across an edge between
            // two colours changes it.
            std::vector<uint8_t> layer(96 * 96 * 4, 0);
            for (int y = 0; y < 96; ++y)
                for (int x = 0; x < 48; ++x) layer[(size_t(y) * 96 + x) * 4 + 0] = layer[(size_t(y) * 96 + x) * 4 + 3] = 255;
            smudgeBeginOnPixels(brush, layer.data(), 96, 96, false);
            ops->drawSegment(brush, 30, 48, 70, 48, 1, rect);
            int changed[4];
            EXPECT_TRUE(smudgeTakeDirty(brush, changed));
            freeFunction(brush);
            continue;
        }
        // Several entries of the ops table are optional and null when a kind has no such step, so
        // they are tested before the call.
        if (ops->beginStroke) ops->beginStroke(brush);
        // Kinds that draw the stroke's shape in an alpha pass draw it as the frame does.
        const bool alphaPass = ops->strokeAlphaMode && ops->strokeAlphaMode(brush, 0) >= 2 && ops->drawAlphaSegment;
        for (int i = 0; i < 3; ++i) {
            // The shape goes first, so that the colour segment drawn next can use it.
            if (alphaPass) ops->drawAlphaSegment(brush, pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], 1, rect);
            ops->drawSegment(brush, pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], 1, rect);
        }
        if (ops->endStroke) ops->endStroke(brush);
        // Dabs can still be waiting after the last segment, so the pixels are read only after both
        // flushes, alpha again before colour.
        if (alphaPass && ops->flushAlphaDabs) ops->flushAlphaDabs(brush, 1, rect);
        if (ops->flushDabs) ops->flushDabs(brush, 1, rect);
        std::vector<uint8_t> px(96 * 96 * 4);
        glReadPixels(0, 0, 96, 96, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int painted = 0;
        // Starts at 3 and steps by 4 to look at alpha alone.
        for (size_t i = 3; i < px.size(); i += 4) painted += px[i] > 0;
        // A low bar out of 9216 pixels, so that thin brushes pass while one that draws nothing
        // fails.
        EXPECT_GT(painted, 20);
        freeFunction(brush);
    }
}

}  // namespace
