#include "platform/gfx/NamedColors.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>

#include "platform/core/Log.h"

namespace gfx {
namespace {

struct Entry {
    std::string_view name;
    double r, g, b, a;
};

// 8-bit components, alpha 0 to 1.
constexpr Entry rgb8(std::string_view name, int r, int g, int b, double a = 1)
{
    return {name, r / 255.0, g / 255.0, b / 255.0, a};
}
constexpr Entry grey(std::string_view name, double w, double a = 1) { return {name, w, w, w, a}; }

// Keep each screen's colours together, under its own prefix.
constexpr Entry kColors[] = {
    // The app's accent and the preference screens.
    rgb8("PreferenceBlue", 0x1F, 0x6F, 0xD6),

    // The colour panel and the colour editor.
    grey("colors.panel.background", 1),
    grey("colors.panel.border", 0.82),
    grey("colors.panel.shadow", 0),
    rgb8("colors.panel.action", 0x1F, 0x6F, 0xD6),
    rgb8("colors.panel.action.pressed", 0x17, 0x52, 0x9E),
    grey("colors.editor.background", 0.97),

    // The slider control in its styles.
    grey("slider.knob.regular", 1),
    grey("slider.knob.thin", 0.98),
    grey("slider.track.regular", 0.80),
    rgb8("slider.track.regular.tracking", 0x1F, 0x6F, 0xD6),
    grey("slider.track.thin", 0.72),
    // The colored look's part beyond the knob: a pale tint of the accent its first part has.
    rgb8("slider.track.colored", 0xB4, 0xCD, 0xEF),

    // The tool-settings strip.
    grey("toolsettings.background", 0.97, 0.94),
    grey("toolsettings.border", 0.82),
    rgb8("toolsettings.label", 0x2E, 0x33, 0x38),

    // The brush editor card.
    grey("brusheditor.background", 0.98),
    grey("brusheditor.border", 0.82),
    rgb8("brusheditor.title", 0x2E, 0x33, 0x38),
    rgb8("brusheditor.value", 0x5A, 0x60, 0x68),
    rgb8("brusheditor.slider.minimum", 0x1F, 0x6F, 0xD6),
    grey("brusheditor.slider.maximum", 0.85),
    grey("brusheditor.slider.thumb", 1),

    // The font picker.
    grey("fontpicker.row.tint", 0),
    grey("fontpicker.separator", 0.78),
    grey("fontpicker.panel.border", 0.82),
    grey("fontpicker.panel.shadow", 0),

    // The popup command menu.
    grey("popupmenu.panel.border", 0.82),
    grey("popupmenu.panel.shadow", 0),

    // The tool menu, the tool list and the tip-size bubble.
    grey("toolmenu.panel.plain", 1, 0.8),
    grey("toolmenu.ring", 0),
    grey("toolcell.highlight", 0, 0.8),
    rgb8("tipsize.background", 71, 82, 88, 0.8),
    grey("tipsize.disc", 1),

    // Help views: tips, feedback overlay, onboarding pages, help boxes.
    rgb8("help.blue", 8, 128, 254),
    {"help.overlay.background", 0.13, 0.13, 0.15, 0.9},
    grey("help.text.light", 1),
    grey("help.subtext.light", 0.82),
    grey("help.tip.background", 1),
    grey("help.tip.border", 0.78),
    grey("help.page.background", 1),
    {"help.page.title", 0.11, 0.11, 0.13, 1},
    {"help.page.text", 0.33, 0.33, 0.36, 1},
    {"help.picture.ink", 0.22, 0.22, 0.26, 1},
    {"help.picture.canvas", 0.96, 0.95, 0.92, 1},

    // The first-run tutorial: caption text on its bubbles, the skip button.
    grey("tutorial.caption.text", 1),
    grey("tutorial.skip.text", 1),
    {"tutorial.skip.background", 0.2, 0.2, 0.24, 1},

    // Sharing screens: sign-in page, share dialog, progress.
    grey("sharing.page.background", 0.97),
    grey("sharing.text", 0.15),
    grey("sharing.panel.fallback", 1, 0.8),
    grey("sharing.dimming", 0),
    grey("sharing.label", 0.2),
    grey("sharing.ring", 0),
    rgb8("sharing.progress.track", 0xC9, 0xD1, 0xDA),
    rgb8("sharing.progress.fill", 0x1F, 0x6F, 0xD6),
    {"sharing.sheet.dimming", 0, 0, 0, 0.35},

    // The wait alert of a picture import: its progress bar.
    grey("import.progress.track", 0.85),
    rgb8("import.progress.fill", 0x1F, 0x6F, 0xD6),
    // The photo picker's message when the library has no pictures.
    rgb8("import.empty.title", 0x2E, 0x33, 0x38),
    rgb8("import.empty.text", 0x5A, 0x60, 0x68),

    // The option bar's popup menus.
    grey("optionbar.popup.title", 0, 0.8),

    // The screen recording's preview.
    {"recorder.background", 0.1, 0.1, 0.12, 1},
    grey("recorder.frame", 0.3),
    grey("recorder.text", 1),
    rgb8("recorder.button", 0x1F, 0x6F, 0xD6),
    rgb8("recorder.discard", 0xE0, 0x3E, 0x36),

    // The layers panel, its rows, the layer options dialog and the paper chooser.
    grey("layers.panel.background", 0.97),
    grey("layers.cells.background", 1),
    grey("layers.header.background", 1),
    rgb8("layers.header.text", 0x2E, 0x33, 0x38),
    grey("layers.separator", 0.86),
    rgb8("layers.row.selected", 0xDC, 0xE8, 0xF8),
    rgb8("layers.row.text", 0x2E, 0x33, 0x38),
    grey("layers.thumbnail.background", 1),
    grey("layers.thumbnail.border", 0.80),
    rgb8("layers.merge.outline", 0x1F, 0x6F, 0xD6),
    grey("layers.addrow.background", 1),
    rgb8("layers.addrow.pressed", 0xDC, 0xE8, 0xF8),
    rgb8("layers.addrow.text", 0x1F, 0x6F, 0xD6),
    grey("layers.dialog.background", 1),
    rgb8("layers.dialog.title", 0x2E, 0x33, 0x38),
    rgb8("layers.dialog.text", 0x2E, 0x33, 0x38),
    rgb8("layers.dialog.text.pressed", 0x1F, 0x6F, 0xD6),
    grey("layers.dialog.modes.background", 0.95),
    rgb8("layers.dialog.mode.selected", 0xDC, 0xE8, 0xF8),
    {"layers.dialog.border", 219 / 255.0, 219 / 255.0, 219 / 255.0, 0.3},
    grey("layers.dialog.dimming", 0, 0.5),
    grey("layers.slider.track", 0.80),
    rgb8("layers.slider.track.filled", 0x1F, 0x6F, 0xD6),
    rgb8("layers.paper.marker", 0x1F, 0x6F, 0xD6),
    rgb8("layers.paper.marker.background", 0xDC, 0xE8, 0xF8),
    grey("layers.paper.tile", 1),
    grey("layers.paper.tile.border", 0.80),

    // The info panel and its preferences page, the push alert and the promotion screens.
    grey("info.background", 1),
    rgb8("info.row.separator", 211, 237, 255),
    grey("info.row.title", 64 / 255.0),
    grey("info.row.title.selected", 1),
    rgb8("info.lower.separator", 41, 173, 255, 0.2),
    grey("info.lower.title", 1),
    {"info.lower.title.highlighted", 20 / 255.0, 86 / 255.0, 0.5, 1},
    grey("info.lower.row.highlighted", 1, 0.18),
    {"info.header.title", 0.11, 0.11, 0.13, 1},
    {"info.header.subtitle", 0.45, 0.45, 0.48, 1},
    grey("info.preferences.text", 64 / 255.0),
    {"info.preferences.explanation", 0.45, 0.45, 0.48, 1},
    {"info.preferences.bar", 0.97, 0.98, 1, 1},
    grey("info.alert.background", 1),
    grey("info.alert.text", 0),
    rgb8("info.alert.link", 0x1F, 0x6F, 0xD6),
    grey("info.alert.dim", 0, 0.4),
    {"info.alert.separator", 0.8, 0.8, 0.82, 1},
    {"info.ads.background", 0.96, 0.97, 0.99, 1},
    {"info.ads.text", 0.33, 0.33, 0.36, 1},
    grey("info.ads.card", 1),
    rgb8("info.ads.card.border", 211, 237, 255),
};

}  // namespace

std::optional<Color> colorNamed(std::string_view name)
{
    for (const Entry& e : kColors)
        if (e.name == name) return Color::rgba(e.r, e.g, e.b, e.a);
    return std::nullopt;
}

Color namedColor(std::string_view name)
{
    if (auto c = colorNamed(name)) return *c;
    static std::mutex mutex;
    static std::set<std::string, std::less<>> reported;
    {
        std::lock_guard lock(mutex);
        if (reported.insert(std::string(name)).second)
            core::logError("No colour is named \"%.*s\"", int(name.size()), name.data());
    }
    return Color::rgba(1, 0, 1, 1);
}

std::vector<std::string_view> namedColorNames()
{
    std::vector<std::string_view> names;
    for (const Entry& e : kColors) names.push_back(e.name);
    return names;
}

}  // namespace gfx
