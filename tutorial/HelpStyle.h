#pragma once
// The colours and fonts of the help views (tips, feedback, onboarding pages, boxes), in one
// place so that every help screen speaks the same visual language.

#include "platform/gfx/Color.h"
#include "platform/gfx/Font.h"

namespace helpstyle {

// The help blue of boxes, arrows and circles.
inline gfx::Color helpBlue() { return gfx::Color::rgba(8 / 255.0, 128 / 255.0, 254 / 255.0, 1); }
// The feedback overlay's panel: a dark, slightly translucent grey.
inline gfx::Color overlayBackground() { return gfx::Color::rgba(0.13, 0.13, 0.15, 0.9); }
// Text on help blue or on the dark panel.
inline gfx::Color lightText() { return gfx::Color::white(1); }
inline gfx::Color lightSubtext() { return gfx::Color::white(0.82); }
// The tip popover: a white card with a thin grey edge.
inline gfx::Color tipBackground() { return gfx::Color::white(1); }
inline gfx::Color tipBorder() { return gfx::Color::white(0.78); }
// Onboarding pages: the page card, its texts and the accent of the drawings.
inline gfx::Color pageBackground() { return gfx::Color::white(1); }
inline gfx::Color pageTitle() { return gfx::Color::rgba(0.11, 0.11, 0.13, 1); }
inline gfx::Color pageText() { return gfx::Color::rgba(0.33, 0.33, 0.36, 1); }
inline gfx::Color pictureInk() { return gfx::Color::rgba(0.22, 0.22, 0.26, 1); }
inline gfx::Color pictureCanvas() { return gfx::Color::rgba(0.96, 0.95, 0.92, 1); }

inline gfx::FontRef titleFont() { return gfx::Font::boldSystemFont(17); }
inline gfx::FontRef subtextFont() { return gfx::Font::systemFont(14); }
inline gfx::FontRef boxFont() { return gfx::Font::systemFont(16); }

}  // namespace helpstyle
