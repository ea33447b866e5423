#include "canvas/tools/OstrelResizeTool.h"

#include <algorithm>

#include "engine/renderer.h"
#include "platform/core/Dispatch.h"

OstrelResizeEngine OstrelResizeEngine::renderer() {
    OstrelResizeEngine e;
    e.getLayerCurrentRawData = [](int i, const HostObject& l, int w, int h, int f) { rendererGetLayerCurrentRawData(i, l, w, h, f); };
    e.setLayerHidden = [](int i, int h) { rendererSetLayerHidden(i, h); };
    e.beginUndoGroup = [] { rendererBeginUndoGroup(); };
    e.eraseLayer = [](unsigned i, int u) { rendererEraseLayer(i, u); };
    e.endUndoGroup = [] { rendererEndUndoGroup(); };
    return e;
}

void OstrelResizeTool::registerMethods(core::Methods<OstrelResizeTool>& m) {
    m.add("onLayerRawDataReady:", &OstrelResizeTool::onLayerRawDataReady);
}

OstrelResizeTool::OstrelResizeTool(OstrelResizeEngine engine) : engine_(std::move(engine)) {}

void OstrelResizeTool::beginEditingOnView(const ui::ViewRef& canvas, gfx::Size doc, int orientation) {
    if (!canvas || container_) return;
    transform_ = gfx::AffineTransform::identity();
    width_ = uint64_t(std::max(doc.width, 0.0));
    height_ = uint64_t(std::max(doc.height, 0.0));
    const bool layerMode = !defaultImage_;
    ++generation_;
    session_.begin(layerMode);
    pendingCommit_.reset();
    shown_.reset();

    container_ = core::make<ui::View>();
    container_->setFrame(canvas->bounds());
    container_->setBackgroundColor(index_ == 0 ? std::optional(gfx::Color::white(1)) : std::nullopt);
    canvas->addSubview(container_);
    imageFrame_ = gfx::Rect{{0, 0}, canvas->bounds().size};

    if (layerMode) {
        if (engine_.getLayerCurrentRawData)
            engine_.getLayerCurrentRawData(int(index_), self(), int(width_), int(height_), 0);
    } else {
        const resize::Placement p = resize::placement(canvas->bounds().size, double(width_), orientation, scaleToFit_);
        imageFrame_ = p.frame;
        transform_ = p.transform;
        fitShown_ = scaleToFit_;
        shown_ = defaultImage_;
    }
    canvas->setNeedsDisplay();
    scaleToFit_ = true;
}

void OstrelResizeTool::onLayerRawDataReady(const core::Value& args) {
    if (!container_ || !session_.isLayerMode()) return;
    // The bytes are used only when they are exactly one document-size RGBA picture.
    if (args.isArray() && args.arrayValue().size() > 1 && args[1].isData() &&
        args[1].dataValue().size() == size_t(width_) * size_t(height_) * 4 && width_ > 0 && height_ > 0) {
        shown_ = gfx::Image::fromRGBA(args[1].dataValue().data(), int(width_), int(height_));
        fitShown_ = true;
    }
    session_.pixelsArrived();
    const uint64_t generation = generation_;
    auto me = std::static_pointer_cast<OstrelResizeTool>(self());
    core::mainQueue()->async([me, generation] {
        if (me->generation_ != generation) return;  // a later start or an end came first
        if (me->session_.hideArrived() && me->engine_.setLayerHidden) me->engine_.setLayerHidden(int(me->index_), 1);
        if (me->pendingCommit_) {
            auto commit = std::move(me->pendingCommit_);
            me->commitNow(*commit);
        }
    });
}

bool OstrelResizeTool::endEditing(Commit commit) {
    if (!container_) return false;
    if (!session_.canCommit()) {
        pendingCommit_ = std::make_shared<Commit>(std::move(commit));
        return true;
    }
    commitNow(commit);
    return true;
}

void OstrelResizeTool::commitNow(const Commit& commit) {
    if (!container_) return;
    if (session_.isLayerMode()) {
        engine_.beginUndoGroup();
        engine_.setLayerHidden(int(index_), 0);
        engine_.eraseLayer(unsigned(index_), 1);
        engine_.endUndoGroup();
    }
    if (commit) commit(container_->bounds().size, [this](gfx::Context& ctx) { drawContainer(ctx); });
    session_.finish();
    close();
}

bool OstrelResizeTool::cancelEditing() {
    if (!container_) return false;
    if (session_.isLayerMode() && engine_.setLayerHidden) engine_.setLayerHidden(int(index_), 0);
    session_.finish();
    close();
    return true;
}

void OstrelResizeTool::close() {
    ++generation_;
    pendingCommit_.reset();
    container_->removeFromSuperview();
    container_.reset();
    shown_.reset();
    defaultImage_.reset();
}

void OstrelResizeTool::moveBy(gfx::Point t) { imageFrame_ = imageFrame_.offsetBy(t.x, t.y); }
void OstrelResizeTool::rotateBy(double radians) { transform_ = transform_.rotated(radians); }
void OstrelResizeTool::scaleBy(double s) { transform_ = transform_.scaled(s, s); }

void OstrelResizeTool::drawContainer(gfx::Context& ctx) const {
    if (!container_) return;
    if (index_ == 0) {
        ctx.setFillColor(gfx::Color::white(1));
        ctx.fillRect(container_->bounds());
    }
    if (!shown_) return;
    const gfx::Size f = imageFrame_.size, is = shown_->size();
    if (!(is.width > 0) || !(is.height > 0)) return;
    gfx::Rect r;
    if (fitShown_) {
        const double k = std::min(f.width / is.width, f.height / is.height);
        r = {(f.width - is.width * k) / 2, (f.height - is.height * k) / 2, is.width * k, is.height * k};
    } else {
        r = {(f.width - is.width) / 2, (f.height - is.height) / 2, is.width, is.height};
    }
    ctx.saveGState();
    // The image view's transform acts about its centre.
    ctx.translateCTM(imageFrame_.midX(), imageFrame_.midY());
    ctx.concatCTM(transform_);
    ctx.translateCTM(-f.width / 2, -f.height / 2);
    shown_->drawInRect(ctx, r);
    ctx.restoreGState();
}
