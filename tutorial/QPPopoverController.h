#pragma once
// The tip popover: a content controller shown in an arrow popover laid over the whole app
// window (the first subview of the app's first window). It places itself above, below or
// beside its anchor (QPPopoverPlacement.h), fades in and out over 0.2 s, closes when it is
// touched, tells other popovers that a new one was presented ("QPNewPopoverPresented") and
// places itself again when the app's orientation changes. Touches outside it reach the views
// below and leave it open.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include "platform/core/NotificationCenter.h"
#include "platform/ui/ArrowPopoverView.h"
#include "platform/ui/TouchOverlayView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tutorial/QPPopoverPlacement.h"

extern const char* const kQPNewPopoverPresented;  // "QPNewPopoverPresented"

class QPPopoverController;

// Both optional (empty defaults).
class QPPopoverControllerDelegate {
public:
    virtual ~QPPopoverControllerDelegate() = default;
    virtual void popoverControllerDidDismissPopover(QPPopoverController&) {}
    virtual void presentedNewPopoverController_shouldDismissVisiblePopover(QPPopoverController& /*newPopover*/,
                                                                           QPPopoverController& /*visible*/) {}
};

class QPPopoverController : public ui::ViewController {
    OSTREL_CLASS(QPPopoverController, ui::ViewController)
public:
    // initWithViewController:delegate: (the delegate is not retained).
    static std::shared_ptr<QPPopoverController> initWithViewController_delegate(
        const ui::ViewControllerRef& content, const std::shared_ptr<QPPopoverControllerDelegate>& delegate);
    static std::shared_ptr<QPPopoverController> initWithViewController(const ui::ViewControllerRef& content) {
        return initWithViewController_delegate(content, nullptr);
    }
    QPPopoverController();
    ~QPPopoverController() override;

    void presentPopoverFromView(const ui::ViewRef& anchor);
    void presentPopoverFromPoint(gfx::Point p);
    void dismissPopoverAnimated(bool animated) { dismissPopoverAnimated_completion(animated, nullptr); }
    void dismissPopoverAnimated_completion(bool animated, std::function<void()> completion);
    void dismissPopover();

    const ui::ViewControllerRef& viewController() const { return viewController_; }
    const ui::ArrowPopoverViewRef& contentView() const { return contentView_; }
    const ui::TouchOverlayViewRef& touchView() const { return touchView_; }
    ui::ViewRef parentView() const { return parentView_.lock(); }
    std::shared_ptr<ui::Window> window() const { return window_.lock(); }
    const ui::ViewRef& fromView() const { return fromView_; }

    gfx::Size contentSize() const { return contentSize_; }
    void setContentSize(gfx::Size s);
    unsigned arrowDirection() const { return arrowDirection_; }
    void setArrowDirection(unsigned d) { arrowDirection_ = d; }
    double alpha() const { return alpha_; }
    void setAlpha(double a);
    int32_t tint() const { return tint_; }
    void setTint(int32_t t);
    bool border() const { return border_; }
    void setBorder(bool b);
    gfx::Point origin() const { return origin_; }
    void setOrigin(gfx::Point p) { origin_ = p; }
    std::shared_ptr<QPPopoverControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QPPopoverControllerDelegate>& d) { delegate_ = d; }
    bool shadowsHidden() const { return shadowsHidden_; }
    void setShadowsHidden(bool hidden);
    int64_t deviceOrientation() const { return deviceOrientation_; }

    // NO on a phone (also when the device cannot tell its idiom), else YES.
    bool shouldAutorotateToInterfaceOrientation(int64_t orientation) const;

    // Places the popover over the parent (also after an orientation change).
    void layoutPopover();
    // The last placement (for tests and the layout).
    const QPPopoverPlacement& placement() const { return placement_; }

    void loadView() override;

private:
    void orientationDidChange();
    void newPopoverPresented(const core::Notification& n);

    ui::ViewControllerRef viewController_;
    ui::ArrowPopoverViewRef contentView_;
    ui::TouchOverlayViewRef touchView_;
    std::weak_ptr<ui::View> parentView_;
    std::weak_ptr<ui::Window> window_;
    ui::ViewRef fromView_;
    std::weak_ptr<QPPopoverControllerDelegate> delegate_;
    std::vector<core::ObserverTokenRef> observers_;
    int titleObserver_ = 0;
    int64_t deviceOrientation_ = 0;
    bool shadowsHidden_ = false;
    std::optional<gfx::Color> shadowColor_;
    bool border_ = false;
    int32_t tint_ = 0;
    unsigned arrowDirection_ = QPPopoverArrowDirectionAny;
    double alpha_ = 1.0;
    gfx::Size contentSize_{150, 70};
    gfx::Point origin_;
    QPPopoverPlacement placement_;
};
using QPPopoverControllerRef = std::shared_ptr<QPPopoverController>;
