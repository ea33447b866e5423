#pragma once
// PNG, JPEG and GIF decoding and encoding into plain byte buffers, with no drawing library
// behind it, so the engine can share it with the app.
//
// Buffers are 8-bit R, G, B, A per pixel, rows top first, tightly packed (width * 4 bytes a
// row), alpha *not* premultiplied (as the files store it). premultiply()/unpremultiply()
// convert in place. Every decoder rejects malformed or truncated input with an error text
// instead of reading past the data, and refuses images above maxPixels.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gfx::codec {

using Bytes = std::vector<uint8_t>;

struct RgbaBuffer {
    int width = 0;
    int height = 0;
    Bytes pixels;  // width * height * 4
    bool empty() const { return width <= 0 || height <= 0; }
    size_t bytesPerRow() const { return size_t(width) * 4; }
};

enum class Format { Unknown, PNG, JPEG, GIF };

// Judged by the leading magic bytes only.
Format sniff(std::span<const uint8_t> data);
const char* formatName(Format f);  // "png", "jpeg", "gif", "unknown"

// 2^26 pixels (8192 x 8192): larger images are refused before any allocation.
constexpr size_t kMaxPixels = size_t(1) << 26;
// Decoded pixels of one GIF file, all its frames together, each frame counted as a whole
// screen: 2^25 (128 MiB of RGBA). A tiny file can describe a huge screen and many frames.
constexpr size_t kMaxGifPixels = size_t(1) << 25;
// Every frame (animations); still-image users ask for the first one only.
constexpr size_t kAllFrames = std::numeric_limits<size_t>::max();

struct Frame {
    RgbaBuffer image;
    double delay = 0;  // seconds this frame shows (GIF); 0 for still images
};

struct Decoded {
    Format format = Format::Unknown;
    std::vector<Frame> frames;  // one for PNG and JPEG; every frame of a GIF, composed
    // EXIF orientation 1 to 8 (JPEG); 1 when absent or out of range. The pixels are as stored:
    // the caller applies the orientation.
    int exifOrientation = 1;
};

struct Error {
    std::string message;
};

std::optional<RgbaBuffer> decodePNG(std::span<const uint8_t> data, std::string* error = nullptr);
std::optional<RgbaBuffer> decodeJPEG(std::span<const uint8_t> data, int* exifOrientation = nullptr,
                                     std::string* error = nullptr);
// The first maxFrames frames, each composed over the previous ones by the frames' disposal
// methods, at the logical screen size; reading stops there, and at kMaxGifPixels.
std::optional<std::vector<Frame>> decodeGIF(std::span<const uint8_t> data, std::string* error = nullptr,
                                            size_t maxFrames = kAllFrames);
// Any of the three, by sniffing.
std::optional<Decoded> decode(std::span<const uint8_t> data, std::string* error = nullptr,
                              size_t maxFrames = kAllFrames);

// The EXIF orientation tag (0x0112) of a JPEG's APP1 segment, or 1.
int jpegExifOrientation(std::span<const uint8_t> data);

// PNG with alpha (colour type 6, 8 bits). Empty on failure.
Bytes encodePNG(const RgbaBuffer& image);
// The same at the fastest zlib level with one cheap filter: for large images that are
// written often or mostly empty (a few times larger than encodePNG's on photographs).
Bytes encodePNGQuickly(const RgbaBuffer& image);
// Baseline JPEG at quality 0 to 1 (clamped). Alpha is ignored: the colour channels are written
// as if opaque (gfx::Image composites over black first, as the platform does). Empty on failure.
Bytes encodeJPEG(const RgbaBuffer& image, double quality);

void premultiply(RgbaBuffer& image);
// Rounds to nearest; pixels with alpha 0 become (0, 0, 0, 0).
void unpremultiply(RgbaBuffer& image);

}  // namespace gfx::codec
