#pragma once
// What the next frame must composite again.
//
// The frame composites into the host's framebuffer, which keeps its pixels between frames,
// so a frame only redraws what changed: the rectangles that drawing code declares, or
// everything when a change's extent is not known. A change is unknown when
//   - a setting that compositing reads changed (layer list, current layer, visibility,
//     opacity, tint, blend, programs, grains, masks, view, clear colour, ...): the frame
//     compares a signature of them with the one taken at the last composite;
//   - a composited layer's content generation moved (a bind for drawing, a whole write)
//     without the change being accounted for by a rectangle;
//   - the view, the framebuffer or the drawing was set up again (compositeMarkFull).
// Rectangles are canvas points, as the frame's dirty rectangle.

#include <cstdint>

#include "engine/engine_types.h"

struct RenderLayer;

// The next composite covers everything.
void compositeMarkFull();
// The next composite covers (at least) this rectangle.
void compositeMarkRect(const EngineRect& rect);
// The same for a rectangle of a layer's pixels (y from the bottom row, as the layer's
// texture), converted to canvas points.
void compositeMarkLayerPixels(const RenderLayer* layer, int x, int y, int width, int height);

// A signature of what compositing the first `count` layers (paper first) over the clear
// colour draws: their settings, their pixels' generations, the view and the clear colour.
uint64_t compositeBelowSignature(uint32_t count);

// ---- The frame's side (frame.cpp, the event queue) --------------------------------------

// The frame's copy of the layers under the current one (frame.cpp): freed (at reset, with
// GL alive), and turned off or on (on unless a test compares the two).
void compositeReleaseLayersBelow();
void compositeSetLayersBelowCopy(bool enabled);

// Starts a frame's pass: what changed since the last composite without a rectangle makes it
// a full one.
void compositeChangesBegin();
// The content changes made since the last check are covered by rectangles the caller gives
// the frame (a stroke's dabs).
void compositeContentAccounted();
// The content changes made since the last check have no known extent: a full composite
// when there were any (around each queued request).
void compositeContentChecked();
// The same for the settings compositing reads: changes since the pass began (or the last
// check) make a full composite; accounted ones are covered by the caller's rectangle (the
// stroke end, which only moves the stroke into its layer).
void compositeSettingsChecked();
void compositeSettingsAccounted();
// Ends the pass's changes: whether everything must be composited, else the rectangle to
// composite (empty: nothing). Settings changed during the pass make it full.
bool compositeChangesTake(EngineRect* rect);
// After the composite: the settings and contents it showed.
void compositeChangesDone();
