// The undo stack with nestable groups, and the worker thread record.

#include "engine/undo_stack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<UndoNotifier> gTestNotifier{nullptr};

// Frees only the name and the record. The data word belongs to the destroy callback, which must
// have run before.
void freeEvent(UndoEvent* event) {
    stringFree(event->name);
    delete event;
}

// Destroy callback, unstack notice, then the record itself.
void destroyEvent(UndoStack* holder, UndoEvent* event) {
    // Runs while the name is still valid, as callbacks may parse it. The event has already left
    // its list by now, so a callback that looks at the history no longer finds it.
    if (event->destroy) {
        UndoContext context{holder, event->name, &event->data};
        event->destroy(&context);
    }
    notifyUndoListener(hostcb::onUndoStackUnstackEvent, event->name);
    freeEvent(event);
}

// Destroys every event of the list in list order and empties it.
void destroyAll(UndoStack* holder, EngineList* list) {
    // Takes each event off the list before destroying it and reads the count anew each time, so no
    // pointer to a freed event stays in the list while callbacks run.
    while (listCount(list) > 0) {
        auto* event = static_cast<UndoEvent*>(listFirst(list));
        listRemoveAt(list, 0);
        destroyEvent(holder, event);
    }
}

// ---- Group events -------------------------------------------------------------------------

void* groupEventParse(UndoContext* context) {
    // Stacking callback of a closed group: reads the group's address back from the name, and the
    // push stores it as the event's data. From then on the event owns the group.
    void* pointer = nullptr;
    if (!context->name || std::sscanf(context->name, "group#%p", &pointer) != 1) return nullptr;
    return pointer;
}

// Undoes the group's events newest first until none is left. They collect on the group's own redo
// list, from which groupEventRedo replays them in their original order.
void groupEventUndo(UndoContext* context) {
    auto* group = static_cast<UndoStack*>(*context->data);
    if (!group) return;
    while (undoStackCanUndo(group)) undoStackUndo(group);
}

void groupEventRedo(UndoContext* context) {
    auto* group = static_cast<UndoStack*>(*context->data);
    if (!group) return;
    while (undoStackCanRedo(group)) undoStackRedo(group);
}

// Freeing the group destroys the events inside it in turn, down through nested groups.
void groupEventDestroy(UndoContext* context) {
    auto* group = static_cast<UndoStack*>(*context->data);
    undoStackFree(group);
    *context->data = nullptr;
}

}  // namespace

void undoStackNotifierReplaceForTest(UndoNotifier notifier) { gTestNotifier.store(notifier); }

// The one way out for notices. A null name is replaced by an empty string, so the receivers can
// rely on a real one.
void notifyUndoListener(const HostCallbackInfo& callback, const char* eventName) {
    const char* name = eventName ? eventName : "";
    if (UndoNotifier test = gTestNotifier.load()) return test(callback, name);
    undoSendNotice(callback, name);
}

UndoStack* undoStackNew(int32_t maximumDepth) {
    auto* stack = new UndoStack;
    stack->maximumDepth = maximumDepth;
    stack->undoList = listNew();
    stack->redoList = listNew();
    return stack;
}

UndoStack* undoStackInnermost(UndoStack* stack) {
    if (!stack) return nullptr;
    while (stack->openGroup) stack = stack->openGroup;
    return stack;
}

const UndoStack* undoStackInnermost(const UndoStack* stack) {
    return undoStackInnermost(const_cast<UndoStack*>(stack));
}

void undoStackPush(UndoStack* stack, const char* name, UndoStackingCallback stacking, UndoCallback undo,
                   UndoCallback redo, UndoCallback destroy) {
    // Events go to the innermost open group, so its limit applies and not the outer stack's.
    // Groups are opened with depth -1 and therefore never drop events.
    UndoStack* group = undoStackInnermost(stack);
    if (!group) return;
    // A new change makes the undone events unreachable, so they go first, before the stacking
    // callback runs.
    destroyAll(group, group->redoList);
    // At the depth limit the oldest events make room; a depth of 0 keeps only the newest.
    if (group->maximumDepth >= 0) {
        // With a limit of 3 and three events stored, one is destroyed and the new one makes three
        // again. The count > 0 test ends the loop when the limit is 0.
        while (listCount(group->undoList) > 0 && listCount(group->undoList) >= group->maximumDepth) {
            auto* oldest = static_cast<UndoEvent*>(listFirst(group->undoList));
            listRemoveAt(group->undoList, 0);
            destroyEvent(group, oldest);
        }
    }
    auto* event = new UndoEvent;
    event->name = stringCopy(name ? name : "");
    event->undo = undo;
    event->redo = redo;
    event->destroy = destroy;
    if (stacking) {
        // The context has no data address yet. A stacking callback must hand its data back as the
        // result, and the event is not in the list while it runs.
        UndoContext context{group, event->name, nullptr};
        event->data = stacking(&context);
    }
    notifyUndoListener(hostcb::onUndoStackStackEvent, event->name);
    listAppend(group->undoList, event);
}

// Takes the newest event, runs its undo callback, announces it and only then moves it to the redo
// list. The callback thus sees the event still in the undo list.
void undoStackUndo(UndoStack* stack) {
    UndoStack* group = undoStackInnermost(stack);
    if (!group || listCount(group->undoList) == 0) return;
    auto* event = static_cast<UndoEvent*>(listLast(group->undoList));
    if (event->undo) {
        UndoContext context{group, event->name, &event->data};
        event->undo(&context);
    }
    notifyUndoListener(hostcb::onUndoStackUndoEvent, event->name);
    // Looks the position up again, since the callback may have changed the list while it ran.
    listRemoveAt(group->undoList, listIndexOf(group->undoList, event));
    listAppend(group->redoList, event);
}

void undoStackRedo(UndoStack* stack) {
    UndoStack* group = undoStackInnermost(stack);
    if (!group || listCount(group->redoList) == 0) return;
    auto* event = static_cast<UndoEvent*>(listLast(group->redoList));
    if (event->redo) {
        UndoContext context{group, event->name, &event->data};
        event->redo(&context);
    }
    notifyUndoListener(hostcb::onUndoStackRedoEvent, event->name);
    listRemoveAt(group->redoList, listIndexOf(group->redoList, event));
    listAppend(group->undoList, event);
}

int undoStackCanUndo(const UndoStack* stack) {
    const UndoStack* group = undoStackInnermost(stack);
    return group && listCount(group->undoList) > 0 ? 1 : 0;
}

int undoStackCanRedo(const UndoStack* stack) {
    const UndoStack* group = undoStackInnermost(stack);
    return group && listCount(group->redoList) > 0 ? 1 : 0;
}

// Hangs a new unbounded stack below the innermost group. From here push, undo and redo act on it
// until undoStackEndGroup closes it.
void undoStackBeginGroup(UndoStack* stack) {
    UndoStack* group = undoStackInnermost(stack);
    if (!group) return;
    group->openGroup = undoStackNew(-1);
}

// Closes only the deepest open group, so each begin needs its own end. The group becomes a single
// event of its parent, even when it is empty.
void undoStackEndGroup(UndoStack* stack) {
    if (!stack || !stack->openGroup) return;
    UndoStack* parent = stack;
    UndoStack* deepest = stack->openGroup;
    while (deepest->openGroup) {
        parent = deepest;
        deepest = deepest->openGroup;
    }
    // Must be cleared before the push; otherwise undoStackPush would walk down into the group
    // being closed and store it inside itself.
    parent->openGroup = nullptr;
    char name[512] = {};
    std::snprintf(name, sizeof name, "group#%p", static_cast<void*>(deepest));
    undoStackPush(parent, name, groupEventParse, groupEventUndo, groupEventRedo, groupEventDestroy);
}

void undoStackClear(UndoStack* stack) {
    if (!stack) return;
    // An open group is thrown away with its events, not closed into an event. It is unhooked
    // before it is freed so that the stack never points at a freed group.
    if (stack->openGroup) {
        UndoStack* open = stack->openGroup;
        stack->openGroup = nullptr;
        undoStackFree(open);
    }
    destroyAll(stack, stack->undoList);
    destroyAll(stack, stack->redoList);
}

void undoStackFree(UndoStack* stack) {
    if (!stack) return;
    undoStackClear(stack);
    listFree(stack->undoList);
    listFree(stack->redoList);
    delete stack;
}

// ---- WorkerThread -------------------------------------------------------------------------

namespace {

// The end callback runs on this thread even when the stop flag was set before the first loop.
// Stopping takes effect only between two loop calls, so a loop callback must return for the flag
// to be seen.
void* workerThreadMain(void* argument) {
    auto* worker = static_cast<WorkerThread*>(argument);
    if (worker->start) worker->start(worker->userData);
    while (!worker->stop.load()) {
        if (!worker->loop) {
            worker->stop.store(1);
            break;
        }
        worker->loop(worker->userData);
    }
    if (worker->end) worker->end(worker->userData);
    return nullptr;
}

}  // namespace

WorkerThread* workerThreadNew(void (*start)(void*), void (*loop)(void*), void (*end)(void*), void* userData) {
    auto* worker = new WorkerThread;
    worker->start = start;
    worker->loop = loop;
    worker->end = end;
    worker->userData = userData;
    return worker;
}

int workerThreadStart(WorkerThread* worker) {
    if (!worker) return 0;
    // Cleared before the thread exists; cleared later, it could wipe out a stop that the thread or
    // another caller had already asked for.
    worker->stop.store(0);
    if (pthread_create(&worker->thread, nullptr, workerThreadMain, worker) != 0) {
        worker->stop.store(1);
        worker->hasThread = false;
        return 0;
    }
    worker->hasThread = true;
    return 1;
}

void workerThreadRequestStop(WorkerThread* worker) {
    if (worker) worker->stop.store(1);
}

// Waits for the running loop call and the end callback to return, so call it from a thread other
// than the worker, which cannot join itself. A second call finds no thread and only sets the flag.
void workerThreadStop(WorkerThread* worker) {
    if (!worker) return;
    worker->stop.store(1);
    if (worker->hasThread) {
        pthread_join(worker->thread, nullptr);
        worker->hasThread = false;
    }
}

// Tells the state of the flag, not of the thread: after workerThreadRequestStop it gives 0 while
// the last loop call may still be running.
int workerThreadIsRunning(const WorkerThread* worker) { return worker && !worker->stop.load() ? 1 : 0; }

void workerThreadFree(WorkerThread* worker) {
    workerThreadStop(worker);
    delete worker;
}

// Drops the event just undone, so it cannot be redone. Its destroy callback runs as for any other
// event.
void undoStackDiscardLastRedo(UndoStack* stack) {
    UndoStack* group = undoStackInnermost(stack);
    if (!group || listCount(group->redoList) == 0) return;
    auto* event = static_cast<UndoEvent*>(listLast(group->redoList));
    listRemoveAt(group->redoList, listCount(group->redoList) - 1);
    destroyEvent(group, event);
}
