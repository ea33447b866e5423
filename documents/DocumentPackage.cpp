/*
 * Turns premultiplied pixels into the encoded images of a drawing package and checks the size of
 * incoming pictures. The thumbnail and the preview take the same path: scale while premultiplied,
 * leave premultiplied form (by dividing alpha out or by laying over white), turn, then encode; a
 * layer skips the scaling. The functions keep no state between calls, so the result depends on the
 * arguments alone.
 */
#include "documents/DocumentPackage.h"

#include <algorithm>
#include <cstring>

namespace package {

using gfx::codec::RgbaBuffer;

std::string layerFileName(int64_t i) { return "Layer~" + std::to_string(i) + ".png"; }

bool sizeWithinCaps(int64_t width, int64_t height) {
    // The sides are tested before the product, which therefore stays at 2^28 or less. The pixel
    // cap is the tighter one for large squares: 16384 x 4096 just passes, 16384 x 4097 does not.
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           size_t(width) * size_t(height) <= kMaxPixels;
}

bool pngHeaderSize(std::span<const uint8_t> png, int& width, int& height) {
    static const uint8_t magic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes cover the signature (8), the chunk length (4), "IHDR" (4), the width (4) and the
    // height (4). The length test must come first, since the compares and be32(20) read up to byte
    // 23.
    if (png.size() < 24 || std::memcmp(png.data(), magic, 8) != 0 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return false;
    auto be32 = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    const uint32_t w = be32(16), h = be32(20);
    // Anything above the int maximum would turn negative in the casts below. On false, width and
    // height are left as the caller had them.
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return false;
    width = int(w);
    height = int(h);
    return true;
}

// Moves whole 32-bit pixels. With a 3 x 2 image turned clockwise, the result is 2 x 3 and the
// top-left pixel (0, 0) lands at (1, 0), the top right.
RgbaBuffer turned(const RgbaBuffer& image, bool clockwise) {
    RgbaBuffer out;
    out.width = image.height;
    out.height = image.width;
    out.pixels.resize(image.pixels.size());
    const uint32_t* src = reinterpret_cast<const uint32_t*>(image.pixels.data());
    uint32_t* dst = reinterpret_cast<uint32_t*>(out.pixels.data());
    const int W = image.width, H = image.height;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Clockwise: (x, y) goes to (H - 1 - y, x); counter-clockwise to (y, W - 1 - x).
            const int nx = clockwise ? H - 1 - y : y;
            const int ny = clockwise ? x : W - 1 - x;
            dst[size_t(ny) * out.width + nx] = src[size_t(y) * W + x];
        }
    return out;
}

RgbaBuffer scaledPremultiplied(const RgbaBuffer& image, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    RgbaBuffer out;
    out.width = width;
    out.height = height;
    out.pixels.assign(size_t(width) * height * 4, 0);
    if (image.empty()) return out;
    const int W = image.width, H = image.height;
    for (int y = 0; y < height; ++y) {
        const int y0 = int(int64_t(y) * H / height);
        // Each target row averages source rows y0 up to but not including y1: 5 rows into 2 gives
        // 0-1 and 2-4. When enlarging, the max keeps one source row in the box, so n below is
        // never zero.
        const int y1 = std::max(y0 + 1, int(int64_t(y + 1) * H / height));
        for (int x = 0; x < width; ++x) {
            const int x0 = int(int64_t(x) * W / width);
            const int x1 = std::max(x0 + 1, int(int64_t(x + 1) * W / width));
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1 && sy < H; ++sy)
                for (int sx = x0; sx < x1 && sx < W; ++sx) {
                    const uint8_t* p = &image.pixels[(size_t(sy) * W + sx) * 4];
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            const uint64_t n = uint64_t(std::min(y1, H) - y0) * uint64_t(std::min(x1, W) - x0);
            uint8_t* d = &out.pixels[(size_t(y) * width + x) * 4];
            // Adding n / 2 rounds to nearest: a sum of 7 over 2 samples gives 4.
            for (int c = 0; c < 4; ++c) d[c] = uint8_t((sum[c] + n / 2) / n);
        }
    }
    return out;
}

namespace {
RgbaBuffer applyTurn(RgbaBuffer image, int turn) {
    if (turn == 2) return turned(image, true);
    if (turn == 3) return turned(image, false);
    return image;
}
}  // namespace

core::Data thumbnailPNG(const RgbaBuffer& flattened, int turn) {
    const int w = std::min(flattened.width, 512);
    // 2048 x 1536 becomes 512 x 384; narrower drawings keep their width. A zero width skips the
    // division, and the scaler then raises both sides to 1.
    const int h = flattened.width > 0 ? int(int64_t(flattened.height) * w / flattened.width) : 0;
    RgbaBuffer small = scaledPremultiplied(flattened, w, h);
    gfx::codec::unpremultiply(small);
    return gfx::codec::encodePNG(applyTurn(std::move(small), turn));
}

core::Data previewJPEG(const RgbaBuffer& flattened, int turn) {
    RgbaBuffer half = scaledPremultiplied(flattened, flattened.width / 2, flattened.height / 2);
    for (size_t i = 0; i + 3 < half.pixels.size(); i += 4) {  // over white
        const uint8_t a = half.pixels[i + 3];
        // Premultiplied colour only needs the uncovered share of white added: black at alpha 128
        // becomes 127. The min catches a colour value larger than its alpha, which would wrap in
        // the byte.
        for (int c = 0; c < 3; ++c) half.pixels[i + c] = uint8_t(std::min(255, half.pixels[i + c] + 255 - a));
        half.pixels[i + 3] = 255;
    }
    return gfx::codec::encodeJPEG(applyTurn(std::move(half), turn), 0.6);
}

core::Data layerPNG(RgbaBuffer pixels, int turn) {
    gfx::codec::unpremultiply(pixels);  // now straight, as the file stores it
    // Layers are read back only by us and written on every save: speed over size.
    return gfx::codec::encodePNGQuickly(applyTurn(std::move(pixels), turn));
}

}  // namespace package
