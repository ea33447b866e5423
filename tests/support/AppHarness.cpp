/*
 * Builds and tears down one app instance per test around the process-wide services, application
 * and renderer. The constructor makes the headless backend first, then the services from the
 * private home, then the key window. showEditor() adds the editor, and stroke() and tap() send
 * touches through the backend, turning the run loop after each event. The destructor works in the
 * opposite direction: it drains the engine and pending work while the services are alive, then
 * releases the screen, the services and lastly the backend.
 */
#include "tests/support/AppHarness.h"

#include "app/AppServices.h"
#include "editor/EditorLayouts.h"
#include "editor/OstrelViewController.h"
#include "editor/model/OstrelTutorialHost.h"
#include "platform/ui/Device.h"
#include "platform/ui/LayoutRegistry.h"
#include "uikit/Layouts.h"
#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/OstrelView.h"
#include "documents/OstrelFileManager.h"
#include "engine/renderer.h"
#include "engine/snapshots.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Application.h"

namespace testsupport {

namespace {
ui::HeadlessBackend::Options backendOptions(const AppHarness::Options& o) {
    ui::HeadlessBackend::Options b;
    b.profile = o.profile;
    b.manualClock = o.manualClock;
    return b;
}
}  // namespace

AppHarness::AppHarness() : AppHarness(Options{}) {}

AppHarness::AppHarness(Options options) : backend_(std::make_unique<ui::HeadlessBackend>(backendOptions(options))) {
    // Runs before the settings path is opened on the next line, so files the callback puts in the
    // home are there when the services start.
    if (options.beforeServices) options.beforeServices(home_);
    services_ = makeAppServices(std::make_unique<core::UserDefaults>(home_.config() / "ostrel.plist"));
    // Keeps what was installed before, which the destructor puts back; nested harnesses must
    // therefore end in reverse order.
    previous_ = OstrelServices::install(services_);
    // The first-run tutorial stays away unless a test of it installs it again.
    installTutorialLoading(nullptr);
    window_ = ui::Window::withScreenBounds();
    window_->makeKeyAndVisible();
}

AppHarness::~AppHarness() {
    auto canvas = services_->canvas;
    // The engine keeps queued requests across a reset: run them while their listeners (this
    // harness's store and wrapper) are alive.
    if (canvas && glAvailable()) {
        canvas->setNeedsDisplay();
        canvas->display();
    }
    if (canvas) {
        // Its delayed work (a dry, a re-enable) must not run into the next test's engine.
        core::RunLoop::main().cancelPerforms(canvas.get());
        canvas->removeFromSuperview();
    }
    if (services_->engineWrapper) services_->engineWrapper->setReady(false);
    if (services_->fileManager) services_->fileManager->waitForMoves();
    if (glAvailable()) {
        rendererSetUndoListener(nullptr);
        // rendererReset() issues GL work, which needs a current context on this thread.
        ui::GLContext::mainContext().makeCurrent();
        rendererReset();
        // Layer snapshots still being written go into this harness's home.
        snapshotWaitForSaves(5000);
    }
    if (editor_) core::RunLoop::main().cancelPerforms(editor_.get());
    if (window_) window_->setRootViewController(nullptr);
    editor_.reset();
    canvas.reset();
    window_.reset();
    OstrelViewController::resetCurrentForTesting();
    OstrelEditorServices::setCurrentViewController({});
    ui::Application::sharedApplication().resetForTesting();
    // The old services go back in before this harness drops its own reference, so the accessors
    // don't pass through an object being released.
    OstrelServices::install(std::move(previous_));
    services_.reset();
    backend_.reset();
}

std::shared_ptr<OstrelUserDefaults> AppHarness::store() { return services_->settingsStore; }
std::shared_ptr<BriskoEngineWrapper> AppHarness::wrapper() { return services_->engineWrapper; }
std::shared_ptr<OstrelFileManager> AppHarness::fileManager() { return services_->fileManager; }

std::shared_ptr<OstrelViewController> AppHarness::showEditor() {
    uikit::registerLayouts();
    editorlayouts::registerEditorLayouts();
    bool pad = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
    // The cast gives null when the layout's initial controller is of another type; the window's
    // root is then left as it was.
    editor_ = std::dynamic_pointer_cast<OstrelViewController>(
        ui::LayoutRegistry::instantiateInitialViewController(pad ? "Main" : "Main-iPhone"));
    if (!editor_) return nullptr;
    window_->setRootViewController(editor_);
    runFor(0);
    if (auto canvas = editor_->canvas(); canvas && glAvailable()) {
        canvas->display();
        runFor(0);
    }
    return editor_;
}

// The release repeats the last point, so three points make four events and take 4/60 s at the
// default step. One point gives a press and a release; an empty list sends nothing and takes no
// time.
void AppHarness::stroke(const std::vector<gfx::Point>& points, double step) {
    if (points.empty()) return;
    backend_->touchDown(1, points.front());
    runFor(step);
    for (size_t i = 1; i < points.size(); ++i) {
        backend_->touchMove(1, points[i]);
        runFor(step);
    }
    backend_->touchUp(1, points.back());
    runFor(step);
}

void AppHarness::tap(gfx::Point p) {
    backend_->touchDown(1, p);
    runFor(1.0 / 60);
    backend_->touchUp(1, p);
    runFor(1.0 / 60);
}

}  // namespace testsupport
