/*
 * Turns batches of raw touch changes into Touch objects that stay in active_ from Began until
 * Ended or Cancelled, and hands them to the gesture arena. handleTouchInputs checks the batch's
 * times, updates the touches and collects those that changed; sendTouchEvent then delivers one
 * event and drops the finished touches. Scrolls take a shorter path, from hit test to arena, and
 * leave no state here. The time of the last accepted batch and the record of the last ended touch
 * carry over between calls, so batches must come in time order.
 */
#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/CommitLoop.h"
#include "platform/ui/Device.h"

namespace ui {

namespace {
// A new touch counts as the next tap of the last one when it lands this soon and this near.
constexpr double kMultiTapInterval = 0.35;
// Both limits are exclusive: a touch exactly 45 away starts a new count.
constexpr double kMultiTapDistance = 45;
}  // namespace

Window::Window() : arena_(*this) {}

// Passes the raw pointer because shared_from_this() no longer works once destruction has begun.
Window::~Window() { CommitLoop::shared().removeWindow(this); }

// Does what the constructor cannot: shared_from_this() needs a shared_ptr that already owns the
// window.
void Window::postInit() {
    View::postInit();
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    setWindowRecursive(self);
    CommitLoop::shared().addWindow(self);
}

std::shared_ptr<Window> Window::withScreenBounds() {
    auto w = core::make<Window>();
    w->setFrame(Screen::mainScreen().bounds());
    return w;
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow() {
    Application::sharedApplication().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

bool Window::isKeyWindow() const { return Application::sharedApplication().keyWindow().get() == this; }

// Takes from each screen inset the gap between the window's edge and the screen's. With a top
// inset of 40, a window starting 10 below the screen's top gets 30; one starting 50 below would
// get -10, clamped to 0.
gfx::EdgeInsets Window::windowSafeAreaInsets() const {
    gfx::Rect s = Screen::mainScreen().bounds();
    gfx::Rect f = frame();
    gfx::EdgeInsets si = Screen::mainScreen().safeAreaInsets();
    auto clamp0 = [](double v) { return v > 0 ? v : 0; };
    return gfx::EdgeInsets(clamp0(si.top - (f.minY() - s.minY())), clamp0(si.left - (f.minX() - s.minX())),
                           clamp0(si.bottom - (s.maxY() - f.maxY())), clamp0(si.right - (s.maxX() - f.maxX())));
}

std::shared_ptr<Responder> Window::nextResponder() const { return Application::shared(); }

void Window::layoutAndDisplayIfNeeded() {
    if (isHidden()) return;
    layoutAndDisplaySubtree();
}

bool Window::handleTouchInputs(const std::vector<Touch::Input>& inputs) {
    if (inputs.empty()) return true;
    double first = inputs.front().timestamp, last = first;
    for (const auto& in : inputs) {
        first = std::min(first, in.timestamp);
        last = std::max(last, in.timestamp);
    }
    // The batch's earliest time must be later than the latest time of the previous batch, or the
    // whole batch is dropped before any touch is altered. After a batch ending at 2.0, one holding
    // 2.0 and 2.1 is refused. Within a batch, times may be equal or in any order.
    if (!(first > lastTimestamp_)) {
        core::logTagged("UI", "touch input at %.6f s is not after the previous one (%.6f s); dropped", first,
                        lastTimestamp_);
        return false;
    }
    lastTimestamp_ = last;
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    TouchSet changed;
    for (const auto& in : inputs) {
        auto it = std::find_if(active_.begin(), active_.end(), [&](const TouchRef& t) { return t->identifier() == in.identifier; });
        if (in.phase == TouchPhase::Began) {
            if (it != active_.end()) {
                core::logTagged("UI", "touch %llu began twice; the second start is ignored",
                                static_cast<unsigned long long>(in.identifier));
                continue;
            }
            auto t = core::make<Touch>();
            t->update(in);
            t->setWindow(self);
            // Only a Began input is hit-tested; later inputs update the touch and leave its view
            // alone.
            ViewRef hit = hitTest_withEvent(in.location, nullptr);
            t->setView(hit);
            // A view that takes one touch at a time never hears of a second one (its
            // recognisers still do).
            if (hit && !hit->isMultipleTouchEnabled())
                for (const auto& other : active_)
                    if (other->view() == hit && !other->cancelledForView) t->cancelledForView = true;
            // A touch ended at 1.00 with count 1 makes a touch 10 away at 1.20 count 2, while one
            // at 1.40 is 0.40 later and starts again at 1. The negative start value of
            // lastTapTime_ means no touch has ended yet.
            bool nextTap = lastTapTime_ >= 0 && in.timestamp - lastTapTime_ < kMultiTapInterval &&
                           gfx::distance(in.location, lastTapLocation_) < kMultiTapDistance;
            t->setTapCount(nextTap ? lastTapCount_ + 1 : 1);
            // Collects recognisers from the hit view up to the root, so those nearest the touch
            // come first. With no hit view the touch is still tracked, but with no recognisers.
            for (auto v = hit; v; v = v->superview()) {
                for (const auto& r : v->gestureRecognizers()) {
                    if (!r->isEnabled()) continue;
                    // A recogniser in any other state takes no new touches.
                    if (r->state() != GestureRecognizerState::Possible && r->state() != GestureRecognizerState::Began &&
                        r->state() != GestureRecognizerState::Changed)
                        continue;
                    const auto& types = r->allowedTouchTypes();
                    if (std::find(types.begin(), types.end(), in.type) == types.end()) continue;
                    // A delegate that gives no answer counts as agreeing.
                    if (auto d = r->delegate())
                        if (!d->gestureRecognizer_shouldReceiveTouch(*r, *t).value_or(true)) continue;
                    t->mutableRecognizers().push_back(r);
                }
            }
            active_.push_back(t);
            changed.push_back(t);
        } else {
            if (it == active_.end()) continue;  // a touch we never saw begin
            (*it)->update(in);
            if (in.phase == TouchPhase::Stationary) continue;
            // A touch named twice in one batch is listed once and carries its latest values.
            if (std::find(changed.begin(), changed.end(), *it) == changed.end()) changed.push_back(*it);
        }
    }
    // Without this, a touch left out of the batch would still show the phase of an earlier event.
    for (const auto& t : active_)
        if (std::find(changed.begin(), changed.end(), t) == changed.end()) t->setPhase(TouchPhase::Stationary);
    if (changed.empty()) return true;
    sendTouchEvent(Event::touchesEvent(active_, last), changed);
    return true;
}

// Delivers before erasing, so finished touches are still in active_ while the arena handles their
// last phase.
void Window::sendTouchEvent(const EventRef& event, const TouchSet& changed) {
    arena_.deliverTouches(*event, changed);
    for (auto it = active_.begin(); it != active_.end();) {
        TouchPhase p = (*it)->phase();
        if (p == TouchPhase::Ended || p == TouchPhase::Cancelled) {
            // A cancelled touch leaves the tap record as it was.
            if (p == TouchPhase::Ended) {
                lastTapLocation_ = (*it)->locationInWindow();
                lastTapTime_ = (*it)->timestamp();
                lastTapCount_ = (*it)->tapCount();
            }
            it = active_.erase(it);
        } else {
            ++it;
        }
    }
    arena_.cleanup();
}

void Window::handleScroll(gfx::Point location, gfx::Point delta, ScrollType type, ScrollPhase phase, double timestamp) {
    auto event = Event::scrollEvent(location, delta, type, phase, timestamp);
    ViewRef hit = hitTest_withEvent(location, event.get());
    if (!hit) return;
    arena_.deliverScroll(*event, hit);
}

void Window::cancelAllTouches(double timestamp) {
    if (active_.empty()) return;
    // handleTouchInputs would refuse a time that is not later and the touches would stay active,
    // so a stale time is moved just past the last one: 5.000 after 5.000 becomes 5.001.
    if (!(timestamp > lastTimestamp_)) timestamp = lastTimestamp_ + 0.001;
    std::vector<Touch::Input> inputs;
    // Builds a separate list because handleTouchInputs ends up erasing from active_. Going through
    // it lets the arena see the cancellation like any other change.
    for (const auto& t : active_) {
        Touch::Input in;
        in.identifier = t->identifier();
        in.phase = TouchPhase::Cancelled;
        in.location = t->locationInWindow();
        in.timestamp = timestamp;
        in.type = t->type();
        in.force = t->force();
        in.maximumForce = t->maximumPossibleForce();
        in.altitude = t->altitudeAngle();
        inputs.push_back(in);
    }
    handleTouchInputs(inputs);
}

}  // namespace ui
