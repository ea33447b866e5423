#pragma once
// What the help screens' window tests share: waiting for a capture that shows something, and
// a mouse click at a window point.
#include <functional>
#include <string>

#include "tests/support/XvfbHarness.h"

namespace tutorialtest {

// Captures until the condition holds (up to the given seconds), then lets the window settle.
inline bool waitFor(testsupport::XvfbSession& x, const testsupport::XWindowFound& w,
                    const std::function<bool(const testsupport::XCapture&)>& ok, double seconds) {
    return x.waitFor(w, ok, seconds).has_value();
}

// A click once the window is still (a view that is animating takes no touches).
inline void click(testsupport::XvfbSession& x, const testsupport::XWindowFound& w, int px, int py) {
    x.click(w, px, py);
}

}  // namespace tutorialtest
