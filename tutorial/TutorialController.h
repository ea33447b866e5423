#pragma once
// The interactive first-run tutorial over the editor: it builds its script (36 states joined by
// 51 transitions) into a ColorStateMachine, turns the canvas's events, notifications and touches
// into actions, owns what the states put on screen (three caption zones, the skip button, the
// guide image, the eye guides) and restores the editor when the script ends or the user skips.
//
// The editor loads it (loadTutorialAsset) through the loading this module installs
// (installTutorial) and talks to it through OstrelTutorialControllerHooks. Its view lies over
// the editor and lets every touch through but those on the skip button. Everything it or its
// states schedule dies with it: after skipTutorials nothing of the tutorial runs again.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "editor/model/OstrelTutorialHost.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "tutorial/AnimatedImageView.h"
#include "tutorial/ColorStateMachine.h"
#include "tutorial/OwnedTimers.h"

class TutorialController;
class TutorialStateShowText;
class VLMovie;

// The controller's root view: only the skip button takes touches; the rest fall through to
// the editor below.
class TutorialView : public ui::View {
    OSTREL_CLASS(TutorialView, ui::View)
public:
    static void registerMethods(core::Methods<TutorialView>&) {}
    std::weak_ptr<TutorialController> controller;
    ui::ViewRef hitTest_withEvent(gfx::Point p, ui::Event* event) override;
    void layoutSubviews() override;
};

// Caption styles, by animationStyle (0 to 3; others have no bubble).
struct TutorialCaptionStyle {
    const char* in;
    double inScale;
    const char* out;
    const char* outAlternative;
};

class TutorialController : public ui::ViewController, public OstrelTutorialControllerHooks {
    OSTREL_CLASS(TutorialController, ui::ViewController)
public:
    static void registerMethods(core::Methods<TutorialController>& m);
    TutorialController();
    ~TutorialController() override;
    static std::shared_ptr<TutorialController> tutorialControllerWithEditor(std::shared_ptr<OstrelTutorialEditor> editor);

    OstrelTutorialEditor& editor() const { return *briskoViewController; }
    std::shared_ptr<OstrelTutorialEditor> briskoViewController;

    // ---- Loading and the start --------------------------------------------------------------
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // Whether the script has been started (ActionFirst sent) and whether it has ended.
    bool hasStarted() const { return started_; }
    bool hasEnded() const { return ended_; }

    // ---- OstrelTutorialControllerHooks -------------------------------------------------------
    bool shouldReceiveTouch(ui::Touch& touch) override;
    void viewDidDrawWithStrokeDistance(float distance) override;
    void viewDidRecognizeZoomGestureWithScale(float scale) override;
    void viewDidMoveToFrame(const gfx::Rect& frame) override;
    void viewDidRecognizeMoveGesture() override;
    void viewDidFinishReplay(const std::string& file) override;
    gfx::Point zoomTarget() override;
    gfx::Point moveTarget() override;
    void skipTutorials() override;
    void viewDidRecognizeSwipeGesture(gfx::Point) { performAction("ActionSwipeUpSucess"); }

    // ---- For the states -------------------------------------------------------------------------
    void performAction(const std::string& action);
    void showViewInTopZone(const ui::ViewRef& v) { showView_inZone(v, viewTutoAnimation); }
    void showViewInBottomZone(const ui::ViewRef& v) { showView_inZone(v, viewTutoAnimationAltText); }
    void showViewInMainZone(const ui::ViewRef& v) { showView_inZone(v, viewTutoAnimationV); }
    void showView_inZone(const ui::ViewRef& v, const ui::ViewRef& zone);
    void removeAllSubview();
    static const TutorialCaptionStyle* captionStyle(uint64_t style);
    static std::shared_ptr<const AnimatedImage> getInAnimationFor(uint64_t style);
    static double getScaleForInAnimationFor(uint64_t style);
    static std::shared_ptr<const AnimatedImage> getOutAnimationFor_useAlternative(uint64_t style, bool alternative);
    // From the canvas's default rectangle to its current one, for a view over the canvas.
    gfx::AffineTransform getCurrentTransform();
    int64_t getIndexForClosestColor(const gfx::Color& color);
    static void playSound();
    // A frame-animation state's request for ActionNext after a time, and its cancellation.
    void performActionNextAfterDelay(double delay);
    void cancelPendingActionNext();
    // Brings the tutorial's view to the front of the editor's view.
    void bringToFront();
    // Lays the guide image and the eye guides over the canvas (after a layout or a move).
    void placeCanvasGuides();

    // ---- The script ---------------------------------------------------------------------------
    const std::shared_ptr<ColorStateMachine>& machine() const { return machine_; }
    const std::vector<ColorStateRef>& states() const { return states_; }
    ColorStateRef stateForKey(const std::string& key) const;
    // The transitions in the order the script adds them: from, action, to.
    struct ScriptTransition {
        std::string from, action, to;
    };
    static const std::vector<ScriptTransition>& scriptTransitions();

    // ---- The scene's views (public as the states use them) -------------------------------------
    std::shared_ptr<ui::Button> skipButton;
    ui::ViewRef viewTutoAnimation, viewTutoAnimationAltText, viewTutoAnimationV;
    std::shared_ptr<ui::ImageView> imageDrawing;
    ui::ViewRef eyesContainer;
    std::shared_ptr<ui::ImageView> leftEyeImage, rightEyeView;
    AnimatedImageViewRef currentTextBackground, currentEraseBackGround;
    double orientation = 0;
    bool isPlayingMovie = false;
    uint64_t previousTool = 0;
    int64_t layerToErase = 0;
    std::weak_ptr<VLMovie> movie;

private:
    void buildScript();
    void colorDidChange();
    void toolDidChange();
    void didUndo();
    void start();

    std::shared_ptr<ColorStateMachine> machine_;
    std::vector<ColorStateRef> states_;
    OwnedTimers timers_;
    std::vector<core::ObserverTokenRef> observers_;
    bool started_ = false, ended_ = false;
};

// Installs the tutorial as the editor's (the app's wiring calls it once).
void installTutorial();
