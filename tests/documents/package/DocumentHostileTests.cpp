// Packages from outside: whatever they hold, an open fails cleanly or loads and finishes.
#include <fstream>

#include "documents/DocumentPackage.h"
#include "platform/core/PropertyList.h"
#include "tests/documents/package/DocumentTestSupport.h"

using namespace doctest;

namespace {

// Creates the parent folders first, so writing an entry such as "Layer~0.png" under a package path
// also brings the package folder into being. Given the package path itself, it leaves a plain file
// there instead.
void writeFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
void writeText(const fs::path& p, const std::string& s) { writeFile(p, std::vector<uint8_t>(s.begin(), s.end())); }

// Every pixel gets v in its three colour bytes and 255 in alpha: the loop starts at byte 3 and
// steps by 4. With v = 9 each pixel is 9, 9, 9, 255, the value the load checks look for.
std::vector<uint8_t> opaquePNG(int w, int h, uint8_t v) {
    gfx::codec::RgbaBuffer b{w, h, std::vector<uint8_t>(size_t(w) * h * 4, v)};
    for (size_t i = 3; i < b.pixels.size(); i += 4) b.pixels[i] = 255;
    return gfx::codec::encodePNG(b);
}

// Both arguments go in as raw XML. `layers` lands inside the "Layers" array, so it must be a run
// of whole elements; `extra` lands after the array at the top level of the dictionary, so it must
// be whole key and value pairs.
std::string plistWith(const std::string& layers, const std::string& extra = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Layers</key><array>" + layers +
           "</array>" + extra + "</dict></plist>";
}
const std::string kLayer0 = "<dict><key>File</key><string>Layer~0.png</string><key>Opacity</key><real>100</real></dict>";

}  // namespace

// Each row builds one package, then goes through the same steps: put a pattern on layer 0, open,
// and, where the open succeeds, load the images and look at layer 0. A row that must fail stops
// after the open.
TEST_F(DocumentGLTest, HostilePackages) {
    const int W = 16, H = 12;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool opens;
        int layers;         // after the load
        bool layer0Clear;   // layer 0 holds nothing
    };
    // Lies directly in the temporary folder, beside the packages, so "../outside.png" seen from
    // inside a package resolves to it. The symlink row points at the same file.
    const fs::path outside = temp_.path() / "outside.png";
    writeFile(outside, opaquePNG(W, H, 200));
    // Starts as a valid small PNG, so after the patching below only the two size fields are out of
    // the ordinary.
    std::vector<uint8_t> huge = opaquePNG(W, H, 1);
    // The IHDR of a 10^6 x 10^6 image (the CRC is not checked before the size is refused).
    auto put32 = [&](size_t at, uint32_t v) {
        // PNG integers are big-endian, so the highest byte goes first: 1000000 is 0x000F4240 and
        // is stored as 00 0F 42 40.
        for (int k = 0; k < 4; ++k) huge[at + k] = uint8_t(v >> (24 - 8 * k));
    };
    // The width sits at byte 16, after the 8-byte signature and the 4-byte length and 4-byte type
    // of the first chunk; the height follows at 20.
    put32(16, 1000000);
    put32(20, 1000000);
    std::string manyLayers;
    // Each empty dictionary counts as a layer entry even though it names no file, so the list
    // claims 300 layers at almost no cost in bytes.
    for (int i = 0; i < 300; ++i) manyLayers += "<dict/>";

    // In rows that do not open, the layer count and the last flag are fillers, as the loop moves
    // on before reading them. In rows that open, the last flag chooses between two checks: layer 0
    // is one even colour, or its first pixel is 9, 9, 9, 255.
    const Case cases[] = {
        {"a plain file", [](const fs::path& p) { writeText(p, "not a folder"); }, false, 0, false},
        {"no property list", [&](const fs::path& p) { writeFile(p / "Layer~0.png", opaquePNG(W, H, 9)); }, true, 1, true},
        {"an empty dictionary",
         [&](const fs::path& p) { writeText(p / "Properties.plist", plistWith("").substr(0, 0) + "<plist><dict/></plist>"); },
         false, 0, false},
        {"a garbage list", [](const fs::path& p) { writeText(p / "Properties.plist", "\x01\x02garbage<<<"); }, false, 0, false},
        {"a binary list cut short", [](const fs::path& p) { writeText(p / "Properties.plist", "bplist00\xd1\x01\x02"); }, false, 0,
         false},
        {"File naming a path outside",
         [&](const fs::path& p) {
             // An ordinary "Layer~0.png" is present as well, but the only entry names another
             // path. The open still succeeds with one layer, and the pattern must be gone from it.
             writeFile(p / "Layer~0.png", opaquePNG(W, H, 9));
             writeText(p / "Properties.plist", plistWith("<dict><key>File</key><string>../outside.png</string></dict>"));
         },
         true, 1, true},
        {"a symlinked entry",
         [&](const fs::path& p) {
             // Needed here because create_symlink does not make parent folders, unlike writeFile,
             // which the other rows rely on for that.
             fs::create_directories(p);
             fs::create_symlink(outside, p / "Layer~0.png");
             writeText(p / "Properties.plist", plistWith(kLayer0));
         },
         true, 1, true},
        {"a header of 10^6 x 10^6",
         [&](const fs::path& p) {
             // The file name and the list are both well formed, so the size in the image header is
             // what makes this open fail.
             writeFile(p / "Layer~0.png", huge);
             writeText(p / "Properties.plist", plistWith(kLayer0));
         },
         false, 0, false},
        {"a bottom entry without File",
         [&](const fs::path& p) {
             // The first entry is the bottom layer. It is an empty dictionary, so layer 0 ends up
             // clear while the second entry still counts, giving two layers.
             writeFile(p / "Layer~1.png", opaquePNG(W, H, 9));
             writeText(p / "Properties.plist",
                       plistWith("<dict/><dict><key>File</key><string>Layer~1.png</string><key>Opacity</key><real>100</real></dict>"));
         },
         true, 2, true},
        {"a layer image of another size",
         [&](const fs::path& p) {
             writeFile(p / "Layer~0.png", opaquePNG(W, H, 9));
             // 17 x 12 against an engine of 16 x 12. The odd image does not fail the open or drop
             // its layer, and layer 0, whose size fits, must still show its own pixels.
             writeFile(p / "Layer~1.png", opaquePNG(W + 1, H, 9));
             writeText(p / "Properties.plist",
                       plistWith(kLayer0 + "<dict><key>File</key><string>Layer~1.png</string></dict>"));
         },
         true, 2, false},
        {"short Colors",
         [&](const fs::path& p) {
             // The first colour has one component and the second has three; only the second is
             // expected in the list. "Color0" has a single component too, and is expected to give
             // no colour at all.
             writeFile(p / "Layer~0.png", opaquePNG(W, H, 9));
             writeText(p / "Properties.plist",
                       plistWith(kLayer0, "<key>Colors</key><array><array><integer>1</integer></array>"
                                          "<array><integer>255</integer><integer>0</integer><integer>51</integer></array>"
                                          "</array><key>Color0</key><array><real>1</real></array>"));
         },
         true, 1, false},
        {"too many layers",
         [&](const fs::path& p) {
             writeFile(p / "Layer~0.png", opaquePNG(W, H, 9));
             writeText(p / "Properties.plist", plistWith(manyLayers));
         },
         false, 0, false},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each row its own path, so no package or leftover from an earlier row
        // is opened by a later one.
        const fs::path url = temp_.path() / ("hostile" + std::to_string(k++) + ".oxl");
        c.make(url);
        auto doc = freshEngine(W, H, url);
        loadPixels(0, pattern(1, true));  // something to clear
        // Two flags are needed: `opened` says that the completion ran, `ok` what it reported. With
        // one flag a refused package would look the same as an open that never finished.
        bool opened = false, ok = false;
        doc->openWithCompletion([&](bool r) {
            opened = true;
            ok = r;
        });
        // The completion arrives through the main run loop, so the loop is run until it has come
        // or the limit is reached. The assertion stops the test there, since `ok` means nothing
        // before the completion.
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return opened; }, 20));
        EXPECT_EQ(ok, c.opens) << doc->lastError().description;
        if (!ok) continue;
        bool loaded = false;
        doc->loadDocumentImages([&] { loaded = true; });
        // Frames are drawn until the load reports its end, at most ten of them, so a load that
        // never finishes fails the next check instead of hanging the test.
        for (int i = 0; i < 10 && !loaded; ++i) draw();
        EXPECT_TRUE(loaded);
        draw();
        EXPECT_EQ(rendererGetLayerCount(), c.layers);
        const auto px = layer(0);
        // Must hold before the checks below, which index px and take its first four bytes. For 16
        // x 12 that is 768 bytes.
        ASSERT_EQ(px.size(), size_t(W) * H * 4);
        // Cleared: one colour all over (the paper's), not what the layer held before the open.
        bool uniform = true;
        // The first pixel is the reference, hence the start at 4. Each later byte is compared with
        // the same channel of that pixel, for example byte 7 with byte 3, both alpha.
        for (size_t i = 4; i < px.size(); ++i) uniform = uniform && px[i] == px[i % 4];
        if (c.layer0Clear) {
            EXPECT_TRUE(uniform);
            EXPECT_FALSE(px == pattern(1, true));
        } else {
            EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 4), (std::vector<uint8_t>{9, 9, 9, 255}));
        }
        // The row is picked by its name, so this string and the one in the table must change
        // together or these checks no longer run.
        if (std::string(c.name) == "short Colors") {
            ASSERT_EQ(doc->colors().size(), 1u);
            // The surviving entry is 255, 0, 51, and components are held as fractions of 255, so
            // the third reads as 0.2.
            EXPECT_DOUBLE_EQ(doc->colors()[0][2], 51 / 255.0);
            EXPECT_FALSE(doc->color0());
        }
    }
}

// A package of the sister product, with keys this writer does not know: the read dictionary is
// updated in place, so unknown and conditional keys stay; "Colors" fills the colour list and is
// written back empty; without "LayerIndex" the top layer is current.
TEST_F(DocumentGLTest, TheReadDictionaryIsUpdatedInPlace) {
    const int W = 10, H = 8;
    const fs::path url = temp_.path() / "Sister.bkx";
    writeFile(url / "Layer~0.png", opaquePNG(W, H, 9));
    writeFile(url / "Layer~1.png", opaquePNG(W, H, 77));
    // "LayerIndex" and "Version" are left out on purpose of the checks at the end, which expect
    // the save to add both. "Vendor" stands for a key that is merely carried along.
    writeText(url / "Properties.plist",
              plistWith(kLayer0 + "<dict><key>File</key><string>Layer~1.png</string><key>Opacity</key><integer>80</integer></dict>",
                        "<key>Colors</key><array><array><integer>255</integer><integer>0</integer><integer>51</integer>"
                        "</array></array><key>PaperPattern</key><string>dots</string><key>Vendor</key><string>kept</string>"
                        "<key>PaperPatternOpacity</key><real>0.5</real>"));
    auto doc = reopen(url, W, H);
    EXPECT_EQ(wrapper_->currentLayerIndex(), 1);
    EXPECT_DOUBLE_EQ(wrapper_->layerOpacityAtIndex(1), 80);  // an integer where a real is written
    EXPECT_EQ(wrapper_->PaperPatternName(), "dots");
    EXPECT_FLOAT_EQ(float(wrapper_->PaperPatternOpacity()), 0.5f);
    ASSERT_EQ(doc->colors().size(), 1u);
    EXPECT_EQ(doc->indexForComponents(1.0, 0.0, 0.2), 0);

    // The name is emptied before the save to show that an empty name does not remove or overwrite
    // the stored key.
    wrapper_->setPaperPatternName("");
    // The target is a new path, so the kept keys can only come from the dictionary the document
    // read, not from a file already there.
    const fs::path saved = temp_.path() / "Saved.oxl";
    ASSERT_TRUE(save(doc, saved));
    auto meta = core::plist::readFile(saved / "Properties.plist");
    ASSERT_TRUE(meta);
    EXPECT_EQ((*meta.value)["Vendor"].stringValue(), "kept");
    EXPECT_EQ((*meta.value)["PaperPattern"].stringValue(), "dots");  // only ever set
    EXPECT_TRUE((*meta.value)["Colors"].isArray() && (*meta.value)["Colors"].arrayValue().empty());
    EXPECT_EQ((*meta.value)["LayerIndex"].integerValue(), 1);
    EXPECT_EQ((*meta.value)["Version"].stringValue(), "1.1");
}

// Packages of older writers say "Orientation" 0: a wider-than-tall image was turned.
TEST_F(DocumentGLTest, OrientationZeroFollowsTheShape) {
    struct Case {
        int64_t interface;
        bool pad;
        int64_t orientation;
    };
    // Interface value 3 appears with both pad settings and gives 3 with it and 2 without, so
    // neither input alone decides the result.
    for (const Case& c : {Case{1, true, 2}, Case{3, true, 3}, Case{3, false, 2}}) {
        const fs::path url = temp_.path() / ("Old" + std::to_string(c.interface) + std::to_string(c.pad) + ".oxl");
        // The stored image is 12 x 8 and the engine 8 x 12, so it fits only when turned. The
        // document size checked below is the engine's, not the stored one.
        writeFile(url / "Layer~0.png", opaquePNG(12, 8, 9));
        writeText(url / "Properties.plist", plistWith(kLayer0, "<key>Orientation</key><integer>0</integer>"));
        auto doc = freshEngine(8, 12, url);
        doc->setInterfaceOrientation(c.interface, c.pad);
        bool opened = false, ok = false;
        doc->openWithCompletion([&](bool r) {
            opened = true;
            ok = r;
        });
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return opened; }, 20));
        ASSERT_TRUE(ok);
        EXPECT_EQ(doc->documentWidth(), 8);
        EXPECT_EQ(doc->documentHeight(), 12);
        EXPECT_EQ(doc->drawingOrientation(), c.orientation);
    }
}

// An engine that never answers (no canvas to run its frame): the save times out and says so;
// the next save, with the canvas back, writes the changes.
TEST_F(DocumentGLTest, ASaveWithoutAnswersFails) {
    const fs::path url = temp_.path() / "Stalled.oxl";
    auto doc = freshEngine(16, 12, url);
    loadPixels(1, pattern(3));
    const auto pixels = layer(1);
    // Kept short so that the save with no canvas gives up quickly; it is raised again before the
    // save that has to succeed.
    doc->setSaveTimeout(0.2);
    OstrelEditorServices::setCurrentViewController({});
    EXPECT_FALSE(save(doc, url));
    EXPECT_FALSE(fs::exists(url));
    EXPECT_EQ(doc->lastError().domain, "Save");
    OstrelEditorServices::setCurrentViewController(editor_);
    draw();  // the stale answers reach the abandoned save and are dropped
    doc->setSaveTimeout(10);
    // Nothing is drawn on the layer after the failed save, so this one writes the right pixels
    // only if the change is still marked as unsaved.
    ASSERT_TRUE(save(doc, url));
    reopen(url, 16, 12);
    EXPECT_TRUE(layer(1) == pixels);
}

// Layer entries that say only which file they use take the defaults of a new layer (shown,
// unlocked, normal), and a "LayerIndex" outside the layers picks the nearest layer.
TEST_F(DocumentGLTest, MissingLayerKeysTakeTheDefaultsAndTheLayerIndexIsKeptWithinTheLayers) {
    const int W = 10, H = 8;
    struct Case {
        int64_t stored;
        int64_t current;
    };
    // With three layers the valid indices are 0 to 2. The value 3 is the first one past the end, 5
    // is well past it, and -3 lies below the start.
    for (const Case& c : {Case{5, 2}, Case{3, 2}, Case{-3, 0}}) {
        SCOPED_TRACE(c.stored);
        const fs::path url = temp_.path() / ("Bare" + std::to_string(c.stored) + ".oxl");
        writeFile(url / "Layer~0.png", opaquePNG(W, H, 9));
        writeFile(url / "Layer~1.png", opaquePNG(W, H, 77));
        writeFile(url / "Layer~2.png", opaquePNG(W, H, 120));
        const std::string bare1 = "<dict><key>File</key><string>Layer~1.png</string></dict>";
        const std::string bare2 = "<dict><key>File</key><string>Layer~2.png</string></dict>";
        writeText(url / "Properties.plist",
                  plistWith(kLayer0 + bare1 + bare2, "<key>LayerIndex</key><integer>" + std::to_string(c.stored) + "</integer>"));
        auto doc = reopen(url, W, H);
        ASSERT_EQ(wrapper_->numberOfLayers(), 3);
        EXPECT_EQ(wrapper_->currentLayerIndex(), c.current);
        for (uint64_t i = 1; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(wrapper_->isLayerHiddenAtIndex(i));
            EXPECT_FALSE(wrapper_->isLayerAlphaLockedAtIndex(i));
            EXPECT_EQ(wrapper_->layerBlendModeAtIndex(i), 0);
        }
    }
}
