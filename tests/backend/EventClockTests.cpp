// The X server's event times put on the run loop's clock: what a late read keeps of the time
// between a press and its release.
#include <gtest/gtest.h>

#include "platform/backend/EventClock.h"

using ui::EventClock;

TEST(EventClock, ALateReadKeepsTheTimeBetweenTheEvents) {
    EventClock clock;
    // Read at once: the offset between the clocks is learnt (server 5 s = loop 1000 s).
    EXPECT_DOUBLE_EQ(clock.map(5000, 1000.0), 1000.0);
    // A press at server 6.0 s and its release 0.9 s later, both read at loop 1002.2 s (the
    // app was busy): they keep their 0.9 s apart, at the times they happened.
    EXPECT_DOUBLE_EQ(clock.map(6000, 1002.2), 1001.0);
    EXPECT_DOUBLE_EQ(clock.map(6900, 1002.2), 1001.9);
    EXPECT_DOUBLE_EQ(clock.map(7000, 1002.3), 1002.0);
    // An event read sooner than the first one teaches a better offset; the mapped time is
    // never after the read.
    EXPECT_DOUBLE_EQ(clock.map(8000, 1002.95), 1002.95);
    EXPECT_DOUBLE_EQ(clock.map(9000, 1004.0), 1003.95);
}

TEST(EventClock, AFirstLateEventIsPlacedAtItsReadAndTheEstimateImproves) {
    EventClock clock;
    // The first event was read 0.3 s late: nothing tells so, it is placed at its read time.
    EXPECT_DOUBLE_EQ(clock.map(1000, 100.3), 100.3);
    // The next, read at once, shows the true offset; from then on the times are exact.
    EXPECT_DOUBLE_EQ(clock.map(2000, 101.0), 101.0);
    EXPECT_DOUBLE_EQ(clock.map(2500, 102.0), 101.5);
}

TEST(EventClock, AJumpOfEitherClockStartsAfresh) {
    struct Case {
        const char* what;
        uint32_t first, second;
        double firstRead, secondRead, want;
    } cases[] = {
        // The server's milliseconds wrapped: the new stamp is small again.
        {"the device clock wrapped", 0xFFFFF000u, 100, 50.0, 54.5, 54.5},
        // A new server (or a clock set back) by minutes.
        {"the device clock went back", 600000, 1000, 50.0, 51.0, 51.0},
        // The loop's clock moved on far past the device's (a clock moved by hand).
        {"the loop clock moved on", 1000, 1100, 50.0, 80.0, 80.0},
        // A small step back (an event stamped a little before the last one) keeps the offset.
        {"a small step back", 5000, 4990, 50.0, 50.2, 49.99},
    };
    for (const auto& c : cases) {
        EventClock clock;
        clock.map(c.first, c.firstRead);
        EXPECT_NEAR(clock.map(c.second, c.secondRead), c.want, 1e-9) << c.what;
    }
}
