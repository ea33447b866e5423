// The photo sources, the one-shot hand-over of a chosen photo, and the file picker.

#include <gtest/gtest.h>

#include "documents/ImagePickerMaster.h"
#include "documents/OstrelFilePickerViewController.h"
#include "tests/documents/files/TempHome.h"

namespace {
struct Recorder : VOImagePickerMasterDelegate {
    int got = 0, failed = 0;
    int lastWidth = 0;
    void imagePickerMaster_gotPhoto(VOImagePickerMaster&, const gfx::codec::RgbaBuffer& p) override {
        ++got;
        lastWidth = p.width;
    }
    void imagePickerMasterFailedToGetPhoto(VOImagePickerMaster&) override { ++failed; }
};

// Builds a picture w pixels wide and one high. Its width serves as its identity, so a test can
// tell which picture reached the delegate.
core::Value image(int w) { return core::Value(core::make<VOPickedImage>(gfx::codec::RgbaBuffer{w, 1, std::vector<uint8_t>(size_t(w) * 4)})); }
}  // namespace

// The titles depend only on three availability questions, which the cases answer in place of the
// device.
TEST(ImagePickerMaster, SourcesFollowWhatTheDeviceHas) {
    // The saved photo album is offered only when the library is missing: the first case has both
    // and lists the library alone. With nothing available the map is empty.
    const struct {
        bool camera, library, saved;
        std::map<std::string, int64_t> sources;
    } cases[] = {
        {false, true, true, {{"Pick from library", 0}}},
        {true, true, false, {{"Take Picture", 1}, {"Pick from library", 0}}},
        {false, false, true, {{"Pick from photo album", 2}}},
        {false, false, false, {}},
    };
    for (const auto& c : cases) {
        auto m = core::make<VOImagePickerMaster>(VOImagePickerMaster::Availability{
            [&] { return c.camera; }, [&] { return c.library; }, [&] { return c.saved; }});
        EXPECT_EQ(m->sourcesWithTitles(), c.sources);
    }
    // This platform: no camera.
    auto real = core::make<VOImagePickerMaster>();
    EXPECT_EQ(real->sourcesWithTitles().count("Take Picture"), 0u);
}

// The photo goes to the delegate only after the picker has been dismissed, and a second report
// during that wait is dropped.
TEST(ImagePickerMaster, EditedImageFirstAfterTheDismissalAndOneAtATime) {
    auto m = core::make<VOImagePickerMaster>();
    auto rec = std::make_shared<Recorder>();
    m->delegate = rec;
    std::function<void()> pendingDismissal;
    // Keeps the completion instead of calling it, which holds the master between choice and
    // dismissal.
    m->dismissPicker = [&](std::function<void()> done) { pendingDismissal = std::move(done); };
    core::Dictionary info{{kVOImagePickerMediaType, core::Value(kVOImagePickerImageMedia)},
                          {kVOImagePickerOriginalImage, image(3)},
                          {kVOImagePickerEditedImage, image(5)}};
    m->imagePickerController_didFinishPickingMediaWithInfo(info);
    m->imagePickerController_didFinishPickingMediaWithInfo(info);  // ignored while handing over
    // Nothing may arrive yet, because the dismissal has not finished.
    EXPECT_EQ(rec->got, 0);
    ASSERT_TRUE(pendingDismissal);
    pendingDismissal();
    EXPECT_EQ(rec->got, 1);
    // Width 5 belongs to the edited picture; the original has width 3 and would be wrong here.
    EXPECT_EQ(rec->lastWidth, 5);
    // The selection mark is cleared once the photo is handed over, so the master can take the next
    // report below.
    EXPECT_FALSE(m->didSelectImage());

    // Without an image: failure once, and no further photo from this master.
    core::Dictionary empty{{kVOImagePickerMediaType, core::Value(kVOImagePickerImageMedia)}};
    m->imagePickerController_didFinishPickingMediaWithInfo(empty);
    pendingDismissal();
    EXPECT_EQ(rec->failed, 1);
    m->imagePickerController_didFinishPickingMediaWithInfo(info);
    EXPECT_EQ(rec->got, 1);
}


namespace {
// Keeps separate counts for cancel and dismissPresentedPicker, because which of them ends the
// picking depends on isEditor().
struct Host : OstrelFilePickerHost {
    bool editor = false;
    int waits = 0, hides = 0, cancels = 0, dismissals = 0;
    std::vector<double> progress;
    bool isEditor() const override { return editor; }
    void showWait() override { ++waits; }
    void showProgress(double f) override { progress.push_back(f); }
    void hideWait() override { ++hides; }
    void cancel() override { ++cancels; }
    void dismissPresentedPicker() override { ++dismissals; }
};
}  // namespace

// An editor host ends with one dismissal and no hideWait; any other host ends with one hideWait
// and one cancel.
TEST(FilePicker, PickingOpensOnceAndDismissesOnce) {
    const struct {
        bool editor;
        const char* picked;
        int opens;
    } cases[] = {
        {false, "/d/Other.oxl", 1},
        {true, "/d/Other.psd", 1},
        {false, "/d/./Open.oxl", 0},  // the drawing that is open: not opened again
    };
    for (const auto& c : cases) {
        auto host = std::make_shared<Host>();
        host->editor = c.editor;
        int opens = 0;
        // Holds the opener's completion until the test runs it. It stays empty when nothing is
        // opened, hence the check before the call.
        std::function<void()> finishOpen;
        // The first function stands in for the opening and reports progress at once; the second
        // names the drawing that is already open.
        OstrelFilePickerViewController::Opener opener{
            [&](const std::filesystem::path&, std::function<void()> done, std::function<void(double)> progress) {
                ++opens;
                finishOpen = std::move(done);
                progress(0.5);
            },
            [] { return std::filesystem::path("/d/Open.oxl"); }};
        auto picker = OstrelFilePickerViewController::showFilePickerOn(host, opener);
        EXPECT_EQ(OstrelFilePickerViewController::presentedController(), picker);
        // "/d/./Open.oxl" and "/d/Open.oxl" differ as text but name the same file, so paths must
        // be compared in normalized form for the third case to give 0 openings.
        picker->documentPicker_didPickDocumentsAtURLs({c.picked});
        EXPECT_EQ(opens, c.opens) << c.picked;
        // The wait display is shown even when the drawing turns out to be open already.
        EXPECT_EQ(host->waits, 1);
        EXPECT_EQ(host->progress, c.opens ? std::vector<double>{0.5} : std::vector<double>{}) << "the opening's progress reaches the host";
        if (finishOpen) finishOpen();
        picker->documentPickerWasCancelled();  // a second dismissal does nothing
        filetest::runUntil([&] { return host->dismissals + host->cancels > 0; });
        // A further turn lets a second, unwanted dismissal arrive before the counts are compared.
        core::RunLoop::main().runOnce(0.01);
        EXPECT_EQ(host->dismissals, c.editor ? 1 : 0) << c.picked;
        EXPECT_EQ(host->cancels, c.editor ? 0 : 1) << c.picked;
        EXPECT_EQ(host->hides, c.editor ? 0 : 1);
    }
}
