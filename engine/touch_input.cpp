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

// With a scale of 2, canvas x 10.4 is 20.8 in the layer and samples pixel 20. Callers check the
// touch point first, since converting a huge or non-finite float to int is undefined.
void sampleMasksAt(float canvasX, float canvasY) {
    RendererState& s = rendererState();
    // The masks are sampled in layer pixels, truncated to whole pixels.
    const float px = float(int(canvasX * s.geometry.scaleX)), py = float(int(canvasY * s.geometry.scaleY));
    if (s.layerSet.strokeLayer) renderLayerSampleMask(s.layerSet.strokeLayer, px, py);
    if (s.layerSet.alphaLayer) renderLayerSampleMask(s.layerSet.alphaLayer, px, py);
}

// Decides both whether points go through the filter and whether the end needs an anchor, so the
// two stay in step.
bool filtering(const RendererState& s) {
    return s.objects.strokeFilterEnabled == 1 && s.objects.strokeFilter && s.objects.strokeFilter->ops && s.objects.strokeFilter->ops->filterPoints;
}

// Appends a point unless the curve already ends on it (a zero-length first segment would
// cost the stroke its first dab).
void curveAppend(RendererState& s, float x, float y) {
    // The curve is a flat list of x, y pairs, so n counts floats. Only an exact repeat of the last
    // pair is skipped; a return to an earlier point is kept.
    const size_t n = s.input.curve.size();
    if (n >= 2 && s.input.curve[n - 2] == x && s.input.curve[n - 1] == y) return;
    s.input.curve.push_back(x);
    s.input.curve.push_back(y);
}

void curveAddPoint(float vx, float vy, bool first = false) {
    RendererState& s = rendererState();
    float cx = 0, cy = 0;
    viewToCanvas(vx, vy, &cx, &cy);
    // The animator gets the raw canvas point, before any smoothing.
    if (s.objects.animator && s.objects.animator->ops && s.objects.animator->ops->addPoint) s.objects.animator->ops->addPoint(s.objects.animator, cx, cy);
    PointList point{cx, cy};
    if (filtering(s)) {
        // The smoothing lags behind the pointer and cuts corners, the first one included:
        // the stroke is anchored where the pointer went down, and the filter's points follow.
        if (first) curveAppend(s, cx, cy);
        // The filter may give no point or several for one input: Chaikin gives none for the first,
        // two for the second and four for each one after.
        PointList out;
        s.objects.strokeFilter->ops->filterPoints(s.objects.strokeFilter, &point, &out);
        for (size_t i = 0; i + 1 < out.size(); i += 2) {
            // A PT1 filter returns the first point unchanged, which would repeat the anchor just
            // added, so the first batch goes through the duplicate check.
            if (first) curveAppend(s, out[i], out[i + 1]);
            else s.input.curve.insert(s.input.curve.end(), {out[i], out[i + 1]});
        }
    } else {
        s.input.curve.insert(s.input.curve.end(), point.begin(), point.end());
    }
}

// The smoothed curve ends short of the pointer: its last point is where the pointer went up.
void curveAnchorEnd(float vx, float vy) {
    RendererState& s = rendererState();
    if (!filtering(s)) return;
    float cx = 0, cy = 0;
    viewToCanvas(vx, vy, &cx, &cy);
    // For raw x of 0, 8 and 16 Chaikin stops at 13, and this adds 16. When the filter already
    // ended on the pointer, nothing is added.
    curveAppend(s, cx, cy);
}

bool stickerHit(float x, float y) { return stickerExists() && stickerHitTest(x, y); }

// Points come from the window, a pen driver or a recording. One that is not a finite number,
// or lies absurdly far off any view, would end in undefined float-to-integer conversions in
// the brushes: such a point is dropped. Pressure and pen values that are not numbers count 0.
constexpr float kMaxCoordinate = float(1 << 22);

// The limit is 4194304 in either direction, itself included, applied to the incoming coordinates
// before they are scaled.
bool usablePoint(float x, float y) {
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= kMaxCoordinate && std::fabs(y) <= kMaxCoordinate;
}

// A bad pressure or pen value does not cost the stroke its point; only bad coordinates do.
float usableValue(float v) { return std::isfinite(v) ? v : 0.0f; }

// An ended stroke waits for its last frame; until then it takes no more points.
bool strokeUnderWay(const RendererState& s) { return (s.input.stickerGesture || s.input.curveOpen) && !s.input.strokeEnded; }

// Starts either a sticker gesture or a drawn stroke. Both checks come before any state is written,
// so a refused touch leaves the state as it was.
void began(uint64_t timestamp, float x, float y, bool stylus, int flag, float pressure, const float values[3]) {
    ApiLock lock;
    RendererState& s = rendererState();
    // The curve stays open after the finger lifts, until its last frame is drawn, so a touch that
    // comes sooner is refused too.
    if (s.input.curveOpen) {
        engineLog(0, kTag, "OnTouchBegan: A curve has already begun!\n");
        return;
    }
    if (!usablePoint(x, y)) {
        engineLog(0, kTag, "OnTouchBegan: point (%g, %g) dropped.\n", double(x), double(y));
        return;
    }
    brushesApplyColor();
    // Turns the incoming position into view points, which the sticker test and viewToCanvas work
    // in: x 300 at scale 2 is 150.
    s.input.lastPointX = s.input.strokeStartX = x / s.geometry.scaleX;
    s.input.lastPointY = s.input.strokeStartY = y / s.geometry.scaleY;
    // Decided once for the whole gesture. Later moves do not test again, so a stroke that crosses
    // the sticker goes on drawing.
    s.input.stickerGesture = stickerHit(s.input.lastPointX, s.input.lastPointY) ? 1 : 0;
    s.input.strokeFirstFrame = 1;
    // Must be set before beginFilter, because a PT1 filter without its own clock takes its start
    // time from the latest touch.
    s.input.lastTimestamp = timestamp;
    if (stylus) {
        s.input.stylusActive = 1;
        s.input.pressure = usableValue(pressure);
        s.input.stylusFlag = flag;
        for (int i = 0; i < 3; ++i) s.input.stylusValues[i] = usableValue(values[i]);
    }
    // A sticker gesture opens no curve and starts no brush, filter or animator; stickerGesture
    // alone marks it as under way.
    if (s.input.stickerGesture) return;
    s.input.curve.clear();
    s.input.curveOpen = true;
    s.input.fillContour.clear();
    s.input.fillContourOpen = s.preset.needsFilling != 0;
    // Animator, filter and brush all begin before the first point is added, since adding it
    // already feeds the first two. Without beginFilter the filter would carry on from the last
    // stroke and join the two.
    if (s.objects.animator && s.objects.animator->ops && s.objects.animator->ops->begin) s.objects.animator->ops->begin(s.objects.animator);
    if (s.objects.strokeFilterEnabled == 1 && s.objects.strokeFilter && s.objects.strokeFilter->ops && s.objects.strokeFilter->ops->beginFilter)
        s.objects.strokeFilter->ops->beginFilter(s.objects.strokeFilter);
    if (s.objects.brush && s.objects.brush->ops && s.objects.brush->ops->beginStroke) s.objects.brush->ops->beginStroke(s.objects.brush);
    float cx = 0, cy = 0;
    viewToCanvas(s.input.lastPointX, s.input.lastPointY, &cx, &cy);
    // The masks are sampled where the stroke starts and not again as it moves.
    sampleMasksAt(cx, cy);
    curveAddPoint(s.input.lastPointX, s.input.lastPointY, true);
}

void moved(uint64_t timestamp, float x, float y, bool stylus, float pressure, const float values[3]) {
    ApiLock lock;
    RendererState& s = rendererState();
    if (!strokeUnderWay(s)) {
        engineLog(0, kTag, "OnTouchMoved: No existing curve!\n");
        return;
    }
    // A repeated timestamp is dropped with its pen values. A PT1 filter on the touch clock would
    // see no time pass and only repeat its last output.
    if (timestamp == s.input.lastTimestamp || !usablePoint(x, y)) return;
    s.input.lastTimestamp = timestamp;
    s.input.lastPointX = x / s.geometry.scaleX;
    s.input.lastPointY = y / s.geometry.scaleY;
    if (stylus) {
        s.input.pressure = usableValue(pressure);
        for (int i = 0; i < 3; ++i) s.input.stylusValues[i] = usableValue(values[i]);
    }
    // For a sticker the move only updates the last point and adds nothing to the curve.
    if (!s.input.stickerGesture) curveAddPoint(s.input.lastPointX, s.input.lastPointY);
}

// Takes the final point, closes the smoothed curve at the pointer and marks the stroke as ended.
// The curve itself stays open for the last frame.
void ended(uint64_t timestamp, float x, float y, bool stylus, float pressure, const float values[3]) {
    ApiLock lock;
    RendererState& s = rendererState();
    if (!strokeUnderWay(s)) {
        engineLog(0, kTag, "OnTouchEnded: No existing curve!\n");
        return;
    }
    if (timestamp != s.input.lastTimestamp && usablePoint(x, y)) {  // else the stroke ends at its last point
        s.input.lastTimestamp = timestamp;
        s.input.lastPointX = x / s.geometry.scaleX;
        s.input.lastPointY = y / s.geometry.scaleY;
        if (stylus) {
            s.input.pressure = usableValue(pressure);
            for (int i = 0; i < 3; ++i) s.input.stylusValues[i] = usableValue(values[i]);
        }
        if (s.input.stickerGesture) {
            s.input.strokeEnded = 1;
            return;
        }
        curveAddPoint(s.input.lastPointX, s.input.lastPointY);
    }
    if (!s.input.stickerGesture) {
        // Comes after the final point has gone through the filter, so the anchor is the last point
        // of the curve. It uses the stored position, which is also right when the final point was
        // dropped.
        curveAnchorEnd(s.input.lastPointX, s.input.lastPointY);
        if (s.objects.brush && s.objects.brush->ops && s.objects.brush->ops->endStroke) s.objects.brush->ops->endStroke(s.objects.brush);
        // Ends the filter only after its last points are in the curve, because ending Chaikin
        // clears its history.
        if (s.objects.strokeFilterEnabled == 1 && s.objects.strokeFilter && s.objects.strokeFilter->ops && s.objects.strokeFilter->ops->endFilter)
            s.objects.strokeFilter->ops->endFilter(s.objects.strokeFilter);
        if (s.objects.animator && s.objects.animator->ops && s.objects.animator->ops->end) s.objects.animator->ops->end(s.objects.animator);
    }
    // From here strokeUnderWay is false, so late moves and a second end are logged and ignored.
    s.input.strokeEnded = 1;
}

const float kNoValues[3] = {0, 0, 0};

}  // namespace

void rendererOnTouchBegan(uint64_t timestamp, float x, float y) {
    // Passed on with the values as they came in, before began can refuse the touch, so touches
    // that draw nothing reach recordTouch as well.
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
    // Moves and ends carry no flag and pass 0 here; the one given when the stylus went down stays
    // in the state.
    recordTouch(kRecordStylusMoved, timestamp, x, y, 0, pressure, v);
    moved(timestamp, x, y, true, pressure, v);
}

void rendererOnStylusTouchEnded(uint64_t timestamp, float x, float y, float pressure, float value1, float value2,
                                float value3) {
    const float v[3] = {value1, value2, value3};
    recordTouch(kRecordStylusEnded, timestamp, x, y, 0, pressure, v);
    ended(timestamp, x, y, true, pressure, v);
}

// A tap is a single point without a curve: it stores the canvas position and sets tapPending, and
// neither the filter nor the brush is called here. It is refused while a curve is open, since both
// share the last point and the stroke start.
void rendererTap(float x, float y) {
    recordTap(x, y);
    ApiLock lock;
    RendererState& s = rendererState();
    if (s.input.curveOpen) {
        engineLog(0, kTag, "Tap: A curve has begun, can't use tap!\n");
        return;
    }
    if (!usablePoint(x, y)) {
        engineLog(0, kTag, "Tap: point (%g, %g) dropped.\n", double(x), double(y));
        return;
    }
    s.input.tapPending = 1;
    s.input.lastPointX = s.input.strokeStartX = x / s.geometry.scaleX;
    s.input.lastPointY = s.input.strokeStartY = y / s.geometry.scaleY;
    viewToCanvas(s.input.lastPointX, s.input.lastPointY, &s.input.tapCanvasX, &s.input.tapCanvasY);
    s.input.stickerGesture = stickerHit(s.input.lastPointX, s.input.lastPointY) ? 1 : 0;
    // Skipped on a sticker, where the tap is not meant for the layer.
    if (!s.input.stickerGesture) sampleMasksAt(s.input.tapCanvasX, s.input.tapCanvasY);
}

// Requests a flush when a tap, an open curve or a queued event is waiting. The result is also true
// when an earlier request is still set, even if nothing new is waiting.
bool rendererFlush() {
    ApiLock lock;
    RendererState& s = rendererState();
    if (s.input.tapPending || s.input.curveOpen || !eventQueueEmpty()) s.input.flushRequested = 1;
    return s.input.flushRequested != 0;
}
