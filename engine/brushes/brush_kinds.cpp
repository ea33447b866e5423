// The preset factories of the dual, eraser, alpha, smudge and pixelator kinds and the
// renderer's slider accessors for them.

#include "engine/brushes/brush_kinds.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/brushes/pixelator_brush.h"
#include "engine/brushes/preset_loader.h"
#include "engine/brushes/smudge_brush.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/containers.h"
#include "engine/render_layer.h"
#include "engine/renderer_state.h"

namespace {

bool is(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
// Anything but the exact text "false" counts as true, including "0", "False" and a null value.
bool flag(const char* v) { return !is(v, "false"); }
// NaN and infinity become 0, so no numeric attribute read through here can put a non-finite value
// into a brush.
float number(const char* v) {
    const float f = stringToFloat(v, 0.0f);
    return std::isfinite(f) ? f : 0.0f;
}

// The mode arrives as a name and is stored as a number; any other key is reported as unknown.
bool dualAttribute(BrushObject* b, const char* key, const char* v) {
    if (!is(key, "alphaMode")) return false;
    dualSetAlphaMode(b, renderLayerAlphaModeFromName(v));
    return true;
}
// Element order decides the role: the first Brush element configures brush0 (the shape), the
// second brush1 (the colour), and a third gets null.
BrushObject* dualInner(BrushObject* b, int index) {
    return index == 0 ? dualBrush0(b) : index == 1 ? dualBrush1(b) : nullptr;
}
// The host's colour goes to the brush that paints: brush0 keeps the white of its alpha pass.
void dualApplyColor(BrushObject* b, float r, float g, float bl) {
    // The alpha mode at the time of the call picks the receiver, brush0 below 2 and brush1 from 2
    // up, so the mode should be set before the colour is applied.
    if (BrushObject* a = dualActiveBrush(b)) brushApplyColor(a, r, g, bl);
}

bool noAttribute(BrushObject*, const char*, const char*) { return false; }
BrushObject* eraserInner(BrushObject* b, int index) { return index == 0 ? eraserInnerBrush(b) : nullptr; }

bool alphaAttribute(BrushObject* b, const char* key, const char* v) {
    if (is(key, "textureName")) alphaBrushSetTexture(b, v);
    else if (is(key, "tilable")) alphaBrushSetTilable(b, flag(v));
    else if (is(key, "noisy")) alphaBrushSetNoisy(b, flag(v));
    else return false;
    // True means that the key was known; it says nothing about whether the value could be used.
    return true;
}
BrushObject* alphaInner(BrushObject* b, int index) { return index == 0 ? alphaBrushInnerBrush(b) : nullptr; }

bool smudgeAttribute(BrushObject* b, const char* key, const char* v) {
    if (is(key, "brushName")) smudgeSetBrushName(b, v);
    else if (is(key, "width")) smudgeSetWidth(b, number(v));
    else if (is(key, "flow")) smudgeSetFlow(b, number(v));
    else if (is(key, "angleJitter")) smudgeSetAngleJitter(b, number(v));
    else if (is(key, "positionJitter")) smudgeSetPositionJitter(b, number(v));
    else if (is(key, "rate")) smudgeSetRate(b, number(v));
    else if (is(key, "opacity")) smudgeSetOpacity(b, number(v));
    else return false;
    return true;
}
BrushObject* noInner(BrushObject*, int) { return nullptr; }
// Must stay a real function: with a null hook brushesApplyColor would go on to the sub-brushes,
// while this one stops the colour here.
void noColor(BrushObject*, float, float, float) {}

// Width, shader and autocolor go through functions; the colour and the blend factors are written
// straight into the record. The factors are parsed as integer GL enum values, not as names, and
// each colour component can be given alone.
bool pixelatorAttribute(BrushObject* b, const char* key, const char* v) {
    PixelatorBrush* p = pixelatorCast(b);
    if (!p) return false;
    if (is(key, "width")) pixelatorSetWidth(b, number(v));
    else if (is(key, "color.r")) p->color[0] = number(v);
    else if (is(key, "color.g")) p->color[1] = number(v);
    else if (is(key, "color.b")) p->color[2] = number(v);
    else if (is(key, "color.a")) p->color[3] = number(v);
    else if (is(key, "shader")) b->ops->setShader(b, v);
    else if (is(key, "blendSrcFactor")) p->blendSrcFactor = GLenum(stringToInt(v, 0));
    else if (is(key, "blendDstFactor")) p->blendDstFactor = GLenum(stringToInt(v, 0));
    else if (is(key, "autocolor")) pixelatorSetAutocolor(b, autocolorFromName(v));
    else return false;
    return true;
}
// Alpha is left out, so color[3] keeps what the preset's "color.a" or the brush's creation gave
// it.
void pixelatorApplyColor(BrushObject* b, float r, float g, float bl) {
    if (PixelatorBrush* p = pixelatorCast(b)) p->color[0] = r, p->color[1] = g, p->color[2] = bl;
}

// Indexed by BrushKind. The host's colour never reaches the inner brush of an eraser or an
// alpha brush: the eraser keeps the white of its wet wipe, and both draw only shapes.
constexpr PresetBrushKind kKinds[] = {
    {},  // None
    {},  // Brush: the stamp brush is built into the preset reader
    {.create = dualBrushCreate, .free = dualBrushFree, .setAttribute = dualAttribute, .innerBrush = dualInner,
     .applyColor = dualApplyColor},
    {.create = eraserBrushCreate, .free = eraserBrushFree, .setAttribute = noAttribute, .innerBrush = eraserInner,
     .applyColor = noColor},
    {.create = alphaBrushCreate, .free = alphaBrushFree, .setAttribute = alphaAttribute, .innerBrush = alphaInner,
     .applyColor = noColor},
    {.create = smudgeBrushCreate, .free = smudgeBrushFree, .setAttribute = smudgeAttribute, .innerBrush = noInner,
     .setter = smudgeSetBoundParameter, .applyColor = noColor},
    {.create = pixelatorBrushCreate, .free = pixelatorBrushFree, .setAttribute = pixelatorAttribute,
     .innerBrush = noInner, .setter = pixelatorSetBoundParameter, .applyColor = pixelatorApplyColor},
};
// Stops the build when a row is missing or extra. It can't detect rows in the wrong order, so a
// new kind needs its row at the position of its enum value.
static_assert(std::size(kKinds) == size_t(BrushKind::Pixelator) + 1);

constexpr PresetBrushKind kNoKind{};

// Tests' stand-ins (brushKindStandInForTest); null: the kind's own factory.
const PresetBrushKind* gStandIns[std::size(kKinds)] = {};

}  // namespace

const PresetBrushKind& brushKindFactory(BrushKind kind) {
    const size_t i = size_t(kind);
    if (i >= std::size(kKinds)) return kNoKind;
    return gStandIns[i] ? *gStandIns[i] : kKinds[i];
}

// Only the pointer is stored, and a kind outside the table is ignored.
void brushKindStandInForTest(BrushKind kind, const PresetBrushKind* fake) {
    if (size_t(kind) < std::size(gStandIns)) gStandIns[size_t(kind)] = fake;
}
