// The editor's colour model: loading, the list operations, the slots, persistence and the
// notifications.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/model/OstrelColorModel.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "uikit/ColorUtilities.h"
#include "tests/support/TempHome.h"

namespace {

namespace fs = std::filesystem;

// Checks the colour model through three views of each change: the list in memory, the values in
// the settings and the notifications posted. The fixture gives each test its own settings file and
// sender, and turns every observed notification into a line of text in posted, so that content and
// order compare as strings. makeModel loads at once, so settings a test wants found must be
// written before it. Colours are compared as hex strings, which this helper makes from a list.
std::vector<std::string> hexes(const std::vector<gfx::Color>& colors) {
    std::vector<std::string> out;
    for (const auto& c : colors) out.push_back(uikit::hexString(c));
    return out;
}

// For well-formed literals only: the optional is dereferenced without a check.
gfx::Color hex(const std::string& s) { return *uikit::colorWithHexString(s); }

class ColorModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        defaults = std::make_unique<core::UserDefaults>(dir_.path() / "settings.plist");
        // The observers below are registered for this object, so posts from another sender stay
        // out of posted.
        sender = core::make<core::Object>();
        auto& center = core::NotificationCenter::defaultCenter();
        for (const char* name : {kOstrelColorsDidChange, kOstrelColorsDidUpdate, kOstrelColor0DidUpdate,
                                 kOstrelColor1DidUpdate, kOstrelColorKeyDidUpdate})
            tokens_.push_back(center.addObserverForName(name, sender, [this](const core::Notification& n) {
                // Builds one line such as "OstrelColorsDidChange kColors=4": a colour is written
                // as hex, an array as its length, anything else as its string.
                std::string line = n.name();
                for (const auto& [key, value] : n.userInfo().dictionaryValue()) {
                    line += " " + key + "=";
                    if (auto c = colorFromValue(value)) line += uikit::hexString(*c);
                    else if (value.type() == core::Value::Type::Array) line += std::to_string(value.arrayValue().size());
                    else line += value.stringValue();
                }
                posted.push_back(line);
            }));
    }
    // The observer blocks capture this and the centre is shared by all tests, so one left
    // registered could run on a destroyed fixture.
    void TearDown() override {
        for (auto& t : tokens_) core::NotificationCenter::defaultCenter().removeObserver(t.get());
        defaults.reset();
    }
    std::unique_ptr<OstrelColorModel> makeModel(std::vector<std::string> palette) {
        // The palette is captured by value, so the provider stays valid after makeModel returns.
        auto m = std::make_unique<OstrelColorModel>(*defaults, sender, [palette] { return palette; });
        m->load();
        return m;
    }
    std::vector<std::string> storedList() const {
        std::vector<std::string> out;
        for (const auto& v : defaults->arrayForKey(kOstrelColorsKey)) out.push_back(v.stringValue());
        return out;
    }

    // Declared before defaults and so destroyed after it, since the settings file lies in this
    // folder.
    testsupport::TempDir dir_{"ostrel-colors-test"};
    std::unique_ptr<core::UserDefaults> defaults;
    core::ObjectRef sender;
    std::vector<core::ObserverTokenRef> tokens_;
    std::vector<std::string> posted;
};

// Greys in the default file first: the order a first start shows until the next setColors.
const std::vector<std::string> kPalette = {"#000000", "#808080", "#ff0000", "#0000ff", "#00ff00"};

TEST_F(ColorModelTest, AFirstStartLoadsTheDefaultPaletteInFileOrderAndStoresNothing) {
    auto m = makeModel(kPalette);
    EXPECT_EQ(hexes(m->colors()), kPalette);
    EXPECT_EQ(uikit::hexString(m->color0()), "#000000");
    EXPECT_EQ(uikit::hexString(m->color1()), "#ffffff");
    EXPECT_EQ(m->colorKey(), "color0");
    // Loading must not write: a null here shows that the palette was only read, not saved as the
    // user's list.
    EXPECT_TRUE(defaults->objectForKey(kOstrelColorsKey).isNull());
    EXPECT_TRUE(defaults->objectForKey(kOstrelColor0Key).isNull());
    EXPECT_TRUE(posted.empty());
}

TEST_F(ColorModelTest, StoredEntriesThatAreNotColoursAreSkippedAndBadSlotsKeepTheirDefaults) {
    // Two of the four entries parse, and they win over the palette. Each slot is judged by itself,
    // so the bad color0 does not cost the good color1.
    defaults->setObject(kOstrelColorsKey, core::Value(core::Array{"#112233", "not a colour", "", "#445566"}));
    defaults->setString(kOstrelColor0Key, "#zzzzzz");
    defaults->setString(kOstrelColor1Key, "#abcdef");
    defaults->setString(kOstrelColorKeyKey, "color7");
    auto m = makeModel(kPalette);
    EXPECT_EQ(hexes(m->colors()), (std::vector<std::string>{"#112233", "#445566"}));
    EXPECT_EQ(uikit::hexString(m->color0()), "#000000");
    EXPECT_EQ(uikit::hexString(m->color1()), "#abcdef");
    EXPECT_EQ(m->colorKey(), "color0");
}

TEST_F(ColorModelTest, SetColorsSortsDropsDuplicatesStoresAndPosts) {
    auto m = makeModel(kPalette);
    // Six entries with blue and red twice leave four. Colours come first by hue, red at 0 degrees
    // before blue at 240, then the greys from light to dark.
    m->setColors({hex("#0000ff"), hex("#ffffff"), hex("#ff0000"), hex("#0000ff"), hex("#000000"), hex("#ff0000")});
    std::vector<std::string> sorted = {"#ff0000", "#0000ff", "#ffffff", "#000000"};
    EXPECT_EQ(hexes(m->colors()), sorted);
    EXPECT_EQ(storedList(), sorted);
    EXPECT_EQ(posted, (std::vector<std::string>{"OstrelColorsDidChange kColors=4"}));
}

TEST_F(ColorModelTest, AddRemoveAndReplaceKeepTheListOrderedStoredAndAnnounced) {
    struct Case {
        const char* name;
        std::function<void(OstrelColorModel&)> act;
        std::vector<std::string> list;    // after
        std::vector<std::string> posts;   // in order
        bool stored;                      // the list was written
    };
    // Sorted start: red, green, blue, white, black.
    const std::vector<std::string> start = {"#ff0000", "#00ff00", "#0000ff", "#ffffff", "#000000"};
    // Yellow, hue 60, lands between red at 0 and green at 120; magenta, hue 300, goes after blue
    // at 240. A replacement posts one notification with both colours. Adding a duplicate is the
    // one case that posts without storing; the other unchanged lists do neither.
    std::vector<Case> cases = {
        {"add a new colour at its place", [](OstrelColorModel& m) { m.addColor(hex("#ffff00")); },
         {"#ff0000", "#ffff00", "#00ff00", "#0000ff", "#ffffff", "#000000"},
         {"OstrelColorsDidUpdate kInsertedColor=#ffff00"}, true},
        {"add a duplicate: unchanged, still announced", [](OstrelColorModel& m) { m.addColor(hex("#00ff00")); }, start,
         {"OstrelColorsDidUpdate kInsertedColor=#00ff00"}, false},
        {"remove a listed colour", [](OstrelColorModel& m) { m.removeColor(hex("#0000ff")); },
         {"#ff0000", "#00ff00", "#ffffff", "#000000"}, {"OstrelColorsDidUpdate kDeletedColor=#0000ff"}, true},
        {"remove a colour not listed: nothing", [](OstrelColorModel& m) { m.removeColor(hex("#123456")); }, start, {},
         false},
        {"replace by a new colour", [](OstrelColorModel& m) { m.replaceColor_withColor(hex("#ff0000"), hex("#ff00ff")); },
         {"#00ff00", "#0000ff", "#ff00ff", "#ffffff", "#000000"},
         {"OstrelColorsDidUpdate kDeletedColor=#ff0000 kInsertedColor=#ff00ff"}, true},
        {"replace by a listed colour: nothing",
         [](OstrelColorModel& m) { m.replaceColor_withColor(hex("#ff0000"), hex("#0000ff")); }, start, {}, false},
        {"replace by the same colour: nothing",
         [](OstrelColorModel& m) { m.replaceColor_withColor(hex("#ff0000"), hex("#ff0000")); }, start, {}, false},
        {"replace a colour not listed: nothing",
         [](OstrelColorModel& m) { m.replaceColor_withColor(hex("#123456"), hex("#ff00ff")); }, start, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list stored by the previous case would otherwise be loaded in place of the palette.
        defaults->removeObjectForKey(kOstrelColorsKey);
        auto m = makeModel({"#000000", "#ffffff", "#0000ff", "#00ff00", "#ff0000"});
        // Loading keeps the palette's order, so the list is set once to sort it. That stores and
        // posts as well, which is why the key and posted are cleared before the act.
        m->setColors(m->colors());
        ASSERT_EQ(hexes(m->colors()), start);
        defaults->removeObjectForKey(kOstrelColorsKey);
        posted.clear();
        c.act(*m);
        EXPECT_EQ(hexes(m->colors()), c.list);
        EXPECT_EQ(posted, c.posts);
        // The key was removed just before the act, so its presence alone shows a write.
        EXPECT_EQ(!defaults->objectForKey(kOstrelColorsKey).isNull(), c.stored);
        if (c.stored) {
            EXPECT_EQ(storedList(), c.list);
        }
    }
}

TEST_F(ColorModelTest, AnAddToTheListAsLoadedGoesWhereTheBisectionPutsIt) {
    // Unsorted as stored: the bisection looks at the middle (red) first.
    auto m = makeModel({"#000000", "#808080", "#ff0000", "#0000ff", "#00ff00"});
    // Yellow sorts after red, index 2, so only blue and green remain; it sorts before both and
    // goes in at index 3. A scan from the front would have stopped at black and put it at 0.
    m->addColor(hex("#ffff00"));
    EXPECT_EQ(hexes(m->colors()), (std::vector<std::string>{"#000000", "#808080", "#ff0000", "#ffff00", "#0000ff",
                                                            "#00ff00"}));
}

TEST_F(ColorModelTest, WritingASlotStoresItMakesItActiveAndAnnouncesBoth) {
    auto m = makeModel(kPalette);
    int keyChanges = 0;
    m->setColorKeyDidChange([&] { ++keyChanges; });
    // The model starts on color0, so this write also moves the active slot; the slot's own
    // notification comes first.
    m->setColor1(hex("#336699"));
    EXPECT_EQ(posted, (std::vector<std::string>{"OstrelColor1DidUpdate kUpdatedColor=#336699",
                                                "OstrelColorKeyDidUpdate kColorKey=color1"}));
    EXPECT_EQ(defaults->stringForKey(kOstrelColor1Key), "#336699");
    EXPECT_EQ(defaults->stringForKey(kOstrelColorKeyKey), "color1");
    EXPECT_EQ(uikit::hexString(m->activeColor()), "#336699");
    EXPECT_EQ(keyChanges, 1);
    // Through the key, as the panels write the active slot.
    posted.clear();
    EXPECT_TRUE(m->setColorForKey("color0", hex("#010203")));
    EXPECT_EQ(m->colorKey(), "color0");
    EXPECT_FALSE(m->setColorForKey("color2", hex("#010203")));
    // Both come from the color0 write, one for the slot and one for the key; the refused color2
    // adds none.
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(ColorModelTest, ARelaunchFindsTheListTheSlotsAndTheActiveSlotAsLastChanged) {
    {
        auto m = makeModel(kPalette);
        m->setColors({hex("#00ff00"), hex("#ff0000")});
        m->addColor(hex("#0000ff"));
        m->setColor0(hex("#102030"));
        m->setColor1(hex("#405060"));
        // Needed because writing color1 made that slot active.
        m->setColorKey("color0");
    }
    ASSERT_TRUE(defaults->synchronize());
    // A second object on the same file plays the relaunch. The values must have been synchronized
    // to disk, and the first model is already gone with its scope.
    defaults = std::make_unique<core::UserDefaults>(dir_.path() / "settings.plist");
    // A palette unlike the stored list, so falling back to it would show as a lone white.
    auto m = makeModel({"#ffffff"});
    EXPECT_EQ(hexes(m->colors()), (std::vector<std::string>{"#ff0000", "#00ff00", "#0000ff"}));
    EXPECT_EQ(uikit::hexString(m->color0()), "#102030");
    EXPECT_EQ(uikit::hexString(m->color1()), "#405060");
    EXPECT_EQ(m->colorKey(), "color0");
}

TEST(ColorModelResource, TheDefaultPaletteResourceIsAListOfColours) {
    // The final 0 keeps a value already set in the environment; the source tree is only the
    // fallback.
    setenv("OSTREL_RESOURCES", OSTREL_SOURCE_DIR "/resources", 0);
    // The first call returns the palette provider, the second runs it.
    auto palette = OstrelColorModel::resourcePalette()();
    ASSERT_GE(palette.size(), 12u);
    for (const auto& s : palette) EXPECT_TRUE(uikit::colorWithHexString(s)) << s;
}

}  // namespace
