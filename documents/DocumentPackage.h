#pragma once
// Pieces of the document package shared by its writers and its reader:
//
//   "Properties.plist"       XML dictionary: "Layers" (bottom first: "Opacity" percent,
//                            "Hidden", "CompositingMode", "AlphaLocked", "File", "LayerName"),
//                            "Colors", "Color0", "Color1", "Version", "Orientation", "Paper",
//                            "PaperPattern", "PaperPatternOpacity", "PaperColor", "LayerIndex"
//   "Layer~<i>.png"          a layer's pixels at document size, straight alpha; only layers
//                            with pixels (the bottom one always)
//   "QuickLook/Thumbnail.png" min(W, 512) wide, H * min(W, 512) / W high
//   "QuickLook/Preview.jpg"  W/2 x H/2, JPEG quality 0.6, over white
//
// "Orientation" tells how the stored images relate to the engine's pixels: 1 as they are, 2
// turned a quarter turn clockwise, 3 counter-clockwise; 0 (older packages) means "decide from
// the shape": wider than tall was turned.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/core/Value.h"
#include "platform/gfx/codec/Codec.h"

namespace package {

inline constexpr const char* kPropertiesName = "Properties.plist";
inline constexpr const char* kQuickLookName = "QuickLook";
inline constexpr const char* kThumbnailName = "Thumbnail.png";
inline constexpr const char* kPreviewName = "Preview.jpg";

// Outside input is refused past these before anything is decoded.
inline constexpr int kMaxSide = 16384;
inline constexpr size_t kMaxPixels = size_t(1) << 26;
inline constexpr size_t kMaxLayers = 256;

// "Layer~<i>.png".
std::string layerFileName(int64_t i);

// The size in a PNG's header, when the bytes start like a PNG with a sane header.
bool pngHeaderSize(std::span<const uint8_t> png, int& width, int& height);
bool sizeWithinCaps(int64_t width, int64_t height);

// A quarter turn of straight or premultiplied RGBA (width and height exchanged).
gfx::codec::RgbaBuffer turned(const gfx::codec::RgbaBuffer& image, bool clockwise);
// Area-averaged scaling of premultiplied RGBA; sides below 1 become 1.
gfx::codec::RgbaBuffer scaledPremultiplied(const gfx::codec::RgbaBuffer& image, int width, int height);

// From the flattened drawing (premultiplied RGBA, engine orientation). turn: 0 none, 2
// clockwise, 3 counter-clockwise, applied after scaling.
core::Data thumbnailPNG(const gfx::codec::RgbaBuffer& flattened, int turn);
core::Data previewJPEG(const gfx::codec::RgbaBuffer& flattened, int turn);

// Premultiplied RGBA -> straight PNG bytes, turned as above (pass the buffer by move when it
// is not needed after: the conversion then works in it). Empty when the encoder fails.
core::Data layerPNG(gfx::codec::RgbaBuffer premultiplied, int turn);

}  // namespace package
