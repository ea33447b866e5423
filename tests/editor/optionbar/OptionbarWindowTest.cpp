// The option bar in the app's real window under a virtual X server: a mouse stroke, taken away
// by clicking undo and brought back by clicking redo.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/OptionbarPositions.h"
#include "tests/support/XvfbHarness.h"

namespace {

// Waits (up to 10 s) until the dark pixels of the row satisfy the test and the window is still;
// the count in the settled capture (-1 when no capture satisfied it in time).
int waitForDark(testsupport::XvfbSession& x, const testsupport::XWindowFound& w, int y, int x0, int x1,
                const std::function<bool(int)>& done) {
    auto shot = x.waitFor(w, [&](const testsupport::XCapture& s) { return done(s.darkOnRow(y, x0, x1)); }, 10);
    return shot ? shot->darkOnRow(y, x0, x1) : -1;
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

    // Undo and redo on the phone's option bar.
    const int barMiddle = testsupport::kPhoneOptionbarMiddle;
    const int undoX = testsupport::phoneOptionbarButton(optionbarlayout::Button::Undo).x,
              redoX = testsupport::phoneOptionbarButton(optionbarlayout::Button::Redo).x;
    x.click(*f, undoX, barMiddle);
    EXPECT_EQ(waitForDark(x, *f, y, 60, 320, [](int n) { return n == 0; }), 0) << "undo takes the stroke away";
    x.click(*f, redoX, barMiddle);
    EXPECT_GE(waitForDark(x, *f, y, 60, 320, [drawn](int n) { return n >= drawn - 5; }), drawn - 5)
        << "redo brings it back";
    EXPECT_EQ(app->quit(), 0);
}
