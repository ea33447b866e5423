/*
 * Paints colour swatches: a drawable becomes a button background, cut to an oval in the round
 * style, and a plain colour becomes a ringed dot drawn by hand. The oval is cut for the size the
 * button has when the drawable is set, so style, frame, border options and border colours have to
 * be in place before setDrawable. The border accessors share one target, the ring view while it
 * exists and the button itself otherwise.
 */
#include "colors/ColorButtons.h"

#include <cmath>

#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"
#include "uikit/ColorUtilities.h"
#include "uikit/ImageUtilities.h"
#include "uikit/ViewCategories.h"

namespace {

// The image drawn over bounds, clipped to the oval inset by 3.5 points, the oval stroked in
// black with a 1-point line; at the image's scale.
gfx::ImageRef roundSwatch(const gfx::ImageRef& image, gfx::Size size) {
    // An absent image or an empty size gives the image back unclipped, so no zero-sized context is
    // made.
    if (!image || size.width <= 0 || size.height <= 0) return image;
    gfx::ImageContext ic(size, false, image->scale() > 0 ? image->scale() : 0);
    auto& ctx = ic.context();
    gfx::Rect bounds{0, 0, size.width, size.height};
    // The 1-point stroke covers 3 to 4 points from the edge, under the black outline of the
    // rounded view, which covers 3 to 5. A 40-point swatch gets an oval 33 points wide.
    gfx::Rect oval{3.5, 3.5, size.width - 7, size.height - 7};
    ctx.saveGState();
    ctx.clip(gfx::Path::ellipse(oval));
    image->drawInRect(ctx, bounds);
    // The clip has to go before stroking: the line straddles the oval, and its outer half would be
    // cut off.
    ctx.restoreGState();
    ctx.setStrokeColor(gfx::Color::black());
    ctx.setLineWidth(1);
    ctx.strokePath(gfx::Path::ellipse(oval));
    return ic.image();
}

}  // namespace

void ColorButton::setStyle(std::string style) {
    style_ = std::move(style);
    if (isRounded()) {
        // The radius comes first because placeRoundViews reads it back from the button to shape
        // both extra views.
        uikit::setCornerRadius(*this, frame().size.width / 2);
        makeRoundViews();
    } else {
        // The ring's colour and width go with it, and from here on the border accessors act on the
        // button itself.
        if (selectionView_) selectionView_->removeFromSuperview();
        if (roundedView_) roundedView_->removeFromSuperview();
        selectionView_.reset();
        roundedView_.reset();
        uikit::setCornerRadius(*this, 0);
    }
}

void ColorButton::makeRoundViews() {
    if (!selectionView_) {
        selectionView_ = core::make<ui::View>();
        selectionView_->setUserInteractionEnabled(false);
        uikit::setBorderWidth(*selectionView_, kRingWidth);
        // The ring stays invisible until a border colour is set, normally by setDrawable.
        uikit::setBorderColor(*selectionView_, gfx::Color::clear());
        addSubview(selectionView_);
    }
    if (!roundedView_) {
        roundedView_ = core::make<ui::View>();
        roundedView_->setUserInteractionEnabled(false);
        uikit::setBorderWidth(*roundedView_, 2);
        uikit::setBorderColor(*roundedView_, gfx::Color::black());
        addSubview(roundedView_);
    }
    placeRoundViews();
}

void ColorButton::placeRoundViews() {
    if (!selectionView_ || !roundedView_) return;
    gfx::Rect b = bounds();
    double radius = uikit::cornerRadius(*this);
    selectionView_->setFrame(b);
    uikit::setCornerRadius(*selectionView_, radius);
    // Inset and radius shrink by the same 3 points, which keeps the curves concentric: a 40-point
    // button with radius 20 gets a 34-point view with radius 17. A radius below 3 stops at 0.
    roundedView_->setFrame(gfx::Rect{b.origin.x + 3, b.origin.y + 3, b.size.width - 6, b.size.height - 6});
    uikit::setCornerRadius(*roundedView_, std::max(0.0, radius - 3));
}

void ColorButton::setFrame(const gfx::Rect& f) {
    // The base goes first, since placeRoundViews lays the two views out from the new bounds.
    ui::Button::setFrame(f);
    if (isRounded()) {
        uikit::setCornerRadius(*this, f.size.width / 2);
        placeRoundViews();
    }
}

void ColorButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    // The order matters: the rounded view ends on top, so its black outline covers the inner 2
    // points of the 5-point ring and 3 points of ring colour show.
    if (selectionView_) bringSubviewToFront(selectionView_.get());
    if (roundedView_) bringSubviewToFront(roundedView_.get());
}

void ColorButton::setDrawable(std::optional<uikit::Drawable> d) {
    drawable_ = std::move(d);
    // Clearing removes both images but leaves tint, border and background colour as the last
    // drawable set them.
    if (!drawable_) {
        setBackgroundImage_forState(nullptr, ui::ControlStateNormal);
        setBackgroundImage_forState(nullptr, ui::ControlStateHighlighted);
        return;
    }
    gfx::ImageRef normal = drawable_->image();
    gfx::ImageRef highlighted = drawable_->highlightedDrawable().image();
    if (isRounded()) {
        normal = roundSwatch(normal, bounds().size);
        highlighted = roundSwatch(highlighted, bounds().size);
    }
    setBackgroundImage_forState(normal, ui::ControlStateNormal);
    setBackgroundImage_forState(highlighted, ui::ControlStateHighlighted);
    setTintColor(drawable_->suggestedContrastColor());
    // The background takes the border colour of the opposite kind. The options are read only here,
    // so changing them later has no effect until a drawable is set again.
    if (drawable_->isLight()) {
        setBorderColor(lightBorderColor_);
        setBackgroundColor(darkBorderColor_);
        setBorderWidth((borderOptions_ & BorderOnLight) ? kRingWidth : 0);
    } else {
        setBorderColor(darkBorderColor_);
        setBackgroundColor(lightBorderColor_);
        setBorderWidth((borderOptions_ & BorderOnDark) ? kRingWidth : 0);
    }
}

void ColorButton::setButtonState(int s) {
    buttonState_ = s;
    // The check mark uses the image slot and the drawable the background slot, so neither replaces
    // the other.
    setImage_forState(s == 1 ? uikit::imageNamed("bk20.checkmark") : nullptr, ui::ControlStateNormal);
}

std::optional<gfx::Color> ColorButton::borderColor() const {
    return uikit::borderColor(selectionView_ ? *selectionView_ : static_cast<const ui::View&>(*this));
}

void ColorButton::setBorderColor(std::optional<gfx::Color> c) {
    uikit::setBorderColor(selectionView_ ? *selectionView_ : static_cast<ui::View&>(*this), std::move(c));
}

double ColorButton::borderWidth() const {
    return uikit::borderWidth(selectionView_ ? *selectionView_ : static_cast<const ui::View&>(*this));
}

void ColorButton::setBorderWidth(double w) {
    uikit::setBorderWidth(selectionView_ ? *selectionView_ : static_cast<ui::View&>(*this), w);
}

// ---- OstrelColorButton --------------------------------------------------------------------

void OstrelColorButton::setColor(std::optional<gfx::Color> c) {
    color_ = std::move(c);
    setNeedsDisplay();
}

gfx::Color OstrelColorButton::ringColorFor(const std::optional<gfx::Color>& c) {
    if (!c) return gfx::Color::white();
    auto hsb = c->hsbaComponents();
    // Both limits are strict: saturation 0.05 with brightness 0.95 gets the grey, saturation 0.1
    // stays white. A colour without HSB components also gets white.
    if (hsb && hsb->s < 0.1 && hsb->b > 0.9) return gfx::Color::white(230.0 / 255.0);
    return gfx::Color::white();
}

void OstrelColorButton::drawRect(const gfx::Rect&) {
    setBackgroundImage_forState(nullptr, ui::ControlStateNormal);
    auto* ctx = gfx::currentContext();
    if (!ctx) return;
    gfx::Rect b = bounds();
    double radius = frame().size.height / 3.5;
    gfx::Point centre{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    gfx::Path circle;
    circle.addArc(centre, radius, 0, 2 * M_PI, false);
    ctx->setStrokeColor(ringColorFor(color_));
    ctx->setLineWidth(3);
    // The 3-point line is centred on the circle and the fill then covers its inner half, leaving
    // 1.5 points of ring. At a height of 28 the dot has radius 8 and the ring reaches 9.5. Filling
    // first would shrink the dot.
    ctx->strokePath(circle);
    ctx->setFillColor(color_ ? *color_ : gfx::Color::black());
    ctx->fillPath(circle);
}
