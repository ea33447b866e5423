#include "platform/ui/TouchOverlayView.h"

namespace ui {

ViewRef TouchOverlayView::hitTest_withEvent(gfx::Point p, Event* event) {
    if (isHidden() || !isUserInteractionEnabled() || alpha() <= 0.01) return nullptr;
    // Front-most first; a visible subview under the point claims the touch for the overlay.
    for (auto it = subviews().rbegin(); it != subviews().rend(); ++it) {
        const auto& v = *it;
        if (v->isHidden() || v->alpha() <= 0.01) continue;
        if (v->pointInside_withEvent(convertPoint_toView(p, v.get()), event))
            return std::static_pointer_cast<View>(shared_from_this());
    }
    return nullptr;
}

void TouchOverlayView::touchesBegan_withEvent(const TouchSet&, Event*) {
    // A copy: the action may take this overlay off the screen.
    auto action = insideAction;
    if (action) action();
}

}  // namespace ui
