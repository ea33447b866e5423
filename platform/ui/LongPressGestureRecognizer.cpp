#include "platform/ui/LongPressGestureRecognizer.h"

namespace ui {

gfx::Point LongPressGestureRecognizer::centroid() const {
    gfx::Point sum;
    for (const auto& t : touches()) sum += t->locationInWindow();
    return touches().empty() ? sum : sum / double(touches().size());
}

void LongPressGestureRecognizer::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void LongPressGestureRecognizer::touchesBegan_withEvent(const TouchSet&, Event& event) {
    if (state() != State::Possible) return;
    int down = int(numberOfTouches());
    if (down > touchesRequired_) {
        stopTimer();
        setState(State::Failed);
        return;
    }
    if (down < touchesRequired_) return;
    start_ = centroid();
    pressedAt_ = event.timestamp();
    stopTimer();
    std::weak_ptr<core::Object> weak = weak_from_this();
    timer_ = core::RunLoop::main().scheduleTimer(duration_, false, [weak](core::Timer&) {
        auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        if (self && self->state() == State::Possible && int(self->numberOfTouches()) == self->touchesRequired_)
            self->setState(State::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved_withEvent(const TouchSet&, Event& event) {
    if (state() == State::Possible) {
        // A move made after the duration, read before the timer could fire: the press was held
        // still that long (an earlier move too far would have failed it), so it begins first.
        if (timer_ && event.timestamp() - pressedAt_ >= duration_) {
            stopTimer();
            setState(State::Began);
            if (state() == State::Began) setState(State::Changed);
            return;
        }
        if (timer_ && gfx::distance(centroid(), start_) > movement_) {
            stopTimer();
            setState(State::Failed);
        }
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded_withEvent(const TouchSet& touches, Event& event) {
    int remaining = int(numberOfTouches()) - int(touches.size());
    if (state() == State::Possible) {
        // A busy moment can hold the lift back until after the timer should have fired: it
        // comes in the same turn as the press, or before the timer's turn. The events' own
        // times still say the press was held (and held still) for the duration.
        const bool held = timer_ && event.timestamp() - pressedAt_ >= duration_ &&
                          gfx::distance(centroid(), start_) <= movement_;
        stopTimer();
        if (held) {
            setState(State::Began);
            if (state() == State::Began) setState(State::Ended);
            else if (state() == State::Possible) setState(State::Failed);  // still waiting on another
            return;
        }
        setState(State::Failed);
    } else if ((state() == State::Began || state() == State::Changed) && remaining < touchesRequired_) {
        setState(State::Ended);
    }
}

void LongPressGestureRecognizer::touchesCancelled_withEvent(const TouchSet&, Event&) {
    stopTimer();
    if (state() == State::Possible) setState(State::Failed);
    else setState(State::Cancelled);
}

void LongPressGestureRecognizer::reset() { stopTimer(); }

}  // namespace ui
