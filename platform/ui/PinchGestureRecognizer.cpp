/*
 * Derives a scale from the distance between the first two touches, relative to the baseline in
 * startDistance_ and baseScale_. touchesBegan and setScale set the baseline, touchesMoved computes
 * from it, and reset clears it.
 */
#include "platform/ui/PinchGestureRecognizer.h"

namespace ui {

double PinchGestureRecognizer::spread() const {
    if (touches().size() < 2) return 0;
    return gfx::distance(touches()[0]->locationInWindow(), touches()[1]->locationInWindow());
}

void PinchGestureRecognizer::setScale(double s) {
    scale_ = s;
    baseScale_ = s;
    // Measures from the current spread, so later movement multiplies the new scale instead of
    // jumping back.
    startDistance_ = spread();
    velocity_ = 0;
}

void PinchGestureRecognizer::touchesBegan_withEvent(const TouchSet&, Event& e) {
    if (touches().size() == 2) {
        startDistance_ = spread();
        baseScale_ = scale_;
        lastTime_ = e.timestamp();
    }
}

void PinchGestureRecognizer::touchesMoved_withEvent(const TouchSet&, Event& e) {
    // A zero baseline cannot be divided by, so such moves are ignored.
    if (touches().size() < 2 || !(startDistance_ > 0)) return;
    double d = spread();
    if (state() == State::Possible) {
        if (std::fabs(d - startDistance_) <= hysteresis_) return;
    }
    // From a base scale of 1, fingers going from 100 to 150 points apart give 1.5.
    double s = baseScale_ * d / startDistance_;
    double dt = e.timestamp() - lastTime_;
    velocity_ = dt > 0 ? (s - scale_) / dt : 0;
    scale_ = s;
    lastTime_ = e.timestamp();
    if (state() == State::Possible) setState(State::Began);
    else if (state() == State::Began || state() == State::Changed) setState(State::Changed);
}

void PinchGestureRecognizer::touchesEnded_withEvent(const TouchSet& ending, Event&) {
    size_t remaining = touches().size() - std::min(touches().size(), ending.size());
    if (remaining >= 2) return;
    // A pinch not yet begun survives while one finger stays down, so a second can join it.
    if (state() == State::Began || state() == State::Changed) setState(State::Ended);
    else if (state() == State::Possible && remaining == 0) setState(State::Failed);
}

void PinchGestureRecognizer::touchesCancelled_withEvent(const TouchSet&, Event&) {
    if (state() == State::Possible) setState(State::Failed);
    else setState(State::Cancelled);
}

void PinchGestureRecognizer::reset() {
    scale_ = 1;
    baseScale_ = 1;
    velocity_ = 0;
    startDistance_ = 0;
}

}  // namespace ui
