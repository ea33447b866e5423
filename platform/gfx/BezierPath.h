#pragma once
// The platform's Bezier path object: a Path with its stroke style and fill rule, filled or
// stroked into the current context. An object (shared, with identity and associated values)
// because the UI kit caches derived paths on it.

#include <memory>

#include "platform/core/Object.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Path.h"

namespace gfx {

class Context;

class BezierPath : public core::Object {
    OSTREL_CLASS(BezierPath, core::Object)
public:
    BezierPath() = default;
    explicit BezierPath(Path p) : path_(std::move(p)) {}

    static std::shared_ptr<BezierPath> make(Path p = {}) { return core::make<BezierPath>(std::move(p)); }
    static std::shared_ptr<BezierPath> withRect(const Rect& r) { return make(Path::rect(r)); }
    static std::shared_ptr<BezierPath> withOval(const Rect& r) { return make(Path::ellipse(r)); }
    static std::shared_ptr<BezierPath> withRoundedRect(const Rect& r, double radius) { return make(Path::roundedRect(r, radius)); }
    static std::shared_ptr<BezierPath> withRoundedRect(const Rect& r, unsigned corners, Size radii) {
        return make(Path::roundedRect(r, radii, corners));
    }
    static std::shared_ptr<BezierPath> withArc(Point center, double radius, double start, double end, bool clockwise);

    Path& path() { return path_; }
    const Path& path() const { return path_; }

    void moveToPoint(Point p) { path_.moveTo(p); }
    void addLineToPoint(Point p) { path_.lineTo(p); }
    void addQuadCurveToPoint_controlPoint(Point end, Point c) { path_.quadCurveTo(c, end); }
    void addCurveToPoint_controlPoint1_controlPoint2(Point end, Point c1, Point c2) { path_.curveTo(c1, c2, end); }
    void addArcWithCenter_radius_startAngle_endAngle_clockwise(Point c, double r, double s, double e, bool cw) {
        path_.addArc(c, r, s, e, cw);
    }
    void appendPath(const BezierPath& o) { path_.addPath(o.path_); }
    void closePath() { path_.closeSubpath(); }
    void removeAllPoints() { path_.removeAll(); }
    void applyTransform(const AffineTransform& t) { path_.apply(t); }

    bool isEmpty() const { return path_.isEmpty(); }
    Point currentPoint() const { return path_.currentPoint(); }
    Rect bounds() const { return path_.bounds(); }
    bool containsPoint(Point p) const { return path_.contains(p, usesEvenOddFillRule_ ? FillRule::EvenOdd : FillRule::NonZero); }

    double lineWidth() const { return style_.width; }
    void setLineWidth(double w) { style_.width = w; }
    StrokeStyle& strokeStyle() { return style_; }
    const StrokeStyle& strokeStyle() const { return style_; }
    bool usesEvenOddFillRule() const { return usesEvenOddFillRule_; }
    void setUsesEvenOddFillRule(bool on) { usesEvenOddFillRule_ = on; }

    // Into the current context (nothing without one), with its current colours.
    void fill() const;
    void stroke() const;
    void fillIn(Context& ctx) const;
    void strokeIn(Context& ctx) const;
    // A new object with the same path and style.
    std::shared_ptr<BezierPath> copy() const;

private:
    Path path_;
    StrokeStyle style_;
    bool usesEvenOddFillRule_ = false;
};
using BezierPathRef = std::shared_ptr<BezierPath>;

}  // namespace gfx
