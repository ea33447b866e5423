// The tutorial's state machine on the manual clock: transitions by key, exit delays, the tick,
// and a pending entry withdrawn when the owner empties the machine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "tutorial/ColorStateMachine.h"

namespace {

// Runs small machines of recording states and compares what the states were told with what the
// machine reports. Each RecordingState writes its entries and exits into the fixture's Journal,
// which keeps their order across states, and counts its ticks apart from that. A test builds a
// transition table, hands it to a machine with a first state, then performs actions and advances
// the manual clock through the main run loop. The delay a state returns on exit decides whether
// the next one enters within the call or later.
struct Journal {
    std::vector<std::string> lines;
};

class RecordingState : public ColorState {
public:
    RecordingState(std::string key, Journal& j, double delay = 0) : key_(std::move(key)), j_(j), delay_(delay) {}
    std::string key() const override { return key_; }
    void machine_didEnterFrom(ColorStateMachine&, ColorState* from) override {
        j_.lines.push_back("enter " + key_ + " from " + (from ? from->key() : std::string("none")));
    }
    void machine_didUpdateWithDt(ColorStateMachine&, double dt) override {
        ++ticks;
        time += dt;
        lastDt = dt;
    }
    double machine_willExitTo(ColorStateMachine&, ColorState& to) override {
        j_.lines.push_back("exit " + key_ + " to " + to.key());
        return delay_;
    }
    int ticks = 0;
    double time = 0, lastDt = 0;

private:
    std::string key_;
    // A reference is enough: the journal belongs to the fixture, which outlives what a test body
    // creates.
    Journal& j_;
    double delay_;
};

class StateMachine : public ::testing::Test {
protected:
    void SetUp() override { clock = core::RunLoop::main().useManualClock(); }
    // The main run loop is shared by the whole program, so the real clock goes back in; otherwise
    // a later test would inherit the manual one.
    void TearDown() override { core::RunLoop::main().setClock(std::make_shared<core::MonotonicClock>()); }
    static void runFor(double s) { core::RunLoop::main().runFor(s); }
    std::shared_ptr<RecordingState> state(const std::string& key, double delay = 0) {
        return std::make_shared<RecordingState>(key, journal, delay);
    }
    std::shared_ptr<core::ManualClock> clock;
    Journal journal;
};

TEST_F(StateMachine, ExitDelayEntersAfterTheDelayAndIgnoresActionsMeanwhile) {
    auto a = state("A", 0.5), b = state("B"), c = state("C");
    ColorStateMachineTransitionsBuilder builder;
    builder.addTransitionFrom_to_withAction(a, b, "go").addTransitionFrom_to_withAction(b, c, "on");
    auto m = ColorStateMachine::initWithTransitions_initialState(builder.build(), a);
    ASSERT_EQ(journal.lines, std::vector<std::string>({"enter A from none"}));

    const double t0 = core::RunLoop::main().now();
    EXPECT_TRUE(m->performAction("go"));
    // The action was accepted but B is not in yet. A null state alone could also mean an emptied
    // machine; isPending tells them apart.
    EXPECT_EQ(m->state(), nullptr);
    EXPECT_TRUE(m->isPending());
    runFor(0.3);
    // B has a transition for "on", but nothing is current during the delay.
    EXPECT_FALSE(m->performAction("on"));
    core::RunLoop::main().runUntil([&] { return m->state() != nullptr; }, 2);
    EXPECT_EQ(m->state(), b);
    // Expected 0.1 s later than the 0.5 s that A asked for, counted from the call to the entry.
    EXPECT_NEAR(core::RunLoop::main().now() - t0, 0.6, 0.02);
    EXPECT_EQ(journal.lines, std::vector<std::string>({"enter A from none", "exit A to B", "enter B from A"}));
    EXPECT_EQ(c->ticks, 0);
}

TEST_F(StateMachine, DelaysOfZeroOrLessSwitchWithinTheCall) {
    for (double delay : {0.0, -1.0}) {
        journal.lines.clear();
        auto a = state("A", delay), b = state("B"), c = state("C");
        ColorStateMachineTransitionsBuilder builder;
        builder.addTransitionFrom_to_withAction(a, b, "go").addTransitionFrom_to_withAction(b, c, "on");
        auto m = ColorStateMachine::initWithTransitions_initialState(builder.build(), a);
        EXPECT_TRUE(m->performAction("go"));
        EXPECT_EQ(m->state(), b) << delay;
        // The loop has not run in between, so B was already current when the first call returned.
        EXPECT_TRUE(m->performAction("on")) << delay;
        EXPECT_EQ(m->state(), c) << delay;
    }
}

TEST_F(StateMachine, UnknownActionsChangeNothingAndCallNoExit) {
    auto a = state("ZoomIn"), b = state("B");
    ColorStateMachineTransitionsBuilder builder;
    builder.addTransitionFrom_to_withAction(a, b, "ActionZoomInFail");
    auto m = ColorStateMachine::initWithTransitions_initialState(builder.build(), a);
    // The table is keyed by the from-state's key, a colon and the action.
    EXPECT_EQ(m->transitions().count("ZoomIn:ActionZoomInFail"), 1u);
    EXPECT_FALSE(m->performAction("actionzoominfail"));  // keys are case-sensitive
    EXPECT_FALSE(m->performAction("ActionNext"));
    EXPECT_EQ(m->state(), a);
    EXPECT_EQ(journal.lines, std::vector<std::string>({"enter ZoomIn from none"}));
}

TEST_F(StateMachine, SelfTransitionWithADelayLeavesTheMachineEmptyThenReentersFromItself) {
    auto a = state("A", 0.2);
    ColorStateMachineTransitionsBuilder builder;
    builder.addTransitionFrom_to_withAction(a, a, "again");
    auto m = ColorStateMachine::initWithTransitions_initialState(builder.build(), a);
    EXPECT_TRUE(m->performAction("again"));
    EXPECT_FALSE(m->isActualState(a.get()));
    runFor(0.5);
    EXPECT_TRUE(m->isActualState(a.get()));
    // The machine remembers the state it left: the second entry names A as its origin although
    // nothing was current during the delay.
    EXPECT_EQ(journal.lines, std::vector<std::string>({"enter A from none", "exit A to A", "enter A from A"}));
}

TEST_F(StateMachine, EmptyingTheMachineDuringADelayWithdrawsThePendingEntry) {
    auto a = state("A", 0.5), b = state("B");
    ColorStateMachineTransitionsBuilder builder;
    builder.addTransitionFrom_to_withAction(a, b, "go");
    auto m = ColorStateMachine::initWithTransitions_initialState(builder.build(), a);
    EXPECT_TRUE(m->performAction("go"));
    runFor(0.2);
    // 0.2 s into a delay of 0.5 s. Were the entry still due, the 2 s run below would add "enter B
    // from A" to the journal.
    m->setState(nullptr);
    EXPECT_FALSE(m->isPending());
    runFor(2);
    EXPECT_EQ(m->state(), nullptr);
    EXPECT_FALSE(m->performAction("go"));
    EXPECT_EQ(journal.lines, std::vector<std::string>({"enter A from none", "exit A to B"}));

    // Setting another state during a delay also withdraws the pending one.
    auto c = state("C");
    m->setState(a);
    EXPECT_TRUE(m->performAction("go"));
    m->setState(c);
    runFor(2);
    EXPECT_EQ(m->state(), c);

    // A machine destroyed during a delay enters nothing.
    m->setState(a);
    journal.lines.clear();
    EXPECT_TRUE(m->performAction("go"));
    // The run loop lives on after the machine, so the entry due there must not fire once its
    // machine is gone.
    m.reset();
    runFor(2);
    EXPECT_EQ(journal.lines, std::vector<std::string>({"exit A to B"}));
}

TEST_F(StateMachine, TicksReachOnlyTheCurrentStateAndNeverCountAnExitDelay) {
    auto a = state("A", 1.0), b = state("B");
    ColorStateMachineTransitionsBuilder builder;
    builder.addTransitionFrom_to_withAction(a, b, "go");
    auto m = ColorStateMachine::initWithTransitions_initialState(builder.build(), a);
    runFor(1.0);
    EXPECT_NEAR(a->time, 1.0, 0.02);
    // 1 s at 60 ticks a second, with one tick of slack either way.
    EXPECT_GE(a->ticks, 59);
    EXPECT_LE(a->ticks, 61);
    const int ticksOfA = a->ticks;
    m->performAction("go");
    runFor(1.3);
    EXPECT_EQ(a->ticks, ticksOfA);
    ASSERT_GT(b->ticks, 0);
    // B's first tick came a tick after the last one that reached nobody, not after the delay.
    EXPECT_LT(b->time, 0.25);
    // lastDt shows the steady step but would miss an oversized first one; the sum in time catches
    // it, since a counted delay would add 1 s.
    EXPECT_NEAR(b->lastDt, 1.0 / 60, 0.005);
}

TEST_F(StateMachine, BuilderLaterTransitionsWinAndAnEmptyTableIgnoresEverything) {
    auto a = state("A"), b = state("B"), c = state("C");
    ColorStateMachineTransitionsBuilder builder;
    builder.addTransitionFrom_to_withAction(a, b, "go").addTransitionFrom_to_withAction(a, c, "go");
    auto table = builder.build();
    // Both pairs share the key "A:go", so the second overwrites the first.
    EXPECT_EQ(table.size(), 1u);
    auto m = ColorStateMachine::initWithTransitions_initialState(table, a);
    EXPECT_TRUE(m->performAction("go"));
    EXPECT_EQ(m->state(), c);

    auto empty = ColorStateMachine::initWithTransitions_initialState(ColorStateMachineTransitionsBuilder().build(), a);
    EXPECT_FALSE(empty->performAction("go"));
    // m has already left a, but each machine keeps a current state of its own.
    EXPECT_TRUE(empty->isActualState(a.get()));
}

}  // namespace
