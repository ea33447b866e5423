/*
 * Encodes small images entirely in memory. A PngSpec carries the header fields, the packed rows
 * and the optional palette and transparency; makePng runs libpng's write sequence over it, and the
 * write callback appends each piece of output to the vector that makePng returns. The RGBA and
 * grey helpers only fill in a spec and take the same path. An empty result means that libpng
 * reported an error.
 */
#pragma once
// Small PNG files of every colour type, written with libpng for the decoder tests.

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace enginetest {

struct PngSpec {
    int width = 1;
    int height = 1;
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> rows;                 // packed rows as the file stores them, top first
    std::vector<png_color> palette;            // for palette images
    std::vector<uint8_t> paletteAlpha;         // tRNS of a palette image
    bool greyTransparent = false;              // tRNS of a grey image
    // Read only when greyTransparent is set, so 0 can be a real transparent value.
    uint16_t transparentGrey = 0;
};

inline void pngWriteToVector(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

inline std::vector<uint8_t> makePng(const PngSpec& s) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, where the structures are freed and an empty
    // vector is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, pngWriteToVector, nullptr);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.paletteAlpha.empty()) png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
    if (s.greyTransparent) {
        png_color_16 c{};
        c.gray = s.transparentGrey;
        png_set_tRNS(png, info, nullptr, 0, &c);
    }
    // Writes the chunks that precede the pixels, so the palette and tRNS must be set by now.
    png_write_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(size_t(s.height));
    std::vector<uint8_t> copy = s.rows;
    // Short input is padded with zero bytes and surplus bytes are dropped, so each row pointer
    // below covers rowBytes valid bytes. A 10-pixel row at 1 bit takes 2 bytes.
    copy.resize(rowBytes * size_t(s.height));
    for (int y = 0; y < s.height; y++) rows[size_t(y)] = copy.data() + size_t(y) * rowBytes;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A straight-alpha RGBA PNG.
inline std::vector<uint8_t> makeRGBAPng(int w, int h, const std::vector<uint8_t>& rgba) {
    PngSpec s;
    s.width = w;
    s.height = h;
    s.rows = rgba;
    return makePng(s);
}

// A grey PNG (8 bits).
inline std::vector<uint8_t> makeGreyPng(int w, int h, const std::vector<uint8_t>& grey) {
    PngSpec s;
    s.width = w;
    s.height = h;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    s.rows = grey;
    return makePng(s);
}

}  // namespace enginetest
