#pragma once
// Connects the brushes and animators to the renderer (called from rendererInstallHooks): the
// provider of what they read of the renderer (touch, stylus, geometry).
void brushesInstallHooks();

// Gives the current brush the renderer's colour (white for a filling preset, whose colour is
// the stroke layer's tint).
void brushesApplyColor();
