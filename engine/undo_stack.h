#pragma once
// The engine's undo history: a stack of named events with nestable groups, and the small
// worker-thread record the snapshot saver runs on.
//
// Every change of the history is announced by the event's name through the undo notifier
// (the renderer sends it to the host's undo listener). Stack operations run on the drawing
// thread under the API mutex; only the worker thread record is shared with another thread.

#include <atomic>
#include <cstdint>
#include <pthread.h>

#include "engine/containers.h"
#include "engine/host_shim.h"

struct UndoStack;

// What every callback receives: the group that holds the event, the event's name and the
// address of its data word. While the stacking callback of a push runs, data is null and
// the callback's result becomes the event's data.
struct UndoContext {
    UndoStack* stack = nullptr;
    const char* name = nullptr;
    void** data = nullptr;
};

using UndoStackingCallback = void* (*)(UndoContext* context);
using UndoCallback = void (*)(UndoContext* context);

struct UndoEvent {
    char* name = nullptr;  // owned
    UndoCallback undo = nullptr;
    UndoCallback redo = nullptr;
    UndoCallback destroy = nullptr;
    void* data = nullptr;
};

// maximumDepth -1 (any negative value) is unbounded. A group is a stack with depth -1.
struct UndoStack {
    int32_t maximumDepth = -1;
    EngineList* undoList = nullptr;  // UndoEvent*, oldest first
    EngineList* redoList = nullptr;  // UndoEvent*, in the order they were undone
    UndoStack* openGroup = nullptr;
};

UndoStack* undoStackNew(int32_t maximumDepth);
// Pushes onto the innermost open group: discards the redo list, drops the oldest event at
// the depth limit, runs the stacking callback, announces the event, then appends it.
void undoStackPush(UndoStack* stack, const char* name, UndoStackingCallback stacking, UndoCallback undo,
                   UndoCallback redo, UndoCallback destroy);
void undoStackUndo(UndoStack* stack);
void undoStackRedo(UndoStack* stack);
int undoStackCanUndo(const UndoStack* stack);
int undoStackCanRedo(const UndoStack* stack);
void undoStackBeginGroup(UndoStack* stack);
void undoStackEndGroup(UndoStack* stack);
void undoStackClear(UndoStack* stack);
// Destroys the newest event of the innermost group's redo list (announced as unstacked).
void undoStackDiscardLastRedo(UndoStack* stack);
void undoStackFree(UndoStack* stack);  // null does nothing

// The innermost open group (the stack itself when none is open).
UndoStack* undoStackInnermost(UndoStack* stack);
const UndoStack* undoStackInnermost(const UndoStack* stack);

// Every notice (callback is one of hostcb::onUndoStack{Stack,Unstack,Undo,Redo}Event) goes to
// the renderer's undo listener through undoSendNotice (undo_hooks.cpp).
void notifyUndoListener(const HostCallbackInfo& callback, const char* eventName);
void undoSendNotice(const HostCallbackInfo& callback, const char* eventName);
// For tests only: the notices go to notifier instead; null gives them back to the renderer.
using UndoNotifier = void (*)(const HostCallbackInfo& callback, const char* eventName);
void undoStackNotifierReplaceForTest(UndoNotifier notifier);

// ---- WorkerThread -------------------------------------------------------------------------
// The body calls start, then loop while the stop flag is clear, then end. The stop flag is
// atomic: it is written by the thread itself and read by the thread that restarts it.
// A record without a loop callback stops at once.

struct WorkerThread {
    pthread_t thread{};
    bool hasThread = false;  // touched only by the thread that starts and joins
    void (*start)(void* userData) = nullptr;
    void (*loop)(void* userData) = nullptr;
    void (*end)(void* userData) = nullptr;
    void* userData = nullptr;
    std::atomic<uint8_t> stop{1};
};

WorkerThread* workerThreadNew(void (*start)(void*), void (*loop)(void*), void (*end)(void*), void* userData);
// Clears the stop flag and creates the thread. Returns 0 when the thread cannot be created
// (the flag is set again).
int workerThreadStart(WorkerThread* worker);
void workerThreadRequestStop(WorkerThread* worker);
// Sets the stop flag, joins the thread when there is one and forgets its handle.
void workerThreadStop(WorkerThread* worker);
int workerThreadIsRunning(const WorkerThread* worker);
void workerThreadFree(WorkerThread* worker);  // stops first
