/*
 * Counts fingers and taps across the touch callbacks, with one timer serving two limits. The first
 * finger of a tap starts it for the longest press; when the last finger lifts, the gesture is
 * recognised or the timer restarts for the gap before the next tap. If it runs out in either phase
 * the gesture fails.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include <algorithm>

namespace ui {

void TapGestureRecognizer::startTimer(double delay) {
    stopTimer();
    // A weak reference, so a pending timer does not keep the recogniser alive.
    std::weak_ptr<core::Object> weak = weak_from_this();
    timer_ = core::RunLoop::main().scheduleTimer(delay, false, [weak](core::Timer&) {
        auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
        if (self && self->state() == State::Possible) {
            self->waiting_ = false;
            self->setState(State::Failed);
        }
    });
}

void TapGestureRecognizer::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void TapGestureRecognizer::touchesBegan_withEvent(const TouchSet& touches, Event&) {
    if (state() != State::Possible) return;
    if (waiting_) {  // the next tap has come
        waiting_ = false;
        stopTimer();
        peak_ = 0;
        starts_.clear();
    }
    bool firstOfTap = starts_.empty();
    for (const auto& t : touches) starts_.emplace_back(t.get(), t->locationInWindow());
    int down = int(numberOfTouches());
    peak_ = std::max(peak_, down);
    if (down > touchesRequired_) {
        setState(State::Failed);
        return;
    }
    // Measured from the first tap, not the previous one: a third tap 50 points from the first
    // fails even if the second lay between.
    if (tapsDone_ > 0 && firstOfTap && gfx::distance(touches.front()->locationInWindow(), firstTapStart_) > 45) {
        setState(State::Failed);
        return;
    }
    if (tapsDone_ == 0 && firstOfTap) firstTapStart_ = touches.front()->locationInWindow();
    if (firstOfTap) startTimer(maxDuration_);
}

void TapGestureRecognizer::touchesMoved_withEvent(const TouchSet& touches, Event&) {
    if (state() != State::Possible) return;
    for (const auto& t : touches) {
        auto it = std::find_if(starts_.begin(), starts_.end(), [&](const auto& s) { return s.first == t.get(); });
        if (it != starts_.end() && gfx::distance(it->second, t->locationInWindow()) > movement_) {
            setState(State::Failed);
            return;
        }
    }
}

void TapGestureRecognizer::touchesEnded_withEvent(const TouchSet& touches, Event&) {
    if (state() != State::Possible) return;
    // The lifting fingers still count in numberOfTouches, so one of two lifting leaves 2 - 1 = 1
    // and the tap goes on.
    int remaining = int(numberOfTouches()) - int(touches.size());
    if (remaining > 0) return;
    stopTimer();
    // Catches too few fingers; too many have already failed on landing.
    if (peak_ != touchesRequired_) {
        setState(State::Failed);
        return;
    }
    ++tapsDone_;
    if (tapsDone_ >= taps_) {
        setState(State::Ended);
        return;
    }
    waiting_ = true;
    starts_.clear();
    startTimer(maxInterval_);
}

void TapGestureRecognizer::touchesCancelled_withEvent(const TouchSet&, Event&) {
    if (state() == State::Possible) setState(State::Failed);
}

void TapGestureRecognizer::reset() {
    stopTimer();
    tapsDone_ = 0;
    peak_ = 0;
    waiting_ = false;
    starts_.clear();
}

}  // namespace ui
