#pragma once
// A round colour dot: a disc of its colour centred in its bounds (radius half the smaller
// side) on a transparent background. The brush editor shows the brush with it; as a bubble
// it fades out shortly after each showWithColor.

#include "platform/gfx/Color.h"
#include "platform/ui/View.h"

class OstrelColorPreviewView : public ui::View {
    OSTREL_CLASS(OstrelColorPreviewView, ui::View)
public:
    OstrelColorPreviewView();

    const gfx::Color& color() const { return color_; }
    // Stores the colour; the caller asks for a redraw.
    void setColor(const gfx::Color& c) { color_ = c; }
    // Full alpha at once (a fade under way is dropped), then fades out again.
    void showWithColor(const gfx::Color& c);
    // Animated: to alpha 0 over 0.5 s after 0.2 s; else alpha 0 at once.
    void dismisAnimated(bool animated);

    void drawRect(const gfx::Rect& rect) override;

private:
    gfx::Color color_ = gfx::Color::clear();
};
