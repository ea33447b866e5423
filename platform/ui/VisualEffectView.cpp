/*
 * Stands in for a blur with a translucent background colour behind a content subview, and draws a
 * spinner driven by a repeating timer. The spinner's timer_ doubles as its animating flag:
 * starting creates it and stopping clears it. A tick advances phase_ and asks for a redraw, and
 * drawRect turns phase_ into the fade of the spokes. postInit has to run before the effect view is
 * laid out, since layout dereferences the content view made there.
 */
#include "platform/ui/VisualEffectView.h"

#include <cmath>

#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"

namespace ui {

std::shared_ptr<BlurEffect> BlurEffect::effectWithStyle(BlurEffectStyle s) {
    auto e = core::make<BlurEffect>();
    e->style_ = s;
    return e;
}

std::shared_ptr<VisualEffectView> VisualEffectView::withEffect(std::shared_ptr<BlurEffect> effect) {
    auto v = core::make<VisualEffectView>();
    v->setEffect(std::move(effect));
    return v;
}

void VisualEffectView::postInit() {
    View::postInit();
    contentView_ = core::make<View>();
    addSubview(contentView_);
}

void VisualEffectView::setEffect(std::shared_ptr<BlurEffect> e) {
    effect_ = std::move(e);
    // A null effect takes away the fill left by the previous one; past this check effect_ can be
    // dereferenced.
    if (!effect_) {
        setBackgroundColor(std::nullopt);
        return;
    }
    // ExtraLight, Light, Regular and Prominent all share the white fill.
    bool dark = effect_->style() == BlurEffectStyle::Dark;
    setBackgroundColor(dark ? gfx::Color::white(0.11, 0.8) : gfx::Color::white(1, 0.8));
}

void VisualEffectView::layoutSubviews() { contentView_->setFrame(gfx::Rect(gfx::Point(), bounds().size)); }

ActivityIndicatorView::ActivityIndicatorView() { setUserInteractionEnabled(false); }

ActivityIndicatorView::~ActivityIndicatorView() {
    if (timer_) timer_->invalidate();
}

std::shared_ptr<ActivityIndicatorView> ActivityIndicatorView::withStyle(ActivityIndicatorViewStyle s) {
    auto v = core::make<ActivityIndicatorView>();
    v->setStyle(s);
    // Must follow setStyle, because the size depends on the style.
    v->setFrame(gfx::Rect(gfx::Point(), v->intrinsicContentSize()));
    v->setHidden(true);
    return v;
}

void ActivityIndicatorView::setStyle(ActivityIndicatorViewStyle s) {
    style_ = s;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
    hidesWhenStopped_ = h;
    // While stopped, visibility follows the flag at once; while spinning it is left alone and
    // stopAnimating applies the flag later.
    if (!isAnimating()) setHidden(h);
}

gfx::Size ActivityIndicatorView::intrinsicContentSize() const {
    bool large = style_ == ActivityIndicatorViewStyle::WhiteLarge || style_ == ActivityIndicatorViewStyle::Large;
    return large ? gfx::Size(37, 37) : gfx::Size(20, 20);
}

void ActivityIndicatorView::startAnimating() {
    // A second start would overwrite timer_ and lose the handle needed to stop the first timer.
    if (timer_) return;
    setHidden(false);
    // The view owns the timer, so a strong capture in the block would form a cycle and keep the
    // view alive.
    std::weak_ptr<ActivityIndicatorView> weak = std::static_pointer_cast<ActivityIndicatorView>(shared_from_this());
    timer_ = core::RunLoop::main().scheduleTimer(1.0 / 12, true, [weak](core::Timer& t) {
        auto self = weak.lock();
        if (!self) return t.invalidate();
        self->phase_ = (self->phase_ + 1) % 12;
        self->setNeedsDisplay();
    });
}

void ActivityIndicatorView::stopAnimating() {
    if (!timer_) return;
    // phase_ is kept, so a later start goes on from the same spoke.
    timer_->invalidate();
    timer_.reset();
    if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::drawRect(const gfx::Rect&) {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx) return;
    gfx::Size s = bounds().size;
    double r = std::min(s.width, s.height) / 2;
    gfx::Point c(s.width / 2, s.height / 2);
    bool white = style_ == ActivityIndicatorViewStyle::White || style_ == ActivityIndicatorViewStyle::WhiteLarge;
    gfx::Color base = color_.value_or(white ? gfx::Color::white() : gfx::Color::gray());
    for (int i = 0; i < 12; ++i) {
        double angle = (double(i) / 12.0) * 2 * M_PI - M_PI / 2;
        // The newest spoke is the darkest; the others fade behind it.
        int age = (phase_ - i + 12) % 12;
        // With phase_ 2, spoke 2 has age 0 and full alpha, spoke 11 has age (2 - 11 + 12) % 12 = 3
        // and about 0.79 of it, and spoke 3 has age 11 and about 0.21.
        ctx->setStrokeColor(base.withAlpha(base.alpha() * (1.0 - double(age) / 14.0)));
        ctx->setLineWidth(std::max(1.5, r / 5));
        ctx->setLineCap(gfx::LineCap::Round);
        gfx::Path p;
        p.moveTo(c + gfx::Point(std::cos(angle), std::sin(angle)) * (r * 0.45));
        p.lineTo(c + gfx::Point(std::cos(angle), std::sin(angle)) * (r * 0.9));
        ctx->strokePath(p);
    }
}

}  // namespace ui
