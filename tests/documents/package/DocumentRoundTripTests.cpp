// Saving a drawing as a package and reopening it into a fresh engine, on the headless GL.
#include "documents/DocumentPackage.h"
#include "tests/documents/package/DocumentTestSupport.h"

using namespace doctest;

namespace {

// Reads the list with Python's own parser and prints every value with its type, so an integer
// stored where a real belongs shows up. bool is tested before int because a Python bool is also an
// int. Dictionary keys are sorted, so the text does not depend on the order in the file.
const char* kPlistTypes = R"(
import plistlib,sys
d=plistlib.load(open(sys.argv[1]+"/Properties.plist","rb"))
def t(v):
  if isinstance(v,bool): return "bool:"+str(v)
  if isinstance(v,int): return "int:"+str(v)
  if isinstance(v,float): return "real:"+repr(v)
  if isinstance(v,str): return "str:"+v
  if isinstance(v,list): return "["+",".join(t(x) for x in v)+"]"
  if isinstance(v,dict): return "{"+",".join(k+"="+t(v[k]) for k in sorted(v))+"}"
  return "?"
print(t(d))
)";

bool pngSize(const std::vector<uint8_t>& bytes, int& w, int& h) { return package::pngHeaderSize(bytes, w, h); }

}  // namespace

// Sets a distinct value for each stored property, saves, checks the files and the property list
// exactly, then reopens into a fresh engine and checks that pixels and properties all come back.
TEST_F(DocumentGLTest, RoundTripIsExactForEveryOrientation) {
    struct Case {
        int w, h, orientation;
        int storedW, storedH;  // the stored layer images
    };
    const Case cases[] = {
        {48, 64, 1, 48, 64},  // portrait
        {48, 64, 2, 64, 48},  // turned clockwise
        {48, 64, 3, 64, 48},  // turned counter-clockwise
        {64, 48, 1, 64, 48},  // wider than tall in the engine
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " o" + std::to_string(c.orientation));
        // The width is part of the name because orientation 1 occurs twice: the rows become
        // "Drawing-148.oxl" and "Drawing-164.oxl" instead of sharing a package.
        const fs::path url = temp_.path() / ("Drawing-" + std::to_string(c.orientation) + std::to_string(c.w) + ".oxl");
        auto doc = freshEngine(c.w, c.h, url);
        doc->setDrawingOrientation(c.orientation);
        wrapper_->addLayer();
        draw();
        ASSERT_EQ(rendererGetLayerCount(), 3);
        loadPixels(0, pattern(1, true));
        loadPixels(1, pattern(2));
        wrapper_->setLayerName_atIndex(core::Value("Ink"), 1);
        wrapper_->setLayerOpacity_atIndex_notify(37, 1, true);
        wrapper_->setLayerBlendMode_atIndex(1, 1);
        // Layer 2 is given flags but no pixels, so the save has to keep the properties of a layer
        // that has no image file.
        wrapper_->setLayerHidden_atIndex(true, 2);
        wrapper_->setLayerAlphaLocked_atIndex(true, 2);
        // 0.999 * 255 is 254.745, and the list must say 254. Rounding to the nearest would give
        // 255, so this value tells the two apart.
        wrapper_->setPaperColor({0.999, 0.999, 0.999, 1});
        // Layer 1 is not the top one, so the index checked after reopening cannot come from
        // falling back to the top layer.
        wrapper_->setCurrentLayerIndex(1);
        draw();
        const auto pixels = allLayers();
        ASSERT_TRUE(save(doc, url)) << doc->lastError().description;

        const auto files = packageFiles(url);
        // Compared as a whole set, so an extra file fails as surely as a lost one. There is no
        // "Layer~2.png", because the empty layer writes none.
        std::set<std::string> names;
        for (const auto& f : files) names.insert(f.first);
        EXPECT_EQ(names, (std::set<std::string>{"Layer~0.png", "Layer~1.png", "Properties.plist",
                                                "QuickLook/Preview.jpg", "QuickLook/Thumbnail.png"}));
        int sw = 0, sh = 0;
        // The size comes from the PNG header and shows the turn: orientations 2 and 3 swap the
        // sides, 48 x 64 becoming 64 x 48.
        ASSERT_TRUE(pngSize(files.at("Layer~1.png"), sw, sh));
        EXPECT_EQ(sw, c.storedW);
        EXPECT_EQ(sh, c.storedH);
        const std::string o = std::to_string(c.orientation);
        // The third entry has no "File", matching the missing image. The expected text ends in a
        // newline because print adds one.
        EXPECT_EQ(python(kPlistTypes, url.string()),
                  "{Colors=[],LayerIndex=int:1,Layers=["
                  "{AlphaLocked=bool:False,CompositingMode=int:0,File=str:Layer~0.png,Hidden=bool:False,Opacity=real:100.0},"
                  "{AlphaLocked=bool:False,CompositingMode=int:1,File=str:Layer~1.png,Hidden=bool:False,LayerName=str:Ink,"
                  "Opacity=real:37.0},"
                  "{AlphaLocked=bool:True,CompositingMode=int:0,Hidden=bool:True,Opacity=real:100.0}],"
                  "Orientation=int:" + o + ",Paper=str:Plain,PaperColor=[int:254,int:254,int:254,int:255],"
                  "PaperPatternOpacity=real:0.3,Version=str:1.1}\n");

        auto back = reopen(url, c.w, c.h);
        EXPECT_EQ(back->documentWidth(), c.w);
        EXPECT_EQ(back->documentHeight(), c.h);
        EXPECT_EQ(back->drawingOrientation(), c.orientation);
        EXPECT_EQ(back->name(), url.filename().string());
        ASSERT_EQ(rendererGetLayerCount(), 3);
        const auto again = allLayers();
        // The stored images may be turned, so equality here also proves that loading turns them
        // back without changing a byte.
        for (size_t i = 0; i < pixels.size(); ++i) EXPECT_TRUE(again[i] == pixels[i]) << "layer " << i;
        EXPECT_EQ(wrapper_->getNameForLayerAtIndex(1), "Ink");
        EXPECT_DOUBLE_EQ(wrapper_->layerOpacityAtIndex(1), 37);
        EXPECT_EQ(wrapper_->layerBlendModeAtIndex(1), 1);
        EXPECT_TRUE(wrapper_->isLayerHiddenAtIndex(2));
        EXPECT_TRUE(wrapper_->isLayerAlphaLockedAtIndex(2));
        EXPECT_FALSE(wrapper_->isLayerHiddenAtIndex(1));
        EXPECT_EQ(wrapper_->currentLayerIndex(), 1);
        // The colour comes back as the stored 254 of 255, not as the 0.999 that was set.
        EXPECT_NEAR(wrapper_->PaperColor()[0], 254 / 255.0, 1e-12);
        // Loading the layers must not leave steps that an undo could take back.
        EXPECT_FALSE(rendererCanUndo());
    }
}

TEST_F(DocumentGLTest, SavesFetchOnlyWhatChanged) {
    const fs::path url = temp_.path() / "Incremental.oxl";
    auto doc = freshEngine(40, 30, url);
    wrapper_->addLayer();
    draw();
    loadPixels(0, pattern(3, true));
    loadPixels(1, pattern(4));
    ASSERT_TRUE(save(doc, url));
    // The first save asks for all three layers, including layer 2, on which nothing was drawn.
    EXPECT_EQ(counts_.layerRequests, (std::vector<int>{0, 1, 2}));
    const auto first = packageFiles(url);

    // Untouched: nothing asked of the engine, the same files.
    counts_.clearCounts();
    // The counters were cleared just before, so they show this save alone.
    ASSERT_TRUE(save(doc, url));
    EXPECT_TRUE(counts_.layerRequests.empty());
    EXPECT_EQ(counts_.previewRequests, 0);
    EXPECT_TRUE(packageFiles(url) == first);

    // Drawing on layer 1: layer 1 and the preview.
    counts_.clearCounts();
    loadPixels(1, pattern(5));
    ASSERT_TRUE(save(doc, url));
    EXPECT_EQ(counts_.layerRequests, (std::vector<int>{1}));
    EXPECT_EQ(counts_.previewRequests, 1);
    EXPECT_TRUE(packageFiles(url).at("Layer~0.png") == first.at("Layer~0.png"));

    // Layer operations, undo and redo, then a save: a reopen gives the engine's pixels.
    loadPixels(2, pattern(6));
    // A draw follows each operation from here on, so the renderer has carried it out before the
    // next one refers to layers by index.
    wrapper_->addLayer();
    draw();
    loadPixels(3, pattern(7));
    wrapper_->moveLayerFrom_toIndex(3, 1);
    draw();
    wrapper_->duplicateLayerAtIndex(2);
    draw();
    wrapper_->mergeLayerDownAtIndex(3);
    draw();
    wrapper_->deleteLayerAtIndex(1);
    draw();
    rendererUndo();
    draw();
    rendererUndo();
    draw();
    rendererRedo();
    draw();
    ASSERT_TRUE(save(doc, url));
    // Pixels and count are read from the engine after the undo steps, so the reopened package is
    // held to what the engine really shows rather than to a number worked out by hand.
    const auto pixels = allLayers();
    const int count = rendererGetLayerCount();
    ASSERT_EQ(wrapper_->numberOfLayers(), count);

    reopen(url, 40, 30);
    ASSERT_EQ(rendererGetLayerCount(), count);
    const auto again = allLayers();
    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_TRUE(again[i] == pixels[i]) << "layer " << i;
}

TEST_F(DocumentGLTest, PreviewSizes) {
    struct Case {
        int w, h, thumbW, thumbH, previewW, previewH;
    };
    // The preview is half the drawing, 2048 x 1536 giving 1024 x 768, but a side does not fall
    // below 1. The thumbnail of the large drawing is a quarter, 512 x 384, while 300 x 500 keeps
    // its size.
    const Case cases[] = {{2048, 1536, 512, 384, 1024, 768}, {300, 500, 300, 500, 150, 250}, {1, 1, 1, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const fs::path url = temp_.path() / ("Preview" + std::to_string(c.w) + ".oxl");
        auto doc = freshEngine(c.w, c.h, url);
        ASSERT_TRUE(save(doc, url));
        auto thumb = doc->thumbImage();
        auto preview = doc->previewImage();
        ASSERT_TRUE(thumb && preview);
        EXPECT_EQ(thumb->width, c.thumbW);
        EXPECT_EQ(thumb->height, c.thumbH);
        EXPECT_EQ(preview->width, c.previewW);
        EXPECT_EQ(preview->height, c.previewH);
    }
}

TEST_F(DocumentGLTest, AFailedSaveLeavesTheOldPackageWhole) {
    const fs::path url = temp_.path() / "Atomic.oxl";
    auto doc = freshEngine(32, 24, url);
    loadPixels(1, pattern(8));
    ASSERT_TRUE(save(doc, url));
    const auto before = packageFiles(url);

    // The values stop the save at its first entry, after one entry, and after three. Each round
    // draws a new pattern first, so there is a change to write.
    for (int failAt : {1, 2, 4}) {
        SCOPED_TRACE(failAt);
        loadPixels(1, pattern(9 + failAt));
        int written = 0;
        // Returning false refuses the entry: with failAt 2 the first call gives 1 < 2 and passes,
        // the second 2 < 2 and fails. The hook refers to `written`, a local of this round, so it
        // must be replaced before a save outside it.
        doc->setEntryWriteHook([&](const fs::path&) { return ++written < failAt; });
        EXPECT_FALSE(save(doc, url));
        EXPECT_TRUE(packageFiles(url) == before);
    }
    // No temporary folder is left beside the package.
    int items = 0;
    // Counts names that begin with ".Atomic". The package itself begins without the dot and is not
    // counted.
    for (const auto& e : fs::directory_iterator(temp_.path())) items += e.path().filename().string().rfind(".Atomic", 0) == 0;
    EXPECT_EQ(items, 0);

    // The next save writes the changes the failed ones could not.
    doc->setEntryWriteHook({});
    const auto pixels = layer(1);
    ASSERT_TRUE(save(doc, url));
    reopen(url, 32, 24);
    EXPECT_TRUE(layer(1) == pixels);
}

TEST_F(DocumentGLTest, PsdFormatSave) {
    const fs::path url = temp_.path() / "Drawing.oxl";
    const fs::path psdUrl = temp_.path() / "Drawing.psd";
    auto doc = freshEngine(48, 64, url);
    wrapper_->addLayer();
    draw();
    loadPixels(1, pattern(2));
    wrapper_->setLayerName_atIndex(core::Value("Ink"), 1);
    wrapper_->setLayerBlendMode_atIndex(1, 1);
    wrapper_->setLayerHidden_atIndex(true, 1);
    // 50 percent of 255 is 127.5, which the PSD stores rounded up as the 128 checked below.
    wrapper_->setLayerOpacity_atIndex_notify(50, 1, true);
    draw();
    doc->setDrawingOrientation(2);
    doc->setCurrentFormat(1);
    EXPECT_EQ(doc->getPreferedSaveURL(), std::nullopt);
    // Until this path is set the PSD format has no preferred place to save, as the line before
    // checks, and the dereference below would have nothing to read.
    doc->setPsdOriginalPath(psdUrl);
    ASSERT_TRUE(save(doc, *doc->getPreferedSaveURL()));
    std::ifstream in(psdUrl, std::ios::binary);
    std::vector<uint8_t> psd((std::istreambuf_iterator<char>(in)), {});
    // 26 bytes is the length of the PSD header, so the fixed offsets read below lie within the
    // data.
    ASSERT_GT(psd.size(), 26u);
    EXPECT_EQ(std::string(psd.begin(), psd.begin() + 4), "8BPS");
    // Turned: the PSD canvas is 64 wide and 48 high (height first in the header).
    EXPECT_EQ((psd[14] << 24 | psd[15] << 16 | psd[16] << 8 | psd[17]), 48);
    EXPECT_EQ((psd[18] << 24 | psd[19] << 16 | psd[20] << 8 | psd[21]), 64);

    int status = 0;
    psd::PsdTreeBuilder builder(psdUrl.string());
    auto tree = builder.build(status);
    ASSERT_TRUE(tree);
    // The empty top layer is kept, as a record without pixels.
    ASSERT_EQ(tree->children().size(), 3u);
    // The tree lists the top layer first, the reverse of "Layers" in a package: child 0 is the
    // empty layer 2 and child 1 is "Ink". The cast is unchecked and relies on that child being a
    // layer.
    const auto& empty = static_cast<const psd::Layer&>(*tree->children()[0]);
    EXPECT_EQ(empty.width() * empty.height(), 0);
    EXPECT_EQ(empty.pixelCount(), 0u);
    const psd::Record& ink = *tree->children()[1];
    // Trailing spaces are cut before comparing. For a name of spaces only, find_last_not_of gives
    // npos, and adding 1 wraps to 0, leaving an empty string.
    EXPECT_EQ(ink.name().substr(0, ink.name().find_last_not_of(' ') + 1), "Ink");
    EXPECT_EQ(ink.blendMode(), psd_blend_mode_multiply);
    EXPECT_FALSE(ink.visible());
    EXPECT_EQ(ink.opacity(), 128);

    // Back to the package format: the package save still fetches the layers changed before.
    doc->setCurrentFormat(0);
    counts_.clearCounts();
    ASSERT_TRUE(save(doc, url));
    // All three are still asked for, so saving as PSD must not mark layers as saved for the
    // package.
    EXPECT_EQ(counts_.layerRequests, (std::vector<int>{0, 1, 2}));
}
