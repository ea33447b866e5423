// The brush editor in the app's real window under a virtual X server, with the mouse: a long
// press on a tip size of the toolbar opens it on that size, dragging its size slider moves the
// slider's fill, grows the preview dot and stores the new width, and the next stroke is wider.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/core/UserDefaults.h"
#include "tests/support/XvfbHarness.h"

namespace {

using testsupport::XCapture;
using testsupport::XvfbSession;
using testsupport::XWindowFound;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int channel(unsigned px, int shift) { return int((px >> shift) & 0xFF); }
bool near(unsigned px, unsigned rgb, int tolerance) { return testsupport::nearColor(px, rgb, tolerance); }
bool dark(unsigned px) { return channel(px, 16) + channel(px, 8) + channel(px, 0) < 600; }

// With OSTREL_CONTROLS_SHOTS set, the capture is written there (for a look).
void keep(const std::optional<XCapture>& c, const std::string& name) {
    if (c) c->keepIn("OSTREL_CONTROLS_SHOTS", name);
}

// The phone profile, one window pixel a point. The toolbar's row is centred at y 756; its
// tip-size buttons at x 213, 248 and 283. The brush editor's card, 280 x 250, is centred on the
// screen (x 47.5 to 327.5, y 281 to 531) with its close button in the top right corner, the
// preview dot centred 64 points below its top and the size slider at x 67.5 to 307.5, y 429
// to 460; the slider's filled part is the accent blue.
constexpr int kToolbarY = 756, kTipSize2X = 283;
constexpr int kCardX0 = 48, kCardX1 = 327, kCardY0 = 281, kCardY1 = 531;
constexpr int kSliderX0 = 68, kSliderX1 = 307, kSliderY = 444;
constexpr int kDotX = 187, kDotY = 345;
// The card's face is a light grey over the white paper, its border darker.
constexpr unsigned kAccent = 0x1F6FD6, kCardFace = 0xFAFAFA;

// The slider's filled part: the last accent pixel along its row (0 when none).
int fillEnd(const XCapture& c) {
    int end = 0;
    for (int x = kSliderX0; x < kSliderX1; ++x)
        if (near(c.at(x, kSliderY), kAccent, 10)) end = x;
    return end;
}
bool cardShown(const XCapture& c) {
    const int y = (kCardY0 + kCardY1) / 2;
    return near(c.at(kCardX0 + 4, y), kCardFace, 3) && channel(c.at(kCardX0 - 1, y), 0) < 0xF0 && fillEnd(c) > kSliderX0;
}
// Dark pixels of the preview dot's area.
int dotInk(const XCapture& c) {
    int n = 0;
    for (int y = kDotY - 40; y <= kDotY + 40; ++y)
        for (int x = kDotX - 40; x <= kDotX + 40; ++x) n += dark(c.at(x, y));
    return n;
}
// Dark pixels of a canvas column across a stroke drawn at y.
int strokeWidthAt(const XCapture& c, int x, int y) {
    int n = 0;
    for (int row = y - 30; row <= y + 30; ++row) n += dark(c.at(x, row));
    return n;
}

// The brush presets' widths as stored in the settings file (key -> width).
std::map<std::string, double> storedWidths(XvfbSession& x) {
    std::map<std::string, double> out;
    core::UserDefaults file(x.home().config() / "ostrel.plist");
    for (const auto& [key, value] : file.dictionaryRepresentation())
        if (key.rfind("xmls/", 0) == 0 && value.isArray() && value.arrayValue().size() > 3)
            out[key] = value.arrayValue()[3].realValue();
    return out;
}

void line(XvfbSession& x, const XWindowFound& w, int y) { x.drag(w, 70, y, 300, y, 24); }

}  // namespace

TEST(BrushEditorWindow, ALongPressOnATipSizeOpensItAndItsSliderChangesTheBrush) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    auto app = x.startApp({"--profile", "phone", "--quit-after", "120"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(375, 812);
    ASSERT_TRUE(f) << "no window of 375 x 812";
    // The launch cover has gone: the toolbar's buttons along the bottom, blank paper above.
    ASSERT_TRUE(x.waitFor(*f, [](const XCapture& c) {
        return c.darkOnRow(kToolbarY, 0, 375) > 40 && strokeWidthAt(c, 185, 200) == 0 && strokeWidthAt(c, 185, 300) == 0;
    }, 20)) << "the editor is ready";

    // A stroke with the first size, for the width to compare with.
    line(x, *f, 200);
    auto before = x.waitFor(*f, [](const XCapture& c) { return strokeWidthAt(c, 185, 200) > 0; });
    ASSERT_TRUE(before) << "the first stroke";
    const int thinStroke = strokeWidthAt(*before, 185, 200);

    // A long press on the third tip size: the brush editor opens on that size.
    ASSERT_TRUE(x.pressAndHold(*f, kTipSize2X, kToolbarY, 1.2));
    auto open = x.waitFor(*f, cardShown);
    keep(open ? open : x.capture(*f), "brush-editor-open");
    ASSERT_TRUE(open) << "the brush editor's card";
    const int fillBefore = fillEnd(*open), dotBefore = dotInk(*open);
    const auto widthsBefore = storedWidths(x);

    // Its size slider dragged from its knob almost to the end.
    ASSERT_LT(fillBefore, kSliderX1 - 60) << "room to drag the knob to the right";
    x.drag(*f, fillBefore + 10, kSliderY, kSliderX1 - 12, kSliderY, 24);
    // The end state whole: the fill where the mouse let go, the dot grown, the card open.
    auto dragged = x.waitFor(*f, [&](const XCapture& c) {
        return fillEnd(c) > kSliderX1 - 40 && dotInk(c) > dotBefore + 100 && cardShown(c);
    });
    keep(dragged ? dragged : x.capture(*f), "brush-editor-dragged");
    ASSERT_TRUE(dragged) << "the slider's fill follows the knob to where the mouse let go, the preview dot grows with "
                            "the size and the card stays open";
    EXPECT_GT(fillEnd(*dragged), kSliderX1 - 40);
    EXPECT_GT(dotInk(*dragged), dotBefore + 100) << "the preview dot grows with the size";
    EXPECT_TRUE(cardShown(*dragged)) << "the card stays open";

    // The store wrote the new width of that size's preset (the settings file is written a
    // moment later).
    auto changedWidths = [&] {
        const auto now = storedWidths(x);
        int n = 0;
        for (const auto& [key, width] : now) {
            auto was = widthsBefore.find(key);
            n += was != widthsBefore.end() && was->second != width;
        }
        return std::pair{now, n};
    };
    auto [widthsAfter, changedNow] = changedWidths();
    for (int i = 0; i < 100 && changedNow == 0; ++i) {
        sleepMs(100);
        std::tie(widthsAfter, changedNow) = changedWidths();
    }
    int changed = 0;
    for (const auto& [key, width] : widthsAfter) {
        auto was = widthsBefore.find(key);
        if (was == widthsBefore.end() || was->second == width) continue;
        ++changed;
        EXPECT_GT(width, was->second + 0.3) << key;
    }
    EXPECT_EQ(changed, 1) << "one preset's width changed";

    // Closed with its close button; the next stroke is wider than the first.
    x.click(*f, kCardX1 - 22, kCardY0 + 22);
    auto closed = x.waitFor(*f, [](const XCapture& c) { return !cardShown(c); });
    ASSERT_TRUE(closed) << "the card closes";
    line(x, *f, 300);
    auto after = x.waitFor(*f, [&](const XCapture& c) { return strokeWidthAt(c, 185, 300) > thinStroke + 4; });
    keep(after ? after : x.capture(*f), "brush-editor-stroke");
    if (!after) after = x.capture(*f);
    ASSERT_TRUE(after);
    EXPECT_GT(strokeWidthAt(*after, 185, 300), thinStroke + 4) << "the second stroke is wider than the first";
    EXPECT_EQ(app->quit(), 0);
}
