/*
 * Turns encoded picture bytes into upright pixels within a size limit and carries the progress of
 * that work to the main thread. decodePictureForImport takes the first frame, turns it by its EXIF
 * orientation, then shrinks it, reporting after each step. The reports usually enter an
 * ImportProgress, where a mutex guards the latest fraction and a flag that keeps at most one
 * display block waiting. The pixels stay straight-alpha throughout; imageOfStraightPixels
 * premultiplies them when an image is made.
 */
#include "documents/PictureImport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/Dispatch.h"

namespace documents {

// Goes over the target and looks up the stored pixel for each place, so the target is filled
// without holes. With orientation 6 a 3 by 2 picture becomes 2 by 3, and target (0, 0) reads
// stored (0, 1): the bottom left corner moves to the top left.
gfx::codec::RgbaBuffer applyExifOrientation(const gfx::codec::RgbaBuffer& image, int orientation) {
    if (orientation < 2 || orientation > 8 || image.empty()) return image;
    const int w = image.width, h = image.height;
    const bool swap = orientation >= 5;
    gfx::codec::RgbaBuffer out;
    out.width = swap ? h : w;
    out.height = swap ? w : h;
    out.pixels.resize(image.pixels.size());
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sx = x, sy = y;  // the stored pixel shown at (x, y)
            switch (orientation) {
                case 2: sx = w - 1 - x; break;                    // mirrored
                case 3: sx = w - 1 - x; sy = h - 1 - y; break;    // half turn
                case 4: sy = h - 1 - y; break;                    // flipped
                case 5: sx = y; sy = x; break;                    // transposed
                case 6: sx = y; sy = h - 1 - x; break;            // quarter turn clockwise
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;    // transverse
                case 8: sx = w - 1 - y; sy = x; break;            // quarter turn counter-clockwise
            }
            // Widened to size_t before multiplying, so the byte offset of a large picture does not
            // overflow int.
            const uint8_t* s = &image.pixels[(size_t(sy) * size_t(w) + size_t(sx)) * 4];
            std::copy(s, s + 4, &out.pixels[(size_t(y) * size_t(out.width) + size_t(x)) * 4]);
        }
    }
    return out;
}

// One scale serves both sides, which keeps the proportions: 6000 by 3000 within 4096 gives 4096 by
// 2048.
gfx::codec::RgbaBuffer fitWithin(const gfx::codec::RgbaBuffer& image, int maxSide) {
    if (maxSide <= 0 || image.empty() || (image.width <= maxSide && image.height <= maxSide)) return image;
    const double scale = double(maxSide) / double(std::max(image.width, image.height));
    gfx::codec::RgbaBuffer out;
    // The lower bound matters for thin strips: 10000 by 1 within 4096 would round to a height of
    // 0.
    out.width = std::clamp(int(std::lround(image.width * scale)), 1, maxSide);
    out.height = std::clamp(int(std::lround(image.height * scale)), 1, maxSide);
    out.pixels.resize(size_t(out.width) * size_t(out.height) * 4);
    // Averages the premultiplied colours of the source pixels each target pixel covers.
    for (int y = 0; y < out.height; ++y) {
        // Each target row starts where the one before ended, so no source row is skipped or
        // counted twice: 5 rows into 2 gives rows 0 to 1 and 2 to 4.
        const int y0 = int(int64_t(y) * image.height / out.height);
        const int y1 = std::max(y0 + 1, int(int64_t(y + 1) * image.height / out.height));
        for (int x = 0; x < out.width; ++x) {
            const int x0 = int(int64_t(x) * image.width / out.width);
            const int x1 = std::max(x0 + 1, int(int64_t(x + 1) * image.width / out.width));
            uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const uint8_t* p = &image.pixels[(size_t(sy) * size_t(image.width) + size_t(sx)) * 4];
                    // Weighting by alpha keeps the colour of transparent pixels out of the
                    // average. Opaque red beside transparent black stays red 255 with alpha 128,
                    // where a plain average would darken it to about 128.
                    r += uint64_t(p[0]) * p[3];
                    g += uint64_t(p[1]) * p[3];
                    b += uint64_t(p[2]) * p[3];
                    a += p[3];
                    ++n;
                }
            uint8_t* o = &out.pixels[(size_t(y) * size_t(out.width) + size_t(x)) * 4];
            // Half the divisor is added to round to nearest; a fully transparent area has no
            // colour to divide by and becomes 0.
            o[0] = a ? uint8_t((r + a / 2) / a) : 0;
            o[1] = a ? uint8_t((g + a / 2) / a) : 0;
            o[2] = a ? uint8_t((b + a / 2) / a) : 0;
            o[3] = uint8_t((a + n / 2) / n);
        }
    }
    return out;
}

std::optional<gfx::codec::RgbaBuffer> decodePictureForImport(std::span<const uint8_t> bytes, int maxSide,
                                                             std::string* error, const ImportProgressReport& progress) {
    auto step = [&](double f) {
        if (progress) progress(f);
    };
    auto decoded = gfx::codec::decode(bytes, error, 1);  // only the first frame is imported
    if (!decoded || decoded->frames.empty() || decoded->frames.front().image.empty()) {
        // A message the decoder has already set is kept.
        if (error && error->empty()) *error = "not an image";
        return std::nullopt;
    }
    // Decoding is most of the work; turning and fitting are a pass over the pixels each.
    // (The steps copy the pixels only when they change them.)
    step(0.7);
    gfx::codec::RgbaBuffer picture = std::move(decoded->frames.front().image);
    const int orientation = decoded->exifOrientation;
    decoded.reset();
    if (orientation >= 2 && orientation <= 8) picture = applyExifOrientation(picture, orientation);
    step(0.85);
    if (maxSide > 0 && (picture.width > maxSide || picture.height > maxSide)) picture = fitWithin(picture, maxSide);
    step(1.0);
    return picture;
}

PictureDecoder standardPictureDecoder() {
    return [](std::span<const uint8_t> bytes, int maxSide, std::string* error, const ImportProgressReport& progress) {
        return decodePictureForImport(bytes, maxSide, error, progress);
    };
}

// The constructor is private, so make_shared cannot reach it. The object has to be owned by a
// shared_ptr, since report and part call shared_from_this.
std::shared_ptr<ImportProgress> ImportProgress::make(std::function<void(double)> show) {
    return std::shared_ptr<ImportProgress>(new ImportProgress(std::move(show)));
}

void ImportProgress::report(double fraction) {
    {
        std::lock_guard lock(mutex_);
        latest_ = std::max(latest_, std::clamp(fraction, 0.0, 1.0));
        // The waiting block reads latest_ when it runs, so it will show this fraction too.
        if (queued_) return;
        queued_ = true;
    }
    core::mainQueue()->async([self = shared_from_this()] {
        double f;
        {
            std::lock_guard lock(self->mutex_);
            // Reading and clearing the flag under one lock means a later report posts a new block
            // and is not lost. show_ runs after the lock is released, so it may call report
            // itself.
            f = self->latest_;
            self->queued_ = false;
        }
        if (self->show_) self->show_(f);
    });
}

void ImportProgress::finish() {
    {
        std::lock_guard lock(mutex_);
        // A block still in the queue then shows 1 again, not an older fraction.
        latest_ = 1.0;
    }
    if (show_) show_(1.0);
}

ImportProgressReport ImportProgress::part(double from, double to) {
    return [self = shared_from_this(), from, to](double f) { self->report(from + (to - from) * std::clamp(f, 0.0, 1.0)); };
}

gfx::ImageRef imageOfStraightPixels(gfx::codec::RgbaBuffer rgba) {
    if (rgba.empty()) return nullptr;
    gfx::codec::premultiply(rgba);
    return gfx::Image::fromRGBA(rgba.pixels.data(), rgba.width, rgba.height, 0, 1);
}

}  // namespace documents
