#pragma once
// The app's named colours: every colour a screen asks for by name lives in the one table of
// NamedColors.cpp, so the whole interface speaks one visual language and a colour is changed in
// one place. Names are dotted, grouped by the screen or control they belong to
// ("slider.knob.regular", "help.blue").

#include <optional>
#include <string_view>
#include <vector>

#include "platform/gfx/Color.h"

namespace gfx {

// The colour of that name, or nothing for a name the table does not hold.
std::optional<Color> colorNamed(std::string_view name);

// The colour of that name. An unknown name is a programming error: it is logged once and gives
// opaque magenta, which no screen uses, so that it shows in any screenshot.
Color namedColor(std::string_view name);

// Every name in the table, in table order.
std::vector<std::string_view> namedColorNames();

}  // namespace gfx
