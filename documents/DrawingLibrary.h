#pragma once
// What the library of saved drawings and the album picker compute without a screen: the
// grid measure and which entry each place of a row shows, the listing of the working
// folder, the thumbnail cache key, the thumbnail's source image and its aspect-fill crop,
// and the bounded retries of a thumbnail that is not there yet.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/codec/Codec.h"
#include "platform/services/PhotoLibrary.h"

namespace documents {

namespace fs = std::filesystem;

struct GridMeasure {
    int64_t perRow = 0;
    double imageSize = 0;
    double margin = 0;
    int64_t rows = 0;
    int64_t count = 0;
    // Height of row r (the last one is taller).
    double rowHeight(int64_t r) const;
    // The entry indexes row r shows, left to right: newest (count - 1) first.
    std::vector<int64_t> indexesInRow(int64_t r) const;
    // The x of place i in a row.
    double xOfPlace(int64_t i) const { return margin + double(i) * (imageSize + margin); }
};

// The library: margin 40 and allowance 280 on pads, 20 and 100 elsewhere; rows of
// imageSize + margin, the last one imageSize + 2 x margin.
GridMeasure libraryGridMeasure(double tableWidth, bool pad, int64_t fileCount);
// The album picker: allowance 300 on pads and 100 elsewhere, gaps of 2 points; rows of
// imageSize + 2, the last one imageSize + 4.
GridMeasure albumGridMeasure(double tableWidth, bool pad, int64_t assetCount);

// The drawings of a folder that the library lists (".oxl" packages and ".psd" files), sorted
// by modification time, oldest first; a package's time is that of its "Properties.plist"
// (the folder's own time changes whenever any entry is rewritten).
std::vector<fs::path> listDrawings(const fs::path& folder);
// The same for a given list (the cloud query's results): accepted extensions, nothing under
// a ".Trash" folder, no repeats.
std::vector<fs::path> filterAndSortDrawings(const std::vector<fs::path>& paths);
bool isAcceptedDrawing(const fs::path& path);

// "<name><{w, h}>": the thumbnail cache key of a file name (or an asset index) and a size.
std::string thumbnailKey(const std::string& name, double width, double height);

// The image a thumbnail is made from: "QuickLook/Preview.jpg" of a package, the merged
// image of a PSD file. nullopt when there is none (yet).
std::optional<gfx::codec::RgbaBuffer> thumbnailSourceImage(const fs::path& drawing);

// Where an image of size (iw, ih) is drawn so that it covers a target of (tw, th), centred,
// keeping its proportions; the overflow lies outside the target.
struct DrawRect {
    double x = 0, y = 0, width = 0, height = 0;
};
DrawRect aspectFillRect(double imageWidth, double imageHeight, double targetWidth, double targetHeight);
// The thumbnail itself: the source drawn by aspectFillRect into a target of (tw, th) pixels.
gfx::codec::RgbaBuffer makeThumbnail(const gfx::codec::RgbaBuffer& source, int targetWidth, int targetHeight);
// The thumbnail of a photo of the album pickers: read from the library, decoded (no side
// larger than 2048) and made by makeThumbnail; nullopt when the photo cannot be read or
// decoded. Reads and decodes on the calling thread.
std::optional<gfx::codec::RgbaBuffer> photoThumbnail(services::PhotoLibrary& library, const services::PhotoAsset& asset,
                                                     int targetWidth, int targetHeight);

// Retries of a thumbnail that could not be made: one every delay seconds, at most maxTries.
struct ThumbnailRetry {
    int tries = 0;
    int maxTries = 5;
    double delay = 1.0;
    // True when one more try is due (and counts it).
    bool nextTry() { return tries < maxTries ? (++tries, true) : false; }
};

}  // namespace documents

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace documents {

// The library's thumbnails: made on a background queue from thumbnailSourceImage, kept per
// key (file name and button size) until clear() (memory warning), handed over on the main
// queue. A drawing without a source image yet is tried again a bounded number of times.
class LibraryThumbnails : public std::enable_shared_from_this<LibraryThumbnails> {
public:
    using Ready = std::function<void(const gfx::codec::RgbaBuffer& thumbnail)>;
    explicit LibraryThumbnails(ThumbnailRetry retry = {}) : retry_(retry) {}

    // The cached thumbnail of key, or nullopt.
    std::optional<gfx::codec::RgbaBuffer> cached(const std::string& key) const;
    // A cached thumbnail is handed over at once; otherwise it is made (pixel size of the
    // button) and handed over on the main queue. giveUp runs when every try failed.
    void request(const fs::path& drawing, const std::string& key, int pixelWidth, int pixelHeight, Ready ready,
                 std::function<void()> giveUp = {});
    void clear();
    // How many thumbnails were made so far.
    int madeCount() const;

private:
    void load(const fs::path& drawing, const std::string& key, int w, int h, Ready ready, std::function<void()> giveUp,
              int triesLeft);
    ThumbnailRetry retry_;
    mutable std::mutex mutex_;
    std::map<std::string, gfx::codec::RgbaBuffer> loaded_;
    int made_ = 0;
};

}  // namespace documents
