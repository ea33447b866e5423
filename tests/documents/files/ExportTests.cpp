// Export activities: the fixed temporary files, the export sink, the encodings and the menu
// actions made from activities.

#include <gtest/gtest.h>

#include "documents/export/ExportDocumentActivity.h"
#include "documents/export/OpenInActivity.h"
#include "platform/services/DocumentPicker.h"
#include "platform/services/ExportSink.h"
#include "tests/documents/files/TempHome.h"

using filetest::TempHome;
using filetest::touch;

namespace {

// Answers with two fixed values whatever the type. Giving the placeholder and the item different
// bytes shows which of the two ended up in the file.
struct Placeholder : ExportItemSource {
    core::Value placeholder, item;
    Placeholder(core::Value p, core::Value i) : placeholder(std::move(p)), item(std::move(i)) {}
    core::Value placeholderItem() override { return placeholder; }
    core::Value itemForActivityType(const std::string&) override { return item; }
};

core::Data bytesOf(const std::string& s) { return core::Data(s.begin(), s.end()); }

// Makes an activity whose temporary and export folders lie inside the given home. The temporary
// folder is created but Exports is not, so a test can take its absence as proof that nothing was
// exported.
template <class A>
std::shared_ptr<A> activityIn(TempHome& t) {
    auto a = core::make<A>();
    a->setTemporaryFolder(t.root() / "tmp");
    a->setExportSink(std::make_shared<services::FolderExportSink>(t.root() / "Exports"));
    fs::create_directories(t.root() / "tmp");
    return a;
}

}  // namespace

// The number and the kind of the items decide, not their contents: one empty buffer is accepted,
// while none, two, or a string are declined.
TEST(ExportActivities, OpenInFamilyTakesExactlyOneByteBuffer) {
    TempHome t;
    auto png = activityIn<ExportPNGActivity>(t);
    const struct {
        std::vector<core::Value> items;
        bool can;
    } cases[] = {
        {{core::Value(core::Data())}, true},
        {{}, false},
        {{core::Value(core::Data()), core::Value(core::Data())}, false},
        {{core::Value("text")}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(png->canPerformWithActivityItems(c.items), c.can) << c.items.size();
}

// The rows run in order and share the Exports folder. The first and last both use Ostrel.png as
// temporary file, so the last finds that name taken by the first and is exported as Ostrel(1).png.
TEST(ExportActivities, FixedFilesAreReplacedAndExportedUnderFreeNames) {
    TempHome t;
    // Longer than the new content, so a write that did not cut the file would leave a tail and
    // fail the comparison.
    touch(t.root() / "tmp" / "Ostrel.png", "an old and much longer file");
    const struct {
        std::shared_ptr<OpenInActivity> activity;
        const char* file;
        const char* type;
    } cases[] = {
        {activityIn<ExportPNGActivity>(t), "Ostrel.png", kExportPNGActivityType},
        {activityIn<ExportJPEGActivity>(t), "Ostrel.jpeg", kExportJPEGActivityType},
        {activityIn<OpenInActivity>(t), "Ostrel.png", kOpenInActivityType},
    };
    for (const auto& c : cases) {
        std::optional<bool> finished;
        c.activity->completionHandler = [&](bool done) { finished = done; };
        c.activity->prepareWithActivityItems({core::Value(bytesOf("new"))});
        // Checked before performActivity, which shows that these activities write their file while
        // being prepared.
        EXPECT_EQ(core::readFile(t.root() / "tmp" / c.file), bytesOf("new")) << c.file;
        c.activity->performActivity();
        EXPECT_EQ(finished, std::optional<bool>(true)) << c.file;
        EXPECT_EQ(c.activity->activityType(), c.type);
        ASSERT_TRUE(c.activity->exportedURL());
        EXPECT_EQ(core::readFile(*c.activity->exportedURL()), bytesOf("new"));
        EXPECT_FALSE(OpenInActivity::runningActivity());
    }
    EXPECT_TRUE(fs::exists(t.root() / "Exports" / "Ostrel.png"));
    EXPECT_TRUE(fs::exists(t.root() / "Exports" / "Ostrel(1).png"));
    EXPECT_TRUE(fs::exists(t.root() / "Exports" / "Ostrel.jpeg"));
}

// The activity is performed without being prepared, so there is no file to hand on. It still has
// to report back, and exactly once, or its caller would wait for good.
TEST(ExportActivities, NothingWrittenFinishesWithNo) {
    TempHome t;
    auto a = activityIn<ExportPNGActivity>(t);
    std::optional<bool> finished;
    a->completionHandler = [&](bool done) { finished = done; };
    a->performActivity();
    EXPECT_EQ(finished, std::optional<bool>(false));
    EXPECT_EQ(a->finishCount(), 1);
}

TEST(ExportActivities, EncodingsKeepAlphaInPngAndFlattenJpegOverWhite) {
    // 32 x 16: the left half opaque red, the right half transparent black.
    gfx::codec::RgbaBuffer img{32, 16, {}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            img.pixels.insert(img.pixels.end(), {uint8_t(x < 16 ? 255 : 0), 0, 0, uint8_t(x < 16 ? 255 : 0)});
    auto png = gfx::codec::decodePNG(exportPNGData(img));
    ASSERT_TRUE(png);
    // PNG is lossless and keeps alpha, so the transparent half comes back as the same four zero
    // bytes.
    EXPECT_EQ(png->pixels, img.pixels);
    auto jpeg = gfx::codec::decodeJPEG(exportJPEGData(img, 1.0));
    ASSERT_TRUE(jpeg);
    // Finds channel c of a pixel in rows of 32 pixels with 4 bytes each: at(28, 8, 1) reads byte
    // (8 x 32 + 28) x 4 + 1 = 1137.
    const auto at = [&](int x, int y, int c) { return jpeg->pixels[(size_t(y) * 32 + size_t(x)) * 4 + size_t(c)]; };
    // Bounds and not exact values, since JPEG is lossy. The samples lie well away from the edge at
    // x = 16, where the colours could mix.
    EXPECT_GT(at(4, 8, 0), 200);  // red stays red
    EXPECT_LT(at(4, 8, 1), 60);
    // Red would be high for either half, so green is the channel that tells white from red and
    // from black.
    EXPECT_GT(at(28, 8, 1), 200);  // transparent becomes white, not black
}

TEST(ExportActivities, ImageOpenInWaitsForItsFile) {
    TempHome t;
    auto a = activityIn<BriskoOpenInActivity>(t);
    std::optional<bool> finished;
    a->completionHandler = [&](bool done) { finished = done; };
    // 4 x 4 pixels of 4 bytes make the 64 bytes.
    gfx::codec::RgbaBuffer img{4, 4, std::vector<uint8_t>(64, 255)};
    a->prepareWithActivityItems({core::Value(core::make<ExportImageItem>(img))});
    a->performActivity();  // before the PNG is written: runs once it is
    ASSERT_TRUE(filetest::runUntil([&] { return finished.has_value(); }));
    EXPECT_TRUE(*finished);
    EXPECT_EQ(a->path(), t.root() / "tmp" / "Ostrel.png");
    auto decoded = gfx::codec::decodePNG(*core::readFile(*a->exportedURL()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 4);
    // The early call to performActivity is carried out once, not once when called and again when
    // the file is ready.
    EXPECT_EQ(a->finishCount(), 1);
}

// Checks the step between item sources and activity: placeholders decide whether there is an
// action at all, and the real items are used when it is performed.
TEST(MenuActions, OfferedOnlyWhenTheActivityTakesThePlaceholders) {
    TempHome t;
    auto png = activityIn<ExportPNGActivity>(t);
    // Two items: declined.
    core::Array two{core::Value(core::make<Placeholder>(core::Value(core::Data()), core::Value(bytesOf("a")))),
                    core::Value(core::make<Placeholder>(core::Value(core::Data()), core::Value(bytesOf("b"))))};
    EXPECT_FALSE(actionWithActivity_items(png, two));
    // One item answering nothing is dropped; one byte buffer is left and taken.
    core::Array one{core::Value(core::make<Placeholder>(core::Value(), core::Value())),
                    core::Value(core::make<Placeholder>(core::Value(core::Data()), core::Value(bytesOf("png"))))};
    int handled = 0;
    auto action = actionWithActivity_items_handler(png, one, [&](const services::MenuAction& a) {
        ++handled;
        EXPECT_EQ(a.title, "PNG");
    });
    ASSERT_TRUE(action);
    EXPECT_EQ(action->image, "PNG");
    action->perform();
    EXPECT_EQ(handled, 1);
    // The placeholder was empty, so these bytes can only have come from the item itself.
    EXPECT_EQ(core::readFile(t.root() / "Exports" / "Ostrel.png"), bytesOf("png"));
}

// The source changes between the two copies, so the first copy's content shows whether the second
// one overwrote it.
TEST(ExportSink, CopiesNeverReplace) {
    TempHome t;
    touch(t.root() / "a.psd", "one");
    std::string error;
    auto first = services::copyIntoFolderUniquely(t.root() / "a.psd", t.root() / "out", &error);
    touch(t.root() / "a.psd", "two");
    auto second = services::copyIntoFolderUniquely(t.root() / "a.psd", t.root() / "out", &error);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, t.root() / "out" / "a.psd");
    EXPECT_EQ(*second, t.root() / "out" / "a(1).psd");
    EXPECT_EQ(core::readFile(*first), bytesOf("one"));
    // A missing source gives an empty result and a message, not an exception.
    EXPECT_FALSE(services::copyIntoFolderUniquely(t.root() / "missing", t.root() / "out", &error));
    EXPECT_FALSE(error.empty());
    // No temporary copies are left behind.
    size_t entries = 0;
    // Names starting with a dot count 100 and others 1, so the sum is 2 only with the two copies
    // and nothing hidden; one leftover would make it 102.
    for (auto& e : fs::directory_iterator(t.root() / "out")) entries += e.path().filename().string()[0] == '.' ? 100 : 1;
    EXPECT_EQ(entries, 2u);
}

// Extensions match whatever their case, so a.PNG is offered. The package d.oxl is a directory but
// is listed as a file, while a plain directory stays a folder. Other types and hidden files are
// left out.
TEST(DocumentPicker, OffersDrawingsAndImagesAndHandsOverOnce) {
    TempHome t;
    touch(t.root() / "p" / "a.PNG");
    touch(t.root() / "p" / "b.psd");
    touch(t.root() / "p" / "c.txt");
    touch(t.root() / "p" / ".hidden.png");
    fs::create_directories(t.root() / "p" / "d.oxl");
    fs::create_directories(t.root() / "p" / "folder");
    services::DocumentPicker picker({"oxl", "psd", "bkx", "png", "jpg", "jpeg", "gif"});
    std::vector<std::pair<std::string, bool>> seen;
    for (auto& e : picker.list(t.root() / "p")) seen.emplace_back(e.path.filename().string(), e.isFolder);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"a.PNG", false}, {"b.psd", false}, {"d.oxl", false}, {"folder", true}}));
    services::DocumentPicker::handOver(t.root() / "p" / "b.psd");
    EXPECT_EQ(services::DocumentPicker::takeHandedOver(), t.root() / "p" / "b.psd");
    // Taking the path also clears it, so one choice cannot be opened twice.
    EXPECT_FALSE(services::DocumentPicker::takeHandedOver());
}

// None of these lists holds a usable document: no item, raw bytes, an image, and a document item
// that is itself empty. Each has to end in NO without even creating the export folder.
TEST(ExportActivities, DocumentActivitiesWithoutADocumentFinishWithNo) {
    TempHome t;
    const std::vector<core::Value> itemLists[] = {
        {},
        {core::Value(core::Data())},
        {core::Value(core::make<ExportImageItem>(gfx::codec::RgbaBuffer{1, 1, {0, 0, 0, 255}}))},
        {core::Value(core::make<ExportDocumentItem>(nullptr))},
    };
    for (const auto& items : itemLists) {
        auto a = activityIn<ExportPSDActivity>(t);
        std::optional<bool> finished;
        a->completionHandler = [&](bool done) { finished = done; };
        a->prepareWithActivityItems(items);
        a->performActivity();
        EXPECT_EQ(finished, std::optional<bool>(false)) << items.size();
        EXPECT_FALSE(fs::exists(t.root() / "Exports"));
    }
}

// Colour is replaced by white and alpha is kept: 200, 0, 0, 128 becomes 255, 255, 255, 128, and a
// fully transparent pixel stays transparent. No image in gives no image out.
TEST(ExportActivities, FilledImageIsAWhiteSilhouetteKeepingCoverage) {
    EXPECT_FALSE(filledActivityImage(std::nullopt));
    gfx::codec::RgbaBuffer img{3, 1, {10, 20, 30, 255, 200, 0, 0, 128, 0, 0, 0, 0}};
    auto filled = filledActivityImage(img);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->width, 3);
    EXPECT_EQ(filled->height, 1);
    EXPECT_EQ(filled->pixels, (std::vector<uint8_t>{255, 255, 255, 255, 255, 255, 255, 128, 255, 255, 255, 0}));
}
