// The eraser: on a drawing layer the stroke layer erases and the inner brush draws the
// erased shape; while wet paint is pending it also wipes that paint (white with
// multiplicative clearing). On the paper layer it restores the paper instead: the stroke
// layer is filled with the paper and the inner brush draws the shape into the alpha layer.

#include <new>

#include "engine/brushes/brush_kinds.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/gl.h"
#include "engine/render_layer.h"
#include "engine/renderer_state.h"

namespace {

// The base must stay first for cast(). The saved fields mean something only while applied is true;
// they hold the inner brush's own stroke and tap settings during a wet wipe.
struct EraserBrush {
    BrushObject base;
    float savedColor[3] = {0, 0, 0};
    GLenum savedSource = 1, savedDestination = 0x0303;
    float savedTapColor[3] = {0, 0, 0};
    GLenum savedTapSource = 1, savedTapDestination = 0x0303;
    bool applied = false;
    bool active = false;  // the current layer is not the paper
    BrushObject* inner = nullptr;
};

EraserBrush* cast(BrushObject* o) { return reinterpret_cast<EraserBrush*>(o); }
BrushObject* inner(BrushObject* o) { return cast(o)->inner; }

// Acts only when the wet state changes: it saves and overrides on the way in and restores on the
// way out. Repeated calls in the same state leave the brush alone, otherwise the wipe's white
// would be saved as the brush's own colour.
void updateEraseSettings(EraserBrush* e) {
    Brush* b = brushCast(e->inner);
    if (!b) return;
    const bool wet = wetPaintPending() != 0;
    if (wet && !e->applied) {
        for (int i = 0; i < 3; ++i) {
            e->savedColor[i] = b->color[i];
            e->savedTapColor[i] = b->tapColor[i];
            b->color[i] = b->tapColor[i] = 1;
        }
        e->savedSource = b->blendSrcFactor;
        e->savedDestination = b->blendDstFactor;
        e->savedTapSource = b->tapBlendSrcFactor;
        e->savedTapDestination = b->tapBlendDstFactor;
        // With these factors the source adds nothing and scales down what is there, d * (1 - s):
        // white at a coverage of 0.25 turns 0.8 into 0.6. This is why the colour has to be white;
        // a darker one would wipe less.
        b->blendSrcFactor = b->tapBlendSrcFactor = GL_ZERO;
        b->blendDstFactor = b->tapBlendDstFactor = GL_ONE_MINUS_SRC_COLOR;
        e->applied = true;
    } else if (!wet && e->applied) {
        for (int i = 0; i < 3; ++i) {
            b->color[i] = e->savedColor[i];
            b->tapColor[i] = e->savedTapColor[i];
        }
        b->blendSrcFactor = e->savedSource;
        b->blendDstFactor = e->savedDestination;
        b->tapBlendSrcFactor = e->savedTapSource;
        b->tapBlendDstFactor = e->savedTapDestination;
        e->applied = false;
    }
    // Layer index 0 is the paper. The index is read only while the wipe settings are off, so
    // active keeps its last value for as long as they are applied.
    if (!e->applied) e->active = currentLayerIndexGet() != 0;
}

// The settings come first because the inner brush's stroke start takes its colour into the batch;
// the other order would start the stroke with the old one.
void beginStroke(BrushObject* o) {
    updateEraseSettings(cast(o));
    inner(o)->ops->beginStroke(inner(o));
}

// On the paper the shape belongs to the alpha pass, so the ordinary pass draws nothing and reports
// an empty rectangle.
void drawSegment(BrushObject* o, float x0, float y0, float x1, float y1, float t, float* rect) {
    brushSelectBatch(0);
    if (!cast(o)->active) return rectSetEmpty(rect);
    inner(o)->ops->drawSegment(inner(o), x0, y0, x1, y1, t, rect);
}

// On the paper this returns 1 without calling the inner brush and leaves the rectangle untouched.
int flushDabs(BrushObject* o, int, float* rect) {
    brushSelectBatch(0);
    if (!cast(o)->active) return 1;
    return inner(o)->ops->flushDabs(inner(o), 0, rect);
}

// Relies on the active value left by the last beginStroke or drawAlphaTap; it does not refresh the
// settings itself.
void drawTap(BrushObject* o, float x, float y, float* rect) {
    brushSelectBatch(0);
    if (!cast(o)->active) return rectSetEmpty(rect);
    inner(o)->ops->drawTap(inner(o), x, y, rect);
}

void endStroke(BrushObject* o) { inner(o)->ops->endStroke(inner(o)); }
void setShader(BrushObject* o, const char* name) { inner(o)->ops->setShader(inner(o), name); }
ShaderProgram* getShader(BrushObject* o) { return inner(o)->ops->getShader(inner(o)); }
void setTargetLayers(BrushObject* o, std::vector<RenderLayer*>* l) { inner(o)->ops->setTargetLayers(inner(o), l); }
std::vector<RenderLayer*>* getTargetLayers(BrushObject* o) { return inner(o)->ops->getTargetLayers(inner(o)); }
// Returns the inner brush's own list, not a list that holds the inner brush; eraserInnerBrush
// gives the brush itself.
std::vector<BrushObject*>* getSubBrushes(BrushObject* o) { return inner(o)->ops->getSubBrushes(inner(o)); }

// On a drawing layer 0 asks for a single pass. On the paper 2 (multiply) combines the paper in the
// stroke layer with the shape in the alpha layer.
int strokeAlphaMode(BrushObject* o, int) { return cast(o)->active ? 0 : 2; }

// The same inner brush serves both passes, so this one uses batch 0 as well, where the dual brush
// takes batch 1. There is no check of active: the pass is chosen through strokeAlphaMode.
void drawAlphaSegment(BrushObject* o, float x0, float y0, float x1, float y1, float t, float* rect) {
    brushSelectBatch(0);
    inner(o)->ops->drawSegment(inner(o), x0, y0, x1, y1, t, rect);
}

int flushAlphaDabs(BrushObject* o, int, float* rect) {
    brushSelectBatch(0);
    return inner(o)->ops->flushDabs(inner(o), 0, rect);
}

// Refreshes the settings first, so the tap colour and factors match the present wet state even
// when no beginStroke came before.
void drawAlphaTap(BrushObject* o, float x, float y, float* rect) {
    brushSelectBatch(0);
    updateEraseSettings(cast(o));
    inner(o)->ops->drawTap(inner(o), x, y, rect);
}

// Restoring the paper: the stroke layer holds the paper, the alpha layer the shape.
void prepareTarget(BrushObject* o, RenderLayer* target) {
    // Fills only for a stroke on the paper with no wet paint pending. On a drawing layer the
    // stroke layer has to carry the erased shape, and a fill would cover it.
    if (!target || wetPaintPending() || cast(o)->active) return;
    // The paper's texture, colour, offset and tile size come from the layer underneath when there
    // is one, otherwise from the target itself.
    RenderLayer* source = target->underLayer ? target->underLayer : target;
    renderLayerFillWithTexture(target, source->baseTexture, source->baseColor, source->baseTextureOffset[0],
                               source->baseTextureOffset[1], source->baseTextureTileSize[0],
                               source->baseTextureTileSize[1]);
}

// On the paper the stroke lays paper down instead of removing paint, so it doesn't count as
// erasing there.
int isEraser(BrushObject* o) { return cast(o)->active ? 1 : 0; }
int clipsApply(BrushObject* o) { return cast(o)->active ? 1 : 0; }

// The address of prepareTarget marks the kind, so that function must stay in this table alone.
// Null objects and objects without a table are rejected.
bool isEraserBrush(BrushObject* o) { return o && o->ops && o->ops->prepareTarget == prepareTarget; }

constexpr BrushOps kEraserOps{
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
    .prepareTarget = prepareTarget,
    .isEraser = isEraser,
    .clipsApply = clipsApply,
};

}  // namespace

// Returns null when the record or its inner brush can't be made, so the methods above can use the
// inner brush unchecked.
BrushObject* eraserBrushCreate() {
    auto* e = new (std::nothrow) EraserBrush;
    if (!e) return nullptr;
    e->inner = brushCreate();
    if (!e->inner) {
        delete e;
        return nullptr;
    }
    e->base.ops = &kEraserOps;
    return &e->base;
}

// Another kind's object is left alone. The inner brush goes first, as its pointer is in the
// record.
void eraserBrushFree(BrushObject* o) {
    if (!isEraserBrush(o)) return;
    brushFree(cast(o)->inner);
    delete cast(o);
}

BrushObject* eraserInnerBrush(BrushObject* o) { return isEraserBrush(o) ? cast(o)->inner : nullptr; }
