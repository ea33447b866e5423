/*
 * Draws a popover's box, arrow, border and title, and places its content view. boxRect() is the
 * base of all the geometry: the content area, the arrow's tip, the shadow and the drawing are
 * derived from it, so they agree on which side gives up room for the arrow. Setters store their
 * value and ask for a layout only where the content's place may change, otherwise just for a
 * redraw.
 */
#include "platform/ui/ArrowPopoverView.h"

#include <algorithm>

#include "platform/gfx/Context.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Path.h"

namespace ui {

namespace {

// Tints: 0 white, 1 a light grey, 2 a dark grey (with light text).
gfx::Color fillFor(int32_t tint) {
    // An unknown tint is drawn white.
    switch (tint) {
        case 1: return gfx::Color::white(0.94);
        case 2: return gfx::Color::white(0.2);
        default: return gfx::Color::white(1);
    }
}

}  // namespace

ArrowPopoverView::ArrowPopoverView() {
    // The drawing does not cover the whole frame: the arrow's band and the corners must let what
    // lies behind show through.
    setOpaque(false);
    setBackgroundColor(std::nullopt);
    // A soft shadow all round, so a white popover stands out on white paper.
    layer()->setShadowColor(gfx::Color::black());
    layer()->setShadowOpacity(0.4);
    layer()->setShadowRadius(5);
    layer()->setShadowOffset(gfx::Size(0, 0));
}

void ArrowPopoverView::setArrowDirection(unsigned d) {
    arrowDirection_ = d;
    // The arrow's side decides where the box lies, so the content frame and shadow path change
    // along with the drawing.
    setNeedsLayout();
    setNeedsDisplay();
}

void ArrowPopoverView::setArrowPoint(gfx::Point p) {
    arrowPoint_ = p;
    // Only the arrow's tip depends on the point, and layout does not use it, so a redraw is
    // enough.
    setNeedsDisplay();
}

void ArrowPopoverView::setTitle(std::string t) {
    title_ = std::move(t);
    setNeedsLayout();
    setNeedsDisplay();
}

void ArrowPopoverView::setTint(int32_t t) {
    tint_ = t;
    setNeedsDisplay();
}

void ArrowPopoverView::setBorder(bool b) {
    border_ = b;
    setNeedsDisplay();
}

void ArrowPopoverView::setContentView(ViewRef v) {
    // The old content is removed only if it is still a child of this view; it may have been moved
    // to another parent since.
    if (contentView_ && contentView_->superview().get() == this) contentView_->removeFromSuperview();
    contentView_ = std::move(v);
    if (contentView_) addSubview(contentView_);
    setNeedsLayout();
}

gfx::Rect ArrowPopoverView::boxRect() const {
    gfx::Rect b = bounds();
    const double a = kArrowHeight;
    // A 200 by 100 view with direction 1 gets a box at y 12, 88 high. A view thinner than the band
    // gives an empty box, never a negative size, and directions without an arrow use the full
    // bounds.
    switch (arrowDirection_) {
        case 1: return gfx::Rect(b.origin.x, b.origin.y + a, b.size.width, std::max(0.0, b.size.height - a));
        case 2: return gfx::Rect(b.origin.x, b.origin.y, b.size.width, std::max(0.0, b.size.height - a));
        case 4: return gfx::Rect(b.origin.x + a, b.origin.y, std::max(0.0, b.size.width - a), b.size.height);
        case 8: return gfx::Rect(b.origin.x, b.origin.y, std::max(0.0, b.size.width - a), b.size.height);
        default: return b;
    }
}

gfx::Rect ArrowPopoverView::contentRect() const {
    gfx::Rect r = boxRect();
    if (!title_.empty()) {
        // The title band shrinks with a low box: at 20 high it takes all 20 and leaves the content
        // a height of 0.
        double t = std::min(kTitleHeight, r.size.height);
        r.origin.y += t;
        r.size.height -= t;
    }
    return r;
}

std::optional<gfx::Point> ArrowPopoverView::arrowTip() const {
    gfx::Rect box = boxRect();
    // The tip slides along the side, keeping the arrow off the rounded corners.
    double inset = kCornerRadius + kArrowHalfWidth;
    // The inset is 10 + 12 = 22, so on a box from 0 to 200 a point at 5 moves to 22. On a box 40
    // wide the limits cross (22 and 18) and the middle, 20, is used, because std::clamp is
    // undefined when the low limit exceeds the high one.
    auto along = [&](double v, double lo, double hi) { return lo > hi ? (lo + hi) / 2 : std::clamp(v, lo, hi); };
    switch (arrowDirection_) {
        case 1: return gfx::Point(along(arrowPoint_.x, box.minX() + inset, box.maxX() - inset), box.minY() - kArrowHeight);
        case 2: return gfx::Point(along(arrowPoint_.x, box.minX() + inset, box.maxX() - inset), box.maxY() + kArrowHeight);
        case 4: return gfx::Point(box.minX() - kArrowHeight, along(arrowPoint_.y, box.minY() + inset, box.maxY() - inset));
        case 8: return gfx::Point(box.maxX() + kArrowHeight, along(arrowPoint_.y, box.minY() + inset, box.maxY() - inset));
        default: return std::nullopt;
    }
}

void ArrowPopoverView::layoutSubviews() {
    if (contentView_) contentView_->setFrame(contentRect());
    // Rebuilt at each layout, as it follows the bounds and the arrow's side.
    gfx::Path outline = gfx::Path::roundedRect(boxRect(), kCornerRadius);
    layer()->setShadowPath(outline);
}

void ArrowPopoverView::drawRect(const gfx::Rect&) {
    auto* ctx = gfx::currentContext();
    if (!ctx) return;
    gfx::Rect box = boxRect();
    gfx::Path shape = gfx::Path::roundedRect(box, kCornerRadius);
    if (auto tip = arrowTip()) {
        gfx::Path arrow;
        const double h = kArrowHalfWidth;
        arrow.moveTo(*tip);
        // The arrow's base lies half a point inside the box, so the two shapes overlap and leave
        // no seam. Each case goes clockwise on screen from the tip; the default is direction 8,
        // since other values have no tip.
        switch (arrowDirection_) {
            case 1: arrow.lineTo({tip->x + h, box.minY() + 0.5}); arrow.lineTo({tip->x - h, box.minY() + 0.5}); break;
            case 2: arrow.lineTo({tip->x - h, box.maxY() - 0.5}); arrow.lineTo({tip->x + h, box.maxY() - 0.5}); break;
            case 4: arrow.lineTo({box.minX() + 0.5, tip->y - h}); arrow.lineTo({box.minX() + 0.5, tip->y + h}); break;
            default: arrow.lineTo({box.maxX() - 0.5, tip->y + h}); arrow.lineTo({box.maxX() - 0.5, tip->y - h}); break;
        }
        arrow.closeSubpath();
        shape.addPath(arrow);
    }
    ctx->setFillColor(fillFor(tint_));
    ctx->fillPath(shape);
    if (border_) {
        ctx->setStrokeColor(gfx::Color::white(0.72));
        ctx->setLineWidth(1);
        ctx->strokePath(gfx::Path::roundedRect(box.insetBy(0.5, 0.5), kCornerRadius));
    }
    if (!title_.empty()) {
        gfx::TextAttributes a;
        a.font = gfx::Font::boldSystemFont(15);
        a.color = tint_ == 2 ? gfx::Color::white(1) : gfx::Color::white(0.15);
        a.alignment = gfx::TextAlignment::Center;
        // Measured at the width it is drawn in, 8 points in from either side. A title 18 high
        // starts (30 - 18) / 2 = 6 below the box's top.
        gfx::Size s = gfx::measureText(title_, a, box.size.width - 16);
        gfx::drawText(*ctx, title_,
                      gfx::Rect(box.origin.x + 8, box.origin.y + (kTitleHeight - s.height) / 2, box.size.width - 16,
                                s.height),
                      a);
    }
}

}  // namespace ui
