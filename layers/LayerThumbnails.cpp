/*
 * Turns a layer's raw RGBA read-back into the small picture a row shows, and works out the size to
 * ask for. The bytes are checked and copied, halved, cropped and turned by the autocrop code, and
 * then, in a separate call, shrunk to the row's box. The functions share no state and return new
 * buffers or the one handed in, so the panel can run them on a background queue.
 */
#include "layers/LayerThumbnails.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "canvas/tools/OstrelAutocrop.h"

namespace layerthumbs {

gfx::Size requestSize(gfx::Size screenPoints, double screenScale, int64_t documentWidth, int64_t documentHeight) {
    // A 375 x 812 screen at scale 2 with a 1000 x 2000 drawing asks for 750 x 1500. Without a
    // document width the height is 0, and loadInBackground then sends no request.
    const double width = std::min(screenPoints.width, screenPoints.height) * screenScale;
    const double height = documentWidth > 0 ? width * double(documentHeight) / double(documentWidth) : 0;
    return {width, height};
}

gfx::PixelBuffer halved(const gfx::PixelBuffer& source) {
    // An odd last column or row is dropped: 5 x 3 becomes 2 x 1. A side of 1 gives an empty
    // result, which thumbnailFromRGBA reports as no picture.
    const int w = source.width / 2, h = source.height / 2;
    gfx::PixelBuffer out = gfx::PixelBuffer::make(std::max(w, 0), std::max(h, 0));
    if (w <= 0 || h <= 0 || source.format != gfx::PixelBuffer::Format::RGBA8Premultiplied) return out;
    for (int y = 0; y < h; ++y) {
        const uint8_t* a = source.row(2 * y);
        const uint8_t* b = source.row(2 * y + 1);
        uint8_t* o = out.row(y);
        for (int x = 0; x < w; ++x) {
            // Two source pixels of four bytes go into one output pixel, hence the step of 8.
            // Adding 2 before dividing by 4 rounds to nearest: a sum of 7 gives 2, not 1.
            const size_t i = size_t(x) * 8;
            for (int c = 0; c < 4; ++c)
                o[size_t(x) * 4 + size_t(c)] = uint8_t((a[i + size_t(c)] + a[i + 4 + size_t(c)] + b[i + size_t(c)] +
                                                        b[i + 4 + size_t(c)] + 2) /
                                                       4);
        }
    }
    return out;
}

std::optional<gfx::PixelBuffer> thumbnailFromRGBA(const uint8_t* bytes, size_t length, int width, int height,
                                                  int orientation) {
    if (!bytes || width <= 0 || height <= 0) return std::nullopt;
    const size_t rowBytes = size_t(width) * 4;
    // Dividing the length avoids a product that could overflow. A 10 x 10 picture has rows of 40
    // bytes, so 399 bytes hold only 9 rows and are refused; surplus bytes are ignored.
    if (length / rowBytes < size_t(height)) return std::nullopt;
    gfx::PixelBuffer source = gfx::PixelBuffer::make(width, height);
    for (int y = 0; y < height; ++y) std::memcpy(source.row(y), bytes + size_t(y) * rowBytes, rowBytes);
    gfx::PixelBuffer half = halved(source);
    if (half.empty()) return std::nullopt;
    OstrelAutocroppedImage crop = autocroppedImageFromPixels(half, orientation, 50);
    return std::move(crop.image);
}

namespace {

// The picture resampled to ow x oh pixels (each at least 1), each pixel the mean of the block
// of source pixels it covers.
gfx::PixelBuffer boxResampled(const gfx::PixelBuffer& source, int ow, int oh) {
    const int w = source.width, h = source.height;
    gfx::PixelBuffer out = gfx::PixelBuffer::make(ow, oh);
    std::vector<uint32_t> sum(size_t(ow) * 4);
    std::vector<uint32_t> count(static_cast<size_t>(ow));
    for (int oy = 0; oy < oh; ++oy) {
        // Neighbouring blocks meet without gap or overlap: 5 rows into 2 gives rows 0-1 and 2-4.
        // The lower bound of one row keeps the pixel count above zero for the division below.
        const int y0 = int(int64_t(oy) * h / oh), y1 = std::max(y0 + 1, int(int64_t(oy + 1) * h / oh));
        std::fill(sum.begin(), sum.end(), 0u);
        std::fill(count.begin(), count.end(), 0u);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* in = source.row(y);
            for (int ox = 0; ox < ow; ++ox) {
                const int x0 = int(int64_t(ox) * w / ow), x1 = std::max(x0 + 1, int(int64_t(ox + 1) * w / ow));
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 4; ++c) sum[size_t(ox) * 4 + size_t(c)] += in[size_t(x) * 4 + size_t(c)];
                count[size_t(ox)] += uint32_t(x1 - x0);
            }
        }
        uint8_t* o = out.row(oy);
        for (int ox = 0; ox < ow; ++ox) {
            const uint32_t n = count[size_t(ox)];
            for (int c = 0; c < 4; ++c) o[size_t(ox) * 4 + size_t(c)] = uint8_t((sum[size_t(ox) * 4 + size_t(c)] + n / 2) / n);
        }
    }
    return out;
}

// Also true when there is no box, no picture or another pixel format; in those cases the picture
// passes through unchanged.
bool fits(const gfx::PixelBuffer& source, int maxWidth, int maxHeight) {
    return maxWidth <= 0 || maxHeight <= 0 || source.empty() || (source.width <= maxWidth && source.height <= maxHeight) ||
           source.format != gfx::PixelBuffer::Format::RGBA8Premultiplied;
}

// The side of a picture scaled by k: its exact length truncated, or, to leave an even margin
// in a box side of `box` pixels, the whole length on either side of the exact one that is
// nearer to it.
int scaledSide(int side, double k, int box, bool evenMargin) {
    const double exact = side * k;
    int n = std::max(1, int(exact));
    // In a box of 100, an exact 61.7 truncates to 61 and leaves 39, which is odd, so it becomes
    // 62; 61.2 becomes 60. A side of 1 goes up, never down to 0.
    if (evenMargin && n < box && (box - n) % 2 != 0) n = (exact - n >= 0.5 || n == 1) ? n + 1 : n - 1;
    return std::min(n, box);
}

gfx::PixelBuffer fitted(gfx::PixelBuffer source, int maxWidth, int maxHeight, bool evenMargins) {
    if (fits(source, maxWidth, maxHeight)) return source;
    // The smaller ratio makes both sides fit: 400 x 200 in a 100 x 100 box uses 0.25 and gives 100
    // x 50. Pictures already inside the box have returned above, so nothing is enlarged.
    const double k = std::min(double(maxWidth) / source.width, double(maxHeight) / source.height);
    return boxResampled(source, scaledSide(source.width, k, maxWidth, evenMargins),
                        scaledSide(source.height, k, maxHeight, evenMargins));
}

}  // namespace

gfx::PixelBuffer fittedWithin(gfx::PixelBuffer source, int maxWidth, int maxHeight) {
    return fitted(std::move(source), maxWidth, maxHeight, false);
}

gfx::PixelBuffer fittedCentred(gfx::PixelBuffer source, int maxWidth, int maxHeight) {
    return fitted(std::move(source), maxWidth, maxHeight, true);
}

// Mirrors left to right: in a row of 4, pixel 0 lands at 3. Whole pixels are copied by their byte
// size, so the channel order survives and the format is kept.
gfx::PixelBuffer mirrored(const gfx::PixelBuffer& source) {
    gfx::PixelBuffer out = gfx::PixelBuffer::make(source.width, source.height, source.format);
    const int bpp = source.bytesPerPixel();
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* in = source.row(y);
        uint8_t* o = out.row(y);
        for (int x = 0; x < source.width; ++x)
            std::memcpy(o + size_t(source.width - 1 - x) * size_t(bpp), in + size_t(x) * size_t(bpp), size_t(bpp));
    }
    return out;
}

}  // namespace layerthumbs
