// PNG through libpng's simplified interface, which does the colour conversions (palette,
// grey, tRNS, 16 bits) and reports errors without longjmp reaching our frames.
#include <png.h>

#include <cstring>

#include "platform/gfx/codec/Codec.h"

namespace gfx::codec {

// Decoding has two steps: the begin call reads the header into image, then the finish call
// converts the pixels to RGBA. A failure gives nullopt, with the reason in *error when the caller
// passed one.
std::optional<RgbaBuffer> decodePNG(std::span<const uint8_t> data, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
        if (error) *error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    // This runs before the pixel buffer is allocated, so a small file claiming huge dimensions
    // costs no memory. Widening to size_t matters: 65536 x 65536 would wrap to 0 in 32 bits.
    if (image.width == 0 || image.height == 0 || size_t(image.width) * image.height > kMaxPixels) {
        if (error) *error = "PNG: image too large or empty";
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaBuffer out;
    out.width = int(image.width);
    out.height = int(image.height);
    // PNG_IMAGE_SIZE depends on the format, so that is set first; 3 x 2 pixels in RGBA need 24
    // bytes.
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        if (error) *error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

Bytes encodePNG(const RgbaBuffer& in) {
    // libpng is given no buffer length, so a short pixel buffer must be refused here.
    if (in.empty() || in.pixels.size() < in.bytesPerRow() * size_t(in.height)) return {};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(in.width);
    image.height = png_uint_32(in.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, in.pixels.data(), 0, nullptr)) return {};
    Bytes out(size);
    // size goes in as the capacity and comes back as the bytes written, hence the final resize.
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, in.pixels.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

namespace {

void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

}  // namespace

Bytes encodePNGQuickly(const RgbaBuffer& in) {
    if (in.empty() || in.pixels.size() < in.bytesPerRow() * size_t(in.height)) return {};
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    // Errors in this classic API longjmp back here, where setjmp then returns nonzero and both
    // structs are freed. out is declared earlier, so the jump does not skip its destructor.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, appendToBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(in.width), png_uint_32(in.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // One fixed filter and the lowest compressing level trade file size for speed; both must be
    // set before the first row is written.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < in.height; ++y)
        png_write_row(png, const_cast<png_bytep>(in.pixels.data() + size_t(y) * in.bytesPerRow()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace gfx::codec
