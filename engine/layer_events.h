#pragma once
// The renderer's undo history, the undoable layer operations and the handlers of the queued
// layer requests. Everything here runs on the drawing thread with the API mutex held.
//
// Files: undo_hooks.cpp (the renderer's stack, its notices, "CallUndoManager", the snapshot
// source), layer_operations.cpp (the undoable operations and their events),
// layer_events.cpp (the layer request handlers and the stroke layer), layer_pixels.cpp
// (pixels and previews out), fill_events.cpp (the bucket fill and its erase variant).

#include <cstdint>
#include <string>

#include "engine/host_shim.h"
#include "engine/render_layer.h"
#include "engine/undo_stack.h"

struct RenderEvent;

// ---- What these files keep in the renderer's state ----------------------------------------

// Where the next dabs land and the stroke layer's own mode. The stroke layer's set-up, the
// paste and its commit (layer_events.cpp) point the target; the layer operations clear it
// when its layer goes and find it again (layerForget, drawTargetRepair); the frame points it
// back between strokes (drawTargetBetweenStrokes); init and reset through drawTargetSet.
struct StrokeTarget {
    RenderLayer* drawTarget = nullptr;
    bool pastedPixelsWaiting = false;  // "SetRenderLayerWithRawData" until the commit
    // The mode the stroke layer takes at each stroke before it follows the layer: set by
    // rendererSetBlendMode (defined in layer_events.cpp; the host and preset loading call it)
    // and by the end of an automatic wet stroke.
    int strokeBlendMode = 0;
};

// The paper's two grains, given with the paper ("SetPaper"); the paper's undo step swaps
// them back.
struct PaperGrains {
    std::string names[2];
};

// Whom undo's notices go to (rendererSetUndoListener through undoSetListener).
struct UndoNotices {
    HostObject listener;
};

// Undo's notices go to the listener the host set (undoSendNotice in undo_stack.h); snapshots
// read the renderer's layers (rendererSnapshotSource in snapshots.h). Both are defined in
// undo_hooks.cpp.
void undoSetListener(const HostObject& listener);

// ---- Handlers of the queued requests (the event queue's table) ---------------------------
// layer_events.cpp
void handleSetMaskPixels(RenderEvent& event);
void handleSetMaskFileName(RenderEvent& event);
void handleSetPaper(RenderEvent& event);
void handleSetLayerBaseRawData(RenderEvent& event);
void handleSetLayerBasePNG(RenderEvent& event);
void handleSetRenderLayerWithRawData(RenderEvent& event);
void handleApplyStrokeToMainLayer(RenderEvent& event);
void handleAddLayer(RenderEvent& event);
void handleDeleteLayer(RenderEvent& event);
void handleEraseLayer(RenderEvent& event);
void handleEraseLayerWithMask(RenderEvent& event);
void handleMove(RenderEvent& event);
void handleFlipHorizontal(RenderEvent& event);
void handleFlipVertical(RenderEvent& event);
void handleDuplicate(RenderEvent& event);
void handleMerge(RenderEvent& event);
void handleSetHidden(RenderEvent& event);
void handleSetCompositingMode(RenderEvent& event);
void handleSetOpacity(RenderEvent& event);
// layer_pixels.cpp
void handleGetLayerCurrentRawData(RenderEvent& event);
void handleGetPreviewPNG(RenderEvent& event);
void handleGetPreviewRawData(RenderEvent& event);
// undo_hooks.cpp
void handleCallUndoManager(RenderEvent& event);
// fill_events.cpp
void handleFill(RenderEvent& event);

// ---- The renderer's undo stack ------------------------------------------------------------
UndoStack* rendererUndoStack();  // null before the first init
// A new stack (the old one freed) at init; freed at reset.
void undoCreate(int maximumDepth);
void undoFree();
bool undoCanUndo();
bool undoCanRedo();
// Pushes "layer#%u#%u" (refused, after waiting for the saver, while the smudge brush is
// current and snapshots are still being written).
void undoPushLayer(uint32_t index, int reSnapshot);
void undoBeginGroup();
void undoEndGroup();
// The dirty rectangle becomes the whole canvas (in canvas points).
void dirtyRectWholeCanvas();

// ---- Undoable layer operations (each pushes its event, which performs it) ---------------
// Indexes are checked: an operation on a layer that does not exist logs and does nothing.
void layerOpMove(uint32_t from, uint32_t to);
void layerOpAdd(int width, int height, int undoable);
void layerOpDelete(uint32_t index);
void layerOpSetHidden(uint32_t index, int hidden);
void layerOpSetCompositingMode(uint32_t index, int mode);
void layerOpSetOpacity(uint32_t index, float opacity);
void layerOpMerge(uint32_t index, uint32_t intoIndex);
void layerOpFlip(uint32_t index, int horizontal);
void layerOpDuplicate(uint32_t index);
// Pushes "paper" (records the current paper).
void layerOpPushPaper();

// Writes the blend factors of the mode (0 normal, 1 multiply, 2 screen; others leave them)
// and lets the stroke layer's mode follow.
void setCompositingModeNow(uint32_t index, int mode);

// The bucket's erase variant (recorded input): erases the region the fill at (x, y) (view
// pixels) would cover; runs at once, inside the frame.
void fillEraseAtPosition(int index, float x, float y);

// ---- Stroke layer -------------------------------------------------------------------------
void strokeModeFollow(int mode);
void endAutomaticWet();
void prepareStrokeLayerNow();
// Reloads the stroke layer's grain slot 2 from the paper grains (B for modes 1 and 2, A for 0).
void reloadPaperGrainSlot();

// ---- Helpers shared by these files -------------------------------------------------------
// A document layer: transparent or the given base colour, the normal blend unless
// replaceBlend, cleared, with the view rectangle given (or layer 0's).
RenderLayer* newDocumentLayer(int width, int height, const float baseColor[4], bool replaceBlend,
                              const float viewRect[4]);
// Clears every reference the renderer keeps to a layer that is about to be freed; the draw
// target, when it was that layer, is found again by drawTargetRepair.
void layerForget(RenderLayer* layer);
void drawTargetRepair();
// Init points the target at the paper, reset at nothing.
void drawTargetSet(RenderLayer* layer);
// Between strokes the target is the stroke layer while paint is wet, else the current layer;
// pasted pixels waiting for their commit keep it on the stroke layer.
void drawTargetBetweenStrokes();
// Rectangles of a layer's pixels, y from the bottom row, rows bottom first.
void layerReadRect(RenderLayer* layer, int x, int y, int width, int height, uint8_t* out);
void layerWriteRect(RenderLayer* layer, int x, int y, int width, int height, const uint8_t* pixels);
// Whether index names a document layer; logs "<what>: no layer %u.\n" otherwise.
bool layerIndexValid(uint32_t index, const char* what);
