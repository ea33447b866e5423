/*
 * Keeps the two ends of a shape as a touch drags them and draws the shape between them. The begin
 * call fixes what the touch drags, and each update then applies the new point to that part.
 * Drawing holds no state of its own and depends only on the ends, kind and colour passed in.
 */
#include "canvas/tools/OstrelShapeGeometry.h"

#include <cmath>

#include "platform/gfx/Path.h"

namespace shape {

void Ends::beginNew(gfx::Point p) {
    mode_ = 0;
    start_ = end_ = p;
}

void Ends::beginOnShape(gfx::Point p) {
    // The start handle is tested first, so it wins where the two frames overlap.
    if (startHandleFrame().contains(p)) {
        mode_ = 1;
    } else if (endHandleFrame().contains(p)) {
        mode_ = 2;
    } else {
        mode_ = 3;
        translation_ = p;
    }
}

void Ends::update(gfx::Point p) {
    switch (mode_) {
        case 1: start_ = p; break;
        case 3: {
            const gfx::Point d = p - translation_;
            start_ += d;
            end_ += d;
            // Holds the previous touch point, so each update adds only the step since then and
            // both ends keep their distance.
            translation_ = p;
            break;
        }
        case 0:
        case 2: end_ = p; break;
        default: break;
    }
}

gfx::Rect Ends::handleFrame(gfx::Point c) const {
    return gfx::Rect{c.x - handleSize_.width / 2, c.y - handleSize_.height / 2, handleSize_.width, handleSize_.height};
}

ArrowGeometry arrowGeometry(gfx::Point s, gfx::Point e) {
    const double len = gfx::distance(s, e);
    const gfx::Point u = len > 0 ? (s - e) / len : gfx::Point{-1, 0};
    const gfx::Point n{-u.y, u.x};
    // With S (100, 0) and E (0, 0), u is (1, 0) and the base centre (67, 0); the head's corners
    // are (67, 30) and (67, -30), the shaft's (67, 10) and (67, -10).
    const gfx::Point b = e + u * 67;
    return {e, b + n * 30, b - n * 30, s, b + n * 10, b - n * 10};
}

namespace {

gfx::Path triangle(gfx::Point a, gfx::Point b, gfx::Point c) {
    gfx::Path p;
    p.moveTo(a);
    p.lineTo(b);
    p.lineTo(c);
    p.closeSubpath();
    return p;
}

}  // namespace

void frameRect(gfx::Context& ctx, const gfx::Rect& r, double width) {
    if (!(r.size.width > 0 && r.size.height > 0) || !(width > 0)) return;
    gfx::Path frame = gfx::Path::rect(r);
    // Caps the width at half the shorter side. A 100 x 40 rectangle at width 10 gets an 80 x 20
    // hole; at 100 x 12 the cap is 6, no hole remains and the whole is filled.
    const double w = std::fmin(width, std::fmin(r.size.width, r.size.height) / 2);
    if (r.size.width > 2 * w && r.size.height > 2 * w)
        frame.addRect(gfx::Rect{r.origin.x + w, r.origin.y + w, r.size.width - 2 * w, r.size.height - 2 * w});
    // The even-odd rule is what leaves the inner rectangle empty.
    ctx.fillPath(frame, gfx::FillRule::EvenOdd);
}

void drawShape(gfx::Context& ctx, int64_t kind, gfx::Point s, gfx::Point e, const gfx::Color& color) {
    ctx.saveGState();
    ctx.setFillColor(color);
    ctx.setStrokeColor(color);
    switch (kind) {
        case Circle: {
            ctx.setLineWidth(kOutlineWidth);
            const double r = gfx::distance(s, e) / 2;
            const gfx::Point c = (s + e) / 2;
            ctx.strokePath(gfx::Path::ellipse(gfx::Rect{c.x - r, c.y - r, 2 * r, 2 * r}));
            break;
        }
        case Arrow: {
            const ArrowGeometry a = arrowGeometry(s, e);
            for (const gfx::Path& t : {triangle(a.apex, a.headLeft, a.headRight), triangle(a.tail, a.shaftLeft, a.shaftRight)}) {
                ctx.fillPath(t);
                ctx.strokePath(t);
            }
            break;
        }
        case Rectangle:
            // Taking minima and absolute differences gives a positive size whichever way the ends
            // were dragged.
            frameRect(ctx, gfx::Rect{std::fmin(s.x, e.x), std::fmin(s.y, e.y), std::fabs(s.x - e.x), std::fabs(s.y - e.y)},
                      kOutlineWidth);
            break;
        default: break;
    }
    ctx.restoreGState();
}

}  // namespace shape
