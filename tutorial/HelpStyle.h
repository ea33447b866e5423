#pragma once
// The colours (from the app's named colours) and fonts of the help views (tips, feedback,
// onboarding pages, boxes), so that every help screen speaks the same visual language.

#include "platform/gfx/NamedColors.h"
#include "platform/gfx/Font.h"

namespace helpstyle {

// The help blue of boxes, arrows and circles.
inline gfx::Color helpBlue() { return gfx::namedColor("help.blue"); }
// The feedback overlay's panel: a dark, slightly translucent grey.
inline gfx::Color overlayBackground() { return gfx::namedColor("help.overlay.background"); }
// Text on help blue or on the dark panel.
inline gfx::Color lightText() { return gfx::namedColor("help.text.light"); }
inline gfx::Color lightSubtext() { return gfx::namedColor("help.subtext.light"); }
// The tip popover: a white card with a thin grey edge.
inline gfx::Color tipBackground() { return gfx::namedColor("help.tip.background"); }
inline gfx::Color tipBorder() { return gfx::namedColor("help.tip.border"); }
// Onboarding pages: the page card, its texts and the accent of the drawings.
inline gfx::Color pageBackground() { return gfx::namedColor("help.page.background"); }
inline gfx::Color pageTitle() { return gfx::namedColor("help.page.title"); }
inline gfx::Color pageText() { return gfx::namedColor("help.page.text"); }
inline gfx::Color pictureInk() { return gfx::namedColor("help.picture.ink"); }
inline gfx::Color pictureCanvas() { return gfx::namedColor("help.picture.canvas"); }

inline gfx::FontRef titleFont() { return gfx::Font::boldSystemFont(17); }
inline gfx::FontRef subtextFont() { return gfx::Font::systemFont(14); }
inline gfx::FontRef boxFont() { return gfx::Font::systemFont(16); }

}  // namespace helpstyle
