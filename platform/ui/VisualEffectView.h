#pragma once
// A blur view and an activity indicator.
//
// VisualEffectView: content goes into contentView, which fills the view. The blur itself is
// the first version the platform layer allows: a translucent light fill (white at 0.8 for the
// light styles, dark grey at 0.8 for the dark ones), not a blur of what lies behind.

#include "platform/core/RunLoop.h"
#include "platform/ui/View.h"

namespace ui {

// The platform's numbers.
enum class BlurEffectStyle { ExtraLight = 0, Light = 1, Dark = 2, Regular = 4, Prominent = 5 };

class BlurEffect : public core::Object {
    OSTREL_CLASS(BlurEffect, core::Object)
public:
    static std::shared_ptr<BlurEffect> effectWithStyle(BlurEffectStyle s);
    BlurEffectStyle style() const { return style_; }

private:
    BlurEffectStyle style_ = BlurEffectStyle::Light;
};

class VisualEffectView : public View {
    OSTREL_CLASS(VisualEffectView, View)
public:
    static std::shared_ptr<VisualEffectView> withEffect(std::shared_ptr<BlurEffect> effect);
    void postInit();
    const ViewRef& contentView() const { return contentView_; }
    const std::shared_ptr<BlurEffect>& effect() const { return effect_; }
    void setEffect(std::shared_ptr<BlurEffect> e);
    void layoutSubviews() override;

private:
    ViewRef contentView_;
    std::shared_ptr<BlurEffect> effect_;
};

// The platform's numbers.
enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2, Medium = 100, Large = 101 };

// Twelve spokes turning a step every 1/12 s while animating.
class ActivityIndicatorView : public View {
    OSTREL_CLASS(ActivityIndicatorView, View)
public:
    ActivityIndicatorView();
    ~ActivityIndicatorView() override;
    static std::shared_ptr<ActivityIndicatorView> withStyle(ActivityIndicatorViewStyle s);
    ActivityIndicatorViewStyle style() const { return style_; }
    void setStyle(ActivityIndicatorViewStyle s);
    std::optional<gfx::Color> color() const { return color_; }
    void setColor(std::optional<gfx::Color> c) { color_ = c; setNeedsDisplay(); }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool h);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_ != nullptr; }
    int phase() const { return phase_; }

    gfx::Size intrinsicContentSize() const override;
    gfx::Size sizeThatFits(gfx::Size) const override { return intrinsicContentSize(); }
    void drawRect(const gfx::Rect& rect) override;

private:
    ActivityIndicatorViewStyle style_ = ActivityIndicatorViewStyle::Medium;
    std::optional<gfx::Color> color_;
    bool hidesWhenStopped_ = true;
    core::TimerRef timer_;
    int phase_ = 0;
};

}  // namespace ui
