#pragma once
// A scroll view: its bounds origin is the content offset. Dragging (its pan recogniser, which
// also takes wheel and trackpad scrolls) moves the offset inside the content size plus the
// insets; letting go of a drag with speed decelerates on the run loop's clock (a wheel or
// trackpad scroll stops where its last step left it). A touch during the
// deceleration stops it (and goes to no content view); so does setting the offset.
//
// Content touches are held back for 0.15 s, or until they end (delaysContentTouches), and
// cancelled when a drag begins, unless touchesShouldCancelInContentView answers false (controls, by default;
// see ContentTouchCancelling) or canCancelContentTouches is off.

#include <memory>

#include "platform/core/RunLoop.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/View.h"

namespace ui {

class ScrollView;

// Every method is optional; the defaults do nothing.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // May change *target (the offset the deceleration will end at).
    virtual void scrollViewWillEndDragging_withVelocity_targetContentOffset(ScrollView&, gfx::Point /*velocity*/,
                                                                           gfx::Point* /*target*/) {}
    virtual void scrollViewDidEndDragging_willDecelerate(ScrollView&, bool) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

class ScrollView : public View {
    OSTREL_CLASS(ScrollView, View)
public:
    static void registerMethods(core::Methods<ScrollView>& m);
    ScrollView();
    ~ScrollView() override;
    void postInit();

    gfx::Size contentSize() const { return contentSize_; }
    void setContentSize(gfx::Size s);
    gfx::Point contentOffset() const { return bounds().origin; }
    void setContentOffset(gfx::Point p);
    void setContentOffset_animated(gfx::Point p, bool animated);
    gfx::EdgeInsets contentInset() const { return inset_; }
    void setContentInset(gfx::EdgeInsets i);
    gfx::EdgeInsets adjustedContentInset() const { return inset_; }
    // The offsets the content can take.
    gfx::Point minimumContentOffset() const;
    gfx::Point maximumContentOffset() const;
    void scrollRectToVisible_animated(const gfx::Rect& rect, bool animated);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool e);
    bool alwaysBounceVertical() const { return bounceV_; }
    void setAlwaysBounceVertical(bool b) { bounceV_ = b; }
    bool alwaysBounceHorizontal() const { return bounceH_; }
    void setAlwaysBounceHorizontal(bool b) { bounceH_ = b; }
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool p) { paging_ = p; }
    bool delaysContentTouches() const { return delays_; }
    void setDelaysContentTouches(bool d);
    bool canCancelContentTouches() const { return canCancel_; }
    void setCanCancelContentTouches(bool c) { canCancel_ = c; }
    // Asked when a drag begins over a content view that has seen the touch; false keeps the
    // touch with the view (and the scroll view does not scroll).
    virtual bool touchesShouldCancelInContentView(View* view);
    // How touchesShouldCancelInContentView answers where a subclass does not override it, for
    // every scroll view of the process:
    // - UnlessControl (the platform's own rule): true except for controls;
    // - UnlessDelayed: !delaysContentTouches, for every kind of view. A scroll view that holds
    //   content touches back then never takes back a touch its content has seen (a drag that
    //   begins while the touch is still held back scrolls); one that hands touches on at once
    //   takes them back when a drag begins, from controls too.
    enum class ContentTouchCancelling { UnlessControl, UnlessDelayed };
    static void setContentTouchCancelling(ContentTouchCancelling rule);
    static ContentTouchCancelling contentTouchCancelling();
    // The platform's rate per millisecond (normal 0.998, fast 0.99).
    double decelerationRate() const { return rate_; }
    void setDecelerationRate(double r) { rate_ = r; }
    static constexpr double DecelerationRateNormal = 0.998;
    static constexpr double DecelerationRateFast = 0.99;

    bool showsVerticalScrollIndicator() const { return showsV_; }
    void setShowsVerticalScrollIndicator(bool s) { showsV_ = s; updateIndicators(); }
    bool showsHorizontalScrollIndicator() const { return showsH_; }
    void setShowsHorizontalScrollIndicator(bool s) { showsH_ = s; updateIndicators(); }
    void flashScrollIndicators();
    const ViewRef& verticalScrollIndicator() const { return vIndicator_; }
    const ViewRef& horizontalScrollIndicator() const { return hIndicator_; }

    bool isTracking() const;
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }

    bool gestureRecognizerShouldBegin(GestureRecognizer& g) override;
    ViewRef hitTest_withEvent(gfx::Point p, Event* event) override;
    void layoutSubviews() override;

protected:
    // Called after every offset change (collection views lay out their cells here).
    virtual void contentOffsetDidChange() {}
    // Where a drag let go with `velocity` (points per second of offset) comes to rest; the
    // delegate may still change it. Collection views ask their layout.
    virtual gfx::Point targetOffsetForDeceleration(gfx::Point proposed, gfx::Point /*velocity*/) { return proposed; }
    void stopScrolling();

private:
    void handlePan(const core::Value& sender);
    gfx::Point clamped(gfx::Point p) const;
    void startDeceleration(gfx::Point target);
    void animateTo(gfx::Point target, double duration);
    void updateIndicators();
    void hideIndicatorsLater();

    gfx::Size contentSize_;
    gfx::EdgeInsets inset_;
    bool scrollEnabled_ = true;
    bool bounceV_ = false, bounceH_ = false;
    bool paging_ = false;
    bool delays_ = true;
    bool canCancel_ = true;
    double rate_ = DecelerationRateNormal;
    bool showsV_ = true, showsH_ = true;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool animating_ = false;
    bool wheel_ = false;
    gfx::Point dragStart_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<GestureRecognizer> delay_;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    core::TimerRef timer_;
    core::TimerRef hideTimer_;
    ViewRef vIndicator_, hIndicator_;
};
using ScrollViewRef = std::shared_ptr<ScrollView>;

}  // namespace ui
