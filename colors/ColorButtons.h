#pragma once
// Colour swatches as buttons.
//
// ColorButton shows a drawable (a colour or an image), round ("rounded" style) or square, with
// a border whose colour depends on whether the drawable is light or dark. In the round style
// two views sit above the button's content and take no touches: the selection view (the ring
// owners colour, e.g. with the accent colour for the active slot) and the rounded view (a thin
// black outline 3 points inside). Setting the drawable resets the ring to the plain border
// colour, so owners that mark a swatch set the border colour after the drawable.
//
// OstrelColorButton is the toolbar's small colour button: the current colour as a ringed dot.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "uikit/Drawable.h"
#include "uikit/OstrelButton.h"

class ColorButton : public ui::Button {
    OSTREL_CLASS(ColorButton, ui::Button)
public:
    enum BorderOptions : unsigned { BorderOnLight = 1, BorderOnDark = 2 };
    static constexpr double kRingWidth = 5;

    const std::optional<uikit::Drawable>& drawable() const { return drawable_; }
    void setDrawable(std::optional<uikit::Drawable> d);

    const std::string& style() const { return style_; }
    // "rounded": corner radius half the width, the two extra views made; anything else
    // removes them and squares the corners.
    void setStyle(std::string style);
    bool isRounded() const { return style_ == "rounded"; }

    unsigned borderOptions() const { return borderOptions_; }
    void setBorderOptions(unsigned o) { borderOptions_ = o; }
    const gfx::Color& lightBorderColor() const { return lightBorderColor_; }
    void setLightBorderColor(gfx::Color c) { lightBorderColor_ = c; }
    const gfx::Color& darkBorderColor() const { return darkBorderColor_; }
    void setDarkBorderColor(gfx::Color c) { darkBorderColor_ = c; }

    // 1 shows the check mark as the button's image; anything else none.
    int buttonState() const { return buttonState_; }
    void setButtonState(int s);

    // The selection view's in the round style, else the button's own.
    std::optional<gfx::Color> borderColor() const;
    void setBorderColor(std::optional<gfx::Color> c);
    double borderWidth() const;
    void setBorderWidth(double w);

    const ui::ViewRef& selectionView() const { return selectionView_; }
    const ui::ViewRef& roundedView() const { return roundedView_; }

    void setFrame(const gfx::Rect& f) override;
    void layoutSubviews() override;

private:
    void makeRoundViews();
    void placeRoundViews();

    std::optional<uikit::Drawable> drawable_;
    std::string style_;
    unsigned borderOptions_ = BorderOnLight | BorderOnDark;
    gfx::Color lightBorderColor_ = gfx::Color::clear();
    gfx::Color darkBorderColor_ = gfx::Color::clear();
    int buttonState_ = 0;
    ui::ViewRef selectionView_, roundedView_;
};

class OstrelColorButton : public OstrelButton {
    OSTREL_CLASS(OstrelColorButton, OstrelButton)
public:
    const std::optional<gfx::Color>& color() const { return color_; }
    void setColor(std::optional<gfx::Color> c);
    // The ring around the dot: a light grey for near-white colours (so the dot stays visible
    // on white), else white.
    static gfx::Color ringColorFor(const std::optional<gfx::Color>& c);
    void drawRect(const gfx::Rect& rect) override;

private:
    std::optional<gfx::Color> color_;
};
