#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "sharing/BriskoSharingQueue.h"
#include "tests/services/LoopbackServer.h"

using testing_support::waitOnMain;

namespace {

// An item whose service is a script: it records when it starts and ends either at once
// (synchronously, inside execute) or when the test says so.
struct Log {
    std::vector<std::string> events;
    int depth = 0, maxDepth = 0;
};

class ScriptedItem : public BriskoSharingQueueItem {
    OSTREL_CLASS(ScriptedItem, BriskoSharingQueueItem)
public:
    ScriptedItem(std::string name, Log* log, bool synchronous, bool fails = false)
        : name_(std::move(name)), log_(log), synchronous_(synchronous), fails_(fails)
    {
    }
    void execute() override
    {
        log_->depth++;
        log_->maxDepth = std::max(log_->maxDepth, log_->depth);
        log_->events.push_back("start " + name_);
        if (synchronous_)
            finish();
        log_->depth--;
    }
    void finish()
    {
        log_->events.push_back(std::string(fails_ ? "fail " : "done ") + name_);  // the item's own completion
        warnQueueItemCompletion();
    }

private:
    std::string name_;
    Log* log_;
    bool synchronous_, fails_;
};

void drainMain()
{
    for (int i = 0; i < 5; ++i)
        core::RunLoop::main().runOnce(0);
}

}  // namespace

TEST(SharingQueue, RunsItemsOneAtATimeInOrderAndGoesOnAfterAFailure)
{
    Log log;
    auto queue = core::make<BriskoSharingQueue>();
    auto a = core::make<ScriptedItem>("a", &log, false, true);
    auto b = core::make<ScriptedItem>("b", &log, false);
    auto c = core::make<ScriptedItem>("c", &log, false);
    queue->enqueueItem(a);
    EXPECT_EQ(log.events, std::vector<std::string>{"start a"});  // an empty queue starts at once
    queue->enqueueItem(b);
    queue->enqueueItem(c);
    drainMain();
    EXPECT_EQ(log.events, std::vector<std::string>{"start a"});  // a busy queue does not
    a->finish();
    EXPECT_EQ(queue->queue().size(), 3u);  // removed only after its completion ran, on a later turn
    drainMain();
    b->finish();
    drainMain();
    a->finish();  // a late second report of an ended item changes nothing
    drainMain();
    c->finish();
    drainMain();
    EXPECT_EQ(log.events, (std::vector<std::string>{"start a", "fail a", "start b", "done b", "start c", "fail a",
                                                    "done c"}));
    EXPECT_TRUE(queue->queue().empty());
}

TEST(SharingQueue, SynchronousCompletionsDoNotRecurse)
{
    Log log;
    auto queue = core::make<BriskoSharingQueue>();
    for (int i = 0; i < 1000; ++i)
        queue->enqueueItem(core::make<ScriptedItem>(std::to_string(i), &log, true));
    // A base item ends as soon as it starts.
    queue->enqueueItem(core::make<BriskoSharingQueueItem>());
    ASSERT_TRUE(waitOnMain([&] { return queue->queue().empty(); }, 10));
    EXPECT_EQ(log.events.size(), 2000u);
    EXPECT_EQ(log.maxDepth, 1);  // each item started from the run loop, not from the previous one
    EXPECT_EQ(log.events[0], "start 0");
    EXPECT_EQ(log.events[1998], "start 999");
}
