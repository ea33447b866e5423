#pragma once
// The frame (frame.cpp, rendererDrawFrame in renderer.h): the open stroke, a tap or a sticker
// gesture, else the queued events; the end of a stroke; the compositing. Drawing thread, API
// mutex held.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_types.h"
#include "engine/host_shim.h"

struct RenderLayer;

// What the frame keeps of the open stroke from one frame to the next; part of the renderer's
// state.
struct FrameState {
    uint8_t flushFlag = 1;  // call flushDabs after the next segment pass
    uint8_t strokeLayerWasDry = 0;
    // What the open stroke has painted (canvas points); the next layer snapshot covers it.
    EngineRect dirtyRect;
};

// ---- The fill handshake -----------------------------------------------------------------

struct FillResult {
    HostByteArray pixels;        // canvas-size RGBA, top row first, or null
    int clearStrokeLayer = 0;
    int keepAlpha = 0;
    std::vector<float> points;  // x, y pairs in canvas pixels
    bool hasPoints = false;
    std::string presetPath;
    bool hasPresetPath = false;
    std::string grainLists[3];
    bool hasGrainList[3] = {false, false, false};
    float grainFactors[3] = {0, 0, 0};
    int grainModes[3] = {0, 0, 0};
    float opacity = 0;
    float grainAngle = 0;
    float grainOffsetRange = 0;
};

// The filling handshake at the end of a filling preset's stroke: the frame asks the listener
// ("onFillingNeeded"), which answers through rendererSetFillingResult from inside the call.
// Part of the renderer's state; rendererSetFillingListener and rendererSetFillingResult are
// defined in frame.cpp.
struct FillHandshake {
    HostObject listener;
    FillResult result;
    bool active = false;    // while the frame waits in the callback
    bool answered = false;  // a result came during it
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
