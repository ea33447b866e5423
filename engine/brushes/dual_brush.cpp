// The dual brush: brush0 lays the stroke's shape into the alpha layer, brush1 its colour
// into the stroke layer; below alpha mode 2 (and on an alpha-locked layer) brush0 alone
// paints with its own blend factors.

#include <new>

#include "engine/brushes/brush_kinds.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/gl.h"
#include "engine/render_layer.h"
#include "engine/renderer_state.h"

namespace {

// The base must stay the first field, because cast() turns a BrushObject pointer straight into a
// DualBrush pointer. The record owns both brushes; subBrushes merely lists them again and is
// filled once at creation.
struct DualBrush {
    BrushObject base;
    int alphaMode = 2;
    BrushObject* brush0 = nullptr;
    BrushObject* brush1 = nullptr;
    std::vector<RenderLayer*> targets;
    std::vector<BrushObject*> subBrushes;
    // Result of the latest alpha flush, passed on to brush1's flush.
    int alphaDrawn = 0;
    // Set by the first stroke that overrides brush0's factors and never cleared, so the saved pair
    // stays the one from before that override.
    bool factorsSaved = false;
    GLenum savedSource = 1, savedDestination = 0x0303;
};

DualBrush* cast(BrushObject* o);

BrushObject* active(DualBrush* d) { return d->alphaMode < 2 ? d->brush0 : d->brush1; }

void beginStroke(BrushObject* o) {
    DualBrush* d = cast(o);
    // Drops the count of the previous stroke, so a flush before this stroke's first alpha flush
    // passes 0.
    d->alphaDrawn = 0;
    Brush* b0 = brushCast(d->brush0);
    if (d->alphaMode >= 2) {
        // White with these factors builds up coverage in the alpha layer: the result is s + d * (1
        // - s), so 0.5 over 0.5 gives 0.75 and never exceeds 1. A brush0 with another blend
        // equation keeps its own colour and factors.
        if (b0 && b0->blendFunc == GL_FUNC_ADD) {
            // Without this guard the second stroke would save the factors that the first one
            // wrote, and the brush's own would be lost.
            if (!d->factorsSaved) {
                d->savedSource = b0->blendSrcFactor;
                d->savedDestination = b0->blendDstFactor;
                d->factorsSaved = true;
            }
            b0->color[0] = b0->color[1] = b0->color[2] = 1;
            b0->blendSrcFactor = GL_ONE;
            b0->blendDstFactor = GL_ONE_MINUS_SRC_COLOR;
        }
        // brush0 draws into the alpha pass's batch and brush1 into the ordinary one: each
        // stroke start writes its colour into the batch it will draw from.
        brushSelectBatch(1);
        d->brush0->ops->beginStroke(d->brush0);
        brushSelectBatch(0);
        d->brush1->ops->beginStroke(d->brush1);
    } else {
        // After a switch from a dual mode to a single one, brush0 paints the colour itself and
        // needs its own factors back.
        if (b0 && d->factorsSaved) {
            b0->blendSrcFactor = d->savedSource;
            b0->blendDstFactor = d->savedDestination;
        }
        brushSelectBatch(0);
        d->brush0->ops->beginStroke(d->brush0);
    }
}

void drawSegment(BrushObject* o, float x0, float y0, float x1, float y1, float t, float* rect) {
    brushSelectBatch(0);
    BrushObject* b = active(cast(o));
    b->ops->drawSegment(b, x0, y0, x1, y1, t, rect);
}

// The caller's count is ignored. In the dual modes brush1 receives the count of the last
// flushAlphaDabs, so the alpha pass has to be flushed first; in the single modes brush0 gets 0.
int flushDabs(BrushObject* o, int, float* rect) {
    DualBrush* d = cast(o);
    brushSelectBatch(0);
    if (d->alphaMode < 2) return d->brush0->ops->flushDabs(d->brush0, 0, rect);
    return d->brush1->ops->flushDabs(d->brush1, d->alphaDrawn, rect);
}

void drawTap(BrushObject* o, float x, float y, float* rect) {
    brushSelectBatch(0);
    BrushObject* b = active(cast(o));
    b->ops->drawTap(b, x, y, rect);
}

// Mirrors beginStroke, which starts brush1 only from mode 2 up. A mode change in the middle of a
// stroke would break that pairing.
void endStroke(BrushObject* o) {
    DualBrush* d = cast(o);
    d->brush0->ops->endStroke(d->brush0);
    if (d->alphaMode >= 2) d->brush1->ops->endStroke(d->brush1);
}

void setShader(BrushObject* o, const char* name) {
    DualBrush* d = cast(o);
    d->brush0->ops->setShader(d->brush0, name);
    d->brush1->ops->setShader(d->brush1, name);
}

// setShader gives both brushes the same name, and brush0 answers for the pair.
ShaderProgram* getShader(BrushObject* o) {
    DualBrush* d = cast(o);
    return d->brush0->ops->getShader(d->brush0);
}

// Splits the list by position: entry 0 goes to brush0, entry 1 to brush1, each wrapped in a list
// of one. With a shorter list the brush without an entry keeps its targets, and further entries
// are ignored.
void setTargetLayers(BrushObject* o, std::vector<RenderLayer*>* layers) {
    DualBrush* d = cast(o);
    if (!layers) return;
    std::vector<RenderLayer*> one;
    if (layers->size() > 0) {
        one = {(*layers)[0]};
        d->brush0->ops->setTargetLayers(d->brush0, &one);
    }
    if (layers->size() > 1) {
        one = {(*layers)[1]};
        d->brush1->ops->setTargetLayers(d->brush1, &one);
    }
}

// Has two entries in the order that setTargetLayers expects, with null for a brush without a
// target. The vector belongs to the record and is rebuilt at each call, so a pointer from an
// earlier call sees the new content.
std::vector<RenderLayer*>* getTargetLayers(BrushObject* o) {
    DualBrush* d = cast(o);
    d->targets.clear();
    for (BrushObject* b : {d->brush0, d->brush1}) {
        std::vector<RenderLayer*>* t = b->ops->getTargetLayers(b);
        d->targets.push_back(t && !t->empty() ? t->front() : nullptr);
    }
    return &d->targets;
}

std::vector<BrushObject*>* getSubBrushes(BrushObject* o) { return &cast(o)->subBrushes; }

// A tap on a stroke layer that isn't wet needs no second pass: mode 3 becomes 1 and the others 0,
// so a multiply tap (2) reports 0. Segments, and taps with a wet stroke layer or none, report the
// mode as set.
int strokeAlphaMode(BrushObject* o, int tap) {
    DualBrush* d = cast(o);
    if (tap) {
        const RenderLayer* sl = strokeLayerGet();
        if (sl && !sl->wet) return d->alphaMode == 3 ? 1 : 0;
    }
    return d->alphaMode;
}

// The batch selection is shared by all brushes, so it goes back to 0 once brush0 has drawn into
// batch 1.
void drawAlphaSegment(BrushObject* o, float x0, float y0, float x1, float y1, float t, float* rect) {
    DualBrush* d = cast(o);
    brushSelectBatch(1);
    d->brush0->ops->drawSegment(d->brush0, x0, y0, x1, y1, t, rect);
    brushSelectBatch(0);
}

int flushAlphaDabs(BrushObject* o, int, float* rect) {
    DualBrush* d = cast(o);
    brushSelectBatch(1);
    d->alphaDrawn = d->brush0->ops->flushDabs(d->brush0, 0, rect);
    brushSelectBatch(0);
    return d->alphaDrawn;
}

// Draws nothing and leaves the rectangle as it was. Its address also identifies a dual brush in
// isDual, so it must not appear in another kind's table.
void drawAlphaTap(BrushObject*, float, float, float*) {}

DualBrush* cast(BrushObject* o) { return reinterpret_cast<DualBrush*>(o); }

bool isDual(BrushObject* o) { return o && o->ops && o->ops->drawAlphaTap == drawAlphaTap; }

constexpr BrushOps kDualOps{
    .beginStroke = beginStroke,
    .drawSegment = drawSegment,
    .flushDabs = flushDabs,
    .drawTap = drawTap,
    .endStroke = endStroke,
    .setShader = setShader,
    .getShader = getShader,
    .setTargetLayers = setTargetLayers,
    .getTargetLayers = getTargetLayers,
    .getSubBrushes = getSubBrushes,
    .strokeAlphaMode = strokeAlphaMode,
    .drawAlphaSegment = drawAlphaSegment,
    .flushAlphaDabs = flushAlphaDabs,
    .drawAlphaTap = drawAlphaTap,
};

}  // namespace

// Gives either a complete brush or null: when one inner brush can't be made, the other and the
// record are released. The methods above rely on this and use both brushes without a null check.
BrushObject* dualBrushCreate() {
    auto* d = new (std::nothrow) DualBrush;
    if (!d) return nullptr;
    d->brush0 = brushCreate();
    d->brush1 = brushCreate();
    if (!d->brush0 || !d->brush1) {
        brushFree(d->brush0);
        brushFree(d->brush1);
        delete d;
        return nullptr;
    }
    d->base.ops = &kDualOps;
    d->subBrushes = {d->brush0, d->brush1};
    return &d->base;
}

void dualBrushFree(BrushObject* o) {
    if (!isDual(o)) return;
    DualBrush* d = cast(o);
    brushFree(d->brush0);
    brushFree(d->brush1);
    delete d;
}

// Only stores the number; brush0's colour and blend factors follow at the next beginStroke.
void dualSetAlphaMode(BrushObject* o, int mode) {
    if (isDual(o)) cast(o)->alphaMode = mode;
}
int dualAlphaMode(BrushObject* o) { return isDual(o) ? cast(o)->alphaMode : 0; }
BrushObject* dualBrush0(BrushObject* o) { return isDual(o) ? cast(o)->brush0 : nullptr; }
BrushObject* dualBrush1(BrushObject* o) { return isDual(o) ? cast(o)->brush1 : nullptr; }
BrushObject* dualSubBrush(BrushObject* o, int index) { return index == 0 ? dualBrush0(o) : dualBrush1(o); }

BrushObject* dualActiveBrush(BrushObject* o) { return isDual(o) ? active(cast(o)) : nullptr; }
