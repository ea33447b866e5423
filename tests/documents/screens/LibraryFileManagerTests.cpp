// The library over the real file manager: drawings saved by the store are listed with their
// previews, a tapped one is opened into the engine, a deleted one leaves the folder and the
// grid. A canvas in a window over the real engine on the headless GL, a temporary home, the
// real clock (reads and saves finish on other threads).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/OstrelView.h"
#include "documents/BriskoDocument.h"
#include "documents/OstrelFileManager.h"
#include "documents/OstrelImagePickerViewController.h"
#include "engine/renderer.h"
#include "engine/snapshots.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/gfx/codec/Codec.h"
#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Window.h"
#include "services/OstrelServices.h"
#include "tests/support/FakeFeedback.h"
#include "tests/support/FakeEditor.h"

namespace {

namespace fs = std::filesystem;
using Error = std::optional<services::DocumentError>;

// The editor as the library meets it: its controller, its canvas and its save (through the
// file manager).
using Editor = testsupport::FakeEditor;

gfx::codec::RgbaBuffer picture(int w, int h, int seed) {
    gfx::codec::RgbaBuffer b{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &b.pixels[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 7 + seed);
            p[1] = uint8_t(y * 5 + seed * 3);
            p[2] = uint8_t((x ^ y) + seed);
            p[3] = 255;
        }
    return b;
}

class LibraryOverTheStore : public ::testing::Test {
protected:
    OstrelServices::Scope services_;
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "ostrel-library-XXXXXX").string();
        root_ = fs::path(::mkdtemp(templ.data()));
        const char* r = std::getenv("OSTREL_RESOURCES");
        setenv("OSTREL_RESOURCES", r && *r ? r : OSTREL_SOURCE_DIR "/resources", 1);
        setenv("OSTREL_HOME", (root_ / "home").c_str(), 1);
        core::Paths::reset();
        ui::HeadlessBackend::Options options;
        options.manualClock = false;
        backend_ = std::make_unique<ui::HeadlessBackend>(options);
        if (!backend_->glAvailable()) GTEST_SKIP() << backend_->error();
        window_ = ui::Window::withScreenBounds();
        window_->makeKeyAndVisible();
        defaults_ = std::make_unique<core::UserDefaults>(root_ / "settings.plist");
        store_ = core::make<OstrelUserDefaults>(*defaults_, OstrelEngine::renderer());
        wrapper_ = core::make<BriskoEngineWrapper>(*defaults_, OstrelEngine::renderer());
        wrapper_->setSettingsStore(store_);
        store_->setEngineWrapper(wrapper_);
        store_->loadSavedTool();
        editor_ = std::make_shared<Editor>();
        editor_->controller = core::make<ui::ViewController>();
        OstrelEditorServices::setCurrentViewController(editor_);
        window_->setRootViewController(editor_->controller);

        canvas_ = core::make<OstrelView>();
        canvas_->setFrame(gfx::Rect(0, 0, 200, 150));
        canvas_->setContentScaleFactor(1);
        canvas_->setSettingsStore(store_);
        canvas_->setEngineWrapper(wrapper_);
        editor_->canvas = canvas_;
        editor_->controller->view()->addSubview(canvas_);
        canvas_->display();

        documents_ = root_ / "home" / "Documents";
        OstrelFileManager::Environment env;
        env.documents = documents_;
        env.temporary = root_ / "tmp";
        env.caches = root_ / "caches";
        env.deviceName = "Studio";
        env.defaults = defaults_.get();
        manager_ = core::make<OstrelFileManager>(env);
        OstrelFileManager::Hosts hosts;
        hosts.canvas = [this] { return canvas_; };
        hosts.engineWrapper = [this] { return wrapper_; };
        hosts.showWaitIndicator = [](std::function<void()> shown) { shown(); };
        hosts.hideWaitIndicator = [] {};
        auto feedback = std::make_shared<testsupport::FakeFeedback>();
        feedback->onShow = [this](const testsupport::FakeFeedback::Feedback& f) { feedback_.push_back(f.title); };
        services_->setFeedback(feedback);
        manager_->setHosts(hosts);
        std::weak_ptr<OstrelFileManager> manager = manager_;
        editor_->save = [manager](bool startNew, std::function<void()> completion) {
            manager.lock()->saveCurrentAndStartNew_saveToPhotoAlbum_withCompletion(
                startNew, false, [completion = std::move(completion)](const fs::path&, const Error&) {
                    if (completion) completion();
                });
        };
        std::weak_ptr<OstrelFileManager> weak = manager_;
        OstrelLibraryOperations::setCurrent(OstrelLibraryOperations::forFileManager([weak] { return weak.lock(); }));
    }

    void TearDown() override {
        if (!backend_ || !backend_->glAvailable()) return;
        OstrelLibraryOperations::setCurrent(std::nullopt);
        if (editor_->controller->presentedViewController())
            editor_->controller->dismissViewControllerAnimated_completion(false, nullptr);
        core::RunLoop::main().runFor(0.05);
        draw();
        core::RunLoop::main().cancelPerforms(canvas_.get());
        BriskoDocument::setCurrentBriskoDocument(nullptr);
        manager_.reset();
        canvas_->removeFromSuperview();
        wrapper_->setReady(false);
        rendererSetUndoListener(nullptr);
        ui::GLContext::mainContext().makeCurrent();
        rendererReset();
        snapshotWaitForSaves(5000);
        canvas_.reset();
        window_->setRootViewController(nullptr);
        window_.reset();
        OstrelEditorServices::setCurrentViewController({});
        wrapper_.reset();
        store_.reset();
        defaults_.reset();
        ui::Application::sharedApplication().resetForTesting();
        backend_.reset();
        unsetenv("OSTREL_HOME");
        core::Paths::reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    bool pump(const std::function<bool()>& done, double seconds = 20) {
        return core::RunLoop::main().runUntil(
            [&] {
                draw();
                return done();
            },
            seconds);
    }
    void draw() {
        canvas_->setNeedsDisplay();
        canvas_->display();
    }
    std::vector<uint8_t> layer(int index) {
        const gfx::Size s = canvas_->documentSize();
        auto listener = core::make<core::Object>();
        std::vector<uint8_t> out;
        bool answered = false;
        listener->setInstanceMethod("onLayerRawDataReady:", [&](const core::Value& a) {
            out = a[1].isData() ? a[1].dataValue() : std::vector<uint8_t>{};
            answered = true;
            return core::Value();
        });
        rendererGetLayerCurrentRawData(index, listener, int(s.width), int(s.height), 0);
        for (int i = 0; i < 5 && !answered; ++i) draw();
        return out;
    }
    // Layer 1 of the open drawing becomes the picture of the seed, then it is saved.
    fs::path paintAndSave(int seed, bool startNew) {
        const gfx::Size s = canvas_->documentSize();
        auto px = picture(int(s.width), int(s.height), seed);
        rendererSetLayerBaseRawData(1, std::make_shared<core::Data>(px.pixels), nullptr);
        wrapper_->setLayerOpacity_atIndex_notify(90 - seed, 1, true);
        draw();
        draw();
        const fs::path url = manager_->currentDocument()->fileURL();
        bool done = false;
        manager_->saveCurrentAndStartNew_saveToPhotoAlbum_withCompletion(startNew, false,
                                                                         [&](const fs::path&, const Error&) { done = true; });
        EXPECT_TRUE(pump([&] { return done; }));
        return url;
    }
    std::shared_ptr<OstrelImagePickerViewController> showLibrary() {
        OstrelImagePickerViewController::showImagePicker();
        std::shared_ptr<OstrelImagePickerViewController> library;
        pump([&] {
            auto nav = OstrelImagePickerViewController::presentedNavigationController();
            if (!nav || nav->presentingViewController() != editor_->controller || nav->isBeingPresented()) return false;
            library = std::dynamic_pointer_cast<OstrelImagePickerViewController>(nav->topViewController());
            return library && library->files().has_value();
        });
        if (library) window_->layoutIfNeeded();
        return library;
    }
    ui::ButtonRef buttonOf(OstrelImagePickerViewController& library, int64_t index) {
        auto it = library.buttons().find(index);
        return it == library.buttons().end() ? nullptr : it->second;
    }

    fs::path root_, documents_;
    std::unique_ptr<ui::HeadlessBackend> backend_;
    std::shared_ptr<ui::Window> window_;
    std::unique_ptr<core::UserDefaults> defaults_;
    std::shared_ptr<OstrelUserDefaults> store_;
    std::shared_ptr<BriskoEngineWrapper> wrapper_;
    std::shared_ptr<Editor> editor_;
    std::shared_ptr<OstrelView> canvas_;
    std::shared_ptr<OstrelFileManager> manager_;
    std::vector<std::string> feedback_;
};

TEST_F(LibraryOverTheStore, SavedDrawingsAreListedOpenedAndDeleted) {
    manager_->startNew();
    draw();
    const fs::path first = paintAndSave(1, true);
    draw();
    const fs::path second = paintAndSave(2, false);
    ASSERT_NE(first, second);
    ASSERT_TRUE(fs::exists(first / "QuickLook" / "Preview.jpg"));

    auto library = showLibrary();
    ASSERT_TRUE(library);
    EXPECT_GE(editor_->saves.size(), 1u);
    ASSERT_EQ(library->files()->size(), 2u);
    EXPECT_EQ(library->files()->front(), first);  // oldest first; shown newest first
    auto firstButton = buttonOf(*library, 0);
    ASSERT_TRUE(firstButton);
    ASSERT_TRUE(pump([&] { return bool(firstButton->backgroundImageForState(ui::ControlStateNormal)); }));

    // Tapping the older drawing opens it: its pixels are back in layer 1, the library closes.
    firstButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(pump([&] { return !editor_->controller->presentedViewController(); }));
    ASSERT_TRUE(pump([&] { return manager_->currentDocument() && manager_->currentDocument()->fileURL() == first && manager_->isReady(); }));
    const gfx::Size s = canvas_->documentSize();
    EXPECT_EQ(layer(1), picture(int(s.width), int(s.height), 1).pixels);
    EXPECT_TRUE(feedback_.empty());

    // Deleting the other from its menu removes it from the folder and from the grid.
    library = showLibrary();
    ASSERT_TRUE(library);
    auto secondButton = buttonOf(*library, 1);
    ASSERT_TRUE(secondButton);
    secondButton->menu()->allActions()[1]->performWithSender(secondButton);
    ASSERT_TRUE(pump([&] { return library->files()->size() == 1; }));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(manager_->currentDocument()->fileURL(), first);  // the open drawing stays
    EXPECT_TRUE(editor_->controller->presentedViewController());
}

}  // namespace
