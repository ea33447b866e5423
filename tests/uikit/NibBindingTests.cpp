/*
 * Exercises how views loaded from a layout are tied to their owner, how an image view holds a
 * drawable that is either an image or a colour, and how scroll events become deltas. The nib tests
 * load the "TestCell" layout, whose outlets hand a view and an image view to the owner. NibView
 * then embeds the owner's view and stretches it to its own size, unless the owner lays it out
 * itself. A reload replaces both views, so the owner has to carry its drawable across. The scroll
 * test sends events through the backend and reads what a recording control received.
 */
#include "platform/core/Exception.h"
#include "platform/ui/LayoutRegistry.h"
#include "tests/uikit/UIKitTestSupport.h"
#include "uikit/NibBindings.h"

using gfx::Rect;

namespace {

// An image is kept in image() and a colour in backgroundColor(). Storing one clears the other, so
// drawable() reports whichever was set last, and std::nullopt clears both.
TEST(ImageViewDrawable, ImageThenColourThenNothing) {
    auto iv = core::make<ui::ImageView>();
    auto img = gfx::Image::make(gfx::PixelBuffer::make(2, 2));
    EXPECT_FALSE(uikit::drawable(*iv));
    uikit::setDrawable(*iv, uikit::Drawable(img));
    ASSERT_TRUE(uikit::drawable(*iv));
    EXPECT_EQ(uikit::drawable(*iv)->imageValue(), img);
    uikit::setDrawable(*iv, uikit::Drawable(gfx::Color::red()));
    EXPECT_EQ(iv->image(), nullptr);
    ASSERT_TRUE(uikit::drawable(*iv) && uikit::drawable(*iv)->isColor());
    EXPECT_EQ(*uikit::drawable(*iv)->color(), gfx::Color::red());
    uikit::setDrawable(*iv, uikit::Drawable(img));
    EXPECT_FALSE(iv->backgroundColor());
    uikit::setDrawable(*iv, std::nullopt);
    EXPECT_FALSE(iv->image());
    EXPECT_FALSE(iv->backgroundColor());
}

TEST(Bindings, HighlightMovesTheViewAndAReloadKeepsTheDrawable) {
    auto b = Highlightable::binding();
    b->setImageView(core::make<ui::ImageView>());
    b->setView(ui::View::withFrame(Rect(10, 10, 20, 20)));
    // Highlighting shifts the view down by 5 points, y 10 to 15, and un-highlighting brings it
    // back to 10.
    b->setHighlighted(true);
    EXPECT_TRUE(b->isHighlighted());
    EXPECT_EQ(b->view()->frame(), Rect(10, 15, 20, 20));
    b->setHighlighted(false);
    EXPECT_FALSE(b->isHighlighted());
    EXPECT_EQ(b->view()->frame(), Rect(10, 10, 20, 20));

    b->setDrawable(uikit::Drawable(gfx::Color::blue()));
    // viewWillLoad() has to run while the old image view is still connected, because the closure
    // it returns remembers the blue drawable. The new image view starts with none, and running the
    // closure after the swap puts blue on it.
    auto restore = b->viewWillLoad();
    b->setImageView(core::make<ui::ImageView>());  // what a reload connects
    EXPECT_FALSE(b->drawable());
    ASSERT_TRUE(restore && *restore);
    (*restore)();
    ASSERT_TRUE(b->drawable());
    EXPECT_EQ(*b->drawable()->color(), gfx::Color::blue());

    auto s = core::make<Selectable>();
    s->setCheckMarkView(core::make<ui::View>());
    // Clearing first keeps the check independent of the state a fresh check mark view starts in.
    s->setSelected(false);
    EXPECT_FALSE(s->isSelected());
    s->setSelected(true);
    EXPECT_TRUE(s->isSelected());
}

// A cell layout: a view holding an image view, connected to the owner's outlets.
void registerCellLayout() {
    // The registry outlives a single test, so a later call keeps the first registration.
    if (ui::LayoutRegistry::hasLayout("TestCell")) return;
    ui::LayoutRegistry::registerLayout("TestCell", [](ui::LayoutBuilder& b) {
        auto v = b.make<ui::View>();
        // This size differs from the 80 x 60 NibView below, so a content view measuring 80 x 60
        // must have been resized after loading.
        v->setFrame(Rect(0, 0, 10, 10));
        auto iv = b.make<ui::ImageView>();
        v->addSubview(iv);
        // Outlets are connected by name, so the owner has to accept the keys "view" and
        // "imageView".
        b.outlet(b.owner(), "view", core::Value(v));
        b.outlet(b.owner(), "imageView", core::Value(iv));
        b.topLevel(v);
    });
}

// An owner that places its own view and counts how often it is asked to. The view is already
// inside the NibView when the call comes, and returning true keeps NibView from adding constraints
// for it.
class SelfLayingOwner : public Highlightable {
    OSTREL_CLASS(SelfLayingOwner, Highlightable)
public:
    int laidOut = 0;
    bool viewWasLaidOutByNibView(NibView& n) override {
        ++laidOut;
        view()->setFrame(Rect(1, 2, 3, 4));
        EXPECT_EQ(view()->superview().get(), &n);
        return true;
    }
};

using NibTest = uikittest::UIKitTest;

TEST_F(NibTest, NibViewEmbedsTheOwnersViewAndAReloadKeepsTheDrawable) {
    registerCellLayout();
    auto nib = core::make<NibView>();
    nib->setFrame(Rect(0, 0, 80, 60));
    window->addSubview(nib);
    EXPECT_TRUE(nib->setValueForKey("nibFileName", core::Value("TestCell")));
    EXPECT_TRUE(nib->setValueForKey("noSuchKey", core::Value(3)));  // ignored, no failure
    EXPECT_EQ(nib->nibFileName(), "TestCell");

    auto owner = Highlightable::binding();
    nib->loadWithFileOwner(owner);
    ASSERT_TRUE(nib->contentView());
    EXPECT_EQ(nib->contentView(), owner->view());
    EXPECT_EQ(nib->contentView()->superview(), nib);
    // Pinning works through constraints, so the stretch from 10 x 10 to 80 x 60 shows in the frame
    // only after a layout pass.
    window->layoutIfNeeded();
    EXPECT_EQ(nib->contentView()->frame(), Rect(0, 0, 80, 60));

    owner->setDrawable(uikit::Drawable(gfx::Color::green()));
    auto first = nib->contentView();
    // Loading again for the same owner builds a new view and detaches the old one, leaving a
    // single subview.
    nib->loadWithFileOwner(owner);
    EXPECT_NE(nib->contentView(), first);
    EXPECT_FALSE(first->superview());
    ASSERT_TRUE(owner->drawable());
    EXPECT_EQ(*owner->drawable()->color(), gfx::Color::green());
    EXPECT_EQ(nib->subviews().size(), 1u);

    // An owner that lays its view out itself gets no pinning.
    auto self = core::make<SelfLayingOwner>();
    nib->loadWithFileOwner(self);
    EXPECT_EQ(self->laidOut, 1);
    window->layoutIfNeeded();
    EXPECT_TRUE(nib->constraintsWithItem(self->view().get()).empty());

    // Without a NibView: loaded and connected, added nowhere.
    auto loose = Highlightable::binding();
    NibView::loadViewWithFileName_fileOwner("TestCell", loose);
    ASSERT_TRUE(loose->view());
    EXPECT_FALSE(loose->view()->superview());
    // Autoresizing translation is already off, so a caller can constrain the loose view without
    // conflicting automatic constraints.
    EXPECT_FALSE(loose->view()->translatesAutoresizingMaskIntoConstraints());
}

// Records each delta with the value isScrolling() had during that call. Equal indexes in the two
// vectors belong to the same call.
class DeltaControl : public ScrollableControl {
    OSTREL_CLASS(DeltaControl, ScrollableControl)
public:
    std::vector<gfx::Point> deltas;
    std::vector<bool> scrolling;
    void scrollWheel(gfx::Point d) override {
        deltas.push_back(d);
        scrolling.push_back(isScrolling());
    }
};

using ScrollTest = uikittest::UIKitTest;

TEST_F(ScrollTest, ScrollableControlTurnsContinuousScrollsIntoDeltas) {
    auto c = core::make<DeltaControl>();
    c->setFrame(Rect(0, 0, 200, 200));
    window->addSubview(c);
    const gfx::Point at(100, 100);
    backend->scroll(at, {0, 3}, ui::ScrollType::Continuous, ui::ScrollPhase::Began);
    runFor(0.02);
    for (double dy : {4.0, -2.0, 10.0}) {
        backend->scroll(at, {1, dy}, ui::ScrollType::Continuous, ui::ScrollPhase::Changed);
        runFor(0.02);
    }
    EXPECT_TRUE(c->isScrolling());
    backend->scroll(at, {0, 0}, ui::ScrollType::Continuous, ui::ScrollPhase::Ended);
    runFor(0.05);
    EXPECT_FALSE(c->isScrolling());
    ASSERT_FALSE(c->deltas.empty());
    gfx::Point total;
    for (auto d : c->deltas) total = gfx::Point(total.x + d.x, total.y + d.y);
    // Summing makes the check independent of how many calls the deltas arrive in: x is 0 + 1 + 1 +
    // 1 = 3 and y is 3 + 4 - 2 + 10 = 15, so the Began event's delta counts too.
    EXPECT_EQ(total, gfx::Point(3, 15));
    // The last call comes with isScrolling() already false, while the first one saw it true.
    EXPECT_FALSE(c->scrolling.back());
    EXPECT_TRUE(c->scrolling.front());

    // Touches and discrete wheels do nothing.
    const size_t n = c->deltas.size();
    backend->touchDown(1, at);
    runFor(0.02);
    backend->touchMove(1, {150, 150});
    runFor(0.02);
    backend->touchUp(1, {150, 150});
    backend->scroll(at, {0, 10}, ui::ScrollType::Discrete, ui::ScrollPhase::Changed);
    runFor(0.05);
    EXPECT_EQ(c->deltas.size(), n);

    // The base implementation throws, so a subclass has to override scrollWheel() to be usable.
    auto base = core::make<ScrollableControl>();
    EXPECT_THROW(base->scrollWheel({1, 1}), core::Exception);
}

}  // namespace
