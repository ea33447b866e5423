// The colour editor in the app's real window under a virtual X server, on the phone: a long
// press of the mouse on the toolbar's colour button opens it on the current colour, a click in
// the square and a drag along the hue strip make a green, accept puts it in the palette in
// place of the current colour, and after a restart over the same home the colour button still
// shows it and the palette file holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/core/PropertyList.h"
#include "tests/support/XvfbHarness.h"

namespace {

using testsupport::XCapture;
using testsupport::XvfbSession;
using testsupport::XWindowFound;

// The phone profile, one window pixel a point: the toolbar's middle is 56 points above the
// bottom; the colour button sits centred in the room before the tool slots (half the width
// minus 135 points), 40 points across.
constexpr int kWidth = 375, kHeight = 812;
constexpr int kToolbarMiddle = kHeight - 24 - 32;
constexpr int kColorButtonX = int((kWidth / 2.0 - 135) / 2);
// The colour bar's swatches, above the toolbar.
constexpr int kColorBarMiddle = kHeight - 116;
// A row of the option bar's background, above its buttons.
constexpr int kOptionbarTop = 38;

int red(unsigned px) { return int((px >> 16) & 0xFF); }
int green(unsigned px) { return int((px >> 8) & 0xFF); }
int blue(unsigned px) { return int(px & 0xFF); }
bool saturated(unsigned px) {
    const int hi = std::max({red(px), green(px), blue(px)}), lo = std::min({red(px), green(px), blue(px)});
    return hi - lo > 180;
}
bool greenish(unsigned px) { return green(px) > 170 && red(px) < 110 && blue(px) < 110; }

// The first row from the top where nearly every pixel across the editor's column is a
// saturated hue: the hue strip.
std::optional<int> hueStripTop(const XCapture& c) {
    for (int y = 0; y < c.height; ++y) {
        int n = 0;
        for (int x = 30; x < kWidth - 30; ++x) n += saturated(c.at(x, y));
        if (n >= (kWidth - 60) * 9 / 10) return y;
    }
    return std::nullopt;
}

// How many pixels of the colour button's middle (a 16-point square) pass the test.
template <class P>
int colorButtonPixels(const XCapture& c, P&& test) {
    int n = 0;
    for (int y = kToolbarMiddle - 8; y < kToolbarMiddle + 8; ++y)
        for (int x = kColorButtonX - 8; x < kColorButtonX + 8; ++x) n += test(c.at(x, y));
    return n;
}

bool showsGreen(const XCapture& c) { return colorButtonPixels(c, greenish) > 200; }

}  // namespace

TEST(ColorEditorWindow, ALongPressOpensTheEditorAndTheAcceptedColourIsInThePaletteAfterARestart) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    {
        auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
        ASSERT_TRUE(app);
        auto f = x.waitForWindow(kWidth, kHeight);
        ASSERT_TRUE(f);
        // The colour button shows the current colour, not green.
        // The launch cover has gone once the option bar's pale grey runs across its top rows.
        auto before = x.waitFor(*f, [](const XCapture& c) {
            int grey = 0;
            for (int px = 0; px < kWidth; ++px) {
                const unsigned p = c.at(px, kOptionbarTop);
                grey += red(p) >= 232 && green(p) >= 232 && blue(p) >= 232 && std::min({red(p), green(p), blue(p)}) < 252;
            }
            // The colour bar too, which comes in a moment after the bars: the press waits for
            // the launch to be over.
            return grey > kWidth * 9 / 10 &&
                   colorButtonPixels(c, [](unsigned p) { return (p & 0xffffff) != 0xffffff; }) > 200 &&
                   c.darkOnRow(kColorBarMiddle, 0, kWidth) > 40;
        });
        ASSERT_TRUE(before) << "the editor with its bars, the colour bar and the colour button";
        EXPECT_EQ(colorButtonPixels(*before, greenish), 0);

        ASSERT_TRUE(x.pressAndHold(*f, kColorButtonX, kToolbarMiddle, 1.2));
        auto opened = x.waitFor(*f, [](const XCapture& c) { return hueStripTop(c).has_value(); });
        ASSERT_TRUE(opened) << "the long press opens the colour editor";
        const auto strip = hueStripTop(*opened);
        ASSERT_TRUE(strip);
        // The square below the strip (54 points high, 16 below): a click near its top right
        // takes the brightest, most saturated colour of the hue; a drag of 300 points to the
        // left along the strip turns the hue a third of a turn, to green.
        const int squareTop = *strip + 54 + 16;
        ASSERT_TRUE(x.click(*f, kWidth - 20 - 6, squareTop + 6));
        ASSERT_TRUE(x.drag(*f, kWidth - 30, *strip + 27, kWidth - 330, *strip + 27, 40));
        // The after half of the swatches (right of the middle, 16 to 104 points above the strip)
        // shows the green, the before half keeps the old colour.
        const int swatchY = *strip - 16 - 44;
        auto editing = x.waitFor(*f, [&](const XCapture& c) {
            return greenish(c.at(kWidth * 3 / 4, swatchY)) && !greenish(c.at(kWidth / 4, swatchY));
        });
        ASSERT_TRUE(editing) << "the after half shows the green, the before half the old colour";
        EXPECT_TRUE(greenish(editing->at(kWidth * 3 / 4, swatchY))) << "the after half shows the green";
        EXPECT_FALSE(greenish(editing->at(kWidth / 4, swatchY))) << "the before half keeps the old colour";
        // Accept: the last of the buttons along the bottom, at the column's right edge.
        ASSERT_TRUE(x.click(*f, kWidth - 20 - 28, kHeight - 20 - 28));
        EXPECT_TRUE(x.waitFor(*f, [](const XCapture& c) { return !hueStripTop(c).has_value(); }))
            << "accept closes the editor";
        EXPECT_TRUE(x.waitFor(*f, showsGreen)) << "the colour button shows the accepted green";
        EXPECT_EQ(app->quit(), 0);
    }

    // The palette file in the home's Documents holds the green, and the saved selection is it.
    {
        const auto palette = core::plist::readFile(x.home().documents() / "colors.plist");
        ASSERT_TRUE(palette && palette.value->isArray()) << "the palette is saved";
        const auto settings = core::plist::readFile(x.home().config() / "ostrel.plist");
        ASSERT_TRUE(settings && settings.value->isDictionary());
        const int64_t index = (*settings.value)["OstrelUserDefaultsColorIndex"].integerValue();
        ASSERT_GE(index, 0);
        ASSERT_LT(size_t(index), palette.value->count());
        const core::Value& row = (*palette.value)[size_t(index)];
        EXPECT_GT(row[1].realValue(), 170);
        EXPECT_LT(row[0].realValue(), 110);
        EXPECT_LT(row[2].realValue(), 110);
    }

    auto again = x.startApp({"--profile", "phone", "--quit-after", "60"});
    ASSERT_TRUE(again);
    auto f = x.waitForWindow(kWidth, kHeight);
    ASSERT_TRUE(f);
    EXPECT_TRUE(x.waitFor(*f, showsGreen)) << "after the restart the colour button shows the green";
    EXPECT_EQ(again->quit(), 0);
}
