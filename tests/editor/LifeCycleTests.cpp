// The application's life cycle: launch, the first activation and its retry, the launch
// sequence, the save at resignation, the page turn after a long absence, the shortcuts and
// the files handed to the app; and a stroke through the editor on the real engine.
#include <algorithm>
#include <array>
#include <fstream>

#include "canvas/SettingsKeys.h"
#include "documents/BriskoDocument.h"
#include "info/AdManager.h"
#include "platform/core/PropertyList.h"
#include "platform/services/PhotoLibrary.h"
#include "tests/editor/EditorFixture.h"
#include "uikit/ColorUtilities.h"
#include "uikit/DecorationViews.h"

namespace editortest {
namespace {

class LifeCycle : public EditorTest {
protected:
    ui::Application& application() { return ui::Application::sharedApplication(); }
    // Launches and lets the launch sequence run to its end (the cover slides away after 3.4 s).
    void launchAndStart() {
        launchApp();
        if (!editor) return;
        runFor(5);
        ASSERT_TRUE(editor->started());
    }
    // One finger across the canvas, in window points.
    void strokeAcross(double y) { app->stroke({{100, y}, {150, y}, {200, y}, {250, y}, {300, y}}); }
    static void writePicture(const fs::path& path, int w, int h) {
        gfx::PixelBuffer pixels = gfx::PixelBuffer::make(w, h);
        std::fill(pixels.bytes.begin(), pixels.bytes.end(), uint8_t(255));
        auto png = gfx::Image::make(pixels)->pngData();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    size_t albumPictures() {
        auto assets = app->services().photoLibrary()->assetsInAlbum("Ostrel 2");
        return assets ? assets->size() : 0;
    }
};

TEST_F(LifeCycle, TheFirstActivationWaitsForTheCanvasAndRunsItsWorkOnce) {
    launchApp();
    if (!editor) return;
    EXPECT_EQ(engine->count("erase 1 0"), 1u);
    // An activation while the canvas has no drawable yet (no size): the work waits for it.
    TearDown();
    makeHarness();
    if (!app->glAvailable()) return;
    uikit::registerLayouts();
    editorlayouts::registerEditorLayouts();
    delegate = core::make<AppDelegate>();
    application().setDelegate(delegate);
    delegate->application_didFinishLaunchingWithOptions(application(), {});
    editor = delegate->editor();
    ASSERT_TRUE(editor);
    auto canvas = editor->canvas();
    canvas->setBounds(gfx::Rect());
    ASSERT_EQ(canvas->drawableWidth(), 0);
    delegate->animateAtLaunch();
    delegate->animateAtLaunch();  // a second activation meanwhile: still one retry
    EXPECT_EQ(engine->count("erase 1 0"), 0u);
    EXPECT_EQ(engine->count("clearUndo"), 0u);
    editor->view()->setNeedsLayout();
    canvas->setNeedsLayout();
    runFor(0.05);
    runFor(0.3);
    EXPECT_EQ(engine->count("erase 1 0"), 1u);
    EXPECT_EQ(engine->count("clearUndo"), 1u);
    EXPECT_EQ(editor->currentImageIndex(), -1);
    EXPECT_FALSE(editor->started());
    runFor(5);
    EXPECT_TRUE(editor->started());
    EXPECT_EQ(engine->count("erase 1 0"), 1u);
    // The launch cover has slid away and is gone.
    EXPECT_FALSE(editor->loaderView()->superview());
    EXPECT_EQ(defaults->integerForKey(kOstrelLaunchCountKey), 1);
    EXPECT_EQ(defaults->integerForKey(kOstrelSessionCountKey), 1);
    EXPECT_TRUE(defaults->boolForKey(kOstrelTutorialFlagKey));
}

// A busy start: the window loses the focus (and gets it back) while the first activation
// waits for the canvas. The launch sequence still runs once the canvas is ready, and the
// launch cover slides away (it used to stay up for good, the activation taken for a return).
TEST_F(LifeCycle, AFocusLostWhileTheFirstActivationWaitsKeepsTheLaunchSequence) {
    launchApp();
    if (!editor) return;
    TearDown();
    makeHarness();
    if (!app->glAvailable()) return;
    uikit::registerLayouts();
    editorlayouts::registerEditorLayouts();
    delegate = core::make<AppDelegate>();
    application().setDelegate(delegate);
    delegate->application_didFinishLaunchingWithOptions(application(), {});
    editor = delegate->editor();
    ASSERT_TRUE(editor);
    auto canvas = editor->canvas();
    canvas->setBounds(gfx::Rect());
    ASSERT_EQ(canvas->drawableWidth(), 0);
    delegate->animateAtLaunch();
    delegate->applicationWillResignActive(application());
    runFor(0.1);
    delegate->animateAtLaunch();  // the focus back
    editor->view()->setNeedsLayout();
    canvas->setNeedsLayout();
    runFor(0.4);
    EXPECT_EQ(engine->count("erase 1 0"), 1u) << "the launch sequence began";
    runFor(5);
    EXPECT_TRUE(editor->started());
    EXPECT_FALSE(editor->loaderView()->superview()) << "the launch cover has gone";
}

TEST_F(LifeCycle, TheLaunchChecksTheHouseAds) {
    AdManager::resetForTesting();
    makeHarness();
    if (!app->glAvailable()) return;
    ASSERT_EQ(AdManager::sharedManager()->state(), AdManagerStateIdle);
    ASSERT_NE(defaults->integerForKey(kAdManagerVersionKey), kAdDataVersion);
    startApp();
    // The shipped ad file is installed for this data version and read: the manager is past idle.
    EXPECT_EQ(defaults->integerForKey(kAdManagerVersionKey), kAdDataVersion);
    EXPECT_TRUE(fs::exists(core::Paths::caches() / kAdFileName));
    EXPECT_NE(AdManager::sharedManager()->state(), AdManagerStateIdle);
    AdManager::resetForTesting();
}

TEST_F(LifeCycle, ALongAbsenceTurnsThePageOnlyWithThePreferenceOn) {
    struct Case {
        double away;
        bool openNewDrawing;
        bool newDrawing;
    };
    const Case cases[] = {{299, true, false}, {301, true, true}, {299, false, false}, {301, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.away)) + " s, openNewDrawing " + (c.openNewDrawing ? "on" : "off"));
        if (app) TearDown();
        launchAndStart();
        if (!editor) return;
        store->setOpenNewDrawing(c.openNewDrawing);
        engine->canUndoAnswer = false;
        engine->canRedoAnswer = false;
        application().resignActive();
        app->clock().advance(c.away);
        application().becomeActive();
        // A new drawing begins with the save of the open one, behind the wait indicator (once
        // the new page has slid over the canvas, in 0.3 s).
        runFor(0.35);
        EXPECT_EQ(bool(editor->waitView()), c.newDrawing);
        runFor(2);
        EXPECT_FALSE(editor->waitView());
    }
}

TEST_F(LifeCycle, ResigningSavesOnlyWithHistoryAndToTheAlbumOnlyWithAutosave) {
    for (bool autosave : {false, true}) {
        SCOPED_TRACE(autosave ? "autosave on" : "autosave off");
        if (app) TearDown();
        launchAndStart();
        if (!editor) return;
        store->setAutosaveDrawings(autosave);
        // Without history nothing is saved.
        engine->canUndoAnswer = false;
        engine->canRedoAnswer = false;
        application().resignActive();
        EXPECT_EQ(application().openBackgroundTaskCount(), 0u);
        runFor(1);
        EXPECT_EQ(editor->currentImageIndex(), -1);
        application().becomeActive();
        // With a stroke to keep: one save in a background task, the drawing now the most
        // recent one.
        engine->canUndoAnswer.reset();
        engine->canRedoAnswer.reset();
        strokeAcross(400);
        runFor(2);
        ASSERT_TRUE(rendererCanUndo());
        application().resignActive();
        EXPECT_EQ(application().openBackgroundTaskCount(), 1u);
        for (int i = 0; i < 100 && application().openBackgroundTaskCount() > 0; ++i) runFor(0.1);
        EXPECT_EQ(application().openBackgroundTaskCount(), 0u);
        EXPECT_EQ(editor->currentImageIndex(), 0);
        EXPECT_EQ(albumPictures(), autosave ? 1u : 0u);
        auto document = files->currentDocument();
        ASSERT_TRUE(document);
        EXPECT_TRUE(fs::exists(document->fileURL()));
    }
}

TEST_F(LifeCycle, ShortcutsActByTheIndexOfTheOpenDrawing) {
    struct Case {
        const char* type;
        int64_t index;
        bool saves;  // the wait indicator comes up for a save
        bool handled;
    };
    const Case cases[] = {
        {kShortcutNew, -1, false, true},  // a drawing never saved: nothing to leave
        {kShortcutNew, 0, true, true},    // saved and a new one started
        {kShortcutLast, 0, false, true},  // a saved drawing is open already
        {kShortcutLast, -1, true, true},  // saved, then the last drawing opened
        {"com.example.other", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " at " + std::to_string(c.index));
        if (app) TearDown();
        launchAndStart();
        if (!editor) return;
        editor->setCurrentImageIndex(c.index);
        std::optional<bool> answer;
        application().performShortcutItem({c.type, "", {}}, [&](bool ok) { answer = ok; });
        EXPECT_EQ(answer, c.handled);
        EXPECT_TRUE(AppDelegate::pendingShortcut());
        EXPECT_TRUE(delegate->performShortcut());
        EXPECT_FALSE(AppDelegate::pendingShortcut());
        runFor(0.35);  // a new page slides over the canvas first
        EXPECT_EQ(bool(editor->waitView()), c.saves);
        runFor(2);
        if (std::string(c.type) == kShortcutNew && c.saves) {
            EXPECT_EQ(editor->currentImageIndex(), -1);
        }
        EXPECT_FALSE(delegate->performShortcut());  // nothing pending any more
    }
}

// The recent-pages cache of an earlier run: previews of the two most recent drawings.
void writeRecentPreviews(testsupport::TempHome&) {
    const fs::path caches = core::Paths::caches();
    fs::create_directories(caches);
    gfx::PixelBuffer pixels = gfx::PixelBuffer::make(8, 8);
    std::fill(pixels.bytes.begin(), pixels.bytes.end(), uint8_t(255));
    ASSERT_TRUE(core::writeFileAtomically(caches / "preview.png", gfx::Image::make(pixels)->pngData()));
    core::Dictionary element{{kOstrelFileManagerCachePreviewImage, core::Value("preview.png")}};
    core::Dictionary paths{{std::string(kOstrelFileManagerCacheElement) + "0", core::Value(element)},
                           {std::string(kOstrelFileManagerCacheElement) + "1", core::Value(element)}};
    ASSERT_TRUE(core::plist::writeFile(caches / kOstrelFileManagerCachePathsFile, core::Value(paths)));
}

TEST_F(LifeCycle, APreviewCoverIsMadeOnlyWhenItSlidesAway) {
    // Preview covers in the container (the launch cover lies on the root view).
    auto previewCovers = [&] {
        size_t n = 0;
        for (const auto& v : editor->containerView()->subviews()) n += bool(core::as<OstrelShadowedImageView>(v));
        return n;
    };
    for (bool openNew : {true, false}) {
        SCOPED_TRACE(openNew ? "openNewDrawing on" : "openNewDrawing off");
        if (app) TearDown();
        beforeServices = writeRecentPreviews;
        makeHarness();
        if (!app->glAvailable()) return;
        ASSERT_EQ(files->numberOfItemsInCache(), 2);
        store->setOpenNewDrawing(openNew);
        startApp();
        runFor(0.25);  // the launch sequence has begun
        ASSERT_TRUE(editor->loaderView());
        EXPECT_EQ(previewCovers(), openNew ? 1u : 0u);
        // The launch cover slides away after 2.6 s, the preview 0.5 s after it.
        runFor(2.6 + 0.8 + 0.1);
        EXPECT_FALSE(editor->loaderView()->superview());
        EXPECT_EQ(previewCovers(), openNew ? 1u : 0u);
        runFor(0.5);
        // Nothing is left over the canvas.
        EXPECT_EQ(previewCovers(), 0u);
        runFor(2);
        EXPECT_TRUE(editor->started());
    }
}

TEST_F(LifeCycle, TheLaunchLogoDrawsItselfOnceWhileTheCoverWaits) {
    launchApp();
    if (!editor) return;
    runFor(0.1);  // laid out, with the launch cover
    auto logo = editor->loaderImageView();
    ASSERT_TRUE(logo);
    ASSERT_TRUE(logo->isDescendantOfView(editor->loaderView().get()));
    EXPECT_FALSE(logo->isAnimating());
    runFor(0.15);  // the launch sequence has begun
    ASSERT_TRUE(logo->isAnimating());
    const auto frames = logo->animationImages();
    ASSERT_EQ(frames.size(), 61u);
    EXPECT_EQ(logo->animationRepeatCount(), 1);
    // 30 frames a second.
    runFor(1.0);
    const auto shown = std::find(frames.begin(), frames.end(), logo->displayedImage());
    ASSERT_NE(shown, frames.end());
    EXPECT_NEAR(double(shown - frames.begin()), 30, 2);
    runFor(1.1);
    EXPECT_FALSE(logo->isAnimating());
    EXPECT_EQ(logo->displayedImage(), frames.back()) << "the last frame stays";
    EXPECT_TRUE(editor->loaderView()->superview()) << "before the cover slides away";
    // The frames are drawings of their own: the card is not there yet in the first, the last
    // shows it with the dot.
    auto centre = [](const gfx::ImageRef& image, double u, double v) {
        const gfx::PixelBuffer px = image->uprightPixels();
        const uint8_t* p = px.pixel(int(u * px.width), int(v * px.height));
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(centre(frames.front(), 0.5, 0.5)[3], 0);
    const auto card = centre(frames.back(), 0.3, 0.3);
    EXPECT_EQ(card[3], 255);
    EXPECT_GT(card[0] + card[1] + card[2], 700) << "the white card";
    const auto dot = centre(frames.back(), 188.0 / 256, 92.0 / 256);
    EXPECT_GT(dot[0], 180);
    EXPECT_LT(dot[2], 120) << "the red dot";
    // A launch sequence run again (a file opened later) leaves the gone cover alone.
    runFor(3);
    editor->loadSavedImages();
    EXPECT_FALSE(logo->isAnimating());
}

TEST_F(LifeCycle, ThePhotoLibraryShortcutOpensTheOptionBarsLibrary) {
    launchAndStart();
    if (!editor) return;
    application().performShortcutItem({kShortcutImport, "", {}}, nullptr);
    delegate->performShortcut();
    ASSERT_TRUE(optionBar());
    EXPECT_EQ(optionBar()->calls, std::vector<std::string>{"openLibrary"});
}

TEST_F(LifeCycle, OnlyFileURLsOfFilesTheAppOpensAreTaken) {
    launchAndStart();
    if (!editor) return;
    const fs::path picture = app->home().root() / "picture.png";
    writePicture(picture, 4, 4);
    const fs::path text = app->home().root() / "notes.txt";
    testsupport::writeText(text, "not a picture");
    struct Case {
        std::string url;
        bool taken;
    };
    const Case cases[] = {
        {"file://" + picture.string(), true},
        {"https://example.com/picture.png", false},
        {"file://" + (app->home().root() / "missing.png").string(), false},
        {"file://" + text.string(), false},
        {"ostrel://open", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        files->setOpenFileRequested(std::nullopt);
        EXPECT_EQ(application().openURL(c.url), c.taken);
        EXPECT_EQ(files->openFileRequested().has_value(), c.taken);
        runFor(2);
    }
}

TEST_F(LifeCycle, FilesDroppedOnTheWindowReachTheDropInteraction) {
    launchAndStart();
    if (!editor) return;
    ASSERT_TRUE(optionBar());
    const fs::path picture = app->home().root() / "picture.png";
    writePicture(picture, 6, 3);
    const fs::path psd = app->home().root() / "drawing.psd";
    testsupport::writeText(psd, "8BPS");
    const fs::path text = app->home().root() / "notes.txt";
    testsupport::writeText(text, "not a picture");
    const std::string layer = std::to_string(rendererGetCurrentLayerIndex());
    struct Case {
        const char* what;
        std::vector<fs::path> files;
        std::vector<std::string> imports;  // what reaches the option bar's import
        bool requested;                    // opened as the requested file instead
    };
    const Case cases[] = {
        {"one picture", {picture}, {"import 6 " + layer}, false},
        {"two pictures", {picture, picture}, {}, false},
        {"a text file", {text}, {}, false},
        {"a PSD file", {psd}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        optionBar()->calls.clear();
        files->setOpenFileRequested(std::nullopt);
        ui::dropFilesOnWindow(application(), window.get(), c.files);
        EXPECT_EQ(files->openFileRequested().has_value(), c.requested);
        runFor(0.1);  // the pictures load on the main queue
        EXPECT_EQ(optionBar()->calls, c.imports);
        runFor(3);
    }
    // A window without the editor takes no picture.
    optionBar()->calls.clear();
    auto other = ui::Window::withScreenBounds();
    ui::dropFilesOnWindow(application(), other.get(), {picture});
    runFor(0.1);
    EXPECT_TRUE(optionBar()->calls.empty());
}

TEST_F(LifeCycle, AFileHandedOverSavesTheOpenDrawingThenOpensIt) {
    launchAndStart();
    if (!editor) return;
    strokeAcross(400);
    runFor(2);
    auto before = files->currentDocument();
    ASSERT_TRUE(before);
    const fs::path picture = app->home().root() / "picture.png";
    writePicture(picture, 40, 30);
    EXPECT_TRUE(application().openURL("file://" + picture.string()));
    for (int i = 0; i < 100 && files->currentDocument() == before; ++i) runFor(0.1);
    runFor(5);
    // The drawing left behind was written; the picture is the open drawing now.
    EXPECT_TRUE(fs::exists(before->fileURL()));
    ASSERT_NE(files->currentDocument(), before);
    EXPECT_FALSE(files->openFileRequested());
    EXPECT_EQ(editor->currentImageIndex(), -1);
}

TEST_F(LifeCycle, ReopeningTheOnlySavedDrawingMakesItTheMostRecentOne) {
    launchAndStart();
    if (!editor) return;
    strokeAcross(400);
    runFor(2);
    application().resignActive();
    for (int i = 0; i < 100 && application().openBackgroundTaskCount() > 0; ++i) runFor(0.1);
    application().becomeActive();
    auto saved = files->currentDocument();
    ASSERT_TRUE(saved && fs::exists(saved->fileURL()));
    // The launch sequence again (as a later launch runs it): the one saved drawing reopens.
    editor->setCurrentImageIndex(-1);
    editor->loadSavedImages();
    runFor(5);
    ASSERT_TRUE(files->currentDocument());
    EXPECT_EQ(files->currentDocument()->fileURL(), saved->fileURL());
    EXPECT_EQ(editor->currentImageIndex(), 0);
    // So the "new" shortcut now starts a new drawing.
    application().performShortcutItem({kShortcutNew, "", {}}, nullptr);
    delegate->performShortcut();
    runFor(3);
    EXPECT_EQ(editor->currentImageIndex(), -1);
    EXPECT_NE(files->currentDocument()->fileURL(), saved->fileURL());
}

TEST_F(LifeCycle, TheLastShortcutOpensTheLastDrawingAlsoWithNewDrawingsOnLaunch) {
    launchAndStart();
    if (!editor) return;
    strokeAcross(400);
    runFor(2);
    application().resignActive();
    for (int i = 0; i < 100 && application().openBackgroundTaskCount() > 0; ++i) runFor(0.1);
    application().becomeActive();
    auto saved = files->currentDocument();
    ASSERT_TRUE(saved && fs::exists(saved->fileURL()));
    store->setOpenNewDrawing(true);
    editor->loadNewDrawing();
    runFor(3);
    ASSERT_NE(files->currentDocument()->fileURL(), saved->fileURL());
    ASSERT_EQ(editor->currentImageIndex(), -1);
    application().performShortcutItem({kShortcutLast, "", {}}, nullptr);
    delegate->performShortcut();
    runFor(4);
    ASSERT_TRUE(files->currentDocument());
    EXPECT_EQ(files->currentDocument()->fileURL(), saved->fileURL());
    EXPECT_EQ(editor->currentImageIndex(), 0);
}

TEST_F(LifeCycle, AStrokeThroughTheEditorPaintsInTheSavedColour) {
    profile = ui::DeviceProfile::phone();
    makeHarness();
    if (!app->glAvailable()) return;
    // What an earlier run stored: the next launch paints with it.
    defaults->setString(kOstrelColor0Key, "#d02010");
    defaults->setString(kOstrelColorKeyKey, "color0");
    defaults->setBool(settings::kTool0Set, true);
    defaults->setInteger(settings::kTool0, 3);
    startApp();
    if (!editor) return;
    EXPECT_EQ(store->tool0(), 3u);
    runFor(5);
    strokeAcross(400);
    runFor(0.5);
    gfx::PixelBuffer frame = app->frame();
    const double scale = double(frame.width) / window->bounds().size.width;
    int reddish = 0;
    for (int x = int(120 * scale); x < int(280 * scale); ++x) {
        const uint8_t* p = frame.pixel(x, int(400 * scale));
        reddish += p[0] > p[1] + 40 && p[0] > p[2] + 40;
    }
    EXPECT_GT(reddish, int(50 * scale));
    // Away from the stroke the paper stays white.
    const uint8_t* paper = frame.pixel(int(200 * scale), int(200 * scale));
    EXPECT_EQ(paper[0] + paper[1] + paper[2], 3 * 255);
}

// A save that keeps the drawing open makes it the most recent saved one (so "new" then leaves
// it); a save that starts a new drawing leaves the new one without a place.
TEST_F(LifeCycle, ASaveGivesTheOpenDrawingItsPlaceAmongTheSavedOnes) {
    for (bool startNew : {false, true}) {
        SCOPED_TRACE(startNew ? "save and start new" : "save");
        if (app) TearDown();
        launchAndStart();
        if (!editor) return;
        strokeAcross(400);
        runFor(1);
        ASSERT_EQ(editor->currentImageIndex(), -1);
        auto drawn = files->currentDocument();
        ASSERT_TRUE(drawn);
        bool done = false;
        editor->saveStartingNew_withCompletion(startNew, [&] { done = true; });
        for (int i = 0; i < 100 && !done; ++i) runFor(0.1);
        ASSERT_TRUE(done);
        EXPECT_TRUE(fs::exists(drawn->fileURL()));
        EXPECT_EQ(editor->currentImageIndex(), startNew ? -1 : 0);
    }
}

}  // namespace
}  // namespace editortest
