#pragma once
// The app as a test meets it: a private home, the headless backend on the manual clock
// (the real engine on surfaceless EGL), a key window of the device profile's size, and a
// fresh services object wired as main() wires it (app/AppServices.h), installed for the
// harness's life so every class-level accessor answers from it. The first-run tutorial is
// not installed (a first launch shows none); its tests install it (installTutorial). showEditor() puts the editor
// screen in the window as the app does at launch.
//
//   testsupport::AppHarness app;
//   if (!app.glAvailable()) GTEST_SKIP() << app.backend().error();
//   auto canvas = app.showEditor()->canvas();
//   app.stroke({{20, 20}, {120, 20}});
//   gfx::PixelBuffer frame = app.frame();
//
// At the end the engine is reset with its listeners still alive, the application's state is
// dropped and the previous services object is put back.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "services/OstrelServices.h"
#include "tests/support/TempHome.h"

class OstrelViewController;
class OstrelView;
class OstrelUserDefaults;
class BriskoEngineWrapper;
class OstrelFileManager;

namespace testsupport {

class AppHarness {
public:
    struct Options {
        std::optional<ui::DeviceProfile> profile;  // the tablet when empty
        // Off for tests whose reads and saves finish on other threads in real time.
        bool manualClock = true;
        // Runs in the private home before the services object is made (files that the
        // services read when they start).
        std::function<void(TempHome&)> beforeServices;
    };
    AppHarness();
    explicit AppHarness(Options options);
    ~AppHarness();
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    bool glAvailable() const { return backend_->glAvailable(); }
    TempHome& home() { return home_; }
    ui::HeadlessBackend& backend() { return *backend_; }
    core::ManualClock& clock() { return *backend_->clock(); }
    OstrelServices& services() { return *services_; }
    const std::shared_ptr<ui::Window>& window() const { return window_; }
    std::shared_ptr<OstrelUserDefaults> store();
    std::shared_ptr<BriskoEngineWrapper> wrapper();
    std::shared_ptr<OstrelFileManager> fileManager();

    // The editor screen ("Main" or "Main-iPhone" by the profile) as the window's root, its
    // canvas drawn once (the engine is set up); the services' canvas and the file manager's
    // from then on. The editor's layouts are registered first.
    std::shared_ptr<OstrelViewController> showEditor();

    // Turns the run loop for this much manual time.
    void runFor(double seconds) { core::RunLoop::main().runFor(seconds); }
    // One finger through the points (window points), a frame's time between events.
    void stroke(const std::vector<gfx::Point>& points, double step = 1.0 / 60);
    void tap(gfx::Point p);
    // The window composited as the screen shows it (premultiplied RGBA, top row first).
    gfx::PixelBuffer frame() { return backend_->renderFrame(); }

private:
    TempHome home_;
    std::unique_ptr<ui::HeadlessBackend> backend_;
    std::shared_ptr<OstrelServices> services_, previous_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OstrelViewController> editor_;
};

// A fixture with one harness per test; it skips the test when there is no GL.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<AppHarness>();
        if (!app->glAvailable()) GTEST_SKIP() << app->backend().error();
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<AppHarness> app;
};

}  // namespace testsupport
