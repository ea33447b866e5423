#pragma once
// The editor screen made as the app makes it ("Main" or "Main-iPhone") in the app harness
// (headless, manual clock, the app's services object over a private home): the real settings
// store, engine wrapper and file manager, the real engine on EGL behind a recording engine that
// writes down the calls the editor makes (and can answer canUndo / canRedo), and fake bars a
// test may put in the slots.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelUserDefaults.h"
#include "documents/OstrelFileManager.h"
#include "editor/AppDelegate.h"
#include "editor/EditorLayouts.h"
#include "editor/OstrelViewController.h"
#include "engine/renderer.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Window.h"
#include "uikit/Layouts.h"
#include "uikit/OstrelOrientationManager.h"
#include "tests/support/AppHarness.h"
#include "tests/support/RecordingEngine.h"

namespace editortest {

namespace fs = std::filesystem;

inline std::string pt(gfx::Point p) {
    char b[64];
    std::snprintf(b, sizeof b, "%g,%g", p.x, p.y);
    return b;
}

// The renderer, with every call the editor makes written down; canUndo / canRedo answer as a
// test sets.
class RecordingEngine : public testsupport::RecordingEngine {
public:
    RecordingEngine() : testsupport::RecordingEngine(OstrelEngine::renderer()) {}
    std::optional<bool> canUndoAnswer, canRedoAnswer;
    bool passThrough = true;

    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
    void note(const char*, const std::string&) override {}
    void setColor(float r, float g, float b) override {
        char s[80];
        std::snprintf(s, sizeof s, "color %.3f %.3f %.3f", r, g, b);
        calls.push_back(s);
        if (passThrough) next->setColor(r, g, b);
    }
    void setPaper(const HostString& t, const float rgba[4], const HostString& a, const HostString& b,
                  const HostObject& l, int undoable) override {
        calls.push_back("paper " + std::string(t ? *t : "nil") + " " + std::to_string(rgba[0]) + " " +
                        std::to_string(undoable));
        if (passThrough) next->setPaper(t, rgba, a, b, l, undoable);
    }
    void eraseLayer(unsigned i, int undoable) override {
        calls.push_back("erase " + std::to_string(i) + " " + std::to_string(undoable));
        if (passThrough) next->eraseLayer(i, undoable);
    }
    void clearUndoStack() override {
        calls.push_back("clearUndo");
        if (passThrough) next->clearUndoStack();
    }
    bool canUndo() override { return canUndoAnswer ? *canUndoAnswer : next->canUndo(); }
    bool canRedo() override { return canRedoAnswer ? *canRedoAnswer : next->canRedo(); }
    void onTouchBegan(uint64_t t, float x, float y) override {
        calls.push_back("touchBegan " + std::to_string(t) + " " + pt(gfx::Point(x, y)));
        if (passThrough) next->onTouchBegan(t, x, y);
    }
    void onTouchEnded(uint64_t t, float x, float y) override {
        calls.push_back("touchEnded " + std::to_string(t) + " " + pt(gfx::Point(x, y)));
        if (passThrough) next->onTouchEnded(t, x, y);
    }
    void setFillingListener(const HostObject& l) override {
        calls.push_back(l ? "fillingListener " + l->className() : "fillingListener nil");
        if (passThrough) next->setFillingListener(l);
    }
};

// A bar in the option bar's slot that writes down what the editor asks of it.
class FakeOptionBar : public ui::ViewController, public OstrelOptionbarHooks {
    OSTREL_CLASS(FakeOptionBar, ui::ViewController)
public:
    std::vector<std::string> calls;
    bool optionMode = false, layerTransformMode = false, editionMode = false;
    ui::ViewRef zoom = ui::View::withFrame({0, 0, 10, 10});
    ui::ViewRef info = ui::View::withFrame({0, 0, 10, 10});
    ui::ViewRef stylus = ui::View::withFrame({0, 0, 10, 10});
    std::vector<ui::ViewRef> corners{ui::View::withFrame({0, 0, 4, 4}), ui::View::withFrame({0, 0, 4, 4})};

    ui::ViewRef ZoomIcon() override { return zoom; }
    ui::ViewRef infoButton() override { return info; }
    ui::ViewRef stylusButton() override { return stylus; }
    std::vector<ui::ViewRef> cornersMask() override { return corners; }
    void importImage_inLayer(const gfx::ImageRef& image, int64_t layer) override {
        calls.push_back(std::string("import ") + (image ? std::to_string(int(image->size().width)) : "nil") + " " +
                        std::to_string(layer));
    }
    bool isInOptionMode() const override { return optionMode; }
    bool isInLayerTransformMode() const override { return layerTransformMode; }
    bool isInEditionMode() const override { return editionMode; }
    void updateRedoButton() override { ++redoRefreshes; }
    void openLibrary() override { calls.push_back("openLibrary"); }
    int redoRefreshes = 0;
};

class FakeToolBar : public ui::ViewController, public OstrelToolbarHooks {
    OSTREL_CLASS(FakeToolBar, ui::ViewController)
public:
    std::optional<int64_t> previous;
    ui::ViewRef c1 = ui::View::withFrame({0, 0, 4, 4}), c2 = ui::View::withFrame({0, 0, 4, 4});
    std::optional<int64_t> previousTool0() const override { return previous; }
    ui::ViewRef corners1() override { return c1; }
    ui::ViewRef corners2() override { return c2; }
};

class EditorTest : public ::testing::Test {
protected:
    // Set before makeEditor: the device, and whether fake bars fill the slots.
    ui::DeviceProfile profile = ui::DeviceProfile::tablet();
    bool fakeBars = true;
    // The engine the editor is made with (a RecordingEngine when unset).
    std::function<std::shared_ptr<RecordingEngine>()> engineFactory;
    // Files to put in the private home before the services start (the recent-pages cache).
    std::function<void(testsupport::TempHome&)> beforeServices;

    void SetUp() override {}

    // The harness (backend, services) and the editor in its window, as the app makes it.
    void makeEditor() {
        makeHarness();
        if (!app->glAvailable()) return;
        editor = app->showEditor();
        ASSERT_TRUE(editor);
        window = app->window();
    }

    // The app launched as main() launches it: the application delegate makes the window and
    // the editor; the first activation follows.
    void launchApp() {
        makeHarness();
        startApp();
    }
    void startApp() {
        if (!app->glAvailable()) return;
        uikit::registerLayouts();
        editorlayouts::registerEditorLayouts();
        delegate = core::make<AppDelegate>();
        ui::Application::sharedApplication().setDelegate(delegate);
        ui::Application::sharedApplication().launch();
        editor = delegate->editor();
        ASSERT_TRUE(editor);
        window = delegate->window();
    }

    void makeHarness() {
        testsupport::AppHarness::Options options;
        options.profile = profile;
        options.beforeServices = beforeServices;
        app = std::make_unique<testsupport::AppHarness>(options);
        if (!app->glAvailable()) GTEST_SKIP() << app->backend().error();
        engine = engineFactory ? engineFactory() : std::make_shared<RecordingEngine>();
        OstrelViewController::Services services;
        services.engine = engine;
        if (palette) services.palette = *palette;
        OstrelViewController::setDefaultServices([services] { return services; });
        if (fakeBars) {
            ui::LayoutRegistry::registerClass(kOptionbarSegue, [] { return core::make<FakeOptionBar>(); });
            ui::LayoutRegistry::registerClass(kToolbarSegue, [] { return core::make<FakeToolBar>(); });
        }
        store = app->store();
        wrapper = app->wrapper();
        files = app->fileManager();
        defaults = &app->services().defaults();
    }

    FakeOptionBar* optionBar() const { return dynamic_cast<FakeOptionBar*>(editor->optionBarViewController().get()); }
    FakeToolBar* toolBar() const { return dynamic_cast<FakeToolBar*>(editor->toolBarViewController().get()); }

    // Lets the canvas draw (engine set up, queued requests served).
    void drawCanvas() {
        if (auto c = editor->canvas()) {
            c->setNeedsDisplay();
            c->display();
        }
    }

    void runFor(double s) { core::RunLoop::main().runFor(s); }

    void TearDown() override {
        OstrelViewController::setDefaultServices(nullptr);
        AppDelegate::setPendingShortcut(std::nullopt);
        // The bars' classes are this fixture's; the kit's layouts stay registered.
        ui::LayoutRegistry::registerClass(kOptionbarSegue, nullptr);
        ui::LayoutRegistry::registerClass(kToolbarSegue, nullptr);
        if (delegate) {
            core::RunLoop::main().cancelPerforms(delegate.get());
            if (editor) core::RunLoop::main().cancelPerforms(editor.get());
            if (auto w = delegate->window()) w->setRootViewController(nullptr);
            OstrelViewController::resetCurrentForTesting();
        }
        delegate.reset();
        window.reset();
        editor.reset();
        files.reset();
        wrapper.reset();
        store.reset();
        app.reset();
    }

    std::optional<OstrelColorModel::DefaultPalette> palette;
    std::unique_ptr<testsupport::AppHarness> app;
    core::UserDefaults* defaults = nullptr;
    std::shared_ptr<OstrelUserDefaults> store;
    std::shared_ptr<BriskoEngineWrapper> wrapper;
    std::shared_ptr<OstrelFileManager> files;
    std::shared_ptr<RecordingEngine> engine;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OstrelViewController> editor;
    std::shared_ptr<AppDelegate> delegate;
};

}  // namespace editortest
