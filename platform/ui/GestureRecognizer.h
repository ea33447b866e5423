#pragma once
// Gesture recognisers: state machines fed with touches before the views get them.
//
// A recogniser attached to a view takes part for every touch that begins in that view or in
// one of its subviews. The window delivers each event to the recognisers first, then to the
// hit-tested views. When a recogniser begins (or recognises a discrete gesture):
// - recognisers it must wait for (requireGestureRecognizerToFail, the should-require hooks)
//   hold it back until they fail; it fails if one of them recognises;
// - gestureRecognizerShouldBegin of its delegate, of its view and of the views below its view
//   that its touches lie in may refuse it (it fails); an enabled button refuses a one-finger
//   single-tap recogniser of another view, so the button's action wins;
// - the other recognisers of the same touches fail (or are cancelled) unless either delegate
//   allows both at once;
// - with cancelsTouchesInView, the views of its touches hear touchesCancelled and nothing more.
// delaysTouchesBegan holds began and moved deliveries to the view while the recogniser is
// undecided; delaysTouchesEnded (the default) holds the ended delivery likewise.
// Terminal recognisers (ended, cancelled, failed) are reset once none of their touches is down.
//
// Actions are target-action by selector; the method receives the recogniser as an object value.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/gfx/Geometry.h"
#include "platform/ui/Touch.h"

namespace ui {

class View;
class Window;
class GestureRecognizer;
class GestureArena;

// The platform's numbers (Recognized is Ended).
enum class GestureRecognizerState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };
constexpr GestureRecognizerState GestureRecognizerStateRecognized = GestureRecognizerState::Ended;

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    // nullopt: not implemented (the default answer applies).
    virtual std::optional<bool> gestureRecognizerShouldBegin(GestureRecognizer&) { return std::nullopt; }
    virtual std::optional<bool> gestureRecognizer_shouldReceiveTouch(GestureRecognizer&, Touch&) { return std::nullopt; }
    virtual std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer&,
                                                                                                     GestureRecognizer&) {
        return std::nullopt;
    }
    virtual std::optional<bool> gestureRecognizer_shouldRequireFailureOfGestureRecognizer(GestureRecognizer&,
                                                                                          GestureRecognizer&) {
        return std::nullopt;
    }
    virtual std::optional<bool> gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer(GestureRecognizer&,
                                                                                            GestureRecognizer&) {
        return std::nullopt;
    }
};

class GestureRecognizer : public core::Object {
    OSTREL_CLASS(GestureRecognizer, core::Object)
public:
    using State = GestureRecognizerState;
    ~GestureRecognizer() override;

    void addTarget_action(const core::ObjectRef& target, const std::string& selector);
    // An empty selector removes every action of the target; a null target every target.
    void removeTarget_action(const core::Object* target, const std::string& selector);

    State state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    // Disabling cancels a gesture in progress.
    void setEnabled(bool e);
    std::shared_ptr<View> view() const { return view_.lock(); }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }

    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool c) { cancelsTouches_ = c; }
    bool delaysTouchesBegan() const { return delaysBegan_; }
    void setDelaysTouchesBegan(bool d) { delaysBegan_ = d; }
    bool delaysTouchesEnded() const { return delaysEnded_; }
    void setDelaysTouchesEnded(bool d) { delaysEnded_ = d; }
    // Touch kinds taken (all by default); empty takes no touches at all.
    const std::vector<TouchType>& allowedTouchTypes() const { return allowedTypes_; }
    void setAllowedTouchTypes(std::vector<TouchType> t) { allowedTypes_ = std::move(t); }

    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // The centroid of the touches (the last one after they ended), in the view's coordinates.
    virtual gfx::Point locationInView(const View* view) const;
    gfx::Point locationOfTouch_inView(size_t index, const View* view) const;
    size_t numberOfTouches() const { return touches_.size(); }
    // The centroid in window points (the last one once the touches are gone).
    gfx::Point centroid() const;
    const TouchSet& touches() const { return touches_; }

    // Subclasses override these (the base does nothing).
    virtual void touchesBegan_withEvent(const TouchSet&, Event&) {}
    virtual void touchesMoved_withEvent(const TouchSet&, Event&) {}
    virtual void touchesEnded_withEvent(const TouchSet&, Event&) {}
    virtual void touchesCancelled_withEvent(const TouchSet&, Event&) {}
    // Scroll events (trackpad and wheel); false when the recogniser takes none of this kind.
    virtual bool acceptsScroll(ScrollType) const { return false; }
    virtual void scrollEvent(Event&) {}
    virtual void reset() {}
    // True while undecided with no touch down but still waiting (a tap waiting for the next tap).
    virtual bool isAwaitingInput() const { return false; }
    virtual bool canPreventGestureRecognizer(const GestureRecognizer&) const { return true; }
    virtual bool canBePreventedByGestureRecognizer(const GestureRecognizer&) const { return true; }
    virtual bool shouldRequireFailureOfGestureRecognizer(GestureRecognizer&) { return false; }
    virtual bool shouldBeRequiredToFailByGestureRecognizer(GestureRecognizer&) { return false; }

    // Sets the state, through the window's arbitration when the recogniser is in one.
    void setState(State s);

    // --- for the window's arbitration
    void attachToView(const std::shared_ptr<View>& v) { view_ = v; }
    void applyState(State s);  // no arbitration: set and send actions
    void resetNow();
    std::optional<State> pendingState;  // held back by a failure requirement
    std::vector<std::weak_ptr<GestureRecognizer>> failureRequirements;
    void addTrackedTouch(const TouchRef& t);
    void removeTrackedTouch(const Touch* t);
    GestureArena* arena = nullptr;
    gfx::Point lastLocation;  // window points

protected:
    bool isTerminal() const { return state_ == State::Ended || state_ == State::Cancelled || state_ == State::Failed; }

private:
    void sendActions();
    struct TargetAction {
        std::weak_ptr<core::Object> target;
        const core::Object* key;
        std::string selector;
    };
    std::vector<TargetAction> actions_;
    State state_ = State::Possible;
    bool enabled_ = true;
    std::weak_ptr<View> view_;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    bool cancelsTouches_ = true;
    bool delaysBegan_ = false;
    bool delaysEnded_ = true;
    std::vector<TouchType> allowedTypes_{TouchType::Direct, TouchType::Indirect, TouchType::Stylus,
                                         TouchType::IndirectPointer};
    TouchSet touches_;
};
using GestureRecognizerRef = std::shared_ptr<GestureRecognizer>;

// The arbitration between the recognisers and the views of one window's touches.
class GestureArena {
public:
    explicit GestureArena(Window& w) : window_(w) {}
    void deliverTouches(Event& event, const TouchSet& changed);
    void deliverScroll(Event& event, const std::shared_ptr<View>& hit);
    void stateChangeRequested(GestureRecognizer& r, GestureRecognizerState s);
    void recognizerRemoved(GestureRecognizer& r);
    // Resets terminal recognisers whose touches are all up, and forgets them.
    void cleanup();

private:
    friend class Window;
    struct Held {
        TouchRef touch;
        TouchPhase phase;
    };
    bool delaysBegan(const Touch& t) const;
    bool delaysEnded(const Touch& t) const;
    bool simultaneous(GestureRecognizer& a, GestureRecognizer& b) const;
    bool requiresFailureOf(GestureRecognizer& a, GestureRecognizer& b) const;
    void recognize(GestureRecognizer& r, GestureRecognizerState s);
    void fail(GestureRecognizer& r);
    void resolvePending();
    void cancelTouchesInViews(GestureRecognizer& r);
    void flushHeld();
    void deliverToViews(const std::vector<Held>& items, Event& event);
    std::shared_ptr<GestureRecognizer> find(GestureRecognizer* r) const;

    Window& window_;
    std::vector<std::shared_ptr<GestureRecognizer>> active_;
    std::vector<Held> held_;
    std::shared_ptr<Event> lastEvent_;
    int depth_ = 0;
};

}  // namespace ui
