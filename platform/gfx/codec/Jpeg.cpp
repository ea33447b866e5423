// JPEG through libjpeg-turbo. Errors longjmp out of the library back to the setjmp in
// this file only; no C++ object with a destructor lives between the two.
#include <cstdio>
#include <csetjmp>
#include <cstring>

#include <jpeglib.h>

#include "platform/gfx/codec/Codec.h"

namespace gfx::codec {

namespace {

// pub has to stay the first member: the library knows only its address, and onError casts that
// back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which exits the process. The text is formatted before the
// jump because the code after setjmp reads it.
void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void onMessage(j_common_ptr, int) {}  // warnings stay quiet

uint16_t read16(const uint8_t* p, bool le) { return le ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]); }
// The top byte is widened before its shift, as 0x80 << 24 does not fit a signed int.
uint32_t read32(const uint8_t* p, bool le) {
    return le ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)
              : uint32_t(uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

// The orientation tag of the first IFD of an EXIF block ("Exif\0\0" + TIFF), or 1.
int orientationFromExif(const uint8_t* p, size_t n) {
    // 14 is the 6-byte prefix plus the 8-byte TIFF header, so the fixed reads up to tiff + 7 stay
    // inside the block.
    if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return 1;
    const uint8_t* tiff = p + 6;
    size_t len = n - 6;
    bool le;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        le = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        le = false;
    else
        return 1;
    if (read16(tiff + 2, le) != 42) return 1;
    uint32_t ifd = read32(tiff + 4, le);
    // Compared by subtraction, since ifd + 2 could wrap in 32 bits: 0xffffffff + 2 is 1. The entry
    // check below follows the same pattern.
    if (ifd > len || len - ifd < 2) return 1;
    unsigned count = read16(tiff + ifd, le);
    size_t entries = ifd + 2;
    for (unsigned i = 0; i < count; ++i) {
        // An entry is 12 bytes: tag at 0, type at 2, count at 4, value at 8.
        size_t e = entries + size_t(i) * 12;
        if (e > len || len - e < 12) return 1;
        if (read16(tiff + e, le) != 0x0112) continue;
        unsigned type = read16(tiff + e + 2, le);
        // Type 3 is a 16-bit value, held in the first two of the four value bytes in either byte
        // order. Another type yields 0, which the range check turns into 1.
        unsigned value = type == 3 ? read16(tiff + e + 8, le) : 0;
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

}  // namespace

int jpegExifOrientation(std::span<const uint8_t> d) {
    // Walk the markers up to the start of scan.
    if (d.size() < 4 || d[0] != 0xff || d[1] != 0xd8) return 1;
    size_t i = 2;
    while (i + 4 <= d.size()) {
        if (d[i] != 0xff) return 1;
        uint8_t marker = d[i + 1];
        if (marker == 0xff) {  // fill byte
            ++i;
            continue;
        }
        // Start of scan or end of image: the header segments are over.
        if (marker == 0xda || marker == 0xd9) return 1;
        // The length is big-endian and includes its own two bytes, so 2 is the least possible. A
        // segment at i = 2 with length 16 puts the next marker at 2 + 2 + 16 = 20.
        size_t segLen = size_t(d[i + 2]) << 8 | d[i + 3];
        if (segLen < 2 || i + 2 + segLen > d.size()) return 1;
        if (marker == 0xe1) {
            int o = orientationFromExif(d.data() + i + 4, segLen - 2);
            // 1 may just mean that this APP1 segment holds something other than EXIF, so the walk
            // goes on to later ones.
            if (o != 1) return o;
        }
        i += 2 + segLen;
    }
    return 1;
}

std::optional<RgbaBuffer> decodeJPEG(std::span<const uint8_t> data, int* exifOrientation, std::string* error) {
    // Read apart from libjpeg and before decoding, so the caller's value is set even when decoding
    // then fails.
    if (exifOrientation) *exifOrientation = jpegExifOrientation(data);
    if (data.empty()) {
        if (error) *error = "JPEG: no data";
        return std::nullopt;
    }
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    err.message[0] = 0;
    // Owned outside the jump so nothing is skipped by longjmp.
    RgbaBuffer* out = new RgbaBuffer;
    // Returns 0 when first called and 1 when onError jumps back, so this block is the failure path
    // of the library calls below. It has to come before them, or the jump would have no target.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (error) *error = std::string("JPEG: ") + err.message;
        delete out;
        return std::nullopt;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), (unsigned long)data.size());
    jpeg_read_header(&cinfo, TRUE);
    // The header alone gives the size, so an oversized image is turned away before the pixel
    // buffer is allocated.
    if (cinfo.image_width == 0 || cinfo.image_height == 0 ||
        size_t(cinfo.image_width) * cinfo.image_height > kMaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        if (error) *error = "JPEG: image too large or empty";
        delete out;
        return std::nullopt;
    }
    // Must sit between the two calls: reading the header sets a default colour space, and starting
    // the decompressor fixes the output format.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    out->width = int(cinfo.output_width);
    out->height = int(cinfo.output_height);
    out->pixels.assign(out->bytesPerRow() * size_t(out->height), 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->pixels.data() + size_t(cinfo.output_scanline) * out->bytesPerRow();
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;  // truncated: rest stays black
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    RgbaBuffer result = std::move(*out);
    delete out;
    // JPEG has no alpha: the RGBA conversion writes 255.
    return result;
}

Bytes encodeJPEG(const RgbaBuffer& in, double quality) {
    // A buffer shorter than its stated size would make the row pointers below run past its end.
    if (in.empty() || in.pixels.size() < in.bytesPerRow() * size_t(in.height)) return {};
    // Rounds to a whole percentage, then holds it to libjpeg's range of 1 to 100: 0.755 becomes 76
    // and 0 becomes 1.
    int q = int(quality * 100 + 0.5);
    q = q < 1 ? 1 : q > 100 ? 100 : q;
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(mem);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = JDIMENSION(in.width);
    cinfo.image_height = JDIMENSION(in.height);
    cinfo.input_components = 4;
    // Four bytes a pixel with the fourth ignored; input_components has to agree.
    cinfo.in_color_space = JCS_EXT_RGBX;
    // The defaults depend on in_color_space, so that is set first. They also reset the
    // quantisation tables, so the quality comes after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, q, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(in.pixels.data() + size_t(cinfo.next_scanline) * in.bytesPerRow());
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // mem and memSize describe the complete file only once jpeg_finish_compress has flushed it.
    // The bytes are copied out because the library's buffer is released with free.
    Bytes out(mem, mem + memSize);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
}

}  // namespace gfx::codec
