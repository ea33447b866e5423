#pragma once
// A 2-D affine transform as the platform writes it: the matrix
//     | a  b  0 |
//     | c  d  0 |
//     | tx ty 1 |
// applied to row vectors, so a point maps to (a x + c y + tx, b x + d y + ty).
//
// Order is load-bearing and follows the platform exactly:
// - concat(t1, t2) applies t1 first, then t2.
// - t.translated(x, y), t.scaled(sx, sy) and t.rotated(a) put the new step *before* t
//   (the step acts in t's local space): t.translated(x, y) == concat(translation(x, y), t).
// - A context's concatCTM(t) likewise acts before the current transform.
// A positive angle turns +x towards +y (clockwise on a y-down screen).

#include <string>

#include "platform/gfx/Geometry.h"

namespace gfx {

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    constexpr AffineTransform() = default;
    constexpr AffineTransform(double a_, double b_, double c_, double d_, double tx_, double ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}

    static constexpr AffineTransform identity() { return {}; }
    static constexpr AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static constexpr AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians);

    bool operator==(const AffineTransform&) const = default;
    bool isIdentity() const { return *this == identity(); }

    AffineTransform translated(double x, double y) const;
    AffineTransform scaled(double sx, double sy) const;
    AffineTransform rotated(double radians) const;
    // The inverse; a singular transform is returned unchanged (the platform's rule).
    AffineTransform inverted() const;
    bool isInvertible() const { return a * d - b * c != 0; }
    double determinant() const { return a * d - b * c; }

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Sizes transform as vectors (no translation); components may come out negative.
    Size apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // The bounding box of the transformed corners (null stays null, infinite stays infinite).
    Rect apply(const Rect& r) const;

    std::string describe() const;
};

// t1 first, then t2.
AffineTransform concat(const AffineTransform& t1, const AffineTransform& t2);

}  // namespace gfx
