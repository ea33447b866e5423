#pragma once
// A small time-driven state machine. States follow ColorState; transitions are looked up by
// "<state key>:<action>"; a repeating 1/60 s tick lets the current state count time; a state
// being left may ask for an exit delay, during which the machine has no current state and
// ignores every action. The destination is then entered 0.1 s after the delay.
//
// Every timer belongs to the machine: the tick and a pending entry stop when the machine is
// destroyed, and setState (with a state or with none) withdraws a pending entry, so nothing is
// entered after the owner has emptied the machine. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/core/RunLoop.h"

class ColorStateMachine;

class ColorState {
public:
    virtual ~ColorState() = default;
    virtual std::string key() const = 0;
    // The state becomes current; from is the state that was left (null when the machine starts).
    virtual void machine_didEnterFrom(ColorStateMachine&, ColorState* /*from*/) {}
    // One tick while the state is current.
    virtual void machine_didUpdateWithDt(ColorStateMachine&, double /*dt*/) {}
    // The state is about to be left for `to`: the exit delay in seconds (0 or less: none).
    virtual double machine_willExitTo(ColorStateMachine&, ColorState& /*to*/) { return 0; }
};
using ColorStateRef = std::shared_ptr<ColorState>;
using ColorStateTransitions = std::map<std::string, ColorStateRef>;

class ColorStateMachineTransitionsBuilder {
public:
    // Later transitions with the same source and action replace earlier ones.
    ColorStateMachineTransitionsBuilder& addTransitionFrom_to_withAction(const ColorStateRef& from,
                                                                         const ColorStateRef& to,
                                                                         const std::string& action);
    ColorStateTransitions build() const { return transitions_; }

private:
    ColorStateTransitions transitions_;
};

class ColorStateMachine : public std::enable_shared_from_this<ColorStateMachine> {
public:
    static constexpr double kTickInterval = 1.0 / 60;
    static constexpr double kEntryMargin = 0.1;

    // The machine, already running: the initial state entered, the tick started.
    static std::shared_ptr<ColorStateMachine> initWithTransitions_initialState(ColorStateTransitions transitions,
                                                                              const ColorStateRef& initial);
    ~ColorStateMachine();
    ColorStateMachine(const ColorStateMachine&) = delete;
    ColorStateMachine& operator=(const ColorStateMachine&) = delete;

    const ColorStateRef& state() const { return state_; }
    // Enters the state at once (none empties the machine); a pending entry is withdrawn.
    void setState(const ColorStateRef& state);
    bool isActualState(const ColorState* state) const { return state && state_.get() == state; }
    // YES when a transition for the current state and the action exists and was started.
    bool performAction(const std::string& action);
    // A delayed transition is pending.
    bool isPending() const { return previousState_ != nullptr; }
    const ColorStateTransitions& transitions() const { return transitions_; }

    static std::string transitionKey(const std::string& stateKey, const std::string& action) {
        return stateKey + ":" + action;
    }

    // The tick handler.
    void updateWithDt();

private:
    ColorStateMachine() = default;
    void cancelPendingEntry();

    ColorStateTransitions transitions_;
    double date_ = 0;
    core::TimerRef timer_, pendingEntry_;
    ColorStateRef previousState_;
    ColorStateRef state_;
    uint64_t generation_ = 0;
};
