#pragma once
// Plugs the brushes, presets and animators into the renderer (called from
// rendererInstallHooks): the "LoadPreset" handler, the slider setters' accessors, the wet
// paint buffer, the colour refresh, the stroke filters the preset reader makes, and the
// provider of what brushes read of the renderer (touch, stylus, geometry).

void brushesInstallHooks();

// Gives the current brush the renderer's colour (white for a filling preset, whose colour is
// the stroke layer's tint).
void brushesApplyColor();
