#pragma once
// A tap of a number of fingers, a number of times. Recognised when the last finger of the
// last tap lifts; fails when a finger moves too far, the fingers stay down too long, too many
// fingers land, or the next tap does not come in time.

#include "platform/core/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"

namespace ui {

class TapGestureRecognizer : public GestureRecognizer {
    OSTREL_CLASS(TapGestureRecognizer, GestureRecognizer)
public:
    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int n) { taps_ = n > 0 ? n : 1; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n > 0 ? n : 1; }
    double allowableMovement() const { return movement_; }
    void setAllowableMovement(double m) { movement_ = m; }
    double maximumTapDuration() const { return maxDuration_; }
    void setMaximumTapDuration(double d) { maxDuration_ = d; }
    double maximumIntervalBetweenSuccessiveTaps() const { return maxInterval_; }
    void setMaximumIntervalBetweenSuccessiveTaps(double d) { maxInterval_ = d; }

    void touchesBegan_withEvent(const TouchSet&, Event&) override;
    void touchesMoved_withEvent(const TouchSet&, Event&) override;
    void touchesEnded_withEvent(const TouchSet&, Event&) override;
    void touchesCancelled_withEvent(const TouchSet&, Event&) override;
    void reset() override;
    bool isAwaitingInput() const override { return waiting_; }

private:
    void startTimer(double delay);
    void stopTimer();
    int taps_ = 1;
    int touchesRequired_ = 1;
    double movement_ = 10;
    double maxDuration_ = 1.5;
    double maxInterval_ = 0.35;
    int tapsDone_ = 0;
    int peak_ = 0;
    bool waiting_ = false;
    gfx::Point firstTapStart_;
    std::vector<std::pair<const Touch*, gfx::Point>> starts_;
    core::TimerRef timer_;
};

}  // namespace ui
