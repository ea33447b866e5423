#pragma once
// Small decorative views: the feedback ring (OstrelCircleView), the shadow frame
// (OstrelShadowedImageView, drawn by the "OstrelShadowedImageView" layout) and a blur shown
// only behind its content view's subviews (BriskoMaskedVisualEffectView).
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>

#include "platform/gfx/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "platform/ui/VisualEffectView.h"

class OstrelCircleView : public ui::View {
    OSTREL_CLASS(OstrelCircleView, ui::View)
public:
    const std::optional<gfx::Color>& color() const { return color_; }
    void setColor(std::optional<gfx::Color> c);
    // The ring's radius for the current frame: half the smaller side, minus 2 points.
    double ringRadius() const;
    // A 2-point ring about the middle of the bounds.
    void drawRect(const gfx::Rect& rect) override;

    // Puts a black ring of `frame` on the host, grows its bounds by `scale` about its centre
    // while it fades out over `duration`, then removes it and runs the completion (also when
    // the animation was cut short).
    static std::shared_ptr<OstrelCircleView> animateOnView_frame_duration_scale_allowUserInteractions_completion(
        const ui::ViewRef& host, const gfx::Rect& frame, double duration, double scale, bool allowUserInteractions,
        std::function<void()> completion);
    static std::shared_ptr<OstrelCircleView> animateOnView_frame_duration_scale_allowUserInteractions(
        const ui::ViewRef& host, const gfx::Rect& frame, double duration, double scale, bool allowUserInteractions);

private:
    std::optional<gfx::Color> color_;
};

class OstrelShadowedImageView : public ui::View {
    OSTREL_CLASS(OstrelShadowedImageView, ui::View)
public:
    static void registerMethods(core::Methods<OstrelShadowedImageView>& m);
    // The frame from the "OstrelShadowedImageView" layout holding `view` in its middle, or
    // null when the layout yields nothing.
    static std::shared_ptr<OstrelShadowedImageView> shadowWithView(const ui::ViewRef& view);
    // The view's size plus 12 points on every side.
    void setFrameToIncludeShadowsForView(const ui::View& view);
    // Shows the image in the embedded frame's image view.
    void setImage(const gfx::ImageRef& image);

    // Placed by another layout: embeds the layout named after the class, unless it already
    // has subviews.
    void initWithCoder(ui::Coder& coder) override;

    const ui::ImageViewRef& imageView() const { return imageView_; }
    void setImageView(ui::ImageViewRef v) { imageView_ = std::move(v); }
    const std::shared_ptr<OstrelShadowedImageView>& subView() const { return subView_; }

private:
    ui::ImageViewRef imageView_;
    std::shared_ptr<OstrelShadowedImageView> subView_;
};

class BriskoMaskedVisualEffectView : public ui::VisualEffectView {
    OSTREL_CLASS(BriskoMaskedVisualEffectView, ui::VisualEffectView)
public:
    // After the platform layout: a mask white exactly over the content view's direct
    // subviews, at the screen's scale, rebuilt at every pass.
    void layoutSubviews() override;
};
