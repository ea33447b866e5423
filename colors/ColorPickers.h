#pragma once
// The colour panel's two pickers, both drawn with cairo and both following touches and
// trackpad scrolling; every change is reported with value-changed (owners read the values and
// tell a drag's end from isTracking()). Neither lets another view's gesture begin on it.
//
// ColorHuePicker: an endless strip of hues, one full turn per 900 points, scrolling under a
// fixed white centre mark. Dragging moves the strip with the finger; a tap brings the tapped
// hue to the centre in a 0.25 s animation (17 ticks of 1/60 s), refusing touches meanwhile.
//
// ColorSaturationLightnessPicker: saturation along x, brightness up y, for one hue, with a
// round marker. The gradient is rendered once per hue into a cached picture (one pixel a
// point) and drawn inside the rounded corners of the view's layer; the marker is a
// ColorSquareKnob subview, so at an edge or a corner it overhangs the square whole (the view
// itself must not clip to its bounds; whatever holds it clips).
//
// Main thread only.
#include <memory>

#include "platform/core/RunLoop.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"
#include "uikit/NibBindings.h"

// Shared by the colour panel's pickers and the colour editor's simpler ones.
// Any value wrapped into [0, 1) (a tiny negative one to 0, not to 1; not finite: 0).
double wrapHue(double h);
// The endless strip over r at a hue: a 1-point column per point of hue (i - w/2) / 900 + hue,
// and the white centre mark.
void drawHueStrip(gfx::Context& ctx, const gfx::Rect& r, double hue);
// The saturation-brightness picture at one pixel a point: rows from brightness 1 (top) to 0,
// each a gradient from grey to the full hue.
gfx::ImageRef renderSaturationBrightnessGradient(gfx::Size size, double hue);

// The square's body: the full hue under the gradient picture, inside rounded corners of
// `cornerRadius` (a square that lets its knob overhang cannot leave the rounding to its layer).
void drawSaturationBrightnessSquare(gfx::Context& ctx, const gfx::Rect& r, double cornerRadius, double hue,
                                    const gfx::ImageRef& picture);

// The squares' round marker: filled with the chosen colour, in a white ring of ringWidth,
// centred on its point. Takes no touches (they go to the square below).
class ColorSquareKnob : public ui::View {
    OSTREL_CLASS(ColorSquareKnob, ui::View)
public:
    // A knob of the given diameter (the ring's outer edge), added to `square` as a subview.
    static std::shared_ptr<ColorSquareKnob> addTo(ui::View& square, double diameter, double ringWidth);
    void place(gfx::Point centre, const gfx::Color& fill);
    double diameter() const { return bounds().size.width; }
};

class ColorHuePicker : public ScrollableControl {
    OSTREL_CLASS(ColorHuePicker, ScrollableControl)
public:
    static constexpr double kPointsPerTurn = 900;
    static constexpr double kTapDuration = 0.25;
    ~ColorHuePicker() override;

    double hue() const { return hue_; }
    // Wraps any value into [0, 1); no event. Redraws when the hue changes.
    void setHue(double h);
    // The hue drawn at a column offset of a strip of width w.
    double hueAtColumn(double i, double w) const;
    bool began() const { return began_; }
    bool isAnimated() const { return animated_; }

    void translateBy(double dx);
    void scrollWheel(gfx::Point delta) override;

    bool beginTrackingWithTouch_withEvent(ui::Touch& touch, ui::Event* event) override;
    bool continueTrackingWithTouch_withEvent(ui::Touch& touch, ui::Event* event) override;
    void endTrackingWithTouch_withEvent(ui::Touch* touch, ui::Event* event) override;
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& g) override;
    void drawRect(const gfx::Rect& rect) override;

private:
    void handleTouch(ui::Touch& touch);
    void startTapAnimation(double tapX);

    double hue_ = 0;
    bool began_ = false, animated_ = false;
    core::TimerRef timer_;
};

class ColorSaturationLightnessPicker : public ScrollableControl {
    OSTREL_CLASS(ColorSaturationLightnessPicker, ScrollableControl)
public:
    static constexpr double kMarkerDiameter = 44;

    double hue() const { return hue_; }
    // Redraws; drops the cached gradient when the hue is another.
    void setHue(double h);
    double saturation() const { return saturation_; }
    void setSaturation(double s) {
        saturation_ = s;
        placeKnob();
    }
    double lightness() const { return lightness_; }
    void setLightness(double l) {
        lightness_ = l;
        placeKnob();
    }
    // How often the gradient has been rendered (it is cached per hue).
    int gradientRenderCount() const { return renders_; }
    const gfx::ImageRef& cachedGradient() const { return gradient_; }

    void scrollWheel(gfx::Point delta) override;
    bool beginTrackingWithTouch_withEvent(ui::Touch& touch, ui::Event* event) override;
    bool continueTrackingWithTouch_withEvent(ui::Touch& touch, ui::Event* event) override;
    void endTrackingWithTouch_withEvent(ui::Touch* touch, ui::Event* event) override;
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& g) override;
    void drawRect(const gfx::Rect& rect) override;
    void layoutSubviews() override;
    const std::shared_ptr<ColorSquareKnob>& knob() const { return knob_; }

private:
    void handleTouch(ui::Touch& touch);
    void placeKnob();

    std::shared_ptr<ColorSquareKnob> knob_;
    double hue_ = 0, saturation_ = 1, lightness_ = 1;
    gfx::ImageRef gradient_, scaledGradient_;
    int renders_ = 0;
};
