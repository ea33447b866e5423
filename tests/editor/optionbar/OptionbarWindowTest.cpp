// The option bar in the app's real window under a virtual X server: a mouse stroke, taken away
// by clicking undo and brought back by clicking redo.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/XvfbHarness.h"

namespace {

// Waits (up to 10 s) until the dark pixels of the row satisfy the test; the last count.
int waitForDark(testsupport::XvfbSession& x, const testsupport::XWindowFound& w, int y, int x0, int x1,
                const std::function<bool(int)>& done) {
    int n = -1;
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto shot = x.capture(w);
        n = shot ? shot->darkOnRow(y, x0, x1) : -1;
        if (n >= 0 && done(n)) break;
    }
    return n;
}

void click(testsupport::XvfbSession& x, const testsupport::XWindowFound& w, int px, int py) {
    x.xdotool({"mousemove", std::to_string(w.x + px), std::to_string(w.y + py)});
    x.xdotool({"click", "1"});
}

}  // namespace

TEST(OptionbarWindow, ClickingUndoAndRedoTakesAStrokeAwayAndBringsItBack) {
    testsupport::XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(375, 812);
    ASSERT_TRUE(f) << "no window of 375 x 812";
    const int y = 400;
    ASSERT_EQ(waitForDark(x, *f, y, 60, 320, [](int n) { return n == 0; }), 0) << "blank before the stroke";

    ASSERT_TRUE(x.drag(*f, 60, y, 320, y));
    const int drawn = waitForDark(x, *f, y, 60, 320, [](int n) { return n >= 150; });
    ASSERT_GE(drawn, 150) << "the stroke shows";

    // The option bar along the top (below the phone's 44-point top inset): undo and redo are
    // the third and fourth buttons from the right, 44 points wide, 6 apart, 10 from the edge.
    const int barMiddle = 44 + 27;
    const int undoX = 375 - 10 - 44 * 4 - 6 * 3 + 22, redoX = undoX + 50;
    click(x, *f, undoX, barMiddle);
    EXPECT_EQ(waitForDark(x, *f, y, 60, 320, [](int n) { return n == 0; }), 0) << "undo takes the stroke away";
    click(x, *f, redoX, barMiddle);
    EXPECT_GE(waitForDark(x, *f, y, 60, 320, [drawn](int n) { return n >= drawn - 5; }), drawn - 5)
        << "redo brings it back";
    EXPECT_EQ(app->quit(), 0);
}
