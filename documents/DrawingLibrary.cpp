/*
 * Supplies a drawing browser with its grid geometry, its sorted file lists and its thumbnails.
 * Lists run oldest first, and the grid counts indexes down from the end, so the newest drawing
 * comes first. A thumbnail request is answered from the cache or goes to a background queue, where
 * the source picture is read, cropped to fill and stored; the answer then returns on the main
 * queue. The cache and its counter are shared between those queues under one mutex, which is not
 * held while decoding or calling back.
 */
#include "documents/DrawingLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <system_error>

#include "documents/PictureImport.h"
#include "documents/psd/PsdReader.h"
#include "platform/core/Paths.h"

namespace documents {

// Every row carries the margin above it; the last one also carries the margin below.
double GridMeasure::rowHeight(int64_t r) const {
    return r == rows - 1 ? imageSize + 2 * margin : imageSize + margin;
}

std::vector<int64_t> GridMeasure::indexesInRow(int64_t r) const {
    std::vector<int64_t> out;
    if (r < 0 || r >= rows) return out;
    for (int64_t i = 0; i < perRow; ++i) {
        // With 7 items, 3 to a row, row 0 holds 6, 5, 4 and row 2 holds only 0; the negative index
        // after it ends the row.
        const int64_t n = count - 1 - r * perRow - i;
        if (n < 0) break;
        out.push_back(n);
    }
    return out;
}

namespace {
GridMeasure measure(double width, double allowance, double margin, int64_t count) {
    GridMeasure g;
    g.count = std::max<int64_t>(count, 0);
    g.margin = margin;
    // The allowance only decides the number of columns; the images then share what the margins
    // leave. A 768 wide pad library has 768 / 280 = 2 columns of floor((768 - 3 * 40) / 2) = 324.
    // A width below one allowance gives no columns and must return before the divisions.
    g.perRow = width > 0 ? int64_t(std::floor(width / allowance)) : 0;
    if (g.perRow <= 0) {
        g.perRow = 0;
        return g;
    }
    g.imageSize = std::floor((width - double(g.perRow + 1) * margin) / double(g.perRow));
    g.rows = (g.count + g.perRow - 1) / g.perRow;
    return g;
}
}  // namespace

GridMeasure libraryGridMeasure(double tableWidth, bool pad, int64_t fileCount) {
    return measure(tableWidth, pad ? 280 : 100, pad ? 40 : 20, fileCount);
}

GridMeasure albumGridMeasure(double tableWidth, bool pad, int64_t assetCount) {
    return measure(tableWidth, pad ? 300 : 100, 2, assetCount);
}

bool isAcceptedDrawing(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".oxl" || ext == ".psd";
}

namespace {
std::optional<fs::file_time_type> drawingTime(const fs::path& p) {
    std::error_code ec;
    // A folder's own time changes when entries are added or removed, not when a file inside is
    // rewritten in place, so a package is dated by its property file.
    const fs::path timed = fs::is_directory(p, ec) ? p / "Properties.plist" : p;
    auto t = fs::last_write_time(timed, ec);
    if (ec) return std::nullopt;
    return t;
}

std::vector<fs::path> sortOldestFirst(std::vector<fs::path> paths) {
    std::vector<std::pair<std::optional<fs::file_time_type>, fs::path>> timed;
    // Times are read once, before sorting, so the comparison stays consistent even if a file is
    // written meanwhile. std::move is only a cast here, so drawingTime still sees the full path.
    for (auto& p : paths) timed.emplace_back(drawingTime(p), std::move(p));
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) {
        if (!a.first || !b.first) return !a.first && b.first;  // entries without a date first
        return *a.first < *b.first;
    });
    std::vector<fs::path> out;
    for (auto& t : timed) out.push_back(std::move(t.second));
    return out;
}
}  // namespace

std::vector<fs::path> listDrawings(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // A folder that can't be opened gives an empty list; an error part way keeps what was found so
    // far.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (!fs::exists(it->path(), sec) || !isAcceptedDrawing(it->path())) continue;
        found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());  // a fixed order among equal times
    return sortOldestFirst(std::move(found));
}

// Unlike listDrawings this doesn't ask whether a path exists; a missing file has no date and sorts
// to the front. Of duplicates the first is kept, and equal times keep the order given.
std::vector<fs::path> filterAndSortDrawings(const std::vector<fs::path>& paths) {
    std::vector<fs::path> kept;
    std::set<fs::path> seen;
    for (const auto& p : paths) {
        if (!isAcceptedDrawing(p)) continue;
        bool trashed = false;
        // Whole path components are compared, so a drawing anywhere below ".Trash" is dropped
        // while a folder called "Old.Trash" is not.
        for (const auto& part : p)
            if (part == ".Trash") trashed = true;
        if (trashed || !seen.insert(p).second) continue;
        kept.push_back(p);
    }
    return sortOldestFirst(std::move(kept));
}

// The size is part of the key, so one drawing can be cached at several sizes: "A" at 100 x 80
// gives "<A><{100, 80}>".
std::string thumbnailKey(const std::string& name, double width, double height) {
    char size[96];
    std::snprintf(size, sizeof size, "{%g, %g}", width, height);
    return "<" + name + "><" + size + ">";
}

std::optional<gfx::codec::RgbaBuffer> thumbnailSourceImage(const fs::path& drawing) {
    std::error_code ec;
    if (fs::is_directory(drawing, ec)) {
        auto bytes = core::readFile(drawing / "QuickLook" / "Preview.jpg");
        if (!bytes) return std::nullopt;
        auto decoded = gfx::codec::decode(*bytes, nullptr, 1);
        if (!decoded || decoded->frames.empty()) return std::nullopt;
        return std::move(decoded->frames.front().image);
    }
    if (drawing.extension() != ".psd") return std::nullopt;
    psd_context* ctx = nullptr;
    psd_limits limits{};
    if (psd_image_load_with_limits(&ctx, drawing.c_str(), &limits) != psd_status_done || !ctx) return std::nullopt;
    std::optional<gfx::codec::RgbaBuffer> out;
    if (ctx->merged_image_data && ctx->width > 0 && ctx->height > 0) {
        gfx::codec::RgbaBuffer img;
        img.width = ctx->width;
        img.height = ctx->height;
        img.pixels.resize(size_t(img.width) * size_t(img.height) * 4);
        for (size_t i = 0; i < size_t(img.width) * size_t(img.height); ++i) {
            // Alpha sits in the top byte, then red, green, blue: 0x80FF2010 is written as FF, 20,
            // 10, 80.
            const psd_argb_color c = ctx->merged_image_data[i];
            img.pixels[i * 4 + 0] = uint8_t(c >> 16);
            img.pixels[i * 4 + 1] = uint8_t(c >> 8);
            img.pixels[i * 4 + 2] = uint8_t(c);
            img.pixels[i * 4 + 3] = uint8_t(c >> 24);
        }
        out = std::move(img);
    }
    psd_image_free(ctx);
    return out;
}

DrawRect aspectFillRect(double iw, double ih, double tw, double th) {
    DrawRect r;
    if (iw <= 0 || ih <= 0 || tw <= 0 || th <= 0) return r;
    // Scales to the target height first and falls back to the target width if that leaves a gap;
    // the overhang is split evenly. 400 x 200 into 100 x 100 gives 200 x 100 with x = -50.
    const double widthAtTargetHeight = iw * th / ih;
    if (widthAtTargetHeight < tw) {
        r.width = tw;
        r.height = ih * tw / iw;
        r.y = -(r.height - th) / 2;
    } else {
        r.height = th;
        r.width = widthAtTargetHeight;
        r.x = -(r.width - tw) / 2;
    }
    return r;
}

gfx::codec::RgbaBuffer makeThumbnail(const gfx::codec::RgbaBuffer& source, int tw, int th) {
    gfx::codec::RgbaBuffer out;
    if (source.empty() || tw <= 0 || th <= 0) return out;
    out.width = tw;
    out.height = th;
    out.pixels.assign(size_t(tw) * size_t(th) * 4, 0);
    const DrawRect r = aspectFillRect(source.width, source.height, tw, th);
    for (int y = 0; y < th; ++y) {
        // Maps the centre of each target pixel back through the fill rectangle and takes the one
        // source pixel there. For 400 x 200 into 100 x 100, columns 0 and 99 read source columns
        // 101 and 299. The clamp keeps rounding at the edges inside the image.
        const int sy = std::clamp(int(std::floor((y + 0.5 - r.y) * source.height / r.height)), 0, source.height - 1);
        for (int x = 0; x < tw; ++x) {
            const int sx = std::clamp(int(std::floor((x + 0.5 - r.x) * source.width / r.width)), 0, source.width - 1);
            const uint8_t* s = &source.pixels[(size_t(sy) * size_t(source.width) + size_t(sx)) * 4];
            std::copy(s, s + 4, &out.pixels[(size_t(y) * size_t(tw) + size_t(x)) * 4]);
        }
    }
    return out;
}

std::optional<gfx::codec::RgbaBuffer> photoThumbnail(services::PhotoLibrary& library, const services::PhotoAsset& asset,
                                                     int tw, int th) {
    // Photos are decoded no larger than this for thumbnails (they are drawn far smaller).
    constexpr int kThumbnailSourceSide = 2048;
    auto data = library.imageData(asset);
    if (!data) return std::nullopt;
    auto picture = decodePictureForImport(*data, kThumbnailSourceSide);
    if (!picture) return std::nullopt;
    // With a target side of zero or less this is an empty buffer, not nullopt.
    return makeThumbnail(*picture, tw, th);
}

}  // namespace documents

#include "platform/core/Dispatch.h"

namespace documents {

// Hands out a copy, so the caller can use it after the lock is gone and clear() has run.
std::optional<gfx::codec::RgbaBuffer> LibraryThumbnails::cached(const std::string& key) const {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = loaded_.find(key);
    if (it == loaded_.end()) return std::nullopt;
    return it->second;
}

// Loads already under way are not cancelled and may add their entry afterwards; the made count
// stays as it is.
void LibraryThumbnails::clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    loaded_.clear();
}

int LibraryThumbnails::madeCount() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return made_;
}

void LibraryThumbnails::request(const fs::path& drawing, const std::string& key, int w, int h, Ready ready,
                                std::function<void()> giveUp) {
    // On a hit, ready runs at once on the caller's thread, before request returns; otherwise it
    // runs later on the main queue. cached() has released the mutex by then, so ready may call
    // back into this object.
    if (auto hit = cached(key)) {
        if (ready) ready(*hit);
        return;
    }
    load(drawing, key, w, h, std::move(ready), std::move(giveUp), retry_.maxTries);
}

void LibraryThumbnails::load(const fs::path& drawing, const std::string& key, int w, int h, Ready ready,
                             std::function<void()> giveUp, int triesLeft) {
    // The queued work holds only a weak reference, so waiting retries don't keep the object alive.
    // If it is gone when a try begins, neither callback runs.
    std::weak_ptr<LibraryThumbnails> weak = weak_from_this();
    const double delay = retry_.delay;
    core::globalQueue()->async([weak, drawing, key, w, h, ready, giveUp, triesLeft, delay] {
        auto self = weak.lock();
        if (!self) return;
        std::optional<gfx::codec::RgbaBuffer> thumb;
        {
            // Looks again, since another request for the same key may have finished while this one
            // was queued. Two running side by side can still both make it; the later one replaces
            // the entry and both are counted.
            std::lock_guard<std::mutex> hold(self->mutex_);
            auto it = self->loaded_.find(key);
            if (it != self->loaded_.end()) thumb = it->second;
        }
        if (!thumb) {
            if (auto source = thumbnailSourceImage(drawing)) {
                thumb = makeThumbnail(*source, w, h);
                std::lock_guard<std::mutex> hold(self->mutex_);
                self->loaded_[key] = *thumb;
                ++self->made_;
            }
        }
        if (thumb) {
            core::mainQueue()->async([ready, thumb = std::move(*thumb)] {
                if (ready) ready(thumb);
            });
            return;
        }
        // With maxTries 3 the tries run with 3, 2 and 1 left, and the last failure calls giveUp. A
        // count of zero or less still gets one try.
        if (triesLeft <= 1) {
            if (giveUp) core::mainQueue()->async(giveUp);
            return;
        }
        // The wait ends on the main queue, but load only queues the next try from there, so no
        // decoding happens on it.
        core::after(delay, core::mainQueue(), [weak, drawing, key, w, h, ready, giveUp, triesLeft] {
            if (auto self = weak.lock()) self->load(drawing, key, w, h, ready, giveUp, triesLeft - 1);
        });
    });
}

}  // namespace documents
