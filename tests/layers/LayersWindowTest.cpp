// The layers panel in the app's real window under a virtual X server, with the mouse: opened
// from the option bar's layers button, a layer added, hidden with its eye and renamed through
// the layer options dialog, each step checked in the window's pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/XvfbHarness.h"

namespace {

using testsupport::XCapture;
using testsupport::XvfbSession;
using testsupport::XWindowFound;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void click(XvfbSession& x, const XWindowFound& w, int px, int py) { x.click(w, px, py); }

// Waits (up to 10 s) for a capture the check accepts and for the window to settle; the last
// capture when none was accepted.
std::optional<XCapture> waitFor(XvfbSession& x, const XWindowFound& w, const std::function<bool(const XCapture&)>& ok) {
    if (auto shot = x.waitFor(w, ok, 10)) return shot;
    return x.capture(w);
}

bool near(unsigned px, unsigned rgb, int tolerance = 6) {
    for (int s : {16, 8, 0})
        if (std::abs(int((px >> s) & 0xFF) - int((rgb >> s) & 0xFF)) > tolerance) return false;
    return true;
}

// With OSTREL_LAYERS_SHOTS set, the capture is written there as a PPM picture (for a look).
void keep(const std::optional<XCapture>& c, const std::string& name) {
    const char* dir = std::getenv("OSTREL_LAYERS_SHOTS");
    if (!dir || !c) return;
    std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << c->width << " " << c->height << "\n255\n";
    for (unsigned px : c->pixels) out << char((px >> 16) & 0xFF) << char((px >> 8) & 0xFF) << char(px & 0xFF);
}

// Dark pixels (sum of channels below 300) in a rectangle.
int darkIn(const XCapture& c, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) n += c.darkOnRow(y, x0, x1);
    return n;
}

// The phone profile, one window pixel a point: the panel's view starts below the 44-point top
// inset, its 320-point bar at the right edge (x 55 to 375) with a 54-point header, then the
// 55-point add row and the 86-point rows, highest layer first. In a row the visibility button
// is at x 161 to 205 and the settings button at x 315 to 359.
constexpr int kBarX = 55, kTop = 44, kHeader = 54, kAdd = 55, kRow = 86;
constexpr unsigned kSelected = 0xDCE8F8, kPanel = 0xF7F7F7, kPaper = 0xFFFFFF;
int rowTop(int position) { return kTop + kHeader + kAdd + kRow * position; }  // position 0 = highest layer

}  // namespace

TEST(LayersWindow, ThePanelOpensFromTheOptionBarAndALayerIsAddedHiddenAndRenamedWithTheMouse) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    auto app = x.startApp({"--profile", "phone", "--quit-after", "120"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(375, 812);
    ASSERT_TRUE(f) << "no window of 375 x 812";
    sleepMs(4000);  // the launch cover slides away

    // The layers button: the third of the option bar's left buttons (44 points, 6 apart).
    click(x, *f, 10 + 2 * 50 + 22, kTop + 27);
    auto shot = waitFor(x, *f, [](const XCapture& c) { return near(c.at(62, rowTop(0) + 10), kSelected); });
    ASSERT_TRUE(shot);
    keep(shot, "window-panel");
    EXPECT_TRUE(near(shot->at(62, rowTop(0) + 10), kSelected)) << "the current layer's row, selected";
    EXPECT_TRUE(near(shot->at(100, rowTop(1) + 80), kPanel)) << "the paper row below it";
    EXPECT_TRUE(near(shot->at(100, rowTop(2) + 40), kPaper)) << "the bar ends below its rows";
    EXPECT_TRUE(near(shot->at(30, 400), kPaper)) << "the canvas left of the bar";

    // The add row: a new layer on top, current; the bar grows by one row.
    click(x, *f, 200, kTop + kHeader + kAdd / 2);
    // (The rows first move down to open a gap, the new row fades in after the layer is made:
    // the whole end state is waited for, not the first sign of it.)
    shot = waitFor(x, *f, [](const XCapture& c) {
        return near(c.at(100, rowTop(2) + 40), kPanel) && near(c.at(62, rowTop(0) + 10), kSelected) &&
               !near(c.at(62, rowTop(1) + 10), kSelected);
    });
    ASSERT_TRUE(shot);
    EXPECT_TRUE(near(shot->at(100, rowTop(2) + 40), kPanel)) << "a third row";
    EXPECT_TRUE(near(shot->at(62, rowTop(0) + 10), kSelected)) << "the new top row is current";
    EXPECT_FALSE(near(shot->at(62, rowTop(1) + 10), kSelected));

    // The old layer's row made current shows the new row's name ("Layer 2").
    auto nameInk = [](const XCapture& c) { return darkIn(c, 214, rowTop(0) + 25, 360, rowTop(0) + 60); };
    click(x, *f, 260, rowTop(1) + 43);
    shot = waitFor(x, *f, [&](const XCapture& c) { return near(c.at(62, rowTop(1) + 10), kSelected) && nameInk(c) > 20; });
    ASSERT_TRUE(shot);
    keep(shot, "window-names");
    const int defaultName = nameInk(*shot);
    EXPECT_GT(defaultName, 20) << "the name of the row that is not current";

    // Back to the new layer; its eye hides it (the crossed, lighter eye).
    click(x, *f, 260, rowTop(0) + 43);
    shot = waitFor(x, *f, [](const XCapture& c) { return near(c.at(62, rowTop(0) + 10), kSelected); });
    const int eyeOpen = darkIn(*shot, 161, rowTop(0) + 21, 205, rowTop(0) + 65);
    click(x, *f, 183, rowTop(0) + 43);
    shot = waitFor(x, *f, [&](const XCapture& c) { return darkIn(c, 161, rowTop(0) + 21, 205, rowTop(0) + 65) < eyeOpen / 2; });
    EXPECT_LT(darkIn(*shot, 161, rowTop(0) + 21, 205, rowTop(0) + 65), eyeOpen / 2) << "hidden: the crossed eye";

    // Its settings button opens the options dialog over the dimmed panel.
    click(x, *f, 337, rowTop(0) + 43);
    shot = waitFor(x, *f, [](const XCapture& c) { return near(c.at(20, 300), 0x808080, 12); });
    keep(shot, "window-dialog");
    EXPECT_TRUE(near(shot->at(20, 300), 0x808080, 12)) << "the canvas dimmed around the dialog's box";
    EXPECT_TRUE(near(shot->at(187, 400), 0xFFFFFF, 10) || near(shot->at(187, 400), kSelected, 10))
        << "the box in the middle";

    // Rename (the last row's third button), type a name and confirm with the alert's right button.
    const int boxTop = kTop + (812 - kTop - 354) / 2;
    click(x, *f, 48 + 8 + 2 * 88 + 44, boxTop + 278 + 33);
    shot = waitFor(x, *f, [](const XCapture& c) { return (c.at(80, 395) & 0xFF) > 200; });
    ASSERT_TRUE(shot);
    // The alert's panel is light over the dark backdrop: its lowest light row holds the buttons,
    // the text field sits above them.
    // Found from below the text field downwards, left of the buttons' titles.
    int bottom = 436;
    while (bottom < 800 && (shot->at(80, bottom) & 0xFF) > 200) ++bottom;
    ASSERT_GT(bottom, 460) << "no alert";
    click(x, *f, 187, bottom - 70);
    sleepMs(300);
    x.xdotool({"type", "--delay", "80", "Sky"});
    sleepMs(400);
    keep(x.capture(*f), "window-rename");
    // The alert closes at the click on its right button (a first click may only end the typing).
    for (int i = 0; i < 3; ++i) {
        sleepMs(600);
        click(x, *f, 187 + 135 / 2, bottom - 22);
        auto after = waitFor(x, *f, [](const XCapture& c) { return !near(c.at(187, 400), 0xF7F7F7, 4); });
        if (after && !near(after->at(187, 400), 0xF7F7F7, 4)) break;
    }
    // The other layer current again: the renamed row shows its new, shorter name.
    click(x, *f, 260, rowTop(1) + 43);
    shot = waitFor(x, *f, [&](const XCapture& c) {
        return near(c.at(62, rowTop(1) + 10), kSelected) && nameInk(c) > 10 && nameInk(c) < defaultName * 3 / 4;
    });
    keep(shot, "window-renamed");
    const int renamed = nameInk(*shot);
    EXPECT_GT(renamed, 10);
    EXPECT_LT(renamed, defaultName * 3 / 4) << "\"Sky\" in place of \"Layer 2\"";
    EXPECT_EQ(app->quit(), 0);
}
