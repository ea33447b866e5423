#pragma once
// A drag of one or more fingers (their centroid), or a scroll of the allowed kinds. Begins
// once the centroid has moved past the hysteresis; translation is measured from where the
// touches came down (or from the last setTranslation_inView), velocity over the last 0.1 s.
// A change in the number of fingers does not make the translation jump.

#include <climits>
#include <deque>

#include "platform/ui/GestureRecognizer.h"

namespace ui {

class PanGestureRecognizer : public GestureRecognizer {
    OSTREL_CLASS(PanGestureRecognizer, GestureRecognizer)
public:
    size_t minimumNumberOfTouches() const { return minTouches_; }
    void setMinimumNumberOfTouches(size_t n) { minTouches_ = n > 0 ? n : 1; }
    size_t maximumNumberOfTouches() const { return maxTouches_; }
    void setMaximumNumberOfTouches(size_t n) { maxTouches_ = n; }
    // Scroll kinds taken (ScrollTypeMask bits); none by default.
    unsigned allowedScrollTypesMask() const { return scrollMask_; }
    void setAllowedScrollTypesMask(unsigned m) { scrollMask_ = m; }
    double hysteresis() const { return hysteresis_; }
    void setHysteresis(double h) { hysteresis_ = h; }

    // In the coordinate system of the view (a null view: the window's).
    gfx::Point translationInView(const View* view) const;
    void setTranslation_inView(gfx::Point t, const View* view);
    gfx::Point velocityInView(const View* view) const;

    void touchesBegan_withEvent(const TouchSet&, Event&) override;
    void touchesMoved_withEvent(const TouchSet&, Event&) override;
    void touchesEnded_withEvent(const TouchSet&, Event&) override;
    void touchesCancelled_withEvent(const TouchSet&, Event&) override;
    bool acceptsScroll(ScrollType t) const override { return scrollMask_ & (1u << unsigned(t)); }
    void scrollEvent(Event&) override;
    void reset() override;
    gfx::Point locationInView(const View* view) const override;

private:
    gfx::Point centroidExcluding(const TouchSet& leaving) const;
    void sample(double t);
    gfx::Point toViewVector(gfx::Point v, const View* view) const;
    gfx::Point fromViewVector(gfx::Point v, const View* view) const;
    size_t minTouches_ = 1;
    size_t maxTouches_ = SIZE_MAX;
    unsigned scrollMask_ = 0;
    double hysteresis_ = 10;
    gfx::Point translation_;  // window points
    gfx::Point moved_;        // total movement since the touches came down
    gfx::Point lastCentroid_;
    bool scrolling_ = false;
    gfx::Point scrollLocation_;
    std::deque<std::pair<double, gfx::Point>> samples_;
};

}  // namespace ui
