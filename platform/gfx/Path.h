#pragma once
// A 2-D path: subpaths of moves, lines, quadratic and cubic curves and closes, in the
// coordinates it is built in. A value type (copies are independent).
//
// Elements are stored as the platform iterates them: a move and a line carry one point, a
// quadratic curve (control, end), a cubic (control 1, control 2, end), a close none.
// Arcs, ellipses and rounded rectangles are stored as cubic curves.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Geometry.h"

namespace gfx {

enum class PathElementType { MoveTo = 0, LineTo = 1, QuadCurveTo = 2, CurveTo = 3, Close = 4 };

struct PathElement {
    PathElementType type = PathElementType::MoveTo;
    std::array<Point, 3> points{};
    int pointCount() const;
    bool operator==(const PathElement& o) const;
};

enum class FillRule { NonZero, EvenOdd };

// Corner bits as the platform numbers them.
enum RectCorner : unsigned {
    CornerTopLeft = 1,
    CornerTopRight = 2,
    CornerBottomLeft = 4,
    CornerBottomRight = 8,
    AllCorners = 15,
};

class Path {
public:
    Path() = default;

    static Path rect(const Rect& r);
    static Path ellipse(const Rect& r);
    static Path roundedRect(const Rect& r, double radius, unsigned corners = AllCorners);
    static Path roundedRect(const Rect& r, Size radii, unsigned corners = AllCorners);

    // A line or curve with no current point starts with an implicit move to its first point
    // (the platform logs and does the same).
    void moveTo(Point p);
    void lineTo(Point p);
    void quadCurveTo(Point control, Point end);
    void curveTo(Point control1, Point control2, Point end);
    // An arc of the circle about center from startAngle to endAngle (radians; 0 along +x,
    // growing towards +y), turning clockwise (towards +y) when clockwise is true. A line is
    // drawn from the current point to the arc's start when there is one.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    // A closed subpath starting at the top-left corner going towards +x.
    void addRect(const Rect& r);
    void addEllipse(const Rect& r);
    void addRoundedRect(const Rect& r, Size radii, unsigned corners = AllCorners);
    void addPath(const Path& other);
    void closeSubpath();
    void removeAll() { elements_.clear(); }

    bool isEmpty() const { return elements_.empty(); }
    const std::vector<PathElement>& elements() const { return elements_; }
    // The end of the last element (a close goes back to its subpath's start); the origin
    // when empty.
    Point currentPoint() const;
    bool hasCurrentPoint() const { return !elements_.empty(); }

    // The tight bounds of the drawn shape (curves by their extremes, not their control
    // points); null for an empty path.
    Rect bounds() const;
    // The bounds of every point including control points.
    Rect controlPointBounds() const;

    // Whether a point is inside the filled area. Subpaths are closed implicitly.
    bool contains(Point p, FillRule rule = FillRule::NonZero) const;

    void apply(const AffineTransform& t);
    Path transformed(const AffineTransform& t) const;
    // Curves replaced by lines that stay within tolerance of them.
    Path flattened(double tolerance = 0.1) const;

    void forEach(const std::function<void(const PathElement&)>& fn) const;

    bool operator==(const Path& o) const { return elements_ == o.elements_; }
    std::string describe() const;

private:
    void ensureStart(Point p);
    std::vector<PathElement> elements_;
    Point start_;  // of the current subpath
};

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// How a path is stroked.
struct StrokeStyle {
    double width = 1;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    double miterLimit = 10;
    std::vector<double> dashes;  // empty: solid
    double dashPhase = 0;
    bool operator==(const StrokeStyle&) const = default;
};

}  // namespace gfx
