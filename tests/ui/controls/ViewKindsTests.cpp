// Labels, image views, button states and menus, blur and activity views, symbol images.
#include <algorithm>
#include <cstring>

#include "platform/gfx/Context.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/MenuPanel.h"
#include "platform/ui/SystemImages.h"
#include "platform/ui/VisualEffectView.h"
#include "tests/ui/UITestSupport.h"

using namespace uitest;
using gfx::Rect;
using ui::ViewContentMode;

namespace {
// An opaque red image at scale 1, so its size in points equals its size in pixels. Each call
// builds a new image, which lets the tests tell images apart by reference as well as by size.
gfx::ImageRef solid(int w, int h) {
    auto px = gfx::PixelBuffer::make(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.pixel(x, y);
            p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
        }
    return gfx::Image::make(std::move(px), 1);
}
}  // namespace

TEST(ContentMode, RectangleForEveryMode) {
    // The content has the same 2:1 shape as the bounds, so all the scaling modes give the full
    // rectangle. The placing modes keep 20 by 10: centred at (100 - 20) / 2 = 40 and (50 - 10) / 2
    // = 20, or against the far edges at 80 and 40.
    const Rect b(0, 0, 100, 50);
    const gfx::Size c(20, 10);
    struct Case {
        ViewContentMode mode;
        Rect expected;
    } cases[] = {
        {ViewContentMode::ScaleToFill, {0, 0, 100, 50}},  {ViewContentMode::ScaleAspectFit, {0, 0, 100, 50}},
        {ViewContentMode::ScaleAspectFill, {0, 0, 100, 50}}, {ViewContentMode::Redraw, {0, 0, 100, 50}},
        {ViewContentMode::Center, {40, 20, 20, 10}},      {ViewContentMode::Top, {40, 0, 20, 10}},
        {ViewContentMode::Bottom, {40, 40, 20, 10}},      {ViewContentMode::Left, {0, 20, 20, 10}},
        {ViewContentMode::Right, {80, 20, 20, 10}},       {ViewContentMode::TopLeft, {0, 0, 20, 10}},
        {ViewContentMode::TopRight, {80, 0, 20, 10}},     {ViewContentMode::BottomLeft, {0, 40, 20, 10}},
        {ViewContentMode::BottomRight, {80, 40, 20, 10}},
    };
    for (const auto& k : cases) EXPECT_EQ(ui::contentModeRect(k.mode, c, b), k.expected) << int(k.mode);
    // Aspect fit and fill differ when the shapes do.
    EXPECT_EQ(ui::contentModeRect(ViewContentMode::ScaleAspectFit, {10, 10}, b), Rect(25, 0, 50, 50));
    // Fit takes the smaller factor, 50 / 10 = 5, and centres a 50-point square at x 25. Fill takes
    // the larger, 100 / 10 = 10, and the 100-point square overhangs the height by 25 at each end.
    EXPECT_EQ(ui::contentModeRect(ViewContentMode::ScaleAspectFill, {10, 10}, b), Rect(0, -25, 100, 100));
}

TEST_F(UITest, LabelsMeasureAndShrinkToFit) {
    auto l = core::make<ui::Label>();
    l->setText("A fairly long title for a small label");
    l->setFont(gfx::Font::systemFont(20));
    l->sizeToFit();
    // The size at the full 20 points is the yardstick for the narrower frame and the wrapped
    // height below.
    gfx::Size natural = l->frame().size;
    EXPECT_GT(natural.width, 200);
    EXPECT_EQ(l->intrinsicContentSize(), natural);
    EXPECT_EQ(l->effectiveFontSize(), 20) << "no shrinking unless asked";
    // Half the width calls for a font of about half the size, near 10 points, which is why the
    // result is expected below 11. The lower bound of 6 is the minimum scale, 20 * 0.3.
    l->setFrame(Rect(0, 0, natural.width / 2, natural.height));
    l->setAdjustsFontSizeToFitWidth(true);
    l->setMinimumScaleFactor(0.3);
    double s = l->effectiveFontSize();
    EXPECT_LT(s, 11);
    EXPECT_GE(s, 6);
    gfx::TextAttributes a;
    // Measures the text again at the reported size, so the check does not rest on the label's own
    // word that it fits.
    a.font = l->font()->withSize(s);
    EXPECT_LE(gfx::measureText(l->text(), a).width, natural.width / 2);
    // The minimum scale is a floor even when the text still does not fit.
    l->setMinimumScaleFactor(0.75);
    // 20 * 0.75 = 15, although the text needs about 10 to fit.
    EXPECT_EQ(l->effectiveFontSize(), 15);
    // Several lines wrap to the width asked for.
    l->setNumberOfLines(0);
    gfx::Size wrapped = l->sizeThatFits({120, 0});
    EXPECT_LE(wrapped.width, 120);
    // More than twice the height of one line means that the text took at least three lines.
    EXPECT_GT(wrapped.height, natural.height * 2);
}

// A label drawn once and then made narrower (a button's title once the button is laid out) is
// drawn again for its new width: its text shrinks to fit instead of showing the old, wider
// picture cut at the new edges.
TEST_F(UITest, ALabelMadeNarrowerAfterItsFirstDrawIsDrawnAgain) {
    window->setBackgroundColor(gfx::Color::white());
    // Both labels come from here, so they can differ only in position and in the width they start
    // with.
    auto make = [&](double y, double width) {
        auto l = core::make<ui::Label>();
        l->setText("Flip up-down");
        l->setFont(gfx::Font::systemFont(13));
        l->setAdjustsFontSizeToFitWidth(true);
        l->setMinimumScaleFactor(0.5);
        l->setTextAlignment(gfx::TextAlignment::Center);
        l->setFrame(Rect(10, y, width, 20));
        window->addSubview(l);
        return l;
    };
    auto resized = make(10, 120);
    // The label has to be drawn at 120 points first; without this frame there would be no old
    // picture for the resize to leave behind.
    runFor(0.05);
    (void)backend->renderFrame();
    resized->setFrame(Rect(10, 10, 50, 20));
    // The reference: same x and same size as the resized label, 30 points lower, but never shown
    // at any other width.
    auto fresh = make(40, 50);
    runFor(0.05);
    gfx::PixelBuffer frame = backend->renderFrame();
    const double scale = double(frame.width) / window->bounds().size.width;
    int differing = 0, inked = 0;
    for (int y = 0; y < int(20 * scale); ++y)
        for (int x = 0; x < int(50 * scale); ++x) {
            const uint8_t* a = frame.pixel(int(10 * scale) + x, int(10 * scale) + y);
            const uint8_t* b = frame.pixel(int(10 * scale) + x, int(40 * scale) + y);
            // The red channel is enough for dark text on white. Differences of up to 8 levels are
            // let through.
            differing += std::abs(int(a[0]) - int(b[0])) > 8;
            inked += b[0] < 128;
        }
    // Two blank labels would also match each other, so ink in the reference has to be shown before
    // the comparison means anything.
    ASSERT_GT(inked, 0) << "the fresh label shows its text";
    EXPECT_EQ(differing, 0) << "the resized label looks like one made at its new width";
}

TEST_F(UITest, ImageViewPlaysItsFramesOnTheClock) {
    auto v = core::make<ui::ImageView>();
    auto still = solid(4, 4);
    v->setImage(still);
    // Each frame has its own size, and none is 4 by 4 like the still image, so a mix-up between
    // them shows.
    std::vector<gfx::ImageRef> frames{solid(1, 1), solid(2, 2), solid(3, 3)};
    v->setAnimationImages(frames);
    v->setAnimationDuration(0.3);
    v->setAnimationRepeatCount(1);
    // The intrinsic size follows the still image and not the animation frames.
    EXPECT_EQ(v->intrinsicContentSize(), gfx::Size(4, 4));
    v->startAnimating();
    EXPECT_TRUE(v->isAnimating());
    EXPECT_EQ(v->displayedImage(), frames[0]);
    // Three frames in 0.3 s last 0.1 s each. The checks fall inside a frame's time, not on a
    // change: 0.15 s is in the second and 0.25 s in the third, while 0.45 s is past the end of the
    // pass.
    runFor(0.15);
    EXPECT_EQ(v->displayedImage(), frames[1]);
    runFor(0.1);
    EXPECT_EQ(v->displayedImage(), frames[2]);
    runFor(0.2);
    EXPECT_FALSE(v->isAnimating()) << "one pass, then it stops";
    EXPECT_EQ(v->displayedImage(), still);
    // Repeating until stopped.
    v->setAnimationRepeatCount(0);
    v->startAnimating();
    // More than three passes of 0.3 s, so a count of 0 is not taken as one pass or none.
    runFor(1.0);
    EXPECT_TRUE(v->isAnimating());
    v->stopAnimating();
    // Stopping brings back the still image whichever frame was showing.
    EXPECT_EQ(v->displayedImage(), still);
}

// A new image gives a view laid out by constraints its new size; a view placed by its frame
// keeps the frame.
TEST_F(UITest, ANewImageResizesAConstrainedImageViewAndNotAFramedOne) {
    auto constrained = core::make<ui::ImageView>();
    // Hands the view over to constraints. The framed view below leaves this setting alone, and
    // that is the difference under test.
    constrained->setTranslatesAutoresizingMaskIntoConstraints(false);
    window->addSubview(constrained);
    // Only the position is constrained. Width and height are left open, so they have to come from
    // the image's intrinsic size.
    ui::LayoutConstraint::activateConstraints({
        constrained->leadingAnchor().constraintEqualToAnchor_constant(window->leadingAnchor(), 10),
        constrained->topAnchor().constraintEqualToAnchor_constant(window->topAnchor(), 10),
    });
    auto framed = core::make<ui::ImageView>();
    framed->setFrame({100, 10, 30, 30});
    window->addSubview(framed);
    constrained->setImage(solid(20, 10));
    framed->setImage(solid(20, 10));
    window->layoutIfNeeded();
    EXPECT_EQ(constrained->frame(), Rect(10, 10, 20, 10));
    // Both dimensions change, so a stale width or height would be noticed. Nothing but setting the
    // image asks for a new layout before layoutIfNeeded.
    constrained->setImage(solid(40, 25));
    framed->setImage(solid(40, 25));
    window->layoutIfNeeded();
    EXPECT_EQ(constrained->frame(), Rect(10, 10, 40, 25)) << "the new image's size";
    EXPECT_EQ(framed->frame(), Rect(100, 10, 30, 30));
}

TEST_F(UITest, ATintedImageIsDrawnUprightLikeAnUntintedOne) {
    // Opaque red top half, transparent bottom half, shown on the screen as it is and tinted.
    auto pixels = gfx::PixelBuffer::make(8, 8);
    // Only the top four rows are written. The lower half stays as the new buffer came, and the
    // test counts on that being transparent.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) pixels.pixel(x, y)[0] = 255, pixels.pixel(x, y)[3] = 255;
    auto image = gfx::Image::make(pixels, 1);
    auto plain = core::make<ui::ImageView>();
    plain->setFrame({0, 0, 8, 8});
    plain->setImage(image);
    auto tinted = core::make<ui::ImageView>();
    tinted->setFrame({20, 0, 8, 8});
    tinted->setImage(image);
    tinted->setTintColor(gfx::Color::rgba(0, 0, 1, 1));
    window->setBackgroundColor(gfx::Color::white());
    window->addSubview(plain);
    window->addSubview(tinted);
    // A plain view with no image in it, covering the top 4 points of the screen. It shows which
    // way up the captured frame is, independently of how images are drawn.
    auto bar = ui::View::withFrame({40, 0, 8, 4});
    bar->setBackgroundColor(gfx::Color::rgba(0, 1, 0, 1));
    window->addSubview(bar);
    runFor(0.05);
    gfx::PixelBuffer frame = backend->renderFrame();
    const double scale = double(frame.width) / window->bounds().size.width;
    // Reads the colour at a point given in window points; alpha is left out.
    auto at = [&](double x, double y) {
        const uint8_t* p = frame.pixel(int(x * scale), int(y * scale));
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // An assertion and not an expectation: if the frame itself were upside down, the image checks
    // below would prove nothing.
    ASSERT_EQ(at(44, 1.5), (std::vector<int>{0, 255, 0})) << "the frame's first row is the top of the screen";
    EXPECT_EQ(at(4, 1.5), (std::vector<int>{255, 0, 0})) << "the image's top half on top";
    // The window's white shows through the transparent half.
    EXPECT_EQ(at(4, 6.5), (std::vector<int>{255, 255, 255}));
    // Tinting swaps the image's red for blue and keeps its alpha, so the lower half must still
    // show white.
    EXPECT_EQ(at(24, 1.5), (std::vector<int>{0, 0, 255})) << "tinted, the same way up";
    EXPECT_EQ(at(24, 6.5), (std::vector<int>{255, 255, 255}));
}

namespace {
// An image view that counts its draws.
class CountingImageView : public ui::ImageView {
    OSTREL_CLASS(CountingImageView, ui::ImageView)
public:
    int draws = 0;
    // Counts, then passes the call on, so the view draws just as a plain image view does.
    void drawRect(const gfx::Rect& r) override {
        ++draws;
        ui::ImageView::drawRect(r);
    }
};

// Every pixel different and partly transparent, premultiplied, so that a shift, a turn or a
// blend shows.
gfx::ImageRef gradient(int w, int h, double scale) {
    auto px = gfx::PixelBuffer::make(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.pixel(x, y);
            // Alpha runs from 60 to 255. At x 3, y 2 it is 60 + (21 + 26) % 196 = 107.
            const int a = 60 + (x * 7 + y * 13) % 196;
            // Premultiplied colour may not exceed alpha: red and green are alpha times a fraction
            // that reaches 1 at the last column or row, and blue is a third of it. With alpha 107,
            // x 3 and a width of 5, red is 107 * 3 / 4 = 80. The max keeps a width or height of 1
            // from dividing by zero.
            p[0] = uint8_t(a * x / std::max(1, w - 1)), p[1] = uint8_t(a * y / std::max(1, h - 1)), p[2] = uint8_t(a / 3);
            p[3] = uint8_t(a);
        }
    return gfx::Image::make(std::move(px), scale);
}
}  // namespace

// An image at the size the view shows it, on whole pixels, becomes the view's contents
// without a draw; what the view shows is exactly what drawing it would give. Anything else
// (scaled, off the pixel grid, tinted) is drawn.
TEST_F(UITest, AnImageShownAtItsOwnPixelSizeIsPlacedNotDrawnWithTheSamePixels) {
    // The fixed pixel sizes are chosen for a scale of 2, where the 44 by 35 box is 88 by 70
    // pixels. An image 44 high leaves margins of 13 pixels and can be placed; one 43 high leaves
    // 13.5 and has to be drawn. The 60 by 30 image in a 40-pixel box starts at -10, still a whole
    // pixel.
    struct Case {
        const char* what;
        ViewContentMode mode;
        gfx::Size box;     // points
        int w, h;          // image pixels at the view's scale
        bool tinted;
        bool placed;       // shown without a draw
    } cases[] = {
        {"the whole box", ViewContentMode::ScaleAspectFit, {44, 35}, 0, 0, false, true},
        {"centred with whole-pixel margins", ViewContentMode::ScaleAspectFit, {44, 35}, 88, 44, false, true},
        {"centred, larger than the box", ViewContentMode::Center, {20, 20}, 60, 30, false, true},
        {"in a corner", ViewContentMode::BottomRight, {30, 20}, 16, 10, false, true},
        {"half a pixel off the grid", ViewContentMode::ScaleAspectFit, {44, 35}, 88, 43, false, false},
        {"scaled up", ViewContentMode::ScaleAspectFit, {44, 35}, 40, 30, false, false},
        {"tinted", ViewContentMode::Center, {30, 20}, 16, 10, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto view = core::make<CountingImageView>();
        view->setFrame({0, 0, c.box.width, c.box.height});
        window->addSubview(view);
        runFor(0.01);
        const double s = view->contentScaleFactor();
        // Zero in the table stands for the whole box: 44 by 35 points at scale 2 makes an 88 by 70
        // image.
        const int w = c.w ? c.w : int(c.box.width * s), h = c.h ? c.h : int(c.box.height * s);
        auto image = gradient(w, h, s);
        view->setContentMode(c.mode);
        if (c.tinted) view->setTintColor(gfx::Color::rgba(0, 0, 1, 1));
        view->setImage(image);
        // Reset after all the setup and before the clock runs, so draws from the view's first
        // appearance are not counted.
        view->draws = 0;
        runFor(0.01);
        // A drawn case must draw exactly once; a second draw for the same change fails too.
        EXPECT_EQ(view->draws, c.placed ? 0 : 1);
        auto shown = view->layer()->contents();
        ASSERT_TRUE(shown);
        if (!c.w) {
            EXPECT_EQ(shown, image) << "the image itself, not a copy";
        }
        // What drawing the view gives.
        gfx::ImageContext drawn(view->bounds().size, false, s);
        // drawRect is given no context, so it relies on the one made just above being current.
        // This direct call also raises the draw count, which is why the count was checked earlier.
        view->drawRect(view->bounds());
        // Held in a variable because the pixel buffer below is a reference into this image; the
        // image has to outlive the comparison.
        const gfx::ImageRef reference = drawn.image();
        const gfx::PixelBuffer& want = reference->pixels();
        const gfx::PixelBuffer& got = shown->pixels();
        // Sizes are asserted first, since the loop reads the shown pixels at the reference's
        // coordinates. They also show that a smaller or larger image was placed on a canvas of the
        // view's own size.
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        int differing = 0;
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x) differing += std::memcmp(got.pixel(x, y), want.pixel(x, y), 4) != 0;
        // All four bytes must be equal, with no tolerance: placing an image may not change even a
        // rounding step.
        EXPECT_EQ(differing, 0);
        // Each case starts without the views of the earlier ones in the window.
        view->removeFromSuperview();
    }
}

TEST_F(UITest, ButtonStateValuesFallBackToNormal) {
    auto b = ui::Button::buttonWithType(ui::ButtonType::Custom);
    auto normalImage = solid(10, 10), selectedImage = solid(12, 12);
    b->setTitle_forState("Play", ui::ControlStateNormal);
    b->setTitle_forState("Pause", ui::ControlStateSelected);
    b->setImage_forState(normalImage, ui::ControlStateNormal);
    b->setImage_forState(selectedImage, ui::ControlStateSelected);
    // Only a colour is given for the highlighted state, so its title and image have to come from
    // the normal state.
    b->setTitleColor_forState(gfx::Color::red(), ui::ControlStateHighlighted);
    struct Case {
        unsigned state;
        const char* title;
        gfx::ImageRef image;
    } cases[] = {
        {ui::ControlStateNormal, "Play", normalImage},
        {ui::ControlStateSelected, "Pause", selectedImage},
        {ui::ControlStateHighlighted, "Play", normalImage},
        {ui::ControlStateSelected | ui::ControlStateHighlighted, "Play", normalImage},
        {ui::ControlStateDisabled, "Play", normalImage},
    };
    // A state is matched as a whole. Selected and highlighted together has no entry of its own, so
    // it gives "Play" from normal, not "Pause" from selected.
    for (const auto& c : cases) {
        EXPECT_EQ(b->titleForState(c.state), c.title) << c.state;
        EXPECT_EQ(b->imageForState(c.state), c.image) << c.state;
    }
    EXPECT_EQ(*b->titleColorForState(ui::ControlStateHighlighted), gfx::Color::red());
    // The table above only asked for stored values; this checks that a change of state reaches the
    // label and the current image.
    b->setSelected(true);
    EXPECT_EQ(b->titleLabel()->text(), "Pause");
    EXPECT_EQ(b->currentImage(), selectedImage);
    // Image then title, centred as one block inside the content insets.
    b->setFrame(Rect(0, 0, 200, 40));
    b->setContentEdgeInsets({0, 10, 0, 10});
    b->layoutIfNeeded();
    gfx::Size t = b->titleLabel()->sizeThatFits({0, 0});
    double block = 12 + t.width;
    // The insets leave 200 - 20 = 180 points, in which the 12-point image and the title are
    // centred as a pair.
    EXPECT_DOUBLE_EQ(b->imageView()->frame().origin.x, 10 + (180 - block) / 2);
    // The image is centred on its own height: (40 - 12) / 2 = 14.
    EXPECT_DOUBLE_EQ(b->imageView()->frame().origin.y, 14);
    EXPECT_EQ(b->intrinsicContentSize().width, block + 20);
}

// A title too long to sit beside the image in the button's width: the image stays inside the
// button's leading edge and the title is given only the width that is left (the layer options
// dialog's three-to-a-row buttons drew their icons over the neighbour's title).
TEST_F(UITest, AButtonTooNarrowForImageAndTitleKeepsBothInside) {
    struct Case {
        double width;
        const char* title;
    };
    // At 90 points the 44-point image leaves 46 for the title, and at 60 only 16. The 200-point
    // button is there for the branch in which both fit.
    for (const Case& c : {Case{90, "Flip up-down"}, Case{90, "Duplicate"}, Case{60, "A long title here"}, Case{200, "Fits"}}) {
        auto b = ui::Button::buttonWithType(ui::ButtonType::Custom);
        b->setTitle_forState(c.title, ui::ControlStateNormal);
        b->titleLabel()->setFont(gfx::Font::systemFont(13));
        b->setImage_forState(solid(44, 44), ui::ControlStateNormal);
        b->setFrame(Rect(0, 0, c.width, 50));
        b->layoutIfNeeded();
        const Rect image = b->imageView()->frame(), title = b->titleLabel()->frame();
        // The title's width with no limit on it, which decides below which of the two layouts is
        // expected.
        const double full = b->titleLabel()->sizeThatFits({0, 0}).width;
        SCOPED_TRACE(c.title);
        EXPECT_GE(image.origin.x, 0);
        EXPECT_DOUBLE_EQ(image.size.width, 44);
        EXPECT_GE(title.origin.x, image.maxX() - 1e-9) << "the title starts after the image";
        EXPECT_LE(title.maxX(), c.width + 1e-9) << "the title ends inside the button";
        // The same condition the layout has to follow: a pair that fits is centred, and one that
        // does not starts at the leading edge with the title cut to the remainder.
        if (44 + full <= c.width) {
            EXPECT_DOUBLE_EQ(title.size.width, full) << "a title that fits keeps its width";
            EXPECT_DOUBLE_EQ(image.origin.x, (c.width - 44 - full) / 2) << "and the block is centred";
        } else {
            EXPECT_DOUBLE_EQ(image.origin.x, 0);
            EXPECT_DOUBLE_EQ(title.size.width, c.width - 44);
        }
    }
}

namespace {
class MenuButton : public ui::Button {
    OSTREL_CLASS(MenuButton, ui::Button)
public:
    int ended = 0;
    // Called as a menu closes. The count tells the test that each opening ends once, whether or
    // not an action was picked.
    void contextMenuInteractionWillEnd() override { ++ended; }
};
}  // namespace

TEST_F(UITest, ButtonMenuAsPrimaryActionWithSubmenus) {
    auto b = core::make<MenuButton>();
    b->setFrame(Rect(100, 100, 80, 40));
    window->addSubview(b);
    std::vector<std::string> ran;
    auto png = ui::MenuAction::actionWithTitle_image_identifier_handler("PNG", ui::systemImageNamed("photo"), "png",
                                                                       [&](ui::MenuAction& a) {
                                                                           ran.push_back(a.title());
                                                                           EXPECT_NE(a.sender(), nullptr);
                                                                       });
    auto del = ui::MenuAction::actionWithTitle_image_identifier_handler("Delete", nullptr, "del",
                                                                       [&](ui::MenuAction& a) { ran.push_back(a.title()); });
    del->setAttributes(ui::MenuElementAttributesDestructive);
    // Has no handler and must not get a row; the row count below would be 3 if it did.
    auto hidden = ui::MenuAction::actionWithTitle_image_identifier_handler("Hidden", nullptr, "h", nullptr);
    hidden->setAttributes(ui::MenuElementAttributesHidden);
    auto exportMenu = ui::Menu::menuWithTitle_children("Export", {png});
    b->setMenu(ui::Menu::menuWithChildren({exportMenu, del, hidden}));
    b->setShowsMenuAsPrimaryAction(true);
    EXPECT_EQ(b->menu()->allActions().size(), 2u);
    int primary = 0;
    b->addAction_forControlEvents(ui::MenuAction::actionWithHandler([&](ui::MenuAction&) { ++primary; }),
                                  ui::ControlEventPrimaryActionTriggered);

    // The middle of the button: 100 + 80 / 2 and 100 + 40 / 2.
    backend->touchDown(1, {140, 120});
    backend->touchUp(1, {140, 120});
    EXPECT_EQ(primary, 0) << "the menu takes the primary action";
    ASSERT_TRUE(b->isMenuVisible());
    // The open panel is found as the window's last subview, so it has to be added on top of
    // everything else. The cast gives null if something else is there.
    auto panel = std::dynamic_pointer_cast<ui::MenuPanel>(window->subviews().back());
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->rows().size(), 2u) << "hidden actions are not listed";
    EXPECT_GE(panel->panel()->frame().minY(), 140) << "below the button";
    // The submenu opens in place; its action closes the menu, then runs.
    Rect row0 = panel->rows()[0]->convertRect_toView(panel->rows()[0]->bounds(), nullptr);
    // Touches are given in window coordinates, which is why the row's bounds are converted with a
    // null target first.
    backend->touchDown(2, row0.center());
    backend->touchUp(2, row0.center());
    // The same panel now shows the submenu. Its rows have changed, so the rectangle of the next
    // row must be read afresh and not kept from before.
    EXPECT_EQ(panel->currentMenu(), exportMenu);
    ASSERT_EQ(panel->rows().size(), 1u);
    Rect pngRow = panel->rows()[0]->convertRect_toView(panel->rows()[0]->bounds(), nullptr);
    backend->touchDown(3, pngRow.center());
    backend->touchUp(3, pngRow.center());
    EXPECT_EQ(ran, (std::vector<std::string>{"PNG"}));
    EXPECT_FALSE(b->isMenuVisible());
    EXPECT_EQ(b->ended, 1);
    // An outside tap closes it without running anything.
    b->presentMenu();
    ASSERT_TRUE(b->isMenuVisible());
    // Far from both the button and the panel, so the tap can only mean "close".
    backend->touchDown(4, {900, 700});
    backend->touchUp(4, {900, 700});
    EXPECT_FALSE(b->isMenuVisible());
    EXPECT_EQ(b->ended, 2);
    // Still just the earlier "PNG".
    EXPECT_EQ(ran.size(), 1u);
}

// A menu row's image larger than an icon (the export rows carry the share sheet's 60-point
// pictures) is shown at icon size, keeping its shape, inside its row; a small one keeps its size.
TEST_F(UITest, MenuRowsShowLargeImagesAtIconSize) {
    auto b = core::make<ui::Button>();
    b->setFrame(Rect(100, 100, 80, 40));
    window->addSubview(b);
    auto big = ui::MenuAction::actionWithTitle_image_identifier_handler("PNG", solid(60, 75), "png", nullptr);
    auto small = ui::MenuAction::actionWithTitle_image_identifier_handler("Copy", solid(16, 20), "copy", nullptr);
    b->setMenu(ui::Menu::menuWithChildren({big, small}));
    b->presentMenu();
    auto panel = std::dynamic_pointer_cast<ui::MenuPanel>(window->subviews().back());
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->rows().size(), 2u);
    // Image frames are set by layout, so they mean nothing until each row has been laid out.
    for (const auto& row : panel->rows()) row->layoutIfNeeded();
    const Rect large = panel->rows()[0]->imageView()->frame(), icon = panel->rows()[1]->imageView()->frame();
    EXPECT_DOUBLE_EQ(large.size.height, ui::MenuPanel::kImageSide);
    // The taller side is brought to the limit and the width follows: 60 / 75 gives 0.8 of it.
    EXPECT_DOUBLE_EQ(large.size.width, ui::MenuPanel::kImageSide * 60 / 75);
    EXPECT_GE(large.minY(), 0);
    EXPECT_LE(large.maxY(), ui::MenuPanel::kRowHeight) << "the image stays inside its row";
    // The limit only shrinks; a small image is not blown up to meet it.
    EXPECT_EQ(icon.size, gfx::Size(16, 20));
    EXPECT_EQ(panel->rows()[0]->imageView()->image()->pixelWidth(), 60) << "the same pixels, shown smaller";
}

// The panel and its rows sit on whole points wherever the anchor's middle falls and however
// wide the titles measure: a row between pixels draws its title blurred.
TEST_F(UITest, AMenuPanelAndItsRowsSitOnWholePoints) {
    auto whole = [](double v) { return v == std::round(v); };
    for (const char* title : {"Copy", "A rather long title for one menu row, measured"}) {
        // With a width of 45 the button's middle falls at 123.5, 123 and 262.75, so the panel
        // meets a half, a whole and a quarter point.
        for (double left : {101.0, 100.5, 240.25}) {
            SCOPED_TRACE(std::string(title) + " at " + std::to_string(left));
            auto b = core::make<ui::Button>();
            b->setFrame(Rect(left, 100, 45, 40));
            window->addSubview(b);
            b->setMenu(ui::Menu::menuWithChildren(
                {ui::MenuAction::actionWithTitle_image_identifier_handler(title, nullptr, "a", nullptr)}));
            b->presentMenu();
            auto panel = std::dynamic_pointer_cast<ui::MenuPanel>(window->subviews().back());
            ASSERT_NE(panel, nullptr);
            // Checked in window coordinates: a whole origin inside a parent that sits between
            // points would still blur.
            const Rect f = panel->panel()->convertRect_toView(panel->panel()->bounds(), nullptr);
            EXPECT_TRUE(whole(f.origin.x) && whole(f.origin.y)) << f.describe();
            EXPECT_TRUE(whole(f.size.width) && whole(f.size.height)) << f.describe();
            for (const auto& row : panel->rows()) EXPECT_TRUE(whole(row->frame().size.width)) << row->frame().describe();
            // The panel and the button go before the next round, which again takes the window's
            // last subview as its panel.
            panel->dismiss();
            b->removeFromSuperview();
        }
    }
}

// Over white paper the light panel keeps an edge and a shadow, and each row's title stands a
// little way from its image, whole.
TEST_F(UITest, AMenuPanelStandsOutOnWhiteAndItsTitlesClearTheirImages) {
    if (!backend->glAvailable()) GTEST_SKIP() << backend->error();
    window->setBackgroundColor(gfx::Color::white());
    auto b = core::make<ui::Button>();
    b->setFrame(Rect(100, 100, 80, 40));
    window->addSubview(b);
    b->setMenu(ui::Menu::menuWithChildren(
        {ui::MenuAction::actionWithTitle_image_identifier_handler("Help & tips", solid(24, 24), "help", nullptr),
         ui::MenuAction::actionWithTitle_image_identifier_handler("Preferences", solid(20, 24), "prefs", nullptr)}));
    b->presentMenu();
    auto panel = std::dynamic_pointer_cast<ui::MenuPanel>(window->subviews().back());
    ASSERT_NE(panel, nullptr);
    for (const auto& row : panel->rows()) {
        row->layoutIfNeeded();
        const Rect image = row->imageView()->frame(), title = row->titleLabel()->frame();
        SCOPED_TRACE(row->titleLabel()->text());
        EXPECT_GE(title.minX(), image.maxX() + ui::MenuPanel::kImageGap - 1e-9) << "a gap after the image";
        // The title must get at least its natural width, or it would be cut or shrunk. The tiny
        // addition allows for rounding in the sums.
        EXPECT_GE(title.size.width + 1e-9, row->titleLabel()->sizeThatFits({0, 0}).width) << "the title whole";
        EXPECT_LE(title.maxX(), row->bounds().maxX()) << "inside the row";
    }
    const Rect r = panel->panel()->convertRect_toView(panel->panel()->bounds(), nullptr);
    const gfx::PixelBuffer px = backend->renderFrame();
    const double scale = double(px.width) / window->bounds().size.width;
    auto red = [&](double x, double y) { return int(px.pixel(int(x * scale), int(y * scale))[0]); };
    // Two points below the panel, where bare paper would read 255.
    EXPECT_LT(red(r.midX(), r.maxY() + 2), 245) << "the shadow under the panel";
    // Compares the rim, a quarter point inside the left side, with the panel's own fill 4 points
    // in from the right, at the same height.
    EXPECT_LT(red(r.minX() + 0.25, r.midY()), red(r.maxX() - 4, r.midY()) - 20) << "the edge along its side";
    // Shows that the paper really is white here, so the darker reading near the panel comes from
    // its shadow and not from the background.
    EXPECT_EQ(red(r.midX(), r.maxY() + 40), 255) << "the paper further off";
    panel->dismiss();
}

TEST_F(UITest, BlurAndActivityViews) {
    auto blur = ui::VisualEffectView::withEffect(ui::BlurEffect::effectWithStyle(ui::BlurEffectStyle::Light));
    blur->setFrame(Rect(0, 0, 100, 60));
    blur->layoutIfNeeded();
    EXPECT_EQ(blur->contentView()->frame(), Rect(0, 0, 100, 60));
    // Asserted because the next line dereferences it.
    ASSERT_TRUE(blur->backgroundColor());
    EXPECT_LT(blur->backgroundColor()->alpha(), 1);

    auto spinner = ui::ActivityIndicatorView::withStyle(ui::ActivityIndicatorViewStyle::Medium);
    // Hidden before it is started and after it is stopped; starting and stopping are what change
    // it in this test.
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    int before = spinner->phase();
    runFor(0.29);  // three steps of 1/12 s
    // 0.29 s lies between the third step at 0.25 and the fourth at 0.33, clear of both. The
    // remainder covers a phase that wraps round after 11.
    EXPECT_EQ(spinner->phase(), (before + 3) % 12);
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    runFor(0.29);
    // Time has gone on but the phase has not, so stopping ends the stepping as well as hiding the
    // view.
    EXPECT_EQ(spinner->phase(), (before + 3) % 12);
}

TEST(SystemImages, EveryNamedSymbolDrawsSomething) {
    // This test has no fixture to set a scale, so it picks one itself.
    gfx::setScreenScale(2);
    // Adding or removing a symbol means changing this number too.
    ASSERT_EQ(ui::systemImageNames().size(), 14u);
    for (const auto& name : ui::systemImageNames()) {
        auto img = ui::systemImageNamed(name, 24);
        ASSERT_NE(img, nullptr) << name;
        // The size is in points, as asked for, whatever the number of pixels behind it.
        EXPECT_EQ(img->size(), gfx::Size(24, 24)) << name;
        const gfx::PixelBuffer& px = img->pixels();
        int ink = 0, edgeInk = 0;
        for (int y = 0; y < px.height; ++y)
            for (int x = 0; x < px.width; ++x)
                if (px.pixel(x, y)[3] > 128) {
                    ++ink;
                    if (x == 0 || y == 0 || x == px.width - 1 || y == px.height - 1) ++edgeInk;
                }
        EXPECT_GT(ink, 40) << name;
        // Ink in the outermost row or column would mean that the symbol touches or runs over its
        // square and may be cut off.
        EXPECT_EQ(edgeInk, 0) << name << " stays inside its square";
    }
    // An unknown name gives null and not an empty picture, so callers can tell the two apart.
    EXPECT_EQ(ui::systemImageNamed("no.such.symbol"), nullptr);
}
