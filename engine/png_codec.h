#pragma once
// PNG bytes to premultiplied pixels and back, on libpng.
//
// Decoded rows are top row first and tightly packed. RGB and palette images (with or
// without transparency) become premultiplied RGBA; grey images GL_ALPHA (one byte per pixel,
// the grey value as alpha); grey with alpha GL_LUMINANCE_ALPHA (two bytes, not
// premultiplied). 16-bit channels are stripped to 8 bits, sub-byte depths expanded.

#include <cstddef>
#include <cstdint>
#include <vector>

struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t byteSize = 0;
    uint32_t format = 0;  // GL_RGBA, GL_ALPHA, GL_LUMINANCE_ALPHA, or 0 when not decoded
    std::vector<uint8_t> pixels;

    bool valid() const { return format != 0 && width > 0 && height > 0; }
    int bytesPerPixel() const;
};

// All fields 0 and no pixels when the data is not a readable PNG.
DecodedImage pngDecode(const uint8_t* bytes, size_t length);

// Premultiplied RGBA, top row first, to PNG bytes (un-premultiplied on the way; the input
// is not changed). Empty on failure.
std::vector<uint8_t> pngEncode(int width, int height, const uint8_t* pixels);

// v * a / 255 rounded exactly; alpha 0 gives 0.
inline uint8_t premultiplyByte(uint8_t v, uint8_t a) {
    unsigned c = unsigned(v) * a + 128;
    return uint8_t((c + (c >> 8)) >> 8);
}
// (v * 255 + a / 2) / a, clamped to 255 (premultiplied input can carry colour above alpha).
inline uint8_t unpremultiplyByte(uint8_t v, uint8_t a) {
    if (a == 0) return 0;
    unsigned u = (unsigned(v) * 255 + a / 2) / a;
    return uint8_t(u > 255 ? 255 : u);
}
void premultiplyRGBA(uint8_t* pixels, size_t pixelCount);
void unpremultiplyRGBA(uint8_t* pixels, size_t pixelCount);
