/*
 * Drives timers, delayed performs, queued blocks and hooks from a single thread, one turn at a
 * time. runOnce() is the turn; runUntil(), runFor() and run() repeat it and decide how long to
 * sleep or how far to move a manual clock. One mutex guards the lists, the queue and the clock
 * pointer, and it is not recursive, so callbacks are taken out under the lock and called after it
 * is released. That is what lets a callback schedule, cancel or enqueue on the same loop. Other
 * threads hand work over through enqueue() and wakeUp().
 */
#include "platform/core/RunLoop.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "platform/core/Log.h"

namespace core {

namespace detail {
// Blocks queued on or running in background queues (Dispatch.cpp). With a manual clock the
// loop waits in real time for them before it moves the clock on.
std::atomic<long>& backgroundWork();
}  // namespace detail

namespace {
// A repeating timer needs an interval above zero: fireDueTimers() divides by it and relies on it
// to move the due time past now.
constexpr double kMinRepeatInterval = 1e-3;
// Real seconds that one runUntil() or runFor() call may spend waiting for background work; after
// that the manual clock moves on regardless.
constexpr double kMaxRealWaitForBackground = 30.0;

// Counts from an arbitrary start and ignores changes to the wall clock, so only differences
// between readings mean anything.
double realNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

double MonotonicClock::now() const { return realNow(); }

// Only marks the timer; the loop drops it from timers_ in a later sweep. A repeating timer may
// call this from its own block to stop.
void Timer::invalidate() { valid_.store(false); }

RunLoop& RunLoop::main() {
    // Never destroyed: background threads may still wake it while the process exits.
    static RunLoop* loop = new RunLoop();
    return *loop;
}

RunLoop::RunLoop() : clock_(std::make_shared<MonotonicClock>()) {}

// The process's initial thread is the main thread, whichever thread first asks for the loop.
bool RunLoop::isMainThread() const { return pid_t(syscall(SYS_gettid)) == getpid(); }

// Null brings back the real clock. Due times are absolute readings taken when a timer is
// scheduled, and swapping the clock does not recompute them.
void RunLoop::setClock(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(mutex_);
    clock_ = clock ? std::move(clock) : std::make_shared<MonotonicClock>();
}

// Hands out a shared reference, so the clock outlives a setClock() made while the caller is still
// using it.
std::shared_ptr<Clock> RunLoop::clock() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

double RunLoop::now() const { return clock()->now(); }

std::shared_ptr<ManualClock> RunLoop::useManualClock(double start) {
    auto c = std::make_shared<ManualClock>(start);
    setClock(c);
    return c;
}

TimerRef RunLoop::scheduleTimer(double interval, bool repeats, std::function<void(Timer&)> block) {
    auto t = std::make_shared<Timer>();
    // Written as a negation so that NaN, which fails every comparison, also becomes 0.
    if (!(interval >= 0)) interval = 0;
    if (repeats) interval = std::max(interval, kMinRepeatInterval);
    t->interval_ = interval;
    t->repeats_ = repeats;
    t->block_ = std::move(block);
    {
        // Due time and order number are taken under one lock, so timers with equal due times fire
        // in the order they were scheduled.
        std::lock_guard lock(mutex_);
        t->fireTime_ = clock_->now() + interval;
        t->order_ = nextOrder_++;
        timers_.push_back(t);
    }
    wakeUp();
    return t;
}

// Pairs a one-shot timer with an entry in performs_. The entry owns the target and argument, and
// the timer's block only looks it up, so cancelling can release the target at once without
// touching the block.
void RunLoop::performAfter(const ObjectRef& target, const std::string& selector, const Value& arg, double delay) {
    if (!target) return;
    auto timer = std::make_shared<Timer>();
    Timer* raw = timer.get();
    // The block captures a raw pointer because a shared one would make the timer own itself and
    // never be freed. The pointer serves only as a key for the search.
    timer->block_ = [this, raw](Timer&) {
        ObjectRef tgt;
        std::string sel;
        Value a;
        {
            std::lock_guard lock(mutex_);
            auto it = std::find_if(performs_.begin(), performs_.end(), [raw](const Perform& p) { return p.timer.get() == raw; });
            // No entry means a cancel got there first.
            if (it == performs_.end()) return;
            // The entry is moved out and erased before the call: the local reference keeps the
            // target alive, and the selector can schedule or cancel performs freely.
            tgt = std::move(it->target);
            sel = std::move(it->selector);
            a = std::move(it->arg);
            performs_.erase(it);
        }
        tgt->perform(sel, a);
    };
    if (!(delay >= 0)) delay = 0;
    timer->interval_ = delay;
    {
        std::lock_guard lock(mutex_);
        timer->fireTime_ = clock_->now() + delay;
        timer->order_ = nextOrder_++;
        // Both lists change under the same lock, so a turn cannot find the timer without its
        // entry.
        timers_.push_back(timer);
        performs_.push_back(Perform{target, selector, arg, timer});
    }
    wakeUp();
}

void RunLoop::cancelPerforms(const Object* target, const std::string& selector, const Value& arg) {
    std::vector<Perform> cancelled;  // released outside the lock: a target's destructor may call back
    {
        std::lock_guard lock(mutex_);
        for (auto it = performs_.begin(); it != performs_.end();) {
            // Arguments match by Value equality, so integer 1 also cancels a perform scheduled
            // with real 1.0.
            if (it->target.get() == target && it->selector == selector && it->arg == arg) {
                // Needed even though the entry goes away: fireDueTimers() may already hold this
                // timer in its due list and checks validity just before firing.
                it->timer->invalidate();
                cancelled.push_back(std::move(*it));
                it = performs_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void RunLoop::cancelPerforms(const Object* target, const std::string& selector) {
    std::vector<Perform> cancelled;
    {
        std::lock_guard lock(mutex_);
        for (auto it = performs_.begin(); it != performs_.end();) {
            if (it->target.get() == target && it->selector == selector) {
                it->timer->invalidate();
                cancelled.push_back(std::move(*it));
                it = performs_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// A pending perform keeps its target alive, so the target's own destructor is too late a place to
// call this.
void RunLoop::cancelPerforms(const Object* target) {
    std::vector<Perform> cancelled;
    {
        std::lock_guard lock(mutex_);
        for (auto it = performs_.begin(); it != performs_.end();) {
            if (it->target.get() == target) {
                it->timer->invalidate();
                cancelled.push_back(std::move(*it));
                it = performs_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// A perform that is already running is not counted, since its entry is erased before the selector
// is called.
size_t RunLoop::pendingPerforms(const Object* target) const {
    std::lock_guard lock(mutex_);
    return size_t(std::count_if(performs_.begin(), performs_.end(), [target](const Perform& p) { return p.target.get() == target; }));
}

// Ids come from one counter shared by the three hook lists, which is why removeHook() needs only
// the id. They start at 1.
RunLoop::HookId RunLoop::addInputSource(std::function<void()> pump) {
    std::lock_guard lock(mutex_);
    inputs_.push_back(Hook{nextHook_, std::move(pump)});
    return nextHook_++;
}

RunLoop::HookId RunLoop::addBeforeTimersObserver(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    beforeTimers_.push_back(Hook{nextHook_, std::move(fn)});
    return nextHook_++;
}

RunLoop::HookId RunLoop::addCommitHook(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    commits_.push_back(Hook{nextHook_, std::move(fn)});
    return nextHook_++;
}

// An unknown id does nothing. A hook may remove itself, because runHooks() calls a copy.
void RunLoop::removeHook(HookId id) {
    std::lock_guard lock(mutex_);
    for (auto* v : {&inputs_, &beforeTimers_, &commits_})
        std::erase_if(*v, [id](const Hook& h) { return h.id == id; });
}

void RunLoop::enqueue(std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(block));
    }
    wakeUp();
}

// The flag is set under the mutex so that a wake-up arriving just before runOnce() goes to sleep
// is seen by its check rather than lost.
void RunLoop::wakeUp() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wake_.notify_all();
}

// Walks a copy, so hooks added during the pass wait for the next one. Each is looked up again
// before its call, so one removed by an earlier hook is skipped.
void RunLoop::runHooks(std::vector<Hook>& hooks) {
    std::vector<Hook> copy;
    {
        std::lock_guard lock(mutex_);
        copy = hooks;
    }
    for (auto& h : copy) {
        bool present;
        {
            std::lock_guard lock(mutex_);
            present = std::any_of(hooks.begin(), hooks.end(), [&](const Hook& x) { return x.id == h.id; });
        }
        if (present) h.fn();
    }
}

// Collects the timers due at a single reading of the clock, then fires them. Timers scheduled by
// these blocks wait for the next turn, so a zero delay that reschedules itself cannot trap the
// loop here.
bool RunLoop::fireDueTimers() {
    std::vector<TimerRef> due;
    double t;
    {
        std::lock_guard lock(mutex_);
        t = clock_->now();
        std::erase_if(timers_, [](const TimerRef& x) { return !x->isValid(); });
        for (const auto& x : timers_)
            if (x->fireTime_ <= t) due.push_back(x);
    }
    std::sort(due.begin(), due.end(), [](const TimerRef& a, const TimerRef& b) {
        return a->fireTime_ != b->fireTime_ ? a->fireTime_ < b->fireTime_ : a->order_ < b->order_;
    });
    bool ran = false;
    for (const auto& x : due) {
        // An earlier block in this pass may have invalidated this timer.
        if (!x->isValid()) continue;
        if (x->repeats_) {
            std::lock_guard lock(mutex_);
            double next = x->fireTime_ + x->interval_;
            // Skips missed firings but keeps the phase. Due at 10 with interval 1 and now 12.5:
            // next is 11, ceil(1.5) adds 2, giving 13. The small term pushes an exact hit past
            // now: at 12, ceil(1 + 1e-9) is 2, again giving 13.
            if (next <= t) next += std::ceil((t - next) / x->interval_ + 1e-9) * x->interval_;
            // Fallback for when rounding still leaves the due time at or before now.
            if (next <= t) next = t + x->interval_;
            x->fireTime_ = next;
        } else {
            // Done before the block runs, so a one-shot timer already reads as invalid inside it.
            x->invalidate();
        }
        x->block_(*x);
        ran = true;
    }
    if (ran) {
        std::lock_guard lock(mutex_);
        std::erase_if(timers_, [](const TimerRef& x) { return !x->isValid(); });
    }
    return ran;
}

// Swaps the queue out first, so blocks enqueued by these blocks run next turn and hooks and timers
// get their share.
bool RunLoop::drainQueue() {
    std::deque<std::function<void()>> blocks;
    {
        std::lock_guard lock(mutex_);
        blocks.swap(queue_);
    }
    for (auto& b : blocks) b();
    return !blocks.empty();
}

// Delayed performs are covered because their timers sit in timers_ too.
double RunLoop::nextDueTime() const {
    std::lock_guard lock(mutex_);
    double next = std::numeric_limits<double>::infinity();
    for (const auto& x : timers_)
        if (x->isValid()) next = std::min(next, x->fireTime_);
    return next;
}

bool RunLoop::runOnce(double maxWait) {
    if (!isMainThread()) {
        logTagged("RUNLOOP", "runOnce called off the main thread; ignored");
        return false;
    }
    runHooks(inputs_);
    runHooks(beforeTimers_);
    bool ran = fireDueTimers();
    // drainQueue() stands on the left so that it runs even when a timer has fired.
    ran = drainQueue() || ran;
    runHooks(commits_);
    if (!ran && maxWait > 0 && !clock()->isManual()) {
        // With maxWait 1.0 and a timer due in 0.2 s this waits 0.2 s; with no timers the infinite
        // due time leaves maxWait. Work arriving during the wait is left for the next turn.
        double wait = std::min(maxWait, nextDueTime() - now());
        if (wait > 0) {
            std::unique_lock lock(mutex_);
            if (queue_.empty() && !woken_)
                wake_.wait_for(lock, std::chrono::duration<double>(wait), [this] { return woken_ || !queue_.empty(); });
            woken_ = false;
        }
    } else {
        std::lock_guard lock(mutex_);
        woken_ = false;
    }
    return ran;
}

namespace {
// With a manual clock: wait (in real time) for background queues to finish or to post
// something, so their results land before the clock jumps.
bool waitForBackground(std::mutex& m, std::condition_variable& cv, const std::deque<std::function<void()>>& queue,
                       double& realBudget) {
    auto& work = detail::backgroundWork();
    if (work.load() <= 0 || realBudget <= 0) return false;
    double start = realNow();
    std::unique_lock lock(m);
    // Sleeps in slices of at most 5 ms, ending early once a block is posted, and charges the real
    // time used to the caller's budget.
    cv.wait_for(lock, std::chrono::milliseconds(5), [&] { return !queue.empty(); });
    realBudget -= realNow() - start;
    return true;
}
}  // namespace

bool RunLoop::runUntil(const std::function<bool()>& condition, double timeout) {
    double end = now() + std::max(0.0, timeout);
    double realBudget = kMaxRealWaitForBackground;
    for (;;) {
        if (condition()) return true;
        runOnce(0);
        if (condition()) return true;
        double t = now();
        // Checked after a turn, so timers due exactly at the end still fire and the condition sees
        // their effect.
        if (t >= end) return false;
        bool pending;
        {
            std::lock_guard lock(mutex_);
            pending = !queue_.empty();
        }
        if (pending) continue;
        double next = nextDueTime();
        auto c = clock();
        if (c->isManual()) {
            if (next <= t) continue;
            if (waitForBackground(mutex_, wake_, queue_, realBudget)) continue;
            // Jumps straight to the next event. From 1000 with a timer at 1001.2 and an end of
            // 1005, the clock becomes 1001.2 and the next turn fires it. The cast requires that
            // only a ManualClock reports isManual().
            static_cast<ManualClock&>(*c).set(std::min(next, end));
        } else {
            // Capped at 10 ms because a condition can become true without anything waking the
            // loop.
            double wait = std::min({next, end, t + 0.01}) - t;
            if (wait > 0) runOnce(wait);
        }
    }
}

void RunLoop::runFor(double seconds) {
    double end = now() + std::max(0.0, seconds);
    double realBudget = kMaxRealWaitForBackground;
    for (;;) {
        runOnce(0);
        double t = now();
        bool pending;
        {
            std::lock_guard lock(mutex_);
            pending = !queue_.empty();
        }
        if (pending) continue;
        double next = nextDueTime();
        auto c = clock();
        if (c->isManual()) {
            if (next <= t) continue;
            if (waitForBackground(mutex_, wake_, queue_, realBudget)) continue;
            // Tested only after due timers and background work have had their chance, so results
            // due by the end land before returning.
            if (t >= end) return;
            static_cast<ManualClock&>(*c).set(std::min(next, end));
        } else {
            if (t >= end) return;
            double wait = std::min(next, end) - t;
            if (wait > 0) runOnce(wait);
        }
    }
}

// Clears an earlier stop(), so only one made after this point ends the loop, once the current turn
// is over.
void RunLoop::run() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = false;
    }
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
        }
        bool hasInputs;
        {
            std::lock_guard lock(mutex_);
            hasInputs = !inputs_.empty();
        }
        // Input sources are polled, so wait briefly when there are any.
        runOnce(hasInputs ? 0.005 : 1.0);
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    // Ends a sleeping turn at once instead of after its full wait.
    wakeUp();
}

}  // namespace core
