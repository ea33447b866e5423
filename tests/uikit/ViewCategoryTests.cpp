/*
 * Checks the helpers the kit adds to views, buttons, scroll views and collection views, together
 * with its decoration views, its tree localiser and layouts found by name. A typical test calls
 * one helper and then reads the platform object it should have changed. Where layout, touches or
 * animations matter, the view goes into the fixture's window and runFor moves the clock on. Some
 * state outlives a test: registered layouts stay, so their tests ask hasLayout first, and the
 * localiser test switches the resource folder and language and has to put them back itself.
 */
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/core/Localization.h"
#include "platform/core/Paths.h"
#include "platform/gfx/Context.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/TextField.h"
#include "tests/uikit/UIKitTestSupport.h"
#include "uikit/DecorationViews.h"
#include "uikit/ViewCategories.h"
#include "uikit/ViewTreeLocalizer.h"

using gfx::Rect;

namespace {

using uikittest::UIKitTest;

// Top-left is bit 1 and bottom-right bit 8, so naming both gives 9; the other two corners together
// give 6. Absent text means every corner, which is 15 as a mask and -1 as a rect corner, whereas
// empty text means none.
TEST(CornerNames, EncodeAndDecode) {
    struct Case {
        std::optional<std::string> text;
        unsigned mask;
        long rect;
    };
    for (const Case& c : {
             Case{std::nullopt, 15u, -1},
             Case{"", 0u, 0},
             Case{"top-left | bottom-right", 9u, 9},
             Case{" top - right|bottom-left ", 6u, 6},  // spaces vanish, even inside names
             Case{"top-left|middle|TOP-RIGHT", 1u, 1},  // unknown names ignored
             Case{"bottom-right|top-left|top-left", 9u, 9},
         }) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        EXPECT_EQ(uikit::decodeCornerMask(c.text), c.mask);
        EXPECT_EQ(uikit::decodeRectCorner(c.text), c.rect);
    }
    // Encoding writes the names in a fixed order with no spaces, so text that was decoded and
    // encoded again comes back in one normal form, whatever order or repeats it had.
    EXPECT_EQ(uikit::encodeCornerMask(9), "top-left|bottom-right");
    EXPECT_EQ(uikit::encodeCornerMask(15), "top-left|top-right|bottom-left|bottom-right");
    EXPECT_EQ(uikit::encodeRectCorner(0), "");
    EXPECT_EQ(uikit::encodeRectCorner(-1), "top-left|top-right|bottom-left|bottom-right");
}

TEST_F(UIKitTest, StylingPropertiesGoToTheLayer) {
    auto v = ui::View::withFrame(Rect(0, 0, 40, 40));
    uikit::setShadowOpacity(*v, 50);
    // The helper works in percent and the layer in fractions: 50 is stored as 0.5 and read back as
    // 50.
    EXPECT_DOUBLE_EQ(v->layer()->shadowOpacity(), 0.5);
    EXPECT_DOUBLE_EQ(uikit::shadowOpacity(*v), 50);
    uikit::setRotation(*v, 90);
    // The helper takes degrees and the layer's transform holds radians, so 90 becomes pi / 2. The
    // comparisons allow a small error because the angle passes through a matrix and back.
    EXPECT_NEAR(v->layer()->transform().rotationZ(), M_PI / 2, 1e-12);
    EXPECT_NEAR(uikit::rotation(*v), 90, 1e-9);
    uikit::setMaskedCorners(*v, std::string("top-left | bottom-right"));
    EXPECT_EQ(v->layer()->maskedCorners(), 9u);
    // The text is read back from the mask in its normal form, so the spaces around the bar are
    // gone.
    EXPECT_EQ(uikit::maskedCorners(*v), "top-left|bottom-right");

    auto img = gfx::Image::make(gfx::PixelBuffer::make(4, 4));
    uikit::setMask(*v, img);
    ASSERT_TRUE(v->maskView());
    // The image is applied through a mask view as large as the view's bounds. Setting a null image
    // must remove that mask view, not leave an empty one that hides everything.
    EXPECT_EQ(v->maskView()->frame(), v->bounds());
    EXPECT_EQ(uikit::mask(*v), img);
    uikit::setMask(*v, nullptr);
    EXPECT_FALSE(v->maskView());
    EXPECT_EQ(uikit::mask(*v), nullptr);
}

TEST_F(UIKitTest, StoredColorsFollowTheAppearance) {
    auto v = ui::View::withFrame(Rect(0, 0, 40, 40));
    window->addSubview(v);
    const gfx::Color light = gfx::Color::red(), dark = gfx::Color::blue();
    uikit::setBorderColor(*v, gfx::Color::dynamic(light, dark));
    uikit::setShadowColor(*v, gfx::Color::dynamic(dark, light));
    EXPECT_EQ(v->layer()->borderColor(), light);
    v->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    // Applies the stored colours for the view's current style. With the override on dark, the
    // border turns from red to blue, and the shadow, whose pair is swapped, becomes red.
    uikit::reapplyStoredColors(*v);
    EXPECT_EQ(v->layer()->borderColor(), dark);
    EXPECT_EQ(v->layer()->shadowColor(), light);
    ASSERT_TRUE(uikit::borderColor(*v));
    // The stored colour must remain the dynamic pair while the layer gets a resolved one. If the
    // resolved colour were stored, later style switches would have nothing to choose from.
    EXPECT_TRUE(uikit::borderColor(*v)->isDynamic());
}

// root -> [a (Label) -> [a1 (Label)], b -> [b1 (Label) -> [b11 (Label)]], c (Label)]
struct Tree {
    ui::ViewRef root = ui::View::withFrame(Rect(0, 0, 100, 100));
    std::shared_ptr<ui::Label> a = core::make<ui::Label>(), a1 = core::make<ui::Label>(),
                               b1 = core::make<ui::Label>(), b11 = core::make<ui::Label>(),
                               c = core::make<ui::Label>();
    // A plain view rather than a label, so a search for labels has to pass through a view that
    // doesn't match to reach b1 and b11.
    ui::ViewRef b = core::make<ui::View>();
    // The order of the addSubview calls sets the order of siblings, and the search results below
    // depend on it.
    Tree() {
        root->addSubview(a);
        a->addSubview(a1);
        root->addSubview(b);
        b->addSubview(b1);
        b1->addSubview(b11);
        root->addSubview(c);
    }
};

TEST_F(UIKitTest, SearchesGoLevelByLevel) {
    Tree t;
    const auto& label = ui::Label::staticClassInfo();
    // The first level gives a and c, the second a1 and b1, the third b11. A depth-first walk would
    // put a1 before c and fail here.
    std::vector<ui::ViewRef> want = {t.a, t.c, t.a1, t.b1, t.b11};
    EXPECT_EQ(uikit::viewsOfClass(t.root, label), want);
    EXPECT_EQ(uikit::viewOfClass(t.root, label), t.a);
    EXPECT_EQ(uikit::viewOfClass(t.b, label), t.b1);
    // The receiver comes first when it matches; subclasses match.
    want = {t.a, t.a1};
    EXPECT_EQ(uikit::viewsOfClass(t.a, label), want);
    EXPECT_EQ(uikit::viewsOfClass(t.root, ui::View::staticClassInfo()).front(), t.root);
    EXPECT_TRUE(uikit::viewsOfClass(t.b11, ui::Button::staticClassInfo()).empty());
    EXPECT_EQ(uikit::viewOfClass(t.root, ui::Button::staticClassInfo()), nullptr);

    // The answer is the receiver's direct child on the way down to the given view: b11 sits in b1,
    // which sits in b, so b is returned. A direct child answers with itself. The receiver itself,
    // a view outside its tree and null all give null.
    EXPECT_EQ(uikit::firstAncestorOfView(*t.root, t.b11.get()), t.b);
    EXPECT_EQ(uikit::firstAncestorOfView(*t.root, t.c.get()), t.c);
    EXPECT_EQ(uikit::firstAncestorOfView(*t.root, t.root.get()), nullptr);
    auto outside = core::make<ui::View>();
    EXPECT_EQ(uikit::firstAncestorOfView(*t.root, outside.get()), nullptr);
    EXPECT_EQ(uikit::firstAncestorOfView(*t.b, t.a1.get()), nullptr);
    EXPECT_EQ(uikit::firstAncestorOfView(*t.root, nullptr), nullptr);
}

TEST_F(UIKitTest, SidePinningAddsTheBottomAndRightInsetsAsGiven) {
    auto parent = ui::View::withFrame(Rect(0, 0, 100, 100));
    window->addSubview(parent);
    auto child = core::make<ui::View>();
    auto cs = uikit::addSubview_withSidesConstrainsInsets(*parent, child, gfx::EdgeInsets(1, 2, 3, 4));
    EXPECT_EQ(cs.size(), 4u);
    EXPECT_FALSE(child->translatesAutoresizingMaskIntoConstraints());
    window->layoutIfNeeded();
    // The insets are top 1, left 2, bottom 3 and right 4. The child starts at (2, 1), and its
    // right and bottom edges lie at 100 + 4 and 100 + 3, beyond the parent, so it is 104 - 2 = 102
    // wide and 103 - 1 = 102 high.
    EXPECT_EQ(child->frame(), Rect(2, 1, 102, 102));
    // Each of the four returned constraints can be changed afterwards. With all constants at 0 the
    // child fills its parent exactly.
    for (auto& c : cs) c->setConstant(0);
    window->layoutIfNeeded();
    EXPECT_EQ(child->frame(), parent->bounds());
}

// Counts the layout passes run inside an animation block, and asks for another pass each
// time so that every animated layoutIfNeeded would lay it out again.
class CountingView : public ui::View {
    OSTREL_CLASS(CountingView, ui::View)
public:
    int animatedPasses = 0;
    void layoutSubviews() override {
        // The inherited duration is above 0 only inside an animation block, so ordinary layout
        // passes are not counted and do not ask for another pass.
        if (ui::View::inheritedAnimationDuration() > 0) {
            ++animatedPasses;
            EXPECT_DOUBLE_EQ(ui::View::inheritedAnimationDuration(), 0.25);
            setNeedsLayout();
        }
    }
};

TEST_F(UIKitTest, AnimateIfNeededCoalescesOneTurn) {
    auto v = core::make<CountingView>();
    v->setFrame(Rect(0, 0, 50, 50));
    window->addSubview(v);
    runFor(0.05);
    // The first layout is already done, so the view is marked again to give the animated pass
    // something to do. The three calls that follow must end in a single pass.
    v->setNeedsLayout();
    uikit::animateIfNeeded(v);
    uikit::animateIfNeeded(v);
    uikit::animateIfNeeded(v);
    EXPECT_EQ(v->animatedPasses, 0);  // at the start of the next turn
    core::RunLoop::main().runOnce();
    EXPECT_EQ(v->animatedPasses, 1);
    runFor(0.1);
    // The counted pass left the view needing layout again. A second animated call still waiting in
    // the queue would therefore raise the count.
    EXPECT_EQ(v->animatedPasses, 1);
    // Once fired, the next call schedules again.
    v->setNeedsLayout();
    uikit::animateIfNeeded(v);
    core::RunLoop::main().runOnce();
    EXPECT_EQ(v->animatedPasses, 2);
    // A view gone before the turn is not laid out, and nothing fails.
    auto gone = core::make<CountingView>();
    uikit::animateIfNeeded(gone);
    // Drops the test's reference while the call is still waiting, so the turn below runs with the
    // view possibly destroyed.
    gone.reset();
    core::RunLoop::main().runOnce();
}

TEST_F(UIKitTest, ButtonHelpers) {
    auto b = core::make<ui::Button>();
    uikit::setImageContentMode(*b, "bottom-right");
    EXPECT_EQ(b->imageView()->contentMode(), ui::ViewContentMode(12));
    uikit::setImageContentMode(*b, "aspect-fit");
    EXPECT_EQ(b->imageView()->contentMode(), ui::ViewContentMode::ScaleAspectFit);
    // An unknown name leaves the image view's mode as it was, here aspect-fit from the call
    // before, yet the name itself is kept and read back.
    uikit::setImageContentMode(*b, "sideways");
    EXPECT_EQ(b->imageView()->contentMode(), ui::ViewContentMode::ScaleAspectFit);
    EXPECT_EQ(uikit::imageContentMode(*b), "sideways");
    uikit::setIdentifier(*b, "new");
    EXPECT_EQ(uikit::identifier(*b), "new");

    uikit::fitImageWithInsets(*b, gfx::EdgeInsets(1, 3, 0, 5));
    uikit::fitTitleWithImage(*b);
    // Without an image the title's insets must not move, even though image insets are already set.
    // Once there is an image, the same call gives the title a left inset of 8 and leaves the other
    // sides at 0.
    EXPECT_EQ(b->titleEdgeInsets(), gfx::EdgeInsets());  // no image: unchanged
    b->setImage_forState(gfx::Image::make(gfx::PixelBuffer::make(4, 4)), ui::ControlStateNormal);
    uikit::fitTitleWithImage(*b);
    EXPECT_EQ(b->titleEdgeInsets(), gfx::EdgeInsets(0, 8, 0, 0));
}

TEST_F(UIKitTest, ButtonHiddenAnimated) {
    auto b = core::make<ui::Button>();
    b->setFrame(Rect(0, 0, 40, 40));
    window->addSubview(b);
    uikit::setHidden_animated(b, true, true);
    // The alpha takes its final value at once, while the hidden flag waits for the fade to end.
    // Setting the flag earlier would make the view vanish before the fade could be seen.
    EXPECT_EQ(b->alpha(), 0);
    EXPECT_FALSE(b->isHidden());
    runFor(0.2);
    EXPECT_FALSE(b->isHidden());
    // The clock goes from 0.2 to 0.3 s, and the fade has to end between the two.
    runFor(0.1);
    EXPECT_TRUE(b->isHidden());
    // Showing without animation restores the alpha as well as the flag; otherwise the button would
    // be unhidden but still fully transparent.
    uikit::setHidden_animated(b, false, false);
    EXPECT_FALSE(b->isHidden());
    EXPECT_EQ(b->alpha(), 1);
}

// ---- decoration views ---------------------------------------------------------------------

TEST_F(UIKitTest, RingRadiusAndDrawing) {
    auto ring = core::make<OstrelCircleView>();
    ring->setFrame(Rect(0, 0, 100, 60));
    // The shorter side sets the radius: half of 60 is 30, and the ring stays 2 inside that, at 28.
    EXPECT_DOUBLE_EQ(ring->ringRadius(), 28);
    ring->setColor(gfx::Color::black());
    // Drawn at scale 1: the ring's pixels sit at radius 28 about (50, 30), nothing at the middle.
    gfx::ImageContext ic(gfx::Size(100, 60), false, 1);
    ring->drawRect(ring->bounds());
    auto img = ic.image();
    EXPECT_EQ(img->pixels().pixel(50, 30)[3], 0);
    EXPECT_GT(img->pixels().pixel(50, 2)[3], 200);   // top of the ring (30 - 28)
    EXPECT_GT(img->pixels().pixel(22, 30)[3], 200);  // left (50 - 28)
    // This point is 40 to the left of the centre, inside the view but outside the ring. An oval
    // stretched to the full width could colour it.
    EXPECT_EQ(img->pixels().pixel(10, 30)[3], 0);
}

TEST_F(UIKitTest, FeedbackRingGrowsFadesAndLeaves) {
    auto host = ui::View::withFrame(Rect(0, 0, 300, 300));
    window->addSubview(host);
    int completions = 0;
    // Starts as true, so the false expected at the end has to come from the completion. The ring
    // is watched through a weak pointer, which is filled in only after the call returns and does
    // not keep the ring alive.
    bool attachedAtCompletion = true;
    std::weak_ptr<OstrelCircleView> weak;
    auto ring = OstrelCircleView::animateOnView_frame_duration_scale_allowUserInteractions_completion(
        host, Rect(100, 100, 40, 20), 0.5, 2, false, [&] {
            ++completions;
            attachedAtCompletion = weak.lock() && weak.lock()->superview();
        });
    weak = ring;
    ASSERT_EQ(ring->superview(), host);
    // The bounds are the given size times the scale, 40 x 20 by 2 = 80 x 40, while the centre
    // stays that of the given frame: 100 + 20 and 100 + 10.
    EXPECT_EQ(ring->bounds(), Rect(0, 0, 80, 40));
    EXPECT_EQ(ring->center(), gfx::Point(120, 110));
    // The alpha already holds its end value, since the fade plays in the animation and not in the
    // property.
    EXPECT_EQ(ring->alpha(), 0);
    EXPECT_TRUE(ring->isAnimatingWithoutInteraction());
    // Lets go of the test's reference, so the ring has to live on through its host until the
    // animation ends. It is still there at 0.4 s and gone at 0.6 s, either side of the 0.5 s
    // duration.
    ring.reset();
    runFor(0.4);
    EXPECT_EQ(host->subviews().size(), 1u);
    runFor(0.2);
    EXPECT_TRUE(host->subviews().empty());
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(attachedAtCompletion);

    // Interrupted: still removed, then the completion.
    auto again = OstrelCircleView::animateOnView_frame_duration_scale_allowUserInteractions_completion(
        host, Rect(0, 0, 20, 20), 1.0, 1, true, [&] { ++completions; });
    EXPECT_FALSE(again->isAnimatingWithoutInteraction());
    EXPECT_EQ(again->bounds(), Rect(0, 0, 20, 20));
    // Ends the animation long before its 1 s is up. The ring must not stay behind in the host, and
    // the completion must still be called, bringing the count to 2.
    again->layer()->removeAllAnimations();
    runFor(0.05);
    EXPECT_TRUE(host->subviews().empty());
    EXPECT_EQ(completions, 2);
}

TEST_F(UIKitTest, ShadowFrameHoldsTheViewInItsMiddle) {
    auto v = ui::View::withFrame(Rect(5, 5, 100, 50));
    auto frame = OstrelShadowedImageView::shadowWithView(v);
    ASSERT_TRUE(frame);
    // The frame leaves 12 points on each side: 100 + 24 = 124 and 50 + 24 = 74. The view keeps its
    // size but loses its old origin of (5, 5) for (12, 12).
    EXPECT_EQ(frame->bounds().size, gfx::Size(124, 74));
    EXPECT_EQ(v->superview(), frame);
    EXPECT_EQ(v->frame(), Rect(12, 12, 100, 50));
    EXPECT_TRUE(frame->imageView());
}

TEST_F(UIKitTest, ShadowFramePlacedByALayoutEmbedsItsOwnLayout) {
    // The registry outlives the test, so a repeated run in the same process must not register the
    // name a second time.
    if (!ui::LayoutRegistry::hasLayout("TestPlacesShadowFrame"))
        ui::LayoutRegistry::registerLayout("TestPlacesShadowFrame", [](ui::LayoutBuilder& b) {
            auto f = b.make<OstrelShadowedImageView>();
            f->setFrame(Rect(0, 0, 60, 60));
            b.topLevel(f);
        });
    auto objects = ui::LayoutRegistry::instantiateLayout_withOwner("TestPlacesShadowFrame", nullptr);
    ASSERT_EQ(objects.size(), 1u);
    auto placed = std::dynamic_pointer_cast<OstrelShadowedImageView>(objects[0]);
    ASSERT_TRUE(placed);
    // The builder only made the outer view and gave it a frame. The inner view comes from the
    // class itself when a layout places it, and the outer one passes its image on to it, as the
    // last check shows.
    ASSERT_TRUE(placed->subView());
    EXPECT_EQ(placed->subView()->superview(), placed);
    window->addSubview(placed);
    window->layoutIfNeeded();
    EXPECT_EQ(placed->subView()->frame(), placed->bounds());
    auto img = gfx::Image::make(gfx::PixelBuffer::make(2, 2));
    placed->setImage(img);
    EXPECT_EQ(placed->subView()->imageView()->image(), img);
}

TEST_F(UIKitTest, MaskedBlurShowsOnlyOverTheSubviews) {
    // The pixel numbers below hold for scale 2 alone, where the view's 10 x 6 points make a mask
    // of 20 x 12 pixels.
    ASSERT_EQ(ui::Screen::mainScreen().scale(), 2);
    auto blur = core::make<BriskoMaskedVisualEffectView>();
    blur->setEffect(ui::BlurEffect::effectWithStyle(ui::BlurEffectStyle::Light));
    blur->setFrame(Rect(0, 0, 10, 6));
    window->addSubview(blur);
    window->layoutIfNeeded();
    ASSERT_TRUE(blur->layer()->mask());
    // With no subviews the mask still has an image, but a fully clear one. No mask at all would
    // show the blur over the whole view instead.
    auto empty = blur->layer()->mask()->contents();
    ASSERT_TRUE(empty);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(empty->pixels().pixel(x, y)[3], 0);

    blur->contentView()->addSubview(ui::View::withFrame(Rect(2, 1, 3, 2)));
    // The subview goes into the content view, so the blur view is marked by hand to make sure it
    // lays out and draws its mask again.
    blur->setNeedsLayout();
    window->layoutIfNeeded();
    auto mask = blur->layer()->mask();
    EXPECT_EQ(mask->bounds(), Rect(0, 0, 10, 6));
    // A layer's position is its centre by default, so a mask covering 10 x 6 points sits at (5,
    // 3).
    EXPECT_EQ(mask->position(), gfx::Point(5, 3));
    auto img = mask->contents();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->scale(), 2);
    ASSERT_EQ(img->pixelWidth(), 20);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            // The subview at (2, 1) with size 3 x 2 covers pixels 4 to 9 across and 2 to 5 down at
            // scale 2. The edges fall on whole pixels, so each pixel is either fully opaque or
            // fully clear.
            const bool inside = x >= 4 && x < 10 && y >= 2 && y < 6;
            ASSERT_EQ(img->pixels().pixel(x, y)[3], inside ? 255 : 0) << x << "," << y;
        }
}

// ---- localiser ----------------------------------------------------------------------------

TEST_F(UIKitTest, LocalizerReplacesKeysChildrenFirst) {
    // The process number in the name keeps test processes running side by side out of each other's
    // folder.
    const auto folder = std::filesystem::temp_directory_path() / ("uikit-l10n-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "l10n");
    {
        // The inner scope closes the stream, so the table is fully written before the language is
        // set and looked up. Each line holds a key, a tab and its text.
        std::ofstream out(folder / "l10n" / "xx.strings");
        out << "greeting\tHello\nsave\tSave it\nhint\tType here\nbody\tLong text\nhighlighted\tNope\n";
    }
    // Read before the switch, since afterwards the old folder could no longer be asked for. The
    // checks up to the restore are EXPECTs: a failed ASSERT would leave the test early, with later
    // tests still on this folder and language.
    const std::string resources = core::Paths::resources().string();
    setenv("OSTREL_RESOURCES", folder.c_str(), 1);
    core::Paths::reset();
    core::setLanguage("xx");

    auto root = core::make<ui::View>();
    auto label = core::make<ui::Label>();
    label->setText("greeting");
    auto missing = core::make<ui::Label>();
    missing->setText("no.such.key");
    auto button = core::make<ui::Button>();
    button->setTitle_forState("save", ui::ControlStateNormal);
    // The table does hold a text for this key, so the title staying as it is shows that only the
    // normal state's title is replaced.
    button->setTitle_forState("highlighted", ui::ControlStateHighlighted);
    auto field = core::make<ui::TextField>();
    field->setText("greeting");
    field->setPlaceholder("hint");
    auto text = core::make<ui::TextView>();
    text->setText("body");
    text->setSelectable(false);
    auto inner = core::make<ui::View>();
    // The label sits one level further down than the other views, so it is reached only if the
    // localiser goes on into subviews.
    root->addSubview(inner);
    inner->addSubview(label);
    root->addSubview(missing);
    root->addSubview(button);
    root->addSubview(field);
    root->addSubview(text);

    // Switched off first, so the check after the call shows that the localiser leaves animations
    // on even when they were off before.
    ui::View::setAnimationsEnabled(false);
    localizeViewTree(*root);
    EXPECT_TRUE(ui::View::areAnimationsEnabled());
    EXPECT_EQ(label->text(), "Hello");
    EXPECT_TRUE(label->adjustsFontSizeToFitWidth());
    EXPECT_EQ(missing->text(), "no.such.key");
    // A key without a text stays as the label's text, but the label is still set to shrink its
    // font to fit.
    EXPECT_TRUE(missing->adjustsFontSizeToFitWidth());
    EXPECT_EQ(button->titleForState(ui::ControlStateNormal), "Save it");
    EXPECT_EQ(button->titleForState(ui::ControlStateHighlighted), "highlighted");
    EXPECT_TRUE(button->titleLabel()->adjustsFontSizeToFitWidth());
    EXPECT_EQ(field->text(), "Hello");
    EXPECT_EQ(field->placeholder(), "Type here");
    EXPECT_TRUE(field->adjustsFontSizeToFitWidth());
    // The text view's text is replaced although it cannot be selected, and that setting must come
    // through unchanged.
    EXPECT_EQ(text->text(), "Long text");
    EXPECT_FALSE(text->isSelectable());

    // Restores in the same order as the switch: the variable, then the paths, then the language.
    // The folder is deleted last, when nothing points to it any more.
    setenv("OSTREL_RESOURCES", resources.c_str(), 1);
    core::Paths::reset();
    core::setLanguage("en");
    std::filesystem::remove_all(folder);
}

// ---- scroll and collection views, layouts by class name ----------------------------------

TEST_F(UIKitTest, StopAnimatingEndsADecelerationWhereItIs) {
    for (bool scrollEnabled : {true, false}) {
        SCOPED_TRACE(scrollEnabled ? "scrolling on" : "scrolling off");
        auto sv = core::make<ui::ScrollView>();
        sv->setFrame(Rect(0, 0, 300, 400));
        sv->setContentSize({300, 4000});
        window->addSubview(sv);
        // A flick: 200 points in 1/15 s, let go at speed.
        backend->touchDown(1, {150, 350});
        for (int i = 1; i <= 4; ++i) {
            runFor(1.0 / 60);
            backend->touchMove(1, {150, 350 - 50.0 * i});
        }
        backend->touchUp(1, {150, 150});
        // Makes sure there is a deceleration to stop; without it the checks below would pass on a
        // scroll view that never moved.
        ASSERT_TRUE(sv->isDecelerating());
        runFor(0.1);
        // Set after the flick, because a scroll view with scrolling off would not have followed
        // the finger. stopAnimating must leave the flag as it found it, in both rounds.
        sv->setScrollEnabled(scrollEnabled);
        const gfx::Point at = sv->contentOffset();
        uikit::stopAnimating(*sv);
        EXPECT_FALSE(sv->isDecelerating());
        EXPECT_EQ(sv->isScrollEnabled(), scrollEnabled);
        runFor(0.5);
        // Half a second later the offset is still the one read before the stop, so it neither slid
        // on nor jumped to a resting place.
        EXPECT_EQ(sv->contentOffset(), at);
        sv->removeFromSuperview();
    }
}

struct TwoSections : ui::CollectionViewDataSource {
    long numberOfSectionsInCollectionView(ui::CollectionView&) override { return 2; }
    long collectionView_numberOfItemsInSection(ui::CollectionView&, long section) override { return section == 0 ? 3 : 1; }
    ui::CollectionViewCellRef collectionView_cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override {
        // Needs the "cell" class registered on the collection view before its first layout, as the
        // test does ahead of setting the source.
        return cv.dequeueReusableCellWithReuseIdentifier_forIndexPath("cell", ip);
    }
};

TEST_F(UIKitTest, CellAtIndexPathComparesTheItemOnly) {
    auto layout = core::make<ui::CollectionViewFlowLayout>();
    layout->setItemSize({50, 50});
    auto cv = ui::CollectionView::withFrame_collectionViewLayout(Rect(0, 0, 300, 400), layout);
    cv->registerCellClass<ui::CollectionViewCell>("cell");
    auto source = std::make_shared<TwoSections>();
    cv->setDataSource(source);
    window->addSubview(cv);
    cv->reloadData();
    cv->layoutIfNeeded();
    // The sections hold 3 and 1 items, and all 4 cells of 50 x 50 fit in the 300 x 400 view. The
    // lookups below can thus count on each of them being on screen.
    ASSERT_EQ(cv->visibleCells().size(), 4u);
    // Item 2 exists in section 0 only: asked for in section 1, that cell answers.
    auto cell = uikit::cellAtIndexPath(*cv, ui::IndexPath{1, 2});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cv->indexPathForCell(cell.get()), (ui::IndexPath{0, 2}));
    auto first = uikit::cellAtIndexPath(*cv, ui::IndexPath{0, 0});
    ASSERT_TRUE(first);
    // Both sections have an item 0, so just the item is checked here and not the section the cell
    // came from.
    EXPECT_EQ(cv->indexPathForCell(first.get())->item(), 0);
    // No section has an item 3, so there is nothing to match and the answer is null.
    EXPECT_EQ(uikit::cellAtIndexPath(*cv, ui::IndexPath{0, 3}), nullptr);
}

TEST_F(UIKitTest, FromNibGivesTheFirstObjectOfTheClassLayout) {
    if (!ui::LayoutRegistry::hasLayout("TestFromNibView"))
        ui::LayoutRegistry::registerLayout("TestFromNibView", [](ui::LayoutBuilder& b) {
            // Runs when the layout is built and not when it is registered, so it checks that
            // fromNib passes no owner.
            EXPECT_EQ(b.owner(), nullptr);
            // Two top-level views are made with tags 1 and 2, so the tag tells which one fromNib
            // returned. A name with no layout gives null.
            for (long tag : {1, 2}) {
                auto v = b.make<ui::View>();
                v->setTag(tag);
                b.topLevel(v);
            }
        });
    auto first = std::dynamic_pointer_cast<ui::View>(uikit::fromNib("TestFromNibView"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->tag(), 1);
    EXPECT_EQ(uikit::fromNib("NoSuchLayout"), nullptr);
}

}  // namespace
