// The app's window under a virtual X server: it opens at the phone profile's size and shows
// the test pattern's colour bars.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/XvfbHarness.h"

TEST(AppWindow, ShowsTheTestPatternUnderXvfb) {
    testsupport::XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    auto app = x.startApp({"--profile", "phone", "--test-pattern", "--quit-after", "90"});
    ASSERT_TRUE(app);

    // The phone profile is 375 x 812 points, one window pixel a point.
    auto window = x.waitForWindow(375, 812, 60);
    ASSERT_TRUE(window) << "no window of 375 x 812";
    const unsigned bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
    bool matched = false;
    std::vector<unsigned> seen;
    for (int attempt = 0; attempt < 600 && !matched; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto shot = x.capture(*window);
        if (!shot) continue;
        seen.clear();
        matched = true;
        for (int i = 0; i < 8; ++i) {
            const unsigned px = shot->at(int((i + 0.5) * shot->width / 8), shot->height / 3);
            seen.push_back(px);
            if (px != bars[i]) matched = false;
        }
    }
    EXPECT_TRUE(matched) << "bar colours seen: " << ::testing::PrintToString(seen);
    // SDL turns SIGTERM into a quit event: the app terminates through its normal path.
    EXPECT_EQ(app->quit(), 0) << "the app quits cleanly";
}
