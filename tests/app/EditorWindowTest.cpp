// The app in its real window under a virtual X server: it comes up in the editor, the mouse
// paints, quitting saves and a restart shows the same drawing; a second ostrel hands its
// picture to the running one, which keeps the previous drawing; after a resize and after
// turning the device a circle drawn with the mouse is a circle under the cursor; a picture
// dropped from the desktop is placed in the open drawing.
#include <gtest/gtest.h>

#include <algorithm>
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

// Waits until row y of the window holds exactly `want` dark pixels between x0 and x1, or at
// least `want` when atLeast, and the window is still; answers the count in the settled
// capture (-1 when no capture held it in time).
int waitForRow(XvfbSession& x, const XWindowFound& w, int y, int x0, int x1, int want, bool atLeast) {
    auto shot = x.waitFor(w, [&](const XCapture& s) {
        const int n = s.darkOnRow(y, x0, x1);
        return atLeast ? n >= want : n == want;
    });
    return shot ? shot->darkOnRow(y, x0, x1) : -1;
}

// An opaque black picture of the size, written as PNG; answers its path.
fs::path writeBlackPicture(const fs::path& path, int width, int height) {
    gfx::PixelBuffer pixels = gfx::PixelBuffer::make(width, height);
    for (size_t i = 3; i < pixels.bytes.size(); i += 4) pixels.bytes[i] = 255;
    auto png = gfx::Image::make(pixels)->pngData();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return path;
}

// A circle with the mouse around (cx, cy) in window coordinates, in one xdotool run (a
// program started for each step would space the steps by a busy machine's start-up times).
void drawCircle(XvfbSession& x, const XWindowFound& w, int cx, int cy, int r) {
    auto at = [&](double a) {
        return std::vector<std::string>{"mousemove", std::to_string(w.x + cx + int(std::lround(r * std::cos(a)))),
                                        std::to_string(w.y + cy + int(std::lround(r * std::sin(a))))};
    };
    // Once round and an eighth more at both ends: however the first moves are taken while the
    // touch becomes a stroke, the ring closes.
    const double start = -std::numbers::pi / 4;
    x.waitStill(w);  // a view that is still animating takes no touches
    std::vector<std::string> steps = at(start);
    steps.insert(steps.end(), {"sleep", "0.15", "mousedown", "1"});
    for (int i = 1; i <= 60; ++i) {
        steps.insert(steps.end(), {"sleep", "0.02"});
        const auto move = at(start + 2.5 * std::numbers::pi * i / 60);
        steps.insert(steps.end(), move.begin(), move.end());
    }
    steps.insert(steps.end(), {"mouseup", "1"});
    x.xdotool(steps);
}

// The paint within 1.5 r of (cx, cy): the centre, width, height and half-side of its box.
struct Ring {
    size_t pixels = 0;
    double x = 0, y = 0, radius = 0, width = 0, height = 0;
};
Ring ringAround(const XCapture& c, int cx, int cy, int r) {
    Ring ring;
    int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
    const int reach = r * 3 / 2;
    for (int y = std::max(0, cy - reach); y < std::min(c.height, cy + reach); ++y)
        for (int x = std::max(0, cx - reach); x < std::min(c.width, cx + reach); ++x) {
            if (!dark(c.at(x, y))) continue;
            ++ring.pixels;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    if (!ring.pixels) return ring;
    // The box's centre, not the pixels' mean: the app gets more mouse positions where the
    // mouse went slowly, which would pull a mean that way.
    ring.x = (x0 + x1) / 2.0;
    ring.y = (y0 + y1) / 2.0;
    ring.width = x1 - x0 + 1;
    ring.height = y1 - y0 + 1;
    ring.radius = (ring.width + ring.height) / 4;
    return ring;
}

// The ring is where the mouse went: centred on the cursor's centre, as wide as high, at the
// radius. A stretched or shifted picture moves its centre or changes its shape. (A busy
// machine may give the app fewer mouse positions, joined by straight lines: the tolerances
// take that.)
void expectCircleAt(XvfbSession& x, const XWindowFound& w, int cx, int cy, int r) {
    auto good = [&](const Ring& g) {
        return g.pixels > size_t(3 * r) && std::fabs(g.x - cx) <= 6 && std::fabs(g.y - cy) <= 6 &&
               std::fabs(g.radius - r) <= 0.15 * r && std::fabs(g.width - g.height) <= 0.1 * r;
    };
    Ring ring;
    if (auto shot = x.waitFor(w, [&](const XCapture& s) { return good(ringAround(s, cx, cy, r)); }, 6))
        ring = ringAround(*shot, cx, cy, r);
    else if (auto last = x.capture(w))
        ring = ringAround(*last, cx, cy, r);
    EXPECT_TRUE(good(ring)) << "painted " << ring.pixels << " pixels centred at " << ring.x << "," << ring.y
                            << " (the cursor's centre " << cx << "," << cy << "), " << ring.width << " x " << ring.height
                            << ", radius " << ring.radius << " for " << r;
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
        // The stroke's end state whole: dark pixels along it and nothing painted away from it.
        auto shot = x.waitFor(*f, [&](const XCapture& s) { return s.darkOnRow(y, 60, 320) >= 150 && s.darkOnRow(y - 100, 60, 320) == 0; });
        if (!shot) shot = x.capture(*f);
        ASSERT_TRUE(shot);
        EXPECT_GE(shot->darkOnRow(y, 60, 320), 150) << "dark pixels along the stroke";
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
    const fs::path picture = writeBlackPicture(x.home().root() / "black.png", 300, 200);
    EXPECT_EQ(x.runApp({"--profile", "phone", picture.string()}), 0) << "the second ostrel hands over and ends";
    EXPECT_GE(waitForRow(x, *f, 406, 20, 355, 330, true), 330) << "the picture is open in the running app";
    // The drawing left behind is in the library.
    bool saved = false;
    for (const auto& e : fs::directory_iterator(x.home().documents()))
        saved |= e.path().extension() == ".oxl" && fs::exists(e.path() / "Layer~1.png");
    EXPECT_TRUE(saved);
    EXPECT_EQ(app->quit(), 0);
}

TEST(EditorWindow, APictureDroppedOnTheWindowIsPlacedInTheOpenDrawing) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(375, 812);
    ASSERT_TRUE(f);
    const int y = 250;
    ASSERT_EQ(waitForRow(x, *f, y, 60, 320, 0, false), 0);
    ASSERT_TRUE(x.drag(*f, 60, y, 320, y));
    ASSERT_GE(waitForRow(x, *f, y, 60, 320, 150, true), 150);
    // A black picture dropped from the desktop: it comes into the open drawing, over its middle.
    const fs::path picture = writeBlackPicture(x.home().root() / "dropped.png", 200, 120);
    ASSERT_EQ(waitForRow(x, *f, 406, 60, 320, 0, false), 0);
    ASSERT_TRUE(x.dropFiles(*f, 187, 406, {picture.string()})) << "the window takes the drop";
    // Placed to fill the canvas's width: 225 points tall around the middle.
    auto placed = x.waitFor(*f, [&](const XCapture& s) {
        int column = 0;
        for (int r = 280; r < 540; ++r) column += dark(s.at(187, r));
        return column >= 200 && s.darkOnRow(406, 0, 375) >= 360 && s.darkOnRow(y, 60, 320) >= 150;
    });
    if (!placed) placed = x.capture(*f);
    ASSERT_TRUE(placed);
    int column = 0;
    for (int r = 280; r < 540; ++r) column += dark(placed->at(187, r));
    EXPECT_TRUE(column >= 200 && placed->darkOnRow(406, 0, 375) >= 360) << "the picture is in the middle of the canvas";
    EXPECT_GE(placed->darkOnRow(y, 60, 320), 150) << "the drawing it was dropped on stays open";
    // Nothing was opened in its place: no second drawing in the library.
    EXPECT_EQ(app->quit(), 0);
    size_t drawings = 0;
    for (const auto& e : fs::directory_iterator(x.home().documents())) drawings += e.path().extension() == ".oxl";
    EXPECT_LE(drawings, 1u);
}

TEST(EditorWindow, CirclesLandUnderTheCursorAfterAResizeAndAfterATurn) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    auto app = x.startApp({"--profile", "tablet", "--quit-after", "120"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(1024, 768);  // the tablet held in landscape
    ASSERT_TRUE(f);
    ASSERT_EQ(waitForRow(x, *f, 384, 100, 900, 0, false), 0);
    x.waitStill(*f);  // the launch sequence has finished: the interface may turn
    // The user makes the window smaller: the screen follows it.
    ASSERT_EQ(x.xdotool({"windowsize", std::to_string(f->window), "900", "640"}), 0);
    auto resized = x.waitForWindow(900, 640);
    ASSERT_TRUE(resized);
    // The app has laid its interface out for the new size: the toolbar runs down the window's
    // new right edge (until then the old frame shows, cut off, with the canvas there).
    ASSERT_TRUE(x.waitFor(*resized, [](const XCapture& s) {
        int bar = 0;
        for (int row = 0; row < s.height; ++row) {
            const unsigned p = s.at(s.width - 3, row);
            const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
            bar += r >= 232 && g >= 232 && b >= 232 && std::min({r, g, b}) < 252;
        }
        return bar > s.height * 6 / 10;
    })) << "the interface follows the window's new size";
    drawCircle(x, *resized, 450, 320, 100);
    expectCircleAt(x, *resized, 450, 320, 100);
    // F5 turns the device: the window takes the portrait shape.
    x.xdotool({"windowfocus", "--sync", std::to_string(resized->window)});
    sleepMs(200);
    ASSERT_EQ(x.xdotool({"key", "F5"}), 0);
    auto turned = x.waitForWindow(640, 900);
    ASSERT_TRUE(turned) << "the window did not turn";
    // The window takes its new shape first; the interface turns after it. The turn is over when
    // the first circle shows turned with the picture: centred a quarter turn round, at
    // (640 - 320, 450).
    ASSERT_TRUE(x.waitFor(*turned, [](const XCapture& s) {
        const Ring first = ringAround(s, 320, 450, 100);
        return first.pixels > 300 && std::fabs(first.x - 320) <= 6 && std::fabs(first.y - 450) <= 6;
    })) << "the picture turned with the interface";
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
    // The first and last inked columns of the row (-1 when none).
    auto inkSpan = [&](const XCapture& s) {
        std::pair<int, int> span{-1, -1};
        for (int px = 40; px < 360; ++px)
            if (s.darkOnRow(y, px, px + 1)) {
                if (span.first < 0) span.first = px;
                span.second = px;
            }
        return span;
    };
    const int reach = 8;  // the pen's widest dab is 6 points across, plus the window's rounding
    auto inkedFromPressToRelease = [&](const XCapture& s) {
        const auto [first, last] = inkSpan(s);
        return first >= 100 - reach && first <= 100 + 2 && last >= 300 - 2 && last <= 300 + reach;
    };
    auto shot = x.waitFor(*f, inkedFromPressToRelease);
    if (!shot) shot = x.capture(*f);
    ASSERT_TRUE(shot);
    const auto [first, last] = inkSpan(*shot);
    EXPECT_GE(first, 100 - reach) << "ink starts where the button went down";
    EXPECT_LE(first, 100 + 2);
    EXPECT_GE(last, 300 - 2) << "and ends where it came up";
    EXPECT_LE(last, 300 + reach);
    EXPECT_EQ(app->quit(), 0);
}

}  // namespace
