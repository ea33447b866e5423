#pragma once
// A press held still for a minimum duration: begins when the duration has passed with the
// fingers within the allowed movement, changes as they move, ends when they lift. A move or a
// lift that is read late (after a busy moment, before the timer could fire) but whose event
// time says the press had lasted the duration begins it first.

#include "platform/core/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"

namespace ui {

class LongPressGestureRecognizer : public GestureRecognizer {
    OSTREL_CLASS(LongPressGestureRecognizer, GestureRecognizer)
public:
    double minimumPressDuration() const { return duration_; }
    void setMinimumPressDuration(double d) { duration_ = d >= 0 ? d : 0; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n > 0 ? n : 1; }
    double allowableMovement() const { return movement_; }
    void setAllowableMovement(double m) { movement_ = m; }

    void touchesBegan_withEvent(const TouchSet&, Event&) override;
    void touchesMoved_withEvent(const TouchSet&, Event&) override;
    void touchesEnded_withEvent(const TouchSet&, Event&) override;
    void touchesCancelled_withEvent(const TouchSet&, Event&) override;
    void reset() override;

private:
    gfx::Point centroid() const;
    void stopTimer();
    double duration_ = 0.5;
    int touchesRequired_ = 1;
    double movement_ = 10;
    gfx::Point start_;
    double pressedAt_ = 0;  // the time of the event that put the last required touch down
    core::TimerRef timer_;
};

}  // namespace ui
