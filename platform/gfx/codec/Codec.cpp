/*
 * Picks a decoder by the leading bytes of the data, and converts pixels between plain and
 * premultiplied alpha. decode hands the whole input to the decoder that sniff chose and wraps the
 * result as frames: a single one with no delay for PNG and JPEG, the decoder's own list for GIF.
 * When a decoder fails, the error text is left to it; only unrecognised data gets its text here.
 */
#include "platform/gfx/codec/Codec.h"

#include <cstring>

namespace gfx::codec {

Format sniff(std::span<const uint8_t> d) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (d.size() >= 8 && std::memcmp(d.data(), png, 8) == 0) return Format::PNG;
    if (d.size() >= 3 && d[0] == 0xff && d[1] == 0xd8 && d[2] == 0xff) return Format::JPEG;
    if (d.size() >= 6 && (std::memcmp(d.data(), "GIF87a", 6) == 0 || std::memcmp(d.data(), "GIF89a", 6) == 0))
        return Format::GIF;
    return Format::Unknown;
}

const char* formatName(Format f) {
    switch (f) {
        case Format::PNG: return "png";
        case Format::JPEG: return "jpeg";
        case Format::GIF: return "gif";
        case Format::Unknown: break;
    }
    return "unknown";
}

// maxFrames matters to GIF alone; a limit of 0 makes a GIF fail but leaves PNG and JPEG
// unaffected.
std::optional<Decoded> decode(std::span<const uint8_t> data, std::string* error, size_t maxFrames) {
    Decoded out;
    out.format = sniff(data);
    switch (out.format) {
        case Format::PNG: {
            auto img = decodePNG(data, error);
            if (!img) return std::nullopt;
            out.frames.push_back({std::move(*img), 0});
            return out;
        }
        case Format::JPEG: {
            auto img = decodeJPEG(data, &out.exifOrientation, error);
            if (!img) return std::nullopt;
            out.frames.push_back({std::move(*img), 0});
            return out;
        }
        case Format::GIF: {
            auto frames = decodeGIF(data, error, maxFrames);
            if (!frames) return std::nullopt;
            out.frames = std::move(*frames);
            return out;
        }
        case Format::Unknown: break;
    }
    if (error) *error = "not a PNG, JPEG or GIF image";
    return std::nullopt;
}

void premultiply(RgbaBuffer& image) {
    uint8_t* p = image.pixels.data();
    size_t n = image.pixels.size() / 4;
    for (size_t i = 0; i < n; ++i, p += 4) {
        unsigned a = p[3];
        if (a == 255) continue;
        // The 127 rounds to nearest: 100 at alpha 129 gives (12900 + 127) / 255 = 51, where plain
        // division gives 50. Alpha 0 wipes the colour, so unpremultiply cannot bring it back.
        for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * a + 127) / 255);
    }
}

void unpremultiply(RgbaBuffer& image) {
    uint8_t* p = image.pixels.data();
    size_t n = image.pixels.size() / 4;
    for (size_t i = 0; i < n; ++i, p += 4) {
        unsigned a = p[3];
        if (a == 255) continue;
        if (a == 0) {
            p[0] = p[1] = p[2] = 0;
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            // a / 2 rounds to nearest. A colour above its alpha would not fit a byte: 200 at alpha
            // 100 gives 510, held to 255.
            unsigned v = (p[c] * 255u + a / 2) / a;
            p[c] = uint8_t(v > 255 ? 255 : v);
        }
    }
}

}  // namespace gfx::codec
