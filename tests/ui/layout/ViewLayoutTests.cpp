// Constraints on real views: the layout pass solves them, animations animate the result,
// removal drops them.
#include "platform/ui/LayoutConstraint.h"
#include "tests/ui/UITestSupport.h"

using namespace uitest;
using gfx::Rect;

namespace {

// Mask translation is switched off, so the frame comes from constraints alone and the caller has
// to fix both position and size on each axis.
ui::ViewRef constrainedView(const ui::ViewRef& parent) {
    auto v = core::make<ui::View>();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(v);
    return v;
}

}  // namespace

TEST_F(UITest, DialogCentredWithPrioritisedWidths) {
    auto host = ui::View::withFrame(Rect(0, 0, 600, 400));
    window->addSubview(host);
    auto dialog = constrainedView(host);
    // Both widths have priorities below required, so they may contradict each other and the cap
    // without being refused; the solver gets as close as it can to the stronger one first.
    auto wide = dialog->widthAnchor().constraintEqualToConstant(700);
    wide->setPriority(999);
    auto narrow = dialog->widthAnchor().constraintEqualToConstant(300);
    narrow->setPriority(997);
    ui::LayoutConstraint::activateConstraints({
        dialog->centerXAnchor().constraintEqualToAnchor(host->centerXAnchor()),
        dialog->centerYAnchor().constraintEqualToAnchor(host->centerYAnchor()),
        dialog->widthAnchor().constraintLessThanOrEqualToAnchor_constant(host->widthAnchor(), -40),
        dialog->heightAnchor().constraintEqualToConstant(100),
        wide,
        narrow,
    });
    window->layoutIfNeeded();
    // The cap is 600 - 40 = 560, the closest the width can get to 700. Centring then gives x =
    // (600 - 560) / 2 = 20 and y = (400 - 100) / 2 = 150.
    EXPECT_EQ(dialog->frame(), Rect(20, 150, 560, 100)) << "the 999 width wins over the 997 up to the required cap";
    wide->setActive(false);
    window->layoutIfNeeded();
    // Only the 300 width is left and it fits under 560, so x = (600 - 300) / 2 = 150.
    EXPECT_EQ(dialog->frame(), Rect(150, 150, 300, 100));
    // The host grows: a translating view's new frame is taken up by the next pass.
    wide->setActive(true);
    host->setFrame(Rect(0, 0, 1000, 400));
    window->layoutIfNeeded();
    // The cap has grown to 1000 - 40 = 960, so 700 is met in full and x = (1000 - 700) / 2 = 150.
    EXPECT_EQ(dialog->frame(), Rect(150, 150, 700, 100));
}

TEST_F(UITest, ConstantChangedInsideAnAnimationMovesTheFrameOverTime) {
    auto v = constrainedView(window);
    auto top = v->topAnchor().constraintEqualToAnchor_constant(window->topAnchor(), 0);
    ui::LayoutConstraint::activateConstraints({top, v->leadingAnchor().constraintEqualToAnchor(window->leadingAnchor()),
                                               v->widthAnchor().constraintEqualToConstant(100),
                                               v->heightAnchor().constraintEqualToConstant(50)});
    window->layoutIfNeeded();
    ASSERT_EQ(v->frame(), Rect(0, 0, 100, 50));
    bool done = false;
    // The new constant reaches the frame in the next layout pass, so that pass has to run inside
    // the animation block for the move to be animated.
    top->setConstant(200);
    ui::View::animateWithDuration_animations_completion(1.0, [&] { window->layoutIfNeeded(); },
                                                        [&](bool) { done = true; });
    EXPECT_EQ(v->frame(), Rect(0, 200, 100, 50)) << "the model frame changes at once";
    // A layer's position is its centre, so the 50-high view is presented at y = 25 at the start
    // and at 200 + 25 = 225 at the end.
    auto presentedY = [&] { return v->layer()->presentationProperties().position.y; };
    EXPECT_NEAR(presentedY(), 25, 1e-6);
    runFor(0.5);
    double mid = presentedY();
    // Halfway through, the value only has to be 20 points clear of both ends, which leaves the
    // shape of the timing curve open.
    EXPECT_GT(mid, 25 + 20);
    EXPECT_LT(mid, 225 - 20);
    // Together with the first 0.5 this makes 1.1 seconds, past the 1.0 second duration, so the
    // completion must have run.
    runFor(0.6);
    EXPECT_TRUE(done);
    EXPECT_NEAR(presentedY(), 225, 1e-6);
}

TEST_F(UITest, RemovingAViewRemovesItsConstraints) {
    auto a = constrainedView(window);
    auto b = constrainedView(window);
    auto gap = b->topAnchor().constraintEqualToAnchor_constant(a->bottomAnchor(), 8);
    ui::LayoutConstraint::activateConstraints({
        a->topAnchor().constraintEqualToAnchor(window->topAnchor()),
        a->heightAnchor().constraintEqualToConstant(30),
        b->heightAnchor().constraintEqualToConstant(30),
        gap,
        b->topAnchor().constraintGreaterThanOrEqualToAnchor(window->topAnchor()),
    });
    for (auto& v : {a, b}) {
        v->leadingAnchor().constraintEqualToAnchor(window->leadingAnchor())->setActive(true);
        v->widthAnchor().constraintEqualToConstant(10)->setActive(true);
    }
    window->layoutIfNeeded();
    // The top of b is the height of a plus the gap: 30 + 8 = 38.
    EXPECT_EQ(b->frame().origin.y, 38);
    // The lookup also matches a view that is the second item: gap was made from b's top anchor and
    // names a only as its target.
    EXPECT_EQ(window->constraintsWithItem(a.get(), ui::LayoutAttribute::Bottom).size(), 1u);
    a->removeFromSuperview();
    EXPECT_FALSE(gap->isActive());
    EXPECT_TRUE(window->constraintsWithItem(a.get()).empty());
    EXPECT_EQ(a->constraints().size(), 2u) << "its own size constraints go with it";
    // Moving a view to another superview drops them as well.
    auto holder = ui::View::withFrame(Rect(0, 0, 50, 50));
    window->addSubview(holder);
    auto bLead = window->constraintsWithItem(b.get(), ui::LayoutAttribute::Leading);
    ASSERT_EQ(bLead.size(), 1u);
    // The holder is inside the same window, so b never leaves the window's tree; the change of
    // superview alone must deactivate the constraint. The reference taken beforehand in bLead
    // allows its state to be read afterwards.
    holder->addSubview(b);
    EXPECT_FALSE(bLead[0]->isActive());
}
