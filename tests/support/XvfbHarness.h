#pragma once
// The app in a real window under a virtual X server, for the one window test each screen
// has: Xvfb on a display number it picks itself (-displayfd), the ostrel binary started on
// it with a private home, the app's window found by its size, captures of it, and the mouse
// driven with xdotool.
//
//   testsupport::XvfbSession x;                      // GTEST_SKIP when x.skipReason() is set
//   auto app = x.startApp({"--profile", "phone"});
//   auto win = x.waitForWindow(375, 812);
//   x.xdotool({"mousemove", ...});
//   auto shot = x.capture(*win);
//
// Every wait's seconds but waitStill's are stretched by patience() on a busy machine, and so is
// the app's --quit-after.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempHome.h"

namespace testsupport {

// A window of the app on the virtual screen, in root coordinates.
struct XWindowFound {
    unsigned long window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// A capture of a window: 0xRRGGBB per pixel, top row first.
struct XCapture {
    int width = 0, height = 0;
    std::vector<unsigned> pixels;
    unsigned at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // Pixels of row y in [x0, x1) darker than a sum of 300 over the three channels.
    int darkOnRow(int y, int x0, int x1) const;
    // Written as a PPM picture into the folder the environment variable names, when it is set
    // (a look at what a test saw).
    void keepIn(const char* variable, const std::string& name) const;
};

// How much longer than their seconds the waits wait: the machine's load per core (1 to 6).
// A busy machine (tests run side by side with builds) draws frames late; a wait only runs
// that long when what it waits for does not come.
double patience();

// Whether two 0xRRGGBB colours differ by at most the tolerance in each channel.
bool nearColor(unsigned a, unsigned b, int tolerance);

// The running app; SIGTERM (a quit through SDL's normal path) at the end.
class XApp {
public:
    XApp(pid_t pid) : pid_(pid) {}
    ~XApp();
    XApp(const XApp&) = delete;
    XApp& operator=(const XApp&) = delete;
    pid_t pid() const { return pid_; }
    // Asks the app to quit and answers its exit status (-1 when it did not exit normally).
    int quit();

private:
    pid_t pid_;
};

class XvfbSession {
public:
    XvfbSession();
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // Non-empty when Xvfb or xdotool is missing or the server did not come up.
    const std::string& skipReason() const { return skip_; }
    const std::string& display() const { return display_; }
    TempHome& home() { return home_; }
    // An extra variable of the app's environment (set before startApp).
    void setEnvironment(const std::string& name, const std::string& value) { extra_.push_back(name + "=" + value); }
    // The app's home starts as after a first run (tutorial and onboarding pages seen). These
    // make the next launch a first run again (the tutorial), or a later launch that offers the
    // onboarding pages.
    void forgetFirstRun();
    void forgetOnboarding();

    // Starts the app binary (OSTREL_APP_BINARY) with these arguments and a private home;
    // null when it cannot be started.
    std::unique_ptr<XApp> startApp(const std::vector<std::string>& args);
    // Runs the app binary with these arguments to its end (a second instance that hands over
    // and exits); answers its exit status, -1 when it did not exit within the seconds.
    int runApp(const std::vector<std::string>& args, double seconds = 20);
    // The viewable top-level window of this size, waited for up to the given seconds.
    std::optional<XWindowFound> waitForWindow(int width, int height, double seconds = 15);
    std::optional<XCapture> capture(const XWindowFound& window);
    // Runs xdotool on the display; answers its exit status.
    int xdotool(const std::vector<std::string>& args);
    // Captures until two in a row, 150 ms apart, are the same and the app's window says no
    // animation runs (it has drawn what it was asked to), up to the seconds; the last capture.
    // Under a loaded machine frames come late, and a view that is still animating takes no
    // touches.
    std::optional<XCapture> waitStill(const XWindowFound& window, double seconds = 4);
    // Captures until the check accepts one, up to the seconds, then waits for the window to be
    // still; the settled capture when the check accepts it too (else it waits on), or nothing
    // when no such capture came in time. The check is the whole end state a test asserts on: a
    // capture taken for part of it may be a frame in passing.
    std::optional<XCapture> waitFor(const XWindowFound& window, const std::function<bool(const XCapture&)>& ok,
                                    double seconds = 15);
    // Captures until the check accepts one, up to the seconds, and answers that capture: for
    // what shows only for a while (an animation's frame), never for an end state.
    std::optional<XCapture> waitForFrame(const XWindowFound& window, const std::function<bool(const XCapture&)>& ok,
                                         double seconds = 15);
    // Waits for the window to be still, then clicks button 1 at a window point.
    bool click(const XWindowFound& window, int x, int y);
    // Waits for the window to be still, then presses button 1 at a window point, holds it for
    // the seconds and releases it (a long press).
    bool pressAndHold(const XWindowFound& window, int x, int y, double seconds);
    // Press, move in steps (30 ms apart), release: one mouse drag in window coordinates (after
    // waiting for the window to be still); holdFirst seconds between the press and the first
    // step (a long press that drags).
    bool drag(const XWindowFound& window, int x0, int y0, int x1, int y1, int steps = 32, double holdFirst = 0);
    // Drops the files on the window at (x, y), window coordinates, as a file manager does (the
    // desktop's drag-and-drop protocol, offering them as a URI list); true once the window has
    // accepted the drop and said it finished with it.
    bool dropFiles(const XWindowFound& window, int x, int y, const std::vector<std::string>& paths, double seconds = 10);

private:
    std::vector<std::string> environment() const;
    // Whether the app's window says its interface is animating (the window's
    // _OSTREL_ANIMATING property).
    bool animating(const XWindowFound& window);
    void keepShot(const std::optional<XCapture>& c, const std::string& what);
    int shots_ = 0;
    std::string skip_, display_;
    pid_t server_ = -1;
    void* dpy_ = nullptr;
    TempHome home_;
    std::vector<std::string> extra_;
};

}  // namespace testsupport
