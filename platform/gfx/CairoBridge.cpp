/*
 * Converts pixel rows between the library's byte order and cairo's words, and builds the cairo
 * surfaces and upright copy that an image keeps in its cache. Each cached item is made on first
 * request under the cache's mutex and handed out again afterwards. The cache keeps ownership, so
 * callers borrow the surfaces.
 */
#include "platform/gfx/CairoBridge.h"

#include <cstring>

namespace gfx::bridge {

// ARGB32 is a native-endian 32-bit word 0xAARRGGBB, premultiplied: on little-endian machines
// the bytes are B, G, R, A. Our bytes are R, G, B, A, premultiplied.
void toCairo(const uint8_t* src, size_t srcStride, PixelBuffer::Format format, uint8_t* dst, size_t dstStride,
             int x0, int y0, int x1, int y1) {
    // The same x and y index both buffers, so the box selects a region but cannot move it; both
    // buffers must cover it.
    for (int y = y0; y < y1; ++y) {
        const uint8_t* s = src + size_t(y) * srcStride;
        uint32_t* d = reinterpret_cast<uint32_t*>(dst + size_t(y) * dstStride);
        if (format == PixelBuffer::Format::Gray8) {
            for (int x = x0; x < x1; ++x) {
                uint32_t g = s[x];
                d[x] = 0xff000000u | g << 16 | g << 8 | g;
            }
        } else {
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = s + size_t(x) * 4;
                uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
                // Premultiplied data must not hold a colour above its alpha; cairo assumes it.
                if (r > a) r = a;
                if (g > a) g = a;
                if (b > a) b = a;
                // Shifts build the word whatever the machine's byte order: R 10, G 20, B 30, A ff
                // in hex gives ff102030.
                d[x] = a << 24 | r << 16 | g << 8 | b;
            }
        }
    }
}

void fromCairo(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, PixelBuffer::Format format,
               int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
        const uint32_t* s = reinterpret_cast<const uint32_t*>(src + size_t(y) * srcStride);
        uint8_t* d = dst + size_t(y) * dstStride;
        if (format == PixelBuffer::Format::Gray8) {
            for (int x = x0; x < x1; ++x) {
                uint32_t w = s[x];
                double r = (w >> 16) & 0xff, g = (w >> 8) & 0xff, b = w & 0xff;
                // Adding 0.5 makes the cast round to nearest: pure red gives 0.299 * 255 = 76.245,
                // stored as 76. Alpha is not looked at, and premultiplied colour is what makes
                // this the value over black.
                int v = int(0.299 * r + 0.587 * g + 0.114 * b + 0.5);
                d[x] = uint8_t(v > 255 ? 255 : v);
            }
        } else {
            for (int x = x0; x < x1; ++x) {
                uint32_t w = s[x];
                uint8_t* p = d + size_t(x) * 4;
                p[0] = uint8_t(w >> 16);
                p[1] = uint8_t(w >> 8);
                p[2] = uint8_t(w);
                p[3] = uint8_t(w >> 24);
            }
        }
    }
}

cairo_surface_t* surfaceFor(const Image& image) {
    Image::Cache& c = image.cache();
    // Held through the whole build, so two threads drawing one image cannot both create the
    // surface or see it half filled.
    std::lock_guard lock(c.mutex);
    if (!c.surface) {
        const PixelBuffer& p = image.pixels();
        // An empty image still gets a 1 by 1 transparent surface, so callers have a real surface
        // to use as a source.
        c.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, p.width), std::max(1, p.height));
        cairo_surface_flush(c.surface);
        if (!p.empty())
            toCairo(p.bytes.data(), p.bytesPerRow, p.format, cairo_image_surface_get_data(c.surface),
                    size_t(cairo_image_surface_get_stride(c.surface)), 0, 0, p.width, p.height);
        // Cairo has to be told that its pixels were written directly; flush before the writes and
        // mark dirty after them is its rule.
        cairo_surface_mark_dirty(c.surface);
    }
    return c.surface;
}

cairo_surface_t* maskFor(const Image& image) {
    Image::Cache& c = image.cache();
    std::lock_guard lock(c.mutex);
    if (!c.alphaMask) {
        const PixelBuffer& p = image.pixels();
        c.alphaMask = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(1, p.width), std::max(1, p.height));
        cairo_surface_flush(c.alphaMask);
        uint8_t* data = cairo_image_surface_get_data(c.alphaMask);
        size_t stride = size_t(cairo_image_surface_get_stride(c.alphaMask));
        for (int y = 0; y < p.height; ++y) {
            const uint8_t* s = p.row(y);
            uint8_t* d = data + size_t(y) * stride;
            // A grey image masks by its value and an RGBA one by its fourth byte, alpha; the
            // colour bytes play no part.
            for (int x = 0; x < p.width; ++x) d[x] = p.format == PixelBuffer::Format::Gray8 ? s[x] : s[size_t(x) * 4 + 3];
        }
        cairo_surface_mark_dirty(c.alphaMask);
    }
    return c.alphaMask;
}

ImageRef uprightImage(const ImageRef& image) {
    // Null and already upright images return before the cache is touched, so the cache never holds
    // a reference to its own image.
    if (!image || image->orientation() == Orientation::Up) return image;
    Image::Cache& c = image->cache();
    std::lock_guard lock(c.mutex);
    if (!c.upright) c.upright = Image::make(image->uprightPixels(), image->scale(), Orientation::Up);
    return c.upright;
}

}  // namespace gfx::bridge
