#pragma once
// A picture file as the pixels of a new drawing: decoded (PNG, JPEG, the first frame of a
// GIF), turned upright by its EXIF orientation, and scaled down (keeping its proportions)
// when a side is larger than the largest texture the engine can hold.

#include <optional>
#include <span>
#include <string>

#include "platform/gfx/Image.h"
#include "platform/gfx/codec/Codec.h"

namespace documents {

// GL ES 2 guarantees far less, every desktop driver at least this.
inline constexpr int kDefaultMaxTextureSide = 4096;

// The pixels as an EXIF orientation (1 to 8) displays them.
gfx::codec::RgbaBuffer applyExifOrientation(const gfx::codec::RgbaBuffer& image, int orientation);
// Box-filtered down so that neither side exceeds maxSide; smaller images are returned as they are.
gfx::codec::RgbaBuffer fitWithin(const gfx::codec::RgbaBuffer& image, int maxSide);

// nullopt (error set) for anything that is not a decodable image.
std::optional<gfx::codec::RgbaBuffer> decodePictureForImport(std::span<const uint8_t> bytes,
                                                             int maxSide = kDefaultMaxTextureSide,
                                                             std::string* error = nullptr);

// Straight-alpha pixels as an image (premultiplied, scale 1); nullptr for an empty buffer.
gfx::ImageRef imageOfStraightPixels(gfx::codec::RgbaBuffer rgba);

}  // namespace documents
