#pragma once
// The platform's full-window touch overlay: a touch that lands on one of its subviews (or
// anything inside them) runs the inside action and goes no further; any other touch passes
// through to the views below, as if the overlay were not there.
//
// Main thread only.

#include <functional>

#include "platform/ui/View.h"

namespace ui {

class TouchOverlayView : public View {
    OSTREL_CLASS(TouchOverlayView, View)
public:
    std::function<void()> insideAction;

    ViewRef hitTest_withEvent(gfx::Point p, Event* event) override;
    void touchesBegan_withEvent(const TouchSet& touches, Event* event) override;
    void touchesMoved_withEvent(const TouchSet&, Event*) override {}
    void touchesEnded_withEvent(const TouchSet&, Event*) override {}
    void touchesCancelled_withEvent(const TouchSet&, Event*) override {}
};
using TouchOverlayViewRef = std::shared_ptr<TouchOverlayView>;

}  // namespace ui
