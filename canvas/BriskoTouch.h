#pragma once
// One moment of a touch on the canvas: the platform touch it was made from, its phase as
// began, moved or ended, its point in drawable pixels and its timestamp in milliseconds.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Object.h"
#include "platform/gfx/Geometry.h"
#include "platform/ui/Touch.h"

enum BriskoTouchState : int32_t {
    BriskoTouchStateBegan = 0,
    BriskoTouchStateMoved = 1,
    BriskoTouchStateEnded = 2,
};

class BriskoTouch : public core::Object {
    OSTREL_CLASS(BriskoTouch, core::Object)
public:
    BriskoTouch(ui::TouchRef touch, BriskoTouchState state, gfx::Point point, int64_t timestamp)
        : touch_(std::move(touch)), state_(state), point_(point), timestamp_(timestamp) {}
    static std::shared_ptr<BriskoTouch> touchWithTouch_state_point_timestamp(ui::TouchRef touch, BriskoTouchState state,
                                                                            gfx::Point point, int64_t timestamp) {
        return core::make<BriskoTouch>(std::move(touch), state, point, timestamp);
    }

    const ui::TouchRef& touch() const { return touch_; }
    BriskoTouchState state() const { return state_; }
    gfx::Point point() const { return point_; }
    int64_t timestamp() const { return timestamp_; }

    // "Touch : <touch>, State: <state>, Point: {x, y} , Timestamp: <ms>"
    std::string description() const;

    // The phase of a platform touch as a record state: began 0; moved and stationary 1; ended
    // and cancelled 2.
    static BriskoTouchState stateForPhase(ui::TouchPhase phase);

private:
    ui::TouchRef touch_;
    BriskoTouchState state_;
    gfx::Point point_;
    int64_t timestamp_;
};
using BriskoTouchRef = std::shared_ptr<BriskoTouch>;
