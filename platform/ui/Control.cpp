/*
 * Turns touches on a view into control events and delivers them to registered actions. The touch
 * handlers follow one touch from began to ended or cancelled, consult the tracking hooks, update
 * the highlight and pass a bit mask of events to sendEvents, which matches it against the entries
 * and calls one of the two sendAction overrides. State setters share notifyState, which restyles
 * first and then tells observers. Sending events and announcing state need the control to be owned
 * by a shared_ptr, since both call shared_from_this.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/ui/Touch.h"

namespace ui {

namespace {

// The controls that were given a target-action entry, for registeredActions (main thread).
std::vector<std::weak_ptr<Control>>& controlsWithActions() {
    // Allocated once and not freed, so the list stays usable while other statics are destroyed at
    // exit. Holding weak pointers means being listed doesn't keep a control alive.
    static auto* controls = new std::vector<std::weak_ptr<Control>>();
    return *controls;
}

// How far outside its bounds a touch still counts as inside a control it began in.
constexpr double kTouchSlop = 70;

}  // namespace

Control::Control() = default;

std::shared_ptr<Control> Control::withFrame_primaryAction(const gfx::Rect& frame, const MenuActionRef& action) {
    auto c = core::make<Control>();
    c->setFrame(frame);
    if (action) c->addAction_forControlEvents(action, ControlEventPrimaryActionTriggered);
    return c;
}

// --- state

unsigned Control::state() const {
    // The bits combine: highlighted and selected gives 1 | 4 = 5, and Normal is just the absence
    // of the others.
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

void Control::notifyState(const std::string& key) {
    stateDidChange();
    setNeedsDisplay();
    auto keep = shared_from_this();
    // Iterates over a copy, so an observer can add or remove observers without invalidating the
    // loop. One removed during the pass is still called this time. The reference taken above keeps
    // the control alive if an observer drops the last outside one.
    for (const auto& [token, fn] : std::vector(observers_)) fn(*this, key);
}

void Control::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    if (!e && tracking_) cancelTrackingWithEvent(nullptr);
    // Written directly instead of through setHighlighted, so disabling gives the single "enabled"
    // notification below.
    if (!e) highlighted_ = false;
    notifyState("enabled");
}

void Control::setSelected(bool s) {
    if (s == selected_) return;
    selected_ = s;
    notifyState("selected");
}

void Control::setHighlighted(bool h) {
    if (h == highlighted_) return;
    highlighted_ = h;
    notifyState("highlighted");
}

int Control::addStateObserver(StateObserver fn) {
    // Tokens count up from 1 and removal leaves the counter alone, so a removed observer's token
    // isn't handed out again.
    int token = nextObserver_++;
    observers_.emplace_back(token, std::move(fn));
    return token;
}

void Control::removeStateObserver(int token) {
    std::erase_if(observers_, [&](const auto& p) { return p.first == token; });
}

// --- target-action

void Control::addTarget_action_forControlEvents(const std::shared_ptr<core::Object>& target, const std::string& action,
                                                unsigned events) {
    if (action.empty() || events == 0) return;
    for (auto& e : entries_) {
        // The same target and action share one entry whose event bits are merged, so an event
        // matching both registrations sends the action once. Adding bit 6 and later bit 7 leaves
        // one entry with 0xC0. A null target matches just null-target entries, not ones whose
        // target has died.
        bool same = e.actionObject == nullptr && e.action == action &&
                    (target ? (!e.nullTarget && e.target.lock() == target) : e.nullTarget);
        if (same) {
            e.events |= events;
            return;
        }
    }
    Entry e;
    e.target = target;
    e.nullTarget = !target;
    e.action = action;
    e.events = events;
    // Must be worked out before the push, or the new entry would itself make this false and the
    // control wouldn't be listed.
    const bool first = std::none_of(entries_.begin(), entries_.end(), [](const Entry& x) { return !x.actionObject; });
    entries_.push_back(std::move(e));
    if (first) {
        auto& controls = controlsWithActions();
        controls.erase(std::remove_if(controls.begin(), controls.end(), [](const auto& w) { return w.expired(); }),
                       controls.end());
        // While a constructor runs no shared_ptr owns the control yet; lock then gives null, where
        // shared_from_this would throw.
        if (auto me = weak_from_this().lock()) controls.push_back(std::static_pointer_cast<Control>(me));
    }
}

std::vector<Control::RegisteredAction> Control::registeredActions() {
    std::vector<RegisteredAction> out;
    for (const auto& weak : controlsWithActions()) {
        auto control = weak.lock();
        if (!control) continue;
        for (const auto& e : control->entries_) {
            // Null-target entries are left out because their receiver is found only when the
            // action is sent.
            if (e.actionObject || e.nullTarget || e.events == 0) continue;
            if (auto target = e.target.lock()) out.push_back({control, target, e.action});
        }
    }
    return out;
}

void Control::removeTarget_action_forControlEvents(const std::shared_ptr<core::Object>& target, const std::string& action,
                                                   unsigned events) {
    for (auto& e : entries_) {
        if (e.actionObject) continue;
        if (target && (e.nullTarget || e.target.lock() != target)) continue;
        if (!action.empty() && e.action != action) continue;
        // Only the given bits are cleared: removing 0x40 from an entry with 0xC0 leaves 0x80.
        // Entries that reach zero are erased after the loop, so the iteration isn't disturbed.
        e.events &= ~events;
    }
    std::erase_if(entries_, [](const Entry& e) { return e.events == 0; });
}

void Control::addAction_forControlEvents(const MenuActionRef& action, unsigned events) {
    if (!action || events == 0) return;
    for (auto& e : entries_) {
        if (e.actionObject == action) {
            e.events |= events;
            return;
        }
    }
    Entry e;
    e.actionObject = action;
    e.events = events;
    entries_.push_back(std::move(e));
}

void Control::removeAction_forControlEvents(const MenuActionRef& action, unsigned events) {
    for (auto& e : entries_)
        if (e.actionObject == action) e.events &= ~events;
    std::erase_if(entries_, [](const Entry& e) { return e.events == 0; });
}

std::vector<std::shared_ptr<core::Object>> Control::allTargets() const {
    std::vector<std::shared_ptr<core::Object>> out;
    for (const auto& e : entries_) {
        if (e.actionObject || e.nullTarget) continue;
        auto t = e.target.lock();
        if (t && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    }
    return out;
}

unsigned Control::allControlEvents() const {
    unsigned all = 0;
    for (const auto& e : entries_) all |= e.events;
    return all;
}

std::vector<std::string> Control::actionsForTarget_forControlEvent(const std::shared_ptr<core::Object>& target,
                                                                   unsigned event) const {
    std::vector<std::string> out;
    for (const auto& e : entries_) {
        if (e.actionObject || !(e.events & event)) continue;
        // Here a null target selects the null-target entries, unlike in removal, where it matches
        // every target.
        if (target ? (e.nullTarget || e.target.lock() != target) : !e.nullTarget) continue;
        out.push_back(e.action);
    }
    return out;
}

void Control::sendActionsForControlEvents(unsigned events) { sendEvents(events, nullptr); }

void Control::sendEvents(unsigned events, Event* event) {
    // Widening the mask here lets a value change also reach entries registered only for the
    // primary action.
    if ((events & ControlEventValueChanged) && valueChangedIsPrimaryAction()) events |= ControlEventPrimaryActionTriggered;
    auto keep = shared_from_this();
    // Handlers may add or remove entries while we send.
    std::vector<Entry> snapshot = entries_;
    for (const auto& e : snapshot) {
        // An entry is sent once per call however many of its bits match, so one registered for
        // both touch-down and touch-down-repeat fires once on a double tap.
        if (!(e.events & events)) continue;
        if (e.actionObject) {
            sendAction(e.actionObject);
        } else if (e.nullTarget) {
            sendAction_to_forEvent(e.action, nullptr, event);
        } else if (auto t = e.target.lock()) {
            sendAction_to_forEvent(e.action, t, event);
        }
    }
}

void Control::sendAction_to_forEvent(const std::string& action, const std::shared_ptr<core::Object>& target, Event*) {
    core::Value sender(shared_from_this());
    // A given target is performed on directly, without asking whether it responds. Only a null
    // target walks the responder chain, and nothing is sent if no responder there implements the
    // action.
    if (target) {
        target->perform(action, sender);
        return;
    }
    // Up the responder chain to the first that implements it.
    for (std::shared_ptr<Responder> r = std::static_pointer_cast<Responder>(shared_from_this()); r; r = r->nextResponder()) {
        if (r->respondsToSelector(action)) {
            r->perform(action, sender);
            return;
        }
    }
}

void Control::sendAction(const MenuActionRef& action) { action->performWithSender(shared_from_this()); }

// --- tracking

bool Control::beginTrackingWithTouch_withEvent(Touch&, Event*) { return true; }
bool Control::continueTrackingWithTouch_withEvent(Touch&, Event*) { return true; }
void Control::endTrackingWithTouch_withEvent(Touch*, Event*) {}
void Control::cancelTrackingWithEvent(Event*) {}

void Control::touchesBegan_withEvent(const TouchSet& touches, Event* event) {
    // One touch is followed at a time; others that begin meanwhile are ignored.
    if (!enabled_ || touches.empty() || trackedTouch_) return;
    auto keep = shared_from_this();
    trackedTouch_ = touches.front();
    touchInside_ = true;
    // The result gates only the continue and end hooks. Highlighting and control events go on for
    // this touch even when it is false.
    tracking_ = beginTrackingWithTouch_withEvent(*trackedTouch_, event);
    setHighlighted(true);
    unsigned events = ControlEventTouchDown;
    if (trackedTouch_->tapCount() > 1) events |= ControlEventTouchDownRepeat;
    sendEvents(events, event);
}

void Control::touchesMoved_withEvent(const TouchSet& touches, Event* event) {
    if (!trackedTouch_ || std::find(touches.begin(), touches.end(), trackedTouch_) == touches.end()) return;
    auto keep = shared_from_this();
    bool wasInside = touchInside_;
    gfx::Point p = trackedTouch_->locationInView(this);
    // Negative insets grow the rectangle: a control 100 points wide accepts x from about -70 to
    // 170.
    touchInside_ = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p);
    setHighlighted(touchInside_ && enabled_);
    if (tracking_) tracking_ = continueTrackingWithTouch_withEvent(*trackedTouch_, event);
    unsigned events = touchInside_ ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // Crossing the edge adds to the drag event instead of replacing it: leaving sends DragOutside
    // | DragExit, 8 | 32 = 40.
    if (touchInside_ != wasInside) events |= touchInside_ ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    sendEvents(events, event);
}

void Control::touchesEnded_withEvent(const TouchSet& touches, Event* event) {
    if (!trackedTouch_ || std::find(touches.begin(), touches.end(), trackedTouch_) == touches.end()) return;
    auto keep = shared_from_this();
    // Moving the touch out leaves the member null, so the control can take a new touch even from
    // within the callbacks below.
    TouchRef touch = std::move(trackedTouch_);
    gfx::Point p = touch->locationInView(this);
    touchInside_ = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p);
    bool wasTracking = tracking_;
    tracking_ = false;
    if (wasTracking) endTrackingWithTouch_withEvent(touch.get(), event);
    setHighlighted(false);
    // The end hook or a highlight observer may have disabled the control, in which case no
    // touch-up is sent.
    if (!enabled_) return;
    unsigned events = ControlEventTouchUpOutside;
    if (touchInside_) {
        events = ControlEventTouchUpInside;
        // When value-changed is the primary action, sendEvents adds that bit with the value
        // change, so adding it here would send it twice. The order of the test also means
        // performPrimaryAction isn't called for such controls.
        if (!valueChangedIsPrimaryAction() && !performPrimaryAction()) events |= ControlEventPrimaryActionTriggered;
    }
    sendEvents(events, event);
    // Cleared after sending, so handlers of the touch-up still see where the touch ended.
    touchInside_ = false;
}

void Control::touchesCancelled_withEvent(const TouchSet& touches, Event* event) {
    if (!trackedTouch_ || std::find(touches.begin(), touches.end(), trackedTouch_) == touches.end()) return;
    auto keep = shared_from_this();
    trackedTouch_.reset();
    bool wasTracking = tracking_;
    tracking_ = false;
    if (wasTracking) cancelTrackingWithEvent(event);
    setHighlighted(false);
    touchInside_ = false;
    sendEvents(ControlEventTouchCancel, event);
}

ViewRef Control::hitTest_withEvent(gfx::Point p, Event* event) {
    // Returning before the base search also keeps touches from the subviews of a disabled control.
    if (!enabled_) return nullptr;
    return View::hitTest_withEvent(p, event);
}

}  // namespace ui
