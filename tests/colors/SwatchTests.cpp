// The swatch buttons and the grid's items, swatch binding and layout.
#include <gtest/gtest.h>

#include <cmath>

#include "colors/ColorButtons.h"
#include "colors/VuvColorItems.h"
#include "platform/gfx/Context.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/Menu.h"
#include "tests/ui/UITestSupport.h"
#include "uikit/ViewCategories.h"

namespace {

using ColorButtonTest = uitest::UITest;
using OstrelColorButtonTest = uitest::UITest;
using VuvColorItemsTest = uitest::UITest;
using VuvColorGridTest = uitest::UITest;
using VuvColorSwatchTest = uitest::UITest;

const gfx::Color kWhite = gfx::Color::white();
const gfx::Color kNavy = gfx::Color::rgba(0.05, 0.05, 0.3);
const gfx::Color kRed = gfx::Color::rgba(1, 0, 0);
// The two ring colours differ clearly from each other and from the fills, so a button that mixes
// up its light and dark ring fails the comparison.
const gfx::Color kLightRing = gfx::Color::rgba(0.2, 0.9, 0.2);
const gfx::Color kDarkRing = gfx::Color::rgba(0.9, 0.1, 0.6);

// The 40-point square frame is what the expected numbers rest on: a corner radius of 20 and a
// background picture of 40 by 40.
std::shared_ptr<ColorButton> roundButton() {
    auto b = core::make<ColorButton>();
    b->setFrame({0, 0, 40, 40});
    b->setStyle("rounded");
    b->setLightBorderColor(kLightRing);
    b->setDarkBorderColor(kDarkRing);
    return b;
}

// Colours are compared by their RGBA components, so one built from HSB can equal one built from
// RGB. A missing colour, or one without such components, equals nothing; the small tolerance
// absorbs conversion rounding.
bool sameColor(const std::optional<gfx::Color>& a, const gfx::Color& b) {
    if (!a) return false;
    auto x = a->rgbaComponents(), y = b.rgbaComponents();
    return x && y && std::abs(x->r - y->r) < 1e-6 && std::abs(x->g - y->g) < 1e-6 && std::abs(x->b - y->b) < 1e-6 &&
           std::abs(x->a - y->a) < 1e-6;
}

// The colour at a point of the toolbar button's drawing, 2 pixels a point.
gfx::RGBA drawnAt(OstrelColorButton& b, gfx::Point p) {
    gfx::ImageContext ic(b.bounds().size, false, 2);
    b.drawRect(b.bounds());
    auto image = ic.image();
    const uint8_t* px = image->pixels().pixel(int(p.x * 2), int(p.y * 2));
    // The pixel bytes are premultiplied by alpha, so each channel is divided by it to get the
    // colour back: a byte of 115 at alpha 0.5 is 0.9, not 0.45. A fully transparent pixel returns
    // early, as the division would be by zero.
    double a = px[3] / 255.0;
    if (a == 0) return {};
    return {px[0] / 255.0 / a, px[1] / 255.0 / a, px[2] / 255.0 / a, a};
}

}  // namespace

TEST_F(ColorButtonTest, BorderFollowsLightnessAndOptions) {
    struct Case {
        const char* name;
        gfx::Color drawable;
        unsigned options;
        gfx::Color border, background;
        double width;
    };
    // Bit 1 of the options allows a ring around light colours and bit 2 around dark ones, so navy
    // with option 1 gets width 0 and with option 2 gets 5. The colours don't depend on the
    // options: the ring colour matching the drawable becomes the border and the other one the
    // background, even where the width is 0.
    const Case cases[] = {
        {"light, both", kWhite, 3, kLightRing, kDarkRing, 5},
        {"light, dark only", kWhite, 2, kLightRing, kDarkRing, 0},
        {"light, light only", kWhite, 1, kLightRing, kDarkRing, 5},
        {"dark, both", kNavy, 3, kDarkRing, kLightRing, 5},
        {"dark, light only", kNavy, 1, kDarkRing, kLightRing, 0},
        {"dark, dark only", kNavy, 2, kDarkRing, kLightRing, 5},
        {"light, none", kWhite, 0, kLightRing, kDarkRing, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh button for each case keeps a width or colour left by the previous one from
        // passing for a result.
        auto b = roundButton();
        b->setBorderOptions(c.options);
        b->setBorderColor(gfx::Color::black());  // a ring set before is reset
        b->setDrawable(uikit::Drawable(c.drawable));
        EXPECT_TRUE(sameColor(b->borderColor(), c.border));
        EXPECT_TRUE(sameColor(b->backgroundColor(), c.background));
        EXPECT_EQ(b->borderWidth(), c.width);
        // In the round style the ring is the selection view's, the button's own stays bare.
        EXPECT_EQ(uikit::borderWidth(*b->selectionView()), c.width);
        EXPECT_EQ(uikit::borderWidth(*b), 0);
        ASSERT_TRUE(b->backgroundImageForState(ui::ControlStateNormal));
        EXPECT_EQ(b->backgroundImageForState(ui::ControlStateNormal)->size(), gfx::Size(40, 40));
    }
}

TEST_F(ColorButtonTest, RoundStyleAddsTwoUntouchableViewsAndAnotherStyleRemovesThem) {
    auto b = roundButton();
    EXPECT_EQ(uikit::cornerRadius(*b), 20);
    ASSERT_TRUE(b->selectionView() && b->roundedView());
    EXPECT_FALSE(b->selectionView()->isUserInteractionEnabled());
    EXPECT_FALSE(b->roundedView()->isUserInteractionEnabled());
    // The rounded view is inset by 3 points on each side, 40 - 2 * 3 = 34, and its radius is half
    // of that, 17, so it stays a circle inside the button's own.
    EXPECT_EQ(b->roundedView()->frame(), gfx::Rect(3, 3, 34, 34));
    EXPECT_EQ(uikit::cornerRadius(*b->roundedView()), 17);
    // The two stay above the button's content.
    b->layoutSubviews();
    auto& subs = b->subviews();
    ASSERT_GE(subs.size(), 2u);
    EXPECT_EQ(subs[subs.size() - 2], b->selectionView());
    EXPECT_EQ(subs.back(), b->roundedView());

    // These copies keep the two views alive after the button lets go of them, so their superview
    // can still be asked for once the style has changed.
    auto selection = b->selectionView(), rounded = b->roundedView();
    b->setStyle("square");
    EXPECT_FALSE(b->selectionView());
    EXPECT_FALSE(b->roundedView());
    EXPECT_FALSE(selection->superview());
    EXPECT_FALSE(rounded->superview());
    EXPECT_EQ(uikit::cornerRadius(*b), 0);
    // The border is the button's own now.
    b->setDrawable(uikit::Drawable(kNavy));
    EXPECT_EQ(uikit::borderWidth(*b), 5);
}

TEST_F(OstrelColorButtonTest, RingIsGreyOnlyAroundNearWhite) {
    auto b = core::make<OstrelColorButton>();
    b->setFrame({0, 0, 35, 35});  // radius 10 about (17.5, 17.5); the ring's outer half at 10.5..11.5
    struct Case {
        const char* name;
        std::optional<gfx::Color> color;
        double ring;   // white level of the ring
        gfx::RGBA centre;
    };
    // Saturation decides the ring, not brightness: pale yellow is as bright as white, but its
    // saturation of 0.2 is already enough for a white ring. In RGB it is (1, 1, 0.8), the centre
    // expected in that row.
    const Case cases[] = {
        {"white: grey ring", kWhite, 230.0 / 255, {1, 1, 1, 1}},
        {"pale yellow (saturation 0.2): white ring", gfx::Color::hsba(1.0 / 6, 0.2, 1), 1, {1, 1, 0.8, 1}},
        {"no colour: black dot, white ring", std::nullopt, 1, {0, 0, 0, 1}},
        {"red: white ring", kRed, 1, {1, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        b->setColor(c.color);
        // The sample lies 11 points right of the centre, in the middle of the ring's outer half.
        // The inner half lies over the edge of the dot, where a wrong ring would be harder to tell
        // from the fill.
        auto ring = drawnAt(*b, {17.5 + 11, 17.5});
        EXPECT_NEAR(ring.r, c.ring, 0.02);
        EXPECT_NEAR(ring.g, c.ring, 0.02);
        EXPECT_NEAR(ring.b, c.ring, 0.02);
        auto centre = drawnAt(*b, {17.5, 17.5});
        EXPECT_NEAR(centre.r, c.centre.r, 0.02);
        EXPECT_NEAR(centre.g, c.centre.g, 0.02);
        EXPECT_NEAR(centre.b, c.centre.b, 0.02);
        // The corner is about 23 points from the centre, far outside the ring, and has to stay
        // transparent; a filled background would show up here.
        EXPECT_EQ(drawnAt(*b, {1, 1}).a, 0);
    }
}

TEST_F(VuvColorItemsTest, EqualityAndHash) {
    auto red = ColorItem::colorItemWithColor(kRed);
    auto red2 = ColorItem::colorItemWithColor(gfx::Color::rgba8(255, 0, 0));
    // A green of 0.2 / 255 is a fifth of one 8-bit step and rounds to 0, so this colour has the
    // same hex value as pure red though its components differ.
    auto redish = ColorItem::colorItemWithColor(gfx::Color::rgba(1, 0.2 / 255, 0));  // same hex
    auto blue = ColorItem::colorItemWithColor(gfx::Color::blue());
    auto addRed = AddColorItem::addColorItemWithColor(kRed);
    auto addBlue = AddColorItem::addColorItemWithColor(gfx::Color::blue());
    auto eraser = EraserItem::eraserItem();
    struct Case {
        const char* name;
        VuvColorItemRef a, b;
        bool equal;
    };
    // Equality goes by kind first: a colour item never equals an add item, whichever side asks.
    // Two add items are equal whatever their colours, and a colour item compares its hex value.
    const Case cases[] = {
        {"same hex", red, red2, true},
        {"same hex after rounding", red, redish, true},
        {"other colour", red, blue, false},
        {"colour vs add of the same colour", red, addRed, false},
        {"add vs colour", addRed, red, false},
        {"any two add items", addRed, addBlue, true},
        {"eraser vs add", eraser, addRed, false},
        {"eraser vs a fresh eraser", eraser, std::make_shared<EraserItem>(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a->isEqual(*c.b), c.equal);
        // Equal items must share a hash, or a hashed set would hold both. Unequal items may
        // collide, so nothing is asked of their hashes in the loop.
        if (c.equal) {
            EXPECT_EQ(c.a->hash(), c.b->hash());
        }
    }
    EXPECT_NE(red->hash(), blue->hash());
    // The eraser comes from a shared instance, so two calls return the same pointer; the table
    // above shows that a separately made one still counts as equal.
    EXPECT_EQ(EraserItem::eraserItem(), eraser);
    EXPECT_EQ(red->itemSize(), gfx::Size(50, 40));
    EXPECT_EQ(addRed->itemSize(), gfx::Size(36, 36));
    EXPECT_TRUE(sameColor(addRed->backgroundColor(), kRed));
    EXPECT_FALSE(red->backgroundColor());
    EXPECT_TRUE(sameColor(eraser->backgroundColor(), kWhite));
}

TEST_F(VuvColorItemsTest, AddPictureIsAPlusOnAPaleDisc) {
    auto image = AddColorItem::addColorItemWithColor(kRed)->drawable().image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), gfx::Size(36, 36));
    double s = image->scale();
    // Positions are given in points and multiplied by the picture's scale, so the checks hold at
    // whatever density it was drawn.
    auto at = [&](double x, double y) { return image->pixels().pixel(int(x * s), int(y * s)); };
    EXPECT_EQ(at(18, 18)[3], 255);        // the bar's crossing: opaque black
    EXPECT_LT(at(18, 18)[0], 10);
    // White at 0.6 has alpha 0.6 * 255 = 153. The point is 7 points off the centre both ways,
    // about 9.9 in all, so it is inside the disc and clear of the plus.
    EXPECT_NEAR(at(11, 11)[3], 153, 3);   // the disc, white at 0.6, off the bars
    EXPECT_EQ(at(2, 2)[3], 0);            // outside the disc
}

TEST_F(VuvColorGridTest, A288PointGridGives36PointCellsEightALine) {
    auto layout = core::make<VuvColorGridLayout>();
    auto cv = core::make<ui::CollectionView>();
    cv->setFrame({0, 0, 288, 200});
    cv->setCollectionViewLayout(layout);
    // The cell size follows from the grid's width, 288 / 8 = 36, and was never set by hand; both
    // spacings are 0, so eight cells fill the line exactly.
    EXPECT_EQ(layout->itemSize(), gfx::Size(36, 36));
    EXPECT_EQ(layout->lineCount(), 8u);
    EXPECT_EQ(layout->minimumLineSpacing(), 0);
    EXPECT_EQ(layout->minimumInteritemSpacing(), 0);
    // Changing the frame alone must bring a new cell size, with no layout set again: 290 / 8 =
    // 36.25 becomes 37.
    cv->setFrame({0, 0, 290, 200});
    EXPECT_EQ(layout->itemSize(), gfx::Size(37, 37));  // rounded up
}

TEST_F(VuvColorSwatchTest, StateImageFollowsRemovableSelectedAndHighlighted) {
    auto cell = core::make<VuvColorCell>();
    auto swatch = cell->color();
    ASSERT_TRUE(swatch && swatch->button() && swatch->stateImageView() && swatch->imageView());
    swatch->setDrawable(uikit::Drawable(kWhite));
    struct Step {
        const char* name;
        std::function<void()> act;
        std::string image;
    };
    // The steps run in order on one cell and each builds on the state the last one left, so they
    // can't be reordered. The cell is still selected when removable is switched off, which is why
    // the check mark returns there.
    const Step steps[] = {
        {"plain", [] {}, ""},
        {"selected through the cell", [&] { cell->setSelected(true); }, "bk20.checkmark"},
        {"removable wins over selected", [&] { swatch->setRemovable(true); }, "bk20.close"},
        {"highlighted while removable", [&] { cell->setHighlighted(true); }, "bk20.close.on"},
        {"unhighlighted", [&] { cell->setHighlighted(false); }, "bk20.close"},
        {"not removable, still selected", [&] { swatch->setRemovable(false); }, "bk20.checkmark"},
        {"highlight without removable keeps the check", [&] { cell->setHighlighted(true); }, "bk20.checkmark"},
        {"deselected", [&] { cell->setHighlighted(false); cell->setSelected(false); }, ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(swatch->stateImageName(), s.image);
    }
    // The check mark is tinted for contrast: black on white, white on navy.
    EXPECT_TRUE(sameColor(swatch->stateImageView()->tintColor(), gfx::Color::black()));
    // The tint follows the drawable and not the state: the cell is deselected by now and shows no
    // mark, yet a new colour still changes the tint.
    swatch->setDrawable(uikit::Drawable(kNavy));
    EXPECT_TRUE(sameColor(swatch->stateImageView()->tintColor(), gfx::Color::white()));
    EXPECT_TRUE(sameColor(swatch->imageView()->backgroundColor(), kNavy));
}

TEST_F(VuvColorSwatchTest, LongPressOpensTheMenuWhenPresentElseRunsTheHandler) {
    auto cell = core::make<VuvColorCell>();
    cell->setFrame({100, 100, 36, 36});
    window->addSubview(cell);
    auto swatch = cell->color();
    int handled = 0;
    swatch->setModifyHandler([&] { ++handled; });
    // The recognizers get their state by hand and are passed straight to modify, so no real press
    // or waiting time is involved.
    auto moving = core::make<ui::LongPressGestureRecognizer>();
    moving->setState(ui::GestureRecognizerState::Changed);
    swatch->modify(*moving);
    EXPECT_EQ(handled, 0);  // only when the gesture begins
    auto press = core::make<ui::LongPressGestureRecognizer>();
    press->setState(ui::GestureRecognizerState::Began);
    swatch->modify(*press);
    EXPECT_EQ(handled, 1);

    swatch->setMenu(ui::Menu::menuWithChildren({ui::MenuAction::actionWithTitle_image_identifier_handler("Delete", nullptr, {}, [](ui::MenuAction&) {})}));
    // The same recognizer, still in its began state, is passed again. The count stays at 1 because
    // a menu replaces the handler; it doesn't run in addition to it.
    swatch->modify(*press);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(swatch->button()->isMenuVisible());
}

TEST_F(VuvColorSwatchTest, ValuesSetBeforeLoadingAreApplied) {
    // This swatch is made without a cell and has no views yet, so the setters can only store their
    // values; loading the layout with the swatch as its owner has to apply them.
    auto swatch = core::make<Color>();
    swatch->setBackgroundColor(kRed);
    swatch->setRemovable(true);
    swatch->setDrawable(uikit::Drawable(kNavy));
    // The layout must be registered before the next line, which looks it up by name.
    Color::registerLayout();
    NibView::loadViewWithFileName_fileOwner(Color::kLayoutName, swatch);
    ASSERT_TRUE(swatch->view() && swatch->stateImageView());
    EXPECT_TRUE(sameColor(swatch->view()->backgroundColor(), kRed));
    EXPECT_TRUE(sameColor(swatch->imageView()->backgroundColor(), kNavy));
    EXPECT_EQ(swatch->stateImageName(), "bk20.close");
}
