#pragma once
// Saving images into a named album of the photo library, creating the album when it is
// missing, and the orientation store kept in the user defaults.

#include <functional>
#include <memory>
#include <string>

#include "platform/core/UserDefaults.h"
#include "platform/gfx/codec/Codec.h"
#include "platform/services/PhotoLibrary.h"

inline constexpr const char* kUIImageOrientationDictionary = "UIImageOrientationDictionary";

// Image orientations (the platform's numbering): 0 up, 1 down, 2 left, 3 right.
// The pixels as the orientation displays them: down turns half a turn, left a quarter turn
// counter-clockwise, right a quarter turn clockwise; other codes leave the pixels as they are.
gfx::codec::RgbaBuffer imageDisplayedWithOrientation(const gfx::codec::RgbaBuffer& image, int orientation);

// Adds the image to the album (created first when missing) on the library's queue. The
// completion, when given, runs exactly once on the main queue with the error of the last
// change made (empty on success).
void saveImage_orientation_toAlbum_withCompletionBlock(const std::shared_ptr<services::PhotoLibrary>& library,
                                                       gfx::codec::RgbaBuffer image, int orientation,
                                                       const std::string& albumName,
                                                       std::function<void(const std::string& error)> completion);

void setOrientation_forLocalIdentifier(core::UserDefaults& defaults, int64_t orientation, const std::string& identifier);
int64_t orientationForLocalIdentifier(const core::UserDefaults& defaults, const std::string& identifier);
