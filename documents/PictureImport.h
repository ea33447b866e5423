#pragma once
// A picture file as the pixels of a new drawing: decoded (PNG, JPEG, the first frame of a
// GIF), turned upright by its EXIF orientation, and scaled down (keeping its proportions)
// when a side is larger than the largest texture the engine can hold.

#include <functional>
#include <memory>
#include <mutex>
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

// How far a piece of work has come, 0 to 1, called on the thread doing it.
using ImportProgressReport = std::function<void(double fraction)>;

// nullopt (error set) for anything that is not a decodable image. progress (optional) hears
// the steps as they are done: decoded, turned upright, fitted.
std::optional<gfx::codec::RgbaBuffer> decodePictureForImport(std::span<const uint8_t> bytes,
                                                             int maxSide = kDefaultMaxTextureSide,
                                                             std::string* error = nullptr,
                                                             const ImportProgressReport& progress = {});

// What turns a picture file's bytes into upright pixels within maxSide (decodePictureForImport
// by default; tests give slow or failing ones). Runs off the main thread.
using PictureDecoder = std::function<std::optional<gfx::codec::RgbaBuffer>(
    std::span<const uint8_t> bytes, int maxSide, std::string* error, const ImportProgressReport& progress)>;
PictureDecoder standardPictureDecoder();

// The progress of an import running off the main thread, shown on the main thread: report()
// may be called from any thread; the latest fraction is shown through the main queue, the
// fractions that arrive while one is on its way are folded into it, and it never goes back.
// finish() (main thread) shows 1 at once. Blocks posted to the main queue run in order, so a
// worker's reports are all shown before whatever it posts after them.
class ImportProgress : public std::enable_shared_from_this<ImportProgress> {
public:
    static std::shared_ptr<ImportProgress> make(std::function<void(double fraction)> show);
    void report(double fraction);
    void finish();
    // A report for a part of the work: fractions 0 to 1 of the part shown as from to to.
    ImportProgressReport part(double from, double to);

private:
    explicit ImportProgress(std::function<void(double)> show) : show_(std::move(show)) {}
    std::function<void(double)> show_;
    std::mutex mutex_;
    double latest_ = 0;
    bool queued_ = false;
};

// Straight-alpha pixels as an image (premultiplied, scale 1); nullptr for an empty buffer.
gfx::ImageRef imageOfStraightPixels(gfx::codec::RgbaBuffer rgba);

}  // namespace documents
