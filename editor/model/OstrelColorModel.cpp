/*
 * Holds the colour list, two slots and active key in memory and mirrors changes to the user
 * defaults as hex text. load() fills the state silently; after that the setters update memory,
 * store, then post. List edits share one test of equality, indexOfColor, and single insertions
 * share one rule of position, insertionIndex. Setting a slot ends in setColorKey, so one call
 * sends two notifications and runs the key callback.
 */
#include "editor/model/OstrelColorModel.h"

#include <algorithm>

#include "canvas/BoxedObjects.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "uikit/ColorUtilities.h"

core::Value colorValue(const gfx::Color& c) { return core::Value(core::make<BoxedColor>(c)); }

std::optional<gfx::Color> colorFromValue(const core::Value& v) {
    if (auto boxed = v.objectAs<BoxedColor>()) return boxed->color();
    return std::nullopt;
}

OstrelColorModel::DefaultPalette OstrelColorModel::resourcePalette() {
    // The file is read when the returned function is called, not here, so a model that finds a
    // stored list never opens it.
    return [] {
        std::vector<std::string> out;
        auto path = core::Bundle::main().pathForResource("default-colors", "plist");
        if (!path) {
            core::logWarning("The resource default-colors.plist is missing");
            return out;
        }
        auto parsed = core::plist::readFile(*path);
        if (!parsed || parsed.value->type() != core::Value::Type::Array) {
            core::logWarning("default-colors.plist is not a list of colours");
            return out;
        }
        // Entries that are not strings are dropped without a log; whether a string is a colour is
        // left to load().
        for (const auto& v : parsed.value->arrayValue())
            if (v.type() == core::Value::Type::String) out.push_back(v.stringValue());
        return out;
    };
}

OstrelColorModel::OstrelColorModel(core::UserDefaults& defaults, core::WeakObjectRef sender, DefaultPalette palette)
    : defaults_(defaults), sender_(std::move(sender)), palette_(std::move(palette)) {}

void OstrelColorModel::load() {
    std::vector<std::string> texts;
    core::Value stored = defaults_.objectForKey(kOstrelColorsKey);
    // An empty stored array still counts as a list, so a user who removed every colour does not
    // get the palette back. Only a missing value or one of another type leads to it.
    if (stored.type() == core::Value::Type::Array) {
        for (const auto& v : stored.arrayValue())
            texts.push_back(v.type() == core::Value::Type::String ? v.stringValue() : std::string());
    } else if (palette_) {
        texts = palette_();
    }
    colors_.clear();
    for (const auto& t : texts) {
        // An entry the store cannot have written is dropped rather than turned into a
        // colour nobody chose.
        if (auto c = uikit::colorWithHexString(t)) colors_.push_back(*c);
        else core::logWarning("Skipping the stored colour \"%s\"", t.c_str());
    }
    // A missing slot takes its fallback silently; only text that does not parse is logged.
    auto slot = [&](const char* key, const gfx::Color& fallback) {
        core::Value v = defaults_.objectForKey(key);
        if (v.type() != core::Value::Type::String) return fallback;
        auto c = uikit::colorWithHexString(v.stringValue());
        if (!c) core::logWarning("Keeping the default colour for %s", key);
        return c.value_or(fallback);
    };
    color0_ = slot(kOstrelColor0Key, gfx::Color::black());
    color1_ = slot(kOstrelColor1Key, gfx::Color::white());
    std::string key = defaults_.stringForKey(kOstrelColorKeyKey);
    // Any text but "color1" selects color0, so colorKey_ names one of the two slots and
    // activeColor() needs no third case.
    colorKey_ = key == kColor1 ? kColor1 : kColor0;
}

void OstrelColorModel::post(const char* name, core::Dictionary userInfo) {
    // The sender is held weakly, so the model does not keep it alive; once it has gone, the post
    // carries a null object.
    core::NotificationCenter::defaultCenter().post(name, sender_.lock(), core::Value(std::move(userInfo)));
}

void OstrelColorModel::storeColors() {
    core::Array texts;
    for (const auto& c : colors_) texts.emplace_back(uikit::hexString(c));
    defaults_.setObject(kOstrelColorsKey, core::Value(std::move(texts)));
}

void OstrelColorModel::setColors(std::vector<gfx::Color> colors) {
    // Stable, so among colours that compare as equal the one given first stays first, and the loop
    // below keeps that one.
    std::stable_sort(colors.begin(), colors.end(),
                     [](const gfx::Color& a, const gfx::Color& b) { return uikit::compare(a, b) < 0; });
    std::vector<gfx::Color> unique;
    for (const auto& c : colors) {
        bool seen = std::any_of(unique.begin(), unique.end(),
                                [&](const gfx::Color& u) { return uikit::compare(u, c) == 0; });
        if (!seen) unique.push_back(c);
    }
    colors_ = std::move(unique);
    storeColors();
    core::Array list;
    for (const auto& c : colors_) list.push_back(colorValue(c));
    // Carries the whole list, where the kOstrelColorsDidUpdate posts carry only the colour added
    // or removed.
    post(kOstrelColorsDidChange, {{kColors, core::Value(std::move(list))}});
}

void OstrelColorModel::setSlot(int slot, const gfx::Color& c) {
    (slot == 0 ? color0_ : color1_) = c;
    defaults_.setString(slot == 0 ? kOstrelColor0Key : kOstrelColor1Key, uikit::hexString(c));
    post(slot == 0 ? kOstrelColor0DidUpdate : kOstrelColor1DidUpdate, {{kUpdatedColor, colorValue(c)}});
    // Comes last, so the slot's own notification goes out while colorKey_ still has its previous
    // value. It runs even when this slot was already active.
    setColorKey(slot == 0 ? kColor0 : kColor1);
}

void OstrelColorModel::setColorKey(const std::string& key) {
    if (key != kColor0 && key != kColor1) {
        core::logWarning("Not a colour slot: %s", key.c_str());
        return;
    }
    // An unchanged key is not filtered out: choosing the active slot again stores, posts and calls
    // keyChanged_ once more.
    colorKey_ = key;
    defaults_.setString(kOstrelColorKeyKey, key);
    post(kOstrelColorKeyDidUpdate, {{kColorKey, core::Value(key)}});
    if (keyChanged_) keyChanged_();
}

std::optional<gfx::Color> OstrelColorModel::colorForKey(const std::string& key) const {
    if (key == kColor0) return color0_;
    if (key == kColor1) return color1_;
    return std::nullopt;
}

bool OstrelColorModel::setColorForKey(const std::string& key, const gfx::Color& c) {
    // Uses the public setters, so a successful call also makes that slot the active one.
    if (key == kColor0) setColor0(c);
    else if (key == kColor1) setColor1(c);
    else return false;
    return true;
}

std::optional<size_t> OstrelColorModel::indexOfColor(const gfx::Color& c) const {
    // A linear scan, because a list as loaded may be unsorted and a bisection could miss a colour
    // that is there.
    for (size_t i = 0; i < colors_.size(); ++i)
        if (uikit::compare(colors_[i], c) == 0) return i;
    return std::nullopt;
}

// A bisection over the whole list: right for a sorted list, and where it lands in a list
// still in its stored order.
size_t OstrelColorModel::insertionIndex(const gfx::Color& c) const {
    // In a sorted list, entries before lo sort below c and those from hi on do not. With four
    // entries, the first three below c: mid 2 moves lo to 3, mid 3 moves hi to 3, and the result
    // is 3. The result can equal the size, meaning insertion at the end.
    size_t lo = 0, hi = colors_.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (uikit::compare(colors_[mid], c) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

void OstrelColorModel::addColor(const gfx::Color& c) {
    if (!containsColor(c)) {
        colors_.insert(colors_.begin() + long(insertionIndex(c)), c);
        storeColors();
    }
    // Observers must not take this as proof that the list grew, since c may have been listed
    // already.
    post(kOstrelColorsDidUpdate, {{kInsertedColor, colorValue(c)}});
}

void OstrelColorModel::removeColor(const gfx::Color& c) {
    auto at = indexOfColor(c);
    if (!at) return;
    colors_.erase(colors_.begin() + long(*at));
    storeColors();
    // Posts the caller's colour, which matches the erased entry only as far as uikit::compare can
    // tell.
    post(kOstrelColorsDidUpdate, {{kDeletedColor, colorValue(c)}});
}

void OstrelColorModel::replaceColor_withColor(const gfx::Color& oldColor, const gfx::Color& newColor) {
    if (uikit::compare(oldColor, newColor) == 0 || containsColor(newColor)) return;
    auto at = indexOfColor(oldColor);
    // Callers take the old colour from the list; one that is not there changes nothing.
    if (!at) return;
    // Erase first, so that insertionIndex searches the shortened list. Replacing the first of
    // three colours by one that sorts last then gives 2, the end of the remaining two; an index
    // taken beforehand would be 3, past the end.
    colors_.erase(colors_.begin() + long(*at));
    colors_.insert(colors_.begin() + long(insertionIndex(newColor)), newColor);
    storeColors();
    post(kOstrelColorsDidUpdate, {{kDeletedColor, colorValue(oldColor)}, {kInsertedColor, colorValue(newColor)}});
}
