#pragma once
// The help views of BriskoHelpPopup: a control that tells its presenter when it is touched,
// and its kinds (the overlay of the feedback, alerts and bottom overlays; the arrow box, the
// circle and the info box that point at things).
//
// A touch that begins on a help view is reported to the delegate and not tracked further.
// With passThrough on, a touch on the control's own area (not on a subview such as an action
// button) finds nothing, so it reaches the views below.
//
// Main thread only.

#include <array>
#include <functional>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class BriskoHelpPopupControl;

class BriskoHelpPopupControlDelegate {
public:
    virtual ~BriskoHelpPopupControlDelegate() = default;
    virtual void briskoHelpPopupControlWasTouched(BriskoHelpPopupControl& control) = 0;
};

class BriskoHelpPopupControl : public ui::Control {
    OSTREL_CLASS(BriskoHelpPopupControl, ui::Control)
public:
    static void registerMethods(core::Methods<BriskoHelpPopupControl>& m);

    // Held without ownership: the presenter owns its views.
    std::shared_ptr<BriskoHelpPopupControlDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<BriskoHelpPopupControlDelegate>& d) { delegate_ = d; }
    bool passThrough() const { return passThrough_; }
    void setPassThrough(bool p) { passThrough_ = p; }

    // The action interface files connect to a close button.
    void close(const core::Value& sender);

    ui::ViewRef hitTest_withEvent(gfx::Point p, ui::Event* event) override;
    void touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesMoved_withEvent(const ui::TouchSet&, ui::Event*) override {}
    void touchesEnded_withEvent(const ui::TouchSet&, ui::Event*) override {}
    void touchesCancelled_withEvent(const ui::TouchSet&, ui::Event*) override {}

private:
    void tellDelegate();
    std::weak_ptr<BriskoHelpPopupControlDelegate> delegate_;
    bool passThrough_ = false;
};
using BriskoHelpPopupControlRef = std::shared_ptr<BriskoHelpPopupControl>;

// A title, an optional subtext, an optional icon and up to two action buttons, laid out by
// itself: the icon column on the leading side (as wide as iconWidthConstraint's constant), the
// texts beside it, the action button on the trailing side. Its intrinsic size is that of its
// texts wrapped to maximumWidth.
class BriskoHelpPopupOverlayView : public BriskoHelpPopupControl {
    OSTREL_CLASS(BriskoHelpPopupOverlayView, BriskoHelpPopupControl)
public:
    static void registerMethods(core::Methods<BriskoHelpPopupOverlayView>& m);

    const ui::LabelRef& titleLabel() const { return titleLabel_; }
    void setTitleLabel(ui::LabelRef l) { titleLabel_ = std::move(l); }
    const ui::LabelRef& subtextLabel() const { return subtextLabel_; }
    void setSubtextLabel(ui::LabelRef l) { subtextLabel_ = std::move(l); }
    const ui::ImageViewRef& iconImage() const { return iconImage_; }
    void setIconImage(ui::ImageViewRef v) { iconImage_ = std::move(v); }
    const ui::LayoutConstraintRef& iconWidthConstraint() const { return iconWidthConstraint_; }
    void setIconWidthConstraint(ui::LayoutConstraintRef c) { iconWidthConstraint_ = std::move(c); }
    const std::shared_ptr<ui::Button>& actionButton1() const { return actionButton1_; }
    void setActionButton1(std::shared_ptr<ui::Button> b) { actionButton1_ = std::move(b); }
    const std::shared_ptr<ui::Button>& actionButton2() const { return actionButton2_; }
    void setActionButton2(std::shared_ptr<ui::Button> b) { actionButton2_ = std::move(b); }
    std::function<void()> actionBlock1;
    std::function<void()> actionBlock2;

    void action1(const core::Value& sender);
    void action2(const core::Value& sender);

    // The widest the texts may be laid out (the presenter sets it from its width limit).
    double maximumWidth() const { return maximumWidth_; }
    void setMaximumWidth(double w);
    // The icon column's width (the constraint's constant, 0 without one).
    double iconColumnWidth() const;

    gfx::Size intrinsicContentSize() const override;
    void layoutSubviews() override;

private:
    // The texts' block: size, given the room left for them.
    gfx::Size textSize(double room) const;
    double buttonsWidth() const;
    double maximumWidth_ = 400;
    ui::LabelRef titleLabel_, subtextLabel_;
    ui::ImageViewRef iconImage_;
    ui::LayoutConstraintRef iconWidthConstraint_;
    std::shared_ptr<ui::Button> actionButton1_, actionButton2_;
};
using BriskoHelpPopupOverlayViewRef = std::shared_ptr<BriskoHelpPopupOverlayView>;

// A help-blue box with a triangular arrow sticking 16 points out of one side.
class BriskoHelpPopupArrowView : public BriskoHelpPopupControl {
    OSTREL_CLASS(BriskoHelpPopupArrowView, BriskoHelpPopupControl)
public:
    int32_t direction() const { return direction_; }
    void setDirection(int32_t d);
    void drawRect(const gfx::Rect& rect) override;

    // The box (bounds less the arrow's strip) and the triangle's three corners, for drawing
    // and for tests.
    static gfx::Rect boxRect(const gfx::Rect& bounds, int32_t direction);
    static std::array<gfx::Point, 3> arrowTriangle(const gfx::Rect& bounds, int32_t direction);

private:
    int32_t direction_ = 0;
};

// A help-blue ring around a point.
class BriskoHelpPopupCircleView : public BriskoHelpPopupControl {
    OSTREL_CLASS(BriskoHelpPopupCircleView, BriskoHelpPopupControl)
public:
    void drawRect(const gfx::Rect& rect) override;
};

// The info box of a view's top trailing corner.
class BriskoHelpInfoBoxView : public BriskoHelpPopupControl {
    OSTREL_CLASS(BriskoHelpInfoBoxView, BriskoHelpPopupControl)
public:
    static void registerMethods(core::Methods<BriskoHelpInfoBoxView>& m);
    const ui::LabelRef& titleLabel() const { return titleLabel_; }
    void setTitleLabel(ui::LabelRef l) { titleLabel_ = std::move(l); }
    const ui::ImageViewRef& iconImage() const { return iconImage_; }
    void setIconImage(ui::ImageViewRef v) { iconImage_ = std::move(v); }
    void drawRect(const gfx::Rect& rect) override;

private:
    ui::LabelRef titleLabel_;
    ui::ImageViewRef iconImage_;
};
