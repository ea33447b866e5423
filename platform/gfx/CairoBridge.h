#pragma once
// Internal to platform/gfx: the one place where our premultiplied RGBA (or grey) bytes meet
// cairo's native-endian ARGB32 words, and the per-image cache of converted surfaces.

#include <cairo.h>

#include <mutex>

#include "platform/gfx/Image.h"

namespace gfx {

struct Image::Cache {
    std::mutex mutex;
    cairo_surface_t* surface = nullptr;  // ARGB32 copy of the stored pixels
    cairo_surface_t* alphaMask = nullptr;  // A8: alpha (RGBA) or value (grey)
    ImageRef upright;
    ~Cache();
};

namespace bridge {

// Rows [y0, y1) and columns [x0, x1) of src (RGBA premultiplied or grey) into an ARGB32
// surface's data, and back. Grey becomes opaque grey; ARGB back to grey takes the luma of
// the colour over black.
void toCairo(const uint8_t* src, size_t srcStride, PixelBuffer::Format format, uint8_t* dst, size_t dstStride,
             int x0, int y0, int x1, int y1);
void fromCairo(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, PixelBuffer::Format format,
               int x0, int y0, int x1, int y1);

// The image's stored pixels as a cairo surface, cached on the image (do not destroy).
cairo_surface_t* surfaceFor(const Image& image);
// An A8 surface of the image as a mask: alpha of RGBA images, value of grey ones (cached).
cairo_surface_t* maskFor(const Image& image);
// The image turned upright (itself when Up), cached.
ImageRef uprightImage(const ImageRef& image);

}  // namespace bridge
}  // namespace gfx
