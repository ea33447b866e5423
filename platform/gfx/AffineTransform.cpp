/*
 * Builds, composes and inverts affine transforms and maps rectangles through them. The member
 * steps (translated, scaled, rotated) all go through concat() with the new step as its first
 * argument, so the order rule lives in that one function.
 */
#include "platform/gfx/AffineTransform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gfx {

AffineTransform AffineTransform::rotation(double radians) {
    double s = std::sin(radians), c = std::cos(radians);
    return {c, s, -s, c, 0, 0};
}

AffineTransform concat(const AffineTransform& t1, const AffineTransform& t2) {
    return {t1.a * t2.a + t1.b * t2.c,
            t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx,
            t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

AffineTransform AffineTransform::translated(double x, double y) const { return concat(translation(x, y), *this); }
AffineTransform AffineTransform::scaled(double sx, double sy) const { return concat(scale(sx, sy), *this); }
AffineTransform AffineTransform::rotated(double r) const { return concat(rotation(r), *this); }

AffineTransform AffineTransform::inverted() const {
    double det = determinant();
    // A zero or non-finite determinant would fill the result with infinities or NaN, so the
    // transform itself comes back and a caller that must know asks isInvertible() first.
    if (det == 0 || !std::isfinite(det)) return *this;
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The translation is undone after the linear part: for scale 2 with tx = 10, ia is 0.5 and the
    // new tx is -(10 * 0.5) = -5, so x = 3 goes to 16 and back to 3.
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

Rect AffineTransform::apply(const Rect& r) const {
    if (r.isNull() || r.isInfinite()) return r;
    Rect s = r.standardized();
    Point corners[4] = {apply(s.origin), apply(Point(s.origin.x + s.size.width, s.origin.y)),
                        apply(Point(s.origin.x, s.origin.y + s.size.height)),
                        apply(Point(s.origin.x + s.size.width, s.origin.y + s.size.height))};
    // A rotation or flip can make any corner the extreme one, so the box is grown over all four.
    double x1 = corners[0].x, x2 = x1, y1 = corners[0].y, y2 = y1;
    for (const Point& p : corners) {
        x1 = std::min(x1, p.x);
        x2 = std::max(x2, p.x);
        y1 = std::min(y1, p.y);
        y2 = std::max(y2, p.y);
    }
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

std::string AffineTransform::describe() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "[%g, %g, %g, %g, %g, %g]", a, b, c, d, tx, ty);
    return buf;
}

}  // namespace gfx
