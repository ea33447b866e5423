#pragma once
// What the tools that paint from the app side share: the view-to-document mapping, the commit
// buffer and its hand-over to the engine, the tool's side of the filling handshake and the
// corner that closes a direction-locked stroke.
//
// Row and byte order are settled here and nowhere else: a tool draws with y down in document
// (or view) coordinates through a gfx::Context; the commit buffer is premultiplied RGBA with
// its first row the document's *bottom* row, the order the engine takes a render-layer buffer
// in. Masks and layer bases (top row first) are other tools' business.

#include <functional>
#include <optional>
#include <vector>

#include "engine/OstrelEngine.h"
#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Geometry.h"

// Document pixels per view point and the fit offset, for a canvas at its default frame.
struct OstrelFitMapping {
    double scale = 1;  // d
    gfx::Point offset;
    gfx::AffineTransform viewToDocument() const;  // scale by d, then shift by the offset
};
OstrelFitMapping fitMapping(gfx::Size document, gfx::Size view);

using OstrelToolDrawing = std::function<void(gfx::Context&)>;

// A zeroed document-size buffer drawn by draw (y down, document pixels, or view points when a
// transform is given), rows bottom first. The size's components are truncated; an empty size
// gives null.
HostByteArray makeCommitBuffer(gfx::Size document, const OstrelToolDrawing& draw,
                               const gfx::AffineTransform& transform = gfx::AffineTransform::identity());

// The fixed answer of a tool that fills by itself to the engine's "onFillingNeeded": no fill
// pixels, the stroke layer cleared (the outline wiped), no points, no preset, no grain.
void answerFillingWithNothing(OstrelEngine& engine);
// A bucket fill of the layer at the point, without grain (factors 1, modes 0).
void fillLayerWithColorWithoutGrain(OstrelEngine& engine, int layer, float x, float y, float opacity);

// Blend mode, the buffer as the stroke layer, composited into the current layer: in this order.
void handOverCommitBuffer(OstrelEngine& engine, const HostByteArray& buffer, int blendMode);

// Draws an overlay (drawn in view points by draw) into the current layer: the same routine
// draws the overlay on screen, so what is committed is what was shown. Returns false, sending
// nothing, for an empty document size.
bool commitOverlayDrawing(OstrelEngine& engine, gfx::Size document, gfx::Size view, const OstrelToolDrawing& draw,
                          int blendMode = 0);

// The stroke points of a filling handshake (pairs of 32-bit floats, document points) times l:
// document pixels. A trailing incomplete pair is ignored.
std::vector<gfx::Point> strokePointsFromHandshake(const core::Value& arguments, double l);
// How many 32-bit floats the handshake's stroke buffer holds (0 without one): a tap gives
// fewer than five.
size_t strokeFloatCount(const core::Value& arguments);

// The corner that closes a locked stroke from first to last, by the lock's direction.
std::optional<gfx::Point> closingCorner(gfx::Point first, gfx::Point last, int direction);
