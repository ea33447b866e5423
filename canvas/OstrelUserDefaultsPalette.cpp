// The settings store's palette (read, sorted, edited, saved atomically) and the text fonts.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <tuple>

#include "canvas/BoxedObjects.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/SettingsKeys.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"

using namespace settings;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPaletteFile = "colors.plist";

fs::path userPalettePath() { return core::Paths::documents() / kPaletteFile; }

// Rows [r, g, b] of numbers 0 to 255. Rows that are not three finite numbers are skipped.
std::vector<gfx::Color> readPalette(const fs::path& path) {
    std::vector<gfx::Color> out;
    core::plist::Result list = core::plist::readFile(path);
    if (!list || !list.value->isArray()) {
        core::logTagged("SETTINGS", "palette %s unreadable: %s", path.c_str(), list.error.c_str());
        return out;
    }
    size_t skipped = 0;
    for (const core::Value& row : list.value->arrayValue()) {
        if (!row.isArray() || row.count() < 3 || !row[0].isNumber() || !row[1].isNumber() || !row[2].isNumber()) {
            ++skipped;
            continue;
        }
        const double r = row[0].realValue(), g = row[1].realValue(), b = row[2].realValue();
        if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) {
            ++skipped;
            continue;
        }
        out.push_back(gfx::Color::rgba(r / 255, g / 255, b / 255, 1));
    }
    if (skipped) core::logTagged("SETTINGS", "palette %s: %zu unusable rows skipped", path.c_str(), skipped);
    return out;
}

// The colour as the palette file gives it back: each channel is written as a float of 0 to
// 255. Colours enter the palette in this form, so that the order they are sorted in, and the
// index saved with it, are the same after a restart (a channel rounded to the file's float can
// move a colour past a neighbour of the same hue).
gfx::Color asStored(const gfx::Color& c) {
    double r = 0, g = 0, b = 0, a = 0;
    c.getRed(&r, &g, &b, &a);
    return gfx::Color::rgba(double(float(r * 255)) / 255, double(float(g * 255)) / 255, double(float(b * 255)) / 255, 1);
}

// ---- Palette order ------------------------------------------------------------------------------

struct ColorKeys {
    int klass;      // 0 dark, 1 colour, 2 grey
    int lightness;  // 0 to 255, truncated
    double chroma;  // floored
    double hueKey;  // radians in [0, 2 pi), starting 0.06 below pure red
};

ColorKeys keysOf(const gfx::Color& color) {
    double r = 0, g = 0, b = 0, a = 0;
    color.getRed(&r, &g, &b, &a);
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double delta = mx - mn;
    ColorKeys k;
    k.lightness = int((mx + mn) / 2 * 255);
    k.chroma = std::floor(255 * mx - 255 * mn);
    constexpr double sixty = std::numbers::pi / 3;
    double hue = 0;
    if (delta != 0) {
        // The red sector keeps the sign of (g - b): a red leaning to blue has a hue just below 0.
        if (mx == r)
            hue = sixty * double(std::fmod(float((g - b) / delta), 6.0f));
        else if (mx == g)
            hue = sixty * ((b - r) / delta + 2);
        else
            hue = sixty * ((r - g) / delta + 4);
    }
    constexpr double twoPi = 2 * std::numbers::pi;
    k.hueKey = hue + 0.06;
    if (k.hueKey < 0)
        k.hueKey += twoPi;
    else if (k.hueKey >= twoPi)
        k.hueKey -= twoPi;
    k.klass = k.lightness < 30 ? 0 : k.chroma < 30 ? 2 : 1;
    return k;
}

auto orderTuple(const ColorKeys& k) {
    switch (k.klass) {
        case 0: return std::make_tuple(0, double(k.lightness), k.hueKey, k.chroma);
        case 1: return std::make_tuple(1, k.hueKey, double(k.lightness), k.chroma);
        default: return std::make_tuple(2, double(-k.lightness), k.hueKey, k.chroma);
    }
}

}  // namespace

bool OstrelUserDefaults::colorPrecedes(const gfx::Color& a, const gfx::Color& b) {
    return orderTuple(keysOf(a)) < orderTuple(keysOf(b));
}

std::vector<gfx::Color> OstrelUserDefaults::sortedColors(std::vector<gfx::Color> colors) {
    std::stable_sort(colors.begin(), colors.end(), colorPrecedes);
    return colors;
}

std::vector<gfx::Color> OstrelUserDefaults::colorsFromPlist() const {
    std::error_code ec;
    std::vector<gfx::Color> list;
    const fs::path user = userPalettePath();
    if (fs::exists(user, ec)) {
        list = readPalette(user);
        if (list.empty()) core::logTagged("SETTINGS", "the user's palette has no usable colour: using the app's");
    }
    if (list.empty()) {
        if (auto resource = core::Bundle::main().pathForResource("colors", "plist"))
            list = readPalette(*resource);
        else
            core::logTagged("SETTINGS", "no \"colors.plist\" resource");
    }
    return sortedColors(std::move(list));
}

// ---- Selection ------------------------------------------------------------------------------------

void OstrelUserDefaults::setColorIndex(int64_t i) {
    // The index comes from the settings file too: one outside the palette selects the first colour.
    if (i < 0 || i >= int64_t(colors_.size())) {
        if (!colors_.empty()) core::logTagged("SETTINGS", "colour index %lld outside the palette", static_cast<long long>(i));
        i = 0;
    }
    colorIndex_ = i;
    setTemporaryColor(std::nullopt);
    if (const OstrelToolRef* r = toolAt(tool0_)) (*r)->setColorIndex(i);
    post(kColorDidChange, colors_.empty() ? nullptr : core::make<BoxedColor>(colors_[size_t(i)]));
    synchronize();
}

void OstrelUserDefaults::setTemporaryColor(const std::optional<gfx::Color>& c) {
    temporaryColor_ = c;
    if (c) post(kColorDidChange, core::make<BoxedColor>(*c));
}

// ---- Edits ----------------------------------------------------------------------------------------

int64_t OstrelUserDefaults::indexOfColor(const gfx::Color& c) const {
    auto it = std::find(colors_.begin(), colors_.end(), c);
    return it == colors_.end() ? -1 : int64_t(it - colors_.begin());
}

void OstrelUserDefaults::addColor(const gfx::Color& colour) {
    const gfx::Color c = asStored(colour);
    colors_.push_back(c);
    colors_ = sortedColors(std::move(colors_));
    colorIndex_ = indexOfColor(c);
}

void OstrelUserDefaults::replaceColorAtIndex_withColor(int64_t i, const gfx::Color& colour) {
    if (i < 0 || i >= int64_t(colors_.size())) return;
    const gfx::Color c = asStored(colour);
    colors_[size_t(i)] = c;
    colors_ = sortedColors(std::move(colors_));
    colorIndex_ = indexOfColor(c);
}

void OstrelUserDefaults::removeColorAtIndex(int64_t i) {
    if (i < 0 || i >= int64_t(colors_.size())) return;
    std::optional<gfx::Color> selected;
    if (colorIndex_ >= 0 && colorIndex_ < int64_t(colors_.size())) selected = colors_[size_t(colorIndex_)];
    colors_.erase(colors_.begin() + std::ptrdiff_t(i));
    colors_ = sortedColors(std::move(colors_));
    const int64_t at = selected ? indexOfColor(*selected) : -1;
    colorIndex_ = at >= 0 ? at : 0;
}

// ---- Saving and reset -----------------------------------------------------------------------------

void OstrelUserDefaults::saveColorsToPlist() {
    core::Array rows;
    for (const gfx::Color& c : colors_) {
        double r = 0, g = 0, b = 0, a = 0;
        c.getRed(&r, &g, &b, &a);
        rows.push_back(core::Value(core::Array{core::Value(float(r * 255)), core::Value(float(g * 255)),
                                               core::Value(float(b * 255))}));
    }
    // Written beside the target and renamed over it: a crash leaves the old file or the new one.
    if (core::plist::writeFile(userPalettePath(), core::Value(rows)))
        setColorIndex(colorIndex_);
    else
        core::logTagged("SETTINGS", "the palette could not be saved");
    post(kColorEdited);
}

void OstrelUserDefaults::resetColors() {
    std::error_code ec;
    fs::remove(userPalettePath(), ec);
    colors_ = colorsFromPlist();
    setColorIndex(0);
    post(kColorEdited);
}

// ---- Text fonts -----------------------------------------------------------------------------------

namespace {
struct TextFont {
    gfx::FontRef font;
    const char* image;
};

// Merriweather and Ultra are not packaged here: the font aliases (platform/gfx/Font.cpp) give
// DejaVu Serif and Roboto Slab Bold in their place, under the fonts' own names.
const std::vector<TextFont>& textFonts() {
    static const std::vector<TextFont> fonts = [] {
        constexpr double size = 10;
        return std::vector<TextFont>{
            {gfx::Font::named(".SFUI-Ultralight", size), "font_sf_light"},
            {gfx::Font::named(".SFUI-Regular", size), "font_sf_regular"},
            {gfx::Font::named(".SFUI-Bold", size), "font_sf_bold"},
            {gfx::Font::named("Merriweather-Regular", size), "font_merriweather"},
            {gfx::Font::named("Ultra", size), "font_ultra"},
            {gfx::Font::named("Courier", size), "font_typewriter"},
        };
    }();
    return fonts;
}

const TextFont* textFontAt(int64_t i) {
    const auto& fonts = textFonts();
    return i >= 0 && i < int64_t(fonts.size()) ? &fonts[size_t(i)] : nullptr;
}
}  // namespace

int64_t OstrelUserDefaults::getFontCount() { return int64_t(textFonts().size()); }

gfx::FontRef OstrelUserDefaults::getFontAtIndex(int64_t i) {
    const TextFont* f = textFontAt(i);
    return f ? f->font : nullptr;
}

gfx::ImageRef OstrelUserDefaults::getFontImageAtIndex(int64_t i) {
    const TextFont* f = textFontAt(i);
    return f ? gfx::Image::named(f->image) : nullptr;
}

std::string OstrelUserDefaults::getFontNameAtIndex(int64_t i) {
    const TextFont* f = textFontAt(i);
    return f && f->font ? f->font->name() : std::string();
}
