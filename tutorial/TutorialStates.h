#pragma once
// The states of the first-run tutorial's script: each class adds one kind of step (captions in
// an animated bubble, a re-prompt after a time, a looping hint animation, a hint pointing at a
// control, a colour or tool to pick, a length to draw, a guide image or a replayed drawing, the
// eye guides, a frame animation). They act on the screen only through their TutorialController
// and its editor.
//
// A state object is made once by the script and may be entered many times; every entry resets
// its per-entry flags. Everything a state schedules (the caption sequence, the hint's loop, a
// delayed replay, an ActionNext request) belongs to the state: it is cancelled when the state
// is left and when the state is destroyed.

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/Control.h"
#include "platform/ui/Menu.h"
#include "tutorial/AnimatedImageView.h"
#include "tutorial/ColorStateMachine.h"
#include "tutorial/OwnedTimers.h"
#include "tutorial/VectorAnimationView.h"

class TutorialController;

// The tag of a hint that places itself in the main zone (the zone's layout leaves it alone).
inline constexpr long kPlacedHintTag = 1;

class ColorTutorialState : public ColorState, public std::enable_shared_from_this<ColorTutorialState> {
public:
    // The state, its defaults set (setDefaults runs after construction).
    template <class T>
    static std::shared_ptr<T> initWithController(const std::shared_ptr<TutorialController>& controller) {
        auto s = std::make_shared<T>();
        s->viewController = controller;
        s->useAlternateView = false;
        s->ostrelTutorialMode = 1;
        s->setDefaults();
        s->didInitialise();
        return s;
    }
    ~ColorTutorialState() override = default;

    std::string key() const override { return colorStateKey.empty() ? "not-implemented" : colorStateKey; }
    void machine_didEnterFrom(ColorStateMachine& m, ColorState* from) override;
    double machine_willExitTo(ColorStateMachine& m, ColorState& to) override;

    virtual void setDefaults() {}
    // Sets the editor's tutorial UI mode to ostrelTutorialMode.
    void readyToInteract();
    // Cancels everything the state scheduled and lets go of its views (the tutorial's end).
    virtual void teardown();

    std::weak_ptr<TutorialController> viewController;
    std::string colorStateKey;
    uint64_t ostrelTutorialMode = 1;
    ui::ViewRef selfSubview;
    bool useAlternateView = false;

    OwnedTimers& timers() { return timers_; }

    // After setDefaults: values a class sets over the script's defaults.
    virtual void didInitialise() {}

protected:
    std::shared_ptr<TutorialController> controller() const { return viewController.lock(); }
    template <class T>
    std::weak_ptr<T> weakSelf() {
        return std::static_pointer_cast<T>(shared_from_this());
    }
    OwnedTimers timers_;
};

class ColorStateInitial : public ColorTutorialState {
public:
    void setDefaults() override { colorStateKey = "initial"; }
    void machine_didEnterFrom(ColorStateMachine& m, ColorState* from) override;
    double machine_willExitTo(ColorStateMachine& m, ColorState& to) override;
};

class ColorStateFinal : public ColorTutorialState {
public:
    void setDefaults() override { colorStateKey = "final"; }
    void machine_didEnterFrom(ColorStateMachine& m, ColorState* from) override;
};

// A caption bubble: captions one after another, ActionNext after the last.
class TutorialStateShowText : public ColorTutorialState {
public:
    void setDefaults() override;
    void machine_didEnterFrom(ColorStateMachine& m, ColorState* from) override;
    double machine_willExitTo(ColorStateMachine& m, ColorState& to) override;
    void teardown() override;

    // Shows the next caption and schedules the one after; ActionNext when none remain.
    bool showNextText();
    void resetText();
    // The bubble has finished appearing.
    virtual void OnAnimInOver();
    // The next state's view of an erase transition's wipe.
    void observeEraseBackground(const AnimatedImageViewRef& erase);
    size_t captionIndex() const { return index_; }

    std::vector<std::string> textsToDisplay;
    std::shared_ptr<ui::Label> textLabel;
    double textDuration = 3.0;
    uint64_t animationStyle = 0;
    bool useAltOutAnimation = false;
    bool skipOutTransition = false;
    bool eraseForTransition = false;

protected:
    // A watched view's playing flag changed.
    virtual void playingDidChange(const AnimatedImageViewRef& view, bool playing);
    void observe(const AnimatedImageViewRef& view);
    void stopObserving(const AnimatedImageViewRef& view);
    void stopObservingAll();

    size_t index_ = 0;
    bool terminating_ = false;

private:
    std::vector<std::pair<std::weak_ptr<AnimatedImageView>, int>> observed_;
};

// Sends ActionTimeOut once, timeBeforeRetry seconds after an entry.
class TutorialStateShowTextAndRetry : public TutorialStateShowText {
public:
    void machine_didEnterFrom(ColorStateMachine& m, ColorState* from) override;
    void machine_didUpdateWithDt(ColorStateMachine& m, double dt) override;
    void OnRetry();

    double timeBeforeRetry = 0;
    double timeSinceEntry() const { return timeSince_; }

protected:
    double timeSince_ = 0;
};

// Captions and a looping vector hint (a one-second pause between plays).
class TutorialStateShowTextAndPlayAnimation : public TutorialStateShowTextAndRetry {
public:
    void machine_didEnterFrom(ColorStateMachine& m, ColorState* from) override;
    double machine_willExitTo(ColorStateMachine& m, ColorState& to) override;
    void OnAnimInOver() override;
    void teardown() override;
    virtual void initAnimation();
    void startAnimation();
    // How many times the hint has started since the last entry.
    int hintPlays() const { return plays_; }

    std::string animationToPlay;
    int32_t autorizeMode = 0;
    VectorAnimationViewRef animationView;
    double animationStartDelay = 0;
    gfx::AffineTransform animationTransform = gfx::AffineTransform::identity();
    double baseAnimationScale = 1.0;
    bool isCompleted = false;

protected:
    int plays_ = 0;
};

// A hint that points at a control, following it when it moves; touch-up-inside on the control
// sends ActionControlActivated.
class TutorialStatePickView : public TutorialStateShowTextAndPlayAnimation {
public:
    void machine_didEnterFrom(ColorStateMachine& m, ColorState* from) override;
    void machine_didUpdateWithDt(ColorStateMachine& m, double dt) override;
    double machine_willExitTo(ColorStateMachine& m, ColorState& to) override;
    void initAnimation() override;
    void targetTrigger();
    void updatePosition();

    ui::ViewRef target;

protected:
    ui::MenuActionRef targetAction_;
    std::weak_ptr<ui::Control> wiredTarget_;
};

class TutorialStatePickColor : public TutorialStatePickView {
public:
    void machine_didEnterFrom(ColorStateMachine& m, ColorState* from) override;
    void machine_didUpdateWithDt(ColorStateMachine& m, double dt) override;

    int64_t colorIndex = 0;
};

class TutorialStatePickTool : public TutorialStatePickView {
public:
    void machine_didEnterFrom(ColorStateMachine& m, ColorState* from) override;
    void machine_didUpdateWithDt(ColorStateMachine& m, double dt) override;

    uint64_t toolIndex = 0;
};

// A colour pick that also shows the eye guides.
class TutorialStateShowEyes : public TutorialStatePickColor {
public:
    void machine_didEnterFrom(ColorStateMachine& m, ColorState* from) override;
};

// A length to draw; a counter entered from a counter carries the remaining length over.
class TutorialStateShowDistanceCounter : public TutorialStateShowTextAndRetry {
public:
    void setDefaults() override;
    void machine_didEnterFrom(ColorStateMachine& m, ColorState* from) override;

    double distanceToDo = 0;
    bool eraseLayerAfter = false;
};

// A guide image laid over the canvas, or a recorded drawing replayed into a layer.
class TutorialStateShowTextAndPlayRecord : public TutorialStateShowDistanceCounter {
public:
    void setDefaults() override;
    void machine_didEnterFrom(ColorStateMachine& m, ColorState* from) override;
    void OnAnimInOver() override;
    void playRecord();
    void startText();

    std::string animationToPlay;
    int64_t layerUsedForReplay = 0;
    int64_t layerUsedAfterReplay = 0;
    gfx::Point offset;
    bool eraseCurrentLayer = false;
    bool animationAfter = true;
    double replayStartDelay = 0.2;

protected:
    void playingDidChange(const AnimatedImageViewRef& view, bool playing) override;
    bool exit_ = false;
};

// A frame animation; ActionNext when it ends or after presentationDuration.
class TutorialStateAnimation : public ColorTutorialState {
public:
    void machine_didEnterFrom(ColorStateMachine& m, ColorState* from) override;
    double machine_willExitTo(ColorStateMachine& m, ColorState& to) override;
    void teardown() override;

    std::string animationName;
    double presentationDuration = 0;
    double animationScale = 0;
    uint64_t repeatCount = 1;
    bool playSound = false;
    bool terminating = false;

private:
    std::weak_ptr<AnimatedImageView> observed_;
    int token_ = 0;
};

class TutorialStateAnimationYES : public TutorialStateAnimation {
public:
    void setDefaults() override { repeatCount = 0; }
    void didInitialise() override {
        animationName = "Yes";
        animationScale = 1.5;
        presentationDuration = 1.0;
    }
};
