/*
 * Turns the changing direction of the line between the first two touches into a running rotation.
 * Two touches set a reference angle, each accepted move adds the small turn since that reference
 * and shifts it, and the state goes from Possible through Began to Changed. Lifting a finger
 * clears started_, so the next move with a usable pair only takes a new reference.
 */
#include "platform/ui/RotationGestureRecognizer.h"

#include <cmath>
#include <numbers>

namespace ui {

namespace {
// a - b brought into (-pi, pi].
double turn(double a, double b) {
    // remainder() gives a result from -pi to pi, so only -pi itself has to be moved. Going from
    // 3.1 to -3.1 is a difference of -6.2, which becomes a turn of about 0.08 across the seam.
    double d = std::remainder(a - b, 2 * std::numbers::pi);
    if (d <= -std::numbers::pi) d += 2 * std::numbers::pi;
    return d;
}
}  // namespace

bool RotationGestureRecognizer::angle(double& out) const {
    if (touches().size() < 2) return false;
    const gfx::Point a = touches()[0]->locationInWindow(), b = touches()[1]->locationInWindow();
    // Two touches at the same point have no direction; out is left as it was.
    if (a == b) return false;
    out = std::atan2(b.y - a.y, b.x - a.x);
    return true;
}

void RotationGestureRecognizer::setRotation(double r) {
    rotation_ = r;
    baseRotation_ = r;
    // The present angle becomes the reference for the new value. Without a usable pair started_ is
    // false and the next usable move takes it.
    started_ = angle(startAngle_);
    velocity_ = 0;
}

void RotationGestureRecognizer::touchesBegan_withEvent(const TouchSet&, Event& e) {
    // A third finger changes nothing, since angle() reads the first two touches.
    if (touches().size() == 2) {
        started_ = angle(startAngle_);
        baseRotation_ = rotation_;
        lastTime_ = e.timestamp();
    }
}

void RotationGestureRecognizer::touchesMoved_withEvent(const TouchSet&, Event& e) {
    double a = 0;
    if (!angle(a)) return;
    if (!started_) {  // a new pair of fingers: measured on from here, without a jump
        startAngle_ = a;
        baseRotation_ = rotation_;
        started_ = true;
        return;
    }
    // Each reading adds its turn since the last one, so the rotation may go past half a turn.
    const double next = baseRotation_ + turn(a, startAngle_);
    // The reference stays put while the turn is too small, so slow turns add up: with the default
    // 0.1, steps of 0.03 begin the gesture at the fourth, with a rotation of 0.12.
    if (state() == State::Possible && std::fabs(next - baseRotation_) <= hysteresis_) return;
    const double dt = e.timestamp() - lastTime_;
    velocity_ = dt > 0 ? (next - rotation_) / dt : 0;
    startAngle_ = a;
    baseRotation_ = next;
    rotation_ = next;
    lastTime_ = e.timestamp();
    if (state() == State::Possible) setState(State::Began);
    else if (state() == State::Began || state() == State::Changed) setState(State::Changed);
}

void RotationGestureRecognizer::touchesEnded_withEvent(const TouchSet& ending, Event&) {
    // The ending touches are counted as still in touches(); the min keeps the unsigned subtraction
    // from wrapping.
    const size_t remaining = touches().size() - std::min(touches().size(), ending.size());
    started_ = false;  // the pair may change
    if (remaining >= 2) return;
    if (state() == State::Began || state() == State::Changed) setState(State::Ended);
    else if (state() == State::Possible && remaining == 0) setState(State::Failed);
}

void RotationGestureRecognizer::touchesCancelled_withEvent(const TouchSet&, Event&) {
    if (state() == State::Possible) setState(State::Failed);
    else setState(State::Cancelled);
}

void RotationGestureRecognizer::reset() {
    rotation_ = 0;
    baseRotation_ = 0;
    velocity_ = 0;
    startAngle_ = 0;
    started_ = false;
}

}  // namespace ui
