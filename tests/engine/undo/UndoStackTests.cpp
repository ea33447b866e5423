// The undo stack's notice stream is a contract with the host's layer mirror: these tests
// compare the whole stream as text. Group names carry a pointer, so they are written as
// "group#G1", "group#G2" ... in the order the groups are first announced.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/undo_names.h"
#include "engine/undo_stack.h"

namespace {

// Notices and callback logs share this one list, so a comparison also checks their order relative
// to each other.
std::vector<std::string> gNotices;
// From a group's real name to its stable label; cleared for each test, so that numbering restarts
// at G1.
std::map<std::string, std::string> gGroupLabels;

// Names without the group prefix pass through unchanged. A group name seen for the first time gets
// the map's size plus one: the first finds an empty map and becomes G1, the second G2.
std::string label(const char* name) {
    std::string n = name;
    if (n.rfind("group#", 0) != 0) return n;
    auto it = gGroupLabels.find(n);
    if (it == gGroupLabels.end()) {
        it = gGroupLabels.emplace(n, "group#G" + std::to_string(gGroupLabels.size() + 1)).first;
    }
    return it->second;
}

void recordNotice(const HostCallbackInfo& callback, const char* name) {
    std::string kind = callback.name;
    const std::string prefix = "onUndoStack";
    // Cuts the fixed prefix and suffix off by length. For onUndoStackUnstackEvent that is 23 - 11
    // - 5 = 7 characters, which leaves Unstack.
    kind = kind.substr(prefix.size(), kind.size() - prefix.size() - std::string("Event").size());
    gNotices.push_back(kind + " " + label(name));
}

// Returns the notices since the last call and empties the list, so each expectation covers only
// the steps just before it. A call whose result is ignored throws away the notices of the set-up.
std::string stream() {
    std::string text;
    for (const auto& n : gNotices) text += n + "\n";
    gNotices.clear();
    return text;
}

// Callbacks that log what they were given into the same stream.
void* stackingData(UndoContext* c) {
    // The data! mark would show up in the compared text if the context already had data while the
    // event is being stacked.
    gNotices.push_back("do " + label(c->name) + (c->data ? " data!" : ""));
    // The name's length serves as a recognisable non-null pointer value, 9 for layer#3#1; the
    // logging callbacks do not look at it.
    return reinterpret_cast<void*>(uintptr_t(std::strlen(c->name)));
}
void logUndo(UndoContext* c) { gNotices.push_back("undo-cb " + label(c->name)); }
void logRedo(UndoContext* c) { gNotices.push_back("redo-cb " + label(c->name)); }
void logDestroy(UndoContext* c) { gNotices.push_back("destroy-cb " + label(c->name)); }

void push(UndoStack* s, const char* name) { undoStackPush(s, name, nullptr, nullptr, nullptr, nullptr); }

class UndoStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        gNotices.clear();
        gGroupLabels.clear();
        undoStackNotifierReplaceForTest(recordNotice);
    }
    void TearDown() override {
        // Freeing the stack announces the events still on it, so it must happen while the recorder
        // is installed.
        undoStackFree(stack);
        undoStackNotifierReplaceForTest(nullptr);
    }
    // A depth of -1 sets no limit. googletest builds a new fixture object for each test, so no
    // events carry over.
    UndoStack* stack = undoStackNew(-1);
};

// After three undos only "a" is left to undo, and "d", "c", "b" were undone in that order. The
// push drops them in the same order before its own Stack notice.
TEST_F(UndoStackTest, PushDiscardsRedoListInUndoneOrderThenAnnounces) {
    for (const char* n : {"a", "b", "c", "d"}) push(stack, n);
    undoStackUndo(stack);
    undoStackUndo(stack);
    undoStackUndo(stack);
    stream();
    push(stack, "e");
    EXPECT_EQ(stream(), "Unstack d\nUnstack c\nUnstack b\nStack e\n");
    EXPECT_FALSE(undoStackCanRedo(stack));
    undoStackUndo(stack);
    undoStackUndo(stack);
    undoStackUndo(stack);  // nothing left: no notice
    EXPECT_EQ(stream(), "Undo e\nUndo a\n");
}

// At depth 2 the third push first drops e0, then announces e2, which leaves e1 and e2 to undo.
TEST_F(UndoStackTest, DepthLimitDropsOldestBeforeAnnouncingNew) {
    struct Case {
        int depth;
        int pushes;
        std::string expected;
        int remaining;
    };
    const Case cases[] = {
        {2, 3, "Stack e0\nStack e1\nUnstack e0\nStack e2\n", 2},
        {1, 2, "Stack e0\nUnstack e0\nStack e1\n", 1},
        // A depth of 0 never removes from an empty list; each push replaces the last event.
        {0, 2, "Stack e0\nUnstack e0\nStack e1\n", 1},
        {-1, 3, "Stack e0\nStack e1\nStack e2\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        UndoStack* s = undoStackNew(c.depth);
        for (int i = 0; i < c.pushes; ++i) push(s, ("e" + std::to_string(i)).c_str());
        EXPECT_EQ(stream(), c.expected);
        // Counts the steps by undoing them, which checks that the limit removed the events
        // themselves and did not just send notices.
        int undone = 0;
        while (undoStackCanUndo(s)) {
            undoStackUndo(s);
            ++undone;
        }
        EXPECT_EQ(undone, c.remaining);
        undoStackFree(s);
        // Throws away the notices of the undos and of the free, which would otherwise open the
        // next case's stream.
        stream();
    }
}

// Each callback's line comes before the matching notice, so a listener hears of a change after the
// callback has made it.
TEST_F(UndoStackTest, CallbacksGetTheirDataAndRunBeforeTheirNotice) {
    undoStackPush(stack, "layer#3#1", stackingData, logUndo, logRedo, logDestroy);
    undoStackUndo(stack);
    undoStackRedo(stack);
    undoStackClear(stack);
    EXPECT_EQ(stream(),
              "do layer#3#1\nStack layer#3#1\n"
              "undo-cb layer#3#1\nUndo layer#3#1\n"
              "redo-cb layer#3#1\nRedo layer#3#1\n"
              "destroy-cb layer#3#1\nUnstack layer#3#1\n");
}

TEST_F(UndoStackTest, StackingResultIsTheDataEveryCallbackSees) {
    // Static, because the callbacks are plain function pointers and their lambdas cannot capture a
    // local. The slots are undo, redo and destroy.
    static void* seen[3];
    undoStackPush(
        stack, "abcdef", [](UndoContext*) -> void* { return reinterpret_cast<void*>(uintptr_t(42)); },
        [](UndoContext* c) { seen[0] = *c->data; }, [](UndoContext* c) { seen[1] = *c->data; },
        [](UndoContext* c) { seen[2] = *c->data; });
    undoStackUndo(stack);
    undoStackRedo(stack);
    undoStackClear(stack);
    for (void* s : seen) EXPECT_EQ(s, reinterpret_cast<void*>(uintptr_t(42)));
}

// A group is announced when it ends, after its events. Undo runs the events backwards and redo
// runs them forwards, and both name the group last.
TEST_F(UndoStackTest, GroupPushedUndoneAndRedone) {
    undoStackBeginGroup(stack);
    push(stack, "a");
    push(stack, "b");
    undoStackEndGroup(stack);
    EXPECT_EQ(stream(), "Stack a\nStack b\nStack group#G1\n");
    undoStackUndo(stack);
    EXPECT_EQ(stream(), "Undo b\nUndo a\nUndo group#G1\n");
    // Both events went in one step, so the closed group counts as a single undo.
    EXPECT_FALSE(undoStackCanUndo(stack));
    undoStackRedo(stack);
    EXPECT_EQ(stream(), "Redo a\nRedo b\nRedo group#G1\n");
    EXPECT_TRUE(undoStackCanUndo(stack));
    EXPECT_FALSE(undoStackCanRedo(stack));
}

// A group without events still takes up an undo step of its own.
TEST_F(UndoStackTest, EmptyGroupIsPushedAndUndoneAlone) {
    undoStackBeginGroup(stack);
    undoStackEndGroup(stack);
    undoStackUndo(stack);
    undoStackRedo(stack);
    EXPECT_EQ(stream(), "Stack group#G1\nUndo group#G1\nRedo group#G1\n");
    undoStackEndGroup(stack);  // no group open: nothing
    EXPECT_EQ(stream(), "");
}

// While a group is open, undo and redo see only that group's events. "outer" comes within reach
// again once the group is closed and has itself been undone.
TEST_F(UndoStackTest, OpenGroupConfinesUndoAndRedo) {
    push(stack, "outer");
    undoStackBeginGroup(stack);
    EXPECT_FALSE(undoStackCanUndo(stack));
    undoStackUndo(stack);  // the group is empty: the outer event stays
    push(stack, "inner");
    undoStackUndo(stack);
    EXPECT_TRUE(undoStackCanRedo(stack));
    undoStackRedo(stack);
    EXPECT_EQ(stream(), "Stack outer\nStack inner\nUndo inner\nRedo inner\n");
    undoStackEndGroup(stack);
    EXPECT_EQ(stream(), "Stack group#G1\n");
    undoStackUndo(stack);
    undoStackUndo(stack);
    EXPECT_EQ(stream(), "Undo inner\nUndo group#G1\nUndo outer\n");
}

// Labels follow the order of the announcements, so the inner group, which closes first, is G1 and
// the outer one G2. Undoing the outer group undoes the inner one in its place between "c" and "a".
TEST_F(UndoStackTest, NestedGroupsCloseInnermostFirst) {
    undoStackBeginGroup(stack);
    push(stack, "a");
    undoStackBeginGroup(stack);
    push(stack, "b");
    undoStackEndGroup(stack);  // closes the inner group into the outer one
    push(stack, "c");
    undoStackEndGroup(stack);
    EXPECT_EQ(stream(), "Stack a\nStack b\nStack group#G1\nStack c\nStack group#G2\n");
    undoStackUndo(stack);
    EXPECT_EQ(stream(), "Undo c\nUndo b\nUndo group#G1\nUndo a\nUndo group#G2\n");
    undoStackRedo(stack);
    EXPECT_EQ(stream(), "Redo a\nRedo b\nRedo group#G1\nRedo c\nRedo group#G2\n");
}

// A group inside a group inside a group (a host's group around the engine's own): each end
// closes the innermost open one.
TEST_F(UndoStackTest, ThreeLevelsOfGroupsCloseInnermostFirst) {
    undoStackBeginGroup(stack);
    push(stack, "a");
    undoStackBeginGroup(stack);
    push(stack, "b");
    undoStackBeginGroup(stack);
    push(stack, "c");
    undoStackEndGroup(stack);
    push(stack, "d");
    undoStackEndGroup(stack);
    push(stack, "e");
    undoStackEndGroup(stack);
    EXPECT_EQ(stream(),
              "Stack a\nStack b\nStack c\nStack group#G1\nStack d\nStack group#G2\nStack e\nStack group#G3\n");
    // Three ends for three begins leave no group open; one end too few would leave later pushes
    // inside a group.
    EXPECT_EQ(stack->openGroup, nullptr);
    undoStackUndo(stack);
    EXPECT_EQ(stream(),
              "Undo e\nUndo d\nUndo c\nUndo group#G1\nUndo b\nUndo group#G2\nUndo a\nUndo group#G3\n");
    EXPECT_FALSE(undoStackCanUndo(stack));
}

TEST_F(UndoStackTest, ClearAnnouncesInnerEventsBeforeTheirGroups) {
    undoStackBeginGroup(stack);
    push(stack, "a");
    undoStackBeginGroup(stack);
    push(stack, "b");
    undoStackEndGroup(stack);
    undoStackEndGroup(stack);
    push(stack, "r");
    undoStackUndo(stack);  // "r" is on the redo list
    undoStackBeginGroup(stack);
    push(stack, "c");
    undoStackBeginGroup(stack);
    push(stack, "d");
    stream();
    // Pushes inside the open group leave the stack's redo list alone. Open groups are freed
    // first, innermost first; then the undo list, then the redo list.
    undoStackClear(stack);
    // "d" and "c" come from the two open groups, which get no Unstack of their own since no Stack
    // ever announced them. The closed groups follow their contents, G1 inside G2, and "r" comes
    // last from the redo list.
    EXPECT_EQ(stream(),
              "Unstack d\nUnstack c\nUnstack a\nUnstack b\nUnstack group#G1\nUnstack group#G2\nUnstack r\n");
    EXPECT_FALSE(undoStackCanUndo(stack));
    EXPECT_FALSE(undoStackCanRedo(stack));
    push(stack, "after");  // the cleared stack has no open group
    undoStackUndo(stack);
    EXPECT_EQ(stream(), "Stack after\nUndo after\n");
}

// Undo holds "a", "b" from the oldest on; redo holds "d", "c" in the order they were undone. Clear
// walks each list from its front.
TEST_F(UndoStackTest, ClearDestroysUndoThenRedoInListOrder) {
    for (const char* n : {"a", "b", "c", "d"}) push(stack, n);
    undoStackUndo(stack);
    undoStackUndo(stack);
    stream();
    undoStackClear(stack);
    EXPECT_EQ(stream(), "Unstack a\nUnstack b\nUnstack d\nUnstack c\n");
}

TEST_F(UndoStackTest, ManyEventsStayUndoable) {
    for (int i = 0; i < 256; ++i) push(stack, "e");
    EXPECT_TRUE(undoStackCanUndo(stack));
    int undone = 0;
    while (undoStackCanUndo(stack)) {
        undoStackUndo(stack);
        ++undone;
    }
    EXPECT_EQ(undone, 256);
}

TEST_F(UndoStackTest, FreeAnnouncesEveryEvent) {
    push(stack, "a");
    undoStackBeginGroup(stack);
    push(stack, "b");
    undoStackFree(stack);
    // TearDown frees the stack again, so the pointer must not still refer to the one freed here.
    stack = nullptr;
    EXPECT_EQ(stream(), "Stack a\nStack b\nUnstack b\nUnstack a\n");
}

// Opacities are written as the decimal value of the float's bits, which keeps them exact: 1.0f is
// 0x3F800000, or 1065353216, and 0.5f is 0x3F000000, or 1056964608. Layer indices print unsigned,
// so -2 becomes 4294967294, while addLayer keeps the sign of its -1.
TEST(UndoNames, WrittenAsTheMirrorParsesThem) {
    struct Case {
        std::string written, expected;
    };
    const Case cases[] = {
        {undoNameLayer(3, 1), "layer#3#1"},
        {undoNameLayer(uint32_t(-2), 1), "layer#4294967294#1"},
        {undoNameLayer(kUndoAlphaLayerIndex, 0), "layer#4294967295#0"},
        {undoNamePaper(), "paper"},
        {undoNameAddLayer(2048, -1), "addLayer#2048#-1"},
        {undoNameDeleteLayer(2), "deleteLayer#2"},
        {undoNameDuplicateLayer(0), "duplicateLayer#0"},
        {undoNameMergeLayer(1, 3), "mergeLayer#1#3"},
        {undoNameMove(4, 0), "move#4#0"},
        {undoNameHideLayer(1, 0, 1), "hideLayer#1#0#1"},
        {undoNameSetLayerCompositingMode(2, 0, 2), "setLayerCompositingMode#2#0#2"},
        {undoNameSetLayerOpacity(1, 1.0f, 0.5f), "setLayerOpacity#1#1065353216#1056964608"},
        {undoNameSetLayerOpacity(1, 0.0f, 1.0f), "setLayerOpacity#1#0#1065353216"},
        {undoNameFlipLayerH(5), "flipLayerH#5"},
        {undoNameFlipLayerV(5), "flipLayerV#5"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.written, c.expected);
}

// Parsing stops at the first field it cannot read and returns how many it stored. In layer#7x#1
// the 7 counts, but the x ends the parse, so the 1 after it is not read.
TEST(UndoNames, ParsingReadsNumbersAndKeepsDefaults) {
    struct Case {
        const char* name;
        const char* prefix;
        int read;
        uint32_t a, b, c;
    };
    const uint32_t d = kUndoUnparsedIndex;
    const Case cases[] = {
        {"layer#3#1", "layer#", 2, 3, 1, d},
        {"layer#4294967294#0", "layer#", 2, 4294967294u, 0, d},
        {"layer#", "layer#", 0, d, d, d},
        {"layer#12", "layer#", 1, 12, d, d},
        {"layer#4294967296#1", "layer#", 0, d, d, d},  // does not fit 32 bits
        {"layer#-1#1", "layer#", 0, d, d, d},
        {"layer#7x#1", "layer#", 1, 7, d, d},
        {"hideLayer#1#0#1", "hideLayer#", 3, 1, 0, 1},
        {"move#1#2", "layer#", 0, d, d, d},
        {"setLayerOpacity#1#1065353216#1056964608", "setLayerOpacity#", 3, 1, 1065353216u, 1056964608u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with the default beforehand, so a slot that should stay untouched shows any stray
        // write.
        uint32_t v[3] = {d, d, d};
        EXPECT_EQ(undoNameParse(c.name, c.prefix, v, 3), c.read);
        EXPECT_EQ(v[0], c.a);
        EXPECT_EQ(v[1], c.b);
        EXPECT_EQ(v[2], c.c);
    }
    // The signed parser accepts the minus sign that the unsigned one refuses in layer#-1#1.
    int32_t s[2] = {0, 0};
    EXPECT_EQ(undoNameParseSigned("addLayer#-5#2048", "addLayer#", s, 2), 2);
    EXPECT_EQ(s[0], -5);
    EXPECT_EQ(s[1], 2048);
    EXPECT_EQ(undoOpacityFromBits(1056964608u), 0.5f);
}

// ---- WorkerThread -------------------------------------------------------------------------

struct Counting {
    // Atomic because the worker's thread counts while the test's thread may be reading.
    std::atomic<int> starts{0}, loops{0}, ends{0};
    int stopAfter = 3;
    // Lets the loop callback, which receives only this record, ask its own worker to stop; it is
    // set before the thread starts.
    WorkerThread* worker = nullptr;
};

TEST(WorkerThread, RunsStartLoopEndAndStopsItself) {
    Counting c;
    c.worker = workerThreadNew([](void* u) { static_cast<Counting*>(u)->starts++; },
                               [](void* u) {
                                   auto* c = static_cast<Counting*>(u);
                                   // The third pass brings loops to 3 and asks for the stop. It is
                                   // only a request, since a thread cannot join itself.
                                   if (++c->loops >= c->stopAfter) workerThreadRequestStop(c->worker);
                               },
                               [](void* u) { static_cast<Counting*>(u)->ends++; }, &c);
    EXPECT_FALSE(workerThreadIsRunning(c.worker));
    ASSERT_TRUE(workerThreadStart(c.worker));
    workerThreadStop(c.worker);  // joins; the loop may have been cut short by this stop
    EXPECT_EQ(c.starts.load(), 1);
    EXPECT_EQ(c.ends.load(), 1);
    EXPECT_LE(c.loops.load(), 3);
    EXPECT_FALSE(workerThreadIsRunning(c.worker));

    // The worker has been joined, so nothing else touches the counter. Without the reset, passes
    // from the first run would count towards the limit of 3.
    c.loops = 0;
    ASSERT_TRUE(workerThreadStart(c.worker));  // a record can be started again
    // Waits for the worker to end by itself. Unlike in the first run, no outside stop can cut the
    // loop short, so exactly 3 passes are expected.
    while (workerThreadIsRunning(c.worker)) {
    }
    workerThreadStop(c.worker);
    EXPECT_EQ(c.loops.load(), 3);
    // Starts and ends were not reset, so 2 means one of each per run.
    EXPECT_EQ(c.starts.load(), 2);
    EXPECT_EQ(c.ends.load(), 2);
    workerThreadFree(c.worker);
}

// With no callbacks at all, the worker must still start, and the stop must return instead of
// waiting for a loop that is not there.
TEST(WorkerThread, WithoutLoopStopsAtOnce) {
    WorkerThread* w = workerThreadNew(nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(workerThreadStart(w));
    workerThreadStop(w);
    EXPECT_FALSE(workerThreadIsRunning(w));
    workerThreadFree(w);
}

}  // namespace
