// The import's middle: masks read and baked into the tree, the intermediate folder the parser
// writes (canvas-size layers, the list bottom first, progress), and PSD2BKXDocument.
#include <gtest/gtest.h>

#include <cmath>

#include "documents/psd/PSD2BKXDocument.h"
#include "documents/psd/PsdBake.h"
#include "documents/psd/PsdTree.h"
#include "documents/psd/VOPSDParser.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RunLoop.h"
#include "tests/documents/PsdTestSupport.h"

using namespace psdtest;
namespace fs = std::filesystem;

namespace {

// Layer mask data of the 20-byte form.
Bytes maskData(int top, int left, int bottom, int right, uint8_t defaultColor, uint8_t flags) {
    // The fields go in the order of the file: four bounds of 4 bytes, the default value, the flags
    // and 2 bytes of padding, so 16 + 1 + 1 + 2 = 20. Bottom and right lie one past the last row
    // and column: left 1 and right 3 cover x 1 and 2.
    Bytes b;
    put(b, uint32_t(top), 4);
    put(b, uint32_t(left), 4);
    put(b, uint32_t(bottom), 4);
    put(b, uint32_t(right), 4);
    b.push_back(defaultColor);
    b.push_back(flags);
    put(b, 0, 2);
    return b;
}

// Takes the path of a real import, from file bytes through the builder to a tree. The status check
// does not stop the test, so callers must assert the pointer before using it. The builder is gone
// when they get the document, which therefore has to stand without it. A second call on the same
// folder overwrites t.psd.
std::unique_ptr<psd::Document> treeOf(const TempDir& dir, const File& f) {
    writeAll(dir.path() / "t.psd", build(f));
    psd::PsdTreeBuilder builder((dir.path() / "t.psd").string());
    int status = 0;
    auto doc = builder.build(status);
    EXPECT_EQ(status, psd_status_done);
    return doc;
}

// Looks at the top level and one level into groups, and the first match wins. Tests must therefore
// give layers distinct names and nest them no deeper than one group. The reference points into the
// document, which has to outlive it.
const psd::Layer& layerNamed(const psd::LayerGroup& group, const std::string& name) {
    for (const auto& child : group.children()) {
        if (child->isGroup()) {
            for (const auto& inner : static_cast<const psd::LayerGroup&>(*child).children())
                if (inner->name() == name) return static_cast<const psd::Layer&>(*inner);
        } else if (child->name() == name) {
            return static_cast<const psd::Layer&>(*child);
        }
    }
    // A function that returns a reference cannot use the ASSERT macros; the exception makes gtest
    // fail the test with the missing name.
    throw std::runtime_error("no layer " + name);
}

// Pixels are 32-bit ARGB with alpha in the top byte. x and y count from the layer's own corner,
// not the canvas, which makes no difference for layers that start at x 0.
uint8_t alpha(const psd::Layer& l, int x, int y) { return uint8_t(l.pixels()[size_t(y) * l.width() + x] >> 24); }

}  // namespace

// Masks: values inside their bounds, the default value around them, a turned-off mask
// ignored, the real user mask preferred where a file has two.
TEST(PsdBake, MasksMultiplyAlphaInsideAndTheirDefaultOutside) {
    TempDir dir;
    File f;
    f.width = 4;
    f.height = 1;
    // Alpha 0xC8 is 200 and not 255, so the result shows a product of alpha and mask, not a mask
    // value copied over the alpha.
    Record inside = solid("inside", 0, 0, 4, 1, 0xC8102030);  // alpha 200
    inside.mask = maskData(0, 1, 1, 3, 255, 0);                 // x 1-2: 128 and 0, white around
    inside.channels.push_back(rawChannel(-2, Bytes{128, 0}));
    // A mask of zeros with a default of 0 would wipe the layer out, so an alpha still at 200 can
    // only come from honouring the turned-off flag.
    Record off = solid("off", 0, 0, 4, 1, 0xC8102030);
    off.mask = maskData(0, 0, 1, 4, 0, 2);  // turned off
    off.channels.push_back(rawChannel(-2, Bytes{0, 0, 0, 0}));
    Record real = solid("real", 0, 0, 4, 1, 0xFF102030);
    // The 36-byte form: the user mask (here the vector-made one), then the real user mask.
    Bytes m = maskData(0, 0, 1, 4, 0, 0);
    // Dropping the 2 padding bytes leaves 18; the real flags, the real default and 16 bytes of
    // bounds bring it to 36. The user mask in channel -2 is 0 everywhere, so if it were used or
    // multiplied in, the layer would come out empty.
    m.resize(18);
    m.push_back(0);    // real flags
    m.push_back(255);  // real default
    for (int v : {0, 0, 1, 2}) put(m, uint32_t(v), 4);  // real bounds: x 0-1
    real.mask = m;
    real.channels.push_back(rawChannel(-2, Bytes{0, 0, 0, 0}));
    real.channels.push_back(rawChannel(-3, Bytes{51, 102}));
    f.records = {inside, off, real};
    auto doc = treeOf(dir, f);
    ASSERT_TRUE(doc);
    // Baking also reports the layers whose look it could not keep in changedLook; plain masks must
    // not put a name there.
    EXPECT_EQ(psd::psdTreeBake(*doc).changedLook, std::vector<std::string>{});

    const psd::Layer& a = layerNamed(*doc, "inside");
    // At x 1 the mask gives 200 * 128 / 255 = 100, at x 2 it gives 0, and at x 0 and 3 the default
    // 255 leaves 200 as it was.
    EXPECT_EQ(std::vector<int>({alpha(a, 0, 0), alpha(a, 1, 0), alpha(a, 2, 0), alpha(a, 3, 0)}),
              (std::vector<int>{200, 100, 0, 200}));
    const psd::Layer& b = layerNamed(*doc, "off");
    EXPECT_EQ(alpha(b, 0, 0), 200);
    EXPECT_EQ(alpha(b, 3, 0), 200);
    // The layer is opaque, so the real mask's 51 and 102 show up unchanged at x 0 and 1, and its
    // default 255 keeps the rest opaque.
    const psd::Layer& c = layerNamed(*doc, "real");
    EXPECT_EQ(std::vector<int>({alpha(c, 0, 0), alpha(c, 1, 0), alpha(c, 2, 0), alpha(c, 3, 0)}),
              (std::vector<int>{51, 102, 255, 255}));
}

// A clipped layer keeps what lies on its base, takes the base's opacity and is hidden with it;
// a group passes its visibility, opacity and mask to the layers in it.
TEST(PsdBake, ClippingAndWhatGroupsPassDown) {
    TempDir dir;
    File f;
    f.width = 4;
    f.height = 1;
    // The base is narrower than the layer clipped to it, which spans x 0 to 3, so the clip has
    // something to cut on both sides.
    Record base = solid("base", 1, 0, 2, 1, 0xFF0000FF);  // x 1-2
    base.opacity = 128;
    Record clipped = solid("clipped", 0, 0, 4, 1, 0xFF00FF00);
    clipped.clipping = 1;
    Record hiddenBase = solid("hidden base", 0, 0, 4, 1, 0xFF000000);
    hiddenBase.flags = 2;
    // Its base is the nearest unclipped layer below it in the records, the hidden one, and not the
    // first base further down.
    Record clippedToHidden = solid("clipped to hidden", 0, 0, 4, 1, 0xFF00FF00);
    clippedToHidden.clipping = 1;
    Record inGroup = solid("in group", 0, 0, 4, 1, 0xFFFFFFFF);
    Record group = folder("group");
    group.opacity = 51;
    // The group's mask has a default of 0, so outside x 0-1 the layers in the group must lose
    // their alpha even though they have no mask of their own.
    group.mask = maskData(0, 0, 1, 2, 0, 0);  // x 0-1 only
    group.channels.push_back(rawChannel(-2, Bytes{255, 255}));
    Record hidden = folder("hidden");
    hidden.flags = 2;
    Record inHidden = solid("in hidden", 0, 0, 4, 1, 0xFFFFFFFF);
    // Bottom first: the groups close below their layers.
    f.records = {base,         clipped, hiddenBase, clippedToHidden, divider(), inGroup, group,
                 divider(),    inHidden, hidden};
    auto doc = treeOf(dir, f);
    ASSERT_TRUE(doc);
    psd::psdTreeBake(*doc);

    // The clip changes the pixels while the base's opacity goes into the layer's opacity field.
    // Alpha inside the base therefore stays 255; a 128 there would mean that the opacity was
    // applied twice.
    const psd::Layer& c = layerNamed(*doc, "clipped");
    EXPECT_EQ(std::vector<int>({alpha(c, 0, 0), alpha(c, 1, 0), alpha(c, 2, 0), alpha(c, 3, 0)}),
              (std::vector<int>{0, 255, 255, 0}));
    EXPECT_EQ(c.opacity(), 128);
    EXPECT_TRUE(c.visible());
    EXPECT_FALSE(layerNamed(*doc, "clipped to hidden").visible());

    // The same split holds for groups: opacity 51 moves to the layer's field, and the mask is
    // baked into its pixels as 255, 255, 0, 0.
    const psd::Layer& g = layerNamed(*doc, "in group");
    EXPECT_EQ(g.opacity(), 51);
    EXPECT_EQ(std::vector<int>({alpha(g, 0, 0), alpha(g, 1, 0), alpha(g, 2, 0), alpha(g, 3, 0)}),
              (std::vector<int>{255, 255, 0, 0}));
    EXPECT_TRUE(g.visible());
    EXPECT_FALSE(layerNamed(*doc, "in hidden").visible());
}

// The intermediate: every layer redrawn at canvas size where it lies (cut at the edges),
// "layers.plist" bottom first, progress rising to exactly 1 through the process-wide slot.
TEST(VOPSDParser, WritesCanvasSizeLayersTheListAndProgress) {
    TempDir dir;
    File f;
    f.width = 5;
    f.height = 4;
    // The group's name becomes a folder of the output, and the group itself takes no number.
    Record group = folder("Sketch");
    // Bottom first: the group's divider, its layer, its folder record above them.
    f.records = {solid("bottom", -1, -1, 3, 3, 0xFF112233), divider(), solid("inner", 3, 2, 4, 4, 0x80FFFFFF), group,
                 solid("empty", 0, 0, 0, 0, 0)};
    writeAll(dir.path() / "i.psd", build(f));
    std::vector<double> steps;
    services::DocumentError error;
    auto result = psd::VOPSDParser::parseFile_outputPath((dir.path() / "i.psd").string(), dir.path() / "out",
                                                         [&](double p) { steps.push_back(p); }, {}, error);
    ASSERT_TRUE(result) << error.description;
    EXPECT_EQ(result->documentSize.width, 5);
    EXPECT_EQ(result->documentSize.height, 4);

    auto list = core::plist::readFile(dir.path() / "out" / "layers.plist");
    ASSERT_TRUE(list);
    std::vector<std::string> names;
    for (const core::Value& v : list.value->arrayValue()) names.push_back(v.stringValue());
    // The list runs bottom first, but the numbers count from the top: the empty layer is 0, the
    // one in the group 1 and the bottom one 2. The layers' own names appear neither in the list
    // nor in the file names.
    EXPECT_EQ(names, (std::vector<std::string>{"Layer 2", "Sketch/Layer 1", "Layer 0"}));
    for (const std::string& n : names) {
        auto png = readPng(dir.path() / "out" / (n + ".png"));
        ASSERT_TRUE(png) << n;
        EXPECT_EQ(png->width, 5) << n;
        EXPECT_EQ(png->height, 4) << n;
    }
    auto bottom = readPng(dir.path() / "out" / "Layer 2.png");
    ASSERT_TRUE(bottom);
    // Reads four RGBA bytes of a canvas 5 pixels wide, so it fits only these files: pixel (2, 2)
    // starts at byte (2 * 5 + 2) * 4 = 48.
    auto px = [&](const Png& p, int x, int y) { return std::vector<int>(&p.rgba[(size_t(y) * 5 + x) * 4], &p.rgba[(size_t(y) * 5 + x) * 4] + 4); };
    EXPECT_EQ(px(*bottom, 0, 0), (std::vector<int>{0x11, 0x22, 0x33, 255}));
    // The 3 x 3 layer starts at (-1, -1), so its last column and row land on canvas 1. This is its
    // last visible pixel, and (2, 2) is already outside.
    EXPECT_EQ(px(*bottom, 1, 1), (std::vector<int>{0x11, 0x22, 0x33, 255}));
    EXPECT_EQ(px(*bottom, 2, 2), (std::vector<int>{0, 0, 0, 0}));
    auto inner = readPng(dir.path() / "out" / "Sketch" / "Layer 1.png");
    ASSERT_TRUE(inner);
    // The colour stays 255 beside an alpha of 128: the PNG holds straight alpha, and drawing onto
    // the transparent canvas must not darken the pixel.
    EXPECT_EQ(px(*inner, 3, 2), (std::vector<int>{255, 255, 255, 128}));
    EXPECT_EQ(px(*inner, 2, 2)[3], 0);
    auto empty = readPng(dir.path() / "out" / "Layer 0.png");
    ASSERT_TRUE(empty) << "a layer without pixels gets a transparent canvas";

    ASSERT_FALSE(steps.empty());
    // Equal neighbouring values pass, since progress may stand still but not fall back.
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_GT(steps.size(), 3u);
    EXPECT_DOUBLE_EQ(steps.back(), 1.0);
    EXPECT_TRUE(psd::VOPSDParser::progressHandler()) << "the slot keeps the last parse's handler";
}

TEST(VOPSDParser, TheAsynchronousParseAnswersOnMainWithTheResultOrTheError) {
    TempDir dir;
    File f;
    f.records = {solid("a", 0, 0, 4, 3, 0xFF000000)};
    writeAll(dir.path() / "ok.psd", build(f));
    // Four bytes hold the right signature and nothing else, so the parse gets past the signature
    // and fails on a header that is cut short.
    writeAll(dir.path() / "bad.psd", Bytes{'8', 'B', 'P', 'S'});
    for (const char* name : {"ok.psd", "bad.psd"}) {
        SCOPED_TRACE(name);
        bool done = false, onMain = false;
        std::optional<psd::VOPSDParseResult> result;
        std::optional<services::DocumentError> error;
        psd::VOPSDParser::parseFile_outputPath_completion_progressHandler(
            (dir.path() / name).string(), dir.path() / "out",
            [&](std::optional<psd::VOPSDParseResult> r, std::optional<services::DocumentError> e) {
                done = true;
                onMain = core::RunLoop::main().isMainThread();
                result = r;
                error = e;
            },
            nullptr);
        // The answer arrives through the main run loop, so this thread has to run that loop;
        // simply blocking on done would keep the callback from being called.
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return done; }, 20));
        EXPECT_TRUE(onMain);
        // Exactly one of the two is set: a result without an error, or an error without a result.
        EXPECT_NE(bool(result), bool(error));
        if (error) {
            EXPECT_EQ(error->domain, "PSD Parser Error");
            EXPECT_LT(error->code, 0);
        }
    }
}

TEST(VOPSDParser, RenderImageDrawsIntoTheRectOfATransparentCanvas) {
    // Four different pixels tell which source pixel landed where. The last has alpha 128, so a
    // change of its colour by premultiplying would show as well.
    gfx::codec::RgbaBuffer image{2, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 128}};
    struct Case {
        PSDRect rect;
        int x, y;
        std::vector<int> want;
    };
    const Case cases[] = {
        {{1, 1, 2, 2}, 2, 2, {10, 11, 12, 128}},
        {{1, 1, 2, 2}, 0, 0, {0, 0, 0, 0}},
        {{-1, -1, 2, 2}, 0, 0, {10, 11, 12, 128}},  // cut at the canvas edge
        {{2, 0, 4, 4}, 5, 3, {10, 11, 12, 128}},    // scaled twice
        {{2, 0, 4, 4}, 3, 1, {1, 2, 3, 255}},
    };
    // A canvas pixel maps back by its distance from the rect's corner, divided by the scale. With
    // the rect at (2, 0) and scale 2, canvas (3, 1) gives source (0, 0) and (5, 3) gives source
    // (1, 1). The exact values demand nearest-pixel scaling, because blending would mix in
    // neighbours at (3, 1).
    for (const Case& c : cases) {
        auto out = psd::VOPSDParser::renderImage_withRect_inCanvasSize(image, c.rect, {6, 4});
        ASSERT_EQ(out.width, 6);
        ASSERT_EQ(out.height, 4);
        const uint8_t* p = &out.pixels[(size_t(c.y) * 6 + c.x) * 4];
        EXPECT_EQ(std::vector<int>(p, p + 4), c.want) << c.rect.x << "," << c.rect.y << " at " << c.x << "," << c.y;
    }
    EXPECT_EQ(psd::VOPSDParser::renderImage_withRect_inCanvasSize({}, {0, 0, 2, 2}, {3, 3}).pixels,
              Bytes(3 * 3 * 4, 0));
}

// An image of another shape is turned and fitted; the package reads back; colours by index.
TEST(PSD2BKXDocument, RefitsOtherSizesAndReadsItsPackageBack) {
    TempDir dir;
    psd::PSD2BKXDocument doc;
    EXPECT_TRUE(doc.isReady());
    doc.beginEditingWithSize({4, 2});
    EXPECT_FALSE(doc.isReady());
    // 1 x 2, taller than wide, into a wider-than-tall document: a quarter turn, then 4 x 2.
    gfx::codec::RgbaBuffer tall{1, 2, {255, 0, 0, 255, 0, 0, 255, 255}};
    const std::string name = "tall";
    doc.addLayerWithImage_hidden_mode_opacity_andName(&tall, false, 0, 1.0f, &name);
    // A layer without image and name still has to be listed, so that its place in the stack, its
    // opacity and its hidden state survive.
    doc.addLayerWithImage_hidden_mode_opacity_andName(nullptr, true, 2, 0.5f, nullptr);
    doc.commit();
    // Starts out filled, so that an empty value afterwards proves both that the completion ran
    // before the write returned and that it brought no error.
    std::optional<services::DocumentError> error{services::DocumentError{"x", 1, "not called"}};
    EXPECT_TRUE(doc.writeToURL_ofType_completion(dir.path() / "p.oxl", psd::kPSD2BKXPackageType,
                                                 [&](const std::optional<services::DocumentError>& e) { error = e; }));
    EXPECT_FALSE(error);
    EXPECT_TRUE(doc.isReady());

    auto fitted = readPng(dir.path() / "p.oxl" / "Layer~1.png");
    ASSERT_TRUE(fitted);
    ASSERT_EQ(fitted->width, 4);
    ASSERT_EQ(fitted->height, 2);
    // Turned clockwise: the bottom (blue) half on the left, red on the right.
    EXPECT_EQ(fitted->rgba[0 * 4 + 2], 255);
    EXPECT_EQ(fitted->rgba[3 * 4 + 0], 255);
    EXPECT_FALSE(fs::exists(dir.path() / "p.oxl" / "Layer~2.png"));

    psd::PSD2BKXDocument back;
    std::optional<services::DocumentError> readError;
    ASSERT_TRUE(back.readFromURL_ofType_error(dir.path() / "p.oxl", psd::kPSD2BKXPackageType, readError));
    const core::Array& layers = back.metaDataDict()["Layers"].arrayValue();
    // Two layers were added and three come back: the document puts its own background first, which
    // makes the added ones entries 1 and 2, matching the numbers in the PNG names.
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0]["LayerName"].stringValue(), "velbrookBackgro");
    EXPECT_EQ(layers[2]["LayerName"].stringValue(), "");
    EXPECT_TRUE(layers[2]["File"].isNull());
    // The package stores opacity in percent, so 0.5 comes back as 50.
    EXPECT_DOUBLE_EQ(layers[2]["Opacity"].realValue(), 50);
    auto thumb = back.thumbImage();
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width, 4);
    auto preview = back.previewImage();
    ASSERT_TRUE(preview);
    // The preview is half of the 4 x 2 document on each side, while the thumb above keeps the full
    // width.
    EXPECT_EQ(preview->width, 2);
    EXPECT_EQ(preview->height, 1);
    EXPECT_FALSE(back.readFromURL_ofType_error(dir.path() / "missing.oxl", psd::kPSD2BKXPackageType, readError));

    // Black is entry 1, the same one color1Index names; a colour without an entry answers -1.
    EXPECT_EQ(doc.indexForComponents(0, 0, 0), 1);
    EXPECT_EQ(doc.indexForComponents(0.5, 0, 0), -1);
    EXPECT_EQ(doc.color0Index(), 0);
    EXPECT_EQ(doc.color1Index(), 1);
}
