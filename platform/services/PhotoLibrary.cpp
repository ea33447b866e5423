/*
 * Stores albums as folders and pictures as files, with the file system as the only record:
 * listings are read afresh on each call. A title is checked by isValidAlbumTitle before it is
 * joined to root_, and an album must exist before a picture can be added. The methods work on the
 * calling thread; queue_ is only handed out, so callers put their changes on it themselves.
 */
#include "platform/services/PhotoLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/core/Paths.h"

namespace services {

namespace {
fs::path defaultRoot() { return core::Paths::pictures(); }

// The extension alone decides, in any letter case. The unsigned char parameter matters because
// tolower is undefined for negative values.
bool isImageFile(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif";
}
}  // namespace

FolderPhotoLibrary::FolderPhotoLibrary(std::optional<fs::path> root)
    : root_(root ? *root : defaultRoot()), queue_(core::makeSerialQueue("PhotoLibrary.changes")) {}

std::shared_ptr<FolderPhotoLibrary> FolderPhotoLibrary::shared() {
    static auto library = std::make_shared<FolderPhotoLibrary>();
    return library;
}

// Creates the root on first use. An error from the creation is not the answer; whether a directory
// stands there afterwards is.
bool FolderPhotoLibrary::isAvailable() {
    std::error_code ec;
    fs::create_directories(root_, ec);
    return fs::is_directory(root_, ec);
}

bool FolderPhotoLibrary::isValidAlbumTitle(const std::string& title) {
    return !title.empty() && title != "." && title != ".." && title.find('/') == std::string::npos &&
           title.find('\0') == std::string::npos;
}

std::optional<std::vector<PhotoAsset>> FolderPhotoLibrary::assetsInAlbum(const std::string& title) {
    if (!isValidAlbumTitle(title)) return std::nullopt;
    const fs::path album = root_ / title;
    std::error_code ec;
    if (!fs::is_directory(album, ec)) return std::nullopt;
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    // The error_code forms keep a failing directory read from throwing; the loop then stops and
    // the files gathered so far are returned.
    for (fs::directory_iterator it(album, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (!it->is_regular_file(sec) || !isImageFile(it->path())) continue;
        files.emplace_back(fs::last_write_time(it->path(), sec), it->path());
    }
    // Pairs compare by time first, then by path, so files with equal times still come in a fixed
    // order.
    std::sort(files.begin(), files.end());
    std::vector<PhotoAsset> out;
    for (auto& [time, path] : files) out.push_back({title + "/" + path.filename().string(), path});
    return out;
}

std::optional<core::Data> FolderPhotoLibrary::imageData(const PhotoAsset& asset) {
    return core::readFile(asset.path);
}

std::string FolderPhotoLibrary::createAlbum(const std::string& title) {
    if (!isValidAlbumTitle(title)) return "invalid album title";
    std::error_code ec;
    // An album that already exists is no error, so creating it again succeeds.
    fs::create_directories(root_ / title, ec);
    return ec ? ec.message() : std::string();
}

std::string FolderPhotoLibrary::addImageToAlbum(const std::string& title, const core::Data& encodedImage,
                                                const std::string& extension, std::string* localIdentifier) {
    if (!isValidAlbumTitle(title)) return "invalid album title";
    const fs::path album = root_ / title;
    std::error_code ec;
    if (!fs::is_directory(album, ec)) return "no such album";
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    // Pictures added within the same millisecond get a counter: with ms 1700 the names tried are
    // IMG_1700.png, IMG_1700_1.png and so on up to IMG_1700_999.png.
    for (int n = 0; n < 1000; ++n) {
        char name[64];
        if (n)
            std::snprintf(name, sizeof name, "IMG_%lld_%d.%s", ms, n, extension.c_str());
        else
            std::snprintf(name, sizeof name, "IMG_%lld.%s", ms, extension.c_str());
        const fs::path target = album / name;
        // symlink_status does not follow links, so a dangling link also counts as a taken name.
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        if (!core::writeFileAtomically(target, encodedImage)) return "cannot write " + target.string();
        if (localIdentifier) *localIdentifier = title + "/" + name;
        return {};
    }
    return "no free name";
}

}  // namespace services
