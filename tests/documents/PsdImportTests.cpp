// PSD files becoming document packages: our own export, GIMP's groups, files without layer
// records and files that cannot be read.
#include <gtest/gtest.h>

#include "documents/DocumentPackage.h"
#include "documents/psd/PSDWriter.h"
#include "documents/psd/PsdImport.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RunLoop.h"
#include "tests/documents/PsdTestSupport.h"

using namespace psdtest;
namespace fs = std::filesystem;

namespace {

struct Imported {
    psd::PsdImportResult result;
    core::Value meta;
    fs::path package;
};

Imported import(const fs::path& psdPath, const fs::path& package) {
    Imported i;
    i.package = package;
    i.result = psd::importPsdToPackage(psdPath.string(), package);
    if (i.result.ok()) {
        auto parsed = core::plist::readFile(package / "Properties.plist");
        if (parsed) i.meta = *parsed.value;
    }
    return i;
}

std::vector<std::string> names(const core::Value& meta) {
    std::vector<std::string> out;
    for (const core::Value& l : meta["Layers"].arrayValue()) out.push_back(l["LayerName"].stringValue());
    return out;
}

const uint8_t* at(const Png& p, int x, int y) { return &p.rgba[(size_t(y) * p.width + x) * 4]; }

}  // namespace

TEST(PsdImport, OurOwnExportComesBackWhole) {
    TempDir dir;
    const int W = 6, H = 4;
    std::vector<uint8_t> white(size_t(W) * H * 4, 255), ink(size_t(W) * H * 4), glow(size_t(W) * H * 4);
    for (size_t i = 0; i < size_t(W) * H; ++i) {
        ink[i * 4] = uint8_t(i * 9);
        ink[i * 4 + 1] = uint8_t(200 - i);
        ink[i * 4 + 2] = uint8_t(i * 31);
        ink[i * 4 + 3] = 255;
        glow[i * 4 + 1] = glow[i * 4 + 3] = 255;
    }
    PSDWriter writer({double(W), double(H)});
    writer.setShouldUnpremultiplyLayerData(true);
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
    EXPECT_NEAR(layers[1]["Opacity"].realValue(), 50.196, 0.001);
    EXPECT_TRUE(layers[1]["Opacity"].isReal());
    EXPECT_EQ(layers[1]["CompositingMode"].integerValue(), 1);
    EXPECT_TRUE(layers[1]["Hidden"].boolValue());
    EXPECT_EQ(layers[2]["CompositingMode"].integerValue(), 2);
    EXPECT_FALSE(layers[2]["Hidden"].boolValue());
    EXPECT_DOUBLE_EQ(layers[2]["Opacity"].realValue(), 100);
    EXPECT_EQ(layers[1]["File"].stringValue(), "Layer~1.png");
    EXPECT_EQ(i.meta["Version"].stringValue(), "1.0");
    EXPECT_EQ(i.meta["Orientation"].integerValue(), 1);
    EXPECT_EQ(i.meta["Paper"].stringValue(), "Plain");
    EXPECT_EQ(i.meta["LayerIndex"].integerValue(), 3);
    EXPECT_EQ(i.meta["PaperColor"], core::Value(core::Array{255, 255, 255, 255}));
    EXPECT_TRUE(i.meta["AlphaLocked"].isNull() && i.meta["Colors"].isNull());

    auto png = readPng(i.package / "Layer~1.png");
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, W);
    EXPECT_TRUE(png->rgba == ink);
    auto thumb = readPng(i.package / "QuickLook" / "Thumbnail.png");
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width, W);
    EXPECT_EQ(thumb->height, H);
    // White under a screen of green; the hidden ink does not show.
    EXPECT_EQ(std::vector<uint8_t>(at(*thumb, 2, 2), at(*thumb, 2, 2) + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
    auto preview = gfx::codec::decodeJPEG(readAll(i.package / "QuickLook" / "Preview.jpg"));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width, W / 2);
    EXPECT_EQ(preview->height, H / 2);
}

TEST(PsdImport, GimpGroupsAreFlattenedInOrderAndCropped) {
    TempDir dir;
    Imported i = import(fixture("gimp-groups.psd"), dir.path() / "gimp.oxl");
    ASSERT_TRUE(i.result.ok()) << i.result.error.description;
    EXPECT_EQ(names(i.meta), (std::vector<std::string>{"velbrookBackgro", "Background", "Red half",
                                                       "\xC3\x89" "bauche \xE2\x9C\x93 multiply", "Hidden screen",
                                                       "Outside"}));
    const core::Array& layers = i.meta["Layers"].arrayValue();
    EXPECT_NEAR(layers[2]["Opacity"].realValue(), 50.196, 0.001);
    EXPECT_EQ(layers[3]["CompositingMode"].integerValue(), 1);
    EXPECT_EQ(layers[4]["CompositingMode"].integerValue(), 2);
    EXPECT_TRUE(layers[4]["Hidden"].boolValue());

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
    writeAll(package / "Properties.plist", Bytes{'o', 'l', 'd'});
    struct Case {
        std::string path;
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
    int w = -1, h = -1;
    psd::psdparserParseFile(fixture("gimp-groups.psd"), dir.path() / "async.oxl",
                            [&](int width, int height, int, const psd::PsdImportResult& r) {
                                done = true;
                                onMain = core::RunLoop::main().isMainThread();
                                w = r.ok() ? width : 0;
                                h = height;
                            });
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return done; }, 20));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_TRUE(fs::exists(dir.path() / "async.oxl" / "Properties.plist"));
}
