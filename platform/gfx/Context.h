#pragma once
// Drawing contexts on cairo.
//
// Coordinate spaces follow the platform exactly:
// - A BitmapContext's base space has its origin at the *bottom left*, y up, one unit a pixel
//   (row 0 of the bytes is the top of the picture, at y = height). drawImage and clipToMask
//   take images upright in that y-up sense.
// - Origin::TopLeft (and every ImageContext) concatenates the flip (1, 0, 0, -1, 0, height)
//   first, as the platform's image contexts do, so user space is y-down; there drawImage
//   draws upside down and Image::drawInRect draws upright.
// - ctm() reports the transform from user space to the y-up base space.
//
// Pixels: see Image.h. A BitmapContext over caller-owned bytes keeps them current after
// every drawing call (the caller may read them at any time), and reads them again before
// each call, so the caller may also write them between calls.
//
// Shadow offsets and blur are in base units (points in image contexts), positive height
// moving the shadow down the picture, whatever the current transform.
// Not thread-safe: one context, one thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"

typedef struct _cairo cairo_t;

namespace gfx {

struct Gradient {
    std::vector<Color> colors;
    std::vector<double> locations;  // empty: evenly spaced from 0 to 1
};

enum GradientOptions : unsigned {
    GradientDrawsBeforeStart = 1,
    GradientDrawsAfterEnd = 2,
};

class Context {
public:
    virtual ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    int width() const;   // pixels
    int height() const;

    void saveGState();
    void restoreGState();

    AffineTransform ctm() const;
    void concatCTM(const AffineTransform& t);  // acts before the current transform
    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double radians);

    void setFillColor(const Color& c);
    void setStrokeColor(const Color& c);
    Color fillColor() const;
    Color strokeColor() const;
    void setLineWidth(double w);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    void setLineDash(double phase, const std::vector<double>& lengths);
    void setStrokeStyle(const StrokeStyle& s);
    StrokeStyle strokeStyle() const;
    void setBlendMode(BlendMode m);
    BlendMode blendMode() const;
    void setAlpha(double a);  // global alpha, 0..1
    double alpha() const;
    // Blur is the platform's blur radius in base units; no colour means black at alpha 1/3.
    void setShadow(Size offset, double blur, std::optional<Color> color = std::nullopt);
    void clearShadow();
    void setShouldAntialias(bool on);

    void fillPath(const Path& p, FillRule rule = FillRule::NonZero);
    void strokePath(const Path& p);
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void fillEllipseInRect(const Rect& r);
    // Makes the rectangle transparent whatever the blend mode (clip still applies).
    void clearRect(const Rect& r);

    void clip(const Path& p, FillRule rule = FillRule::NonZero);
    void clipToRect(const Rect& r);
    // Limits drawing by a mask image stretched over rect (y-up, like drawImage): an RGBA
    // image masks by its alpha, a grey image by its value (white paints, black blocks).
    // Masks intersect (multiply) with earlier ones until restoreGState.
    void clipToMask(const Rect& rect, const ImageRef& mask);
    // In user space; the whole context when nothing clips.
    Rect clipBoundingBox() const;

    // The image stretched over rect, its top row at rect's maximum y (the platform's rule).
    void drawImage(const Rect& rect, const ImageRef& image);
    // The image tiled from rect's origin with tiles of rect's size.
    void drawTiledImage(const Rect& rect, const ImageRef& image);

    void drawLinearGradient(const Gradient& g, Point start, Point end, unsigned options = 0);
    void drawRadialGradient(const Gradient& g, Point startCenter, double startRadius, Point endCenter,
                            double endRadius, unsigned options = 0);

    // A copy of the current pixels as an image (scale 1, upright); grey contexts give grey
    // images.
    ImageRef makeImage() const;

    // For the text layer and platform internals: cairo with user space matching ctm(), and
    // the calls that bracket drawing done with it directly.
    cairo_t* cairo();
    void beginDirectDrawing();
    void endDirectDrawing();

    struct State;
    struct Impl;

    // Base units per shadow unit: image contexts set their scale, so shadows are in points.
    void setShadowScale(double s);

protected:
    Context();
    std::unique_ptr<Impl> impl_;
};

class BitmapContext : public Context {
public:
    enum class Origin { BottomLeft, TopLeft };

    // Over caller-owned bytes (rows top first, premultiplied RGBA or grey); bytesPerRow 0
    // means packed. The bytes must outlive the context.
    BitmapContext(uint8_t* bytes, int width, int height, size_t bytesPerRow,
                  PixelBuffer::Format format = PixelBuffer::Format::RGBA8Premultiplied,
                  Origin origin = Origin::BottomLeft);
    // Over bytes of its own, zero-filled (transparent, or black for grey).
    BitmapContext(int width, int height, PixelBuffer::Format format = PixelBuffer::Format::RGBA8Premultiplied,
                  Origin origin = Origin::BottomLeft);
    ~BitmapContext() override;

    PixelBuffer::Format format() const;
    // The current pixels (own bytes or a copy of the caller's).
    PixelBuffer pixels() const;
};

// The platform's screen scale, which "scale 0" means. 2 by default; the UI layer sets it from
// its screen.
double screenScale();
void setScreenScale(double scale);

// The current context (the platform's UIGraphicsGetCurrentContext): a stack per thread.
Context* currentContext();
void pushContext(Context* ctx);
void popContext();

// The platform's image context: size in points, opaque or not, scale (0 means
// screenScale()); user space y-down in points. It is the current context while it lives.
class ImageContext {
public:
    ImageContext(Size size, bool opaque = false, double scale = 0);
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    Context& context() { return *ctx_; }
    double scale() const { return scale_; }
    Size size() const { return size_; }
    // The picture so far, at the context's scale.
    ImageRef image() const;

private:
    std::unique_ptr<BitmapContext> ctx_;
    Size size_;
    double scale_;
};

}  // namespace gfx
