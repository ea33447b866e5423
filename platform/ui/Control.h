#pragma once
// Controls: views that turn touches into events and send actions for them.
//
// Target-action goes through the selector tables: an action is a selector name performed on
// the target with the control as the argument. Targets are held weakly (a target that is gone
// is skipped); a null target sends the action up the responder chain from the control to the
// first responder that implements it. Actions given as MenuAction objects run their handler.
//
// Tracking: a touch that begins in an enabled control highlights it, sends touch-down and
// starts tracking (beginTrackingWithTouch_withEvent decides whether it continues); moves send
// drag events and follow "inside" (the bounds grown by 70 points, as on the platform); the end
// sends touch-up-inside (and the primary action) or touch-up-outside. isTracking() is already
// false while endTrackingWithTouch_withEvent runs, so the value a slider sends there is seen
// as the final one.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Menu.h"
#include "platform/ui/View.h"

namespace ui {

// The platform's numbers.
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1u << 0,
    ControlStateDisabled = 1u << 1,
    ControlStateSelected = 1u << 2,
};

enum ControlEvents : unsigned {
    ControlEventTouchDown = 1u << 0,
    ControlEventTouchDownRepeat = 1u << 1,
    ControlEventTouchDragInside = 1u << 2,
    ControlEventTouchDragOutside = 1u << 3,
    ControlEventTouchDragEnter = 1u << 4,
    ControlEventTouchDragExit = 1u << 5,
    ControlEventTouchUpInside = 1u << 6,
    ControlEventTouchUpOutside = 1u << 7,
    ControlEventTouchCancel = 1u << 8,
    ControlEventValueChanged = 1u << 12,
    ControlEventPrimaryActionTriggered = 1u << 13,
    ControlEventEditingDidBegin = 1u << 16,
    ControlEventEditingChanged = 1u << 17,
    ControlEventEditingDidEnd = 1u << 18,
    ControlEventEditingDidEndOnExit = 1u << 19,
    ControlEventAllTouchEvents = 0x00000FFFu,
    ControlEventAllEditingEvents = 0x000F0000u,
    ControlEventAllEvents = 0xFFFFFFFFu,
};

enum class ControlContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3, Leading = 4, Trailing = 5 };
enum class ControlContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

class Control : public View {
    OSTREL_CLASS(Control, View)
public:
    Control();
    // The platform's initWithFrame:primaryAction:.
    static std::shared_ptr<Control> withFrame_primaryAction(const gfx::Rect& frame, const MenuActionRef& action);

    // --- state
    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    unsigned state() const;
    // Observes the state keys "highlighted", "selected" and "enabled" (called after the
    // change, with the key). Returns a token for removeStateObserver.
    using StateObserver = std::function<void(Control&, const std::string& key)>;
    int addStateObserver(StateObserver fn);
    void removeStateObserver(int token);

    ControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ControlContentHorizontalAlignment a) { hAlign_ = a; setNeedsLayout(); }
    ControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ControlContentVerticalAlignment a) { vAlign_ = a; setNeedsLayout(); }

    // --- target-action
    void addTarget_action_forControlEvents(const std::shared_ptr<core::Object>& target, const std::string& action,
                                           unsigned events);
    // An empty action removes every action of the target for the events; a null target
    // removes the entries of every target.
    void removeTarget_action_forControlEvents(const std::shared_ptr<core::Object>& target, const std::string& action,
                                              unsigned events);
    void addAction_forControlEvents(const MenuActionRef& action, unsigned events);
    void removeAction_forControlEvents(const MenuActionRef& action, unsigned events);
    // The live targets, each once (a null target counts as the null entry and is left out).
    std::vector<std::shared_ptr<core::Object>> allTargets() const;
    unsigned allControlEvents() const;
    // The selector names registered for the target and exactly this one event.
    std::vector<std::string> actionsForTarget_forControlEvent(const std::shared_ptr<core::Object>& target,
                                                              unsigned event) const;

    // Every target-action entry with a live target on the live controls of the process (main
    // thread): what the check that each target answers its action walks.
    struct RegisteredAction {
        std::shared_ptr<Control> control;
        std::shared_ptr<core::Object> target;
        std::string action;
    };
    static std::vector<RegisteredAction> registeredActions();

    // Sends the actions of the events without an event (programmatic).
    void sendActionsForControlEvents(unsigned events);
    // The override point every target-action send goes through.
    virtual void sendAction_to_forEvent(const std::string& action, const std::shared_ptr<core::Object>& target, Event* event);
    // The same for MenuAction objects.
    virtual void sendAction(const MenuActionRef& action);

    // --- tracking
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }
    virtual bool beginTrackingWithTouch_withEvent(Touch& touch, Event* event);
    virtual bool continueTrackingWithTouch_withEvent(Touch& touch, Event* event);
    virtual void endTrackingWithTouch_withEvent(Touch* touch, Event* event);
    virtual void cancelTrackingWithEvent(Event* event);

    // --- touches and hit testing
    void touchesBegan_withEvent(const TouchSet& touches, Event* event) override;
    void touchesMoved_withEvent(const TouchSet& touches, Event* event) override;
    void touchesEnded_withEvent(const TouchSet& touches, Event* event) override;
    void touchesCancelled_withEvent(const TouchSet& touches, Event* event) override;
    // A disabled control takes no touches.
    ViewRef hitTest_withEvent(gfx::Point p, Event* event) override;

protected:
    // Value-changed counts as the primary action (sliders, switches, page controls).
    virtual bool valueChangedIsPrimaryAction() const { return false; }
    // A touch-up inside is about to send the primary action; true means the control handled
    // it itself (a button opening its menu) and only touch-up-inside is sent.
    virtual bool performPrimaryAction() { return false; }
    // Called after any state change, for subclasses to restyle.
    virtual void stateDidChange() {}
    void sendEvents(unsigned events, Event* event);
    void notifyState(const std::string& key);

private:
    struct Entry {
        std::weak_ptr<core::Object> target;
        bool nullTarget = false;
        std::string action;
        MenuActionRef actionObject;
        unsigned events = 0;
    };
    std::vector<Entry> entries_;
    std::vector<std::pair<int, StateObserver>> observers_;
    int nextObserver_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    TouchRef trackedTouch_;
    ControlContentHorizontalAlignment hAlign_ = ControlContentHorizontalAlignment::Center;
    ControlContentVerticalAlignment vAlign_ = ControlContentVerticalAlignment::Center;
};
using ControlRef = std::shared_ptr<Control>;

}  // namespace ui
