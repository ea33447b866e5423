/*
 * Each setter stores its value and asks for a redraw; display() later draws the path into an image
 * that becomes the layer's contents. No setter compares old with new, so setting an equal path
 * still costs a redraw.
 */
#include "platform/ui/ShapeLayer.h"

#include "platform/gfx/Context.h"

namespace ui {

void ShapeLayer::setPath(gfx::Path p) {
    path_ = std::move(p);
    setNeedsDisplay();
}

void ShapeLayer::setFillColor(std::optional<gfx::Color> c) {
    fill_ = std::move(c);
    setNeedsDisplay();
}

void ShapeLayer::setFillRule(gfx::FillRule r) {
    rule_ = r;
    setNeedsDisplay();
}

void ShapeLayer::setStrokeColor(std::optional<gfx::Color> c) {
    stroke_ = std::move(c);
    setNeedsDisplay();
}

void ShapeLayer::setLineWidth(double w) {
    lineWidth_ = w;
    setNeedsDisplay();
}

void ShapeLayer::display() {
    Layer::display();  // clears the request (and lets a delegate draw, which a shape has not)
    gfx::Size size = bounds().size;
    if (!(size.width > 0 && size.height > 0) || path_.isEmpty()) {
        // Dropping the image here keeps a cleared path from leaving its last picture on screen.
        setContents(nullptr);
        return;
    }
    gfx::ImageContext ctx(size, false, contentsScale());
    gfx::Context& c = ctx.context();
    // Moves bounds coordinates onto the image: with a bounds origin of (10, 0), a path point at x
    // = 10 lands at x = 0.
    c.translateCTM(-bounds().origin.x, -bounds().origin.y);
    if (fill_) {
        c.setFillColor(*fill_);
        c.fillPath(path_, rule_);
    }
    // Stroked after the fill, so the inner half of the line covers the fill's edge.
    if (stroke_ && lineWidth_ > 0) {
        c.setStrokeColor(*stroke_);
        c.setLineWidth(lineWidth_);
        c.strokePath(path_);
    }
    setContents(ctx.image());
}

}  // namespace ui
