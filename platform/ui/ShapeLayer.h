#pragma once
// A layer that draws a path: filled (non-zero or even-odd) and stroked, drawn with cairo into
// the layer's contents over its bounds whenever the path or its style changes. As a mask it
// shows its owner where the fill covers (an even-odd ring masks a hole).

#include <optional>

#include "platform/gfx/Path.h"
#include "platform/ui/Layer.h"

namespace ui {

class ShapeLayer : public Layer {
    OSTREL_CLASS(ShapeLayer, Layer)
public:
    static std::shared_ptr<ShapeLayer> layer() { return core::make<ShapeLayer>(); }
    ShapeLayer() {
        setNeedsDisplay();
        setNeedsDisplayOnBoundsChange(true);
    }

    // In the layer's bounds coordinates.
    const gfx::Path& path() const { return path_; }
    void setPath(gfx::Path p);
    // Black by default; none draws no fill.
    const std::optional<gfx::Color>& fillColor() const { return fill_; }
    void setFillColor(std::optional<gfx::Color> c);
    gfx::FillRule fillRule() const { return rule_; }
    void setFillRule(gfx::FillRule r);
    const std::optional<gfx::Color>& strokeColor() const { return stroke_; }
    void setStrokeColor(std::optional<gfx::Color> c);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w);

    void display() override;

private:
    gfx::Path path_;
    std::optional<gfx::Color> fill_ = gfx::Color::black();
    gfx::FillRule rule_ = gfx::FillRule::NonZero;
    std::optional<gfx::Color> stroke_;
    double lineWidth_ = 1;
};

}  // namespace ui
