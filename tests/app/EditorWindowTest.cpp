// The app in its real window under a virtual X server: it comes up in the editor, the mouse
// paints, quitting saves and a restart shows the same drawing; a second ostrel hands its
// picture to the running one, which keeps the previous drawing; after a resize and after
// turning the device a circle drawn with the mouse is a circle under the cursor.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>

#include "platform/gfx/Image.h"
#include "tests/support/XvfbHarness.h"

namespace {

namespace fs = std::filesystem;
using testsupport::XCapture;
using testsupport::XvfbSession;
using testsupport::XWindowFound;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool dark(unsigned px) { return int((px >> 16) & 0xFF) + int((px >> 8) & 0xFF) + int(px & 0xFF) < 300; }

// Any dark pixel within r of (x, y).
bool darkNear(const XCapture& c, int x, int y, int r) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            int px = x + dx, py = y + dy;
            if (px >= 0 && py >= 0 && px < c.width && py < c.height && dark(c.at(px, py))) return true;
        }
    return false;
}

// Waits until row y of the window holds exactly `want` dark pixels between x0 and x1, or at
// least `want` when atLeast; answers the last count.
int waitForRow(XvfbSession& x, const XWindowFound& w, int y, int x0, int x1, int want, bool atLeast) {
    int n = -1;
    for (int i = 0; i < 150; ++i) {
        if (auto shot = x.capture(w)) n = shot->darkOnRow(y, x0, x1);
        if (atLeast ? n >= want : n == want) break;
        sleepMs(100);
    }
    return n;
}

// A circle with the mouse around (cx, cy) in window coordinates.
void drawCircle(XvfbSession& x, const XWindowFound& w, int cx, int cy, int r) {
    auto at = [&](double a) {
        return std::vector<std::string>{"mousemove", std::to_string(w.x + cx + int(std::lround(r * std::cos(a)))),
                                        std::to_string(w.y + cy + int(std::lround(r * std::sin(a))))};
    };
    // Once round and an eighth more at both ends: however the first moves are taken while the
    // touch becomes a stroke, the ring closes.
    const double start = -std::numbers::pi / 4;
    x.xdotool(at(start));
    sleepMs(150);
    x.xdotool({"mousedown", "1"});
    for (int i = 1; i <= 60; ++i) {
        sleepMs(20);
        x.xdotool(at(start + 2.5 * std::numbers::pi * i / 60));
    }
    x.xdotool({"mouseup", "1"});
}

// The ring is where the mouse went: dark at the radius in eight directions, white well inside
// and well outside it (a stretched or shifted picture fails one of them).
void expectCircleAt(XvfbSession& x, const XWindowFound& w, int cx, int cy, int r) {
    auto onRing = [&](const XCapture& c, int k) {
        const double a = std::numbers::pi * k / 4;
        return darkNear(c, cx + int(std::lround(r * std::cos(a))), cy + int(std::lround(r * std::sin(a))), 4);
    };
    std::optional<XCapture> shot;
    bool ring = false;
    for (int i = 0; i < 60 && !ring; ++i) {
        sleepMs(100);
        shot = x.capture(w);
        ring = shot.has_value();
        for (int k = 0; k < 8 && ring; ++k) ring = onRing(*shot, k);
    }
    ASSERT_TRUE(shot);
    for (int k = 0; k < 8; ++k) {
        const double a = std::numbers::pi * k / 4;
        const int px = cx + int(std::lround(r * std::cos(a))), py = cy + int(std::lround(r * std::sin(a)));
        EXPECT_TRUE(darkNear(*shot, px, py, 4)) << "no ring at " << k * 45 << " degrees";
        const int ix = cx + int(std::lround(0.75 * r * std::cos(a))), iy = cy + int(std::lround(0.75 * r * std::sin(a)));
        const int ox = cx + int(std::lround(1.25 * r * std::cos(a))), oy = cy + int(std::lround(1.25 * r * std::sin(a)));
        EXPECT_FALSE(darkNear(*shot, ix, iy, 2)) << "paint inside the ring at " << k * 45 << " degrees";
        EXPECT_FALSE(darkNear(*shot, ox, oy, 2)) << "paint outside the ring at " << k * 45 << " degrees";
    }
}

TEST(EditorWindow, AStrokeIsSavedAtQuitAndShownAgainAfterARestart) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    const int y = 400;
    {
        auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
        ASSERT_TRUE(app);
        auto f = x.waitForWindow(375, 812);  // the phone profile, one window pixel a point
        ASSERT_TRUE(f);
        // The launch cover slides away and shows the blank paper.
        ASSERT_EQ(waitForRow(x, *f, y, 60, 320, 0, false), 0) << "the canvas is blank before the stroke";
        ASSERT_TRUE(x.drag(*f, 60, y, 320, y));
        EXPECT_GE(waitForRow(x, *f, y, 60, 320, 150, true), 150) << "dark pixels along the stroke";
        auto shot = x.capture(*f);
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->darkOnRow(y - 100, 60, 320), 0) << "nothing painted away from it";
        EXPECT_EQ(app->quit(), 0) << "the app quits cleanly";
    }
    // The quit saved the drawing; the next run reopens it.
    auto again = x.startApp({"--profile", "phone", "--quit-after", "90"});
    ASSERT_TRUE(again);
    auto f = x.waitForWindow(375, 812);
    ASSERT_TRUE(f);
    EXPECT_GE(waitForRow(x, *f, y, 60, 320, 150, true), 150) << "the stroke is back after the restart";
    EXPECT_EQ(again->quit(), 0);
}

TEST(EditorWindow, ASecondOstrelHandsItsPictureOverAndThePreviousDrawingIsKept) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(375, 812);
    ASSERT_TRUE(f);
    const int y = 400;
    ASSERT_EQ(waitForRow(x, *f, y, 60, 320, 0, false), 0);
    ASSERT_TRUE(x.drag(*f, 60, y, 320, y));
    ASSERT_GE(waitForRow(x, *f, y, 60, 320, 150, true), 150);
    // A black picture as wide as the screen: once open, the whole row is dark.
    gfx::PixelBuffer pixels = gfx::PixelBuffer::make(300, 200);
    for (size_t i = 3; i < pixels.bytes.size(); i += 4) pixels.bytes[i] = 255;
    const fs::path picture = x.home().root() / "black.png";
    auto png = gfx::Image::make(pixels)->pngData();
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    EXPECT_EQ(x.runApp({"--profile", "phone", picture.string()}), 0) << "the second ostrel hands over and ends";
    EXPECT_GE(waitForRow(x, *f, 406, 20, 355, 330, true), 330) << "the picture is open in the running app";
    // The drawing left behind is in the library.
    bool saved = false;
    for (const auto& e : fs::directory_iterator(x.home().documents()))
        saved |= e.path().extension() == ".oxl" && fs::exists(e.path() / "Layer~1.png");
    EXPECT_TRUE(saved);
    EXPECT_EQ(app->quit(), 0);
}

TEST(EditorWindow, CirclesLandUnderTheCursorAfterAResizeAndAfterATurn) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    auto app = x.startApp({"--profile", "tablet", "--quit-after", "120"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(1024, 768);  // the tablet held in landscape
    ASSERT_TRUE(f);
    ASSERT_EQ(waitForRow(x, *f, 384, 100, 900, 0, false), 0);
    sleepMs(1500);  // the launch sequence has finished: the interface may turn
    // The user makes the window smaller: the screen follows it.
    ASSERT_EQ(x.xdotool({"windowsize", std::to_string(f->window), "900", "640"}), 0);
    auto resized = x.waitForWindow(900, 640);
    ASSERT_TRUE(resized);
    sleepMs(800);
    drawCircle(x, *resized, 450, 320, 100);
    expectCircleAt(x, *resized, 450, 320, 100);
    // F5 turns the device: the window takes the portrait shape.
    x.xdotool({"windowfocus", "--sync", std::to_string(resized->window)});
    sleepMs(200);
    ASSERT_EQ(x.xdotool({"key", "F5"}), 0);
    auto turned = x.waitForWindow(640, 900);
    ASSERT_TRUE(turned) << "the window did not turn";
    sleepMs(1000);
    drawCircle(x, *turned, 320, 200, 60);
    expectCircleAt(x, *turned, 320, 200, 60);
    EXPECT_EQ(app->quit(), 0);
}

// One coarse mouse step: pressed at x = 100, moved straight to x = 300, released there. The
// ink begins and ends within a dab of where the button went down and up.
TEST(EditorWindow, ACoarseMouseStrokeInksFromPressToRelease) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(375, 812);
    ASSERT_TRUE(f) << "no window of 375 x 812";
    const int y = 400;
    ASSERT_EQ(waitForRow(x, *f, y, 40, 360, 0, false), 0) << "the canvas is blank before the stroke";

    ASSERT_TRUE(x.drag(*f, 100, y, 300, y, 1));
    int first = -1, last = -1;
    for (int i = 0; i < 100 && last < 300; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto shot = x.capture(*f);
        if (!shot) continue;
        first = last = -1;
        for (int px = 40; px < 360; ++px)
            if (shot->darkOnRow(y, px, px + 1)) {
                if (first < 0) first = px;
                last = px;
            }
    }
    const int reach = 8;  // the pen's widest dab is 6 points across, plus the window's rounding
    EXPECT_GE(first, 100 - reach) << "ink starts where the button went down";
    EXPECT_LE(first, 100 + 2);
    EXPECT_GE(last, 300 - 2) << "and ends where it came up";
    EXPECT_LE(last, 300 + reach);
    EXPECT_EQ(app->quit(), 0);
}

}  // namespace
