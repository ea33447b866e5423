// The option bar's share side: the drawn part of a preview cut and turned upright (pure
// pixels), then the share button's menu in the editor screen over the real engine: its
// entries, the import entries following the pasteboard, the PNG, JPEG and PSD exports written
// uncropped with the drawing's pixels, the share command's cropped picture reaching the
// dispatcher, an undecodable copy, and the recorder when no encoder can be opened.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "documents/psd/PsdReader.h"
#include "editor/OstrelOptionbarViewController.h"
#include "editor/OstrelSharedImage.h"
#include "platform/core/Files.h"
#include "platform/core/Paths.h"
#include "platform/gfx/codec/Codec.h"
#include "platform/services/ExportSink.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MenuPanel.h"
#include "platform/services/VideoFile.h"
#include "platform/ui/RecordingPreviewController.h"
#include "platform/ui/ScreenRecorder.h"
#include "sharing/OstrelSharingDelegate.h"
#include "tests/editor/EditorFixture.h"
#include "tests/editor/optionbar/ShareMenuDriver.h"

using namespace editortest;

// ---- The drawn part, turned -------------------------------------------------------------------

namespace {

// A white canvas of w x h with the given pixels set to an opaque colour (r, 0, 0).
std::vector<uint8_t> canvas(int w, int h, const std::vector<std::array<int, 3>>& marks) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 255);
    for (const auto& m : marks) {
        uint8_t* p = &px[(size_t(m[1]) * size_t(w) + size_t(m[0])) * 4];
        p[0] = uint8_t(m[2]);
        p[1] = p[2] = 0;
    }
    return px;
}

// Where the pixel of red value r sits in the image (-1, -1 when absent).
std::pair<int, int> find(const gfx::PixelBuffer& b, int r) {
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.pixel(x, y)[0] == r && b.pixel(x, y)[1] == 0) return {x, y};
    return {-1, -1};
}

}  // namespace

TEST(SharedImage, OnePixelCropsToOneByOneAndAnAllWhiteCanvasIsSharedWhole) {
    auto px = canvas(40, 30, {{7, 11, 10}});
    auto r = sharedimage::drawnBounds(px, 40, 30);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (sharedimage::PixelRect{7, 11, 1, 1}));
    auto image = sharedimage::imageFromPreview(px, 40, 30, false, 1, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 1);
    EXPECT_EQ(image->pixelHeight(), 1);
    EXPECT_EQ(image->pixels().pixel(0, 0)[0], 10);
    EXPECT_DOUBLE_EQ(image->scale(), 2);

    // A pixel is drawn when any byte, alpha included, is below 255.
    auto clear = canvas(40, 30, {});
    clear[(5 * 40 + 3) * 4 + 3] = 254;
    EXPECT_EQ(*sharedimage::drawnBounds(clear, 40, 30), (sharedimage::PixelRect{3, 5, 1, 1}));

    // Nothing but white: the whole canvas, not an empty picture.
    auto white = canvas(40, 30, {});
    EXPECT_EQ(*sharedimage::drawnBounds(white, 40, 30), (sharedimage::PixelRect{0, 0, 40, 30}));
    // Kept full size, the drawn part does not matter.
    auto full = sharedimage::imageFromPreview(px, 40, 30, true, 1, 1);
    EXPECT_EQ(full->pixelWidth(), 40);
    EXPECT_EQ(full->pixelHeight(), 30);
    // A buffer shorter than its size says is refused.
    EXPECT_FALSE(sharedimage::drawnBounds(std::span<const uint8_t>(px.data(), px.size() - 1), 40, 30));
    EXPECT_FALSE(sharedimage::imageFromPreview(px, 0, 30, false, 1, 1));
}

TEST(SharedImage, EachOrientationTurnsTheCropAndMovesAMarkedPixel) {
    // A 200 x 100 crop (corners marked 1 and 2 at top-left and top-right) with a marked pixel
    // at (20, 10) of the crop.
    auto px = canvas(260, 150, {{30, 20, 1}, {229, 20, 2}, {30, 119, 3}, {50, 30, 9}});
    auto rect = sharedimage::drawnBounds(px, 260, 150);
    ASSERT_EQ(*rect, (sharedimage::PixelRect{30, 20, 200, 100}));
    struct Row {
        int64_t orientation;
        int width, height;
        std::pair<int, int> topLeft, topRight, marked;
    };
    const Row rows[] = {
        {1, 200, 100, {0, 0}, {199, 0}, {20, 10}},
        {2, 200, 100, {199, 99}, {0, 99}, {179, 89}},
        // Counter-clockwise: the crop's right column becomes the top row.
        {3, 100, 200, {0, 199}, {0, 0}, {10, 179}},
        // Clockwise: the crop's left column becomes the top row.
        {4, 100, 200, {99, 0}, {99, 199}, {89, 20}},
        {0, 200, 100, {0, 0}, {199, 0}, {20, 10}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.orientation);
        gfx::PixelBuffer out = sharedimage::cutAndTurn(px, 260, *rect, r.orientation);
        EXPECT_EQ(out.width, r.width);
        EXPECT_EQ(out.height, r.height);
        EXPECT_EQ(find(out, 1), r.topLeft);
        EXPECT_EQ(find(out, 2), r.topRight);
        EXPECT_EQ(find(out, 9), r.marked);
    }
}

// ---- In the editor screen -------------------------------------------------------------------------

namespace {

// The dispatcher as the option bar meets it, writing down what it is handed.
class RecordingDispatcher : public OstrelSharingDelegate {
    OSTREL_CLASS(RecordingDispatcher, OstrelSharingDelegate)
public:
    std::vector<int64_t> codes;
    std::vector<gfx::ImageRef> images;
    void runCode(int64_t code) override {
        codes.push_back(code);
        images.push_back(sharedImage());
    }
};

// A recorder with no encoder.
class UnavailableRecorder : public ui::ScreenRecorder {
public:
    int starts = 0;
    bool isAvailable() override { return false; }
    bool isRecording() const override { return false; }
    void setMicrophoneEnabled(bool) override {}
    void startRecordingWithHandler(std::function<void(std::optional<ui::RecorderError>)>) override { ++starts; }
    void stopRecordingWithHandler(std::function<void(std::shared_ptr<ui::ViewController>, std::optional<ui::RecorderError>)>) override {}
};

std::vector<std::string> titles(const ui::MenuRef& menu) {
    std::vector<std::string> out;
    for (const auto& c : menu->children()) out.push_back(c->title());
    return out;
}

ui::MenuRef submenu(const ui::MenuRef& menu, const std::string& title) {
    for (const auto& c : menu->children())
        if (c->title() == title) return std::dynamic_pointer_cast<ui::Menu>(c);
    return nullptr;
}

class ShareInEditor : public EditorTest {
protected:
    void SetUp() override {
        fakeBars = false;
        ui::LayoutRegistry::registerClass(kToolbarSegue, [] { return core::make<FakeToolBar>(); });
        editorlayouts::registerOptionbar();
        makeEditor();
        if (!app || !app->glAvailable()) return;
        exports = home().root() / "Exports";
        setenv("OSTREL_EXPORT_DIR", exports.c_str(), 1);
        editor->loadSavedImages();
        runFor(4);
        // The orientation manager outlives the harness of an earlier test: it follows this
        // screen's orientation again.
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(
            int64_t(ui::Application::sharedApplication().statusBarOrientation()));
    }
    void TearDown() override {
        ui::setSharedRecorder(nullptr);
        unsetenv("OSTREL_EXPORT_DIR");
        EditorTest::TearDown();
    }
    testsupport::TempHome& home() { return app->home(); }
    std::shared_ptr<OstrelOptionbarViewController> bar() const {
        return std::dynamic_pointer_cast<OstrelOptionbarViewController>(editor->optionBarViewController());
    }
    gfx::Point centreOf(const ui::ViewRef& v) const {
        return v->convertPoint_toView({v->bounds().size.width / 2, v->bounds().size.height / 2}, nullptr);
    }
    // A horizontal stroke across the canvas's middle.
    void drawLine(double y, double x0, double x1) {
        std::vector<gfx::Point> line;
        for (double x = x0; x <= x1; x += 10) line.push_back({x, y});
        app->stroke(line);
        runFor(0.5);
    }
    void choose(const std::vector<std::string>& path) { sharemenutest::chooseInShareMenu(*app, *bar(), path); }
    std::vector<fs::path> exported() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(exports, ec))
            if (e.path().filename().string()[0] != '.') out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path exports;
};

// Dark pixels of a row of a straight RGBA picture.
int darkOnRow(const gfx::codec::RgbaBuffer& b, int y) {
    int n = 0;
    for (int x = 0; x < b.width; ++x) {
        const uint8_t* p = &b.pixels[(size_t(y) * size_t(b.width) + size_t(x)) * 4];
        n += p[0] + p[1] + p[2] < 300;
    }
    return n;
}

}  // namespace

TEST_F(ShareInEditor, TheShareButtonShowsTheMenuWithItsEntriesAndImportFollowsThePasteboard) {
    auto b = bar();
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->shareButton()->isHidden());
    ASSERT_TRUE(b->shareButton()->menu());
    EXPECT_TRUE(b->shareButton()->showsMenuAsPrimaryAction());
    const auto menu = b->shareButton()->menu();
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"Help & tips", "Export", "Share", "Share to…", "Copy", "Import",
                                                      "Preferences", "Start Recording"}));
    for (const auto& c : menu->children()) EXPECT_TRUE(c->image()) << c->title() << " has its symbol";
    EXPECT_EQ(titles(submenu(menu, "Export")), (std::vector<std::string>{"PNG", "JPEG", "PSD"}));

    auto& board = OstrelServices::current()->pasteboard();
    board.setImage(nullptr);
    EXPECT_EQ(titles(submenu(b->shareButton()->menu(), "Import")), (std::vector<std::string>{"Camera", "Photo", "Files"}));
    // No camera here: the entry is there, greyed.
    auto camera = std::dynamic_pointer_cast<ui::MenuAction>(submenu(b->shareButton()->menu(), "Import")->children()[0]);
    EXPECT_TRUE(camera->isDisabled());
    // An image on the pasteboard rebuilds the menu: "Paste" is offered at once.
    std::vector<uint8_t> red(16 * 8 * 4, 0);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
    board.setImage(gfx::Image::fromRGBA(red.data(), 16, 8));
    EXPECT_EQ(titles(submenu(b->shareButton()->menu(), "Import")),
              (std::vector<std::string>{"Camera", "Photo", "Files", "Paste"}));

    // "Paste" places the picture with the resize tool in the current layer.
    choose({"Import", "Paste"});
    EXPECT_EQ(store->tool0(), uint64_t(OstrelToolIndexCutter));
    EXPECT_TRUE(b->isInEditionMode()) << "placing a picture shows cancel and confirm";
    board.setImage(nullptr);
    EXPECT_EQ(submenu(b->shareButton()->menu(), "Import")->children().size(), 3u);
}

TEST_F(ShareInEditor, ExportsWriteTheWholeCanvasWithTheDrawingsPixels) {
    const gfx::Size doc = editor->canvas()->documentSize();
    ASSERT_GT(doc.width, 0);
    // The exports are turned upright for the device: in landscape the sides swap.
    const int64_t o = OstrelOrientationManager::sharedManager()->currentOrientation();
    const bool quarter = o == 3 || o == 4;
    const int uprightWidth = int(quarter ? doc.height : doc.width), uprightHeight = int(quarter ? doc.width : doc.height);
    // A line across a third of the window's height: horizontal on screen, so in the upright picture.
    const double y = window->bounds().size.height / 3;
    drawLine(y, 200, 400);

    choose({"Export", "PNG"});
    choose({"Export", "JPEG"});
    auto files = exported();
    ASSERT_EQ(files.size(), 2u) << "Ostrel.png and Ostrel.jpeg in the exports folder";
    std::optional<gfx::codec::RgbaBuffer> png, jpeg;
    for (const auto& f : files) {
        auto bytes = core::readFile(f);
        ASSERT_TRUE(bytes) << f;
        if (f.extension() == ".png") png = gfx::codec::decodePNG(*bytes);
        if (f.extension() == ".jpeg") jpeg = gfx::codec::decodeJPEG(*bytes);
    }
    ASSERT_TRUE(png);
    ASSERT_TRUE(jpeg);
    for (const auto* picture : {&*png, &*jpeg}) {
        // Uncropped: the whole canvas, although the drawing covers only a line of it.
        EXPECT_EQ(picture->width, uprightWidth);
        EXPECT_EQ(picture->height, uprightHeight);
    }
    int lineRow = -1, most = 0;
    for (int row = 0; row < png->height; ++row)
        if (int n = darkOnRow(*png, row); n > most) most = n, lineRow = row;
    ASSERT_GT(most, uprightWidth / 8) << "the stroke is in the PNG, horizontal as on screen";
    EXPECT_EQ(darkOnRow(*png, 5), 0) << "white paper around it";
    EXPECT_EQ(darkOnRow(*png, png->height - 5), 0);
    EXPECT_GT(darkOnRow(*jpeg, lineRow), most * 3 / 4) << "the JPEG holds the same line";
    EXPECT_EQ(darkOnRow(*jpeg, 5), 0);

    // In portrait the PNG holds the document as it is: the reference for the PSD below.
    OstrelOrientationManager::sharedManager()->setCurrentOrientation(1);
    for (const auto& f : exported()) fs::remove(f);
    choose({"Export", "PNG"});
    OstrelOrientationManager::sharedManager()->setCurrentOrientation(o);
    files = exported();
    ASSERT_EQ(files.size(), 1u);
    auto portrait = gfx::codec::decodePNG(*core::readFile(files[0]));
    ASSERT_TRUE(portrait);
    ASSERT_EQ(portrait->width, int(doc.width));
    ASSERT_EQ(portrait->height, int(doc.height));
    // Dark pixels on every third row (what the independent reader counts below).
    int darkTotal = 0;
    for (int row = 0; row < portrait->height; row += 3) darkTotal += darkOnRow(*portrait, row);
    EXPECT_GT(darkTotal, most / 3) << "the line is there";

    // The PSD: written from the open document, read back by our reader; its merged image holds
    // the PNG's pixels.
    choose({"Export", "PSD"});
    for (int i = 0; i < 40 && exported().size() < 2; ++i) {
        runFor(0.25);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    files = exported();
    ASSERT_EQ(files.size(), 2u);
    fs::path psd;
    for (const auto& f : files)
        if (f.extension() == ".psd") psd = f;
    ASSERT_FALSE(psd.empty());
    auto bytes = core::readFile(psd);
    ASSERT_TRUE(bytes);
    psd_context* context = nullptr;
    ASSERT_EQ(psd_image_load_from_memory(&context, bytes->data(), bytes->size(), nullptr), psd_status_done);
    ASSERT_TRUE(context->merged_image_data);
    EXPECT_EQ(context->width, int(doc.width));
    EXPECT_EQ(context->height, int(doc.height));
    int mismatches = 0;
    for (int row = 0; row < portrait->height; row += 3)
        for (int x = 0; x < portrait->width; ++x) {
            const uint8_t* a = &portrait->pixels[(size_t(row) * size_t(portrait->width) + size_t(x)) * 4];
            const psd_argb_color m = context->merged_image_data[size_t(row) * size_t(portrait->width) + size_t(x)];
            mismatches += std::abs(int(a[0]) - int((m >> 16) & 255)) > 2 || std::abs(int(a[1]) - int((m >> 8) & 255)) > 2 ||
                          std::abs(int(a[2]) - int(m & 255)) > 2;
        }
    EXPECT_EQ(mismatches, 0);
    psd_image_free(context);

    // psd-tools, an independent reader, sees the same canvas and as many dark pixels.
    if (std::system("/usr/bin/python3 -c 'import psd_tools' >/dev/null 2>&1") != 0) GTEST_SKIP() << "psd-tools is not installed";
    const fs::path script = home().root() / "psdcheck.py";
    std::ofstream(script) << "import sys\nfrom psd_tools import PSDImage\np = PSDImage.open(sys.argv[1])\n"
                             "im = p.topil().convert('RGB')\nw, h = im.size\n"
                             "dark = sum(1 for y in range(0, h, 3) for x in range(w) if sum(im.getpixel((x, y))) < 300)\n"
                             "print(w, h, dark)\n";
    const fs::path out = home().root() / "psd.txt";
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + psd.string() + "' > '" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    int w = 0, h = 0, dark = 0;
    in >> w >> h >> dark;
    ASSERT_EQ(status, 0) << "psd-tools could not read the export";
    EXPECT_EQ(w, int(doc.width));
    EXPECT_EQ(h, int(doc.height));
    EXPECT_NEAR(dark, darkTotal, darkTotal / 20 + 2);
}

TEST_F(ShareInEditor, TheShareCommandHandsTheCroppedDrawingToTheSheet) {
    auto dispatcher = core::make<RecordingDispatcher>();
    OstrelSharingDelegate::setSharedInstance(dispatcher);
    const double y = window->bounds().size.height / 3;
    drawLine(y, 200, 400);
    choose({"Share"});
    ASSERT_EQ(dispatcher->codes, std::vector<int64_t>{BriskoSharingButtonMore});
    auto image = dispatcher->images.at(0);
    ASSERT_TRUE(image);
    // Cut to the line (200 points long on screen) and upright: as wide as the line, a few
    // pixels high, dark all along.
    const double scale = double(app->frame().width) / window->bounds().size.width;
    EXPECT_GT(image->pixelWidth(), int(200 * scale));
    EXPECT_LT(image->pixelWidth(), int(240 * scale));
    EXPECT_LT(image->pixelHeight(), int(30 * scale));
    const gfx::PixelBuffer& px = image->pixels();
    int dark = 0;
    for (int x = 0; x < px.width; ++x) dark += px.pixel(x, px.height / 2)[0] < 100;
    EXPECT_GT(dark, px.width * 3 / 4);
    EXPECT_FALSE(bar()->sharedImage()) << "handed over, not kept";
    OstrelSharingDelegate::setSharedInstance(nullptr);
}

TEST_F(ShareInEditor, AnUndecodableCopyGivesTheAlertAndLeavesThePasteboardAlone) {
    auto b = bar();
    auto& board = OstrelServices::current()->pasteboard();
    board.setImage(nullptr);
    const int64_t before = board.changeCount();
    b->setPreviewFor(0);
    b->onPreviewPNGReady(core::Value(core::Array{core::Value(core::Data{0x89, 'P', 'N', 'G', 1, 2, 3})}));
    runFor(0.5);
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(editor->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Failed to get image");
    EXPECT_EQ(board.changeCount(), before);
    EXPECT_FALSE(board.hasImages());
    alert->dismissViewControllerAnimated_completion(false, nullptr);
    runFor(0.5);

    // A real copy through the menu puts the drawing there.
    drawLine(window->bounds().size.height / 3, 200, 400);
    choose({"Copy"});
    runFor(0.5);
    for (int i = 0; i < 20 && !board.hasImages(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        runFor(0.1);
    }
    ASSERT_TRUE(board.hasImages());
    EXPECT_EQ(board.image()->pixelWidth(), int(editor->canvas()->documentSize().width));
}

TEST_F(ShareInEditor, WithoutAnEncoderRecordingSaysTheRecorderIsNotAvailable) {
    auto recorder = std::make_shared<UnavailableRecorder>();
    ui::setSharedRecorder(recorder);
    choose({"Start Recording"});
    runFor(0.5);
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(editor->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Recorder not available");
    EXPECT_NE(alert->message().find("unsupported hardware"), std::string::npos);
    EXPECT_EQ(recorder->starts, 0) << "nothing is started";
    EXPECT_EQ(titles(bar()->shareButton()->menu()).back(), "Start Recording");
}

// ---- Screen recording --------------------------------------------------------------------------

namespace {

class RecordingInEditor : public ShareInEditor {
protected:
    void SetUp() override {
        // One pixel a point keeps the frames small.
        profile.scale = 1;
        ShareInEditor::SetUp();
    }
};

}  // namespace

TEST_F(RecordingInEditor, ThreeSecondsOfStrokesGiveAVideoOfNinetyFramesEndingOnTheStrokes) {
    if (!services::availableVideoCodec()) GTEST_SKIP() << "no VP9 or H.264 encoder";
    ui::setSharedRecorder(nullptr);  // the window's own recorder
    ASSERT_TRUE(ui::ScreenRecorder::sharedRecorder().isAvailable());
    choose({"Start Recording"});
    // The confirmation: its button carries its own title, not the message.
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(editor->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Recording screen");
    EXPECT_EQ(alert->message(), "Press stop to end recording.");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "Start Recording");
    EXPECT_FALSE(ui::ScreenRecorder::sharedRecorder().isRecording()) << "not before the user confirms";
    alert->actions()[0]->run();
    const double start = core::RunLoop::main().now();
    alert->dismissViewControllerAnimated_completion(false, nullptr);
    runFor(0.1);
    ASSERT_TRUE(ui::ScreenRecorder::sharedRecorder().isRecording());
    EXPECT_EQ(titles(bar()->shareButton()->menu()).back(), "Stop Recording");

    // Three seconds on the manual clock: strokes drawn one after another.
    const gfx::Size w = window->bounds().size;
    for (int i = 0; i < 5; ++i) {
        std::vector<gfx::Point> line;
        for (double x = 150; x <= 600; x += 15) line.push_back({x, w.height / 3 + 40.0 * i});
        app->stroke(line);
        runFor(0.05);
    }
    runFor(start + 3.0 - core::RunLoop::main().now());  // three seconds in all
    const gfx::PixelBuffer shown = app->frame();

    std::shared_ptr<ui::RecordingPreviewController> preview;
    bar()->stopRecording();
    // The file is finished on the recorder's thread; its answer comes on the main queue.
    for (int i = 0; i < 600 && !preview; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        runFor(0.02);
        preview = std::dynamic_pointer_cast<ui::RecordingPreviewController>(editor->presentedViewController());
    }
    ASSERT_TRUE(preview) << "the preview comes once the file is written";
    EXPECT_FALSE(ui::ScreenRecorder::sharedRecorder().isRecording());
    EXPECT_EQ(titles(bar()->shareButton()->menu()).back(), "Start Recording");

    services::VideoDecoder video;
    ASSERT_TRUE(video.open(preview->file()));
    EXPECT_EQ(video.width(), shown.width & ~1);
    EXPECT_EQ(video.height(), shown.height & ~1);
    std::vector<uint8_t> frame, last;
    int frames = 0;
    while (video.nextFrame(frame)) {
        ++frames;
        last.swap(frame);
    }
    EXPECT_EQ(frames, 90);
    // The last frame is the window at the end: the five strokes where the screen shows them.
    int agree = 0, strokePixels = 0;
    for (int i = 0; i < 5; ++i) {
        const int y = int(w.height / 3 + 40.0 * i);
        for (int x = 150; x < 600; ++x) {
            const uint8_t* a = shown.pixel(x, y);
            const uint8_t* b = &last[(size_t(y) * size_t(video.width()) + size_t(x)) * 4];
            const bool darkShown = a[0] + a[1] + a[2] < 300, darkVideo = b[0] + b[1] + b[2] < 300;
            strokePixels += darkShown;
            agree += darkShown == darkVideo;
        }
    }
    EXPECT_GT(strokePixels, 5 * 400);
    EXPECT_GT(agree, 5 * 450 * 95 / 100);

    // The preview plays it, and saving puts it in the videos folder.
    runFor(0.5);
    EXPECT_GT(preview->framesShown(), 5);
    preview->save();
    ASSERT_TRUE(preview->result());
    EXPECT_EQ(preview->result()->parent_path(), core::Paths::videos());
    EXPECT_TRUE(fs::exists(*preview->result()));
    EXPECT_FALSE(fs::exists(preview->file())) << "the temporary recording goes";
}
