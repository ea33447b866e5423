#pragma once
// Path construction and queries on gfx::BezierPath: a subset of SVG path data, circles,
// clipping paths, half-circle arcs, flattening of curves into lines and the nearest point.
//
// The SVG reader is deliberately small (and odd): numbers are separated by commas or minus
// signs only, every pair after a move is another move, the reflection point of S and T carries
// across all commands, and arcs are half circles to their end point.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/BezierPath.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Image.h"

namespace uikit {

gfx::BezierPathRef bezierPathWithSVGPath(const std::string& text);
// The oval in (center - r, center - r, 2r, 2r).
gfx::BezierPathRef bezierPathWithCenter_radius(gfx::Point center, double radius);
// The infinite rectangle and then each path, filled even-odd: keeps what is outside them.
gfx::BezierPathRef bezierPathWithClippingPaths(const std::vector<gfx::BezierPathRef>& paths);

// A half circle from the current point to the point, then a move to it.
void addArcToPoint_clockwise(gfx::BezierPath& path, gfx::Point point, bool clockwise);
// Each element in order; nothing for an empty block.
void apply(const gfx::BezierPath& path, const std::function<void(const gfx::PathElement&)>& block);

// Into the current context; the path's own line width is kept.
void strokeWithLineWidth_color(gfx::BezierPath& path, double width, const gfx::Color& color);
void fillWithColor(const gfx::BezierPath& path, const gfx::Color& color);
// The stroked path fitted into the size, in an image at the screen scale.
gfx::ImageRef imageWithSize_strokeColor_scale(const gfx::BezierPath& path, gfx::Size size, const gfx::Color& color,
                                              double scale);

// A cubic from `from` to `to` appended as lines, each flat within 0.1, at most 2^11 of them.
void addSegmentedCurveFromPoint_toPoint_controlPoint1_controlPoint2_level(gfx::BezierPath& path, gfx::Point from,
                                                                         gfx::Point to, gfx::Point c1,
                                                                         gfx::Point c2, int64_t level);
void addSegmentedCurveToPoint_controlPoint1_controlPoint2(gfx::BezierPath& path, gfx::Point to, gfx::Point c1,
                                                          gfx::Point c2);
// The flattened copy (moves, lines and closes), cached on the path; a segmented path is its
// own segmented path.
gfx::BezierPathRef segmentedPath(const gfx::BezierPathRef& path);

gfx::Point nearestPointTo(const gfx::BezierPathRef& path, gfx::Point p);
double distanceTo(const gfx::BezierPathRef& path, gfx::Point p);

}  // namespace uikit
