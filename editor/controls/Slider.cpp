/*
 * Turns touches into an integer between two bounds and draws that integer as a knob on a two-part
 * track. A touch goes through handleTouch to valueForLocation, which undoes the control's turn and
 * asks the layout for a fraction of the knob's travel; the result is clamped, stored by setValue
 * and announced. Drawing runs the other way: fraction() turns the stored integer back into a share
 * of the range, and the layout paints the track and then the knob from it. Both directions use the
 * same transform and horizontal frame, so a change to one must be matched in the other.
 */
#include "editor/controls/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Context.h"
#include "platform/gfx/NamedColors.h"
#include "platform/gfx/Path.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Touch.h"

namespace {
constexpr const char* kRegular = "regular";
constexpr const char* kThin = "thin";
constexpr const char* kColored = "colored";
}  // namespace

// ---- SliderTrackColor -----------------------------------------------------------------------

std::shared_ptr<SliderTrackColor> SliderTrackColor::trackColorWithNormalColor_trackingColor(gfx::Color normal,
                                                                                           gfx::Color tracking) {
    return core::make<SliderTrackColor>(normal, tracking);
}

// ---- SliderKnob -------------------------------------------------------------------------------

std::shared_ptr<SliderKnob> SliderKnob::regularKnob() {
    // A knob made by one of these three has no layout yet, so knobRect gives it the full frame
    // without an offset until knobForLayout links it.
    return core::make<SliderKnob>(gfx::namedColor("slider.knob.regular"), 12, true);
}
std::shared_ptr<SliderKnob> SliderKnob::thinKnob() {
    return core::make<SliderKnob>(gfx::namedColor("slider.knob.thin"), 16, false);
}
std::shared_ptr<SliderKnob> SliderKnob::coloredKnob() {
    return core::make<SliderKnob>(gfx::namedColor("PreferenceBlue"), 16, true);
}

std::shared_ptr<SliderKnob> SliderKnob::knobForLayout(const std::shared_ptr<SliderLayout>& layout) {
    // A null layout reads as an empty style, which matches neither name and so takes the regular
    // knob.
    const std::string style = layout ? layout->style() : std::string();
    auto knob = style == kThin ? thinKnob() : style == kColored ? coloredKnob() : regularKnob();
    // The layout owns the knob, so this link back is weak; a strong one would keep both alive
    // forever.
    knob->layout_ = layout;
    return knob;
}

gfx::Rect SliderKnob::knobRect(const gfx::Rect& r, double value) const {
    auto l = layout();
    const double start = l ? l->trackStart(r) : r.origin.x;
    const double end = l ? l->trackEnd(r) : r.maxX();
    // The travel is the track's length less the knob's own size, which keeps the whole knob on the
    // track. With a track from 0 to 200 and size 12, value 0.5 gives x = 0.5 * 188 = 94, so the
    // centre is at 100.
    return {start + value * (end - start - size_), r.midY() - size_ / 2, size_, size_};
}

void SliderKnob::drawRect_value(const gfx::Rect& r, double value) const {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx) return;
    const gfx::Rect square = knobRect(r, value);
    if (filled_) {
        ctx->setFillColor(color_);
        ctx->fillEllipseInRect(square);
        return;
    }
    // The outline would let the track show through: clear what lies under the knob first.
    ctx->clearRect(square);
    ctx->setStrokeColor(color_);
    ctx->setLineWidth(1);
    ctx->strokePath(gfx::Path::ellipse(square));
}

// ---- SliderTrack ------------------------------------------------------------------------------

std::shared_ptr<SliderTrack> SliderTrack::regularTrack() {
    auto c = SliderTrackColor::trackColorWithNormalColor_trackingColor(gfx::namedColor("slider.track.regular"),
                                                                       gfx::namedColor("slider.track.regular.tracking"));
    // One colour pair serves both parts and both are 12 thick, so the regular track looks like a
    // single bar; its colour changes while the finger is down.
    return core::make<SliderTrack>(c, c, 12, 12);
}
std::shared_ptr<SliderTrack> SliderTrack::thinTrack() {
    auto c = SliderTrackColor::trackColorWithNormalColor_trackingColor(gfx::namedColor("slider.track.thin"),
                                                                       gfx::namedColor("slider.track.thin"));
    return core::make<SliderTrack>(c, c, 1, 1);
}
std::shared_ptr<SliderTrack> SliderTrack::coloredTrack() {
    auto minimum = SliderTrackColor::trackColorWithNormalColor_trackingColor(gfx::namedColor("PreferenceBlue"),
                                                                             gfx::namedColor("PreferenceBlue"));
    auto maximum = SliderTrackColor::trackColorWithNormalColor_trackingColor(gfx::namedColor("slider.track.colored"),
                                                                             gfx::namedColor("slider.track.colored"));
    // The part below the value is 6 thick and the part above it 3, so the two differ in weight as
    // well as colour.
    return core::make<SliderTrack>(minimum, maximum, 6, 3);
}

std::shared_ptr<SliderTrack> SliderTrack::trackForLayout(const std::shared_ptr<SliderLayout>& layout) {
    const std::string style = layout ? layout->style() : std::string();
    auto track = style == kThin ? thinTrack() : style == kColored ? coloredTrack() : regularTrack();
    track->layout_ = layout;
    return track;
}

// The x where the two parts meet. Half the thicker part's size is kept free at both ends, so on a
// long enough track neither part vanishes. For the colored track from 0 to 206, t is 6: value 0
// gives 3, value 0.5 gives 103 and value 1 gives 203.
double SliderTrack::split(const gfx::Rect& r, double value) const {
    auto l = layout();
    const double start = l ? l->trackStart(r) : r.origin.x;
    const double end = l ? l->trackEnd(r) : r.maxX();
    const double t = std::max(left_, right_);
    return start + t / 2 + value * (end - start - t);
}

gfx::Rect SliderTrack::minimumRect(const gfx::Rect& r, double value) const {
    auto l = layout();
    const double start = l ? l->trackStart(r) : r.origin.x;
    // Centred on the frame's middle line by its own thickness, as the maximum part is by its own,
    // so parts of 6 and 3 share one axis.
    return {start, r.midY() - left_ / 2, split(r, value) - start, left_};
}

gfx::Rect SliderTrack::maximumRect(const gfx::Rect& r, double value) const {
    auto l = layout();
    const double end = l ? l->trackEnd(r) : r.maxX();
    const double s = split(r, value);
    return {s, r.midY() - right_ / 2, end - s, right_};
}

void SliderTrack::drawRect_tracking_value(const gfx::Rect& r, bool tracking, double value) const {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx) return;
    auto fill = [&](const gfx::Rect& part, const SliderTrackColor& colour, double thickness) {
        // A frame shorter than the track is thick can give a negative width: regular, 4 wide,
        // value 0 puts the split at 6 and leaves the maximum part 4 - 6 = -2. Such a part is
        // skipped.
        if (part.size.width <= 0) return;
        ctx->setFillColor(tracking ? colour.trackingColor() : colour.normalColor());
        ctx->fillPath(gfx::Path::roundedRect(part, thickness / 2));
    };
    // Both parts take their edge from the same split(), so they meet without a gap or an overlap.
    fill(minimumRect(r, value), *minimum_, left_);
    fill(maximumRect(r, value), *maximum_, right_);
}

// ---- SliderLayout -----------------------------------------------------------------------------

std::shared_ptr<SliderLayout> SliderLayout::regularStyleLayout() { return core::make<SliderLayout>(kRegular, 0); }
// The offset of 6 pulls the thin track in at both ends, and the knob's travel with it, since both
// measure from trackStart and trackEnd.
std::shared_ptr<SliderLayout> SliderLayout::thinStyleLayout() { return core::make<SliderLayout>(kThin, 6); }
std::shared_ptr<SliderLayout> SliderLayout::coloredStyleLayout() { return core::make<SliderLayout>(kColored, 0); }

std::shared_ptr<SliderLayout> SliderLayout::layoutForStyle(const std::string& style) {
    // The three style functions return a bare layout with no knob or track, which would draw
    // nothing; the two calls below complete it. They need the layout to be shared-owned already,
    // because the knob and track keep weak pointers to it.
    auto layout = style == kThin ? thinStyleLayout() : style == kColored ? coloredStyleLayout() : regularStyleLayout();
    layout->setKnobLayout(SliderKnob::knobForLayout(layout));
    layout->setTrackLayout(SliderTrack::trackForLayout(layout));
    return layout;
}

double SliderLayout::valueAtLocation_bounds(gfx::Point location, const gfx::Rect& r) const {
    const double s = knob_ ? knob_->size() : 0;
    const double start = trackStart(r);
    const double travel = trackEnd(r) - start - s;
    // A control too short for its knob has no travel: every touch reads as the start.
    if (!(travel > 0)) return 0;
    // Inverse of knobRect, measured at the knob's centre. With a track from 0 to 212 and a knob of
    // 12 the travel is 200, so x = 106 gives (106 - 6) / 200 = 0.5. A touch beyond the ends gives
    // less than 0 or more than 1, and handleTouch clamps the value made from it.
    return (location.x - (start + s / 2)) / travel;
}

void SliderLayout::drawRect_tracking_value(const gfx::Rect& r, bool tracking, double value) const {
    // The track must come first: an outlined knob clears its square, and a track drawn afterwards
    // would fill it again.
    if (track_) track_->drawRect_tracking_value(r, tracking, value);
    if (knob_) knob_->drawRect_value(r, value);
}

// ---- Slider -----------------------------------------------------------------------------------

void Slider::registerMethods(core::Methods<Slider>& m) {
    using F = std::function<core::Value(Slider&, const core::Value&)>;
    m.add("setStyle:", F([](Slider& s, const core::Value& v) {
              s.setStyle(v.stringValue());
              return core::Value();
          }));
    // Writes the field directly and asks for a redraw, since the transform behind both drawing and
    // touches depends on it.
    m.add("setVertical:", F([](Slider& s, const core::Value& v) {
              s.vertical_ = v.boolValue();
              s.setNeedsDisplay();
              return core::Value();
          }));
    m.add("setMinValue:", F([](Slider& s, const core::Value& v) {
              s.setMinValue(v.integerValue());
              return core::Value();
          }));
    m.add("setMaxValue:", F([](Slider& s, const core::Value& v) {
              s.setMaxValue(v.integerValue());
              return core::Value();
          }));
}

Slider::Slider() { setDefaultValues(); }

// Applies the defaults again after the base has decoded, so the background and opacity set here
// win over decoded ones. The layout built by the constructor is kept.
void Slider::initWithCoder(ui::Coder& coder) {
    ui::Control::initWithCoder(coder);
    setDefaultValues();
}

void Slider::setDefaultValues() {
    if (!layout_) layout_ = SliderLayout::layoutForStyle(kRegular);
    // Only the track and knob are painted, so the rest of the bounds has to let the view behind
    // show through.
    setBackgroundColor(std::nullopt);
    setOpaque(false);
}

// The range starts as 0 to 0, so the bounds must be set before the value: 40 stored while the
// maximum is still 0 becomes 0. With a range of 0 to 100, -5 gives 0 and 140 gives 100.
void Slider::setValue(int64_t v) {
    value_ = v < min_ ? min_ : std::min(v, max_);
    setNeedsDisplay();
}

gfx::AffineTransform Slider::orientationTransform() const {
    if (!vertical_) return gfx::AffineTransform::identity();
    const gfx::Rect b = bounds();
    // The turn by -pi/2 written exactly (cos 0, sin -1): the library's sine and cosine of a
    // quarter turn are off by 1e-16, enough to move a touch on a value's edge to its neighbour.
    const gfx::AffineTransform quarter(0, -1, 1, 0, 0, 0);
    // Moves the centre to the origin, turns, and moves it back. For bounds of 36 by 268 at the
    // origin, the horizontal frame starts at (-116, 116) and is 268 by 36; a touch at the bottom
    // centre (18, 268) maps back to its left end, the minimum.
    return gfx::concat(gfx::concat(gfx::AffineTransform::translation(-b.midX(), -b.midY()), quarter),
                       gfx::AffineTransform::translation(b.midX(), b.midY()));
}

gfx::Rect Slider::horizontalFrame() const { return orientationTransform().inverted().apply(bounds()); }

double Slider::fraction() const {
    // Equal bounds leave nothing to divide by: the knob sits at the start.
    if (max_ == min_) return 0;
    return double(value_ - min_) / double(max_ - min_);
}

double Slider::valueForLocation(gfx::Point p) const {
    const gfx::Point local = orientationTransform().inverted().apply(p);
    const double f = layout_ ? layout_->valueAtLocation_bounds(local, horizontalFrame()) : 0;
    return double(min_) + double(max_ - min_) * f;
}

void Slider::handleTouch(ui::Touch& touch) {
    double v = valueForLocation(touch.locationInView(this));
    // Clamped before truncating toward zero: the same integer as truncating first and clamping
    // after (the bounds are integers), without converting an out-of-range double.
    const double lo = double(std::min(min_, max_)), hi = double(std::max(min_, max_));
    // NaN passes through std::clamp unchanged and converting it to an integer is undefined, so it
    // becomes the lower bound first. The bounds are ordered above because std::clamp also requires
    // lo <= hi. In a range of 0 to 100, 37.9 stores 37 and 250 stores 100.
    v = std::clamp(std::isnan(v) ? lo : v, lo, hi);
    setValue(int64_t(std::trunc(v)));
    sendActionsForControlEvents(ui::ControlEventValueChanged);
}

bool Slider::beginTrackingWithTouch_withEvent(ui::Touch& touch, ui::Event* event) {
    // The base decides whether the drag starts; if it refuses, the value stays as it was and no
    // event goes out.
    const bool tracking = ui::Control::beginTrackingWithTouch_withEvent(touch, event);
    if (tracking) handleTouch(touch);
    return tracking;
}

bool Slider::continueTrackingWithTouch_withEvent(ui::Touch& touch, ui::Event* event) {
    const bool tracking = ui::Control::continueTrackingWithTouch_withEvent(touch, event);
    if (tracking) handleTouch(touch);
    return tracking;
}

void Slider::endTrackingWithTouch_withEvent(ui::Touch* touch, ui::Event* event) {
    // The base call comes first so that isTracking() is already false when handleTouch sends the
    // last event. With a null touch the value stays and handleTouch is not run, so the redraw is
    // requested separately.
    ui::Control::endTrackingWithTouch_withEvent(touch, event);
    setNeedsDisplay();  // the track goes back to its normal colours
    if (touch) handleTouch(*touch);
}

void Slider::cancelTrackingWithEvent(ui::Event* event) {
    ui::Control::cancelTrackingWithEvent(event);
    setNeedsDisplay();
    // A drag that the system took away still ends: observers that wait for the last event of a
    // drag hear it, with the value where the finger last was.
    sendActionsForControlEvents(ui::ControlEventValueChanged);
}

void Slider::drawRect(const gfx::Rect&) {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx || !layout_) return;
    // The turn must not leak into later drawing in the same context, hence the save and restore
    // around it.
    ctx->saveGState();
    ctx->concatCTM(orientationTransform());
    layout_->drawRect_tracking_value(horizontalFrame(), isTracking(), fraction());
    ctx->restoreGState();
}
