// The palette: its order, where it is read from, selection and edits, atomic saving, reset;
// and the text fonts.

#include <algorithm>
#include <random>

#include "SettingsFixture.h"

using namespace settingstest;
namespace keys = settings;

namespace {

gfx::Color rgb(double r, double g, double b) { return gfx::Color::rgba(r, g, b, 1); }
// Takes channels on the 0 to 255 scale of the palette files, fractions included: 128 becomes 128 /
// 255, about 0.502.
gfx::Color rgb8(double r, double g, double b) { return gfx::Color::rgba(r / 255, g / 255, b / 255, 1); }

std::shared_ptr<BoxedColor> colorOf(const Posted& p) { return core::as<BoxedColor>(p.object); }

}  // namespace

// The order has three bands: darks by rising lightness, then colours by hue from red through
// yellow, green and blue to magenta, then greys from light to dark with white leading them.
TEST(PaletteOrder, Comparator) {
    struct Row {
        const char* what;
        gfx::Color first, second;
    };
    // For the two bluish reds, take the hue as 60 degrees times (g - b) / (max - min): (1, 0, 0.3)
    // gives -18 degrees, about -0.31 radian, and wraps round to the end, while (1, 0, 0.05) gives
    // -3 degrees, about -0.052, and stays in front of red.
    const Row rows[] = {
        {"black before white", rgb(0, 0, 0), rgb(1, 1, 1)},
        {"dark before colour", rgb(0.05, 0, 0), rgb(1, 0, 0)},
        {"colour before grey", rgb(0, 0, 1), rgb(1, 1, 1)},
        {"red before yellow", rgb(1, 0, 0), rgb(1, 1, 0)},
        {"yellow before green", rgb(1, 1, 0), rgb(0, 1, 0)},
        {"blue before magenta", rgb(0, 0, 1), rgb(1, 0, 1)},
        {"grey 200 before grey 100", rgb8(200, 200, 200), rgb8(100, 100, 100)},
        {"darks by lightness", rgb8(10, 0, 0), rgb8(20, 20, 20)},
        // A red leaning to blue has a hue just below 0: after magenta, at the end of the colours...
        {"magenta before a bluish red", rgb(1, 0, 1), rgb(1, 0, 0.3)},
        {"a bluish red before grey", rgb(1, 0, 0.3), rgb8(128, 128, 128)},
        // ...unless it lies within 0.06 radian below red.
        {"a barely bluish red before red", rgb(1, 0, 0.05), rgb(1, 0, 0)},
        {"colours of one hue by lightness", rgb(0.5, 0, 0), rgb(1, 0, 0)},
    };
    // Each pair is asked both ways, since a comparator that answered true to everything would pass
    // the first check alone.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_TRUE(OstrelUserDefaults::colorPrecedes(r.first, r.second));
        EXPECT_FALSE(OstrelUserDefaults::colorPrecedes(r.second, r.first));
    }
    EXPECT_FALSE(OstrelUserDefaults::colorPrecedes(rgb(0.3, 0.2, 0.1), rgb(0.3, 0.2, 0.1)));
}

// A comparator that is not transitive can give a list whose order depends on how it came in. The
// same 307 colours are sorted twice, the second time shuffled; the fixed seed makes a failure
// repeatable.
TEST(PaletteOrder, SortingDoesNotDependOnTheInputOrder) {
    std::vector<gfx::Color> colors;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 300; ++i) colors.push_back(rgb8(byte(random), byte(random), byte(random)));
    // Random bytes hardly ever make a grey, one chance in 65536 for each colour, so seven are
    // added by hand.
    for (int v : {0, 1, 29, 30, 128, 254, 255}) colors.push_back(rgb8(v, v, v));
    const auto sorted = OstrelUserDefaults::sortedColors(colors);
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_FALSE(OstrelUserDefaults::colorPrecedes(sorted[i], sorted[i - 1])) << i;
    std::shuffle(colors.begin(), colors.end(), random);
    auto again = OstrelUserDefaults::sortedColors(colors);
    // Equal keys may keep either order; compare by the order's own equivalence.
    ASSERT_EQ(again.size(), sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i)
        EXPECT_FALSE(OstrelUserDefaults::colorPrecedes(sorted[i], again[i]) ||
                     OstrelUserDefaults::colorPrecedes(again[i], sorted[i]))
            << i;
}

// With no user file the store reads the resource palette. The fixture lists white first and black
// fourth; sorted it is black, red, yellow, green, blue, white, grey.
TEST_F(SettingsTest, ThePaletteIsReadSorted) {
    OstrelUserDefaults& s = launch();
    ASSERT_EQ(s.colors().size(), 7u);
    EXPECT_EQ(s.colors().front(), rgb(0, 0, 0));
    EXPECT_EQ(s.colors()[1], rgb(1, 0, 0));
    EXPECT_EQ(s.colors().back(), rgb8(128, 128, 128));
    EXPECT_EQ(s.colors()[5], rgb(1, 1, 1));
}

// One usable row in the user's file is enough to replace the resource palette. With none, the
// store falls back to the resource palette and does not start without colours.
TEST_F(SettingsTest, TheUsersPaletteIsUsedWhileItHoldsAUsableColour) {
    struct Row {
        const char* what;
        std::string xml;  // the user's file; its body inside <plist>
        std::vector<gfx::Color> expect;  // empty: the resource palette
    };
    const auto head = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">");
    // Channels may be reals or integers. The first file lists blue before red and expects red
    // first, so a user's palette is sorted on reading too. The second keeps one entry of four: the
    // short one, the one with a string and the dictionary are dropped.
    const Row rows[] = {
        {"good rows", "<array><array><real>0</real><real>0</real><real>255</real></array>"
                      "<array><integer>255</integer><integer>0</integer><integer>0</integer></array></array>",
         {rgb(1, 0, 0), rgb(0, 0, 1)}},
        {"bad rows are skipped",
         "<array><array><real>0</real><real>255</real></array>"
         "<array><string>red</string><real>0</real><real>0</real></array>"
         "<dict/>"
         "<array><real>0</real><real>255</real><real>0</real></array></array>",
         {rgb(0, 1, 0)}},
        {"an empty list", "<array/>", {}},
        {"only short rows", "<array><array/><array><real>1</real></array></array>", {}},
        {"not a list", "<dict><key>a</key><real>1</real></dict>", {}},
        {"not a property list", "", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        writeText(documents() / "colors.plist", r.xml.empty() ? "garbage" : head + r.xml + "</plist>");
        OstrelUserDefaults& s = launch();
        // Only the number of colours is compared here, because the fixture holds unsorted rows of
        // raw channels and not colours.
        if (r.expect.empty())
            EXPECT_EQ(s.colors().size(), fixturePalette().size());
        else
            EXPECT_EQ(s.colors(), r.expect);
    }
}

TEST_F(SettingsTest, SelectingAColour) {
    OstrelUserDefaults& s = launch();
    // Tool 3 is made current before the log starts: the colour index set below must land in
    // tools()[3], and notifications of the tool change stay out of the counts.
    s.setTool0(3);
    NotificationLog log;
    s.setTemporaryColor(rgb(0.2, 0.3, 0.4));
    ASSERT_EQ(log.count(keys::kColorDidChange), 1u);
    EXPECT_EQ(colorOf(log.posted()[0])->color(), rgb(0.2, 0.3, 0.4));
    log.clear();
    s.setTemporaryColor(std::nullopt);
    EXPECT_TRUE(log.posted().empty());

    // Set again so that choosing an index has a temporary colour to drop.
    s.setTemporaryColor(rgb(0.2, 0.3, 0.4));
    log.clear();
    s.setColorIndex(2);
    EXPECT_FALSE(s.temporaryColor().has_value());
    EXPECT_EQ(s.tools()[3]->colorIndex(), 2) << "the tool remembers its colour";
    ASSERT_EQ(log.names(), std::vector<std::string>{keys::kColorDidChange});
    EXPECT_EQ(colorOf(log.posted()[0])->color(), s.colors()[2]);
    EXPECT_EQ(stored(keys::kColorIndex).integerValue(), 2);

    log.clear();
    s.setColorIndex(-3);
    EXPECT_EQ(s.colorIndex(), 0);
    EXPECT_EQ(colorOf(log.posted()[0])->color(), s.colors()[0]);
}

TEST_F(SettingsTest, EditingThePalette) {
    OstrelUserDefaults& s = launch();
    // [black, red, yellow, green, blue, white, grey]
    const gfx::Color blue = rgb(0, 0, 1), red = rgb(1, 0, 0);
    s.setColorIndex(4);
    ASSERT_EQ(s.colors()[4], blue);
    // Red at 1 goes, so blue slides from 4 to 3 and the index moves with it.
    s.removeColorAtIndex(1);  // another colour: the selection follows blue
    EXPECT_EQ(s.colorIndex(), 3);
    EXPECT_EQ(s.colors()[3], blue);
    // With its colour gone the selection has nothing to follow and goes to 0, black.
    s.removeColorAtIndex(3);  // the selected colour
    EXPECT_EQ(s.colorIndex(), 0);
    EXPECT_EQ(std::count(s.colors().begin(), s.colors().end(), blue), 0);

    s.addColor(red);
    EXPECT_EQ(s.colorIndex(), 1);
    EXPECT_EQ(s.colors()[1], red);
    // The entry leaves position 1 for the end of a list of six, index 5, and the selection goes
    // along.
    s.replaceColorAtIndex_withColor(1, rgb8(40, 40, 40));  // a grey now
    EXPECT_EQ(s.colors()[size_t(s.colorIndex())], rgb8(40, 40, 40));
    EXPECT_EQ(s.colorIndex(), int64_t(s.colors().size()) - 1) << "the darkest grey sorts last";

    const auto before = s.colors();
    s.removeColorAtIndex(99);
    s.replaceColorAtIndex_withColor(-1, red);
    EXPECT_EQ(s.colors(), before);
}

// Mind the reference s: launch() destroys the store behind it, so after the first relaunch the
// test goes on through store_.
TEST_F(SettingsTest, SavingThePaletteIsAtomic) {
    OstrelUserDefaults& s = launch();
    s.addColor(rgb8(10, 200, 30));
    NotificationLog log;
    // A good save selects the colour again, which posts the change, and then reports the edit; the
    // order of the two is checked as well.
    s.saveColorsToPlist();
    EXPECT_EQ(log.names(), (std::vector<std::string>{keys::kColorDidChange, keys::kColorEdited}));
    const auto saved = s.colors();
    EXPECT_EQ(launch().colors(), saved);

    // A crash between the write and the rename leaves the old file and a stray temporary beside it.
    const std::string intact = readText(documents() / "colors.plist");
    writeText(documents() / ".colors.plist.Ab12Cd", "<?xml version=\"1.0\"?><plist><array><array><real>1");
    EXPECT_EQ(launch().colors(), saved);

    // A write that fails leaves the file as it was, skips the re-selection, still says so.
    store_->addColor(rgb8(1, 2, 250));
    fs::remove(documents() / "colors.plist");
    fs::create_directory(documents() / "colors.plist");  // nothing can be renamed over a folder
    log.clear();
    store_->saveColorsToPlist();
    EXPECT_EQ(log.names(), std::vector<std::string>{keys::kColorEdited});
    // The empty folder makes way for the old text, so the launch finds the palette without the
    // blue, which was held in memory and did not reach the file.
    fs::remove(documents() / "colors.plist");
    writeText(documents() / "colors.plist", intact);
    EXPECT_EQ(launch().colors(), saved);
}

// The selection is saved as an index, so it names the same colour after a restart only if the
// palette sorts the same way. The bright green has blue 1e-10 under red, a hue just short of the
// 120 degrees of (60, 160, 60), so by its exact channels it would sort first. Rounding makes red
// and blue equal, the hues tie, and lightness puts it second.
TEST_F(SettingsTest, TheSavedSelectionIsTheSameColourAfterARestart) {
    OstrelUserDefaults& s = launch();
    // A green that has the hue of a darker one once its channels are rounded to the file's
    // floats, and a hair less before: it must sort the same way now and after a restart.
    const gfx::Color bright =
        gfx::Color::rgba(4.4853644371032715 / 255, 250.43283081054688 / 255, 4.4853644371032715 / 255 - 1e-10, 1);
    s.addColor(rgb8(60, 160, 60));
    s.addColor(bright);
    s.saveColorsToPlist();
    // Both values are copies, because launch() below destroys the store they came from.
    const auto colours = s.colors();
    const gfx::Color chosen = colours[size_t(s.colorIndex())];
    OstrelUserDefaults& again = launch();
    EXPECT_EQ(again.colors(), colours);
    EXPECT_EQ(again.colors()[size_t(again.colorIndex())], chosen) << "the accepted green is still the current colour";
}

// A colour is removed and saved first, so that the reset has a user file to delete and a list of
// six to bring back to seven.
TEST_F(SettingsTest, ResetGoesBackToTheAppsPalette) {
    OstrelUserDefaults& s = launch();
    s.removeColorAtIndex(0);
    s.saveColorsToPlist();
    ASSERT_TRUE(fs::exists(documents() / "colors.plist"));
    NotificationLog log;
    s.resetColors();
    EXPECT_FALSE(fs::exists(documents() / "colors.plist"));
    EXPECT_EQ(s.colors().size(), fixturePalette().size());
    EXPECT_EQ(s.colorIndex(), 0);
    EXPECT_EQ(log.count(keys::kColorEdited), 1u);

    log.clear();
    s.resetColors();  // no user file
    EXPECT_EQ(log.count(keys::kColorEdited), 1u);
    EXPECT_EQ(s.colors().size(), fixturePalette().size());
}

// Valid indices are 0 to 5; outside them the lookups answer with null or an empty name.
TEST(TextFonts, SixFontsWithPickerImages) {
    EXPECT_EQ(OstrelUserDefaults::getFontCount(), 6);
    EXPECT_EQ(OstrelUserDefaults::getFontAtIndex(6), nullptr);
    EXPECT_EQ(OstrelUserDefaults::getFontAtIndex(-1), nullptr);
    EXPECT_EQ(OstrelUserDefaults::getFontImageAtIndex(6), nullptr);
    EXPECT_EQ(OstrelUserDefaults::getFontNameAtIndex(6), "");
    std::vector<std::string> names;
    for (int64_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        auto f = OstrelUserDefaults::getFontAtIndex(i);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->pointSize(), 10);
        names.push_back(OstrelUserDefaults::getFontNameAtIndex(i));
        // The name finds the same face again (the text tool keeps fonts by name).
        auto again = gfx::Font::named(names.back(), 10);
        EXPECT_EQ(again->family(), f->family());
        EXPECT_EQ(again->weight(), f->weight());
    }
    // std::unique drops only adjacent repeats, so the names are sorted first; it returns end()
    // when there was nothing to drop.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "each font has a name of its own";
    EXPECT_LT(int(OstrelUserDefaults::getFontAtIndex(0)->weight()), int(gfx::FontWeight::Regular));
    EXPECT_EQ(OstrelUserDefaults::getFontAtIndex(2)->weight(), gfx::FontWeight::Bold);
    EXPECT_EQ(OstrelUserDefaults::getFontAtIndex(5)->family(), "Liberation Mono");
}
