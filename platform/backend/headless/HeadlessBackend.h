#pragma once
// The backend of tests and screenshots: no display, no sound device. GL comes from the
// process's surfaceless EGL context; the key window is composited into an offscreen screen
// of the profile's pixel size when a test asks for a frame. Input is scripted: touches in
// window points with strictly increasing timestamps (the run loop's clock, moved on by 1 ms
// when two inputs would share a time), scrolls, and desktop input through the InputRouter.
//
//   ui::HeadlessBackend backend;                    // manual clock, tablet profile
//   auto window = ui::Window::withScreenBounds();
//   window->makeKeyAndVisible();
//   backend.touchDown(1, {100, 100}); backend.touchUp(1, {100, 100});
//   core::RunLoop::main().runFor(0.25);
//   gfx::PixelBuffer frame = backend.renderFrame();

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/InputRouter.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Device.h"

namespace ui {

class HeadlessBackend : public Backend {
public:
    struct Options {
        bool manualClock = true;
        std::optional<DeviceProfile> profile;  // the tablet when empty
    };
    HeadlessBackend();
    explicit HeadlessBackend(Options options);
    ~HeadlessBackend() override;

    // False (with the reason in error()) when no GL context could be made; views, layers,
    // animations and touches still work, frames do not.
    bool glAvailable() const { return compositor_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::shared_ptr<core::ManualClock>& clock() const { return clock_; }

    bool makeGLCurrent() override;
    int glVersion() const override;
    // Frames are drawn on request (renderFrame), not at every commit.
    void present() override { ++presents_; }
    Compositor* compositor() override { return compositor_.get(); }
    uint64_t presentCount() const { return presents_; }

    // Lays out and displays the key window, then composites it over black into the offscreen
    // screen (screen bounds x scale pixels). Premultiplied RGBA, top row first.
    gfx::PixelBuffer renderFrame();
    gfx::PixelBuffer captureFrame() override { return renderFrame(); }
    bool saveScreenshot(const std::filesystem::path& path);

    // --- scripted touches (window points); each call is one event
    bool touchDown(uint64_t id, gfx::Point p, TouchType type = TouchType::Direct, double force = 0, double maxForce = 0);
    bool touchMove(uint64_t id, gfx::Point p, double force = 0);
    bool touchUp(uint64_t id, gfx::Point p);
    bool touchCancel(uint64_t id, gfx::Point p);
    // Several touches in one event (a two-finger tap lands both at once).
    bool touches(std::vector<Touch::Input> inputs);
    void scroll(gfx::Point location, gfx::Point delta, ScrollType type, ScrollPhase phase);
    // The next timestamp the script will use.
    double nextTimestamp();
    InputRouter& input() { return router_; }

private:
    std::shared_ptr<core::ManualClock> clock_;
    std::unique_ptr<Compositor> compositor_;
    std::unique_ptr<RenderTarget> screen_;
    InputRouter router_;
    core::RunLoop::HookId tick_ = 0;
    std::string error_;
    double last_ = -1;
    uint64_t presents_ = 0;
    std::vector<Touch::Input> down_;
};

}  // namespace ui
