/*
 * Formats a touch record as one line of text and reduces the platform's five touch phases to the
 * three record states.
 */
#include "canvas/BriskoTouch.h"

#include <cstdio>

std::string BriskoTouch::description() const {
    char touch[64];
    std::snprintf(touch, sizeof touch, "<Touch %p>", static_cast<const void*>(touch_.get()));
    // A text too long for this buffer is cut short by snprintf, which still ends it with a zero.
    char text[256];
    std::snprintf(text, sizeof text, "Touch : %s, State: %u, Point: %s , Timestamp: %lld", touch, unsigned(state_),
                  gfx::describe(point_).c_str(), static_cast<long long>(timestamp_));
    return text;
}

BriskoTouchState BriskoTouch::stateForPhase(ui::TouchPhase phase) {
    switch (phase) {
        case ui::TouchPhase::Began: return BriskoTouchStateBegan;
        case ui::TouchPhase::Moved:
        case ui::TouchPhase::Stationary: return BriskoTouchStateMoved;
        case ui::TouchPhase::Ended:
        case ui::TouchPhase::Cancelled: return BriskoTouchStateEnded;
    }
    // Reached only by a phase value outside the cases above, which then counts as began.
    return BriskoTouchStateBegan;
}
