// The editor as the canvas's delegate, the tools' editing hooks and updateColor.
#include "editor/OstrelViewController.h"

#include "canvas/OstrelTool.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/tools/OstrelBucketTool.h"
#include "canvas/tools/OstrelCutterTool.h"
#include "canvas/tools/OstrelFillTool.h"
#include "canvas/tools/OstrelResizeTool.h"
#include "documents/BriskoDocument.h"
#include "documents/OstrelFileManager.h"
#include "editor/CanvasChildPresenter.h"
#include "editor/model/OstrelTutorialHost.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/services/Haptics.h"
#include "uikit/ColorUtilities.h"
#include "uikit/DecorationViews.h"
#include "uikit/OstrelButton.h"

namespace {
// Shared by the code that schedules the delayed hide and the code that cancels it; with two
// different keys a pending hide would not be found.
constexpr const char* kHideStylusButton = "hideStylusButton";

// The canvas scale s: drawable pixels per point of the canvas's bounds.
double canvasScale(const OstrelView& v) {
    // A canvas 400 points wide with an 800-pixel drawable gives 2. A width of zero gives 1 instead
    // of a division by zero.
    double w = v.bounds().size.width;
    return w > 0 ? v.drawableWidth() / w : 1;
}
}  // namespace

// The point in drawable pixels, in the editor's root view's points.
static gfx::Point rootPoint(OstrelView& v, gfx::Point p, const ui::View* root) {
    // The width alone sets the scale, so both axes are divided by the same factor: at scale 2,
    // pixel (200, 100) becomes point (100, 50) before the conversion to root.
    double s = canvasScale(v);
    return v.convertPoint_toView(gfx::Point(p.x / s, p.y / s), root);
}

// Looked up afresh on each call from the store's currentTool and tool0, so nothing has to be
// refreshed when the tool changes. Without a store the route is the one for tool 1, the number
// updateColor also falls back to.
const OstrelToolRoute& OstrelViewController::currentRoute() const {
    auto& store = services_.store;
    if (!store) return OstrelToolRouter::route(false, 1);
    return OstrelToolRouter::route(store->currentTool(), int64_t(store->tool0()));
}

void OstrelViewController::redrawCanvas() {
    if (auto c = canvas()) c->setNeedsDisplay();
}

// ---- Admission -------------------------------------------------------------------------------

bool OstrelViewController::view_shouldBeginStrokeAtPoint_tap(OstrelView& v, gfx::Point p, bool tap) {
    auto root = view();
    // The router gets the touch in both coordinate systems: in drawable pixels as the canvas
    // reports it, and in the root view's points.
    return OstrelToolRouter::shouldBegin(currentRoute(), *this, p, rootPoint(v, p, root.get()), tap);
}

// Plays the sound and a circle animation round the tap, and fills only when that animation
// completes. The fill takes the drawable point, the circle the root point converted to the
// container's coordinates.
void OstrelViewController::routeBucketTap(gfx::Point drawable, gfx::Point rootPt) {
    OstrelButton::playSound();
    auto container = containerView();
    auto root = view();
    gfx::Point q = container ? container->convertPoint_fromView(rootPt, root.get()) : rootPt;
    std::weak_ptr<OstrelViewController> weak = std::static_pointer_cast<OstrelViewController>(shared_from_this());
    // The animation can outlast the editor, so it is held weakly; if it has gone, the fill is
    // skipped.
    auto fill = [weak, drawable] {
        auto self = weak.lock();
        if (!self) return;
        self->bucketTool_->fillAtPoint(drawable);
        self->redrawCanvas();
    };
    // With no container there is nothing to animate on, so the fill runs at once instead of being
    // lost.
    if (!container) {
        fill();
        return;
    }
    // A 50-point square centred on the tap: q = (100, 80) gives the frame (75, 55, 50, 50).
    OstrelCircleView::animateOnView_frame_duration_scale_allowUserInteractions_completion(
        container, gfx::Rect(q.x - 25, q.y - 25, 50, 50), 0.5, 1.5, false, fill);
}

// Gives the engine a complete stroke that begins and ends at the same point, with no move in
// between.
void OstrelViewController::routeOnePointStroke(gfx::Point p) {
    engine().onTouchBegan(0, float(p.x), float(p.y));
    engine().onTouchEnded(1, float(p.x), float(p.y));
}

// The number tells the route the phase: 0 began, 1 updated, 2 ended, as routeShapeStroke reads it.
// The route is looked up again for each phase, so a tool change in mid-stroke sends the remaining
// phases to the new route.
void OstrelViewController::view_didBeganStrokeAtPoint(OstrelView& v, gfx::Point p) { currentRoute().stroke(*this, 0, v, p); }
void OstrelViewController::view_didUpdateStrokeAtPoint(OstrelView& v, gfx::Point p) { currentRoute().stroke(*this, 1, v, p); }
void OstrelViewController::view_didEndStrokeAtPoint(OstrelView& v, gfx::Point p) { currentRoute().stroke(*this, 2, v, p); }

// Any phase other than 0 and 1 is taken as the end of the stroke.
void OstrelViewController::routeShapeStroke(int phase, OstrelView& v, gfx::Point p) {
    if (phase == 0) shapeTool_->strokeBegan(v, p);
    else if (phase == 1) shapeTool_->strokeUpdated(v, p);
    else shapeTool_->strokeEnded(v, p);
}

// ---- Zoom and move ---------------------------------------------------------------------------

bool OstrelViewController::viewShouldBeginToZoom(OstrelView&) { return currentRoute().shouldZoom(*this); }

bool OstrelViewController::viewShouldBeginToMove(OstrelView&) { return currentRoute().shouldMove(*this); }

// A commit that changed the layer shows only once the canvas draws again.
void OstrelViewController::routeEndTextEditing() {
    if (textTool_->endEditing()) redrawCanvas();
}

void OstrelViewController::routeEndShapeEditing() {
    if (shapeTool_->endEditing()) redrawCanvas();
}

void OstrelViewController::routeEndCutterOrResizeEditing() {
    // The resize flag is tested first, but resizeToolDeselected itself passes the call on to the
    // cutter when that is selected too.
    if (resizeSelected_) resizeToolDeselected();
    else if (cutterSelected_) cutterToolDeselected();
}

void OstrelViewController::routeBackToPreviousTool() {
    auto previous = toolBar().previousTool0();
    if (!services_.store) return;
    // The tool bar's remembered tool wins; the store's previousTool0 counts only when the bar has
    // none.
    services_.store->setTool0(uint64_t(previous.value_or(int64_t(services_.store->previousTool0()))));
}

// ---- Long press: the eyedropper --------------------------------------------------------------

bool OstrelViewController::viewShouldBeginLongPress(OstrelView&) {
    return services_.store && services_.store->longPressEnabled();
}

void OstrelViewController::view_didRecognizeLongPressGestureAtPoint(OstrelView& v, gfx::Point p) {
    // A pick already running is left alone, and since this comes before the feedback, only a press
    // that starts a pick is felt.
    if (colorPickerTool_->isPicking()) return;
    services::ImpactFeedbackGenerator feedback(services::ImpactFeedbackStyle::Light);
    feedback.impactOccurred();
    auto root = view();
    auto c = canvas();
    // The eyedropper gets its position in root-view points, here and in each later update, so both
    // must go through rootPoint.
    colorPickerTool_->beginOnView_withOstrelView_atPoint(root, c, toolCanvas(), rootPoint(v, p, root.get()));
}

void OstrelViewController::view_didUpdateLongPressGestureAtPoint(OstrelView& v, gfx::Point p) {
    auto root = view();
    colorPickerTool_->updateWithPoint(rootPoint(v, p, root.get()));
}

void OstrelViewController::viewDidFinishLongPressGesture(OstrelView&) { colorPickerTool_->dismiss(); }

// ---- The stylus hint -------------------------------------------------------------------------

void OstrelViewController::viewWillPreventFingerDrawing(OstrelView&) {
    // A hide still pending from an earlier prevented touch would otherwise take away the button
    // now being shown.
    core::RunLoop::main().cancelPerforms(this, kHideStylusButton);
    auto button = optionBar().stylusButton();
    if (!button) return;
    button->setHidden(false);
    // Unhidden at zero alpha, so the button fades in rather than appearing at once.
    button->setAlpha(0);
    ui::View::animateWithDuration_animations(0.25, [button] { button->setAlpha(1); });
}

void OstrelViewController::viewDidPreventFingerDrawing(OstrelView&) {
    // Cancelling first leaves a single pending hide however many touches are prevented in a row,
    // and the three seconds count from the last one.
    core::RunLoop::main().cancelPerforms(this, kHideStylusButton);
    core::RunLoop::main().performAfter(self(), kHideStylusButton, core::Value(), 3.0);
}

void OstrelViewController::hideStylusButton() {
    auto button = optionBar().stylusButton();
    if (!button) return;
    ui::View::animateWithDuration_animations_completion(
        0.25, [button] { button->setAlpha(0); },
        [button](bool) {
            // Hidden before the alpha goes back to 1, so the button does not flash up, and code
            // that later only unhides it finds it opaque.
            button->setHidden(true);
            button->setAlpha(1);
        });
}

// ---- Undo gestures, frames, interaction -------------------------------------------------------

void OstrelViewController::viewDidEnableUndoRedoGestures(OstrelView&) {
    // The info button and the zoom icon trade places through alpha alone;
    // viewDidDisableUndoRedoGestures sets the reverse. Each is checked separately, since either
    // may be missing.
    if (auto info = optionBar().infoButton()) info->setAlpha(1);
    if (auto zoom = optionBar().ZoomIcon()) zoom->setAlpha(0);
}

void OstrelViewController::viewDidDisableUndoRedoGestures(OstrelView&) {
    if (auto info = optionBar().infoButton()) info->setAlpha(0);
    if (auto zoom = optionBar().ZoomIcon()) zoom->setAlpha(1);
}

// The redo button is refreshed on draws, so an edit that asks for a redraw needs no separate call
// for it.
void OstrelViewController::viewDidDraw(OstrelView&) { optionBar().updateRedoButton(); }

void OstrelViewController::userDidInteractWithSurface() { show_colorSelectorAnimated(false, true); }

// Both the current document and the file manager must exist and be ready; a missing one counts as
// not ready. The store in the name is the file manager, not services_.store.
static bool documentAndStoreReady(const std::shared_ptr<OstrelFileManager>& files) {
    auto document = BriskoDocument::currentBriskoDocument();
    return document && document->isReady() && files && files->isReady();
}

bool OstrelViewController::view_shouldReceiveTouch_event(OstrelView&, ui::Touch& touch, ui::Event*) {
    // Nothing reaches the engine while a drawing is being opened or saved.
    if (!documentAndStoreReady(services_.fileManager)) return false;
    // While the tutorial runs it decides (it also hears every touch).
    if (auto t = tutorialHooks()) return t->shouldReceiveTouch(touch);
    // Reached only when no tutorial hooks exist: a touch the tutorial decides on leaves the colour
    // panel as it is.
    dismissVuvColorAnimated(true);
    return true;
}

bool OstrelViewController::gestureRecognizer_shouldReceiveTouch() {
    if (!documentAndStoreReady(services_.fileManager)) return false;
    // Comes before the frame check, so a running fill animation is ended even when the gesture is
    // then refused.
    if (engine().isFillAnimationRunning()) engine().endFillAnimation();
    auto c = canvas();
    if (!c) return false;
    // The gesture is accepted only while the canvas fills its drawable exactly: for 800 by 600
    // pixels the frame must be (0, 0, 800, 600), so a zoomed or moved canvas refuses it.
    return c->briskoFrame() == gfx::Rect(0, 0, c->drawableWidth(), c->drawableHeight());
}

// ---- Tool editing hooks ------------------------------------------------------------------------

void OstrelViewController::bringColorBarBack() {
    // The force flag is needed: without it show_colorSelectorAnimated_force returns early whenever
    // displayColors is on, which is exactly the case here.
    if (services_.store && services_.store->displayColors()) show_colorSelectorAnimated_force(true, true, true);
}

void OstrelViewController::reapplyColor() {
    // The index keeps its value; the assignment is made for what setting it triggers.
    if (services_.store) services_.store->setColorIndex(services_.store->colorIndex());
}

// Gives the tool a first shape by feeding it a made-up diagonal stroke round the centre of the
// canvas. Strokes are in drawable pixels, so the 100-point offsets are multiplied by k: with an
// 800 by 600 drawable and k = 2 it runs from (200, 500) to (600, 100).
void OstrelViewController::shapeToolSelected() {
    auto c = canvas();
    if (!c) return;
    c->setBriskoFrame_animated(c->defaultFrame(), true);
    double w = c->drawableWidth(), h = c->drawableHeight(), k = c->contentScaleFactor();
    shapeTool_->strokeBegan(*c, gfx::Point(w / 2 - 100 * k, h / 2 + 100 * k));
    shapeTool_->strokeEnded(*c, gfx::Point(w / 2 + 100 * k, h / 2 - 100 * k));
}

// Cancelling asks for no redraw here, while deselecting commits through routeEndShapeEditing and
// redraws if the layer changed.
void OstrelViewController::shapeToolCancelled() { shapeTool_->cancelEditing(); }
void OstrelViewController::shapeToolDeselected() { routeEndShapeEditing(); }
void OstrelViewController::shapeToolUpdated() { shapeTool_->setNeedsDisplay(); }
bool OstrelViewController::shapeIsEditing() const { return shapeTool_->isEditing(); }

void OstrelViewController::textToolSelected() {
    auto c = canvas();
    if (!c) return;
    c->setBriskoFrame_animated(c->defaultFrame(), true);
    // The font is chosen first; editing starts once the picker has closed.
    std::weak_ptr<OstrelViewController> weak = std::static_pointer_cast<OstrelViewController>(shared_from_this());
    // The handler holds the editor weakly and asks for the canvas again, because either may have
    // gone while the picker was open. If the view is not loaded the picker never opens and editing
    // does not start.
    showFontSelectorWithCloseHandler([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto canvas = self->canvas()) self->textTool_->beginEditingOnView(canvas);
    });
}

void OstrelViewController::textToolCancelled() { textTool_->cancelEditing(); }
void OstrelViewController::textToolDeselected() { routeEndTextEditing(); }
void OstrelViewController::textToolUpdated() { textTool_->update(); }
void OstrelViewController::textToolSetDefaultText(const std::string& text) { textTool_->setDefaultText(text); }

void OstrelViewController::cutterToolSelected() {
    // Set even when there is no canvas, so a later cancel or deselect still restores the colour
    // bar and the colour.
    cutterSelected_ = true;
    if (auto c = canvas()) cutterTool_->beginEditingOnView(c, toolCanvas());
}

void OstrelViewController::cutterToolCancelled() {
    if (!cutterSelected_) return;
    // Cleared before the rest, so a repeated cancel or deselect, or one that arrives during these
    // calls, returns at the check above.
    cutterSelected_ = false;
    bringColorBarBack();
    reapplyColor();
    if (cutterTool_->cancelEditing()) redrawCanvas();
}

// Differs from cutterToolCancelled only in the last step, which ends the edit instead of
// cancelling it.
void OstrelViewController::cutterToolDeselected() {
    if (!cutterSelected_) return;
    cutterSelected_ = false;
    bringColorBarBack();
    reapplyColor();
    if (cutterTool_->endEditing()) redrawCanvas();
}

gfx::ImageRef OstrelViewController::getCurrentCutterToolSelection() const { return cutterTool_->getCurrentLayerImage(); }

// Editing starts at once if the tool is set up, the option bar is in layer transform mode, or an
// earlier call raised delayResizeSelection_. Otherwise the first call only raises that flag and
// hides the colour bar if the bar is in edition mode; a second call then starts the edit.
void OstrelViewController::resizeToolSelected() {
    auto& bar = optionBar();
    if (resizeTool_->isSetup() || bar.isInLayerTransformMode() || delayResizeSelection_) {
        if (bar.isInLayerTransformMode()) show_colorSelectorAnimated_force(false, true, true);
        // Raised before the canvas check, so cancel and deselect have something to undo even if no
        // canvas was there.
        resizeSelected_ = true;
        auto c = canvas();
        if (!c) return;
        c->setBriskoFrame_animated(c->defaultFrame(), true);
        resizeTool_->beginEditingOnView(c, toolCanvas());
        return;
    }
    delayResizeSelection_ = true;
    if (bar.isInEditionMode()) show_colorSelectorAnimated_force(false, true, true);
}

void OstrelViewController::resizeToolCancelled() {
    // Dropped before any return, so a selection still waiting for its second call is forgotten
    // too.
    delayResizeSelection_ = false;
    // The cutter takes precedence: while it is selected the call goes to it, and the resize state
    // below is not touched.
    if (cutterSelected_) {
        cutterToolCancelled();
        return;
    }
    if (!resizeSelected_) return;
    resizeSelected_ = false;
    bringColorBarBack();
    reapplyColor();
    if (resizeTool_->cancelEditing()) redrawCanvas();
}

// Keeps the order of resizeToolCancelled. If only the delay flag was raised, clearing it is all
// that happens: no colour bar, no redraw.
void OstrelViewController::resizeToolDeselected() {
    delayResizeSelection_ = false;
    if (cutterSelected_) {
        cutterToolDeselected();
        return;
    }
    if (!resizeSelected_) return;
    resizeSelected_ = false;
    bringColorBarBack();
    reapplyColor();
    if (resizeTool_->endEditing()) redrawCanvas();
}

void OstrelViewController::resizeToolSetIndex(int64_t i) { resizeTool_->setIndex(i); }
void OstrelViewController::resizeToolSetScaleToFit(bool fit) { resizeTool_->setScaleToFit(fit); }
void OstrelViewController::resizeToolSetDefaultImage(const gfx::ImageRef& image) { resizeTool_->setDefaultImage(image); }

// The fill tool listens to the engine only between selection and deselection, which sets the
// listener back to null.
void OstrelViewController::fillToolSelected() { engine().setFillingListener(fillTool_); }
void OstrelViewController::fillToolDeselected() { engine().setFillingListener(nullptr); }

void OstrelViewController::textToolDidBecomeFirstResponder(OstrelTextTool& t) {
    // Forced, because the bar must give way to text entry even when displayColors is on; resigning
    // brings it back only if that setting asks for it.
    show_colorSelectorAnimated_force(false, true, true);
    optionBar().textToolDidBecomeFirstResponder(t);
    toolBar().textToolDidBecomeFirstResponder(t);
}

void OstrelViewController::textToolDidResignFirstResponder(OstrelTextTool& t) {
    bringColorBarBack();
    optionBar().textToolDidResignFirstResponder(t);
    toolBar().textToolDidResignFirstResponder(t);
}

void OstrelViewController::shapeToolDidBeginEditing(OstrelShapeTool& t) { optionBar().shapeToolDidBeginEditing(t); }
void OstrelViewController::shapeToolDidEndEditing(OstrelShapeTool& t) { optionBar().shapeToolDidEndEditing(t); }

// saveStartingNew_withCompletion calls this first, so an open edit is committed before the drawing
// is saved. The choice goes by the stored tool0 alone, and tools without an edit of their own fall
// through to the default.
void OstrelViewController::endEditingInProgress() {
    if (!services_.store) return;
    switch (int64_t(services_.store->tool0())) {
        case OstrelToolIndexText: routeEndTextEditing(); break;
        case OstrelToolIndexShape: routeEndShapeEditing(); break;
        // A resize edit is ended under the cutter's index as well; the two selected flags decide
        // which one it is.
        case OstrelToolIndexCutter: routeEndCutterOrResizeEditing(); break;
        default: break;
    }
}

// ---- The brush colour ---------------------------------------------------------------------------

void OstrelViewController::updateColor() {
    auto& store = services_.store;
    int64_t tool = store ? int64_t(store->tool0()) : 1;
    if (store && store->currentTool()) {
        engine().setColor(0, 0, 0);
        return;
    }
    switch (tool) {
        case OstrelToolIndexFill:
        case OstrelToolIndexCutter: engine().setColor(0, 0, 0); return;
        case OstrelToolIndexText:
            // Text and shape get no colour through the engine, so the tools themselves are told to
            // refresh.
            if (textTool_) textTool_->update();
            engine().setColor(0, 0, 0);
            return;
        case OstrelToolIndexShape:
            if (shapeTool_) shapeTool_->setNeedsDisplay();
            engine().setColor(0, 0, 0);
            return;
        default: break;
    }
    gfx::Color c = colors_ ? colors_->activeColor() : gfx::Color::black();
    // A colour without RGBA components of its own is replaced by its average colour, and if that
    // has none either, by a default RGBA. Alpha is not passed on.
    gfx::RGBA rgba = c.rgbaComponents().value_or(uikit::averageColor(c).rgbaComponents().value_or(gfx::RGBA{}));
    engine().setColor(float(rgba.r), float(rgba.g), float(rgba.b));
}
