#include "canvas/tools/OstrelTextTool.h"

#include <algorithm>
#include <numbers>

#include "platform/core/Localization.h"
#include "platform/gfx/Image.h"

OstrelTextTool::Placement OstrelTextTool::placement(int orientation, gfx::Size b) {
    const double W = b.width, H = b.height, pi = std::numbers::pi;
    switch (orientation) {
        case 4: return {-pi / 2, {(W - 100) / 2, (H - 280) / 2 + 280}};
        case 3: return {pi / 2, {(W - 100) / 2 + 100, (H - 280) / 2}};
        case 2: return {pi, {(W - 280) / 2 + 280, (H - 100) / 2 + 100}};
        default: return {0, {(W - 280) / 2, (H - 100) / 2}};
    }
}

gfx::Size OstrelTextTool::resizedBox(gfx::Size box, double dx, double dy) {
    return {std::max(box.width + dx, kMinimumSide), std::max(box.height + dy, kMinimumSide)};
}

void OstrelTextTool::beginEditingOnView(const ui::ViewRef& canvas, int orientation, const OstrelTextStyle& style) {
    if (!canvas) return;
    if (box_) {
        if (host_->superview() != canvas) canvas->addSubview(host_);
        textView_->becomeFirstResponder();
        return;
    }
    const Placement start = placement(orientation, canvas->bounds().size);

    box_ = core::make<ui::View>();
    box_->setBounds({0, 0, 280, 100});
    box_->layer()->setAnchorPoint({0, 0});
    box_->setCenter(start.topLeft);  // with anchor (0, 0) the position is the top-left corner
    box_->setTransform(gfx::AffineTransform::rotation(start.rotation));
    box_->setBackgroundColor(std::nullopt);

    host_ = core::make<ui::View>();
    host_->setFrame(canvas->bounds());
    host_->setBackgroundColor(std::nullopt);
    host_->addSubview(box_);
    canvas->addSubview(host_);

    textView_ = core::make<ui::TextView>();
    textView_->setFrame(box_->bounds());
    textView_->setBackgroundColor(std::nullopt);
    textView_->setScrollEnabled(false);
    update(style);
    const bool given = hasDefaultText_;
    textView_->setText(given ? defaultText_ : core::localizedString("Type Here"));
    if (given) {
        const gfx::Size fit = textView_->sizeThatFits({box_->bounds().size.width, 1e9});
        box_->setBounds({0, 0, box_->bounds().size.width, std::max(fit.height, kMinimumSide)});
        textView_->setFrame(box_->bounds());
    }
    textView_->setSelectedRange({0, textView_->text().size()});
    textView_->setTextDelegate(shared_from_this());
    box_->addSubview(textView_);
    defaultText_.clear();
    hasDefaultText_ = false;

    gfx::ImageRef handle = gfx::Image::named("textHandle");
    cornerView_ = core::make<ui::ImageView>();
    cornerView_->setImage(handle);
    cornerView_->setBackgroundColor(std::nullopt);
    cornerView_->setUserInteractionEnabled(true);
    const gfx::Size hs = handle ? handle->size() : gfx::Size{30, 30};
    cornerView_->setBounds({0, 0, hs.width, hs.height});
    placeCorner();
    cornerView_->setHidden(true);
    box_->addSubview(cornerView_);

    textView_->becomeFirstResponder();
}

void OstrelTextTool::placeCorner() {
    const gfx::Size b = box_->bounds().size, h = cornerView_->bounds().size;
    cornerView_->setFrame({b.width - h.width, b.height - h.height, h.width, h.height});
}

void OstrelTextTool::update(const OstrelTextStyle& style) {
    if (!textView_) return;
    textView_->setFont(style.font);
    textView_->setTextColor(style.color);
}

void OstrelTextTool::confirm() {
    if (textView_) textView_->resignFirstResponder();
}

void OstrelTextTool::moveBy(gfx::Point t) {
    if (box_) box_->setCenter(box_->center() + t);
}

void OstrelTextTool::rotateBy(double radians, gfx::Point about) {
    if (!box_) return;
    // Turn the box's position about the point and its transform by the same angle.
    const gfx::AffineTransform turn = gfx::concat(
        gfx::concat(gfx::AffineTransform::translation(-about.x, -about.y), gfx::AffineTransform::rotation(radians)),
        gfx::AffineTransform::translation(about.x, about.y));
    box_->setCenter(turn.apply(box_->center()));
    box_->setTransform(gfx::concat(box_->transform(), gfx::AffineTransform::rotation(radians)));
}

void OstrelTextTool::cornerPan(gfx::Point t) {
    if (!box_) return;
    const gfx::Rect old = box_->bounds();
    const gfx::Size s = resizedBox(old.size, t.x, t.y);
    box_->setBounds({old.origin.x, old.origin.y, s.width, s.height});
    textView_->setFrame({old.origin.x, old.origin.y, s.width, s.height});
    placeCorner();
}

void OstrelTextTool::drawBox(gfx::Context& ctx) const {
    if (!box_ || !textView_) return;
    ctx.saveGState();
    // Host points to the box's own: its position (top-left), then its turn.
    ctx.translateCTM(box_->center().x, box_->center().y);
    ctx.concatCTM(box_->transform());
    const gfx::Rect tf = textView_->frame();
    ctx.translateCTM(tf.origin.x - box_->bounds().origin.x, tf.origin.y - box_->bounds().origin.y);
    ctx.clipToRect({0, 0, tf.size.width, tf.size.height});
    gfx::pushContext(&ctx);
    textView_->drawRect(textView_->bounds());
    gfx::popContext();
    ctx.restoreGState();
}

bool OstrelTextTool::endEditing(const Commit& commit) {
    if (!box_) return false;
    cornerView_->removeFromSuperview();
    if (textView_->isEditing()) textView_->resignFirstResponder();
    if (commit) {
        const OstrelTextTool* self = this;
        commit(host_->bounds().size, [self](gfx::Context& ctx) { self->drawBox(ctx); });
    }
    drop();
    return true;
}

void OstrelTextTool::cancelEditing() {
    if (!box_) return;
    if (textView_->isEditing()) textView_->resignFirstResponder();
    drop();
}

void OstrelTextTool::drop() {
    host_->removeFromSuperview();
    textView_->setTextDelegate(nullptr);
    host_.reset();
    box_.reset();
    textView_.reset();
    cornerView_.reset();
}

void OstrelTextTool::textViewDidBeginEditing(ui::TextView&) {
    if (cornerView_) cornerView_->setHidden(false);
    if (auto d = delegate_.lock()) d->textToolDidBecomeFirstResponder(*this);
}

void OstrelTextTool::textViewDidEndEditing(ui::TextView&) {
    if (cornerView_) cornerView_->setHidden(true);
    if (auto d = delegate_.lock()) d->textToolDidResignFirstResponder(*this);
}

std::optional<bool> OstrelTextTool::textView_shouldChangeTextInRange_replacementText(ui::TextView& view, ui::TextRange,
                                                                                    const std::string& text) {
    if (text == "\n") {
        view.resignFirstResponder();
        return false;
    }
    return true;
}
