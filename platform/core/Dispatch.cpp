/*
 * Runs blocks on the main run loop or on a fixed pool of detached threads. The global queue hands
 * each block straight to the pool; a serial queue keeps its own list and has one pool task at a
 * time drain it. Both count their blocks in backgroundWork(), raised before queueing and lowered
 * after the run, which is what drainGlobalQueues() waits on. Semaphores, groups and apply() build
 * on these queues, each with its own mutex and condition variable.
 */
#include "platform/core/Dispatch.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"

namespace core {

namespace detail {
// Blocks queued or running on the global and serial queues; blocks of the main queue are not
// counted.
std::atomic<long>& backgroundWork() {
    static std::atomic<long> n{0};
    return n;
}
}  // namespace detail

namespace {

// Never destroyed: pool threads may still finish work while the process exits.
std::mutex& idleMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::condition_variable& idleCv() {
    static auto* cv = new std::condition_variable;
    return *cv;
}

void workDone() {
    // fetch_sub returns the old value, so 1 means this was the last block.
    if (detail::backgroundWork().fetch_sub(1) == 1) {
        // Without the lock the notice could fall between a waiter's test of the count and its
        // sleep, and be missed.
        std::lock_guard lock(idleMutex());
        idleCv().notify_all();
    }
    RunLoop::main().wakeUp();
}

// The fixed pool behind every background queue. Its threads live until the process ends.
class ThreadPool {
public:
    static ThreadPool& shared() {
        static ThreadPool* pool = new ThreadPool();  // never destroyed: threads outlive statics
        return *pool;
    }
    void submit(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        cv_.notify_one();
    }

private:
    ThreadPool() {
        // hardware_concurrency() may return 0 when it does not know; the pool then has 4 threads.
        unsigned n = std::max(4u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i) std::thread([this] { loop(); }).detach();
    }
    void loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Runs with the mutex released, so other threads can take and submit tasks meanwhile.
            task();
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
};

class MainQueue : public Queue {
public:
    void async(std::function<void()> block) override { RunLoop::main().enqueue(std::move(block)); }
    void sync(std::function<void()> block) override {
        // Waiting here would deadlock, as the block needs the very loop that waits. It runs at
        // once instead, ahead of blocks already queued.
        if (RunLoop::main().isMainThread()) {
            block();
            return;
        }
        Queue::sync(std::move(block));
    }
    std::string label() const override { return "main"; }
};

class GlobalQueue : public Queue {
public:
    void async(std::function<void()> block) override {
        detail::backgroundWork().fetch_add(1);
        ThreadPool::shared().submit([b = std::move(block)] {
            b();
            workDone();
        });
    }
    std::string label() const override { return "global"; }
};

class SerialQueue : public Queue, public std::enable_shared_from_this<SerialQueue> {
public:
    explicit SerialQueue(std::string label) : label_(std::move(label)) {}
    void async(std::function<void()> block) override {
        detail::backgroundWork().fetch_add(1);
        bool start = false;
        {
            std::lock_guard lock(mutex_);
            blocks_.push_back(std::move(block));
            // Only the block that finds the queue idle starts a drain, so two never run side by
            // side and the blocks keep their order.
            if (!running_) {
                running_ = true;
                start = true;
            }
        }
        // The task holds a reference, so the queue lives until it is drained even if its owner
        // lets go. This needs the queue to be owned by a shared_ptr, as makeSerialQueue() does.
        if (start) ThreadPool::shared().submit([self = shared_from_this()] { self->drain(); });
    }
    std::string label() const override { return label_; }

private:
    void drain() {
        for (;;) {
            std::function<void()> b;
            {
                std::lock_guard lock(mutex_);
                // The test and the reset share async()'s lock: a new block is either seen here or
                // finds running_ false and starts another drain.
                if (blocks_.empty()) {
                    running_ = false;
                    return;
                }
                b = std::move(blocks_.front());
                blocks_.pop_front();
            }
            b();
            workDone();
        }
    }
    std::string label_;
    std::mutex mutex_;
    std::deque<std::function<void()>> blocks_;
    bool running_ = false;
};

}  // namespace

void Queue::sync(std::function<void()> block) {
    Semaphore done;
    // Capturing by reference works because this frame stays until the signal.
    async([&] {
        block();
        done.signal();
    });
    done.wait();
}

QueueRef mainQueue() {
    static auto* q = new QueueRef(std::make_shared<MainQueue>());  // outlives static destruction
    return *q;
}

QueueRef globalQueue(int) {
    static auto* q = new QueueRef(std::make_shared<GlobalQueue>());
    return *q;
}

QueueRef makeSerialQueue(const std::string& label) { return std::make_shared<SerialQueue>(label); }

void after(double delay, const QueueRef& queue, std::function<void()> block) {
    if (!queue) return;
    RunLoop::main().scheduleTimer(delay, false, [queue, b = std::move(block)](Timer&) mutable {
        // The timer already fires on the main loop, so a main queue block runs directly. A null
        // queue drops the block.
        if (queue == mainQueue())
            b();
        else
            queue->async(std::move(b));
    });
}

void once(OnceFlag& flag, const std::function<void()>& block) { std::call_once(flag.flag, block); }

void apply(size_t iterations, const std::function<void(size_t)>& block) {
    if (iterations == 0) return;
    if (iterations == 1) {
        block(0);
        return;
    }
    // The iterations are taken one at a time by whoever is free; helpers that start after
    // the last was taken leave at once. The caller waits only for iterations under way.
    struct Shared {
        std::atomic<size_t> next{0};
        std::mutex mutex;
        std::condition_variable cv;
        size_t done = 0;
    };
    auto shared = std::make_shared<Shared>();
    // The block is held by reference, but a late helper never touches it: its index is already
    // past the end, and the counter lives in the shared state it co-owns.
    auto run = [shared, iterations, &block] {
        for (size_t i; (i = shared->next.fetch_add(1)) < iterations;) {
            block(i);
            std::lock_guard lock(shared->mutex);
            if (++shared->done == iterations) shared->cv.notify_all();
        }
    };
    // The caller is one worker itself, hence iterations - 1: 3 iterations ask for 2 helpers, and
    // 100 on 8 hardware threads ask for 8.
    const size_t helpers = std::min<size_t>(iterations - 1, std::max(4u, std::thread::hardware_concurrency()));
    for (size_t h = 0; h < helpers; ++h) globalQueue()->async(run);
    run();
    std::unique_lock lock(shared->mutex);
    shared->cv.wait(lock, [&] { return shared->done == iterations; });
}

void Semaphore::signal() {
    // Notified under the lock: the waiter may destroy the semaphore as soon as it wakes.
    std::lock_guard lock(mutex_);
    ++value_;
    cv_.notify_one();
}

void Semaphore::wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return value_ > 0; });
    --value_;
}

bool Semaphore::waitFor(double seconds) {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wake-ups; on a time-out the value is left as it was.
    if (!cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return value_ > 0; })) return false;
    --value_;
    return true;
}

void Group::enter() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void Group::leave() {
    std::vector<std::pair<QueueRef, std::function<void()>>> ready;
    {
        std::lock_guard lock(mutex_);
        if (count_ <= 0) {
            logTagged("DISPATCH", "group left more often than entered");
            return;
        }
        if (--count_ == 0) ready.swap(notify_);
        // Under the lock: a waiter may destroy the group as soon as it sees zero.
        cv_.notify_all();
    }
    // Queued after the lock is released and from a local list, so the group itself is no longer
    // needed here.
    for (auto& [q, b] : ready) q->async(std::move(b));
}

void Group::async(const QueueRef& queue, std::function<void()> block) {
    // Entered before queueing, so a wait that follows at once already counts the block. The block
    // keeps a plain pointer, so the group must outlive it.
    enter();
    queue->async([this, b = std::move(block)] {
        b();
        leave();
    });
}

void Group::notify(const QueueRef& queue, std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        // With nothing under way no leave() would come to send the block, so it is queued straight
        // away below.
        if (count_ > 0) {
            notify_.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

bool Group::waitFor(double seconds) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return count_ == 0; });
}

// Not to be called from a background block: that block is counted itself, so the count could never
// reach zero.
void drainGlobalQueues() {
    std::unique_lock lock(idleMutex());
    idleCv().wait(lock, [] { return detail::backgroundWork().load() <= 0; });
}

}  // namespace core
