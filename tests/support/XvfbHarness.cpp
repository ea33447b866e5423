#include "tests/support/XvfbHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "platform/core/UserDefaults.h"

#ifndef OSTREL_SOURCE_DIR
#error "OSTREL_SOURCE_DIR must name the source tree"
#endif

namespace testsupport {

namespace {
constexpr const char* kTutorialSeenKey = "OstrelViewController.Tutorial";
constexpr const char* kBasicOnboardingCountKey = "OstrelOnboardingView-Basic";
}  // namespace

namespace {

// Starts a program with extra environment entries; its output goes to /dev/null unless
// stdoutFd is given.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdoutFd = -1,
            int stderrFd = -1) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    int devnull = open("/dev/null", O_WRONLY);
    dup2(stdoutFd >= 0 ? stdoutFd : devnull, 1);
    dup2(stderrFd >= 0 ? stderrFd : devnull, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

int waitExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

double patience() {
    double load = 0;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    if (getloadavg(&load, 1) != 1 || cores <= 0) return 1;
    return std::clamp(load / double(cores), 1.0, 6.0);
}

namespace {
// The moment a wait of the seconds (stretched by the patience) runs out.
std::chrono::steady_clock::time_point deadline(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds * patience()));
}
}  // namespace

int XCapture::darkOnRow(int y, int x0, int x1) const {
    int dark = 0;
    for (int x = x0; x < x1; ++x) {
        const unsigned px = at(x, y);
        dark += int((px >> 16) & 0xFF) + int((px >> 8) & 0xFF) + int(px & 0xFF) < 300;
    }
    return dark;
}

void XCapture::keepIn(const char* variable, const std::string& name) const {
    const char* dir = std::getenv(variable);
    if (!dir || !*dir) return;
    std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (unsigned px : pixels) out << char((px >> 16) & 0xFF) << char((px >> 8) & 0xFF) << char(px & 0xFF);
}

bool nearColor(unsigned a, unsigned b, int tolerance) {
    for (int s : {16, 8, 0})
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance) return false;
    return true;
}

XApp::~XApp() {
    if (pid_ > 0) quit();
}

int XApp::quit() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    const int code = waitExit(pid_);
    pid_ = -1;
    return code;
}

XvfbSession::XvfbSession() {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0) {
        skip_ = "Xvfb or xdotool is not installed";
        return;
    }
    // Xvfb picks a free display number and writes it to the pipe once it accepts clients.
    int fds[2];
    if (pipe(fds) != 0) {
        skip_ = "no pipe for Xvfb";
        return;
    }
    server_ = fork();
    if (server_ == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1600x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // CI machines can be busy
    while (std::chrono::steady_clock::now() < end) {
        if (poll(&p, 1, 200) <= 0) continue;
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        skip_ = "Xvfb did not start";
        return;
    }
    display_ = ":" + number;
    for (int i = 0; i < 100 && !dpy_; ++i) {
        dpy_ = XOpenDisplay(display_.c_str());
        if (!dpy_) sleepMs(100);
    }
    if (!dpy_) skip_ = "cannot open " + display_;
    // A window can go between listing the windows and asking for its attributes (the app's
    // short-lived windows at start); Xlib's default handler would end the test process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // The app starts as after its first run: the tutorial and the first onboarding pages have
    // been seen, so a test's mouse reaches the editor at once. The tests of those screens
    // forget them (forgetFirstRun, forgetOnboarding).
    core::UserDefaults defaults(home_.config() / "ostrel.plist");
    defaults.setBool(kTutorialSeenKey, true);
    defaults.setInteger(kBasicOnboardingCountKey, 3);
    defaults.synchronize();
}

void XvfbSession::forgetFirstRun() {
    core::UserDefaults defaults(home_.config() / "ostrel.plist");
    defaults.setBool(kTutorialSeenKey, false);
    defaults.removeObjectForKey(kBasicOnboardingCountKey);
    defaults.synchronize();
}

void XvfbSession::forgetOnboarding() {
    core::UserDefaults defaults(home_.config() / "ostrel.plist");
    defaults.removeObjectForKey(kBasicOnboardingCountKey);
    defaults.synchronize();
}

XvfbSession::~XvfbSession() {
    if (dpy_) XCloseDisplay(static_cast<Display*>(dpy_));
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
}

std::vector<std::string> XvfbSession::environment() const {
    std::vector<std::string> env = {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                    "OSTREL_HOME=" + home_.home().string(),
                                    std::string("OSTREL_RESOURCES=") + OSTREL_SOURCE_DIR "/resources"};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    env.insert(env.end(), extra_.begin(), extra_.end());
    return env;
}

std::unique_ptr<XApp> XvfbSession::startApp(const std::vector<std::string>& args) {
    if (!skip_.empty()) return nullptr;
    std::vector<std::string> argv = {OSTREL_APP_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    // The app's own time limit (a guard against a test that hangs) stretches with the waits.
    for (size_t i = 1; i + 1 < argv.size(); ++i)
        if (argv[i] == "--quit-after") argv[i + 1] = std::to_string(int(std::ceil(std::atof(argv[i + 1].c_str()) * patience())));
    // With OSTREL_XVFB_APP_LOG naming a folder, the app's output goes to a file there, named by
    // the test (for a look at a failure).
    int log = -1;
    if (const char* dir = std::getenv("OSTREL_XVFB_APP_LOG"); dir && *dir) {
        std::string test = "window";
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
            test = std::string(info->test_suite_name()) + "." + info->name();
        const std::string path = std::string(dir) + "/" + test + "-" + std::to_string(::getpid()) + ".log";
        log = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    const pid_t pid = spawn(argv, environment(), log, log);
    if (log >= 0) close(log);
    return pid > 0 ? std::make_unique<XApp>(pid) : nullptr;
}

std::optional<XWindowFound> XvfbSession::waitForWindow(int width, int height, double seconds) {
    if (!dpy_) return std::nullopt;
    auto* dpy = static_cast<Display*>(dpy_);
    const auto end = deadline(seconds);
    while (std::chrono::steady_clock::now() < end) {
        Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
        unsigned n = 0;
        std::optional<XWindowFound> found;
        if (XQueryTree(dpy, root, &root, &parent, &children, &n)) {
            for (unsigned i = 0; i < n && !found; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && a.width == width &&
                    a.height == height)
                    found = XWindowFound{children[i], a.x, a.y, a.width, a.height};
            }
            if (children) XFree(children);
        }
        if (found) return found;
        sleepMs(100);
    }
    return std::nullopt;
}

std::optional<XCapture> XvfbSession::capture(const XWindowFound& w) {
    if (!dpy_) return std::nullopt;
    auto* dpy = static_cast<Display*>(dpy_);
    // A window that moved or grew past the screen's edge is an error of the request, not of
    // the test process (Xlib's default handler would exit).
    XSync(dpy, False);
    auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), w.x, w.y, unsigned(w.width), unsigned(w.height), AllPlanes,
                            ZPixmap);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    if (!img) return std::nullopt;
    XCapture c;
    c.width = w.width;
    c.height = w.height;
    c.pixels.resize(size_t(w.width) * size_t(w.height));
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) c.pixels[size_t(y) * size_t(w.width) + size_t(x)] = unsigned(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return c;
}

int XvfbSession::runApp(const std::vector<std::string>& args, double seconds) {
    std::vector<std::string> argv = {OSTREL_APP_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = spawn(argv, environment());
    if (pid <= 0) return -1;
    for (int waited = 0; waited < int(seconds * patience() * 1000); waited += 50) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        sleepMs(50);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

int XvfbSession::xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return waitExit(spawn(argv, environment()));
}

bool XvfbSession::animating(const XWindowFound& w) {
    if (!dpy_) return false;
    auto* dpy = static_cast<Display*>(dpy_);
    const Atom name = XInternAtom(dpy, "_OSTREL_ANIMATING", True);
    if (name == None) return false;  // no window has said anything yet
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XSync(dpy, False);
    auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const int status =
        XGetWindowProperty(dpy, w.window, name, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    const bool on = status == Success && data && format == 32 && count == 1 && *reinterpret_cast<unsigned long*>(data) != 0;
    if (data) XFree(data);
    return on;
}

std::optional<XCapture> XvfbSession::waitStill(const XWindowFound& w, double seconds) {
    // Not stretched: a screen that never stops moving (a blinking caret, a looping animation)
    // would make every click wait that long.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                            std::chrono::duration<double>(seconds));
    std::optional<XCapture> last = capture(w);
    while (std::chrono::steady_clock::now() < end) {
        sleepMs(150);
        auto next = capture(w);
        // Two equal captures and the app's word that nothing animates: under load frames come
        // late, and an animation can look still between two of them.
        const bool same = next && last && next->pixels == last->pixels && !animating(w);
        last = std::move(next);
        if (same) break;
    }
    return last;
}

// With OSTREL_XVFB_SHOTS naming a folder, the capture each click was aimed at and the last
// capture of each wait that ran out are kept there as PPM files, numbered in order, for a look
// at a failure.
void XvfbSession::keepShot(const std::optional<XCapture>& c, const std::string& what) {
    const char* dir = std::getenv("OSTREL_XVFB_SHOTS");
    if (!dir || !*dir || !c) return;
    // Named by the test that took it, for a look at a parallel run's failure.
    std::string test = "window";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        test = std::string(info->test_suite_name()) + "." + info->name();
    char number[32];
    std::snprintf(number, sizeof number, "-%d-%03d-", int(::getpid()), ++shots_);
    std::FILE* out = std::fopen((std::string(dir) + "/" + test + number + what + ".ppm").c_str(), "wb");
    if (!out) return;
    std::fprintf(out, "P6\n%d %d\n255\n", c->width, c->height);
    for (unsigned px : c->pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(px >> 16), static_cast<unsigned char>(px >> 8),
                                      static_cast<unsigned char>(px)};
        std::fwrite(rgb, 1, 3, out);
    }
    std::fclose(out);
}

std::optional<XCapture> XvfbSession::waitFor(const XWindowFound& w, const std::function<bool(const XCapture&)>& ok,
                                             double seconds) {
    const auto end = deadline(seconds);
    for (;;) {
        if (auto shot = capture(w); shot && ok(*shot)) {
            // The window settles, and what it settles on must pass too: a frame in passing (a
            // button pressed, a view on its way) may show what the end state shows.
            auto settled = waitStill(w);
            if (settled && ok(*settled)) return settled;
        }
        if (std::chrono::steady_clock::now() >= end) {
            keepShot(capture(w), "timeout");
            return std::nullopt;
        }
        sleepMs(100);
    }
}

std::optional<XCapture> XvfbSession::waitForFrame(const XWindowFound& w, const std::function<bool(const XCapture&)>& ok,
                                                  double seconds) {
    const auto end = deadline(seconds);
    for (;;) {
        if (auto shot = capture(w); shot && ok(*shot)) return shot;
        if (std::chrono::steady_clock::now() >= end) {
            keepShot(capture(w), "timeout");
            return std::nullopt;
        }
        sleepMs(50);
    }
}

namespace {
std::string coordinate(int v) { return std::to_string(v); }
std::string secondsText(int ms) { return std::to_string(ms / 1000.0); }
}  // namespace

// The mouse's steps go to one xdotool run: spawning a program for each step can take longer
// than the step itself on a busy machine, and would stretch a click into a long press.
bool XvfbSession::click(const XWindowFound& w, int x, int y) {
    keepShot(waitStill(w), "click");
    return xdotool({"mousemove", coordinate(w.x + x), coordinate(w.y + y), "sleep", "0.1", "mousedown", "1", "sleep",
                    "0.08", "mouseup", "1"}) == 0;
}

bool XvfbSession::pressAndHold(const XWindowFound& w, int x, int y, double seconds) {
    keepShot(waitStill(w), "press");
    return xdotool({"mousemove", coordinate(w.x + x), coordinate(w.y + y), "sleep", "0.15", "mousedown", "1", "sleep",
                    std::to_string(seconds), "mouseup", "1"}) == 0;
}

bool XvfbSession::drag(const XWindowFound& w, int x0, int y0, int x1, int y1, int steps, double holdFirst) {
    keepShot(waitStill(w), "drag");
    std::vector<std::string> args = {"mousemove", coordinate(w.x + x0), coordinate(w.y + y0), "sleep", "0.2",
                                     "mousedown", "1"};
    if (holdFirst > 0) args.insert(args.end(), {"sleep", std::to_string(holdFirst)});
    for (int i = 1; i <= steps; ++i)
        args.insert(args.end(), {"sleep", secondsText(30), "mousemove", coordinate(w.x + x0 + (x1 - x0) * i / steps),
                                 coordinate(w.y + y0 + (y1 - y0) * i / steps)});
    args.insert(args.end(), {"mouseup", "1"});
    return xdotool(args) == 0;
}

}  // namespace testsupport

namespace testsupport {

bool XvfbSession::dropFiles(const XWindowFound& w, int x, int y, const std::vector<std::string>& paths, double seconds) {
    if (!dpy_) return false;
    auto* dpy = static_cast<Display*>(dpy_);
    auto atom = [&](const char* name) { return XInternAtom(dpy, name, False); };
    const Atom aware = atom("XdndAware"), selection = atom("XdndSelection"), enter = atom("XdndEnter"),
               position = atom("XdndPosition"), status = atom("XdndStatus"), drop = atom("XdndDrop"),
               finished = atom("XdndFinished"), copy = atom("XdndActionCopy"), uriList = atom("text/uri-list");
    // The window that speaks the protocol: the found one or a window inside it.
    Window target = 0;
    std::vector<Window> todo{Window(w.window)};
    while (!todo.empty() && !target) {
        const Window candidate = todo.back();
        todo.pop_back();
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, candidate, aware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            type != None)
            target = candidate;
        if (data) XFree(data);
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        if (!target && XQueryTree(dpy, candidate, &root, &parent, &children, &n))
            for (unsigned i = 0; i < n; ++i) todo.push_back(children[i]);
        if (children) XFree(children);
    }
    if (!target) return false;
    std::string list;
    for (const auto& p : paths) list += "file://" + p + "\r\n";

    const Window source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy, selection, source, CurrentTime);
    auto send = [&](Atom type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = dpy;
        e.xclient.window = target;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(source);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(dpy, target, False, NoEventMask, &e);
        XFlush(dpy);
    };
    send(enter, 5L << 24, long(uriList), 0, 0);
    send(position, 0, long(w.x + x) << 16 | long(w.y + y), CurrentTime, long(copy));
    bool accepted = false, dropped = false, done = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done && std::chrono::steady_clock::now() < end) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == ClientMessage && e.xclient.message_type == status) {
                accepted = (e.xclient.data.l[1] & 1) != 0;
            } else if (e.type == ClientMessage && e.xclient.message_type == finished) {
                done = true;
            } else if (e.type == SelectionRequest && e.xselectionrequest.selection == selection) {
                // The window asks for the files.
                const XSelectionRequestEvent& r = e.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.display = dpy;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.time = r.time;
                reply.xselection.property = None;
                if (r.target == uriList) {
                    XChangeProperty(dpy, r.requestor, r.property, uriList, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
                    reply.xselection.property = r.property;
                }
                XSendEvent(dpy, r.requestor, False, NoEventMask, &reply);
                XFlush(dpy);
            }
        }
        if (accepted && !dropped) {
            dropped = true;
            send(drop, 0, CurrentTime, 0, 0);
        }
        sleepMs(20);
    }
    XDestroyWindow(dpy, source);
    XFlush(dpy);
    return accepted && done;
}

}  // namespace testsupport
