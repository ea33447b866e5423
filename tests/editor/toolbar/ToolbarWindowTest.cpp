// The toolbar in the app's real window under a virtual X server: the screenshot shows the option
// bar along the top and the toolbar along the bottom with the current tool marked; a mouse
// session picks the eraser, rubs a stroke out, and picks the brush again, which draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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
    auto darkIs = [](int row, auto test) {
        return [row, test](const XCapture& s) { return test(s.darkOnRow(row, 60, 320)); };
    };
    ASSERT_TRUE(x.waitFor(*f, darkIs(y, [](int n) { return n == 0; }))) << "blank before the stroke";

    // The screenshot, once the launch cover has gone: both bars drawn across the width with
    // their buttons, the brush's slot marked, the eraser not (awaited whole: the cover slides
    // away over the bars).
    auto brushMarked = [](const XCapture& s) {
        return accentAround(s, kCurrentSlotX, kToolbarMiddle) > 200 &&
               accentAround(s, kEraserX, kToolbarMiddle, kEraserHalf) < 50;
    };
    auto shot = x.waitFor(*f, [&](const XCapture& s) {
        return barGrey(s, kOptionbarMiddle - 23) > kWidth * 9 / 10 && barGrey(s, kToolbarMiddle - 28) > kWidth * 9 / 10 &&
               darkAbout(s, kOptionbarMiddle) > 300 && darkAbout(s, kToolbarMiddle) > 300 && brushMarked(s);
    });
    ASSERT_TRUE(shot) << "both bars with their buttons, the brush's slot marked and the eraser not";
    EXPECT_GT(barGrey(*shot, kOptionbarMiddle - 23), kWidth * 9 / 10) << "the option bar's background";
    EXPECT_GT(barGrey(*shot, kToolbarMiddle - 28), kWidth * 9 / 10) << "the toolbar's background";
    EXPECT_GT(darkAbout(*shot, kOptionbarMiddle), 300) << "the option bar's buttons";
    EXPECT_GT(darkAbout(*shot, kToolbarMiddle), 300) << "the toolbar's buttons";
    EXPECT_TRUE(brushMarked(*shot)) << "the current tool is marked, the eraser not";

    ASSERT_TRUE(x.drag(*f, 60, y, 320, y));
    shot = x.waitFor(*f, darkIs(y, [](int n) { return n >= 150; }));
    ASSERT_TRUE(shot) << "the brush paints";
    const int drawn = shot->darkOnRow(y, 60, 320);

    // The eraser: it is marked, the brush's slot is not, and it rubs the stroke out.
    // A pressed button wears its selected look too, so the end state is awaited whole: a
    // frame drawn between the press and the release shows both slots marked.
    ASSERT_TRUE(x.click(*f, kEraserX, kToolbarMiddle));
    shot = x.waitFor(*f, [](const XCapture& s) {
        return accentAround(s, kEraserX, kToolbarMiddle, kEraserHalf) > 200 &&
               accentAround(s, kCurrentSlotX, kToolbarMiddle) < 50;
    });
    ASSERT_TRUE(shot) << "the eraser is marked and the brush's slot is not";
    for (int dy : {-6, 0, 6}) ASSERT_TRUE(x.drag(*f, 40, y + dy, 340, y + dy));
    EXPECT_TRUE(x.waitFor(*f, darkIs(y, [drawn](int n) { return n < drawn / 4; }))) << "the eraser erases";

    // The brush again, from its slot: marked, the eraser no longer; it paints.
    ASSERT_TRUE(x.click(*f, kCurrentSlotX, kToolbarMiddle));
    EXPECT_TRUE(x.waitFor(*f, brushMarked)) << "the brush is marked again and the eraser is not";
    ASSERT_TRUE(x.drag(*f, 60, y + 100, 320, y + 100));
    EXPECT_TRUE(x.waitFor(*f, darkIs(y + 100, [](int n) { return n >= 150; }))) << "the brush paints again";
    EXPECT_EQ(app->quit(), 0);
}
