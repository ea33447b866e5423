#pragma once
// The shape tool's pure parts: the two ends and what a touch does to them, and the drawing of
// a rectangle outline, an arrow or a circle outline between the ends.

#include <cstdint>

#include "platform/gfx/Color.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Geometry.h"

namespace shape {

enum Kind : int64_t { Rectangle = 0, Arrow = 1, Circle = 2 };

// What a touch drags: 0 a new shape's end, 1 the start handle, 2 the end handle, 3 the shape.
class Ends {
public:
    explicit Ends(gfx::Size handleSize = {44, 44}) : handleSize_(handleSize) {}

    void beginNew(gfx::Point p);  // a new shape: both ends at p
    // A touch on a shown shape: on a handle's frame it drags that end, elsewhere the shape.
    void beginOnShape(gfx::Point p);
    void update(gfx::Point p);

    int mode() const { return mode_; }
    gfx::Point start() const { return start_; }
    gfx::Point end() const { return end_; }
    gfx::Rect startHandleFrame() const { return handleFrame(start_); }
    gfx::Rect endHandleFrame() const { return handleFrame(end_); }

private:
    gfx::Rect handleFrame(gfx::Point c) const;
    gfx::Size handleSize_;
    int mode_ = 0;
    gfx::Point start_, end_, translation_;
};

struct ArrowGeometry {
    gfx::Point apex, headLeft, headRight;     // the head: E and the base's two corners
    gfx::Point tail, shaftLeft, shaftRight;   // the shaft: S and the base's narrow corners
};
// u = (S - E) / |S - E|, or (-1, 0) when the ends coincide; the head's base 67 back along u,
// 30 to each side; the shaft 10 to each side.
ArrowGeometry arrowGeometry(gfx::Point start, gfx::Point end);

constexpr double kOutlineWidth = 10;

// Fills the frame of width inside r (the whole of r when it is narrower than two widths) in the
// fill colour: the outer edge of the frame is r's edge.
void frameRect(gfx::Context& ctx, const gfx::Rect& r, double width);

// Draws the shape of kind between start and end in color; other kinds draw nothing. The
// rectangle is the 10-wide frame inside the rectangle the ends span (its outer corners are the
// ends); the circle a 10-wide outline centred on the circle whose diameter joins the ends.
void drawShape(gfx::Context& ctx, int64_t kind, gfx::Point start, gfx::Point end, const gfx::Color& color);

}  // namespace shape
