/*
 * Shows a shape in a clear view over the canvas while its ends are dragged, then paints it into
 * the document with the same drawing routine. The first stroke puts up the view and its handles;
 * later strokes grab a handle or the whole shape. Lifting the finger only fades the handles, so
 * the shape stays adjustable until endEditing commits it or cancelEditing drops it. Ends are kept
 * in view points, so stroke points are converted on the way in.
 */
#include "canvas/tools/OstrelShapeTool.h"

#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/tools/OstrelToolCommit.h"
#include "platform/core/Log.h"
#include "platform/gfx/Image.h"
#include "platform/ui/GLView.h"
#include "services/OstrelServices.h"

namespace {

gfx::Point toViewPoints(const ui::View& canvas, gfx::Point p) {
    // Stroke points come in pixels: at a scale of 2, (200, 100) becomes (100, 50). A scale that is
    // not positive leaves the point as it is.
    const double c = canvas.contentScaleFactor();
    return c > 0 ? p / c : p;
}

std::shared_ptr<ui::ImageView> makeHandle() {
    gfx::ImageRef image = gfx::Image::named("shapeHandle");
    auto h = core::make<ui::ImageView>();
    h->setImage(image);
    // The size also becomes the touch area of the ends, so a missing image still leaves handles
    // that can be grabbed.
    const gfx::Size s = image ? image->size() : gfx::Size{44, 44};
    h->setBounds({0, 0, s.width, s.height});
    return h;
}

}  // namespace

OstrelShapeTool::Sources OstrelShapeTool::Sources::withStore(std::shared_ptr<OstrelUserDefaults> given) {
    // A given store is held weakly: the tool does not keep it alive.
    const bool shared = !given;
    std::weak_ptr<OstrelUserDefaults> weak = given;
    // The store is looked up at each call: the shared one when none was given, otherwise the given
    // one, or null once its owner has released it.
    auto storeOf = [shared, weak] { return shared ? OstrelUserDefaults::sharedUserDefaults() : weak.lock(); };
    Sources s;
    s.canvas = &OstrelEditorServices::currentToolCanvas;
    s.kind = [storeOf]() -> std::optional<int64_t> {
        auto store = storeOf();
        // No value means that the shape tool is not the one selected in the store, or the store is
        // gone; drawShape then keeps the kind it has.
        if (!store || store->currentTool() || store->tool0() != uint64_t(OstrelToolIndexShape)) return std::nullopt;
        return store->size();
    };
    s.color = [] {
        auto editor = OstrelEditorServices::currentViewController();
        std::optional<gfx::Color> c = editor ? editor->activeColor() : std::nullopt;
        return c ? *c : gfx::Color::black();
    };
    return s;
}

OstrelShapeTool::OstrelShapeTool(std::shared_ptr<OstrelEngine> engine, Sources sources)
    : engine_(engineOrServices(std::move(engine))), sources_(std::move(sources)) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    // Touches pass through the overlay to the canvas below it.
    setUserInteractionEnabled(false);
}

void OstrelShapeTool::strokeBegan(ui::View& canvas, gfx::Point dp) {
    const gfx::Point p = toViewPoints(canvas, dp);
    if (isEditing()) {
        for (auto* h : {&startHandle_, &endHandle_}) {
            // The fade started by strokeEnded may still be running, so it is stopped before the
            // handles are made opaque again.
            if (!*h) continue;
            (*h)->layer()->removeAllAnimations();
            (*h)->setAlpha(1);
        }
        ends_.beginOnShape(p);
        return;
    }
    startHandle_ = makeHandle();
    endHandle_ = makeHandle();
    // Rebuilt with the handle's real size so that the area tested by beginOnShape matches what is
    // shown.
    ends_ = shape::Ends(startHandle_->bounds().size);
    ends_.beginNew(p);
    setFrame(canvas.bounds());
    // shared_from_this() requires the tool to be owned by a shared_ptr before its first stroke.
    canvas.addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
    addSubview(startHandle_);
    addSubview(endHandle_);
    centreHandles();
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->shapeToolDidBeginEditing(*this);
}

void OstrelShapeTool::strokeUpdated(ui::View& canvas, gfx::Point dp) { updateWithPoint(toViewPoints(canvas, dp)); }

void OstrelShapeTool::strokeEnded(ui::View& canvas, gfx::Point dp) {
    updateWithPoint(toViewPoints(canvas, dp));
    // The animation holds its own references, so removeHandles() can clear the members while it
    // runs.
    auto s = startHandle_, e = endHandle_;
    ui::View::animateWithDuration_animations(0.5, [s, e] {
        if (s) s->setAlpha(0);
        if (e) e->setAlpha(0);
    });
}

void OstrelShapeTool::beginFirstShape(ui::View& canvas) {
    const double c = canvas.contentScaleFactor();
    double w = canvas.bounds().size.width * c, h = canvas.bounds().size.height * c;
    // A GL canvas gives its drawable size in pixels, which replaces the size derived from the
    // bounds.
    if (auto* gl = dynamic_cast<ui::GLView*>(&canvas)) {
        w = gl->drawableWidth();
        h = gl->drawableHeight();
    }
    // The offsets are scaled to pixels because strokeBegan divides them again. A 1536 x 2048
    // drawable at scale 2 starts at (568, 1224) and ends at (968, 824), which is 200 points each
    // way around the centre.
    strokeBegan(canvas, {w / 2 - 100 * c, h / 2 + 100 * c});
    strokeEnded(canvas, {w / 2 + 100 * c, h / 2 - 100 * c});
}

void OstrelShapeTool::updateWithPoint(gfx::Point p) {
    ends_.update(p);
    centreHandles();
    setNeedsDisplay();
}

void OstrelShapeTool::centreHandles() {
    if (startHandle_) startHandle_->setCenter(ends_.start());
    if (endHandle_) endHandle_->setCenter(ends_.end());
}

void OstrelShapeTool::drawShape(gfx::Context& ctx) {
    if (sources_.kind)
        if (std::optional<int64_t> k = sources_.kind()) size_ = *k;
    shape::drawShape(ctx, size_, ends_.start(), ends_.end(), sources_.color ? sources_.color() : gfx::Color::black());
}

void OstrelShapeTool::drawRect(const gfx::Rect& rect) {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx) return;
    // The clearing belongs to the screen redraw alone; the commit calls drawShape directly and so
    // erases nothing in its target.
    ctx->clearRect(rect);
    drawShape(*ctx);
}

void OstrelShapeTool::removeHandles() {
    if (startHandle_) startHandle_->removeFromSuperview();
    if (endHandle_) endHandle_->removeFromSuperview();
    startHandle_.reset();
    endHandle_.reset();
}

bool OstrelShapeTool::endEditing() {
    if (!isEditing()) return false;
    std::shared_ptr<OstrelToolCanvas> canvas = sources_.canvas ? sources_.canvas() : nullptr;
    // Editing ends and the result is true even if the callback cannot paint; those cases are only
    // logged.
    return endEditing([this, canvas](gfx::Size viewBounds, const std::function<void(gfx::Context&)>& draw) {
        if (!canvas) {
            core::log("shape tool: no canvas to paint the shape into");
            return;
        }
        // The view covers the canvas: its bounds are the canvas's.
        const gfx::Size view = canvas->boundsSize().width > 0 ? canvas->boundsSize() : viewBounds;
        if (!commitOverlayDrawing(*engine_, canvas->documentSize(), view, draw, 0)) {
            core::log("shape tool: the canvas has no document size; the shape is not painted");
            return;
        }
        canvas->setNeedsDisplay();
    });
}

bool OstrelShapeTool::endEditing(const Commit& commit) {
    if (!isEditing()) return false;
    removeHandles();
    // The commit runs while the view is still in place, after the handles are gone, and the
    // delegate hears of the end last.
    if (commit) commit(bounds().size, [this](gfx::Context& ctx) { drawShape(ctx); });
    removeFromSuperview();
    if (auto d = delegate_.lock()) d->shapeToolDidEndEditing(*this);
    return true;
}

void OstrelShapeTool::cancelEditing() {
    if (!isEditing()) return;
    removeHandles();
    removeFromSuperview();
    // The delegate gets the same call as after a commit, so it cannot tell the two apart from this
    // alone.
    if (auto d = delegate_.lock()) d->shapeToolDidEndEditing(*this);
}
