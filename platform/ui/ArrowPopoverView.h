#pragma once
// The platform's arrow popover view: a rounded white box with an optional title, a thin
// border and a tint, holding a content view, with a triangular arrow on one side whose tip
// points along that side at arrowPoint (clamped to the box's straight edge). The arrow takes a
// 12-point band of the frame on its side; the content fills the rest below the title. Its
// layer casts a soft shadow (opacity 0.4, radius 5) of the box's outline.
//
// Arrow directions (the platform's numbers): 1 up (the arrow on the top side), 2 down,
// 4 left, 8 right, 16 none. Any other value draws no arrow.
//
// Main thread only.

#include <string>

#include "platform/ui/View.h"

namespace ui {

class ArrowPopoverView : public View {
    OSTREL_CLASS(ArrowPopoverView, View)
public:
    static constexpr double kArrowHeight = 12;
    static constexpr double kArrowHalfWidth = 12;
    static constexpr double kCornerRadius = 10;
    static constexpr double kTitleHeight = 30;

    ArrowPopoverView();

    unsigned arrowDirection() const { return arrowDirection_; }
    void setArrowDirection(unsigned d);
    // In this view's coordinates.
    gfx::Point arrowPoint() const { return arrowPoint_; }
    void setArrowPoint(gfx::Point p);
    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    int32_t tint() const { return tint_; }
    void setTint(int32_t t);
    bool border() const { return border_; }
    void setBorder(bool b);
    const ViewRef& contentView() const { return contentView_; }
    void setContentView(ViewRef v);

    // The box without the arrow's band, and where the content goes.
    gfx::Rect boxRect() const;
    gfx::Rect contentRect() const;
    // The tip of the arrow in this view (none without an arrow).
    std::optional<gfx::Point> arrowTip() const;

    void layoutSubviews() override;
    void drawRect(const gfx::Rect& rect) override;

private:
    unsigned arrowDirection_ = 16;
    gfx::Point arrowPoint_;
    std::string title_;
    int32_t tint_ = 0;
    bool border_ = false;
    ViewRef contentView_;
};
using ArrowPopoverViewRef = std::shared_ptr<ArrowPopoverView>;

}  // namespace ui
