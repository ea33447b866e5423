#pragma once
// The comparison disc: while a picker of the colour panel is dragged on a wide screen, a disc
// in the middle of the editor shows the colour as it was when the drag began (left half) and
// the colour being made (right half). It follows the panel's "VuvColorDidChangeColor" while on
// screen; the editor fades it in and out in place.
//
// Main thread only.
#include <memory>

#include "platform/gfx/Color.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

// A disc (any rounded rectangle) split down the middle. Every setter redraws.
class ColorComparisonView : public ui::View {
    OSTREL_CLASS(ColorComparisonView, ui::View)
public:
    void postInit();
    // The defaults every way of making the view applies: white left, black right, a disc
    // (half the smaller side of the frame it was made with), a white border of width 0.
    void setDefaultValues();
    static std::shared_ptr<ColorComparisonView> withFrame(const gfx::Rect& frame);

    const gfx::Color& color0() const { return color0_; }
    void setColor0(gfx::Color c);
    const gfx::Color& color1() const { return color1_; }
    void setColor1(gfx::Color c);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r);
    const gfx::Color& borderColor() const { return borderColor_; }
    void setBorderColor(gfx::Color c);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w);

    void drawRect(const gfx::Rect& rect) override;

private:
    gfx::Color color0_ = gfx::Color::white(), color1_ = gfx::Color::black(), borderColor_ = gfx::Color::white();
    double cornerRadius_ = 0, borderWidth_ = 0;
};

class ColorComparisonViewController : public ui::ViewController {
    OSTREL_CLASS(ColorComparisonViewController, ui::ViewController)
public:
    static constexpr double kSide = 256;
    static void registerMethods(core::Methods<ColorComparisonViewController>& m);
    // Both halves show the reference colour.
    static std::shared_ptr<ColorComparisonViewController> colorComparisonViewControllerWithReferenceColor(
        const gfx::Color& reference);

    std::shared_ptr<ColorComparisonView> comparisonView();
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Any "VuvColorDidChangeColor" holding "kContinuous" (live or commit): the right half
    // takes its "kColor".
    void colorDidChange(const core::Value& notification);

private:
    gfx::Color reference_ = gfx::Color::white();
};
