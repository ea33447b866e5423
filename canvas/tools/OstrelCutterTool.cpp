/*
 * Cuts a lassoed or tapped region out of the current layer and floats it over the canvas until it
 * is painted back or undone. beginEditingOnView fetches the layer's pixels and opens the overlay;
 * the stroke then reaches onFillingNeeded, which erases the region, shows the cut and starts the
 * session's record of it. The gesture handlers change the image view's centre and transform_,
 * while session_ tracks whether the selection was moved, changed or pasted. endEditing and
 * cancelEditing act on that record and finish through close. A set container_ marks an open edit,
 * which most entry points check first.
 */
#include "canvas/tools/OstrelCutterTool.h"

#include <cmath>
#include <cstring>

#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/tools/OstrelToolCommit.h"
#include "canvas/tools/OstrelToolGestures.h"
#include "platform/core/Dispatch.h"
#include "platform/services/Pasteboard.h"
#include "uikit/OstrelOrientationManager.h"
#include "services/OstrelServices.h"

OstrelCutterSources OstrelCutterSources::standard() {
    OstrelCutterSources s;
    s.discardNextUndoStep = [] { OstrelUserDefaults::sharedUserDefaults()->setUndoStackDiscardNext(true); };
    s.orientation = [] { return OstrelOrientationManager::sharedManager()->currentOrientation(); };
    s.selectionMade = [] {
        if (auto editor = OstrelEditorServices::currentViewController()) editor->resizeToolhasSelected();
    };
    s.selectionLeft = [] {
        if (auto editor = OstrelEditorServices::currentViewController()) {
            editor->resizeToolDeselected();
            editor->resizeToolSelected();
        }
    };
    return s;
}

// The last three names are the ones beginEditingOnView gives to addTarget_action, so both places
// must change together.
void OstrelCutterTool::registerMethods(core::Methods<OstrelCutterTool>& m) {
    m.add("onLayerRawDataReady:", &OstrelCutterTool::onLayerRawDataReady);
    m.add("onFillingNeeded:", &OstrelCutterTool::onFillingNeeded);
    m.add("pan:", &OstrelCutterTool::panAction);
    m.add("rotate:", &OstrelCutterTool::rotateAction);
    m.add("pinch:", &OstrelCutterTool::pinchAction);
}

OstrelCutterTool::OstrelCutterTool(std::shared_ptr<OstrelEngine> engine, OstrelCutterSources sources)
    : engine_(engineOrServices(std::move(engine))), sources_(std::move(sources)) {}

OstrelCutterTool::~OstrelCutterTool() {
    if (ants_) ants_->stop();
    if (container_) container_->removeFromSuperview();
}

// The returned pointer shares ownership with self() but points at the delegate part of this
// object. The simultaneous-recognition check below compares against that same address.
std::shared_ptr<ui::GestureRecognizerDelegate> OstrelCutterTool::delegateRef() {
    return std::shared_ptr<ui::GestureRecognizerDelegate>(self(), static_cast<ui::GestureRecognizerDelegate*>(this));
}

// Drawable pixels per view point, for example 2048 / 1024 = 2. Before the canvas has a width its
// content scale is used, and 1 as a last resort, so the result is positive and callers can divide
// by it.
double OstrelCutterTool::pixelRatio() const {
    if (!canvas_) return 1;
    const double w = canvas_->boundsSize().width;
    const double l = w > 0 ? canvas_->drawableWidth() / w : canvas_->contentScaleFactor();
    return l > 0 ? l : 1;
}

void OstrelCutterTool::beginEditingOnView(const ui::ViewRef& canvasView, std::shared_ptr<OstrelToolCanvas> canvas) {
    // A second start during an open edit is ignored, which keeps the current selection and its
    // session.
    if (!canvasView || !canvas || container_) return;
    canvas_ = std::move(canvas);
    canvasView_ = canvasView;
    session_.begin();
    transform_ = gfx::AffineTransform::identity();
    const gfx::Size doc = canvas_->documentSize();
    // The size is set before the pixels are requested, because onLayerRawDataReady checks the data
    // against it. A size that is not positive becomes 0, which makes that check fail.
    width_ = doc.width > 0 ? uint64_t(doc.width) : 0;
    height_ = doc.height > 0 ? uint64_t(doc.height) : 0;
    hasLayer_ = false;
    layer_ = {};
    cut_ = {};
    outline_ = {};

    engine_->getLayerCurrentRawData(engine_->getCurrentLayerIndex(), self(), int(width_), int(height_), 0);
    // With selectAll_ set the listener is not installed here. onLayerRawDataReady clears the flag,
    // so it covers one start.
    if (!selectAll_) engine_->setFillingListener(self());
    // The engine runs the pixel request in this frame, so the pixels are here before any cut.
    canvas_->setNeedsDisplay();
    canvas_->display();

    const double l = pixelRatio();
    container_ = core::make<OstrelToolContainerView>();
    container_->setFrame(canvasView->bounds());
    container_->setBackgroundColor(std::nullopt);
    container_->setMultipleTouchEnabled(true);
    imageView_ = core::make<ui::ImageView>();
    imageView_->setContentMode(ui::ViewContentMode::ScaleToFill);
    // The view is one document point per l pixels, so the image and the outline drawn over it
    // share document points. The scale on screen comes later, through transform_.
    imageView_->setFrame({0, 0, double(width_) / l, double(height_) / l});
    container_->addSubview(imageView_);
    canvasView->addSubview(container_);

    pan_ = core::make<ui::PanGestureRecognizer>();
    rotation_ = core::make<ui::RotationGestureRecognizer>();
    pinch_ = core::make<ui::PinchGestureRecognizer>();
    pan_->addTarget_action(self(), "pan:");
    rotation_->addTarget_action(self(), "rotate:");
    pinch_->addTarget_action(self(), "pinch:");
    for (const ui::GestureRecognizerRef& r : std::initializer_list<ui::GestureRecognizerRef>{pan_, rotation_, pinch_}) {
        r->setDelegate(delegateRef());
        container_->addGestureRecognizer(r);
    }
}

void OstrelCutterTool::onLayerRawDataReady(const core::Value& args) {
    // Old pixels are dropped first, so a refused answer leaves hasLayer_ false instead of a stale
    // layer. The data must hold exactly w * h * 4 bytes; a different length would shift or overrun
    // the rows.
    hasLayer_ = false;
    layer_ = {};
    const int w = int(width_), h = int(height_);
    if (w > 0 && h > 0 && args.isArray() && args.arrayValue().size() > 1 && args[1].isData() &&
        args[1].dataValue().size() == size_t(w) * size_t(h) * 4) {
        layer_ = gfx::PixelBuffer::make(w, h);
        for (int y = 0; y < h; ++y)
            std::memcpy(layer_.row(y), args[1].dataValue().data() + size_t(y) * size_t(w) * 4, size_t(w) * 4);
        hasLayer_ = true;
    }
    selectAll_ = false;
}

OstrelAutocroppedImage OstrelCutterTool::autocroppedImage() const {
    // Both branches of the conditional below are const objects that outlive the call, so picking
    // one does not copy the whole layer. Without pixels the empty buffer is passed.
    static const gfx::PixelBuffer none;
    return autocroppedImageFromPixels(hasLayer_ ? layer_ : none);
}

// Reads the pasteboard, not layer_: after a cut that is where onFillingNeeded puts the cropped
// selection, and before one it is whatever the pasteboard held. With no edit open the answer is
// null.
gfx::ImageRef OstrelCutterTool::getCurrentLayerImage() const {
    return container_ ? OstrelServices::current()->pasteboard().image() : nullptr;
}

void OstrelCutterTool::onFillingNeeded(const core::Value& args) {
    // The engine gets an answer even when there is nothing to cut. A second stroke after the cut
    // is refused here, so one edit holds one selection.
    if (!container_ || session_.hasCut()) {
        answerFillingWithNothing(*engine_);
        return;
    }
    const double l = pixelRatio();
    const gfx::Size doc{double(width_), double(height_)};
    // Too few floats for a lasso count as a tap, which selects everything drawn on the layer
    // through its crop frame.
    if (strokeFloatCount(args) < 5) {
        outline_ = cutter::tapOutline(autocroppedImage().frame, l);
    } else {
        const std::vector<gfx::Point> points = strokePointsFromHandshake(args, 1);  // document points
        std::optional<gfx::Point> corner;
        if (points.size() >= 4 && canvas_->isDirectionLocked())
            corner = closingCorner(points.front(), points.back(), canvas_->direction());
        outline_ = cutter::lassoOutline(points, corner);
    }
    // Both masks come from the same outline, so the pixels erased from the layer and those kept in
    // the cut describe the same region.
    const gfx::PixelBuffer erase = cutter::eraseMask(outline_, doc, l);
    const gfx::PixelBuffer grey = cutter::cutMask(outline_, doc, l);

    // The order matters: the request is answered, the stroke is undone, and the erase comes last.
    // That leaves the erase as the step a later undo in paste or cancelEditing takes back.
    answerFillingWithNothing(*engine_);
    engine_->undo();  // the lasso stroke
    if (sources_.discardNextUndoStep) sources_.discardNextUndoStep();
    if (!erase.empty()) {
        // The engine receives tightly packed rows, so each one is copied to its own offset: with a
        // width of 100, row 3 starts at byte 1200.
        auto mask = std::make_shared<core::Data>(size_t(erase.width) * size_t(erase.height) * 4);
        for (int y = 0; y < erase.height; ++y)
            std::memcpy(mask->data() + size_t(y) * size_t(erase.width) * 4, erase.row(y), size_t(erase.width) * 4);
        engine_->eraseLayerWithMask(unsigned(engine_->getCurrentLayerIndex()), mask);
    }
    canvas_->setNeedsDisplay();
    if (hasLayer_) {
        // Uses the copy fetched at the start, since the layer itself is being erased.
        cut_ = cutter::maskedPixels(layer_, grey);
        imageView_->setImage(gfx::Image::make(cut_));
        cutter::putOnPasteboard(cut_, int(sources_.orientation ? sources_.orientation() : 1));
    } else {
        imageView_->setImage(nullptr);
    }

    ants_ = core::make<OstrelMarchingAnts>(outline_);
    // The ants take the image view's bounds and become its subview, so they follow its centre and
    // transform without separate placement.
    ants_->setFrame(imageView_->bounds());
    imageView_->addSubview(ants_);

    const gfx::Rect F = canvas_->briskoFrame();
    const gfx::Point center = cutter::cutCenter(F, l);
    session_.cut(center);
    imageView_->setCenter(center);
    // Document pixels to drawable pixels as shown: a document 2048 wide in a frame 1024 wide gives
    // 0.5. The ants get the same factor as transform_, as they do in scaleBy.
    const double z = width_ > 0 ? F.size.width / double(width_) : 1;
    ants_->scale(z);
    transform_ = transform_.scaled(z, z);
    applyTransform();

    if (sources_.selectionMade) {
        // The notice runs after this handler has returned. The weak reference and the container_
        // check drop it if the tool is gone or the edit was closed in between.
        std::weak_ptr<OstrelCutterTool> weak = std::static_pointer_cast<OstrelCutterTool>(self());
        core::mainQueue()->async([weak] {
            auto me = weak.lock();
            if (me && me->container_ && me->sources_.selectionMade) me->sources_.selectionMade();
        });
    }
}

void OstrelCutterTool::applyTransform() {
    if (imageView_) imageView_->setTransform(transform_);
}

// Draws the image alone, so the ants, which are a subview, do not end up in the painted pixels.
void OstrelCutterTool::drawSelection(gfx::Context& ctx) const {
    if (!imageView_ || !imageView_->image()) return;
    const gfx::ImageRef image = imageView_->image();
    const gfx::Rect bounds = imageView_->bounds();
    toolgestures::drawAsPlaced(ctx, *imageView_, [&](gfx::Context& c) { image->drawInRect(c, bounds); });
}

// Shared by endEditing and stamp. session_.paste also marks the selection as pasted, after which
// cancelEditing no longer undoes.
void OstrelCutterTool::paste() {
    switch (session_.paste()) {
        case cutter::Session::Paste::Nothing: return;
        case cutter::Session::Paste::UndoErase:
            engine_->undo();  // the layer is as it was before the cut
            canvas_->setNeedsDisplay();
            return;
        case cutter::Session::Paste::Paint: break;
    }
    // Container points to document pixels through the frame the document is shown in.
    const gfx::Rect F = canvas_->briskoFrame();
    const double l = pixelRatio();
    const gfx::Size doc{double(width_), double(height_)};
    // With l = 2, F at (100, 0) sized 1024 by 1024 and a document of 2048 by 2048, view point
    // (300, 200) becomes (600, 400), then (500, 400), then (1000, 800). Without a shown frame the
    // scale by l is all that applies.
    gfx::AffineTransform toDocument = gfx::AffineTransform::scale(l, l);
    if (F.size.width > 0 && F.size.height > 0) {
        toDocument = gfx::concat(toDocument, gfx::AffineTransform::translation(-F.origin.x, -F.origin.y));
        toDocument = gfx::concat(toDocument, gfx::AffineTransform::scale(doc.width / F.size.width, doc.height / F.size.height));
    }
    HostByteArray buffer = makeCommitBuffer(doc, [this](gfx::Context& ctx) { drawSelection(ctx); }, toDocument);
    engine_->setFillingListener(nullptr);
    if (buffer) handOverCommitBuffer(*engine_, buffer, 0);
    canvas_->setNeedsDisplay();
}

void OstrelCutterTool::removeAnts() {
    // ants_ is cleared after stopping, so a repeated call does nothing and gesture code can test
    // the pointer.
    if (!ants_) return;
    ants_->stop();
    ants_->removeFromSuperview();
    ants_.reset();
}

bool OstrelCutterTool::endEditing() {
    if (!container_) return false;
    // Pasting must come before close, which releases the image view that drawSelection reads.
    removeAnts();
    paste();
    close();
    return true;
}

bool OstrelCutterTool::cancelEditing() {
    if (!container_) return false;
    removeAnts();
    engine_->setFillingListener(nullptr);
    // Only a cut that nothing was painted from is taken back: without one, an undo here would
    // take the user's previous step.
    if (session_.cancelNeedsUndo()) {
        engine_->undo();
        canvas_->setNeedsDisplay();
    }
    close();
    return true;
}

void OstrelCutterTool::close() {
    for (const ui::GestureRecognizerRef& r : std::initializer_list<ui::GestureRecognizerRef>{pan_, rotation_, pinch_})
        if (r) r->removeTarget_action(this, "");
    // Uses container_ unchecked: both callers have returned already if it is null. Resetting it
    // marks the edit as closed, so a new one can begin.
    container_->removeFromSuperview();
    container_.reset();
    imageView_.reset();
    pan_.reset();
    rotation_.reset();
    pinch_.reset();
    layer_ = {};
    cut_ = {};
    hasLayer_ = false;
}

// ---- Gestures --------------------------------------------------------------------------------

bool OstrelCutterTool::panBy(gfx::Point t) {
    // Answering true before a cut makes the caller reset the translation, so an early drag does
    // not add up and jump once a selection exists.
    if (!session_.hasCut() || !imageView_) return true;
    // While snapped the session owns the position. Once the selection has been turned, scaled or
    // stamped, its centre is moved directly and the session's imageCenter is no longer updated.
    if (session_.isSnapped()) {
        const bool reset = session_.pan(t);
        imageView_->setCenter(session_.imageCenter());
        return reset;
    }
    const gfx::Point c = imageView_->center();
    imageView_->setCenter({c.x + t.x, c.y + t.y});
    return true;
}

void OstrelCutterTool::rotateBy(double radians) {
    if (!session_.hasCut()) return;
    transform_ = transform_.rotated(radians);
    applyTransform();
    // Ends the snapped state, so a later paste paints the turned image instead of undoing the
    // erase.
    session_.transformed();
}

void OstrelCutterTool::scaleBy(double s) {
    if (!session_.hasCut()) return;
    transform_ = transform_.scaled(s, s);
    if (ants_) ants_->scale(s);
    applyTransform();
    session_.transformed();
}

// Leaves a copy in the layer while the selection keeps floating. For an unmoved selection the
// paste undoes the erase, which restores the original there; the transformed call at the end makes
// later pastes paint, so the undo cannot happen twice.
void OstrelCutterTool::stamp() {
    if (!session_.hasCut()) return;
    if (ants_) ants_->setHidden(true);
    paste();
    canvas_->setNeedsDisplay();
    if (ants_) ants_->setHidden(false);
    session_.transformed();
}

namespace {
using S = ui::GestureRecognizerState;
bool running(S s) { return s == S::Began || s == S::Changed; }
// Ended is also handled as movement by the gesture actions, so the last change before lifting is
// applied; Cancelled just restores the ants.
bool finished(S s) { return s == S::Ended || s == S::Cancelled; }
}  // namespace

void OstrelCutterTool::panAction(const core::Value& v) {
    auto r = v.objectAs<ui::PanGestureRecognizer>();
    // Ignores a recogniser left over from an earlier edit and a call that arrives after close.
    if (!r || r != pan_ || !container_) return;
    if (r->state() == S::Began && ants_) ants_->setHidden(true);
    if (running(r->state()) || r->state() == S::Ended) {
        // The translation is reset when panBy asks for it. While the snap holds it keeps growing,
        // so slow small moves can still add up to the 10 points that release it.
        if (panBy(r->translationInView(container_.get()))) r->setTranslation_inView({0, 0}, container_.get());
    }
    if (finished(r->state()) && ants_) ants_->setHidden(false);
}

void OstrelCutterTool::rotateAction(const core::Value& v) {
    auto r = v.objectAs<ui::RotationGestureRecognizer>();
    if (!r || r != rotation_ || !imageView_ || !session_.hasCut()) return;
    if (r->state() == S::Began) {
        if (ants_) ants_->setHidden(true);
        toolgestures::moveAnchorToTouch(*imageView_, *r);
    }
    if (running(r->state()) || r->state() == S::Ended) {
        rotateBy(r->rotation());
        // Resetting makes each event carry just the change: angles of 0.1 and then 0.25 in all are
        // applied as 0.1 and 0.15.
        r->setRotation(0);
    }
    if (finished(r->state())) {
        if (ants_) ants_->setHidden(false);
        // Pairs with moveAnchorToTouch at Began, and runs for a cancelled gesture as well as an
        // ended one.
        toolgestures::resetAnchor(*imageView_);
    }
}

void OstrelCutterTool::pinchAction(const core::Value& v) {
    auto r = v.objectAs<ui::PinchGestureRecognizer>();
    if (!r || r != pinch_ || !imageView_ || !session_.hasCut()) return;
    if (r->state() == S::Began) {
        if (ants_) ants_->setHidden(true);
        toolgestures::moveAnchorToTouch(*imageView_, *r);
    }
    if (running(r->state()) || r->state() == S::Ended) {
        scaleBy(r->scale());
        // Scales multiply, so the neutral value is 1: a pinch reaching 1.2 and then 1.5 in all is
        // applied as 1.2 and 1.25.
        r->setScale(1);
    }
    if (finished(r->state())) {
        if (ants_) ants_->setHidden(false);
        toolgestures::resetAnchor(*imageView_);
    }
}

std::optional<bool> OstrelCutterTool::gestureRecognizerShouldBegin(ui::GestureRecognizer& r) {
    if (&r != pan_.get()) return true;
    // A rotation or pinch that is under way means the two fingers belong to that gesture, so a pan
    // joining it must not stamp another copy.
    const bool othersRunning = (rotation_ && rotation_->state() != S::Possible && rotation_->state() != S::Failed) ||
                               (pinch_ && pinch_->state() != S::Possible && pinch_->state() != S::Failed);
    if (!othersRunning && r.numberOfTouches() >= 2) stamp();  // a two-finger drag stamps a copy, then moves on
    return true;
}

std::optional<bool> OstrelCutterTool::gestureRecognizer_shouldReceiveTouch(ui::GestureRecognizer& r, ui::Touch& t) {
    // Just the first touch of a pan can leave the selection. Further fingers, the other
    // recognisers and touches before a cut, when there are no ants, are accepted.
    if (&r != pan_.get() || r.numberOfTouches() > 0 || !ants_) return true;
    if (ants_->isPointInside(t.locationInView(ants_.get()))) return true;
    // A touch outside the selection ends it and goes on to the canvas: it is handed to the
    // canvas view now, and the selection is ended once this touch has been dispatched (ending
    // it here would take the overlay away while the window is still routing the touch).
    if (auto canvasView = canvasView_.lock()) {
        auto hit = t.view();
        if (hit && (hit == container_ || hit->isDescendantOfView(container_.get()))) t.setView(canvasView);
    }
    if (sources_.selectionLeft) {
        std::weak_ptr<OstrelCutterTool> weak = std::static_pointer_cast<OstrelCutterTool>(self());
        core::mainQueue()->async([weak] {
            auto me = weak.lock();
            if (me && me->container_ && me->sources_.selectionLeft) me->sources_.selectionLeft();
        });
    }
    return false;
}

std::optional<bool> OstrelCutterTool::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
    ui::GestureRecognizer& a, ui::GestureRecognizer& b) {
    // Pan, rotation and pinch all have this tool as delegate and may run together; a pairing with
    // a recogniser that has another delegate, or none, is refused.
    auto da = a.delegate(), db = b.delegate();
    return da && db && da.get() == static_cast<ui::GestureRecognizerDelegate*>(this) && db == da;
}
