// The canvas's life and drawing: creation, the first-draw engine set-up, the per-draw frame,
// the canvas frame and its animation, the engine reset and the replay driver.
#include "canvas/OstrelView.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelUserDefaults.h"
#include "engine/renderer.h"
#include "engine/recording_format.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"
#include "platform/ui/CommitLoop.h"
#include "services/OstrelServices.h"

// Joins the view's draw cycle to the drawing engine. Draws go through display(), which turns a
// nested request into a later one, and reach drawRect(), where a cleared initialized_ leads to the
// engine set-up before the frame is run. currentFrame_ is the stored canvas frame: storeFrame()
// passes it to the engine and the delegate, while an animation sends its in-between frames
// straight to the engine. A reset clears initialized_ again, so the engine is configured only at
// the draw that follows. Replay consumes its byte array in small passes and reschedules itself
// while bytes remain.
OstrelView::OstrelView() : OstrelView(nullptr) {}
OstrelView::OstrelView(std::shared_ptr<OstrelEngine> engine)
    : engine_(engine ? std::move(engine) : OstrelServices::current()->engine()) {}

OstrelView::~OstrelView() = default;

void OstrelView::registerMethods(core::Methods<OstrelView>& m) {
    m.add(Selectors::display, &OstrelView::display);
    m.add(Selectors::startLongPress, &OstrelView::startLongPress);
    m.add(Selectors::dryIfNeeded, &OstrelView::dryIfNeeded);
    m.add(Selectors::replayPass, &OstrelView::replayPass);
    m.add(Selectors::setupPinchingTypeMove, &OstrelView::setupPinchingTypeMove);
    m.add(Selectors::enableUndoRedoGestures, &OstrelView::enableUndoRedoGestures);
    m.add(Selectors::disableUndoRedoGestures, &OstrelView::disableUndoRedoGestures);
}

void OstrelView::postInit() {
    ui::GLView::postInit();
    setMultipleTouchEnabled(true);
    initialized_ = false;
    currentTouches_.clear();
    processingTouches_.clear();
    state_ = OstrelViewTouchStateIdle;
    undoRedoGesturesEnabled_ = true;
    strokeDistance_ = 0;
    cancelLongPress();
    // The platform's GL view draws with the main context (ES 3, ES 2 where there is no 3).
    ui::GLContext::mainContext().makeCurrent();
    // GL calls act on the current context, so the context is made current before the engine
    // resets; resetWithDocumentSize() keeps the same order.
    engine_->reset();
}

std::shared_ptr<OstrelUserDefaults> OstrelView::settingsStore() const {
    return settings_ ? settings_ : OstrelUserDefaults::sharedUserDefaults();
}

std::shared_ptr<BriskoEngineWrapper> OstrelView::engineWrapper() const {
    return wrapper_ ? wrapper_ : BriskoEngineWrapper::sharedInstance();
}

// ---- Drawing ---------------------------------------------------------------------------------

void OstrelView::display() {
    // A draw, or an engine frame run from a touch, is under way: draw again next time.
    if (isDisplaying() || engineCalls_ > 0 || hostCallbackDepth() > 0) {
        setNeedsDisplay();
        return;
    }
    ui::GLView::display();
}

void OstrelView::displayNow() {
    // Cleared before the draw, not after: display() may defer and ask for another draw, and
    // clearing the flag afterwards would lose that request.
    needsDisplayFlag_ = false;
    display();
}

void OstrelView::firstDraw() {
    const int W = drawableWidth(), H = drawableHeight();
    int canvasW, canvasH;
    // Without a document size the drawable itself becomes the document, one canvas pixel per
    // drawable pixel. Otherwise currentFrame_ is used as it was stored earlier.
    if (documentSize_.width <= 0 || documentSize_.height <= 0) {
        documentSize_ = gfx::Size(W, H);
        currentFrame_ = gfx::Rect(0, 0, W, H);
        canvasW = W;
        canvasH = H;
    } else {
        canvasW = int(documentSize_.width);
        canvasH = int(documentSize_.height);
    }
    const float scale = float(contentScaleFactor());
    engine_->init(canvasW, canvasH, scale, scale);
    engine_->setViewSize(W, H, scale, scale);
    engineViewSize_ = gfx::Size(W, H);
    // Sent without storeFrame(), so the delegate gets no viewDidUpdate for the set-up.
    applyEngineFrame(currentFrame_);
    setNeedsDisplay();
    engine_->setClearColor(0.95f, 0.95f, 0.95f);
    initialized_ = true;
    if (auto w = engineWrapper()) w->setReady(true);
}

void OstrelView::layoutSubviews() {
    ui::GLView::layoutSubviews();
    followDrawableSize();
}

void OstrelView::followDrawableSize() {
    // Before the set-up there is nothing to follow: firstDraw() reads the drawable size itself.
    if (!initialized_) return;
    const int W = drawableWidth(), H = drawableHeight();
    // Empty sizes are ignored and an unchanged size ends here, which lets both layout and each
    // later draw call this without resetting the user's zoom.
    if (W <= 0 || H <= 0 || gfx::Size(W, H) == engineViewSize_) return;
    engineViewSize_ = gfx::Size(W, H);
    const float scale = float(contentScaleFactor());
    engine_->setViewSize(W, H, scale, scale);
    // Zoom and pan were relative to the old size: back to the document fitted in the new one.
    currentFrame_ = gfx::Rect();
    storeFrame(defaultFrame());
    setNeedsDisplay();
}

void OstrelView::drawRect(const gfx::Rect& rect) {
    ui::GLView::drawRect(rect);
    if (!initialized_) firstDraw();
    else followDrawableSize();
    engine_->drawFrame();
    if (auto d = delegate()) d->viewDidDraw(*this);
    if (engine_->isFillAnimationRunning()) {
        // One pending redraw at a time, however many draws ran meanwhile.
        core::RunLoop::main().cancelPerforms(this, Selectors::display);
        // Each draw books the next one about 1/60 s ahead, so the animation keeps itself going and
        // stops once the engine no longer reports it running.
        core::RunLoop::main().performAfter(self(), Selectors::display, core::Value(), 1.0 / 60);
    }
}

// ---- Canvas frame ----------------------------------------------------------------------------

void OstrelView::applyEngineFrame(const gfx::Rect& r) {
    // The casts cut toward zero, so an x of -10.7 reaches the engine as -10 while currentFrame_
    // keeps the fraction.
    engine_->setViewFrame(int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height));
}

void OstrelView::storeFrame(const gfx::Rect& r) {
    // Stored before the delegate is told, so a callback that reads briskoFrame() gets the new
    // value. Asking for a redraw is left to the caller.
    currentFrame_ = r;
    applyEngineFrame(r);
    if (auto d = delegate()) d->viewDidUpdate(*this);
}

void OstrelView::setBriskoFrame(const gfx::Rect& frame) {
    if (frame == currentFrame_) return;
    storeFrame(frame);
    setNeedsDisplay();
}

void OstrelView::waitOneFrame() {
    auto& loop = core::RunLoop::main();
    auto clock = loop.clock();
    if (auto manual = std::dynamic_pointer_cast<core::ManualClock>(clock)) {
        // A manual clock is moved on instead of sleeping, so an animation run on it takes no real
        // waiting time.
        manual->advance(1.0 / 60);
        return;
    }
    // On the real clock the window shows each step.
    ui::CommitLoop::shared().commit();
    std::this_thread::sleep_for(std::chrono::microseconds(16667));
}

void OstrelView::setBriskoFrame_animated_additionalAnimations_completion(const gfx::Rect& frame, bool animated,
                                                                         const std::function<void(float)>& step,
                                                                         const std::function<void()>& completion) {
    // With an unchanged frame, or without animation, neither step nor completion is called.
    if (frame == currentFrame_) return;
    if (!animated) {
        setBriskoFrame(frame);
        return;
    }
    setUserInteractionEnabled(false);
    const gfx::Rect from = currentFrame_;
    for (float t = 0; t < 0.25f; t += 1.0f / 60) {
        const float p = 4 * t;
        // Ease in, then out: p = 0.25 gives 0.125, p = 0.5 gives 0.5 on either formula, and p =
        // 0.75 gives 0.875.
        const float e = p < 0.5f ? 2 * p * p : 1 - 2 * (1 - p) * (1 - p);
        if (step) step(e);
        auto mix = [e](double a, double b) { return a * (1 - e) + b * e; };
        // Only the engine sees the in-between frames. currentFrame_ stays at the start value, so a
        // delegate reading briskoFrame() during the animation gets the old frame.
        applyEngineFrame(gfx::Rect(mix(from.origin.x, frame.origin.x), mix(from.origin.y, frame.origin.y),
                                   mix(from.size.width, frame.size.width), mix(from.size.height, frame.size.height)));
        if (auto d = delegate()) d->viewDidUpdate(*this);
        setNeedsDisplay();
        display();
        waitOneFrame();
    }
    setUserInteractionEnabled(true);
    // The loop stops short of e = 1, so this call sets the exact end frame and stores it. Touches
    // are already back on when the delegate and completion run.
    setBriskoFrame(frame);
    if (completion) completion();
}

double OstrelView::defaultRatio() const {
    if (documentSize_.width <= 0 || documentSize_.height <= 0) return 1;
    // The smaller ratio lets the whole document fit: a 1000 x 1000 document in a 2048 x 1536
    // drawable gets min(2.048, 1.536) = 1.536.
    return std::min(drawableWidth() / documentSize_.width, drawableHeight() / documentSize_.height);
}

gfx::Rect OstrelView::defaultFrame() const {
    const double W = drawableWidth(), H = drawableHeight();
    // No document yet: it will take the drawable's size.
    if (documentSize_.width <= 0 || documentSize_.height <= 0) return gfx::Rect(0, 0, W, H);
    const double r = defaultRatio(), w = documentSize_.width, h = documentSize_.height;
    // Centres the fitted document. In a 2048 x 1536 drawable, a 1000 x 1000 document becomes 1536
    // x 1536 at x = (2048 - 1536) / 2 = 256, y = 0.
    return gfx::Rect(std::round((W - r * w) / 2), std::round((H - r * h) / 2), std::round(r * w), std::round(r * h));
}

void OstrelView::updateWithDocumentSize_animated(gfx::Size size, bool animated) {
    // Must be set first, because defaultFrame() reads it.
    documentSize_ = size;
    setBriskoFrame_animated(defaultFrame(), animated);
}

void OstrelView::resetWithDocumentSize(gfx::Size size) {
    auto wrapper = engineWrapper();
    if (wrapper) {
        // The wrapper stays not ready from here until firstDraw() has set the engine up again.
        wrapper->setReady(false);
        wrapper->setStackedEvents(0);
    }
    // Stores the fitted frame now; firstDraw() hands it to the engine once more after init.
    updateWithDocumentSize(size);
    ui::GLContext::mainContext().makeCurrent();
    engine_->reset();
    // The reset's own undo notices are behind us: the counter starts from zero again.
    if (wrapper) wrapper->engineDidReset();
    initialized_ = false;
    setNeedsDisplay();
}

gfx::Point OstrelView::currentScale() const {
    const double k = contentScaleFactor();
    // Measured against the whole view in pixels, not the fitted frame. With 512 points at scale 2,
    // a frame 2048 wide gives 2048 / 1024 = 2.
    return gfx::Point(currentFrame_.size.width / (bounds().size.width * k),
                      currentFrame_.size.height / (bounds().size.height * k));
}

gfx::Rect OstrelView::getViewFrameForCurrentBriskoFrame() const {
    const gfx::Rect F = currentFrame_, D = defaultFrame(), V = frame();
    // Turns the pixel offset from the default frame into points. With a default width of 1024 over
    // a 512-point view, an offset of 100 becomes 50. Zoom does not change the size returned.
    return gfx::Rect((F.origin.x - D.origin.x) / (D.size.width / V.size.width),
                     (F.origin.y - D.origin.y) / (D.size.height / V.size.height), V.size.width, V.size.height);
}

// ---- Replay ----------------------------------------------------------------------------------

void OstrelView::scheduleReplay(const HostByteArray& data) {
    pendingReplay_ = data;
    // Leaves a single pass waiting, which takes the latest array.
    core::RunLoop::main().cancelPerforms(this, Selectors::replayPass);
    core::RunLoop::main().performAfter(self(), Selectors::replayPass, core::Value(), 1.0 / 30);
}

void OstrelView::replayPass() {
    // Taken out of the member first, since replay() may schedule another pass and fill
    // pendingReplay_ again.
    HostByteArray data = std::move(pendingReplay_);
    pendingReplay_ = nullptr;
    if (data) replay(data);
}

void OstrelView::replay(const HostByteArray& data) {
    if (!data) return;
    // While the application is inactive no record is played; the same array is tried again every
    // 1/30 s.
    if (ui::Application::sharedApplication().applicationState() != ui::ApplicationState::Active) {
        scheduleReplay(data);
        return;
    }
    replayData_ = data;
    // At most four records a pass, so the run loop gets a turn between passes.
    for (int played = 0; played < 4 && !data->empty(); ++played) {
        const int n = engine_->replayRecord(data, self());
        // A record shorter than its header or longer than what is left cannot be trusted:
        // the rest of the recording is dropped.
        if (n < int(kRecordHeaderSize) || size_t(n) > data->size()) {
            core::logTagged("CANVAS", "replay: record length %d with %zu bytes left: replay ended", n, data->size());
            data->clear();
            break;
        }
        // Erases from the caller's own array: 100 bytes less a 40-byte record leaves 60. This
        // precedes the yield check, or the next pass would play the record twice.
        data->erase(data->begin(), data->begin() + n);
        if (engine_->replayShouldYield()) break;
    }
    setNeedsDisplay();
    display();
    if (data->empty()) {
        // Cleared before the callback, so isReplaying() is already false inside it.
        replayData_ = nullptr;
        if (auto d = delegate()) d->viewDidFinishReplay(*this);
    } else {
        scheduleReplay(data);
    }
}

void OstrelView::stopReplay() {
    // A replay still waiting for the application to become active is dropped quietly.
    core::RunLoop::main().cancelPerforms(this, Selectors::replayPass);
    pendingReplay_ = nullptr;
    // Nothing has been played yet, so no finish is reported.
    if (!replayData_) return;
    engine_->flush();
    setNeedsDisplay();
    replayData_ = nullptr;
    if (auto d = delegate()) d->viewDidFinishReplay(*this);
}
