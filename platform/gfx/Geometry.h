#pragma once
// Points, sizes, rectangles and edge insets in points (doubles), with the platform's rules:
//
// - A rectangle with a negative width or height is the same area as its standardised form
//   (origin moved, size made positive); every query below standardises first.
// - The null rectangle (Rect::null(), origin at +infinity) is "no rectangle": the result of
//   intersecting rectangles that do not meet. It is the identity of union.
// - The infinite rectangle (Rect::infinite()) contains every point.
// - The zero rectangle is empty but not null: a union with it takes in the origin.
//
// Coordinates have their origin at the top left with y growing downwards wherever the
// platform draws (views, image contexts); see Context.h for the bottom-left bitmap contexts.

#include <cmath>
#include <limits>
#include <string>

namespace gfx {

struct Point {
    double x = 0, y = 0;
    constexpr Point() = default;
    constexpr Point(double x_, double y_) : x(x_), y(y_) {}
    static constexpr Point zero() { return {}; }
    bool operator==(const Point&) const = default;
    constexpr Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    constexpr Point operator-(Point o) const { return {x - o.x, y - o.y}; }
    constexpr Point operator*(double k) const { return {x * k, y * k}; }
    constexpr Point operator/(double k) const { return {x / k, y / k}; }
    Point& operator+=(Point o) { x += o.x; y += o.y; return *this; }
    Point& operator-=(Point o) { x -= o.x; y -= o.y; return *this; }
};

// Vector helpers on points.
inline double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
inline double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
inline double length(Point v) { return std::hypot(v.x, v.y); }
inline double distance(Point a, Point b) { return length(a - b); }
inline double distanceSquared(Point a, Point b) { Point d = a - b; return d.x * d.x + d.y * d.y; }

struct Size {
    double width = 0, height = 0;
    constexpr Size() = default;
    constexpr Size(double w, double h) : width(w), height(h) {}
    static constexpr Size zero() { return {}; }
    bool operator==(const Size&) const = default;
    constexpr Size operator*(double k) const { return {width * k, height * k}; }
    constexpr Size operator/(double k) const { return {width / k, height / k}; }
};

// A velocity or offset; the same shape as a point.
using Vector = Point;

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    constexpr EdgeInsets() = default;
    constexpr EdgeInsets(double t, double l, double b, double r) : top(t), left(l), bottom(b), right(r) {}
    static constexpr EdgeInsets zero() { return {}; }
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double w, double h) : origin(x, y), size(w, h) {}

    static constexpr Rect zero() { return {}; }
    static Rect null();
    static Rect infinite();

    // Exact field equality (two null rectangles are equal).
    bool operator==(const Rect& o) const;

    Rect standardized() const;
    bool isNull() const;
    bool isInfinite() const;
    // Null, or zero width or height.
    bool isEmpty() const;

    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    double width() const { return std::fabs(size.width); }
    double height() const { return std::fabs(size.height); }
    Point center() const { return {midX(), midY()}; }

    // Null when either is null or they do not overlap; touching edges give an empty,
    // non-null rectangle (the platform's rule).
    Rect intersection(const Rect& o) const;
    Rect unionWith(const Rect& o) const;
    bool intersects(const Rect& o) const;  // the intersection is not null and not empty
    // Points on the minimum edges are inside, on the maximum edges outside.
    bool contains(Point p) const;
    // The union with o equals this rectangle (and o is not null).
    bool contains(const Rect& o) const;

    // Shrinks each side by dx, dy (negative grows); a result of negative size is null.
    Rect insetBy(double dx, double dy) const;
    Rect offsetBy(double dx, double dy) const;
    // The smallest rectangle with integer edges that holds this one.
    Rect integral() const;

    std::string describe() const;
};

// The platform's UIEdgeInsetsInsetRect: top and left move the origin in, all four shrink the size.
Rect inset(const Rect& r, const EdgeInsets& insets);

std::string describe(Point p);
std::string describe(Size s);

}  // namespace gfx
