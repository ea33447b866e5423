#pragma once
// Dispatch queues: the main queue (blocks run in the main run loop), global concurrent queues
// on one fixed thread pool, serial queues, delayed dispatch, once, semaphores and groups.
// Work done off the main thread returns to it through mainQueue() before it touches a view,
// the engine or a document.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace core {

class Queue {
public:
    virtual ~Queue() = default;
    virtual void async(std::function<void()> block) = 0;
    // Runs the block and waits for it (never call on the queue itself, or the main queue from the main thread).
    virtual void sync(std::function<void()> block);
    virtual std::string label() const = 0;
};
using QueueRef = std::shared_ptr<Queue>;

QueueRef mainQueue();
// The concurrent queue of the shared pool (priority is accepted but all share one pool).
QueueRef globalQueue(int priority = 0);
QueueRef makeSerialQueue(const std::string& label);

// Runs the block on the queue after delay seconds of the main run loop's clock.
void after(double delay, const QueueRef& queue, std::function<void()> block);

// Runs the block once per flag, whatever the thread.
struct OnceFlag {
    std::once_flag flag;
};
void once(OnceFlag& flag, const std::function<void()>& block);

class Semaphore {
public:
    explicit Semaphore(long value = 0) : value_(value) {}
    void signal();
    void wait();
    // Waits at most seconds of real time; false on time-out.
    bool waitFor(double seconds);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long value_;
};

// dispatch_group: enter/leave pairs, a notify block when the count falls to zero, and wait.
class Group {
public:
    void enter();
    void leave();
    void async(const QueueRef& queue, std::function<void()> block);
    void notify(const QueueRef& queue, std::function<void()> block);
    bool waitFor(double seconds);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long count_ = 0;
    std::vector<std::pair<QueueRef, std::function<void()>>> notify_;
};

// dispatch_apply: block(0) ... block(iterations - 1), side by side on the global pool and on
// the calling thread, returning once all have run. The caller takes iterations itself, so it
// finishes even when every pool thread is busy (or is itself a pool thread). The block must
// not throw.
void apply(size_t iterations, const std::function<void(size_t)>& block);

// Waits until every block queued so far on the global pool has run (tests, shutdown).
void drainGlobalQueues();

}  // namespace core
