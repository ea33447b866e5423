#pragma once
// The picture a share or an export takes from the engine's flattened preview: the preview's
// premultiplied RGBA rows (top row first, tightly packed, the canvas's document size), cut to
// the drawn part and turned upright for the device orientation.
//
// The drawn part is the smallest rectangle holding every pixel that is not opaque white (any
// of its four bytes below 255). A canvas with nothing but opaque white has no such pixel: it
// is shared whole rather than as an empty picture.
//
// Turning uses the device numbering of the orientation manager: 1 portrait (as it is), 2 upside
// down (half a turn), 3 and 4 the two landscapes (a quarter turn each way, width and height
// swapped). Pixels are moved, never resampled.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

namespace sharedimage {

// Whole pixels: x, y of the top-left pixel and the size, both ends included in the cut.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The rectangle of the pixels that are not opaque white; the whole canvas when there are
// none. Nothing when the buffer is shorter than width * height pixels or a side is not positive.
std::optional<PixelRect> drawnBounds(std::span<const uint8_t> rgba, int width, int height);

// The part of the preview in rect, turned for the orientation.
gfx::PixelBuffer cutAndTurn(std::span<const uint8_t> rgba, int width, const PixelRect& rect, int64_t orientation);

// The whole step: the preview cut to its drawn part (unless keepsFullSize), turned, as an
// image at the given scale. Null when the buffer does not hold width * height pixels.
gfx::ImageRef imageFromPreview(std::span<const uint8_t> rgba, int width, int height, bool keepsFullSize,
                               int64_t orientation, double scale);

}  // namespace sharedimage
