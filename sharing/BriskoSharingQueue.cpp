/*
 * Runs items one at a time: the head stays in the deque while it works, and its completion posts
 * the removal and the next start to the main queue.
 */
#include "sharing/BriskoSharingQueue.h"

#include "platform/core/Dispatch.h"

void BriskoSharingQueueItem::warnQueueItemCompletion()
{
    if (queueItemCompletion_) {
        // Call a copy: the queue's block clears queueItemCompletion_ and would otherwise destroy
        // itself while running.
        auto completion = queueItemCompletion_;
        completion();
    }
}

void BriskoSharingQueue::enqueueItem(const BriskoSharingQueueItemRef& item)
{
    size_t before = queue_.size();
    queue_.push_back(item);
    // The block keeps the queue alive until it has run; it runs once per item.
    auto self = std::static_pointer_cast<BriskoSharingQueue>(shared_from_this());
    // Weak, because the item owns this block and a strong capture would form a cycle.
    std::weak_ptr<BriskoSharingQueueItem> weakItem = item;
    item->setQueueItemCompletion([self, weakItem] {
        auto it = weakItem.lock();
        if (!it || self->queue_.empty() || self->queue_.front() != it)
            return;  // not the running item, or reported twice
        it->setQueueItemCompletion(nullptr);
        core::mainQueue()->async([self] {
            self->removeFirstItem();
            self->startNextItem();
        });
    });
    // Empty before the push means no item was running.
    if (before == 0)
        startNextItem();
}

void BriskoSharingQueue::startNextItem()
{
    if (!queue_.empty()) {
        auto head = queue_.front();
        head->execute();
    }
}

void BriskoSharingQueue::removeFirstItem()
{
    if (!queue_.empty())
        queue_.pop_front();
}
