#pragma once
// Where the option bar's buttons are in the phone's upright window (375 x 812 points, one
// window pixel a point), for the window tests that click them. The positions come from the
// app's own layout with every panel installed, as in the app; tests/editor/optionbar checks
// them against the bar in the phone's editor screen.
//
//   x.click(*win, phoneOptionbarButton(optionbarlayout::Button::Undo).x, kPhoneOptionbarMiddle);

#include <cmath>

#include "editor/OstrelOptionbarLayout.h"

namespace testsupport {

struct WindowPoint {
    int x = 0, y = 0;
};

// The bar (54 points high) sits under the phone's 44-point top inset less 10.
inline constexpr int kPhoneWidth = 375, kPhoneOptionbarTop = 34, kPhoneOptionbarMiddle = kPhoneOptionbarTop + 27;

// The button's frame in the window (cancel and confirm: once the edit sub-bar shows).
inline gfx::Rect phoneOptionbarFrame(optionbarlayout::Button b) {
    const gfx::Size bar(kPhoneWidth, 54);
    const bool edition = b == optionbarlayout::Button::Cancel || b == optionbarlayout::Button::Confirm;
    gfx::Rect r = (edition ? optionbarlayout::editionFrames(bar) : optionbarlayout::optionsFrames(bar)).at(b);
    r.origin.y += kPhoneOptionbarTop;
    return r;
}

// The middle of the button in the window.
inline WindowPoint phoneOptionbarButton(optionbarlayout::Button b) {
    const gfx::Rect r = phoneOptionbarFrame(b);
    return {int(std::lround(r.midX())), int(std::lround(r.midY()))};
}

}  // namespace testsupport
