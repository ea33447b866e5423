#include "editor/OstrelOptionbarLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace optionbarlayout {

namespace {

// The narrow bar's margin and gap: the buttons' icons carry their own clear border, so the
// touch targets may nearly meet.
constexpr double kCompactGap = 2;
constexpr double kCompactMargin = 4;

double needed(const Metrics& m, int slots) { return 2 * m.margin + slots * m.button + (slots - 1) * m.gap; }

}  // namespace

bool keepsPlace(Button b) { return b == Button::Redo || b == Button::Stylus || b == Button::Info; }

Metrics metricsFor(double width, int slots) {
    if (slots <= 0 || needed(kRegular, slots) <= width) return kRegular;
    Metrics m{kRegular.button, kCompactGap, kCompactMargin};
    // An even number of whole points, so that the buttons' edges and middles fall on pixels:
    // what opens from a button (its menu, the feedback ring) is centred on it.
    const double fit = 2 * std::floor((width - 2 * m.margin - (slots - 1) * m.gap) / slots / 2);
    m.button = std::clamp(fit, 0.0, kRegular.button);
    return m;
}

std::map<Button, gfx::Rect> frames(gfx::Size bar, std::span<const Button> leading, std::span<const Button> trailing,
                                   const std::function<bool(Button)>& takesPlace) {
    std::vector<Button> lead, trail;
    for (Button b : leading)
        if (takesPlace(b)) lead.push_back(b);
    for (Button b : trailing)
        if (takesPlace(b)) trail.push_back(b);
    const Metrics m = metricsFor(bar.width, int(lead.size() + trail.size()));
    const double y = (bar.height - kButtonHeight) / 2, step = m.button + m.gap;
    std::map<Button, gfx::Rect> out;
    for (size_t i = 0; i < lead.size(); ++i) out[lead[i]] = gfx::Rect(m.margin + double(i) * step, y, m.button, kButtonHeight);
    for (size_t i = 0; i < trail.size(); ++i)
        out[trail[i]] = gfx::Rect(bar.width - m.margin - m.button - double(i) * step, y, m.button, kButtonHeight);
    return out;
}

std::map<Button, gfx::Rect> optionsFrames(gfx::Size bar) {
    return frames(bar, kOptionsLeading, kOptionsTrailing, [](Button) { return true; });
}

std::map<Button, gfx::Rect> editionFrames(gfx::Size bar) {
    return frames(bar, kEditionLeading, kEditionTrailing, [](Button) { return true; });
}

}  // namespace optionbarlayout
