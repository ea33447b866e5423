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
#include "tests/documents/DocumentsOverTheApp.h"
#include "tests/support/FakeFeedback.h"
#include "tests/support/FakeEditor.h"

namespace {

namespace fs = std::filesystem;
using Error = std::optional<services::DocumentError>;

// The editor as the library meets it: its controller, its canvas and its save (through the
// file manager).
using Editor = testsupport::FakeEditor;

gfx::codec::RgbaBuffer picture(int w, int h, int seed) { return testsupport::seededPicture(w, h, seed); }

class LibraryOverTheStore : public testsupport::DocumentsOverTheApp {
protected:
    void SetUp() override {
        setUpApp(true);
        if (IsSkipped()) return;
        OstrelFileManager::Environment env;
        env.documents = documents_;
        env.temporary = root_ / "tmp";
        env.caches = root_ / "caches";
        env.deviceName = "Studio";
        env.defaults = defaults_;
        useFileManager(core::make<OstrelFileManager>(env));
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
        if (!app_ || !app_->glAvailable()) return;
        OstrelLibraryOperations::setCurrent(std::nullopt);
        if (editor_->controller->presentedViewController())
            editor_->controller->dismissViewControllerAnimated_completion(false, nullptr);
        tearDownApp();
    }

    bool pump(const std::function<bool()>& done, double seconds = 20) {
        return core::RunLoop::main().runUntil(
            [&] {
                draw();
                return done();
            },
            seconds);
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
