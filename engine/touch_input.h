#pragma once
// What touch input (touch_input.cpp) gathers for the next frame: the open curve in canvas
// points after the stroke filter, a pending tap, a sticker gesture, and the latest touch and
// stylus values. Part of the renderer's state; the frame (frame.cpp) consumes the curve and
// clears the flags once it has drawn them. Drawing thread or the input's thread, API mutex
// held.

#include <cstdint>

#include "engine/engine_types.h"

struct TouchInput {
    PointList curve;
    bool curveOpen = false;
    // The points of a filling preset's stroke, kept for the fill handshake at its end.
    PointList fillContour;
    bool fillContourOpen = false;
    uint8_t tapPending = 0, stickerGesture = 0, strokeFirstFrame = 0, strokeEnded = 0;
    uint8_t flushRequested = 0;
    uint64_t lastTimestamp = 0;  // milliseconds
    float lastPointX = 0, lastPointY = 0;
    float strokeStartX = 0, strokeStartY = 0;
    float tapCanvasX = 0, tapCanvasY = 0;
    uint8_t stylusActive = 0;
    float pressure = 0;
    int32_t stylusFlag = 0;
    float stylusValues[3] = {0, 0, 0};  // altitude and azimuth first
};
