#pragma once
// The drawing colours the user chooses: a list kept in the interface's colour order and free
// of duplicates, two slots ("color0", "color1") and the name of the active slot. Every change
// is written to the user defaults before its notification is posted, so an observer reading
// the defaults or the model sees the new state.
//
// The list as loaded (from the defaults, or the resource "default-colors.plist") keeps its
// stored order until the next setColors; addColor and replaceColor_withColor insert where a
// bisection of the list puts the colour. Two colours are "the same" when the interface's
// colour order cannot tell them apart (uikit::compare gives 0).
//
// Notifications go to the default centre with the model's sender (the editor screen) as
// object; colours travel boxed (BoxedColor). Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/UserDefaults.h"
#include "platform/gfx/Color.h"

// Names and user-info keys shared with the observers.
inline constexpr const char* kOstrelColorsDidChange = "OstrelColorsDidChange";
inline constexpr const char* kOstrelColorsDidUpdate = "OstrelColorsDidUpdate";
inline constexpr const char* kOstrelColor0DidUpdate = "OstrelColor0DidUpdate";
inline constexpr const char* kOstrelColor1DidUpdate = "OstrelColor1DidUpdate";
inline constexpr const char* kOstrelColorKeyDidUpdate = "OstrelColorKeyDidUpdate";
inline constexpr const char* kColors = "kColors";
inline constexpr const char* kInsertedColor = "kInsertedColor";
inline constexpr const char* kDeletedColor = "kDeletedColor";
inline constexpr const char* kUpdatedColor = "kUpdatedColor";
inline constexpr const char* kColorKey = "kColorKey";

// User-defaults keys.
inline constexpr const char* kOstrelColorsKey = "ostrel-colors";
inline constexpr const char* kOstrelColor0Key = "ostrel-color0";
inline constexpr const char* kOstrelColor1Key = "ostrel-color1";
inline constexpr const char* kOstrelColorKeyKey = "ostrel-colorKey";

inline constexpr const char* kColor0 = "color0";
inline constexpr const char* kColor1 = "color1";

class OstrelColorModel {
public:
    // The default palette: "#rrggbb" strings in file order (the resource's, unless a test
    // gives its own).
    using DefaultPalette = std::function<std::vector<std::string>()>;
    OstrelColorModel(core::UserDefaults& defaults, core::WeakObjectRef sender, DefaultPalette palette = resourcePalette());

    // The resource "default-colors.plist" (an array of hex strings); empty when unreadable.
    static DefaultPalette resourcePalette();

    // Reads the list, both slots and the key from the defaults (defaults where absent). A stored
    // entry that is not a hex colour is skipped; an unreadable slot keeps its default. Posts
    // nothing and stores nothing.
    void load();

    const std::vector<gfx::Color>& colors() const { return colors_; }
    // Sorts, removes later duplicates, stores, posts kOstrelColorsDidChange.
    void setColors(std::vector<gfx::Color> colors);
    const gfx::Color& color0() const { return color0_; }
    const gfx::Color& color1() const { return color1_; }
    // Stores the slot, posts its notification, then makes it the active slot.
    void setColor0(const gfx::Color& c) { setSlot(0, c); }
    void setColor1(const gfx::Color& c) { setSlot(1, c); }
    const std::string& colorKey() const { return colorKey_; }
    // "color0" or "color1"; anything else is ignored (logged).
    void setColorKey(const std::string& key);
    // The value of the slot colorKey names.
    const gfx::Color& activeColor() const { return colorKey_ == kColor1 ? color1_ : color0_; }
    // The slot by name; nullopt for another name.
    std::optional<gfx::Color> colorForKey(const std::string& key) const;
    bool setColorForKey(const std::string& key, const gfx::Color& c);

    // Index of the first colour the order does not tell apart from c.
    std::optional<size_t> indexOfColor(const gfx::Color& c) const;
    bool containsColor(const gfx::Color& c) const { return indexOfColor(c).has_value(); }
    // Inserts unless present (stored); posts kInsertedColor either way.
    void addColor(const gfx::Color& c);
    // Removes when present (stored, posted); else nothing.
    void removeColor(const gfx::Color& c);
    // Only when the two differ, the new one is not listed and the old one is: removed,
    // inserted, stored, posted with both. Else nothing.
    void replaceColor_withColor(const gfx::Color& oldColor, const gfx::Color& newColor);

    // Runs after every change of the active slot's name (the editor styles its slot buttons).
    void setColorKeyDidChange(std::function<void()> f) { keyChanged_ = std::move(f); }

private:
    void setSlot(int slot, const gfx::Color& c);
    size_t insertionIndex(const gfx::Color& c) const;
    void storeColors();
    void post(const char* name, core::Dictionary userInfo);

    core::UserDefaults& defaults_;
    core::WeakObjectRef sender_;
    DefaultPalette palette_;
    std::vector<gfx::Color> colors_;
    gfx::Color color0_ = gfx::Color::black();
    gfx::Color color1_ = gfx::Color::white();
    std::string colorKey_ = kColor0;
    std::function<void()> keyChanged_;
};

// A colour as notifications and key-value setting carry it (boxed), and back; nullopt for a
// value holding no colour.
core::Value colorValue(const gfx::Color& c);
std::optional<gfx::Color> colorFromValue(const core::Value& v);
