#pragma once
// What the loaded preset sets beyond its brush, filter and animator: the slider ranges and
// bindings, the stroke layer's settings, grains and edge darkening. Part of the renderer's
// state; written by preset loading (load_preset.cpp), read by the slider setters, the stroke
// layer's handlers and drying. Drawing thread, API mutex held.

#include <string>
#include <utility>
#include <vector>

#include "engine/engine_types.h"

struct RenderLayer;

// One group of edge-darkening settings of a preset.
struct DarkenEdgesSettings {
    bool enabled = true;
    int mode = 1;
    float size = 1;
    float blurSize = 0;
    int blurMultiplier = 1;
    float noise = 0;
    std::string noiseFile;  // empty: none
    float opacity = 1;
};

struct PresetSettings {
    std::string lastPresetPath;
    float layerMinBrushWidth = 0.65f, layerMaxBrushWidth = 1.75f;
    float layerMinBrushAlpha = 0.1f, layerMaxBrushAlpha = 0.9f;
    float layerMinOpacity = 0.01f, layerMaxOpacity = 1.0f;
    int alphaDynamicSetting = 1;
    int needsFilling = 0;
    int dualCouplingEnabled = 0;
    int dualPresetAlphaMode = 0;
    int dualPresetWet = 0;
    int presetCompositingMode = 0;
    bool automaticWet = false;  // the preset's wet setting follows pending paint ("auto")
    std::vector<std::string> grainList, grainList1;
    bool hasGrainList = false, hasGrainList1 = false;
    float presetLayerOpacity = 1, presetGrainPower = 1;
    float strokeLayerGrainPower = 1;  // the preset's grain power while grain slot 1 has a texture
    DarkenEdgesSettings darkenEdges[2];  // [1] applies only when its `enabled` is set
    std::vector<SliderBinding> alphaBindings;  // at most two entries
    std::vector<SliderBinding> widthBindings;
    // Layers the preset keeps beside the renderer's own: a wet alpha-gathering brush keeps a
    // copy of the alpha layer as "alphaLayer" (freed by presetFreeNamedLayers).
    std::vector<std::pair<std::string, RenderLayer*>> namedLayers;
};
