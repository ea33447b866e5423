#pragma once
// An immutable image: a bitmap, a scale (pixels per point) and one of the eight orientations.
//
// Pixel convention (one for the whole platform): 8-bit R, G, B, A bytes per pixel,
// *premultiplied* alpha, rows top first, as stored (before the orientation is applied).
// Cairo's native ARGB32 words are converted to and from this in one place (Context.cpp).
//
// size() is in points and already accounts for the orientation (Left/Right and their
// mirrors swap width and height). Drawing applies the orientation.
//
// Images are shared (ImageRef); identity matters to callers ("returns the same image").
// The pixels may be supplied later by a provider (a background generator): pixels() then
// waits for them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"

namespace gfx {

class Context;

// The platform's numbers.
enum class Orientation {
    Up = 0,
    Down = 1,           // turned 180 degrees
    Left = 2,           // turned 90 degrees counter-clockwise
    Right = 3,          // turned 90 degrees clockwise
    UpMirrored = 4,     // flipped left to right
    DownMirrored = 5,   // flipped top to bottom
    LeftMirrored = 6,
    RightMirrored = 7,
};

// Left, Right and their mirrors show the stored bitmap turned a quarter.
bool swapsWidthAndHeight(Orientation o);
Orientation orientationFromExif(int exif);  // 1..8; anything else is Up

// Blend modes act only where the drawing covers (outside a filled shape the destination is
// kept, whatever the mode), as the platform's do.
enum class BlendMode {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    SoftLight,
    HardLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
    Clear,
    Copy,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    XOR,
    PlusLighter,  // saturating add
};

// A bitmap of premultiplied RGBA (4 bytes a pixel) or grey (1 byte a pixel, no alpha) pixels,
// rows top first. bytesPerRow may exceed the packed width.
struct PixelBuffer {
    enum class Format { RGBA8Premultiplied, Gray8 };
    int width = 0;
    int height = 0;
    size_t bytesPerRow = 0;
    Format format = Format::RGBA8Premultiplied;
    std::vector<uint8_t> bytes;

    static PixelBuffer make(int width, int height, Format format = Format::RGBA8Premultiplied);
    int bytesPerPixel() const { return format == Format::Gray8 ? 1 : 4; }
    bool empty() const { return width <= 0 || height <= 0; }
    uint8_t* row(int y) { return bytes.data() + size_t(y) * bytesPerRow; }
    const uint8_t* row(int y) const { return bytes.data() + size_t(y) * bytesPerRow; }
    // RGBA8 only: the four bytes of a pixel.
    uint8_t* pixel(int x, int y) { return row(y) + size_t(x) * 4; }
    const uint8_t* pixel(int x, int y) const { return row(y) + size_t(x) * 4; }
};

// Pixels that arrive later: the image calls fill() once, on first use, from whatever thread
// first needs them, and keeps the result.
class PixelProvider {
public:
    virtual ~PixelProvider() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual PixelBuffer::Format format() const { return PixelBuffer::Format::RGBA8Premultiplied; }
    // Blocks until the pixels are ready, then copies them into the (allocated) buffer.
    virtual void fill(PixelBuffer& into) = 0;
};

class Image {
public:
    // Use the factories.
    Image(PixelBuffer pixels, double scale, Orientation orientation);
    Image(std::shared_ptr<PixelProvider> provider, double scale, Orientation orientation);

    static ImageRef make(PixelBuffer pixels, double scale = 1, Orientation orientation = Orientation::Up);
    static ImageRef withProvider(std::shared_ptr<PixelProvider> provider, double scale = 1,
                                 Orientation orientation = Orientation::Up);
    // A copy of width * height premultiplied RGBA pixels (bytesPerRow 0 means packed).
    static ImageRef fromRGBA(const uint8_t* bytes, int width, int height, size_t bytesPerRow = 0,
                             double scale = 1, Orientation orientation = Orientation::Up);
    // The same pixels with another scale and orientation.
    static ImageRef withScaleAndOrientation(const ImageRef& image, double scale, Orientation orientation);

    // PNG, JPEG or GIF data; the first frame. JPEG's EXIF orientation becomes the
    // image's orientation. nullptr for data that is not a readable image.
    static ImageRef fromData(std::span<const uint8_t> data, double scale = 1);
    // Every frame (one for PNG and JPEG), each upright and at the scale; empty when unreadable.
    struct Frame {
        ImageRef image;
        double delay = 0;
    };
    static std::vector<Frame> framesFromData(std::span<const uint8_t> data, double scale = 1);
    static ImageRef fromFile(const std::string& path, double scale = 1);
    // A named image asset: resources/images/<name>@<s>x.<ext> for the screen scale s, then
    // <name>.<ext> at scale 1 (ext png, jpg, jpeg or gif). nullptr when there is none.
    static ImageRef named(const std::string& name);
    // The path of a named asset file with any of those extensions (data assets).
    static std::optional<std::string> assetPath(const std::string& name);

    // Pixel size of the stored bitmap (before orientation).
    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const { return scale_; }
    Orientation orientation() const { return orientation_; }
    // Points, after orientation.
    Size size() const;

    // Waits for provided pixels the first time.
    const PixelBuffer& pixels() const;

    // The pixels turned upright (the orientation applied), same format.
    PixelBuffer uprightPixels() const;

    // PNG of the upright pixels; JPEG at a quality 0..1 of the upright pixels composited
    // over black. Empty on failure.
    std::vector<uint8_t> pngData() const;
    std::vector<uint8_t> jpegData(double quality) const;

    // Context::drawImage draws the stored bitmap and ignores the orientation (the platform's
    // rule for the raw bitmap); these apply it.
    // Draws upright into rect of the context's current user space, assumed y-down (the way
    // views and image contexts draw), with a blend mode and an alpha.
    void drawInRect(Context& ctx, const Rect& rect, BlendMode mode = BlendMode::Normal, double alpha = 1) const;
    void drawAtPoint(Context& ctx, Point p, BlendMode mode = BlendMode::Normal, double alpha = 1) const;

    // Cached per image for the drawing code (cairo surfaces, the upright copy).
    struct Cache;
    Cache& cache() const;

private:
    mutable std::once_flag filled_;
    mutable std::once_flag cacheOnce_;
    mutable std::shared_ptr<Cache> cache_;
    mutable PixelBuffer pixels_;
    std::shared_ptr<PixelProvider> provider_;
    int width_ = 0, height_ = 0;
    double scale_ = 1;
    Orientation orientation_ = Orientation::Up;
    std::shared_ptr<const Image> sharedPixels_;  // withScaleAndOrientation keeps the source alive
};

}  // namespace gfx
