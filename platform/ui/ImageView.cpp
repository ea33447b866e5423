/*
 * Shows an image, or a timed run of frames, inside a view by working out one rectangle from the
 * content mode. The setters only store state and ask for a redraw. When the redraw comes,
 * displayNow first tries to hand the pixels over as the layer's contents, and otherwise lets the
 * base class draw through drawRect. Both paths take their picture from displayedImage and their
 * rectangle from contentModeRect, so they agree on what appears and where. While a timer exists,
 * its ticks advance the frame index that displayedImage reads.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/Context.h"

namespace ui {

gfx::Rect contentModeRect(ViewContentMode mode, gfx::Size c, const gfx::Rect& b) {
    double bw = b.size.width, bh = b.size.height;
    double x = b.origin.x, y = b.origin.y;
    switch (mode) {
    case ViewContentMode::ScaleToFill:
    case ViewContentMode::Redraw: return b;
    case ViewContentMode::ScaleAspectFit:
    case ViewContentMode::ScaleAspectFill: {
        // An empty content size would divide by zero below, so the bounds are returned as they
        // are.
        if (c.width <= 0 || c.height <= 0) return b;
        double sx = bw / c.width, sy = bh / c.height;
        // The smaller ratio keeps all of the content inside, the larger one covers the bounds.
        // Content of 200x100 in bounds of 100x100 has ratios 0.5 and 1: fit gives 100x50 placed 25
        // down, fill gives 200x100 starting 50 left of the bounds.
        double k = mode == ViewContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        double w = c.width * k, h = c.height * k;
        return {x + (bw - w) / 2, y + (bh - h) / 2, w, h};
    }
    default: break;
    }
    // The remaining modes keep the content's own size and only move it. Content 40 wide in bounds
    // 100 wide gets 30 when centred and 60 at the right; content larger than the bounds gets
    // negative offsets and hangs over the edge.
    double cx = x + (bw - c.width) / 2, cy = y + (bh - c.height) / 2;
    double left = x, right = x + bw - c.width, top = y, bottom = y + bh - c.height;
    switch (mode) {
    case ViewContentMode::Center: return {cx, cy, c.width, c.height};
    case ViewContentMode::Top: return {cx, top, c.width, c.height};
    case ViewContentMode::Bottom: return {cx, bottom, c.width, c.height};
    case ViewContentMode::Left: return {left, cy, c.width, c.height};
    case ViewContentMode::Right: return {right, cy, c.width, c.height};
    case ViewContentMode::TopLeft: return {left, top, c.width, c.height};
    case ViewContentMode::TopRight: return {right, top, c.width, c.height};
    case ViewContentMode::BottomLeft: return {left, bottom, c.width, c.height};
    case ViewContentMode::BottomRight: return {right, bottom, c.width, c.height};
    default: return b;
    }
}

void ImageView::registerMethods(core::Methods<ImageView>& m) {
    using F = std::function<core::Value(ImageView&, const core::Value&)>;
    m.add("contentMode", F([](ImageView& v, const core::Value&) { return core::Value(int(v.contentMode())); }));
    m.add("setContentMode:", F([](ImageView& v, const core::Value& x) {
              // Clamping keeps the cast within the enum's values: 20 becomes 12, BottomRight.
              v.setContentMode(ViewContentMode(std::clamp<int64_t>(x.integerValue(), 0, 12)));
              return core::Value();
          }));
}

ImageView::ImageView() { setUserInteractionEnabled(false); }

ImageView::~ImageView() {
    if (timer_) timer_->invalidate();
}

std::shared_ptr<ImageView> ImageView::withImage(gfx::ImageRef image) {
    auto v = core::make<ImageView>();
    v->setImage(image);
    // The view takes the image's size at the origin; with a null image the frame is left alone.
    if (image) v->setFrame(gfx::Rect(gfx::Point(), image->size()));
    return v;
}

void ImageView::setImage(gfx::ImageRef i) {
    if (i == image_) return;
    image_ = std::move(i);
    // A view placed by its frame takes no size from its image (the layout pass keeps its frame):
    // its tree needs no new solve, only a redraw.
    if (!layoutFrameIsFixed()) invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(gfx::ImageRef i) {
    // The intrinsic size is read from the plain image only, so a highlighted image needs just a
    // redraw.
    highlightedImage_ = std::move(i);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool h) {
    highlighted_ = h;
    setNeedsDisplay();
}

void ImageView::setContentMode(ViewContentMode m) {
    mode_ = m;
    setNeedsDisplay();
}

void ImageView::setTintColor(std::optional<gfx::Color> c) {
    tint_ = c;
    setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<gfx::ImageRef> frames) {
    // Stopping comes before the swap because a running tick takes its index modulo the frame
    // count, which would divide by zero on an empty list.
    stopAnimating();
    frames_ = std::move(frames);
}

void ImageView::startAnimating() {
    if (frames_.empty() || timer_) return;
    // The interval is fixed here, so a duration set later counts from the next start. Six frames
    // over 1.2 seconds show for 0.2 each; without a positive duration each frame shows for 1/30
    // second.
    double perFrame = (duration_ > 0 ? duration_ : double(frames_.size()) / 30.0) / double(frames_.size());
    frame_ = 0;
    shown_ = 1;
    // The timer's callback holds the view weakly, so a running animation doesn't keep it alive.
    // The view must already be owned by a shared_ptr for shared_from_this to work.
    std::weak_ptr<ImageView> weak = std::static_pointer_cast<ImageView>(shared_from_this());
    timer_ = core::RunLoop::main().scheduleTimer(perFrame, true, [weak](core::Timer& t) {
        auto self = weak.lock();
        if (!self) {
            t.invalidate();
            return;
        }
        long total = self->repeats_ > 0 ? self->repeats_ * long(self->frames_.size()) : -1;
        // The first frame counts as shown at the start, so the check comes before the advance and
        // the last frame keeps its full interval. Three frames repeated twice make a total of 6:
        // five ticks advance, the sixth stops.
        if (total >= 0 && self->shown_ >= total) {
            self->stopAnimating();
            return;
        }
        self->frame_ = (self->frame_ + 1) % self->frames_.size();
        ++self->shown_;
        self->setNeedsDisplay();
    });
    setNeedsDisplay();
}

void ImageView::stopAnimating() {
    if (!timer_) return;
    timer_->invalidate();
    timer_.reset();
    setNeedsDisplay();
}

gfx::ImageRef ImageView::displayedImage() const {
    // A running animation wins over the highlighted image, which in turn wins over the plain one.
    if (timer_ && !frames_.empty()) return frames_[frame_ % frames_.size()];
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

gfx::Size ImageView::intrinsicContentSize() const {
    if (!image_) return {ViewNoIntrinsicMetric, ViewNoIntrinsicMetric};
    return image_->size();
}

gfx::Size ImageView::sizeThatFits(gfx::Size) const { return image_ ? image_->size() : bounds().size; }

gfx::ImageRef ImageView::placedContents() const {
    gfx::ImageRef img = displayedImage();
    if (!img || tint_ || isOpaque() || img->orientation() != gfx::Orientation::Up) return nullptr;
    const gfx::Rect b = bounds();
    if (b.origin.x != 0 || b.origin.y != 0) return nullptr;
    const double s = contentScaleFactor();
    // The content's pixel size, as an image context of the bounds makes it.
    const int W = int(std::ceil(std::max(0.0, b.size.width) * s - 1e-9));
    // The small subtraction keeps rounding noise from adding a pixel: a product of 300.0000000001
    // stays 300, while 99.9 still becomes 100.
    const int H = int(std::ceil(std::max(0.0, b.size.height) * s - 1e-9));
    if (W <= 0 || H <= 0) return nullptr;
    const gfx::PixelBuffer& px = img->pixels();
    if (px.format != gfx::PixelBuffer::Format::RGBA8Premultiplied || px.empty()) return nullptr;
    // The image's rectangle in the content's pixels: whole pixels at the image's own size.
    const gfx::Rect r = contentModeRect(mode_, img->size(), b);
    const double fx = r.minX() * s, fy = r.minY() * s, fw = r.width() * s, fh = r.height() * s;
    const double x = std::round(fx), y = std::round(fy);
    constexpr double eps = 1e-6;
    // Position and size must both match whole pixels within the tolerance. An offset of half a
    // point passes at scale 2, where it is pixel 1, but not at scale 1.
    if (std::abs(fx - x) > eps || std::abs(fy - y) > eps || std::abs(fw - px.width) > eps || std::abs(fh - px.height) > eps)
        return nullptr;
    const int x0 = int(x), y0 = int(y);
    if (x0 == 0 && y0 == 0 && px.width == W && px.height == H) return img;
    // Copied into a clear bitmap of the content's size, cut at the bounds.
    gfx::PixelBuffer out = gfx::PixelBuffer::make(W, H);
    // The copied area is where image and view overlap. An image of 16x12 pixels centred in 20x20
    // has x0 2 and y0 4, filling columns 2 to 17 and rows 4 to 15. With a negative x0 the copy
    // starts that many columns into the image.
    const int left = std::max(0, x0), right = std::min(W, x0 + px.width);
    const int top = std::max(0, y0), bottom = std::min(H, y0 + px.height);
    if (left < right)
        for (int row = top; row < bottom; ++row)
            std::memcpy(out.pixel(left, row), px.pixel(left - x0, row - y0), size_t(right - left) * 4);
    return gfx::Image::make(std::move(out), s);
}

void ImageView::displayNow() {
    if (gfx::ImageRef placed = placedContents()) {
        // The base class's pass is skipped on this path, so the flag is cleared here.
        needsDisplayFlag_ = false;
        layer()->setContents(std::move(placed));
        return;
    }
    View::displayNow();
}

void ImageView::drawRect(const gfx::Rect&) {
    gfx::Context* ctx = gfx::currentContext();
    gfx::ImageRef img = displayedImage();
    if (!ctx || !img) return;
    gfx::Rect r = contentModeRect(mode_, img->size(), bounds());
    ctx->saveGState();
    // Aspect fill and the unscaled modes can reach past the bounds, so the drawing is cut there.
    ctx->clipToRect(bounds());
    // The context is y-down, while drawImage and clipToMask lay an image out y-up: the picture
    // is drawn through drawInRect, the mask turned about the rectangle's middle, so that both
    // come out upright.
    if (tint_) {
        // A template: the image's alpha filled with the tint.
        ctx->translateCTM(0, r.minY() + r.maxY());
        // Together with the translation this maps y to minY + maxY - y, which flips the rectangle
        // onto itself: for one from 10 to 30, 10 becomes 30 and 30 becomes 10. The same rectangle
        // therefore serves for the mask and the fill.
        ctx->scaleCTM(1, -1);
        ctx->clipToMask(r, img);
        ctx->setFillColor(*tint_);
        ctx->fillRect(r);
    } else {
        img->drawInRect(*ctx, r);
    }
    ctx->restoreGState();
}

}  // namespace ui
