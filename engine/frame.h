#pragma once
// The frame (frame.cpp, rendererDrawFrame in renderer.h): the open stroke, a tap or a sticker
// gesture, else the queued events; the end of a stroke; the compositing. Drawing thread, API
// mutex held.

#include <cstdint>

#include "engine/engine_types.h"

struct RenderLayer;

// What the frame keeps of the open stroke from one frame to the next; part of the renderer's
// state.
struct FrameState {
    uint8_t flushFlag = 1;  // call flushDabs after the next segment pass
    uint8_t strokeLayerWasDry = 0;
    // What the open stroke has painted (canvas points); the next layer snapshot covers it.
    EngineRect dirtyRect;
};

// The dirty rectangle. The frame empties it when a stroke or a tap starts and grows it by
// every flush's dabs; a request that draws into a layer by itself (the stroke layer's
// commit, the bucket fill, drying, a whole-layer step) sets it to what it is about to change
// before it snapshots.
EngineRect dirtyRectGet();
void dirtyRectSet(const EngineRect& r);

// The dirty-rectangle scissor: the rectangle (canvas points) in pixels, one pixel larger on
// each side, in the current layer's pixels or (inView) in view pixels. An empty rectangle
// sets no scissor and the end leaves the scissor as it is.
void dirtyRectScissorBegin(bool inViewCoordinates, const EngineRect& r);
void dirtyRectScissorEnd(const EngineRect& r);

// Draws what stands at the current layer's place in the stack (the frame's compositing).
void drawCurrentLayerSlot(RenderLayer* layer, int flag, const float window[4], const float destination[4]);
