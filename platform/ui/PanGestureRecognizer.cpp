/*
 * Tracks the centroid of the touches, or a scroll, as a running translation in window points, and
 * drives the recognizer's state from it. Both paths add deltas to translation_ and record it
 * through sample, which velocityInView reads. Values are converted to a view's coordinates when
 * asked for, and reset clears the running ones for the next gesture.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include <algorithm>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

gfx::Point PanGestureRecognizer::centroidExcluding(const TouchSet& leaving) const {
    gfx::Point sum;
    int n = 0;
    for (const auto& t : touches()) {
        if (std::find(leaving.begin(), leaving.end(), t) != leaving.end()) continue;
        sum += t->locationInWindow();
        ++n;
    }
    // With no finger left there is nothing to average, so the last centroid stands.
    return n ? sum / double(n) : lastCentroid_;
}

gfx::Point PanGestureRecognizer::toViewVector(gfx::Point v, const View* view) const {
    auto w = this->view() ? this->view()->window() : nullptr;
    if (!view || !w) return v;
    // A vector has no position: subtracting the converted origin cancels the view's offset and
    // leaves just its scale or rotation.
    return w->convertPoint_toView(v, view) - w->convertPoint_toView(gfx::Point(), view);
}

gfx::Point PanGestureRecognizer::fromViewVector(gfx::Point v, const View* view) const {
    auto w = this->view() ? this->view()->window() : nullptr;
    if (!view || !w) return v;
    return w->convertPoint_fromView(v, view) - w->convertPoint_fromView(gfx::Point(), view);
}

gfx::Point PanGestureRecognizer::translationInView(const View* view) const { return toViewVector(translation_, view); }

void PanGestureRecognizer::setTranslation_inView(gfx::Point t, const View* view) {
    translation_ = fromViewVector(t, view);
    // Samples hold translations, so old ones beside the new value would read as a sudden movement.
    // moved_ is kept, so the hysteresis is not affected.
    samples_.clear();
}

gfx::Point PanGestureRecognizer::velocityInView(const View* view) const {
    if (samples_.size() < 2) return {};
    const auto& a = samples_.front();
    const auto& b = samples_.back();
    double dt = b.first - a.first;
    // Two samples with the same timestamp give zero velocity rather than a division by zero.
    // Otherwise 40 points over 0.08 s gives 500 points a second.
    if (!(dt > 0)) return {};
    return toViewVector((b.second - a.second) / dt, view);
}

// Old samples are dropped but two are kept, so velocity can still be worked out after a pause.
// With samples at 0, 0.05 and 0.2 s, the first goes and the second stays, though it is 0.15 s old.
void PanGestureRecognizer::sample(double t) {
    samples_.emplace_back(t, translation_);
    while (samples_.size() > 2 && t - samples_.front().first > 0.1) samples_.pop_front();
}

gfx::Point PanGestureRecognizer::locationInView(const View* view) const {
    if (!scrolling_) return GestureRecognizer::locationInView(view);
    auto w = this->view() ? this->view()->window() : nullptr;
    if (!view || !w) return scrollLocation_;
    return w->convertPoint_toView(scrollLocation_, view);
}

void PanGestureRecognizer::touchesBegan_withEvent(const TouchSet&, Event& e) {
    // Retaken without touching translation_: a finger landing at 200 beside one at 100 moves the
    // centroid to 150, and that shift must not count as a drag.
    lastCentroid_ = centroidExcluding({});
    if (state() == State::Possible && numberOfTouches() > maxTouches_) {
        setState(State::Failed);
        return;
    }
    sample(e.timestamp());
}

void PanGestureRecognizer::touchesMoved_withEvent(const TouchSet&, Event& e) {
    gfx::Point c = centroidExcluding({});
    gfx::Point d = c - lastCentroid_;
    // Updated before the check below, so movement made with too few fingers is not added later.
    lastCentroid_ = c;
    size_t n = numberOfTouches();
    // Too few fingers to pan yet: their movement does not count.
    if (state() == State::Possible && n < minTouches_) return;
    translation_ += d;
    moved_ += d;
    sample(e.timestamp());
    if (state() == State::Possible) {
        // The limit itself is not enough: with a hysteresis of 10, moves of 6 and then 5 in one
        // direction begin the pan at 11.
        if (n >= minTouches_ && n <= maxTouches_ && gfx::length(moved_) > hysteresis_) setState(State::Began);
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void PanGestureRecognizer::touchesEnded_withEvent(const TouchSet& ending, Event& e) {
    // The ending touches are still in touches() here. The min keeps the unsigned subtraction from
    // wrapping.
    size_t remaining = numberOfTouches() - std::min(numberOfTouches(), ending.size());
    lastCentroid_ = centroidExcluding(ending);
    sample(e.timestamp());
    // Enough fingers remain, so the pan goes on from the new centroid.
    if (remaining >= minTouches_ && remaining > 0) return;
    if (state() == State::Began || state() == State::Changed) setState(State::Ended);
    else if (state() == State::Possible) setState(State::Failed);
}

void PanGestureRecognizer::touchesCancelled_withEvent(const TouchSet&, Event&) {
    if (state() == State::Possible) setState(State::Failed);
    else setState(State::Cancelled);
}

void PanGestureRecognizer::scrollEvent(Event& e) {
    scrolling_ = true;
    scrollLocation_ = e.scrollLocation();
    lastLocation = e.scrollLocation();
    switch (e.scrollPhase()) {
    case ScrollPhase::Began:
        translation_ = {};
        samples_.clear();
        // Records a zero starting point before the first delta, so velocity has a baseline. A
        // scroll begins without hysteresis, on its first delta here or on a Changed event.
        sample(e.timestamp());
        if (e.scrollDelta() != gfx::Point()) {
            translation_ += e.scrollDelta();
            if (state() == State::Possible) setState(State::Began);
        }
        break;
    case ScrollPhase::Changed:
        translation_ += e.scrollDelta();
        sample(e.timestamp());
        if (state() == State::Possible) setState(State::Began);
        else if (state() == State::Began || state() == State::Changed) setState(State::Changed);
        break;
    case ScrollPhase::Ended:
        sample(e.timestamp());
        if (state() == State::Began || state() == State::Changed) setState(State::Ended);
        else if (state() == State::Possible) setState(State::Failed);
        // Cleared after setState, so locationInView still answers with the scroll point while the
        // state changes.
        scrolling_ = false;
        break;
    }
}

void PanGestureRecognizer::reset() {
    translation_ = {};
    moved_ = {};
    samples_.clear();
    scrolling_ = false;
}

}  // namespace ui
