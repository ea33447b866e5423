#pragma once
// Image operations: the image side of Drawable, one-colour images, multi-frame loading,
// resizing, rotating and flipping, and generated images (gradients, halftone dots,
// recoloured, inverted and masked copies, seamless pattern tiles).
//
// Generated images come back at once; their pixels are computed on a background queue and
// the first read of the pixels waits for them (ImagePixelBuffer below). Sizes in points are
// multiplied by the screen scale (gfx::screenScale()); copies of an image keep its scale and
// orientation.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Image.h"

namespace ui {
class View;
}

namespace uikit {

// The pixel buffer record: 8-bit R, G, B, A per pixel, premultiplied, rows top first,
// zero-filled at creation. `ready` starts at 0 and is signalled once the pixels are complete;
// every reader waits on it and signals it again after copying.
struct ImagePixelBuffer {
    std::vector<uint8_t> bytes;
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t bytesPerRow = 0;
    uint64_t size = 0;
    core::Semaphore ready{0};
};
using ImagePixelBufferRef = std::shared_ptr<ImagePixelBuffer>;

ImagePixelBufferRef makeImagePixelBuffer(uint64_t width, uint64_t height);

// An image over the record; its pixels are read (and waited for) on first use. Releasing the
// image waits for the record too.
gfx::ImageRef imageWithCGImageDataProviderInfo_scale_orientation(const ImagePixelBufferRef& info, double scale,
                                                                 gfx::Orientation orientation);

// The generator mechanism every generated image uses: a record of width x height pixels,
// filled by work on the global queue, wrapped at once.
gfx::ImageRef generateImage(uint64_t width, uint64_t height, double scale, gfx::Orientation orientation,
                            std::function<void(ImagePixelBuffer&)> work);

// One point square at the screen scale; no colour fills it opaque black.
gfx::ImageRef imageWithColor(const std::optional<gfx::Color>& color);
gfx::ImageRef imageWithLinearGradientOfSize_color0_color1(gfx::Size size, const gfx::Color& c0, const gfx::Color& c1);
gfx::ImageRef imageWithRadialGradientOfSize_color0_color1(gfx::Size size, const gfx::Color& c0, const gfx::Color& c1);
gfx::ImageRef imageWithDotsOfSize_color0_color1(gfx::Size size, const gfx::Color& c0, const gfx::Color& c1);
// The view and its subviews as they are on screen after the pending layout and display: an
// image of the bounds size, opaque when the view is, at the screen scale. None when the view
// cannot be rendered (no GL context).
gfx::ImageRef imageWithView(const std::shared_ptr<ui::View>& view);
// A copy of width * 4 * height bytes (size in pixels), at the screen scale.
gfx::ImageRef imageWithPixels_size(const uint8_t* bytes, gfx::Size pixelSize);

// Every frame, in order, each upright at the scale. No data gives none; unreadable data an
// empty list.
std::optional<std::vector<gfx::ImageRef>> imagesWithData_scale(const std::optional<std::vector<uint8_t>>& data,
                                                               double scale);
std::optional<std::vector<gfx::ImageRef>> imagesWithData(const std::optional<std::vector<uint8_t>>& data);
std::optional<std::vector<gfx::ImageRef>> imagesWithContentsOfFile(const std::string& path);
// The data asset of that name when it holds an image, else none.
std::optional<std::vector<gfx::ImageRef>> imagesNamed_scale(const std::string& name, double scale);
std::optional<std::vector<gfx::ImageRef>> imagesNamed(const std::string& name);
// The named image asset (gfx::Image::named).
gfx::ImageRef imageNamed(const std::string& name);

// The output size of patternImageWithScale... for an image of this pixel size.
gfx::Size patternSizeForImageOfSize_scale_blur(gfx::Size size, float scale, float blur);

gfx::ImageRef imageResizedTo(const gfx::ImageRef& image, gfx::Size size);
// |radians| < 0.01 gives the image itself.
gfx::ImageRef imageRotatedBy(const gfx::ImageRef& image, double radians);
gfx::ImageRef imageByFlippingHorizontally(const gfx::ImageRef& image);
gfx::ImageRef imageByFlippingVertically(const gfx::ImageRef& image);
// Assets here have no appearance variants: the image itself.
gfx::ImageRef imageWithTraitCollection(const gfx::ImageRef& image, gfx::Appearance appearance);

gfx::ImageRef imageByReplacingColor_withColor(const gfx::ImageRef& image, const gfx::Color& from, const gfx::Color& to);
gfx::ImageRef imageByInvertingColors(const gfx::ImageRef& image);
gfx::ImageRef imageWithMaskedColor_backgroundColor_inverted(const gfx::ImageRef& image, const gfx::Color& color,
                                                            const gfx::Color& background, bool inverted);
gfx::ImageRef imageWithMaskedColor_inverted(const gfx::ImageRef& image, const gfx::Color& color, bool inverted);
gfx::ImageRef imageWithMaskedColor(const gfx::ImageRef& image, const gfx::Color& color);

gfx::ImageRef patternImageColored(const gfx::ImageRef& image, bool colored);
gfx::ImageRef patternImage(const gfx::ImageRef& image);
gfx::ImageRef coloredPatternImage(const gfx::ImageRef& image);
gfx::ImageRef patternImageWithScale_horizontalShift_verticalShift_blur(const gfx::ImageRef& image, float scale,
                                                                        float horizontalShift, float verticalShift,
                                                                        float blur);
gfx::Size patternSizeWithScale_blur(const gfx::ImageRef& image, float scale, float blur);

// Drawable.
gfx::Color averageColor(const gfx::ImageRef& image);
bool isDark(const gfx::ImageRef& image);
bool isLight(const gfx::ImageRef& image);
gfx::Color suggestedContrastColor(const gfx::ImageRef& image);
gfx::ImageRef highlightedDrawable(const gfx::ImageRef& image);
gfx::ImageRef image(const gfx::ImageRef& image);

}  // namespace uikit
