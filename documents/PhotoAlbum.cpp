/*
 * Turns RGBA images by an orientation code, saves them as PNG in a named album, and keeps
 * orientation codes per identifier in the user defaults. A save runs on the library's change
 * queue: the album is created if need be, then the image is turned, encoded and added. The first
 * step that fails ends the save, and its error text goes to the completion.
 */
#include "documents/PhotoAlbum.h"

#include "platform/core/Dispatch.h"

gfx::codec::RgbaBuffer imageDisplayedWithOrientation(const gfx::codec::RgbaBuffer& image, int orientation) {
    if (orientation < 1 || orientation > 3 || image.empty()) return image;
    gfx::codec::RgbaBuffer out;
    const bool quarter = orientation != 1;
    out.width = quarter ? image.height : image.width;
    out.height = quarter ? image.width : image.height;
    out.pixels.resize(image.pixels.size());
    const int w = image.width, h = image.height;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int dx, dy;
            if (orientation == 1) {
                dx = w - 1 - x;
                dy = h - 1 - y;
            } else if (orientation == 2) {  // counter-clockwise
                // In a 3 by 2 image, the top left pixel (0, 0) goes to (0, 2), the bottom left of
                // the 2 by 3 result.
                dx = y;
                dy = w - 1 - x;
            } else {  // clockwise
                dx = h - 1 - y;
                dy = x;
            }
            // Widening to size_t before multiplying keeps the offsets of large images from
            // overflowing int; a pixel takes 4 bytes.
            const uint8_t* s = &image.pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            std::copy(s, s + 4, &out.pixels[(size_t(dy) * size_t(out.width) + size_t(dx)) * 4]);
        }
    }
    return out;
}

void saveImage_orientation_toAlbum_withCompletionBlock(const std::shared_ptr<services::PhotoLibrary>& library,
                                                       gfx::codec::RgbaBuffer image, int orientation,
                                                       const std::string& albumName,
                                                       std::function<void(const std::string& error)> completion) {
    auto finish = [completion](std::string error) {
        // Posted to the main queue even when there is no library, so callers get every result the
        // same way.
        if (completion) core::mainQueue()->async([completion, error] { completion(error); });
    };
    if (!library) {
        finish("no photo library");
        return;
    }
    library->changeQueue()->async([library, image = std::move(image), orientation, albumName, finish] {
        if (!library->assetsInAlbum(albumName)) {
            std::string error = library->createAlbum(albumName);
            if (!error.empty()) {
                finish(error);
                return;
            }
        }
        const auto png = gfx::codec::encodePNG(imageDisplayedWithOrientation(image, orientation));
        if (png.empty()) {
            finish("cannot encode the image");
            return;
        }
        finish(library->addImageToAlbum(albumName, core::Data(png.begin(), png.end()), "png", nullptr));
    });
}

void setOrientation_forLocalIdentifier(core::UserDefaults& defaults, int64_t orientation, const std::string& identifier) {
    // The whole dictionary is read, changed and stored back, so the entries of other identifiers
    // are kept.
    core::Dictionary dict = defaults.dictionaryForKey(kUIImageOrientationDictionary);
    dict[identifier] = core::Value(orientation);
    defaults.setObject(kUIImageOrientationDictionary, core::Value(dict));
    defaults.synchronize();
}

int64_t orientationForLocalIdentifier(const core::UserDefaults& defaults, const std::string& identifier) {
    const core::Dictionary dict = defaults.dictionaryForKey(kUIImageOrientationDictionary);
    auto it = dict.find(identifier);
    // An unknown identifier gives 0, a code that imageDisplayedWithOrientation leaves unturned.
    return it == dict.end() ? 0 : it->second.integerValue(0);
}
