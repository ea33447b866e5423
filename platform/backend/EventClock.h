#pragma once
// The time an input event happened, on the run loop's clock, from the time its device stamped
// it with (X server milliseconds, which wrap at 2^32).
//
// The backend reads events in batches, at the top of a run-loop turn: a press and its release
// read in the same batch after a busy moment would share one time, and a press held for a
// second would look like a tap. The device's own stamps keep the time between them.
//
// Each event is read after it happened, so (read time - device time) is never below the true
// offset between the two clocks; the smallest such difference seen is the best estimate of it.
// A mapped time therefore lies between the moment the event truly happened and the moment it
// was read. A device clock that jumps back (a wrap, a new server) or a mapping that falls far
// behind the run loop's clock (a clock that was moved on, as a test's is) starts the estimate
// afresh.

#include <cstdint>
#include <optional>

namespace ui {

class EventClock {
public:
    // How far behind its read time a mapped event may lie before the estimate is distrusted.
    static constexpr double kStale = 5.0;
    // The run-loop time of an event stamped deviceMs by its device and read at now.
    double map(uint32_t deviceMs, double now);

private:
    std::optional<double> offset_;
    uint32_t last_ = 0;
};

}  // namespace ui
