// A picture imported through the share menu in the editor screen, with the real option bar and
// toolbar over the real engine: the tool change starts the resize tool with the picture over
// the canvas, the edit sub-bar's confirm paints it into the current layer where it lies (also
// after it was dragged), cancel leaves the layer as it was, and both go back to the tool before;
// a picture file chosen in the file picker is decoded off the main thread and placed, a file
// that is no picture says so; a paste while a picture is placed replaces it.

#include <gtest/gtest.h>

#include "canvas/OstrelView.h"
#include "canvas/tools/OstrelResizeTool.h"
#include "documents/OstrelFileManager.h"
#include "documents/OstrelFilePickerViewController.h"
#include "documents/VOImagePickerController.h"
#include "platform/gfx/NamedColors.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/core/Files.h"
#include "platform/gfx/codec/Codec.h"
#include "platform/ui/AlertController.h"
#include "platform/services/Pasteboard.h"
#include "tests/editor/optionbar/ShareMenuDriver.h"
#include "tests/editor/toolbar/ToolbarFixture.h"
#include "tests/support/SlowPictureDecoder.h"

using namespace toolbartest;

namespace {

// A picture of w x h points whose left half is red and right half blue (opaque).
gfx::ImageRef halves(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[x < w / 2 ? 0 : 2] = 255;
            p[3] = 255;
        }
    return gfx::Image::fromRGBA(px.data(), w, h);
}

// What a layer holds: the rows that have opaque paint, and the colour at a pixel.
struct Layer {
    std::vector<uint8_t> px;
    int width = 0, height = 0;
    const uint8_t* at(int x, int y) const { return &px[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    // First and last row with an opaque pixel in column x (-1, -1 when none).
    std::pair<int, int> paintedRows(int x) const {
        int first = -1, last = -1;
        for (int y = 0; y < height; ++y)
            if (at(x, y)[3] > 200) {
                if (first < 0) first = y;
                last = y;
            }
        return {first, last};
    }
    bool isRed(int x, int y) const { return at(x, y)[3] > 200 && at(x, y)[0] > 200 && at(x, y)[2] < 60; }
    bool isBlue(int x, int y) const { return at(x, y)[3] > 200 && at(x, y)[2] > 200 && at(x, y)[0] < 60; }
};

class PlacedImport : public ToolbarInEditor {
protected:
    void SetUp() override {
        // Held upright, the picture is placed as it is (a turned device turns it too).
        profile = ui::DeviceProfile::phone();
        ToolbarInEditor::SetUp();
        if (!app || !app->glAvailable()) return;
        editor->loadSavedImages();
        runFor(4);
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(
            int64_t(ui::Application::sharedApplication().statusBarOrientation()));
    }
    void TearDown() override {
        OstrelServices::current()->pasteboard().setImage(nullptr);
        ToolbarInEditor::TearDown();
    }
    // The wait alert on top of what the editor presents, and its bar's filled fraction (-1
    // without an alert or a bar).
    std::shared_ptr<ui::AlertController> waitAlert() const {
        ui::ViewControllerRef top = editor->presentedViewController();
        while (top && top->presentedViewController()) top = top->presentedViewController();
        auto alert = std::dynamic_pointer_cast<ui::AlertController>(top);
        return alert && alert->message() == "Please wait" ? alert : nullptr;
    }
    double waitFraction() const {
        auto alert = waitAlert();
        if (!alert || !alert->isViewLoaded() || alert->view()->subviews().empty()) return -1;
        for (const auto& v : alert->view()->subviews().front()->subviews())
            if (v->backgroundColor() == gfx::namedColor("import.progress.track") && v->subviews().size() == 1) {
                if (v->bounds().size.width > 0) return v->subviews().front()->frame().size.width / v->bounds().size.width;
            }
        return -1;
    }
    // The import held in the slow decoder: the wait alert's bar partly filled, inside the
    // alert's panel, and drawn.
    void expectProgressShown(testsupport::SlowPictureDecoder& slow) {
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return slow.isWaiting() && waitFraction() > 0; }, 20))
            << "the wait alert's bar shows progress";
        // The worker is held, so the run loop would wait for it before moving the clock: the
        // alert's presentation is played out by hand.
        for (int i = 0; i < 20; ++i) {
            app->clock().advance(0.05);
            core::RunLoop::main().runOnce(0);
        }
        EXPECT_LT(waitFraction(), 1) << "not done yet";
        EXPECT_GT(waitFraction(), 0);
        auto panel = waitAlert()->view()->subviews().front();
        ui::ViewRef bar;
        for (const auto& v : panel->subviews())
            if (v->backgroundColor() == gfx::namedColor("import.progress.track")) bar = v;
        ASSERT_TRUE(bar);
        EXPECT_TRUE(panel->bounds().contains(bar->frame())) << "inside the panel";
        for (const auto& v : panel->subviews()) {
            if (auto label = std::dynamic_pointer_cast<ui::Label>(v)) {
                EXPECT_FALSE(label->frame().intersects(bar->frame())) << "clear of " << label->text();
            }
        }
        const gfx::Rect fill = bar->subviews().front()->convertRect_toView(bar->subviews().front()->bounds(), nullptr);
        auto frame = app->frame();
        const double scale = frame.width / app->window()->bounds().size.width;
        const uint8_t* px = frame.pixel(int(fill.minX() * scale) + 2, int(fill.midY() * scale));
        EXPECT_GT(int(px[2]) - int(px[0]), 80) << "the filled part is drawn in the accent";
    }
    Layer layer() {
        const gfx::Size d = editor->canvas()->documentSize();
        return {layerPixels(currentLayer()), int(d.width), int(d.height)};
    }
    // The picture pasted through the share menu, the tool change's slide over: the resize tool
    // shows it over the canvas and the edit sub-bar is up.
    void pasteThroughTheMenu() {
        OstrelServices::current()->pasteboard().setImage(halves(40, 20));
        sharemenutest::chooseInShareMenu(*app, *optionBar(), {"Import", "Paste"});
        drawCanvas();
        runFor(0.6);
        drawCanvas();
        ASSERT_EQ(store->tool0(), uint64_t(OstrelToolIndexCutter));
        ASSERT_TRUE(optionBar()->isInEditionMode()) << "cancel and confirm while the picture is placed";
        ASSERT_TRUE(editor->resizeTool()->containerView()) << "the resize tool is placing";
        ASSERT_TRUE(editor->resizeTool()->containerView()->superview()) << "over the canvas";
        ASSERT_TRUE(editor->resizeTool()->shownImage());
        EXPECT_EQ(editor->resizeTool()->shownImage()->size(), gfx::Size(40, 20));
    }
    void finish(const std::shared_ptr<ui::Button>& button) {
        tapView(button);
        runFor(0.5);
        drawCanvas();
        runFor(0.2);
    }
};

}  // namespace

TEST_F(PlacedImport, ConfirmPaintsThePictureWhereItLiesAndCancelLeavesTheLayerAlone) {
    ASSERT_TRUE(bar() && optionBar()) << "both bars fill their slots";
    const uint64_t before = store->tool0();
    ASSERT_NE(before, uint64_t(OstrelToolIndexCutter));
    ASSERT_EQ(paintedCount(layer().px), 0u) << "an empty layer";

    // Cancel: the picture goes, the layer is untouched, the tool is the one before.
    {
        SCOPED_TRACE("cancelled");
        pasteThroughTheMenu();
    }
    finish(optionBar()->cancelButton());
    EXPECT_FALSE(editor->resizeTool()->containerView());
    EXPECT_EQ(paintedCount(layer().px), 0u) << "cancel changes nothing";
    EXPECT_EQ(store->tool0(), before);
    EXPECT_TRUE(optionBar()->isInOptionMode());

    // Confirm: the picture is fitted to the canvas's width, centred, and painted in place with
    // its red half on the left and its blue half on the right.
    {
        SCOPED_TRACE("confirmed");
        pasteThroughTheMenu();
    }
    finish(optionBar()->confirmButton());
    EXPECT_FALSE(editor->resizeTool()->containerView());
    EXPECT_EQ(store->tool0(), before);
    EXPECT_TRUE(optionBar()->isInOptionMode());
    const Layer placed = layer();
    ASSERT_GT(placed.width, 0);
    const int w = placed.width, h = placed.height;
    const auto [top, bottom] = placed.paintedRows(w / 2);
    ASSERT_GE(top, 0) << "confirm paints the picture";
    const int band = bottom - top + 1;
    EXPECT_NEAR(band, w / 2, w / 50) << "fitted to the width, its sides kept";
    EXPECT_NEAR((top + bottom) / 2, h / 2, h / 50) << "centred";
    const int mid = (top + bottom) / 2;
    EXPECT_TRUE(placed.isRed(w / 4, mid));
    EXPECT_TRUE(placed.isBlue(3 * w / 4, mid));
    EXPECT_EQ(placed.at(w / 2, top - 5)[3], 0) << "nothing above the picture";

    // Dragged before it is confirmed: the second picture is painted where it was dropped,
    // over the first.
    {
        SCOPED_TRACE("dragged");
        pasteThroughTheMenu();
    }
    const gfx::Size view = editor->canvas()->bounds().size;
    const double down = view.height / 8;  // points
    const gfx::Point c = centreOf(editor->canvas());
    std::vector<gfx::Point> drag;
    for (int i = 0; i <= 10; ++i) drag.push_back({c.x, c.y + down * i / 10});
    app->stroke(drag);
    runFor(0.2);
    finish(optionBar()->confirmButton());
    const Layer both = layer();
    const auto [bothTop, bothBottom] = both.paintedRows(w / 2);
    const double pixelsPerPoint = double(h) / view.height;
    EXPECT_EQ(bothTop, top) << "the first picture stays";
    EXPECT_NEAR(bothBottom - bottom, down * pixelsPerPoint, h / 50) << "the second one lies lower by the drag";

    // Each undo takes one placed picture away.
    const std::vector<const std::vector<uint8_t>*> steps = {&placed.px, nullptr};
    for (const auto* expected : steps) {
        tapView(optionBar()->undoButton());
        runFor(0.5);
        drawCanvas();
        runFor(0.2);
        if (expected) EXPECT_TRUE(layer().px == *expected) << "back to the first picture alone";
        else EXPECT_EQ(paintedCount(layer().px), 0u) << "back to the empty layer";
    }
}

TEST_F(PlacedImport, APictureFileIsPlacedAndAFileThatIsNoPictureSaysSo) {
    const fs::path folder = app->home().root() / "Pictures";
    fs::create_directories(folder);
    // A picture file of 30 x 12 and a file that only has a picture's name.
    std::vector<uint8_t> px(30 * 12 * 4, 255);
    const auto png = gfx::codec::encodePNG({30, 12, px});
    ASSERT_TRUE(core::writeFileAtomically(folder / "square.png", core::Data(png.begin(), png.end())));
    const std::string text = "not a picture";
    ASSERT_TRUE(core::writeFileAtomically(folder / "notes.png", core::Data(text.begin(), text.end())));
    const uint64_t before = store->tool0();

    // A file that does not decode: the alert; no placement, the tool unchanged.
    sharemenutest::chooseInShareMenu(*app, *optionBar(), {"Import", "Files"});
    auto picker = OstrelFilePickerViewController::presentedController();
    ASSERT_TRUE(picker) << "the file picker";
    picker->documentPicker_didPickDocumentsAtURLs({folder / "notes.png"});
    runFor(0.6);
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(editor->presentedViewController());
    ASSERT_TRUE(alert) << "the file is not a picture";
    EXPECT_EQ(alert->title(), "Import");
    EXPECT_FALSE(editor->resizeTool()->containerView());
    EXPECT_EQ(store->tool0(), before);
    editor->dismissViewControllerAnimated_completion(false, nullptr);
    runFor(0.5);

    // The picture file: placed with the resize tool, cancel and confirm shown.
    sharemenutest::chooseInShareMenu(*app, *optionBar(), {"Import", "Files"});
    picker = OstrelFilePickerViewController::presentedController();
    ASSERT_TRUE(picker);
    picker->documentPicker_didPickDocumentsAtURLs({folder / "square.png"});
    // The file decodes off the main thread: the pick returns before anything is placed.
    EXPECT_EQ(store->tool0(), before);
    drawCanvas();
    runFor(0.6);
    drawCanvas();
    EXPECT_EQ(store->tool0(), uint64_t(OstrelToolIndexCutter));
    EXPECT_TRUE(optionBar()->isInEditionMode());
    ASSERT_TRUE(editor->resizeTool()->shownImage()) << "the resize tool is placing the file's picture";
    EXPECT_EQ(editor->resizeTool()->shownImage()->size(), gfx::Size(30, 12));
}

// A picture file or a photo that takes a while to decode: the picker's wait alert fills its
// bar meanwhile; once decoded the picture is placed and the alert has gone with the picker.
TEST_F(PlacedImport, APictureFileOrAPhotoShowsItsProgressOverThePickerWhileItDecodes) {
    testsupport::SlowPictureDecoder slow;
    struct Release {
        testsupport::SlowPictureDecoder& slow;
        ~Release() {
            slow.release();
            core::drainGlobalQueues();
            OstrelServices::current()->fileManager->setPictureDecoder(nullptr);
        }
    } release{slow};
    OstrelServices::current()->fileManager->setPictureDecoder(slow.decoder());
    std::vector<uint8_t> px(30 * 12 * 4, 255);
    const auto png = gfx::codec::encodePNG({30, 12, px});

    for (const char* source : {"Files", "Photo"}) {
        SCOPED_TRACE(source);
        slow.open = false;
        slow.waiting = false;
        const bool file = std::string(source) == "Files";
        fs::path picture;
        if (file) {
            picture = app->home().root() / "Pictures" / "square.png";
        } else {
            auto photos = std::dynamic_pointer_cast<services::FolderPhotoLibrary>(OstrelServices::current()->photoLibrary());
            ASSERT_TRUE(photos);
            picture = photos->root() / "Holidays" / "square.png";
        }
        fs::create_directories(picture.parent_path());
        ASSERT_TRUE(core::writeFileAtomically(picture, core::Data(png.begin(), png.end())));

        sharemenutest::chooseInShareMenu(*app, *optionBar(), {"Import", source});
        runFor(0.6);
        if (file) {
            auto picker = OstrelFilePickerViewController::presentedController();
            ASSERT_TRUE(picker) << "the file picker";
            picker->documentPicker_didPickDocumentsAtURLs({picture});
        } else {
            ui::ViewControllerRef top = editor->presentedViewController();
            auto nav = std::dynamic_pointer_cast<ui::NavigationController>(top);
            ASSERT_TRUE(nav) << "the photo picker";
            auto photos = std::dynamic_pointer_cast<VOImagePickerController>(nav->topViewController());
            ASSERT_TRUE(photos);
            ASSERT_FALSE(photos->assets().empty());
            photos->choose(0);
        }
        expectProgressShown(slow);
        EXPECT_NE(store->tool0(), uint64_t(OstrelToolIndexCutter)) << "nothing placed yet";

        slow.release();
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return store->tool0() == uint64_t(OstrelToolIndexCutter); }, 20))
            << "the picture is placed";
        runFor(0.6);
        drawCanvas();
        EXPECT_FALSE(waitAlert()) << "the alert has gone";
        EXPECT_FALSE(editor->presentedViewController()) << "and the picker with it";
        ASSERT_TRUE(editor->resizeTool()->shownImage());
        EXPECT_EQ(editor->resizeTool()->shownImage()->size(), gfx::Size(30, 12));
        finish(optionBar()->cancelButton());
    }
}

TEST_F(PlacedImport, PastingWhileAPictureIsPlacedReplacesItInsteadOfCommittingIt) {
    pasteThroughTheMenu();
    // A green picture pasted while the halves are being placed: the halves go, the green
    // picture is placed in their stead.
    std::vector<uint8_t> px(20 * 20 * 4, 0);
    for (size_t i = 0; i < px.size(); i += 4) px[i + 1] = px[i + 3] = 255;
    OstrelServices::current()->pasteboard().setImage(gfx::Image::fromRGBA(px.data(), 20, 20));
    optionBar()->pasteImage(core::Value());
    drawCanvas();
    runFor(0.6);
    EXPECT_EQ(paintedCount(layer().px), 0u) << "the first picture is not committed";
    ASSERT_TRUE(editor->resizeTool()->shownImage());
    EXPECT_EQ(editor->resizeTool()->shownImage()->size(), gfx::Size(20, 20));
    EXPECT_TRUE(optionBar()->isInEditionMode());

    finish(optionBar()->confirmButton());
    const Layer placed = layer();
    size_t green = 0, other = 0;
    for (size_t i = 0; i < placed.px.size(); i += 4) {
        if (placed.px[i + 3] < 200) continue;
        const bool isGreen = placed.px[i + 1] > 200 && placed.px[i] < 60 && placed.px[i + 2] < 60;
        (isGreen ? green : other)++;
    }
    // Pasted pictures keep their own size: one picture point a document pixel.
    EXPECT_NEAR(double(green), 20.0 * 20.0, 60) << "the green square";
    EXPECT_EQ(other, 0u) << "nothing of the first picture";
}
