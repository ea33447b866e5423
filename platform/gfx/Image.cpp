/*
 * Builds images from raw pixels, encoded data, asset files or lazy providers, and draws or encodes
 * them. Pixels are held premultiplied, as stored, with the orientation kept beside them as a tag;
 * uprightPixels() applies it when an upright copy is needed. Provider-backed images know their
 * size at once but get their pixels on the first call to pixels(). The pixels and the cache are
 * each set up once behind their own flag, so threads can share an image.
 */
#include "platform/gfx/Image.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/core/Bundle.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/gfx/CairoBridge.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/codec/Codec.h"

namespace gfx {

// These four orientations include a quarter turn, so width and height trade places.
bool swapsWidthAndHeight(Orientation o) {
    return o == Orientation::Left || o == Orientation::Right || o == Orientation::LeftMirrored ||
           o == Orientation::RightMirrored;
}

// Maps the EXIF orientation codes; 1 and values outside the range mean upright.
Orientation orientationFromExif(int exif) {
    switch (exif) {
        case 2: return Orientation::UpMirrored;
        case 3: return Orientation::Down;
        case 4: return Orientation::DownMirrored;
        case 5: return Orientation::LeftMirrored;
        case 6: return Orientation::Right;
        case 7: return Orientation::RightMirrored;
        case 8: return Orientation::Left;
        default: return Orientation::Up;
    }
}

PixelBuffer PixelBuffer::make(int width, int height, Format format) {
    PixelBuffer b;
    b.width = std::max(0, width);
    b.height = std::max(0, height);
    b.format = format;
    // Widened to size_t before multiplying, since the byte count of a large image can exceed int:
    // 40000 by 40000 at four bytes is 6.4 billion. Negative sizes were clamped to zero above, so
    // the conversion cannot wrap.
    b.bytesPerRow = size_t(b.width) * (format == Format::Gray8 ? 1 : 4);
    b.bytes.assign(b.bytesPerRow * size_t(b.height), 0);
    return b;
}

// The cache owns one reference to each surface it holds, and gives it up here.
Image::Cache::~Cache() {
    if (surface) cairo_surface_destroy(surface);
    if (alphaMask) cairo_surface_destroy(alphaMask);
}

namespace {
// A buffer whose rows or bytes do not cover its size would be read past its end later.
bool consistent(const PixelBuffer& p) {
    if (p.width < 0 || p.height < 0) return false;
    // Must come before the arithmetic below, where a height of 0 would turn p.height - 1 into a
    // huge size_t.
    if (p.empty()) return true;
    size_t row = size_t(p.width) * size_t(p.bytesPerPixel());
    // The last row needs only its pixels, not its padding: 10 pixels of 4 bytes in 64-byte rows
    // over 3 rows need 2 * 64 + 40 = 168 bytes.
    return p.bytesPerRow >= row && p.bytes.size() >= p.bytesPerRow * size_t(p.height - 1) + row;
}
}  // namespace

// A scale that is zero, negative or NaN becomes 1, so size() can divide by it.
Image::Image(PixelBuffer pixels, double scale, Orientation orientation)
    : pixels_(std::move(pixels)), scale_(scale > 0 ? scale : 1), orientation_(orientation) {
    if (!consistent(pixels_)) {
        core::logTagged("GFX", "image %dx%d with %zu bytes (%zu a row) replaced by a blank one", pixels_.width,
                        pixels_.height, pixels_.bytes.size(), pixels_.bytesPerRow);
        pixels_ = PixelBuffer::make(pixels_.width, pixels_.height, pixels_.format);
    }
    // Read after the check, because make() may have clamped a negative size to zero.
    width_ = pixels_.width;
    height_ = pixels_.height;
}

// Asks the provider for its size only; the pixels wait for pixels(), which holds the provider to
// the size recorded here.
Image::Image(std::shared_ptr<PixelProvider> provider, double scale, Orientation orientation)
    : provider_(std::move(provider)), scale_(scale > 0 ? scale : 1), orientation_(orientation) {
    if (provider_) {
        width_ = std::max(0, provider_->width());
        height_ = std::max(0, provider_->height());
    }
}

ImageRef Image::make(PixelBuffer pixels, double scale, Orientation orientation) {
    return std::make_shared<const Image>(std::move(pixels), scale, orientation);
}

ImageRef Image::withProvider(std::shared_ptr<PixelProvider> provider, double scale, Orientation orientation) {
    if (!provider) return nullptr;
    return std::make_shared<const Image>(std::move(provider), scale, orientation);
}

// Copies the rows, so the caller's memory is not needed afterwards. A bytesPerRow of 0 means
// tightly packed rows, and a larger one has its padding skipped. Alpha is not converted: the bytes
// are later treated as premultiplied.
ImageRef Image::fromRGBA(const uint8_t* bytes, int width, int height, size_t bytesPerRow, double scale,
                         Orientation orientation) {
    if (!bytes || width <= 0 || height <= 0) return nullptr;
    PixelBuffer b = PixelBuffer::make(width, height);
    if (bytesPerRow == 0) bytesPerRow = b.bytesPerRow;
    for (int y = 0; y < height; ++y) std::memcpy(b.row(y), bytes + size_t(y) * bytesPerRow, b.bytesPerRow);
    return make(std::move(b), scale, orientation);
}

namespace {
// Shares another image's pixels under a new scale and orientation.
class SharedPixels : public PixelProvider {
public:
    explicit SharedPixels(ImageRef source) : source_(std::move(source)) {}
    int width() const override { return source_->pixelWidth(); }
    int height() const override { return source_->pixelHeight(); }
    // Asking for the format makes the source fill its pixels, whereas width and height do not.
    PixelBuffer::Format format() const override { return source_->pixels().format; }
    void fill(PixelBuffer& into) override { into = source_->pixels(); }

private:
    // Keeps the source image alive for as long as this provider exists.
    ImageRef source_;
};

// Premultiplies in place and then moves the bytes out, so the codec's buffer is used up and no
// second copy is made.
PixelBuffer fromCodec(codec::RgbaBuffer&& buf) {
    codec::premultiply(buf);
    PixelBuffer b;
    b.width = buf.width;
    b.height = buf.height;
    b.bytesPerRow = buf.bytesPerRow();
    b.bytes = std::move(buf.pixels);
    return b;
}
}  // namespace

// The new orientation replaces the old one and is not combined with it. An image that holds its
// own pixels is copied at once, while a provider-backed one is wrapped so that its pixels are
// still fetched on demand.
ImageRef Image::withScaleAndOrientation(const ImageRef& image, double scale, Orientation orientation) {
    if (!image) return nullptr;
    if (!image->provider_) return make(image->pixels(), scale, orientation);
    return withProvider(std::make_shared<SharedPixels>(image), scale, orientation);
}

ImageRef Image::fromData(std::span<const uint8_t> data, double scale) {
    auto decoded = codec::decode(data, nullptr, 1);  // a still image: the first frame only
    if (!decoded || decoded->frames.empty()) return nullptr;
    // The EXIF orientation stays a tag here: a 4000 by 3000 photo with code 6 keeps its stored
    // pixels and reports a size of 3000 by 4000.
    return make(fromCodec(std::move(decoded->frames[0].image)), scale, orientationFromExif(decoded->exifOrientation));
}

std::vector<Image::Frame> Image::framesFromData(std::span<const uint8_t> data, double scale) {
    std::vector<Frame> out;
    auto decoded = codec::decode(data);
    if (!decoded) return out;
    Orientation o = orientationFromExif(decoded->exifOrientation);
    for (auto& f : decoded->frames) {
        ImageRef img = make(fromCodec(std::move(f.image)), 1, o);
        // The turn is applied to the pixels themselves, since the next line sets the orientation
        // to Up and would otherwise lose it.
        if (o != Orientation::Up) img = make(img->uprightPixels(), 1, Orientation::Up);
        out.push_back({withScaleAndOrientation(img, scale, Orientation::Up), f.delay});
    }
    return out;
}

ImageRef Image::fromFile(const std::string& path, double scale) {
    auto data = core::readFile(path);
    if (!data) return nullptr;
    return fromData(*data, scale);
}

std::optional<std::string> Image::assetPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return std::nullopt;  // asset names never reach outside the asset folder
    // The order decides when several files share a name: png wins over jpg, jpeg and gif.
    for (const char* ext : {"png", "jpg", "jpeg", "gif"})
        if (auto p = core::Bundle::main().pathForResource(name, ext, "images")) return p->string();
    return std::nullopt;
}

ImageRef Image::named(const std::string& given) {
    // A name may carry its extension ("info-panel.shadow.png"); the scaled variants sit
    // before it ("info-panel.shadow@2x.png").
    std::string name = given;
    for (const char* ext : {".png", ".jpg", ".jpeg", ".gif"}) {
        const size_t n = std::strlen(ext);
        // The size test keeps a name that is nothing but an extension from becoming empty.
        if (name.size() > n && name.compare(name.size() - n, n, ext) == 0) {
            name.resize(name.size() - n);
            break;
        }
    }
    int s = int(std::lround(screenScale()));
    // Goes from the screen's scale down to 2, then to the plain file: at scale 3, "icon.png" tries
    // icon@3x, icon@2x and icon. The file's scale goes into the image, so 40 pixels from an @2x
    // file measure 20 points. A variant that fails to decode is passed over.
    for (int scale = std::max(1, s); scale >= 2; --scale)
        if (auto p = assetPath(name + "@" + std::to_string(scale) + "x")) {
            if (auto img = fromFile(*p, scale)) return img;
        }
    if (auto p = assetPath(name)) return fromFile(*p, 1);
    return nullptr;
}

int Image::pixelWidth() const { return width_; }
int Image::pixelHeight() const { return height_; }

// The size in points as displayed, after orientation; pixelWidth() and pixelHeight() describe the
// stored pixels.
Size Image::size() const {
    double w = width_ / scale_, h = height_ / scale_;
    return swapsWidthAndHeight(orientation_) ? Size(h, w) : Size(w, h);
}

const PixelBuffer& Image::pixels() const {
    // Other threads wait here until the first has filled the buffer, after which the pixels no
    // longer change and the returned reference lasts as long as the image. A provider must not
    // call pixels() on this same image from fill(), as it would wait on itself.
    std::call_once(filled_, [this] {
        if (!provider_) return;
        pixels_ = PixelBuffer::make(width_, height_, provider_->format());
        // fill() may replace the whole buffer, as SharedPixels does, so size and layout are
        // checked again afterwards.
        provider_->fill(pixels_);
        // A provider that gave a different size is trusted for nothing: fall back to blank.
        if (pixels_.width != width_ || pixels_.height != height_ || !consistent(pixels_))
            pixels_ = PixelBuffer::make(width_, height_, provider_->format());
    });
    return pixels_;
}

Image::Cache& Image::cache() const {
    std::call_once(cacheOnce_, [this] { cache_ = std::make_shared<Cache>(); });
    return *cache_;
}

PixelBuffer Image::uprightPixels() const {
    const PixelBuffer& src = pixels();
    if (orientation_ == Orientation::Up) return src;
    const int W = src.width, H = src.height;
    const bool swap = swapsWidthAndHeight(orientation_);
    PixelBuffer out = PixelBuffer::make(swap ? H : W, swap ? W : H, src.format);
    const int bpp = src.bytesPerPixel();
    // Walks the output and looks up the source pixel for each place, so every output pixel is
    // written exactly once. With Right and a source 3 wide and 2 high, the output is 2 by 3, and
    // its top left pixel comes from x 0, y 1, the source's bottom left: a clockwise quarter turn.
    for (int v = 0; v < out.height; ++v)
        for (int u = 0; u < out.width; ++u) {
            int x = u, y = v;
            switch (orientation_) {
                case Orientation::Up: break;
                case Orientation::Down: x = W - 1 - u, y = H - 1 - v; break;
                case Orientation::Left: x = W - 1 - v, y = u; break;
                case Orientation::Right: x = v, y = H - 1 - u; break;
                case Orientation::UpMirrored: x = W - 1 - u; break;
                case Orientation::DownMirrored: y = H - 1 - v; break;
                case Orientation::LeftMirrored: x = v, y = u; break;
                case Orientation::RightMirrored: x = W - 1 - v, y = H - 1 - u; break;
            }
            std::memcpy(out.row(v) + size_t(u) * bpp, src.row(y) + size_t(x) * bpp, size_t(bpp));
        }
    return out;
}

namespace {
// Expands to four channels with straight alpha, as the encoders receive it. Grey is repeated over
// the three colours and made opaque. Half-transparent white, stored as 128 in all four bytes,
// becomes colour 255 at alpha 128, or opaque grey 128 when overBlack is set.
codec::RgbaBuffer toCodec(const PixelBuffer& p, bool overBlack) {
    codec::RgbaBuffer b;
    b.width = p.width;
    b.height = p.height;
    b.pixels.resize(b.bytesPerRow() * size_t(b.height));
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* s = p.row(y);
        uint8_t* d = b.pixels.data() + size_t(y) * b.bytesPerRow();
        for (int x = 0; x < p.width; ++x, d += 4) {
            if (p.format == PixelBuffer::Format::Gray8) {
                d[0] = d[1] = d[2] = s[x];
                d[3] = 255;
            } else {
                std::memcpy(d, s + size_t(x) * 4, 4);
                if (overBlack) d[3] = 255;  // premultiplied colour over black is the colour itself
            }
        }
    }
    if (!overBlack) codec::unpremultiply(b);
    return b;
}
}  // namespace

std::vector<uint8_t> Image::pngData() const {
    if (width_ <= 0 || height_ <= 0) return {};
    return codec::encodePNG(toCodec(uprightPixels(), false));
}

std::vector<uint8_t> Image::jpegData(double quality) const {
    if (width_ <= 0 || height_ <= 0) return {};
    // JPEG has no alpha channel, so transparent parts are flattened onto black.
    return codec::encodeJPEG(toCodec(uprightPixels(), true), quality);
}

void Image::drawInRect(Context& ctx, const Rect& rect, BlendMode mode, double alpha) const {
    if (rect.isNull() || rect.isEmpty() || width_ <= 0 || height_ <= 0) return;
    // An ImageRef is needed for the cache; borrow this image without owning it.
    ImageRef self(std::shared_ptr<const Image>{}, this);
    // The borrowed reference does not keep this image alive, so nothing may hold on to it after
    // this call.
    ImageRef upright = bridge::uprightImage(self);
    Rect r = rect.standardized();
    ctx.saveGState();
    ctx.setBlendMode(mode);
    // Multiplies into the current alpha, so nested fades combine; the saved state brings the old
    // value back.
    ctx.setAlpha(ctx.alpha() * alpha);
    // Into a local y-up space whose top edge is the rect's minimum y.
    ctx.translateCTM(r.minX(), r.maxY());
    // For a rect at (10, 20) of 30 by 40, local (0, 0) lands on (10, 60) and local (0, 40) on (10,
    // 20). The translation must come before the flip, or its y offset would be flipped as well.
    ctx.scaleCTM(1, -1);
    ctx.drawImage(Rect(0, 0, r.width(), r.height()), upright);
    ctx.restoreGState();
}

void Image::drawAtPoint(Context& ctx, Point p, BlendMode mode, double alpha) const {
    // Drawn at its size in points, with width and height already swapped for turned orientations.
    drawInRect(ctx, Rect(p, size()), mode, alpha);
}

}  // namespace gfx
