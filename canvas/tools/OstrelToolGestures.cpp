/*
 * Converts between a view's own coordinates and its superview's, and shifts a layer's anchor and
 * centre as a pair so that the picture stays put. A gesture that calls moveAnchorToTouch needs
 * resetAnchor once it is over.
 */
#include "canvas/tools/OstrelToolGestures.h"

#include "platform/ui/Layer.h"

namespace toolgestures {

using T = gfx::AffineTransform;

gfx::AffineTransform viewToSuperview(const ui::View& view) {
    const ui::Layer& layer = *view.layer();
    const gfx::Rect b = layer.bounds();
    const gfx::Point a = layer.anchorPoint(), p = layer.position();
    // The anchor goes to the origin first, so the transform turns and scales about it. With bounds
    // 100 by 50, anchor (0.5, 0.5), position (200, 100) and no transform, the corner (0, 0)
    // becomes (-50, -25), then (150, 75).
    T m = T::translation(-b.origin.x - a.x * b.size.width, -b.origin.y - a.y * b.size.height);
    m = gfx::concat(m, layer.affineTransform());
    return gfx::concat(m, T::translation(p.x, p.y));
}

void drawAsPlaced(gfx::Context& ctx, const ui::View& view, const std::function<void(gfx::Context&)>& content) {
    if (view.isHidden() || !content) return;
    ctx.saveGState();
    ctx.concatCTM(viewToSuperview(view));
    content(ctx);
    ctx.restoreGState();
}

void moveAnchorToTouch(ui::View& view, const ui::GestureRecognizer& r) {
    const gfx::Size size = view.bounds().size;
    // The size is a divisor below; this form also turns away NaN.
    if (!(size.width > 0) || !(size.height > 0)) return;
    const gfx::Point inView = r.locationInView(&view);
    auto superview = view.superview();
    const gfx::Point inSuper = superview ? r.locationInView(superview.get()) : view.convertPoint_toView(inView, nullptr);
    view.layer()->setAnchorPoint({(inView.x - view.bounds().origin.x) / size.width,
                                  (inView.y - view.bounds().origin.y) / size.height});
    view.setCenter(inSuper);
}

void resetAnchor(ui::View& view) {
    const gfx::Size size = view.bounds().size;
    const gfx::Point a = view.layer()->anchorPoint();
    T linear = view.transform();
    // The shift is an offset, not a point, so the translation must not be added to it.
    linear.tx = linear.ty = 0;
    const gfx::Point shift = linear.apply(gfx::Point{-a.x * size.width, -a.y * size.height});
    const gfx::Point p = view.center();
    view.setCenter({p.x + shift.x, p.y + shift.y});
    view.layer()->setAnchorPoint({0, 0});
}

}  // namespace toolgestures
