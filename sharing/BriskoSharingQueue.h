#pragma once
// Uploads one after another: the share dispatcher wraps each upload in a queue item and
// hands it to the queue, which starts the head item and, when the item reports its end
// (success or failure), removes it and starts the next.
//
// The next item is started from a block posted to the main queue, never from inside the
// finished item's completion: a service that completes synchronously would otherwise
// recurse one level per item. Hung services cannot block the queue for ever: every request
// the sharers send is bounded by the HTTP client's time-outs.
//
// Main thread only.

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Object.h"
#include "platform/gfx/Image.h"
#include "sharing/SharingContext.h"

class BriskoSharingQueueItem : public core::Object {
    OSTREL_CLASS(BriskoSharingQueueItem, core::Object)
public:
    // Starts the work; the base item ends at once.
    virtual void execute() { warnQueueItemCompletion(); }
    void warnQueueItemCompletion();
    void setQueueItemCompletion(std::function<void()> c) { queueItemCompletion_ = std::move(c); }
    const std::function<void()>& queueItemCompletion() const { return queueItemCompletion_; }

private:
    std::function<void()> queueItemCompletion_;
};
using BriskoSharingQueueItemRef = std::shared_ptr<BriskoSharingQueueItem>;

class BriskoSharingQueue : public core::Object {
    OSTREL_CLASS(BriskoSharingQueue, core::Object)
public:
    void enqueueItem(const BriskoSharingQueueItemRef& item);
    void startNextItem();
    void removeFirstItem();
    const std::deque<BriskoSharingQueueItemRef>& queue() const { return queue_; }

private:
    std::deque<BriskoSharingQueueItemRef> queue_;
};
using BriskoSharingQueueRef = std::shared_ptr<BriskoSharingQueue>;
