#pragma once
// The handler of the queued request "LoadPreset": reads the preset file, installs its brush,
// filter and animator and its stroke-layer settings in the renderer, and answers the
// listener with "onPresetLoaded" (loaded, brush alpha, opacity, width, mode, dried).
// Drawing thread, inside the event drain, holding the API mutex.

#include "engine/renderer_state.h"

struct PresetAnswer {
    bool loaded = false;
    float brushAlpha = 0, opacity = 0, width = 0;
    int mode = 0;
    bool dried = false;
};

void handleLoadPreset(RenderEvent& event);
// Loads a preset now (what the handler does, without the listener); returns the answer.
PresetAnswer presetLoadNow(const char* path);
// Frees the layers the preset keeps (reset, or a preset that keeps none).
void presetFreeNamedLayers();
// Reset: frees the brush, filter and animator and forgets the preset and its bindings.
void presetUnload();
