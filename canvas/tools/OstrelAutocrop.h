#pragma once
// Cropping a layer image to its drawn pixels (the cutter's pasteboard image, the layers panel's
// thumbnails), optionally turned upright for the way the device is held.

#include <cstdint>

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

struct OstrelAutocroppedImage {
    gfx::PixelBuffer image;  // premultiplied RGBA, rows top first
    gfx::Rect frame;         // the crop in pixels of the source, top-left origin, before any turn
};

// The crop around every pixel whose alpha is not 0, widened by margin pixels on each side and
// clipped to the image. An image with no drawn pixel keeps its whole size; an empty source gives
// the frame (0, 0, 1, 1) clipped to nothing. orientation: 0 keeps the crop as it is; 2 turns it
// by a half turn, 3 by a quarter turn clockwise and 4 anticlockwise (sides swapped), others keep
// it. A negative margin counts as 0.
OstrelAutocroppedImage autocroppedImageFromPixels(const gfx::PixelBuffer& source, int orientation = 0,
                                                  int32_t margin = 0);
