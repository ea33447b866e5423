// Touch input: finger and stylus strokes and taps become the open curve (canvas points,
// after the stroke filter) that the next frame draws through the brush.

#include <cmath>

#include "engine/brushes/brush_hooks.h"
#include "engine/recording.h"
#include "engine/recording_format.h"
#include "engine/render_layer.h"
#include "engine/renderer.h"
#include "engine/renderer_state.h"
#include "engine/sticker.h"

namespace {

const char* const kTag = "DRAWING_RENDERER";

void sampleMasksAt(float canvasX, float canvasY) {
    RendererState& s = rendererState();
    // The masks are sampled in layer pixels, truncated to whole pixels.
    const float px = float(int(canvasX * s.scaleX)), py = float(int(canvasY * s.scaleY));
    if (s.strokeLayer) renderLayerSampleMask(s.strokeLayer, px, py);
    if (s.alphaLayer) renderLayerSampleMask(s.alphaLayer, px, py);
}

bool filtering(const RendererState& s) {
    return s.strokeFilterEnabled == 1 && s.strokeFilter && s.strokeFilter->ops && s.strokeFilter->ops->filterPoints;
}

// Appends a point unless the curve already ends on it (a zero-length first segment would
// cost the stroke its first dab).
void curveAppend(RendererState& s, float x, float y) {
    const size_t n = s.curve.size();
    if (n >= 2 && s.curve[n - 2] == x && s.curve[n - 1] == y) return;
    s.curve.push_back(x);
    s.curve.push_back(y);
}

void curveAddPoint(float vx, float vy, bool first = false) {
    RendererState& s = rendererState();
    float cx = 0, cy = 0;
    viewToCanvas(vx, vy, &cx, &cy);
    if (s.animator && s.animator->ops && s.animator->ops->addPoint) s.animator->ops->addPoint(s.animator, cx, cy);
    PointList point{cx, cy};
    if (filtering(s)) {
        // The smoothing lags behind the pointer and cuts corners, the first one included:
        // the stroke is anchored where the pointer went down, and the filter's points follow.
        if (first) curveAppend(s, cx, cy);
        PointList out;
        s.strokeFilter->ops->filterPoints(s.strokeFilter, &point, &out);
        for (size_t i = 0; i + 1 < out.size(); i += 2) {
            if (first) curveAppend(s, out[i], out[i + 1]);
            else s.curve.insert(s.curve.end(), {out[i], out[i + 1]});
        }
    } else {
        s.curve.insert(s.curve.end(), point.begin(), point.end());
    }
}

// The smoothed curve ends short of the pointer: its last point is where the pointer went up.
void curveAnchorEnd(float vx, float vy) {
    RendererState& s = rendererState();
    if (!filtering(s)) return;
    float cx = 0, cy = 0;
    viewToCanvas(vx, vy, &cx, &cy);
    curveAppend(s, cx, cy);
}

bool stickerHit(float x, float y) { return stickerExists() && stickerHitTest(x, y); }

// Points come from the window, a pen driver or a recording. One that is not a finite number,
// or lies absurdly far off any view, would end in undefined float-to-integer conversions in
// the brushes: such a point is dropped. Pressure and pen values that are not numbers count 0.
constexpr float kMaxCoordinate = float(1 << 22);

bool usablePoint(float x, float y) {
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= kMaxCoordinate && std::fabs(y) <= kMaxCoordinate;
}

float usableValue(float v) { return std::isfinite(v) ? v : 0.0f; }

// An ended stroke waits for its last frame; until then it takes no more points.
bool strokeUnderWay(const RendererState& s) { return (s.stickerGesture || s.curveOpen) && !s.strokeEnded; }

void began(uint64_t timestamp, float x, float y, bool stylus, int flag, float pressure, const float values[3]) {
    ApiLock lock;
    RendererState& s = rendererState();
    if (s.curveOpen) {
        engineLog(0, kTag, "OnTouchBegan: A curve has already begun!\n");
        return;
    }
    if (!usablePoint(x, y)) {
        engineLog(0, kTag, "OnTouchBegan: point (%g, %g) dropped.\n", double(x), double(y));
        return;
    }
    brushesApplyColor();
    s.lastPointX = s.strokeStartX = x / s.scaleX;
    s.lastPointY = s.strokeStartY = y / s.scaleY;
    s.stickerGesture = stickerHit(s.lastPointX, s.lastPointY) ? 1 : 0;
    s.strokeFirstFrame = 1;
    s.lastTimestamp = timestamp;
    if (stylus) {
        s.stylusActive = 1;
        s.pressure = usableValue(pressure);
        s.stylusFlag = flag;
        for (int i = 0; i < 3; ++i) s.stylusValues[i] = usableValue(values[i]);
    }
    if (s.stickerGesture) return;
    s.curve.clear();
    s.curveOpen = true;
    s.fillContour.clear();
    s.fillContourOpen = s.needsFilling != 0;
    if (s.animator && s.animator->ops && s.animator->ops->begin) s.animator->ops->begin(s.animator);
    if (s.strokeFilterEnabled == 1 && s.strokeFilter && s.strokeFilter->ops && s.strokeFilter->ops->beginFilter)
        s.strokeFilter->ops->beginFilter(s.strokeFilter);
    if (s.brush && s.brush->ops && s.brush->ops->beginStroke) s.brush->ops->beginStroke(s.brush);
    float cx = 0, cy = 0;
    viewToCanvas(s.lastPointX, s.lastPointY, &cx, &cy);
    sampleMasksAt(cx, cy);
    curveAddPoint(s.lastPointX, s.lastPointY, true);
}

void moved(uint64_t timestamp, float x, float y, bool stylus, float pressure, const float values[3]) {
    ApiLock lock;
    RendererState& s = rendererState();
    if (!strokeUnderWay(s)) {
        engineLog(0, kTag, "OnTouchMoved: No existing curve!\n");
        return;
    }
    if (timestamp == s.lastTimestamp || !usablePoint(x, y)) return;
    s.lastTimestamp = timestamp;
    s.lastPointX = x / s.scaleX;
    s.lastPointY = y / s.scaleY;
    if (stylus) {
        s.pressure = usableValue(pressure);
        for (int i = 0; i < 3; ++i) s.stylusValues[i] = usableValue(values[i]);
    }
    if (!s.stickerGesture) curveAddPoint(s.lastPointX, s.lastPointY);
}

void ended(uint64_t timestamp, float x, float y, bool stylus, float pressure, const float values[3]) {
    ApiLock lock;
    RendererState& s = rendererState();
    if (!strokeUnderWay(s)) {
        engineLog(0, kTag, "OnTouchEnded: No existing curve!\n");
        return;
    }
    if (timestamp != s.lastTimestamp && usablePoint(x, y)) {  // else the stroke ends at its last point
        s.lastTimestamp = timestamp;
        s.lastPointX = x / s.scaleX;
        s.lastPointY = y / s.scaleY;
        if (stylus) {
            s.pressure = usableValue(pressure);
            for (int i = 0; i < 3; ++i) s.stylusValues[i] = usableValue(values[i]);
        }
        if (s.stickerGesture) {
            s.strokeEnded = 1;
            return;
        }
        curveAddPoint(s.lastPointX, s.lastPointY);
    }
    if (!s.stickerGesture) {
        curveAnchorEnd(s.lastPointX, s.lastPointY);
        if (s.brush && s.brush->ops && s.brush->ops->endStroke) s.brush->ops->endStroke(s.brush);
        if (s.strokeFilterEnabled == 1 && s.strokeFilter && s.strokeFilter->ops && s.strokeFilter->ops->endFilter)
            s.strokeFilter->ops->endFilter(s.strokeFilter);
        if (s.animator && s.animator->ops && s.animator->ops->end) s.animator->ops->end(s.animator);
    }
    s.strokeEnded = 1;
}

const float kNoValues[3] = {0, 0, 0};

}  // namespace

void rendererOnTouchBegan(uint64_t timestamp, float x, float y) {
    recordTouch(kRecordFingerBegan, timestamp, x, y, 0, 0, kNoValues);
    began(timestamp, x, y, false, 0, 0, kNoValues);
}
void rendererOnTouchMoved(uint64_t timestamp, float x, float y) {
    recordTouch(kRecordFingerMoved, timestamp, x, y, 0, 0, kNoValues);
    moved(timestamp, x, y, false, 0, kNoValues);
}
void rendererOnTouchEnded(uint64_t timestamp, float x, float y) {
    recordTouch(kRecordFingerEnded, timestamp, x, y, 0, 0, kNoValues);
    ended(timestamp, x, y, false, 0, kNoValues);
}

void rendererOnStylusTouchBegan(uint64_t timestamp, int flag, float x, float y, float pressure, float value1,
                                float value2, float value3) {
    const float v[3] = {value1, value2, value3};
    recordTouch(kRecordStylusBegan, timestamp, x, y, flag, pressure, v);
    began(timestamp, x, y, true, flag, pressure, v);
}

void rendererOnStylusTouchMoved(uint64_t timestamp, float x, float y, float pressure, float value1, float value2,
                                float value3) {
    const float v[3] = {value1, value2, value3};
    recordTouch(kRecordStylusMoved, timestamp, x, y, 0, pressure, v);
    moved(timestamp, x, y, true, pressure, v);
}

void rendererOnStylusTouchEnded(uint64_t timestamp, float x, float y, float pressure, float value1, float value2,
                                float value3) {
    const float v[3] = {value1, value2, value3};
    recordTouch(kRecordStylusEnded, timestamp, x, y, 0, pressure, v);
    ended(timestamp, x, y, true, pressure, v);
}

void rendererTap(float x, float y) {
    recordTap(x, y);
    ApiLock lock;
    RendererState& s = rendererState();
    if (s.curveOpen) {
        engineLog(0, kTag, "Tap: A curve has begun, can't use tap!\n");
        return;
    }
    if (!usablePoint(x, y)) {
        engineLog(0, kTag, "Tap: point (%g, %g) dropped.\n", double(x), double(y));
        return;
    }
    s.tapPending = 1;
    s.lastPointX = s.strokeStartX = x / s.scaleX;
    s.lastPointY = s.strokeStartY = y / s.scaleY;
    viewToCanvas(s.lastPointX, s.lastPointY, &s.tapCanvasX, &s.tapCanvasY);
    s.stickerGesture = stickerHit(s.lastPointX, s.lastPointY) ? 1 : 0;
    if (!s.stickerGesture) sampleMasksAt(s.tapCanvasX, s.tapCanvasY);
}

bool rendererFlush() {
    ApiLock lock;
    RendererState& s = rendererState();
    if (s.tapPending || s.curveOpen || !s.eventQueue.empty()) s.flushRequested = 1;
    return s.flushRequested != 0;
}
