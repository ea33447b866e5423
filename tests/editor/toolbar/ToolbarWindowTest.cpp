// The toolbar in the app's real window under a virtual X server: the screenshot shows the option
// bar along the top and the toolbar along the bottom with the current tool marked; a mouse
// session picks the eraser, rubs a stroke out, and picks the brush again, which draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/XvfbHarness.h"

namespace {

using testsupport::XCapture;
using testsupport::XvfbSession;
using testsupport::XWindowFound;

// The phone profile, one window pixel a point: the option bar (54 points high) starts 34 points
// from the top, the toolbar (64 points) ends 24 points above the bottom.
constexpr int kWidth = 375, kHeight = 812;
constexpr int kToolbarMiddle = kHeight - 24 - 32;
constexpr int kOptionbarMiddle = 34 + 27;
// The current slot starts half the width minus 135 points in, 54 wide; the eraser follows the
// two slots, a sixth of what they leave of the row.
constexpr double kBase = kWidth / 2.0 - 135;
constexpr int kCurrentSlotX = int(kBase + 27);
constexpr double kRowButton = (kWidth - (kBase + 108) - 4) / 6;
constexpr int kEraserX = int(kBase + 108 + kRowButton / 2);
constexpr int kEraserHalf = int(kRowButton / 2) - 2;

int waitFor(XvfbSession& x, const XWindowFound& w, const std::function<int(const XCapture&)>& measure,
            const std::function<bool(int)>& done) {
    int n = -1;
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto shot = x.capture(w);
        n = shot ? measure(*shot) : -1;
        if (n >= 0 && done(n)) break;
    }
    return n;
}

void click(XvfbSession& x, const XWindowFound& w, int px, int py) {
    x.xdotool({"mousemove", std::to_string(w.x + px), std::to_string(w.y + py)});
    x.xdotool({"click", "1"});
}

// Pixels of the accent (the selected state's disc) in the box of half width hw and half height
// 22 about (cx, cy). The eraser's box is as narrow as its button: the selected tip size beside
// it wears the same accent.
int accentAround(const XCapture& s, int cx, int cy, int hw = 22) {
    int n = 0;
    for (int y = cy - 22; y < cy + 22; ++y)
        for (int x = cx - hw; x < cx + hw; ++x) {
            const unsigned p = s.at(x, y);
            const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
            n += b > 150 && b > r + 60 && b > g + 20;
        }
    return n;
}

// Pixels of row y in the bars' pale grey (the paper is white).
int barGrey(const XCapture& s, int y) {
    int n = 0;
    for (int x = 0; x < s.width; ++x) {
        const unsigned p = s.at(x, y);
        const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
        n += r >= 232 && g >= 232 && b >= 232 && std::min({r, g, b}) < 252;
    }
    return n;
}

// Dark pixels (the buttons' drawings) in the 24 rows about y.
int darkAbout(const XCapture& s, int y) {
    int n = 0;
    for (int row = y - 12; row < y + 12; ++row) n += s.darkOnRow(row, 0, s.width);
    return n;
}

}  // namespace

TEST(ToolbarWindow, TheMouseTakesTheEraserThenTheBrushAgain) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(kWidth, kHeight);
    ASSERT_TRUE(f) << "no window of " << kWidth << " x " << kHeight;
    const int y = 400;
    auto dark = [y](int row) { return [row](const XCapture& s) { return s.darkOnRow(row, 60, 320); }; };
    ASSERT_EQ(waitFor(x, *f, dark(y), [](int n) { return n == 0; }), 0) << "blank before the stroke";

    // The screenshot, once the launch cover has gone: both bars drawn across the width with
    // their buttons, the brush's slot marked, the eraser not.
    EXPECT_GT(waitFor(
                  x, *f, [](const XCapture& s) { return barGrey(s, kOptionbarMiddle - 23); },
                  [](int n) { return n > kWidth * 9 / 10; }),
              kWidth * 9 / 10)
        << "the option bar's background";
    auto shot = x.capture(*f);
    ASSERT_TRUE(shot);
    EXPECT_GT(barGrey(*shot, kToolbarMiddle - 28), kWidth * 9 / 10) << "the toolbar's background";
    EXPECT_GT(darkAbout(*shot, kOptionbarMiddle), 300) << "the option bar's buttons";
    EXPECT_GT(darkAbout(*shot, kToolbarMiddle), 300) << "the toolbar's buttons";
    EXPECT_GT(accentAround(*shot, kCurrentSlotX, kToolbarMiddle), 200) << "the current tool is marked";
    EXPECT_LT(accentAround(*shot, kEraserX, kToolbarMiddle, kEraserHalf), 50);

    ASSERT_TRUE(x.drag(*f, 60, y, 320, y));
    const int drawn = waitFor(x, *f, dark(y), [](int n) { return n >= 150; });
    ASSERT_GE(drawn, 150) << "the brush paints";

    // The eraser: it is marked, the brush's slot is not, and it rubs the stroke out.
    click(x, *f, kEraserX, kToolbarMiddle);
    EXPECT_GT(waitFor(
                  x, *f, [](const XCapture& s) { return accentAround(s, kEraserX, kToolbarMiddle, kEraserHalf); },
                  [](int n) { return n > 200; }),
              200)
        << "the eraser is marked";
    shot = x.capture(*f);
    ASSERT_TRUE(shot);
    EXPECT_LT(accentAround(*shot, kCurrentSlotX, kToolbarMiddle), 50) << "the brush's slot is not";
    for (int dy : {-6, 0, 6}) ASSERT_TRUE(x.drag(*f, 40, y + dy, 340, y + dy));
    EXPECT_LT(waitFor(x, *f, dark(y), [drawn](int n) { return n < drawn / 4; }), drawn / 4) << "the eraser erases";

    // The brush again, from its slot: it paints.
    click(x, *f, kCurrentSlotX, kToolbarMiddle);
    EXPECT_GT(waitFor(
                  x, *f, [](const XCapture& s) { return accentAround(s, kCurrentSlotX, kToolbarMiddle); },
                  [](int n) { return n > 200; }),
              200)
        << "the brush is marked again";
    ASSERT_TRUE(x.drag(*f, 60, y + 100, 320, y + 100));
    EXPECT_GE(waitFor(x, *f, dark(y + 100), [](int n) { return n >= 150; }), 150) << "the brush paints again";
    EXPECT_EQ(app->quit(), 0);
}
