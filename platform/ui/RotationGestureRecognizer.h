#pragma once
// Two fingers turning: rotation is the turn, in radians, of the line through the first two
// fingers since they came down (plus the rotation last set); positive turns clockwise on the
// screen (y down). Velocity is its change per second.

#include "platform/ui/GestureRecognizer.h"

namespace ui {

class RotationGestureRecognizer : public GestureRecognizer {
    OSTREL_CLASS(RotationGestureRecognizer, GestureRecognizer)
public:
    double rotation() const { return rotation_; }
    void setRotation(double r);
    double velocity() const { return velocity_; }
    // Turn (radians) before the rotation begins.
    double hysteresis() const { return hysteresis_; }
    void setHysteresis(double h) { hysteresis_ = h; }

    void touchesBegan_withEvent(const TouchSet&, Event&) override;
    void touchesMoved_withEvent(const TouchSet&, Event&) override;
    void touchesEnded_withEvent(const TouchSet&, Event&) override;
    void touchesCancelled_withEvent(const TouchSet&, Event&) override;
    void reset() override;

private:
    bool angle(double& out) const;
    double rotation_ = 0;
    double velocity_ = 0;
    double hysteresis_ = 0.1;
    bool started_ = false;
    double startAngle_ = 0;  // angle of the fingers' line at which the rotation is baseRotation_
    double baseRotation_ = 0;
    double lastTime_ = 0;
};

}  // namespace ui
