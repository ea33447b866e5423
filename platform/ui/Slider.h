/*
 * These controls turn touches into a value, an on/off state or a page number by overriding the
 * tracking methods of Control, and show it through drawRect. Setting the state from code redraws
 * without sending an event; a touch that changes it sends value-changed. Tint colours are
 * optional, and an empty one means the built-in colour, chosen at drawing time. Positions are
 * worked out from the current bounds and state when needed, so resizing leaves no cached geometry
 * behind.
 */
#pragma once
// A slider between minimumValue and maximumValue (0 and 1 by default). Dragging the thumb
// sends touch-down at the start, value-changed while it moves (when continuous) and once more
// at the end, when isTracking() is already false, then touch-up-inside or -outside. A touch
// that misses the thumb does not move the value.

#include <map>

#include "platform/ui/Control.h"

namespace ui {

class Slider : public Control {
    OSTREL_CLASS(Slider, Control)
public:
    // Publishes only the value, its limits and the continuous flag by name; images and tints are
    // reachable from C++ alone.
    static void registerMethods(core::Methods<Slider>& m);
    Slider();

    float value() const { return value_; }
    void setValue(float v) { setValue_animated(v, false); }
    // The flag has no effect: the new value applies at once either way.
    void setValue_animated(float v, bool animated);
    float minimumValue() const { return min_; }
    void setMinimumValue(float v);
    float maximumValue() const { return max_; }
    void setMaximumValue(float v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool c) { continuous_ = c; }

    // Images are kept per state value, and the thumb's image size also sets how far the thumb
    // travels and where it can be grabbed.
    void setThumbImage_forState(gfx::ImageRef image, unsigned state);
    gfx::ImageRef thumbImageForState(unsigned state) const;
    gfx::ImageRef currentThumbImage() const { return thumbImageForState(state()); }
    void setMinimumTrackImage_forState(gfx::ImageRef image, unsigned state);
    void setMaximumTrackImage_forState(gfx::ImageRef image, unsigned state);
    std::optional<gfx::Color> minimumTrackTintColor() const { return minTint_; }
    // Seen only while no track image applies, since an image for that part is drawn instead of the
    // tinted bar.
    void setMinimumTrackTintColor(std::optional<gfx::Color> c) { minTint_ = c; setNeedsDisplay(); }
    std::optional<gfx::Color> maximumTrackTintColor() const { return maxTint_; }
    void setMaximumTrackTintColor(std::optional<gfx::Color> c) { maxTint_ = c; setNeedsDisplay(); }
    std::optional<gfx::Color> thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<gfx::Color> c) { thumbTint_ = c; setNeedsDisplay(); }

    gfx::Rect trackRectForBounds(const gfx::Rect& bounds) const;
    // Maps a value to the thumb's place using the current limits. The value is not clamped here,
    // so one outside the limits gives a rectangle beyond the track.
    gfx::Rect thumbRectForBounds_trackRect_value(const gfx::Rect& bounds, const gfx::Rect& track, float value) const;

    bool beginTrackingWithTouch_withEvent(Touch& touch, Event* event) override;
    bool continueTrackingWithTouch_withEvent(Touch& touch, Event* event) override;
    void endTrackingWithTouch_withEvent(Touch* touch, Event* event) override;

    // Only the height is fixed; the width has to come from layout.
    gfx::Size intrinsicContentSize() const override { return {ViewNoIntrinsicMetric, 31}; }
    // Takes the offered width, or 118 when that is zero or negative.
    gfx::Size sizeThatFits(gfx::Size s) const override { return {s.width > 0 ? s.width : 118, 31}; }
    void drawRect(const gfx::Rect& rect) override;

protected:
    bool valueChangedIsPrimaryAction() const override { return true; }

private:
    float valueForTouch(Touch& touch) const;
    gfx::Size thumbSize() const;
    // Looks for the exact state value first, then for the normal one; a combined state does not
    // match an image set for just one of its parts. A null image stored for a state still counts
    // as found, so that state gets the built-in drawing and not the normal image.
    template <class M>
    static gfx::ImageRef imageFor(const M& m, unsigned state) {
        auto it = m.find(state);
        if (it == m.end()) it = m.find(ControlStateNormal);
        return it == m.end() ? nullptr : it->second;
    }

    // Setters and tracking keep min_ <= value_ <= max_, which std::clamp and the thumb position
    // rely on.
    float value_ = 0, min_ = 0, max_ = 1;
    bool continuous_ = true;
    // Written when tracking begins and read until it ends; outside a drag it is stale.
    double grabOffset_ = 0;  // where on the thumb the touch took it
    std::map<unsigned, gfx::ImageRef> thumbs_, minTracks_, maxTracks_;
    std::optional<gfx::Color> minTint_, maxTint_, thumbTint_;
};
using SliderRef = std::shared_ptr<Slider>;

// An on/off switch: a tap toggles it and sends value-changed.
class Switch : public Control {
    OSTREL_CLASS(Switch, Control)
public:
    // Gives the switch its natural size from the start, so it can be used without a layout pass.
    Switch();
    bool isOn() const { return on_; }
    void setOn(bool on) { setOn_animated(on, false); }
    void setOn_animated(bool on, bool animated);
    std::optional<gfx::Color> onTintColor() const { return onTint_; }
    void setOnTintColor(std::optional<gfx::Color> c) { onTint_ = c; setNeedsDisplay(); }

    // The toggle happens on release, not on touch-down, and allows a wide margin around the
    // switch.
    void endTrackingWithTouch_withEvent(Touch* touch, Event* event) override;
    gfx::Size intrinsicContentSize() const override { return {51, 31}; }
    // Ignores the size offered; a larger frame just centres the same drawing.
    gfx::Size sizeThatFits(gfx::Size) const override { return {51, 31}; }
    void drawRect(const gfx::Rect& rect) override;

protected:
    bool valueChangedIsPrimaryAction() const override { return true; }

private:
    bool on_ = false;
    std::optional<gfx::Color> onTint_;
};

// Page dots: a tap on either side of the current dot moves one page that way.
class PageControl : public Control {
    OSTREL_CLASS(PageControl, Control)
public:
    long numberOfPages() const { return pages_; }
    void setNumberOfPages(long n);
    long currentPage() const { return current_; }
    // Out-of-range pages are clamped: with 3 pages, 7 selects page 2 and -1 selects page 0.
    void setCurrentPage(long p);
    bool hidesForSinglePage() const { return hidesSingle_; }
    void setHidesForSinglePage(bool h);
    std::optional<gfx::Color> pageIndicatorTintColor() const { return dotTint_; }
    void setPageIndicatorTintColor(std::optional<gfx::Color> c) { dotTint_ = c; setNeedsDisplay(); }
    std::optional<gfx::Color> currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(std::optional<gfx::Color> c) { currentTint_ = c; setNeedsDisplay(); }
    // Depends on the count passed in, not the current one; zero or fewer pages give no width but
    // keep the height.
    gfx::Size sizeForNumberOfPages(long n) const;

    void endTrackingWithTouch_withEvent(Touch* touch, Event* event) override;
    // Grows with the page count, which is why setNumberOfPages() also invalidates it.
    gfx::Size intrinsicContentSize() const override { return sizeForNumberOfPages(pages_); }
    void drawRect(const gfx::Rect& rect) override;

protected:
    bool valueChangedIsPrimaryAction() const override { return true; }

private:
    // Needed after a change to either the page count or hidesSingle_, as the result depends on
    // both.
    void updateHidden();
    // current_ stays within 0 to pages_ - 1, or at 0 when there are no pages.
    long pages_ = 0, current_ = 0;
    bool hidesSingle_ = false;
    // When empty, the current dot is white and the others are white at 30% opacity.
    std::optional<gfx::Color> dotTint_, currentTint_;
};

}  // namespace ui
