// Export activities over the real engine on the headless GL: PNG, JPEG and PSD through the
// menu actions, the document activity's save first, the "Photoshop" activity beside a save
// of the drawing, and failures finishing with NO.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "documents/OstrelFileManager.h"
#include "documents/export/ExportDocumentActivity.h"
#include "documents/export/OstrelPSDActivity.h"
#include "documents/psd/PsdReader.h"
#include "engine/png_codec.h"
#include "tests/documents/files/TempHome.h"
#include "tests/documents/package/DocumentTestSupport.h"
#include "tests/support/FakeSharingDelegate.h"

using namespace doctest;

namespace {

// What the option bar gives the menus: an empty byte buffer as placeholder, the drawing as
// PNG or JPEG bytes, or the document for the PSD type.
struct DrawingItems : ExportItemSource {
    // Held as a callback, so the engine is asked for pixels when an activity fetches its item and
    // not while the menu is built. The PSD type returns before this is called.
    std::function<gfx::codec::RgbaBuffer()> flattened;
    BriskoDocumentRef document;
    // An empty buffer is enough here: whether an activity accepts its items depends on their
    // number and kind, not on the length of the bytes.
    core::Value placeholderItem() override { return core::Value(core::Data()); }
    // PSD gets the document itself because its layers are needed, while the image types get
    // finished bytes. A type that is neither PSD nor JPEG falls through to PNG.
    core::Value itemForActivityType(const std::string& type) override {
        if (type == kExportPSDActivityType) return core::Value(core::make<ExportDocumentItem>(document));
        const auto bytes = type == kExportJPEGActivityType ? exportJPEGData(flattened(), 0.92) : exportPNGData(flattened());
        return core::Value(core::Data(bytes.begin(), bytes.end()));
    }
};

// A document that says it has unsaved changes.
class ChangedDocument : public BriskoDocument {
public:
    using BriskoDocument::BriskoDocument;
    // Fixed to true so that the PSD activity has to save the document before exporting it, without
    // the test having to make a real edit.
    bool hasUnsavedChanges() const override { return true; }
};

core::Data bytesOf(const std::string& s) { return core::Data(s.begin(), s.end()); }

// The error code overload keeps a missing folder from throwing: the loop is not entered and the
// count is 0. The failure test needs this, because it removes the export folder before each case.
size_t filesIn(const fs::path& folder) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
}

// Owns a loaded PSD for the length of one check and releases it on every way out, including an
// early return from a failed ASSERT.
struct PsdFile {
    psd_context* context = nullptr;
    explicit PsdFile(const fs::path& p) {
        // A failed load leaves the context null, which is what callers test and what keeps the
        // destructor from freeing an image that was not loaded.
        if (psd_image_load(&context, p.c_str()) != psd_status_done) context = nullptr;
    }
    ~PsdFile() {
        if (context) psd_image_free(context);
    }
};

}  // namespace

// Fixture for exports from a real engine. Temporary files and exported files go to two separate
// folders under the test's own root, so a test can tell what was prepared from what was handed
// out.
class ExportGLTest : public DocumentGLTest {
protected:
    void SetUp() override {
        DocumentGLTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be checked again
        // here before anything else is set up.
        if (IsSkipped()) return;
        tmp_ = temp_.path() / "tmp";
        // The export folder is named but not created, so its absence can show that nothing was
        // exported.
        exports_ = temp_.path() / "Exports";
        fs::create_directories(tmp_);
        fs::create_directories(temp_.path() / "home" / "Documents");
    }

    // A 40 x 30 drawing: a semi-transparent pattern in layer 1, an opaque one named "Ink" at
    // opacity 50 in layer 2.
    BriskoDocumentRef drawing(const fs::path& url) {
        // The engine has to exist before paint() runs, since painting goes through the wrapper and
        // canvas size that belong to it.
        auto doc = freshEngine(40, 30, url);
        paint();
        return doc;
    }
    // Kept apart from drawing() so that the failure test can put its own document in place between
    // making the engine and painting.
    void paint() {
        loadPixels(1, pattern(3));
        wrapper_->addLayer();
        draw();
        loadPixels(2, pattern(5, true));
        wrapper_->setLayerName_atIndex(core::Value("Ink"), 2);
        wrapper_->setLayerOpacity_atIndex_notify(50, 2, true);
        draw();
    }
    // The flattened drawing as straight RGBA.
    gfx::codec::RgbaBuffer flattened() {
        // The renderer answers through a message to a listener, so a bare object is given that one
        // method, which copies the bytes into px. px stays empty if the argument is not data.
        auto listener = core::make<core::Object>();
        std::vector<uint8_t> px;
        listener->setInstanceMethod("onPreviewRawDataReady:", [&px](const core::Value& a) {
            if (a[0].isData()) px = a[0].dataValue();
            return core::Value();
        });
        rendererGetPreviewRawData(listener, w_, h_, 0);
        // The request is answered while drawing, so this has to come between asking for the pixels
        // and reading px.
        draw();
        // The preview holds colours multiplied by alpha, while PNG stores them straight. Without
        // this step the exact comparison with the decoded PNG would fail on the semi-transparent
        // layer.
        unpremultiplyRGBA(px.data(), px.size() / 4);
        return {w_, h_, px};
    }
    // Redirects an activity into the test's folders and returns it under its own type, so it can
    // wrap a factory call directly. It has to be applied before the activity is prepared, because
    // that is when files are written.
    template <class A>
    std::shared_ptr<A> prepared(std::shared_ptr<A> a) {
        a->setTemporaryFolder(tmp_);
        a->setExportSink(std::make_shared<services::FolderExportSink>(exports_));
        return a;
    }
    // Runs the activity through its menu action and pumps until it has finished.
    std::optional<bool> runThroughMenu(const std::shared_ptr<OpenInActivity>& activity, const BriskoDocumentRef& doc) {
        // The result has three states: true or false is what the activity reported, and an empty
        // optional means that it was declined or did not finish in time. Callers compare against a
        // filled optional, so the empty case fails the test.
        auto items = core::make<DrawingItems>();
        items->document = doc;
        items->flattened = [this] { return flattened(); };
        std::optional<bool> finished;
        activity->completionHandler = [&](bool done) { finished = done; };
        auto action = actionWithActivity_items(activity, core::Array{core::Value(items)});
        EXPECT_TRUE(action);
        // EXPECT lets the function go on, and ASSERT cannot be used in a function that returns a
        // value, so the null action is handled by hand.
        if (!action) return std::nullopt;
        action->perform();
        EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return finished.has_value(); }, 30));
        // The handler refers to a local variable and the activity outlives this call, so it is
        // removed before that variable goes away.
        activity->completionHandler = nullptr;
        return finished;
    }
    // Checks that the file is a PSD of the drawing: its size, one record per engine layer
    // with pixels, bottom first, each holding that layer's pixels.
    void expectPsdOfDrawing(const fs::path& file) {
        PsdFile psd(file);
        // A failed ASSERT returns from this helper alone; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(psd.context) << file;
        EXPECT_EQ(psd.context->width, w_);
        EXPECT_EQ(psd.context->height, h_);
        std::vector<std::vector<uint8_t>> withPixels;
        // Layers whose bytes are all zero get no record in the PSD, so they are left out here too.
        // Otherwise the index i would no longer pair a record with its layer.
        for (auto& l : allLayers())
            if (std::any_of(l.begin(), l.end(), [](uint8_t b) { return b != 0; })) withPixels.push_back(l);
        ASSERT_EQ(size_t(psd.context->layer_record_count), withPixels.size());
        for (size_t i = 0; i < withPixels.size(); ++i) {
            const psd_layer_record& r = psd.context->layer_records[i];
            // Each record has to cover the whole canvas, which lets the same index p address one
            // pixel in the record and in the engine's layer.
            ASSERT_EQ(r.width * r.height, w_ * h_) << i;
            std::vector<uint8_t> premultiplied(size_t(w_) * h_ * 4);
            for (size_t p = 0; p < size_t(w_) * h_; ++p) {
                // The record packs straight colour as ARGB with alpha in the top byte, while the
                // engine's layers are premultiplied RGBA. For example 0x80FF0000 has alpha 128 and
                // red 255, and its red becomes 255 x 128 / 255 = 128 before the comparison.
                const uint32_t argb = r.image_data[p];
                const uint8_t a = uint8_t(argb >> 24);
                premultiplied[p * 4 + 0] = premultiplyByte(uint8_t(argb >> 16), a);
                premultiplied[p * 4 + 1] = premultiplyByte(uint8_t(argb >> 8), a);
                premultiplied[p * 4 + 2] = premultiplyByte(uint8_t(argb), a);
                premultiplied[p * 4 + 3] = a;
            }
            EXPECT_TRUE(premultiplied == withPixels[i]) << "layer record " << i;
        }
        // Records run bottom first, so the last one is the top layer, the one that paint() names
        // and makes half transparent.
        const psd_layer_record& ink = psd.context->layer_records[withPixels.size() - 1];
        // Just the first three characters are compared, so whatever the record may hold after the
        // name does not matter.
        EXPECT_EQ(std::string(ink.layer_name).substr(0, 3), "Ink");
        // The engine counts opacity from 0 to 100 and the PSD from 0 to 255: 50 percent of 255 is
        // 127.5, stored as 128.
        EXPECT_EQ(ink.opacity, 128);
    }

    fs::path tmp_, exports_;
};

TEST_F(ExportGLTest, PngJpegAndPsdOfTheDrawingLeaveThroughTheMenus) {
    const fs::path url = temp_.path() / "home" / "Documents" / "Sketch.oxl";
    auto doc = drawing(url);
    // Leftovers: an old temporary PSD is replaced; an earlier export keeps its file.
    filetest::touch(tmp_ / "Ostrel.psd", "an old and much longer temporary file");
    filetest::touch(exports_ / "Ostrel.psd", "the user's earlier export");

    // Taken before the first export, as the reference that the decoded PNG has to match byte for
    // byte.
    const auto straight = flattened();
    const struct {
        // A factory and not a finished activity, so each one is made when its turn comes, after
        // the one before it has ended.
        std::function<std::shared_ptr<OpenInActivity>()> make;
        const char* exported;
    } cases[] = {
        {[&] { return prepared(exportPNGActivityWithPresentingViewController_fromRect_fromView({}, {}, {})); }, "Ostrel.png"},
        {[&] { return prepared(exportJPEGActivityWithPresentingViewController_fromRect_fromView({}, {}, {})); }, "Ostrel.jpeg"},
        {[&] { return prepared(exportPSDActivityWithPresentingViewController_fromRect_fromView({}, {}, {})); }, "Ostrel(1).psd"},
    };
    for (const auto& c : cases) {
        auto activity = c.make();
        EXPECT_EQ(runThroughMenu(activity, doc), std::optional<bool>(true)) << c.exported;
        EXPECT_EQ(activity->finishCount(), 1) << c.exported;
        // An ASSERT, because the code below reads these files and dereferences the results without
        // a further check.
        ASSERT_EQ(activity->exportedURL(), std::optional<fs::path>(exports_ / c.exported));
    }

    auto png = gfx::codec::decodePNG(*core::readFile(exports_ / "Ostrel.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 40);
    EXPECT_EQ(png->height, 30);
    EXPECT_TRUE(png->pixels == straight.pixels);

    // JPEG is lossy, so its size is checked but not its pixels.
    auto jpeg = gfx::codec::decodeJPEG(*core::readFile(exports_ / "Ostrel.jpeg"));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width, 40);
    EXPECT_EQ(jpeg->height, 30);

    expectPsdOfDrawing(exports_ / "Ostrel(1).psd");
    EXPECT_EQ(core::readFile(exports_ / "Ostrel.psd"), bytesOf("the user's earlier export"));
    // The export is a copy of the temporary file. Equal bytes also show that the longer leftover
    // was replaced as a whole, with no old tail behind the new PSD.
    EXPECT_EQ(core::readFile(tmp_ / "Ostrel.psd"), core::readFile(exports_ / "Ostrel(1).psd"));
    // A document without unsaved changes is exported as it is: no save, its format kept.
    EXPECT_FALSE(fs::exists(url));
    // Format 0 is the document's own and 1 is PSD, so this shows that the export did not leave the
    // document switched over.
    EXPECT_EQ(doc->currentFormat(), 0);
    EXPECT_FALSE(OpenInActivity::runningActivity());
}

// Each row breaks one step of the PSD export, or none in the first row, and checks what is left on
// disk. The first row shows that the save comes first and the export then goes through.
TEST_F(ExportGLTest, DocumentExportsThatFailFinishWithNoAndExportNothing) {
    const struct {
        const char* what;
        bool unsaved;
        bool saveFails;
        bool psdFails;
        bool finished;
    } cases[] = {
        {"unsaved changes, saved first", true, false, false, true},
        {"unsaved changes, the save fails", true, true, false, false},
        {"the PSD cannot be made", false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // Emptied for every row, so that the file count belongs to this row and the exported name
        // is free and gets no number.
        fs::remove_all(exports_, ec);
        filetest::touch(tmp_ / "Ostrel.psd", "stale");
        // Named after the row, so a package saved by an earlier row cannot be taken for this
        // one's.
        const fs::path url = temp_.path() / "home" / "Documents" / (std::string(c.what) + ".oxl");
        BriskoDocumentRef doc = freshEngine(40, 30, url);
        if (c.unsaved) {
            // Built around the engine that freshEngine has just made, then set as the current
            // document so that it fully replaces the plain one.
            doc = std::make_shared<ChangedDocument>(40, 30, url, wrapper_);
            BriskoDocument::setCurrentBriskoDocument(doc);
        }
        paint();
        // Refuses every entry of the package, which makes the save before the export fail.
        if (c.saveFails) doc->setEntryWriteHook([](const fs::path&) { return false; });
        // With no time allowed, making the PSD fails, and this row reaches that step directly
        // because it has nothing to save first.
        if (c.psdFails) doc->setSaveTimeout(0);

        auto activity = prepared(exportPSDActivityWithPresentingViewController_fromRect_fromView({}, {}, {}));
        EXPECT_EQ(runThroughMenu(activity, doc), std::optional<bool>(c.finished));
        EXPECT_EQ(activity->finishCount(), 1);
        // The package exists just where a save was needed and went through, which is the first
        // row. The last row has no unsaved changes, so no save is tried.
        EXPECT_EQ(fs::exists(url), c.unsaved && !c.saveFails);
        if (c.finished) {
            expectPsdOfDrawing(exports_ / "Ostrel.psd");
        } else {
            EXPECT_EQ(filesIn(exports_), 0u);
            EXPECT_FALSE(activity->exportedURL());
            // The stale temporary file is never handed on, nor kept once the PSD is made.
            if (c.psdFails) {
                // A missing file passes as well, since an empty optional differs from any bytes.
                EXPECT_NE(core::readFile(tmp_ / "Ostrel.psd"), bytesOf("stale"));
            }
        }
    }
}

// Adds a file manager confined to the test's folders and a clock moved by hand, so the one second
// delay can be tested to either side without waiting for it.
class PhotoshopGLTest : public ExportGLTest {
protected:
    void SetUp() override {
        ExportGLTest::SetUp();
        if (IsSkipped()) return;
        OstrelFileManager::Environment env;
        env.documents = temp_.path() / "home" / "Documents";
        env.temporary = tmp_;
        env.caches = temp_.path() / "Caches";
        // Passed as a plain pointer: the defaults belong to the base fixture and so outlive the
        // manager held here.
        env.defaults = defaults_.get();
        manager_ = core::make<OstrelFileManager>(env);
        // Installed last, so the base set-up still runs on the ordinary clock.
        clock_ = core::RunLoop::main().useManualClock();
    }
    void TearDown() override {
        // The main run loop is shared by all tests of the process, so real time has to be put
        // back. This also runs after a skipped SetUp, where setting the clock again does no harm.
        core::RunLoop::main().setClock(std::make_shared<core::MonotonicClock>());
        ExportGLTest::TearDown();
    }
    // Turns the main run loop (the clock only moves when told) until the condition holds.
    bool pumpUntil(const std::function<bool()>& done) { return filetest::runUntil(done, 30); }

    std::shared_ptr<OstrelFileManager> manager_;
    std::shared_ptr<core::ManualClock> clock_;
};

// Follows one export along its timeline: prepared at 0, still waiting at 0.9, started at 1.1, with
// an ordinary save of the same document running alongside.
TEST_F(PhotoshopGLTest, SavesBehindItsAlertOneSecondLaterAndSharesNamePsd) {
    auto doc = drawing(temp_.path() / "home" / "Documents" / "Sketch.oxl");
    // The activity takes its document from the manager, and with it the file name: Sketch.oxl
    // leads to Sketch.psd.
    manager_->setCurrentDocument(doc);
    auto delegate = core::make<sharingtest::FakeSharingDelegate>();
    auto activity = core::make<OstrelPSDActivity>(manager_);
    activity->setTemporaryFolder(tmp_);
    activity->delegate = delegate;
    std::optional<bool> finished;
    activity->completionHandler = [&](bool done) { finished = done; };
    EXPECT_EQ(activity->pathURL(), tmp_ / "Sketch.psd");
    EXPECT_TRUE(activity->canPerformWithActivityItems({}));

    activity->prepareWithActivityItems({});
    activity->performActivity();  // waits for the save
    EXPECT_FALSE(activity->isReady());
    clock_->advance(0.9);
    // Moving the clock does not run anything by itself. These turns give due work the chance to
    // run, without which the missing file would prove nothing.
    for (int i = 0; i < 20; ++i) core::RunLoop::main().runOnce();
    EXPECT_FALSE(fs::exists(tmp_ / "Sketch.psd"));  // not before one second
    EXPECT_FALSE(finished);

    // 0.9 + 0.2 = 1.1, past the one second mark.
    clock_->advance(0.2);
    // A save of the drawing while the PSD is made writes the drawing's own package.
    core::RunLoop::main().runOnce();
    bool saved = false;
    doc->saveToURL(doc->fileURL(), services::SaveOperation::ForOverwriting, [&](bool ok) { saved = ok; });
    // Waits for both, because the export and the save may end in either order. As an ASSERT it
    // also guards the dereference of finished below.
    ASSERT_TRUE(pumpUntil([&] { return finished.has_value() && saved; }));
    EXPECT_TRUE(*finished);
    EXPECT_TRUE(activity->isReady());
    EXPECT_FALSE(activity->hasError());
    EXPECT_EQ(activity->finishCount(), 1);
    ASSERT_EQ(delegate->shares.size(), 1u);
    EXPECT_EQ(delegate->shares[0].url, tmp_ / "Sketch.psd");
    EXPECT_EQ(delegate->shares[0].type, kExportPSDActivityType);
    ASSERT_TRUE(delegate->shares[0].bytes);
    expectPsdOfDrawing(tmp_ / "Sketch.psd");

    // The document keeps its own format and location.
    EXPECT_EQ(doc->currentFormat(), 0);
    // An export switches the document to PSD and gives it the export path for a while; both have
    // to be undone by the time it has finished.
    EXPECT_EQ(doc->psdOriginalPath(), std::nullopt);
    EXPECT_EQ(doc->fileURL(), temp_.path() / "home" / "Documents" / "Sketch.oxl");
    // The package is a folder holding this file, so the overlapping save wrote the drawing's own
    // format and not a PSD.
    EXPECT_TRUE(fs::is_regular_file(doc->fileURL() / "Properties.plist"));
    EXPECT_EQ(manager_->currentFileName(), "Sketch.oxl");
}

// Separates two kinds of failure. An error means that no PSD was made, as in the first and last
// rows. In the middle rows the PSD is made but nobody takes it, so the activity finishes with NO
// and without an error.
TEST_F(PhotoshopGLTest, FailuresReachNeitherTheDelegateNorTheExport) {
    const struct {
        const char* what;
        bool psdFails;
        bool delegateExports;
        bool hasDelegate;
        bool openDrawing;
        bool error;
    } cases[] = {
        {"the PSD cannot be made", true, true, true, true, true},
        {"the delegate does not export", false, false, true, true, false},
        {"no delegate", false, true, false, true, false},
        {"no open drawing", false, true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = drawing(temp_.path() / "home" / "Documents" / "Sketch.oxl");
        manager_->setCurrentDocument(c.openDrawing ? doc : nullptr);
        if (c.psdFails) doc->setSaveTimeout(0);
        filetest::touch(tmp_ / "Sketch.psd", "from an earlier export");
        auto delegate = core::make<sharingtest::FakeSharingDelegate>();
        // Lets the fake act as a delegate that lacks the share method, which is a different case
        // from having no delegate.
        delegate->implementsShare = c.delegateExports;
        auto activity = core::make<OstrelPSDActivity>(manager_);
        activity->setTemporaryFolder(tmp_);
        if (c.hasDelegate) activity->delegate = delegate;
        std::optional<bool> finished;
        activity->completionHandler = [&](bool done) { finished = done; };
        activity->prepareWithActivityItems({});
        // Exactly one second is enough for the delayed work to become due.
        clock_->advance(1.0);
        ASSERT_TRUE(pumpUntil([&] { return activity->isReady(); }));
        // Called once the activity is ready, so it finishes within the call and the next line can
        // check the result without pumping.
        activity->performActivity();
        EXPECT_EQ(finished, std::optional<bool>(false));
        EXPECT_EQ(activity->hasError(), c.error);
        EXPECT_TRUE(delegate->shares.empty());
        EXPECT_EQ(doc->currentFormat(), 0);
        EXPECT_EQ(doc->psdOriginalPath(), std::nullopt);
        // The earlier export's file never passes for this one.
        if (c.error && c.openDrawing) {
            // In the rows without an error a new PSD is made at this path, so the file may exist
            // there.
            EXPECT_FALSE(fs::exists(tmp_ / "Sketch.psd"));
        }
    }
}
