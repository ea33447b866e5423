/*
 * Resolves a colour name by walking a constant table from the top until a name matches exactly,
 * case included.
 */
#include "info/InfoColors.h"

#include <cstring>

#include "platform/core/Log.h"

namespace {

// Components run from 0 to 1, so byte values are divided by 255.0; with an integer 255, 41 / 255
// would give 0.
struct Entry {
    const char* name;
    double r, g, b, a;
};

constexpr Entry kColors[] = {
    {"info.background", 1, 1, 1, 1},
    {"info.preference.blue", 41 / 255.0, 173 / 255.0, 1, 1},
    {"info.row.separator", 211 / 255.0, 237 / 255.0, 1, 1},
    {"info.row.title", 64 / 255.0, 64 / 255.0, 64 / 255.0, 1},
    {"info.row.title.selected", 1, 1, 1, 1},
    {"info.lower.separator", 41 / 255.0, 173 / 255.0, 1, 0.2},
    {"info.lower.title", 1, 1, 1, 1},
    {"info.lower.title.highlighted", 20 / 255.0, 86 / 255.0, 0.5, 1},
    {"info.lower.row.highlighted", 1, 1, 1, 0.18},
    {"info.header.title", 0.11, 0.11, 0.13, 1},
    {"info.header.subtitle", 0.45, 0.45, 0.48, 1},
    {"info.shadow", 0, 0, 0, 0.25},
    {"info.preferences.text", 64 / 255.0, 64 / 255.0, 64 / 255.0, 1},
    {"info.preferences.explanation", 0.45, 0.45, 0.48, 1},
    {"info.preferences.bar", 0.97, 0.98, 1, 1},
    {"info.alert.background", 1, 1, 1, 1},
    {"info.alert.text", 0, 0, 0, 1},
    {"info.alert.link", 8 / 255.0, 128 / 255.0, 254 / 255.0, 1},
    {"info.alert.dim", 0, 0, 0, 0.4},
    {"info.alert.separator", 0.8, 0.8, 0.82, 1},
    {"info.store.loading", 0, 0, 0, 0.5},
    {"info.ads.background", 0.96, 0.97, 0.99, 1},
    {"info.ads.text", 0.33, 0.33, 0.36, 1},
    {"info.ads.price.border", 8 / 255.0, 128 / 255.0, 254 / 255.0, 1},
};

}  // namespace

gfx::Color infoColor(const char* name) {
    // The first match wins, so a second row with the same name would never be reached.
    for (const auto& e : kColors)
        if (!std::strcmp(e.name, name)) return gfx::Color::rgba(e.r, e.g, e.b, e.a);
    // An unknown name is logged and drawn in opaque magenta, which stands out on screen and still
    // gives the caller a usable colour.
    core::logError("No colour named %s", name);
    return gfx::Color::rgba(1, 0, 1, 1);
}
