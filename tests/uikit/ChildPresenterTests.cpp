/*
 * Drives a presenter subclass through presenting and dismissing a child controller, checking
 * frames, opacity, parentage, hit testing and the order of the overridden steps. The subclass
 * supplies one set of attributes for the hidden state and one for the visible state, and the
 * presenter moves the child between them. The fixture puts a 400 x 400 parent in the window, so
 * the 100-wide child belongs at x = 300 when visible and x = 400 when hidden. Unanimated calls are
 * checked at once; animated ones need runFor to get past the 0.25 second duration before the child
 * is fully attached or removed.
 */
#include "platform/ui/ViewController.h"
#include "tests/uikit/UIKitTestSupport.h"
#include "uikit/ChildPresenter.h"

using gfx::Rect;

namespace {

// Adds nothing to its base; it exists as a distinct class, so that a plain ViewController can fail
// the presenter's check on the parent.
class SpecialController : public ui::ViewController {
    OSTREL_CLASS(SpecialController, ui::ViewController)
};

// A 100 x 100 child along the parent's top edge: hidden just outside its right edge (and
// transparent), visible just inside it.
class SlidingPresenter : public ChildPresenter {
    OSTREL_CLASS(SlidingPresenter, ChildPresenter)
public:
    // Being static, this is not a virtual override: the factory gets the presenter type as its
    // template argument and finds the required parent class through it.
    static const core::ClassInfo& parentViewControllerClass() { return SpecialController::staticClassInfo(); }
    // Read in prepareAttributes, so a test has to set it before calling presentAnimated.
    bool interactive = false;
    std::vector<std::string> steps;
    void addPresentedView() override {
        steps.push_back("add");
        auto parent = parentViewController()->view();
        auto child = childViewController()->view();
        child->setTranslatesAutoresizingMaskIntoConstraints(false);
        parent->addSubview(child);
        // Only what both states share is activated here. The horizontal position is left open,
        // because it is what differs between hidden and visible.
        ui::LayoutConstraint::activateConstraints({
            child->widthAnchor().constraintEqualToConstant(100),
            child->heightAnchor().constraintEqualToConstant(100),
            child->topAnchor().constraintEqualToAnchor(parent->topAnchor()),
        });
    }
    void prepareAttributes() override {
        ChildPresenter::prepareAttributes();
        steps.push_back("prepare");
        auto parent = parentViewController()->view();
        auto child = childViewController()->view();
        // The constraints of the two states are handed over without being activated. They exclude
        // each other: with a width of 100, this one puts the child at x = 400 and the visible one
        // at x = 300, so both cannot hold at once.
        hiddenAttributes()->setConstraints({child->leadingAnchor().constraintEqualToAnchor(parent->trailingAnchor())});
        hiddenAttributes()->setAlpha(0);
        visibleAttributes()->setConstraints({child->trailingAnchor().constraintEqualToAnchor(parent->trailingAnchor())});
        visibleAttributes()->setInteractive(interactive);
    }
    void didAddChildViewController() override {
        ChildPresenter::didAddChildViewController();
        // Recorded after the base class has done its part, as in didRemoveChildViewController.
        steps.push_back("didAdd");
    }
    void didRemoveChildViewController() override {
        ChildPresenter::didRemoveChildViewController();
        steps.push_back("didRemove");
    }
};

class PresenterTest : public uikittest::UIKitTest {
protected:
    void SetUp() override {
        // The base set-up goes first, since the window is used below.
        uikittest::UIKitTest::SetUp();
        parent = core::make<SpecialController>();
        parent->view()->setFrame(Rect(0, 0, 400, 400));
        window->addSubview(parent->view());
        child = core::make<ui::ViewController>();
        child->view()->setBackgroundColor(gfx::Color::red());
    }
    // Each call makes a new presenter for the same parent and child, so a test that presents
    // repeatedly has to dismiss in between.
    std::shared_ptr<SlidingPresenter> presenter() {
        return ChildPresenter::presenterWithPresentingViewController_presentedViewController_sourceView<SlidingPresenter>(
            parent, child, window);
    }
    std::shared_ptr<SpecialController> parent;
    ui::ViewControllerRef child;
};

TEST_F(PresenterTest, ClassChecksGiveTheirReasons) {
    auto plain = core::make<ui::ViewController>();
    struct Case {
        ui::ViewControllerRef parent, child;
        std::string reason;
    };
    // The reason names the concrete presenter and the class it expected. A null child fails the
    // same check as one of the wrong kind, and the parent case uses an otherwise acceptable child
    // so that only the parent can be at fault.
    for (const Case& c : {
             Case{plain, child,
                  "+[SlidingPresenter presenterWithPresentingViewController:presentedViewController:sourceView:] "
                  "expects parentViewController to be kind of SpecialController"},
             Case{parent, nullptr,
                  "+[SlidingPresenter presenterWithPresentingViewController:presentedViewController:sourceView:] "
                  "expects childViewController to be kind of ViewController"},
         }) {
        try {
            ChildPresenter::presenterWithPresentingViewController_presentedViewController_sourceView<SlidingPresenter>(
                c.parent, c.child, nullptr);
            // A non-fatal failure, so the remaining case still runs.
            ADD_FAILURE() << "no exception";
        } catch (const core::Exception& e) {
            EXPECT_EQ(e.name(), "Illegal argument");
            EXPECT_EQ(e.reason(), c.reason);
        }
    }
    // The base class accepts any controllers; its addPresentedView is abstract.
    auto base = ChildPresenter::presenterWithPresentingViewController_presentedViewController_sourceView(plain, child,
                                                                                                      nullptr);
    ASSERT_TRUE(base);
    try {
        base->presentAnimated(false);
        ADD_FAILURE() << "no exception";
    } catch (const core::Exception& e) {
        EXPECT_EQ(e.name(), "MethodNotImplemented");
        EXPECT_TRUE(e.reason().empty());
    }
}

TEST_F(PresenterTest, PresentAndDismissWithoutAnimation) {
    auto p = presenter();
    p->presentAnimated(false);
    // No time is run between the call and this check: an unanimated presentation goes through all
    // its steps before returning.
    EXPECT_EQ(p->steps, (std::vector<std::string>{"add", "prepare", "didAdd"}));
    EXPECT_EQ(child->parentViewController(), parent);
    // The child's right edge meets the parent's, so x = 400 - 100 = 300.
    EXPECT_EQ(child->view()->frame(), Rect(300, 0, 100, 100));
    EXPECT_EQ(child->view()->alpha(), 1);
    EXPECT_TRUE(child->view()->layer()->animationKeys().empty());
    p->dismissAnimated(false);
    EXPECT_EQ(p->steps.back(), "didRemove");
    EXPECT_FALSE(child->parentViewController());
    EXPECT_FALSE(child->view()->superview());
    EXPECT_TRUE(parent->childViewControllers().empty());
    EXPECT_TRUE(child->view()->layer()->animationKeys().empty());
}

TEST_F(PresenterTest, AnimatedTransitionsSlideBetweenTheStates) {
    auto p = presenter();
    p->presentAnimated(true);
    // Laid out hidden first, then animating to visible.
    EXPECT_EQ(child->view()->frame(), Rect(300, 0, 100, 100));
    auto anim = std::dynamic_pointer_cast<ui::BasicAnimation>(child->view()->layer()->animationForKey("position"));
    ASSERT_TRUE(anim);
    // The animation starts from the centre of the hidden frame: 400 + 50 = 450 across and 50 down.
    // The model frame above is already the visible one.
    EXPECT_EQ(std::get<gfx::Point>(anim->fromValue()), gfx::Point(450, 50));
    EXPECT_DOUBLE_EQ(anim->duration(), 0.25);
    // Only "add" and "prepare" have been recorded; "didAdd" has to wait for the animation to end.
    EXPECT_EQ(p->steps.size(), 2u);  // not yet moved to the parent
    runFor(0.3);
    EXPECT_EQ(p->steps.back(), "didAdd");
    p->dismissAnimated(true);
    // Dismissal also sets the model values at once, to x = 400 and alpha 0, while the view stays
    // in the hierarchy for the length of the animation.
    EXPECT_EQ(child->view()->frame(), Rect(400, 0, 100, 100));
    EXPECT_EQ(child->view()->alpha(), 0);
    EXPECT_EQ(child->view()->superview(), parent->view());  // until the animation ends
    runFor(0.3);
    EXPECT_FALSE(child->view()->superview());
    EXPECT_FALSE(child->parentViewController());
    // It can be presented again.
    p->presentAnimated(false);
    EXPECT_EQ(child->view()->frame(), Rect(300, 0, 100, 100));
}

TEST_F(PresenterTest, TapsDuringTheTransitionReachTheChildOnlyWhenInteractive) {
    for (bool interactive : {false, true}) {
        SCOPED_TRACE(interactive);
        auto p = presenter();
        p->interactive = interactive;
        p->presentAnimated(true);
        const gfx::Point inside(350, 50);  // inside the visible frame
        auto hit = window->hitTest_withEvent(inside, nullptr);
        // The comparison covers both rounds: the child must be hit when interactive is true and
        // must not be when it is false.
        EXPECT_EQ(hit == child->view(), interactive);
        runFor(0.3);
        EXPECT_EQ(window->hitTest_withEvent(inside, nullptr), child->view());
        // Detaches the shared child immediately, so the next round starts from a clean hierarchy.
        p->dismissAnimated(false);
    }
}

TEST_F(PresenterTest, InterruptedDismissalStillRemovesTheChild) {
    auto p = presenter();
    p->presentAnimated(false);
    p->dismissAnimated(true);
    child->view()->layer()->removeAllAnimations();
    p.reset();  // the dismissal keeps the presenter until it is done
    // Well short of the 0.25 second duration, so the child's removal must come from the animations
    // being cancelled and not from their running to the end.
    runFor(0.05);
    EXPECT_FALSE(child->view()->superview());
    EXPECT_FALSE(child->parentViewController());
}

}  // namespace
