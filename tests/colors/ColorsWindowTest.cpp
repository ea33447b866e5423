// The colour bar and the colour panel in the app's real window under a virtual X server, on
// the phone and on the tablet (held in landscape): the bar is on screen at the first start,
// dragging it with the mouse brings its add cell, a click opens the panel, a click in the
// saturation-brightness square picks a colour, and the next stroke is painted in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/XvfbHarness.h"

namespace {

using testsupport::XCapture;
using testsupport::XvfbSession;
using testsupport::XWindowFound;

int red(unsigned px) { return int((px >> 16) & 0xFF); }
int green(unsigned px) { return int((px >> 8) & 0xFF); }
int blue(unsigned px) { return int(px & 0xFF); }

// The accent ring of the active swatch: the app's accent blue, #1f6fd6 (the list's own blues
// differ from it by more than the tolerance).
bool accent(unsigned px) {
    return std::abs(red(px) - 0x1f) <= 4 && std::abs(green(px) - 0x6f) <= 4 && std::abs(blue(px) - 0xd6) <= 4;
}
bool reddish(unsigned px) { return red(px) > 170 && green(px) < 90 && blue(px) < 90; }
bool saturated(unsigned px) {
    const int hi = std::max({red(px), green(px), blue(px)}), lo = std::min({red(px), green(px), blue(px)});
    return hi - lo > 180;
}

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, n = 0;
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
};

// The ringed swatch within `depth` of the window's bottom edge, or of its right edge where the
// turned interface puts the bar (the tablet held in landscape), above the toolbar: its last
// `toolbar` rows (or columns) are left out, since its chosen tool wears the same accent.
std::optional<Box> activeSwatch(const XCapture& c, int depth, bool alongRight, int toolbar) {
    Box b;
    const int y0 = alongRight ? 0 : std::max(0, c.height - depth), x0 = alongRight ? std::max(0, c.width - depth) : 0;
    const int y1 = alongRight ? c.height : c.height - toolbar, x1 = alongRight ? c.width - toolbar : c.width;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (accent(c.at(x, y))) {
                b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
                ++b.n;
            }
    if (b.n < 40) return std::nullopt;
    return b;
}

// The first row from the top, within [x0, x1), where nearly every pixel is a saturated hue:
// the panel's hue strip.
std::optional<int> hueStripTop(const XCapture& c, int x0, int x1) {
    for (int y = 0; y < c.height; ++y) {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += saturated(c.at(x, y));
        if (n >= (x1 - x0) * 9 / 10) return y;
    }
    return std::nullopt;
}

// The bar, the panel opened from its add cell, a colour picked in the square, a stroke in it.
// `panelLeft`/`panelRight` bound the panel across; `ok` is whether it has an OK button;
// `alongRight` whether the bar runs down the right edge (the interface turned a quarter, its
// list going upward).
void pickAndPaint(XvfbSession& x, const XWindowFound& w, bool alongRight, int panelLeft, int panelRight, bool ok,
                  int strokeY, int strokeX0, int strokeX1) {
    // The toolbar: 64 points, on the phone 24 above the screen's edge.
    const int toolbar = alongRight ? 64 : 88;
    auto settled = x.waitFor(w, [&](const XCapture& c) { return activeSwatch(c, 160, alongRight, toolbar).has_value(); });
    ASSERT_TRUE(settled) << "the colour bar with its ringed swatch is on screen at the first start";
    auto swatch = activeSwatch(*settled, 160, alongRight, toolbar);
    ASSERT_TRUE(swatch) << "the colour bar with its ringed swatch is on screen at the first start";
    // The bar scrolls under the mouse to its end, where the add cell is.
    if (alongRight) {
        const int barX = swatch->cx();
        for (int i = 0; i < 10; ++i) x.drag(w, barX, 20, barX, w.height - 20, 16);
    } else {
        const int barY = swatch->cy();
        for (int i = 0; i < 10; ++i) x.drag(w, w.width - 20, barY, 20, barY, 16);
    }
    // The bar's scroll has come to rest away from the active swatch.
    EXPECT_TRUE(x.waitFor(w, [&](const XCapture& c) { return !activeSwatch(c, 160, alongRight, toolbar); }))
        << "the bar has scrolled away from the active swatch";
    if (alongRight) x.click(w, swatch->cx(), 27);
    else x.click(w, w.width - 27, swatch->cy());

    const int inset = 20;
    // The strip is measured once the panel has finished sliding in, with the square below it
    // drawn: for the active black (hue 0) its top right is red.
    auto squareTopIn = [&](const XCapture& c) -> std::optional<int> {
        auto top = hueStripTop(c, panelLeft + inset, panelRight - inset);
        if (!top) return std::nullopt;
        return *top + 44 + 12;
    };
    auto shot = x.waitFor(w, [&](const XCapture& c) {
        auto top = squareTopIn(c);
        return top && reddish(c.at(panelRight - 20, *top + 4));
    });
    ASSERT_TRUE(shot) << "the colour panel shows its hue strip, and below it the square whose top right is the strip's red";
    auto strip = hueStripTop(*shot, panelLeft + inset, panelRight - inset);
    ASSERT_TRUE(strip) << "the hue strip stays once the panel is still";
    const int squareTop = *squareTopIn(*shot);
    EXPECT_TRUE(reddish(shot->at(panelRight - 20, squareTop + 4))) << "the square's top right is the strip's red";
    // A click near the square's top right picks a bright red.
    x.click(w, panelRight - 22, squareTop + 8);
    if (ok) x.click(w, panelRight - 16 - 32, *strip - 16 - 22);

    // The first touch on the canvas closes the panel where it is still open; the stroke paints.
    ASSERT_TRUE(x.drag(w, strokeX0, strokeY, strokeX1, strokeY));
    auto redOnRow = [&](const XCapture& c) {
        int n = 0;
        for (int px = strokeX0 + 20; px < strokeX1 - 20; ++px) n += reddish(c.at(px, strokeY));
        return n;
    };
    auto after = x.waitFor(w, [&](const XCapture& c) { return redOnRow(c) >= (strokeX1 - strokeX0 - 40) * 8 / 10; });
    if (!after) after = x.capture(w);
    ASSERT_TRUE(after);
    const int n = redOnRow(*after);
    EXPECT_GE(n, (strokeX1 - strokeX0 - 40) * 8 / 10) << "the stroke is painted in the picked red";
}

TEST(ColorsWindow, OnThePhoneAColourPickedInThePanelPaintsTheNextStroke) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    auto app = x.startApp({"--profile", "phone", "--quit-after", "120"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(375, 812);
    ASSERT_TRUE(f);
    pickAndPaint(x, *f, false, 0, 375, true, 150, 60, 320);
    EXPECT_EQ(app->quit(), 0);
}

TEST(ColorsWindow, OnTheTabletAColourPickedInThePanelPaintsTheNextStroke) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    auto app = x.startApp({"--profile", "tablet", "--quit-after", "120"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(1024, 768);  // held in landscape: the bar runs down the right edge
    ASSERT_TRUE(f);
    // The panel floats at the right edge, 10 points in, 320 wide, over the bar.
    pickAndPaint(x, *f, true, 1024 - 10 - 320, 1024 - 10, false, 400, 60, 600);
    EXPECT_EQ(app->quit(), 0);
}

}  // namespace
