/*
 * Turns a flat RGBA preview into an image to share: it finds the rectangle of drawn pixels, copies
 * that rectangle out turned for the orientation, and wraps the copy as an image. The size check
 * sits inside the bounds search, so the copying step relies on a rectangle that already lies
 * within the buffer.
 */
#include "editor/OstrelSharedImage.h"

#include <algorithm>
#include <cstring>

namespace sharedimage {

namespace {
bool holds(std::span<const uint8_t> rgba, int width, int height) {
    // The casts come before the multiplication so that large sides do not overflow int.
    return width > 0 && height > 0 && rgba.size() >= size_t(width) * size_t(height) * 4;
}
}  // namespace

std::optional<PixelRect> drawnBounds(std::span<const uint8_t> rgba, int width, int height) {
    if (!holds(rgba, width, height)) return std::nullopt;
    int minX = width, minY = height, maxX = -1, maxY = -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rgba.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + size_t(x) * 4;
            // The AND of the four bytes is 255 only when each is 255, so a transparent pixel
            // counts as drawn.
            if ((p[0] & p[1] & p[2] & p[3]) == 255) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0) return PixelRect{0, 0, width, height};
    // Columns 3 to 5 give a width of 5 - 3 + 1 = 3.
    return PixelRect{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

gfx::PixelBuffer cutAndTurn(std::span<const uint8_t> rgba, int width, const PixelRect& r, int64_t orientation) {
    const bool quarter = orientation == 3 || orientation == 4;
    gfx::PixelBuffer out = gfx::PixelBuffer::make(quarter ? r.height : r.width, quarter ? r.width : r.height);
    // Coordinates here are relative to the cut. No range is checked, so r must lie inside the
    // buffer.
    auto source = [&](int x, int y) { return rgba.data() + (size_t(r.y + y) * size_t(width) + size_t(r.x + x)) * 4; };
    for (int oy = 0; oy < out.height; ++oy)
        for (int ox = 0; ox < out.width; ++ox) {
            int sx = ox, sy = oy;
            // Each output pixel looks up its source. A 4 by 2 cut at orientation 3 gives a 2 by 4
            // output whose pixel (0, 0) comes from (3, 0).
            switch (orientation) {
                case 2: sx = r.width - 1 - ox, sy = r.height - 1 - oy; break;
                // A quarter turn counter-clockwise: the cut's right column becomes the top row.
                case 3: sx = r.width - 1 - oy, sy = ox; break;
                // A quarter turn clockwise: the cut's left column becomes the top row.
                case 4: sx = oy, sy = r.height - 1 - ox; break;
                default: break;
            }
            std::memcpy(out.pixel(ox, oy), source(sx, sy), 4);
        }
    return out;
}

gfx::ImageRef imageFromPreview(std::span<const uint8_t> rgba, int width, int height, bool keepsFullSize,
                               int64_t orientation, double scale) {
    auto rect = drawnBounds(rgba, width, height);
    if (!rect) return nullptr;
    // The bounds are computed even when they are replaced here, because that call rejects a short
    // buffer.
    if (keepsFullSize) rect = PixelRect{0, 0, width, height};
    return gfx::Image::make(cutAndTurn(rgba, width, *rect, orientation), scale > 0 ? scale : 1);
}

}  // namespace sharedimage
