#pragma once
// The app's own slider: an integer value between an integer minimum and maximum, drawn by the
// control itself in one of three looks ("regular", "thin", "colored") and optionally turned on
// its side, minimum at the bottom.
//
// Geometry: drawing and touches both work in a horizontal frame R, the bounds mapped through
// the inverse of orientationTransform (for a vertical slider the bounds turned a quarter about
// their centre, so R's width is the view's height). The track runs from R's left + offset to
// R's right - offset; the knob's centre travels between start + s/2 and end - s/2 (s the knob
// size), so the knob stays under the finger whatever the bounds.
//
// Every handled touch sends value-changed, also when the value did not move. The last one of
// a drag is sent after tracking has ended (isTracking() is false by then), so observers learn
// from it that the drag is over; a cancelled touch sends that last event too.
//
// The look is one SliderLayout per style, owning a SliderKnob and a SliderTrack that hold it
// weakly. Colours come from the app's named colours. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"
#include "platform/ui/Control.h"

class SliderLayout;

class SliderTrackColor : public core::Object {
    OSTREL_CLASS(SliderTrackColor, core::Object)
public:
    static std::shared_ptr<SliderTrackColor> trackColorWithNormalColor_trackingColor(gfx::Color normal,
                                                                                     gfx::Color tracking);
    SliderTrackColor(gfx::Color normal, gfx::Color tracking) : normal_(normal), tracking_(tracking) {}
    const gfx::Color& normalColor() const { return normal_; }
    const gfx::Color& trackingColor() const { return tracking_; }

private:
    gfx::Color normal_, tracking_;
};

class SliderKnob : public core::Object {
    OSTREL_CLASS(SliderKnob, core::Object)
public:
    // The knob of the layout's style, holding the layout weakly.
    static std::shared_ptr<SliderKnob> knobForLayout(const std::shared_ptr<SliderLayout>& layout);
    static std::shared_ptr<SliderKnob> regularKnob();
    static std::shared_ptr<SliderKnob> thinKnob();
    static std::shared_ptr<SliderKnob> coloredKnob();
    SliderKnob(gfx::Color color, double size, bool filled) : color_(color), size_(size), filled_(filled) {}

    std::shared_ptr<SliderLayout> layout() const { return layout_.lock(); }
    const gfx::Color& color() const { return color_; }
    double size() const { return size_; }
    bool isFilled() const { return filled_; }

    // The knob's square for the fraction value (0..1) in the horizontal frame r.
    gfx::Rect knobRect(const gfx::Rect& r, double value) const;
    // Draws into the current context: a filled disc, or the square cleared and a 1-point circle.
    void drawRect_value(const gfx::Rect& r, double value) const;

private:
    std::weak_ptr<SliderLayout> layout_;
    gfx::Color color_;
    double size_;
    bool filled_;
};

class SliderTrack : public core::Object {
    OSTREL_CLASS(SliderTrack, core::Object)
public:
    static std::shared_ptr<SliderTrack> trackForLayout(const std::shared_ptr<SliderLayout>& layout);
    static std::shared_ptr<SliderTrack> regularTrack();
    static std::shared_ptr<SliderTrack> thinTrack();
    static std::shared_ptr<SliderTrack> coloredTrack();
    SliderTrack(std::shared_ptr<SliderTrackColor> minimum, std::shared_ptr<SliderTrackColor> maximum, double left,
                double right)
        : minimum_(std::move(minimum)), maximum_(std::move(maximum)), left_(left), right_(right) {}

    std::shared_ptr<SliderLayout> layout() const { return layout_.lock(); }
    const std::shared_ptr<SliderTrackColor>& minimumColor() const { return minimum_; }
    const std::shared_ptr<SliderTrackColor>& maximumColor() const { return maximum_; }
    double leftSize() const { return left_; }
    double rightSize() const { return right_; }

    // The two parts for the fraction value in the horizontal frame r (the layout's offset
    // applies; without a layout there is none).
    gfx::Rect minimumRect(const gfx::Rect& r, double value) const;
    gfx::Rect maximumRect(const gfx::Rect& r, double value) const;
    void drawRect_tracking_value(const gfx::Rect& r, bool tracking, double value) const;

private:
    double split(const gfx::Rect& r, double value) const;
    std::weak_ptr<SliderLayout> layout_;
    std::shared_ptr<SliderTrackColor> minimum_, maximum_;
    double left_, right_;
};

class SliderLayout : public core::Object {
    OSTREL_CLASS(SliderLayout, core::Object)
public:
    // "thin" and "colored" give their looks; any other text gives "regular".
    static std::shared_ptr<SliderLayout> layoutForStyle(const std::string& style);
    static std::shared_ptr<SliderLayout> regularStyleLayout();
    static std::shared_ptr<SliderLayout> thinStyleLayout();
    static std::shared_ptr<SliderLayout> coloredStyleLayout();
    SliderLayout(std::string style, double offset) : style_(std::move(style)), offset_(offset) {}

    const std::string& style() const { return style_; }
    double offset() const { return offset_; }
    const std::shared_ptr<SliderKnob>& knobLayout() const { return knob_; }
    void setKnobLayout(std::shared_ptr<SliderKnob> k) { knob_ = std::move(k); }
    const std::shared_ptr<SliderTrack>& trackLayout() const { return track_; }
    void setTrackLayout(std::shared_ptr<SliderTrack> t) { track_ = std::move(t); }

    // Where the track starts and ends in the horizontal frame r.
    double trackStart(const gfx::Rect& r) const { return r.origin.x + offset_; }
    double trackEnd(const gfx::Rect& r) const { return r.origin.x + r.size.width - offset_; }
    // The fraction of the knob's travel at x (not clamped); 0 when the track leaves the knob
    // no travel at all.
    double valueAtLocation_bounds(gfx::Point location, const gfx::Rect& r) const;
    // The track, then the knob, into the current context; value is a fraction 0..1.
    void drawRect_tracking_value(const gfx::Rect& r, bool tracking, double value) const;

private:
    std::string style_;
    double offset_;
    std::shared_ptr<SliderKnob> knob_;
    std::shared_ptr<SliderTrack> track_;
};

class Slider : public ui::Control {
    OSTREL_CLASS(Slider, ui::Control)
public:
    // "style" and "vertical" are the layout's attributes (key-value setting).
    static void registerMethods(core::Methods<Slider>& m);
    Slider();
    void initWithCoder(ui::Coder& coder) override;

    int64_t value() const { return value_; }
    // Clamps to [minValue, maxValue] and redraws; sends no event.
    void setValue(int64_t v);
    int64_t minValue() const { return min_; }
    void setMinValue(int64_t v) { min_ = v; }
    int64_t maxValue() const { return max_; }
    void setMaxValue(int64_t v) { max_ = v; }

    std::string style() const { return layout_ ? layout_->style() : std::string(); }
    void setStyle(const std::string& style) { layout_ = SliderLayout::layoutForStyle(style); }
    bool isVertical() const { return vertical_; }
    const std::shared_ptr<SliderLayout>& layout() const { return layout_; }

    // Identity, or for a vertical slider the turn by -pi/2 about the bounds' centre.
    gfx::AffineTransform orientationTransform() const;
    // The horizontal frame R.
    gfx::Rect horizontalFrame() const;
    // The knob's position as a fraction: 0 with equal bounds.
    double fraction() const;
    // Maps the touch to a value, stores it and sends value-changed.
    void handleTouch(ui::Touch& touch);
    // The value a point of the control stands for (before clamping).
    double valueForLocation(gfx::Point p) const;

    bool beginTrackingWithTouch_withEvent(ui::Touch& touch, ui::Event* event) override;
    bool continueTrackingWithTouch_withEvent(ui::Touch& touch, ui::Event* event) override;
    void endTrackingWithTouch_withEvent(ui::Touch* touch, ui::Event* event) override;
    void cancelTrackingWithEvent(ui::Event* event) override;
    // Drags stay with the control: no recogniser of the surrounding views begins on it.
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer&) override { return false; }
    void drawRect(const gfx::Rect& rect) override;

private:
    void setDefaultValues();
    int64_t value_ = 0, min_ = 0, max_ = 0;
    bool vertical_ = false;
    std::shared_ptr<SliderLayout> layout_;
};
using SliderRef = std::shared_ptr<Slider>;
