#pragma once
// Two fingers moving apart or together: scale is the fingers' distance over their distance
// when they came down (times the scale last set), velocity its change per second.

#include "platform/ui/GestureRecognizer.h"

namespace ui {

class PinchGestureRecognizer : public GestureRecognizer {
    OSTREL_CLASS(PinchGestureRecognizer, GestureRecognizer)
public:
    double scale() const { return scale_; }
    void setScale(double s);
    double velocity() const { return velocity_; }
    // Distance change (points) before the pinch begins.
    double hysteresis() const { return hysteresis_; }
    void setHysteresis(double h) { hysteresis_ = h; }

    void touchesBegan_withEvent(const TouchSet&, Event&) override;
    void touchesMoved_withEvent(const TouchSet&, Event&) override;
    void touchesEnded_withEvent(const TouchSet&, Event&) override;
    void touchesCancelled_withEvent(const TouchSet&, Event&) override;
    void reset() override;

private:
    double spread() const;
    double scale_ = 1;
    double velocity_ = 0;
    double hysteresis_ = 8;
    double startDistance_ = 0;  // distance at which the scale is baseScale_
    double baseScale_ = 1;
    double lastTime_ = 0;
};

}  // namespace ui
