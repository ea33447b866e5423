// Controls driven by scripted touches: events, tracking, target-action bookkeeping.
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "tests/ui/UITestSupport.h"

using namespace uitest;
using gfx::Point;
using gfx::Rect;

namespace {

// A target that records which selector ran, with the sender's tracking state.
class Recorder : public core::Object {
    OSTREL_CLASS(Recorder, core::Object)
public:
    // The tracking list gets one entry per call when the sender is a control, so the two lists can
    // be read side by side. The values are kept for "changed:" sent by a slider.
    std::vector<std::string> calls;
    std::vector<bool> trackingSeen;
    std::vector<float> values;
    // Reads the sender while its action is running, so the lists hold the state at that moment and
    // not the state after the touch.
    void record(const std::string& name, const core::Value& sender) {
        calls.push_back(name);
        if (auto c = sender.objectAs<ui::Control>()) trackingSeen.push_back(c->isTracking());
        auto s = sender.objectAs<ui::Slider>();
        if (s && name == "changed:") values.push_back(s->value());
    }
    static void registerMethods(core::Methods<Recorder>& m) {
        for (const char* sel : {"down:", "upInside:", "upOutside:", "primary:", "changed:", "cancel:", "other:"}) {
            // Each handler captures its own copy of the name, since it runs long after the loop
            // has ended.
            std::string name = sel;
            m.add(name, std::function<core::Value(Recorder&, const core::Value&)>([name](Recorder& r, const core::Value& v) {
                      r.record(name, v);
                      return core::Value();
                  }));
        }
    }
};

// The order matters: a slider is expected to run "primary:" before "changed:" because it was added
// first. "other:" is registered on the recorder but not attached here; the bookkeeping test adds
// it itself.
void wire(const std::shared_ptr<ui::Control>& c, const std::shared_ptr<Recorder>& r) {
    c->addTarget_action_forControlEvents(r, "down:", ui::ControlEventTouchDown);
    c->addTarget_action_forControlEvents(r, "upInside:", ui::ControlEventTouchUpInside);
    c->addTarget_action_forControlEvents(r, "upOutside:", ui::ControlEventTouchUpOutside);
    c->addTarget_action_forControlEvents(r, "primary:", ui::ControlEventPrimaryActionTriggered);
    c->addTarget_action_forControlEvents(r, "changed:", ui::ControlEventValueChanged);
    c->addTarget_action_forControlEvents(r, "cancel:", ui::ControlEventTouchCancel);
}

using Calls = std::vector<std::string>;

}  // namespace

TEST_F(UITest, ButtonSendsTouchUpInsideOnlyWhenReleasedInside) {
    auto b = ui::Button::buttonWithType(ui::ButtonType::System);
    // The button covers 100 to 140 vertically. A release at 180 is 40 points below it and still
    // counts as inside, while one at 400 does not.
    b->setFrame(Rect(100, 100, 100, 40));
    window->addSubview(b);
    auto r = core::make<Recorder>();
    wire(b, r);

    struct Case {
        const char* name;
        Point release;
        Calls expected;
    } cases[] = {
        {"inside", {150, 120}, {"down:", "upInside:", "primary:"}},
        {"just outside, within the slop", {150, 180}, {"down:", "upInside:", "primary:"}},
        {"far outside", {150, 400}, {"down:", "upOutside:"}},
    };
    // Goes up with each touch, so that no case continues the touch of the one before.
    uint64_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r->calls.clear();
        backend->touchDown(id, {150, 120});
        EXPECT_TRUE(b->isHighlighted());
        // Equality, not a bit test: the highlighted flag must be the only one set.
        EXPECT_EQ(b->state(), ui::ControlStateHighlighted);
        backend->touchMove(id, c.release);
        backend->touchUp(id, c.release);
        ++id;
        // Comparing the full list also shows that no further event came, such as a cancel or both
        // kinds of touch-up.
        EXPECT_EQ(r->calls, c.expected);
        EXPECT_FALSE(b->isHighlighted());
    }
    // Dragging out clears the highlight; dragging back restores it.
    backend->touchDown(id, {150, 120});
    // The button keeps following the touch after it has left, which is what lets the next move
    // bring the highlight back.
    backend->touchMove(id, {150, 400});
    EXPECT_FALSE(b->isHighlighted());
    backend->touchMove(id, {150, 125});
    EXPECT_TRUE(b->isHighlighted());
    backend->touchCancel(id, {150, 125});
    EXPECT_FALSE(b->isHighlighted());
    // Looks at the last call alone, because the list still holds what the final case above
    // recorded.
    EXPECT_EQ(r->calls.back(), "cancel:");
}

TEST_F(UITest, DisabledControlsTakeNoTouches) {
    auto under = core::make<RecordingView>();
    under->setFrame(Rect(0, 0, 400, 400));
    window->addSubview(under);
    auto b = ui::Button::buttonWithType(ui::ButtonType::Custom);
    b->setFrame(Rect(10, 10, 100, 40));
    under->addSubview(b);
    auto r = core::make<Recorder>();
    wire(b, r);
    // A disabled button is passed over when the touched view is looked up, so a touch inside both
    // frames reaches the view behind.
    b->setEnabled(false);
    EXPECT_EQ(b->state(), ui::ControlStateDisabled);
    backend->touchDown(1, {20, 20});
    backend->touchUp(1, {20, 20});
    EXPECT_TRUE(r->calls.empty());
    EXPECT_EQ(under->calls, (Calls{"began:1", "ended:1"})) << "the touch went to the view behind";
    // Disabled in the middle of a touch: no action, and the next tap fires.
    b->setEnabled(true);
    backend->touchDown(2, {20, 20});
    // The touch-down action has already been sent by now; disabling has to stop what would follow
    // on release.
    b->setEnabled(false);
    backend->touchUp(2, {20, 20});
    EXPECT_EQ(r->calls, (Calls{"down:"}));
    b->setEnabled(true);
    backend->touchDown(3, {20, 20});
    backend->touchUp(3, {20, 20});
    // The list was not cleared, so its first entry is from the interrupted touch and the other
    // three are from the complete tap.
    EXPECT_EQ(r->calls, (Calls{"down:", "down:", "upInside:", "primary:"}));
}

TEST_F(UITest, TargetActionBookkeeping) {
    auto c = core::make<ui::Control>();
    auto a = core::make<Recorder>();
    auto b = core::make<Recorder>();
    c->addTarget_action_forControlEvents(a, "upInside:", ui::ControlEventTouchUpInside);
    // One registration for two events; the removal further down takes one of them away and must
    // leave the other.
    c->addTarget_action_forControlEvents(a, "other:", ui::ControlEventTouchUpInside | ui::ControlEventTouchDown);
    c->addTarget_action_forControlEvents(b, "upInside:", ui::ControlEventTouchUpInside);
    c->addTarget_action_forControlEvents(a, "upInside:", ui::ControlEventTouchUpInside);  // no duplicate
    // Each target appears once, in the order it was first added, although the first has two
    // actions.
    EXPECT_EQ(c->allTargets(), (std::vector<std::shared_ptr<core::Object>>{a, b}));
    // The repeated registration neither adds an entry nor moves the first one behind "other:".
    EXPECT_EQ(c->actionsForTarget_forControlEvent(a, ui::ControlEventTouchUpInside), (Calls{"upInside:", "other:"}));
    EXPECT_EQ(c->actionsForTarget_forControlEvent(a, ui::ControlEventTouchDown), (Calls{"other:"}));
    // The result is the union of the events over the registered entries.
    EXPECT_EQ(c->allControlEvents(), ui::ControlEventTouchUpInside | ui::ControlEventTouchDown);

    // Withhold a's touch-up-inside actions, send, restore.
    auto withheld = c->actionsForTarget_forControlEvent(a, ui::ControlEventTouchUpInside);
    c->removeTarget_action_forControlEvents(a, "", ui::ControlEventTouchUpInside);
    c->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_TRUE(a->calls.empty());
    EXPECT_EQ(b->calls, (Calls{"upInside:"}));
    EXPECT_EQ(c->actionsForTarget_forControlEvent(a, ui::ControlEventTouchDown), (Calls{"other:"})) << "other events kept";
    // What was read before the removal is enough to put the actions back, one call for each
    // selector.
    for (const auto& sel : withheld) c->addTarget_action_forControlEvents(a, sel, ui::ControlEventTouchUpInside);
    c->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // "upInside:" was added back first but runs second: "other:" had stayed registered for
    // touch-down and so kept its earlier place, while "upInside:" was added anew at the end.
    EXPECT_EQ(a->calls, (Calls{"other:", "upInside:"}));

    // A target that is gone is skipped and no longer listed.
    b.reset();
    EXPECT_EQ(c->allTargets().size(), 1u);
    c->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // Two calls from the send before and two from this one; the entry of the destroyed target adds
    // nothing.
    EXPECT_EQ(a->calls.size(), 4u);
    // Removing a null target removes everyone's entries for the events.
    c->removeTarget_action_forControlEvents(nullptr, "", ui::ControlEventAllEvents);
    EXPECT_TRUE(c->allTargets().empty());
    EXPECT_EQ(c->allControlEvents(), 0u);
}

namespace {
// A responder up the chain that implements the action of a null target.
class Handler : public ui::View {
    OSTREL_CLASS(Handler, ui::View)
public:
    int handled = 0;
    static void registerMethods(core::Methods<Handler>& m) {
        // Found by name on the way up the chain, so this must be the string that the button's
        // action uses.
        m.add("save:", std::function<core::Value(Handler&, const core::Value&)>([](Handler& h, const core::Value&) {
                  ++h.handled;
                  return core::Value();
              }));
    }
};

// The override point: a button that keeps actions sent without an ended touch.
class StrictButton : public ui::Button {
    OSTREL_CLASS(StrictButton, ui::Button)
public:
    std::vector<std::string> sent;
    // Action sends pass through here one at a time, with a null event when code and not a touch
    // caused them. Returning without calling the base class drops the action.
    void sendAction_to_forEvent(const std::string& action, const std::shared_ptr<core::Object>& target,
                                ui::Event* event) override {
        bool ended = false;
        // One ended touch in the event is enough. With no event the flag stays false, so a
        // programmatic send stops at the check below.
        if (event)
            for (const auto& t : event->allTouches()) ended |= t->phase() == ui::TouchPhase::Ended;
        if (!ended) return;
        sent.push_back(action);
        // The base class does the delivery, including the search for a receiver when the target is
        // null.
        Button::sendAction_to_forEvent(action, target, event);
    }
};
}  // namespace

TEST_F(UITest, NullTargetsGoUpTheResponderChainAndSendsPassTheOverridePoint) {
    auto host = core::make<Handler>();
    host->setFrame(Rect(0, 0, 300, 300));
    window->addSubview(host);
    auto b = core::make<StrictButton>();
    b->setFrame(Rect(0, 0, 100, 50));
    // The handler is the button's superview, so the search that starts at the button reaches it.
    host->addSubview(b);
    b->addTarget_action_forControlEvents(nullptr, "save:", ui::ControlEventTouchUpInside);
    // An action without a target adds nothing to the list of targets but can still be asked for by
    // passing null.
    EXPECT_TRUE(b->allTargets().empty());
    EXPECT_EQ(b->actionsForTarget_forControlEvent(nullptr, ui::ControlEventTouchUpInside), (Calls{"save:"}));
    b->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // The override stops this send before any receiver is looked for, so the count says nothing
    // about the chain; the tap below tests that.
    EXPECT_EQ(host->handled, 0) << "a programmatic send has no event";
    backend->touchDown(1, {10, 10});
    backend->touchUp(1, {10, 10});
    EXPECT_EQ(host->handled, 1);
    EXPECT_EQ(b->sent, (Calls{"save:"}));
}

TEST_F(UITest, PrimaryActionAndStateObservers) {
    int runs = 0;
    auto action = ui::MenuAction::actionWithHandler([&](ui::MenuAction& a) {
        ++runs;
        EXPECT_NE(a.sender(), nullptr);
    });
    // The action comes with the control, so a tap runs it without any target being added.
    auto c = ui::Control::withFrame_primaryAction(Rect(0, 0, 80, 80), action);
    window->addSubview(c);
    std::vector<std::string> seen;
    int token = c->addStateObserver([&](ui::Control& ctl, const std::string& key) {
        // The digit is the highlighted state whatever the key is. That is why selecting the
        // control later records "selected=0": it is selected but not highlighted.
        seen.push_back(key + "=" + (ctl.isHighlighted() ? "1" : "0"));
    });
    backend->touchDown(1, {40, 40});
    backend->touchUp(1, {40, 40});
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen, (Calls{"highlighted=1", "highlighted=0"}));
    c->setSelected(true);
    EXPECT_EQ(c->state(), ui::ControlStateSelected);
    EXPECT_EQ(seen.back(), "selected=0");
    c->removeStateObserver(token);
    c->setHighlighted(true);
    // Two entries from the tap and one from the selection; the highlight set after the observer
    // was removed is not recorded.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(c->state(), ui::ControlStateSelected | ui::ControlStateHighlighted);
}

TEST_F(UITest, SliderTracksTheThumbAndSendsTheLastValueAfterTracking) {
    auto s = core::make<ui::Slider>();
    // The thumb's centre runs from 114 at the minimum to 314 at the maximum, so the value is (x -
    // 114) / 200.
    s->setFrame(Rect(100, 100, 228, 31));  // 200 points of travel for a 28-point thumb
    window->addSubview(s);
    auto r = core::make<Recorder>();
    wire(s, r);
    // Missing the thumb moves nothing.
    backend->touchDown(1, {300, 115});
    backend->touchMove(1, {310, 115});
    backend->touchUp(1, {310, 115});
    // The thumb still covers 100 to 128, so a touch at 300 misses it. The touch events are sent
    // all the same, but no value change.
    EXPECT_EQ(s->value(), 0);
    EXPECT_EQ(r->calls, (Calls{"down:", "upInside:"}));

    r->calls.clear();
    r->trackingSeen.clear();
    backend->touchDown(2, {114, 115});  // the thumb's centre
    EXPECT_TRUE(s->isTracking());
    // Steps of 50 points out of 200 change the value by 0.25 each.
    backend->touchMove(2, {164, 115});
    backend->touchMove(2, {214, 115});
    // The release is at a new position, so it changes the value once more, to 150 / 200 = 0.75.
    backend->touchUp(2, {264, 115});
    EXPECT_FLOAT_EQ(s->value(), 0.75f);
    // Actions run in the order they were added (primary before changed here).
    EXPECT_EQ(r->calls, (Calls{"down:", "primary:", "changed:", "primary:", "changed:", "primary:", "changed:", "upInside:"}));
    // One entry per change. The final one arrives when tracking is already over, so a receiver can
    // tell the settled value from those sent during the drag.
    EXPECT_EQ(r->values, (std::vector<float>{0.25f, 0.5f, 0.75f}));
    // Tracking while it moves, no longer for the last value and the touch-up.
    EXPECT_EQ(r->trackingSeen, (std::vector<bool>{true, true, true, true, true, false, false, false}));
    EXPECT_FALSE(s->isTracking());
    // Past the end it clamps; set values clamp too.
    backend->touchDown(3, {264, 115});
    // The thumb was left centred on 264, so the touch catches it; 900 is far beyond 314 and gives
    // the maximum.
    backend->touchMove(3, {900, 115});
    backend->touchUp(3, {900, 115});
    EXPECT_EQ(s->value(), 1);
    s->setValue(-3);
    EXPECT_EQ(s->value(), 0);
    // The range has to grow first, because a value of 7.5 would be held at the old maximum of 1.
    s->setMaximumValue(10);
    s->setValue(7.5f);
    EXPECT_EQ(s->value(), 7.5f);
}

TEST_F(UITest, SwitchAndPageControlSendValueChanged) {
    auto sw = core::make<ui::Switch>();
    sw->setFrame(Rect(10, 10, 51, 31));
    window->addSubview(sw);
    auto r = core::make<Recorder>();
    wire(sw, r);
    backend->touchDown(1, {30, 25});
    backend->touchUp(1, {30, 25});
    EXPECT_TRUE(sw->isOn());
    // The switch changes before the touch-up is reported, so an "upInside:" action already sees
    // the new state.
    EXPECT_EQ(r->calls, (Calls{"down:", "primary:", "changed:", "upInside:"}));
    backend->touchDown(2, {30, 25});
    backend->touchUp(2, {30, 500});
    EXPECT_TRUE(sw->isOn()) << "released far away: no toggle";

    auto pc = core::make<ui::PageControl>();
    pc->setNumberOfPages(3);
    pc->setFrame(Rect(100, 100, 200, 26));
    window->addSubview(pc);
    // A second recorder keeps the switch's own "changed:" out of the count below.
    auto r2 = core::make<Recorder>();
    wire(pc, r2);
    // The control spans 100 to 300, and a tap in its right half goes one page forward, here from 0
    // to 1, however near the edge it is. A tap in the left half goes one page back.
    backend->touchDown(3, {290, 110});
    backend->touchUp(3, {290, 110});
    EXPECT_EQ(pc->currentPage(), 1);
    backend->touchDown(4, {105, 110});
    backend->touchUp(4, {105, 110});
    EXPECT_EQ(pc->currentPage(), 0);
    backend->touchDown(5, {105, 110});
    backend->touchUp(5, {105, 110});
    EXPECT_EQ(pc->currentPage(), 0) << "no page before the first";
    // Three taps but two changes: the tap on the first page moves nothing and so sends no event.
    EXPECT_EQ(std::count(r2->calls.begin(), r2->calls.end(), "changed:"), 2);
    pc->setHidesForSinglePage(true);
    // The control hides as soon as the count falls to one, because the flag was set beforehand.
    pc->setNumberOfPages(1);
    EXPECT_TRUE(pc->isHidden());
}
