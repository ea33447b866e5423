#pragma once
// The geometry and rules of the pattern selector, creator and editor: swatches five to a
// column, columns left to right, 72 points apart; the ring around the current pattern; the add
// button at the next free place; the editor's orientation snap and blending toggle; the panel
// the three screens are drawn on.

#include <algorithm>
#include <cstdint>

#include <memory>

#include "platform/core/Object.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

struct OstrelPatternGridPlace {
    int64_t column = 0, row = 0;
};
inline OstrelPatternGridPlace patternGridPlace(int64_t index) { return {index / 5, index % 5}; }
// The 60 x 60 swatch of pattern i.
inline gfx::Rect patternSwatchFrame(int64_t i) {
    const auto p = patternGridPlace(i);
    return {{22 + 72.0 * double(p.column), 22 + 72.0 * double(p.row)}, {60, 60}};
}
// The 72 x 72 ring around pattern k.
inline gfx::Rect patternRingFrame(int64_t k) {
    const auto p = patternGridPlace(k);
    return {{72.0 * double(p.column) + 16, 72.0 * double(p.row) + 16}, {72, 72}};
}
// The add button goes where a pattern numbered count would.
inline gfx::Rect patternAddButtonFrame(int64_t count) { return patternSwatchFrame(count); }
inline double patternSelectorContentWidth(int64_t count) {
    return 72.0 * double(patternGridPlace(count).column + 1) + 32;
}
// Orientation slider values strictly between 42 and 48 snap to 45.
inline float snappedPatternOrientation(float v) { return (v > 42 && v < 48) ? 45.0f : v; }
// The blending button toggles 5 (darken) and 0 (normal); anything else becomes 5.
inline int32_t toggledPatternCompositingMode(int32_t mode) { return mode == 5 ? 0 : 5; }

// The editor's slider ranges: opacity 0 to 1, thickness 1 to 30 points, orientation 0 to
// 180 degrees (the pattern colour turns angles above 45 into the same lines at a - 180),
// spacing 1 to 90 points.
struct OstrelPatternSliderRange {
    float minimum, maximum;
};
inline constexpr OstrelPatternSliderRange kPatternOpacityRange{0, 1}, kPatternSizeRange{1, 30},
    kPatternOrientationRange{0, 180}, kPatternSpacingRange{1, 90};

// The selector and the creator keep a strip above their grid for the close control; the grid's
// geometry above is in the scroll view's content.
inline constexpr double kPatternScreenHeaderHeight = 36;

// The close control of the three screens: a plain text button sending "close:" to target.
inline std::shared_ptr<ui::Button> makePatternCloseButton(const core::ObjectRef& target, gfx::Rect frame) {
    auto b = ui::Button::buttonWithType(ui::ButtonType::System);
    b->setTitle_forState("Close", ui::ControlStateNormal);  // a localisation key
    b->setFrame(frame);
    b->addTarget_action_forControlEvents(target, "close:", ui::ControlEventTouchUpInside);
    return b;
}

// Where the close control sits: the top right corner of the panel (selector, creator) or
// its bottom right (editor, below its sliders).
inline gfx::Rect patternCloseFrame(gfx::Size panel, bool bottom) {
    return {{panel.width - 80, bottom ? panel.height - 36 : 4}, {72, 28}};
}

// The selector's and the creator's layout pass: the panel fills the view when the screen
// made its own layout, the grid scrolls below the header, the close control sits top right.
inline void layoutPatternGridScreen(ui::View& root, bool ownsLayout, ui::View* panel, ui::ScrollView* grid,
                                    ui::Button* close) {
    if (ownsLayout && panel && grid) {
        panel->setFrame(root.bounds());
        const gfx::Size size = panel->bounds().size;
        const gfx::Rect frame{{0, kPatternScreenHeaderHeight},
                              {size.width, std::max(0.0, size.height - kPatternScreenHeaderHeight)}};
        if (grid->frame() != frame) {
            grid->setFrame(frame);
            grid->setContentSize({grid->contentSize().width, frame.size.height});
        }
    }
    if (close && panel) close->setFrame(patternCloseFrame(panel->bounds().size, false));
}

// The screens' panel: clipped to rounded corners, with a thin light border.
inline void stylePatternPanel(ui::View& panel) {
    panel.setClipsToBounds(true);
    panel.layer()->setCornerRadius(10);
    panel.layer()->setBorderWidth(0.75);
    panel.layer()->setBorderColor(gfx::Color::white(0.9450980392156862, 1));
}
