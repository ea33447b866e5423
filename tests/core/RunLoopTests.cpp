/*
 * Checks the main run loop: delayed performs, timers, the order of phases within a turn and the
 * waiting calls. The fixture puts the loop on a manual clock, so runFor() and runUntil() move time
 * forward without sleeping and due times can be compared almost exactly. All tests share the one
 * main loop, so hooks and repeating timers have to be taken off again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/core/RunLoop.h"

namespace {

// Records the calls it receives, in order. The argument is written out with describe(), so "hide:"
// with 1 becomes "hide:1".
class Target : public core::Object {
    OSTREL_CLASS(Target, core::Object)
public:
    static void registerMethods(core::Methods<Target>& m) {
        m.add("hide:", [](Target& t, const core::Value& v) {
            t.log.push_back("hide:" + v.describe());
            return core::Value();
        });
        m.add("show", [](Target& t, const core::Value&) {
            t.log.push_back("show");
            return core::Value();
        });
    }
    std::vector<std::string> log;
};

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override { clock = loop().useManualClock(); }
    // A null clock ends the manual time, so later users of the shared loop don't inherit it.
    void TearDown() override { loop().setClock(nullptr); }
    static core::RunLoop& loop() { return core::RunLoop::main(); }
    std::shared_ptr<core::ManualClock> clock;
};

}  // namespace

TEST_F(RunLoopTest, DelayedPerformsRunOnTheManualClockWithoutSleeping) {
    auto t = core::make<Target>();
    auto start = std::chrono::steady_clock::now();
    // Queued first but due later. At 1.0 just the perform due at 0.25 has run; a further 0.3
    // brings the clock to 1.3, past 1.2.
    loop().performAfter(t, "hide:", 1, 1.2);
    loop().performAfter(t, "show", core::Value(), 0.25);
    loop().runFor(1.0);
    EXPECT_EQ(t->log, (std::vector<std::string>{"show"}));
    loop().runFor(0.3);
    EXPECT_EQ(t->log, (std::vector<std::string>{"show", "hide:1"}));
    // Measured on the real clock: 1.3 seconds of loop time must pass in less than one second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(RunLoopTest, CancellationByTargetSelectorAndArgument) {
    auto t = core::make<Target>();
    auto other = core::make<Target>();
    loop().performAfter(t, "hide:", 1, 0.5);
    loop().performAfter(t, "hide:", 2, 0.5);
    loop().performAfter(t, "show", core::Value(), 0.5);
    loop().performAfter(other, "hide:", 1, 0.5);
    // Target, selector and argument must all match. This takes away one of t's three performs and
    // leaves the other target's identical one alone.
    loop().cancelPerforms(t.get(), "hide:", core::Value(1));
    EXPECT_EQ(loop().pendingPerforms(t.get()), 2u);
    loop().runFor(1);
    EXPECT_EQ(t->log, (std::vector<std::string>{"hide:2", "show"}));
    EXPECT_EQ(other->log.size(), 1u);

    t->log.clear();
    loop().performAfter(t, "hide:", 1, 0.5);
    loop().performAfter(t, "hide:", 2, 0.5);
    loop().performAfter(t, "show", core::Value(), 0.5);
    // Without an argument, the performs of this selector go whatever their argument, so both 1 and
    // 2 are cancelled.
    loop().cancelPerforms(t.get(), "hide:");
    loop().runFor(1);
    EXPECT_EQ(t->log, (std::vector<std::string>{"show"}));

    t->log.clear();
    loop().performAfter(t, "hide:", 1, 0.5);
    loop().performAfter(t, "show", core::Value(), 0.7);
    loop().cancelPerforms(t.get());
    loop().runFor(1);
    EXPECT_TRUE(t->log.empty());
}

TEST_F(RunLoopTest, APendingPerformHoldsItsTargetUntilItRunsOrIsCancelled) {
    auto t = core::make<Target>();
    std::weak_ptr<Target> weak = t;
    loop().performAfter(t, "show", core::Value(), 0.5);
    t.reset();
    EXPECT_FALSE(weak.expired());
    // The pointer from lock() lasts until the end of this statement, so the target is still alive
    // while its perform is cancelled. After that nothing owns it.
    loop().cancelPerforms(weak.lock().get());
    EXPECT_TRUE(weak.expired());
}

TEST_F(RunLoopTest, OneTurnRunsItsPhasesInOrder) {
    std::vector<std::string> order;
    auto in = loop().addInputSource([&] { order.push_back("input"); });
    auto obs = loop().addBeforeTimersObserver([&] { order.push_back("before timers"); });
    auto commit = loop().addCommitHook([&] { order.push_back("commit"); });
    // A delay of 0 is due in this same turn. Timers run before queued blocks, so the block added
    // here lands behind the one enqueued below, and both still run before the commit.
    loop().scheduleTimer(0, false, [&](core::Timer&) {
        order.push_back("timer");
        loop().enqueue([&] { order.push_back("block queued by timer"); });
    });
    loop().enqueue([&] { order.push_back("block"); });
    loop().runOnce();
    // The hooks write to a local vector, and the loop outlives this test.
    loop().removeHook(in);
    loop().removeHook(obs);
    loop().removeHook(commit);
    EXPECT_EQ(order, (std::vector<std::string>{"input", "before timers", "timer", "block", "block queued by timer", "commit"}));
}

TEST_F(RunLoopTest, TimersFireInDueOrderAndRepeatingTimersKeepTheirPhase) {
    std::vector<std::string> fired;
    loop().scheduleTimer(0.3, false, [&](core::Timer&) { fired.push_back("b"); });
    loop().scheduleTimer(0.1, false, [&](core::Timer&) { fired.push_back("a"); });
    std::vector<double> ticks;
    double start = loop().now();
    // Ticks are noted relative to the start: 0.25, 0.5, 0.75 and 1.0, four in the first second.
    auto rep = loop().scheduleTimer(0.25, true, [&](core::Timer&) { ticks.push_back(loop().now() - start); });
    loop().runFor(1.0);
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(ticks.size(), 4u);
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], 0.25 * double(i + 1), 1e-9);
    // A late turn skips missed ticks rather than firing them in a burst.
    clock->advance(1.0);
    // The clock went from 1.0 to 2.0 without a turn, so the ticks for 1.25, 1.5, 1.75 and 2.0 are
    // all due. They count as one, and the next is set for 2.25, still on the 0.25 grid.
    loop().runOnce();
    EXPECT_EQ(ticks.size(), 5u);
    EXPECT_NEAR(rep->fireTime() - loop().now(), 0.25, 1e-9);
    // Otherwise the timer would keep firing on the shared loop and append to a vector that is
    // gone.
    rep->invalidate();
    loop().runFor(1.0);
    EXPECT_EQ(ticks.size(), 5u);
}

TEST_F(RunLoopTest, RunUntilStopsAtTheConditionOrTheTimeout) {
    bool done = false;
    loop().scheduleTimer(0.5, false, [&](core::Timer&) { done = true; });
    double start = loop().now();
    EXPECT_TRUE(loop().runUntil([&] { return done; }, 2.0));
    // The clock stops at the moment the condition comes true, not at the 2.0 limit.
    EXPECT_NEAR(loop().now() - start, 0.5, 1e-9);
    start = loop().now();
    EXPECT_FALSE(loop().runUntil([] { return false; }, 3.0));
    EXPECT_NEAR(loop().now() - start, 3.0, 1e-9);
}

TEST(RunLoopThreads, TheMainThreadIsTheInitialThreadWhoeverAsksFirst) {
    // Starts as true, so the check fails unless the worker really wrote its answer. join() makes
    // that write visible before it is read.
    bool mainSeenFromWorker = true;
    std::thread([&] { mainSeenFromWorker = core::RunLoop::main().isMainThread(); }).join();
    EXPECT_FALSE(mainSeenFromWorker);
    EXPECT_TRUE(core::RunLoop::main().isMainThread());
}
