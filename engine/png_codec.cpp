/*
 * Converts between PNG data in memory and tightly packed 8-bit pixels with premultiplied alpha,
 * using libpng. Decoding checks the signature, lets libpng normalise the many PNG layouts to a
 * few, maps the result to a GL format and premultiplies RGBA. Encoding goes the other way, undoing
 * the premultiplication row by row while the output collects in a growing buffer. The inner
 * functions report failure by a nonzero return, which the public ones turn into an empty result.
 */
#include "engine/png_codec.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/gl.h"

// Returns 0 for a format the decoder does not produce, so callers can tell that no pixel size is
// known.
int DecodedImage::bytesPerPixel() const {
    switch (format) {
        case GL_RGBA:
            return 4;
        case GL_LUMINANCE_ALPHA:
            return 2;
        case GL_ALPHA:
            return 1;
        default:
            return 0;
    }
}

void premultiplyRGBA(uint8_t* px, size_t count) {
    for (size_t i = 0; i < count; i++, px += 4) {
        uint8_t a = px[3];
        if (a == 255) continue;
        if (a == 0) {
            px[0] = px[1] = px[2] = 0;
            continue;
        }
        px[0] = premultiplyByte(px[0], a);
        px[1] = premultiplyByte(px[1], a);
        px[2] = premultiplyByte(px[2], a);
    }
}

// Works in place. Alpha 0 needs its own branch, because no colour can be recovered by dividing by
// zero; such pixels become transparent black.
void unpremultiplyRGBA(uint8_t* px, size_t count) {
    for (size_t i = 0; i < count; i++, px += 4) {
        uint8_t a = px[3];
        if (a == 255) continue;
        if (a == 0) {
            px[0] = px[1] = px[2] = 0;
            continue;
        }
        px[0] = unpremultiplyByte(px[0], a);
        px[1] = unpremultiplyByte(px[1], a);
        px[2] = unpremultiplyByte(px[2], a);
    }
}

// libpng reports errors by longjmp. The functions that hold a setjmp frame below use only
// plain C data (malloc'd buffers freed on both paths), so no destructor is skipped.

namespace {

// Large images are refused before any row buffer is allocated.
constexpr png_uint_32 kMaxDimension = 16384;

// The read position in the caller's bytes, which are not copied. The offset never exceeds the
// length, so their difference is the number of bytes left.
struct ReadCursor {
    const uint8_t* bytes;
    size_t length;
    size_t offset;
};

void readCallback(png_structp png, png_bytep out, png_size_t count) {
    auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    // Comparing with the remaining bytes avoids an addition that could overflow. With length 100
    // and offset 90, a request for 20 exceeds the 10 left, and png_error() jumps out before the
    // copy.
    if (count > cursor->length - cursor->offset) png_error(png, "read past the end of the data");
    std::memcpy(out, cursor->bytes + cursor->offset, count);
    cursor->offset += count;
}

// Silences warnings only. The error handler is left null, so libpng's default one still jumps to
// the setjmp frame.
void quietWarning(png_structp, png_const_charp) {}

// On success the pixels belong to the caller, who must release them with free().
struct RawImage {
    png_uint_32 width;
    png_uint_32 height;
    size_t rowBytes;
    int colorType;
    unsigned char* pixels;  // malloc'd, rowBytes * height
};

// 0 on success with *out filled; nonzero on any libpng error.
int decodeRaw(const uint8_t* bytes, size_t length, RawImage* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning);
    if (!png) return 1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return 1;
    }
    ReadCursor cursor{bytes, length, 0};
    // Both pointers change after setjmp, and without volatile their values would be indeterminate
    // after a longjmp. Starting at null lets the error path free them even if nothing was
    // allocated yet.
    unsigned char* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        std::free(pixels);
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return 1;
    }
    png_set_read_fn(png, &cursor, readCallback);
    // Set before png_read_info(), so an oversized header already fails there.
    png_set_user_limits(png, kMaxDimension, kMaxDimension);
    png_read_info(png, info);
    int colorType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    // Turns a transparency chunk into a real alpha channel, so a palette image with one ends up as
    // RGBA and a gray one as gray with alpha.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // Only images without alpha get an opaque one (a transparency chunk supplies its own).
    if ((colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_PALETTE) &&
        !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);  // a filler that also makes the type RGBA
    if (bitDepth < 8) png_set_packing(png);
    if (bitDepth == 16) png_set_strip_16(png);
    png_set_interlace_handling(png);
    // Applies the transformations requested above to the info struct. Width, row size and colour
    // type must be read after this, or they would describe the file's layout instead of the
    // output's.
    png_read_update_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    // The division checks that rowBytes * height fits in size_t before the product is used for the
    // allocation.
    if (width == 0 || height == 0 || rowBytes == 0 || rowBytes > std::numeric_limits<size_t>::max() / height)
        png_error(png, "bad size");
    pixels = static_cast<unsigned char*>(std::malloc(rowBytes * height));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!pixels || !rows) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < height; y++) rows[y] = pixels + size_t(y) * rowBytes;
    png_read_image(png, rows);
    // Reads the chunks after the image too, so an error there also fails the decode.
    png_read_end(png, nullptr);

    out->width = width;
    out->height = height;
    out->rowBytes = rowBytes;
    out->colorType = png_get_color_type(png, info);
    // Ownership passes to the caller here. The remaining calls only release the row table and the
    // libpng structs.
    out->pixels = pixels;
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
}

}  // namespace

DecodedImage pngDecode(const uint8_t* bytes, size_t length) {
    DecodedImage image;
    // The signature is only looked at here. decodeRaw() starts again at offset 0, so libpng reads
    // these 8 bytes itself.
    if (!bytes || length < 8 || png_sig_cmp(bytes, 0, 8) != 0) return image;
    RawImage raw{};
    if (decodeRaw(bytes, length, &raw) != 0) return image;

    uint32_t format = 0;
    size_t bpp = 0;
    switch (raw.colorType) {
        case PNG_COLOR_TYPE_RGB_ALPHA:
            format = GL_RGBA;
            bpp = 4;
            break;
        // Gray images without alpha become a single-channel alpha texture, so their brightness
        // acts as coverage.
        case PNG_COLOR_TYPE_GRAY:
            format = GL_ALPHA;
            bpp = 1;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            format = GL_LUMINANCE_ALPHA;
            bpp = 2;
            break;
        default:
            break;
    }
    size_t packed = size_t(raw.width) * bpp;
    // Rows must be free of padding, since they are copied as one block, and the total must fit the
    // 32-bit byteSize. The largest RGBA image allowed, 16384 x 16384 x 4 = 1073741824 bytes, still
    // does.
    if (!format || raw.rowBytes != packed || packed * raw.height > size_t(INT32_MAX)) {
        std::free(raw.pixels);
        return image;
    }
    image.width = int32_t(raw.width);
    image.height = int32_t(raw.height);
    image.format = format;
    image.pixels.assign(raw.pixels, raw.pixels + packed * raw.height);
    image.byteSize = int32_t(image.pixels.size());
    std::free(raw.pixels);
    // Only RGBA is premultiplied; gray with alpha keeps its values as decoded.
    if (format == GL_RGBA) premultiplyRGBA(image.pixels.data(), size_t(image.width) * size_t(image.height));
    return image;
}

namespace {

// Encoded output so far. The length never exceeds the capacity, and pngEncode() frees the data.
struct WriteBuffer {
    unsigned char* data;
    size_t length;
    size_t capacity;
};

void writeCallback(png_structp png, png_bytep bytes, png_size_t count) {
    auto* out = static_cast<WriteBuffer*>(png_get_io_ptr(png));
    if (count > out->capacity - out->length) {
        // Capacity starts at 4096 and doubles until the write fits: a first write of 5000 bytes
        // allocates 8192.
        size_t capacity = out->capacity ? out->capacity : 4096;
        while (count > capacity - out->length) capacity *= 2;
        auto* grown = static_cast<unsigned char*>(std::realloc(out->data, capacity));
        // A failed realloc leaves the old block valid and still in out->data, so pngEncode() can
        // free it.
        if (!grown) png_error(png, "out of memory");
        out->data = grown;
        out->capacity = capacity;
    }
    std::memcpy(out->data + out->length, bytes, count);
    out->length += count;
}

// Un-premultiplies libpng's copy of each row before it is filtered.
void unpremultiplyRow(png_structp, png_row_infop info, png_bytep row) {
    // The row holds four bytes per pixel because the header is fixed to 8-bit RGBA, so the width
    // is the pixel count.
    unpremultiplyRGBA(row, info->width);
}

// On failure `out` may already hold part of a file. The caller must discard it but still free it.
int encodeRaw(int width, int height, const uint8_t* pixels, WriteBuffer* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning);
    if (!png) return 1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return 1;
    }
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        std::free(rows);
        png_destroy_write_struct(&png, &info);
        return 1;
    }
    png_set_write_fn(png, out, writeCallback, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_write_user_transform_fn(png, unpremultiplyRow);
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * size_t(height)));
    if (!rows) png_error(png, "out of memory");
    // The cast only satisfies libpng's non-const row type. The row transform changes libpng's own
    // copy, so the caller's pixels stay as they are.
    for (int y = 0; y < height; y++) rows[y] = const_cast<png_bytep>(pixels + size_t(y) * size_t(width) * 4);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    std::free(rows);
    png_destroy_write_struct(&png, &info);
    return 0;
}

}  // namespace

std::vector<uint8_t> pngEncode(int width, int height, const uint8_t* pixels) {
    if (width <= 0 || height <= 0 || !pixels) return {};
    WriteBuffer out{nullptr, 0, 0};
    std::vector<uint8_t> result;
    // The bytes are taken over only after a complete encode, so a truncated PNG is not returned.
    if (encodeRaw(width, height, pixels, &out) == 0) result.assign(out.data, out.data + out.length);
    std::free(out.data);
    return result;
}
