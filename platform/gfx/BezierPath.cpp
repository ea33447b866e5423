/*
 * Hands a stored path to a context for filling or stroking, either the one given or the thread's
 * current one, and duplicates path objects with their style and fill rule.
 */
#include "platform/gfx/BezierPath.h"

#include "platform/gfx/Context.h"

namespace gfx {

std::shared_ptr<BezierPath> BezierPath::withArc(Point center, double radius, double start, double end, bool clockwise) {
    auto p = make();
    p->path_.addArc(center, radius, start, end, clockwise);
    return p;
}

void BezierPath::fill() const {
    if (Context* c = currentContext()) fillIn(*c);
}

void BezierPath::stroke() const {
    if (Context* c = currentContext()) strokeIn(*c);
}

void BezierPath::fillIn(Context& ctx) const {
    ctx.fillPath(path_, usesEvenOddFillRule_ ? FillRule::EvenOdd : FillRule::NonZero);
}

void BezierPath::strokeIn(Context& ctx) const {
    // The stroke style is part of the context's state, so it is set between a save and a restore;
    // otherwise the caller's line width and dashes would be replaced.
    ctx.saveGState();
    ctx.setStrokeStyle(style_);
    ctx.strokePath(path_);
    ctx.restoreGState();
}

std::shared_ptr<BezierPath> BezierPath::copy() const {
    auto p = make(path_);
    p->style_ = style_;
    p->usesEvenOddFillRule_ = usesEvenOddFillRule_;
    return p;
}

}  // namespace gfx
