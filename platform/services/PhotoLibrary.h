#pragma once
// The photo library: albums of images. On Linux it is a folder of images under the user's
// pictures folder ($OSTREL_PHOTOS_DIR, else $XDG_PICTURES_DIR or ~/Pictures, then "Ostrel"):
// each album is a subfolder named after its title, each asset a PNG or JPEG file in it,
// identified by its path below the root and ordered by modification time (oldest first).
// Changes run on the library's own serial queue; the camera is never available.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/Value.h"

namespace services {

namespace fs = std::filesystem;

struct PhotoAsset {
    std::string localIdentifier;  // "<album>/<file>"
    fs::path path;
};

class PhotoLibrary {
public:
    virtual ~PhotoLibrary() = default;
    virtual bool isAvailable() = 0;
    // The assets of the album with this title, in the library's order; nullopt when no such album.
    virtual std::optional<std::vector<PhotoAsset>> assetsInAlbum(const std::string& title) = 0;
    virtual std::optional<core::Data> imageData(const PhotoAsset& asset) = 0;
    // Change blocks: run one after another on the library's queue. Each answers an error
    // text, empty on success.
    virtual std::string createAlbum(const std::string& title) = 0;
    virtual std::string addImageToAlbum(const std::string& title, const core::Data& encodedImage,
                                        const std::string& extension, std::string* localIdentifier) = 0;
    virtual core::QueueRef changeQueue() = 0;
};

class FolderPhotoLibrary : public PhotoLibrary {
public:
    explicit FolderPhotoLibrary(std::optional<fs::path> root = std::nullopt);
    static std::shared_ptr<FolderPhotoLibrary> shared();

    const fs::path& root() const { return root_; }
    bool isAvailable() override;
    std::optional<std::vector<PhotoAsset>> assetsInAlbum(const std::string& title) override;
    std::optional<core::Data> imageData(const PhotoAsset& asset) override;
    std::string createAlbum(const std::string& title) override;
    std::string addImageToAlbum(const std::string& title, const core::Data& encodedImage,
                                const std::string& extension, std::string* localIdentifier) override;
    core::QueueRef changeQueue() override { return queue_; }

    // An album title usable as one folder name (no separators, not "." or "..", no NUL).
    static bool isValidAlbumTitle(const std::string& title);

private:
    fs::path root_;
    core::QueueRef queue_;
};

// No camera on this platform.
inline bool cameraAvailable() { return false; }

}  // namespace services
