// The first-run tutorial in the real window under a virtual X server: a first launch starts
// it over the editor; its welcome animation and then its first caption bubble show in the
// window; a mouse stroke on the canvas draws the smile and moves it on (the "Yes" tick shows);
// a click on the skip button ends it; the info panel's "Onboarding" row starts it again.
// Checked in captures of the window.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "tests/support/OptionbarPositions.h"
#include "tests/support/XvfbHarness.h"
#include "tests/tutorial/WindowTestSupport.h"

namespace {

using tutorialtest::click;
using tutorialtest::waitFor;
using testsupport::XCapture;
using testsupport::XvfbSession;
using testsupport::XWindowFound;


int red(unsigned c) { return int((c >> 16) & 255); }
int green(unsigned c) { return int((c >> 8) & 255); }
int blue(unsigned c) { return int(c & 255); }
bool near(unsigned c, int r, int g, int b, int tolerance = 40) {
    return std::abs(red(c) - r) < tolerance && std::abs(green(c) - g) < tolerance && std::abs(blue(c) - b) < tolerance;
}

// Pixels of a colour in a rectangle of the capture.
int countNear(const XCapture& s, int x0, int y0, int x1, int y1, int r, int g, int b, int tolerance = 40) {
    int n = 0;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) n += near(s.at(x, y), r, g, b, tolerance);
    return n;
}

}  // namespace

TEST(TutorialWindow, AFirstLaunchRunsTheTutorialAndAMouseStrokeMovesItOn) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    x.forgetFirstRun();
    auto app = x.startApp({"--profile", "phone", "--quit-after", "120"});
    ASSERT_TRUE(app);
    auto w = x.waitForWindow(375, 812);
    ASSERT_TRUE(w) << "no window of 375 x 812";
    // The top caption zone: 335 points wide from x = 20, 200 high from y = 70.
    const int zx0 = 20, zx1 = 355, zy0 = 70, zy1 = 270;

    // The welcome: the orange disc of the welcome animation in the top zone.
    // (A frame of it: the animation plays once and gives way to the caption.)
    EXPECT_TRUE(x.waitForFrame(*w, [&](const XCapture& s) { return countNear(s, zx0, zy0, zx1, zy1, 245, 140, 41) > 200; }, 25))
        << "the welcome animation";
    // Then the first caption, "First, let's draw a smile !", in its teal card: white text
    // inside the card's edges.
    const int ix0 = zx0 + 30, ix1 = zx1 - 30, iy0 = zy0 + 30, iy1 = zy1 - 30;
    ASSERT_TRUE(waitFor(x, *w, [&](const XCapture& s) {
        return countNear(s, zx0, zy0, zx1, zy1, 15, 158, 148) > 1500 && countNear(s, ix0, iy0, ix1, iy1, 255, 255, 255, 30) > 60;
    }, 15)) << "the first caption";
    // The dashed smile guide over the canvas: blue dots in the lower half of the screen.
    EXPECT_TRUE(waitFor(x, *w, [&](const XCapture& s) { return countNear(s, 40, 380, 335, 600, 67, 135, 241, 50) > 10; }, 5))
        << "the smile guide";

    // A long stroke with the mouse along the guide: drawn on the canvas, and the tutorial
    // moves on (the teal card goes; the green tick of "Yes" or the next, blue, caption comes).
    auto movedOn = [&](const XCapture& s) {
        return countNear(s, zx0, zy0, zx1, zy1, 15, 158, 148) < 200 &&
               (countNear(s, zx0, zy0, zx1, zy1, 51, 178, 84) > 400 || countNear(s, zx0, zy0, zx1, zy1, 33, 115, 237) > 1500);
    };
    // The end state whole: moved on, with the stroke on the canvas.
    auto drawnAndMovedOn = [&](const XCapture& s) { return movedOn(s) && s.darkOnRow(560, 100, 280) > 3; };
    std::optional<XCapture> shot;
    for (int i = 0; i < 6 && !shot; ++i) {
        ASSERT_TRUE(x.drag(*w, 60, 520 + 8 * i, 320, 600 + 8 * i, 48));
        shot = x.waitFor(*w, drawnAndMovedOn, 3);
    }
    if (!shot) shot = x.capture(*w);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(movedOn(*shot)) << "the tutorial moved on to its next step";
    EXPECT_GT(shot->darkOnRow(560, 100, 280), 3) << "the stroke was drawn";

    // The skip button, under the top zone at the right, ends the tutorial: the captions go.
    const int sx0 = 260, sx1 = 365, sy0 = zy1 + 8, sy1 = zy1 + 48;
    ASSERT_TRUE(waitFor(x, *w, [&](const XCapture& s) { return countNear(s, sx0, sy0, sx1, sy1, 51, 51, 61, 25) > 200; }, 10))
        << "the skip button";
    click(x, *w, (sx0 + sx1) / 2 + 5, (sy0 + sy1) / 2);
    EXPECT_TRUE(waitFor(x, *w, [&](const XCapture& s) {
        return countNear(s, zx0, zy0, zx1, zy1, 33, 115, 237) < 20 && countNear(s, zx0, zy0, zx1, zy1, 51, 178, 84) < 20 &&
               countNear(s, sx0, sy0, sx1, sy1, 51, 51, 61, 25) < 10;
    }, 10)) << "the tutorial has gone";

    // Started again from the editor with the mouse: the info button (the option bar's last),
    // then the info panel's "Onboarding" row; the panel closes and the tutorial welcomes again.
    const testsupport::WindowPoint info = testsupport::phoneOptionbarButton(optionbarlayout::Button::Info);
    click(x, *w, info.x, info.y);
    ASSERT_TRUE(waitFor(x, *w, [&](const XCapture& s) { return s.darkOnRow(250, 20, 120) > 10; }, 10))
        << "the info panel with its rows";
    click(x, *w, 120, 250);
    EXPECT_TRUE(waitFor(x, *w, [&](const XCapture& s) {
        return countNear(s, zx0, zy0, zx1, zy1, 245, 140, 41) > 200 || countNear(s, zx0, zy0, zx1, zy1, 15, 158, 148) > 1500;
    }, 20)) << "the tutorial runs again";
    EXPECT_EQ(app->quit(), 0) << "the app quits cleanly";
}
