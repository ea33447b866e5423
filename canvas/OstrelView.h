#pragma once
// The canvas: the one GL view on which the open drawing is shown and drawn.
//
// Life and drawing: the engine is reset when the canvas is made and set up at the first draw
// after each reset (canvas size, view size, canvas frame, clear colour, then the engine
// wrapper becomes ready); every draw runs one engine frame and tells the delegate. The canvas
// frame (briskoFrame, drawable pixels) is where the document lies within the drawable; zoom
// and pan change it. Touches become engine input through a small state machine (tap, stroke,
// long press, pinch), with the direction lock, the stylus and the finger rule once a stylus
// was seen, and drying 1.2 s after the last stroke. Two and three fingers zoom, move, undo and
// redo. Recorded input is replayed a few records per run-loop pass.
//
// Every point and rectangle is in drawable pixels (view points x contentScaleFactor) unless a
// method says points. Main thread only; every delay is a delayed perform on the main run loop,
// cancelled by target and selector.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/BriskoEngineWrapperHosts.h"
#include "engine/OstrelEngine.h"
#include "canvas/BriskoTouch.h"
#include "engine/host_shim.h"
#include "platform/gfx/Geometry.h"
#include "platform/ui/GLView.h"

class OstrelView;
class OstrelUserDefaults;
class BriskoEngineWrapper;

enum OstrelViewMode : int32_t {
    OstrelViewModeNormal = 0,
    OstrelViewModeZoomTarget = 1,  // zoom toward the delegate's target
    OstrelViewModeStrokesOnly = 2,
    OstrelViewModeTapsOnly = 4,    // two- and three-finger taps only
    OstrelViewModeMoveTarget = 5,  // two-finger move toward the delegate's target
};

enum OstrelViewTouchState : int32_t {
    OstrelViewTouchStateIdle = 0,
    OstrelViewTouchStateProcessing = 1,
    OstrelViewTouchStateDrawing = 2,
    OstrelViewTouchStatePinching = 3,
    OstrelViewTouchStateLongPress = 4,
    OstrelViewTouchStateRejected = 5,
};

// y grows downward.
enum OstrelViewDirection : int32_t {
    OstrelViewDirectionLeft = 0,
    OstrelViewDirectionRight = 1,
    OstrelViewDirectionUp = 2,
    OstrelViewDirectionDown = 3,
    OstrelViewDirectionUpLeft = 4,
    OstrelViewDirectionDownLeft = 5,
    OstrelViewDirectionUpRight = 6,
    OstrelViewDirectionDownRight = 7,
};

enum OstrelPinchType : int32_t {
    OstrelPinchTypeUnknown = 0,
    OstrelPinchTypeZoom = 1,
    OstrelPinchTypeMove = 2,
    OstrelPinchTypePanGesture = 3,
};

// Pan direction bits.
enum : int64_t { OstrelPanUp = 1, OstrelPanDown = 2, OstrelPanLeft = 4, OstrelPanRight = 8 };

// What the canvas asks and tells the editor screen. Every method is optional: the default
// bodies give the answer the canvas takes when the delegate does not implement one.
class OstrelViewDelegate {
public:
    virtual ~OstrelViewDelegate() = default;

    // Touches and strokes (points in drawable pixels).
    virtual void userDidInteractWithSurface() {}
    virtual bool view_shouldBeginStrokeAtPoint_tap(OstrelView&, gfx::Point, bool /*tap*/) { return true; }
    virtual void viewWillPreventFingerDrawing(OstrelView&) {}
    virtual void viewDidPreventFingerDrawing(OstrelView&) {}
    virtual void view_didBeganStrokeAtPoint(OstrelView&, gfx::Point) {}
    virtual void view_didUpdateStrokeAtPoint(OstrelView&, gfx::Point) {}
    virtual void view_didEndStrokeAtPoint(OstrelView&, gfx::Point) {}
    virtual bool view_shouldReceiveTouch_event(OstrelView&, ui::Touch&, ui::Event*) { return true; }
    virtual void view_didDrawWithStrokeDistance(OstrelView&, float) {}

    // Zoom, move and pan.
    virtual void view_didZoomWithScale(OstrelView&, float) {}
    virtual void viewDidUpdate(OstrelView&) {}
    // Fractions (0 to 1) of the free space toward which the frame goes; zero: no target.
    virtual gfx::Point viewZoomTarget(OstrelView&) { return gfx::Point::zero(); }
    virtual gfx::Point viewMoveTarget(OstrelView&) { return gfx::Point::zero(); }
    virtual void view_didMoveToFrame(OstrelView&, const gfx::Rect&) {}
    virtual bool viewShouldBeginToZoom(OstrelView&) { return true; }
    virtual bool viewShouldBeginToMove(OstrelView&) { return true; }
    // Point in view points; state 0 recognised, 1 update, 2 ended; direction bits (OstrelPan*).
    virtual void view_didRecognizePanGestureAtPoint_state_direction(OstrelView&, gfx::Point, int32_t, int64_t) {}

    // Long press.
    virtual bool viewShouldBeginLongPress(OstrelView&) { return false; }
    virtual void view_didRecognizeLongPressGestureAtPoint(OstrelView&, gfx::Point) {}
    virtual void view_didUpdateLongPressGestureAtPoint(OstrelView&, gfx::Point) {}
    virtual void viewDidFinishLongPressGesture(OstrelView&) {}

    // Drawing, undo taps, replay.
    virtual void viewDidDraw(OstrelView&) {}
    virtual void viewDidEnableUndoRedoGestures(OstrelView&) {}
    virtual void viewDidDisableUndoRedoGestures(OstrelView&) {}
    virtual void viewDidFinishReplay(OstrelView&) {}
};

// The record of a pinch under way.
struct OstrelPinchState {
    int32_t type = OstrelPinchTypeUnknown;
    int32_t recognizedType = OstrelPinchTypeUnknown;
    int64_t step = 0;
    gfx::Point locations[2];
    float distance = 0;
    gfx::Point origin;
    gfx::Rect frame;
    int64_t direction = 0;
    gfx::Point point;  // view points
};

class OstrelView : public ui::GLView, public BriskoCanvasDisplay {
    OSTREL_CLASS(OstrelView, ui::GLView)
public:
    OstrelView();
    // Over the given engine (the services object's when null).
    explicit OstrelView(std::shared_ptr<OstrelEngine> engine);
    ~OstrelView() override;
    // The creation steps: touch lists empty, undo taps enabled, engine reset.
    void postInit();
    // The names delayed performs call these methods by; registerMethods answers each.
    struct Selectors {
        static constexpr const char* display = "display";
        static constexpr const char* startLongPress = "startLongPress";
        static constexpr const char* dryIfNeeded = "dryIfNeeded";
        static constexpr const char* replayPass = "replayPass";
        static constexpr const char* setupPinchingTypeMove = "setupPinchingTypeMove";
        static constexpr const char* enableUndoRedoGestures = "enableUndoRedoGestures";
        static constexpr const char* disableUndoRedoGestures = "disableUndoRedoGestures";
    };
    static void registerMethods(core::Methods<OstrelView>& m);

    std::shared_ptr<OstrelViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OstrelViewDelegate> d) { delegate_ = std::move(d); }
    // The settings store and engine wrapper the canvas works with (the shared ones unless set).
    std::shared_ptr<OstrelUserDefaults> settingsStore() const;
    void setSettingsStore(std::shared_ptr<OstrelUserDefaults> s) { settings_ = std::move(s); }
    std::shared_ptr<BriskoEngineWrapper> engineWrapper() const;
    void setEngineWrapper(std::shared_ptr<BriskoEngineWrapper> w) { wrapper_ = std::move(w); }
    // Shows the one-button alert of a first stylus stroke (title, button; both localised).
    using AlertPresenter = std::function<void(const std::string& title, const std::string& button)>;
    void setAlertPresenter(AlertPresenter p) { alertPresenter_ = std::move(p); }

    // ---- Life and drawing -----------------------------------------------------------------
    void drawRect(const gfx::Rect& rect) override;
    // A new size of the view (the window resized, the interface turned): the engine takes the
    // new drawable size and the document goes back to its fitted frame, so the picture keeps
    // its proportions and strokes land under the finger.
    void layoutSubviews() override;
    // Draws now. Asked for while a draw or an engine callback is under way, it becomes a
    // request for the next draw.
    void display();
    void setNeedsDisplay() override { ui::GLView::setNeedsDisplay(); }
    void displayIfNeeded() override { ui::GLView::displayIfNeeded(); }
    bool isInitialized() const { return initialized_; }

    // ---- Document size and canvas frame ---------------------------------------------------
    gfx::Size documentSize() const { return documentSize_; }
    void setDocumentSize(gfx::Size s) { documentSize_ = s; }
    const gfx::Rect& briskoFrame() const { return currentFrame_; }
    void setBriskoFrame(const gfx::Rect& frame);
    void setBriskoFrame_animated(const gfx::Rect& frame, bool animated) {
        setBriskoFrame_animated_additionalAnimations_completion(frame, animated, nullptr, nullptr);
    }
    // Animated: fifteen steps of 1/60 s, blocking the main thread with touches held off.
    void setBriskoFrame_animated_additionalAnimations_completion(const gfx::Rect& frame, bool animated,
                                                                 const std::function<void(float)>& step,
                                                                 const std::function<void()>& completion);
    double defaultRatio() const;
    gfx::Rect defaultFrame() const;
    void updateWithDocumentSize_animated(gfx::Size size, bool animated);
    void updateWithDocumentSize(gfx::Size size) { updateWithDocumentSize_animated(size, false); }
    void resetFrame() { updateWithDocumentSize(documentSize_); }
    // Restarts the engine for a document of that size (another drawing is loaded).
    void resetWithDocumentSize(gfx::Size size);
    gfx::Point currentScale() const;
    gfx::Point currentOffset() const { return currentFrame_.origin; }
    // The view's frame (points) that shows the canvas frame relative to the default frame.
    gfx::Rect getViewFrameForCurrentBriskoFrame() const;

    // ---- Replay ---------------------------------------------------------------------------
    // Starts or continues a replay of recorded records (the engine's recording format).
    void replay(const HostByteArray& data);
    void stopReplay();
    bool isReplaying() const { return replayData_ != nullptr; }

    // ---- Mode -----------------------------------------------------------------------------
    int32_t actualMode() const { return mode_; }
    void setMode(int32_t m) { mode_ = m; }

    // ---- Touches --------------------------------------------------------------------------
    void touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesMoved_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesCancelled_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    BriskoTouchRef touchFromUITouch(const ui::TouchRef& touch) const;
    std::vector<ui::TouchRef> touchesFromSet(const ui::TouchSet& touches) const;

    OstrelViewTouchState state() const { return state_; }
    OstrelViewDirection direction() const { return direction_; }
    bool isDirectionLocked() const { return directionLocked_; }
    void setDirectionLocked(bool locked);
    bool isPencilConnected() const { return pencilConnected_; }
    void setPencilConnected(bool c) { pencilConnected_ = c; }
    float gridSize() const;
    float gridTolerance() const;
    void dryIfNeeded();
    // A stylus touch with pressure in use: only with the pressure preference on, and only for
    // a stylus (this platform reports no force-touch screens).
    bool canUse3DTouch(const ui::Touch& touch) const;

    // ---- Two-finger gestures --------------------------------------------------------------
    const OstrelPinchState& pinchState() const { return pinch_; }
    bool undoRedoGesturesEnabled() const { return undoRedoGesturesEnabled_; }
    void enableUndoRedoGestures();
    void disableUndoRedoGestures();

protected:
    // Every draw the platform runs passes through display(), with its guard.
    void displayNow() override;

private:
    // Life, drawing, frame and replay.
    void firstDraw();
    void followDrawableSize();
    void scheduleReplay(const HostByteArray& data);
    void replayPass();
    void applyEngineFrame(const gfx::Rect& r);
    void storeFrame(const gfx::Rect& r);  // store, engine, delegate (gesture updates)
    void waitOneFrame();
    // Touches and strokes.
    void trackTouch(const ui::TouchRef& t);
    void updateTouches(const std::vector<ui::TouchRef>& touches);
    void removeTouches(const std::vector<ui::TouchRef>& touches);
    void processingStep(const BriskoTouchRef& r);
    void drawingStep(const BriskoTouchRef& r);
    void drawRecord(const BriskoTouch& r);
    void startLongPress();
    void cancelLongPress();
    bool fingerDraw();
    void unloadEraserIfNeeded();
    void connectPencilIfNeeded(const ui::Touch& touch);
    void updateDirection(bool fresh, gfx::Point p);
    float pressureOf(const ui::Touch& touch) const;
    void runEngineFrame();
    // Two- and three-finger gestures.
    void setupPinching(int32_t type);
    void setupPinchingTypeMove();
    void updatePinching();
    void updatePinchingTypeUnknown();
    void recognizePinchType(int32_t type);
    void updatePinchingTypeZoom();
    void updatePinchingTypeMove();
    void updatePinchingTypePanGesture();
    gfx::Rect restrictedRect(const gfx::Rect& r) const;
    void quitPinching();
    void quitPinchingTypeZoom();
    gfx::Point fingerPoint(size_t i) const;

    std::shared_ptr<OstrelEngine> engine_;
    std::weak_ptr<OstrelViewDelegate> delegate_;
    std::shared_ptr<OstrelUserDefaults> settings_;
    std::shared_ptr<BriskoEngineWrapper> wrapper_;
    AlertPresenter alertPresenter_;

    bool initialized_ = false;
    gfx::Size engineViewSize_;  // the drawable size the engine was last given
    gfx::Rect currentFrame_;
    gfx::Size documentSize_;
    HostByteArray replayData_;
    HostByteArray pendingReplay_;
    int32_t mode_ = OstrelViewModeNormal;
    int engineCalls_ = 0;  // engine frames run outside a draw (temporary eraser)

    OstrelViewTouchState state_ = OstrelViewTouchStateIdle;
    std::vector<ui::TouchRef> currentTouches_;
    std::vector<BriskoTouchRef> processingTouches_;
    std::vector<ui::Touch*> skipped_;  // touches the delegate refused
    float strokeDistance_ = 0;
    gfx::Point currentLocation_, trueLocation_;
    OstrelViewDirection direction_ = OstrelViewDirectionLeft;
    bool directionNeedsUpdate_ = false;
    bool directionLocked_ = false;
    bool pencilConnected_ = false;
    bool eraserLoaded_ = false;
    bool strokeReachedEngine_ = false;

    OstrelPinchState pinch_;
    bool canZoom_ = false;
    bool canRedo_ = false;
    bool undoRedoGesturesEnabled_ = true;
};
