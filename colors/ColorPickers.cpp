/*
 * Turns touches and wheel movement into colour components and draws the two controls that show
 * them. The hue strip moves under a fixed centre line, so it works with relative distances, while
 * the square maps a touch position directly to saturation and brightness. User input changes the
 * stored value, updates the display and sends ValueChanged; setHue on either control sends no
 * action, so an owner can pass a colour back without a loop. The square caches its gradient per
 * hue.
 */
#include "colors/ColorPickers.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"
#include "platform/ui/Touch.h"

double wrapHue(double h) {
    // NaN and infinities become hue 0. Otherwise fmod keeps the sign of its input, so -0.25 stays
    // negative and needs the added turn to become 0.75, while 1.25 gives 0.25.
    if (!std::isfinite(h)) return 0;
    h = std::fmod(h, 1.0);
    if (h < 0) h += 1;
    // A tiny negative value rounds up to exactly 1 when 1 is added: that is hue 0.
    if (h >= 1) h = 0;
    return h;
}

void drawHueStrip(gfx::Context& ctx, const gfx::Rect& r, double hue) {
    const double w = r.size.width;
    for (double i = 0; i < w; i += 1) {
        // The rectangle is taken as the whole strip: hue falls at its middle and the columns to
        // either side run away from it, wrapping past red. The scale must agree with hueAtColumn
        // and translateBy, or the strip would slip under the finger.
        ctx.setFillColor(gfx::Color::hsba(wrapHue((i - w / 2) / ColorHuePicker::kPointsPerTurn + hue), 1, 1));
        ctx.fillRect({r.origin.x + i, r.origin.y, 1, r.size.height});
    }
    ctx.setFillColor(gfx::Color::white());
    ctx.fillRect({r.origin.x + std::floor(w / 2), r.origin.y, 1, r.size.height});
}

gfx::ImageRef renderSaturationBrightnessGradient(gfx::Size size, double hue) {
    gfx::ImageContext ic(size, true, 1);
    auto& ctx = ic.context();
    const double w = size.width, h = size.height;
    for (double r = 0; r < h; r += 1) {
        // Brightness runs from 1 in the top row to 0 in the bottom one; five rows give 1, 0.75,
        // 0.5, 0.25 and 0. A single row would divide by zero and gets full brightness.
        double m = h > 1 ? 1 - r / (h - 1) : 1;
        ctx.saveGState();
        // A linear gradient also spreads at right angles to its axis, so without the clip each row
        // would paint over the others. Two stops are enough because RGB is linear in saturation
        // when hue and brightness are fixed.
        ctx.clipToRect({0, r, w, 1});
        ctx.drawLinearGradient({{gfx::Color::hsba(hue, 0, m), gfx::Color::hsba(hue, 1, m)}, {}}, {0, r}, {w, r},
                               gfx::GradientDrawsBeforeStart | gfx::GradientDrawsAfterEnd);
        ctx.restoreGState();
    }
    return ic.image();
}

void drawSaturationBrightnessSquare(gfx::Context& ctx, const gfx::Rect& r, double cornerRadius, double hue,
                                    const gfx::ImageRef& picture) {
    ctx.saveGState();
    if (cornerRadius > 0) ctx.clip(gfx::Path::roundedRect(r, cornerRadius));
    // The pure hue lies beneath the picture and is what shows when there is none.
    ctx.setFillColor(gfx::Color::hsba(hue, 1, 1));
    ctx.fillRect(r);
    if (picture) picture->drawInRect(ctx, r);
    ctx.restoreGState();
}

namespace {

// Non-finite input, including positive infinity, becomes 0; std::clamp alone would let NaN
// through.
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0; }

}  // namespace

// ---- Knob -------------------------------------------------------------------------------------

std::shared_ptr<ColorSquareKnob> ColorSquareKnob::addTo(ui::View& square, double diameter, double ringWidth) {
    auto knob = core::make<ColorSquareKnob>();
    // Touches on the knob have to reach the square below it, which does the tracking.
    knob->setUserInteractionEnabled(false);
    knob->setFrame({0, 0, diameter, diameter});
    knob->layer()->setCornerRadius(diameter / 2);
    knob->layer()->setBorderWidth(ringWidth);
    knob->layer()->setBorderColor(gfx::Color::white());
    square.addSubview(knob);
    return knob;
}

void ColorSquareKnob::place(gfx::Point centre, const gfx::Color& fill) {
    const double d = diameter();
    setFrame({centre.x - d / 2, centre.y - d / 2, d, d});
    setBackgroundColor(fill);
}

// ---- Hue strip --------------------------------------------------------------------------------

ColorHuePicker::~ColorHuePicker() {
    // The timer repeats, so it is stopped here rather than left to find on its next tick that the
    // picker is gone.
    if (timer_) timer_->invalidate();
}

void ColorHuePicker::setHue(double h) {
    const double wrapped = wrapHue(h);
    // The comparison follows wrapping, so 1.0 equals 0.0 and causes no redraw.
    if (wrapped == hue_) return;
    hue_ = wrapped;
    setNeedsDisplay();
}

double ColorHuePicker::hueAtColumn(double i, double w) const { return wrapHue((i - w / 2) / kPointsPerTurn + hue_); }

void ColorHuePicker::translateBy(double dx) {
    // Dragging right brings lower hues to the centre, hence the minus: a drag of half
    // kPointsPerTurn lowers the hue by 0.5. The action is sent even for a distance of 0, as when a
    // touch begins.
    setHue(hue_ - dx / kPointsPerTurn);
    sendActionsForControlEvents(ui::ControlEventValueChanged);
}

void ColorHuePicker::scrollWheel(gfx::Point delta) { translateBy(delta.x); }

bool ColorHuePicker::beginTrackingWithTouch_withEvent(ui::Touch& touch, ui::Event* event) {
    // A new touch is refused while a tap animation runs, since both would be writing the hue.
    if (!ScrollableControl::beginTrackingWithTouch_withEvent(touch, event) || animated_) return false;
    began_ = true;
    handleTouch(touch);
    return true;
}

bool ColorHuePicker::continueTrackingWithTouch_withEvent(ui::Touch& touch, ui::Event* event) {
    bool go = ScrollableControl::continueTrackingWithTouch_withEvent(touch, event);
    if (go) handleTouch(touch);
    // Any continued tracking rules out a tap. The flag is cleared after handleTouch, as it is in
    // endTracking, where handleTouch still has to read it.
    began_ = false;
    return go;
}

void ColorHuePicker::endTrackingWithTouch_withEvent(ui::Touch* touch, ui::Event* event) {
    ScrollableControl::endTrackingWithTouch_withEvent(touch, event);
    if (touch) handleTouch(*touch);
    began_ = false;
}

void ColorHuePicker::handleTouch(ui::Touch& touch) {
    // A touch that ends without having moved is a tap: the strip glides until the tapped hue is
    // central. After a drag, the end applies the last bit of movement instead.
    if (touch.phase() == ui::TouchPhase::Ended && began_) {
        animated_ = true;
        startTapAnimation(touch.locationInView(this).x);
        return;
    }
    animated_ = false;
    double dx = touch.phase() == ui::TouchPhase::Began
                    ? 0
                    : touch.locationInView(this).x - touch.previousLocationInView(this).x;
    translateBy(dx);
}

void ColorHuePicker::startTapAnimation(double tapX) {
    if (timer_) timer_->invalidate();
    const double from = hue_;
    // The target is deliberately not wrapped, so the glide follows the distance tapped. From 0.9,
    // a tap 0.2 of a turn to the right aims for 1.1 and passes through 1.0 to end at 0.1; wrapping
    // first would send it backwards through the whole range.
    const double to = hue_ + (tapX - bounds().size.width / 2) / kPointsPerTurn;
    std::weak_ptr<ColorHuePicker> weak = std::static_pointer_cast<ColorHuePicker>(shared_from_this());
    auto tick = std::make_shared<int>(0);
    // The callback holds a weak reference, so a running animation does not keep the picker alive.
    timer_ = core::RunLoop::main().scheduleTimer(1.0 / 60, true, [weak, from, to, tick](core::Timer& timer) {
        // The elapsed time counts ticks (not a sum of intervals), so the 17th tick lands on
        // the end exactly.
        double t = *tick / 60.0;
        ++*tick;
        auto self = weak.lock();
        bool last = t > kTapDuration || !self;
        if (last) {
            // Pinning the time to the duration makes p exactly 1, so the last step sets the target
            // itself.
            t = kTapDuration;
            timer.invalidate();
        }
        if (!self) return;
        // Cleared before the final action, so a handler already finds the picker open to new
        // touches.
        if (last) self->animated_ = false;
        double p = t / kTapDuration;
        // Eases in and out: a quarter of the time covers 0.125 of the way, half covers 0.5 and
        // three quarters 0.875.
        double e = p < 0.5 ? 2 * p * p : 1 - 2 * (1 - p) * (1 - p);
        self->setHue(from * (1 - e) + to * e);
        self->sendActionsForControlEvents(ui::ControlEventValueChanged);
    });
}

// Other recognizers are refused so that they cannot take a drag away from touch tracking.
bool ColorHuePicker::gestureRecognizerShouldBegin(ui::GestureRecognizer& g) { return &g == scrollRecognizer().get(); }

void ColorHuePicker::drawRect(const gfx::Rect& r) {
    if (auto* ctx = gfx::currentContext()) drawHueStrip(*ctx, r, hue_);
}

// ---- Saturation-brightness square -------------------------------------------------------------

void ColorSaturationLightnessPicker::setHue(double h) {
    // The panel gives the hue again with every change of the colour: the gradient is rebuilt
    // only for another hue (a round trip through RGB may move it by rounding only).
    if (!gradient_ || std::fabs(h - hue_) > 1e-9) {
        gradient_.reset();
        // The scaled copy is made from the gradient, so the two are dropped together.
        scaledGradient_.reset();
    }
    hue_ = h;
    placeKnob();
    setNeedsDisplay();
}

void ColorSaturationLightnessPicker::layoutSubviews() {
    ScrollableControl::layoutSubviews();
    // The knob's position is a fraction of the bounds and has to be worked out again when they
    // change.
    placeKnob();
}

void ColorSaturationLightnessPicker::placeKnob() {
    // The ring is as wide as the stroke around the marker was, centred on its edge.
    if (!knob_) knob_ = ColorSquareKnob::addTo(*this, kMarkerDiameter + 2, 2);
    const gfx::Size size = bounds().size;
    // The vertical axis is flipped, with full brightness at the top: on a 200 by 100 square,
    // saturation 0.25 and lightness 0.75 put the centre at (50, 25). lightness_ is used as HSB
    // brightness.
    knob_->place({saturation_ * size.width, (1 - lightness_) * size.height},
                 gfx::Color::hsba(hue_, saturation_, lightness_, 1));
}

void ColorSaturationLightnessPicker::scrollWheel(gfx::Point delta) {
    gfx::Size size = bounds().size;
    if (size.width > 0) saturation_ = clamp01(saturation_ + delta.x / size.width);
    if (size.height > 0) lightness_ = clamp01(lightness_ - delta.y / size.height);
    // Moving the knob is enough: the picture depends on the hue alone, so no redraw is requested.
    placeKnob();
    sendActionsForControlEvents(ui::ControlEventValueChanged);
}

bool ColorSaturationLightnessPicker::beginTrackingWithTouch_withEvent(ui::Touch& touch, ui::Event* event) {
    bool go = ScrollableControl::beginTrackingWithTouch_withEvent(touch, event);
    if (go) handleTouch(touch);
    return go;
}

bool ColorSaturationLightnessPicker::continueTrackingWithTouch_withEvent(ui::Touch& touch, ui::Event* event) {
    bool go = ScrollableControl::continueTrackingWithTouch_withEvent(touch, event);
    if (go) handleTouch(touch);
    return go;
}

void ColorSaturationLightnessPicker::endTrackingWithTouch_withEvent(ui::Touch* touch, ui::Event* event) {
    ScrollableControl::endTrackingWithTouch_withEvent(touch, event);
    if (touch) handleTouch(*touch);
}

void ColorSaturationLightnessPicker::handleTouch(ui::Touch& touch) {
    gfx::Point p = touch.locationInView(this);
    gfx::Size size = bounds().size;
    if (size.width <= 0 || size.height <= 0) return;
    // Clamping lets a drag leave the square and stay on its edge: x 250 on a width of 200 gives
    // saturation 1.
    saturation_ = clamp01(p.x / size.width);
    lightness_ = 1 - clamp01(p.y / size.height);
    placeKnob();
    sendActionsForControlEvents(ui::ControlEventValueChanged);
}

bool ColorSaturationLightnessPicker::gestureRecognizerShouldBegin(ui::GestureRecognizer& g) {
    return &g == scrollRecognizer().get();
}

void ColorSaturationLightnessPicker::drawRect(const gfx::Rect& r) {
    auto* ctx = gfx::currentContext();
    if (!ctx) return;
    if (!gradient_ && r.size.width >= 1 && r.size.height >= 1) {
        // Rounding up gives whole pixels. The gradient is kept when the size changes, and only the
        // scaled copy below is made again.
        gradient_ = renderSaturationBrightnessGradient({std::ceil(r.size.width), std::ceil(r.size.height)}, hue_);
        ++renders_;
    }
    if (gradient_) {
        // Scaled to the screen once per hue, so a redraw copies it rather than scaling it.
        const double scale = contentScaleFactor() > 0 ? contentScaleFactor() : 1;
        if (!scaledGradient_ || scaledGradient_->size() != r.size || scaledGradient_->scale() != scale) {
            gfx::ImageContext ic(r.size, true, scale);
            gradient_->drawInRect(ic.context(), {0, 0, r.size.width, r.size.height});
            scaledGradient_ = ic.image();
        }
    }
    // Without a gradient, as when the area is under one point, the scaled picture is empty and the
    // plain hue is drawn.
    drawSaturationBrightnessSquare(*ctx, r, layer()->cornerRadius(), hue_, scaledGradient_);
}
