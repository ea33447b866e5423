/*
 * Builds, multiplies, inverts and prints 4 x 4 matrices that act on row vectors, so a translation
 * sits in the fourth row. Where a loop needs indices, the named fields are copied into a flat
 * row-major array and the result is copied back. translated, scaled and rotated build a fresh
 * matrix and pass it as the left operand of concat, which makes it act before the receiver. No
 * state is kept: each operation returns a new value.
 */
#include "platform/gfx/Transform3D.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace gfx {

namespace {
using M = std::array<double, 16>;

// Row-major: row i, column j (from 0) lands at i * 4 + j, so m32 is at 2 * 4 + 1 = 9. fromArray
// relies on the same order.
M toArray(const Transform3D& t) {
    return {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
            t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
}

Transform3D fromArray(const M& m) {
    Transform3D t;
    t.m11 = m[0]; t.m12 = m[1]; t.m13 = m[2]; t.m14 = m[3];
    t.m21 = m[4]; t.m22 = m[5]; t.m23 = m[6]; t.m24 = m[7];
    t.m31 = m[8]; t.m32 = m[9]; t.m33 = m[10]; t.m34 = m[11];
    t.m41 = m[12]; t.m42 = m[13]; t.m43 = m[14]; t.m44 = m[15];
    return t;
}
}  // namespace

// The matrix product t1 x t2. On row vectors t1 acts first: scale(2, 2, 1) then translation(10, 0,
// 0) sends x = 1 to 12, the reverse order to 22.
Transform3D concat(const Transform3D& t1, const Transform3D& t2) {
    M a = toArray(t1), b = toArray(t2), r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
    return fromArray(r);
}

Transform3D Transform3D::translation(double tx, double ty, double tz) {
    Transform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

Transform3D Transform3D::scale(double sx, double sy, double sz) {
    Transform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

Transform3D Transform3D::rotation(double radians, double x, double y, double z) {
    double len = std::sqrt(x * x + y * y + z * z);
    if (len == 0) return identity();
    // The formula below holds only for a unit axis, and the zero axis has to be gone before these
    // divisions.
    x /= len;
    y /= len;
    z /= len;
    double c = std::cos(radians), s = std::sin(radians), k = 1 - c;
    Transform3D t;
    // Laid out for row vectors: a quarter turn about +z has m12 = 1 and m21 = -1, so (1, 0) goes
    // to (0, 1).
    t.m11 = k * x * x + c;
    t.m12 = k * x * y + z * s;
    t.m13 = k * x * z - y * s;
    t.m21 = k * x * y - z * s;
    t.m22 = k * y * y + c;
    t.m23 = k * y * z + x * s;
    t.m31 = k * x * z + y * s;
    t.m32 = k * y * z - x * s;
    t.m33 = k * z * z + c;
    return t;
}

Transform3D Transform3D::fromAffine(const AffineTransform& a) {
    Transform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

bool Transform3D::isAffine() const {
    return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m33 == 1 && m34 == 0 &&
           m43 == 0 && m44 == 1;
}

// Drops the z and perspective terms without checking them; the result equals the whole transform
// only when isAffine() holds.
AffineTransform Transform3D::affine() const { return {m11, m12, m21, m22, m41, m42}; }

Transform3D Transform3D::translated(double tx, double ty, double tz) const {
    return concat(translation(tx, ty, tz), *this);
}
Transform3D Transform3D::scaled(double sx, double sy, double sz) const { return concat(scale(sx, sy, sz), *this); }
Transform3D Transform3D::rotated(double r, double x, double y, double z) const {
    return concat(rotation(r, x, y, z), *this);
}

// Gauss-Jordan elimination: the row steps that turn a into the identity turn inv from the identity
// into the inverse.
Transform3D Transform3D::inverted() const {
    M a = toArray(*this), inv{};
    for (int i = 0; i < 4; ++i) inv[i * 5] = 1;
    for (int col = 0; col < 4; ++col) {
        // The largest entry left in the column becomes the pivot, which avoids dividing by zero or
        // by a needlessly small number.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r * 4 + col]) > std::fabs(a[pivot * 4 + col])) pivot = r;
        if (a[pivot * 4 + col] == 0) return *this;
        if (pivot != col)
            for (int k = 0; k < 4; ++k) {
                std::swap(a[pivot * 4 + k], a[col * 4 + k]);
                std::swap(inv[pivot * 4 + k], inv[col * 4 + k]);
            }
        // Saved first, because the loop overwrites this entry when k == col; f below is saved for
        // the same reason.
        double p = a[col * 4 + col];
        for (int k = 0; k < 4; ++k) {
            a[col * 4 + k] /= p;
            inv[col * 4 + k] /= p;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            double f = a[r * 4 + col];
            if (f == 0) continue;
            for (int k = 0; k < 4; ++k) {
                a[r * 4 + k] -= f * a[col * 4 + k];
                inv[r * 4 + k] -= f * inv[col * 4 + k];
            }
        }
    }
    return fromArray(inv);
}

// Exact for a turn about z with equal positive x and y scale. The result lies between -pi and pi,
// so a turn of 3 pi / 2 reads as -pi / 2.
double Transform3D::rotationZ() const { return std::atan2(m12, m11); }

std::string Transform3D::describe() const {
    // %g writes at most 13 characters for a finite double, so sixteen of them and the separators
    // fit.
    char buf[400];
    std::snprintf(buf, sizeof buf, "[%g %g %g %g; %g %g %g %g; %g %g %g %g; %g %g %g %g]", m11, m12, m13, m14, m21,
                  m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44);
    return buf;
}

}  // namespace gfx
