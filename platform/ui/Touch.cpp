/*
 * Keeps touch state up to date, builds and filters events, and runs the responder chain with its
 * single first responder. Touch::update feeds the locations that the conversion methods later
 * read. Touches that a responder does not handle climb through nextResponder, while focus changes
 * go through one shared weak pointer.
 */
#include "platform/ui/Touch.h"

#include <algorithm>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
// Weak, so a destroyed holder simply counts as no first responder.
std::weak_ptr<Responder> g_firstResponder;
}

void Touch::update(const Input& in) {
    identifier_ = in.identifier;
    phase_ = in.phase;
    timestamp_ = in.timestamp;
    if (first_) type_ = in.type;  // a touch keeps its kind for life
    force_ = in.force;
    maximumForce_ = in.maximumForce;
    altitude_ = in.altitude;
    azimuth_ = in.azimuth;
    // Must run before location_ is overwritten. The first update has no earlier point, so it
    // reports no movement; going from (10, 10) to (14, 10) later leaves (10, 10) here.
    previous_ = first_ ? in.location : location_;
    location_ = in.location;
    // Cleared last, because the kind and the previous location above both depend on it.
    first_ = false;
}

gfx::Point Touch::locationInView(const View* view) const {
    auto w = window();
    if (!view || !w) return location_;
    return w->convertPoint_toView(location_, view);
}

gfx::Point Touch::previousLocationInView(const View* view) const {
    auto w = window();
    if (!view || !w) return previous_;
    return w->convertPoint_toView(previous_, view);
}

TouchSet Event::touchesForView(const View* view) const {
    TouchSet out;
    for (const auto& t : touches_)
        if (t->view().get() == view) out.push_back(t);
    return out;
}

TouchSet Event::touchesForWindow(const Window* window) const {
    TouchSet out;
    for (const auto& t : touches_)
        if (t->window().get() == window) out.push_back(t);
    return out;
}

TouchSet Event::touchesForGestureRecognizer(const GestureRecognizer* gr) const {
    TouchSet out;
    // A touch can feed several recognisers at once, so the same touch may appear in the results
    // for each of them.
    for (const auto& t : touches_) {
        const auto& rs = t->gestureRecognizers();
        if (std::any_of(rs.begin(), rs.end(), [gr](const auto& r) { return r.get() == gr; })) out.push_back(t);
    }
    return out;
}

std::shared_ptr<Event> Event::touchesEvent(TouchSet touches, double timestamp) {
    auto e = core::make<Event>();
    e->type_ = EventType::Touches;
    e->touches_ = std::move(touches);
    e->timestamp_ = timestamp;
    return e;
}

std::shared_ptr<Event> Event::scrollEvent(gfx::Point location, gfx::Point delta, ScrollType type, ScrollPhase phase,
                                          double timestamp) {
    auto e = core::make<Event>();
    e->type_ = EventType::Scroll;
    e->scrollLocation_ = location;
    e->scrollDelta_ = delta;
    e->scrollType_ = type;
    e->scrollPhase_ = phase;
    e->timestamp_ = timestamp;
    return e;
}

// The four defaults pass the touches up the chain unchanged; with no next responder they are
// dropped.
void Responder::touchesBegan_withEvent(const TouchSet& touches, Event* event) {
    if (auto n = nextResponder()) n->touchesBegan_withEvent(touches, event);
}
void Responder::touchesMoved_withEvent(const TouchSet& touches, Event* event) {
    if (auto n = nextResponder()) n->touchesMoved_withEvent(touches, event);
}
void Responder::touchesEnded_withEvent(const TouchSet& touches, Event* event) {
    if (auto n = nextResponder()) n->touchesEnded_withEvent(touches, event);
}
void Responder::touchesCancelled_withEvent(const TouchSet& touches, Event* event) {
    if (auto n = nextResponder()) n->touchesCancelled_withEvent(touches, event);
}

bool Responder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    auto current = g_firstResponder.lock();
    if (current.get() == this) return true;
    // The old holder resigns before the pointer moves. If it refuses, it stays first responder and
    // this call fails.
    if (current && !current->resignFirstResponder()) return false;
    g_firstResponder = std::static_pointer_cast<Responder>(shared_from_this());
    return true;
}

bool Responder::resignFirstResponder() {
    // Resigning without being the holder leaves the real holder alone and still succeeds.
    if (g_firstResponder.lock().get() == this) g_firstResponder.reset();
    return true;
}

bool Responder::isFirstResponder() const { return g_firstResponder.lock().get() == this; }

}  // namespace ui
