#pragma once
// Turns desktop input into the touches the views expect, for both backends.
//
// - Left button: one finger (long press works by holding it). Force is unknown (0 of 0).
// - Right click: two fingers 60 points apart about the pointer, down and up with the button
//   (a two-finger tap); shift + right click: three fingers 30 points apart (a three-finger tap).
//   They follow the pointer while the button is held.
// - Middle drag: two fingers 60 points apart moving together (a two-finger move).
// - Ctrl + wheel: a pinch mirrored about the pointer; each notch spreads (or closes) the
//   fingers by a quarter in two moves of more than 10 points; the fingers lift 300 ms after
//   the last notch, or when ctrl is released.
// - Wheel without ctrl: a scroll; fractional (precise) amounts count as a continuous
//   (trackpad) scroll that ends 300 ms after its last step, whole notches as discrete ones.
// - Touch screen: each finger a finger. Pen tablet: a stylus touch with force = pressure
//   (maximum 1), its altitude and its azimuth.
// Losing focus ends every touch the router holds (as ended, not cancelled).
//
// Timestamps are made strictly increasing (by 1 ms steps when two inputs share a time).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/Geometry.h"
#include "platform/ui/Touch.h"

namespace ui {

class Window;

class InputRouter {
public:
    enum class Button { Left, Middle, Right };
    struct Modifiers {
        bool shift = false, ctrl = false, alt = false;
    };
    // The window that receives the touches (the key window when null).
    explicit InputRouter(std::function<std::shared_ptr<Window>()> window = nullptr);

    void mouseDown(Button b, gfx::Point p, Modifiers m, double t);
    void mouseMove(gfx::Point p, Modifiers m, double t);
    void mouseUp(Button b, gfx::Point p, Modifiers m, double t);
    // delta in notches (SDL's wheel units); precise when the amount is fractional.
    void wheel(gfx::Point p, gfx::Point delta, bool precise, Modifiers m, double t);
    void modifiersChanged(Modifiers m, double t);
    // Ends the pinch and the continuous scroll once their time is up; call every turn.
    void tick(double t);

    void fingerDown(int64_t finger, gfx::Point p, double t);
    void fingerMove(int64_t finger, gfx::Point p, double t);
    void fingerUp(int64_t finger, gfx::Point p, double t);
    // altitude: radians above the surface (pi/2 upright); azimuth: radians, as Touch has it.
    void penDown(gfx::Point p, double pressure, double altitude, double t, double azimuth = 0);
    void penMove(gfx::Point p, double pressure, double altitude, double t, double azimuth = 0);
    void penUp(gfx::Point p, double t);

    void focusLost(double t);

    static constexpr double kPinchIdle = 0.3;
    static constexpr double kFingerSpread = 60;
    // Touches currently held (tests).
    size_t heldTouches() const { return held_.size(); }
    bool pinching() const { return pinch_.has_value(); }

private:
    struct Held {
        uint64_t id;
        gfx::Point offset;  // from the pointer, for emulated fingers
        TouchType type;
    };
    void send(std::vector<Touch::Input> inputs);
    double stamp(double t);
    void beginFingers(const std::vector<Held>& fingers, gfx::Point p, double t);
    void moveFingers(uint64_t group, gfx::Point p, double t);
    void endFingers(uint64_t group, gfx::Point p, double t, TouchPhase phase = TouchPhase::Ended);
    void endPinch(double t);

    std::function<std::shared_ptr<Window>()> window_;
    double last_ = -1;
    // Emulated groups by the button that holds them (ids grouped by a base).
    std::map<uint64_t, std::vector<Held>> groups_;
    std::map<uint64_t, Held> held_;  // all touches held, by id
    std::map<uint64_t, gfx::Point> groupPoint_;  // where each group's pointer last was
    gfx::Point pointer_;
    struct Pinch {
        gfx::Point center;
        double half = 80;
        double lastNotch = 0;
    };
    std::optional<Pinch> pinch_;
    struct Scroll {
        double last = 0;
    };
    std::optional<Scroll> scroll_;
    gfx::Point scrollAt_;
};

}  // namespace ui
