// The frame: the open stroke, a tap or a sticker gesture, else the queued events; the end of
// a stroke with the filling handshake; then the compositing of paper and layers.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/brushes/brush_hooks.h"
#include "engine/brushes/preset_loader.h"
#include "engine/composite_changes.h"
#include "engine/containers.h"
#include "engine/gl_utils.h"
#include "engine/layer_events.h"
#include "engine/render_layer.h"
#include "engine/renderer.h"
#include "engine/renderer_state.h"
#include "engine/requests.h"
#include "engine/sticker.h"

namespace {

// Draws one frame: it advances whichever input is active, then composites the layers into the
// default framebuffer. rendererDrawFrame picks a sticker gesture, an open curve or a pending tap,
// in that order, and drains queued events when none is active. Strokes and taps are drawn into the
// stroke target, and endOfStroke then moves them into the wet or main layer, after the host has
// been asked for a fill if a contour was open. Drawing steps report what they touched in a
// rectangle R, while frame.dirtyRect gathers the whole stroke's extent. composite repaints just R,
// or the full view when it is handed the empty rectangle.
const char* const kTag = "DRAWING_RENDERER";

// A frame repeats its pass while events remain and a flush was asked for. A sticker gesture
// keeps events waiting, so the repeat is bounded: the second pass drains what the first
// left, a third catches what a callback queued after the drain.
constexpr int kMaxPasses = 3;

// rect holds x, y, width and height. A hook that draws nothing leaves it at the empty value set
// beforehand, and rectUnion then keeps into unchanged, which is why callers reset it before each
// hook.
void unite(EngineRect& into, const float rect[4]) { into = rectUnion(into, EngineRect{rect[0], rect[1], rect[2], rect[3]}); }

// A missing brush or hook counts as mode 0. Callers compare with 2: from there up, dabs also go
// through the alpha link in a pass of their own.
int brushAlphaMode(BrushObject* brush, int tap) {
    return brush && brush->ops && brush->ops->strokeAlphaMode ? brush->ops->strokeAlphaMode(brush, tap) : 0;
}

// Sets the projection in canvas points, not pixels, so brush hooks can take curve coordinates as
// they are. A target 2048 pixels wide at scale 2 spans 1024 units.
void strokeProjection(const RenderLayer* target) {
    const RendererState& s = rendererState();
    ffSelectMatrix(FFMatrix::Projection);
    ffOrtho(0, target->width / s.geometry.scaleX, target->height / s.geometry.scaleY, 0, 1, 100);
    ffSelectMatrix(FFMatrix::None);
}

void drawCurve(EngineRect& R) {
    RendererState& s = rendererState();
    stickerCommitAndRelease();
    // The rectangle is emptied here and not at the end of the previous stroke, because endOfStroke
    // and endOfStrokeChanges still read it after the last segment.
    if (s.input.strokeFirstFrame) {
        s.frame.dirtyRect = rectEmpty();
        prepareStrokeLayerNow();
        s.input.strokeFirstFrame = 0;
        s.frame.flushFlag = 1;
    }
    RenderLayer* target = s.strokeTarget.drawTarget;
    BrushObject* brush = s.objects.brush;
    const BrushOps* ops = brush ? brush->ops : nullptr;
    // Noted before this frame's drawing; endOfStroke reads it later to decide whether the alpha
    // layer is to be cleared.
    s.frame.strokeLayerWasDry = s.layerSet.strokeLayer && !s.layerSet.strokeLayer->wet ? 1 : 0;
    const size_t n = s.input.curve.size() / 2;
    if (!s.frame.flushFlag && target && n >= 2) {
        // Dabs held back are drawn in this frame's pass: recomposite what they cover. A frame
        // without a segment draws nothing, and they wait on.
        R = s.frame.dirtyRect;
        // Raised so that flushDabs below is reached in this pass; without it the held dabs would
        // be counted in R but not drawn.
        s.frame.flushFlag = 1;
    }
    // At least two points are needed for a segment. The test also protects n - 1 below, which
    // would wrap around for an empty curve.
    if (target && n >= 2) {
        renderLayerBind(target);
        strokeProjection(target);
        // Lengths are measured in a pass of their own because the progress handed to the hooks is
        // a share of the total, which must be known before the first segment is drawn.
        std::vector<float> lengths(n - 1);
        double total = 0;
        for (size_t i = 0; i + 1 < n; ++i) {
            const float dx = s.input.curve[2 * i + 2] - s.input.curve[2 * i], dy = s.input.curve[2 * i + 3] - s.input.curve[2 * i + 1];
            lengths[i] = std::sqrt(dx * dx + dy * dy);
            total += lengths[i];
        }
        const int alphaMode = brushAlphaMode(brush, 0);
        double sum = 0;
        float rect[4];
        for (size_t i = 0; i + 1 < n; ++i) {
            sum += lengths[i];
            // Progress at the segment's end, by length within this frame's points. Lengths 3, 4
            // and 5 give 3/12 = 0.25, 7/12 = 0.58 and 1. The last segment gets exactly 1 whatever
            // the rounding, and a total of 0 (repeated points) gives 1 throughout, avoiding a
            // division by zero.
            const float p = total > 0 && i + 2 < n ? float(sum / total) : 1.0f;
            const float x0 = s.input.curve[2 * i], y0 = s.input.curve[2 * i + 1], x1 = s.input.curve[2 * i + 2], y1 = s.input.curve[2 * i + 3];
            // The animator goes first, so whatever it changes for this progress is in place before
            // the brush draws the segment.
            if (s.objects.animator && s.objects.animator->ops && s.objects.animator->ops->apply) s.objects.animator->ops->apply(s.objects.animator, p, x0, y0, x1, y1);
            // The alpha part of a segment is drawn before its colour part. The target has to be
            // bound again afterwards, since drawSegment draws into whatever is bound.
            if (alphaMode >= 2 && ops && ops->drawAlphaSegment) {
                renderLayerBindAlphaLink(target);
                rectSetEmpty(rect);
                ops->drawAlphaSegment(brush, x0, y0, x1, y1, p, rect);
                renderLayerBind(target);
                unite(R, rect);
            }
            if (ops && ops->drawSegment) {
                rectSetEmpty(rect);
                ops->drawSegment(brush, x0, y0, x1, y1, p, rect);
                unite(R, rect);
            }
        }
        // The alpha flush overwrites flushFlag, and the colour flush below tests it: when
        // flushAlphaDabs returns 0, flushDabs is not called in this frame. A flag left at 0 makes
        // the next frame with a segment start R from the whole stroke's rectangle.
        if (alphaMode >= 2 && ops && ops->flushAlphaDabs) {
            renderLayerBindAlphaLink(target);
            rectSetEmpty(rect);
            s.frame.flushFlag = ops->flushAlphaDabs(brush, 0, rect) ? 1 : 0;
            unite(R, rect);
            renderLayerBind(target);
        }
        if (s.frame.flushFlag && ops && ops->flushDabs) {
            rectSetEmpty(rect);
            s.frame.flushFlag = ops->flushDabs(brush, 0, rect) ? 1 : 0;
            unite(R, rect);
        }
        ffSelectMatrix(FFMatrix::None);
    }
    // Keep the last point as the start of the next frame's first segment.
    if (s.input.curve.size() >= 3) {
        // Points are pairs of floats, so all but the last two values are used up. With A, B, C in
        // the curve the contour receives A, B and C stays; next frame C, D adds C. No point enters
        // the contour twice, and endOfStroke appends the one left over. A curve of a single point
        // is left alone.
        const size_t consumed = s.input.curve.size() - 2;
        if (s.input.fillContourOpen) s.input.fillContour.insert(s.input.fillContour.end(), s.input.curve.begin(), s.input.curve.begin() + long(consumed));
        s.input.curve.erase(s.input.curve.begin(), s.input.curve.begin() + long(consumed));
    }
    // R covers this frame alone, while the dirty rectangle keeps growing until the stroke ends,
    // when the merge into another layer needs the full extent.
    s.frame.dirtyRect = rectUnion(s.frame.dirtyRect, R);
}

// Draws a tap as a complete stroke in one frame: the rectangle starts empty, the stroke layer is
// prepared, the dab is laid and no dabs are flushed. rendererDrawFrame follows it directly with
// endOfStrokeChanges.
void drawTapFrame(EngineRect& R) {
    RendererState& s = rendererState();
    stickerCommitAndRelease();
    s.frame.dirtyRect = rectEmpty();
    prepareStrokeLayerNow();
    RenderLayer* target = s.strokeTarget.drawTarget;
    brushesApplyColor();
    BrushObject* brush = s.objects.brush;
    const BrushOps* ops = brush ? brush->ops : nullptr;
    if (target) {
        renderLayerBind(target);
        strokeProjection(target);
        if (s.objects.animator && s.objects.animator->ops && s.objects.animator->ops->tap) s.objects.animator->ops->tap(s.objects.animator);
        float rect[4];
        // As with segments, the alpha dab comes before the colour dab, and the target is bound
        // again in between.
        if (brushAlphaMode(brush, 0) >= 2 && ops && ops->drawAlphaTap) {
            renderLayerBindAlphaLink(target);
            rectSetEmpty(rect);
            ops->drawAlphaTap(brush, s.input.tapCanvasX, s.input.tapCanvasY, rect);
            renderLayerBind(target);
            unite(R, rect);
        }
        if (ops && ops->drawTap) {
            rectSetEmpty(rect);
            ops->drawTap(brush, s.input.tapCanvasX, s.input.tapCanvasY, rect);
            unite(R, rect);
        }
        ffSelectMatrix(FFMatrix::None);
    }
    s.frame.dirtyRect = R;
}

// Grain names picked for a fill; empty names mean no grain.
const char* pickGrainName(EngineList* names) {
    // The early return for an empty list also keeps the modulo below from dividing by zero. The
    // name returned comes out of the list, so it must be used before the list is freed.
    const int count = listCount(names);
    if (count < 1) return nullptr;
    auto* name = static_cast<const char*>(listGetAt(names, std::rand() % count));
    return name && *name ? name : nullptr;
}

// Turns the host's answer into paint on the stroke layer. The pixels become a temporary layer W,
// the contour is drawn over them with the preset's brush if there is one, grain is attached, and W
// is drawn into the stroke layer. fillingHandshake calls it before endOfStroke merges that layer,
// so the fill travels with the stroke.
void applyFillResult() {
    RendererState& s = rendererState();
    FillResult& r = s.filling.result;
    RenderLayer* sl = s.layerSet.strokeLayer;
    // Clearing comes before the pixel checks, so an answer without pixels can still wipe the
    // stroke layer.
    if (r.clearStrokeLayer && sl) renderLayerClear(sl, 1);
    if (!r.pixels || !sl) return;
    const int cw = int(s.geometry.canvasWidth), ch = int(s.geometry.canvasHeight);
    // The texture below is created from this buffer at the canvas size, so a shorter one would be
    // read past its end. A 100 x 50 canvas needs exactly 20000 bytes.
    if (r.pixels->size() != size_t(cw) * size_t(ch) * 4) {
        engineLog(0, kTag, "SetFillingResult: %zu bytes of fill pixels do not match the canvas: dropped.\n",
                  r.pixels->size());
        return;
    }
    const float transparent[4] = {0, 0, 0, 0};
    RenderLayer* W = renderLayerCreate(GL_RGBA, transparent, r.pixels->data(), cw, ch);
    if (!W) return;
    W->empty = 0;
    const size_t pointCount = r.hasPoints ? r.points.size() / 2 : 0;
    BrushObject* brush = nullptr;
    BrushFreeFunction brushFree = nullptr;
    // A brush is loaded only when there are also points to draw with it. presetLoadBrush hands
    // back the matching release function, called once the contour is done.
    if (r.hasPresetPath && r.hasPoints) brush = presetLoadBrush(r.presetPath.c_str(), &brushFree);
    if (brush && brush->ops) {
        const BrushOps* ops = brush->ops;
        float rect[4];
        ffSelectMatrix(FFMatrix::Projection);
        ffOrtho(0, W->width / s.geometry.scaleX, W->height / s.geometry.scaleY, 0, 1, 100);
        ffSelectMatrix(FFMatrix::None);
        if (ops->beginStroke) ops->beginStroke(brush);
        const int alphaMode = brushAlphaMode(brush, 0);
        // The answer's points are in pixels while the projection set above is in canvas points,
        // hence the division by the scale.
        auto px = [&](size_t i) { return r.points[2 * i] / s.geometry.scaleX; };
        auto py = [&](size_t i) { return r.points[2 * i + 1] / s.geometry.scaleY; };
        if (alphaMode >= 2 && s.layerSet.alphaLayer) {
            renderLayerClear(s.layerSet.alphaLayer, 1);
            W->underLayer = sl;  // an alpha mode needs an under layer; the final one is set below
            renderLayerSetAlphaMode(W, uint32_t(alphaMode), s.layerSet.alphaLayer);
            // The alpha dabs are all laid and flushed before W itself is bound, so the colour dabs
            // further down find the finished alpha layer.
            renderLayerBindAlphaLink(W);
            if (pointCount >= 2 && ops->drawAlphaSegment)
                for (size_t i = 0; i + 1 < pointCount; ++i) {
                    rectSetEmpty(rect);
                    ops->drawAlphaSegment(brush, px(i), py(i), px(i + 1), py(i + 1), 1, rect);
                    unite(s.frame.dirtyRect, rect);
                }
            if (ops->flushAlphaDabs) {
                // Flushes here pass 1 where drawCurve passes 0, and the result is ignored: the
                // whole contour is drawn in this one call, with no later frame to carry dabs into.
                rectSetEmpty(rect);
                ops->flushAlphaDabs(brush, 1, rect);
                unite(s.frame.dirtyRect, rect);
            }
        }
        renderLayerBind(W);
        if (pointCount >= 2 && ops->drawSegment)
            for (size_t i = 0; i + 1 < pointCount; ++i) {
                rectSetEmpty(rect);
                ops->drawSegment(brush, px(i), py(i), px(i + 1), py(i + 1), 1, rect);
                unite(s.frame.dirtyRect, rect);
            }
        if (ops->flushDabs) {
            rectSetEmpty(rect);
            ops->flushDabs(brush, 1, rect);
            unite(s.frame.dirtyRect, rect);
        }
        if (ops->endStroke) ops->endStroke(brush);
        ffSelectMatrix(FFMatrix::None);
        if (brushFree) brushFree(brush);
    } else {
        for (size_t i = 0; i < pointCount; ++i) {
            // Without a brush nothing is drawn along the contour, but its points still enlarge the
            // dirty rectangle, by one canvas point on each side. A point at pixel 100 with scale 2
            // gives x 49 and width 2.
            const float box[4] = {r.points[2 * i] / s.geometry.scaleX - 1, r.points[2 * i + 1] / s.geometry.scaleY - 1, 2, 2};
            unite(s.frame.dirtyRect, box);
        }
    }
    // Modes 1 and 5 are settled anew for the current colour: a wet stroke layer gets 1, a dry one
    // gets 2 if red, green and blue are all above 0.9, and 1 otherwise. Other modes stay as they
    // are.
    if (sl->compositingMode == 1 || sl->compositingMode == 5) {
        const bool light = s.colors.colorR > 0.9f && s.colors.colorG > 0.9f && s.colors.colorB > 0.9f;
        renderLayerSetCompositingMode(sl, sl->wet ? 1 : (light ? 2 : 1));
    }
    for (int i = 0; i < 3; ++i) {
        if (!r.hasGrainList[i]) continue;
        EngineList* names = stringSplit(r.grainLists[i].c_str(), ':');
        const char* name = pickGrainName(names);
        layerSetGrainTexture(W, i, name);
        renderLayerSetGrainFactor(W, i, r.grainFactors[i]);
        W->grains[i].mode = uint32_t(r.grainModes[i]);
        W->grains[i].angle = r.grainAngle;
        // The grain moves to W for this slot; the stroke layer's own mode is set to 0 so the slot
        // is not left active on both layers.
        sl->grains[i].mode = 0;
        const GrainSlot& g = W->grains[i];
        if (g.tileSize[0] > 0 && g.tileSize[1] > 0) {
            // A range that rounds to nothing leaves the offset alone (no modulo by zero).
            const int rx = int(g.tileSize[0] * r.grainOffsetRange), ry = int(g.tileSize[1] * r.grainOffsetRange);
            if (rx >= 1 && ry >= 1) {
                // The offset is a random whole number below the given share of the tile: a tile
                // 256 wide with a range of 0.5 gives 0 to 127.
                W->grains[i].offset[0] = float(std::rand() % rx);
                W->grains[i].offset[1] = float(std::rand() % ry);
            }
        }
        stringSplitFree(names);
    }
    renderLayerSetCompositingMode(W, 3);
    // Drops the link that the alpha pass may have set directly, so the setter below starts from a
    // layer with no under layer.
    W->underLayer = nullptr;
    renderLayerSetUnderLayer(W, sl);
    const float tint[3] = {sl->tint[0], sl->tint[1], sl->tint[2]};
    const float opacity = sl->opacity;
    // The stroke layer is made neutral while W is drawn over it. Afterwards it gets its old
    // opacity back, but its tint becomes the current colour.
    sl->tint[0] = sl->tint[1] = sl->tint[2] = 1;
    sl->opacity = 1;
    renderLayerBind(sl);
    W->opacity = r.opacity;
    const float* c = sl->contentRect;
    // The same rectangle is passed twice, so the fill lands on the stroke layer without shift or
    // scaling.
    renderLayerDraw(W, 0, c[0], c[1], c[2], c[3], c[0], c[1], c[2], c[3]);
    sl->empty = 0;
    sl->applyAlphaLock = uint8_t(r.keepAlpha ? 1 : 0);
    sl->opacity = opacity;
    (void)tint;
    sl->tint[0] = s.colors.colorR;
    sl->tint[1] = s.colors.colorG;
    sl->tint[2] = s.colors.colorB;
    // The alpha layer still holds the fill's dabs, so it is emptied once W, which was linked to
    // it, has been drawn.
    if (W->alphaMode >= 2 && s.layerSet.alphaLayer) renderLayerClear(s.layerSet.alphaLayer, 1);
    renderLayerFree(W);
}

// Asks the host for a fill and waits for the answer. The callback is expected to call
// rendererSetFillingResult before it returns; that merely stores the answer, and the painting
// happens here afterwards. Without a listener the stroke ends with no fill.
void fillingHandshake() {
    RendererState& s = rendererState();
    HostObject listener = s.filling.listener;
    if (!listener) return;
    std::vector<float> points(s.input.fillContour.begin(), s.input.fillContour.end());
    // The contour travels as raw floats, x and y in turn, four bytes each.
    HostByteArray array = hostNewByteArray(nullptr, points.data(), points.size() * sizeof(float));
    // Any earlier answer is dropped before the call, so a host that stays silent cannot have an
    // old fill painted again.
    s.filling.result = FillResult{};
    // An answer is accepted only while this is set, that is, for the duration of the callback.
    s.filling.active = true;
    s.filling.answered = false;
    const bool called = rendererSendCallback(listener, hostcb::onFillingNeeded, {array});
    s.filling.active = false;
    if (called && !s.filling.answered)
        engineLog(0, kTag, "onFillingNeeded returned without an answer: nothing filled.\n");
    if (s.filling.answered) applyFillResult();
    // Resetting the result also lets go of the pixel buffer, a full canvas in size, instead of
    // holding it until the next fill.
    s.filling.result = FillResult{};
    s.filling.answered = false;
}

// Finishes a stroke (curve true) or a tap. The fill comes first, then the stroke layer goes either
// into the wet layer beneath it or, if dry, into the main layer, and last the input flags are
// reset.
void endOfStroke(bool curve) {
    RendererState& s = rendererState();
    RenderLayer* sl = s.layerSet.strokeLayer;
    if (curve) {
        if (s.input.fillContourOpen) {
            // Adds the points drawCurve kept back, normally the final one, so that the contour
            // sent to the host reaches the end of the stroke.
            s.input.fillContour.insert(s.input.fillContour.end(), s.input.curve.begin(), s.input.curve.end());
            s.input.curve.clear();
            fillingHandshake();
            s.input.fillContour.clear();
            s.input.fillContourOpen = false;
        }
        s.input.curve.clear();
        s.input.curveOpen = false;
    }
    // The stroke layer lies directly on the wet layer, so its pixels go there and stay wet. The
    // main layer is not touched on this path.
    if (sl && s.layerSet.wetLayer && sl->underLayer == s.layerSet.wetLayer) {
        // The wet and alpha layers by their reserved indexes.
        undoBeginGroup();
        undoPushLayer(uint32_t(-2), 1);
        undoPushLayer(uint32_t(-1), 1);
        undoEndGroup();
        for (auto& named : s.preset.namedLayers)
            if (named.first == "alphaLayer" && named.second && s.layerSet.alphaLayer) renderLayerCopy(named.second, s.layerSet.alphaLayer, 0);
        renderLayerBind(s.layerSet.wetLayer);
        // Limits the transfer to the stroke's rectangle. The replacing draw below would otherwise
        // also overwrite the wet layer outside it.
        dirtyRectScissorBegin(false, s.frame.dirtyRect);
        const uint32_t mode = sl->compositingMode, destination = sl->blendDestination;
        renderLayerSetCompositingMode(sl, 0);
        // A destination factor of zero discards what the wet layer held, so the stroke layer's
        // content replaces it instead of blending over it. Mode and factor are put back right
        // after the draw.
        sl->blendDestination = GL_ZERO;
        const float* c = sl->contentRect;
        renderLayerDrawUnlinked(sl, 0, c[0], c[1], c[2], c[3], c[0], c[1], c[2], c[3]);
        renderLayerSetCompositingMode(sl, mode);
        sl->blendDestination = destination;
        s.layerSet.wetLayer->empty = 0;
        renderLayerClear(sl, 0);
        dirtyRectScissorEnd(s.frame.dirtyRect);
    } else if (sl && !sl->wet) {
        runRequestNow(std::make_unique<EngineRequest>(RequestKind::ApplyStrokeToMainLayer));
    }
    // strokeLayerWasDry is written by drawCurve alone, so after a tap it would still describe an
    // earlier stroke; hence the test of curve.
    if (curve && s.frame.strokeLayerWasDry && brushAlphaMode(s.objects.brush, 0) >= 2 && s.layerSet.alphaLayer) renderLayerClear(s.layerSet.alphaLayer, 1);
    s.input.strokeEnded = 0;
    s.input.tapPending = 0;
    s.input.stylusActive = 0;
    s.input.stylusFlag = 0;
}

// With flag set the layer is drawn with its links as they are; with 0 it is drawn as if nothing
// lay beneath it.
void drawLayerUnchangedOrDetached(RenderLayer* layer, int flag, const float* d, const float* src) {
    if (flag) {
        renderLayerDraw(layer, 0, d[0], d[1], d[2], d[3], src[0], src[1], src[2], src[3]);
        return;
    }
    // Detaching the under layer drops the alpha link too; both come back after the draw.
    RenderLayer* under = layer->underLayer;
    RenderLayer* link = layer->alphaLink;
    renderLayerSetUnderLayer(layer, nullptr);
    renderLayerDraw(layer, 0, d[0], d[1], d[2], d[3], src[0], src[1], src[2], src[3]);
    // The links are put back field by field, so the shader has to be chosen again for the restored
    // combination. The alpha link returns only if there was an under layer.
    layer->underLayer = under;
    layer->alphaLink = under ? link : nullptr;
    layerSelectCompositingShader(layer);
}

}  // namespace

// Draws what belongs in the current layer's place. Normally that is one draw of the stroke target,
// or of L when there is none, and a fill animation's layer is drawn as itself. When the stroke
// layer lies on the wet layer, L is drawn first and the target is blended over it. The rectangles
// reach renderLayerDraw as window first, then destination.
void drawCurrentLayerSlot(RenderLayer* L, int flag, const float window[4], const float destination[4]) {
    RendererState& s = rendererState();
    RenderLayer* sl = s.layerSet.strokeLayer;
    RenderLayer* target = s.strokeTarget.drawTarget ? s.strokeTarget.drawTarget : L;
    if (!sl || !s.layerSet.wetLayer || sl->underLayer != s.layerSet.wetLayer || L == s.strokeTarget.drawTarget || L == s.fillAnimation.layer) {
        RenderLayer* layer = L == s.fillAnimation.layer ? L : target;
        drawLayerUnchangedOrDetached(layer, flag, window, destination);
        return;
    }
    if (flag) renderLayerDraw(L, 0, window[0], window[1], window[2], window[3], destination[0], destination[1],
                              destination[2], destination[3]);
    const uint32_t mode = target->compositingMode;
    const float wetOpacity = s.layerSet.wetLayer->opacity;
    // Mode 0 is set for the draw and the saved mode is imitated with blend factors, so the wet
    // paint meets L's pixels already in the framebuffer.
    renderLayerSetCompositingMode(target, 0);
    if (mode == 1 || mode == 5) {
        // Gives source x destination + destination x (1 - source alpha), a multiply. A
        // premultiplied source of 0.25 with alpha 0.5 over 0.8 yields 0.2 + 0.4 = 0.6.
        target->blendSource = GL_DST_COLOR;
        target->blendDestination = GL_ONE_MINUS_SRC_ALPHA;
    } else if (mode == 2) {
        // Gives source + destination x (1 - source), a screen: 0.5 over 0.5 yields 0.75.
        target->blendSource = GL_ONE;
        target->blendDestination = GL_ONE_MINUS_SRC_COLOR;
    }
    // Wet paint fades with the layer it belongs to: a wet opacity of 0.8 on a layer at 0.5 is
    // drawn at 0.4. The old value was saved because dividing it back would fail for a layer at 0.
    s.layerSet.wetLayer->opacity *= L->opacity;
    renderLayerDraw(target, 0, window[0], window[1], window[2], window[3], destination[0], destination[1], destination[2],
                    destination[3]);
    target->blendSource = GL_ONE;
    target->blendDestination = GL_ONE_MINUS_SRC_ALPHA;
    renderLayerSetCompositingMode(target, mode);
    s.layerSet.wetLayer->opacity = wetOpacity;
}

namespace {

// The layers under the current one, composited over the clear colour into a layer of the
// view's size, kept while what they draw stays the same (a signature of their settings and
// pixels): a frame copies them and composites the current layer and those above it only.
struct LayersBelow {
    // Owned here and freed by compositeReleaseLayersBelow; created on first use and again after
    // the view changes size.
    RenderLayer* copy = nullptr;
    uint64_t signature = 0;
    // Kept apart from the signature because a newly created copy has no content yet, even if the
    // stored signature happens to match.
    bool filled = false;
    bool enabled = true;
};

LayersBelow& layersBelow() {
    static LayersBelow below;
    return below;
}

// The copy of the layers under the current one, brought up to date; null when there are
// fewer than two of them.
RenderLayer* layersBelowCurrent(const float window[4]) {
    RendererState& s = rendererState();
    LayersBelow& b = layersBelow();
    const uint32_t k = s.layerSet.currentLayerIndex;
    const int w = int(s.geometry.viewWidth), h = int(s.geometry.viewHeight);
    // With the current layer at index 3, layers 0, 1 and 2 go into the copy. The other tests cover
    // the switch, an index past the layer list and a view without area.
    if (!b.enabled || k < 2 || k >= s.layerSet.layers.size() || w <= 0 || h <= 0) return nullptr;
    if (b.copy && (int(b.copy->width) != w || int(b.copy->height) != h)) compositeReleaseLayersBelow();
    if (!b.copy) {
        const float transparent[4] = {0, 0, 0, 0};
        b.copy = renderLayerCreate(GL_RGBA, transparent, nullptr, w, h);
        if (!b.copy) return nullptr;
        b.copy->blendSource = GL_ONE;  // copied as it is
        b.copy->blendDestination = GL_ZERO;
        b.filled = false;
    }
    const uint64_t signature = compositeBelowSignature(k);
    if (b.filled && b.signature == signature) return b.copy;
    glBindFramebuffer(GL_FRAMEBUFFER, b.copy->framebuffer);
    glViewport(0, 0, w, h);
    // A leftover scissor box or colour mask would limit the clear and the draws, and the copy
    // would then be reused with stale parts.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(s.colors.clearR, s.colors.clearG, s.colors.clearB, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (uint32_t i = 0; i < k; ++i) {
        RenderLayer* layer = s.layerSet.layers[i];
        // The same skip rule as in composite: the bottom layer is drawn even when empty. The two
        // must stay alike, or the picture would differ depending on whether the copy is used.
        if (!layer || (i > 0 && layer->empty) || layer->hidden) continue;
        const float* v = layer->viewRect;
        renderLayerDraw(layer, 0, window[0], window[1], window[2], window[3], v[0], v[1], v[2], v[3]);
    }
    b.signature = signature;
    b.filled = true;
    return b.copy;
}

// The scissor box of a dirty rectangle (canvas points; in the view's pixels when inView, else
// the current layer's): the rectangle grown by a pixel on every side. False for none.
bool dirtyRectScissorBox(bool inView, const EngineRect& r, GLint box[4]) {
    // Returning false leaves box unset, so callers must not read it in that case.
    if (rectIsEmpty(r)) return false;
    const RendererState& s = rendererState();
    const RenderLayer* l = currentLayer();
    const float W = l ? l->width : s.geometry.canvasWidth, H = l ? l->height : s.geometry.canvasHeight;
    const float maxX = W / s.geometry.scaleX, maxY = H / s.geometry.scaleY;
    // The corners are clamped to the layer, not the size, so a rectangle hanging over an edge
    // loses just the part outside.
    float x0 = std::clamp(r.x, 0.0f, maxX), y0 = std::clamp(r.y, 0.0f, maxY);
    float x1 = std::clamp(r.x + r.width, 0.0f, maxX), y1 = std::clamp(r.y + r.height, 0.0f, maxY);
    // Rectangles count y from the top and GL from the bottom, so the box's lower edge comes from
    // y1 and the height of the surface drawn into.
    float B = H;
    if (inView) {
        canvasToView(x0, y0, &x0, &y0);
        canvasToView(x1, y1, &x1, &y1);
        B = s.geometry.viewHeight;
    }
    // In a layer 1000 pixels high at scale 2, the rectangle 10, 20, 30 x 40 gives x 19, y 1000 -
    // 120 - 1 = 879, width 62 and height 82. The margin keeps pixels that rounding or filtering
    // touches at the edge.
    box[0] = GLint(std::floor(x0 * s.geometry.scaleX)) - 1;
    box[1] = GLint(std::floor(B - y1 * s.geometry.scaleY)) - 1;
    box[2] = GLsizei(std::ceil((x1 - x0) * s.geometry.scaleX)) + 2;
    box[3] = GLsizei(std::ceil((y1 - y0) * s.geometry.scaleY)) + 2;
    return true;
}

// The start of a composite over the copy of the layers under the current one: what clearing
// the scissor box (everything without one) and drawing the copy opaquely over the view
// leaves. The copy covers the view and replaces what it covers, so only what lies outside the
// view is cleared, and the copy is blitted without the scissor test, clipped to the box by
// hand: a plain copy of memory, where a draw runs the compositing program over every pixel
// (on a software rasteriser a whole-canvas draw, and a third of an undo's frame).
void showLayersBelow(const RenderLayer* below, const GLint* box) {
    const RendererState& s = rendererState();
    const GLint w = GLint(s.geometry.viewWidth), h = GLint(s.geometry.viewHeight);
    constexpr GLint kBeyond = 1 << 20;  // past any framebuffer's edge
    const GLint all[4] = {0, 0, kBeyond, kBeyond};
    const GLint* b = box ? box : all;
    // Depth is cleared over the whole box, because the blit below brings colour only. The clear
    // values and the default framebuffer must already be set, as composite does.
    glEnable(GL_SCISSOR_TEST);
    glScissor(b[0], b[1], b[2], b[3]);
    glClear(GL_DEPTH_BUFFER_BIT);
    // The framebuffer to the right of the view and above it, inside the box.
    const GLint x0 = std::max(b[0], 0), y0 = std::max(b[1], 0);
    const GLint x1 = std::min(b[0] + b[2], w), y1 = std::min(b[1] + b[3], h);
    // In a view 800 wide, a box from 790 to 810 clears columns 800 to 809 here and leaves 790 to
    // 799 to the blit.
    if (b[0] + b[2] > w) {
        glScissor(std::max(b[0], w), b[1], b[0] + b[2] - std::max(b[0], w), b[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (b[1] + b[3] > h) {
        glScissor(b[0], std::max(b[1], h), b[2], b[1] + b[3] - std::max(b[1], h));
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The scissor test also applies to blits, so it is turned off here; the box was already worked
    // into x0 to y1.
    glDisable(GL_SCISSOR_TEST);
    if (x1 > x0 && y1 > y0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, below->framebuffer);
        glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // The read binding was pointed at the copy, so the default framebuffer is bound again
        // before further drawing.
        bindDefaultFramebuffer();
    }
    // The layers drawn after this must stay inside the box too, so the scissor is put back for
    // them.
    if (box) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(box[0], box[1], box[2], box[3]);
    }
}

// Repaints the view from the layers, limited to R; an empty R means the full view. Layers under
// the current one come from the kept copy if there is one, otherwise every visible layer is drawn
// from the bottom up.
void composite(const EngineRect& R) {
    RendererState& s = rendererState();
    const float window[4] = {0, 0, s.geometry.viewWidth, s.geometry.viewHeight};
    // Has to come before the default framebuffer is bound, since refreshing the copy binds the
    // copy's own framebuffer and viewport.
    RenderLayer* below = layersBelowCurrent(window);
    bindDefaultFramebuffer();
    glViewport(0, 0, GLsizei(s.geometry.viewWidth), GLsizei(s.geometry.viewHeight));
    GLint box[4];
    const bool partial = dirtyRectScissorBox(true, R, box);
    glDisable(GL_SCISSOR_TEST);
    if (partial) dirtyRectScissorBegin(true, R);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(s.colors.clearR, s.colors.clearG, s.colors.clearB, 1);
    glClearDepthf(1);
    uint32_t first = 0;
    if (below) {
        showLayersBelow(below, partial ? box : nullptr);
        first = s.layerSet.currentLayerIndex;
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    for (uint32_t i = first; i < s.layerSet.layers.size(); ++i) {
        RenderLayer* layer = s.layerSet.layers[i];
        if (!layer) continue;
        const bool current = i == s.layerSet.currentLayerIndex;
        if ((i > 0 && layer->empty) || layer->hidden) {
            // The sticker belongs to the current layer's place in the stack, so it is shown even
            // when that layer itself is hidden or empty.
            if (current) stickerDrawOverView();
            continue;
        }
        if (!current) {
            const float* v = layer->viewRect;
            renderLayerDraw(layer, 0, window[0], window[1], window[2], window[3], v[0], v[1], v[2], v[3]);
            continue;
        }
        // State 2 advances the animation by one step per composite. Ending it may change the state
        // or the layer, which is why both are read again below instead of being remembered.
        if (s.fillAnimation.layer && s.fillAnimation.state == 2) {
            layerAnimationAdvance(s.fillAnimation.layer, 1);
            if (layerAnimationFinished(s.fillAnimation.layer)) rendererEndFillAnimation();
        }
        if (s.fillAnimation.state == 2 && s.fillAnimation.layer) {
            drawCurrentLayerSlot(s.fillAnimation.layer, 1, window, layer->viewRect);
        } else if (s.fillAnimation.state == 1 && s.fillAnimation.layer) {
            drawCurrentLayerSlot(s.fillAnimation.layer, 1, window, layer->viewRect);
            stickerDrawOverView();
        } else {
            drawCurrentLayerSlot(layer, 1, window, layer->viewRect);
            stickerDrawOverView();
        }
    }
    if (partial) dirtyRectScissorEnd(R);
}

// The end of a stroke or tap moves the stroke into its layer and sets the stroke layer up
// again (cleared, its grains and modes back): what the frame showed changes only inside the
// stroke's rectangle. A fill handshake may paint anywhere.
void endOfStrokeChanges(bool curve, EngineRect& R) {
    // Both values are taken before endOfStroke, which closes the contour and so would make the
    // handshake test false afterwards.
    RendererState& s = rendererState();
    const bool handshake = curve && s.input.fillContourOpen && s.filling.listener;
    const EngineRect stroke = s.frame.dirtyRect;
    // The check comes before endOfStroke and the two accounting calls after it, so the changes
    // made in between are put down to the stroke's rectangle rather than to a full composite.
    compositeSettingsChecked();
    endOfStroke(curve);
    if (handshake) compositeMarkFull();
    R = rectUnion(R, stroke);
    compositeContentAccounted();
    compositeSettingsAccounted();
}

}  // namespace

void compositeReleaseLayersBelow() {
    LayersBelow& b = layersBelow();
    // Without a live GL context there is nothing left to free, so the pointer is simply dropped
    // and the copy is made anew when next needed.
    if (b.copy && engineGLAlive()) renderLayerFree(b.copy);
    b.copy = nullptr;
    b.filled = false;
}

// Switching it off makes composite draw all layers directly; a copy that exists stays allocated
// until it is released.
void compositeSetLayersBelowCopy(bool enabled) { layersBelow().enabled = enabled; }

EngineRect dirtyRectGet() { return rendererState().frame.dirtyRect; }
void dirtyRectSet(const EngineRect& r) { rendererState().frame.dirtyRect = r; }

// Pairs with dirtyRectScissorEnd, which must get a rectangle that is empty in the same cases. For
// an empty one both do nothing, so drawing is not limited.
void dirtyRectScissorBegin(bool inView, const EngineRect& r) {
    GLint box[4];
    if (!dirtyRectScissorBox(inView, r, box)) return;
    glEnable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], box[2], box[3]);
}

void dirtyRectScissorEnd(const EngineRect& r) {
    if (!rectIsEmpty(r)) glDisable(GL_SCISSOR_TEST);
}

// Empty is the marker 0, 0, -1, -1, not a lack of area: 5, 5, 0, 0 is not empty and still counts
// in a union.
bool rectIsEmpty(const EngineRect& r) {
    return std::fabs(r.x) <= 1e-5f && std::fabs(r.y) <= 1e-5f && std::fabs(r.width + 1) <= 1e-5f &&
           std::fabs(r.height + 1) <= 1e-5f;
}

// The marker must be caught first, or its zero corner would stretch the result to the origin. For
// example, 0, 0, 10 x 10 with 5, 20, 10 x 5 gives 0, 0, 15 x 25.
EngineRect rectUnion(const EngineRect& a, const EngineRect& b) {
    if (rectIsEmpty(a)) return b;
    if (rectIsEmpty(b)) return a;
    EngineRect u;
    u.x = std::min(a.x, b.x);
    u.y = std::min(a.y, b.y);
    u.width = std::max(a.x + a.width, b.x + b.width) - u.x;
    u.height = std::max(a.y + a.height, b.y + b.height) - u.y;
    return u;
}

// Runs one frame under the API lock. Calls from inside a host callback are refused, because the
// handshake calls the host in the middle of a frame and a nested frame would change the same
// stroke state.
void rendererDrawFrame() {
    if (hostCallbackDepth() > 0) {
        engineLog(0, kTag, "%s called from inside a host callback: refused.\n", "rendererDrawFrame");
        return;
    }
    ApiLock lock;
    RendererState& s = rendererState();
    if (!s.gl.initialised) return;
    // A flush cannot wait for the finger to lift, so an open curve is ended in this frame and the
    // following passes can reach the queued events.
    if (s.input.flushRequested && s.input.curveOpen) {
        s.input.strokeEnded = 1;
        s.input.lastTimestamp += 1;
    }
    for (int pass = 1;; ++pass) {
        EngineRect R;
        compositeChangesBegin();
        if (s.input.stickerGesture) {
            if (s.input.strokeFirstFrame) {
                s.input.strokeFirstFrame = 0;
                stickerGestureBegin(s.input.strokeStartX, s.input.strokeStartY);
            }
            stickerGestureContinue(s.input.lastPointX, s.input.lastPointY);
            if (s.input.strokeEnded) {
                stickerGestureContinue(s.input.lastPointX, s.input.lastPointY);
                s.input.strokeEnded = 0;
                s.input.stickerGesture = 0;
                s.input.stylusActive = 0;
                s.input.stylusFlag = 0;
            }
            compositeMarkFull();
        } else if (s.input.curveOpen) {
            // Read beforehand because drawCurve resets the flag.
            const bool firstFrame = s.input.strokeFirstFrame != 0;
            drawCurve(R);
            // The dabs are inside R; the first frame also sets the stroke layer up, which
            // only a full composite is sure to show when no dab was laid.
            if (firstFrame && rectIsEmpty(R)) compositeMarkFull();
            compositeContentAccounted();
            if (s.input.strokeEnded) endOfStrokeChanges(true, R);
        } else if (s.input.tapPending) {
            drawTapFrame(R);
            if (rectIsEmpty(R)) compositeMarkFull();
            compositeContentAccounted();
            endOfStrokeChanges(false, R);
        } else {
            // Events are drained only when no gesture, curve or tap is active, so a queued event
            // never changes the layers in the middle of a stroke.
            eventQueueDrain(nullptr);
            drawTargetBetweenStrokes();
        }
        EngineRect changed;
        // A true result asks for the full view, whatever R holds. Otherwise the changed rectangle
        // is joined with what this pass drew.
        if (compositeChangesTake(&changed)) {
            composite(rectEmpty());
        } else if (!rectIsEmpty(R = rectUnion(R, changed))) {
            composite(R);
        } else {
            // Nothing changed: the framebuffer still shows this frame.
            bindDefaultFramebuffer();
            glViewport(0, 0, GLsizei(s.geometry.viewWidth), GLsizei(s.geometry.viewHeight));
        }
        compositeChangesDone();
        if (eventQueueEmpty() || !s.input.flushRequested) break;
        if (pass >= kMaxPasses) {
            engineLog(0, kTag, "Frame: events still waiting after %d passes.\n", pass);
            break;
        }
    }
    // Cleared after the loop, since each pass tests it to decide whether to go on.
    s.input.flushRequested = 0;
    engineFlush();
}

// ---- The fill handshake's answers -------------------------------------------------------

void rendererSetFillingListener(const HostObject& listener) {
    ApiLock lock;
    rendererState().filling.listener = listener;
}

// Called by the host from within onFillingNeeded. It checks and stores the answer without drawing;
// fillingHandshake applies it once the callback has returned. A second call in the same handshake
// replaces the first, and the return value is 0 whether or not the answer was taken.
int rendererSetFillingResult(const HostByteArray& fillPixels, int clearStrokeLayer, int keepAlpha,
                             const HostByteArray& points, const HostString& presetPath,
                             const std::vector<HostString>& grainLists, const std::vector<float>& grainFactors,
                             const std::vector<int>& grainModes, float opacity, float grainAngle,
                             float grainOffsetRange) {
    RendererState& s = rendererState();
    if (!s.filling.active) {
        engineLog(0, kTag, "SetFillingResult outside a filling handshake: ignored.\n");
        return 0;
    }
    FillResult r;
    // The bytes are copied, so the stored answer does not depend on the host's array.
    r.pixels = fillPixels ? std::make_shared<core::Data>(*fillPixels) : nullptr;
    r.clearStrokeLayer = clearStrokeLayer;
    r.keepAlpha = keepAlpha;
    if (points) {
        // A point is two floats, 8 bytes, so 24 bytes make three points. A broken length drops the
        // points alone: the pixels are still filled, but hasPoints stays false and no brush is
        // loaded.
        if (points->size() % 8 != 0) {
            engineLog(0, kTag, "SetFillingResult: %zu bytes of points are not whole pairs: dropped.\n",
                      points->size());
        } else {
            r.points.resize(points->size() / 4);
            if (!r.points.empty()) std::memcpy(r.points.data(), points->data(), points->size());
            r.hasPoints = true;
        }
    }
    if (presetPath) {
        r.presetPath = *presetPath;
        r.hasPresetPath = true;
    }
    // Stops at the first missing list, so a list, a gap and a list set slot 0 only. Factors and
    // modes may be shorter than the lists; absent entries become 0.
    for (size_t i = 0; i < 3 && i < grainLists.size() && grainLists[i]; ++i) {
        r.grainLists[i] = *grainLists[i];
        r.hasGrainList[i] = true;
        r.grainFactors[i] = i < grainFactors.size() ? grainFactors[i] : 0;
        r.grainModes[i] = i < grainModes.size() ? grainModes[i] : 0;
    }
    r.opacity = opacity;
    r.grainAngle = grainAngle;
    r.grainOffsetRange = grainOffsetRange;
    s.filling.result = std::move(r);
    s.filling.answered = true;
    return 0;
}
