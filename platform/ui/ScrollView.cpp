/*
 * Scrolls by moving the origin of the view's own bounds, which is the content offset. A pan drives
 * handlePan(): moves set a clamped offset, and the release works out a target that a repeating
 * timer then approaches; animated moves made by code use the same timer_ with another curve. Each
 * of these steps goes through setContentOffset(), which also updates the indicators and tells the
 * delegate. stopScrolling() frees timer_ before a drag or an animated move begins, and the
 * dragging, decelerating and animating flags decide when indicators appear.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Control.h"

namespace ui {

namespace {
constexpr double kFrame = 1.0 / 60.0;
constexpr double kIndicator = 3;
constexpr double kContentTouchDelay = 0.15;

// Holds a touch back from the content for a moment, so that a drag can start without the
// content having seen the touch; it fails (handing the touch on) after the delay or when the
// touch ends first.
class ContentTouchDelay : public GestureRecognizer {
    OSTREL_CLASS(ContentTouchDelay, GestureRecognizer)
public:
    ContentTouchDelay() {
        setDelaysTouchesBegan(true);
        setCancelsTouchesInView(false);
    }
    ~ContentTouchDelay() override {
        if (timer_) timer_->invalidate();
    }
    void touchesBegan_withEvent(const TouchSet&, Event&) override {
        // A second finger does not start the delay over.
        if (timer_) return;
        std::weak_ptr<GestureRecognizer> weak = std::static_pointer_cast<GestureRecognizer>(shared_from_this());
        timer_ = core::RunLoop::main().scheduleTimer(kContentTouchDelay, false, [weak](core::Timer&) {
            if (auto self = weak.lock())
                if (self->state() == GestureRecognizerState::Possible) self->setState(GestureRecognizerState::Failed);
        });
    }
    void touchesEnded_withEvent(const TouchSet&, Event&) override { setState(GestureRecognizerState::Failed); }
    void touchesCancelled_withEvent(const TouchSet&, Event&) override { setState(GestureRecognizerState::Failed); }
    void reset() override {
        if (timer_) timer_->invalidate();
        // touchesBegan returns early while timer_ is set, so without this the next touch would get
        // no delay of its own.
        timer_.reset();
    }
    // Neither stops other recognizers nor is stopped by them, so the pan can begin both during the
    // delay and after it.
    bool canPreventGestureRecognizer(const GestureRecognizer&) const override { return false; }
    bool canBePreventedByGestureRecognizer(const GestureRecognizer&) const override { return false; }

private:
    core::TimerRef timer_;
};
}  // namespace

// The name must match the one given to addTarget_action() in postInit(), or the pan would not
// reach handlePan().
void ScrollView::registerMethods(core::Methods<ScrollView>& m) { m.add("handlePan:", &ScrollView::handlePan); }

ScrollView::ScrollView() = default;

ScrollView::~ScrollView() {
    if (timer_) timer_->invalidate();
    if (hideTimer_) hideTimer_->invalidate();
}

// The setup is here and not in the constructor because shared_from_this() needs an object that a
// shared_ptr already owns.
void ScrollView::postInit() {
    View::postInit();
    setClipsToBounds(true);
    pan_ = core::make<PanGestureRecognizer>();
    pan_->setAllowedScrollTypesMask(ScrollTypeMaskAll);
    pan_->addTarget_action(shared_from_this(), "handlePan:");
    addGestureRecognizer(pan_);
    delay_ = core::make<ContentTouchDelay>();
    delay_->setEnabled(delays_);
    addGestureRecognizer(delay_);
    for (ViewRef* v : {&vIndicator_, &hIndicator_}) {
        *v = core::make<View>();
        (*v)->setBackgroundColor(gfx::Color::black().withAlpha(0.35));
        (*v)->layer()->setCornerRadius(kIndicator / 2);
        (*v)->setAlpha(0);
        (*v)->setUserInteractionEnabled(false);
        // As subviews the indicators move with the content, so updateIndicators() has to place
        // them again after each change of offset.
        addSubview(*v);
    }
}

void ScrollView::setContentSize(gfx::Size s) {
    contentSize_ = s;
    setNeedsLayout();
    updateIndicators();
}

void ScrollView::setContentInset(gfx::EdgeInsets i) {
    inset_ = i;
    setNeedsLayout();
}

gfx::Point ScrollView::minimumContentOffset() const { return {-inset_.left, -inset_.top}; }

gfx::Point ScrollView::maximumContentOffset() const {
    gfx::Size b = bounds().size;
    gfx::Point lo = minimumContentOffset();
    // Content smaller than the view gives the minimum again, so it cannot scroll, and std::clamp
    // gets the ordered limits it requires. Without insets, a width of 1000 in a 320-point view
    // allows offsets up to 680, and a width of 200 only 0.
    return {std::max(lo.x, contentSize_.width + inset_.right - b.width),
            std::max(lo.y, contentSize_.height + inset_.bottom - b.height)};
}

gfx::Point ScrollView::clamped(gfx::Point p) const {
    gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

void ScrollView::setContentOffset(gfx::Point p) {
    gfx::Rect b = bounds();
    // The delegate hears of real changes only, and a delegate that sets the same offset again from
    // its callback does not recurse. The point is taken as given; callers that need limits use
    // clamped() first.
    if (b.origin == p) return;
    setBounds(gfx::Rect(p, b.size));
    updateIndicators();
    contentOffsetDidChange();
    setNeedsLayout();
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::stopScrolling() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    bool wasDecelerating = decelerating_;
    // The flags are cleared before the delegate is told, so a movement it starts from the callback
    // is not wiped out here. Only a deceleration cut short is reported, not an animation.
    decelerating_ = false;
    animating_ = false;
    if (wasDecelerating)
        if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
}

void ScrollView::setContentOffset_animated(gfx::Point p, bool animated) {
    stopScrolling();
    if (!animated) {
        setContentOffset(p);
        return;
    }
    animateTo(p, 0.3);
}

// Works from the time elapsed, not from a count of ticks, so late ticks take larger steps and the
// duration holds.
void ScrollView::animateTo(gfx::Point target, double duration) {
    animating_ = true;
    gfx::Point start = contentOffset();
    double t0 = core::RunLoop::main().now();
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
    timer_ = core::RunLoop::main().scheduleTimer(kFrame, true, [weak, start, target, t0, duration](core::Timer& t) {
        auto self = weak.lock();
        if (!self) return t.invalidate();
        double k = std::min(1.0, (core::RunLoop::main().now() - t0) / duration);
        // Half the way is covered in half the time: k of 0.25 gives 0.125, 0.5 gives 0.5 and 0.75
        // gives 0.875.
        double e = k < 0.5 ? 2 * k * k : 1 - std::pow(-2 * k + 2, 2) / 2;  // ease in-out
        self->setContentOffset(start + (target - start) * e);
        if (k >= 1) {
            t.invalidate();
            self->timer_.reset();
            self->animating_ = false;
            if (auto d = self->delegate()) d->scrollViewDidEndScrollingAnimation(*self);
        }
    });
}

void ScrollView::scrollRectToVisible_animated(const gfx::Rect& rect, bool animated) {
    gfx::Rect visible = bounds();
    gfx::Point o = visible.origin;
    // The least movement that shows the rectangle (its top-left when it is larger).
    if (rect.maxX() > visible.maxX()) o.x = rect.maxX() - visible.size.width;
    // Tested after the far edge so that the near edge wins for a large rectangle: with 0 to 100
    // visible and a rectangle from 50 to 250, x first becomes 150 and then 50.
    if (rect.minX() < o.x) o.x = rect.minX();
    if (rect.maxY() > visible.maxY()) o.y = rect.maxY() - visible.size.height;
    if (rect.minY() < o.y) o.y = rect.minY();
    setContentOffset_animated(clamped(o), animated);
}

void ScrollView::setScrollEnabled(bool e) {
    scrollEnabled_ = e;
    pan_->setEnabled(e);
}

void ScrollView::setDelaysContentTouches(bool d) {
    delays_ = d;
    delay_->setEnabled(d);
}

namespace {
// One rule for all scroll views, not a setting of each.
ScrollView::ContentTouchCancelling gCancelling = ScrollView::ContentTouchCancelling::UnlessControl;
}

void ScrollView::setContentTouchCancelling(ContentTouchCancelling rule) { gCancelling = rule; }
ScrollView::ContentTouchCancelling ScrollView::contentTouchCancelling() { return gCancelling; }

bool ScrollView::touchesShouldCancelInContentView(View* view) {
    // Under this rule touches the content received after a delay stay with it; under the other one
    // only controls keep theirs.
    if (gCancelling == ContentTouchCancelling::UnlessDelayed) return !delays_;
    return !dynamic_cast<Control*>(view);
}

bool ScrollView::isTracking() const {
    return pan_ && pan_->numberOfTouches() > 0 && pan_->state() != GestureRecognizerState::Failed;
}

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& g) {
    if (&g != pan_.get()) return View::gestureRecognizerShouldBegin(g);
    if (!scrollEnabled_) return false;
    // Touches still held back have reached no content view: there is nothing to take back.
    // (Under the platform's own rule the question is asked all the same.)
    if (gCancelling == ContentTouchCancelling::UnlessDelayed && delays_ && delay_->state() == GestureRecognizerState::Possible)
        return true;
    // Every touch on a content view must be one that can be taken back, or the pan does not begin.
    // Touches on the scroll view itself or outside it do not count, and a wheel scroll, which has
    // no touches, passes straight through.
    for (const auto& t : g.touches()) {
        auto v = t->view();
        if (!v || v.get() == this || !v->isDescendantOfView(this)) continue;
        if (!canCancel_ || !touchesShouldCancelInContentView(v.get())) return false;
    }
    return true;
}

ViewRef ScrollView::hitTest_withEvent(gfx::Point p, Event* event) {
    // A touch on moving content stops it and goes to the scroll view itself, so the same tap does
    // not also press something inside. A hit test without an event counts as a touch.
    if ((decelerating_ || animating_) && (!event || event->type() == EventType::Touches) && pointInside_withEvent(p, event)) {
        stopScrolling();
        return std::static_pointer_cast<View>(shared_from_this());
    }
    return View::hitTest_withEvent(p, event);
}

void ScrollView::handlePan(const core::Value&) {
    // A delegate callback may release the last outside reference to this view; this one lasts
    // until the method returns.
    auto keep = shared_from_this();
    switch (pan_->state()) {
    case GestureRecognizerState::Began: {
        stopScrolling();
        dragging_ = true;
        // A wheel or trackpad scroll moves by its own steps: it ends without momentum.
        wheel_ = pan_->numberOfTouches() == 0;
        // Offsets are computed from this point and the whole translation, not step by step. A
        // finger that has gone 50 points past the edge must therefore come back those 50 before
        // the content moves.
        dragStart_ = contentOffset();
        updateIndicators();
        if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
        [[fallthrough]];
    }
    case GestureRecognizerState::Changed: {
        gfx::Point t = pan_->translationInView(this);
        setContentOffset(clamped(dragStart_ - t));
        break;
    }
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled: {
        if (!dragging_) break;
        dragging_ = false;
        // The offset grows as the finger moves up or left, hence the reversed sign. A cancelled
        // pan or a wheel scroll gets no speed.
        gfx::Point v = pan_->state() == GestureRecognizerState::Ended && !wheel_ ? gfx::Point() - pan_->velocityInView(this)
                                                                                  : gfx::Point();
        // The sum of a speed that shrinks by rate_ each millisecond; rate_ must stay below 1. At
        // 0.998 it is 0.499 seconds, so a release at 1000 points a second travels 499 points.
        double reach = rate_ / (1 - rate_) / 1000;  // seconds of travel at the release speed
        gfx::Point target = clamped(contentOffset() + v * reach);
        if (paging_) {
            gfx::Size page = bounds().size;
            // A quick flick goes one page on from where the drag began, however far it went; a
            // slow release goes to the nearest page. With 320-point pages and a start at 320, a
            // speed of 200 gives 640, a speed of -200 gives 0, and a slow release at 500 gives
            // 640.
            auto snap = [](double off, double size, double speed, double start) {
                if (size <= 0) return off;
                double base = std::round(start / size);
                if (speed > 50) base = std::floor(start / size) + 1;
                if (speed < -50) base = std::ceil(start / size) - 1;
                if (std::fabs(speed) <= 50) base = std::round(off / size);
                return base * size;
            };
            target = clamped({snap(contentOffset().x, page.width, v.x, dragStart_.x),
                              snap(contentOffset().y, page.height, v.y, dragStart_.y)});
        }
        // The target is clamped again after this hook and after the delegate, as both may move it
        // outside the limits.
        target = clamped(targetOffsetForDeceleration(target, v));
        if (auto d = delegate()) d->scrollViewWillEndDragging_withVelocity_targetContentOffset(*this, v, &target);
        target = clamped(target);
        // Half a point is also the distance at which startDeceleration() jumps to its target, so a
        // shorter way needs no timer.
        bool decelerate = std::hypot(target.x - contentOffset().x, target.y - contentOffset().y) >= 0.5;
        if (auto d = delegate()) d->scrollViewDidEndDragging_willDecelerate(*this, decelerate);
        if (decelerate)
            startDeceleration(target);
        else
            hideIndicatorsLater();
        break;
    }
    default: break;
    }
}

void ScrollView::startDeceleration(gfx::Point target) {
    decelerating_ = true;
    if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
    gfx::Point start = contentOffset();
    double t0 = core::RunLoop::main().now();
    double rate = paging_ ? DecelerationRateFast : rate_;
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
    timer_ = core::RunLoop::main().scheduleTimer(kFrame, true, [weak, start, target, t0, rate](core::Timer& t) {
        auto self = weak.lock();
        if (!self) return t.invalidate();
        double ms = (core::RunLoop::main().now() - t0) * 1000;
        // The share of the way still to go, which fits any target, including a page or a point the
        // delegate chose. At 0.998 about 37 percent is left after 500 ms.
        double left = std::pow(rate, ms);
        gfx::Point p = target - (target - start) * left;
        // The curve approaches the target without ever quite arriving, so the last half point is
        // closed in one step; the exact equality below relies on it.
        if (std::hypot(target.x - p.x, target.y - p.y) < 0.5) p = target;
        self->setContentOffset(p);
        if (p == target) {
            t.invalidate();
            self->timer_.reset();
            self->decelerating_ = false;
            if (auto d = self->delegate()) d->scrollViewDidEndDecelerating(*self);
            // Called after decelerating_ is cleared, because the fade is skipped while it is set.
            self->hideIndicatorsLater();
        }
    });
}

void ScrollView::layoutSubviews() {
    View::layoutSubviews();
    updateIndicators();
}

void ScrollView::updateIndicators() {
    // Nothing to place until postInit() has made the indicators.
    if (!vIndicator_) return;
    gfx::Rect b = bounds();
    bool moving = dragging_ || decelerating_ || animating_;
    // Vertical: along the right edge, as long as the visible share of the content.
    double ch = contentSize_.height + inset_.top + inset_.bottom;
    if (showsV_ && ch > b.size.height && b.size.height > 0) {
        // A 400-point view of 2000 points of content gets a bar of 80; for 10000 points it would
        // be 16 and is held at 36.
        double len = std::max(36.0, b.size.height * b.size.height / ch);
        // The share of the scroll range already passed. In the same example offset 800 of 1600
        // gives 0.5 and puts the bar at y 960, which is 160 below the top of the visible part.
        double span = std::clamp((b.origin.y + inset_.top) / (ch - b.size.height), 0.0, 1.0);
        vIndicator_->setFrame(gfx::Rect(b.maxX() - kIndicator - 2, b.origin.y + (b.size.height - len) * span, kIndicator, len));
        // Only ever shows the bar here; the fade belongs to hideIndicatorsLater().
        if (moving) vIndicator_->setAlpha(1);
    } else {
        vIndicator_->setAlpha(0);
    }
    double cw = contentSize_.width + inset_.left + inset_.right;
    if (showsH_ && cw > b.size.width && b.size.width > 0) {
        double len = std::max(36.0, b.size.width * b.size.width / cw);
        double span = std::clamp((b.origin.x + inset_.left) / (cw - b.size.width), 0.0, 1.0);
        hIndicator_->setFrame(gfx::Rect(b.origin.x + (b.size.width - len) * span, b.maxY() - kIndicator - 2, len, kIndicator));
        if (moving) hIndicator_->setAlpha(1);
    } else {
        hIndicator_->setAlpha(0);
    }
    // Indicators stay on top of the content.
    const auto& subs = subviews();
    size_t n = subs.size();
    // This runs on every scroll step, so the views are reordered only when something else has come
    // on top.
    if (n >= 2 && !(subs[n - 2] == vIndicator_ && subs[n - 1] == hIndicator_)) {
        bringSubviewToFront(vIndicator_.get());
        bringSubviewToFront(hIndicator_.get());
    }
}

void ScrollView::flashScrollIndicators() {
    // updateIndicators() shows the bars only during a movement, so one is pretended for a moment.
    // Left set, the flag would make hitTest_withEvent() treat the next touch as stopping a scroll.
    bool saved = animating_;
    animating_ = true;
    updateIndicators();
    animating_ = saved;
    hideIndicatorsLater();
}

void ScrollView::hideIndicatorsLater() {
    // Each call starts the half second over, so the bars fade after the last movement, not the
    // first.
    if (hideTimer_) hideTimer_->invalidate();
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
    hideTimer_ = core::RunLoop::main().scheduleTimer(0.5, false, [weak](core::Timer&) {
        auto self = weak.lock();
        // A drag or deceleration that began during the wait keeps the bars; its own end asks for
        // the fade again.
        if (!self || self->dragging_ || self->decelerating_) return;
        View::animateWithDuration_animations(0.2, [&] {
            self->vIndicator_->setAlpha(0);
            self->hIndicator_->setAlpha(0);
        });
    });
}

}  // namespace ui
