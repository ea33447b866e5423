/*
 * Three controls keep a small state, change it from setters or touches, and paint it afresh in
 * drawRect. Setters only request a redraw, while changes made by a touch also send value-changed.
 * The slider turns a value into a thumb rectangle and a touch back into a value over the same
 * travel length, so drawing and dragging agree. Its begin step has to run before the continue and
 * end steps, since it records where the thumb was taken. The page control derives its size, its
 * dots and its tap test from one width formula.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
const gfx::Color kSystemBlue = gfx::Color::rgba(0, 122 / 255.0, 1);
const gfx::Color kTrackGrey = gfx::Color::rgba(0.47, 0.47, 0.5, 0.2);
constexpr double kThumb = 28;
constexpr double kTrackHeight = 4;
}  // namespace

// Makes these accessors callable by name with boxed values. Numbers are read as floats and go
// through the ordinary setters, so the same clamping applies; the setters answer with an empty
// value.
void Slider::registerMethods(core::Methods<Slider>& m) {
    using F = std::function<core::Value(Slider&, const core::Value&)>;
    m.add("value", F([](Slider& s, const core::Value&) { return core::Value(double(s.value())); }));
    m.add("setValue:", F([](Slider& s, const core::Value& v) { s.setValue(v.floatValue()); return core::Value(); }));
    m.add("setMinimumValue:", F([](Slider& s, const core::Value& v) { s.setMinimumValue(v.floatValue()); return core::Value(); }));
    m.add("setMaximumValue:", F([](Slider& s, const core::Value& v) { s.setMaximumValue(v.floatValue()); return core::Value(); }));
    m.add("setContinuous:", F([](Slider& s, const core::Value& v) { s.setContinuous(v.boolValue()); return core::Value(); }));
}

Slider::Slider() = default;

void Slider::setValue_animated(float v, bool) {
    // Clamping would let a NaN through, because every comparison with it is false, and it would
    // then spoil the thumb position.
    if (std::isnan(v)) return;
    v = std::clamp(v, min_, max_);
    // Compared after clamping: on a 0 to 1 slider already at 1, setting 5 changes nothing and asks
    // for no redraw.
    if (v == value_) return;
    value_ = v;
    setNeedsDisplay();
}

void Slider::setMinimumValue(float v) {
    min_ = v;
    // The limit set last wins and pushes the other along, because std::clamp needs min_ <= max_.
    // From 0 to 1, a new minimum of 5 gives limits 5 and 5 and a value of 5.
    if (max_ < min_) max_ = min_;
    value_ = std::clamp(value_, min_, max_);
    setNeedsDisplay();
}

void Slider::setMaximumValue(float v) {
    max_ = v;
    // Mirror of the minimum: a maximum below min_ pulls min_ down before the value is clamped.
    if (min_ > max_) min_ = max_;
    value_ = std::clamp(value_, min_, max_);
    setNeedsDisplay();
}

void Slider::setThumbImage_forState(gfx::ImageRef image, unsigned state) {
    thumbs_[state] = std::move(image);
    setNeedsDisplay();
}
gfx::ImageRef Slider::thumbImageForState(unsigned state) const { return imageFor(thumbs_, state); }
void Slider::setMinimumTrackImage_forState(gfx::ImageRef image, unsigned state) {
    minTracks_[state] = std::move(image);
    setNeedsDisplay();
}
void Slider::setMaximumTrackImage_forState(gfx::ImageRef image, unsigned state) {
    maxTracks_[state] = std::move(image);
    setNeedsDisplay();
}

gfx::Size Slider::thumbSize() const {
    auto img = currentThumbImage();
    return img ? img->size() : gfx::Size(kThumb, kThumb);
}

gfx::Rect Slider::trackRectForBounds(const gfx::Rect& b) const {
    return {b.origin.x, b.midY() - kTrackHeight / 2, b.size.width, kTrackHeight};
}

// The thumb's left edge moves over the track width less the thumb width, so the thumb stays within
// the track's ends. With a track of 100 and the default thumb of 28, travel is 72, and 0.5 on a 0
// to 1 slider puts the left edge at 36 and the centre at 50. Equal limits give a span of 0 instead
// of dividing by zero.
gfx::Rect Slider::thumbRectForBounds_trackRect_value(const gfx::Rect& b, const gfx::Rect& track, float value) const {
    gfx::Size t = thumbSize();
    double span = max_ > min_ ? double(value - min_) / double(max_ - min_) : 0;
    double travel = track.size.width - t.width;
    return {track.origin.x + travel * span, b.midY() - t.height / 2, t.width, t.height};
}

// Inverse of the thumb rectangle: taking off grabOffset_ turns the finger's x into the thumb's
// left edge. With a travel of 72, a grab at 10 and a finger at 46, the edge is 36 and the span
// 0.5. Fingers beyond either end clamp to the limits; a track no wider than the thumb yields min_.
float Slider::valueForTouch(Touch& touch) const {
    gfx::Rect track = trackRectForBounds(bounds());
    double travel = track.size.width - thumbSize().width;
    if (travel <= 0) return min_;
    double x = touch.locationInView(this).x - grabOffset_ - track.origin.x;
    double span = std::clamp(x / travel, 0.0, 1.0);
    return float(double(min_) + span * double(max_ - min_));
}

bool Slider::beginTrackingWithTouch_withEvent(Touch& touch, Event*) {
    gfx::Rect thumb = thumbRectForBounds_trackRect_value(bounds(), trackRectForBounds(bounds()), value_);
    gfx::Point p = touch.locationInView(this);
    // The 10 point margin makes the default 28 point thumb catch touches over 48 points. Returning
    // false refuses the touch.
    if (!thumb.insetBy(-10, -10).contains(p)) return false;
    // Without this offset the thumb's left edge would jump to the finger on the first move. It is
    // negative for a touch in the left margin.
    grabOffset_ = p.x - thumb.origin.x;
    return true;
}

bool Slider::continueTrackingWithTouch_withEvent(Touch& touch, Event* event) {
    float v = valueForTouch(touch);
    // Holding still, or dragging on past an end, gives the same value and so sends nothing.
    if (v != value_) {
        value_ = v;
        setNeedsDisplay();
        if (continuous_) sendEvents(ControlEventValueChanged, event);
    }
    return true;
}

// Without a touch the last tracked value stands. The event goes out even if the value did not
// move, and for a slider that is not continuous it is the only value-changed of the drag.
void Slider::endTrackingWithTouch_withEvent(Touch* touch, Event* event) {
    if (touch) {
        value_ = valueForTouch(*touch);
        setNeedsDisplay();
    }
    sendEvents(ControlEventValueChanged, event);
}

void Slider::drawRect(const gfx::Rect&) {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx) return;
    gfx::Rect b = bounds();
    gfx::Rect track = trackRectForBounds(b);
    gfx::Rect thumb = thumbRectForBounds_trackRect_value(b, track, value_);
    // Both track parts meet under the thumb's centre, and the thumb is painted after them to cover
    // the joint.
    double split = thumb.midX();
    gfx::Rect minPart(track.origin.x, track.origin.y, split - track.origin.x, track.size.height);
    gfx::Rect maxPart(split, track.origin.y, track.maxX() - split, track.size.height);
    unsigned s = state();
    if (auto img = imageFor(minTracks_, s))
        img->drawInRect(*ctx, minPart);
    else {
        ctx->setFillColor(minTint_.value_or(kSystemBlue));
        ctx->fillPath(gfx::Path::roundedRect(minPart, kTrackHeight / 2));
    }
    if (auto img = imageFor(maxTracks_, s))
        img->drawInRect(*ctx, maxPart);
    else {
        ctx->setFillColor(maxTint_.value_or(kTrackGrey));
        ctx->fillPath(gfx::Path::roundedRect(maxPart, kTrackHeight / 2));
    }
    if (auto img = currentThumbImage()) {
        img->drawInRect(*ctx, thumb);  // upright in the view's y-down space
    } else {
        // The saved state confines the shadow to the thumb; otherwise the veil for a disabled
        // slider would cast one too.
        ctx->saveGState();
        ctx->setShadow({0, 2}, 4, gfx::Color::black().withAlpha(0.25));
        ctx->setFillColor(thumbTint_.value_or(gfx::Color::white()));
        ctx->fillEllipseInRect(thumb.insetBy(1, 1));
        ctx->restoreGState();
    }
    // Painted last, so it fades track and thumb alike.
    if (!isEnabled()) {
        ctx->setFillColor(gfx::Color::white().withAlpha(0.5));
        ctx->fillRect(b);
    }
}

// --- switch

Switch::Switch() { setFrame(gfx::Rect(0, 0, 51, 31)); }

void Switch::setOn_animated(bool on, bool) {
    if (on == on_) return;
    on_ = on;
    setNeedsDisplay();
}

void Switch::endTrackingWithTouch_withEvent(Touch* touch, Event* event) {
    // A release up to 70 points outside still toggles: for a width of 51, x from -70 to 121. A
    // missing touch leaves the state alone.
    if (!touch || !bounds().insetBy(-70, -70).contains(touch->locationInView(this))) return;
    // Changed before the event is sent, so handlers read the new state from isOn().
    on_ = !on_;
    setNeedsDisplay();
    sendEvents(ControlEventValueChanged, event);
}

void Switch::drawRect(const gfx::Rect&) {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx) return;
    gfx::Rect b(0, 0, 51, 31);
    // The pill keeps its size and is centred: in a view 71 wide it starts at x = 10.
    b.origin = {(bounds().size.width - 51) / 2, (bounds().size.height - 31) / 2};
    ctx->setFillColor(on_ ? onTint_.value_or(gfx::Color::rgba(52 / 255.0, 199 / 255.0, 89 / 255.0)) : gfx::Color::white(0.9));
    ctx->fillPath(gfx::Path::roundedRect(b, 15.5));
    // The 27 point knob keeps a 2 point gap at either end: within the pill it starts at 2 when off
    // and at 22 when on, ending at 49 of 51.
    gfx::Rect knob(on_ ? b.maxX() - 29 : b.origin.x + 2, b.origin.y + 2, 27, 27);
    ctx->saveGState();
    ctx->setShadow({0, 2}, 3, gfx::Color::black().withAlpha(0.2));
    ctx->setFillColor(gfx::Color::white());
    ctx->fillEllipseInRect(knob);
    ctx->restoreGState();
}

// --- page control

namespace {
constexpr double kDot = 7, kDotSpacing = 9, kPageHeight = 26;
}

void PageControl::setNumberOfPages(long n) {
    pages_ = std::max(0L, n);
    // Shrinking from 5 pages to 3 while on page 4 lands on page 2. The inner max keeps the upper
    // bound at 0 when there are no pages.
    current_ = std::clamp(current_, 0L, std::max(0L, pages_ - 1));
    updateHidden();
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void PageControl::setCurrentPage(long p) {
    current_ = std::clamp(p, 0L, std::max(0L, pages_ - 1));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool h) {
    hidesSingle_ = h;
    updateHidden();
}

// Writes the hidden flag outright, so a page count change replaces whatever setHidden() was given
// before.
void PageControl::updateHidden() { setHidden(hidesSingle_ && pages_ <= 1); }

gfx::Size PageControl::sizeForNumberOfPages(long n) const {
    if (n <= 0) return {0, kPageHeight};
    // Three pages take 3 * 7 + 2 * 9 + 16 = 55; the 16 is side padding, which tapping and drawing
    // subtract again to find the dots.
    return {double(n) * kDot + double(n - 1) * kDotSpacing + 16, kPageHeight};
}

void PageControl::endTrackingWithTouch_withEvent(Touch* touch, Event* event) {
    if (!touch || pages_ <= 1) return;
    gfx::Point p = touch->locationInView(this);
    if (!bounds().contains(p)) return;
    double dotsWidth = sizeForNumberOfPages(pages_).width - 16;
    double x0 = (bounds().size.width - dotsWidth) / 2;
    // For three pages in a width of 55, x0 is 8 and the centre of dot 1 is 8 + 16 + 3.5 = 27.5, so
    // a tap at 20 goes to page 0.
    double currentX = x0 + double(current_) * (kDot + kDotSpacing) + kDot / 2;
    long next = p.x < currentX ? current_ - 1 : current_ + 1;
    // No wrapping: a tap beyond the first or last page changes nothing and sends no event.
    if (next < 0 || next >= pages_) return;
    current_ = next;
    setNeedsDisplay();
    sendEvents(ControlEventValueChanged, event);
}

void PageControl::drawRect(const gfx::Rect&) {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx || pages_ <= 0) return;
    double dotsWidth = sizeForNumberOfPages(pages_).width - 16;
    double x = (bounds().size.width - dotsWidth) / 2;
    double y = (bounds().size.height - kDot) / 2;
    for (long i = 0; i < pages_; ++i) {
        ctx->setFillColor(i == current_ ? currentTint_.value_or(gfx::Color::white())
                                        : dotTint_.value_or(gfx::Color::white().withAlpha(0.3)));
        ctx->fillEllipseInRect(gfx::Rect(x, y, kDot, kDot));
        x += kDot + kDotSpacing;
    }
}

}  // namespace ui
