// The file manager's operations as the user meets them: a canvas in a window over the real
// engine on the headless GL, the real settings store and engine wrapper, a temporary home,
// and the run loop turned until the background reads, imports and saves have reported.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/OstrelView.h"
#include "documents/BriskoDocument.h"
#include "documents/OstrelFileManager.h"
#include "documents/psd/PsdReader.h"
#include "tests/documents/DocumentsOverTheApp.h"
#include "tests/documents/PsdTestSupport.h"
#include "engine/renderer.h"
#include "engine/snapshots.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/gfx/codec/Codec.h"
#include "platform/core/NotificationCenter.h"
#include "platform/services/CloudFolder.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Window.h"
#include "services/OstrelServices.h"
#include "tests/support/FakeFeedback.h"
#include "tests/support/FakeEditor.h"

namespace {

namespace fs = std::filesystem;
using Error = std::optional<services::DocumentError>;

using Editor = testsupport::FakeEditor;

// Every test picture comes through here, so a test can keep the buffer and compare a layer's bytes
// with it after an import or a reopen.
inline gfx::codec::RgbaBuffer picture(int w, int h, int seed) { return testsupport::seededPicture(w, h, seed); }

// Fixture for all the tests here. The app, canvas, engine wrapper, defaults and folders come from
// the base class; this class adds the file manager, the photo library and a record of what the
// user would have been shown. The host and environment callbacks capture this and read the fields
// when they are called, so a test changes a setting by assigning a field, even after the manager
// is made.
class FileOperations : public testsupport::DocumentsOverTheApp {
protected:
    void SetUp() override {
        setUpApp(false);
        // A skip raised inside setUpApp returns only from that function, so SetUp has to look for
        // itself and stop before it uses services that may not be there.
        if (IsSkipped()) return;
        photos_ = std::make_shared<services::FolderPhotoLibrary>(root_ / "Pictures");
        services_->setPhotoLibrary(photos_);
        auto feedback = std::make_shared<testsupport::FakeFeedback>();
        // Each feedback is flattened to title/subtext/tenths of a second, so one string comparison
        // checks all three. A display time of 1.0 becomes 10, as in "Save Error/Save Error/10".
        feedback->onShow = [this](const testsupport::FakeFeedback::Feedback& f) {
            feedback_.push_back(f.title + "/" + f.subtext + "/" + std::to_string(int(f.displayTime * 10)));
        };
        services_->setFeedback(feedback);
        manager_ = makeManager();
    }

    // Builds a manager over the fixture's folders and defaults. Since those outlive the manager, a
    // second call acts like a new launch that finds the files and records of the one before.
    // Without a cloud root the environment's cloud members keep their default values.
    std::shared_ptr<OstrelFileManager> makeManager(std::optional<fs::path> cloudRoot = std::nullopt) {
        OstrelFileManager::Environment env;
        if (cloudRoot) {
            env.cloud = std::make_shared<services::LocalCloudFolder>(cloudRoot);
            // Read at the time of the call, so a test can start with the cloud folder present but
            // unused and switch to it later through useCloud_.
            env.useICloudAsDefaultFolder = [this] { return useCloud_; };
        }
        env.documents = documents_;
        env.temporary = root_ / "tmp";
        env.caches = root_ / "caches";
        env.deviceName = "Studio";
        env.defaults = defaults_;
        env.usePSDasNative = [this] { return usePSDasNative_; };
        env.autosaveDrawings = [this] { return autosave_; };
        env.openNewDrawing = [this] { return openNewDrawing_; };
        auto manager = core::make<OstrelFileManager>(env);
        OstrelFileManager::Hosts hosts;
        hosts.canvas = [this] { return canvas_; };
        hosts.engineWrapper = [this] { return wrapper_; };
        // The indicator counts as shown at once: the callback runs before this host returns, so
        // nothing that hangs on it needs another turn of the run loop. The two counters let tests
        // check that each indicator shown was also hidden.
        hosts.showWaitIndicator = [this](std::function<void()> shown) {
            ++waitShown_;
            shown();
        };
        hosts.hideWaitIndicator = [this] { ++waitHidden_; };
        hosts.maxTextureSide = [this] { return maxTextureSide_; };
        manager->setHosts(hosts);
        // Cloud setup may report through the run loop, so the loop is turned here and tests
        // normally receive a manager whose cloud state is already settled.
        pump([&] { return manager->iCloudInitialized(); }, 5);
        useFileManager(manager);
        return manager;
    }

    void TearDown() override { tearDownApp(); }

    // Every fraction the import progress host is given goes to progressShown_; the count of
    // wait indicators hidden when 1 is shown to waitHiddenAtEnd_.
    void recordImportProgress() {
        // Works on a copy of the current hosts and sets it back whole, so the canvas, engine and
        // wait indicator hosts stay in place. It applies only to the manager held now; one made
        // later needs its own call.
        auto hosts = manager_->hosts();
        hosts.showImportProgress = [this](double p) {
            progressShown_.push_back(p);
            // The exact comparison is meant: only a reported 1.0 counts as the end. Keeping the
            // hide count of that moment lets a test prove the order of the two events afterwards.
            if (p == 1.0) waitHiddenAtEnd_ = waitHidden_;
        };
        manager_->setHosts(hosts);
    }

    // Imports, saves and deletions report through the main run loop, so a test that only slept
    // would never see them finish. The answer is checked by the callers to tell a finished job
    // from one that ran out of time.
    bool pump(const std::function<bool()>& done, double seconds = 20) {
        return core::RunLoop::main().runUntil(done, seconds);
    }
    // Every pixel the same (a cleared layer, or the plain paper).
    static bool plain(const std::vector<uint8_t>& px) {
        // Compares every byte with the same channel of the first pixel: byte 9 is checked against
        // byte 1, the green of pixel 0. An empty buffer answers false, so a layer that could not
        // be read does not pass for plain paper.
        for (size_t i = 4; i < px.size(); ++i)
            if (px[i] != px[i % 4]) return false;
        return !px.empty();
    }
    static bool allClear(const std::vector<uint8_t>& px) {
        // Looks at every fourth byte from 3 on, the alpha values, and ignores the colour left
        // under transparent pixels. An empty buffer has none to fail on and answers true.
        for (size_t i = 3; i < px.size(); i += 4)
            if (px[i]) return false;
        return true;
    }

    // Something the user did: pixels in layer 1 and a step that can be undone.
    void paint(int seed) {
        // The picture has to cover the whole document, since it replaces the layer's raw data. The
        // data alone is not what makes the drawing count as changed; the opacity change after it
        // is the undoable step, with seed 4 giving 90 - 4 = 86.
        const gfx::Size s = canvas_->documentSize();
        auto px = picture(int(s.width), int(s.height), seed);
        rendererSetLayerBaseRawData(1, std::make_shared<core::Data>(px.pixels), nullptr);
        wrapper_->setLayerOpacity_atIndex_notify(90 - seed, 1, true);
        draw();
        draw();
        ASSERT_FALSE(wrapper_->currentDocumentisEmpty());
    }

    // Opens or imports url; answers the errors the completion got (one entry per call).
    std::vector<Error> open(const fs::path& url, double seconds = 20) {
        // Collecting the calls in a vector, not a flag, shows both a missing and a repeated
        // completion. The settle after the wait gives a second call time to arrive, and callers
        // then require a size of exactly 1.
        std::vector<Error> calls;
        manager_->loadItemAtURL_withCompletion(url, [&calls](const Error& e) { calls.push_back(e); });
        EXPECT_TRUE(pump([&] { return !calls.empty(); }, seconds)) << url;
        settle();
        return calls;
    }
    struct Saved {
        int calls = 0;
        fs::path url;
        Error error;
    };
    Saved save(bool startNew = false, bool album = false) {
        // The completion shares ownership of the result, so a call that comes after the wait has
        // given up still writes to live memory. The caller gets a copy taken after settling, which
        // makes calls show repeats as well.
        auto out = std::make_shared<Saved>();
        manager_->saveCurrentAndStartNew_saveToPhotoAlbum_withCompletion(startNew, album,
                                                                         [out](const fs::path& u, const Error& e) {
                                                                             ++out->calls;
                                                                             out->url = u;
                                                                             out->error = e;
                                                                         });
        EXPECT_TRUE(pump([&] { return out->calls > 0; }));
        settle();
        return *out;
    }
    // A few more frames and run-loop turns: a second call of a completion would show here.
    void settle() {
        // Three rounds of one frame and about 10 ms of run loop each, so roughly 30 ms in which
        // late work can show itself.
        for (int i = 0; i < 3; ++i) {
            draw();
            core::RunLoop::main().runFor(0.01);
        }
    }
    fs::path writePNG(const std::string& name, const gfx::codec::RgbaBuffer& image) {
        // The outside folder lies apart from the working folder, so opening a file from it is an
        // import, and the source file never shows up in documentsListing.
        const fs::path p = root_ / "outside" / name;
        fs::create_directories(p.parent_path());
        EXPECT_TRUE(core::writeFileAtomically(p, gfx::codec::encodePNG(image)));
        return p;
    }
    std::vector<std::string> documentsListing() const {
        std::vector<std::string> names;
        // With the error code a missing folder gives an empty list where the other form would
        // throw. The names are sorted because directory iteration has no promised order, and tests
        // compare whole lists.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(documents_, ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string fixture(const std::string& name) { return std::string(OSTREL_FIXTURES_DIR) + "/psd/" + name; }

    std::shared_ptr<services::FolderPhotoLibrary> photos_;
    bool usePSDasNative_ = false, autosave_ = false, openNewDrawing_ = false, useCloud_ = false;
    // At 0 pictures are imported at full size; a test sets a positive limit before it opens one.
    int maxTextureSide_ = 0;
    int waitShown_ = 0, waitHidden_ = 0;
    std::vector<double> progressShown_;
    // Stays at -1 until a progress of exactly 1 is shown, a value the hide counter itself can
    // never have.
    int waitHiddenAtEnd_ = -1;
    std::vector<std::string> feedback_;
};

TEST_F(FileOperations, AnUntouchedSaveWritesNothingAndStartsTheNewDrawing) {
    manager_->startNew();
    draw();
    auto first = manager_->currentDocument();
    ASSERT_TRUE(first);
    // The name is built from the environment's device name, "Studio", and the extension follows
    // the native format: oxl here, psd when usePSDasNative_ is set.
    EXPECT_EQ(first->fileURL(), documents_ / "Studio-ostrel.oxl");
    Saved s = save(/*startNew*/ true);
    EXPECT_EQ(s.calls, 1);
    EXPECT_FALSE(s.error);
    // The completion still names where the drawing would have gone, although the folder listing
    // below shows that nothing was written there.
    EXPECT_EQ(s.url, documents_ / "Studio-ostrel.oxl");
    EXPECT_TRUE(documentsListing().empty());
    EXPECT_NE(manager_->currentDocument(), first);
    // The record holds a file name relative to its folder, not a full path. The name is the same
    // as before because the first drawing was never written and so left it free.
    EXPECT_EQ(defaults_->stringForKey(kOstrelFileManagerLastDocumentURL), "Studio-ostrel.oxl");
    EXPECT_TRUE(manager_->isReady());
}

TEST_F(FileOperations, APictureBecomesADrawingOfItsSizeThatSurvivesASaveAndReopen) {
    manager_->startNew();
    draw();
    const auto image = picture(1000, 700, 3);
    std::vector<Error> calls = open(writePNG("Holiday.png", image));
    ASSERT_EQ(calls.size(), 1u);  // once, even with frames drawn after it
    EXPECT_FALSE(calls[0]);
    EXPECT_TRUE(feedback_.empty());
    EXPECT_EQ(waitShown_, 1);
    EXPECT_EQ(waitHidden_, 1);
    EXPECT_TRUE(manager_->isReady());
    auto doc = manager_->currentDocument();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->documentWidth(), 1000);
    EXPECT_EQ(doc->documentHeight(), 700);
    EXPECT_EQ(canvas_->documentSize(), gfx::Size(1000, 700));
    // The picture goes into layer 1 byte for byte, PNG being lossless, while layer 0 stays the
    // plain paper under it.
    EXPECT_EQ(layer(1), image.pixels);
    EXPECT_TRUE(plain(layer(0)));

    // Nothing can be undone, yet the import is written.
    EXPECT_TRUE(wrapper_->currentDocumentisEmpty());
    // An import has no undo step, so emptiness alone would make the save skip it. needsFirstSave
    // is what keeps the drawing from being treated like the untouched one in the test above.
    EXPECT_TRUE(manager_->needsFirstSave());
    Saved s = save();
    EXPECT_FALSE(s.error);
    EXPECT_EQ(s.url, documents_ / "Studio-ostrel.oxl");
    EXPECT_TRUE(fs::exists(documents_ / "Studio-ostrel.oxl" / "Properties.plist"));
    EXPECT_FALSE(manager_->needsFirstSave());

    // Puts another drawing on the canvas first, so the size and pixels checked after the reopen
    // must come from the file and cannot be left over from the import.
    manager_->startNew();
    draw();
    calls = open(documents_ / "Studio-ostrel.oxl");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0]);
    EXPECT_EQ(canvas_->documentSize(), gfx::Size(1000, 700));
    EXPECT_EQ(layer(1), image.pixels);
}

// A JPEG whose EXIF block (big-endian) gives the orientation.
std::vector<uint8_t> jpegWithOrientation(const gfx::codec::RgbaBuffer& image, uint16_t orientation) {
    // Encodes a plain JPEG and splices an EXIF segment in directly behind its start marker. The
    // segment holds a big-endian TIFF header and a directory with a single entry, the orientation
    // as a 16-bit value; orientation 6 is stored as the bytes 0, 6 and padded to four.
    const std::vector<uint8_t> jpeg = gfx::codec::encodeJPEG(image, 0.95);
    std::vector<uint8_t> seg = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                0x01, 0x12, 0, 3, 0, 0, 0, 1, uint8_t(orientation >> 8), uint8_t(orientation), 0, 0,
                                0, 0, 0, 0};
    // A JPEG segment's length counts its own two bytes but not the marker: the 32 bytes above give
    // 34, written as 0x00, 0x22.
    const size_t len = seg.size() + 2;
    std::vector<uint8_t> out;
    out.reserve(len + jpeg.size() + 4);
    for (int b : {0xff, 0xd8, 0xff, 0xe1, int(len >> 8), int(len & 0xff)}) out.push_back(uint8_t(b));
    for (uint8_t b : seg) out.push_back(b);
    // Starts at 2 because the encoder's start-of-image marker has already been written in front of
    // the EXIF segment; copying it again would put a second one in the middle of the file.
    for (size_t i = 2; i < jpeg.size(); ++i) out.push_back(jpeg[i]);
    return out;
}

TEST_F(FileOperations, PicturesAreScaledToTheTextureLimitAndTurnedUpright) {
    maxTextureSide_ = 500;
    manager_->startNew();
    draw();
    ASSERT_EQ(open(writePNG("Wide.png", picture(1000, 700, 1))).size(), 1u);
    // The longer side is brought to the limit and the other follows: 1000 to 500 is a factor of
    // 0.5, so 700 becomes 350.
    EXPECT_EQ(canvas_->documentSize(), gfx::Size(500, 350));
    EXPECT_EQ(layer(1).size(), size_t(500) * 350 * 4);

    // Stored 60 x 40, red on the left, blue on the right; orientation 6 shows it turned a
    // quarter clockwise: 40 x 60, red on top.
    gfx::codec::RgbaBuffer stored;
    stored.width = 60;
    stored.height = 40;
    stored.pixels.resize(60 * 40 * 4);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            uint8_t* p = &stored.pixels[(size_t(y) * 60 + x) * 4];
            p[0] = x < 30 ? 255 : 0;
            p[1] = 0;
            p[2] = x < 30 ? 0 : 255;
            p[3] = 255;
        }
    const fs::path photo = root_ / "outside" / "Turned.jpg";
    ASSERT_TRUE(core::writeFileAtomically(photo, jpegWithOrientation(stored, 6)));
    ASSERT_EQ(open(photo).size(), 1u);
    // Both sides are below the limit of 500, so the only change of size is the swap of width and
    // height made by the turn.
    ASSERT_EQ(canvas_->documentSize(), gfx::Size(40, 60));
    const auto px = layer(1);
    ASSERT_EQ(px.size(), size_t(40) * 60 * 4);
    // Samples column 20 in rows 5 and 55 of the upright picture, both 25 rows or so from the
    // colour edge at row 30. The limits of 200 and 60 leave room for JPEG loss, which rules out an
    // exact comparison.
    const uint8_t* top = &px[(size_t(5) * 40 + 20) * 4];
    const uint8_t* bottom = &px[(size_t(55) * 40 + 20) * 4];
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    EXPECT_LT(bottom[0], 60);
    EXPECT_GT(bottom[2], 200);
}

TEST_F(FileOperations, AFileThatIsNoPictureShowsOpenFileErrorAndKeepsTheDrawing) {
    manager_->startNew();
    draw();
    // Gives the drawing real content and an undo step, so losing it to a failed import would show
    // in the layer comparison below.
    paint(1);
    const auto before = layer(1);
    auto doc = manager_->currentDocument();
    const fs::path junk = root_ / "outside" / "junk.png";
    fs::create_directories(junk.parent_path());
    // Begins with the first bytes of a PNG, so the file has both the extension and the look of one
    // and fails only when it is actually decoded. The explicit length of 15 covers the whole text.
    ASSERT_TRUE(core::writeFileAtomically(junk, std::string("\x89PNG not really", 15)));
    std::vector<Error> calls = open(junk);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0]);
    EXPECT_EQ(feedback_, (std::vector<std::string>{"Open File Error/Open File Error/10"}));
    EXPECT_EQ(manager_->currentDocument(), doc);
    EXPECT_EQ(layer(1), before);
    EXPECT_TRUE(manager_->isReady());
    EXPECT_EQ(waitHidden_, waitShown_);
}

// A picture's import shows its progress as a PSD's does: never going back, and 1 before the
// wait indicator goes; a file that is no picture never reaches 1.
TEST_F(FileOperations, APictureImportShowsItsProgressUpToTheEnd) {
    // Has to come before the import, since the hosts are replaced on the manager that will run it.
    recordImportProgress();
    std::vector<double>& shown = progressShown_;
    manager_->startNew();
    draw();
    std::vector<Error> calls = open(writePNG("Progress.png", picture(400, 300, 2)));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0]) << calls[0]->description;
    EXPECT_EQ(canvas_->documentSize(), gfx::Size(400, 300));
    ASSERT_GE(shown.size(), 2u) << "shown from the start and at the end";
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_LT(shown.front(), 1.0);
    EXPECT_DOUBLE_EQ(shown.back(), 1.0);
    // When 1 was shown, the hide belonging to this import had not happened yet, so the count noted
    // then is one below the final count. Had the indicator gone first, the two would be equal.
    EXPECT_EQ(waitHiddenAtEnd_, waitHidden_ - 1) << "the end is shown before the wait indicator goes";

    // Drops the first import's values, whose final 1 would otherwise be found by the search below.
    shown.clear();
    const fs::path junk = root_ / "outside" / "junk.jpg";
    fs::create_directories(junk.parent_path());
    ASSERT_TRUE(core::writeFileAtomically(junk, std::string("\xFF\xD8\xFF not really", 14)));
    calls = open(junk);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0]);
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), 1.0) == shown.end()) << "a failed import is not shown as done";
    EXPECT_EQ(waitHidden_, waitShown_);
}

TEST_F(FileOperations, TheGimpFileOpensAsANewPsdDrawingInTheWorkingFolder) {
    manager_->startNew();
    draw();
    std::vector<Error> calls = open(fixture("gimp-groups.psd"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0]) << calls[0]->description;
    EXPECT_TRUE(feedback_.empty());
    auto doc = manager_->currentDocument();
    ASSERT_TRUE(doc);
    EXPECT_EQ(canvas_->documentSize(), gfx::Size(64, 48));
    EXPECT_EQ(doc->currentFormat(), 1);
    // The fixture lies outside the working folder, so the drawing gets a path of its own there and
    // later saves leave the fixture alone.
    EXPECT_EQ(doc->psdOriginalPath(), documents_ / "Studio-ostrel.psd");
    ASSERT_EQ(wrapper_->numberOfLayers(), 6);
    EXPECT_EQ(wrapper_->getNameForLayerAtIndex(0), "velbrookBackgro");
    EXPECT_EQ(wrapper_->getNameForLayerAtIndex(5), "Outside");
    EXPECT_TRUE(wrapper_->isLayerHiddenAtIndex(4));
    // "Outside" is rgb(10,20,30) from x 54 on, in the top rows.
    const auto outside = layer(5);
    ASSERT_EQ(outside.size(), size_t(64) * 48 * 4);
    // A pixel's offset is (row * width + column) * 4: row 0, column 60 gives byte 240, inside the
    // area that starts at x 54.
    const uint8_t* px = &outside[(size_t(0) * 64 + 60) * 4];
    EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{10, 20, 30, 255}));
    EXPECT_EQ(defaults_->stringForKey(kOstrelFileManagerLastDocumentURL), "Studio-ostrel.psd");

    // Untouched, it is still written: as a PSD of its own in the working folder.
    Saved s = save();
    EXPECT_FALSE(s.error);
    const fs::path written = documents_ / "Studio-ostrel.psd";
    ASSERT_TRUE(fs::is_regular_file(written));
    // Reads the written file back with the PSD reader instead of through the manager, so the check
    // is on the file itself. The context belongs to the test and has to be released with
    // psd_image_free.
    psd_context* ctx = nullptr;
    ASSERT_EQ(psd_image_load(&ctx, written.c_str()), psd_status_done);
    EXPECT_EQ(ctx->width, 64);
    EXPECT_EQ(ctx->height, 48);
    // PSD stores a negative layer count to mark that the merged image carries transparency, so
    // only the absolute value tells how many layers there are.
    EXPECT_GE(std::abs(ctx->layer_count), 5);
    psd_image_free(ctx);
}

// A large file: the import reports its progress to the wait indicator's host, rising to 1,
// and the drawing opens with every layer.
TEST_F(FileOperations, ALargePsdShowsItsProgressAndOpensWithEveryLayer) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a gigabyte of canvas layers through the thread sanitizer takes minutes; the import's threads "
                    "are the same for every size";
#endif
    using namespace psdtest;
    File f;
    f.width = 4000;
    f.height = 3000;
    // Positions and colours are derived from i so that all layers differ. For the last one, i =
    // 19, the colour parts are 19 * 12 = 228 and 255 - 228 = 27; both still fit in a byte, which
    // would stop being true from i = 22 on.
    for (int i = 0; i < 20; ++i) {
        // Small layers spread over the canvas, RLE as other programs write them.
        Record r = solid("Layer " + std::to_string(i + 1), 100 + i * 150, 50 + i * 120, 300, 200,
                         0xFF000000u | uint32_t(i * 12) << 16 | uint32_t(255 - i * 12));
        // The width and height given here must match those of the solid layer above, because the
        // rows are packed from its raw channel data.
        for (Channel& c : r.channels) c = rleChannel(c.id, c.data, 300, 200);
        f.records.push_back(r);
    }
    const fs::path big = root_ / "outside" / "Big.psd";
    fs::create_directories(big.parent_path());
    writeAll(big, build(f));
    recordImportProgress();
    std::vector<double>& shown = progressShown_;
    manager_->startNew();
    draw();
    // Allows 120 seconds in place of the usual 20, as the canvas alone is 4000 x 3000 pixels for
    // each layer.
    std::vector<Error> calls = open(big, 120);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0]) << calls[0]->description;
    EXPECT_EQ(canvas_->documentSize(), gfx::Size(4000, 3000));
    // The 20 layers of the file plus the drawing's own background at index 0, which is why "Layer
    // 20" sits at index 20.
    ASSERT_EQ(wrapper_->numberOfLayers(), 21);
    EXPECT_EQ(wrapper_->getNameForLayerAtIndex(20), "Layer 20");
    ASSERT_GE(shown.size(), 3u);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_LT(shown.front(), 0.5);
    EXPECT_DOUBLE_EQ(shown.back(), 1.0);
    EXPECT_EQ(waitHiddenAtEnd_, waitHidden_ - 1) << "the end is shown before the wait indicator goes";
    EXPECT_TRUE(feedback_.empty());
}

// Layers in blend modes a drawing lacks: the drawing opens and the user is told once which.
TEST_F(FileOperations, APsdWithBlendModesADrawingLacksNamesTheLayersOnce) {
    using namespace psdtest;
    File f;
    f.width = 8;
    f.height = 6;
    Record a = solid("Soft glow", 0, 0, 8, 6, 0x80FF8000);
    // The blend mode is the record's four-character PSD key, here soft light. The key for hue
    // below is padded with a space, and that space is part of it.
    a.key = "sLit";
    Record b = solid("Hue shift", 0, 0, 4, 3, 0xFF00FF00);
    b.key = "hue ";
    f.records = {solid("Paper", 0, 0, 8, 6, 0xFFFFFFFF), a, b};
    const fs::path file = root_ / "outside" / "Modes.psd";
    fs::create_directories(file.parent_path());
    writeAll(file, build(f));
    manager_->startNew();
    draw();
    std::vector<Error> calls = open(file);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0]);
    // Three records and the drawing's background make four: layers with a replaced blend mode are
    // kept, not dropped.
    EXPECT_EQ(wrapper_->numberOfLayers(), 4);
    ASSERT_EQ(feedback_.size(), 1u);
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // title without fixing the rest of the text. The names are looked for separately below.
    EXPECT_EQ(feedback_[0].rfind("Some layers look different/", 0), 0u) << feedback_[0];
    EXPECT_NE(feedback_[0].find("Hue shift, Soft glow"), std::string::npos) << feedback_[0];
}

TEST_F(FileOperations, ACorruptPsdShowsFeedbackKeepsTheDrawingAndCompletesOnce) {
    manager_->startNew();
    draw();
    paint(2);
    const auto before = layer(1);
    auto doc = manager_->currentDocument();
    auto bytes = core::readFile(fixture("gimp-groups.psd"));
    ASSERT_TRUE(bytes);
    bytes->resize(bytes->size() / 3);  // cut inside the layer records
    const fs::path broken = root_ / "outside" / "Broken.psd";
    fs::create_directories(broken.parent_path());
    ASSERT_TRUE(core::writeFileAtomically(broken, *bytes));

    std::vector<Error> calls = open(broken);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0]);
    // A PSD that cannot be read explains itself in the subtext, while a broken picture repeats the
    // title there.
    EXPECT_EQ(feedback_, (std::vector<std::string>{"Open File Error/This PSD file is damaged or incomplete./10"}));
    EXPECT_EQ(manager_->currentDocument(), doc);
    EXPECT_EQ(canvas_->documentSize(), gfx::Size(200, 150));
    EXPECT_EQ(layer(1), before);
    EXPECT_TRUE(manager_->isReady());
    EXPECT_EQ(waitHidden_, waitShown_);
}

TEST_F(FileOperations, APackageThatCannotBeReadGivesAnEmptyDrawingAndItsError) {
    manager_->startNew();
    draw();
    paint(14);
    const fs::path broken = documents_ / "Broken.oxl";
    // A drawing is a folder with a Properties.plist in it; here an ordinary file stands under such
    // a name. Unlike a failed import, which keeps the open drawing, opening this one ends in an
    // empty drawing with two layers together with the error.
    ASSERT_TRUE(core::writeFileAtomically(broken, std::string("not a package")));
    std::vector<Error> calls = open(broken);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0]);
    EXPECT_EQ(wrapper_->numberOfLayers(), 2);
    EXPECT_EQ(wrapper_->currentLayerIndex(), 1);
    EXPECT_EQ(canvas_->documentSize(), gfx::Size(200, 150));
    EXPECT_TRUE(allClear(layer(1)));
    EXPECT_TRUE(manager_->isReady());
}

TEST_F(FileOperations, APsdOfTheWorkingFolderIsKeptBeforeItIsFirstReplaced) {
    const fs::path mine = documents_ / "Mine.psd";
    fs::copy_file(fixture("gimp-groups.psd"), mine);
    const auto original = core::readFile(mine);
    manager_->startNew();
    draw();
    ASSERT_EQ(open(mine).size(), 1u);
    auto doc = manager_->currentDocument();
    ASSERT_TRUE(doc);
    // A PSD opened from the working folder keeps its own path, so saves go back to the user's
    // file. That is the difference from the GIMP test, where the drawing got a new name, and the
    // reason the original needs protecting.
    EXPECT_EQ(doc->psdOriginalPath(), mine);

    // Untouched: the user's file stays as it is and nothing is added.
    EXPECT_FALSE(manager_->needsFirstSave());
    EXPECT_FALSE(save().error);
    EXPECT_EQ(documentsListing(), (std::vector<std::string>{"Mine.psd"}));
    EXPECT_EQ(core::readFile(mine), original);

    // The first save that replaces it keeps the original beside it, byte for byte.
    wrapper_->setLayerOpacity_atIndex_notify(40, 2, true);
    draw();
    EXPECT_FALSE(save().error);
    // "Mine original.psd" sorts first because a space comes before a full stop.
    EXPECT_EQ(documentsListing(), (std::vector<std::string>{"Mine original.psd", "Mine.psd"}));
    EXPECT_EQ(core::readFile(documents_ / "Mine original.psd"), original);
    EXPECT_NE(core::readFile(mine), original);
    // Differing from the original is not enough, so the replaced file is also loaded to show that
    // it is still a readable PSD.
    psd_context* ctx = nullptr;
    ASSERT_EQ(psd_image_load(&ctx, mine.c_str()), psd_status_done);
    psd_image_free(ctx);

    // Later saves write back to it without further copies.
    wrapper_->setLayerOpacity_atIndex_notify(60, 2, true);
    draw();
    EXPECT_FALSE(save().error);
    EXPECT_EQ(documentsListing(), (std::vector<std::string>{"Mine original.psd", "Mine.psd"}));
}

TEST_F(FileOperations, LaunchOpensTheRecordedDrawingOrANewOne) {
    // A drawing saved in an earlier session.
    manager_->startNew();
    draw();
    paint(4);
    const auto painted = layer(1);
    ASSERT_FALSE(save().error);
    const fs::path kept = documents_ / "Studio-ostrel.oxl";
    ASSERT_TRUE(fs::exists(kept));

    // One launch situation per row: what the defaults hold, the setting for new drawings, and the
    // drawing expected to open. keptPixels tells whether layer 1 must show the painted picture or
    // be clear.
    struct Case {
        const char* what;
        bool openNewDrawing;
        std::string recorded;  // empty: nothing recorded
        fs::path opened;
        bool keptPixels;
    };
    // New drawings are named "Studio-ostrel 1.oxl" because the saved one occupies the plain name.
    // The number stays at 1 in each row since none of these new drawings is ever saved.
    const Case cases[] = {
        {"recorded and present", false, "Studio-ostrel.oxl", kept, true},
        {"recorded but deleted", false, "Gone.oxl", documents_ / "Studio-ostrel 1.oxl", false},
        {"nothing recorded", false, "", documents_ / "Studio-ostrel 1.oxl", false},
        {"new drawing asked for", true, "Studio-ostrel.oxl", documents_ / "Studio-ostrel 1.oxl", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager_.reset();
        // The current document is kept outside the manager, so dropping the manager does not clear
        // it. Without this step the next session would begin with the last one's drawing.
        BriskoDocument::setCurrentBriskoDocument(nullptr);
        manager_ = makeManager();  // a new session
        openNewDrawing_ = c.openNewDrawing;
        if (c.recorded.empty()) {
            // The defaults carry over from row to row, so the record must be removed expressly;
            // otherwise the name from the row before would still be found.
            manager_->forgetLastDocument();
        } else {
            defaults_->setString(kOstrelFileManagerLastDocumentURL, c.recorded);
            // The name is only half of the record; this number says which folder it is in. Here 2
            // leads to the working folder, and the cloud test below finds 1 after its move.
            defaults_->setInteger(kOstrelFileManagerLastDocumentURLFolder, 2);
        }
        std::vector<Error> calls;
        manager_->loadItemAtIndex_withCompletion(0, [&calls](const Error& e) { calls.push_back(e); });
        ASSERT_TRUE(pump([&] { return !calls.empty(); }));
        settle();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0]) << calls[0]->description;
        ASSERT_TRUE(manager_->currentDocument());
        EXPECT_EQ(manager_->currentDocument()->fileURL(), c.opened);
        if (c.keptPixels)
            EXPECT_EQ(layer(1), painted);
        else
            EXPECT_TRUE(allClear(layer(1)));
        EXPECT_TRUE(feedback_.empty());
        EXPECT_TRUE(manager_->isReady());
    }
}

TEST_F(FileOperations, AHandedOverFileOpensInsteadOfTheLastDrawingOnce) {
    const auto image = picture(120, 80, 5);
    // The request is only noted here. The load at index 0, the same call a launch makes, takes it
    // up in place of the recorded drawing and clears it, so a later load would not open the file
    // again.
    manager_->setOpenFileRequested(writePNG("Given.png", image));
    std::vector<Error> calls;
    manager_->loadItemAtIndex_withCompletion(0, [&calls](const Error& e) { calls.push_back(e); });
    ASSERT_TRUE(pump([&] { return !calls.empty(); }));
    settle();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(canvas_->documentSize(), gfx::Size(120, 80));
    EXPECT_EQ(layer(1), image.pixels);
    EXPECT_FALSE(manager_->openFileRequested());
}

TEST_F(FileOperations, TwoQuickSavesRunInTheOrderAsked) {
    manager_->startNew();
    draw();
    paint(6);
    std::vector<std::string> order;
    // Neither request turns the run loop, so the second is made while the first is still waiting.
    // The opacity change between them gives the second save a state of its own to write.
    manager_->saveCurrentAndStartNew_saveToPhotoAlbum_withCompletion(false, false, [&](const fs::path&, const Error& e) {
        order.push_back(e ? "first failed" : "first");
    });
    wrapper_->setLayerOpacity_atIndex_notify(30, 1, true);
    manager_->saveCurrentAndStartNew_saveToPhotoAlbum_withCompletion(false, false, [&](const fs::path&, const Error& e) {
        order.push_back(e ? "second failed" : "second");
    });
    // Checked before the loop is turned, when neither save can have reported yet.
    EXPECT_EQ(manager_->saveOperationsInQueue(), 2u);
    ASSERT_TRUE(pump([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    // The second save wrote the later state.
    auto meta = core::plist::readFile(documents_ / "Studio-ostrel.oxl" / "Properties.plist");
    ASSERT_TRUE(meta);
    EXPECT_DOUBLE_EQ((*meta.value)["Layers"][1]["Opacity"].realValue(), 30);
    // The next request finds both finished and drops them.
    wrapper_->setLayerOpacity_atIndex_notify(20, 1, true);
    manager_->saveCurrentAndStartNew_saveToPhotoAlbum_withCompletion(false, false, [&](const fs::path&, const Error&) {
        order.push_back("third");
    });
    // Only the third is counted. Finished saves are cleared out when a request is made, not when
    // they end, so this would read 3 if they were kept.
    EXPECT_EQ(manager_->saveOperationsInQueue(), 1u);
    ASSERT_TRUE(pump([&] { return order.size() == 3; }));
}

TEST_F(FileOperations, AFailedSaveIsReportedAsAFailure) {
    manager_->startNew();
    draw();
    paint(7);
    // The hook is asked for each entry of the package; answering false makes the write fail
    // without touching the disk or its permissions.
    manager_->currentDocument()->setEntryWriteHook([](const fs::path&) { return false; });
    Saved s = save();
    EXPECT_EQ(s.calls, 1);
    ASSERT_TRUE(s.error);
    EXPECT_FALSE(s.error->description.empty());
    EXPECT_EQ(feedback_, (std::vector<std::string>{"Save Error/Save Error/10"}));
    // A failed save leaves no half-written package behind under the drawing's name.
    EXPECT_FALSE(fs::exists(documents_ / "Studio-ostrel.oxl"));

    // An import that could not be written still counts as unsaved.
    manager_->currentDocument()->setEntryWriteHook({});
    ASSERT_EQ(open(writePNG("Pic.png", picture(40, 30, 1))).size(), 1u);
    // The hook is set on a document, not on the manager, so it is set again on the one that is
    // current after the import.
    manager_->currentDocument()->setEntryWriteHook([](const fs::path&) { return false; });
    EXPECT_TRUE(save().error);
    // The mark for the first save is cleared by success alone. If the failed attempt cleared it,
    // the next save would find nothing to undo and skip the import.
    EXPECT_TRUE(manager_->needsFirstSave());
    manager_->currentDocument()->setEntryWriteHook({});
    EXPECT_FALSE(save().error);
    EXPECT_FALSE(manager_->needsFirstSave());
}

TEST_F(FileOperations, TheDrawingGoesToThePasteboardAndToTheAlbumOnlyWithAutosave) {
    struct Case {
        bool autosave, album;
        size_t albumImages;
    };
    // The album gets a picture only when the setting and the request agree; either alone gives
    // none. The pasteboard gets the drawing in all three rows.
    for (const Case& c : {Case{false, true, 0}, Case{true, false, 0}, Case{true, true, 1}}) {
        SCOPED_TRACE(std::to_string(c.autosave) + std::to_string(c.album));
        std::error_code ec;
        fs::remove_all(photos_->root(), ec);
        // Emptied for each row, so the image found after the save cannot be the one from the row
        // before.
        OstrelServices::current()->pasteboard().setImage(nullptr);
        autosave_ = c.autosave;
        manager_->startNew();
        draw();
        paint(8);
        ASSERT_FALSE(save(false, c.album).error);
        auto image = OstrelServices::current()->pasteboard().image();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), canvas_->documentSize());
        // An empty block run synchronously on the change queue returns after the album changes
        // queued before it. The short run of the loop then lets anything they report to the main
        // thread arrive before the assets are counted.
        photos_->changeQueue()->sync([] {});
        core::RunLoop::main().runFor(0.02);
        auto assets = photos_->assetsInAlbum(kOstrelFileManagerAutosaveAlbum);
        // No album at all counts as 0 images, the expected state when nothing was ever added to
        // it.
        EXPECT_EQ(assets ? assets->size() : 0u, c.albumImages);
    }
}

TEST_F(FileOperations, DeletingTheOpenDrawingStartsANewOne) {
    manager_->startNew();
    draw();
    paint(9);
    ASSERT_FALSE(save().error);
    const fs::path url = documents_ / "Studio-ostrel.oxl";
    ASSERT_TRUE(fs::exists(url));
    auto doc = manager_->currentDocument();

    std::vector<Error> calls;
    manager_->deleteItemAtURL_withCompletion(url, [&calls](const Error& e) { calls.push_back(e); });
    ASSERT_TRUE(pump([&] { return !calls.empty(); }));
    settle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0]);
    EXPECT_FALSE(fs::exists(url));
    EXPECT_NE(manager_->currentDocument(), doc);
    EXPECT_TRUE(allClear(layer(1)));
    // The next save does not bring the deleted drawing back.
    EXPECT_FALSE(save().error);
    EXPECT_FALSE(fs::exists(url));

    // Deleted while its save is still under way: the save does not bring it back either.
    paint(12);
    Saved first = save();
    ASSERT_FALSE(first.error);
    // Uses the path the completion reported instead of assuming a name, since the drawing in front
    // is the one that was started by the deletion.
    const fs::path second = first.url;
    ASSERT_TRUE(fs::exists(second));
    paint(13);
    bool saved = false;
    manager_->saveCurrentAndStartNew_saveToPhotoAlbum_withCompletion(false, false,
                                                                     [&](const fs::path&, const Error&) { saved = true; });
    // Exactly one turn, without waiting: enough to have the save under way, so that the deletion
    // meets it in the middle. Waiting for it to finish would only repeat the first case.
    core::RunLoop::main().runOnce(0);  // the save operation starts the document's save
    calls.clear();
    manager_->deleteItemAtURL_withCompletion(second, [&calls](const Error& e) { calls.push_back(e); });
    // Waits for both completions, as either may come first. A deletion must not leave the save's
    // caller without an answer.
    ASSERT_TRUE(pump([&] { return !calls.empty() && saved; }));
    settle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0]);
    EXPECT_FALSE(fs::exists(second));

    // A drawing that is not there: "Error", the completion still runs once.
    calls.clear();
    manager_->deleteItemAtURL_withCompletion(documents_ / "Never.oxl", [&calls](const Error& e) { calls.push_back(e); });
    ASSERT_TRUE(pump([&] { return !calls.empty(); }));
    settle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0]);
    // The whole list is compared, so this also shows that the two successful deletions above gave
    // no feedback.
    EXPECT_EQ(feedback_, (std::vector<std::string>{"Error/Error/10"}));
    EXPECT_TRUE(manager_->isReady());
}

TEST_F(FileOperations, PsdAsTheNativeFormatNamesTheBackgroundLayer) {
    // Set before startNew, because the format is asked for when the drawing is made. The document
    // then has its PSD path from the start, before anything is written.
    usePSDasNative_ = true;
    manager_->startNew();
    draw();
    auto doc = manager_->currentDocument();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->currentFormat(), 1);
    EXPECT_EQ(doc->psdOriginalPath(), documents_ / "Studio-ostrel.psd");
    EXPECT_EQ(wrapper_->getNameForLayerAtIndex(0), "velbrookBackgro");
    paint(10);
    ASSERT_FALSE(save().error);
    EXPECT_TRUE(fs::is_regular_file(documents_ / "Studio-ostrel.psd"));
}

TEST_F(FileOperations, AfterTheMoveIntoTheCloudFolderTheOpenDrawingIsSavedThere) {
    // Replaces the fixture's manager with one that has a cloud folder. useCloud_ is still false,
    // so the folder is ready but the first save goes to the local documents.
    manager_ = makeManager(root_ / "cloud");
    const fs::path cloudDocs = root_ / "cloud" / "Documents";
    ASSERT_TRUE(manager_->isICloudReady());
    manager_->startNew();
    draw();
    paint(11);
    ASSERT_FALSE(save().error);
    ASSERT_TRUE(fs::exists(documents_ / "Studio-ostrel.oxl"));

    useCloud_ = true;
    // The flag is changed before the notification is posted, since the manager learns the new
    // value by calling back into the fixture and would otherwise find the old one.
    core::NotificationCenter::defaultCenter().post(kOstrelFileManagerUseICloudDidChange);
    // The move is waited for here, so the checks and the next save meet the drawing in its new
    // place.
    manager_->waitForMoves();
    ASSERT_TRUE(fs::exists(cloudDocs / "Studio-ostrel.oxl"));
    wrapper_->setLayerOpacity_atIndex_notify(33, 1, true);
    draw();
    Saved s = save();
    EXPECT_FALSE(s.error);
    // The open document has to follow its package. If it kept the old path, this save would create
    // a second copy in the local folder, which the empty listing below rules out.
    EXPECT_EQ(s.url, cloudDocs / "Studio-ostrel.oxl");
    // Not brought back into the old folder.
    EXPECT_TRUE(documentsListing().empty());
    auto meta = core::plist::readFile(cloudDocs / "Studio-ostrel.oxl" / "Properties.plist");
    ASSERT_TRUE(meta);
    // The opacity of 33 was set after the move, so finding it here proves that the save updated
    // the moved package and did not merely leave it there.
    EXPECT_DOUBLE_EQ((*meta.value)["Layers"][1]["Opacity"].realValue(), 33);
    EXPECT_EQ(defaults_->integerForKey(kOstrelFileManagerLastDocumentURLFolder), 1);
    manager_->stopNotificationObs();
}

}  // namespace

TEST_F(FileOperations, HostileFilesEndInAClearErrorAndTheDrawingIsKept) {
    manager_->startNew();
    draw();
    paint(3);
    const auto before = layer(1);
    auto doc = manager_->currentDocument();
    const fs::path outside = root_ / "outside";
    // Makes a folder whose name ends in .psd, so the extension alone would send it to the PSD
    // import.
    fs::create_directories(outside / "Folder.psd");
    ASSERT_EQ(::mkfifo((outside / "x.psd").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((outside / "x.png").c_str(), 0600), 0);
    fs::copy_file(OSTREL_SOURCE_DIR "/tests/fixtures/gif/huge-screen.gif", outside / "huge.gif");
    // Each row pairs a file with words its error must contain, so a refusal for some other reason
    // does not pass. Pipes appear with both extensions because PSDs and pictures are reported
    // differently.
    struct Case {
        const char* name;
        const char* says;
    } cases[] = {
        {"x.psd", "is a pipe"},           // would block the import's read for ever
        {"Folder.psd", "is a folder"},    // would throw out of the import's read
        {"x.png", "is a pipe"},
        {"huge.gif", "too large"},        // 66 bytes that decoded to 512 MiB of frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row so that the size check below means one feedback for this file, not
        // for all of them so far.
        feedback_.clear();
        std::vector<Error> calls = open(outside / c.name);
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_TRUE(calls[0]);
        EXPECT_NE(calls[0]->description.find(c.says), std::string::npos) << calls[0]->description;
        // A PSD refusal says why in the feedback's subtext.
        const bool psd = fs::path(c.name).extension() == ".psd";
        ASSERT_EQ(feedback_.size(), 1u);
        // The description's reason is shown to the user only for PSDs; pictures give the general
        // text, and their reason is found in the completion's error alone.
        if (psd) {
            EXPECT_EQ(feedback_[0].rfind("Open File Error/The PSD file cannot be opened", 0), 0u) << feedback_[0];
            EXPECT_NE(feedback_[0].find(c.says), std::string::npos) << feedback_[0];
        } else {
            EXPECT_EQ(feedback_[0], "Open File Error/Open File Error/10");
        }
        EXPECT_EQ(manager_->currentDocument(), doc);
        EXPECT_TRUE(manager_->isReady());
    }
    // Compared once after all four refusals: the painted layer must have come through every one of
    // them unchanged.
    EXPECT_EQ(layer(1), before);
    EXPECT_EQ(waitHidden_, waitShown_);
}
