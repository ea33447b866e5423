#pragma once
// Stand-in until the shared colour table is merged.
#include <string_view>
#include "platform/gfx/Color.h"
namespace gfx {
inline Color namedColor(std::string_view name) {
    if (name == "tutorial.skip.background") return Color::rgba(0.2, 0.2, 0.24, 1);
    return Color::white(1);
}
}  // namespace gfx
