// PSD files becoming document packages: our own export, GIMP's groups, files without layer
// records and files that cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <set>

#include "documents/DocumentPackage.h"
#include "documents/psd/PSDWriter.h"
#include "documents/psd/PsdImport.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RunLoop.h"
#include "tests/documents/PsdTestSupport.h"

using namespace psdtest;
namespace fs = std::filesystem;

namespace {

// One import as the tests look at it. `meta` is filled only when the import succeeded and its
// property list parsed, otherwise it keeps its default value, so tests assert `result.ok()` before
// relying on it.
struct Imported {
    psd::PsdImportResult result;
    core::Value meta;
    fs::path package;
};

// Runs the real importer and then reads the property list back from disk, so the assertions check
// what was written rather than what the importer held in memory. Failures are returned, not
// asserted here, because the refusal tests expect them.
Imported import(const fs::path& psdPath, const fs::path& package, const psd_limits& limits = {}) {
    Imported i;
    i.package = package;
    i.result = psd::importPsdToPackage(psdPath.string(), package, limits);
    if (i.result.ok()) {
        auto parsed = core::plist::readFile(package / "Properties.plist");
        if (parsed) i.meta = *parsed.value;
    }
    return i;
}

// Layer names in stored order, which is bottom to top: `flattenPackage` paints the same array from
// its first entry upwards. Comparing the whole vector therefore checks count, order and spelling
// at once.
std::vector<std::string> names(const core::Value& meta) {
    std::vector<std::string> out;
    for (const core::Value& l : meta["Layers"].arrayValue()) out.push_back(l["LayerName"].stringValue());
    return out;
}

// Points at the four RGBA bytes of one pixel, rows stored top first without padding. There is no
// bounds check, and the pointer is good only while `p` lives. In a 6-wide image, (2, 2) is pixel
// 14, so byte 56.
const uint8_t* at(const Png& p, int x, int y) { return &p.rgba[(size_t(y) * p.width + x) * 4]; }

}  // namespace

TEST(PsdImport, OurOwnExportComesBackWhole) {
    TempDir dir;
    const int W = 6, H = 4;
    std::vector<uint8_t> white(size_t(W) * H * 4, 255), ink(size_t(W) * H * 4), glow(size_t(W) * H * 4);
    // `ink` differs from pixel to pixel, so a shifted row or swapped channel cannot go unnoticed.
    // Blue wraps past 255: pixel 9 gives 279, stored as 23. `glow` is plain opaque green, its red
    // and blue staying 0.
    for (size_t i = 0; i < size_t(W) * H; ++i) {
        ink[i * 4] = uint8_t(i * 9);
        ink[i * 4 + 1] = uint8_t(200 - i);
        ink[i * 4 + 2] = uint8_t(i * 31);
        ink[i * 4 + 3] = 255;
        glow[i * 4 + 1] = glow[i * 4 + 3] = 255;
    }
    PSDWriter writer({double(W), double(H)});
    // Every buffer here has alpha 255, so unpremultiplying changes no colour and the ink can be
    // compared byte for byte after the round trip.
    writer.setShouldUnpremultiplyLayerData(true);
    // The bottom layer carries the name that the importer gives the background it adds to other
    // files. The name check further down relies on this: the list must come back with three
    // entries, not four.
    writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset({W, H, white.data()}, "velbrookBackgro",
                                                                                    1.0f, true, 1, {0, 0});
    writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset({W, H, ink.data()}, "Ink",
                                                                                    128 / 255.0f, false, 4, {0, 0});
    writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset({W, H, glow.data()}, "Glow", 1.0f,
                                                                                    true, 9, {0, 0});
    writeAll(dir.path() / "ours.psd", writer.createPSDData());

    Imported i = import(dir.path() / "ours.psd", dir.path() / "ours.oxl");
    ASSERT_TRUE(i.result.ok()) << i.result.error.description;
    EXPECT_EQ(i.result.width, W);
    EXPECT_EQ(i.result.height, H);
    EXPECT_EQ(names(i.meta), (std::vector<std::string>{"velbrookBackgro", "Ink", "Glow"}));  // no second background
    const core::Array& layers = i.meta["Layers"].arrayValue();
    // The writer was given 128/255, and the package stores percent: 128 / 255 * 100 = 50.196. The
    // writer's blend modes are numbered differently from the package's: 4 comes back as 1
    // (multiply) and 9 as 2 (screen).
    EXPECT_NEAR(layers[1]["Opacity"].realValue(), 50.196, 0.001);
    EXPECT_TRUE(layers[1]["Opacity"].isReal());
    EXPECT_EQ(layers[1]["CompositingMode"].integerValue(), 1);
    EXPECT_TRUE(layers[1]["Hidden"].boolValue());
    EXPECT_EQ(layers[2]["CompositingMode"].integerValue(), 2);
    EXPECT_FALSE(layers[2]["Hidden"].boolValue());
    EXPECT_DOUBLE_EQ(layers[2]["Opacity"].realValue(), 100);
    // The number in the file name is the layer's position in the array, counted from 0 at the
    // background, so the ink is `Layer~1.png`.
    EXPECT_EQ(layers[1]["File"].stringValue(), "Layer~1.png");
    EXPECT_EQ(i.meta["Version"].stringValue(), "1.0");
    EXPECT_EQ(i.meta["Orientation"].integerValue(), 1);
    EXPECT_EQ(i.meta["Paper"].stringValue(), "Plain");
    EXPECT_EQ(i.meta["LayerIndex"].integerValue(), 3);
    EXPECT_EQ(i.meta["PaperColor"], core::Value(core::Array{255, 255, 255, 255}));
    // A key that is absent reads as null, so this checks that neither entry was written.
    EXPECT_TRUE(i.meta["AlphaLocked"].isNull() && i.meta["Colors"].isNull());

    auto png = readPng(i.package / "Layer~1.png");
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, W);
    EXPECT_TRUE(png->rgba == ink);
    // Pixel (2, 2) of the ink is (126, 186, 178). Multiplied over white at half opacity it would
    // pull red down to about 190, and the green screen above would not bring it back, so pure
    // white shows that the hidden layer was left out.
    auto thumb = readPng(i.package / "QuickLook" / "Thumbnail.png");
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width, W);
    EXPECT_EQ(thumb->height, H);
    // White under a screen of green; the hidden ink does not show.
    EXPECT_EQ(std::vector<uint8_t>(at(*thumb, 2, 2), at(*thumb, 2, 2) + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
    // JPEG is lossy, so only the size is checked: half the canvas each way, 3 x 2 here.
    auto preview = gfx::codec::decodeJPEG(readAll(i.package / "QuickLook" / "Preview.jpg"));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width, W / 2);
    EXPECT_EQ(preview->height, H / 2);
}

TEST(PsdImport, GimpGroupsAreFlattenedInOrderAndCropped) {
    TempDir dir;
    Imported i = import(fixture("gimp-groups.psd"), dir.path() / "gimp.oxl");
    ASSERT_TRUE(i.result.ok()) << i.result.error.description;
    // Groups give no entries of their own, and a background is put below the file's layers. The
    // literal is split after `\x89` because a hex escape takes in every hex digit that follows,
    // and the `ba` of the name would be swallowed.
    EXPECT_EQ(names(i.meta), (std::vector<std::string>{"velbrookBackgro", "Background", "Red half",
                                                       "\xC3\x89" "bauche \xE2\x9C\x93 multiply", "Hidden screen",
                                                       "Outside"}));
    const core::Array& layers = i.meta["Layers"].arrayValue();
    EXPECT_NEAR(layers[2]["Opacity"].realValue(), 50.196, 0.001);
    EXPECT_EQ(layers[3]["CompositingMode"].integerValue(), 1);
    EXPECT_EQ(layers[4]["CompositingMode"].integerValue(), 2);
    EXPECT_TRUE(layers[4]["Hidden"].boolValue());

    // Each layer image is as large as the canvas, whatever the layer's own bounds. What remains of
    // this layer is the top right corner, x from 54 and y up to 14. The probes sit on both sides
    // of its left and bottom edges, and outside it only alpha matters.
    auto outside = readPng(i.package / "Layer~5.png");
    ASSERT_TRUE(outside);
    ASSERT_EQ(outside->width, 64);
    ASSERT_EQ(outside->height, 48);
    struct Probe {
        int x, y;
        bool painted;
    };
    for (const Probe& p : {Probe{54, 0, true}, Probe{63, 14, true}, Probe{53, 0, false}, Probe{63, 15, false}}) {
        const uint8_t* px = at(*outside, p.x, p.y);
        if (p.painted)
            EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{10, 20, 30, 255})) << p.x << "," << p.y;
        else
            EXPECT_EQ(px[3], 0) << p.x << "," << p.y;
    }
}

TEST(PsdImport, NamesPreferTheUnicodeName) {
    TempDir dir;
    File f;
    f.width = 2;
    f.height = 2;
    Record r = solid("pascal", 0, 0, 2, 2, 0xff102030);
    // The record now carries two names, the plain one and the Unicode block. The result must be
    // the second, converted from UTF-16 to UTF-8.
    r.blocks = {luni(u"\u00dcn\u00ef c\u00f6de", 2)};
    f.records = {r};
    writeAll(dir.path() / "u.psd", build(f));
    Imported i = import(dir.path() / "u.psd", dir.path() / "u.oxl");
    ASSERT_TRUE(i.result.ok()) << i.result.error.description;
    EXPECT_EQ(names(i.meta), (std::vector<std::string>{"velbrookBackgro", "\xC3\x9Cn\xC3\xAF c\xC3\xB6" "de"}));
}

TEST(PsdImport, AFileWithoutLayerRecordsGivesItsMergedImage) {
    TempDir dir;
    File f;
    f.width = 3;
    f.height = 2;
    f.channels = 3;
    // One plane of 3 x 2 = 6 samples rising by 10. The last pixel, (2, 1), is sample 5, so the
    // bases 10, 20 and 30 give 60, 70 and 80. With three channels there is no alpha plane, and the
    // pixel must come out opaque.
    auto plane = [](uint8_t base) {
        Bytes p(6);
        for (size_t k = 0; k < p.size(); ++k) p[k] = uint8_t(base + k * 10);
        return p;
    };
    f.merged = rawMerged({plane(10), plane(20), plane(30)});
    writeAll(dir.path() / "flat.psd", build(f));
    Imported i = import(dir.path() / "flat.psd", dir.path() / "flat.oxl");
    ASSERT_TRUE(i.result.ok()) << i.result.error.description;
    ASSERT_EQ(i.meta["Layers"].arrayValue().size(), 2u);
    auto png = readPng(i.package / "Layer~1.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(std::vector<uint8_t>(at(*png, 2, 1), at(*png, 2, 1) + 4), (std::vector<uint8_t>{60, 70, 80, 255}));
}

TEST(PsdImport, UnreadableFilesLeaveThePackageAlone) {
    TempDir dir;
    const fs::path package = dir.path() / "keep.oxl";
    fs::create_directories(package);
    // Stands in for an existing drawing. All the cases import onto this same package, and its
    // bytes must be unchanged after each failure.
    writeAll(package / "Properties.plist", Bytes{'o', 'l', 'd'});
    struct Case {
        std::string path;
        // 0 means that no particular status is expected; the import must then merely fail with
        // some negative one.
        int status;
    };
    writeAll(dir.path() / "cut.psd", Bytes{'8', 'B', 'P', 'S', 0, 1});
    for (const Case& c : {Case{fixture("imagemagick-16bit.psd"), psd_status_unsupport_color_depth},
                          Case{(dir.path() / "cut.psd").string(), 0}, Case{(dir.path() / "missing.psd").string(), 0}}) {
        SCOPED_TRACE(c.path);
        Imported i = import(c.path, package);
        EXPECT_FALSE(i.result.ok());
        EXPECT_LT(i.result.status, 0);
        if (c.status) {
            EXPECT_EQ(i.result.status, c.status);
        }
        EXPECT_EQ(i.result.error.domain, "PSD Parser Error");
        EXPECT_EQ(i.result.error.code, i.result.status);
        EXPECT_EQ(i.result.width, 0);
        EXPECT_EQ(readAll(package / "Properties.plist"), (Bytes{'o', 'l', 'd'}));
    }
}

TEST(PsdImport, TheParserRunsInTheBackgroundAndAnswersOnMain) {
    TempDir dir;
    bool done = false, onMain = false;
    // -1 means the completion has not run. It sets the width to 0 on failure, so the two outcomes
    // can be told apart when an expectation fails.
    int w = -1, h = -1;
    std::vector<double> steps;
    std::mutex stepsMutex;
    // Both handlers hold references to this test's locals, so the test has to wait for the
    // completion before it leaves. The completion writes its flags without a lock because it runs
    // on the main thread, the one that waits in `runUntil`.
    psd::psdparser::parseFile_outputPath_completion_progressHandler(
        fixture("gimp-groups.psd"), dir.path() / "async.oxl",
        [&](PSDSize size, int, const psd::PsdImportResult& r) {
            done = true;
            onMain = core::RunLoop::main().isMainThread();
            w = r.ok() ? int(size.width) : 0;
            h = int(size.height);
        },
        [&](double p) {
            // Progress may be reported from the background thread while the main thread waits, so
            // the vector is guarded here and again where it is read.
            std::lock_guard lock(stepsMutex);
            steps.push_back(p);
        });
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return done; }, 20));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_TRUE(fs::exists(dir.path() / "async.oxl" / "Properties.plist"));
    std::lock_guard lock(stepsMutex);
    ASSERT_FALSE(steps.empty());
    // Progress may repeat a value but never go back, and 1.0 must have been reported by the time
    // the completion has run.
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_DOUBLE_EQ(steps.back(), 1.0);
}

namespace {

// The package's visible layers composed over white (straight colours, sRGB, as a PSD reader
// flattens): normal, multiply (1) and screen (2).
Bytes flattenPackage(const Imported& i, int W, int H) {
    // Three channels without alpha: the backdrop starts as opaque white and stays opaque, which
    // keeps the blend below to a simple mix. Values are kept as doubles and rounded once at the
    // end, so rounding errors do not add up over the layers.
    std::vector<double> rgb(size_t(W) * H * 3, 1.0);
    for (const core::Value& l : i.meta["Layers"].arrayValue()) {
        if (l["Hidden"].boolValue() || l["File"].stringValue().empty()) continue;
        auto png = readPng(i.package / l["File"].stringValue());
        if (!png || png->width != W || png->height != H) {
            // Records the failure but goes on with the other layers, so one bad image does not
            // hide what the rest look like.
            ADD_FAILURE() << "layer " << l["File"].stringValue() << " is not canvas-size";
            continue;
        }
        const double opacity = l["Opacity"].realValue() / 100.0;
        const int64_t mode = l["CompositingMode"].integerValue();
        for (size_t p = 0; p < size_t(W) * H; ++p) {
            const double a = png->rgba[p * 4 + 3] / 255.0 * opacity;
            for (int c = 0; c < 3; ++c) {
                const double s = png->rgba[p * 4 + size_t(c)] / 255.0, b = rgb[p * 3 + size_t(c)];
                // The mode gives the colour at full coverage, and `a` then mixes it with the
                // backdrop. With s = 0.5 over white, multiply gives 0.5 and screen gives 1; at a =
                // 0.5 the multiplied pixel ends at 0.75. Modes other than 1 and 2 are painted as
                // normal.
                const double mixed = mode == 1 ? s * b : mode == 2 ? s + b - s * b : s;
                rgb[p * 3 + size_t(c)] = b * (1 - a) + mixed * a;
            }
        }
    }
    Bytes out(rgb.size());
    for (size_t k = 0; k < rgb.size(); ++k) out[k] = uint8_t(std::lround(rgb[k] * 255));
    return out;
}

}  // namespace

// A GIMP drawing with a masked layer, a clipped layer, a hidden group and a group at 50 % with
// a mask: the drawing made of it looks as GIMP's own flattened image, within 2 everywhere.
TEST(PsdImport, GimpMasksClippingHiddenAndHalfGroupsAreBakedIntoTheLayers) {
    TempDir dir;
    Imported i = import(fixture("gimp-baking.psd"), dir.path() / "baked.oxl");
    ASSERT_TRUE(i.result.ok()) << i.result.error.description;
    ASSERT_EQ(i.result.width, 64);
    ASSERT_EQ(i.result.height, 48);
    EXPECT_TRUE(i.result.changedLook.empty());
    EXPECT_EQ(names(i.meta), (std::vector<std::string>{"velbrookBackgro", "Background", "Masked", "Base", "Clipped",
                                                       "Under hidden", "In half"}));
    const core::Array& layers = i.meta["Layers"].arrayValue();
    EXPECT_TRUE(layers[5]["Hidden"].boolValue()) << "the layer of a hidden group is hidden";
    // 50.2 rather than 50 because a PSD stores opacity in one byte: 128 of 255 is 50.196 percent.
    EXPECT_NEAR(layers[6]["Opacity"].realValue(), 50.2, 0.01) << "the group's opacity goes into its layer";

    auto gimp = readPng(fixture("gimp-baking-flat.png"));
    ASSERT_TRUE(gimp);
    ASSERT_EQ(gimp->width, 64);
    const Bytes ours = flattenPackage(i, 64, 48);
    // Keeps only the largest channel difference and the pixel where it first occurred, so a
    // failure names one place instead of printing thousands of lines. Pixel 1308, for instance, is
    // reported as x 28, y 20.
    int worst = 0, worstAt = -1;
    for (size_t p = 0; p < size_t(64) * 48; ++p)
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(int(ours[p * 3 + size_t(c)]) - int(gimp->rgba[p * 4 + size_t(c)]));
            if (d > worst) worst = d, worstAt = int(p);
        }
    EXPECT_LE(worst, 2) << "at x " << worstAt % 64 << " y " << worstAt / 64;

    // What each part does, where a break would show: the mask's black end, the clipped
    // layer past its base, the hidden group's layer, the group mask's hidden half.
    struct Probe {
        int x, y;
        uint8_t r, g, b;
    };
    // These are exact, unlike the tolerance of 2 above. Four of the points must show untouched
    // white, so any paint leaking through a mask, a clip or a hidden group fails there by name.
    for (const Probe& p : {Probe{28, 20, 255, 255, 255}, Probe{32, 12, 255, 255, 255}, Probe{40, 12, 20, 200, 60},
                           Probe{7, 38, 255, 255, 255}, Probe{55, 38, 255, 255, 255}}) {
        // `flattenPackage` returns three bytes per pixel, so `at`, which steps by four, cannot be
        // used here.
        const uint8_t* px = &ours[(size_t(p.y) * 64 + size_t(p.x)) * 3];
        EXPECT_EQ(std::vector<int>(px, px + 3), (std::vector<int>{p.r, p.g, p.b})) << p.x << "," << p.y;
    }
}

// Each kind of file the import cannot take says what is wrong, in words of its own.
TEST(PsdImport, EachRefusalSaysWhatIsWrong) {
    TempDir dir;
    struct Case {
        const char* file;
        int status;
        // A piece of text the description must contain. Several cases share a status, such as 16
        // and 32 bits, and only the wording tells them apart.
        const char* says;
    };
    const Case cases[] = {
        {"refuse-16bit.psd", psd_status_unsupport_color_depth, "16 bits per channel"},
        {"refuse-32bit.psd", psd_status_unsupport_color_depth, "32 bits per channel"},
        {"refuse-cmyk.psd", psd_status_unsupport_color_space, "CMYK"},
        {"refuse-indexed.psd", psd_status_unsupport_color_space, "indexed"},
        {"refuse-lab.psd", psd_status_unsupport_color_space, "Lab"},
        {"refuse-multichannel.psd", psd_status_unsupport_color_space, "multichannel"},
        {"refuse-large-document.psd", psd_status_file_version_error, "large document format"},
        {"refuse-damaged.psd", psd_status_fread_error, "damaged"},
        {"gimp-baking-flat.png", psd_status_file_signature_error, "not a PSD file"},
        {"hostile-tiny-huge-canvas.psd", psd_status_malloc_failed, "16384 x 8400 pixels"},
        {"hostile-eight-canvas-layers.psd", psd_status_malloc_failed, "more memory"},
        {"hostile-300-layers.psd", psd_status_malloc_failed, "300 layers"},
        {"no-such-file.psd", psd_status_invalid_file, "cannot be opened"},
    };
    // Eight whole-canvas layers of 128 MiB each import one at a time within the usual budget
    // (see bench/documents); within 300 MiB their canvas alone is too much.
    psd_limits tight{};
    // 300 MiB, applied to every case; the other fields stay zero, as in the default argument of
    // `import`. The 16384 x 8400 canvas needs about 525 MiB at four bytes per pixel, so it is over
    // the budget by itself.
    tight.max_total_bytes = 300 << 20;
    std::set<std::string> messages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Imported i = import(fixture(c.file), dir.path() / "refused.oxl", tight);
        EXPECT_FALSE(i.result.ok());
        EXPECT_EQ(i.result.status, c.status);
        EXPECT_EQ(i.result.error.domain, "PSD Parser Error");
        EXPECT_EQ(i.result.error.code, c.status);
        EXPECT_NE(i.result.error.description.find(c.says), std::string::npos) << i.result.error.description;
        messages.insert(i.result.error.description);
        // A refused file must not even leave an empty package directory. The path is shared by all
        // cases, so a leftover from one would also fail those after it.
        EXPECT_FALSE(fs::exists(dir.path() / "refused.oxl"));
    }
    // The set drops duplicates, so its size equals the number of cases only if no two descriptions
    // are the same.
    EXPECT_EQ(messages.size(), std::size(cases)) << "every kind has its own message";
}

// Layers in blend modes a drawing lacks keep the table's mode and are named, each once.
TEST(PsdImport, BlendModesADrawingLacksAreNamedOnce) {
    TempDir dir;
    File f;
    f.width = 2;
    f.height = 2;
    Record soft = solid("Soft", 0, 0, 2, 2, 0xff808080);
    soft.key = "sLit";
    Record burn = solid("Burn", 0, 0, 2, 2, 0xff808080);
    burn.key = "idiv";
    Record mul = solid("Mul", 0, 0, 2, 2, 0xff808080);
    // Blend keys are four characters long, so the trailing space belongs to the key.
    mul.key = "mul ";
    Record odd = solid("Odd", 0, 0, 2, 2, 0xff808080);
    odd.key = "mron";  // a key outside the table, as ImageMagick writes them
    // `burn` is used twice to show that a name is listed once however many layers carry it.
    f.records = {soft, burn, mul, odd, burn};
    writeAll(dir.path() / "modes.psd", build(f));
    Imported i = import(dir.path() / "modes.psd", dir.path() / "modes.oxl");
    ASSERT_TRUE(i.result.ok()) << i.result.error.description;
    // The names come sorted, not in layer order, where Soft is first. Mul is missing because
    // multiply is a mode that drawings have.
    EXPECT_EQ(i.result.changedLook, (std::vector<std::string>{"Burn", "Odd", "Soft"}));
    const core::Array& layers = i.meta["Layers"].arrayValue();
    // Five records and the added background, so record n of the file is found at index n + 1.
    ASSERT_EQ(layers.size(), 6u);
    EXPECT_EQ(layers[1]["CompositingMode"].integerValue(), 0);  // soft light: normal
    EXPECT_EQ(layers[2]["CompositingMode"].integerValue(), 1);  // colour burn: multiply
    EXPECT_EQ(layers[3]["CompositingMode"].integerValue(), 1);
    EXPECT_EQ(layers[4]["CompositingMode"].integerValue(), 0);
}
