// The help screens in the real window under a virtual X server. A launch after the tutorial
// shows the "Basic" onboarding pages over the editor; a click on the page's close button
// slides them away, and the first help tip, "More tips and help here", appears; a click on
// the tip takes it away again. Checked in captures of the window.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/UserDefaults.h"
#include "tests/support/XvfbHarness.h"
#include "tests/tutorial/WindowTestSupport.h"

namespace {

using tutorialtest::click;
using tutorialtest::waitFor;
using testsupport::XCapture;
using testsupport::XvfbSession;
using testsupport::XWindowFound;


bool isWhite(unsigned rgb) { return ((rgb >> 16) & 255) > 245 && ((rgb >> 8) & 255) > 245 && (rgb & 255) > 245; }
bool isDim(unsigned rgb) { return ((rgb >> 16) & 255) < 100 && ((rgb >> 8) & 255) < 100 && (rgb & 255) < 100; }


}  // namespace

TEST(HelpWindow, OnboardingPagesThenTheFirstTipWhichAClickDismisses) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    // The tutorial has run once: this launch offers the onboarding pages.
    x.forgetOnboarding();
    auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
    ASSERT_TRUE(app);
    // The phone profile: 375 x 812 points, one window pixel a point.
    auto w = x.waitForWindow(375, 812);
    ASSERT_TRUE(w) << "no window of 375 x 812";

    // The first page: a white card of 340 x 430 in the middle of the dimmed screen.
    const int left = (375 - 340) / 2, top = (812 - 430) / 2;
    ASSERT_TRUE(waitFor(x, *w, [&](const XCapture& s) {
        return isWhite(s.at(left + 10, top + 200)) && isDim(s.at(5, 100)) && isDim(s.at(370, 700));
    }, 20)) << "the onboarding page is shown";

    // Its close button, at the card's top trailing corner: clicked once the page has slid in
    // (the button's dark cross is where it belongs).
    const int closeX = left + 340 - 27, closeY = top + 27;
    ASSERT_TRUE(waitFor(x, *w, [&](const XCapture& s) {
        unsigned c = s.at(closeX, closeY);
        return ((c >> 16) & 255) < 160 && isWhite(s.at(closeX - 30, closeY));
    }, 10)) << "the page has come to rest";
    click(x, *w, closeX, closeY);
    // The pages slide away; the tip shows, pointing at the option bar's info button: its text is
    // dark on the white card just below the bar, and the screen is no longer dimmed. Only the
    // upper part of the screen is searched: the colour bar's dark swatches and the toolbar lie
    // along the bottom.
    // The first row of the tip's text in a capture (-1 while the pages still cover the paper).
    auto tipRowIn = [](const XCapture& s) {
        // The pages have gone: the white paper shows at both sides again (above the bars along
        // the bottom).
        if (!isWhite(s.at(3, 600)) || !isWhite(s.at(372, 600))) return -1;
        for (int y = 110; y < 500; y += 2)
            if (s.darkOnRow(y, 40, 370) > 10) return y;
        return -1;
    };
    // The tip is looked for in the settled capture: it fades in, and its rows move while it does.
    auto withTip = x.waitFor(*w, [&](const XCapture& s) { return tipRowIn(s) >= 0; }, 10);
    ASSERT_TRUE(withTip) << "the help tip is shown";
    const int tipRow = tipRowIn(*withTip);
    ASSERT_GE(tipRow, 0) << "the help tip stays";
    int sumX = 0, n = 0;
    for (int px = 40; px < 370; ++px) {
        unsigned c = withTip->at(px, tipRow);
        if (((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) < 300) {
            sumX += px;
            ++n;
        }
    }
    ASSERT_GT(n, 0);
    const int tipX = sumX / n;

    // A click on the tip takes it away.
    click(x, *w, tipX, tipRow);
    EXPECT_TRUE(waitFor(x, *w, [&](const XCapture& s) { return s.darkOnRow(tipRow, 40, 370) == 0; }, 5))
        << "the tip is gone";
    EXPECT_EQ(app->quit(), 0) << "the app quits cleanly";
}
