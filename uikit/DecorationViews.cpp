/*
 * Provides three decorative views: a ring that can grow and fade out over a host view, a frame
 * that leaves a margin around a view or image, and an effect view that shows only where its
 * content's subviews lie. Two of the classes are registered by name so that layouts can create
 * them. The framed view can be built around an existing view, or can fill itself from its own
 * layout when it is decoded inside another one. The effect view rebuilds its mask on each layout
 * pass.
 */
#include "uikit/DecorationViews.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"
#include "platform/ui/Device.h"
#include "platform/ui/LayoutRegistry.h"
#include "uikit/Layouts.h"
#include "uikit/ViewCategories.h"

namespace {
// The initialiser runs for its side effect, registering the two factories; the bool itself carries
// no information.
const bool kRegistered = [] {
    ui::LayoutRegistry::registerClass("OstrelShadowedImageView", [] { return core::make<OstrelShadowedImageView>(); });
    ui::LayoutRegistry::registerClass("BriskoMaskedVisualEffectView",
                                      [] { return core::make<BriskoMaskedVisualEffectView>(); });
    return true;
}();
}  // namespace

// ---- OstrelCircleView ---------------------------------------------------------------------

void OstrelCircleView::setColor(std::optional<gfx::Color> c) {
    color_ = std::move(c);
    // drawRect reads the colour, so a change shows only after a redraw. No colour means nothing is
    // drawn.
    setNeedsDisplay();
}

double OstrelCircleView::ringRadius() const {
    const gfx::Rect f = frame();
    // The line is 2 wide and reaches 1 beyond the radius, so taking off 2 keeps it inside the
    // view: a 40 by 30 frame gives radius 13 and an outer edge at 14 of the available 15.
    return std::min(f.size.width, f.size.height) / 2 - 2;
}

void OstrelCircleView::drawRect(const gfx::Rect&) {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx || !color_) return;
    const gfx::Rect b = bounds();
    gfx::Path ring;
    ring.addArc(gfx::Point(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2), ringRadius(), 0,
                2 * std::numbers::pi, true);
    ctx->setStrokeColor(*color_);
    ctx->setLineWidth(2);
    ctx->strokePath(ring);
}

std::shared_ptr<OstrelCircleView>
OstrelCircleView::animateOnView_frame_duration_scale_allowUserInteractions_completion(
    const ui::ViewRef& host, const gfx::Rect& frame, double duration, double scale, bool allowUserInteractions,
    std::function<void()> completion) {
    auto ring = core::make<OstrelCircleView>();
    ring->setFrame(frame);
    ring->setBackgroundColor(gfx::Color::clear());
    ring->setColor(gfx::Color::black());
    // Without a host the ring is still animated and returned, but belongs to no view.
    if (host) host->addSubview(ring);
    // Taken before the animation as the base for scaling: scale 2 turns a 40 by 40 ring into 80 by
    // 80.
    const gfx::Rect b = ring->bounds();
    ui::View::animateWithDuration_delay_options_animations_completion(
        duration, 0, allowUserInteractions ? ui::ViewAnimationOptionAllowUserInteraction : 0u,
        [&] {
            // Setting the bounds keeps the centre.
            ring->setBounds(gfx::Rect(0, 0, scale * b.size.width, scale * b.size.height));
            // The block captures locals by reference, so it must have run before this function
            // returns. The completion runs later and therefore captures by value.
            ring->setAlpha(0);
        },
        [ring, completion = std::move(completion)](bool) {
            // The captured pointer keeps the ring alive until here. The finished flag is ignored,
            // so an interrupted animation also removes the ring and calls the completion.
            ring->removeFromSuperview();
            if (completion) completion();
        });
    return ring;
}

std::shared_ptr<OstrelCircleView> OstrelCircleView::animateOnView_frame_duration_scale_allowUserInteractions(
    const ui::ViewRef& host, const gfx::Rect& frame, double duration, double scale, bool allowUserInteractions) {
    return animateOnView_frame_duration_scale_allowUserInteractions_completion(host, frame, duration, scale,
                                                                               allowUserInteractions, nullptr);
}

// ---- OstrelShadowedImageView --------------------------------------------------------------

void OstrelShadowedImageView::registerMethods(core::Methods<OstrelShadowedImageView>& m) {
    m.add("setImageView:", std::function<core::Value(OstrelShadowedImageView&, const core::Value&)>(
                               [](OstrelShadowedImageView& v, const core::Value& a) {
                                   v.setImageView(a.objectAs<ui::ImageView>());
                                   return core::Value();
                               }));
}

std::shared_ptr<OstrelShadowedImageView> OstrelShadowedImageView::shadowWithView(const ui::ViewRef& view) {
    (void)kRegistered;
    // Must come before instantiation, which looks the layout up by name.
    uikit::registerLayouts();
    auto objects = ui::LayoutRegistry::instantiateLayout_withOwner("OstrelShadowedImageView", nullptr);
    auto frameView = objects.empty() ? nullptr : std::dynamic_pointer_cast<OstrelShadowedImageView>(objects.front());
    // Returns null when the layout gives no frame of this class, and the bare frame when there is
    // no view to wrap.
    if (!frameView || !view) return frameView;
    // Sizing comes first because the centre below is read from the new bounds. A 100 by 60 view
    // gives 124 by 84 and centre (62, 42), which leaves 12 on each side.
    frameView->setFrameToIncludeShadowsForView(*view);
    const gfx::Rect b = frameView->bounds();
    view->setCenter(gfx::Point(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2));
    frameView->addSubview(view);
    return frameView;
}

void OstrelShadowedImageView::setFrameToIncludeShadowsForView(const ui::View& view) {
    const gfx::Size s = view.bounds().size;
    setBounds(gfx::Rect(0, 0, s.width + 24, s.height + 24));
}

void OstrelShadowedImageView::setImage(const gfx::ImageRef& image) {
    // The image goes to the inner view that initWithCoder loaded; without one the call does
    // nothing.
    if (subView_ && subView_->imageView()) subView_->imageView()->setImage(image);
}

void OstrelShadowedImageView::initWithCoder(ui::Coder& coder) {
    ui::View::initWithCoder(coder);
    // Our layouts add subviews after initWithCoder; a view made by its own layout is that
    // layout's frame and gets its subviews from it.
    if (!subviews().empty() || coder.layoutName() == className()) return;
    uikit::registerLayouts();
    // The layout's first object is of this same class, so its decoding enters initWithCoder again.
    // The layout name check above ends it there; otherwise the loading would repeat without end.
    auto objects = ui::LayoutRegistry::instantiateLayout_withOwner(className(), self());
    auto inner = objects.empty() ? nullptr : std::dynamic_pointer_cast<OstrelShadowedImageView>(objects.front());
    if (!inner) return;
    // Zero insets pin the inner view to all four edges, so it follows this view's size.
    uikit::addSubview_withSidesConstrainsInsets(*this, inner, gfx::EdgeInsets());
    subView_ = inner;
}

// ---- BriskoMaskedVisualEffectView ---------------------------------------------------------

void BriskoMaskedVisualEffectView::layoutSubviews() {
    ui::VisualEffectView::layoutSubviews();
    const double s = ui::Screen::mainScreen().scale();
    const gfx::Size size = frame().size;
    // The bitmap needs whole pixels: a width of 100.5 at scale 2 gives 201.
    const int pw = int(std::lround(size.width * s)), ph = int(std::lround(size.height * s));
    gfx::ImageRef picture;
    if (pw > 0 && ph > 0) {
        // Not opaque, so pixels left unpainted stay transparent and the mask hides the effect
        // there. The size is already in pixels, hence scale 1 and the scaling of the context
        // below, which lets frames be given in points.
        gfx::ImageContext ic(gfx::Size(pw, ph), false, 1);
        gfx::Context& c = ic.context();
        c.scaleCTM(s, s);
        c.setFillColor(gfx::Color::white());
        if (contentView()) {
            // Brings the subview frames up to date before they are read; otherwise the mask could
            // follow old positions. Only direct subviews count, as full rectangles.
            contentView()->layoutIfNeeded();
            for (const auto& sub : contentView()->subviews()) c.fillRect(sub->frame());
        }
        picture = gfx::Image::withScaleAndOrientation(ic.image(), s, gfx::Orientation::Up);
    }
    auto maskLayer = ui::Layer::layer();
    maskLayer->setBounds(gfx::Rect(0, 0, size.width, size.height));
    // A layer's position refers to its centre by default, so half the size puts the mask exactly
    // over the view.
    maskLayer->setPosition(gfx::Point(size.width / 2, size.height / 2));
    maskLayer->setContents(picture);
    maskLayer->setContentsScale(s);
    layer()->setMask(maskLayer);
}
