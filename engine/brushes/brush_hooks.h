#pragma once
// Gives the current brush the renderer's colour (white for a filling preset, whose colour is
// the stroke layer's tint).
void brushesApplyColor();
