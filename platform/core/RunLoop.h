#pragma once
// The main thread's run loop and its clock.
//
// One turn, in order: input sources (the window backend's event pump), "before timers"
// observers, due timers and delayed performs (by due time, then by order of scheduling),
// main-queue blocks, then commit hooks (layout, display, animation step, present).
//
// Time comes from an injectable clock: the real monotonic clock in the app, a ManualClock in
// tests. With a manual clock, runFor and runUntil move the clock forward from one due timer to
// the next instead of sleeping, so a 1.2 s delay costs no real time.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Object.h"

namespace core {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;  // seconds, monotonic
    virtual bool isManual() const { return false; }
};

class MonotonicClock : public Clock {
public:
    double now() const override;
};

class ManualClock : public Clock {
public:
    explicit ManualClock(double start = 1000.0) : now_(start) {}
    double now() const override { return now_.load(); }
    bool isManual() const override { return true; }
    void advance(double seconds) { now_.store(now_.load() + seconds); }
    void set(double t) { now_.store(t); }

private:
    std::atomic<double> now_;
};

class RunLoop;

class Timer {
public:
    void invalidate();
    bool isValid() const { return valid_.load(); }
    double fireTime() const { return fireTime_; }
    double interval() const { return interval_; }

private:
    friend class RunLoop;
    std::atomic<bool> valid_{true};
    double fireTime_ = 0;
    double interval_ = 0;
    bool repeats_ = false;
    uint64_t order_ = 0;
    std::function<void(Timer&)> block_;
};
using TimerRef = std::shared_ptr<Timer>;

class RunLoop {
public:
    // The loop of the main thread (the process's initial thread).
    static RunLoop& main();
    bool isMainThread() const;

    void setClock(std::shared_ptr<Clock> clock);
    std::shared_ptr<Clock> clock() const;
    double now() const;
    // Installs a fresh ManualClock and returns it (tests).
    std::shared_ptr<ManualClock> useManualClock(double start = 1000.0);

    // Timers fire on the main thread during a turn; a repeating timer keeps its phase.
    TimerRef scheduleTimer(double interval, bool repeats, std::function<void(Timer&)> block);

    // performSelector:withObject:afterDelay: and its cancellations. The target is held
    // strongly until the perform runs or is cancelled, as the platform does.
    void performAfter(const ObjectRef& target, const std::string& selector, const Value& arg, double delay);
    void cancelPerforms(const Object* target, const std::string& selector, const Value& arg);
    void cancelPerforms(const Object* target, const std::string& selector);  // any argument
    void cancelPerforms(const Object* target);
    size_t pendingPerforms(const Object* target) const;

    using HookId = uint64_t;
    HookId addInputSource(std::function<void()> pump);
    HookId addBeforeTimersObserver(std::function<void()> fn);
    HookId addCommitHook(std::function<void()> fn);
    void removeHook(HookId id);

    // Blocks of the main queue; safe from any thread.
    void enqueue(std::function<void()> block);

    // One turn; waits at most maxWait seconds of real time for work when there is none
    // (never with a manual clock). Returns true when something ran.
    bool runOnce(double maxWait = 0);
    // Turns until the condition holds or timeout seconds have passed on the loop's clock.
    bool runUntil(const std::function<bool()>& condition, double timeout);
    void runFor(double seconds);
    // Runs until stop() (the app's main loop).
    void run();
    void stop();
    void wakeUp();

    // Earliest due time of a timer or perform, or +inf.
    double nextDueTime() const;

private:
    RunLoop();
    struct Perform {
        ObjectRef target;
        std::string selector;
        Value arg;
        TimerRef timer;
    };
    struct Hook {
        HookId id;
        std::function<void()> fn;
    };
    void runHooks(std::vector<Hook>& hooks);
    bool fireDueTimers();
    bool drainQueue();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<Clock> clock_;
    std::vector<TimerRef> timers_;
    std::vector<Perform> performs_;
    std::vector<Hook> inputs_, beforeTimers_, commits_;
    std::deque<std::function<void()>> queue_;
    uint64_t nextOrder_ = 0;
    HookId nextHook_ = 1;
    bool stopped_ = false;
    bool woken_ = false;
};

}  // namespace core
