#pragma once
// Pixel snapshots of undo events ("layer#%u#%u") and the saver thread that writes them.
//
// Before a change, the changed rectangle of a layer (the dirty rectangle grown by one pixel)
// is read back on the drawing thread into the snapshot's own buffer and queued for the
// saver thread, which gzip-writes the buffer to a temporary file "stack#%u.bytes" and frees
// it only when the write succeeded. Undo swaps the snapshot with the layer's current
// pixels; with the re-snapshot flag the displaced pixels become the new snapshot (so redo
// can swap back).
//
// This file knows layers only through SnapshotLayer; the renderer's snapshot source
// (rendererSnapshotSource, undo_hooks.cpp) resolves layer indexes, the dirty rectangle and
// the brush kind.
//
// Threads: everything runs on the drawing thread except the saver loop. The snapshot mutex
// guards the queue and every snapshot's file name, pixels, pending count and free flag.

#include <cstddef>
#include <cstdint>

#include "engine/undo_stack.h"

struct LayerSnapshot {
    int32_t x = 0, y = 0;  // y from the layer's bottom row
    int32_t width = 0, height = 0;
    uint32_t format = 0x1908;  // GL_RGBA
    char* fileName = nullptr;  // "stack#%u.bytes", or null
    uint8_t* pixels = nullptr;  // width x height x 4, rows bottom first, or null
    uint8_t savedEmpty = 0;
    uint8_t reSnapshot = 0;
    int32_t pendingSaves = 0;
    uint8_t freeWhenSaved = 0;
};

// What a snapshot needs of one layer. Rectangles are layer pixels with y from the bottom row,
// rows bottom first.
struct SnapshotLayer {
    void* layer = nullptr;
    int width = 0, height = 0;
    uint8_t (*getEmpty)(void* layer) = nullptr;
    void (*setEmpty)(void* layer, uint8_t empty) = nullptr;
    void (*read)(void* layer, int x, int y, int w, int h, uint8_t* out) = nullptr;
    void (*write)(void* layer, int x, int y, int w, int h, const uint8_t* pixels) = nullptr;
};

// What the "layer#" events ask of the renderer.
struct SnapshotSource {
    // The layer of a "layer#" index: a document layer below the count, the wet layer for
    // 4294967294, the alpha layer (read from the saved alpha layer) otherwise.
    bool (*resolve)(uint32_t index, SnapshotLayer* out) = nullptr;
    // The dirty rectangle in canvas points (x, y, w, h; (0, 0, -1, -1) is none) and the scale.
    void (*dirtyRect)(float rect[4], float* scaleX, float* scaleY) = nullptr;
    // Whether the current brush is the smudge brush.
    bool (*smudgeBrushCurrent)() = nullptr;
};

// The renderer's source (undo_hooks.cpp).
const SnapshotSource& rendererSnapshotSource();

// For tests only: snapshots read source (which must outlive its use) instead of the
// renderer's; null gives them the renderer's back.
void snapshotSourceReplaceForTest(const SnapshotSource* source);

// Creates the queue, the mutex and the saver thread record (once; later calls do nothing).
void snapshotSystemInit();

// The snapshot rectangle of a dirty rectangle: the rectangle in pixels grown by one pixel on
// every side, clamped to the layer, with y from the bottom. False for a dirty rectangle of
// none.
bool snapshotRectFromDirty(const float dirty[4], float scaleX, float scaleY, int layerWidth, int layerHeight,
                           int32_t* x, int32_t* y, int32_t* width, int32_t* height);

// Pushes "layer#%u#%u" on the stack: takes the snapshot now (undo = swap; redo = swap when
// reSnapshot is 1; destroy = release). While the smudge brush is current the push waits for
// the saver queue to drain (at most timeoutMs); when it does not drain in time, it logs
// "DrawingRenderer_StackLayer: not allowed." and pushes nothing. Returns whether it pushed.
bool snapshotStackLayer(UndoStack* stack, uint32_t index, int reSnapshot, int timeoutMs = 2000);

// The three callbacks of a "layer#" event, for the stack's own pushes (the name carries the
// index and flag).
void* snapshotEventTake(UndoContext* context);
void snapshotEventSwap(UndoContext* context);
void snapshotEventRelease(UndoContext* context);

// The building blocks (exposed for the tests and the benchmarks).
LayerSnapshot* snapshotTake(const SnapshotLayer& layer, const int32_t rect[4], int reSnapshot);
void snapshotSwap(LayerSnapshot* snapshot, const SnapshotLayer& layer);
void snapshotRelease(LayerSnapshot* snapshot);

// Waits until the saver queue is empty, no write is under way and the saver has stopped
// (then joins it). Returns false when the time ran out first. Drawing thread only.
bool snapshotWaitForSaves(int timeoutMs);
// Entries in the saver queue plus the write under way.
int snapshotPendingCount();
// Snapshots alive (created and not yet freed).
int snapshotLiveCount();
// The pixels waiting for the saver (queued or being written), in bytes. A new snapshot waits
// while they and its own would exceed the cap (kSnapshotMemoryCap unless set), unless the
// saver is held or has nothing queued. The cap is what makes the memory of quick strokes the
// same from run to run: however fast the saver drains, at most this much waits for it (two
// whole-layer snapshots of a 2048 x 1536 drawing).
constexpr size_t kSnapshotMemoryCap = size_t(32) << 20;
size_t snapshotQueuedBytes();
// Freed pixel buffers of a megabyte or more are kept, up to this many bytes, for the next
// buffer of the same length (an undo's inflated file and its redo pixels, a stroke's
// snapshot), which then writes into pages already in use instead of faulting in fresh ones.
// Given back when the undo stack is freed (snapshotPoolRelease).
constexpr size_t kSnapshotPoolCap = size_t(32) << 20;
size_t snapshotPooledBytes();
void snapshotPoolRelease();
void snapshotSetMemoryCap(size_t bytes);
// Tests: runs on the saver thread before each write, without the snapshot mutex (null: none).
void snapshotSetWriteHook(void (*hook)());
// Tests and benchmarks: while held, the saver takes nothing off its queue, so snapshots keep
// their pixels in memory.
void snapshotHoldSaver(bool hold);
bool snapshotHasPixelsInMemory(const LayerSnapshot* snapshot);
