/*
 * Runs gesture recognisers against each other and decides what the views get to hear of the
 * touches. deliverTouches feeds the recognisers first; their setState calls come back to the
 * arena, where recognize and fail settle who begins, waits or loses. Deliveries to views go
 * through held_, which keeps them back while a recogniser that delays them is undecided. These
 * steps share the active_ list and the depth_ counter: calls may nest, and cleanup resets and
 * drops finished recognisers once depth_ is back at 0.
 */
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>
#include <map>

#include "platform/core/Log.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

using State = GestureRecognizerState;

namespace {
bool inProgress(State s) { return s == State::Began || s == State::Changed; }
bool terminal(State s) { return s == State::Ended || s == State::Cancelled || s == State::Failed; }

// The views the recogniser's touches lie in, below its own view, may refuse it too.
bool viewsBelowAllow(GestureRecognizer& r) {
    // The recogniser's own view is left out here because recognize asks it separately.
    auto owner = r.view();
    for (const auto& t : r.touches())
        for (auto v = t->view(); v && v != owner; v = v->superview())
            if (!v->gestureRecognizerShouldBegin(r)) return false;
    return true;
}
}  // namespace

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget_action(const core::ObjectRef& target, const std::string& selector) {
    if (!target) return;
    for (const auto& a : actions_)
        if (a.key == target.get() && a.selector == selector) return;
    actions_.push_back(TargetAction{target, target.get(), selector});
}

// A null target or an empty selector matches anything, so passing both clears the list.
void GestureRecognizer::removeTarget_action(const core::Object* target, const std::string& selector) {
    std::erase_if(actions_, [&](const TargetAction& a) {
        return (!target || a.key == target) && (selector.empty() || a.selector == selector);
    });
}

void GestureRecognizer::sendActions() {
    auto self = shared_from_this();
    for (const auto& a : std::vector<TargetAction>(actions_))
        if (auto t = a.target.lock()) t->perform(a.selector, core::Value(self));
}

void GestureRecognizer::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    if (e) return;
    // A gesture under way ends as Cancelled and sends its actions; one still undecided fails
    // without sending any.
    if (inProgress(state_)) setState(State::Cancelled);
    else if (state_ == State::Possible && !touches_.empty()) setState(State::Failed);
    // Tested after setState, which may already have let cleanup take this recogniser out of the
    // arena.
    if (arena) arena->recognizerRemoved(*this);
    else resetNow();
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    if (other && other.get() != this) failureRequirements.push_back(other);
}

gfx::Point GestureRecognizer::locationInView(const View* view) const {
    gfx::Point p = centroid();
    auto v = view_.lock();
    auto w = v ? v->window() : nullptr;
    if (!view || !w) return p;
    return w->convertPoint_toView(p, view);
}

gfx::Point GestureRecognizer::locationOfTouch_inView(size_t index, const View* view) const {
    if (index >= touches_.size()) {
        core::logTagged("UI", "locationOfTouch: index %zu out of range (%zu touches)", index, touches_.size());
        return {};
    }
    return touches_[index]->locationInView(view);
}

// A request, not an assignment: the arena may park it, refuse it or turn it into a failure, so
// state() can differ from s afterwards.
void GestureRecognizer::setState(State s) {
    if (arena) arena->stateChangeRequested(*this, s);
    else applyState(s);
}

void GestureRecognizer::applyState(State s) {
    // Only legal moves: Possible -> anything; Began/Changed -> Changed/Ended/Cancelled.
    if (terminal(state_)) return;
    // A running gesture cannot fail, so Failed becomes Cancelled and its targets hear of it; Began
    // or Possible is ignored.
    if (inProgress(state_) && (s == State::Possible || s == State::Began || s == State::Failed)) {
        if (s == State::Failed) s = State::Cancelled;
        else return;
    }
    state_ = s;
    if (s != State::Failed && s != State::Possible) sendActions();
}

void GestureRecognizer::resetNow() {
    state_ = State::Possible;
    pendingState.reset();
    // Computed before the touches are cleared, so locationInView still answers with the last
    // position.
    lastLocation = centroid();
    touches_.clear();
    reset();
}

void GestureRecognizer::addTrackedTouch(const TouchRef& t) {
    if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
}

void GestureRecognizer::removeTrackedTouch(const Touch* t) {
    std::erase_if(touches_, [t](const TouchRef& x) { return x.get() == t; });
}

gfx::Point GestureRecognizer::centroid() const {
    // Also keeps the code below from dividing by zero. Touches at (10, 20) and (30, 40) give (20,
    // 30).
    if (touches_.empty()) return lastLocation;
    gfx::Point sum;
    for (const auto& t : touches_) sum += t->locationInWindow();
    return sum / double(touches_.size());
}

// --- the arena

std::shared_ptr<GestureRecognizer> GestureArena::find(GestureRecognizer* r) const {
    for (const auto& a : active_)
        if (a.get() == r) return a;
    return nullptr;
}

bool GestureArena::delaysBegan(const Touch& t) const {
    // Once the recogniser has begun or failed it no longer holds the touch back.
    for (const auto& r : t.gestureRecognizers())
        if (r->delaysTouchesBegan() && r->state() == State::Possible && r->isEnabled()) return true;
    return false;
}

bool GestureArena::delaysEnded(const Touch& t) const {
    for (const auto& r : t.gestureRecognizers())
        if (r->delaysTouchesEnded() && r->state() == State::Possible && r->isEnabled()) return true;
    return false;
}

// One yes from either delegate is enough; no answer counts as no.
bool GestureArena::simultaneous(GestureRecognizer& a, GestureRecognizer& b) const {
    if (auto d = a.delegate())
        if (d->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(a, b).value_or(false)) return true;
    if (auto d = b.delegate())
        if (d->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(b, a).value_or(false)) return true;
    return false;
}

// Tells whether a must wait for b, which is not symmetric. The explicit list, the recognisers' own
// hooks or either delegate can establish it.
bool GestureArena::requiresFailureOf(GestureRecognizer& a, GestureRecognizer& b) const {
    for (const auto& w : a.failureRequirements)
        if (w.lock().get() == &b) return true;
    if (a.shouldRequireFailureOfGestureRecognizer(b) || b.shouldBeRequiredToFailByGestureRecognizer(a)) return true;
    if (auto d = a.delegate())
        if (d->gestureRecognizer_shouldRequireFailureOfGestureRecognizer(a, b).value_or(false)) return true;
    if (auto d = b.delegate())
        if (d->gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer(b, a).value_or(false)) return true;
    return false;
}

void GestureArena::stateChangeRequested(GestureRecognizer& r, State s) {
    ++depth_;
    if (s == State::Began || s == State::Ended) {
        if (r.state() == State::Possible) recognize(r, s);
        else r.applyState(s);  // an in-progress gesture ending
    } else if (s == State::Failed) {
        fail(r);
    } else {
        r.applyState(s);
    }
    --depth_;
    // Nested requests leave this to the outermost call, so cleanup does not drop recognisers while
    // a caller is still walking active_.
    if (depth_ == 0) {
        flushHeld();
        cleanup();
    }
}

// Settles a recogniser that wants to leave Possible. Say a single tap requires a double tap to
// fail and asks for Ended while the double tap is Possible: Ended is parked in pendingState. If
// the double tap fails, resolvePending calls here again; if it succeeds, the single tap fails.
void GestureArena::recognize(GestureRecognizer& r, State s) {
    // Wait for the recognisers this one must see fail.
    for (const auto& o : active_) {
        if (o.get() == &r || !requiresFailureOf(r, *o)) continue;
        if (o->state() == State::Possible) {
            r.pendingState = s;
            return;
        }
        if (inProgress(o->state()) || o->state() == State::Ended) {
            fail(r);
            return;
        }
    }
    // One already in progress that may not be joined prevents it.
    for (const auto& o : active_) {
        if (o.get() == &r || !inProgress(o->state())) continue;
        // r is stopped only if three things hold: no consent to run together, the running one can
        // prevent r, and r can be prevented by it.
        if (!simultaneous(r, *o) && o->canPreventGestureRecognizer(r) && r.canBePreventedByGestureRecognizer(*o)) {
            fail(r);
            return;
        }
    }
    bool allowed = true;
    // Asked after the contest is won, from the delegate to the recogniser's view to the views
    // below; the first refusal ends it.
    if (auto d = r.delegate()) allowed = d->gestureRecognizerShouldBegin(r).value_or(true);
    if (allowed)
        if (auto v = r.view()) allowed = v->gestureRecognizerShouldBegin(r);
    if (allowed) allowed = viewsBelowAllow(r);
    if (!allowed) {
        fail(r);
        return;
    }
    r.pendingState.reset();
    r.applyState(s);
    // Everything else on these touches loses, unless they may go together.
    auto others = active_;
    // A copy, since fail can release waiting recognisers and actions can change active_.
    for (const auto& o : others) {
        if (o.get() == &r || terminal(o->state())) continue;
        if (simultaneous(r, *o)) continue;
        // It waited for r to fail and r has succeeded, so it loses whatever the prevention hooks
        // say.
        if (requiresFailureOf(*o, r)) {
            fail(*o);
            continue;
        }
        if (!r.canPreventGestureRecognizer(*o) || !o->canBePreventedByGestureRecognizer(r)) continue;
        // An undecided rival fails silently; a running one is cancelled and its targets are told.
        if (o->state() == State::Possible) fail(*o);
        else o->applyState(State::Cancelled);
    }
    if (r.cancelsTouchesInView()) cancelTouchesInViews(r);
}

void GestureArena::fail(GestureRecognizer& r) {
    if (terminal(r.state())) return;
    if (inProgress(r.state())) r.applyState(State::Cancelled);
    else r.applyState(State::Failed);
    r.pendingState.reset();
    resolvePending();
}

void GestureArena::resolvePending() {
    for (const auto& o : std::vector<std::shared_ptr<GestureRecognizer>>(active_)) {
        // The state is checked again because a recogniser started earlier in this pass may have
        // failed this one.
        if (!o->pendingState || o->state() != State::Possible) continue;
        bool waiting = false;
        for (const auto& x : active_)
            if (x != o && requiresFailureOf(*o, *x) && x->state() == State::Possible) waiting = true;
        if (!waiting) {
            State s = *o->pendingState;
            o->pendingState.reset();
            recognize(*o, s);
        }
    }
}

// Marks r's touches so that later deliveries skip them, and drops those still held.
// touchesCancelled goes to a view only for touches it saw begin and not end: if Began was still
// held, the view hears nothing of that touch.
void GestureArena::cancelTouchesInViews(GestureRecognizer& r) {
    TouchSet touches = r.touches();
    std::map<View*, TouchSet> byView;
    std::vector<std::shared_ptr<View>> views;
    for (const auto& t : touches) {
        if (t->cancelledForView) continue;
        t->cancelledForView = true;
        std::erase_if(held_, [&](const Held& h) { return h.touch == t; });
        if (!t->beganDelivered || t->endedDelivered) continue;
        auto v = t->view();
        if (!v) continue;
        if (!byView.count(v.get())) views.push_back(v);
        byView[v.get()].push_back(t);
    }
    for (const auto& v : views) {
        auto event = lastEvent_ ? lastEvent_ : Event::touchesEvent(touches, 0);
        v->touchesCancelled_withEvent(byView[v.get()], event.get());
    }
}

void GestureArena::deliverToViews(const std::vector<Held>& items, Event& event) {
    // Group by view and phase, keeping the order of first appearance.
    struct Batch {
        std::shared_ptr<View> view;
        TouchPhase phase;
        TouchSet touches;
    };
    std::vector<Batch> batches;
    for (const auto& h : items) {
        auto v = h.touch->view();
        if (!v || h.touch->cancelledForView) continue;
        TouchPhase ph = h.phase;
        auto it = std::find_if(batches.begin(), batches.end(), [&](const Batch& b) { return b.view == v && b.phase == ph; });
        if (it == batches.end()) batches.push_back(Batch{v, ph, {h.touch}});
        else it->touches.push_back(h.touch);
        // The flags are set before the views are called, so a cancel raised inside a callback sees
        // the right ones.
        if (ph == TouchPhase::Began) h.touch->beganDelivered = true;
        if (ph == TouchPhase::Ended || ph == TouchPhase::Cancelled) h.touch->endedDelivered = true;
    }
    for (const auto& b : batches) {
        switch (b.phase) {
        case TouchPhase::Began: b.view->touchesBegan_withEvent(b.touches, &event); break;
        case TouchPhase::Moved: b.view->touchesMoved_withEvent(b.touches, &event); break;
        case TouchPhase::Ended: b.view->touchesEnded_withEvent(b.touches, &event); break;
        case TouchPhase::Cancelled: b.view->touchesCancelled_withEvent(b.touches, &event); break;
        default: break;
        }
    }
}

void GestureArena::flushHeld() {
    if (held_.empty()) return;
    // Deliveries leave the queue in order, as long as the first one may go.
    std::vector<Held> ready;
    std::vector<Held> still;
    std::vector<const Touch*> blocked;
    for (auto& h : held_) {
        // Once one delivery of a touch waits, its later ones wait too, so a view cannot get Moved
        // before Began. Other touches may pass.
        bool isBlocked = std::find(blocked.begin(), blocked.end(), h.touch.get()) != blocked.end();
        // An Ended waits for recognisers that delay either phase; other phases wait for
        // delaysTouchesBegan alone.
        bool wait = isBlocked || (h.phase == TouchPhase::Ended ? delaysEnded(*h.touch) || delaysBegan(*h.touch)
                                                               : delaysBegan(*h.touch));
        if (wait) {
            blocked.push_back(h.touch.get());
            still.push_back(h);
        } else {
            ready.push_back(h);
        }
    }
    // Replaced before delivering, so a nested flush does not send the same items twice. Late items
    // go out with the latest event.
    held_ = std::move(still);
    if (!ready.empty() && lastEvent_) deliverToViews(ready, *lastEvent_);
}

void GestureArena::deliverTouches(Event& event, const TouchSet& changed) {
    lastEvent_ = std::static_pointer_cast<Event>(event.shared_from_this());
    ++depth_;
    // Recognisers first.
    std::vector<std::shared_ptr<GestureRecognizer>> order;
    for (const auto& t : changed)
        for (const auto& r : t->gestureRecognizers())
            if (std::find(order.begin(), order.end(), r) == order.end()) order.push_back(r);
    // The whole group joins before a handler runs, so the first to recognise finds its rivals in
    // active_.
    for (const auto& r : order) {
        if (!find(r.get())) active_.push_back(r);
        r->arena = this;
    }
    for (const auto& r : order) {
        if (!r->isEnabled() || terminal(r->state())) continue;
        TouchSet began, moved, ended, cancelled;
        for (const auto& t : changed) {
            const auto& rs = t->gestureRecognizers();
            if (std::find(rs.begin(), rs.end(), r) == rs.end()) continue;
            switch (t->phase()) {
            case TouchPhase::Began: began.push_back(t); break;
            case TouchPhase::Moved: moved.push_back(t); break;
            case TouchPhase::Ended: ended.push_back(t); break;
            case TouchPhase::Cancelled: cancelled.push_back(t); break;
            default: break;
            }
        }
        if (!began.empty()) {
            for (const auto& t : began) r->addTrackedTouch(t);
            r->touchesBegan_withEvent(began, event);
        }
        if (!moved.empty() && !terminal(r->state())) r->touchesMoved_withEvent(moved, event);
        if (!ended.empty() && !terminal(r->state())) r->touchesEnded_withEvent(ended, event);
        if (!cancelled.empty() && !terminal(r->state())) r->touchesCancelled_withEvent(cancelled, event);
        // Where the gesture was when these fingers lifted (all of them, if they lift together).
        if (!ended.empty() || !cancelled.empty()) r->lastLocation = r->centroid();
        // Removed after the handlers, which can still read the lifted touches.
        for (const auto& t : ended) r->removeTrackedTouch(t.get());
        for (const auto& t : cancelled) r->removeTrackedTouch(t.get());
        // Undecided with every touch up and nothing more to wait for: it did not recognise.
        if (r->state() == State::Possible && r->touches().empty() && !r->pendingState && !r->isAwaitingInput())
            fail(*r);
    }
    // Then the views, through the queue of held deliveries.
    for (const auto& t : changed) {
        if (t->cancelledForView) continue;
        if (t->phase() == TouchPhase::Stationary) continue;
        // Queued after the recognisers ran, so a gesture that began on this event and cancels
        // touches in views has already marked them.
        held_.push_back(Held{t, t->phase()});
    }
    --depth_;
    flushHeld();
    cleanup();
}

void GestureArena::deliverScroll(Event& event, const std::shared_ptr<View>& hit) {
    ++depth_;
    // Collected before a handler runs, innermost view first, so handlers may change the view tree.
    // Scroll goes to recognisers alone; no view callback follows.
    std::vector<std::shared_ptr<GestureRecognizer>> candidates;
    for (auto v = hit; v; v = v->superview())
        for (const auto& r : v->gestureRecognizers())
            if (r->isEnabled() && r->acceptsScroll(event.scrollType())) candidates.push_back(r);
    for (const auto& r : candidates) {
        if (!find(r.get())) active_.push_back(r);
        r->arena = this;
        if (!terminal(r->state())) r->scrollEvent(event);
    }
    --depth_;
    cleanup();
}

void GestureArena::recognizerRemoved(GestureRecognizer& r) {
    // Keeps r alive while the lists that may own it let go.
    auto keep = find(&r);
    for (const auto& t : window_.activeTouches()) std::erase_if(t->mutableRecognizers(), [&](const auto& x) { return x.get() == &r; });
    std::erase_if(active_, [&](const auto& x) { return x.get() == &r; });
    r.arena = nullptr;
    r.resetNow();
    // With r gone, recognisers waiting for it may start and held touches may be released.
    resolvePending();
    flushHeld();
}

void GestureArena::cleanup() {
    if (depth_ > 0) return;
    for (const auto& r : std::vector<std::shared_ptr<GestureRecognizer>>(active_)) {
        bool touched = false;
        for (const auto& t : window_.activeTouches()) {
            const auto& rs = t->gestureRecognizers();
            if (std::find(rs.begin(), rs.end(), r) != rs.end()) touched = true;
        }
        // A finished recogniser stays while one of its touches is still active, so it cannot
        // recognise twice in one sequence.
        if (terminal(r->state()) && !touched) {
            std::erase(active_, r);
            r->arena = nullptr;
            r->resetNow();
        } else if (r->state() == State::Possible && !touched && r->touches().empty() && !r->pendingState &&
                   !r->isAwaitingInput()) {
            // An idle undecided one just leaves; one with a parked state or awaiting more input
            // stays in the arena.
            std::erase(active_, r);
            r->arena = nullptr;
        }
    }
}

}  // namespace ui
