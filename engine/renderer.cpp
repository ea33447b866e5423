// The engine interface: state, lifecycle, setters and queued requests.
// The frame is in frame.cpp, touch input in touch_input.cpp.

#include "engine/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/composite_changes.h"
#include "engine/brushes/animators.h"
#include "engine/brushes/brush_hooks.h"
#include "engine/brushes/brush_kinds.h"
#include "engine/brushes/load_preset.h"
#include "engine/brushes/pixelator_brush.h"
#include "engine/brushes/smudge_brush.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/brushes/wet_paint_buffer.h"
#include "engine/gl_utils.h"
#include "engine/layer_events.h"
#include "engine/recording.h"
#include "engine/replay.h"
#include "engine/render_layer.h"
#include "engine/renderer_state.h"
#include "engine/requests.h"
#include "engine/shaders.h"
#include "engine/sticker.h"
#include "engine/stroke_filter.h"

namespace {

const char* const kTag = "DRAWING_RENDERER";

// The compositing programs kept alive from initialisation on, in loading order.
const char* const kCompositingPrograms[] = {
    "basicGrainShader",
    "basicShader",
    "layersGrainAlphaShader",
    "layersGrainShader",
    "layersGrainAlphaMultiplyShader",
    "layersGrainMultiplyShader",
    "layersGrainAlphaScreenShader",
    "layersGrainScreenShader",
    "layersGrainAlphaLightenShader",
    "layersGrainLightenShader",
    "layersGrainAlphaDarkenShader",
    "layersGrainDarkenShader",
    "layersAlphaShader",
    "layersShader",
    "layersEraserShader",
    "layersAlphaMultiplyShader",
    "layersMultiplyShader",
    "layersAlphaScreenShader",
    "layersScreenShader",
    "layersAlphaLightenShader",
    "layersLightenShader",
    "layersAlphaDarkenShader",
    "layersDarkenShader",
};

// Holds scaled alpha values to the 0 to 1 range; rendererSetBrushAlpha needs this because its
// scale factor can push a range end past 1.
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Makes a deep copy, so a queued request owns its own bytes and the host may reuse or change its
// buffer as soon as the call returns. A null array stays null and is not turned into an empty one.
HostByteArray copyBytes(const HostByteArray& bytes) {
    if (!bytes) return nullptr;
    return std::make_shared<core::Data>(*bytes);
}

// Keeps a null string apart from an empty one: null becomes nullopt, while "" is copied as a real
// value.
std::optional<std::string> copyString(const HostString& s) {
    if (!s) return std::nullopt;
    return *s;
}

// Returns true, after logging, when the call arrives while a host callback is still running. The
// callers free or rebuild the engine state, and the code that issued the callback would return to
// layers and brushes replaced underneath it.
bool refusedInsideCallback(const char* what) {
    if (hostCallbackDepth() <= 0) return false;
    engineLog(0, kTag, "%s called from inside a host callback: refused.\n", what);
    return true;
}

// A canvas-size RGBA buffer from the host, or null (logged) when its length is wrong.
HostByteArray canvasBytesOrNull(const HostByteArray& bytes, const char* what) {
    // The caller must hold the API lock, since the canvas size is read from shared state. Null
    // input gives null without a log entry, so callers that must tell "no bytes" from "wrong size"
    // have to test the input themselves.
    if (!bytes) return nullptr;
    RendererState& s = rendererState();
    // Before initialisation there is no canvas size to compare with, so the bytes are copied
    // unchecked.
    if (!s.gl.initialised) return copyBytes(bytes);
    // Four bytes per pixel: a 100 by 50 canvas needs exactly 20000 bytes. The factors are widened
    // to size_t first, so the product is not computed in float or int.
    const size_t want = size_t(s.geometry.canvasWidth) * size_t(s.geometry.canvasHeight) * 4;
    if (bytes->size() != want) {
        engineLog(0, kTag, "%s: %zu bytes do not match the canvas (%zu expected): dropped.\n", what, bytes->size(),
                  want);
        return nullptr;
    }
    return copyBytes(bytes);
}

// Takes the pointer by reference and nulls it, so the field it came from cannot be left dangling
// and a second call does nothing.
void freeLayer(RenderLayer*& layer) {
    if (layer) renderLayerFree(layer);
    layer = nullptr;
}

// Finds the brush whose width and jitter stand for the active brush. A dual brush is represented
// by its sub-brush 0 and an eraser by the brush it wraps; other kinds give null, and
// rendererGetBrushSize then falls back to its kind-specific queries.
BrushObject* stampBrushOf(const RendererState& s) {
    switch (s.objects.brushKind) {
        case BrushKind::Brush: return s.objects.brush;
        case BrushKind::Dual: return dualSubBrush(s.objects.brush, 0);
        case BrushKind::Eraser: return eraserInnerBrush(s.objects.brush);
        default: return nullptr;
    }
}

// Ties the dual brush to the alpha lock of the given layer. A locked layer forces alpha mode 0 and
// a stroke layer that is not wet; an unlocked one restores both values from the preset. It must
// run again whenever the current layer or its lock changes, which is why
// rendererSetCurrentLayerIndex and rendererSetLayerAlphaLocked both call it.
void applyDualCoupling(RendererState& s, const RenderLayer* layer) {
    if (!s.preset.dualCouplingEnabled || !layer) return;
    const bool locked = layer->alphaLocked != 0;
    if (s.objects.brush) dualSetAlphaMode(s.objects.brush, locked ? 0 : s.preset.dualPresetAlphaMode);
    if (s.layerSet.strokeLayer) s.layerSet.strokeLayer->wet = uint8_t(locked ? 0 : s.preset.dualPresetWet);
}

// Shows the pattern of the queued calls: the request is built first, then the API lock is taken
// just for the push. The operation itself happens later, when the queue is processed, so the state
// has not changed yet when the call returns.
void queueUndoOperation(UndoOperation op) {
    auto r = std::make_unique<CallUndoManagerRequest>();
    r->operation = op;
    ApiLock lock;
    eventQueuePushRequest(std::move(r));
}

// Shared by the requests that carry nothing but a layer index. The index is not checked here; it
// may also stop matching the same layer if earlier requests in the queue reorder the list.
void queueLayerIndex(RequestKind kind, int index) {
    auto r = std::make_unique<LayerIndexRequest>(kind);
    r->index = index;
    ApiLock lock;
    eventQueuePushRequest(std::move(r));
}

// The PNG and raw previews share one request type and differ only in kind. The result cannot be
// returned from the call, so the listener travels with the request.
void queuePreview(RequestKind kind, const HostObject& listener, int width, int height, int flag) {
    auto r = std::make_unique<GetPreviewRequest>(kind);
    r->listener = listener;
    r->width = width;
    r->height = height;
    r->flag = flag;
    ApiLock lock;
    eventQueuePushRequest(std::move(r));
}

// Chooses how wet paint is settled. Dual, eraser and alpha brushes use the edge-darkening request;
// the other kinds simply apply the stroke to the main layer. dryNow and rendererDry both ask here,
// so the immediate and the queued path treat a brush alike.
RequestKind dryingRequestKind(BrushKind kind) {
    return kind == BrushKind::Dual || kind == BrushKind::Eraser || kind == BrushKind::Alpha
               ? RequestKind::DarkenMainLayerEdges
               : RequestKind::ApplyStrokeToMainLayer;
}

}  // namespace

// ---- State and the API mutex ------------------------------------------------------

RendererState& rendererState() {
    // Built on first use, and the language guarantees that this happens once even with several
    // threads. That guarantee covers construction only; later access to the fields needs the API
    // lock where threads can meet.
    static RendererState state;
    return state;
}

EngineMutex* rendererApiMutex() {
    // Created once and never re-created: a reset made while another thread waits on the
    // mutex must not destroy it under that thread.
    static EngineMutex* mutex = mutexCreate();
    return mutex;
}

// Makes locking nest on one thread: if the thread already holds the mutex, this instance does not
// lock. rendererSetBrushAlpha and rendererSetOpacity rely on it, because each can call the other
// while holding its own lock.
ApiLock::ApiLock() {
    EngineMutex* m = rendererApiMutex();
    if (!mutexHeldByCurrentThread(m)) {
        mutexLock(m);
        // Marks this instance as the one that took the mutex. The destructor unlocks only then, so
        // an inner lock going out of scope does not release the mutex under the outer one.
        locked_ = true;
    }
}

ApiLock::~ApiLock() {
    if (locked_) mutexUnlock(rendererApiMutex());
}

// Hands the API mutex to the host bridge together with the call, so that callbacks sent from the
// engine go through the same lock as the interface functions.
bool rendererSendCallback(const HostObject& listener, const HostCallbackInfo& callback,
                          std::initializer_list<HostArg> args) {
    return hostSendCallback(rendererApiMutex(), nullptr, listener, callback.name, callback.signature, args);
}

// ---- Accessors ---------------------------------------------------------------------------

void canvasSize(float* w, float* h) {
    *w = rendererState().geometry.canvasWidth;
    *h = rendererState().geometry.canvasHeight;
}

void viewSize(float* w, float* h) {
    *w = rendererState().geometry.viewWidth;
    *h = rendererState().geometry.viewHeight;
}

void rendererScale(float* sx, float* sy) {
    *sx = rendererState().geometry.scaleX;
    *sy = rendererState().geometry.scaleY;
}

// Gives layer pixels per canvas pixel on each axis. The two can differ because rendererInit
// shrinks layers at large content scales: a 1600 wide canvas with scale 4 has 1200 wide layers, a
// ratio of 0.75. Without a current layer or with a zero canvas size the ratio is 1, so callers can
// multiply by it without a check.
void currentLayerSizeRatio(float* rx, float* ry) {
    const RendererState& s = rendererState();
    const RenderLayer* l = layerAt(s.layerSet.currentLayerIndex);
    *rx = l && s.geometry.canvasWidth != 0 ? l->width / s.geometry.canvasWidth : 1;
    *ry = l && s.geometry.canvasHeight != 0 ? l->height / s.geometry.canvasHeight : 1;
}

// Returns null for an index past the end. A negative int passed in converts to a huge unsigned
// value and gives null too. The pointer is borrowed; the list keeps it.
RenderLayer* layerAt(uint32_t index) {
    const auto& layers = rendererState().layerSet.layers;
    return index < layers.size() ? layers[index] : nullptr;
}

RenderLayer* currentLayer() { return layerAt(rendererState().layerSet.currentLayerIndex); }
uint32_t currentLayerIndexGet() { return rendererState().layerSet.currentLayerIndex; }
RenderLayer* drawTargetLayer() { return rendererState().strokeTarget.drawTarget; }
RenderLayer* strokeLayerGet() { return rendererState().layerSet.strokeLayer; }

void strokeStartPoint(float* x, float* y) {
    *x = rendererState().input.strokeStartX;
    *y = rendererState().input.strokeStartY;
}

// Tells only whether the stroke layer is in wet mode, even if nothing has been painted;
// wetPaintPending tells whether there is paint to dry.
int strokeLayerWet() {
    const RenderLayer* l = rendererState().layerSet.strokeLayer;
    return l && l->wet ? 1 : 0;
}

// Paint is pending only in wet mode, and then in one of two places: on the stroke layer itself, or
// on the wet layer. The wet layer counts only while it is attached beneath the stroke layer, so
// leftovers on a detached one do not trigger drying.
int wetPaintPending() {
    const RendererState& s = rendererState();
    const RenderLayer* l = s.layerSet.strokeLayer;
    if (!l || !l->wet) return 0;
    if (!l->empty) return 1;
    return l->underLayer && l->underLayer == s.layerSet.wetLayer && !s.layerSet.wetLayer->empty ? 1 : 0;
}

int alphaBrushFlag() { return 1; }

int layerModeFromBlend(const RenderLayer* layer) { return layer ? renderLayerBlendMode(layer) : 0; }

// The target is the index the layer has afterwards. With A, B, C, D, moving 0 to 2 first erases to
// B, C, D and then inserts at 2, giving B, C, A, D. Bad or equal indices change nothing. The
// current layer index is not adjusted, so it may name a different layer after the move.
void layersMove(uint32_t from, uint32_t to) {
    auto& layers = rendererState().layerSet.layers;
    if (from >= layers.size() || to >= layers.size() || from == to) return;
    RenderLayer* l = layers[from];
    layers.erase(layers.begin() + from);
    layers.insert(layers.begin() + to, l);
}

// Only takes the pointer out of the list; the layer is not freed. The caller must fetch the
// pointer beforehand and free or keep it, unlike with layersFreeAll.
void layersRemove(uint32_t index) {
    auto& layers = rendererState().layerSet.layers;
    if (index >= layers.size()) return;
    layers.erase(layers.begin() + index);
}

void layersFreeAll() {
    auto& layers = rendererState().layerSet.layers;
    for (RenderLayer*& l : layers) freeLayer(l);
    layers.clear();
}

// Maps a view point to canvas coordinates using the current layer's rectangles. The view origin is
// divided by the content scale because the incoming point is in scaled units while viewRect is in
// pixels. With a view rectangle at x 100 and 800 wide, content 1600 wide and scale 2, x = 250
// gives 1600 / 800 * (250 - 50) = 400. Without a current layer the point is returned unchanged.
void viewToCanvas(float x, float y, float* cx, float* cy) {
    const RendererState& s = rendererState();
    const RenderLayer* l = currentLayer();
    *cx = x;
    *cy = y;
    if (!l) return;
    const float* v = l->viewRect;
    const float* c = l->contentRect;
    bool same = true;
    // The rectangles count as equal within 1e-5 on all four values, so rounding noise does not
    // start a pointless mapping.
    for (int i = 0; i < 4; ++i) same = same && std::fabs(v[i] - c[i]) <= 1e-5f;
    // A zero-size view rectangle has no mapping; the point stays as it is.
    if (same || std::fabs(v[2]) < 1e-6f || std::fabs(v[3]) < 1e-6f) return;
    *cx = c[2] / v[2] * (x - v[0] / s.geometry.scaleX);
    *cy = c[3] / v[3] * (y - v[1] / s.geometry.scaleY);
}

// The inverse of viewToCanvas, and the two must be changed together. With the same numbers, x =
// 400 gives 400 * 800 / 1600 + 50 = 250. Here the content size is the divisor, so it is the one
// tested against zero.
void canvasToView(float x, float y, float* vx, float* vy) {
    const RendererState& s = rendererState();
    const RenderLayer* l = currentLayer();
    *vx = x;
    *vy = y;
    if (!l) return;
    const float* v = l->viewRect;
    const float* c = l->contentRect;
    bool same = true;
    for (int i = 0; i < 4; ++i) same = same && std::fabs(v[i] - c[i]) <= 1e-5f;
    if (same || std::fabs(c[2]) < 1e-6f || std::fabs(c[3]) < 1e-6f) return;
    *vx = x * v[2] / c[2] + v[0] / s.geometry.scaleX;
    *vy = y * v[3] / c[3] + v[1] / s.geometry.scaleY;
}

uint64_t inputLastTimestamp() { return rendererState().input.lastTimestamp; }

// Sizes the buffer from the current canvas, so in rendererInit it has to run after the new
// geometry is stored.
void resetWetPaintBuffer() {
    const RendererState& s = rendererState();
    wetBufferReset(int(s.geometry.canvasWidth), int(s.geometry.canvasHeight), 8);
}

// Settles wet paint at once, without going through the queue, so that the result is on the layer
// when this returns. rendererDry is the queued counterpart for the host.
void dryNow() {
    RendererState& s = rendererState();
    if (wetPaintPending()) runRequestNow(std::make_unique<EngineRequest>(dryingRequestKind(s.objects.brushKind)));
    resetWetPaintBuffer();
}

// Takes over ownership of the brush: the previous one is released with the free function that came
// with it. Passing the same pointer again does not free it, so the kind or free function can be
// changed in place. A null brush forces the kind to None whatever was passed, which keeps
// kind-based switches from using a missing object.
void rendererSetBrush(BrushObject* brush, BrushFreeFunction freeFunction, BrushKind kind) {
    RendererState& s = rendererState();
    if (s.objects.brush && s.objects.brushFree && s.objects.brush != brush) s.objects.brushFree(s.objects.brush);
    s.objects.brush = brush;
    s.objects.brushFree = freeFunction;
    s.objects.brushKind = brush ? kind : BrushKind::None;
}

// Owns the filter in the same way as rendererSetBrush owns the brush: the old one is freed by its
// own function unless it is the same object.
void rendererSetStrokeFilter(StrokeFilter* filter, StrokeFilterFreeFunction freeFunction) {
    RendererState& s = rendererState();
    if (s.objects.strokeFilter && s.objects.strokeFilterFree && s.objects.strokeFilter != filter) s.objects.strokeFilterFree(s.objects.strokeFilter);
    s.objects.strokeFilter = filter;
    s.objects.strokeFilterFree = freeFunction;
}

// Same ownership rule as for the brush and the stroke filter; the function pointer must be
// replaced together with the object, since it belongs to that object's type.
void rendererSetAnimator(AnimatorObject* animator, AnimatorFreeFunction freeFunction) {
    RendererState& s = rendererState();
    if (s.objects.animator && s.objects.animatorFree && s.objects.animator != animator) s.objects.animatorFree(s.objects.animator);
    s.objects.animator = animator;
    s.objects.animatorFree = freeFunction;
}

// ---- Presets and brush state -------------------------------------------------------------

void rendererSetDefaultTimeConstant(float seconds) { pt1SetDefaultTimeConstant(seconds); }

void rendererLoadPreset(const HostString& presetPath, const HostObject& listener) {
    recordLoadPreset(presetPath);
    auto r = std::make_unique<LoadPresetRequest>();
    // A null path is queued as an empty string, because the request has no separate state for "no
    // path".
    r->path = presetPath ? *presetPath : std::string();
    r->listener = listener;
    ApiLock lock;
    eventQueuePushRequest(std::move(r));
}

// Only the value 1 enables the filter; other non-zero values turn it off.
void rendererSetStrokeFilterEnabled(int enabled) {
    ApiLock lock;
    rendererState().objects.strokeFilterEnabled = enabled == 1 ? 1 : 0;
}

void rendererSetClearColor(float r, float g, float b) {
    ApiLock lock;
    RendererState& s = rendererState();
    s.colors.clearR = r;
    s.colors.clearG = g;
    s.colors.clearB = b;
}

// The colour is stored before brushesApplyColor runs, since that call takes no arguments and has
// only the shared state to read it from. Both happen under one lock, so no other locked call sees
// a half-updated colour.
void rendererSetColor(float r, float g, float b) {
    recordSetColor(r, g, b);
    ApiLock lock;
    RendererState& s = rendererState();
    s.colors.colorR = r;
    s.colors.colorG = g;
    s.colors.colorB = b;
    brushesApplyColor();
}

// Applies the alpha slider, 0 to 1, by rescaling the animators bound to alpha. Dynamic setting 1
// sends the value to rendererSetOpacity instead, while settings 2 and 3 send opacity here. As the
// settings exclude each other, the two functions cannot call back and forth. Smudge brushes skip
// this routing and take the value directly.
void rendererSetBrushAlpha(float x) {
    RendererState& s = rendererState();
    ApiLock lock;
    if (s.objects.brushKind != BrushKind::Smudge && s.preset.alphaDynamicSetting == 1) {
        rendererSetOpacity(x);
        return;
    }
    s.sliders.lastBrushAlpha = x;
    s.sliders.recordedBrushAlpha = x;
    if (s.objects.brushKind == BrushKind::Smudge) {
        smudgeSetOpacity(s.objects.brush, x);
        return;
    }
    // Maps the slider linearly onto the preset's range: with limits 0.2 and 0.8, a slider at 0.5
    // gives 0.5 and a slider at 0 gives 0.2.
    const float v = s.preset.layerMinBrushAlpha + (s.preset.layerMaxBrushAlpha - s.preset.layerMinBrushAlpha) * x;
    void* excluded = nullptr;
    // For a dual brush one sub-brush keeps its alpha: sub-brush 1 with setting 2, otherwise
    // sub-brush 0. Bindings aimed at that sub-brush are skipped below.
    if (s.objects.brushKind == BrushKind::Dual) excluded = dualSubBrush(s.objects.brush, s.preset.alphaDynamicSetting == 2 ? 1 : 0);
    for (const SliderBinding& e : s.preset.alphaBindings) {
        // The first entry without an animator ends the list; later entries are not looked at.
        if (!e.animator) break;
        void* target = speedAnimatorTarget(e.animator);
        if (excluded && target == excluded) continue;
        // A binding whose reference alpha is 0 cannot be scaled; it keeps its values.
        if (std::fabs(e.toValue) < 1e-6f) {
            engineLog(0, kTag, "Brush alpha binding with a zero reference value: not scaled.\n");
            continue;
        }
        // Scales the binding so that its end value lands on v while the other values keep their
        // proportion to it. With v = 0.5, an end value of 0.8 and a start of 0.4, k is 0.625 and
        // the range becomes 0.25 to 0.5. The scaling starts from the stored reference values, not
        // the animator's current ones, so repeated slider moves do not accumulate.
        const float k = v / e.toValue;
        speedAnimatorSetRanges(e.animator, clamp01(k * e.fromValue), clamp01(k * e.toValue),
                               clamp01(k * e.fromPressureValue), clamp01(k * e.toPressureValue),
                               clamp01(k * e.startValue));
        // The brush gets the end value directly as well, so it has the new alpha before the
        // animator next updates it.
        if (target) brushSetAlpha(static_cast<BrushObject*>(target), clamp01(k * e.toValue));
    }
}

// Applies the opacity slider. Settings 2 and 3 turn it into brush alpha; otherwise it goes to the
// stroke layer. The slider value is stored before either route is taken, so it is remembered in
// each case.
void rendererSetOpacity(float x) {
    RendererState& s = rendererState();
    ApiLock lock;
    s.sliders.lastOpacity = x;
    s.sliders.recordedOpacity = x;
    if (s.objects.brushKind != BrushKind::Smudge && (s.preset.alphaDynamicSetting == 2 || s.preset.alphaDynamicSetting == 3)) {
        rendererSetBrushAlpha(x);
        return;
    }
    if (s.objects.brushKind == BrushKind::Smudge) {
        smudgeSetOpacity(s.objects.brush, x);
        return;
    }
    // Here the value is clamped to the preset's limits, not stretched over them as brush alpha is:
    // with limits 0.2 and 0.8, a slider at 0.9 gives 0.8 and one at 0.5 stays 0.5. The minimum
    // must not exceed the maximum, or std::clamp is undefined.
    if (s.layerSet.strokeLayer) s.layerSet.strokeLayer->opacity = std::clamp(x, s.preset.layerMinOpacity, s.preset.layerMaxOpacity);
}

// Applies the width slider, 0 to 1; the first parameter is ignored. Smudge and pixelator brushes
// have their own handling, and the rest are driven through the preset's width bindings.
void rendererSetBrushWidth(int, float x) {
    ApiLock lock;
    RendererState& s = rendererState();
    s.sliders.lastWidth = x;
    s.sliders.recordedWidth = x;
    if (s.objects.brushKind == BrushKind::Smudge) {
        // Turns the slider into a rate from 0.05 to 0.9, so the smallest setting still has an
        // effect.
        smudgeSetRate(s.objects.brush, 0.85f * x + 0.05f);
        return;
    }
    if (s.objects.brushKind == BrushKind::Pixelator) {
        pixelatorSetWidthFromSlider(s.objects.brush, x);
        return;
    }
    if (s.preset.widthBindings.empty() || !s.preset.widthBindings.front().animator) return;
    // Unlike alpha, the mapped width multiplies the binding values without first dividing by the
    // end value: limits 2 and 10 with a slider at 0.5 give w = 6, and an end value of 1.5 becomes
    // a width of 9. A zero end value therefore needs no special case, and nothing is clamped.
    const float w = s.preset.layerMinBrushWidth + (s.preset.layerMaxBrushWidth - s.preset.layerMinBrushWidth) * x;
    for (const SliderBinding& e : s.preset.widthBindings) {
        if (!e.animator) break;
        speedAnimatorSetRanges(e.animator, w * e.fromValue, w * e.toValue, w * e.fromPressureValue,
                               w * e.toPressureValue, w * e.startValue);
        void* target = speedAnimatorTarget(e.animator);
        if (target) brushSetWidth(static_cast<BrushObject*>(target), w * e.toValue, w * e.referenceValue);
    }
}

// Estimates the visible size of the brush. The first width binding is preferred: the mean of its
// range, widened by half the position jitter. A range of 4 to 8 with jitter 0.5 gives 1.25 * 6 =
// 7.5. Without a binding it uses the stamp brush's own width, then the pixelator or smudge size,
// and 0 when there is nothing to measure.
float rendererGetBrushSize() {
    const RendererState& s = rendererState();
    if (!s.objects.brush) return 0;
    BrushObject* b = stampBrushOf(s);
    const float jitter = b ? brushPositionJitter(b) : 0;
    if (!s.preset.widthBindings.empty() && s.preset.widthBindings.front().animator) {
        float from = 0, to = 0;
        speedAnimatorGetRange(s.preset.widthBindings.front().animator, &from, &to);
        return b ? (jitter * 0.5f + 1) * (from + to) * 0.5f : (from + to) * 0.5f;
    }
    if (b) return (jitter * 0.5f + 1) * brushWidth(b);
    if (s.objects.brushKind == BrushKind::Pixelator) return pixelatorWidth(s.objects.brush);
    if (s.objects.brushKind == BrushKind::Smudge) return smudgeSize(s.objects.brush);
    return 0;
}

// Places the canvas on screen by giving the listed layers and the stroke layer the same view
// rectangle, in pixels. The rectangle must be the same for all of them, because viewToCanvas reads
// it from whichever layer is current. Ignored until rendererInit has finished.
void rendererSetViewFrame(int x, int y, int w, int h) {
    ApiLock lock;
    RendererState& s = rendererState();
    if (!s.gl.initialised) return;
    RenderLayer* cur = currentLayer();
    // The sticker has to be moved first, since its new place is worked out from the old rectangle,
    // which the loop below overwrites.
    if (cur && stickerExists()) {
        const float ox = cur->viewRect[0], oy = cur->viewRect[1], ow = cur->viewRect[2];
        float px = 0, py = 0;
        // A zero-width old frame gives no scale to carry the sticker over; it stays put.
        if (std::fabs(ow) > 1e-6f && stickerPosition(&px, &py)) {
            // The width ratio scales both axes. For an old frame at x 0 and 800 wide, a new one at
            // x 100 and 1600 wide, and scale 2, k is 2 and a sticker at 50 moves to 50 + 2 * 50 =
            // 150, the same spot on the canvas.
            const float k = float(w) / ow;
            stickerMoveTo(float(x) / s.geometry.scaleX + k * (px - ox / s.geometry.scaleX),
                                  float(y) / s.geometry.scaleY + k * (py - oy / s.geometry.scaleY), k);
        }
    }
    auto setRect = [&](RenderLayer* l) {
        if (!l) return;
        l->viewRect[0] = float(x);
        l->viewRect[1] = float(y);
        l->viewRect[2] = float(w);
        l->viewRect[3] = float(h);
    };
    for (RenderLayer* l : s.layerSet.layers) setRect(l);
    setRect(s.layerSet.strokeLayer);
    compositeMarkFull();
}

// ---- Layers ------------------------------------------------------------------------------

int rendererGetLayerCount() { return int(rendererState().layerSet.layers.size()); }
int rendererGetCurrentLayerIndex() { return int(rendererState().layerSet.currentLayerIndex); }

// Takes effect at once, without the queue. The index is stored even when it is past the end;
// currentLayer then returns null until a valid index arrives. The dual coupling is applied only
// for an existing layer, because it depends on that layer's alpha lock.
void rendererSetCurrentLayerIndex(unsigned index) {
    ApiLock lock;
    RendererState& s = rendererState();
    s.layerSet.currentLayerIndex = index;
    if (index < s.layerSet.layers.size()) applyDualCoupling(s, s.layerSet.layers[index]);
    resetWetPaintBuffer();
}

void rendererAddLayer(int undoable) {
    auto r = std::make_unique<AddLayerRequest>();
    ApiLock lock;
    const RendererState& s = rendererState();
    // The list size is the index just past the last layer, so the new layer goes on top. It is
    // read under the lock, at the time of the call.
    r->index = int(s.layerSet.layers.size());
    r->width = int(s.geometry.canvasWidth);
    r->height = int(s.geometry.canvasHeight);
    r->undoable = undoable;
    eventQueuePushRequest(std::move(r));
}

void rendererDeleteLayer(unsigned index) { queueLayerIndex(RequestKind::DeleteLayer, int(index)); }

void rendererEraseLayer(unsigned index, int undoable) {
    auto r = std::make_unique<EraseLayerRequest>();
    r->index = int(index);
    r->undoable = undoable;
    ApiLock lock;
    eventQueuePushRequest(std::move(r));
}

void rendererEraseLayerWithMask(unsigned index, const HostByteArray& rgbaMask) {
    auto r = std::make_unique<EraseLayerWithMaskRequest>();
    r->index = int(index);
    ApiLock lock;
    r->mask = canvasBytesOrNull(rgbaMask, "EraseLayerWithMask");
    eventQueuePushRequest(std::move(r));
}

void rendererMoveLayer(int from, int to) {
    auto r = std::make_unique<MoveLayerRequest>();
    r->from = from;
    r->to = to;
    ApiLock lock;
    eventQueuePushRequest(std::move(r));
}

void rendererFlipLayer(int index, int horizontal) {
    // Any non-zero value means a horizontal flip.
    queueLayerIndex(horizontal ? RequestKind::FlipHorizontal : RequestKind::FlipVertical, index);
}

void rendererDuplicateLayer(int index) { queueLayerIndex(RequestKind::Duplicate, index); }

void rendererMergeLayers(int index, int intoIndex) {
    auto r = std::make_unique<MergeLayersRequest>();
    r->index = index;
    r->intoIndex = intoIndex;
    ApiLock lock;
    eventQueuePushRequest(std::move(r));
}

void rendererSetLayerHidden(int index, int hidden) {
    auto r = std::make_unique<SetLayerValueRequest>(RequestKind::SetHidden);
    r->index = index;
    r->value = hidden;
    ApiLock lock;
    eventQueuePushRequest(std::move(r));
}

void rendererSetLayerCompositingMode(int index, int mode) {
    auto r = std::make_unique<SetLayerValueRequest>(RequestKind::SetCompositingMode);
    r->index = index;
    r->value = mode;
    ApiLock lock;
    eventQueuePushRequest(std::move(r));
}

// Takes one of two routes. An undoable change is queued, so it runs in order with the other
// recorded operations. Otherwise the layer is changed immediately, which suits a slider being
// dragged, and the value is clamped to the preset's limits here.
void rendererSetLayerOpacity(unsigned index, int undoable, float opacity) {
    ApiLock lock;
    RendererState& s = rendererState();
    if (undoable) {
        auto r = std::make_unique<SetLayerValueRequest>(RequestKind::SetOpacity);
        r->index = int(index);
        r->opacity = opacity;
        eventQueuePushRequest(std::move(r));
        return;
    }
    if (!s.gl.initialised) return;
    RenderLayer* l = layerAt(index);
    if (!l) {
        engineLog(0, kTag, "SetLayerOpacity: no layer %u.\n", index);
        return;
    }
    l->opacity = std::clamp(opacity, s.preset.layerMinOpacity, s.preset.layerMaxOpacity);
}

// Changes the lock at once, with no undo request.
void rendererSetLayerAlphaLocked(unsigned index, int locked) {
    ApiLock lock;
    RendererState& s = rendererState();
    if (!s.gl.initialised) return;
    RenderLayer* l = layerAt(index);
    if (!l) {
        engineLog(0, kTag, "SetLayerAlphaLocked: no layer %u.\n", index);
        return;
    }
    l->alphaLocked = locked ? 1 : 0;
    // Only the current layer's lock affects the brush; locking another layer must leave the dual
    // settings alone.
    if (index == s.layerSet.currentLayerIndex) applyDualCoupling(s, l);
}

// ---- Undo --------------------------------------------------------------------------------

bool rendererCanUndo() {
    const RendererState& s = rendererState();
    if (s.input.curveOpen || s.input.stickerGesture) return false;
    return undoCanUndo() || stickerExists();
}

// A floating sticker blocks redo though it allows undo: the sticker is the newest change, and
// redoing past it would apply steps out of order.
bool rendererCanRedo() {
    const RendererState& s = rendererState();
    if (s.input.curveOpen || s.input.stickerGesture) return false;
    if (stickerExists()) return false;
    return undoCanRedo();
}

void rendererUndo() { queueUndoOperation(UndoOperation::Undo); }
void rendererRedo() { queueUndoOperation(UndoOperation::Redo); }
void rendererBeginUndoGroup() { queueUndoOperation(UndoOperation::BeginGroup); }
void rendererEndUndoGroup() { queueUndoOperation(UndoOperation::EndGroup); }
void rendererClearUndoStack() { queueUndoOperation(UndoOperation::Clear); }

// Set directly under the lock and not queued, so the new listener is in place when the call
// returns.
void rendererSetUndoListener(const HostObject& listener) {
    ApiLock lock;
    undoSetListener(listener);
}

// ---- Mask and paper ----------------------------------------------------------------------

void rendererSetMaskPixels(const HostByteArray& rgba) {
    auto r = std::make_unique<SetMaskPixelsRequest>();
    ApiLock lock;
    const RendererState& s = rendererState();
    // Null input is a valid request and is queued with no bytes. Only an array of the wrong length
    // ends the call early.
    if (rgba) {
        // A mask of the wrong size is dropped; the request is not queued at all, so the mask
        // in place stays.
        r->bytes = canvasBytesOrNull(rgba, "SetMaskPixels");
        if (!r->bytes) return;
    }
    r->width = int(s.geometry.canvasWidth);
    r->height = int(s.geometry.canvasHeight);
    eventQueuePushRequest(std::move(r));
}

void rendererSetMaskFileName(const HostString& name) {
    auto r = std::make_unique<SetMaskFileNameRequest>();
    r->name = copyString(name);
    ApiLock lock;
    eventQueuePushRequest(std::move(r));
}

void rendererSetPaper(const HostString& texture, const float rgba[4], const HostString& grainA,
                      const HostString& grainB, const HostObject& listener, int undoable) {
    auto r = std::make_unique<SetPaperRequest>();
    r->texture = copyString(texture);
    r->grainA = copyString(grainA);
    r->grainB = copyString(grainB);
    // Without a colour the request keeps the one it was constructed with. The array must hold as
    // many floats as the request's colour field, because the copy size comes from that field.
    if (rgba) std::memcpy(r->color, rgba, sizeof r->color);
    r->listener = listener;
    r->undoable = undoable;
    ApiLock lock;
    eventQueuePushRequest(std::move(r));
}

// ---- Pixels in and out -------------------------------------------------------------------

void rendererSetLayerBaseRawData(int index, const HostByteArray& rgba, const HostObject& listener) {
    auto r = std::make_unique<LayerBaseRequest>(RequestKind::SetLayerBaseRawData);
    r->index = index;
    r->bytes = copyBytes(rgba);
    r->listener = listener;
    ApiLock lock;
    eventQueuePushRequest(std::move(r));
}

void rendererSetLayerBasePNG(int index, const HostByteArray& png, const HostObject& listener) {
    auto r = std::make_unique<LayerBaseRequest>(RequestKind::SetLayerBasePNG);
    r->index = index;
    // Compressed data has no fixed length for a given canvas, so there is no size to check the
    // bytes against at this point.
    r->bytes = copyBytes(png);
    r->listener = listener;
    ApiLock lock;
    eventQueuePushRequest(std::move(r));
}

void rendererSetRenderLayerWithRawData(const HostByteArray& rgba, int keepAlpha, const HostObject& listener) {
    auto r = std::make_unique<SetRenderLayerWithRawDataRequest>();
    r->keepAlpha = keepAlpha;
    r->listener = listener;
    // The lock is taken before the pixels are examined, as the length check reads the canvas size
    // from shared state.
    ApiLock lock;
    if (rgba) {
        // Pixels of the wrong size are dropped with the whole request; the listener is
        // released without a call (it would otherwise be asked to draw by itself).
        r->pixels = canvasBytesOrNull(rgba, "SetRenderLayerWithRawData");
        if (!r->pixels) return;
    }
    eventQueuePushRequest(std::move(r));
}

void rendererApplyStrokeToMainLayer() {
    ApiLock lock;
    eventQueuePushRequest(std::make_unique<EngineRequest>(RequestKind::ApplyStrokeToMainLayer));
}

void rendererGetLayerCurrentRawData(int index, const HostObject& listener, int width, int height, int flag) {
    auto r = std::make_unique<GetLayerCurrentRawDataRequest>();
    r->index = index;
    r->listener = listener;
    r->width = width;
    r->height = height;
    r->flag = flag;
    ApiLock lock;
    eventQueuePushRequest(std::move(r));
}

void rendererGetPreviewPNG(const HostObject& listener, int width, int height, int flag) {
    queuePreview(RequestKind::GetPreviewPNG, listener, width, height, flag);
}

void rendererGetPreviewRawData(const HostObject& listener, int width, int height, int flag) {
    queuePreview(RequestKind::GetPreviewRawData, listener, width, height, flag);
}

// ---- Drying and stickers -----------------------------------------------------------------

bool rendererNeedsDrying() {
    if (!wetBufferIsClean()) return true;
    return wetPaintPending() != 0;
}

// Queues the drying and returns whether there was anything to do. Pending layer paint queues a
// request and clears the buffer. A used buffer with no layer paint is only cleared, still giving
// true. With neither, nothing changes and the result is false.
bool rendererDry() {
    ApiLock lock;
    RendererState& s = rendererState();
    if (wetPaintPending()) {
        eventQueuePushRequest(std::make_unique<EngineRequest>(dryingRequestKind(s.objects.brushKind)));
    } else if (wetBufferIsClean()) {
        return false;
    }
    resetWetPaintBuffer();
    return true;
}

void rendererCreateStickerFromLayer(int index) { queueLayerIndex(RequestKind::CreateStickerFromLayer, index); }

bool rendererHasSticker() { return stickerExists(); }

void rendererDropSticker() {
    ApiLock lock;
    eventQueuePushRequest(std::make_unique<EngineRequest>(RequestKind::DropSticker));
}

// ---- Bucket fill and fill animation ---------------------------------------------------------

void rendererFillLayerWithColorAtPosition(int layer, const std::vector<HostString>& grainLists,
                                          const std::vector<float>& grainFactors,
                                          const std::vector<float>& grainModes, float x, float y, float opacity,
                                          float grainPower, float grainScale) {
    // The call is recorded with its original arguments, before the grain lists are cut down to
    // what the request can hold.
    recordFill(layer, grainLists, grainFactors, grainModes, x, y, opacity, grainPower, grainScale);
    auto r = std::make_unique<FillLayerRequest>();
    r->layer = layer;
    // Takes at most three grain lists and stops at the first null one, so A, null, C yields only
    // A. The factor and mode arrays may be shorter than the lists; missing entries become 0.
    for (size_t i = 0; i < 3 && i < grainLists.size() && grainLists[i]; ++i) {
        r->grainLists[i] = *grainLists[i];
        r->grainFactors[i] = i < grainFactors.size() ? grainFactors[i] : 0;
        r->grainModes[i] = i < grainModes.size() ? grainModes[i] : 0;
    }
    r->x = x;
    r->y = y;
    r->opacity = opacity;
    r->grainPower = grainPower;
    r->grainScale = grainScale;
    ApiLock lock;
    eventQueuePushRequest(std::move(r));
}

namespace {

// Centre of the growing circle, in the layer's pixels with y counted from the bottom. The
// animation holds it through an untyped pointer, so it must be deleted as this type.
struct FillAnimationCentre {
    float x = 0, y = 0;
};

// Supplies the shader's inputs for one frame. The frame number is divided by 40 to give the
// progress, so frame 10 is 0.25; that divisor must match the frameCount set in
// rendererBeginFillAnimation. The larger layer side is passed as the reference for the circle's
// size. A missing centre falls back to 0, 0.
int fillAnimationSetUniforms(LayerAnimation* animation, RenderLayer* layer) {
    const auto* c = static_cast<const FillAnimationCentre*>(animation->userData);
    const float cx = c ? c->x : 0, cy = c ? c->y : 0;
    ffColor(cx, cy, float(animation->frame) / 40.0f, std::max(layer->width, layer->height), 1, animation->program);
    // The program also needs the layer's own size to place the circle.
    ffColor(layer->width, layer->height, 0, 0, 2, animation->program);
    return 2;
}

// Deletes the centre through its real type before the layer goes, since the layer's animation sees
// only an untyped pointer. The pointer is then nulled so nothing can reach the deleted centre
// while the layer is freed. The animation state is left alone; callers set it to 0.
void freeFillAnimationLayer(RendererState& s) {
    if (s.fillAnimation.layer) {
        if (s.fillAnimation.layer->animation) delete static_cast<FillAnimationCentre*>(s.fillAnimation.layer->animation->userData);
        if (s.fillAnimation.layer->animation) s.fillAnimation.layer->animation->userData = nullptr;
        freeLayer(s.fillAnimation.layer);
    }
}

}  // namespace

// The fill animation calls take no lock: they come from the drawing thread only.
void rendererBeginFillAnimation(float x, float y) {
    RendererState& s = rendererState();
    // State 0 is idle, 1 is prepared and 2 is running. A second begin is ignored, which keeps the
    // existing animation layer from being overwritten and lost.
    if (s.fillAnimation.state != 0 || !s.gl.initialised) return;
    RenderLayer* cur = currentLayer();
    if (!cur) return;
    ShaderProgram* program = shaderGet("fillAnimationShader");
    if (!program) {
        engineLog(0, kTag, "BeginFillAnimation: no program \"fillAnimationShader\".\n");
        return;
    }
    const float transparent[4] = {0, 0, 0, 0};
    RenderLayer* copy = renderLayerCreate(GL_RGBA, transparent, nullptr, int(cur->width), int(cur->height));
    if (!copy) {
        // No animation has taken over the program yet, so the reference obtained above has to be
        // given back here.
        shaderRelease(program);
        return;
    }
    renderLayerCopy(copy, cur, 0);
    // The copy takes over blending, opacity and view rectangle, so it is drawn in the same place
    // and manner as the layer it stands for.
    copy->blendSource = cur->blendSource;
    copy->blendDestination = cur->blendDestination;
    copy->opacity = cur->opacity;
    std::memcpy(copy->viewRect, cur->viewRect, sizeof copy->viewRect);
    renderLayerSetUnderLayer(copy, cur);
    auto* animation = new LayerAnimation();
    animation->frameCount = 40;
    animation->program = program;
    animation->setUniforms = fillAnimationSetUniforms;
    // The touch point counts y from the top and the shader from the bottom: on a layer 1000 high,
    // y = 200 becomes 800.
    animation->userData = new FillAnimationCentre{x, cur->height - y};
    layerAnimationSet(copy, animation);
    s.fillAnimation.layer = copy;
    s.fillAnimation.state = 1;
}

// Starts only a prepared animation, so a repeated call does not throw a running one back to its
// beginning.
void rendererStartFillAnimation() {
    RendererState& s = rendererState();
    if (s.fillAnimation.state != 1) return;
    s.fillAnimation.state = 2;
    if (s.fillAnimation.layer) layerAnimationRestart(s.fillAnimation.layer);
}

void rendererEndFillAnimation() {
    RendererState& s = rendererState();
    // A prepared animation that never started ends too; its layer would otherwise stay.
    if (s.fillAnimation.state != 1 && s.fillAnimation.state != 2) return;
    s.fillAnimation.state = 0;
    freeFillAnimationLayer(s);
}

// A prepared animation that has not been started reports false.
bool rendererIsFillAnimationRunning() { return rendererState().fillAnimation.state == 2; }

// ---- Frame, size, set-up -----------------------------------------------------------------

void rendererReset() {
    if (refusedInsideCallback("rendererReset")) return;
    ApiLock lock;
    RendererState& s = rendererState();
    // The GL flags are raised for the length of the teardown, also when they were already down,
    // and lowered again once everything is released.
    s.gl.glAlive = true;
    engineSetGLAlive(true);
    for (ShaderProgram* p : s.gl.compositingPrograms) shaderRelease(p);
    s.gl.compositingPrograms.clear();
    // A floating sticker belongs to the drawing being reset.
    stickerRelease();
    layersFreeAll();
    presetFreeNamedLayers();
    // Clears the draw target after the layers are freed, as it may point to one of them.
    drawTargetSet(nullptr);
    freeFillAnimationLayer(s);
    s.fillAnimation.state = 0;
    freeLayer(s.layerSet.strokeLayer);
    freeLayer(s.layerSet.alphaLayer);
    freeLayer(s.layerSet.wetLayer);
    renderLayerReleaseScratch();
    compositeReleaseLayersBelow();
    undoFree();
    presetUnload();
    // With this flag down rendererInit will run again; while it is up, that call returns at once.
    s.gl.glAlive = false;
    engineSetGLAlive(false);
    s.gl.initialised = false;
    // Until the next set-up, brushes drawn on their own see content scale 1.
    s.geometry.scaleX = s.geometry.scaleY = 1;
    compositeMarkFull();
}

// Sets up the engine for a canvas of w by h pixels. The order matters: geometry comes before the
// buffers and layers sized from it, and the initialised flag comes last. The starting list is an
// opaque white paper at index 0 with a transparent layer above it.
void rendererInit(int w, int h, float sx, float sy) {
    if (refusedInsideCallback("rendererInit")) return;
    ApiLock lock;
    RendererState& s = rendererState();
    // A second call without a rendererReset in between is ignored, so existing layers are not
    // leaked or replaced.
    if (s.gl.glAlive) return;
    s.gl.glAlive = true;
    engineSetGLAlive(true);
    // The framebuffer has to be saved before the next two calls, which take no arguments and refer
    // to it.
    saveDefaultFramebuffer();
    bindDefaultFramebuffer();
    s.gl.defaultFramebuffer = defaultFramebuffer();
    rendererSetReplayOffset(0, 0);
    rendererSetReplayTargetSize(w, h);
    s.geometry.canvasWidth = float(w);
    s.geometry.canvasHeight = float(h);
    s.geometry.viewWidth = float(w);
    s.geometry.viewHeight = float(h);
    s.geometry.viewOffsetX = s.geometry.viewOffsetY = 0;
    s.geometry.viewFrameWidth = float(w);
    s.geometry.viewFrameHeight = float(h);
    s.geometry.scaleX = sx;
    s.geometry.scaleY = sy;
    resetWetPaintBuffer();
    // Large content scales shrink the layers so that a layer holds at most 3 pixels per point
    // on each axis; each axis keeps its own factor (never above 1).
    const int lw = sx > 3 ? int(float(w) * 3 / sx) : w;
    // A side of 1600 at scale 4 becomes 1200, while at scale 3 or below it is unchanged.
    const int lh = sy > 3 ? int(float(h) * 3 / sy) : h;
    for (const char* name : kCompositingPrograms)
        if (ShaderProgram* p = shaderGet(name)) s.gl.compositingPrograms.push_back(p);
    const float white[4] = {1, 1, 1, 1};
    const float transparent[4] = {0, 0, 0, 0};
    RenderLayer* paper = renderLayerCreate(GL_RGBA, white, nullptr, lw, lh);
    RenderLayer* first = renderLayerCreate(GL_RGBA, transparent, nullptr, lw, lh);
    if (paper) {
        renderLayerClear(paper, 1);
        s.layerSet.layers.push_back(paper);
    }
    if (first) {
        // Source-over blending for colours already multiplied by their alpha.
        first->blendSource = GL_ONE;
        first->blendDestination = GL_ONE_MINUS_SRC_ALPHA;
        renderLayerClear(first, 1);
        s.layerSet.layers.push_back(first);
    }
    s.layerSet.currentLayerIndex = 0;
    drawTargetSet(paper);
    s.layerSet.strokeLayer = renderLayerCreate(GL_RGBA, transparent, nullptr, lw, lh);
    s.layerSet.alphaLayer = renderLayerCreate(GL_RGBA, transparent, nullptr, lw, lh);
    s.layerSet.wetLayer = renderLayerCreate(GL_RGBA, transparent, nullptr, lw, lh);
    for (RenderLayer* l : {s.layerSet.strokeLayer, s.layerSet.alphaLayer, s.layerSet.wetLayer})
        if (l) renderLayerClear(l, 1);
    undoCreate(-1);
    // Set only now, because setters such as rendererSetViewFrame use this flag to decide whether
    // layers exist.
    s.gl.initialised = true;
    compositeMarkFull();
}

// Changes only the view: the canvas size and the layers keep what rendererInit gave them. The view
// offset goes back to zero, so an earlier one does not shift the resized view.
void rendererSetViewSize(int width, int height, float sx, float sy) {
    RendererState& s = rendererState();
    s.geometry.viewWidth = float(width);
    s.geometry.viewHeight = float(height);
    s.geometry.viewFrameWidth = float(width);
    s.geometry.viewFrameHeight = float(height);
    s.geometry.viewOffsetX = s.geometry.viewOffsetY = 0;
    s.geometry.scaleX = sx;
    s.geometry.scaleY = sy;
    // The host may hand over a new framebuffer with the same size and name.
    compositeMarkFull();
}

// ---- Replay ------------------------------------------------------------------------------

int rendererReplayRecord(const HostByteArray& record, const HostObject& listener) {
    // Runs at once and returns the replay's own result, unlike the queued calls above.
    return replayRecordNow(record, listener);
}

