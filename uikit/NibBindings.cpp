#include "uikit/NibBindings.h"

#include "platform/core/Exception.h"

namespace uikit {

std::optional<Drawable> drawable(const ui::ImageView& v) {
    if (v.image()) return Drawable(v.image());
    if (v.backgroundColor()) return Drawable(*v.backgroundColor());
    return std::nullopt;
}

void setDrawable(ui::ImageView& v, const std::optional<Drawable>& d) {
    if (d && d->isImage()) {
        v.setImage(d->imageValue());
        v.setBackgroundColor(std::nullopt);
    } else if (d && d->isColor()) {
        v.setBackgroundColor(*d->color());
        v.setImage(nullptr);
    } else {
        v.setImage(nullptr);
        v.setBackgroundColor(std::nullopt);
    }
}

}  // namespace uikit

std::optional<uikit::Drawable> Highlightable::drawable() const {
    return imageView_ ? uikit::drawable(*imageView_) : std::nullopt;
}

void Highlightable::setDrawable(const std::optional<uikit::Drawable>& d) {
    if (imageView_) uikit::setDrawable(*imageView_, d);
}

bool Highlightable::isHighlighted() const { return view_ && view_->transform().ty > 0; }

void Highlightable::setHighlighted(bool h) {
    if (view_) view_->setTransform(h ? gfx::AffineTransform::translation(0, 5) : gfx::AffineTransform());
}

std::function<void()> Highlightable::viewWillLoad() {
    std::weak_ptr<Highlightable> weak = std::static_pointer_cast<Highlightable>(self());
    auto shown = drawable();
    return [weak, shown] {
        if (auto b = weak.lock()) b->setDrawable(shown);
    };
}

void ScrollableControl::registerMethods(core::Methods<ScrollableControl>& m) {
    m.add("scroll:", std::function<core::Value(ScrollableControl&, const core::Value&)>(
                         [](ScrollableControl& c, const core::Value& r) {
                             c.scroll(r.objectAs<ui::PanGestureRecognizer>());
                             return core::Value();
                         }));
}

void ScrollableControl::postInit() {
    ui::View::postInit();
    recognizer_ = core::make<ui::PanGestureRecognizer>();
    recognizer_->setAllowedTouchTypes({});           // no direct touches
    recognizer_->setAllowedScrollTypesMask(ui::ScrollTypeMaskContinuous);
    recognizer_->addTarget_action(self(), "scroll:");
    addGestureRecognizer(recognizer_);
}

void ScrollableControl::scroll(const std::shared_ptr<ui::PanGestureRecognizer>& recognizer) {
    if (!recognizer) return;
    const auto state = recognizer->state();
    scrolling_ = state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed;
    scrollWheel(recognizer->translationInView(this));
    recognizer->setTranslation_inView(gfx::Point(), this);
}

void ScrollableControl::scrollWheel(gfx::Point) { throw core::Exception("MethodNotImplemented"); }
