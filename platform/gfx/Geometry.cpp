/*
 * Implements the rectangle rules on plain double fields, with null and infinite encoded as special
 * values. Operations deal with those special values first, then standardise and compute on minimum
 * and maximum edges, so callers may pass negative sizes. The edge-inset helper is the exception
 * and works on the fields as stored.
 */
#include "platform/gfx/Geometry.h"

#include <algorithm>
#include <cstdio>

namespace gfx {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();

std::string fmt(double v) {
    char buf[32];
    // Six significant digits at most, so 1234567 prints as 1.23457e+06. The longest such text fits
    // well within the buffer.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
}  // namespace

Rect Rect::null() { return Rect(kInf, kInf, 0, 0); }
// Starting at minus half the largest double keeps the maximum edge at plus half of it, so adding
// origin and width does not overflow.
Rect Rect::infinite() { return Rect(-kMax / 2, -kMax / 2, kMax, kMax); }

// Compares without standardising: (10, 10, -5, -5) and (5, 5, 5, 5) cover the same area but are
// not equal.
bool Rect::operator==(const Rect& o) const { return origin == o.origin && size == o.size; }

// For example, (10, 20, -4, 6) becomes (6, 20, 4, 6). A rect with just one infinite coordinate
// counts as null and comes back as the exact null() value, which makes equality between nulls
// work.
Rect Rect::standardized() const {
    if (isNull()) return null();
    Rect r = *this;
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

bool Rect::isNull() const { return origin.x == kInf || origin.y == kInf; }
bool Rect::isInfinite() const { return *this == infinite(); }
// A negative size is not empty, since it still covers an area.
bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

double Rect::minX() const { return standardized().origin.x; }
double Rect::maxX() const { Rect s = standardized(); return s.origin.x + s.size.width; }
double Rect::midX() const { Rect s = standardized(); return s.origin.x + s.size.width / 2; }
double Rect::minY() const { return standardized().origin.y; }
double Rect::maxY() const { Rect s = standardized(); return s.origin.y + s.size.height; }
double Rect::midY() const { Rect s = standardized(); return s.origin.y + s.size.height / 2; }

Rect Rect::intersection(const Rect& o) const {
    if (isNull() || o.isNull()) return null();
    if (isInfinite()) return o.standardized();
    if (o.isInfinite()) return standardized();
    Rect a = standardized(), b = o.standardized();
    double x1 = std::max(a.origin.x, b.origin.x);
    double y1 = std::max(a.origin.y, b.origin.y);
    double x2 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    double y2 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    // Strict comparison keeps touching edges: spans 0 to 10 and 10 to 20 meet in a zero width at
    // 10, while 0 to 10 and 12 to 20 give null.
    if (x2 < x1 || y2 < y1) return null();
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

Rect Rect::unionWith(const Rect& o) const {
    if (isNull()) return o.standardized();
    if (o.isNull()) return standardized();
    // Returned directly so the result is exactly infinite() and isInfinite() still recognises it.
    if (isInfinite() || o.isInfinite()) return infinite();
    Rect a = standardized(), b = o.standardized();
    double x1 = std::min(a.origin.x, b.origin.x);
    double y1 = std::min(a.origin.y, b.origin.y);
    double x2 = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
    double y2 = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

bool Rect::intersects(const Rect& o) const { return !intersection(o).isEmpty(); }

bool Rect::contains(Point p) const {
    if (isNull()) return false;
    // Needed because the edge test below would reject points beyond half the largest double.
    if (isInfinite()) return true;
    Rect s = standardized();
    return p.x >= s.origin.x && p.x < s.origin.x + s.size.width && p.y >= s.origin.y &&
           p.y < s.origin.y + s.size.height;
}

bool Rect::contains(const Rect& o) const {
    if (isNull() || o.isNull()) return false;
    // A union that adds nothing means o lies inside. The union is standardised, so this side must
    // be too.
    return unionWith(o) == standardized();
}

Rect Rect::insetBy(double dx, double dy) const {
    if (isNull()) return null();
    Rect s = standardized();
    s.origin.x += dx;
    s.origin.y += dy;
    s.size.width -= 2 * dx;
    s.size.height -= 2 * dy;
    // Insetting a 10 by 10 rect by 5 leaves an empty rect at its centre; by 6 the size would be
    // -2, and the result is null.
    if (s.size.width < 0 || s.size.height < 0) return null();
    return s;
}

Rect Rect::offsetBy(double dx, double dy) const {
    if (isNull()) return null();
    Rect s = standardized();
    s.origin.x += dx;
    s.origin.y += dy;
    return s;
}

Rect Rect::integral() const {
    if (isNull() || isInfinite()) return *this;
    Rect s = standardized();
    // Edges are rounded outwards, not the size: (0.5, 0.5, 1, 1) spans 0.5 to 1.5 and becomes (0,
    // 0, 2, 2).
    double x1 = std::floor(s.origin.x), y1 = std::floor(s.origin.y);
    double x2 = std::ceil(s.origin.x + s.size.width), y2 = std::ceil(s.origin.y + s.size.height);
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

std::string Rect::describe() const {
    if (isNull()) return "{null}";
    if (isInfinite()) return "{infinite}";
    // The gfx:: prefix is required, because inside the class the member describe() hides the free
    // functions.
    return "{" + gfx::describe(origin) + ", " + gfx::describe(size) + "}";
}

// Unlike insetBy, this neither standardises nor returns null: insets wider than the rect leave a
// negative size.
Rect inset(const Rect& r, const EdgeInsets& e) {
    return Rect(r.origin.x + e.left, r.origin.y + e.top, r.size.width - (e.left + e.right),
                r.size.height - (e.top + e.bottom));
}

std::string describe(Point p) { return "{" + fmt(p.x) + ", " + fmt(p.y) + "}"; }
std::string describe(Size s) { return "{" + fmt(s.width) + ", " + fmt(s.height) + "}"; }

}  // namespace gfx
