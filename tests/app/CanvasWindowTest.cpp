// The app's canvas under a virtual X server: the mouse, driven by xdotool, draws a stroke
// that shows in a capture of the window.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/XvfbHarness.h"

namespace {

// Dark pixels on row y between x0 and x1 of a fresh capture; -1 without one.
int darkPixels(testsupport::XvfbSession& x, const testsupport::XWindowFound& w, int y, int x0, int x1) {
    auto shot = x.capture(w);
    return shot ? shot->darkOnRow(y, x0, x1) : -1;
}

}  // namespace

TEST(AppCanvas, TheMouseDrawsAVisibleStrokeUnderXvfb) {
    testsupport::XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
    ASSERT_TRUE(app);

    // The phone profile: 375 x 812 points, one window pixel a point.
    auto f = x.waitForWindow(375, 812);
    ASSERT_TRUE(f) << "no window of 375 x 812";
    const int y = 400;
    // The canvas shows blank paper once it has drawn.
    int before = -1;
    for (int i = 0; i < 100 && before != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        before = darkPixels(x, *f, y, 60, 320);
    }
    ASSERT_EQ(before, 0) << "the canvas is blank before the stroke";

    // Press, drag across in small steps, release: one finger from left to right.
    ASSERT_TRUE(x.drag(*f, 60, y, 320, y));

    int dark = 0;
    for (int i = 0; i < 100 && dark < 150; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        dark = darkPixels(x, *f, y, 60, 320);
    }
    EXPECT_GE(dark, 150) << "dark pixels along the stroke";
    EXPECT_EQ(darkPixels(x, *f, y - 100, 60, 320), 0) << "nothing painted away from it";
    EXPECT_EQ(app->quit(), 0) << "the app quits cleanly";
}

// One coarse mouse step: pressed at x = 100, moved straight to x = 300, released there. The
// ink begins and ends within a dab of where the button went down and up.
TEST(AppCanvas, ACoarseMouseStrokeInksFromPressToRelease) {
    testsupport::XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(375, 812);
    ASSERT_TRUE(f) << "no window of 375 x 812";
    const int y = 400;
    int before = -1;
    for (int i = 0; i < 100 && before != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        before = darkPixels(x, *f, y, 40, 360);
    }
    ASSERT_EQ(before, 0) << "the canvas is blank before the stroke";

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
