#pragma once
// Connects the brushes, presets and animators to the renderer (called from
// rendererInstallHooks): the stroke filters and brush kinds the preset reader makes, and the
// provider of what brushes read of the renderer (touch, stylus, geometry).
void brushesInstallHooks();

// Gives the current brush the renderer's colour (white for a filling preset, whose colour is
// the stroke layer's tint).
void brushesApplyColor();
