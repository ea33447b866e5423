#pragma once
// What the help screens' window tests share: waiting for a capture that shows something, and
// a mouse click at a window point.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/XvfbHarness.h"

namespace tutorialtest {

// Captures until the condition holds (up to the given seconds); the last capture's answer.
inline bool waitFor(testsupport::XvfbSession& x, const testsupport::XWindowFound& w,
                    const std::function<bool(const testsupport::XCapture&)>& ok, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (auto shot = x.capture(w); shot && ok(*shot)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

inline void click(testsupport::XvfbSession& x, const testsupport::XWindowFound& w, int px, int py) {
    x.xdotool({"mousemove", std::to_string(w.x + px), std::to_string(w.y + py)});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x.xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    x.xdotool({"mouseup", "1"});
}

}  // namespace tutorialtest
