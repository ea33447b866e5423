// The app's canvas under a virtual X server: the mouse, driven by xdotool, draws a stroke
// that shows in a capture of the window.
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

pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

int runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    pid_t pid = start(argv, env);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Xvfb {
    pid_t pid = -1;
    std::string display;
    Xvfb() {
        for (int n = 150 + int(getpid() % 50); n < 450; ++n) {
            if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0 ||
                access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0)
                continue;
            display = ":" + std::to_string(n);
            pid = start({"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {});
            return;
        }
    }
    ~Xvfb() {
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
            a.height == height)
            f = Found{children[i], a.x, a.y, a.width, a.height};
    }
    if (children) XFree(children);
    return f;
}

// Dark pixels on the row y of the window between x0 and x1.
int darkPixels(Display* dpy, const Found& f, int y, int x0, int x1) {
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), f.x, f.y, unsigned(f.width), unsigned(f.height), AllPlanes,
                            ZPixmap);
    if (!img) return -1;
    int dark = 0;
    for (int x = x0; x < x1; ++x) {
        const unsigned long px = XGetPixel(img, x, y);
        const int r = int((px >> 16) & 0xFF), g = int((px >> 8) & 0xFF), b = int(px & 0xFF);
        dark += r + g + b < 3 * 100;
    }
    XDestroyImage(img);
    return dark;
}

}  // namespace

TEST(AppCanvas, TheMouseDrawsAVisibleStrokeUnderXvfb) {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    Xvfb screen;
    ASSERT_FALSE(screen.display.empty());
    Display* dpy = nullptr;
    for (int i = 0; i < 100 && !dpy; ++i) {
        dpy = XOpenDisplay(screen.display.c_str());
        if (!dpy) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(dpy) << "cannot open " << screen.display;
    char home[] = "/tmp/ostrel-canvas-window-XXXXXX";
    ASSERT_TRUE(mkdtemp(home));
    const std::vector<std::string> env = {"DISPLAY=" + screen.display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                          std::string("OSTREL_HOME=") + home,
                                          std::string("OSTREL_RESOURCES=") + OSTREL_SOURCE_DIR "/resources"};
    pid_t app = start({OSTREL_APP_BINARY, "--profile", "phone", "--quit-after", "90"}, env);
    ASSERT_GT(app, 0);

    // The phone profile: 375 x 812 points, one window pixel a point.
    Found f;
    for (int i = 0; i < 150 && !f.window; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        f = findWindow(dpy, 375, 812);
    }
    ASSERT_TRUE(f.window) << "no window of 375 x 812";
    const int y = 400;
    // The canvas shows blank paper once it has drawn.
    int before = -1;
    for (int i = 0; i < 100 && before != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        before = darkPixels(dpy, f, y, 60, 320);
    }
    ASSERT_EQ(before, 0) << "the canvas is blank before the stroke";

    // Press, drag across in small steps, release: one finger from left to right.
    auto xdo = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return runToEnd(args, env);
    };
    ASSERT_EQ(xdo({"mousemove", std::to_string(f.x + 60), std::to_string(f.y + y)}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(xdo({"mousedown", "1"}), 0);
    for (int x = 64; x <= 320; x += 8) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        xdo({"mousemove", std::to_string(f.x + x), std::to_string(f.y + y)});
    }
    ASSERT_EQ(xdo({"mouseup", "1"}), 0);

    int dark = 0;
    for (int i = 0; i < 100 && dark < 150; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        dark = darkPixels(dpy, f, y, 60, 320);
    }
    EXPECT_GE(dark, 150) << "dark pixels along the stroke";
    EXPECT_EQ(darkPixels(dpy, f, y - 100, 60, 320), 0) << "nothing painted away from it";
    XCloseDisplay(dpy);
    kill(app, SIGTERM);
    int status = 0;
    waitpid(app, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the app quits cleanly";
    std::string rm = std::string("rm -rf ") + home;
    EXPECT_EQ(std::system(rm.c_str()), 0);
}
