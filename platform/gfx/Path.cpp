/*
 * Stores a path as a list of move, line, curve and close elements, each holding just its own
 * points, so a segment starts wherever the one before it ended. The building methods append
 * through moveTo, lineTo, curveTo and closeSubpath, and start_ remembers where the current subpath
 * began, because a close returns there. Methods that walk the list, such as bounds and flattened,
 * carry the current and start points along for the same reason. Quadratics are turned into cubics
 * there, so one set of curve code serves both, and contains works on the flattened path, where
 * straight edges alone remain.
 */
#include "platform/gfx/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gfx {

namespace {
constexpr double kPi = std::numbers::pi;

Point lerp(Point a, Point b, double t) { return a + (b - a) * t; }

// Evaluates the cubic Bezier at t with the Bernstein weights; they add up to 1, so t = 0 gives p0
// and t = 1 gives p3.
Point cubicAt(Point p0, Point p1, Point p2, Point p3, double t) {
    double u = 1 - t;
    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

// Roots in (0, 1) of a t^2 + b t + c.
int quadraticRoots(double a, double b, double c, double out[2]) {
    // Roots at exactly 0 or 1 are dropped because the sole caller, bounds, adds the end points
    // itself. A double root is reported twice, which does no harm to a minimum and maximum.
    int n = 0;
    // Without a square term the equation is linear, and the general formula would divide by zero.
    // If b vanishes too there is no single root to report.
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12) {
            double t = -c / b;
            if (t > 0 && t < 1) out[n++] = t;
        }
        return n;
    }
    double disc = b * b - 4 * a * c;
    if (disc < 0) return 0;
    double s = std::sqrt(disc);
    for (double t : {(-b + s) / (2 * a), (-b - s) / (2 * a)})
        if (t > 0 && t < 1) out[n++] = t;
    return n;
}

// Appends the curve's points after a, ending with d; a itself is left out because the caller has
// already emitted it. Splits at the middle until a piece counts as flat.
void flattenCubic(std::vector<Point>& out, Point a, Point b, Point c, Point d, double tol, int depth) {
    // Distance of the control points from the chord bounds the curve's deviation.
    Point v = d - a;
    double len2 = dot(v, v);
    double db, dc;
    // With the ends practically in one place, as in a loop, the chord has no direction to measure
    // from, so the distance to a is used instead.
    if (len2 < 1e-18) {
        db = distance(b, a);
        dc = distance(c, a);
    } else {
        double len = std::sqrt(len2);
        db = std::fabs(cross(b - a, v)) / len;
        dc = std::fabs(cross(c - a, v)) / len;
    }
    // A cubic strays from its chord by at most three quarters of the larger control distance: with
    // both controls 4 away on the same side, the middle is 3 away. The depth limit caps one curve
    // at 65536 pieces, whatever the tolerance.
    if (depth >= 16 || std::max(db, dc) * 0.75 <= tol) {
        out.push_back(d);
        return;
    }
    // De Casteljau's split at t = 0.5: m lies on the curve, and both halves are exact cubics that
    // share it, so the pieces join without a gap.
    Point ab = lerp(a, b, 0.5), bc = lerp(b, c, 0.5), cd = lerp(c, d, 0.5);
    Point abc = lerp(ab, bc, 0.5), bcd = lerp(bc, cd, 0.5), m = lerp(abc, bcd, 0.5);
    flattenCubic(out, a, ab, abc, m, tol, depth + 1);
    flattenCubic(out, m, bcd, cd, d, tol, depth + 1);
}

// Quadratic control to the two cubic controls of the same curve.
void quadToCubic(Point p0, Point q, Point p2, Point& c1, Point& c2) {
    // Each cubic control lies two thirds of the way from an end to the quadratic's control. For
    // values 0, 3, 0 both become 2, and either form gives 1.5 at the middle.
    c1 = p0 + (q - p0) * (2.0 / 3.0);
    c2 = p2 + (q - p2) * (2.0 / 3.0);
}
}  // namespace

// Tells how many entries of points are in use. The end point is the last of them, which
// currentPoint relies on.
int PathElement::pointCount() const {
    switch (type) {
        case PathElementType::MoveTo:
        case PathElementType::LineTo: return 1;
        case PathElementType::QuadCurveTo: return 2;
        case PathElementType::CurveTo: return 3;
        case PathElementType::Close: return 0;
    }
    return 0;
}

bool PathElement::operator==(const PathElement& o) const {
    if (type != o.type) return false;
    // Compares just the entries this type uses, so leftovers in the other slots don't make equal
    // elements differ.
    for (int i = 0; i < pointCount(); ++i)
        if (!(points[size_t(i)] == o.points[size_t(i)])) return false;
    return true;
}

Path Path::rect(const Rect& r) {
    Path p;
    p.addRect(r);
    return p;
}

Path Path::ellipse(const Rect& r) {
    Path p;
    p.addEllipse(r);
    return p;
}

Path Path::roundedRect(const Rect& r, double radius, unsigned corners) {
    return roundedRect(r, Size(radius, radius), corners);
}

Path Path::roundedRect(const Rect& r, Size radii, unsigned corners) {
    Path p;
    p.addRoundedRect(r, radii, corners);
    return p;
}

// Gives a path that begins with a drawing call a starting point: the line's own end, or a curve's
// first control point. Without it the first segment would have nowhere to start.
void Path::ensureStart(Point p) {
    if (elements_.empty()) moveTo(p);
}

void Path::moveTo(Point p) {
    PathElement e;
    e.type = PathElementType::MoveTo;
    e.points[0] = p;
    elements_.push_back(e);
    // Lines and curves leave start_ alone, so it still names the subpath's beginning when a close
    // needs it.
    start_ = p;
}

void Path::lineTo(Point p) {
    ensureStart(p);
    PathElement e;
    e.type = PathElementType::LineTo;
    e.points[0] = p;
    elements_.push_back(e);
}

void Path::quadCurveTo(Point control, Point end) {
    ensureStart(control);
    PathElement e;
    e.type = PathElementType::QuadCurveTo;
    e.points[0] = control;
    e.points[1] = end;
    elements_.push_back(e);
}

void Path::curveTo(Point c1, Point c2, Point end) {
    ensureStart(c1);
    PathElement e;
    e.type = PathElementType::CurveTo;
    e.points[0] = c1;
    e.points[1] = c2;
    e.points[2] = end;
    elements_.push_back(e);
}

void Path::closeSubpath() {
    // An empty path stays empty, and closing twice in a row adds one Close.
    if (elements_.empty() || elements_.back().type == PathElementType::Close) return;
    PathElement e;
    e.type = PathElementType::Close;
    elements_.push_back(e);
}

// Clockwise here means growing angles, which looks clockwise when y points down. On a path that
// already has elements, a line joins its current point to the arc's start.
void Path::addArc(Point c, double r, double a0, double a1, bool clockwise) {
    // Outside input (SVG path data) can make any of these infinite or NaN; the piece count
    // below would then be an undefined conversion. Such an arc adds nothing.
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(r) || !std::isfinite(a0) || !std::isfinite(a1))
        return;
    double sweep = a1 - a0;
    // Two finite angles can still overflow when subtracted.
    if (!std::isfinite(sweep)) return;
    const double full = 2 * kPi;
    if (clockwise) {
        // An end angle on the wrong side is brought round by whole turns: clockwise from 0 to -90
        // degrees becomes a sweep of 270. A sweep in the right direction is cut to one full turn.
        if (sweep < 0) sweep = std::fmod(sweep, full) + full;
        sweep = std::min(sweep, full);
    } else {
        if (sweep > 0) sweep = std::fmod(sweep, full) - full;
        sweep = std::max(sweep, -full);
    }
    r = std::fabs(r);
    Point start(c.x + r * std::cos(a0), c.y + r * std::sin(a0));
    if (elements_.empty())
        moveTo(start);
    else
        lineTo(start);
    if (sweep == 0 || r == 0) return;
    // One cubic covers at most a quarter turn, which keeps the error small. The 1e-9 stops
    // rounding from adding a piece, so a half circle a hair over pi still takes 2, and the minimum
    // of 1 covers sweeps so tiny that the ceiling is 0.
    int pieces = std::max(1, int(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
    double step = sweep / pieces;
    // Length of the control arms for a unit circle; a quarter turn gives about 0.5523. It is
    // negative for a negative step, which turns the arms to face the direction of travel.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = a0;
    for (int i = 0; i < pieces; ++i) {
        double b = a + step;
        Point p0(c.x + r * std::cos(a), c.y + r * std::sin(a));
        Point p3(c.x + r * std::cos(b), c.y + r * std::sin(b));
        Point c1 = p0 + Point(-std::sin(a), std::cos(a)) * (k * r);
        Point c2 = p3 - Point(-std::sin(b), std::cos(b)) * (k * r);
        curveTo(c1, c2, p3);
        a = b;
    }
}

// Runs from the minimum corner towards larger x, then larger y. addEllipse and addRoundedRect turn
// the same way, so under the non-zero rule one nested in another adds to the winding and cuts no
// hole.
void Path::addRect(const Rect& r0) {
    if (r0.isNull()) return;
    Rect r = r0.standardized();
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    closeSubpath();
}

void Path::addEllipse(const Rect& r0) {
    if (r0.isNull()) return;
    Rect r = r0.standardized();
    double rx = r.width() / 2, ry = r.height() / 2;
    Point c = r.center();
    const double k = 0.5522847498307936;  // 4/3 (sqrt 2 - 1)
    moveTo({c.x + rx, c.y});
    curveTo({c.x + rx, c.y + ry * k}, {c.x + rx * k, c.y + ry}, {c.x, c.y + ry});
    curveTo({c.x - rx * k, c.y + ry}, {c.x - rx, c.y + ry * k}, {c.x - rx, c.y});
    curveTo({c.x - rx, c.y - ry * k}, {c.x - rx * k, c.y - ry}, {c.x, c.y - ry});
    curveTo({c.x + rx * k, c.y - ry}, {c.x + rx, c.y - ry * k}, {c.x + rx, c.y});
    closeSubpath();
}

void Path::addRoundedRect(const Rect& r0, Size radii, unsigned corners) {
    if (r0.isNull()) return;
    Rect r = r0.standardized();
    // Each radius is limited to half its side on its own, so corners can become elliptical: radius
    // 30 on a 100 by 20 rectangle gives 30 by 10.
    double rx = std::clamp(radii.width, 0.0, r.width() / 2), ry = std::clamp(radii.height, 0.0, r.height() / 2);
    if (rx == 0 || ry == 0 || (corners & AllCorners) == 0) {
        addRect(r);
        return;
    }
    const double k = 0.5522847498307936;
    auto R = [&](unsigned bit) { return (corners & bit) != 0; };
    double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
    // Starts just past the top left corner when that one is rounded; its curve, drawn last, then
    // ends exactly here.
    moveTo({R(CornerTopLeft) ? x0 + rx : x0, y0});
    if (R(CornerTopRight)) {
        lineTo({x1 - rx, y0});
        curveTo({x1 - rx + rx * k, y0}, {x1, y0 + ry - ry * k}, {x1, y0 + ry});
    } else {
        lineTo({x1, y0});
    }
    if (R(CornerBottomRight)) {
        lineTo({x1, y1 - ry});
        curveTo({x1, y1 - ry + ry * k}, {x1 - rx + rx * k, y1}, {x1 - rx, y1});
    } else {
        lineTo({x1, y1});
    }
    if (R(CornerBottomLeft)) {
        lineTo({x0 + rx, y1});
        curveTo({x0 + rx - rx * k, y1}, {x0, y1 - ry + ry * k}, {x0, y1 - ry});
    } else {
        lineTo({x0, y1});
    }
    if (R(CornerTopLeft)) {
        lineTo({x0, y0 + ry});
        curveTo({x0, y0 + ry - ry * k}, {x0 + rx - rx * k, y0}, {x0 + rx, y0});
    }
    closeSubpath();
}

void Path::addPath(const Path& other) {
    for (const auto& e : other.elements_) {
        elements_.push_back(e);
        // Keeps start_ at the last subpath copied, so a later close or currentPoint refers to that
        // one.
        if (e.type == PathElementType::MoveTo) start_ = e.points[0];
    }
}

Point Path::currentPoint() const {
    if (elements_.empty()) return {};
    const PathElement& e = elements_.back();
    // A Close has no points, so the index below would be -1; the pen is back at the subpath's
    // start.
    if (e.type == PathElementType::Close) return start_;
    return e.points[size_t(e.pointCount() - 1)];
}

// A cheap box that can be larger than the drawn shape, since a curve stays within the hull of its
// control points but seldom reaches them. bounds gives the tight one.
Rect Path::controlPointBounds() const {
    Rect out = Rect::null();
    for (const auto& e : elements_)
        for (int i = 0; i < e.pointCount(); ++i) out = out.unionWith(Rect(e.points[size_t(i)], Size()));
    return out;
}

Rect Path::bounds() const {
    if (elements_.empty()) return Rect::null();
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    auto add = [&](Point p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    };
    Point cur, start;
    for (const auto& e : elements_) {
        switch (e.type) {
            case PathElementType::MoveTo:
                cur = start = e.points[0];
                add(cur);
                break;
            case PathElementType::LineTo:
                cur = e.points[0];
                add(cur);
                break;
            case PathElementType::QuadCurveTo:
            case PathElementType::CurveTo: {
                Point p0 = cur, p1, p2, p3;
                if (e.type == PathElementType::QuadCurveTo) {
                    p3 = e.points[1];
                    quadToCubic(p0, e.points[0], p3, p1, p2);
                } else {
                    p1 = e.points[0];
                    p2 = e.points[1];
                    p3 = e.points[2];
                }
                add(p3);
                // Extremes where the derivative of each coordinate vanishes.
                for (int axis = 0; axis < 2; ++axis) {
                    auto g = [axis](Point p) { return axis ? p.y : p.x; };
                    // Coefficients of the derivative. For y values 0, 1, 1, 0 they are 0, -6 and
                    // 3, so t = 0.5 and the extreme is y = 0.75, where the control points would
                    // suggest 1.
                    double a = 3 * (-g(p0) + 3 * g(p1) - 3 * g(p2) + g(p3));
                    double b = 6 * (g(p0) - 2 * g(p1) + g(p2));
                    double c = 3 * (g(p1) - g(p0));
                    double roots[2];
                    int n = quadraticRoots(a, b, c, roots);
                    for (int i = 0; i < n; ++i) add(cubicAt(p0, p1, p2, p3, roots[i]));
                }
                cur = p3;
                break;
            }
            case PathElementType::Close: cur = start; break;
        }
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Path Path::flattened(double tolerance) const {
    // A zero or negative tolerance would otherwise split practically every bent curve down to the
    // depth limit.
    tolerance = std::max(tolerance, 1e-6);
    Path out;
    Point cur, start;
    std::vector<Point> pts;
    for (const auto& e : elements_) {
        switch (e.type) {
            case PathElementType::MoveTo:
                out.moveTo(e.points[0]);
                cur = start = e.points[0];
                break;
            case PathElementType::LineTo:
                out.lineTo(e.points[0]);
                cur = e.points[0];
                break;
            case PathElementType::QuadCurveTo:
            case PathElementType::CurveTo: {
                Point c1, c2, end;
                if (e.type == PathElementType::QuadCurveTo) {
                    end = e.points[1];
                    quadToCubic(cur, e.points[0], end, c1, c2);
                } else {
                    c1 = e.points[0];
                    c2 = e.points[1];
                    end = e.points[2];
                }
                pts.clear();
                flattenCubic(pts, cur, c1, c2, end, tolerance, 0);
                for (Point p : pts) out.lineTo(p);
                cur = end;
                break;
            }
            case PathElementType::Close:
                out.closeSubpath();
                cur = start;
                break;
        }
    }
    return out;
}

bool Path::contains(Point p, FillRule rule) const {
    Path flat = flattened(0.05);
    int winding = 0;
    int crossings = 0;
    auto edge = [&](Point a, Point b) {
        // Half-open rule on y so shared vertices count once.
        if ((a.y <= p.y) != (b.y <= p.y)) {
            double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            // An edge exactly at p doesn't count, so for a rectangle from 0 to 10 a point on the
            // left side is inside and one on the right side is outside.
            if (x > p.x) {
                ++crossings;
                winding += b.y > a.y ? 1 : -1;
            }
        }
    };
    Point cur, start;
    bool open = false;
    for (const auto& e : flat.elements_) {
        switch (e.type) {
            case PathElementType::MoveTo:
                // Filling treats an unclosed subpath as closed, so the missing edge is added here
                // and after the loop. After a Close, cur equals start and this edge counts for
                // nothing.
                if (open) edge(cur, start);
                cur = start = e.points[0];
                open = true;
                break;
            case PathElementType::LineTo:
                edge(cur, e.points[0]);
                cur = e.points[0];
                break;
            case PathElementType::Close:
                edge(cur, start);
                cur = start;
                break;
            default: break;
        }
    }
    if (open) edge(cur, start);
    return rule == FillRule::EvenOdd ? (crossings & 1) != 0 : winding != 0;
}

void Path::apply(const AffineTransform& t) {
    for (auto& e : elements_)
        for (int i = 0; i < e.pointCount(); ++i) e.points[size_t(i)] = t.apply(e.points[size_t(i)]);
    // start_ must move with the points, or currentPoint after a Close would report the old place.
    start_ = t.apply(start_);
}

Path Path::transformed(const AffineTransform& t) const {
    Path p = *this;
    p.apply(t);
    return p;
}

void Path::forEach(const std::function<void(const PathElement&)>& fn) const {
    if (!fn) return;
    for (const auto& e : elements_) fn(e);
}

std::string Path::describe() const {
    // Indexed by the element type's numeric value, so the letters must stay in the order of
    // PathElementType.
    static const char* names[] = {"M", "L", "Q", "C", "Z"};
    std::string s;
    for (const auto& e : elements_) {
        if (!s.empty()) s += ' ';
        s += names[int(e.type)];
        for (int i = 0; i < e.pointCount(); ++i) s += " " + gfx::describe(e.points[size_t(i)]);
    }
    return s;
}

}  // namespace gfx
