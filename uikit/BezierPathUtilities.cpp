/*
 * Builds, draws and measures gfx::BezierPath objects. SVG text is cut into tokens by
 * bezierPathWithSVGPath, read into numbers by numbersOf and drawn by run, which hands the
 * reflection point on from command to command. Distance queries go through segmentedPath, which
 * turns curves into lines by repeated halving and stores the result on the source path for later
 * queries. Stroking and filling act on the current graphics context, while
 * imageWithSize_strokeColor_scale draws into one of its own.
 */
#include "uikit/BezierPathUtilities.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string_view>

#include "platform/core/Log.h"
#include "platform/gfx/Context.h"

namespace uikit {

namespace {

// Each of these ends a token. "z" is not among them, so it stays at the end of its token, where
// bezierPathWithSVGPath looks for it.
const std::string_view kSplit = " \nMmLlHhVvCcSsQqTtAa";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The numbers of a token: pieces between "," and "-", each negative when a "-" stands right
// before it; a piece that is not a number, or not a finite one ("1e999"), reads as 0.
std::vector<double> numbersOf(std::string_view token) {
    std::vector<double> out;
    size_t i = 0;
    while (i < token.size()) {
        size_t end = token.find_first_of(",-", i);
        if (end == std::string_view::npos) end = token.size();
        if (end > i) {
            // In "10,-5-3" the pieces are 10, 5 and 3, and the "-" before the last two makes the
            // result 10, -5, -3; the empty piece between "," and "-" adds nothing. The copy gives
            // strtod the terminator that a string_view lacks.
            std::string piece(token.substr(i, end - i));
            double v = std::strtod(piece.c_str(), nullptr);
            if (!std::isfinite(v)) v = 0;
            if (i > 0 && token[i - 1] == '-') v = -v;
            out.push_back(v);
        }
        i = end + 1;
    }
    return out;
}

// Repeats the command for each full group of its numbers and drops a rest that is too short:
// "L1,2,3" draws one line to (1, 2). The current point is read anew for each group, so relative
// steps build on each other.
void run(gfx::BezierPath& path, char command, const std::vector<double>& n, gfx::Point& reflection) {
    const bool relative = command >= 'a' && command <= 'z';
    const char c = char(relative ? command - 'a' + 'A' : command);
    size_t group = 0;
    switch (c) {
        case 'M': case 'L': case 'T': group = 2; break;
        case 'H': case 'V': group = 1; break;
        case 'C': group = 6; break;
        case 'S': case 'Q': group = 4; break;
        case 'A': group = 7; break;
        default: return;
    }
    for (size_t k = 0; k + group <= n.size(); k += group) {
        const gfx::Point P = path.currentPoint();
        const gfx::Point o = relative ? P : gfx::Point();
        // Relative steps can add up past the largest double: the rest of the command is dropped.
        for (size_t i = 0; i < group; ++i)
            if (!std::isfinite(n[k + i] + o.x) || !std::isfinite(n[k + i] + o.y)) return;
        auto pt = [&](size_t i) { return gfx::Point(n[k + i] + o.x, n[k + i + 1] + o.y); };
        switch (c) {
            case 'M': path.moveToPoint(pt(0)); break;
            case 'L': path.addLineToPoint(pt(0)); break;
            case 'H': path.addLineToPoint({n[k] + o.x, P.y}); break;
            case 'V': path.addLineToPoint({P.x, n[k] + o.y}); break;
            case 'C': {
                gfx::Point c1 = pt(0), c2 = pt(2), end = pt(4);
                path.addCurveToPoint_controlPoint1_controlPoint2(end, c1, c2);
                // The second control point mirrored in the end point, for a following S or T: an
                // end of (10, 0) with c2 at (8, 4) gives (12, -4).
                reflection = end * 2 - c2;
                break;
            }
            case 'S': {
                gfx::Point c2 = pt(0), end = pt(2);
                path.addCurveToPoint_controlPoint1_controlPoint2(end, reflection, c2);
                reflection = end * 2 - c2;
                break;
            }
            case 'Q': {
                gfx::Point q = pt(0), end = pt(2);
                path.addQuadCurveToPoint_controlPoint(end, q);
                reflection = end * 2 - q;
                break;
            }
            case 'T': {
                gfx::Point end = pt(0);
                path.addQuadCurveToPoint_controlPoint(end, reflection);
                reflection = end * 2 - reflection;
                break;
            }
            // Only the last two of the seven numbers count; radii, rotation and flags are not
            // used.
            case 'A': addArcToPoint_clockwise(path, pt(5), true); break;
        }
    }
}

}  // namespace

// Each token is read together with the character just before it, the command: "M0,0L10,0z" gives
// "0,0" after M and "10,0z" after L, so a move, a line and a close. Numbers must follow their
// letter directly; after a blank, that blank is taken as the command, and they are logged and not
// drawn.
gfx::BezierPathRef bezierPathWithSVGPath(const std::string& text) {
    auto path = gfx::BezierPath::make();
    gfx::Point reflection;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(kSplit, start);
        if (end == std::string::npos) end = text.size();
        std::string_view token = trim(std::string_view(text).substr(start, end - start));
        // A token needs the command character before it; text that starts with numbers has none.
        if (!token.empty() && start > 0) {
            const char command = text[start - 1];
            bool close = token.back() == 'z' || token.back() == 'Z';
            if (close) token.remove_suffix(1);
            if (std::string_view("MmLlHhVvCcSsQqTtAa").find(command) != std::string_view::npos)
                run(*path, command, numbersOf(token), reflection);
            else
                core::log("Unknown character found while decoding SVG path: %c", command);
            if (close) path->closePath();
        }
        start = end + 1;
    }
    return path;
}

gfx::BezierPathRef bezierPathWithCenter_radius(gfx::Point c, double r) {
    return gfx::BezierPath::withOval(gfx::Rect(c.x - r, c.y - r, 2 * r, 2 * r));
}

gfx::BezierPathRef bezierPathWithClippingPaths(const std::vector<gfx::BezierPathRef>& paths) {
    // Under the even-odd rule a point inside one path is covered twice, by it and by the
    // rectangle, and is left out; where two paths overlap the count is three and the point is
    // kept.
    auto out = gfx::BezierPath::withRect(gfx::Rect::infinite());
    for (const auto& p : paths)
        if (p) out->appendPath(*p);
    out->setUsesEvenOddFillRule(true);
    return out;
}

void addArcToPoint_clockwise(gfx::BezierPath& path, gfx::Point q, bool clockwise) {
    gfx::Point c = path.currentPoint();
    gfx::Point m = (c + q) / 2;
    double r = gfx::distance(q, c) / 2;
    double startAngle = std::atan2(c.y - m.y, c.x - m.x);
    path.addArcWithCenter_radius_startAngle_endAngle_clockwise(m, r, startAngle, startAngle + std::numbers::pi,
                                                               clockwise);
    // Puts the current point exactly on q whatever the arc's rounding, and starts a new subpath,
    // so a later close returns to q, not to a point before the arc.
    path.moveToPoint(q);
}

void apply(const gfx::BezierPath& path, const std::function<void(const gfx::PathElement&)>& block) {
    if (!block) return;
    path.path().forEach(block);
}

void strokeWithLineWidth_color(gfx::BezierPath& path, double width, const gfx::Color& color) {
    double previous = path.lineWidth();
    path.setLineWidth(width);
    if (gfx::Context* ctx = gfx::currentContext()) ctx->setStrokeColor(color);
    path.stroke();
    path.setLineWidth(previous);
}

void fillWithColor(const gfx::BezierPath& path, const gfx::Color& color) {
    if (gfx::Context* ctx = gfx::currentContext()) ctx->setFillColor(color);
    path.fill();
}

gfx::ImageRef imageWithSize_strokeColor_scale(const gfx::BezierPath& path, gfx::Size size, const gfx::Color& color,
                                              double scale) {
    gfx::ImageContext ic(size, false, 0);
    gfx::Rect b = path.bounds();
    // A straight horizontal or vertical path has one zero side: the other one fits it.
    double k = b.isNull() ? 0 : std::min(size.width / b.width(), size.height / b.height()) * scale;
    // A path of 20 x 10 in a size of 100 x 100 gets min(5, 10) = 5, and a scale of 0.8 makes that
    // 4. Null bounds give 0 and a single point gives infinity; both leave the image empty.
    if (std::isfinite(k) && k > 0) {
        gfx::Context& c = ic.context();
        c.translateCTM(size.width / 2, size.height / 2);
        c.scaleCTM(k, k);
        c.translateCTM(-b.midX(), -b.midY());
        auto copy = path.copy();
        // Undoes the scaling for the line: a width of 2 at k = 4 becomes 0.5 and is drawn as 2
        // again.
        copy->setLineWidth(path.lineWidth() / k);
        c.setStrokeColor(color);
        copy->strokeIn(c);
    }
    return ic.image();
}

void addSegmentedCurveFromPoint_toPoint_controlPoint1_controlPoint2_level(gfx::BezierPath& path, gfx::Point a,
                                                                         gfx::Point d, gfx::Point b, gfx::Point c,
                                                                         int64_t level) {
    if (level < 0) level = 0;  // a negative level would recurse without bound
    if (level < 11) {
        // The current point must already be a, as only end points are appended. The sum o is the
        // chord's length times the distances of both control points from the chord, so the test
        // asks whether these distances add up to less than 0.1. With a chord of 10 and both
        // controls 0.04 away, o is 0.8 and 0.64 < 1 holds. When a and d coincide, 0 < 0 fails, so
        // a loop is split rather than lost.
        gfx::Point v = d - a;
        double o = std::fabs(gfx::cross(b - d, v)) + std::fabs(gfx::cross(c - d, v));
        if (o * o < 0.01 * gfx::dot(v, v)) {
            path.addLineToPoint(d);
            return;
        }
        // Halves the cubic at its middle m, a point on the curve: (a, ab, abc, m) and (m, bcd, cd,
        // d) are its two halves. They are added in this order to keep the lines in sequence.
        gfx::Point ab = (a + b) / 2, bc = (b + c) / 2, cd = (c + d) / 2;
        gfx::Point abc = (ab + bc) / 2, bcd = (bc + cd) / 2, m = (abc + bcd) / 2;
        addSegmentedCurveFromPoint_toPoint_controlPoint1_controlPoint2_level(path, a, m, ab, abc, level + 1);
        addSegmentedCurveFromPoint_toPoint_controlPoint1_controlPoint2_level(path, m, d, bcd, cd, level + 1);
        return;
    }
    path.addLineToPoint(d);
}

void addSegmentedCurveToPoint_controlPoint1_controlPoint2(gfx::BezierPath& path, gfx::Point to, gfx::Point c1,
                                                          gfx::Point c2) {
    addSegmentedCurveFromPoint_toPoint_controlPoint1_controlPoint2_level(path, path.currentPoint(), to, c1, c2, 0);
}

namespace {
// Holds the flattened copy on a source path and true on the copy itself.
const char kSegmentedKey[] = "segmentedPath";
}

gfx::BezierPathRef segmentedPath(const gfx::BezierPathRef& path) {
    if (!path) return nullptr;
    core::Value cached = path->associatedValue(kSegmentedKey);
    // A segmented path marks itself (without holding itself, which would never be freed).
    if (cached.isBool() && cached.boolValue()) return path;
    if (auto obj = cached.objectAs<gfx::BezierPath>()) return obj;
    auto out = gfx::BezierPath::make();
    gfx::Point cur, start;
    for (const auto& e : path->path().elements()) {
        switch (e.type) {
            case gfx::PathElementType::MoveTo:
                out->moveToPoint(e.points[0]);
                cur = start = e.points[0];
                break;
            case gfx::PathElementType::LineTo:
                out->addLineToPoint(e.points[0]);
                cur = e.points[0];
                break;
            case gfx::PathElementType::QuadCurveTo:
                addSegmentedCurveFromPoint_toPoint_controlPoint1_controlPoint2_level(*out, cur, e.points[1],
                                                                                    e.points[0], e.points[0], 0);
                cur = e.points[1];
                break;
            case gfx::PathElementType::CurveTo:
                addSegmentedCurveFromPoint_toPoint_controlPoint1_controlPoint2_level(*out, cur, e.points[2],
                                                                                    e.points[0], e.points[1], 0);
                cur = e.points[2];
                break;
            case gfx::PathElementType::Close:
                out->closePath();
                cur = start;
                break;
        }
    }
    out->setAssociatedValue(kSegmentedKey, core::Value(true));
    path->setAssociatedValue(kSegmentedKey, core::Value(out));
    return out;
}

gfx::Point nearestPointTo(const gfx::BezierPathRef& path, gfx::Point p) {
    if (!path) return p;
    gfx::Point best = path->currentPoint();
    double bestD = gfx::distanceSquared(p, best);
    auto offer = [&](gfx::Point q) {
        double d = gfx::distanceSquared(p, q);
        if (d < bestD) {
            bestD = d;
            best = q;
        }
    };
    gfx::Point a, s;
    auto segment = [&](gfx::Point b) {
        if (!(b == a)) {
            gfx::Point ab = b - a;
            // u is where p projects onto the line: for a = (0, 0), b = (10, 0) and p = (3, 4) it
            // is 0.3, which offers (3, 0). At u <= 0 the nearest point is a, and an earlier offer
            // is already at least as near. A segment of no length is left out because it would
            // divide by zero.
            double u = gfx::dot(p - a, ab) / gfx::dot(ab, ab);
            if (u > 0) offer(u >= 1 ? b : a + ab * u);
        }
        a = b;
    };
    for (const auto& e : segmentedPath(path)->path().elements()) {
        switch (e.type) {
            case gfx::PathElementType::MoveTo:
                a = s = e.points[0];
                offer(a);
                break;
            case gfx::PathElementType::LineTo: segment(e.points[0]); break;
            case gfx::PathElementType::Close: segment(s); break;
            default: break;
        }
    }
    return best;
}

// A null path gives 0, since nearestPointTo then returns p itself.
double distanceTo(const gfx::BezierPathRef& path, gfx::Point p) { return gfx::distance(nearestPointTo(path, p), p); }

}  // namespace uikit
