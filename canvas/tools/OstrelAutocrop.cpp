/*
 * Finds the smallest rectangle that holds the visible pixels of an image and copies it out,
 * optionally turned. cropRect scans the alpha values to get the frame; autocroppedImageFromPixels
 * then clips that frame to the source and writes each pixel to its turned place in a new buffer.
 * The source is left unchanged.
 */
#include "canvas/tools/OstrelAutocrop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The crop rectangle of the drawn pixels: x0 and x1 are the smaller and larger of the smallest
// and largest drawn column (w and 0 when nothing is drawn), y likewise.
gfx::Rect cropRect(const gfx::PixelBuffer& src, int32_t margin) {
    const int w = src.empty() ? 0 : src.width, h = src.empty() ? 0 : src.height;
    int minX = w, maxX = 0, minY = h, maxY = 0;
    if (src.format == gfx::PixelBuffer::Format::RGBA8Premultiplied) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = src.row(y);
            for (int x = 0; x < w; ++x) {
                // The fourth byte of a pixel is its alpha; even an alpha of 1 counts as drawn and
                // widens the bounds.
                if (row[size_t(x) * 4 + 3] == 0) continue;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    const int m = std::max<int32_t>(margin, 0);
    int x0 = std::min(minX, maxX), x1 = std::max(minX, maxX);
    int y0 = std::min(minY, maxY), y1 = std::max(minY, maxY);
    x0 = std::max(x0 - m, 0);
    y0 = std::max(y0 - m, 0);
    x1 = std::min(x1 + m, w);
    y1 = std::min(y1 + m, h);
    // Both bounds are inclusive, hence the added 1: drawn columns 3 to 7 with no margin give x 3
    // and width 5.
    return gfx::Rect{double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1)};
}

}  // namespace

OstrelAutocroppedImage autocroppedImageFromPixels(const gfx::PixelBuffer& source, int orientation, int32_t margin) {
    OstrelAutocroppedImage result;
    // The frame is filled in before the early returns, so a caller that needs just the rectangle
    // gets one even when image stays empty.
    result.frame = cropRect(source, margin);
    if (source.empty() || source.format != gfx::PixelBuffer::Format::RGBA8Premultiplied) return result;

    // The crop clipped to the image.
    const int cx = int(result.frame.origin.x), cy = int(result.frame.origin.y);
    const int cw = std::min(int(result.frame.size.width), source.width - cx);
    const int ch = std::min(int(result.frame.size.height), source.height - cy);
    if (cw <= 0 || ch <= 0) return result;

    // Quarter turns exchange width and height, so the output must be allocated with swapped sides
    // before the loop. A crop 3 wide and 2 high becomes 2 by 3; with orientation 3 its top-left
    // pixel (0, 0) goes to (1, 0), the top right, and (2, 1) goes to (0, 2), the bottom left.
    const bool swap = orientation == 3 || orientation == 4;
    result.image = gfx::PixelBuffer::make(swap ? ch : cw, swap ? cw : ch);
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
            int dx = x, dy = y;
            switch (orientation) {
                case 2: dx = cw - 1 - x; dy = ch - 1 - y; break;
                case 3: dx = ch - 1 - y; dy = x; break;   // a quarter turn clockwise
                case 4: dx = y; dy = cw - 1 - x; break;   // a quarter turn anticlockwise
                default: break;
            }
            std::memcpy(result.image.pixel(dx, dy), source.pixel(cx + x, cy + y), 4);
        }
    }
    return result;
}
