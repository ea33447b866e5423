/*
 * Makes and alters bitmaps: fills, gradients, dot screens, tiles, colour edits, masks, flips and
 * decoded frames. Most pixel work goes through generateImage, which hands back an image at once
 * and fills its record on a background queue; the record's ready semaphore holds readers back
 * until the pixels are complete. Work functions write premultiplied RGBA bytes, either directly or
 * through a context laid over the record. Resizing, rotating, flipping, view snapshots and
 * highlighting draw at once in an image context instead. A null source image generally gives a
 * null result, while averageColor treats it as white.
 */
#include "uikit/ImageUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/core/Files.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/codec/Codec.h"
#include "platform/ui/View.h"
#include "uikit/ColorUtilities.h"

namespace uikit {

namespace {

// Serves a record's pixels to the image once they are ready.
class RecordProvider : public gfx::PixelProvider {
public:
    // Shares ownership of the record, which must not be null because every other method
    // dereferences it; imageWithCGImageDataProviderInfo_scale_orientation checks this first.
    explicit RecordProvider(ImagePixelBufferRef r) : record_(std::move(r)) {}
    ~RecordProvider() override {
        // The record may only go once its pixels are complete.
        record_->ready.wait();
        // Passes the signal on. The record is signalled once when its pixels are done, so each
        // waiter has to put the signal back or the next one would block for good.
        record_->ready.signal();
    }
    // The dimensions are read without waiting: they are set when the record is made, before the
    // background work starts, so an image knows its size while its pixels are still being written.
    int width() const override { return int(record_->width); }
    int height() const override { return int(record_->height); }
    void fill(gfx::PixelBuffer& into) override {
        // Blocks the reading thread until the work is done. A work function must therefore never
        // read the image it is filling, since its own signal comes only after it returns.
        record_->ready.wait();
        // The two strides may differ, so rows are copied one by one and cut to the shorter stride;
        // a single block copy would shear the picture.
        size_t row = std::min<size_t>(into.bytesPerRow, size_t(record_->bytesPerRow));
        for (uint64_t y = 0; y < record_->height; ++y)
            std::memcpy(into.row(int(y)), record_->bytes.data() + y * record_->bytesPerRow, row);
        record_->ready.signal();
    }

private:
    ImagePixelBufferRef record_;
};

uint64_t pixels(double points) { return uint64_t(std::max(0L, std::lround(points * gfx::screenScale()))); }

// A bitmap context over a record's bytes (the platform's base space: origin bottom left).
std::unique_ptr<gfx::BitmapContext> contextOver(ImagePixelBuffer& r) {
    // The context draws straight into the record's bytes and does not own them, so it must not
    // outlive the record or be used after the byte vector is resized.
    return std::make_unique<gfx::BitmapContext>(r.bytes.data(), int(r.width), int(r.height), size_t(r.bytesPerRow));
}

// The image's stored pixels drawn at their own size into an RGBA bitmap.
gfx::PixelBuffer rgbaPixels(const gfx::ImageRef& image) {
    const gfx::PixelBuffer& p = image->pixels();
    // Tightly packed premultiplied RGBA is returned as it is; any other format or a padded stride
    // is redrawn, so callers can count on four bytes per pixel in RGBA order.
    if (p.format == gfx::PixelBuffer::Format::RGBA8Premultiplied && p.bytesPerRow == size_t(p.width) * 4) return p;
    gfx::BitmapContext ctx(p.width, p.height);
    ctx.drawImage(gfx::Rect(0, 0, p.width, p.height), image);
    return ctx.pixels();
}

void copyInto(ImagePixelBuffer& r, const gfx::PixelBuffer& p) {
    // Copies only the rows and bytes both buffers have, so a difference in size leaves the rest of
    // the record as it was.
    for (int y = 0; y < p.height && uint64_t(y) < r.height; ++y)
        std::memcpy(r.bytes.data() + uint64_t(y) * r.bytesPerRow, p.row(y),
                    std::min<size_t>(size_t(r.bytesPerRow), size_t(p.width) * 4));
}

// Rounds to the nearest integer and clamps, as a plain cast of a value such as 255.6 or -0.2 after
// rounding errors could leave the byte range.
uint8_t roundByte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

// Gives a zeroed, that is fully transparent, record with rows of exactly width * 4 bytes. It is
// not yet signalled: whoever fills it must signal ready once, or reading or destroying an image
// built on it will block.
ImagePixelBufferRef makeImagePixelBuffer(uint64_t width, uint64_t height) {
    auto r = std::make_shared<ImagePixelBuffer>();
    r->width = width;
    r->height = height;
    r->bytesPerRow = width * 4;
    r->size = r->bytesPerRow * height;
    r->bytes.assign(size_t(r->size), 0);
    return r;
}

gfx::ImageRef imageWithCGImageDataProviderInfo_scale_orientation(const ImagePixelBufferRef& info, double scale,
                                                                 gfx::Orientation orientation) {
    if (!info) return nullptr;
    return gfx::Image::withProvider(std::make_shared<RecordProvider>(info), scale, orientation);
}

// Returns before the pixels exist. The work runs once on a global queue, so it must capture what
// it needs by value and keep its sources alive; it is skipped for an empty size, and a null work
// leaves the image transparent.
gfx::ImageRef generateImage(uint64_t width, uint64_t height, double scale, gfx::Orientation orientation,
                            std::function<void(ImagePixelBuffer&)> work) {
    ImagePixelBufferRef record = makeImagePixelBuffer(width, height);
    gfx::ImageRef img = imageWithCGImageDataProviderInfo_scale_orientation(record, scale, orientation);
    core::globalQueue(2)->async([record, work = std::move(work)] {
        if (work && record->width > 0 && record->height > 0) work(*record);
        // Signalled even when the work was skipped, since the provider's destructor waits on it
        // too.
        record->ready.signal();
    });
    return img;
}

// A fill of one point by one point, meant to be stretched by its user; no colour gives black.
gfx::ImageRef imageWithColor(const std::optional<gfx::Color>& color) {
    gfx::ImageContext ic(gfx::Size(1, 1), false, 0);
    ic.context().setFillColor(color.value_or(gfx::Color::black()));
    ic.context().fillRect(gfx::Rect(0, 0, 1, 1));
    return ic.image();
}

gfx::ImageRef imageWithLinearGradientOfSize_color0_color1(gfx::Size size, const gfx::Color& c0, const gfx::Color& c1) {
    uint64_t w = pixels(size.width), h = pixels(size.height);
    return generateImage(w, h, gfx::screenScale(), gfx::Orientation::Up, [c0, c1](ImagePixelBuffer& r) {
        auto ctx = contextOver(r);
        gfx::Gradient g{{c0, c1}, {0, 1}};
        // Runs along x only, from color0 at the left edge to color1 at the right, so every row is
        // the same.
        ctx->drawLinearGradient(g, {0, 0}, {double(r.width), 0},
                                gfx::GradientDrawsBeforeStart | gfx::GradientDrawsAfterEnd);
    });
}

gfx::ImageRef imageWithRadialGradientOfSize_color0_color1(gfx::Size size, const gfx::Color& c0, const gfx::Color& c1) {
    uint64_t w = pixels(size.width), h = pixels(size.height);
    return generateImage(w, h, gfx::screenScale(), gfx::Orientation::Up, [c0, c1](ImagePixelBuffer& r) {
        auto ctx = contextOver(r);
        gfx::Point c(r.width / 2.0, r.height / 2.0);
        // Half the shorter side, so the circle touches the nearer edges. In a 200 by 100 bitmap
        // the radius is 50, and the area beyond it is filled by the after-end flag with the last
        // colour.
        double radius = std::min(r.width, r.height) / 2.0;
        // The colours are listed in reverse: color1 is at the centre and color0 at the rim and
        // outside it.
        gfx::Gradient g{{c1, c0}, {0, 1}};
        ctx->drawRadialGradient(g, c, 0, c, radius, gfx::GradientDrawsBeforeStart | gfx::GradientDrawsAfterEnd);
    });
}

gfx::ImageRef imageWithDotsOfSize_color0_color1(gfx::Size size, const gfx::Color& c0, const gfx::Color& c1) {
    uint64_t w = pixels(size.width), h = pixels(size.height);
    return generateImage(w, h, gfx::screenScale(), gfx::Orientation::Up, [c0, c1](ImagePixelBuffer& r) {
        // A dot screen over a black-to-white ramp along x: centred at (width / 2, 0), angle 0,
        // dot width width / 10, sharpness 0.95. White selects color0, black color1.
        const double W = double(r.width), cell = std::max(1.0, W / 10), sharp = 0.95;
        // With sharpness 0.95 the gain is 20, so the change from one colour to the other takes
        // place while ramp and dot differ by less than 0.025.
        const double gain = 1 / (1 - sharp);
        gfx::RGBA a = c0.rgbaComponents().value_or(gfx::RGBA{}), b = c1.rgbaComponents().value_or(gfx::RGBA{});
        for (uint64_t y = 0; y < r.height; ++y)
            for (uint64_t x = 0; x < r.width; ++x) {
                double px = x + 0.5, py = y + 0.5;
                double ramp = px / W;
                // The two cosines sum to between -2 and 2, so dot lies between 0 and 1, the same
                // range as the ramp it is compared with. It peaks at the cell centres, which makes
                // them the last to turn to color0 as the ramp rises.
                double dot = (std::cos(2 * M_PI * (px - W / 2) / cell) + std::cos(2 * M_PI * py / cell)) / 4 + 0.5;
                // For ramp 0.50 and dot 0.51 this is -0.01 * 20 + 0.5 = 0.3, a soft edge pixel
                // with 30 percent of color0; a difference of 0.025 or more either way gives a pure
                // colour.
                double v = std::clamp((ramp - dot) * gain + 0.5, 0.0, 1.0);
                double alpha = b.a + (a.a - b.a) * v;
                uint8_t* p = r.bytes.data() + y * r.bytesPerRow + x * 4;
                // Mixes the premultiplied channels, not the plain ones, so a transparent colour
                // adds no tint of its own to the edge pixels.
                p[0] = roundByte((b.r * b.a + (a.r * a.a - b.r * b.a) * v) * 255);
                p[1] = roundByte((b.g * b.a + (a.g * a.a - b.g * b.a) * v) * 255);
                p[2] = roundByte((b.b * b.a + (a.b * a.a - b.b * b.a) * v) * 255);
                p[3] = roundByte(alpha * 255);
            }
    });
}

gfx::ImageRef imageWithView(const std::shared_ptr<ui::View>& view) {
    if (!view) return nullptr;
    gfx::Size s = view->bounds().size;
    gfx::ImageContext ic(s, view->isOpaque(), 0);
    // Draws the view with its pending changes applied; if the view reports that it could not be
    // drawn, the result is null rather than a blank image.
    if (!view->drawViewHierarchyInRect_afterScreenUpdates(gfx::Rect(gfx::Point(), s), true)) return nullptr;
    return ic.image();
}

// Copies the caller's pixels, so the buffer may be released on return. It must hold width * height
// * 4 bytes in tightly packed premultiplied RGBA, with fractions of the size cut off; null bytes
// give a transparent image.
gfx::ImageRef imageWithPixels_size(const uint8_t* bytes, gfx::Size pixelSize) {
    uint64_t w = uint64_t(std::max(0.0, pixelSize.width)), h = uint64_t(std::max(0.0, pixelSize.height));
    ImagePixelBufferRef r = makeImagePixelBuffer(w, h);
    if (bytes && r->size) std::memcpy(r->bytes.data(), bytes, size_t(r->size));
    // There is no background work here, so the record is signalled by hand before the image can
    // read it.
    r->ready.signal();
    return imageWithCGImageDataProviderInfo_scale_orientation(r, gfx::screenScale(), gfx::Orientation::Up);
}

std::optional<std::vector<gfx::ImageRef>> imagesWithData_scale(const std::optional<std::vector<uint8_t>>& data,
                                                               double scale) {
    // Missing data gives nullopt, whereas data from which no frames are decoded gives an empty
    // list; callers can tell the two apart.
    if (!data) return std::nullopt;
    std::vector<gfx::ImageRef> out;
    for (auto& f : gfx::Image::framesFromData(*data, scale)) out.push_back(f.image);
    return out;
}

std::optional<std::vector<gfx::ImageRef>> imagesWithData(const std::optional<std::vector<uint8_t>>& data) {
    return imagesWithData_scale(data, 1);
}

namespace {
std::optional<std::vector<uint8_t>> readFile(const std::string& path) { return core::readFile(path); }
}  // namespace

std::optional<std::vector<gfx::ImageRef>> imagesWithContentsOfFile(const std::string& path) {
    return imagesWithData(readFile(path));
}

// Gives nullopt when the name has no asset, the file gives no data or the content is not a known
// image format, so an asset of another type never reaches the decoder.
std::optional<std::vector<gfx::ImageRef>> imagesNamed_scale(const std::string& name, double scale) {
    auto path = gfx::Image::assetPath(name);
    if (!path) return std::nullopt;
    auto data = readFile(*path);
    // The asset's type must be an image type (judged by its content).
    if (!data || gfx::codec::sniff(*data) == gfx::codec::Format::Unknown) return std::nullopt;
    return imagesWithData_scale(data, scale);
}

std::optional<std::vector<gfx::ImageRef>> imagesNamed(const std::string& name) { return imagesNamed_scale(name, 1); }

gfx::ImageRef imageNamed(const std::string& name) { return gfx::Image::named(name); }

namespace {
// Sizes in source pixels: W and H are the scratch area that the image is tiled over, xoff and yoff
// the place of one tile in it, m the total margin given up to blending, and s the clamped scale.
struct TileGeometry {
    long W = 0, H = 0, xoff = 0, yoff = 0, m = 0;
    double s = 1;
};

TileGeometry tileGeometry(double w, double h, float scale, float hs, float vs, float blur) {
    TileGeometry t;
    t.s = std::clamp(double(scale), 0.5, 2.0);
    // A smaller scale means a larger area and so more repeats: an image 100 wide at scale 0.5
    // gives W = 200, at scale 2 it gives 50.
    t.W = std::lround(w / t.s);
    t.H = std::lround(h / t.s);
    // The shift spreads the difference between area and image. With w = 100 and W = 200, a shift
    // of 1 gives 0, 0 gives 50 and -1 gives 100. At scale 1 there is no difference, so shifts have
    // no effect.
    t.xoff = std::lround((std::clamp(-double(hs), -1.0, 1.0) + 1) * double(t.W - long(w)) / 2);
    t.yoff = std::lround((std::clamp(-double(vs), -1.0, 1.0) + 1) * double(t.H - long(h)) / 2);
    // At most about a quarter of the shorter side, made even so that it splits into two equal
    // halves. Full blur with a shorter side of 100 gives 25, raised to 26.
    t.m = std::lround(std::clamp(double(blur), 0.0, 1.0) * double(std::min(t.W, t.H)) * 0.25);
    t.m += t.m % 2;
    return t;
}

// k * S + (1 - k * S.alpha / 255) * D per channel, floored, within 0 and 255.
void blendOnto(uint8_t* d, const uint8_t* s, double k) {
    // Both pixels are premultiplied, so a source with zero alpha adds nothing and the target stays
    // as it is. With k = 0.25, an opaque source channel of 200 over 100 gives 50 + 75 = 125.
    if (s[3] == 0) return;
    for (int c = 0; c < 4; ++c) {
        double v = k * s[c] + (1 - k * s[3] / 255.0) * d[c];
        d[c] = uint8_t(std::floor(std::min(std::max(v, 0.0), 255.5)));
    }
}
}  // namespace

// Must use the same geometry as the pattern function so that the announced size matches the image
// made. Shifts are passed as 0 because they move the tiles without changing W, H or m. For 100 by
// 100 at scale 0.5 and full blur, 200 - 50 gives 150 each way.
gfx::Size patternSizeForImageOfSize_scale_blur(gfx::Size size, float scale, float blur) {
    TileGeometry t = tileGeometry(size.width, size.height, scale, 0, 0, blur);
    return gfx::Size(double(t.W - t.m), double(t.H - t.m));
}

gfx::Size patternSizeWithScale_blur(const gfx::ImageRef& image, float scale, float blur) {
    if (!image) return {};
    return patternSizeForImageOfSize_scale_blur(gfx::Size(image->pixelWidth(), image->pixelHeight()), scale, blur);
}

gfx::ImageRef patternImageWithScale_horizontalShift_verticalShift_blur(const gfx::ImageRef& image, float scale,
                                                                        float hs, float vs, float blur) {
    if (!image) return nullptr;
    const long w = image->pixelWidth(), h = image->pixelHeight();
    TileGeometry t = tileGeometry(double(w), double(h), scale, hs, vs, blur);
    // Nothing would change, so the source itself is returned without a copy.
    if (std::fabs(t.s - 1) < 0.00001 && t.xoff == 0 && t.yoff == 0 && t.m == 0) return image;
    // The margin can use up a tiny area: with W = 2 and full blur, m is rounded to 1 and then made
    // 2, leaving no pixels.
    if (w <= 0 || h <= 0 || t.W - t.m <= 0 || t.H - t.m <= 0) return nullptr;
    return generateImage(uint64_t(t.W - t.m), uint64_t(t.H - t.m), image->scale(), image->orientation(),
                         [image, t, w, h](ImagePixelBuffer& r) {
        gfx::PixelBuffer src = rgbaPixels(image);
        // Moved back by whole tiles until at or before the edge, so the tiling covers the area
        // from its first pixel: an offset of 50 with a width of 100 becomes -50, and column 0
        // shows source column 50.
        long x0 = t.xoff, y0 = t.yoff;
        while (x0 >= 1) x0 -= w;
        while (y0 >= 1) y0 -= h;
        // The scratch: the image tiled from (x0, y0).
        const long W = t.W, H = t.H;
        std::vector<uint8_t> scratch(size_t(W * H * 4));
        for (long y = 0; y < H; ++y)
            for (long x = 0; x < W; ++x) {
                // The second modulo keeps the index within 0 and w - 1 even for a negative
                // difference, as % in C++ keeps the sign of its left side.
                long sx = ((x - x0) % w + w) % w, sy = ((y - y0) % h + h) % h;
                std::memcpy(&scratch[size_t((y * W + x) * 4)], src.pixel(int(sx), int(sy)), 4);
            }
        auto S = [&](long x, long y) { return &scratch[size_t((y * W + x) * 4)]; };
        auto O = [&](long x, long y) { return r.bytes.data() + uint64_t(y) * r.bytesPerRow + uint64_t(x) * 4; };
        const long m = t.m, h2 = m / 2, OW = W - m, OH = H - m;
        // The output starts as the middle of the scratch, without the margin of h2 pixels on each
        // side; those margins are the sources for the blending below.
        for (long y = 0; y < OH; ++y)
            for (long x = 0; x < OW; ++x) std::memcpy(O(x, y), S(x + h2, y + h2), 4);
        // The top rows take the scratch's bottom margin with a weight falling from 1, the bottom
        // rows its top margin with a weight rising from 0. For h2 = 25 and i = 5, u is 0.2 and the
        // weights are 0.64 and 0.04. Without blur h2 is 0 and the loop, with its division, never
        // runs.
        for (long i = 0; i < h2; ++i) {
            double u = double(i) / double(h2);
            for (long x = 0; x < OW; ++x) {
                blendOnto(O(x, i), S(x + h2, H - h2 + i), (1 - u) * (1 - u));
                blendOnto(O(x, OH - h2 + i), S(x + h2, i), u * u);
            }
        }
        // The same for the left and right columns. It works on the rows already blended above, so
        // the corners are mixed in both directions, and the order of the two passes affects them.
        for (long j = 0; j < h2; ++j) {
            double u = double(j) / double(h2);
            for (long y = 0; y < OH; ++y) {
                blendOnto(O(j, y), S(W - h2 + j, y + h2), (1 - u) * (1 - u));
                blendOnto(O(OW - h2 + j, y), S(j, y + h2), u * u);
            }
        }
    });
}

gfx::ImageRef imageResizedTo(const gfx::ImageRef& image, gfx::Size size) {
    if (!image) return nullptr;
    // Whole points at the source's scale. The image is stretched to fill the size, so keeping the
    // proportions is up to the caller.
    gfx::Size s(std::round(size.width), std::round(size.height));
    gfx::ImageContext ic(s, false, image->scale());
    image->drawInRect(ic.context(), gfx::Rect(gfx::Point(), s));
    return ic.image();
}

gfx::ImageRef imageRotatedBy(const gfx::ImageRef& image, double a) {
    if (!image) return nullptr;
    // Angles are in radians; a turn of less than 0.01 is not worth redrawing and gives back the
    // source.
    if (std::fabs(a) < 0.01) return image;
    gfx::Size in = image->size();
    // The terms can be negative, hence the absolute value: a quarter turn of 100 by 50 gives -50
    // and 100, so the canvas is 50 by 100.
    gfx::Size out(std::fabs(std::round(in.width * std::cos(a) - in.height * std::sin(a))),
                  std::fabs(std::round(in.width * std::sin(a) + in.height * std::cos(a))));
    gfx::ImageContext ic(out, false, image->scale());
    gfx::Context& c = ic.context();
    // The origin goes to the middle of the canvas before the turn, and the image is drawn around
    // that origin; in the other order it would swing about a corner and out of view.
    c.translateCTM(out.width / 2, out.height / 2);
    c.rotateCTM(a);
    image->drawInRect(c, gfx::Rect(-in.width / 2, -in.height / 2, in.width, in.height));
    return ic.image();
}

namespace {
gfx::ImageRef flipped(const gfx::ImageRef& image, bool horizontal) {
    if (!image) return nullptr;
    gfx::Size s(std::round(image->size().width), std::round(image->size().height));
    gfx::ImageContext ic(s, false, image->scale());
    gfx::Context& c = ic.context();
    if (horizontal) {
        // Mirroring alone would put the image at negative x, outside the canvas. Together the two
        // steps map x to width - x, so 10 in a width of 100 lands on 90.
        c.translateCTM(s.width, 0);
        c.scaleCTM(-1, 1);
    } else {
        c.translateCTM(0, s.height);
        c.scaleCTM(1, -1);
    }
    image->drawInRect(c, gfx::Rect(gfx::Point(), s));
    return ic.image();
}
}  // namespace

gfx::ImageRef imageByFlippingHorizontally(const gfx::ImageRef& image) { return flipped(image, true); }
gfx::ImageRef imageByFlippingVertically(const gfx::ImageRef& image) { return flipped(image, false); }

// The appearance is ignored and the same image is returned.
gfx::ImageRef imageWithTraitCollection(const gfx::ImageRef& image, gfx::Appearance) { return image; }

// Replaces exact matches only, with no tolerance, and keeps each pixel's alpha; the alpha of the
// two colours given plays no part. Equal colours give a plain copy.
gfx::ImageRef imageByReplacingColor_withColor(const gfx::ImageRef& image, const gfx::Color& from, const gfx::Color& to) {
    if (!image) return nullptr;
    // Compared as packed 24-bit values, red in bits 16-23 (the colour's `value` order).
    const uint32_t old = uint32_t(value(from) & 0xffffff), repl = uint32_t(value(to) & 0xffffff);
    const bool differ = old != repl;
    return generateImage(uint64_t(image->pixelWidth()), uint64_t(image->pixelHeight()), image->scale(),
                         image->orientation(), [image, old, repl, differ](ImagePixelBuffer& r) {
        copyInto(r, rgbaPixels(image));
        if (!differ) return;
        for (uint64_t i = 0; i + 3 < r.size; i += 4) {
            uint8_t* p = &r.bytes[size_t(i)];
            unsigned a = p[3];
            if (a == 0) continue;
            unsigned c[3] = {p[0], p[1], p[2]};
            // Stored channels are premultiplied and must be divided by alpha before comparing: 64
            // at alpha 128 stands for 128. The rounding grows coarse at low alpha, so faint pixels
            // may match or miss by a step.
            if (a < 255)
                for (auto& v : c) v = std::min(255u, unsigned(std::lround(v * 255.0 / a)));
            uint32_t packed = c[0] << 16 | c[1] << 8 | c[2];
            if (packed != old) continue;
            unsigned nc[3] = {(repl >> 16) & 0xff, (repl >> 8) & 0xff, repl & 0xff};
            // Multiplied by the pixel's own alpha again, so that soft edges stay soft: 200 at
            // alpha 128 is stored as 100.
            for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::lround(nc[k] * a / 255.0));
        }
    });
}

gfx::ImageRef imageByInvertingColors(const gfx::ImageRef& image) {
    if (!image) return nullptr;
    return generateImage(uint64_t(image->pixelWidth()), uint64_t(image->pixelHeight()), image->scale(),
                         image->orientation(), [image](ImagePixelBuffer& r) {
        copyInto(r, rgbaPixels(image));
        for (uint64_t i = 0; i + 3 < r.size; i += 4) {
            uint8_t* p = &r.bytes[size_t(i)];
            unsigned a = p[3];
            // A fully transparent pixel has no colour to invert, and its zero alpha would be a
            // divisor below.
            if (a == 0) continue;
            for (int k = 0; k < 3; ++k) {
                if (a == 255) {
                    p[k] = uint8_t(255 - p[k]);
                } else {
                    // Inverting the stored value directly could exceed alpha and break
                    // premultiplication. For 100 at alpha 128 the plain value is 199, its inverse
                    // 56, stored as 28.
                    long u = std::min(255L, std::lround(p[k] * 255.0 / a));
                    p[k] = uint8_t(std::lround((255 - u) * a / 255.0));
                }
            }
        }
    });
}

gfx::ImageRef imageWithMaskedColor_backgroundColor_inverted(const gfx::ImageRef& image, const gfx::Color& color,
                                                            const gfx::Color& background, bool inverted) {
    if (!image) return nullptr;
    return generateImage(uint64_t(image->pixelWidth()), uint64_t(image->pixelHeight()), image->scale(),
                         image->orientation(), [image, color, background, inverted](ImagePixelBuffer& r) {
        const gfx::Rect all(0, 0, double(r.width), double(r.height));
        // The image is reduced to gray, and its gray levels serve as the mask through which the
        // second colour is painted. The mask has the bitmap's own size, so it lines up pixel for
        // pixel.
        gfx::BitmapContext maskCtx(int(r.width), int(r.height), gfx::PixelBuffer::Format::Gray8);
        maskCtx.drawImage(all, image);
        gfx::ImageRef mask = maskCtx.makeImage();
        auto ctx = contextOver(r);
        ctx->setFillColor(inverted ? color : background);
        ctx->fillRect(all);
        ctx->clipToMask(all, mask);
        if (inverted) {
            // The first colour has to be erased through the mask before the background goes in;
            // with a clear or translucent background, filling alone would leave it showing.
            ctx->clearRect(all);
            ctx->setFillColor(background);
        } else {
            ctx->setFillColor(color);
        }
        ctx->fillRect(all);
    });
}

gfx::ImageRef imageWithMaskedColor_inverted(const gfx::ImageRef& image, const gfx::Color& color, bool inverted) {
    return imageWithMaskedColor_backgroundColor_inverted(image, color, gfx::Color::clear(), inverted);
}

gfx::ImageRef imageWithMaskedColor(const gfx::ImageRef& image, const gfx::Color& color) {
    return imageWithMaskedColor_inverted(image, color, false);
}

gfx::ImageRef patternImageColored(const gfx::ImageRef& image, bool colored) {
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return nullptr;
    const double w = image->pixelWidth(), h = image->pixelHeight();
    // Shrinks so that neither side exceeds 512 pixels and never enlarges: 2048 by 1024 gives k =
    // 0.25 and 512 by 256. The lower bound of 1 below keeps very thin images from rounding to
    // nothing, as with 5000 by 1.
    const double k = std::min({1.0, 512 / w, 512 / h});
    const uint64_t ow = uint64_t(std::max(1L, std::lround(w * k))), oh = uint64_t(std::max(1L, std::lround(h * k)));
    return generateImage(ow, oh, image->scale(), image->orientation(), [image, colored](ImagePixelBuffer& r) {
        const gfx::Rect all(0, 0, double(r.width), double(r.height));
        auto ctx = contextOver(r);
        if (colored) {
            ctx->drawImage(all, image);
            return;
        }
        gfx::BitmapContext maskCtx(int(r.width), int(r.height), gfx::PixelBuffer::Format::Gray8);
        // A white ground first, so that transparent parts of the image count as white in the mask.
        maskCtx.setFillColor(gfx::Color::white());
        maskCtx.fillRect(all);
        maskCtx.drawImage(all, image);
        ctx->setFillColor(colorWithHexString(std::string("#000000")).value_or(gfx::Color::black()));
        ctx->fillRect(all);
        ctx->clipToMask(all, maskCtx.makeImage());
        // Takes black away through the mask, so the image's gray levels end up as the alpha of a
        // purely black picture.
        ctx->clearRect(all);
    });
}

gfx::ImageRef patternImage(const gfx::ImageRef& image) { return patternImageColored(image, false); }
gfx::ImageRef coloredPatternImage(const gfx::ImageRef& image) { return patternImageColored(image, true); }

gfx::Color averageColor(const gfx::ImageRef& image) {
    // Starts as opaque white: this is the answer for a null image, and the ground that a
    // translucent image is blended onto.
    uint8_t px[4] = {255, 255, 255, 255};
    if (image) {
        gfx::BitmapContext ctx(px, 1, 1, 4);
        // Squeezing the whole image into one pixel leaves the averaging to the context's scaling,
        // so the result is only as exact as its sampling.
        ctx.drawImage(gfx::Rect(0, 0, 1, 1), image);
    }
    return colorFromPremultipliedPixel(px);
}

// This and the next two call the overloads that take a colour, so they judge a null image as
// white.
bool isDark(const gfx::ImageRef& image) { return isDark(averageColor(image)); }
bool isLight(const gfx::ImageRef& image) { return isLight(averageColor(image)); }
gfx::Color suggestedContrastColor(const gfx::ImageRef& image) { return suggestedContrastColor(averageColor(image)); }

gfx::ImageRef highlightedDrawable(const gfx::ImageRef& img) {
    if (!img) return nullptr;
    gfx::Size s = img->size();
    gfx::ImageContext ic(s, false, img->scale());
    gfx::Context& c = ic.context();
    img->drawInRect(c, gfx::Rect(gfx::Point(), s));
    // Screen lightens and multiply darkens, so a dark image gets brighter and a light one dimmer,
    // and the highlight is visible on both.
    c.setBlendMode(isDark(img) ? gfx::BlendMode::Screen : gfx::BlendMode::Multiply);
    c.setFillColor(gfx::Color::gray());
    c.fillRect(gfx::Rect(gfx::Point(), s));
    return ic.image();
}

gfx::ImageRef image(const gfx::ImageRef& img) { return img; }

}  // namespace uikit
