#pragma once
#include <cstdint>
// Drying with darkened edges: the handler of "DarkenMainLayerEdges" (wet presets of the
// dual, eraser and alpha kinds). Drawing thread, API mutex held.

struct RenderEvent;

// The handler of "DarkenMainLayerEdges" (the event queue's table).
void handleDarkenMainLayerEdges(RenderEvent& event);
// Applies the pending wet paint to the current layer with its darkened rim, as one undo
// step; nothing at all when no wet paint is pending.
void darkenMainLayerEdges();
// Whether the bake of the wet paint is skipped where drawing it into itself changes nothing
// (on unless a test compares the two).
void dryingSetSkipUnchangedBake(bool skip);
// Whether drying draws only around the wet paint and the open stroke (on unless a test
// compares the two).
void dryingSetBounded(bool bounded);
// The names of the textures the passes draw in, kept from one drying to the next (see
// renderLayerCreateOverKept).
inline constexpr const char* kDryingPassTextures[4] = {"drying pass A", "drying pass B", "drying pass C",
                                                       "drying pass D"};
// The rectangle of layer pixels (x, row from the bottom, width, height) around what the last
// drying drew its passes over, and the number of pixels they covered.
void dryingLastPassRect(int rect[4]);
int64_t dryingLastPassArea();
