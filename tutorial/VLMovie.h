#pragma once
// The scene player: short scripted films made of scenes. A film (VLMovie) is a view whose
// subviews are its scenes (VLScene); a scene's subviews are its animation views (VLAnimation),
// each playing timed sequences: frame animations ("animation"), vector animations ("ae"),
// captions ("text"), pauses and removals. A sequence starts at a frame time after playAnimation
// or when a named trigger fires; its end fires its own trigger, which starts the next ones; a
// scene moves the film on at its nextSceneTrigger. Times are frames of the film's rate (25 a
// second by default).
//
// Every delayed step belongs to the film: cleanMovie kills the film and cancels every step
// still pending, so nothing of it runs afterwards. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "tutorial/AnimatedImageView.h"
#include "tutorial/OwnedTimers.h"
#include "tutorial/VectorAnimationView.h"

class VLScene;
class VLAnimation;

class VLMovieDelegate {
public:
    virtual ~VLMovieDelegate() = default;
    virtual void animationDidStart(const std::string& /*sequenceId*/) {}
    virtual void movieRequiresUserInteractionDisabled() {}
    virtual void movieRequiresUserInteractionEnabled() {}
    virtual void movieRequiresUserInteractionEnabledWaitingForTriggers(const core::Value&) {}
    virtual void movieRequiresEraseLayer() {}
    virtual void movieDidFinish() {}
    virtual void movieShouldRemoveSkipButton() {}
};

class VLMovie : public ui::View {
    OSTREL_CLASS(VLMovie, ui::View)
public:
    static void registerMethods(core::Methods<VLMovie>&) {}
    ~VLMovie() override;
    // Collects the scenes among the subviews (after the film's views are added).
    void awakeFromNib() override;

    std::vector<std::shared_ptr<VLScene>> scenes;
    double fps = 25.0;
    std::weak_ptr<VLMovieDelegate> delegate;
    double lastUserInteraction = 0;
    bool isKilled = false;

    void playMovie();
    void playScene(const std::shared_ptr<VLScene>& scene);
    void playNextScene();
    void playTrigger(const std::string& trigger);
    void cleanMovie();
    std::shared_ptr<VLScene> getCurrentScene() const { return currentScene_; }
    std::shared_ptr<VLScene> firstScene() const { return firstScene_; }

    // The film's delayed steps (cancelled by cleanMovie and with the film).
    OwnedTimers& timers() { return timers_; }

private:
    std::shared_ptr<VLScene> firstScene_, currentScene_;
    OwnedTimers timers_;
};

class VLScene : public ui::View {
    OSTREL_CLASS(VLScene, ui::View)
public:
    static void registerMethods(core::Methods<VLScene>&) {}
    std::shared_ptr<VLMovie> movie() const { return std::dynamic_pointer_cast<VLMovie>(superview()); }
    std::vector<std::shared_ptr<VLAnimation>> animations() const;

    std::string nextSceneTrigger;
    std::vector<std::weak_ptr<VLAnimation>> exclusiveAnimations;
    std::string sequenceId;

    void play() { playTrigger("start"); }
    void playTrigger(const std::string& trigger);
    void cleanScene();
};

class VLAnimation : public ui::View {
    OSTREL_CLASS(VLAnimation, ui::View)
public:
    static void registerMethods(core::Methods<VLAnimation>&) {}
    VLAnimation();
    void postInit();
    void layoutSubviews() override;

    std::shared_ptr<VLScene> scene() const { return std::dynamic_pointer_cast<VLScene>(superview()); }
    std::shared_ptr<VLMovie> movie() const;

    core::Value sequences;  // an array of sequence dictionaries
    core::Value triggers;
    struct Listener {
        std::string triggerIn;
        std::function<void(bool)> listener;
    };
    std::vector<Listener> listeners;
    std::vector<std::string> stoppedSequences;
    std::string lastTriggerOut;
    std::string lastSequenceId;
    double lastSequenceStart = -1e9;
    bool isPlaying = false;
    std::shared_ptr<AnimatedImageView> animatedImage;
    std::shared_ptr<ui::Label> animatedLabel;
    gfx::Size textInset;
    std::string sequenceId;

    void addSequence(const core::Value& sequence);
    void addListenerToTrigger_completionHandler(const std::string& trigger, std::function<void(bool)> handler);
    void playAnimation();
    bool respondsToTrigger(const std::string& trigger) const;
    void playTrigger(const std::string& trigger);
    void callbackListenersForTrigger(const std::string& trigger);
    void playAnimationNow(const core::Value& sequence);
    void remove(const std::string& sequenceId);
    void playAnimation(const core::Value& sequence);
    void playAfterEffect_isFirstTime(const core::Value& sequence, bool isFirstTime);
    void playText(const core::Value& sequence);
    void playPause(const core::Value&) {}
    // The vector-animation views on this view.
    std::vector<std::shared_ptr<VectorAnimationView>> vectorAnimations() const;

private:
    double fps() const;
    // Runs after seconds on the film's clock of delayed steps (at once without a film).
    void later(double seconds, std::function<void()> fn);
};
