// The app's window under a virtual X server: it opens at the phone profile's size and shows
// the test pattern's colour bars.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdoutFd = -1) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    if (stdoutFd >= 0) dup2(stdoutFd, 1);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

bool exists(const char* path) { return access(path, X_OK) == 0; }

// Starts Xvfb on the first display number without a lock file.
struct VirtualScreen {
    pid_t pid = -1;
    std::string display;
    VirtualScreen() {
        for (int n = 90 + int(getpid() % 50); n < 400; ++n) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0) continue;
            display = ":" + std::to_string(n);
            pid = spawn({"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {});
            return;
        }
    }
    ~VirtualScreen() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

struct Found {
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

Found findWindow(Display* dpy, int width, int height) {
    Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
    unsigned n = 0;
    Found f;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return f;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && a.width == width &&
            a.height == height) {
            f = Found{children[i], a.x, a.y, a.width, a.height};
            break;
        }
    }
    if (children) XFree(children);
    return f;
}

}  // namespace

TEST(AppWindow, ShowsTheTestPatternUnderXvfb) {
    if (!exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    VirtualScreen screen;
    ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
    Display* dpy = nullptr;
    for (int i = 0; i < 300 && !dpy; ++i) {  // generous: CI machines can be busy
        dpy = XOpenDisplay(screen.display.c_str());
        if (!dpy) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int xstatus = 0;
    ASSERT_TRUE(dpy) << "cannot open " << screen.display << "; Xvfb "
                     << (waitpid(screen.pid, &xstatus, WNOHANG) == 0 ? "runs" : "has exited");
    // The server accepts clients now: start the app on it.
    pid_t app = spawn({OSTREL_APP_BINARY, "--profile", "phone", "--test-pattern", "--quit-after", "90"},
                      {"DISPLAY=" + screen.display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
    ASSERT_GT(app, 0);

    // The phone profile is 375 x 812 points, one window pixel a point.
    const unsigned bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
    bool matched = false;
    std::vector<unsigned> seen;
    for (int attempt = 0; attempt < 600 && !matched; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Found f = findWindow(dpy, 375, 812);
        if (!f.window) continue;
        XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), f.x, f.y, unsigned(f.width), unsigned(f.height), AllPlanes,
                                ZPixmap);
        if (!img) continue;
        seen.clear();
        matched = true;
        for (int i = 0; i < 8; ++i) {
            unsigned long px = XGetPixel(img, int((i + 0.5) * f.width / 8), f.height / 3);
            seen.push_back(unsigned(px & 0xFFFFFF));
            if ((px & 0xFFFFFF) != bars[i]) matched = false;
        }
        XDestroyImage(img);
    }
    XCloseDisplay(dpy);
    EXPECT_TRUE(matched) << "bar colours seen: " << ::testing::PrintToString(seen);
    // SDL turns SIGTERM into a quit event: the app terminates through its normal path.
    kill(app, SIGTERM);
    int status = 0;
    waitpid(app, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the app quits cleanly";
}
