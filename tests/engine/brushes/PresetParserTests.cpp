/*
 * Feeds short XML strings to presetParse and checks the Preset that comes out: its own fields, the
 * brush, filter and animator hanging from it, and the name helpers beside the parser. The
 * fixture's parse() frees the previous preset and builds a new one each time, so a test can parse
 * several documents in turn, but pointers taken from an earlier one are dead afterwards. A small
 * table of functions replaces the dual brush, which lets tests look straight into its two inner
 * brushes. Teardown frees the last preset and then compares the number of live stroke filters with
 * the number at the start.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/brushes/animators.h"
#include "engine/brushes/brush_input.h"
#include "engine/brushes/brush_kinds.h"
#include "engine/brushes/preset_loader.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/shaders.h"
#include "engine/stroke_filter.h"
#include "platform/core/Log.h"
#include "../support/engine_test_env.h"

namespace {

// ---- Test doubles for the kinds other files make ----------------------------------------

// A dual-like wrapper holding two stamp brushes.
struct FakeDual {
    // The functions below cast a BrushObject pointer straight back to FakeDual, so base has to
    // stay the first member.
    BrushObject base;
    BrushOps ops;
    BrushObject* inner[2];
    std::string alphaMode;
};
BrushObject* fakeDualCreate() {
    auto* d = new FakeDual;
    // The object points at the ops table inside itself, so a copy of a FakeDual would still refer
    // to the original's table.
    d->base.ops = &d->ops;
    d->inner[0] = brushCreate();
    d->inner[1] = brushCreate();
    return &d->base;
}
// Frees the inner brushes first, because their pointers live in the wrapper. Whatever hands out an
// inner brush must therefore not free it as well.
void fakeDualFree(BrushObject* o) {
    auto* d = reinterpret_cast<FakeDual*>(o);
    brushFree(d->inner[0]);
    brushFree(d->inner[1]);
    delete d;
}
// Returns false for a key it doesn't know. The value is copied into a std::string, so it stays
// readable after the parser's buffer is gone.
bool fakeDualAttribute(BrushObject* o, const char* key, const char* value) {
    if (std::strcmp(key, "alphaMode") != 0) return false;
    reinterpret_cast<FakeDual*>(o)->alphaMode = value;
    return true;
}
// Indexes 0 and 1 give the inner brushes and 2 or more gives nullptr, which tells the caller that
// there is no room for a third. The index is expected to be non-negative.
BrushObject* fakeDualInner(BrushObject* o, int index) {
    return index < 2 ? reinterpret_cast<FakeDual*>(o)->inner[index] : nullptr;
}

const PresetBrushKind kFakeDual{fakeDualCreate, fakeDualFree, fakeDualAttribute, fakeDualInner, nullptr};

class PresetParserTest : public enginetest::GLTest {
protected:
    void SetUp() override {
        enginetest::GLTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it has to be checked
        // again before the rest of the setup runs.
        if (IsSkipped()) return;
        brushInputForTest() = BrushInput{};
        brushKindStandInForTest(BrushKind::Dual, &kFakeDual);
        // Taken as a baseline, so that filters already alive before this test don't count against
        // it.
        filtersAtStart_ = strokeFiltersAliveForTest();
    }
    void TearDown() override {
        // The preset still owns its filter unless a test took it, so it must be freed before the
        // count below can reach zero.
        if (preset) presetFree(preset);
        EXPECT_EQ(filtersAlive(), 0);
        brushKindStandInForTest(BrushKind::Dual, nullptr);
        enginetest::GLTest::TearDown();
    }
    // Returns the parser's verdict and keeps the preset even when parsing fails. A half-built
    // preset is then freed by the next call or by TearDown, which puts the clean-up of failed
    // parses under the filter count too.
    bool parse(const std::string& xml) {
        if (preset) presetFree(preset);
        preset = presetNew();
        return presetParse(preset, reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
    }
    Brush* stamp() { return brushCast(preset->brush); }
    FakeDual* dual() { return reinterpret_cast<FakeDual*>(preset->brush); }

    // The filters this test made and has not freed.
    int filtersAlive() const { return strokeFiltersAliveForTest() - filtersAtStart_; }

    Preset* preset = nullptr;
    int filtersAtStart_ = 0;
};

TEST_F(PresetParserTest, PresetElementFields) {
    const struct {
        const char* attributes;
        bool (*check)(const Preset&);
    } cases[] = {
        {"layerWet=\"auto\"", [](const Preset& p) { return p.layerWet == 2; }},
        {"layerWet=\"false\"", [](const Preset& p) { return p.layerWet == 0; }},
        {"layerWet=\"no\"", [](const Preset& p) { return p.layerWet == 1; }},
        {"layerCompositingMode=\"auto\"", [](const Preset& p) { return p.layerCompositingMode == 5; }},
        {"layerCompositingMode=\"Multiply\"", [](const Preset& p) { return p.layerCompositingMode == 0; }},
        {"layerDarkenEdgesMode=\"darken\"", [](const Preset& p) { return p.layerDarkenEdgesMode == 4; }},
        {"layerGrainMode=\"overlay\" layerGrain1Mode=\"hardlight\"",
         [](const Preset& p) { return p.layerGrainMode == 1 && p.layerGrain1Mode == 2; }},
        {"layerGrain=\"null\"", [](const Preset& p) { return p.layerGrain == nullptr; }},
        {"layerGrain=\"a.png:b.png\"", [](const Preset& p) { return std::strcmp(p.layerGrain, "a.png:b.png") == 0; }},
        {"layerNeedsFilling=\"0\"", [](const Preset& p) { return p.layerNeedsFilling; }},
        {"layerNeedsFilling=\"false\"", [](const Preset& p) { return !p.layerNeedsFilling; }},
        {"layerNeedsFilling=\"FALSE\"", [](const Preset& p) { return p.layerNeedsFilling; }},
        {"alphaDynamicSetting=\"brush1\"", [](const Preset& p) { return p.alphaDynamicSetting == 3; }},
        {"layerOpacity=\" 0.25xyz\"", [](const Preset& p) { return p.layerOpacity == 0.25f; }},
        {"layerOpacity=\"abc\"", [](const Preset& p) { return p.layerOpacity == 0; }},
        {"layerOpacity=\"inf\"", [](const Preset& p) { return p.layerOpacity == 0; }},
        {"layerOpacity=\"1.5e-1\"", [](const Preset& p) { return p.layerOpacity == 0.15f; }},
        {"layerDarkenEdgesBlurMultiplier=\"3.9\"", [](const Preset& p) { return p.layerDarkenEdgesBlurMultiplier == 3; }},
        {"", [](const Preset& p) {
             // With no attributes at all, these are the defaults that a preset starts with.
             return p.layerOpacity == 1 && p.layerMinBrushWidth == 0.2f && p.layerMaxBrushWidth == 5 &&
                    p.layerDarkenEdgesMode == 1 && p.layerGrainPower == 1;
         }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(parse(std::string("<Preset ") + c.attributes + "/>")) << c.attributes;
        EXPECT_TRUE(c.check(*preset)) << c.attributes;
    }
}

// Switches LC_NUMERIC to a locale with a decimal comma: an installed one, else one compiled
// into a private folder with localedef (glibc reads LOCPATH at each setlocale).
bool useCommaLocale(const std::filesystem::path& folder) {
    // A failed setlocale returns null and leaves the locale as it was, so the second name can
    // simply be tried after the first.
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") || setlocale(LC_NUMERIC, "fr_FR.UTF-8")) return true;
    const std::string target = (folder / "de_DE.UTF-8").string();
    const std::string command = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
    // localedef may exit with an error status for mere warnings although it wrote the locale, so
    // the attempt counts as failed only if the target is absent too.
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(target)) return false;
    setenv("LOCPATH", folder.c_str(), 1);
    const bool ok = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // LOCPATH is needed just for the one setlocale call; left set, it would send later locale
    // lookups to a temporary folder.
    unsetenv("LOCPATH");
    return ok;
}

TEST_F(PresetParserTest, NumbersIgnoreTheProcessLocale) {
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // The string returned by setlocale may be overwritten by the next call, so the name is copied
    // before the locale changes.
    const std::string saved = previous ? previous : "C";
    enginetest::TempDir locales;
    if (!useCommaLocale(locales.path())) GTEST_SKIP() << "no locale with a decimal comma";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    // Proves that the comma is really in force. Without it the test would pass under a locale with
    // a decimal point and show nothing.
    const bool comma = std::string(probe) == "0,5";
    const bool ok = parse("<Preset layerOpacity=\"0.5\" layerGrainPower=\"2,5\"><Brush flow=\"0.25\"/></Preset>");
    // Restored before the first ASSERT, since a failing ASSERT leaves the function and the comma
    // locale would leak into later tests.
    setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(comma) << "the locale switch did not take";
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(preset->layerOpacity, 0.5f);
    EXPECT_FLOAT_EQ(preset->layerGrainPower, 2.0f);  // "%f" stops at the comma
    EXPECT_FLOAT_EQ(stamp()->flow, 0.25f);
}

// A plain attribute also sets its tap counterpart as long as the file hasn't given a tapBrush
// value for it: brushWidth 7 arrives in both brushWidth and tapWidth.
TEST_F(PresetParserTest, BrushAttributesAndTheirTapTwins) {
    ASSERT_TRUE(parse("<Preset><Brush brushWidth=\"7\" color.a=\"0.4\" squash=\"0.5\" oriented=\"0\" "
                      "autoOriented=\"false\" flow=\"0.2\" textureMode=\"softlight\" blendFunc=\"32776\" "
                      "blendSrcFactor=\"772\" blendDstFactor=\"0\" mixPeriod=\"3\"/></Preset>"));
    Brush* b = stamp();
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->brushWidth, 7);
    EXPECT_FLOAT_EQ(b->tapWidth, 7);
    EXPECT_FLOAT_EQ(b->tapColor[3], 0.4f);
    EXPECT_FLOAT_EQ(b->tapSquash, 0.5f);
    // The file says "0", but only "false" turns a flag off.
    EXPECT_TRUE(b->oriented);
    EXPECT_FALSE(b->autoOriented);
    EXPECT_EQ(b->textureMode, 9);
    EXPECT_EQ(b->blendFunc, 32776u);
    EXPECT_EQ(b->tapBlendSrcFactor, 772u);
    EXPECT_EQ(b->tapBlendDstFactor, 0u);
    EXPECT_EQ(b->mixPeriod, 3);
}

// An absolute path is dropped for that attribute alone: parsing still succeeds and brushWidth is
// still read. A relative name is kept as written.
TEST_F(PresetParserTest, FileNamesOutsideTheResourcesAreDropped) {
    ASSERT_TRUE(parse("<Preset><Brush brushName=\"/etc/passwd\" textureName=\"/dev/zero\" brushWidth=\"3\"/></Preset>"));
    Brush* b = stamp();
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->dabKey, "/etc/passwd");
    EXPECT_NE(b->textureName, "/dev/zero");
    EXPECT_FLOAT_EQ(b->brushWidth, 3);  // the other attributes still count
    ASSERT_TRUE(parse("<Preset><Brush brushName=\"brushes/pencil.png\"/></Preset>"));
    EXPECT_EQ(stamp()->dabKey, "brushes/pencil.png");
}

// A tapBrush attribute marks its key, and from then on the plain attribute no longer writes the
// tap value. In the first brush, color.r 0.3 comes after the mark and leaves the tap colour at
// 0.9.
TEST_F(PresetParserTest, TapMarksBelongToTheFile) {
    ASSERT_TRUE(parse("<Preset><Dual/><Brush tapBrush.color.r=\"0.9\" color.r=\"0.3\"/>"
                      "<Brush color.r=\"0.7\"/></Preset>"));
    Brush* first = brushCast(dual()->inner[0]);
    Brush* second = brushCast(dual()->inner[1]);
    EXPECT_FLOAT_EQ(first->tapColor[0], 0.9f);
    EXPECT_FLOAT_EQ(first->color[0], 0.3f);
    EXPECT_FLOAT_EQ(second->color[0], 0.7f);
    // The second brush has no tapBrush attribute of its own, yet the mark from the first still
    // holds: 0.7 goes to color only and the tap colour keeps its 0.
    EXPECT_FLOAT_EQ(second->tapColor[0], 0.0f);
}

TEST_F(PresetParserTest, DualTakesTwoBrushesAndIgnoresTheThird) {
    ASSERT_TRUE(parse("<Preset><Dual alphaMode=\"hardmix\"/><Brush brushWidth=\"1\"/><Brush brushWidth=\"2\"/>"
                      "<Brush brushWidth=\"3\" id=\"third\"/><Eraser/></Preset>"));
    EXPECT_EQ(preset->brushKind, BrushKind::Dual);
    EXPECT_EQ(dual()->alphaMode, "hardmix");
    EXPECT_FLOAT_EQ(brushCast(dual()->inner[0])->brushWidth, 1);
    EXPECT_FLOAT_EQ(brushCast(dual()->inner[1])->brushWidth, 2);
    // An ignored element doesn't register its id either, so nothing later in the file can bind to
    // it.
    EXPECT_EQ(presetLookupId(preset, "third"), nullptr);
    ASSERT_TRUE(parse("<Preset><Dual/><Brush/></Preset>"));
    EXPECT_EQ(dual()->alphaMode, "multiply");  // absent: alpha mode 2
}

TEST_F(PresetParserTest, FirstBrushElementWinsAndUninstalledKindsAreIgnored) {
    ASSERT_TRUE(parse("<Preset><Brush brushWidth=\"4\"/><Dual/><Brush brushWidth=\"9\"/></Preset>"));
    EXPECT_EQ(preset->brushKind, BrushKind::Brush);
    EXPECT_FLOAT_EQ(stamp()->brushWidth, 4);
    static const PresetBrushKind kNoFactory{};
    brushKindStandInForTest(BrushKind::Smudge, &kNoFactory);
    ASSERT_TRUE(parse("<Preset><Smudge width=\"3\"/><Brush brushWidth=\"9\"/></Preset>"));
    brushKindStandInForTest(BrushKind::Smudge, nullptr);
    EXPECT_EQ(preset->brushKind, BrushKind::Brush);  // a kind without a factory is ignored
}

// Each kind's element makes that kind through its own row of the factory table, and the kind is
// told back from its free function.
TEST_F(PresetParserTest, KindElementsMakeTheirKindThroughItsFactory) {
    brushKindStandInForTest(BrushKind::Dual, nullptr);  // the real dual brush here
    const struct {
        const char* element;
        BrushKind kind;
    } cases[] = {
        {"Dual", BrushKind::Dual},     {"Eraser", BrushKind::Eraser},       {"AlphaBrush", BrushKind::Alpha},
        {"Smudge", BrushKind::Smudge}, {"Pixelator", BrushKind::Pixelator},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        ASSERT_TRUE(parse(std::string("<Preset><") + c.element + "/><Brush/></Preset>"));
        EXPECT_EQ(preset->brushKind, c.kind);
        ASSERT_NE(preset->brush, nullptr);
        // The preset keeps the free function of the brush it made, and that pointer doubles as the
        // kind's identity: presetBrushKindOf maps it back, so two kinds must not share one.
        EXPECT_EQ(preset->brushFree, brushKindFactory(c.kind).free);
        EXPECT_EQ(presetBrushKindOf(preset->brushFree), c.kind);
    }
    EXPECT_EQ(presetBrushKindOf(brushFree), BrushKind::Brush);
    EXPECT_EQ(brushKindFactory(BrushKind::Brush).create, nullptr);  // the stamp brush is built in
}

// The last two rows differ only in attribute order. With the tap shader first, the later plain
// shader must not replace it; with the tap shader second, it must replace the default that the
// plain one has just set.
TEST_F(PresetParserTest, ShaderGivesTapsTheDefaultProgramUnlessMarked) {
    const struct {
        const char* attributes;
        const char* tapProgram;
    } cases[] = {
        {"shader=\"texturedPremultipliedAlphaOnlyShader\"", "coloredPremultipliedAlphaOnlyShader"},
        {"tapBrush.shader=\"coloredAlphaOnlyShader\" shader=\"texturedPremultipliedAlphaOnlyShader\"",
         "coloredAlphaOnlyShader"},
        {"shader=\"texturedPremultipliedAlphaOnlyShader\" tapBrush.shader=\"coloredAlphaOnlyShader\"",
         "coloredAlphaOnlyShader"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(parse(std::string("<Preset><Brush ") + c.attributes + "/></Preset>"));
        ASSERT_NE(stamp()->shader, nullptr) << c.attributes;
        EXPECT_EQ(stamp()->shader->name, "texturedPremultipliedAlphaOnlyShader");
        ASSERT_NE(stamp()->tapShader, nullptr) << c.attributes;
        EXPECT_EQ(stamp()->tapShader->name, c.tapProgram) << c.attributes;
    }
}

TEST_F(PresetParserTest, FilterPlacement) {
    ASSERT_TRUE(parse("<Preset><PT1 timeConstant=\"0.015\"/><PT1 timeConstant=\"0.5\"/></Preset>"));
    // Only the first PT1 is kept. A count of 1 shows that the second wasn't left allocated.
    EXPECT_EQ(filtersAlive(), 1);
    // The free function tells which type the filter is, so it is checked before the cast that
    // relies on it.
    ASSERT_EQ(preset->filterFree, pt1FilterFree);
    EXPECT_FLOAT_EQ(reinterpret_cast<PT1Filter*>(preset->filter)->timeConstant, 0.015f);
    ASSERT_TRUE(parse("<Preset><PT1/><CompositeFilter/><PT1 timeConstant=\"0.02\"/><Chaikin/></Preset>"));
    ASSERT_EQ(preset->filterFree, compositeFilterFree);
    // The composite takes the place of the earlier lone PT1, which doesn't become a child. Only
    // the filters after it are collected, in file order.
    const auto& children = reinterpret_cast<CompositeFilter*>(preset->filter)->children;
    ASSERT_EQ(children.size(), 2u);
    ASSERT_EQ(children[0].freeFunction, pt1FilterFree);
    EXPECT_FLOAT_EQ(reinterpret_cast<PT1Filter*>(children[0].filter)->timeConstant, 0.02f);
    EXPECT_EQ(children[1].freeFunction, chaikinFilterFree);
    // The composite and its two children; the replaced PT1 and the first document's filter are
    // already freed.
    EXPECT_EQ(filtersAlive(), 3);
    StrokeFilterFreeFunction freeFn = nullptr;
    // Ownership passes to the caller together with the matching free function. The count falls
    // from 3 to 0 while the preset still exists, so the composite frees its children, and freeing
    // the preset later must not touch the filter again.
    StrokeFilter* taken = presetTakeFilter(preset, &freeFn);
    freeFn(taken);
    EXPECT_EQ(filtersAlive(), 0);
}

TEST_F(PresetParserTest, SpeedBindsToRegisteredObjectsAndFillsBindings) {
    ASSERT_TRUE(parse("<Preset><Brush id=\"b\" tapBrush.brushWidth=\"0.5\" brushWidth=\"8\"/>"
                      "<Speed object=\"b\" key=\"brushWidth\" fromValue=\"2\" toValue=\"6\" damping=\"4\"/></Preset>"));
    ASSERT_NE(speedAnimatorCast(preset->animator), nullptr);
    EXPECT_EQ(speedAnimatorTarget(preset->animator), preset->brush);
    std::vector<SliderBinding> widths, alphas;
    presetBuildBindings(preset->animator, widths, alphas);
    ASSERT_EQ(widths.size(), 1u);
    // The reference value matches the tap width of 0.5, not the stroke width of 8.
    EXPECT_FLOAT_EQ(widths[0].referenceValue, 0.5f);
    EXPECT_FLOAT_EQ(widths[0].toValue, 6);
    EXPECT_TRUE(alphas.empty());
    // The bound setter reaches the brush.
    preset->animator->ops->tap(preset->animator);
    // The width was parsed as 8, so reading 4 shows that the animator wrote to this very brush.
    EXPECT_FLOAT_EQ(stamp()->brushWidth, 4);
}

// Bindings are sorted by key: color.a goes to the alpha table, brushWidth to the width table, and
// textureBlendFactor to neither. Each table stops at two entries, but the composite keeps all five
// animators.
TEST_F(PresetParserTest, BindingTablesTakeTwoEntriesEach) {
    ASSERT_TRUE(parse("<Preset><Brush id=\"b\"/><CompositeAnimator/>"
                      "<Speed object=\"b\" key=\"color.a\" toValue=\"0.3\"/>"
                      "<Speed object=\"nobody\" key=\"brushWidth\"/>"
                      "<Speed object=\"b\" key=\"color.a\" toValue=\"0.4\"/>"
                      "<Speed object=\"b\" key=\"color.a\" toValue=\"0.5\"/>"
                      "<Speed key=\"textureBlendFactor\"/></Preset>"));
    std::vector<SliderBinding> widths, alphas;
    presetBuildBindings(preset->animator, widths, alphas);
    ASSERT_EQ(alphas.size(), 2u);
    // Entries follow file order: 0.3 and 0.4 fill the table and 0.5 is left out.
    EXPECT_FLOAT_EQ(alphas[1].toValue, 0.4f);
    ASSERT_EQ(widths.size(), 1u);  // unbound, still a binding by key
    EXPECT_EQ(speedAnimatorTarget(widths[0].animator), nullptr);
    EXPECT_EQ(compositeAnimatorChildren(preset->animator)->size(), 5u);
}

// Without a CompositeAnimator there is room for one animator, and the first one stays.
TEST_F(PresetParserTest, SecondSingleAnimatorIsIgnored) {
    ASSERT_TRUE(parse("<Preset><Speed key=\"a\"/><Speed key=\"b\"/></Preset>"));
    EXPECT_STREQ(speedAnimatorKey(preset->animator), "a");
}

TEST_F(PresetParserTest, UnknownAttributesAreLoggedPerElement) {
    // Created before parsing so that it catches the messages logged during it.
    core::LogCapture log;
    ASSERT_TRUE(parse("<Preset bogus=\"1\"><Brush wobble=\"2\"/><Speed jiggle=\"3\"/><PT1 other=\"4\"/>"
                      "<Unknown x=\"1\"/></Preset>"));
    EXPECT_TRUE(log.contains("Unknown Preset attribute bogus."));
    EXPECT_TRUE(log.contains("Unknown Brush attribute wobble."));
    EXPECT_TRUE(log.contains("Unknown Speed attribute jiggle."));
    // An unknown attribute on a filter is skipped without a message, unlike those on Preset, Brush
    // and Speed.
    EXPECT_FALSE(log.contains("other"));
}

TEST_F(PresetParserTest, MalformedInputFailsCleanly) {
    const struct {
        const char* what;
        // A std::string rather than a C string, because some rows contain NUL bytes; those pass an
        // explicit length, as the text would otherwise end at the first NUL.
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"truncated tag", "<Preset><Brush brushWidth=\"3"},
        {"unclosed root", "<Preset><Brush/>"},
        {"mismatched end", "<Preset></Brush>"},
        {"two roots", "<Preset/><Preset/>"},
        {"attribute without value", "<Preset><Brush flow/></Preset>"},
        {"duplicate attribute", "<Preset><Brush flow=\"1\" flow=\"2\"/></Preset>"},
        {"invalid UTF-8", std::string("<Preset layerGrain=\"\xff\xfe\"/>")},
        {"NUL inside", std::string("<Preset>\0</Preset>", 19)},
        {"undefined entity", "<Preset layerGrain=\"&nope;\"/>"},
        {"entity expansion",
         "<!DOCTYPE p [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
         "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
         "<p><Brush brushName=\"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\"/></p>"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"brush then garbage", "<Preset><Brush id=\"x\" brushWidth=\"4\"/><Speed object=\"x\"/>&&&"},
    };
    // The entity row would grow tenfold at each level, from 10 characters in a to 100 million in
    // h, and ten of those make a billion, so it has to be refused instead of expanded. The last
    // row fails only after a brush and a bound animator exist, so it also exercises freeing a
    // partly filled preset.
    for (const auto& c : cases) EXPECT_FALSE(parse(c.bytes)) << c.what;
}

// Extreme values must not make parsing fail or run away. The id of 100000 characters still has to
// match in the lookup, and "nan" is read as 0.
TEST_F(PresetParserTest, HostileValuesStayBounded) {
    std::string longName(100000, 'a');
    const std::string xml = "<Preset layerGrain=\"" + longName + "\"><Brush brushWidth=\"1e30\" flow=\"nan\" "
                            "brushName=\"brushDab:1e30\" mixPeriod=\"-5\" id=\"" + longName + "\"/>"
                            "<Speed object=\"" + longName + "\" key=\"brushWidth\" damping=\"-1e30\"/></Preset>";
    ASSERT_TRUE(parse(xml));
    Brush* b = stamp();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->flow, 0);
    EXPECT_EQ(speedAnimatorTarget(preset->animator), preset->brush);
    std::string nested;
    // Unknown elements are passed through at any of these 5000 levels, and the root need not be
    // Preset: the Brush at the bottom is still found.
    for (int i = 0; i < 5000; ++i) nested += "<a>";
    nested += "<Brush brushWidth=\"3\"/>";
    for (int i = 0; i < 5000; ++i) nested += "</a>";
    ASSERT_TRUE(parse(nested));
    EXPECT_FLOAT_EQ(stamp()->brushWidth, 3);
}

// The folder and everything from the first dot of the file name are left out of the comparison, so
// "xmls/watercolor.01.xml" and "xmls/watercolor.03.xml" both reduce to "watercolor". Two null
// names are equal, while null and a real name are not.
TEST(PresetNames, SameBaseName) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"xmls/watercolor.01.xml", "xmls/watercolor.03.xml", true},
        {"xmls/watercolor.01.xml", "xmls/pencil.01.xml", false},
        {"a/b/pen.xml", "pen", true},
        {"pen.x.y", "other/pen.z", true},
        {nullptr, nullptr, true},
        {nullptr, "xmls/pen.01.xml", false},
    };
    for (const auto& c : cases) EXPECT_EQ(presetSameBaseName(c.a, c.b), c.same) << (c.a ? c.a : "null");
}

// A name missing from the table gives 0, and so does null for the alpha setting, so callers can't
// tell either from a real entry 0.
TEST(PresetNames, NameTables) {
    EXPECT_EQ(autocolorFromName("true"), 1);
    EXPECT_EQ(autocolorFromName("main"), 2);
    EXPECT_EQ(autocolorFromName("yes"), 0);
    EXPECT_EQ(alphaDynamicSettingFromName(nullptr), 0);
}

}  // namespace
