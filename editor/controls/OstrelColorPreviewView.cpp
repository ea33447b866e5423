/*
 * Draws a filled disc in the current colour and runs its brief appearance as a bubble.
 * showWithColor stores the colour, makes the view opaque and hands over to dismisAnimated for the
 * fade, while drawRect paints from the stored colour on the next redraw.
 */
#include "editor/controls/OstrelColorPreviewView.h"

#include <algorithm>

#include "platform/gfx/Context.h"

OstrelColorPreviewView::OstrelColorPreviewView() {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
}

void OstrelColorPreviewView::showWithColor(const gfx::Color& c) {
    setColor(c);
    // Must come before the alpha is set: a fade still running from an earlier call would otherwise
    // go on hiding the new colour.
    layer()->removeAllAnimations();
    setAlpha(1);
    setNeedsDisplay();
    dismisAnimated(true);
}

void OstrelColorPreviewView::dismisAnimated(bool animated) {
    if (!animated) {
        setAlpha(0);
        return;
    }
    // The animation holds the view weakly, so a pending fade does not keep a removed view alive.
    std::weak_ptr<ui::View> weak = std::static_pointer_cast<ui::View>(shared_from_this());
    ui::View::animateWithDuration_delay_options_animations_completion(
        0.5, 0.2, 0,
        [weak] {
            if (auto v = weak.lock()) v->setAlpha(0);
        },
        nullptr);
}

void OstrelColorPreviewView::drawRect(const gfx::Rect&) {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx) return;
    const gfx::Rect b = bounds();
    // The smaller side is the diameter: bounds of 40 by 30 give a disc of 30, starting 5 from the
    // left.
    const double d = std::min(b.size.width, b.size.height);
    if (d <= 0) return;
    ctx->setFillColor(color_);
    ctx->fillEllipseInRect({b.midX() - d / 2, b.midY() - d / 2, d, d});
}
