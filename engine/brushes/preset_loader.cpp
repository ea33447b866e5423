/*
 * Turns preset XML into a Preset record: layer settings, one brush, one stroke filter, one
 * animator and a dictionary of ids. Expat calls the start-element handler, which filters the
 * attributes and passes them to a function for that element; tables of member pointers map
 * attribute names to fields. Elements are handled in file order, so a brush has to come before the
 * animator that refers to its id, and a composite before its children. The record owns its objects
 * until a take function moves them out, and presetFree releases the rest. Slider bindings are
 * built afterwards from the finished animator.
 */
#include "engine/brushes/preset_loader.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/brushes/animators.h"
#include "engine/brushes/brush_kinds.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/host_shim.h"
#include "engine/render_layer.h"
#include "engine/stroke_filter.h"

namespace {

const char* const kTag = "XML PARSER DELEGATE";

// Both strings must be non-null, as strcmp requires.
bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Numbers as "%f" reads them; infinities and NaN count as unparsable: no parameter of a
// preset means them, and the dab walk and texture sizes must stay finite.
float number(const char* v) {
    const float f = stringToFloat(v, 0.0f);
    return std::isfinite(f) ? f : 0.0f;
}
int integer(const char* v) { return stringToInt(v, 0); }
// Anything but the exact text "false" switches a flag on, an empty value included.
bool flag(const char* v) { return !is(v, "false"); }

// "null" means none.
char* nameOrNull(const char* v) { return is(v, "null") ? nullptr : stringCopy(v); }

// Takes ownership of the new string and frees the old one, so an attribute met a second time does
// not leak the first value.
void replaceString(char*& field, char* value) {
    stringFree(field);
    field = value;
}

// The entry borrows the object and does not own it. dictionaryPut hands back the entry it
// replaced, which is deleted here, so with a repeated id the later element wins. A null setter
// marks an object that has no bound parameters.
void registerId(Preset* p, const char* id, void* object, BoundSetter setter) {
    auto* entry = new PresetIdEntry{object, setter};
    delete static_cast<PresetIdEntry*>(dictionaryPut(p->ids, id, entry));
}

// Expat passes names and values alternately in one array that ends with a null; the loops over
// attributes in this file rely on that layout.
const char* findAttribute(const XML_Char** attributes, const char* key) {
    for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2)
        if (is(attributes[i], key)) return attributes[i + 1];
    return nullptr;
}

// ---- <Preset> --------------------------------------------------------------------------

struct FloatField {
    const char* name;
    float Preset::*field;
};
struct IntField {
    const char* name;
    int Preset::*field;
};

const FloatField kPresetFloats[] = {
    {"layerOpacity", &Preset::layerOpacity},
    {"layerGrainFactor", &Preset::layerGrainFactor},
    {"layerGrain1Factor", &Preset::layerGrain1Factor},
    {"layerGrain2Factor", &Preset::layerGrain2Factor},
    {"layerGrainPower", &Preset::layerGrainPower},
    {"layerDarkenEdgesSize", &Preset::layerDarkenEdgesSize},
    {"layerDarkenEdgesBlurSize", &Preset::layerDarkenEdgesBlurSize},
    {"layerDarkenEdgesNoise", &Preset::layerDarkenEdgesNoise},
    {"layerDarkenEdgesOpacity", &Preset::layerDarkenEdgesOpacity},
    {"layerDarkenEdgesSize1", &Preset::layerDarkenEdgesSize1},
    {"layerDarkenEdgesBlurSize1", &Preset::layerDarkenEdgesBlurSize1},
    {"layerDarkenEdgesNoise1", &Preset::layerDarkenEdgesNoise1},
    {"layerDarkenEdgesOpacity1", &Preset::layerDarkenEdgesOpacity1},
    {"layerMinBrushAlpha", &Preset::layerMinBrushAlpha},
    {"layerMaxBrushAlpha", &Preset::layerMaxBrushAlpha},
    {"layerMinBrushWidth", &Preset::layerMinBrushWidth},
    {"layerMaxBrushWidth", &Preset::layerMaxBrushWidth},
    {"layerMinOpacity", &Preset::layerMinOpacity},
    {"layerMaxOpacity", &Preset::layerMaxOpacity},
};
// The darkened edges take their modes from the same names as layer compositing, so they share its
// converter.
const IntField kPresetCompositing[] = {
    {"layerCompositingMode", &Preset::layerCompositingMode},
    {"layerDarkenEdgesMode", &Preset::layerDarkenEdgesMode},
    {"layerDarkenEdgesMode1", &Preset::layerDarkenEdgesMode1},
};
const IntField kPresetGrainModes[] = {
    {"layerGrainMode", &Preset::layerGrainMode},
    {"layerGrain1Mode", &Preset::layerGrain1Mode},
    {"layerGrain2Mode", &Preset::layerGrain2Mode},
};
const IntField kPresetIntegers[] = {
    {"layerDarkenEdgesBlurMultiplier", &Preset::layerDarkenEdgesBlurMultiplier},
    {"layerDarkenEdgesBlurMultiplier1", &Preset::layerDarkenEdgesBlurMultiplier1},
};

// Returns whether the name is known, which lets the caller log the others. The comma expressions
// store the converted value and then yield true.
bool presetAttribute(Preset* p, const char* key, const char* v) {
    for (const auto& f : kPresetFloats)
        if (is(key, f.name)) return (p->*f.field = number(v)), true;
    for (const auto& f : kPresetCompositing)
        if (is(key, f.name)) return (p->*f.field = renderLayerCompositingModeFromName(v)), true;
    for (const auto& f : kPresetGrainModes)
        if (is(key, f.name)) return (p->*f.field = renderLayerGrainModeFromName(v)), true;
    for (const auto& f : kPresetIntegers)
        if (is(key, f.name)) return (p->*f.field = integer(v)), true;
    if (is(key, "layerWet")) return (p->layerWet = renderLayerWetFromName(v)), true;
    if (is(key, "layerGrain")) return replaceString(p->layerGrain, nameOrNull(v)), true;
    if (is(key, "layerGrain1")) return replaceString(p->layerGrain1, nameOrNull(v)), true;
    if (is(key, "layerDarkenEdgesNoiseFile")) return replaceString(p->layerDarkenEdgesNoiseFile, nameOrNull(v)), true;
    if (is(key, "layerDarkenEdgesNoiseFile1")) return replaceString(p->layerDarkenEdgesNoiseFile1, nameOrNull(v)), true;
    if (is(key, "layerNeedsDarkenEdges1")) return (p->layerNeedsDarkenEdges1 = flag(v)), true;
    if (is(key, "layerNeedsFilling")) return (p->layerNeedsFilling = flag(v)), true;
    if (is(key, "alphaDynamicSetting")) return (p->alphaDynamicSetting = alphaDynamicSettingFromName(v)), true;
    return false;
}

// ---- <Brush> ---------------------------------------------------------------------------

// Sets a value and, unless the file marked the twin, its tap twin.
bool twin(Preset* p, PresetTapMark mark) { return !p->tapMarks[mark]; }

// Handles one attribute of a stamp brush and returns false for an unknown name. Marks make the
// result independent of attribute order: brushWidth 10 with tapBrush.brushWidth 4 ends as 10 and 4
// either way. If the tap value comes first, its mark stops the later copy; if it comes second, it
// overwrites the copy.
bool brushAttribute(Preset* p, Brush* b, const char* key, const char* v) {
    struct Num {
        const char* name;
        float Brush::*field;
    };
    static const Num kPlain[] = {
        {"flow", &Brush::flow},
        {"jittersFlow", &Brush::jittersFlow},
        {"jittersFlowVariance", &Brush::jittersFlowVariance},
        {"tiltMinimum", &Brush::tiltMinimum},
        {"tiltScaleX", &Brush::tiltScaleX},
        {"tiltScaleY", &Brush::tiltScaleY},
        {"tiltScatterX", &Brush::tiltScatterX},
        {"tiltScatterY", &Brush::tiltScatterY},
        {"tiltFlow", &Brush::tiltFlow},
        {"period", &Brush::period},
        {"textureBlendFactor", &Brush::textureBlendFactor},
        {"smudgeBrush.rate", &Brush::smudgeRate},
        {"mixColor", &Brush::mixColor},
        {"mixRateIn", &Brush::mixRateIn},
        {"mixRateOut", &Brush::mixRateOut},
        {"mixStartDistance", &Brush::mixStartDistance},
    };
    // These values have no tap twin, so a plain store is enough.
    for (const auto& n : kPlain)
        if (is(key, n.name)) return (b->*n.field = number(v)), true;

    struct Twin {
        const char* name;
        const char* tapName;
        PresetTapMark mark;
        float Brush::*field;
        float Brush::*tapField;
    };
    static const Twin kTwins[] = {
        {"brushWidth", "tapBrush.brushWidth", TapWidth, &Brush::brushWidth, &Brush::tapWidth},
        {"squash", "tapBrush.squash", TapSquash, &Brush::squash, &Brush::tapSquash},
        {"sizeJitter", "tapBrush.sizeJitter", TapSizeJitter, &Brush::sizeJitter, &Brush::tapSizeJitter},
        {"positionJitter", "tapBrush.positionJitter", TapPositionJitter, &Brush::positionJitter,
         &Brush::tapPositionJitter},
        {"angleJitter", "tapBrush.angleJitter", TapAngleJitter, &Brush::angleJitter, &Brush::tapAngleJitter},
        {"opacityJitter", "tapBrush.opacityJitter", TapOpacityJitter, &Brush::opacityJitter,
         &Brush::tapOpacityJitter},
    };
    for (const auto& t : kTwins) {
        if (is(key, t.name)) {
            b->*t.field = number(v);
            if (twin(p, t.mark)) b->*t.tapField = number(v);
            return true;
        }
        if (is(key, t.tapName)) {
            b->*t.tapField = number(v);
            p->tapMarks[t.mark] = true;
            return true;
        }
    }
    static const char* const kColor[] = {"color.r", "color.g", "color.b", "color.a"};
    static const char* const kTapColor[] = {"tapBrush.color.r", "tapBrush.color.g", "tapBrush.color.b",
                                            "tapBrush.color.a"};
    for (int c = 0; c < 4; ++c) {
        // Relies on the four colour marks following one another in PresetTapMark in the order r,
        // g, b, a.
        const auto mark = PresetTapMark(TapColorR + c);
        if (is(key, kColor[c])) {
            b->color[c] = number(v);
            if (twin(p, mark)) b->tapColor[c] = number(v);
            return true;
        }
        if (is(key, kTapColor[c])) {
            b->tapColor[c] = number(v);
            p->tapMarks[mark] = true;
            return true;
        }
    }
    if (is(key, "rotation")) {
        // Rotations go through setter functions and not through the tables, as do shaders and
        // image names below.
        brushSetRotation(b, number(v));
        if (twin(p, TapRotation)) brushSetTapRotation(b, number(v));
        return true;
    }
    // The assignment to the mark is the last operand, so it both records the explicit tap value
    // and supplies the result true.
    if (is(key, "tapBrush.rotation")) return brushSetTapRotation(b, number(v)), p->tapMarks[TapRotation] = true;
    if (is(key, "pencilRotation")) return brushSetPencilRotation(b, number(v)), true;
    if (is(key, "shader")) {
        // The tap shader does not copy this name: unless the file gives one, it gets the fixed
        // shader named below.
        b->base.ops->setShader(&b->base, v);
        if (twin(p, TapShader)) brushSetTapShader(b, "coloredPremultipliedAlphaOnlyShader");
        return true;
    }
    if (is(key, "tapBrush.shader")) return brushSetTapShader(b, v), p->tapMarks[TapShader] = true;
    if (is(key, "debug")) return (b->debug = flag(v)), true;
    if (is(key, "autoOriented")) return (b->autoOriented = flag(v)), true;
    if (is(key, "pencilOriented")) return (b->pencilOriented = flag(v)), true;
    if (is(key, "oriented")) return (b->oriented = flag(v)), true;
    if (is(key, "textureInBrushSpace")) return (b->textureInBrushSpace = flag(v)), true;
    if (is(key, "textureInverted")) return (b->textureInverted = flag(v)), true;
    if (is(key, "mixWithTransparency")) return (b->mixWithTransparency = flag(v)), true;
    if (is(key, "mixPeriod")) return (b->mixPeriod = integer(v)), true;
    if (is(key, "blendFunc")) return (b->blendFunc = GLenum(integer(v))), true;
    // Blend factors are written in the file as integers, not as names, and are cast to GLenum
    // without a range check.
    if (is(key, "blendSrcFactor")) {
        b->blendSrcFactor = GLenum(integer(v));
        if (twin(p, TapBlendSrcFactor)) b->tapBlendSrcFactor = GLenum(integer(v));
        return true;
    }
    if (is(key, "tapBrush.blendSrcFactor"))
        return (b->tapBlendSrcFactor = GLenum(integer(v))), p->tapMarks[TapBlendSrcFactor] = true;
    if (is(key, "blendDstFactor")) {
        b->blendDstFactor = GLenum(integer(v));
        if (twin(p, TapBlendDstFactor)) b->tapBlendDstFactor = GLenum(integer(v));
        return true;
    }
    if (is(key, "tapBrush.blendDstFactor"))
        return (b->tapBlendDstFactor = GLenum(integer(v))), p->tapMarks[TapBlendDstFactor] = true;
    if (is(key, "brushName")) {
        brushSetBrushName(b, v);
        if (twin(p, TapBrushName)) brushSetTapBrushName(b, v);
        return true;
    }
    if (is(key, "tapBrush.brushName")) return brushSetTapBrushName(b, v), p->tapMarks[TapBrushName] = true;
    if (is(key, "textureName")) return brushSetTextureName(b, v), true;
    if (is(key, "textureMode")) return (b->textureMode = brushTextureModeFromName(v)), true;
    return false;
}

// The stamp brush a "Brush" element configures, or null when it is to be ignored.
Brush* brushForElement(Preset* p) {
    // With no brush so far, the element becomes a stamp brush of its own and the Preset takes
    // ownership of it at once, so it is freed even if parsing fails later.
    if (!p->brush) {
        BrushObject* b = brushCreate();
        if (!b) return nullptr;
        p->brush = b;
        p->brushFree = brushFree;
        p->brushKind = BrushKind::Brush;
        p->brushElementCount = 1;
        return brushCast(b);
    }
    // A stand-alone stamp brush has no inner brushes, so further Brush elements are ignored.
    if (p->brushKind == BrushKind::Brush) return nullptr;
    const PresetBrushKind& kind = brushKindFactory(p->brushKind);
    if (!kind.innerBrush) return nullptr;
    // Inside a compound brush the elements fill the inner brushes in order: the first Brush
    // configures index 0, the next index 1. The count moves on only when an inner brush was found.
    Brush* inner = brushCast(kind.innerBrush(p->brush, p->brushElementCount));
    if (inner) p->brushElementCount += 1;
    return inner;
}

void brushElement(Preset* p, const XML_Char** attributes) {
    Brush* b = brushForElement(p);
    if (!b) return;
    for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2) {
        const char* key = attributes[i];
        const char* v = attributes[i + 1];
        // The id is registered together with the stamp brush's setter, so that an animator naming
        // it can change its parameters by key.
        if (is(key, "id"))
            registerId(p, v, &b->base, brushSetBoundParameter);
        else if (!brushAttribute(p, b, key, v))
            engineLog(0, kTag, "Unknown Brush attribute %s.\n", key);
    }
}

// ---- Other brush kinds -----------------------------------------------------------------

void kindElement(Preset* p, BrushKind kindIndex, const XML_Char** attributes, bool logsUnknown) {
    if (p->brush) return;  // the first brush element of the file wins
    const PresetBrushKind& kind = brushKindFactory(kindIndex);
    if (!kind.create) return;
    BrushObject* brush = kind.create();
    if (!brush) return;
    p->brush = brush;
    p->brushFree = kind.free;
    p->brushKind = kindIndex;
    // Restarts the count, so that the Brush elements that follow configure the inner brushes from
    // index 0.
    p->brushElementCount = 0;
    // A dual brush whose element names no alpha mode gets "multiply". It is set before the loop,
    // which then applies the attributes that are present.
    if (kindIndex == BrushKind::Dual && !findAttribute(attributes, "alphaMode") && kind.setAttribute)
        kind.setAttribute(brush, "alphaMode", "multiply");
    for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2) {
        const char* key = attributes[i];
        const char* v = attributes[i + 1];
        // Erasers and alpha brushes do not register an id; there it goes to setAttribute like
        // other attributes.
        if (is(key, "id") && kindIndex != BrushKind::Eraser && kindIndex != BrushKind::Alpha) {
            registerId(p, v, brush, kind.setter);
            continue;
        }
        // A kind without setAttribute knows no attributes. Logging is left to the caller's choice,
        // and an unknown name does not stop the load.
        const bool known = kind.setAttribute && kind.setAttribute(brush, key, v);
        if (!known && logsUnknown) engineLog(0, kTag, "Unknown Brush attribute %s.\n", key);
    }
}

// ---- Filters ---------------------------------------------------------------------------

void filterElement(Preset* p, StrokeFilterCreateFunction create, StrokeFilterFreeFunction freeFunction,
                   const XML_Char** attributes, bool pt1) {
    // The first filter becomes the Preset's own. Later ones are accepted only if that one is a
    // composite, which is recognised by its free function.
    StrokeFilter* filter = nullptr;
    if (!p->filter) {
        filter = create();
        if (!filter) return;
        p->filter = filter;
        p->filterFree = freeFunction;
    } else if (p->filterFree == compositeFilterFree) {
        // The composite creates the child from the two functions and keeps it, so the Preset must
        // not free it separately. The attributes below then configure the child.
        filter = compositeFilterAppend(p->filter, create, freeFunction);
        if (!filter) return;
    } else {
        return;  // another single filter is in place
    }
    for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2) {
        if (is(attributes[i], "id"))
            registerId(p, attributes[i + 1], filter, nullptr);
        else if (pt1 && is(attributes[i], "timeConstant"))
            pt1SetTimeConstant(filter, number(attributes[i + 1]));
    }
}

void compositeFilterElement(Preset* p, const XML_Char** attributes) {
    StrokeFilter* filter = compositeFilterCreate();
    if (!filter) return;
    // A composite replaces a filter that came before it, so single filters placed earlier in the
    // file are lost and its children have to follow it.
    if (p->filter && p->filterFree) p->filterFree(p->filter);
    p->filter = filter;
    p->filterFree = compositeFilterFree;
    if (const char* id = findAttribute(attributes, "id")) registerId(p, id, filter, nullptr);
}

// ---- Animators -------------------------------------------------------------------------

void compositeAnimatorElement(Preset* p, const XML_Char** attributes) {
    AnimatorObject* a = compositeAnimatorCreate();
    // As with filters, an animator set earlier is freed and replaced, so Speed elements count as
    // children only after this element.
    if (p->animator && p->animatorFree) p->animatorFree(p->animator);
    p->animator = a;
    p->animatorFree = compositeAnimatorFree;
    if (const char* id = findAttribute(attributes, "id")) registerId(p, id, a, nullptr);
}

// A Speed element stands alone if it is the first animator, or is added to a composite that came
// before it. After another single animator it is ignored through the null check below.
void speedElement(Preset* p, const XML_Char** attributes) {
    AnimatorObject* a = nullptr;
    if (!p->animator) {
        a = speedAnimatorCreate();
        p->animator = a;
        p->animatorFree = speedAnimatorFree;
    } else if (p->animatorFree == compositeAnimatorFree) {
        a = compositeAnimatorAppend(p->animator, speedAnimatorCreate, speedAnimatorFree);
    }
    if (!a) return;
    struct Num {
        const char* name;
        void (*set)(AnimatorObject*, float);
    };
    // The first two rows go through the animator's ops table, the others call the speed animator's
    // own setters. Capture-less lambdas convert to plain function pointers, so both fit the same
    // column.
    static const Num kNumbers[] = {
        {"fromValue", [](AnimatorObject* x, float v) { x->ops->setFromValue(x, v); }},
        {"toValue", [](AnimatorObject* x, float v) { x->ops->setToValue(x, v); }},
        {"pressureRatio", speedAnimatorSetPressureRatio},
        {"fromPressureValue", speedAnimatorSetFromPressureValue},
        {"toPressureValue", speedAnimatorSetToPressureValue},
        {"startValue", speedAnimatorSetStartValue},
        {"fromSpeed", speedAnimatorSetFromSpeed},
        {"toSpeed", speedAnimatorSetToSpeed},
        {"damping", speedAnimatorSetDamping},
        {"fromPressure", speedAnimatorSetFromPressure},
        {"toPressure", speedAnimatorSetToPressure},
        {"pressureDamping", speedAnimatorSetPressureDamping},
        {"startDistance", speedAnimatorSetStartDistance},
    };
    for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2) {
        const char* key = attributes[i];
        const char* v = attributes[i + 1];
        if (is(key, "id")) {
            registerId(p, v, a, nullptr);
            continue;
        }
        if (is(key, "object")) {
            // The id is looked up at once, so the target's element has to stand earlier in the
            // file. An unknown id leaves target and setter unchanged and is not logged. A filter
            // or animator id supplies a null setter.
            if (const PresetIdEntry* e = presetLookupId(p, v)) {
                a->ops->setTarget(a, e->object);
                a->ops->setSetter(a, e->setter);
            }
            continue;
        }
        if (is(key, "key")) {
            a->ops->setKey(a, v);
            continue;
        }
        bool known = false;
        for (const auto& n : kNumbers)
            if (is(key, n.name)) {
                n.set(a, number(v));
                known = true;
                break;
            }
        if (!known) engineLog(0, kTag, "Unknown Speed attribute %s.\n", key);
    }
}

// Closing tags are not tracked, so nesting has no effect: a Brush element after a Dual one counts
// as its inner brush even if the Dual is already closed.
void XMLCALL endElement(void*, const XML_Char*) {}

}  // namespace

// ---- Names -----------------------------------------------------------------------------

int alphaDynamicSettingFromName(const char* n) {
    // Unknown names and null give 0. The loader's answer uses 1 for the layer opacity, and 2 and 3
    // for the alpha of the first and second inner brush.
    if (!n) return 0;
    if (is(n, "layer")) return 1;
    if (is(n, "brush0")) return 2;
    if (is(n, "brush1")) return 3;
    return 0;
}
// "true" is accepted as another word for "paper". The results match the pixelator's autocolor
// values, where 0 means the brush colour.
int autocolorFromName(const char* n) {
    if (!n) return 0;
    if (is(n, "paper") || is(n, "true")) return 1;
    if (is(n, "main")) return 2;
    return 0;
}

// ---- The record ------------------------------------------------------------------------

Preset* presetNew() {
    auto* p = new Preset;
    // The dictionary is needed from the first element on, since registerId writes to it without a
    // check.
    p->ids = dictionaryNewWithStringKeys();
    return p;
}

// Frees what has not been taken. The take functions null the pointers they hand out, so a Preset
// can be freed after its brush, filter and animator have moved elsewhere. A null Preset is
// allowed.
void presetFree(Preset* p) {
    if (!p) return;
    // The dictionary holds the entries as untyped pointers, so they are deleted one by one before
    // it is freed. The objects the entries refer to are not touched here.
    for (auto* it = dictionaryIteratorBegin(p->ids); dictionaryIteratorValid(it); it = dictionaryIteratorNext(it))
        delete static_cast<PresetIdEntry*>(dictionaryIteratorValue(it));
    dictionaryFree(p->ids);
    if (p->filter && p->filterFree) p->filterFree(p->filter);
    if (p->brush && p->brushFree) p->brushFree(p->brush);
    if (p->animator && p->animatorFree) p->animatorFree(p->animator);
    stringFree(p->layerGrain);
    stringFree(p->layerGrain1);
    stringFree(p->layerDarkenEdgesNoiseFile);
    stringFree(p->layerDarkenEdgesNoiseFile1);
    delete p;
}

// The entry still belongs to the Preset and goes away with it, or when the same id is registered
// again.
const PresetIdEntry* presetLookupId(const Preset* p, const char* id) {
    return p && id ? static_cast<const PresetIdEntry*>(dictionaryGet(p->ids, id)) : nullptr;
}

// Moves the brush out with its free function and kind; the caller has to free it with that
// function. A Preset without a brush gives a null brush and kind None.
PresetBrushTake presetTakeBrush(Preset* p) {
    PresetBrushTake t{p->brush, p->brushFree, p->brushKind};
    p->brush = nullptr;
    p->brushFree = nullptr;
    p->brushKind = BrushKind::None;
    return t;
}

StrokeFilter* presetTakeFilter(Preset* p, StrokeFilterFreeFunction* freeFunction) {
    StrokeFilter* f = p->filter;
    // The caller may pass null here, but then has no other way to learn from the Preset how to
    // free the filter.
    if (freeFunction) *freeFunction = p->filterFree;
    p->filter = nullptr;
    p->filterFree = nullptr;
    return f;
}

// Works as presetTakeFilter does. The animator keeps plain pointers to its target brushes, so it
// must not run after they are freed.
AnimatorObject* presetTakeAnimator(Preset* p, AnimatorFreeFunction* freeFunction) {
    AnimatorObject* a = p->animator;
    if (freeFunction) *freeFunction = p->animatorFree;
    p->animator = nullptr;
    p->animatorFree = nullptr;
    return a;
}

// Called by expat for an opening tag, with the Preset as user data. Elements with other names are
// skipped without a log entry.
void XMLCALL presetStartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    auto* p = static_cast<Preset*>(userData);
    if (!p || !name) return;
    // A value naming a file outside the app's resources by an absolute path is dropped before
    // any handler sees it (brush, texture, grain and noise images are all read by name).
    std::vector<const XML_Char*> kept;
    // Name and value are dropped together, which keeps the pairs aligned. The check covers ids and
    // numbers too, as it runs before the element is known. The list holds expat's own pointers,
    // which last for this call, so handlers have to copy the strings they keep.
    for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2) {
        if (!assetNameAllowed(attributes[i + 1])) {
            engineLog(0, kTag, "Preset attribute %s names a file outside the resources: ignored.\n", attributes[i]);
            continue;
        }
        kept.push_back(attributes[i]);
        kept.push_back(attributes[i + 1]);
    }
    // Restores the null terminator the attribute loops stop at; the second null fills the value
    // position of that last pair.
    kept.push_back(nullptr);
    kept.push_back(nullptr);
    attributes = kept.data();
    if (is(name, "Preset")) {
        for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2)
            if (!presetAttribute(p, attributes[i], attributes[i + 1]))
                engineLog(0, kTag, "Unknown Preset attribute %s.\n", attributes[i]);
    } else if (is(name, "Brush")) {
        brushElement(p, attributes);
    } else if (is(name, "Dual")) {
        kindElement(p, BrushKind::Dual, attributes, true);
    } else if (is(name, "Eraser")) {
        // Erasers and alpha brushes pass false, so their unknown attributes go unlogged.
        kindElement(p, BrushKind::Eraser, attributes, false);
    } else if (is(name, "AlphaBrush")) {
        kindElement(p, BrushKind::Alpha, attributes, false);
    } else if (is(name, "Smudge")) {
        kindElement(p, BrushKind::Smudge, attributes, true);
    } else if (is(name, "Pixelator")) {
        kindElement(p, BrushKind::Pixelator, attributes, true);
    } else if (is(name, "CompositeFilter")) {
        compositeFilterElement(p, attributes);
    } else if (is(name, "Chaikin")) {
        filterElement(p, chaikinFilterCreate, chaikinFilterFree, attributes, false);
    } else if (is(name, "PT1")) {
        filterElement(p, pt1FilterCreate, pt1FilterFree, attributes, true);
    } else if (is(name, "CompositeAnimator")) {
        compositeAnimatorElement(p, attributes);
    } else if (is(name, "Speed")) {
        speedElement(p, attributes);
    }
}

// The length limit is needed because XML_Parse takes an int. Empty input is refused before a
// parser is created.
bool presetParse(Preset* p, const uint8_t* bytes, size_t length) {
    if (!p || !bytes || length == 0 || length > size_t(INT32_MAX)) return false;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) return false;
    XML_SetUserData(parser, p);
    XML_SetElementHandler(parser, presetStartElement, endElement);
    // The last argument marks the buffer as the whole document, so a truncated file is an error.
    // On failure the Preset keeps what was read before the error, and the caller still has to free
    // it.
    const bool ok = XML_Parse(parser, reinterpret_cast<const char*>(bytes), int(length), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

// The caller owns the result and ends it with presetFree. A missing asset and malformed XML both
// give null, with the half-filled record freed here.
Preset* presetLoad(const char* path) {
    AssetData asset = assetRead(path);
    if (!asset.bytes) return nullptr;
    Preset* p = presetNew();
    const bool ok = presetParse(p, asset.bytes, size_t(asset.length));
    assetDataRelease(asset);
    if (!ok) {
        presetFree(p);
        return nullptr;
    }
    return p;
}

// Recovers the kind from the free function alone, which works as long as the kinds do not share
// one.
BrushKind presetBrushKindOf(BrushFreeFunction freeFunction) {
    if (!freeFunction) return BrushKind::None;
    if (freeFunction == brushFree) return BrushKind::Brush;
    // Counts through the enumerators, so Dual to Pixelator have to stay consecutive. A kind added
    // outside that range would be reported as None.
    for (int k = int(BrushKind::Dual); k <= int(BrushKind::Pixelator); ++k)
        if (brushKindFactory(BrushKind(k)).free == freeFunction) return BrushKind(k);
    return BrushKind::None;
}

BrushObject* presetLoadBrush(const char* path, BrushFreeFunction* freeFunction) {
    // Set to null first, so the caller gets a defined value on the failure path too.
    if (freeFunction) *freeFunction = nullptr;
    Preset* p = presetLoad(path);
    if (!p) return nullptr;
    // The brush is taken out before presetFree, which would otherwise free it along with the
    // filter and animator.
    PresetBrushTake t = presetTakeBrush(p);
    presetFree(p);
    if (freeFunction) *freeFunction = t.freeFunction;
    return t.brush;
}

// Collects the animators that drive brush width or alpha, with their values as loaded, so that the
// sliders have a fixed base to work from. Both tables are emptied first, and they hold borrowed
// animator pointers: they must be cleared when the animators are freed.
void presetBuildBindings(AnimatorObject* animator, std::vector<SliderBinding>& widths,
                         std::vector<SliderBinding>& alphas) {
    widths.clear();
    alphas.clear();
    auto add = [&](AnimatorObject* a) {
        const char* key = speedAnimatorKey(a);
        if (!key) return;
        // An animator bound to another parameter, or to none, has no slider and is left out.
        const bool width = is(key, "brushWidth"), alpha = is(key, "color.a");
        if (!width && !alpha) return;
        std::vector<SliderBinding>& table = width ? widths : alphas;
        // A table takes two bindings in file order; a third animator with the same key is passed
        // over.
        if (table.size() >= 2) return;
        SliderBinding e;
        e.animator = a;
        e.fromValue = speedAnimatorFromValue(a);
        e.toValue = speedAnimatorToValue(a);
        e.fromPressureValue = speedAnimatorFromPressureValue(a);
        e.toPressureValue = speedAnimatorToPressureValue(a);
        e.startValue = speedAnimatorStartValue(a);
        BrushObject* target = static_cast<BrushObject*>(speedAnimatorTarget(a));
        // The reference is the target's tap value, not its normal one, which may differ if the
        // file sets a tap value explicitly.
        e.referenceValue = width ? brushTapWidth(target) : brushTapAlpha(target);
        table.push_back(e);
    };
    // A composite contributes its speed children in order. Without a child list the animator
    // itself is tried.
    if (const auto* children = compositeAnimatorChildren(animator)) {
        for (const auto& c : *children)
            if (speedAnimatorCast(c.animator)) add(c.animator);
    } else if (speedAnimatorCast(animator)) {
        add(animator);
    }
}

// Used when loading to decide whether wet paint may carry on under the new preset.
bool presetSameBaseName(const char* a, const char* b) {
    auto base = [](const char* path, std::string& out) -> bool {
        if (!path) return false;
        const char* slash = std::strrchr(path, '/');
        const char* name = slash ? slash + 1 : path;
        // The name ends at its first dot, so "a/ink.v2.xml" and "b/ink.xml" both reduce to "ink"
        // and count as the same.
        const char* dot = std::strchr(name, '.');
        out.assign(name, dot ? size_t(dot - name) : std::strlen(name));
        return true;
    };
    std::string x, y;
    const bool hx = base(a, x), hy = base(b, y);
    // Two null paths count as equal, while a null and a non-null path differ, even if the latter
    // is empty.
    if (!hx && !hy) return true;
    if (hx != hy) return false;
    return x == y;
}
