/*
 * Carries out the tutorial's steps: on entry a state puts a caption bubble, a gesture hint or a
 * drawing guide into the controller's zones, and on exit it takes down or hands over what it
 * showed and returns a delay. In a caption state the end of the bubble's in animation reaches
 * playingDidChange, then OnAnimInOver, which reveals the text and sets the editor's tutorial mode.
 * Meanwhile named timers change the captions, and finished captions, touches on a target or a
 * timeout become actions sent through the controller. Derived states add their part and call their
 * parent's method, often in an order that matters. Two fields of the controller,
 * currentTextBackground and currentEraseBackGround, carry a bubble from one state to the next.
 * Timers and observers hold the states weakly, so a pending callback does not keep one alive.
 */
#include "tutorial/TutorialStates.h"

#include <cmath>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/OstrelView.h"
#include "platform/core/Log.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/Control.h"
#include "platform/ui/Device.h"
#include "tutorial/TutorialController.h"

namespace {

// Timer names, which let an exit cancel one kind of pending work and leave the state's other
// timers alone.
constexpr const char* kShowNextText = "showNextText";
constexpr const char* kStartAnimation = "startAnimation";
constexpr const char* kPlayRecord = "playRecord";

// The bubble of a caption: the frame animation with its label 40 points inside its edges.
class CaptionBubbleView : public AnimatedImageView {
    OSTREL_CLASS(CaptionBubbleView, AnimatedImageView)
public:
    static void registerMethods(core::Methods<CaptionBubbleView>&) {}
    // Works on bounds and centre instead of the frame, because the label carries a scaling
    // transform. A bubble less than 80 points wide or high gives the label a size of zero in that
    // direction, not a negative one.
    void layoutSubviews() override {
        const gfx::Rect b = bounds();
        for (auto& v : subviews()) {
            if (!std::dynamic_pointer_cast<ui::Label>(v)) continue;
            // The label is scaled back by the bubble's scale: its frame is laid in the bubble's
            // own coordinates, its bounds grown by that scale so that the text keeps its size.
            const gfx::Rect inner(b.origin.x + 40, b.origin.y + 40, std::max(0.0, b.size.width - 80),
                                  std::max(0.0, b.size.height - 80));
            const double k = labelScale;
            // With a scale of 2 and a bubble of 300 by 200, inner is 220 by 120 and the label's
            // bounds become 440 by 240. The label's own transform of 1/2 brings that back to 220
            // by 120 inside the bubble, and the bubble's scale of 2 shows the text at its nominal
            // size.
            v->setBounds(gfx::Rect(0, 0, inner.size.width * k, inner.size.height * k));
            v->setCenter(gfx::Point(inner.origin.x + inner.size.width / 2, inner.origin.y + inner.size.height / 2));
        }
    }
    // Must equal the scale in the bubble's transform and be the inverse of the label's; makeBubble
    // and makeCaptionLabel keep the three in step.
    double labelScale = 1;
};

// Returns the bubble without starting it, so the caller can attach its observer first and not miss
// the end of the animation. It takes no touches itself.
std::shared_ptr<CaptionBubbleView> makeBubble(uint64_t style) {
    auto bubble = core::make<CaptionBubbleView>();
    bubble->setAnimatedImage(TutorialController::getInAnimationFor(style));
    bubble->setLoopCount(1);
    const double scale = TutorialController::getScaleForInAnimationFor(style);
    bubble->setTransform(gfx::AffineTransform::scale(scale, scale));
    bubble->labelScale = scale;
    bubble->setClipsToBounds(true);
    bubble->setUserInteractionEnabled(false);
    return bubble;
}

std::shared_ptr<ui::Label> makeCaptionLabel(double bubbleScale) {
    auto label = core::make<ui::Label>();
    label->setLineBreakMode(gfx::LineBreakMode::WordWrap);
    label->setNumberOfLines(0);
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setTextColor(gfx::namedColor("tutorial.caption.text"));
    label->setFont(gfx::Font::boldSystemFont(22));
    label->setAdjustsFontSizeToFitWidth(true);
    // Long captions may shrink from 22 points down to 13.2 before they no longer fit.
    label->setMinimumScaleFactor(0.6);
    // A scale of zero or less leaves the label unscaled and avoids a division by zero.
    const double k = bubbleScale > 0 ? 1 / bubbleScale : 1;
    label->setTransform(gfx::AffineTransform::scale(k, k));
    return label;
}

}  // namespace

// ---- ColorTutorialState ------------------------------------------------------------------------

void ColorTutorialState::machine_didEnterFrom(ColorStateMachine&, ColorState*) {
    if (auto c = controller()) c->bringToFront();
}

double ColorTutorialState::machine_willExitTo(ColorStateMachine&, ColorState&) {
    if (auto c = controller()) c->editor().setCurrentTutorialMode(1);
    return 0;
}

// Called once the step is on screen, not at the start of entry for caption states, so the editor's
// mode changes only when the user can see what is asked.
void ColorTutorialState::readyToInteract() {
    if (auto c = controller()) c->editor().setCurrentTutorialMode(int64_t(ostrelTutorialMode));
}

// Overrides release their own views and observers first and then call this.
void ColorTutorialState::teardown() {
    timers_.cancelAll();
    selfSubview.reset();
}

void ColorStateInitial::machine_didEnterFrom(ColorStateMachine&, ColorState*) {
    core::log("entered %s", key().c_str());
}

double ColorStateInitial::machine_willExitTo(ColorStateMachine&, ColorState&) {
    core::log("exited %s", key().c_str());
    return 0;
}

// Reaching the end of the script takes the same way out as the user's skip.
void ColorStateFinal::machine_didEnterFrom(ColorStateMachine&, ColorState*) {
    if (auto c = controller()) c->skipTutorials();
}

// ---- TutorialStateShowText ---------------------------------------------------------------------

void TutorialStateShowText::setDefaults() {
    ColorTutorialState::setDefaults();
    textDuration = 3.0;
    animationStyle = 0;
}

// The view keeps the callback, so it captures both the state and the view weakly; a strong
// reference to the view would make it own itself. The token is stored beside the view because
// removal needs both. A null view is ignored.
void TutorialStateShowText::observe(const AnimatedImageViewRef& view) {
    if (!view) return;
    std::weak_ptr<TutorialStateShowText> weak = weakSelf<TutorialStateShowText>();
    std::weak_ptr<AnimatedImageView> weakView = view;
    const int token = view->addPlayingObserver([weak, weakView](bool playing) {
        auto self = weak.lock();
        auto v = weakView.lock();
        if (self && v) self->playingDidChange(v, playing);
    });
    observed_.emplace_back(view, token);
}

void TutorialStateShowText::stopObserving(const AnimatedImageViewRef& view) {
    for (auto it = observed_.begin(); it != observed_.end();) {
        auto v = it->first.lock();
        // Entries whose view has already gone are dropped in the same pass.
        if (!v || v == view) {
            if (v) v->removePlayingObserver(it->second);
            it = observed_.erase(it);
        } else {
            ++it;
        }
    }
}

void TutorialStateShowText::stopObservingAll() {
    for (auto& [weak, token] : observed_)
        if (auto v = weak.lock()) v->removePlayingObserver(token);
    observed_.clear();
}

// Called by the state being left, on the state about to be entered, so that the new state hears
// when the wipe of the old text has ended.
void TutorialStateShowText::observeEraseBackground(const AnimatedImageViewRef& erase) { observe(erase); }

void TutorialStateShowText::machine_didEnterFrom(ColorStateMachine& m, ColorState* from) {
    // A state object can be entered more than once, so the caption index and the flag must start
    // afresh or the second stay would show no text.
    terminating_ = false;
    index_ = 0;
    ColorTutorialState::machine_didEnterFrom(m, from);
    core::log("entered %s", key().c_str());
    auto c = controller();
    if (!c) return;
    // Both are set only by an exit with eraseForTransition, and an ordinary exit clears both, so
    // together they tell which of the two entries applies.
    if (c->currentTextBackground && c->currentEraseBackGround) {
        // An erase transition: the bubble stays, its text wiped; the next caption comes in it.
        auto bubble = c->currentTextBackground;
        selfSubview = bubble;
        textLabel.reset();
        for (auto& v : bubble->subviews())
            if (auto l = std::dynamic_pointer_cast<ui::Label>(v)) {
                textLabel = l;
                break;
            }
        // Sets the new text while the label is still faded out by the previous state; the fade-in
        // below then reveals only the new caption.
        showNextText();
        if (auto label = textLabel) {
            label->setHidden(false);
            ui::View::animateWithDuration_animations(0.2, [label] { label->setAlpha(1); });
        }
        observe(bubble);
        return;
    }
    c->removeAllSubview();
    auto bubble = makeBubble(animationStyle);
    selfSubview = bubble;
    textLabel = makeCaptionLabel(TutorialController::getScaleForInAnimationFor(animationStyle));
    bubble->addSubview(textLabel);
    // The caption's time starts here, so the bubble's in animation counts as part of textDuration.
    showNextText();
    if (useAlternateView) c->showViewInBottomZone(bubble);
    else c->showViewInTopZone(bubble);
    observe(bubble);
    bubble->startAnimating();
    textLabel->setHidden(true);
    // A missing animation never plays: the caption shows at once.
    if (!bubble->isPlaying() && !terminating_) {
        // Set before the call so that a later stop of the bubble does not run OnAnimInOver a
        // second time.
        terminating_ = true;
        OnAnimInOver();
    }
}

// Shows one caption and sets a timer for the next; the call after the last caption sends
// ActionNext and returns false. Two captions of 2 seconds appear at 0 and 2 seconds, and
// ActionNext goes out at 4. An empty list sends it at once. Whether the state then ends depends on
// the script having an ActionNext row for it.
bool TutorialStateShowText::showNextText() {
    if (index_ < textsToDisplay.size()) {
        if (textLabel) textLabel->setText(textsToDisplay[index_]);
        ++index_;
        std::weak_ptr<TutorialStateShowText> weak = weakSelf<TutorialStateShowText>();
        timers_.after(textDuration, kShowNextText, [weak] {
            if (auto self = weak.lock()) self->showNextText();
        });
        return true;
    }
    if (auto c = controller()) c->performAction("ActionNext");
    return false;
}

// Starts the captions again from the first one. The label is hidden and terminating_ cleared so
// that the next end of the bubble's animation reveals the text as on a fresh entry.
void TutorialStateShowText::resetText() {
    terminating_ = false;
    index_ = 0;
    showNextText();
    if (textLabel) textLabel->setHidden(true);
}

// Only stops matter. The end of the wipe removes the erase view and readies the state; for the
// bubble, only the first stop does so, guarded by terminating_.
void TutorialStateShowText::playingDidChange(const AnimatedImageViewRef& view, bool playing) {
    if (playing) return;
    auto c = controller();
    if (c && view == c->currentEraseBackGround) {
        stopObserving(view);
        view->removeFromSuperview();
        OnAnimInOver();
        return;
    }
    if (!terminating_) {
        terminating_ = true;
        OnAnimInOver();
    }
}

void TutorialStateShowText::OnAnimInOver() {
    if (textLabel && textLabel->isHidden()) textLabel->setHidden(false);
    readyToInteract();
}

double TutorialStateShowText::machine_willExitTo(ColorStateMachine&, ColorState& to) {
    // Without this a caption timer still running could send ActionNext after the state was left
    // and push the following state on.
    timers_.cancel(kShowNextText);
    auto bubble = std::dynamic_pointer_cast<AnimatedImageView>(selfSubview);
    // Must come before the bubble gets its out animation, whose end would otherwise be heard here
    // as the end of an in animation.
    stopObservingAll();
    auto c = controller();
    if (!c) return 0;
    if (eraseForTransition) {
        c->currentTextBackground = bubble;
        auto erase = AnimatedImageView::named("Erase");
        erase->setUserInteractionEnabled(false);
        c->currentEraseBackGround = erase;
        c->showViewInTopZone(erase);
        // The next state is attached before the wipe starts, so even a very short wipe is noticed.
        // A next state that shows no text is simply not attached.
        if (auto next = dynamic_cast<TutorialStateShowText*>(&to)) next->observeEraseBackground(erase);
        erase->setLoopCount(1);
        erase->startAnimating();
        if (auto label = textLabel) ui::View::animateWithDuration_animations(0.2, [label] { label->setAlpha(0); });
        // As long as the label's fade above, so the old text is gone when the next caption is
        // written into the same label.
        return 0.2;
    }
    if (textLabel) textLabel->setHidden(true);
    textLabel.reset();
    // With the pair cleared, the next caption state builds its own bubble.
    c->currentTextBackground.reset();
    c->currentEraseBackGround.reset();
    // Three outcomes: 0 when the bubble is removed at once, 0.5 when it plays its out animation,
    // and 0.3 when there is no bubble to animate. The animated bubble is left in its zone; the
    // next caption's entry calls removeAllSubview.
    double delay = 0.3;
    if (skipOutTransition) {
        if (selfSubview) selfSubview->removeFromSuperview();
        selfSubview.reset();
        delay = 0;
    } else if (bubble) {
        bubble->setAnimatedImage(TutorialController::getOutAnimationFor_useAlternative(animationStyle, useAltOutAnimation));
        bubble->setLoopCount(1);
        bubble->startAnimating();
        delay = 0.5;
    }
    if (auto canvas = c->editor().canvas()) canvas->setMode(OstrelViewModeNormal);
    return delay;
}

void TutorialStateShowText::teardown() {
    stopObservingAll();
    textLabel.reset();
    ColorTutorialState::teardown();
}

// ---- TutorialStateShowTextAndRetry ---------------------------------------------------------------

void TutorialStateShowTextAndRetry::machine_didEnterFrom(ColorStateMachine& m, ColorState* from) {
    timeSince_ = 0;
    TutorialStateShowText::machine_didEnterFrom(m, from);
}

void TutorialStateShowTextAndRetry::machine_didUpdateWithDt(ColorStateMachine&, double dt) {
    timeSince_ += dt;
    // The comparison is strict: with a limit of 7 and steps of 0.5, nothing happens at 7.0 and
    // OnRetry runs at 7.5. A limit of zero turns the timeout off.
    if (timeBeforeRetry > 0 && timeSince_ > timeBeforeRetry) {
        // Makes the timeout fire once. It is cleared before OnRetry because the action sent there
        // may already change the state.
        timeBeforeRetry = 0;
        timeSince_ = 0;
        OnRetry();
    }
}

void TutorialStateShowTextAndRetry::OnRetry() {
    if (auto c = controller()) c->performAction("ActionTimeOut");
}

// ---- TutorialStateShowTextAndPlayAnimation ---------------------------------------------------------

void TutorialStateShowTextAndPlayAnimation::machine_didEnterFrom(ColorStateMachine& m, ColorState* from) {
    isCompleted = false;
    plays_ = 0;
    if (auto c = controller())
        if (auto canvas = c->editor().canvas()) canvas->setMode(autorizeMode);
    // The view of an earlier stay has to go, since initAnimation returns early when one exists.
    if (animationView) animationView->removeFromSuperview();
    animationView.reset();
    TutorialStateShowTextAndRetry::machine_didEnterFrom(m, from);
    if (animationStartDelay > 0) {
        std::weak_ptr<TutorialStateShowTextAndPlayAnimation> weak = weakSelf<TutorialStateShowTextAndPlayAnimation>();
        timers_.after(animationStartDelay, kStartAnimation, [weak] {
            if (auto self = weak.lock()) self->startAnimation();
        });
    }
}

void TutorialStateShowTextAndPlayAnimation::OnAnimInOver() {
    TutorialStateShowTextAndRetry::OnAnimInOver();
    // The hint starts from one of two places: here when no delay is set, or from the timer set on
    // entry when there is one. The two conditions exclude each other, so the hint is not started
    // twice.
    if (!(animationStartDelay > 0)) startAnimation();
}

void TutorialStateShowTextAndPlayAnimation::initAnimation() {
    if (animationView) return;
    auto c = controller();
    if (!c) return;
    const bool pad = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
    // Hints are drawn 1.2 times larger on devices other than a pad; a base scale of 1 gives 1.2
    // there.
    const double f = pad ? 1.0 : 1.2;
    animationView = VectorAnimationView::named(animationToPlay);
    const double s = f * baseAnimationScale;
    animationView->setTransform(gfx::concat(gfx::AffineTransform::scale(s, s), animationTransform));
    c->showViewInMainZone(animationView);
}

// Plays the hint in a loop: each time it finishes, a one-second timer calls this method again,
// until isCompleted is set on exit or teardown.
void TutorialStateShowTextAndPlayAnimation::startAnimation() {
    if (isCompleted) return;
    if (!animationView) initAnimation();
    auto view = animationView;
    if (!view) return;
    ++plays_;
    std::weak_ptr<TutorialStateShowTextAndPlayAnimation> weak = weakSelf<TutorialStateShowTextAndPlayAnimation>();
    // The callback holds the view itself, not the state's field, so after an exit it still removes
    // the view it was started for.
    view->play([weak, view](bool) {
        auto self = weak.lock();
        if (!self) return;
        if (!self->isCompleted) {
            self->timers_.after(1.0, kStartAnimation, [weak] {
                if (auto s = weak.lock()) s->startAnimation();
            });
        } else {
            view->setHidden(true);
            view->removeFromSuperview();
        }
    });
}

double TutorialStateShowTextAndPlayAnimation::machine_willExitTo(ColorStateMachine& m, ColorState& to) {
    // Set before stop(), so that a completion callback arriving from now on removes the view and
    // does not schedule another round.
    isCompleted = true;
    timers_.cancel(kStartAnimation);
    if (auto view = animationView) {
        view->setHidden(true);
        view->stop();
    }
    return TutorialStateShowTextAndRetry::machine_willExitTo(m, to);
}

void TutorialStateShowTextAndPlayAnimation::teardown() {
    isCompleted = true;
    if (auto view = animationView) {
        view->stop();
        view->removeFromSuperview();
    }
    animationView.reset();
    TutorialStateShowTextAndRetry::teardown();
}

// ---- TutorialStatePickView ------------------------------------------------------------------------

void TutorialStatePickView::machine_didEnterFrom(ColorStateMachine& m, ColorState* from) {
    animationToPlay = "Tap";
    TutorialStateShowTextAndPlayAnimation::machine_didEnterFrom(m, from);
    // Only a control can be wired; with another kind of target the state relies on other events
    // for its action.
    if (auto control = std::dynamic_pointer_cast<ui::Control>(target)) {
        std::weak_ptr<TutorialStatePickView> weak = weakSelf<TutorialStatePickView>();
        targetAction_ = ui::MenuAction::actionWithHandler([weak](ui::MenuAction&) {
            if (auto self = weak.lock()) self->targetTrigger();
        });
        // The same action object is kept in a member because the exit needs it to undo this. The
        // control is remembered separately and weakly, since target may be replaced during the
        // stay.
        control->addAction_forControlEvents(targetAction_, ui::ControlEventTouchUpInside);
        wiredTarget_ = control;
    }
}

void TutorialStatePickView::targetTrigger() {
    if (auto c = controller()) c->performAction("ActionControlActivated");
}

void TutorialStatePickView::initAnimation() {
    auto c = controller();
    if (animationView || !c || !c->viewTutoAnimationV) return;
    TutorialStateShowTextAndPlayAnimation::initAnimation();
    if (!animationView) return;
    animationView->setTag(kPlacedHintTag);
    // Without a target there is nothing to point at, so the hint stays hidden until an update
    // finds one.
    if (!target) animationView->setHidden(true);
    updatePosition();
}

// Runs on each update, so the hint follows a target that moves or scrolls. The target's centre is
// given in its parent's coordinates, hence the conversion from the parent: a centre that converts
// to (120, 300) puts the hint at (120, 302).
void TutorialStatePickView::updatePosition() {
    auto c = controller();
    auto view = animationView;
    if (!c || !view || !target || !c->viewTutoAnimationV) return;
    auto zone = c->viewTutoAnimationV;
    auto parent = target->superview();
    if (!parent) return;
    const gfx::Point p = zone->convertPoint_fromView(target->center(), parent.get());
    // The hint is as large as the zone, its centre 2 points below the target's.
    view->setBounds(gfx::Rect(0, 0, zone->bounds().size.width, zone->bounds().size.height));
    view->setCenter(gfx::Point(p.x, p.y + 2));
}

void TutorialStatePickView::machine_didUpdateWithDt(ColorStateMachine& m, double dt) {
    TutorialStateShowTextAndPlayAnimation::machine_didUpdateWithDt(m, dt);
    if (target && animationView && animationView->isHidden()) animationView->setHidden(false);
    updatePosition();
}

double TutorialStatePickView::machine_willExitTo(ColorStateMachine& m, ColorState& to) {
    if (auto control = wiredTarget_.lock())
        if (targetAction_) control->removeAction_forControlEvents(targetAction_, ui::ControlEventTouchUpInside);
    targetAction_.reset();
    wiredTarget_.reset();
    return TutorialStateShowTextAndPlayAnimation::machine_willExitTo(m, to);
}

// ---- Colour and tool picks -------------------------------------------------------------------------

void TutorialStatePickColor::machine_didEnterFrom(ColorStateMachine& m, ColorState* from) {
    // Set before the parent's entry, which may already call readyToInteract when the bubble's
    // animation is missing.
    ostrelTutorialMode = 2;
    TutorialStatePickView::machine_didEnterFrom(m, from);
    if (auto c = controller()) target = c->editor().getColorCellAtIndex(colorIndex);
}

void TutorialStatePickColor::machine_didUpdateWithDt(ColorStateMachine& m, double dt) {
    TutorialStatePickView::machine_didUpdateWithDt(m, dt);
    // The cell may not exist yet on entry, so the lookup is repeated on each update until it
    // succeeds; the cell found is then kept.
    if (!target)
        if (auto c = controller()) target = c->editor().getColorCellAtIndex(colorIndex);
}

void TutorialStatePickTool::machine_didEnterFrom(ColorStateMachine& m, ColorState* from) {
    ostrelTutorialMode = 4;
    TutorialStatePickView::machine_didEnterFrom(m, from);
    auto c = controller();
    if (!c) return;
    // The box has to be open before its cell is asked for, and the tutorial's view is raised again
    // afterwards so that the box does not cover the hint.
    if (!c->editor().isToolBoxOpen()) c->editor().showToolBox();
    c->bringToFront();
    target = c->editor().getToolCellAtIndex(int64_t(toolIndex));
}

void TutorialStatePickTool::machine_didUpdateWithDt(ColorStateMachine& m, double dt) {
    TutorialStatePickView::machine_didUpdateWithDt(m, dt);
    auto c = controller();
    if (!c) return;
    auto store = c->editor().store();
    // If the user closes the box without having picked the wanted tool, it is opened again. Once
    // tool0() equals toolIndex it may stay closed.
    if (!c->editor().isToolBoxOpen() && store && store->tool0() != toolIndex) {
        c->editor().showToolBox();
        c->bringToFront();
    }
    // Fetched anew on each update, unlike the colour cell, so the hint does not keep pointing at a
    // cell from a box that was closed and reopened.
    target = c->editor().getToolCellAtIndex(int64_t(toolIndex));
}

void TutorialStateShowEyes::machine_didEnterFrom(ColorStateMachine& m, ColorState* from) {
    TutorialStatePickColor::machine_didEnterFrom(m, from);
    auto c = controller();
    if (!c) return;
    auto right = gfx::Image::named("eyeR"), left = gfx::Image::named("eyeL");
    if (right && left && c->eyesContainer && c->leftEyeImage && c->rightEyeView) {
        c->eyesContainer->setHidden(false);
        // The guides are laid over the canvas while still transparent, so they do not jump during
        // the fade-in.
        c->placeCanvasGuides();
        auto l = c->leftEyeImage, r = c->rightEyeView;
        l->setImage(right);
        r->setImage(left);
        for (auto& v : {l, r}) {
            v->setAlpha(0);
            v->setHidden(false);
        }
        ui::View::animateWithDuration_animations(0.5, [l, r] {
            l->setAlpha(1);
            r->setAlpha(1);
        });
    }
    c->orientation = c->editor().currentRotation();
}

// ---- Distance counters and records ---------------------------------------------------------------

void TutorialStateShowDistanceCounter::setDefaults() {
    TutorialStateShowTextAndRetry::setDefaults();
    ostrelTutorialMode = 5;
}

void TutorialStateShowDistanceCounter::machine_didEnterFrom(ColorStateMachine& m, ColorState* from) {
    if (auto c = controller())
        if (auto canvas = c->editor().canvas()) canvas->setMode(OstrelViewModeStrokesOnly);
    // Carries the goal along a chain of "draw more" states: drawMoreSmile is built with 1500, but
    // coming from drawSmile it takes over 750, and returning to itself keeps 750.
    if (auto counter = dynamic_cast<TutorialStateShowDistanceCounter*>(from)) distanceToDo = counter->distanceToDo;
    TutorialStateShowTextAndRetry::machine_didEnterFrom(m, from);
}

void TutorialStateShowTextAndPlayRecord::setDefaults() {
    TutorialStateShowDistanceCounter::setDefaults();
    animationAfter = true;
    replayStartDelay = 0.2;
}

void TutorialStateShowTextAndPlayRecord::machine_didEnterFrom(ColorStateMachine& m, ColorState* from) {
    exit_ = false;
    TutorialStateShowDistanceCounter::machine_didEnterFrom(m, from);
    auto c = controller();
    // With animationAfter the fresh bubble is stopped and hidden until the guide has faded in,
    // when startText brings it back. A bubble taken over from an erase transition is left visible.
    if (animationAfter && c && !c->currentEraseBackGround) {
        if (auto bubble = std::dynamic_pointer_cast<AnimatedImageView>(selfSubview)) {
            bubble->stopAnimating();
            bubble->setHidden(true);
        }
        playRecord();
    }
}

void TutorialStateShowTextAndPlayRecord::OnAnimInOver() {
    TutorialStateShowDistanceCounter::OnAnimInOver();
    std::weak_ptr<TutorialStateShowTextAndPlayRecord> weak = weakSelf<TutorialStateShowTextAndPlayRecord>();
    timers_.after(replayStartDelay, kPlayRecord, [weak] {
        if (auto self = weak.lock()) self->playRecord();
    });
}

void TutorialStateShowTextAndPlayRecord::playingDidChange(const AnimatedImageViewRef& view, bool playing) {
    auto c = controller();
    if (!playing && c && c->currentEraseBackGround && view == c->currentEraseBackGround) {
        std::weak_ptr<TutorialStateShowTextAndPlayRecord> weak = weakSelf<TutorialStateShowTextAndPlayRecord>();
        // The parent call below reaches OnAnimInOver, which asks for the same record again; the
        // exit_ flag in playRecord lets only one request through.
        timers_.after(replayStartDelay, kPlayRecord, [weak] {
            if (auto self = weak.lock()) self->playRecord();
        });
    }
    TutorialStateShowDistanceCounter::playingDidChange(view, playing);
}

void TutorialStateShowTextAndPlayRecord::playRecord() {
    if (exit_ || animationToPlay.empty()) return;
    // Despite its name, this marks that the guide or record has been shown during this stay; entry
    // clears it.
    exit_ = true;
    auto c = controller();
    if (!c) return;
    if (auto guide = gfx::Image::named(animationToPlay)) {
        auto view = c->imageDrawing;
        if (!view) return;
        view->setImage(guide);
        view->setAlpha(0);
        view->setHidden(false);
        c->placeCanvasGuides();
        std::weak_ptr<TutorialStateShowTextAndPlayRecord> weak = weakSelf<TutorialStateShowTextAndPlayRecord>();
        ui::View::animateWithDuration_animations_completion(
            0.5, [view] { view->setAlpha(1); },
            [weak](bool) {
                auto self = weak.lock();
                if (!self) return;
                auto c = self->controller();
                // Brings the caption in only for states that show the guide first; in the others
                // it is already on screen.
                if (self->animationAfter && c && !c->currentEraseBackGround) self->startText();
            });
        return;
    }
    auto& editor = c->editor();
    c->isPlayingMovie = true;
    // The tool in use, the layer and the playing flag are all recorded on the controller before
    // the replay is requested, while the store still holds the user's own tool.
    if (auto store = editor.store()) c->previousTool = store->tool0();
    if (auto wrapper = editor.wrapper()) wrapper->setCurrentLayerIndex(layerUsedForReplay);
    c->layerToErase = layerUsedForReplay;
    editor.movieRequiresReplayFile_centered_eraseLayer_withOffSet("assets/replays/" + animationToPlay, 1,
                                                                  eraseCurrentLayer, offset);
}

// The bubble starts again from its in animation, and resetText makes the end of that animation
// reveal the first caption.
void TutorialStateShowTextAndPlayRecord::startText() {
    if (auto bubble = std::dynamic_pointer_cast<AnimatedImageView>(selfSubview)) {
        bubble->setHidden(false);
        bubble->startAnimating();
    }
    resetText();
}

// ---- TutorialStateAnimation -----------------------------------------------------------------------

void TutorialStateAnimation::machine_didEnterFrom(ColorStateMachine& m, ColorState* from) {
    readyToInteract();
    terminating = false;
    auto c = controller();
    if (!c) return;
    // Clears the zones before the new view is added; done later, it would remove that view too.
    c->removeAllSubview();
    ColorTutorialState::machine_didEnterFrom(m, from);
    auto view = AnimatedImageView::named(animationName);
    view->setUserInteractionEnabled(false);
    view->setLoopCount(long(repeatCount));
    selfSubview = view;
    if (animationScale > 0) view->setTransform(gfx::AffineTransform::scale(animationScale, animationScale));
    if (useAlternateView) c->showViewInBottomZone(view);
    else c->showViewInTopZone(view);
    view->startAnimating();
    if (playSound) TutorialController::playSound();
    // A positive duration ends the state by time, and then no observer is attached; otherwise the
    // end of the animation sends ActionNext.
    if (presentationDuration > 0) {
        c->performActionNextAfterDelay(presentationDuration);
        return;
    }
    std::weak_ptr<TutorialStateAnimation> weak = weakSelf<TutorialStateAnimation>();
    observed_ = view;
    token_ = view->addPlayingObserver([weak](bool playing) {
        auto self = weak.lock();
        // Guards against sending ActionNext twice, and against a stop that arrives after teardown
        // has released the view.
        if (!self || playing || !self->selfSubview || self->terminating) return;
        self->terminating = true;
        if (auto c = self->controller()) c->performAction("ActionNext");
    });
    // A missing animation never plays: move on as if it had ended.
    if (!view->isPlaying() && !terminating) {
        terminating = true;
        c->performAction("ActionNext");
    }
}

double TutorialStateAnimation::machine_willExitTo(ColorStateMachine&, ColorState&) {
    // Covers both ways of ending: the pending timed request is cancelled and the observer removed,
    // so neither can send ActionNext into the following state.
    if (auto c = controller()) c->cancelPendingActionNext();
    if (auto v = observed_.lock()) v->removePlayingObserver(token_);
    observed_.reset();
    return 0;
}

void TutorialStateAnimation::teardown() {
    if (auto v = observed_.lock()) v->removePlayingObserver(token_);
    observed_.reset();
    ColorTutorialState::teardown();
}
