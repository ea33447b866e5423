/*
 * Draws two colours as the halves of one rounded shape and keeps the right half in step with
 * colour notifications. The controller stores a reference colour, loadView gives it to both
 * halves, and colorDidChange then replaces the right one alone, so the left keeps the starting
 * colour. Observation lasts from viewWillAppear to viewWillDisappear; changes posted outside that
 * span are not picked up later.
 */
#include "colors/ColorComparison.h"

#include <algorithm>

#include "colors/VuvColorViewController.h"
#include "editor/model/OstrelColorModel.h"
#include "platform/core/NotificationCenter.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"

// ---- ColorComparisonView ----------------------------------------------------------------------

void ColorComparisonView::postInit() {
    ui::View::postInit();
    setDefaultValues();
}

void ColorComparisonView::setDefaultValues() {
    color0_ = gfx::Color::white();
    color1_ = gfx::Color::black();
    gfx::Size s = frame().size;
    // The radius is worked out once from the current frame, 128 for 256 by 256, and does not
    // follow later resizing; drawRect limits it if the view has become smaller.
    cornerRadius_ = std::min(s.width, s.height) / 2;
    borderColor_ = gfx::Color::white();
    borderWidth_ = 0;
    setBackgroundColor(gfx::Color::clear());
    // The area outside the rounded outline is left unpainted, so the view must not claim to be
    // opaque.
    setOpaque(false);
    setNeedsDisplay();
}

std::shared_ptr<ColorComparisonView> ColorComparisonView::withFrame(const gfx::Rect& frame) {
    auto v = core::make<ColorComparisonView>();
    v->setFrame(frame);
    // The defaults are applied again because the radius depends on the frame just set. Colours or
    // borders set before this call would be lost.
    v->setDefaultValues();
    return v;
}

void ColorComparisonView::setColor0(gfx::Color c) {
    color0_ = std::move(c);
    setNeedsDisplay();
}

void ColorComparisonView::setColor1(gfx::Color c) {
    color1_ = std::move(c);
    setNeedsDisplay();
}

void ColorComparisonView::setCornerRadius(double r) {
    cornerRadius_ = r;
    setNeedsDisplay();
}

void ColorComparisonView::setBorderColor(gfx::Color c) {
    borderColor_ = std::move(c);
    setNeedsDisplay();
}

void ColorComparisonView::setBorderWidth(double w) {
    borderWidth_ = w;
    setNeedsDisplay();
}

void ColorComparisonView::drawRect(const gfx::Rect&) {
    auto* ctx = gfx::currentContext();
    if (!ctx) return;
    const gfx::Rect b = bounds();
    const double bw = borderWidth_;
    // The outline sits half a line inside the bounds, so its stroke stays inside them too.
    const gfx::Rect inset{b.origin.x + bw / 2, b.origin.y + bw / 2, b.size.width - bw, b.size.height - bw};
    // With a 4-point border on a 256-point view the inset side is 252, so a radius of 128 becomes
    // 126 and the shape stays a disc. A border wider than the view would make this negative, hence
    // the floor of 0 below.
    const double radius = std::min(cornerRadius_, std::min(inset.size.width, inset.size.height) / 2);
    const gfx::Path outline = gfx::Path::roundedRect(inset, std::max(0.0, radius));
    const double half = b.size.width / 2;
    // Both passes fill the same outline through a different clip, which gives a straight split
    // with matching outer curves. The state is restored in between because clips intersect: the
    // right half would otherwise be clipped to nothing.
    for (int side = 0; side < 2; ++side) {
        ctx->saveGState();
        ctx->clipToRect({b.origin.x + side * half, b.origin.y, half, b.size.height});
        ctx->setFillColor(side == 0 ? color0_ : color1_);
        ctx->fillPath(outline);
        ctx->restoreGState();
    }
    // The border comes last, outside the clips, so it runs unbroken across the split and covers
    // the edges of both fills.
    if (bw > 0) {
        ctx->setStrokeColor(borderColor_);
        ctx->setLineWidth(bw);
        ctx->strokePath(outline);
    }
}

// ---- ColorComparisonViewController -------------------------------------------------------------

void ColorComparisonViewController::registerMethods(core::Methods<ColorComparisonViewController>& m) {
    // The name must match the one passed to addObserver in viewWillAppear.
    m.add("colorDidChange:", &ColorComparisonViewController::colorDidChange);
}

std::shared_ptr<ColorComparisonViewController> ColorComparisonViewController::colorComparisonViewControllerWithReferenceColor(
    const gfx::Color& reference) {
    auto c = core::make<ColorComparisonViewController>();
    c->reference_ = reference;
    // loadView takes the view's size from here, so a different size has to be set before the view
    // is loaded.
    c->setPreferredContentSize({kSide, kSide});
    return c;
}

std::shared_ptr<ColorComparisonView> ColorComparisonViewController::comparisonView() {
    return std::dynamic_pointer_cast<ColorComparisonView>(view());
}

void ColorComparisonViewController::loadView() {
    gfx::Size size = preferredContentSize();
    if (size.width <= 0 || size.height <= 0) size = {kSide, kSide};
    auto v = ColorComparisonView::withFrame({0, 0, size.width, size.height});
    v->setColor0(reference_);
    v->setColor1(reference_);
    // The disc is display only and must not take touches during a drag.
    v->setUserInteractionEnabled(false);
    setView(v);
}

void ColorComparisonViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    core::NotificationCenter::defaultCenter().addObserver(self(), "colorDidChange:", kVuvColorDidChangeColor);
}

void ColorComparisonViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    core::NotificationCenter::defaultCenter().removeObserver(this, kVuvColorDidChangeColor);
}

void ColorComparisonViewController::colorDidChange(const core::Value& notification) {
    auto n = notification.objectAs<core::Notification>();
    // Only the presence of the key is tested, not its value. A missing or unreadable colour leaves
    // the right half unchanged.
    if (!n || !n->userInfo().contains(kContinuous)) return;
    if (auto c = colorFromValue(n->userInfo()[kColor]))
        if (auto v = comparisonView()) v->setColor1(*c);
}
