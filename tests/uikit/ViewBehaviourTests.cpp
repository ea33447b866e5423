// What the kit relies on the platform's views, buttons and scroll views doing for it: shadow
// paths that follow animated bounds, layer colours that follow the appearance, window
// announcements, the drag-lift and touch-down recognisers, pointer effects, the interactive
// menu and the scroll views' content-touch rule.
#include <string>
#include <vector>

#include "platform/gfx/BezierPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuPanel.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SystemGestureRecognizers.h"
#include "tests/uikit/UIKitTestSupport.h"
#include "uikit/ViewCategories.h"

using gfx::Rect;

namespace {

using uikittest::UIKitTest;

// Keeps its shadow path on its bounds, as shadowed views of the app do.
class ShadowedView : public ui::View {
    OSTREL_CLASS(ShadowedView, ui::View)
public:
    // The path is set in the layout pass, so a bounds change reaches the shadow only once layout
    // runs. A new size therefore needs a layoutIfNeeded inside the animation block for the shadow
    // to move with it.
    void layoutSubviews() override { layer()->setShadowPath(gfx::Path::rect(bounds())); }
};

TEST_F(UIKitTest, ShadowPathFollowsAnimatedBoundsWithTheirTiming) {
    auto v = core::make<ShadowedView>();
    v->setFrame(Rect(0, 0, 100, 50));
    window->addSubview(v);
    // Lets the first layout pass run, so the layer has a path before the animation starts. That
    // path is the start value checked below, and without one the change would not animate.
    runFor(0.05);
    ASSERT_TRUE(v->layer()->shadowPath());
    const gfx::Path before = *v->layer()->shadowPath();
    int completions = 0;
    bool finished = false;
    ui::View::animateWithDuration_delay_options_animations_completion(
        0.4, 0, ui::ViewAnimationOptionCurveLinear,
        [&] {
            v->setFrame(Rect(0, 0, 200, 80));
            // Forces layoutSubviews to run while the block is still open. Left to a later turn,
            // the new path would be set outside the block, with nothing of the block's timing
            // around it.
            v->layoutIfNeeded();
        },
        [&](bool f) {
            ++completions;
            finished = f;
        });
    // Both animations are looked up by key on the layer. The cast gives null for a missing
    // animation as well as for one of another class, so the two ASSERTs have to come before the
    // values are read.
    auto bounds = std::dynamic_pointer_cast<ui::BasicAnimation>(v->layer()->animationForKey("bounds.size"));
    auto shadow = std::dynamic_pointer_cast<ui::BasicAnimation>(v->layer()->animationForKey("shadowPath"));
    ASSERT_TRUE(bounds);
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->keyPath(), "shadowPath");
    // Duration, begin time and curve are compared with those of the bounds animation rather than
    // with constants, because a difference in any of them would let the shadow drift away from the
    // view.
    EXPECT_EQ(shadow->duration(), bounds->duration());
    EXPECT_EQ(shadow->beginTime(), bounds->beginTime());
    EXPECT_EQ(shadow->timingFunction(), bounds->timingFunction());
    EXPECT_EQ(std::get<gfx::Path>(shadow->fromValue()), before);
    EXPECT_EQ(std::get<gfx::Path>(shadow->toValue()), gfx::Path::rect(Rect(0, 0, 200, 80)));
    // Half-way the shadow is half-way too, and the block's completion still runs once, at
    // the end.
    runFor(0.2);
    // The value is kept in a local because get_if returns a pointer into it. After 0.2 of 0.4 s on
    // a linear curve, the width is 100 + (200 - 100) / 2 = 150 and the height 50 + (80 - 50) / 2 =
    // 65.
    const ui::AnimValue midValue = v->layer()->presentationValue("shadowPath");
    auto mid = std::get_if<gfx::Path>(&midValue);
    ASSERT_TRUE(mid);
    const Rect midBounds = mid->bounds();
    EXPECT_NEAR(midBounds.size.width, 150, 2) << mid->describe();
    EXPECT_NEAR(midBounds.size.height, 65, 1) << mid->describe();
    EXPECT_EQ(completions, 0);
    // A second path mid-way replaces the shadow's animation; that is none of the block's
    // business, which still finishes.
    v->layer()->setShadowPath(gfx::Path::rect(Rect(0, 0, 190, 70)));
    auto second = std::dynamic_pointer_cast<ui::BasicAnimation>(v->layer()->animationForKey("shadowPath"));
    ASSERT_TRUE(second);
    EXPECT_EQ(std::get<gfx::Path>(second->toValue()), gfx::Path::rect(Rect(0, 0, 190, 70)));
    // The clock now stands at 0.2 + 0.3 = 0.5 s, past the block's 0.4 s. One completion with a
    // true flag shows that replacing the shadow's animation neither cut the block short nor
    // reported it twice.
    runFor(0.3);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(v->layer()->animationForKey("shadowPath"));

    // Without a bounds animation, or without an earlier path, the path changes at once.
    v->layer()->setShadowPath(gfx::Path::rect(Rect(0, 0, 10, 10)));
    // The bounds animation is over by now, so there is no timing to take over and the new path
    // gets no animation.
    EXPECT_FALSE(v->layer()->animationForKey("shadowPath"));
    auto plain = ui::View::withFrame(Rect(0, 0, 20, 20));
    window->addSubview(plain);
    ui::View::animateWithDuration_animations(0.4, [&] {
        // This layer has never had a shadow path. The bounds do animate here, which shows that a
        // running bounds animation alone is not enough for the path to animate.
        plain->setBounds(Rect(0, 0, 40, 40));
        plain->layer()->setShadowPath(gfx::Path::rect(Rect(0, 0, 40, 40)));
    });
    EXPECT_TRUE(plain->layer()->animationForKey("bounds.size"));
    EXPECT_FALSE(plain->layer()->animationForKey("shadowPath"));
}

TEST_F(UIKitTest, LayerColorsFollowAnAppearanceSwitch) {
    auto v = ui::View::withFrame(Rect(0, 0, 40, 40));
    window->addSubview(v);
    const gfx::Color light = gfx::Color::red(), dark = gfx::Color::blue();
    uikit::setBorderColor(*v, gfx::Color::dynamic(light, dark));
    // The two colours are swapped against the border's, so in each style border and shadow must
    // differ. A mix-up of the two properties would show at once.
    uikit::setShadowColor(*v, gfx::Color::dynamic(dark, light));
    auto untouched = ui::View::withFrame(Rect(0, 0, 40, 40));
    window->addSubview(untouched);
    untouched->layer()->setBorderColor(gfx::Color::green());  // set on the layer: not kept
    struct Step {
        ui::UserInterfaceStyle style;
        gfx::Color border, shadow;
    };
    // Dark comes first and Light last, so the loop ends with the system style on light. In the
    // dark step the border is blue and the shadow red; the light step turns them round. The green
    // border, set straight on the layer, must survive both.
    for (const Step& s : {Step{ui::UserInterfaceStyle::Dark, dark, light}, Step{ui::UserInterfaceStyle::Light, light, dark}}) {
        ui::Application::setSystemUserInterfaceStyle(s.style);
        EXPECT_EQ(v->layer()->borderColor(), s.border);
        EXPECT_EQ(v->layer()->shadowColor(), s.shadow);
        EXPECT_EQ(untouched->layer()->borderColor(), gfx::Color::green());
    }
    // A view that forces its own style follows that.
    v->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    // The system style is light at this point, so the dark border can come only from the view's
    // own override. No call to reapply the colours is made.
    EXPECT_EQ(v->layer()->borderColor(), dark);
    // No colour: the layer's default, and nothing kept.
    uikit::setBorderColor(*v, std::nullopt);
    EXPECT_EQ(v->layer()->borderColor(), gfx::Color::black());
    EXPECT_FALSE(uikit::borderColor(*v));
}

// Logs its own window callbacks beside what its window observers hear.
class WindowLoggingView : public ui::View {
    OSTREL_CLASS(WindowLoggingView, ui::View)
public:
    // Not owned. Both callbacks use it without a null check, so it must be set before the view
    // first enters a window, and the vector must outlive the view's last move.
    std::vector<std::string>* log = nullptr;
    std::string name;
    void willMoveToWindow(ui::Window*) override { log->push_back(name + " will"); }
    void didMoveToWindow() override { log->push_back(name + " did"); }
};

TEST_F(UIKitTest, ViewsAnnounceWindowChanges) {
    std::vector<std::string> log;
    auto make = [&](const std::string& name) {
        auto v = core::make<WindowLoggingView>();
        v->log = &log;
        v->name = name;
        return v;
    };
    auto parent = make("parent"), child = make("child");
    parent->addSubview(child);
    auto observe = [&](ui::View& v, const std::string& name) {
        // The name is captured by value because the parameter is gone when the observer runs. The
        // window is read at the time of the call, so a prior entry shows the old state and a
        // changed entry the new one.
        return v.addWindowObserver([&log, name](ui::View& view, ui::View::KeyChange change) {
            log.push_back(name + (change == ui::View::KeyChange::Prior ? " prior " : " changed ") +
                          (view.window() ? "in" : "out"));
        });
    };
    const int parentToken = observe(*parent, "parent");
    observe(*child, "child");

    window->addSubview(parent);
    // The order is nested: the parent's prior and will come first, then the child's whole
    // sequence, then the parent's did and changed. Each view's observer hears prior before the
    // view's own will, and changed after its own did.
    EXPECT_EQ(log, (std::vector<std::string>{"parent prior out", "parent will", "child prior out", "child will", "child did",
                                             "child changed in", "parent did", "parent changed in"}));
    // Moving inside the same window changes no window.
    log.clear();
    auto other = ui::View::withFrame(Rect(0, 0, 10, 10));
    window->addSubview(other);
    // The parent goes straight from the window to a view that is already in it, so the window is
    // the same before and after and neither callbacks nor observers may run.
    other->addSubview(parent);
    EXPECT_TRUE(log.empty());
    parent->removeFromSuperview();
    EXPECT_EQ(log, (std::vector<std::string>{"parent prior in", "parent will", "child prior in", "child will", "child did",
                                             "child changed out", "parent did", "parent changed out"}));
    // A removed observer hears nothing more.
    log.clear();
    parent->removeWindowObserver(parentToken);
    window->addSubview(parent);
    // Only the parent's observer was removed. The parent's own will and did still appear, and so
    // do the entries of the child's separate observer.
    EXPECT_EQ(log, (std::vector<std::string>{"parent will", "child prior out", "child will", "child did", "child changed in",
                                             "parent did"}));
}

// A subclass is not the drag-lift class itself.
class LiftSubclass : public ui::DragLiftGestureRecognizer {
    OSTREL_CLASS(LiftSubclass, ui::DragLiftGestureRecognizer)
};

TEST_F(UIKitTest, DragMinimumPressDurationGoesToTheDragLiftRecognizer) {
    auto v = ui::View::withFrame(Rect(0, 0, 40, 40));
    // With no recogniser on the view, the lookup gives null and the duration reads as 0. The
    // setter must put up with the same state.
    EXPECT_EQ(uikit::dragLiftGestureRecognizer(*v), nullptr);
    EXPECT_EQ(uikit::dragMinimumPressDuration(*v), 0);
    uikit::setDragMinimumPressDuration(*v, 0.3);  // nothing to set: no failure
    auto press = core::make<ui::LongPressGestureRecognizer>();
    auto sub = core::make<LiftSubclass>();
    auto lift = core::make<ui::DragLiftGestureRecognizer>();
    // The plain long press and the subclass are added ahead of the real one. A lookup that
    // accepted any long press, or matched subclasses too, would stop at one of them and return the
    // wrong recogniser.
    for (const auto& g : std::vector<ui::GestureRecognizerRef>{press, sub, lift}) v->addGestureRecognizer(g);
    EXPECT_EQ(lift->classInfo().name, "_UIDragLiftGestureRecognizer");
    EXPECT_EQ(uikit::dragLiftGestureRecognizer(*v), lift);
    uikit::setDragMinimumPressDuration(*v, 0.3);
    EXPECT_EQ(lift->minimumPressDuration(), 0.3);
    EXPECT_EQ(uikit::dragMinimumPressDuration(*v), 0.3);
    // The other two keep 0.5, so the new duration reached just the one recogniser and not its
    // neighbours.
    EXPECT_EQ(press->minimumPressDuration(), 0.5);
    EXPECT_EQ(sub->minimumPressDuration(), 0.5);
}

TEST_F(UIKitTest, PreferredPointerEffectInstallsAProvider) {
    auto b = ui::Button::buttonWithType(ui::ButtonType::Custom);
    struct Case {
        std::string text;
        std::optional<ui::PointerEffect> effect;
    };
    // Names match by exact case: "hover" gives an effect while "Hover" gives none. The text is
    // still kept and read back as given, even when it names no effect.
    for (const Case& c : {Case{"hover", ui::PointerEffect::Hover}, Case{"lift", ui::PointerEffect::Lift},
                          Case{"Hover", std::nullopt}, Case{"", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        // A style is in place before each case, so the cases that expect none prove that the old
        // one is taken away and not merely that none was added.
        uikit::setPreferredPointerEffect(*b, "lift");  // something to remove
        uikit::setPreferredPointerEffect(*b, c.text);
        EXPECT_EQ(uikit::preferredPointerEffect(*b), c.text);
        auto style = b->pointerStyle();
        ASSERT_EQ(style.has_value(), c.effect.has_value());
        if (!style) continue;
        EXPECT_EQ(style->effect, *c.effect);
        // The preview is held weakly and has to be locked before it can be compared with the
        // button.
        EXPECT_EQ(style->preview.lock(), b);
    }
}

class InteractiveMenuTest : public UIKitTest {
protected:
    // The base set-up has to run first, because the button is added to its window here. The menu's
    // handler captures the fixture and counts choices in it.
    void SetUp() override {
        UIKitTest::SetUp();
        button->setFrame(Rect(100, 100, 80, 40));
        window->addSubview(button);
        menu = ui::Menu::menuWithChildren({ui::MenuAction::actionWithTitle_image_identifier_handler(
            "Copy", nullptr, "copy", [this](ui::MenuAction&) { ++chosen; })});
    }
    void tapButton() {
        // The point (140, 120) is the middle of the button, whose frame runs from 100 to 180
        // across and from 100 to 140 down. The short runs let the touch and its effects be handled
        // before the test goes on.
        backend->touchDown(1, {140, 120});
        runFor(0.05);
        backend->touchUp(1, {140, 120});
        runFor(0.05);
    }
    // Searches the window's view tree, so it gives null when no panel is open. Callers check the
    // result or the menu's visibility before using it.
    std::shared_ptr<ui::MenuPanel> openPanel() { return uikit::viewOfClass<ui::MenuPanel>(window); }
    ui::ButtonRef button = ui::Button::buttonWithType(ui::ButtonType::System);
    ui::MenuRef menu;
    int chosen = 0;
};

TEST_F(InteractiveMenuTest, OpensOnlyWhenAskedAndIsLetGoWhenItCloses) {
    uikit::setInteractiveMenu(*button, menu);
    EXPECT_EQ(uikit::interactiveMenu(*button), menu);
    // The interactive menu is stored apart from the button's own menu, which stays null. That is
    // why the tap below opens nothing.
    EXPECT_EQ(button->menu(), nullptr);
    tapButton();
    EXPECT_FALSE(button->isMenuVisible());

    // The first round closes the menu by choosing its row, the second by dismissing it. Both ways
    // must put the button back, and the second round also shows that the menu can be presented
    // again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        uikit::presentInteractiveMenu(*button);
        EXPECT_TRUE(button->isMenuVisible());
        // While the panel is open the button acts as if it had a primary-action menu. Once it has
        // closed, both the menu and the flag are cleared, or the next ordinary tap would open it.
        EXPECT_TRUE(button->showsMenuAsPrimaryAction());
        auto panel = openPanel();
        ASSERT_TRUE(panel);
        if (round == 0)
            panel->chooseRow(0);
        else
            panel->dismiss();
        // The button is checked after time has passed, since closing may still be under way when
        // chooseRow or dismiss returns.
        runFor(0.5);
        EXPECT_FALSE(button->isMenuVisible());
        EXPECT_EQ(button->menu(), nullptr);
        EXPECT_FALSE(button->showsMenuAsPrimaryAction());
        tapButton();  // an ordinary tap opens nothing
        EXPECT_FALSE(button->isMenuVisible());
    }
    // Just the first round chose the row, so the dismissal must not have run the handler.
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(uikit::interactiveMenu(*button), menu);
}

TEST_F(InteractiveMenuTest, OrdinaryMenusAreLeftAlone) {
    // Nothing to present without an interactive menu.
    uikit::presentInteractiveMenu(*button);
    EXPECT_FALSE(button->isMenuVisible());
    // A button with no primary-action menu has no touch-down recogniser. It is there once a menu
    // and the flag are set below.
    EXPECT_EQ(button->touchDownGestureRecognizer(), nullptr);
    // A button's own primary-action menu opens on a tap, and stays after it closes.
    button->setMenu(menu);
    button->setShowsMenuAsPrimaryAction(true);
    ASSERT_TRUE(button->touchDownGestureRecognizer());
    EXPECT_EQ(button->touchDownGestureRecognizer()->classInfo().name, "_UITouchDownGestureRecognizer");
    tapButton();
    ASSERT_TRUE(button->isMenuVisible());
    openPanel()->dismiss();
    runFor(0.5);
    // The button's own menu survives the close, unlike an interactive one, which is taken off
    // again.
    EXPECT_EQ(button->menu(), menu);
    // Its touch-down recogniser opens it too, each time it is set to ended.
    for (int i = 0; i < 2; ++i) {
        // The state is set by hand, with no touch involved. Doing it twice shows that the
        // recogniser opens the menu again after an earlier close.
        button->touchDownGestureRecognizer()->setState(ui::GestureRecognizerState::Ended);
        ASSERT_TRUE(button->isMenuVisible());
        openPanel()->dismiss();
        runFor(0.5);
    }
    // Not as primary action: the recogniser opens nothing.
    button->setShowsMenuAsPrimaryAction(false);
    // The recogniser is still there after the flag is cleared, so the flag, and not the
    // recogniser's absence, is what keeps the menu shut.
    button->touchDownGestureRecognizer()->setState(ui::GestureRecognizerState::Ended);
    EXPECT_FALSE(button->isMenuVisible());
}

// ---- scroll views -------------------------------------------------------------------------

TEST_F(UIKitTest, ScrollViewsCancelContentTouchesExactlyWhenTheyDoNotDelayThem) {
    // The cases below hold for this mode alone, so the test stops here if the scroll views are set
    // to another rule.
    ASSERT_EQ(ui::ScrollView::contentTouchCancelling(), ui::ScrollView::ContentTouchCancelling::UnlessDelayed);
    struct Case {
        const char* name;
        bool delays;
        bool onButton;
        double holdBeforeDrag;
        bool scrolls;
    };
    const Case cases[] = {
        {"held button, delaying", true, true, 0.2, false},
        {"held label, delaying", true, false, 0.2, false},
        {"quick drag on a button, delaying", true, true, 0.0, true},
        {"held button, not delaying", false, true, 0.2, true},
        {"quick drag on a label, not delaying", false, false, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sv = core::make<ui::ScrollView>();
        sv->setFrame(Rect(0, 0, 300, 400));
        sv->setContentSize({300, 2000});
        sv->setDelaysContentTouches(c.delays);
        window->addSubview(sv);
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        auto label = core::make<ui::Label>();
        label->setUserInteractionEnabled(true);
        for (const ui::ViewRef& v : {ui::ViewRef(button), ui::ViewRef(label)}) {
            v->setFrame(Rect(0, 0, 300, 400));
            // Adds exactly one of the two views. With onButton true the button gives true == true
            // and goes in, while the label gives false == true and stays out; with onButton false
            // it is the other way round.
            if ((v == button) == c.onButton) sv->addSubview(v);
        }
        int ups = 0, cancels = 0;
        button->addAction_forControlEvents(ui::MenuAction::actionWithHandler([&](ui::MenuAction&) { ++ups; }),
                                           ui::ControlEventTouchUpInside);
        button->addAction_forControlEvents(ui::MenuAction::actionWithHandler([&](ui::MenuAction&) { ++cancels; }),
                                           ui::ControlEventTouchCancel);
        // With content touches delayed the answer is no, and without the delay it is yes, for a
        // button and a label alike. The cast only gives both arms of the conditional one type.
        EXPECT_EQ(sv->touchesShouldCancelInContentView(c.onButton ? static_cast<ui::View*>(button.get()) : label.get()),
                  !c.delays);

        backend->touchDown(1, {150, 300});
        if (c.holdBeforeDrag > 0) runFor(c.holdBeforeDrag);
        // The finger goes up in five steps of 10, from y = 300 to 250, which would raise the
        // offset if the scroll view took the drag. It stays inside the 300 by 400 button, so a
        // button that keeps its touch gets a touch-up inside.
        for (int i = 1; i <= 5; ++i) backend->touchMove(1, {150, 300.0 - 10 * i});
        backend->touchUp(1, {150, 250});
        runFor(0.05);
        EXPECT_EQ(sv->contentOffset().y > 0, c.scrolls) << sv->contentOffset().y;
        if (c.onButton) {
            // The button keeps its touch exactly when the scroll view does not take it.
            EXPECT_EQ(ups, c.scrolls ? 0 : 1);
            // A cancel needs a touch that was first delivered. In the quick drag with delay the
            // scroll view takes over before the button hears of the touch, so both counts stay 0.
            // The held button without delay gets its touch and then loses it, giving one cancel.
            EXPECT_EQ(cancels, c.scrolls && c.holdBeforeDrag > 0 ? 1 : 0);
        }
        // The next case touches the same point, so this scroll view has to be out of the window by
        // then. The second of running time lets any scrolling left over come to rest.
        sv->removeFromSuperview();
        runFor(1);
    }
}

}  // namespace
