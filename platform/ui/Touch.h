#pragma once
// Touches and events as views and gesture recognisers receive them.
//
// A Touch is one contact (finger, stylus or the mouse acting as a finger) for its whole life:
// the same object from began to ended or cancelled. Locations are kept in the window's
// coordinates (points) and converted on request. Timestamps are seconds on the run loop's
// clock and strictly increase from one event to the next.
//
// An Event carries every touch that is currently down (the ones that did not change are
// stationary); a scroll event carries a trackpad or wheel scroll instead.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Object.h"
#include "platform/gfx/Geometry.h"

namespace ui {

class View;
class Window;
class GestureRecognizer;

// The platform's numbers.
enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };
enum class TouchType { Direct = 0, Indirect = 1, Stylus = 2, IndirectPointer = 3 };

class Touch : public core::Object {
    OSTREL_CLASS(Touch, core::Object)
public:
    uint64_t identifier() const { return identifier_; }
    TouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    int tapCount() const { return tapCount_; }
    TouchType type() const { return type_; }
    // Force is 0 and the maximum 0 when the device cannot measure it (a mouse, a finger on a
    // plain touch screen): callers must not divide by it.
    double force() const { return force_; }
    double maximumPossibleForce() const { return maximumForce_; }
    // Radians: pi/2 when the stylus stands upright (and for fingers).
    double altitudeAngle() const { return altitude_; }
    // Radians in the window's plane (0 along +x, growing towards +y, y down): the direction the
    // stylus leans towards; 0 for fingers and an upright stylus.
    double azimuthAngle() const { return azimuth_; }

    // The view the touch began in (hit-tested), and its window.
    std::shared_ptr<View> view() const { return view_.lock(); }
    std::shared_ptr<Window> window() const { return window_.lock(); }
    // A null view means the window's coordinates.
    gfx::Point locationInView(const View* view) const;
    gfx::Point previousLocationInView(const View* view) const;
    gfx::Point locationInWindow() const { return location_; }

    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // --- for the window that delivers it
    struct Input {
        uint64_t identifier = 0;
        TouchPhase phase = TouchPhase::Began;
        gfx::Point location;  // window points
        double timestamp = 0;
        TouchType type = TouchType::Direct;
        double force = 0;
        double maximumForce = 0;
        double altitude = 1.5707963267948966;
        double azimuth = 0;
    };
    void update(const Input& in);
    void setPhase(TouchPhase p) { phase_ = p; }
    void setView(const std::shared_ptr<View>& v) { view_ = v; }
    void setWindow(const std::shared_ptr<Window>& w) { window_ = w; }
    void setTapCount(int n) { tapCount_ = n; }
    std::vector<std::shared_ptr<GestureRecognizer>>& mutableRecognizers() { return recognizers_; }
    // Set once a recogniser has taken the touch from its view (the view heard "cancelled").
    bool cancelledForView = false;
    // The view was told that the touch began (deliveries may be delayed by a recogniser).
    bool beganDelivered = false;
    bool endedDelivered = false;

private:
    uint64_t identifier_ = 0;
    TouchPhase phase_ = TouchPhase::Began;
    double timestamp_ = 0;
    int tapCount_ = 1;
    TouchType type_ = TouchType::Direct;
    double force_ = 0, maximumForce_ = 0, altitude_ = 1.5707963267948966, azimuth_ = 0;
    gfx::Point location_, previous_;
    std::weak_ptr<View> view_;
    std::weak_ptr<Window> window_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    bool first_ = true;
};
using TouchRef = std::shared_ptr<Touch>;
using TouchSet = std::vector<TouchRef>;

// The platform's numbers.
enum class EventType { Touches = 0, Motion = 1, RemoteControl = 2, Presses = 3, Scroll = 10, Hover = 11 };
// Scroll kinds: a wheel's notches are discrete, a trackpad's scrolling continuous.
enum class ScrollType { Discrete = 0, Continuous = 1 };
enum ScrollTypeMask : unsigned { ScrollTypeMaskDiscrete = 1, ScrollTypeMaskContinuous = 2, ScrollTypeMaskAll = 3 };
enum class ScrollPhase { Began, Changed, Ended };

class Event : public core::Object {
    OSTREL_CLASS(Event, core::Object)
public:
    EventType type() const { return type_; }
    double timestamp() const { return timestamp_; }
    const TouchSet& allTouches() const { return touches_; }
    TouchSet touchesForView(const View* view) const;
    TouchSet touchesForWindow(const Window* window) const;
    TouchSet touchesForGestureRecognizer(const GestureRecognizer* gr) const;

    // Scroll events: where the pointer is (window points), how far it scrolled this step
    // (points, positive = content moves right / down), the scroll's kind and phase.
    gfx::Point scrollLocation() const { return scrollLocation_; }
    gfx::Point scrollDelta() const { return scrollDelta_; }
    ScrollType scrollType() const { return scrollType_; }
    ScrollPhase scrollPhase() const { return scrollPhase_; }

    // --- for the window
    static std::shared_ptr<Event> touchesEvent(TouchSet touches, double timestamp);
    static std::shared_ptr<Event> scrollEvent(gfx::Point location, gfx::Point delta, ScrollType type, ScrollPhase phase,
                                              double timestamp);

private:
    EventType type_ = EventType::Touches;
    double timestamp_ = 0;
    TouchSet touches_;
    gfx::Point scrollLocation_, scrollDelta_;
    ScrollType scrollType_ = ScrollType::Discrete;
    ScrollPhase scrollPhase_ = ScrollPhase::Began;
};
using EventRef = std::shared_ptr<Event>;

}  // namespace ui
