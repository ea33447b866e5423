#pragma once
// Preset XML: one file describes a drawing tool completely (stroke layer compositing and
// grain, wet paint and darkened edges, slider ranges, the brush, the stroke filters and the
// animators). Only start tags count, in document order; nesting, text and end tags carry no
// meaning. Numbers are read as "%f" / "%d" would read them in the C locale (0 when they do
// not parse, and for infinities and NaN); a flag is true unless it is exactly "false".
//
// The brush kinds other than the stamp brush are made through their factories
// (brushKindFactory in brush_kinds.h); the stroke filters are those of stroke_filter.h.

#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/containers.h"
#include "engine/engine_types.h"

// An "id" entry: the object and its bound-parameter setter (null for none).
struct PresetIdEntry {
    void* object = nullptr;
    BoundSetter setter = nullptr;
};

enum PresetTapMark {
    TapWidth, TapColorR, TapColorG, TapColorB, TapColorA, TapSquash, TapRotation, TapShader,
    TapBlendSrcFactor, TapBlendDstFactor, TapBrushName, TapSizeJitter, TapPositionJitter,
    TapAngleJitter, TapOpacityJitter, TapMarkCount
};

struct Preset {
    EngineDictionary* ids = nullptr;
    StrokeFilter* filter = nullptr;
    StrokeFilterFreeFunction filterFree = nullptr;
    BrushObject* brush = nullptr;
    BrushFreeFunction brushFree = nullptr;
    BrushKind brushKind = BrushKind::None;
    AnimatorObject* animator = nullptr;
    AnimatorFreeFunction animatorFree = nullptr;

    float layerOpacity = 1;
    int layerCompositingMode = 0;
    char* layerGrain = nullptr;
    float layerGrainFactor = 0;
    int layerGrainMode = 0;
    char* layerGrain1 = nullptr;
    float layerGrain1Factor = 0;
    int layerGrain1Mode = 0;
    float layerGrain2Factor = 0;
    int layerGrain2Mode = 0;
    float layerGrainPower = 1;
    int layerWet = 0;
    int layerDarkenEdgesMode = 1;
    float layerDarkenEdgesSize = 1;
    float layerDarkenEdgesBlurSize = 0;
    int layerDarkenEdgesBlurMultiplier = 1;
    float layerDarkenEdgesNoise = 0;
    char* layerDarkenEdgesNoiseFile = nullptr;
    float layerDarkenEdgesOpacity = 1;
    bool layerNeedsDarkenEdges1 = false;
    int layerDarkenEdgesMode1 = 1;
    float layerDarkenEdgesSize1 = 1;
    float layerDarkenEdgesBlurSize1 = 0;
    int layerDarkenEdgesBlurMultiplier1 = 1;
    float layerDarkenEdgesNoise1 = 0;
    char* layerDarkenEdgesNoiseFile1 = nullptr;
    float layerDarkenEdgesOpacity1 = 1;
    bool layerNeedsFilling = false;
    float layerMinBrushAlpha = 0.1f, layerMaxBrushAlpha = 0.9f;
    float layerMinBrushWidth = 0.2f, layerMaxBrushWidth = 5;
    float layerMinOpacity = 0.01f, layerMaxOpacity = 1;
    int alphaDynamicSetting = 0;

    int brushElementCount = 0;
    bool tapMarks[TapMarkCount] = {};
};


// ---- Names -----------------------------------------------------------------------------

// Compositing, grain, wet and alpha-mode names are read by the render layer's readers
// (renderLayerCompositingModeFromName and the others in engine/render_layer.h).
int alphaDynamicSettingFromName(const char* name);  // layer 1, brush0 2, brush1 3, else 0
int autocolorFromName(const char* name);         // paper 1, true 1, main 2, else 0

// ---- The record ------------------------------------------------------------------------

Preset* presetNew();
// Frees the strings, the id entries, and the filter, brush and animator not taken over.
void presetFree(Preset* preset);
const PresetIdEntry* presetLookupId(const Preset* preset, const char* id);

struct PresetBrushTake {
    BrushObject* brush = nullptr;
    BrushFreeFunction freeFunction = nullptr;
    BrushKind kind = BrushKind::None;
};
PresetBrushTake presetTakeBrush(Preset* preset);
StrokeFilter* presetTakeFilter(Preset* preset, StrokeFilterFreeFunction* freeFunction);
AnimatorObject* presetTakeAnimator(Preset* preset, AnimatorFreeFunction* freeFunction);

// The expat handlers and a whole-buffer parse (false when the XML does not parse).
void XMLCALL presetStartElement(void* userData, const XML_Char* name, const XML_Char** attributes);
bool presetParse(Preset* preset, const uint8_t* bytes, size_t length);
// Reads an asset and parses it into a new preset; null when it is missing or malformed.
Preset* presetLoad(const char* path);

// The kind of a brush, told by its free function.
BrushKind presetBrushKindOf(BrushFreeFunction freeFunction);

// A preset's brush alone (the fill and cutter tools draw their result with it); null when
// the file does not load or has no brush.
BrushObject* presetLoadBrush(const char* path, BrushFreeFunction* freeFunction);

// The slider bindings of an animator: Speed animators keyed "brushWidth" go to width,
// "color.a" to alpha, at most two each, in child order. The reference value is the bound
// stamp brush's tap width or tap alpha (0 when it is not bound to a stamp brush).
void presetBuildBindings(AnimatorObject* animator, std::vector<SliderBinding>& widthBindings,
                         std::vector<SliderBinding>& alphaBindings);

// The same base name: the last '/'-separated component up to its first '.'; two missing
// names are equal, one missing is different.
bool presetSameBaseName(const char* a, const char* b);
