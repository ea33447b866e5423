// The colour panel over a stand-in editor: the grid's items, its height, live changes against
// commits, the grid's menus and its add item, the slot buttons and the eyedropper.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colors/VuvColorViewController.h"
#include "platform/ui/Device.h"
#include "platform/ui/Menu.h"
#include "tests/colors/ColorHostFixture.h"

namespace {

using colortest::hex;

// Each test puts the host's model into a known state first, then opens a panel over it and checks
// both ends: what the panel shows and what the host was asked to do. The host's palette comes from
// the fixture: red, green and blue.
class ColorPanelTest : public colortest::ColorScreenTest {
protected:
    // The frame uses the panel's own preferred size, and the layout is forced here so that the
    // pickers and the grid have their final frames before a test turns them into touch points. The
    // base class tracks one shown child, so a test that opens a second panel has to call close()
    // in between.
    std::shared_ptr<VuvColorViewController> open(const std::string& key = "color0") {
        auto p = VuvColorViewController::vuvColorViewControllerWithColorKey(key);
        show(p, {20, 20, p->preferredContentSize().width, p->preferredContentSize().height});
        p->view()->layoutIfNeeded();
        return p;
    }
    // The set as text: a colour item's hex, an add item as "+hex".
    static std::vector<std::string> describe(const std::vector<VuvColorItemRef>& set) {
        std::vector<std::string> out;
        // One string goes out per item, in order, so an index into this text is also the item's
        // index in the grid. The tests rely on that when they pass a found position to cellAt.
        for (const auto& item : set) {
            if (auto c = std::dynamic_pointer_cast<ColorItem>(item)) out.push_back(uikit::hexString(c->color()));
            else if (auto a = std::dynamic_pointer_cast<AddColorItem>(item)) out.push_back("+" + uikit::hexString(a->color()));
            else out.push_back("?");
        }
        return out;
    }
    // The centre of a picker in window points, moved by a fraction of its size.
    static gfx::Point at(ui::View& v, double fx, double fy) {
        // Touches are sent in window coordinates, hence the conversion to nullptr. Fractions run
        // from the top left: (0, 1) is the bottom left corner, (0.5, 0.5) the middle.
        gfx::Rect b = v.bounds();
        return v.convertPoint_toView({b.size.width * fx, b.size.height * fy}, nullptr);
    }
    // Gives null when there is no cell for the item or it has another type, so callers assert on
    // the result before using it.
    std::shared_ptr<VuvColorCell> cellAt(VuvColorViewController& p, long item) {
        auto ip = ui::IndexPath::indexPathForItem_inSection(item, 0);
        p.colorsCollectionView->layoutIfNeeded();
        return std::dynamic_pointer_cast<VuvColorCell>(p.colorsCollectionView->cellForItemAtIndexPath(ip));
    }
};

}  // namespace

TEST_F(ColorPanelTest, ItemSetStartsWithBlackAndWhiteAndPlacesTheAddItemByTheOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> list;
        std::string editing;
        std::vector<std::string> items;
    };
    // Black and white lead each expected set, and the add item depends on the list, not on those
    // two: with an empty list, editing black still gives "+#000000" beside the fixed "#000000".
    // For the ordering, green has hue 120, between red at 0 and blue at 240, so it lands at index
    // 3.
    const Case cases[] = {
        {"empty list, a colour", {}, "#ff0000", {"#000000", "#ffffff", "+#ff0000"}},
        {"empty list, black", {}, "#000000", {"#000000", "#ffffff", "+#000000"}},
        {"listed colour: no add item", {"#ff0000", "#0000ff"}, "#0000ff", {"#000000", "#ffffff", "#ff0000", "#0000ff"}},
        {"black and white in the list are not repeated", {"#ff0000", "#ffffff", "#000000"}, "#ff0000",
         {"#000000", "#ffffff", "#ff0000"}},
        {"added between by the order", {"#ff0000", "#0000ff"}, "#00ff00",
         {"#000000", "#ffffff", "#ff0000", "+#00ff00", "#0000ff"}},
        {"the list's black and white do not shift it", {"#000000", "#ff0000", "#ffffff", "#0000ff"}, "#00ff00",
         {"#000000", "#ffffff", "#ff0000", "+#00ff00", "#0000ff"}},
        {"a grey goes after the chromatic colours", {"#ff0000", "#0000ff"}, "#808080",
         {"#000000", "#ffffff", "#ff0000", "#0000ff", "+#808080"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<gfx::Color> list;
        for (const auto& h : c.list) list.push_back(hex(h));
        // The list and the slot are set before the panel is made, so the set under test is the one
        // a new panel builds, not one reached by later updates.
        host->model->setColors(list);
        host->model->setColor0(hex(c.editing));
        auto p = VuvColorViewController::vuvColorViewControllerWithColorKey("color0");
        show(p, {0, 0, 320, 568});
        EXPECT_EQ(describe(p->colorSet()), c.items);
        EXPECT_EQ(p->colorsCollectionView->numberOfItemsInSection(0), long(c.items.size()));
        // Without this the panel of the previous case would stay on the host while the next one is
        // shown.
        close();
    }
}

TEST_F(ColorPanelTest, AnUnsortedStoredListNeverPutsTheAddItemOutsideTheSet) {
    // A list as stored by an older version, in no order: the bisection lands somewhere inside.
    defaults->setObject(kOstrelColorsKey, core::Value(core::Array{"#808080", "#0000ff", "#ff0000", "#00ff00", "#404040"}));
    // SetUp has already loaded the model once, so the list just written to the defaults takes
    // effect only through this second load.
    host->model->load();
    for (const char* editing : {"#ff8000", "#ffffff", "#000000", "#ff00ff", "#202020"}) {
        SCOPED_TRACE(editing);
        host->model->setColor0(hex(editing));
        auto p = open();
        auto items = describe(p->colorSet());
        // Black and white, the five stored colours, and one add item if the model does not list
        // the edited colour: 2 + 5 + 1 = 8.
        ASSERT_EQ(items.size(), 2u + 5u + (host->model->containsColor(hex(editing)) ? 0u : 1u));
        EXPECT_EQ(items[0], "#000000");
        EXPECT_EQ(items[1], "#ffffff");
        auto add = std::find(items.begin(), items.end(), std::string("+") + editing);
        if (!host->model->containsColor(hex(editing))) {
            ASSERT_NE(add, items.end());
            // Index 2 is the first place after the fixed black and white. This must hold even when
            // the edited colour is itself black or white.
            EXPECT_GE(add - items.begin(), 2);
        }
        close();
    }
}

TEST_F(ColorPanelTest, GridIsEightItemsARowAndAtMostFourRowsHigh) {
    auto p = open();
    // (320 - 32) / 8 a row.
    EXPECT_EQ(p->collectionViewHeightForItemCount(9), 72);
    // Eight items fill one row of 36 exactly, and a ninth starts the second. 33 items would need
    // five rows, or 180 points, and are held to four, 144.
    EXPECT_EQ(p->collectionViewHeightForItemCount(8), 36);
    EXPECT_EQ(p->collectionViewHeightForItemCount(33), 144);
    EXPECT_EQ(p->collectionViewHeightForItemCount(1000), 144);

    // The panel follows the list: 3 colours + black + white + the add item = 6 items, one row.
    EXPECT_EQ(p->heightConstraint->constant(), 36);
    std::vector<gfx::Color> many;
    // Dividing by 31 keeps the last hue below 1, which would be the same red as hue 0, so all 31
    // colours differ.
    for (int i = 0; i < 31; ++i) many.push_back(gfx::Color::hsba(i / 31.0, 1, 0.5 + (i % 2) * 0.5));
    host->model->setColors(many);
    host->model->addColor(hex("#123456"));  // the grid follows additions as a batch
    runFor(0.5);
    // 31 colours plus the added one make 32. With black and white that is 34 items, or 35 with an
    // add item; either way five rows, so the height limit applies.
    ASSERT_EQ(p->colorSet().size(), 2u + 32u + (host->model->containsColor(p->color()) ? 0u : 1u));
    EXPECT_EQ(p->heightConstraint->constant(), 144);
    p->view()->layoutIfNeeded();
    EXPECT_EQ(p->colorsCollectionView->bounds().size.height, 144);
    // More than four rows scroll inside the grid.
    EXPECT_GT(p->colorsCollectionView->contentSize().height, 144);
    // 288 points across give 36-point cells.
    EXPECT_EQ(p->colorsCollectionView->bounds().size.width, 288);
    auto cell = cellAt(*p, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->frame().size, gfx::Size(36, 36));
}

TEST_F(ColorPanelTest, PickerDragIsLiveUntilItsLastEventWhichCommitsOnce) {
    host->model->setColor0(hex("#ff0000"));
    auto p = open();
    // Recording starts after the panel is open, so the lists hold only what the drag causes. The
    // references stay good while further names are recorded, because they point into a std::map.
    auto& posted = record(kVuvColorDidChangeColor, p);
    auto& slot0 = record(kOstrelColor0DidUpdate, host);
    auto& square = *p->colorSaturationLightnessPicker;
    backend->touchDown(1, at(square, 0.9, 0.1));
    backend->touchMove(1, at(square, 0.6, 0.3));
    backend->touchMove(1, at(square, 0.5, 0.5));
    EXPECT_EQ(host->slotWrites, 0);  // nothing written while dragging
    EXPECT_TRUE(p->saturationLightnessTracking());
    backend->touchUp(1, at(square, 0.5, 0.5));

    std::vector<int64_t> continuous;
    for (const auto& info : posted) continuous.push_back(info[kContinuous].integerValue(-1));
    // Stops the test before back() could read an empty list. With three posts, the first two must
    // say 1 and the last 0.
    ASSERT_GE(continuous.size(), 3u);
    EXPECT_EQ(continuous.back(), 0);
    for (size_t i = 0; i + 1 < continuous.size(); ++i) EXPECT_EQ(continuous[i], 1) << i;
    // Numbers, not booleans.
    EXPECT_TRUE(posted.back()[kContinuous].isInteger());
    // The host counts only writes that come through setColorValueForKey. The setColor0 at the
    // start goes straight to the model and is not counted, so this one write is the commit.
    EXPECT_EQ(host->slotWrites, 1);
    ASSERT_EQ(slot0.size(), 1u);
    EXPECT_FALSE(p->saturationLightnessTracking());
    // The commit carries the colour the slot now holds: the square's point for hue 0.
    auto committed = colorFromValue(posted.back()[kColor]);
    ASSERT_TRUE(committed);
    EXPECT_EQ(uikit::hexString(*committed), uikit::hexString(host->model->color0()));
    // The finger ends in the middle of the square, which means half saturation and half
    // brightness: red 0.5, green and blue 0.25. Comparing hex text allows for rounding to eight
    // bits.
    EXPECT_EQ(uikit::hexString(*committed), uikit::hexString(gfx::Color::hsba(0, 0.5, 0.5, 1)));
    // On a wide screen the drag brings the comparison with the colour before it and takes it
    // away at the commit.
    EXPECT_EQ(host->calls.front(), "compare #ff0000");
    // The count matches only the start of each entry, so "dismiss compare" and "compare" are
    // counted apart.
    EXPECT_EQ(host->count("dismiss compare"), 1u);
}

TEST_F(ColorPanelTest, HueDragOfAGreyLeavesItGrey) {
    host->model->setColor0(hex("#808080"));
    auto p = open();
    auto& strip = *p->colorHuePicker;
    backend->touchDown(1, at(strip, 0.5, 0.5));
    backend->touchMove(1, at(strip, 0.3, 0.5));
    // With no saturation each hue gives the same grey, so a hue picked at 0.3 is lost once the
    // colour is converted, and the strip goes back to 0.
    EXPECT_EQ(strip.hue(), 0);  // the grey's hue, after each change
    backend->touchMove(1, at(strip, 0.1, 0.5));
    backend->touchUp(1, at(strip, 0.1, 0.5));
    EXPECT_EQ(uikit::hexString(host->model->color0()), "#808080");
    EXPECT_EQ(uikit::hexString(p->color()), "#808080");
}

TEST_F(ColorPanelTest, TappingTheAddItemAddsTheColourAndSelectsItsSwatch) {
    host->model->setColor0(hex("#ff8000"));  // not in the list
    auto p = open();
    auto items = describe(p->colorSet());
    auto add = std::find(items.begin(), items.end(), "+#ff8000");
    ASSERT_NE(add, items.end());
    auto cell = cellAt(*p, add - items.begin());
    ASSERT_TRUE(cell);
    gfx::Rect f = cell->convertRect_toView(cell->bounds(), nullptr);
    backend->touchDown(1, f.center());
    backend->touchUp(1, f.center());
    // Gives the grid time to finish its batch change. The set is read again afterwards because the
    // indices found before the tap may no longer fit.
    runFor(0.5);
    EXPECT_TRUE(host->model->containsColor(hex("#ff8000")));
    items = describe(p->colorSet());
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const std::string& s) { return s[0] == '+'; }), 0);
    auto selected = p->colorsCollectionView->indexPathsForSelectedItems();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(items[size_t(selected[0].item())], "#ff8000");
    auto swatch = cellAt(*p, selected[0].item());
    ASSERT_TRUE(swatch);
    EXPECT_EQ(swatch->color()->stateImageName(), "bk20.checkmark");
}

TEST_F(ColorPanelTest, ListColoursHaveUpdateAndDeleteMenusBlackAndWhiteNone) {
    host->model->setColor0(hex("#00ff00"));
    host->model->addColor(hex("#00ff00"));
    auto p = open();
    auto items = describe(p->colorSet());
    for (long i = 0; i < long(items.size()); ++i) {
        SCOPED_TRACE(items[size_t(i)]);
        auto cell = cellAt(*p, i);
        ASSERT_TRUE(cell);
        auto menu = cell->color()->menu();
        if (items[size_t(i)] == "#000000" || items[size_t(i)] == "#ffffff") {
            EXPECT_FALSE(menu);
            continue;
        }
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->children().size(), 2u);
        // The order matters beyond the looks: the deletion test below picks these actions by
        // index, 0 for update and 1 for delete.
        EXPECT_EQ(menu->children()[0]->title(), "Update color");
        EXPECT_EQ(menu->children()[1]->title(), "Delete color");
        EXPECT_TRUE(std::dynamic_pointer_cast<ui::MenuAction>(menu->children()[1])->isDestructive());
    }
}

TEST_F(ColorPanelTest, DeletingTheSelectedColourBringsBackItsAddItem) {
    host->model->setColor0(hex("#00ff00"));
    // The fixture's palette has this green already. A single delete must remove it below, so
    // adding it again must not leave a second copy in the list.
    host->model->addColor(hex("#00ff00"));
    auto p = open();
    auto items = describe(p->colorSet());
    // This local hides the fixture's at() helper for the rest of the test, so picker points cannot
    // be computed here by that name.
    auto at = std::find(items.begin(), items.end(), "#00ff00") - items.begin();
    auto cell = cellAt(*p, at);
    ASSERT_TRUE(cell && cell->color()->menu());
    auto remove = std::dynamic_pointer_cast<ui::MenuAction>(cell->color()->menu()->children()[1]);
    // Runs the action directly, without opening the menu on screen.
    remove->performWithSender(nullptr);
    runFor(0.5);
    EXPECT_FALSE(host->model->containsColor(hex("#00ff00")));
    EXPECT_EQ(describe(p->colorSet()), (std::vector<std::string>{"#000000", "#ffffff", "#ff0000", "+#00ff00", "#0000ff"}));
    EXPECT_EQ(p->colorsCollectionView->numberOfItemsInSection(0), 5);
    EXPECT_EQ(uikit::hexString(p->color()), "#00ff00");  // the panel's colour stays
    EXPECT_FALSE(p->isUpdating());                        // the batch has completed

    // "Update color" replaces a list colour by the one being edited.
    items = describe(p->colorSet());
    // Positions are looked up afresh from the set read after the deletion. The update then puts
    // the edited green in blue's place, which makes it a listed colour again, so the add item goes
    // and four items are left.
    auto blue = std::find(items.begin(), items.end(), "#0000ff") - items.begin();
    auto blueCell = cellAt(*p, blue);
    ASSERT_TRUE(blueCell && blueCell->color()->menu());
    std::dynamic_pointer_cast<ui::MenuAction>(blueCell->color()->menu()->children()[0])->performWithSender(nullptr);
    runFor(0.5);
    EXPECT_EQ(describe(p->colorSet()), (std::vector<std::string>{"#000000", "#ffffff", "#ff0000", "#00ff00"}));
}

TEST_F(ColorPanelTest, SlotButtonsSwitchTheEditedSlotAndCommitIt) {
    host->model->setColor0(hex("#ff0000"));
    host->model->setColor1(hex("#0000ff"));
    host->model->setColorKey("color0");
    auto p = open("color0");
    EXPECT_EQ(p->selectedButton(), p->color0Button);
    ASSERT_TRUE(p->color0Button->borderColor());
    EXPECT_EQ(uikit::hexString(*p->color0Button->borderColor()), uikit::hexString(uikit::accentColor()));
    auto& posted = record(kVuvColorDidChangeColor, p);
    gfx::Rect f = p->color1Button->convertRect_toView(p->color1Button->bounds(), nullptr);
    backend->touchDown(1, f.center());
    backend->touchUp(1, f.center());
    EXPECT_EQ(p->selectedButton(), p->color1Button);
    EXPECT_EQ(uikit::hexString(p->color()), "#0000ff");
    EXPECT_EQ(host->model->colorKey(), "color1");  // the tapped slot becomes the active one
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back()[kContinuous].integerValue(-1), 0);
    // The button left keeps its colour with its plain look.
    EXPECT_NE(uikit::hexString(p->color0Button->borderColor().value_or(gfx::Color::black())),
              uikit::hexString(uikit::accentColor()));
}

TEST_F(ColorPanelTest, EyedropperClosesThePanelAndStartsThePicker) {
    auto p = open();
    // Drops whatever opening the panel logged, so the comparison below covers just the
    // eyedropper's own calls and their order: the panel goes first, then the picker starts.
    host->calls.clear();
    p->eyedropper({});
    EXPECT_EQ(host->calls, (std::vector<std::string>{"dismiss panel", "eyedropper"}));
    // OK is hidden on a wide screen.
    EXPECT_TRUE(p->okButton->isHidden());
}

TEST_F(ColorPanelTest, OnACompactScreenOkShowsAndNoComparisonAppears) {
    // The device profile is global, so it is put back by a destructor, which also runs when an
    // ASSERT leaves the test early. Otherwise later tests would run on the phone profile.
    struct Back {
        ~Back() { ui::setDeviceProfile(ui::DeviceProfile::tablet()); }
    } back;
    // The profile has to change before the window is made, since the window takes its size from
    // the screen. The host then moves to this new window and is resized to it, in place of the one
    // from SetUp.
    ui::setDeviceProfile(ui::DeviceProfile::phone());
    window = ui::Window::withScreenBounds();
    window->makeKeyAndVisible();
    window->setRootViewController(host);
    host->view()->setFrame(window->bounds());
    auto p = VuvColorViewController::vuvColorViewControllerWithColorKey("color0");
    EXPECT_EQ(p->preferredContentSize(), gfx::Size(window->bounds().size.width, 568));
    show(p, {0, 100, p->preferredContentSize().width, 500});
    EXPECT_FALSE(p->okButton->isHidden());
    auto& square = *p->colorSaturationLightnessPicker;
    backend->touchDown(1, at(square, 0.2, 0.2));
    backend->touchMove(1, at(square, 0.4, 0.4));
    backend->touchUp(1, at(square, 0.4, 0.4));
    EXPECT_EQ(host->count("compare"), 0u);
    // Only the comparison is left out on a compact screen; the drag still commits once.
    EXPECT_EQ(host->slotWrites, 1);
    host->calls.clear();
    p->dismiss({});
    EXPECT_EQ(host->calls, (std::vector<std::string>{"dismiss panel"}));
}

TEST_F(ColorPanelTest, HueDragTurnsTheColourToTheStripsHueAndCommitsIt) {
    host->model->setColor0(hex("#ff0000"));
    auto p = open();
    auto& strip = *p->colorHuePicker;
    const gfx::Point start = at(strip, 0.9, 0.5);
    backend->touchDown(1, start);
    for (int i = 1; i <= 6; ++i) backend->touchMove(1, {start.x - 30 * i, start.y});
    backend->touchUp(1, {start.x - 180, start.y});
    const double hue = strip.hue();
    // Hue 0 and hue 1 are both the starting red. Keeping clear of the ends makes sure the colour
    // really changed, as otherwise the checks below could pass on a drag that did nothing.
    ASSERT_GT(hue, 0.05);
    ASSERT_LT(hue, 0.95);
    // The expected colour is built from the hue the strip reports, not from the distance dragged,
    // so the test ties the panel and the slot to the strip whatever its width.
    const std::string want = uikit::hexString(gfx::Color::hsba(hue, 1, 1, 1));
    EXPECT_EQ(uikit::hexString(p->color()), want);
    EXPECT_EQ(uikit::hexString(host->model->color0()), want);
}

// At a corner of the square the knob overhangs it whole: its fill shows beyond the square's
// edges, inside the card, and nothing of it shows outside the card.
TEST_F(ColorPanelTest, TheKnobAtACornerIsDrawnWholeAndClippedToTheCard) {
    if (!backend->glAvailable()) GTEST_SKIP() << backend->error();
    // Green differs from both knob colours, and the clear host lets it show around the card, so a
    // pixel of the knob there would stand out.
    window->setBackgroundColor(gfx::Color::rgba(0, 1, 0, 1));
    host->view()->setBackgroundColor(gfx::Color::clear());
    struct Case {
        const char* colour;
        double fx, fy;  // the corner the knob sits at
        double dx, dy;  // a step out of the square, diagonally away from it
    };
    // Black has no brightness and no saturation, which puts its knob at the bottom left; full red
    // sits at the top right. The steps point outwards: (-6, 6) goes left and down, (6, -6) right
    // and up.
    const Case cases[] = {{"#000000", 0, 1, -6, 6}, {"#ff0000", 1, 0, 6, -6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        host->model->setColor0(hex(c.colour));
        auto p = open();
        runFor(0.05);
        auto& square = *p->colorSaturationLightnessPicker;
        gfx::PixelBuffer frame = backend->renderFrame();
        // Turns window points into frame pixels: with a frame twice as wide as the window, point
        // 10 is read at pixel 20.
        const double scale = double(frame.width) / window->bounds().size.width;
        auto hexAt = [&](gfx::Point q) {
            const uint8_t* px = frame.pixel(int(q.x * scale), int(q.y * scale));
            return uikit::hexString(gfx::Color::rgba8(px[0], px[1], px[2]));
        };
        const gfx::Point corner = at(square, c.fx, c.fy);
        EXPECT_EQ(hexAt({corner.x - c.dx, corner.y - c.dy}), c.colour) << "the knob inside the square";
        EXPECT_EQ(hexAt({corner.x + c.dx, corner.y + c.dy}), c.colour) << "the knob beyond the square's corner";
        EXPECT_EQ(hexAt({corner.x + c.dx, corner.y - c.dy}), c.colour) << "the knob beyond one edge";
        // The knob (23 points round its centre) reaches past the card's side 16 points away:
        // the card clips it there.
        const gfx::Rect card = p->view()->convertRect_toView(p->view()->bounds(), nullptr);
        // Three points past the card's side is 19 from the knob's centre, and with the 6 points of
        // height about 20 in all. That is inside its radius of 23, so an unclipped knob would
        // colour this pixel and fail the check.
        const double outside = c.fx == 0 ? card.origin.x - 3 : card.origin.x + card.size.width + 3;
        EXPECT_NE(hexAt({outside, corner.y - c.dy}), c.colour) << "nothing of the knob outside the card";
        close();
    }
}
