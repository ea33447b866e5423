/*
 * Checks the dispatch layer, from queues and groups to semaphores, run-once flags and parallel
 * loops, against the main run loop. Blocks sent to the main queue run only while the test's own
 * thread drives that loop with runUntil or runFor, so a result is read after such a call. The loop
 * is shared by all tests, and those that put it on a manual clock have to take the clock off again
 * at their end. Blocks capture locals by reference, so a test has to see them finished before it
 * returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>
#include <thread>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"

namespace {
core::RunLoop& loop() { return core::RunLoop::main(); }
}

TEST(Dispatch, MainQueueTakesBlocksFromManyThreads) {
    constexpr int kThreads = 8, kEach = 500;
    std::vector<int> seen;  // touched only on the main thread
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < kEach; ++i) {
                // Each value carries its thread and its index: 1507 is block 7 of thread 3, with
                // 500 blocks a thread. The vector needs no lock because only the main thread
                // appends to it.
                core::mainQueue()->async([t, i, &seen] {
                    EXPECT_TRUE(loop().isMainThread());
                    seen.push_back(t * kEach + i);
                });
            }
        });
    }
    // Joining before the loop runs can't deadlock, since async only posts and doesn't wait for the
    // block.
    for (auto& th : threads) th.join();
    ASSERT_TRUE(loop().runUntil([&] { return seen.size() == size_t(kThreads * kEach); }, 10));
    // Each thread's blocks arrive in the order it posted them.
    std::vector<int> last(kThreads, -1);
    for (int v : seen) {
        int t = v / kEach, i = v % kEach;
        EXPECT_GT(i, last[size_t(t)]);
        last[size_t(t)] = i;
    }
}

TEST(Dispatch, SerialQueueRunsOneBlockAtATimeInOrder) {
    auto q = core::makeSerialQueue("saver");
    std::atomic<int> running{0};
    std::atomic<bool> overlap{false};
    std::vector<int> order;
    std::mutex m;
    core::Group group;
    for (int i = 0; i < 200; ++i) {
        group.async(q, [&, i] {
            // fetch_add returns the count before the addition, so anything but 0 means another
            // block is still inside. The mutex keeps the vector intact even if blocks did overlap,
            // and the test then fails on the flag.
            if (running.fetch_add(1) != 0) overlap = true;
            {
                std::lock_guard lock(m);
                order.push_back(i);
            }
            running.fetch_sub(1);
        });
    }
    ASSERT_TRUE(group.waitFor(10));
    EXPECT_FALSE(overlap);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[size_t(i)], i);
}

TEST(Dispatch, BackgroundResultsReturnThroughTheMainQueueEvenOnAManualClock) {
    loop().useManualClock();
    int result = 0;
    core::globalQueue()->async([&] {
        // This is 30 ms of real time against a timeout of 0.01 s on the loop's clock, so the
        // result arrives in time only if the manual clock waits for the background work.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        core::mainQueue()->async([&] { result = 42; });
    });
    // The clock must not jump past the timeout while the background block still runs.
    EXPECT_TRUE(loop().runUntil([&] { return result == 42; }, 0.01));
    loop().setClock(nullptr);
}

TEST(Dispatch, AfterUsesTheRunLoopClockAndGroupNotifyRunsOnce) {
    loop().useManualClock();
    std::vector<std::string> log;
    core::after(0.5, core::mainQueue(), [&] { log.push_back("after"); });
    core::Group g;
    g.enter();
    g.enter();
    g.notify(core::mainQueue(), [&] { log.push_back("notified"); });
    g.leave();
    // One of the two enters is still open and only 0.1 s of the 0.5 has passed, so neither block
    // may have run.
    loop().runFor(0.1);
    EXPECT_TRUE(log.empty());
    g.leave();
    // The second leave posts the notification at 0.1 s, ahead of the delayed block due at 0.5;
    // running on to 0.7 lets both in, in that order.
    loop().runFor(0.6);
    EXPECT_EQ(log, (std::vector<std::string>{"notified", "after"}));
    loop().setClock(nullptr);
}

TEST(Dispatch, SemaphoreAndOnce) {
    core::Semaphore s(0);
    EXPECT_FALSE(s.waitFor(0.01));
    std::thread t([&] { s.signal(); });
    EXPECT_TRUE(s.waitFor(5));
    t.join();

    core::OnceFlag flag;
    std::atomic<int> calls{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i) ts.emplace_back([&] { core::once(flag, [&] { ++calls; }); });
    for (auto& th : ts) th.join();
    EXPECT_EQ(calls.load(), 1);

    int value = 0;
    core::globalQueue()->sync([&] { value = 7; });
    EXPECT_EQ(value, 7);
    core::drainGlobalQueues();
}

// apply runs every iteration once, side by side, and finishes even when every pool thread is
// busy: the caller takes the iterations no pool thread is free for.
TEST(Dispatch, ApplyRunsEachIterationOnceAndFinishesWithThePoolBusy) {
    std::vector<std::atomic<int>> runs(200);
    std::atomic<int> inFlight{0}, most{0};
    core::apply(runs.size(), [&](size_t i) {
        const int now = ++inFlight;
        // This raises the recorded maximum without a lock: a failed exchange reloads m, and the
        // loop ends once the stored value is at least as high.
        for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++runs[i];
        --inFlight;
    });
    for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << i;
    EXPECT_GE(most.load(), 2) << "side by side";

    // Every pool thread held until the apply has returned: the caller does all the work.
    core::Semaphore release;
    // The count has to cover the whole pool; with fewer blocks a free thread could help, and the
    // caller would not be proven to work alone.
    const unsigned pool = std::max(4u, std::thread::hardware_concurrency());
    std::atomic<unsigned> held{0};
    for (unsigned t = 0; t < pool; ++t)
        core::globalQueue()->async([&] {
            ++held;
            release.wait();
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (held.load() < pool && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(held.load(), pool) << "every pool thread is busy";
    std::vector<int> alone(50, 0);
    core::apply(alone.size(), [&](size_t i) { ++alone[i]; });
    EXPECT_EQ(alone, std::vector<int>(50, 1));
    // One signal for each held block, and only after apply has returned; without them the drain
    // below would wait for blocks that never end.
    for (unsigned t = 0; t < pool; ++t) release.signal();
    core::drainGlobalQueues();
}
