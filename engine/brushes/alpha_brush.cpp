// The alpha brush paints a texture: each stroke starts with the stroke layer filled with
// the texture (from a random place, with a random shade when noisy) and the inner brush only
// draws the stroke's shape into the alpha layer, which reveals it. A tap reveals the texture
// over the flood-filled region under the tap.

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/brushes/brush_kinds.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/flood_fill.h"
#include "engine/gl.h"
#include "engine/layer_events.h"
#include "engine/render_layer.h"
#include "engine/renderer_state.h"
#include "engine/textures.h"

namespace {

// The base must stay the first field: callers hold a pointer to it, and cast() turns that pointer
// back into the whole object. The brush owns its inner brush and one reference to the texture
// called textureName.
struct AlphaBrush {
    BrushObject base;
    // Stays 0 while no name is set or when the load failed; a release is due only when it is not
    // 0.
    GLuint texture = 0;
    std::string textureName;
    int textureWidth = 0, textureHeight = 0;
    bool tilable = true;  // stored; the texture always repeats
    bool noisy = true;
    // Set once in alphaBrushCreate and not null from then on, which is why the operations below
    // use it unchecked.
    BrushObject* inner = nullptr;
};

// Does no check of its own. The public functions test isAlphaBrush first; the operations are
// reached through kAlphaOps, so their object is already of this kind.
AlphaBrush* cast(BrushObject* o) { return reinterpret_cast<AlphaBrush*>(o); }
BrushObject* inner(BrushObject* o) { return cast(o)->inner; }

// rand() scaled into [0, 1).
float unitRandom() { return float(double(std::rand()) / 2147483648.0); }

void beginStroke(BrushObject* o) { inner(o)->ops->beginStroke(inner(o)); }

// The colour pass draws nothing for a segment, because prepareTarget has already filled the stroke
// layer. The empty rect reports that no area changed.
void drawSegment(BrushObject*, float, float, float, float, float, float* rect) {
    brushSelectBatch(0);
    rectSetEmpty(rect);
}

int flushDabs(BrushObject* o, int, float* rect) {
    brushSelectBatch(0);
    return inner(o)->ops->flushDabs(inner(o), 0, rect);
}

// Nothing to draw here for the same reason; the work of a tap is done in drawAlphaTap.
void drawTap(BrushObject*, float, float, float* rect) {
    brushSelectBatch(0);
    rectSetEmpty(rect);
}

void endStroke(BrushObject* o) { inner(o)->ops->endStroke(inner(o)); }
void setShader(BrushObject* o, const char* name) { inner(o)->ops->setShader(inner(o), name); }
ShaderProgram* getShader(BrushObject* o) { return inner(o)->ops->getShader(inner(o)); }
void setTargetLayers(BrushObject* o, std::vector<RenderLayer*>* l) { inner(o)->ops->setTargetLayers(inner(o), l); }
std::vector<RenderLayer*>* getTargetLayers(BrushObject* o) { return inner(o)->ops->getTargetLayers(inner(o)); }
std::vector<BrushObject*>* getSubBrushes(BrushObject* o) { return inner(o)->ops->getSubBrushes(inner(o)); }
int strokeAlphaMode(BrushObject*, int) { return 2; }

// Calls the inner brush's ordinary drawSegment, not its drawAlphaSegment: what would be colour for
// the inner brush serves as coverage here. Batch 0 is selected first, the same one flushAlphaDabs
// later flushes.
void drawAlphaSegment(BrushObject* o, float x0, float y0, float x1, float y1, float t, float* rect) {
    brushSelectBatch(0);
    inner(o)->ops->drawSegment(inner(o), x0, y0, x1, y1, t, rect);
}

int flushAlphaDabs(BrushObject* o, int, float* rect) {
    brushSelectBatch(0);
    return inner(o)->ops->flushDabs(inner(o), 0, rect);
}

// The region of the source layer under the tap becomes the alpha layer's coverage.
void drawAlphaTap(BrushObject*, float x, float y, float* rect) {
    brushSelectBatch(0);
    rectSetEmpty(rect);
    RenderLayer* sl = strokeLayerGet();
    if (!sl) return;
    // The region is looked up in the stroke layer's mask layer if it has one, otherwise in the
    // current layer.
    RenderLayer* R = sl->maskLayer ? sl->maskLayer : currentLayer();
    RenderLayer* A = sl->alphaLink;
    if (!R || !A) return;
    const int w = int(R->width), h = int(R->height);
    // Rules out empty buffers below and a division by zero in the scaling of the tap point.
    if (w <= 0 || h <= 0 || sl->width <= 0 || sl->height <= 0) return;
    float sx = 1, sy = 1;
    rendererScale(&sx, &sy);
    std::vector<uint8_t> pixels(size_t(w) * h * 4), mask(size_t(w) * h * 4);
    layerReadRect(R, 0, 0, w, h, pixels.data());
    // Scales the tap to stroke layer pixels, then to pixels of the source layer. With x = 100, sx
    // = 2, a stroke layer 1000 wide and a source 500 wide, px = 100 * 2 * 500 / 1000 = 100.
    const float px = x * sx * R->width / sl->width, py = y * sy * R->height / sl->height;
    // A negative result leaves the alpha layer untouched and the rect empty.
    if (floodFillRegion(mask.data(), pixels.data(), w, h, px, py) < 0) return;
    if (int(A->width) == w && int(A->height) == h) {
        layerWriteRect(A, 0, 0, w, h, mask.data());
    } else {
        // The mask has the source layer's size, so for an alpha layer of another size it goes
        // through a temporary layer that is drawn into it.
        const float transparent[4] = {0, 0, 0, 0};
        RenderLayer* temp = renderLayerCreate(GL_RGBA, transparent, mask.data(), w, h);
        if (!temp) return;
        temp->empty = 0;
        // GL_ONE with GL_ZERO replaces what the alpha layer held, as the direct write above does;
        // normal blending would keep old coverage where the mask is transparent.
        temp->blendSource = GL_ONE;
        temp->blendDestination = GL_ZERO;
        renderLayerBind(A);
        const float* c = A->contentRect;
        renderLayerDraw(temp, 1, c[0], c[1], c[2], c[3], c[0], c[1], c[2], c[3]);
        renderLayerFree(temp);
    }
    A->empty = 0;
    rect[0] = rect[1] = 0;
    rect[2] = float(w);
    rect[3] = float(h);
}

// The stroke layer is filled with the texture, placed around the stroke's start.
void prepareTarget(BrushObject* o, RenderLayer* target) {
    AlphaBrush* a = cast(o);
    // While wet paint is pending the layer keeps its content and is not filled again.
    if (!target || wetPaintPending()) return;
    float vx = 0, vy = 0, cx = 0, cy = 0, sx = 1, sy = 1;
    strokeStartPoint(&vx, &vy);
    viewToCanvas(vx, vy, &cx, &cy);
    rendererScale(&sx, &sy);
    const float tw = float(a->textureWidth), th = float(a->textureHeight);
    // Centres the texture on the stroke's start, then shifts it by up to 0.33 of its size. With a
    // scaled start of 500 and a width of 256, ox begins at 500 - 128 = 372 and ends between 372
    // and about 456.5.
    float ox = cx * sx - tw / 2, oy = cy * sy - th / 2;
    ox += unitRandom() * tw * 0.33f;
    oy += unitRandom() * th * 0.33f;
    float tint[4];
    alphaBrushPickTint(o, tint);
    renderLayerFillWithTexture(target, a->texture, tint, -ox, -oy, tw, th);
}

int isEraser(BrushObject*) { return 0; }
int clipsApply(BrushObject*) { return 0; }

// Recognises the kind by its prepareTarget function, which is local to this namespace. It must
// stay in kAlphaOps, or the public functions would ignore their own brushes. Null is accepted and
// gives false.
bool isAlphaBrush(BrushObject* o) { return o && o->ops && o->ops->prepareTarget == prepareTarget; }

constexpr BrushOps kAlphaOps{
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

// Returns null when either allocation fails, leaving nothing behind. The caller owns the result
// and gives it back through alphaBrushFree.
BrushObject* alphaBrushCreate() {
    auto* a = new (std::nothrow) AlphaBrush;
    if (!a) return nullptr;
    a->inner = brushCreate();
    if (!a->inner) {
        delete a;
        return nullptr;
    }
    a->base.ops = &kAlphaOps;
    return &a->base;
}

void alphaBrushFree(BrushObject* o) {
    if (!isAlphaBrush(o)) return;
    AlphaBrush* a = cast(o);
    brushFree(a->inner);
    if (a->texture && !a->textureName.empty()) textureRelease(a->textureName.c_str());
    delete a;
}

BrushObject* alphaBrushInnerBrush(BrushObject* o) { return isAlphaBrush(o) ? cast(o)->inner : nullptr; }

// A null name counts as empty and just drops the texture. The name is stored even if loading
// fails, so setting the same name again returns early and does not retry.
void alphaBrushSetTexture(BrushObject* o, const char* name) {
    if (!isAlphaBrush(o)) return;
    AlphaBrush* a = cast(o);
    const std::string next = name ? name : "";
    if (next == a->textureName) return;
    if (a->texture && !a->textureName.empty()) textureRelease(a->textureName.c_str());
    a->texture = 0;
    a->textureWidth = a->textureHeight = 0;
    a->textureName = next;
    if (next.empty()) return;
    a->texture = textureLoad(next.c_str());
    if (!a->texture) return;
    glBindTexture(GL_TEXTURE_2D, a->texture);
    // Repeating lets the fill cover a layer larger than the texture and start at an arbitrary
    // offset.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    a->textureWidth = textureWidth(next.c_str());
    a->textureHeight = textureHeight(next.c_str());
}

void alphaBrushSetTilable(BrushObject* o, int tilable) {
    if (isAlphaBrush(o)) cast(o)->tilable = tilable != 0;
}
void alphaBrushSetNoisy(BrushObject* o, int noisy) {
    if (isAlphaBrush(o)) cast(o)->noisy = noisy != 0;
}
int alphaBrushNoisy(BrushObject* o) { return isAlphaBrush(o) && cast(o)->noisy ? 1 : 0; }

// Without noise the tint is plain white. With it, k falls in one of three equal ranges: a random
// 0.5 gives k = 1.5 and shade 1.0, while 0.1 gives 0.3 and 0.85. Alpha remains 1.
void alphaBrushPickTint(BrushObject* o, float tint[4]) {
    tint[0] = tint[1] = tint[2] = tint[3] = 1;
    if (!alphaBrushNoisy(o)) return;
    const float k = unitRandom() * 3;
    const float v = k < 1 ? 0.85f : k < 2 ? 1.0f : 1.15f;
    tint[0] = tint[1] = tint[2] = v;
}
