// The colour bar and the comparison disc over a stand-in editor.
#include <gtest/gtest.h>

#include "colors/ColorBarViewController.h"
#include "colors/ColorComparison.h"
#include "colors/VuvColorViewController.h"
#include "platform/gfx/Context.h"
#include "tests/colors/ColorHostFixture.h"

namespace {

using colortest::hex;

class ColorBarTest : public colortest::ColorScreenTest {
protected:
    // Without a parent screen to size it, the bar gets its strip across the window here, and the
    // layout is forced so that its cells exist before a test looks for them.
    std::shared_ptr<ColorBarViewController> open() {
        auto bar = ColorBarViewController::colorBarViewController();
        show(bar, {0, 600, window->bounds().size.width, ColorBarViewController::kHeight});
        bar->collectionView()->layoutIfNeeded();
        return bar;
    }
    // Looks the cell up afresh after a layout, since a change in the model reloads the bar and a
    // cell fetched earlier may no longer show item i. The cast gives null when the item is the add
    // cell.
    std::shared_ptr<ColorBarCell> swatch(ColorBarViewController& bar, long i) {
        bar.collectionView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<ColorBarCell>(
            bar.collectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem_inSection(i, 0)));
    }
    // The alpha is tested on its own: a border in the accent colour that is fully transparent does
    // not count as a ring.
    bool ringed(ColorBarCell& cell) {
        auto c = cell.colorButton()->borderColor();
        return c && uikit::hexString(*c) == uikit::hexString(uikit::accentColor()) && c->rgbaComponents()->a > 0;
    }
};

using ColorComparisonTest = colortest::ColorScreenTest;

// The colour drawn at a point of a view, one pixel a point; nullopt where nothing is drawn.
std::optional<std::string> drawnHex(ui::View& v, gfx::Point p) {
    // At scale 1 a point is a pixel, so p can index the picture directly; it has to lie inside the
    // bounds.
    gfx::ImageContext ic(v.bounds().size, false, 1);
    // Called directly, so the picture holds what the view itself paints and nothing of its
    // subviews.
    v.drawRect(v.bounds());
    auto image = ic.image();
    const uint8_t* px = image->pixels().pixel(int(p.x), int(p.y));
    // Demands nearly full opacity, which makes a half-covered pixel on an antialiased edge count
    // as nothing drawn.
    if (px[3] < 250) return std::nullopt;
    return uikit::hexString(gfx::Color::rgba8(px[0], px[1], px[2]));
}

// Without a value the key is left out altogether, which listeners can tell apart from a stored 0.
core::Value info(std::optional<int64_t> continuous, const gfx::Color& c) {
    core::Dictionary d{{kColor, colorValue(c)}};
    if (continuous) d[kContinuous] = core::Value(*continuous);
    return core::Value(d);
}

}  // namespace

TEST_F(ColorBarTest, ListsTheColoursAndEndsWithTheAddCell) {
    auto bar = open();
    // Three colours and the add cell, which therefore sits at index 3.
    EXPECT_EQ(bar->collectionView()->numberOfItemsInSection(0), 4);
    EXPECT_TRUE(swatch(*bar, 0));
    EXPECT_TRUE(std::dynamic_pointer_cast<ColorBarAddCell>(
        bar->collectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem_inSection(3, 0))));
    // An empty list shows only the add cell, which opens the panel for the active slot.
    host->model->setColors({});
    host->model->setColorKey("color1");
    EXPECT_EQ(bar->collectionView()->numberOfItemsInSection(0), 1);
    bar->collectionView()->layoutIfNeeded();
    auto add = std::dynamic_pointer_cast<ColorBarAddCell>(
        bar->collectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem_inSection(0, 0)));
    ASSERT_TRUE(add);
    // Touches are given in window coordinates, hence the conversion to nullptr.
    gfx::Point p = add->convertRect_toView(add->bounds(), nullptr).center();
    backend->touchDown(1, p);
    backend->touchUp(1, p);
    EXPECT_EQ(host->calls, (std::vector<std::string>{"panel color1"}));
}

TEST_F(ColorBarTest, TapStoresTheColourInTheActiveSlotAndPosts) {
    host->model->setColor0(hex("#ff0000"));
    host->model->setColor1(hex("#ffffff"));
    host->model->setColorKey("color1");
    auto bar = open();
    // Recording has to begin before the tap. The reference stays bound to the list that later
    // notifications fill, so it is read after the touch.
    auto& posted = record(kColorBarColorDidChange, bar);
    auto green = swatch(*bar, 1);
    ASSERT_TRUE(green);
    // Green is in neither slot yet, so a ring after the tap can only come from the tap.
    EXPECT_FALSE(ringed(*green));
    gfx::Point p = green->convertRect_toView(green->bounds(), nullptr).center();
    backend->touchDown(1, p);
    backend->touchUp(1, p);
    EXPECT_EQ(host->calls, (std::vector<std::string>{"set color1 #00ff00"}));
    EXPECT_EQ(uikit::hexString(host->model->color1()), "#00ff00");
    EXPECT_EQ(uikit::hexString(host->model->color0()), "#ff0000");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(uikit::hexString(*colorFromValue(posted[0][kColor])), "#00ff00");
    // The model's notification reloaded the bar: the new active colour is ringed, the old not.
    EXPECT_TRUE(ringed(*swatch(*bar, 1)));
    // Red is still stored in color0, but a ring marks the colour of the active slot, and that is
    // color1.
    EXPECT_FALSE(ringed(*swatch(*bar, 0)));
}

TEST_F(ColorBarTest, EveryEqualSwatchIsRingedAndTheFirstIsScrolledTo) {
    // A stored list keeps its order and may repeat a colour.
    core::Array stored;
    // Thirty different hues at full saturation and brightness. "#abcdef" has neither, so it equals
    // none of them and matches just the two items written next.
    for (int i = 0; i < 30; ++i) stored.emplace_back(uikit::hexString(gfx::Color::hsba(i / 30.0, 1, 1)));
    stored[20] = core::Value("#abcdef");
    stored[25] = core::Value("#abcdef");
    defaults->setObject(kOstrelColorsKey, core::Value(stored));
    // The model existed before the list was stored and has to read it again.
    host->model->load();
    host->model->setColor0(hex("#abcdef"));
    host->model->setColorKey("color0");
    auto bar = open();
    // Gives the scrolling time to come to rest before the offset is read.
    runFor(1);
    EXPECT_TRUE(ringed(*swatch(*bar, 20)));
    EXPECT_TRUE(ringed(*swatch(*bar, 25)));
    EXPECT_FALSE(ringed(*swatch(*bar, 21)));
    // Item 20 centred: its middle at the middle of the bar.
    double centre = 20 * 54 + 27 - bar->collectionView()->contentOffset().x;
    // With items 54 wide, the middle of item 20 lies at 20 * 54 + 27 = 1107 in the content. Item
    // 25 would be at 1377, 270 points further on, so the check tells the first match from the
    // second.
    EXPECT_NEAR(centre, bar->collectionView()->bounds().size.width / 2, 1);
}

TEST_F(ColorComparisonTest, FollowsOnlyNotificationsThatSayWhetherTheyAreLive) {
    auto disc = ColorComparisonViewController::colorComparisonViewControllerWithReferenceColor(hex("#ff0000"));
    show(disc, {0, 0, 256, 256});
    auto& view = *disc->comparisonView();
    EXPECT_EQ(view.frame().size, gfx::Size(256, 256));
    // The left half shows the reference, the right half the current colour; until a change is
    // announced both hold the reference.
    EXPECT_EQ(drawnHex(view, {60, 128}), "#ff0000");
    EXPECT_EQ(drawnHex(view, {196, 128}), "#ff0000");
    EXPECT_FALSE(drawnHex(view, {2, 2}));  // a disc: the corners stay clear

    // An object unrelated to any picker: the disc goes by the notification's name and content, not
    // by who sent it.
    auto sender = core::make<core::Object>();
    auto& center = core::NotificationCenter::defaultCenter();
    // The colour is present but the live flag is not, so the right half must stay as it was.
    center.post(kVuvColorDidChangeColor, sender, info(std::nullopt, hex("#00ff00")));
    EXPECT_EQ(drawnHex(view, {196, 128}), "#ff0000");
    center.post(kVuvColorDidChangeColor, sender, info(1, hex("#0000ff")));
    EXPECT_EQ(drawnHex(view, {196, 128}), "#0000ff");
    center.post(kVuvColorDidChangeColor, sender, info(0, hex("#00ff00")));  // a commit too
    EXPECT_EQ(drawnHex(view, {196, 128}), "#00ff00");
    EXPECT_EQ(drawnHex(view, {60, 128}), "#ff0000");
    // Off screen it follows nothing.
    disc->beginAppearance(false, false);
    disc->endAppearance();
    center.post(kVuvColorDidChangeColor, sender, info(1, hex("#0000ff")));
    // Still the last colour received while on screen; the blue just posted has been ignored.
    EXPECT_EQ(drawnHex(view, {196, 128}), "#00ff00");
}

TEST_F(ColorComparisonTest, TheBorderStaysInsideTheBounds) {
    auto view = ColorComparisonView::withFrame({0, 0, 100, 100});
    // Half of the 100-point side, which makes the square view a full disc.
    EXPECT_EQ(view->cornerRadius(), 50);
    view->setColor0(hex("#ff0000"));
    view->setColor1(hex("#0000ff"));
    view->setBorderColor(hex("#00ff00"));
    view->setBorderWidth(10);
    // The stroke reaches the edge of the bounds (a radius-50 disc minus half a pixel of
    // antialiasing), the fill begins inside it.
    EXPECT_EQ(drawnHex(*view, {2, 50}), "#00ff00");
    EXPECT_EQ(drawnHex(*view, {97, 50}), "#00ff00");
    EXPECT_EQ(drawnHex(*view, {50, 2}), "#00ff00");
    // The border covers the first 10 points, so 12 is just inside the fill, and 88 is its mirror
    // image on the other half. A stroke centred on the edge would show just 5 of its 10 points.
    EXPECT_EQ(drawnHex(*view, {12, 50}), "#ff0000");
    EXPECT_EQ(drawnHex(*view, {88, 50}), "#0000ff");
}
