#pragma once
// The layer thumbnails of the layers panel as pure pixel work, safe on any thread: the size at
// which the engine is asked for a layer's pixels, and the thumbnail built from its answer
// (wrapped, halved, cropped to the drawn pixels with a margin and turned upright).
//
// Pixels are premultiplied RGBA, rows top first, as the engine's read-back hands them over.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

namespace layerthumbs {

// The request size in pixels: the screen's shorter side in pixels as width, the document's
// aspect for the height (0 when the document has no width).
gfx::Size requestSize(gfx::Size screenPoints, double screenScale, int64_t documentWidth, int64_t documentHeight);

// A picture halved in each direction (sides truncated toward zero), each pixel the mean of the
// 2 x 2 block it covers.
gfx::PixelBuffer halved(const gfx::PixelBuffer& source);

// The thumbnail of a read-back of width x height pixels: nothing when the buffer is shorter
// than width x height x 4 bytes (or a side is not positive); else the picture halved, cropped
// to its drawn pixels widened by 50 pixels (within the picture) and turned for the device
// orientation (1 to 4; others keep it). The halving is what the background does.
std::optional<gfx::PixelBuffer> thumbnailFromRGBA(const uint8_t* bytes, size_t length, int width, int height,
                                                  int orientation);

// The picture scaled down, keeping its aspect, to fit within maxWidth x maxHeight pixels (the
// size a row shows it at), each pixel the mean of the block it covers; a picture that fits
// already (or a size of nothing) is returned as it is.
gfx::PixelBuffer fittedWithin(gfx::PixelBuffer source, int maxWidth, int maxHeight);

// As fittedWithin, but a picture that is scaled down leaves an even number of pixels beside
// it on each side of the box (its shorter side within a pixel of the exact aspect), so that
// centred in the box it lands on whole pixels and is shown at its own size, unfiltered.
gfx::PixelBuffer fittedCentred(gfx::PixelBuffer source, int maxWidth, int maxHeight);

// The picture mirrored left to right (a flipped layer's thumbnail).
gfx::PixelBuffer mirrored(const gfx::PixelBuffer& source);

}  // namespace layerthumbs
