/*
 * Runs a table-driven state machine on the main run loop. performAction looks up the destination,
 * asks the current state for its exit delay, and enters the destination through setState, at once
 * or from a one-shot timer. While that timer is pending, state_ is empty and previousState_ holds
 * the state being left, which is what blocks further actions.
 */
#include "tutorial/ColorStateMachine.h"

#include "platform/core/Log.h"

ColorStateMachineTransitionsBuilder& ColorStateMachineTransitionsBuilder::addTransitionFrom_to_withAction(
    const ColorStateRef& from, const ColorStateRef& to, const std::string& action) {
    // A transition with a null end is dropped silently.
    if (from && to) transitions_[ColorStateMachine::transitionKey(from->key(), action)] = to;
    return *this;
}

std::shared_ptr<ColorStateMachine> ColorStateMachine::initWithTransitions_initialState(ColorStateTransitions transitions,
                                                                                      const ColorStateRef& initial) {
    std::shared_ptr<ColorStateMachine> m(new ColorStateMachine());
    m->transitions_ = std::move(transitions);
    m->setState(initial);
    auto& loop = core::RunLoop::main();
    m->date_ = loop.now();
    // A strong reference here would let the machine's own timer keep it alive.
    std::weak_ptr<ColorStateMachine> weak = m;
    m->timer_ = loop.scheduleTimer(kTickInterval, true, [weak](core::Timer& t) {
        auto self = weak.lock();
        if (!self) {
            t.invalidate();
            return;
        }
        self->updateWithDt();
    });
    return m;
}

ColorStateMachine::~ColorStateMachine() {
    if (timer_) timer_->invalidate();
    cancelPendingEntry();
}

void ColorStateMachine::cancelPendingEntry() {
    // Makes a callback scheduled earlier stale even if it still runs, since it compares the number
    // it captured.
    ++generation_;
    if (pendingEntry_) pendingEntry_->invalidate();
    pendingEntry_.reset();
}

void ColorStateMachine::setState(const ColorStateRef& state) {
    cancelPendingEntry();
    // The state left: the current one, else the one whose exit delay is running.
    ColorStateRef from = state_ ? state_ : previousState_;
    previousState_.reset();
    state_ = state;
    if (!state) return;
    // The state is current while its entry runs, so that an entry that acts on the machine
    // (an action, or emptying it to end) is not undone afterwards.
    auto keep = weak_from_this().lock();
    // keep holds the machine, so an entry that drops the last outside reference does not destroy
    // it mid-call.
    state->machine_didEnterFrom(*this, from.get());
}

void ColorStateMachine::updateWithDt() {
    const double now = core::RunLoop::main().now();
    const double dt = now - date_;
    date_ = now;
    // The local copy keeps the state alive if its update makes the machine move on.
    if (auto s = state_) s->machine_didUpdateWithDt(*this, dt);
}

bool ColorStateMachine::performAction(const std::string& action) {
    if (!state_ || previousState_) return false;
    auto it = transitions_.find(transitionKey(state_->key(), action));
    if (it == transitions_.end()) return false;
    ColorStateRef to = it->second;
    ColorStateRef from = state_;
    const double delay = from->machine_willExitTo(*this, *to);
    if (state_ != from) return true;  // the exit itself moved the machine on
    if (!(delay > 0)) {
        setState(to);
        return true;
    }
    previousState_ = from;
    state_.reset();
    const double requested = core::RunLoop::main().now();
    const uint64_t generation = ++generation_;
    std::weak_ptr<ColorStateMachine> weak = weak_from_this();
    // An exit delay of 0.5 enters the destination after 0.6 seconds; setState then passes
    // previousState_ as the state left.
    pendingEntry_ = core::RunLoop::main().scheduleTimer(delay + kEntryMargin, false, [weak, to, generation, requested](core::Timer&) {
        auto self = weak.lock();
        if (!self || self->generation_ != generation) return;
        self->pendingEntry_.reset();
        self->setState(to);
        core::log("%f", requested - core::RunLoop::main().now());
    });
    return true;
}
