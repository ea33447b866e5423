/*
 * Loads a brush preset into the shared renderer state and reports where the sliders should stand.
 * A load parses the asset into a Preset, moves its objects and stroke-layer settings into the
 * renderer, updates the kept copy of the alpha layer, records the path and frees what is left of
 * the Preset. The answer is computed from the renderer state after installation, not from the
 * Preset. Order matters while installing: wet paint is settled before the stroke layer changes,
 * the brush is set before the code that inspects it, and slider bindings are cleared before the
 * animators they point to go away.
 */
#include "engine/brushes/load_preset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/brushes/animators.h"
#include "engine/brushes/brush_kinds.h"
#include "engine/brushes/preset_loader.h"
#include "engine/brushes/smudge_brush.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/gl.h"
#include "engine/render_layer.h"
#include "engine/renderer.h"
#include "engine/requests.h"

namespace {

const char* const kTag = "DRAWING_RENDERER";

// Cuts a colon-separated list into names, so "a:b" gives two. The names are copied into strings
// because the engine list that holds them is freed before returning.
std::vector<std::string> splitNames(const char* list) {
    std::vector<std::string> out;
    EngineList* parts = stringSplit(list, ':');
    for (EngineListNode* n = listFirstNode(parts); listNodeValid(n); n = listNodeNext(n))
        out.emplace_back(static_cast<const char*>(listNodeValue(n)));
    stringSplitFree(parts);
    return out;
}

// The result points into the chosen string, so it holds good until the list changes. An empty list
// gives null, which setGrain takes as no texture.
const char* randomName(const std::vector<std::string>& names) {
    if (names.empty()) return nullptr;
    return names[size_t(std::rand()) % names.size()].c_str();
}

// A null or empty name clears the slot's texture. The compositing shader is selected last, once
// the slot's texture, factor and mode are in place.
void setGrain(RenderLayer* layer, int slot, const char* name, float factor, int mode) {
    layerSetGrainTexture(layer, slot, name && *name ? name : nullptr);
    renderLayerSetGrainFactor(layer, slot, factor);
    layer->grains[slot].mode = uint32_t(mode);
    layerSelectCompositingShader(layer);
}

// Entry 0 is enabled unconditionally, entry 1 by the preset's flag. Null noise file names become
// "", since a std::string must not be assigned from a null pointer.
void copyDarkenEdges(const Preset* p, RendererState& s) {
    DarkenEdgesSettings& a = s.preset.darkenEdges[0];
    a.enabled = true;
    a.mode = p->layerDarkenEdgesMode;
    a.size = p->layerDarkenEdgesSize;
    a.blurSize = p->layerDarkenEdgesBlurSize;
    a.blurMultiplier = p->layerDarkenEdgesBlurMultiplier;
    a.noise = p->layerDarkenEdgesNoise;
    a.noiseFile = p->layerDarkenEdgesNoiseFile ? p->layerDarkenEdgesNoiseFile : "";
    a.opacity = p->layerDarkenEdgesOpacity;
    DarkenEdgesSettings& b = s.preset.darkenEdges[1];
    b.enabled = p->layerNeedsDarkenEdges1;
    b.mode = p->layerDarkenEdgesMode1;
    b.size = p->layerDarkenEdgesSize1;
    b.blurSize = p->layerDarkenEdgesBlurSize1;
    b.blurMultiplier = p->layerDarkenEdgesBlurMultiplier1;
    b.noise = p->layerDarkenEdgesNoise1;
    b.noiseFile = p->layerDarkenEdgesNoiseFile1 ? p->layerDarkenEdgesNoiseFile1 : "";
    b.opacity = p->layerDarkenEdgesOpacity1;
}

BrushObject* innerBrush(BrushKind kind, BrushObject* brush, int index) {
    const PresetBrushKind& k = brushKindFactory(kind);
    return k.innerBrush && brush ? k.innerBrush(brush, index) : nullptr;
}

// The stamp brush that lays the colour (whose pick-up keeps the wet buffer).
BrushObject* drawingStamp(const RendererState& s) {
    if (s.objects.brushKind == BrushKind::Brush) return s.objects.brush;
    if (s.objects.brushKind == BrushKind::Dual) {
        // Alpha modes below 2 select inner brush 0, the others inner brush 1.
        const int mode = dualAlphaMode(s.objects.brush);
        return innerBrush(BrushKind::Dual, s.objects.brush, mode < 2 ? 0 : 1);
    }
    return nullptr;
}

// Keeps a copy of the alpha layer while the stroke layer is wet and the brush is of one of the
// three kinds below; otherwise the kept layers are freed. It looks at the installed brush kind, so
// it has to run after install.
void keepSavedAlphaLayer(RendererState& s) {
    RenderLayer* sl = s.layerSet.strokeLayer;
    const bool keeps = s.objects.brushKind == BrushKind::Dual || s.objects.brushKind == BrushKind::Eraser || s.objects.brushKind == BrushKind::Alpha;
    if (!(sl && sl->wet && keeps && s.layerSet.alphaLayer)) {
        presetFreeNamedLayers();
        return;
    }
    // A copy that already exists stays as it is, so a change of preset over wet paint does not
    // overwrite the saved content with the present one.
    for (auto& named : s.preset.namedLayers)
        if (named.first == "alphaLayer") return;
    presetFreeNamedLayers();
    RenderLayer* a = s.layerSet.alphaLayer;
    RenderLayer* copy = renderLayerCreate(GL_RGBA, a->baseColor, nullptr, int(a->width), int(a->height));
    if (!copy) return;
    renderLayerCopy(copy, a, 0);
    s.preset.namedLayers.emplace_back("alphaLayer", copy);
}

PresetAnswer answerFor(const RendererState& s, bool loaded, bool dried) {
    PresetAnswer a;
    if (!loaded) return a;
    a.loaded = true;
    a.dried = dried;
    a.mode = s.preset.presetCompositingMode;
    // The slider position x at which min + (max - min) * x equals 1, that is, the preset's own
    // width: bounds 0.5 and 2.5 give 0.25. Equal bounds divide by zero, and the result is then set
    // to 0.
    a.width = (1 - s.preset.layerMinBrushWidth) / (s.preset.layerMaxBrushWidth - s.preset.layerMinBrushWidth);
    if (!std::isfinite(a.width)) a.width = 0;
    if (s.objects.brushKind == BrushKind::Smudge) {
        a.brushAlpha = a.opacity = smudgeOpacity(s.objects.brush);
        // The width slider sets the rate to 0.85 x + 0.05: answer the slider position.
        const float rate = smudgeRate(s.objects.brush);
        a.width = std::clamp((rate - 0.05f) / 0.85f, 0.0f, 1.0f);
        return a;
    }
    BrushObject* target = nullptr;
    switch (s.objects.brushKind) {
        case BrushKind::Brush: target = s.objects.brush; break;
        case BrushKind::Dual: target = innerBrush(BrushKind::Dual, s.objects.brush, s.preset.alphaDynamicSetting == 3 ? 1 : 0); break;
        // The alpha brush answers for its inner brush as the eraser does: without a target
        // its alpha would read 0 and be stored as the user's value for the preset.
        case BrushKind::Eraser:
        case BrushKind::Alpha: target = innerBrush(s.objects.brushKind, s.objects.brush, 0); break;
        default: break;
    }
    float alpha = 0;
    // The first binding whose animator drives the target decides. Its end value becomes a slider
    // position: 0.6 between bounds 0.2 and 1 gives 0.5. Without a match alpha stays 0.
    for (const SliderBinding& e : s.preset.alphaBindings) {
        if (!e.animator) break;
        if (target && speedAnimatorTarget(e.animator) == target) {
            alpha = std::clamp((e.toValue - s.preset.layerMinBrushAlpha) / (s.preset.layerMaxBrushAlpha - s.preset.layerMinBrushAlpha), 0.0f, 1.0f);
            // A NaN from 0 / 0 passes through std::clamp unchanged, so it needs this check of its
            // own.
            if (!std::isfinite(alpha)) alpha = 0;
            break;
        }
    }
    const float layerOpacity = s.layerSet.strokeLayer ? s.layerSet.strokeLayer->opacity : s.preset.presetLayerOpacity;
    // The bounds are put in order first, because std::clamp requires low <= high and a preset may
    // state them the other way round.
    const float o = std::clamp(layerOpacity, std::min(s.preset.layerMinOpacity, s.preset.layerMaxOpacity),
                               std::max(s.preset.layerMinOpacity, s.preset.layerMaxOpacity));
    // With setting 1 the layer opacity stands for both values, with 2 and 3 the brush alpha does;
    // otherwise the two are reported separately.
    if (s.preset.alphaDynamicSetting == 1) {
        a.brushAlpha = a.opacity = o;
    } else if (s.preset.alphaDynamicSetting == 2 || s.preset.alphaDynamicSetting == 3) {
        a.brushAlpha = a.opacity = alpha;
    } else {
        a.brushAlpha = alpha;
        a.opacity = o;
    }
    return a;
}

// Installs a parsed preset (steps 5 to 14 of loading); returns whether paint was dried.
bool install(RendererState& s, Preset* p, const std::string& path) {
    RenderLayer* sl = s.layerSet.strokeLayer;
    // Wet paint.
    bool automaticWet = false;
    int newWet = 0;
    // layerWet 1 wets the layer unconditionally, 2 only when wet paint is pending. The second case
    // sets automaticWet, which further down leaves the layer's opacity, second grain, darkened
    // edges and blend mode as they are.
    if (p->layerWet == 1) {
        newWet = 1;
    } else if (p->layerWet == 2) {
        newWet = wetPaintPending();
        automaticWet = newWet != 0;
    }
    bool dried = false;
    if (newWet == 1) {
        if (sl && sl->wet) {
            // lastPresetPath still names the previous preset here. Base names are compared, so a
            // file of the same name in another directory carries on with the wet paint.
            const bool same = !s.preset.lastPresetPath.empty() && presetSameBaseName(s.preset.lastPresetPath.c_str(), path.c_str());
            if (!same) {
                // Asked before dryNow, so that the answer tells whether there was paint to dry.
                dried = wetPaintPending() != 0;
                dryNow();
            }
        }
    } else {
        dried = wetPaintPending() != 0;
        dryNow();
    }
    s.preset.automaticWet = automaticWet;
    // Compositing.
    s.preset.presetCompositingMode = p->layerCompositingMode;
    // Grain lists.
    s.preset.hasGrainList = p->layerGrain != nullptr;
    s.preset.grainList = s.preset.hasGrainList ? splitNames(p->layerGrain) : std::vector<std::string>{};
    s.preset.hasGrainList1 = p->layerGrain1 != nullptr;
    s.preset.grainList1 = s.preset.hasGrainList1 ? splitNames(p->layerGrain1) : std::vector<std::string>{};
    // Opacity and the stroke layer's grains.
    s.preset.presetLayerOpacity = p->layerOpacity;
    if (sl) {
        if (!automaticWet) sl->opacity = p->layerOpacity;
        sl->wet = uint8_t(newWet);
        // The name points into s.preset.grainList, so the list has to be replaced before this line
        // and not after it.
        setGrain(sl, 0, randomName(s.preset.grainList), p->layerGrainFactor, p->layerGrainMode);
        if (!automaticWet) {
            // A wet layer gets no second grain: its slot is cleared and its power set to 1, while
            // presetGrainPower still remembers the preset's value.
            const char* name = s.preset.hasGrainList1 && !sl->wet ? randomName(s.preset.grainList1) : nullptr;
            setGrain(sl, 1, name, p->layerGrain1Factor, p->layerGrain1Mode);
            s.preset.presetGrainPower = p->layerGrainPower;
            s.preset.strokeLayerGrainPower = name ? p->layerGrainPower : 1;
        }
        const std::string& paper = s.paperGrains.names[p->layerGrain2Mode == 1 || p->layerGrain2Mode == 2 ? 1 : 0];
        setGrain(sl, 2, paper.c_str(), p->layerGrain2Factor, p->layerGrain2Mode);
    } else if (!automaticWet) {
        s.preset.presetGrainPower = p->layerGrainPower;
    }
    if (!automaticWet) copyDarkenEdges(p, s);
    s.preset.needsFilling = p->layerNeedsFilling ? 1 : 0;
    s.preset.layerMinBrushAlpha = p->layerMinBrushAlpha;
    s.preset.layerMaxBrushAlpha = p->layerMaxBrushAlpha;
    s.preset.layerMinBrushWidth = p->layerMinBrushWidth;
    s.preset.layerMaxBrushWidth = p->layerMaxBrushWidth;
    s.preset.layerMinOpacity = p->layerMinOpacity;
    s.preset.layerMaxOpacity = p->layerMaxOpacity;
    s.preset.alphaDynamicSetting = p->alphaDynamicSetting;
    // Objects: filter, brush, then the animator (the bindings point into the old one).
    StrokeFilterFreeFunction filterFree = nullptr;
    // The take functions hand over ownership and null the Preset's pointers, so the later
    // presetFree does not free what the renderer now holds.
    StrokeFilter* filter = presetTakeFilter(p, &filterFree);
    rendererSetStrokeFilter(filter, filterFree);
    PresetBrushTake brush = presetTakeBrush(p);
    rendererSetBrush(brush.brush, brush.freeFunction, brush.kind);
    s.preset.widthBindings.clear();
    s.preset.alphaBindings.clear();
    rendererSetAnimator(nullptr, nullptr);
    rendererSetBlendMode(automaticWet ? s.strokeTarget.strokeBlendMode : p->layerCompositingMode);
    AnimatorFreeFunction animatorFree = nullptr;
    AnimatorObject* animator = presetTakeAnimator(p, &animatorFree);
    rendererSetAnimator(animator, animatorFree);
    // This reads tap width and tap alpha from the brushes the animators target, so those brushes
    // must be alive at this point.
    presetBuildBindings(animator, s.preset.widthBindings, s.preset.alphaBindings);
    // Wet buffer: kept only for a stamp brush that picks up colour.
    BrushObject* stamp = drawingStamp(s);
    if (!stamp || std::fabs(brushMixRateIn(stamp)) < 0.00001f) resetWetPaintBuffer();
    // Dual state for alpha locking.
    s.preset.dualCouplingEnabled = s.objects.brushKind == BrushKind::Dual ? 1 : 0;
    if (s.preset.dualCouplingEnabled) {
        // The preset's own alpha mode and wetness are saved before the alpha-locked case below
        // overrides the live ones with mode 0 and dry.
        s.preset.dualPresetAlphaMode = dualAlphaMode(s.objects.brush);
        s.preset.dualPresetWet = sl ? sl->wet : 0;
        const RenderLayer* current = currentLayer();
        if (current && current->alphaLocked) {
            dualSetAlphaMode(s.objects.brush, 0);
            if (sl) sl->wet = 0;
        }
    }
    return dried;
}

PresetAnswer loadNow(const std::string& path, bool* handled) {
    RendererState& s = rendererState();
    *handled = true;
    // A preset that is already in place is not installed again; the answer is then the default
    // one, with loaded false. An empty path does not take this exit.
    if (!s.preset.lastPresetPath.empty() && s.preset.lastPresetPath == path) return PresetAnswer{};
    AssetData asset = assetRead(path.c_str());
    Preset* p = presetNew();
    // A missing asset counts as a failed parse. Nothing is installed then, and the renderer keeps
    // its present brush, filter and animator.
    const bool parsed = asset.bytes && presetParse(p, asset.bytes, size_t(asset.length));
    bool dried = false;
    if (!parsed)
        engineLog(0, kTag, "Preset XML loading failed.\n");
    else
        dried = install(s, p, path);
    keepSavedAlphaLayer(s);
    // Recorded after install, which compares the new path with the previous one.
    s.preset.lastPresetPath = path;
    presetFree(p);
    assetDataRelease(asset);
    return answerFor(s, parsed, dried);
}

}  // namespace

PresetAnswer presetLoadNow(const char* path) {
    bool handled = false;
    return loadNow(path ? path : "", &handled);
}

// Clearing the list after the loop keeps a later call from freeing the same layers twice.
void presetFreeNamedLayers() {
    RendererState& s = rendererState();
    for (auto& named : s.preset.namedLayers) renderLayerFree(named.second);
    s.preset.namedLayers.clear();
}

void presetUnload() {
    RendererState& s = rendererState();
    // With the path forgotten, loading the same preset again gets past the early return in
    // loadNow.
    s.preset.lastPresetPath.clear();
    rendererSetStrokeFilter(nullptr, nullptr);
    rendererSetBrush(nullptr, nullptr, BrushKind::None);
    s.preset.dualCouplingEnabled = 0;
    rendererSetAnimator(nullptr, nullptr);
    // The bindings point into the animators just freed.
    s.preset.alphaBindings.clear();
    s.preset.widthBindings.clear();
}

void handleLoadPreset(RenderEvent& event) {
    auto* r = static_cast<LoadPresetRequest*>(event.data.get());
    if (!r) return;
    bool handled = false;
    const PresetAnswer a = loadNow(r->path, &handled);
    // The preset is loaded with or without a listener; only the answer depends on one.
    if (r->listener)
        rendererSendCallback(r->listener, hostcb::onPresetLoaded,
                             {a.loaded, a.brushAlpha, a.opacity, a.width, a.mode, a.dried});
    r->listener.reset();
}
