#pragma once
// The toolbar's, the tool menu's and the tool views' colours, by name.
#include <string>

#include "platform/gfx/Color.h"

namespace toolbarcolors {

// "toolmenu.panel.plain": the menu panel where no blur is drawn; "toolmenu.ring": the tap
// ring; "toolcell.highlight": the ring of the current tool's cell; "tipsize.background" and
// "tipsize.disc": the tip-size bubble.
inline gfx::Color named(const std::string& name) {
    if (name == "toolmenu.panel.plain") return gfx::Color::white(1, 0.8);
    if (name == "toolcell.highlight") return gfx::Color::white(0, 0.8);
    if (name == "tipsize.background") return gfx::Color::rgba8(71, 82, 88).withAlpha(0.8);
    if (name == "tipsize.disc") return gfx::Color::white();
    return gfx::Color::black();  // "toolmenu.ring"
}

}  // namespace toolbarcolors
