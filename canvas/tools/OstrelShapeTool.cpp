#include "canvas/tools/OstrelShapeTool.h"

#include "platform/gfx/Image.h"

namespace {

gfx::Point toViewPoints(const ui::View& canvas, gfx::Point p) {
    const double c = canvas.contentScaleFactor();
    return c > 0 ? p / c : p;
}

std::shared_ptr<ui::ImageView> makeHandle() {
    gfx::ImageRef image = gfx::Image::named("shapeHandle");
    auto h = core::make<ui::ImageView>();
    h->setImage(image);
    const gfx::Size s = image ? image->size() : gfx::Size{44, 44};
    h->setBounds({0, 0, s.width, s.height});
    return h;
}

}  // namespace

OstrelShapeTool::OstrelShapeTool() {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void OstrelShapeTool::strokeBegan(ui::View& canvas, gfx::Point dp) {
    const gfx::Point p = toViewPoints(canvas, dp);
    if (isEditing()) {
        for (auto* h : {&startHandle_, &endHandle_}) {
            if (!*h) continue;
            (*h)->layer()->removeAllAnimations();
            (*h)->setAlpha(1);
        }
        ends_.beginOnShape(p);
        return;
    }
    startHandle_ = makeHandle();
    endHandle_ = makeHandle();
    ends_ = shape::Ends(startHandle_->bounds().size);
    ends_.beginNew(p);
    setFrame(canvas.bounds());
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
    auto s = startHandle_, e = endHandle_;
    ui::View::animateWithDuration_animations(0.5, [s, e] {
        if (s) s->setAlpha(0);
        if (e) e->setAlpha(0);
    });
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
    if (kindSource_)
        if (std::optional<int64_t> k = kindSource_()) size_ = *k;
    shape::drawShape(ctx, size_, ends_.start(), ends_.end(), colorSource_ ? colorSource_() : gfx::Color::black());
}

void OstrelShapeTool::drawRect(const gfx::Rect& rect) {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx) return;
    ctx->clearRect(rect);
    drawShape(*ctx);
}

void OstrelShapeTool::removeHandles() {
    if (startHandle_) startHandle_->removeFromSuperview();
    if (endHandle_) endHandle_->removeFromSuperview();
    startHandle_.reset();
    endHandle_.reset();
}

bool OstrelShapeTool::endEditing(const Commit& commit) {
    if (!isEditing()) return false;
    removeHandles();
    if (commit) commit(bounds().size, [this](gfx::Context& ctx) { drawShape(ctx); });
    removeFromSuperview();
    if (auto d = delegate_.lock()) d->shapeToolDidEndEditing(*this);
    return true;
}

void OstrelShapeTool::cancelEditing() {
    if (!isEditing()) return;
    removeHandles();
    removeFromSuperview();
    if (auto d = delegate_.lock()) d->shapeToolDidEndEditing(*this);
}
