#pragma once
// The colour editor: a full-screen view editing one colour, with a "before" swatch (the colour
// it was opened with) and an "after" swatch (the colour being made), a hue strip, a
// saturation-brightness square, and buttons to reset, accept, add the colour to the palette,
// close, or leave for the eyedropper. It stores nothing; every step goes to its delegate, whose
// methods all have defaults that do nothing (the eyedropper answers NO: the editor stays).
//
// Made from the layout "BriskoColorPickerViewController". Main thread only.
#include <memory>
#include <optional>

#include "colors/ColorPickers.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class BriskoColorPickerViewController;
class BriskoColorPickerHueSelector;
class BriskoColorPickerSelector;

class BriskoColorPickerViewControllerDelegate {
public:
    virtual ~BriskoColorPickerViewControllerDelegate() = default;
    // The editor is closing: the delegate takes its view away.
    virtual void colorPickerWillDismiss(BriskoColorPickerViewController&) {}
    virtual void colorPicker_updatedWithColor(BriskoColorPickerViewController&, const gfx::Color&) {}
    virtual void colorPicker_acceptedWithColor(BriskoColorPickerViewController&, const gfx::Color&) {}
    virtual void colorPicker_addedWithColor(BriskoColorPickerViewController&, const gfx::Color&) {}
    // Whether the editor closes because the eyedropper takes over.
    virtual bool colorPickerShouldDismissWithEyedropper(BriskoColorPickerViewController&) { return false; }
};

class BriskoColorPickerHueSelectorDelegate {
public:
    virtual ~BriskoColorPickerHueSelectorDelegate() = default;
    virtual void selectorHueDidChange(BriskoColorPickerHueSelector&) {}
};

class BriskoColorPickerSelectorDelegate {
public:
    virtual ~BriskoColorPickerSelectorDelegate() = default;
    virtual void selectorLuminosityAndSaturationDidChange(BriskoColorPickerSelector&) {}
};

// The strip: one turn of hue per 900 points, following the first touch directly.
class BriskoColorPickerHueSelector : public ui::View {
    OSTREL_CLASS(BriskoColorPickerHueSelector, ui::View)
public:
    double hue() const { return hue_; }
    // Stores only (the touch handler keeps it in [0, 1)).
    void setHue(double h) { hue_ = h; }
    void setDelegate(std::weak_ptr<BriskoColorPickerHueSelectorDelegate> d) { delegate_ = std::move(d); }

    void touchesBegan_withEvent(const ui::TouchSet& t, ui::Event*) override { follow(t); }
    void touchesMoved_withEvent(const ui::TouchSet& t, ui::Event*) override { follow(t); }
    void touchesEnded_withEvent(const ui::TouchSet& t, ui::Event*) override { follow(t); }
    void drawRect(const gfx::Rect& rect) override;

private:
    void follow(const ui::TouchSet& touches);
    double hue_ = 0;
    std::weak_ptr<BriskoColorPickerHueSelectorDelegate> delegate_;
};

// The square: x saturation, y brightness (top 1), with a 25-point knob that overhangs its
// edges whole; its picture is rebuilt only for another hue.
class BriskoColorPickerSelector : public ui::View {
    OSTREL_CLASS(BriskoColorPickerSelector, ui::View)
public:
    static constexpr double kMarkerDiameter = 25;
    double hue() const { return hue_; }
    void setHue(double h);
    // x saturation, y brightness, both 0..1.
    gfx::Point luminositySaturation() const { return point_; }
    void setLuminositySaturation(gfx::Point p);
    void setDelegate(std::weak_ptr<BriskoColorPickerSelectorDelegate> d) { delegate_ = std::move(d); }
    int pictureRenderCount() const { return renders_; }
    const std::shared_ptr<ColorSquareKnob>& knob() const { return knob_; }

    void touchesBegan_withEvent(const ui::TouchSet& t, ui::Event*) override { follow(t); }
    void touchesMoved_withEvent(const ui::TouchSet& t, ui::Event*) override { follow(t); }
    void touchesEnded_withEvent(const ui::TouchSet& t, ui::Event*) override { follow(t); }
    void drawRect(const gfx::Rect& rect) override;
    void layoutSubviews() override;

private:
    void follow(const ui::TouchSet& touches);
    void placeKnob();
    std::shared_ptr<ColorSquareKnob> knob_;
    double hue_ = 0;
    gfx::Point point_{1, 1};
    std::weak_ptr<BriskoColorPickerSelectorDelegate> delegate_;
    gfx::ImageRef picture_;
    bool rebuild_ = true;
    int renders_ = 0;
};

class BriskoColorPickerViewController : public ui::ViewController,
                                        public BriskoColorPickerHueSelectorDelegate,
                                        public BriskoColorPickerSelectorDelegate {
    OSTREL_CLASS(BriskoColorPickerViewController, ui::ViewController)
public:
    static constexpr const char* kNibName = "BriskoColorPickerViewController";
    static void registerMethods(core::Methods<BriskoColorPickerViewController>& m);
    static void registerLayout();
    // A new editor made from its layout.
    static std::shared_ptr<BriskoColorPickerViewController> colorPickerViewController();

    const std::optional<gfx::Color>& baseColor() const { return baseColor_; }
    std::shared_ptr<BriskoColorPickerViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<BriskoColorPickerViewControllerDelegate> d) { delegate_ = std::move(d); }

    // ---- Outlets, set by the layout ------------------------------------------------------------
    std::shared_ptr<BriskoColorPickerHueSelector> hueSelector;
    std::shared_ptr<BriskoColorPickerSelector> selector;
    ui::ViewRef beforeView, afterView;
    std::shared_ptr<ui::Button> addColorButton, resetButton, acceptButton, closeButton, eyedropperButton;

    // Keeps the colour and, once the view has loaded, sets everything up with it.
    void setupWithColor(const gfx::Color& c);
    void setupColor();
    // The swatches' colours (black until set up).
    gfx::Color beforeColor() const;
    gfx::Color afterColor() const;

    void viewWillAppear(bool animated) override;

    // Actions.
    void resetColor(const core::Value& sender);
    void close(const core::Value& sender);
    void accept(const core::Value& sender);
    void add(const core::Value& sender);
    void eyedropper(const core::Value& sender);

    void selectorHueDidChange(BriskoColorPickerHueSelector& s) override;
    void selectorLuminosityAndSaturationDidChange(BriskoColorPickerSelector& s) override;

private:
    std::optional<gfx::Color> baseColor_;
    std::weak_ptr<BriskoColorPickerViewControllerDelegate> delegate_;
};
