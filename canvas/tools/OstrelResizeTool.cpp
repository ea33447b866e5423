/*
 * Lifts a layer or an imported picture into an overlay view, lets three gestures change it and
 * paints the result through the engine. The start builds the overlay and, with no picture set,
 * asks the engine for the layer's pixels; their arrival queues the hide on the main queue. An end
 * commits at once or leaves endPending_ for that queued block to act on. Commit and cancel both
 * finish in close(), which raises generation_ so that a block still queued does nothing.
 */
#include "canvas/tools/OstrelResizeTool.h"

#include <algorithm>

#include "canvas/tools/OstrelToolCommit.h"
#include "canvas/tools/OstrelToolGestures.h"
#include "platform/core/Dispatch.h"
#include "uikit/OstrelOrientationManager.h"
#include "services/OstrelServices.h"

OstrelResizeSources OstrelResizeSources::standard() {
    OstrelResizeSources s;
    s.orientation = [] { return OstrelOrientationManager::sharedManager()->currentOrientation(); };
    return s;
}

void OstrelResizeTool::registerMethods(core::Methods<OstrelResizeTool>& m) {
    m.add("onLayerRawDataReady:", &OstrelResizeTool::onLayerRawDataReady);
    m.add("pan:", &OstrelResizeTool::panAction);
    m.add("rotate:", &OstrelResizeTool::rotateAction);
    m.add("pinch:", &OstrelResizeTool::pinchAction);
}

OstrelResizeTool::OstrelResizeTool(std::shared_ptr<OstrelEngine> engine, OstrelResizeSources sources)
    : engine_(engineOrServices(std::move(engine))), sources_(std::move(sources)) {}

OstrelResizeTool::~OstrelResizeTool() {
    if (groupOpen_) {  // released while editing: the layer shown again, the step closed
        engine_->setLayerHidden(int(index_), 0);
        engine_->endUndoGroup();
    }
    if (container_) container_->removeFromSuperview();
}

std::shared_ptr<ui::GestureRecognizerDelegate> OstrelResizeTool::delegateRef() {
    // The aliasing constructor shares ownership with self() but points at the delegate base, whose
    // address can differ from that of the object.
    return std::shared_ptr<ui::GestureRecognizerDelegate>(self(), static_cast<ui::GestureRecognizerDelegate*>(this));
}

void OstrelResizeTool::beginEditingOnView(const ui::ViewRef& canvasView, std::shared_ptr<OstrelToolCanvas> canvas) {
    // A start while an overlay is up is ignored; the running edit must be ended or cancelled
    // first.
    if (!canvasView || !canvas || container_) return;
    canvas_ = std::move(canvas);
    transform_ = gfx::AffineTransform::identity();
    const gfx::Size doc = canvas_->documentSize();
    width_ = doc.width > 0 ? uint64_t(doc.width) : 0;
    height_ = doc.height > 0 ? uint64_t(doc.height) : 0;
    // The absence of a picture selects layer mode, so setDefaultImage has to be called before the
    // start.
    const bool layerMode = !defaultImage_;
    ++generation_;
    session_.begin(layerMode);
    endPending_ = false;

    if (layerMode) engine_->getLayerCurrentRawData(int(index_), self(), int(width_), int(height_), 0);
    canvas_->setNeedsDisplay();

    const gfx::Rect bounds = canvasView->bounds();
    container_ = core::make<OstrelToolContainerView>();
    container_->setFrame(bounds);
    // Layer 0 gets an opaque white ground, which drawContainer also fills at the commit; the other
    // layers stay clear around the picture.
    container_->setBackgroundColor(index_ == 0 ? std::optional(gfx::Color::white(1)) : std::nullopt);
    container_->setMultipleTouchEnabled(true);
    imageView_ = core::make<ui::ImageView>();
    imageView_->setFrame({{0, 0}, bounds.size});
    container_->addSubview(imageView_);
    canvasView->addSubview(container_);

    if (!layerMode) {
        imageView_->setContentMode(scaleToFit_ ? ui::ViewContentMode::ScaleAspectFit : ui::ViewContentMode::Center);
        imageView_->setImage(defaultImage_);
        // Without a source the orientation is 1, for which placement() makes no turn.
        const int orientation = int(sources_.orientation ? sources_.orientation() : 1);
        const resize::Placement p = resize::placement(bounds.size, double(width_), orientation, scaleToFit_);
        // The frame goes in while the image view is still unturned, because the placement's
        // transform acts about that frame's centre.
        imageView_->setFrame(p.frame);
        transform_ = p.transform;
        imageView_->setTransform(transform_);
    }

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
    // The flag holds for one start only: a caller that wants the unfitted placement sets it to
    // false before each one.
    scaleToFit_ = true;
}

void OstrelResizeTool::onLayerRawDataReady(const core::Value& args) {
    // Pixels that come after close(), or while a picture is being placed, are dropped here. A 100
    // x 50 document needs exactly 20000 bytes to pass the check below.
    if (!container_ || !session_.isLayerMode()) return;
    // The bytes are used only when they are exactly one document-size RGBA picture.
    if (args.isArray() && args.arrayValue().size() > 1 && args[1].isData() &&
        args[1].dataValue().size() == size_t(width_) * size_t(height_) * 4 && width_ > 0 && height_ > 0) {
        imageView_->setContentMode(ui::ViewContentMode::ScaleAspectFit);
        imageView_->setImage(gfx::Image::fromRGBA(args[1].dataValue().data(), int(width_), int(height_)));
    }
    session_.pixelsArrived();
    // The block compares this copy with generation_ when it runs, so it cannot hide a layer on
    // behalf of an edit that is already over. The captured pointer keeps the tool alive until
    // then.
    const uint64_t generation = generation_;
    auto me = std::static_pointer_cast<OstrelResizeTool>(self());
    core::mainQueue()->async([me, generation] {
        if (me->generation_ != generation) return;  // a cancel, an end or a later start came first
        // True once per edit, so a second delivery of pixels opens no second undo group.
        if (me->session_.hideArrived()) {
            // The hide opens the step that the show and the erase close, so that undoing the
            // transform leaves the layer shown as well as restored.
            me->engine_->beginUndoGroup();
            me->groupOpen_ = true;
            me->engine_->setLayerHidden(int(me->index_), 1);
        }
        // A waiting end commits after the hide, so that commitNow() finds the group open and
        // closes it. The canvas stays set through close(), which lets the redraw below follow a
        // commit too.
        if (me->endPending_) me->commitNow();
        if (me->canvas_) me->canvas_->setNeedsDisplay();
    });
}

bool OstrelResizeTool::endEditing() {
    if (!container_) return false;
    // Fails for a layer transform whose pixels have not come; the end is still accepted, hence the
    // true result, and the overlay stays up until the queued block commits.
    if (!session_.canCommit()) {
        endPending_ = true;  // painted once the layer's pixels are in the overlay
        return true;
    }
    commitNow();
    return true;
}

void OstrelResizeTool::commitNow() {
    if (!container_) return;
    if (session_.isLayerMode()) {
        // An end can fall between the pixels' arrival and the queued hide. No group is open then,
        // so one is opened here to keep the show and the erase in a single undo step.
        if (!groupOpen_) engine_->beginUndoGroup();
        engine_->setLayerHidden(int(index_), 0);
        engine_->eraseLayer(unsigned(index_), 1);
        engine_->endUndoGroup();
        groupOpen_ = false;
    }
    // The paint follows the erase, which would otherwise wipe it, and precedes close(), because
    // drawContainer reads the container and the image view that close() releases.
    commitOverlayDrawing(*engine_, {double(width_), double(height_)}, container_->bounds().size,
                         [this](gfx::Context& ctx) { drawContainer(ctx); }, 0);
    canvas_->setNeedsDisplay();
    session_.finish();
    close();
}

bool OstrelResizeTool::cancelEditing() {
    if (!container_) return false;
    if (session_.isLayerMode()) {
        // The show is sent even when the hide has not run yet, while the group is closed only if
        // the hide opened it.
        engine_->setLayerHidden(int(index_), 0);
        if (groupOpen_) engine_->endUndoGroup();
        groupOpen_ = false;
        canvas_->setNeedsDisplay();
    }
    session_.finish();
    close();
    return true;
}

void OstrelResizeTool::close() {
    // Invalidates a block queued by onLayerRawDataReady before the views it relies on go away.
    ++generation_;
    endPending_ = false;
    for (const ui::GestureRecognizerRef& r : std::initializer_list<ui::GestureRecognizerRef>{pan_, rotation_, pinch_})
        if (r) r->removeTarget_action(this, "");
    container_->removeFromSuperview();
    container_.reset();
    imageView_.reset();
    pan_.reset();
    rotation_.reset();
    pinch_.reset();
    // Dropping the picture makes the next start a layer transform unless a new one is set.
    defaultImage_.reset();
}

void OstrelResizeTool::moveBy(gfx::Point t) {
    if (!imageView_) return;
    const gfx::Point c = imageView_->center();
    // The centre is moved rather than transform_, so a drag follows the finger whatever the turn
    // or scale.
    imageView_->setCenter({c.x + t.x, c.y + t.y});
}

void OstrelResizeTool::rotateBy(double radians) {
    // transform_ gathers all turns and scales and is handed over whole each time; changing the
    // image view's transform directly would be lost at the next step.
    transform_ = transform_.rotated(radians);
    if (imageView_) imageView_->setTransform(transform_);
}

void OstrelResizeTool::scaleBy(double s) {
    transform_ = transform_.scaled(s, s);
    if (imageView_) imageView_->setTransform(transform_);
}

namespace {
using S = ui::GestureRecognizerState;
// Ended counts so that the last movement is not lost; a cancelled gesture adds nothing more but
// still resets the anchor through finished().
bool applies(S s) { return s == S::Began || s == S::Changed || s == S::Ended; }
bool finished(S s) { return s == S::Ended || s == S::Cancelled; }
}  // namespace

void OstrelResizeTool::panAction(const core::Value& v) {
    auto r = v.objectAs<ui::PanGestureRecognizer>();
    if (!r || r != pan_ || !container_ || !applies(r->state())) return;
    moveBy(r->translationInView(container_.get()));
    // Zeroing makes each report a step since the last one. If a drag read 10 and then 25 without
    // it, the picture would move 35 instead of 25.
    r->setTranslation_inView({0, 0}, container_.get());
}

void OstrelResizeTool::rotateAction(const core::Value& v) {
    auto r = v.objectAs<ui::RotationGestureRecognizer>();
    if (!r || r != rotation_ || !imageView_) return;
    // The anchor is moved before the first turn is applied and reset after the last, on a cancel
    // as well, so no later gesture inherits it.
    if (r->state() == S::Began) toolgestures::moveAnchorToTouch(*imageView_, *r);
    if (applies(r->state())) {
        rotateBy(r->rotation());
        r->setRotation(0);
    }
    if (finished(r->state())) toolgestures::resetAnchor(*imageView_);
}

void OstrelResizeTool::pinchAction(const core::Value& v) {
    auto r = v.objectAs<ui::PinchGestureRecognizer>();
    if (!r || r != pinch_ || !imageView_) return;
    if (r->state() == S::Began) toolgestures::moveAnchorToTouch(*imageView_, *r);
    if (applies(r->state())) {
        scaleBy(r->scale());
        // Scales multiply, so the neutral value is 1: reports of 1.2 and then 1.1 add up to a
        // factor of 1.32.
        r->setScale(1);
    }
    if (finished(r->state())) toolgestures::resetAnchor(*imageView_);
}

std::optional<bool> OstrelResizeTool::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
    ui::GestureRecognizer& a, ui::GestureRecognizer& b) {
    auto da = a.delegate(), db = b.delegate();
    // Two recognisers run together only if this tool is the delegate of both, which lets pan, turn
    // and pinch combine but gives false for a foreign one.
    return da && db && da.get() == static_cast<ui::GestureRecognizerDelegate*>(this) && db == da;
}

void OstrelResizeTool::drawContainer(gfx::Context& ctx) const {
    if (!container_) return;
    if (container_->backgroundColor()) {
        ctx.setFillColor(*container_->backgroundColor());
        ctx.fillRect(container_->bounds());
    }
    if (!imageView_ || !imageView_->image()) return;
    const gfx::ImageRef image = imageView_->image();
    const gfx::Size is = image->size();
    // Written as negated comparisons so that a NaN size is refused along with zero and negative
    // ones.
    if (!(is.width > 0) || !(is.height > 0)) return;
    // The picture's rectangle follows the content mode within the image view's own bounds; the
    // placement is applied around it by drawAsPlaced, so the commit matches the screen.
    const gfx::Rect r = ui::contentModeRect(imageView_->contentMode(), is, imageView_->bounds());
    toolgestures::drawAsPlaced(ctx, *imageView_, [&](gfx::Context& c) { image->drawInRect(c, r); });
}
