// The layers panel in the app's real window under a virtual X server, with the mouse: opened
// from the option bar's layers button, a layer added, hidden with its eye and renamed through
// the layer options dialog; a row dragged to a new place and the paper changed; each step
// checked in the window's pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/OptionbarPositions.h"
#include "tests/support/XvfbHarness.h"

namespace {

using testsupport::XCapture;
using testsupport::XvfbSession;
using testsupport::XWindowFound;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void click(XvfbSession& x, const XWindowFound& w, int px, int py) { x.click(w, px, py); }
testsupport::WindowPoint layersButton() { return testsupport::phoneOptionbarButton(optionbarlayout::Button::Layers); }

// Waits (up to 10 s unless told) for a capture the check accepts and for the window to settle; the last
// capture when none was accepted.
std::optional<XCapture> waitFor(XvfbSession& x, const XWindowFound& w, const std::function<bool(const XCapture&)>& ok,
                                double seconds = 10) {
    if (auto shot = x.waitFor(w, ok, seconds)) return shot;
    return x.capture(w);
}

bool near(unsigned px, unsigned rgb, int tolerance = 6) { return testsupport::nearColor(px, rgb, tolerance); }

// With OSTREL_LAYERS_SHOTS set, the capture is written there as a PPM picture (for a look).
void keep(const std::optional<XCapture>& c, const std::string& name) {
    if (c) c->keepIn("OSTREL_LAYERS_SHOTS", name);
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

// Pixels of a rectangle that are not near white (some channel below 230): ink, lines of paper.
int inkIn(const XCapture& c, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned px = c.at(x, y);
            n += ((px >> 16) & 0xFF) < 230 || ((px >> 8) & 0xFF) < 230 || (px & 0xFF) < 230;
        }
    return n;
}

// The visibility button's eye of the row at a position: there is a row there.
bool rowAt(const XCapture& c, int position) { return darkIn(c, 161, rowTop(position) + 21, 205, rowTop(position) + 65) > 30; }

// A row's thumbnail (inside its frame and border).
int thumbnailInk(const XCapture& c, int position) { return inkIn(c, kBarX + 14, rowTop(position) + 10, kBarX + 98, rowTop(position) + 76); }

// The launch cover has gone: paper across the canvas.
bool editorShown(const XCapture& c) {
    return near(c.at(30, 400), kPaper) && near(c.at(187, 250), kPaper) && near(c.at(345, 400), kPaper) &&
           near(c.at(187, 600), kPaper);
}

// The mouse pressed at a point and held until the check sees the long press taken (the row
// lifted: on a busy machine the press is read late, and a move before the lift would scroll),
// then moved in steps and released, in one xdotool run.
void dragWithMouse(XvfbSession& x, const XWindowFound& w, int x0, int y0, int x1, int y1,
                   const std::function<bool(const XCapture&)>& lifted) {
    x.waitStill(w);
    x.xdotool({"mousemove", std::to_string(w.x + x0), std::to_string(w.y + y0), "sleep", "0.08", "mousedown", "1"});
    const bool taken = x.waitForFrame(w, lifted, 10).has_value();
    std::vector<std::string> steps;
    if (taken) {
        steps = {"sleep", "0.3"};
        for (int i = 1; i <= 10; ++i)
            steps.insert(steps.end(), {"mousemove", std::to_string(w.x + x0 + (x1 - x0) * i / 10),
                                       std::to_string(w.y + y0 + (y1 - y0) * i / 10), "sleep", "0.05"});
        steps.insert(steps.end(), {"sleep", "0.3"});
    }
    steps.insert(steps.end(), {"mouseup", "1"});
    x.xdotool(steps);
    EXPECT_TRUE(taken) << "the held press lifts the row";
}

}  // namespace

TEST(LayersWindow, ThePanelOpensFromTheOptionBarAndALayerIsAddedHiddenAndRenamedWithTheMouse) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    auto app = x.startApp({"--profile", "phone", "--quit-after", "120"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(375, 812);
    ASSERT_TRUE(f) << "no window of 375 x 812";
    ASSERT_TRUE(x.waitFor(*f, editorShown, 20)) << "the launch cover has gone";

    // The option bar's layers button.
    click(x, *f, layersButton().x, layersButton().y);
    auto shot = waitFor(x, *f, [](const XCapture& c) {
        return near(c.at(62, rowTop(0) + 10), kSelected) && near(c.at(100, rowTop(1) + 80), kPanel) &&
               near(c.at(100, rowTop(2) + 40), kPaper) && near(c.at(30, 400), kPaper);
    });
    ASSERT_TRUE(shot);
    keep(shot, "window-panel");
    EXPECT_TRUE(near(shot->at(62, rowTop(0) + 10), kSelected)) << "the current layer's row, selected";
    EXPECT_TRUE(near(shot->at(100, rowTop(1) + 80), kPanel)) << "the paper row below it";
    EXPECT_TRUE(near(shot->at(100, rowTop(2) + 40), kPaper)) << "the bar ends below its rows";
    EXPECT_TRUE(near(shot->at(30, 400), kPaper)) << "the canvas left of the bar";

    // The add row: a new layer on top, current; the bar grows by one row.
    click(x, *f, 200, kTop + kHeader + kAdd / 2);
    // (The bar grows by one row at once, while the old layer's row is still on top and selected;
    // then the rows move down to open a gap, the new row fades in and the selection moves to it.
    // So the end state is told by the paper row having moved to the third place, not by the
    // panel's colour there, which the first frame of the add already shows.)
    auto added = [](const XCapture& c) {
        return rowAt(c, 2) && near(c.at(62, rowTop(2) + 40), kPanel) && rowAt(c, 0) &&
               near(c.at(62, rowTop(0) + 10), kSelected) && !near(c.at(62, rowTop(1) + 10), kSelected);
    };
    shot = waitFor(x, *f, added, 30);
    ASSERT_TRUE(shot);
    keep(shot, "window-added");
    EXPECT_TRUE(rowAt(*shot, 2)) << "the paper row moved to the third place";
    EXPECT_TRUE(near(shot->at(62, rowTop(2) + 40), kPanel)) << "a third row (left of its thumbnail)";
    EXPECT_TRUE(rowAt(*shot, 0)) << "the new row shown on top";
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
    shot = waitFor(x, *f, [](const XCapture& c) {
        return near(c.at(20, 300), 0x808080, 12) && (near(c.at(187, 400), 0xFFFFFF, 10) || near(c.at(187, 400), kSelected, 10));
    });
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
    // The field (its inside, within its border) takes the typing once its blue caret shows:
    // keys sent before the app has turned its text input on would type nothing.
    const int fieldTop = bottom - 76, fieldBottom = bottom - 64;
    auto caret = [&](const XCapture& c) {
        int n = 0;
        for (int y = fieldTop; y < fieldBottom; ++y)
            for (int px = 70; px < 84; ++px) {
                const unsigned p = c.at(px, y);
                n += (p & 0xFF) > 180 && ((p >> 16) & 0xFF) < 120;
            }
        return n > 4;
    };
    click(x, *f, 187, bottom - 70);
    // (A frame of it: the caret blinks.)
    ASSERT_TRUE(x.waitForFrame(*f, caret, 10)) << "the name field is being edited";
    x.xdotool({"type", "--delay", "80", "Sky"});
    // The typed name in dark type (the placeholder is a light grey).
    auto typed = waitFor(x, *f, [&](const XCapture& c) { return darkIn(c, 72, fieldTop, 300, fieldBottom) > 20; });
    keep(typed, "window-rename");
    ASSERT_GT(darkIn(*typed, 72, fieldTop, 300, fieldBottom), 20) << "the typed name shows in the field";
    // The alert closes at the click on its right button (a first click may only end the typing).
    for (int i = 0; i < 3; ++i) {
        sleepMs(600);
        click(x, *f, 187 + 135 / 2, bottom - 22);
        auto after = waitFor(x, *f, [](const XCapture& c) { return !near(c.at(187, 400), 0xF7F7F7, 4); });
        if (after && !near(after->at(187, 400), 0xF7F7F7, 4)) break;
    }
    // The rename closes the options dialog too: the panel is no longer dimmed (a click on the
    // dimmed backdrop would only close the dialog).
    ASSERT_TRUE(x.waitFor(*f, [](const XCapture& c) { return near(c.at(100, rowTop(2) + 40), kPaper) && near(c.at(30, 400), kPaper); }))
        << "the dialogs have closed";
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

TEST(LayersWindow, ARowDraggedWithTheMouseMovesItsLayerAndThePaperChanges) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    auto app = x.startApp({"--profile", "phone", "--quit-after", "120"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(375, 812);
    ASSERT_TRUE(f) << "no window of 375 x 812";
    ASSERT_TRUE(x.waitFor(*f, editorShown, 20)) << "the launch cover has gone";

    // Paint on layer 1: a zigzag band across the canvas (in one xdotool run: the steps keep
    // their pace on a busy machine).
    std::vector<std::string> zigzag = {"mousemove", std::to_string(f->x + 80), std::to_string(f->y + 520), "sleep", "0.06",
                                       "mousedown", "1"};
    for (int i = 0; i < 12; ++i)
        zigzag.insert(zigzag.end(), {"mousemove", std::to_string(f->x + (i % 2 ? 80 : 300)),
                                     std::to_string(f->y + 520 + i * 8), "sleep", "0.04"});
    zigzag.insert(zigzag.end(), {"mouseup", "1"});
    x.waitStill(*f);
    x.xdotool(zigzag);
    // The band has dried on the canvas, the plain paper left of it.
    auto shot = waitFor(x, *f, [](const XCapture& c) { return inkIn(c, 100, 530, 280, 600) > 150 && inkIn(c, 5, 200, 50, 480) < 10; });
    ASSERT_TRUE(shot);
    EXPECT_GT(inkIn(*shot, 100, 530, 280, 600), 150) << "the band";
    const int plainPaper = inkIn(*shot, 5, 200, 50, 480);
    EXPECT_LT(plainPaper, 10) << "the plain paper left of the band";

    // The panel, then a new, empty layer on top (current).
    click(x, *f, layersButton().x, layersButton().y);
    shot = waitFor(x, *f, [](const XCapture& c) { return near(c.at(62, rowTop(0) + 10), kSelected) && thumbnailInk(c, 0) > 40; });
    ASSERT_TRUE(shot);
    ASSERT_GT(thumbnailInk(*shot, 0), 40) << "the painted layer's thumbnail";
    click(x, *f, 200, kTop + kHeader + kAdd / 2);
    shot = waitFor(x, *f, [](const XCapture& c) {
        return rowAt(c, 0) && rowAt(c, 2) && thumbnailInk(c, 1) > 40 && near(c.at(62, rowTop(0) + 10), kSelected);
    });
    ASSERT_TRUE(shot);
    keep(shot, "window-before-drag");
    ASSERT_TRUE(rowAt(*shot, 2)) << "three rows";
    EXPECT_LT(thumbnailInk(*shot, 0), 10) << "the new layer on top is empty";
    EXPECT_GT(thumbnailInk(*shot, 1), 40) << "the painted layer below it";
    EXPECT_TRUE(near(shot->at(62, rowTop(0) + 10), kSelected));

    // The painted layer's row dragged by its thumbnail onto the upper (far) half of the top row:
    // a move, no merge; the moved layer becomes current.
    // Lifted: the row's buttons give way to the floating thumbnail.
    dragWithMouse(x, *f, kBarX + 56, rowTop(1) + 43, kBarX + 56, rowTop(0) + 18,
                  [](const XCapture& c) { return !rowAt(c, 1); });
    // Settled: every row in its place again (no lifted row, no gap).
    shot = waitFor(x, *f, [](const XCapture& c) {
        return thumbnailInk(c, 0) > 40 && thumbnailInk(c, 1) < 10 && rowAt(c, 0) && rowAt(c, 1) && rowAt(c, 2);
    });
    ASSERT_TRUE(shot);
    keep(shot, "window-after-drag");
    EXPECT_GT(thumbnailInk(*shot, 0), 40) << "the painted layer on top";
    EXPECT_LT(thumbnailInk(*shot, 1), 10) << "the empty layer below it";
    EXPECT_TRUE(near(shot->at(62, rowTop(0) + 10), kSelected)) << "the moved layer is current";
    EXPECT_TRUE(rowAt(*shot, 0) && rowAt(*shot, 1) && rowAt(*shot, 2)) << "still three rows: nothing merged";

    // The paper row opens the chooser over the dimmed panel; the squared paper is chosen.
    click(x, *f, 260, rowTop(2) + 43);
    shot = waitFor(x, *f, [](const XCapture& c) { return near(c.at(20, 300), 0x808080, 12); });
    ASSERT_TRUE(shot);
    keep(shot, "window-paper-chooser");
    // The box (300 x 268) centred over the panel's view (below the 44-point inset).
    const int boxX = (375 - 300) / 2, boxY = kTop + (812 - kTop - 268) / 2;
    click(x, *f, boxX + 20 + 28, boxY + 58 + 68 + 28);  // the fifth paper: squares
    sleepMs(800);
    click(x, *f, boxX + 300 - 26, boxY + 24);  // the chooser's close button
    shot = waitFor(x, *f, [&](const XCapture& c) {
        return !near(c.at(20, 300), 0x808080, 12) && inkIn(c, 5, 200, 50, 480) > 200 && thumbnailInk(c, 2) > 200;
    });
    ASSERT_TRUE(shot);
    keep(shot, "window-paper");
    EXPECT_GT(inkIn(*shot, 5, 200, 50, 480), 200) << "the squares' lines over the canvas";
    EXPECT_GT(thumbnailInk(*shot, 2), 200) << "the paper row shows the pattern";
    EXPECT_EQ(app->quit(), 0);
}

