#pragma once
// The transform gestures the overlay tools share (cutter, resize): a drag moves the view's
// centre, a turn or pinch changes its transform about an anchor put under the fingers while
// the gesture runs and taken back to (0, 0) afterwards, without the view moving.

#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Context.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

// The overlay tools' container: a transparent view over the canvas whose recognisers move the
// overlay's content. Touches that begin on it stay with it: the canvas beneath never hears
// them (it would take two fingers lifted from a stamp or a pinch for its undo tap, or zoom).
class OstrelToolContainerView : public ui::View {
    OSTREL_CLASS(OstrelToolContainerView, ui::View)
public:
    void touchesBegan_withEvent(const ui::TouchSet&, ui::Event*) override {}
    void touchesMoved_withEvent(const ui::TouchSet&, ui::Event*) override {}
    void touchesEnded_withEvent(const ui::TouchSet&, ui::Event*) override {}
    void touchesCancelled_withEvent(const ui::TouchSet&, ui::Event*) override {}
};

namespace toolgestures {

// A view's bounds coordinates to its superview's: position, anchor point and transform.
gfx::AffineTransform viewToSuperview(const ui::View& view);
// Draws content (drawn in the view's bounds coordinates) as the view lies in its superview.
void drawAsPlaced(gfx::Context& ctx, const ui::View& view, const std::function<void(gfx::Context&)>& content);

// The anchor moves to where the recogniser's touches are; the view does not move.
void moveAnchorToTouch(ui::View& view, const ui::GestureRecognizer& recognizer);
// The anchor goes back to (0, 0); the view does not move.
void resetAnchor(ui::View& view);

}  // namespace toolgestures
