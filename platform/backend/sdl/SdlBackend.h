#pragma once
// The app's backend: one SDL2 window with an OpenGL ES 3 context (ES 2 when 3 cannot be
// made), sized to the profile's screen in points times a window scale. Each commit composites
// the key window into an offscreen screen of the profile's pixels and scales it into the
// window. Input goes through the InputRouter (see its header for the mouse mapping); window
// focus drives the application's active state, minimising sends it to the background, closing
// the window, Ctrl+Q and SIGTERM terminate it (resigning first). The user may resize the
// window: the screen's size in points follows it (the profile keeps idiom, scale and
// orientation) and the windows and their controllers lay out for it.
//
// Keys of the simulated device: F5 turns the device a quarter (portrait, landscape left,
// upside down, landscape right), F6 lays it face up, F7 switches light and dark appearance.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "platform/backend/EventClock.h"
#include "platform/backend/InputRouter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Compositor.h"

namespace ui {

class PenInput;

class SdlBackend : public Backend {
public:
    struct Options {
        double windowScale = 1;  // window pixels per point
        std::string title = "Ostrel";
        bool hidden = false;
    };
    SdlBackend();
    explicit SdlBackend(Options options);
    ~SdlBackend() override;

    // Opens the window and the context; false with a reason when it cannot.
    bool start(std::string* error = nullptr);

    bool makeGLCurrent() override;
    int glVersion() const override { return glVersion_; }
    void present() override;
    Compositor* compositor() override { return compositor_.get(); }
    InputRouter& input() { return router_; }
    // Brings the window to the front (another instance handed something over).
    void raise();
    // Window pixels as the screen shows them (top row first), for checks.
    gfx::PixelBuffer readWindowPixels();
    gfx::PixelBuffer captureFrame() override { return readWindowPixels(); }

private:
    void pump();
    void resizeWindowToScreen();
    void windowResized(int width, int height);
    // The smallest side of the window, in points.
    static constexpr double kMinimumSide = 240;
    gfx::Point toPoints(double x, double y) const;
    Options options_;
    void* window_ = nullptr;
    void* context_ = nullptr;
    int glVersion_ = 0;
    std::unique_ptr<Compositor> compositor_;
    std::unique_ptr<RenderTarget> screen_;
    std::unique_ptr<PenInput> pen_;
    InputRouter router_;
    core::RunLoop::HookId input_ = 0;
    core::TimerRef frameTick_;
    gfx::Size windowPoints_;
    // What the window last said of its animations (-1: nothing yet).
    int animatingShown_ = -1;
    unsigned long animatingAtom_ = 0;  // the X atom _OSTREL_ANIMATING, asked for once
    void publishAnimating();
    // The files of the drop under way (between its begin and its end).
    std::vector<std::filesystem::path> dropped_;
    bool dropping_ = false;
    // The X server's times of the mouse events, on the run loop's clock: SDL reports each X
    // event (a system event, ahead of the mouse event it becomes), and the mouse event takes
    // its time from it. Without one the event's time is its read time.
    EventClock eventClock_;
    struct XInputTime {
        int type = 0;  // the X event type: ButtonPress, ButtonRelease or MotionNotify
        double time = 0;
    };
    std::optional<XInputTime> xInputTime_;
    double takeInputTime(int xType, double now);
};

}  // namespace ui
