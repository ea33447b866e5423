#pragma once
// Two of the platform's own recognisers, under the platform's class names, for code that
// finds them among a view's recognisers by exact class name:
// - DragLiftGestureRecognizer, "_UIDragLiftGestureRecognizer": the press that lifts a view for
//   dragging, a long press whose minimumPressDuration is how long the finger must rest.
// - TouchDownGestureRecognizer, "_UITouchDownGestureRecognizer": the trigger of a button's
//   menu. A button gets one with its first menu. It takes no touches itself; setting it to
//   Ended (then it is ready again) opens the button's menu when the menu is the primary action.

#include "platform/ui/LongPressGestureRecognizer.h"

namespace ui {

class DragLiftGestureRecognizer : public LongPressGestureRecognizer {
    OSTREL_CLASS_NAMED(DragLiftGestureRecognizer, LongPressGestureRecognizer, "_UIDragLiftGestureRecognizer")
};

class TouchDownGestureRecognizer : public GestureRecognizer {
    OSTREL_CLASS_NAMED(TouchDownGestureRecognizer, GestureRecognizer, "_UITouchDownGestureRecognizer")
public:
    TouchDownGestureRecognizer() { setAllowedTouchTypes({}); }
};

}  // namespace ui
