// The canvas's two- and three-finger gestures: zoom and move of the canvas frame within
// limits, the snap back on release, a refused move reported as a pan gesture, and the undo
// and redo taps with the flag that allows them.
#include <cmath>

#include "canvas/OstrelUserDefaults.h"
#include "canvas/OstrelView.h"
#include "platform/core/RunLoop.h"

namespace {

// Turns the movement of two fingers into a new canvas frame, a pan report or an undo or redo tap.
// setupPinching() takes a snapshot of fingers and frame, and updatePinching() then sends each
// movement to the handler for the current type, which starts as unknown until the direction of
// travel settles it. Zoom and move work from that snapshot and pass their result through
// restrictedRect() to storeFrame(). quitPinching() ends the gesture, and a pinch still
// unclassified there may count as a tap. Delayed performs close the tap window during a long hold
// and open it again after release.
gfx::Point midpoint(gfx::Point a, gfx::Point b) { return gfx::Point((a.x + b.x) / 2, (a.y + b.y) / 2); }
float vecLength(gfx::Point d) { return float(std::hypot(d.x, d.y)); }
// Left squared, which is enough to compare two distances.
double distance2(gfx::Point a, gfx::Point b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

}  // namespace

void OstrelView::setupPinching(int32_t type) {
    if (state_ != OstrelViewTouchStatePinching || currentTouches_.size() < 2) return;
    auto& loop = core::RunLoop::main();
    // A re-enable left over from the previous pinch could otherwise fire in the middle of this
    // one.
    loop.cancelPerforms(this, Selectors::enableUndoRedoGestures);
    loop.cancelPerforms(this, Selectors::disableUndoRedoGestures);
    const gfx::Point p0 = fingerPoint(0), p1 = fingerPoint(1);
    pinch_.type = pinch_.recognizedType = type;
    pinch_.step = 0;
    pinch_.locations[0] = p0;
    pinch_.locations[1] = p1;
    pinch_.distance = vecLength(p0 - p1);
    pinch_.origin = midpoint(p0, p1);
    // Later updates start from this frame rather than the last one, so clamping or rounding in one
    // step does not build up in the next.
    pinch_.frame = currentFrame_;
    if (type == OstrelPinchTypeUnknown) loop.performAfter(self(), Selectors::setupPinchingTypeMove, core::Value(), 0.3);
}

void OstrelView::setupPinchingTypeMove() {
    // Runs 0.3 s after the fingers landed. A pinch still unclassified by then was held too long
    // for a tap, so undo and redo are switched off; the pinch type is left alone.
    if ((state_ == OstrelViewTouchStatePinching || state_ == OstrelViewTouchStateIdle) &&
        pinch_.type == OstrelPinchTypeUnknown)
        disableUndoRedoGestures();
}

void OstrelView::updatePinching() {
    if (currentTouches_.size() < 2) return;
    const bool normal = mode_ == OstrelViewModeNormal;
    // Classification runs in every mode, while the handlers for zoom, move and pan are limited to
    // the modes that allow them.
    switch (pinch_.type) {
        case OstrelPinchTypeUnknown: updatePinchingTypeUnknown(); break;
        case OstrelPinchTypeZoom:
            if (normal || mode_ == OstrelViewModeZoomTarget) updatePinchingTypeZoom();
            break;
        case OstrelPinchTypeMove:
            if (normal || mode_ == OstrelViewModeMoveTarget) updatePinchingTypeMove();
            break;
        case OstrelPinchTypePanGesture:
            if (normal || mode_ == OstrelViewModeMoveTarget) updatePinchingTypePanGesture();
            break;
    }
}

void OstrelView::recognizePinchType(int32_t type) {
    if (type == pinch_.recognizedType) {
        // A type is accepted on its second reading in a row, so one stray movement decides
        // nothing. Move, Zoom, Zoom: the first two each set step to 1, and the third makes the
        // pinch a zoom.
        if (pinch_.step >= 1) pinch_.type = type;
        ++pinch_.step;
    } else {
        pinch_.step = 1;
        pinch_.recognizedType = type;
    }
}

void OstrelView::updatePinchingTypeUnknown() {
    const gfx::Point p0 = fingerPoint(0), p1 = fingerPoint(1);
    const gfx::Point d0 = p0 - pinch_.locations[0], d1 = p1 - pinch_.locations[1];
    // Travel is measured from the start positions, so slow movement adds up until one finger has
    // gone more than 10 pixels.
    if (!(vecLength(d0) > 10 || vecLength(d1) > 10)) return;
    // The sign of the dot product tells whether the fingers travel together: (12, 0) and (8, 3)
    // give 96, a move; (12, 0) and (-9, 0) give -108, a zoom. One finger at rest gives 0, also a
    // zoom.
    recognizePinchType(d0.x * d1.x + d0.y * d1.y > 0 ? OstrelPinchTypeMove : OstrelPinchTypeZoom);
    auto d = delegate();
    if (pinch_.type == OstrelPinchTypeMove) {
        disableUndoRedoGestures();
        if (!d || d->viewShouldBeginToMove(*this)) {
            // Modes 2 and 4 classify pinches but never move the canvas.
            if (mode_ == OstrelViewModeNormal || mode_ == OstrelViewModeMoveTarget) updatePinchingTypeMove();
            return;
        }
        // Reached only when a delegate exists and refused the move, so d can be used below without
        // a check.
        pinch_.type = OstrelPinchTypePanGesture;
        const double k = contentScaleFactor();
        const gfx::Point m = midpoint(p0, p1);
        pinch_.point = gfx::Point(m.x / k, m.y / k);
        const gfx::Point sum = d0 + d1;
        // Fractions are dropped before the comparison, so 20.9 against 20.2 is a tie and reports
        // both direction bits.
        const int64_t h = int64_t(std::fabs(sum.x)), v = int64_t(std::fabs(sum.y));
        const int64_t hbit = sum.x < 0 ? OstrelPanLeft : OstrelPanRight, vbit = sum.y < 0 ? OstrelPanUp : OstrelPanDown;
        pinch_.direction = h > v ? hbit : v > h ? vbit : (hbit | vbit);
        d->view_didRecognizePanGestureAtPoint_state_direction(*this, pinch_.point, 0, pinch_.direction);
    } else if (pinch_.type == OstrelPinchTypeZoom) {
        disableUndoRedoGestures();
        canZoom_ = true;
        if (d && !d->viewShouldBeginToZoom(*this)) {
            // The type stays zoom, but updatePinchingTypeZoom() returns at once for the rest of
            // this pinch.
            canZoom_ = false;
            return;
        }
        if (mode_ == OstrelViewModeNormal || mode_ == OstrelViewModeZoomTarget) updatePinchingTypeZoom();
    }
}

void OstrelView::updatePinchingTypeZoom() {
    // A zero starting distance would make the division below meaningless.
    if (!canZoom_ || !(pinch_.distance > 0)) return;
    const gfx::Rect D = defaultFrame();
    const double W = D.size.width, H = D.size.height;
    const double w0 = pinch_.frame.size.width, h0 = pinch_.frame.size.height;
    if (!(w0 > 0 && h0 > 0)) return;
    const gfx::Point p0 = fingerPoint(0), p1 = fingerPoint(1);
    double s = vecLength(p0 - p1) / pinch_.distance;
    if (w0 * s < 0.9 * W) {
        s = 0.9 * W / w0;
    } else if (h0 * s < 0.9 * H) {
        s = 0.9 * H / h0;
    } else {
        // The live limit lies a little above the one applied on release, 7 against 6 or 2.1
        // against 2, so the canvas can be stretched slightly and then springs back. The lower
        // limit of 0.9 works the same way against the fitted size.
        const double M = mode_ == OstrelViewModeZoomTarget ? 2.1 : 7.0;
        if (w0 * s > M * W) s = M * W / w0;
        else if (h0 * s > M * H) s = M * H / h0;
    }
    gfx::Point origin;
    gfx::Point target;
    auto d = delegate();
    if (mode_ == OstrelViewModeZoomTarget && d) target = d->viewZoomTarget(*this);
    if (target != gfx::Point::zero()) {
        // Places the frame at a fraction of the free space: width 1000, frame 2000 and target 0.5
        // give x = -500, which is centred.
        origin = gfx::Point((W - w0 * s) * target.x, (H - h0 * s) * target.y);
    } else {
        const gfx::Point m = midpoint(p0, p1), c = midpoint(pinch_.locations[0], pinch_.locations[1]);
        const gfx::Point f = pinch_.frame.origin;
        // Keeps the spot that was between the fingers between them. Start midpoint 300, frame x
        // 100, scale 2 and midpoint now 320 give 320 - 2 * 200 = -80; the spot, now 400 into the
        // frame, lands at 320.
        origin = gfx::Point(m.x - s * (c.x - f.x), m.y - s * (c.y - f.y));
    }
    storeFrame(restrictedRect(gfx::Rect(origin, gfx::Size(w0 * s, h0 * s))));
}

void OstrelView::updatePinchingTypeMove() {
    const gfx::Point m = midpoint(fingerPoint(0), fingerPoint(1));
    // The starting origin plus the midpoint's travel: frame x 50 with the midpoint going from 300
    // to 340 gives 90.
    const gfx::Point candidate = pinch_.frame.origin + (m - pinch_.origin);
    const gfx::Size size = currentFrame_.size;
    gfx::Point origin = candidate;
    gfx::Point target;
    auto d = delegate();
    if (mode_ == OstrelViewModeMoveTarget && d) target = d->viewMoveTarget(*this);
    if (target != gfx::Point::zero()) {
        const gfx::Rect D = defaultFrame();
        const gfx::Point T((D.size.width - size.width) * target.x, (D.size.height - size.height) * target.y);
        // The distance check uses the clamped position, where the canvas would really end up.
        const gfx::Point R = restrictedRect(gfx::Rect(candidate, size)).origin;
        // Follow the fingers only while that brings the canvas closer to the target.
        origin = distance2(currentFrame_.origin, T) > distance2(R, T) ? candidate : currentFrame_.origin;
    }
    storeFrame(restrictedRect(gfx::Rect(origin, size)));
}

void OstrelView::updatePinchingTypePanGesture() {
    const double k = contentScaleFactor();
    const gfx::Point m = midpoint(fingerPoint(0), fingerPoint(1));
    const gfx::Point q(m.x / k, m.y / k);
    // Measured from the last reported point, so the bits describe the latest step and not the
    // whole gesture. No movement gives 0, an exact diagonal both bits.
    const double dx = q.x - pinch_.point.x, dy = q.y - pinch_.point.y;
    const int64_t hbit = dx < 0 ? int64_t(OstrelPanLeft) : dx > 0 ? int64_t(OstrelPanRight) : 0;
    const int64_t vbit = dy < 0 ? int64_t(OstrelPanUp) : dy > 0 ? int64_t(OstrelPanDown) : 0;
    const int64_t bits = std::fabs(dx) > std::fabs(dy) ? hbit : std::fabs(dy) > std::fabs(dx) ? vbit : (hbit | vbit);
    pinch_.point = q;
    pinch_.direction = bits;
    if (auto d = delegate()) d->view_didRecognizePanGestureAtPoint_state_direction(*this, q, 1, bits);
}

gfx::Rect OstrelView::restrictedRect(const gfx::Rect& r) const {
    const gfx::Rect D = defaultFrame();
    const double W = D.size.width, H = D.size.height;
    double x = r.origin.x, y = r.origin.y;
    const double w = r.size.width, h = r.size.height;
    const bool nearSize = std::fabs(float(w / W) - 1) < 0.02f || std::fabs(float(h / H) - 1) < 0.02f;
    // A frame near the default size and near zero snaps into place. With W = 1000 and the height
    // and y in range, width 1015 at x = 20 snaps, but x = 30 is beyond 25 and does not.
    if (nearSize && std::fabs(x) < 0.025 * W && std::fabs(y) < 0.025 * H) return gfx::Rect(0, 0, W, H);
    // The margin is 200 view points. At scale 1 with W = 1000, a frame 2000 wide at x = -1500 ends
    // at 500, short of 800, so x becomes 800 - 2000 = -1200.
    const double m = double(200 * float(contentScaleFactor()));
    if (x > m) x = m;
    else if (x + w < W - m) x = W - m - w;
    if (y > m) y = m;
    else if (y + h < H - m) y = H - m - h;
    return gfx::Rect(x, y, w, h);
}

void OstrelView::quitPinching() {
    auto& loop = core::RunLoop::main();
    // Stops the hold timer, which could otherwise switch undo and redo off after the fingers have
    // gone.
    loop.cancelPerforms(this, Selectors::setupPinchingTypeMove);
    loop.performAfter(self(), Selectors::enableUndoRedoGestures, core::Value(), 0.5);
    auto d = delegate();
    switch (pinch_.type) {
        case OstrelPinchTypeUnknown:
            if ((mode_ == OstrelViewModeNormal || mode_ == OstrelViewModeTapsOnly) &&
                pinch_.distance < (canRedo_ ? 400 : 200) * contentScaleFactor() && undoRedoGesturesEnabled_) {
                if (auto store = settingsStore()) {
                    if (canRedo_) store->redo();
                    else store->undo();
                }
            }
            break;
        case OstrelPinchTypeZoom: quitPinchingTypeZoom(); break;
        case OstrelPinchTypeMove:
            if (d) d->view_didMoveToFrame(*this, currentFrame_);
            break;
        case OstrelPinchTypePanGesture:
            if (d) d->view_didRecognizePanGestureAtPoint_state_direction(*this, pinch_.point, 2, pinch_.direction);
            loop.performAfter(self(), Selectors::enableUndoRedoGestures, core::Value(), 0.5);
            break;
    }
    // Cleared after each pinch, so the next tap means undo unless canRedo_ is set again.
    canRedo_ = false;
}

void OstrelView::quitPinchingTypeZoom() {
    const gfx::Rect D = defaultFrame();
    const double W = D.size.width, H = D.size.height;
    const gfx::Rect cur = currentFrame_;
    const gfx::Point f = pinch_.frame.origin;
    const double w0 = pinch_.frame.size.width, h0 = pinch_.frame.size.height;
    const float sW = float(cur.size.width / W), sH = float(cur.size.height / H);
    const double bound = mode_ == OstrelViewModeZoomTarget ? 2 : 6;
    if (sH < 1 || sW < 1) {
        setBriskoFrame_animated(D, true);
    } else if (sW > bound && w0 > 0) {
        // o is the scale from the gesture's start that lands on the bound: W = 1000, w0 = 2000 and
        // bound 6 give o = 3, while a current width of 6500 gives s1 = 3.25.
        const float o = float(W * bound / w0), s1 = float(cur.size.width / w0);
        const gfx::Size size(w0 * o, h0 * o);
        gfx::Point origin;
        if (std::fabs(1 - s1) < 1e-6f) {
            // The width did not change during the gesture: shrink about the frame's centre.
            origin = gfx::Point(cur.midX() - size.width / 2, cur.midY() - size.height / 2);
        } else {
            // Under a fixed midpoint the origin shifts in proportion to the change of scale, so
            // the shift is scaled back by k. With o = 3 and s1 = 3.25, k = 2 / 2.25, and a shift
            // of -900 becomes -800.
            const double k = (1 - o) / (1 - s1);
            origin = gfx::Point(f.x + (cur.origin.x - f.x) * k, f.y + (cur.origin.y - f.y) * k);
        }
        setBriskoFrame_animated(restrictedRect(gfx::Rect(origin, size)), true);
    }
    core::RunLoop::main().performAfter(self(), Selectors::enableUndoRedoGestures, core::Value(), 0.5);
    // sW was taken before the animation, so the delegate hears the scale at release.
    if (auto d = delegate()) d->view_didZoomWithScale(*this, sW);
}

void OstrelView::enableUndoRedoGestures() {
    if (undoRedoGesturesEnabled_) return;
    undoRedoGesturesEnabled_ = true;
    // Drops further copies still waiting, since ending a zoom or pan pinch books this call twice.
    core::RunLoop::main().cancelPerforms(this, Selectors::enableUndoRedoGestures);
    if (auto d = delegate()) d->viewDidEnableUndoRedoGestures(*this);
}

void OstrelView::disableUndoRedoGestures() {
    // Returning early when nothing changes means the delegate hears only real switches.
    if (!undoRedoGesturesEnabled_) return;
    undoRedoGesturesEnabled_ = false;
    core::RunLoop::main().cancelPerforms(this, Selectors::disableUndoRedoGestures);
    if (auto d = delegate()) d->viewDidDisableUndoRedoGestures(*this);
}
