#pragma once
// A layer: the retained picture of a view (or a layer on its own) that the compositor draws.
//
// Model values are what was last set; the presentation values are the model values with the
// running animations applied at the run loop's current time (presentationProperties()).
// Geometry: position is the anchor point's place in the superlayer's bounds coordinates;
// bounds.origin shifts the sublayers; transform acts about the anchor point.
//
// Changing an animatable property asks for an action (the delegate's actionForLayer_forKey
// first, then the actions dictionary) before the model changes, and runs it after: that is
// how view animations turn property sets into animations. Bounds changes use the keys
// "bounds.origin" and "bounds.size".
//
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"
#include "platform/gfx/Transform3D.h"
#include "platform/ui/Animation.h"

namespace gfx {
class Context;
}

namespace ui {

class Layer;
using LayerRef = std::shared_ptr<Layer>;

// The platform's corner mask bits.
enum CornerMask : unsigned {
    MinXMinYCorner = 1,  // top left
    MaxXMinYCorner = 2,  // top right
    MinXMaxYCorner = 4,  // bottom left
    MaxXMaxYCorner = 8,  // bottom right
    AllCornersMask = 15,
};

class LayerDelegate {
public:
    virtual ~LayerDelegate() = default;
    // nullopt: no answer (look further); a null action: no action at all.
    virtual std::optional<ActionRef> actionForLayer_forKey(Layer&, const std::string&) { return std::nullopt; }
    // Draws the layer's content when it needs display; false when the delegate does not draw.
    virtual bool drawLayer_inContext(Layer&, gfx::Context&) { return false; }
    // Called instead of drawLayer_inContext when implemented (returns true).
    virtual bool displayLayer(Layer&) { return false; }
};

// An externally owned GL texture shown as the layer's content (a GL view's framebuffer).
struct TextureContents {
    unsigned texture = 0;
    int width = 0, height = 0;  // pixels
    bool bottomRowFirst = true;  // GL's own row order
    bool operator==(const TextureContents&) const = default;
};

struct LayerProperties {
    gfx::Rect bounds;
    gfx::Point position;
    gfx::Point anchorPoint{0.5, 0.5};
    double zPosition = 0;
    gfx::Transform3D transform;
    double opacity = 1;
    bool hidden = false;
    bool opaque = false;
    bool masksToBounds = false;
    std::optional<gfx::Color> backgroundColor;
    double cornerRadius = 0;
    unsigned maskedCorners = AllCornersMask;
    gfx::Color borderColor = gfx::Color::black();
    double borderWidth = 0;
    gfx::Color shadowColor = gfx::Color::black();
    double shadowOpacity = 0;
    gfx::Size shadowOffset{0, -3};
    double shadowRadius = 3;
    std::optional<gfx::Path> shadowPath;
    bool allowsEdgeAntialiasing = false;
};

class Layer : public core::Object {
    OSTREL_CLASS(Layer, core::Object)
public:
    Layer();
    ~Layer() override;
    static LayerRef layer() { return core::make<Layer>(); }

    // --- model values
    const LayerProperties& model() const { return model_; }
    gfx::Rect bounds() const { return model_.bounds; }
    void setBounds(const gfx::Rect& b);
    gfx::Point position() const { return model_.position; }
    void setPosition(gfx::Point p);
    gfx::Point anchorPoint() const { return model_.anchorPoint; }
    void setAnchorPoint(gfx::Point p);
    double zPosition() const { return model_.zPosition; }
    void setZPosition(double z);
    // The frame in the superlayer's coordinates (bounding box when transformed); setting it
    // sets position and bounds size.
    gfx::Rect frame() const;
    void setFrame(const gfx::Rect& f);
    const gfx::Transform3D& transform() const { return model_.transform; }
    void setTransform(const gfx::Transform3D& t);
    gfx::AffineTransform affineTransform() const { return model_.transform.affine(); }
    void setAffineTransform(const gfx::AffineTransform& t) { setTransform(gfx::Transform3D::fromAffine(t)); }
    double opacity() const { return model_.opacity; }
    void setOpacity(double o);
    bool isHidden() const { return model_.hidden; }
    void setHidden(bool h);
    bool isOpaque() const { return model_.opaque; }
    void setOpaque(bool o);
    bool masksToBounds() const { return model_.masksToBounds; }
    void setMasksToBounds(bool m);
    const std::optional<gfx::Color>& backgroundColor() const { return model_.backgroundColor; }
    void setBackgroundColor(std::optional<gfx::Color> c);
    double cornerRadius() const { return model_.cornerRadius; }
    void setCornerRadius(double r);
    unsigned maskedCorners() const { return model_.maskedCorners; }
    void setMaskedCorners(unsigned m);
    const gfx::Color& borderColor() const { return model_.borderColor; }
    void setBorderColor(const gfx::Color& c);
    double borderWidth() const { return model_.borderWidth; }
    void setBorderWidth(double w);
    const gfx::Color& shadowColor() const { return model_.shadowColor; }
    void setShadowColor(const gfx::Color& c);
    double shadowOpacity() const { return model_.shadowOpacity; }
    void setShadowOpacity(double o);
    gfx::Size shadowOffset() const { return model_.shadowOffset; }
    void setShadowOffset(gfx::Size s);
    double shadowRadius() const { return model_.shadowRadius; }
    void setShadowRadius(double r);
    const std::optional<gfx::Path>& shadowPath() const { return model_.shadowPath; }
    void setShadowPath(std::optional<gfx::Path> p);
    bool allowsEdgeAntialiasing() const { return model_.allowsEdgeAntialiasing; }
    void setAllowsEdgeAntialiasing(bool a);

    // --- contents: an image (drawn over the bounds) or an external texture
    const gfx::ImageRef& contents() const { return contents_; }
    void setContents(gfx::ImageRef image);
    const std::optional<TextureContents>& textureContents() const { return texture_; }
    void setTextureContents(std::optional<TextureContents> t);
    // Bumps the content generation so the compositor uploads again (the texture's pixels changed).
    void contentsDidChange();
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double s) { contentsScale_ = s > 0 ? s : 1; }
    uint64_t contentGeneration() const { return contentGeneration_; }

    // --- display
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    // Asks for a display whenever the bounds size changes (off by default).
    bool needsDisplayOnBoundsChange() const { return displayOnBoundsChange_; }
    void setNeedsDisplayOnBoundsChange(bool d) { displayOnBoundsChange_ = d; }
    // Draws through the delegate now (an image at bounds size x contentsScale); subclasses
    // that draw themselves override it.
    virtual void display();
    void displayIfNeeded();

    // --- tree
    const std::vector<LayerRef>& sublayers() const { return sublayers_; }
    Layer* superlayer() const { return superlayer_; }
    void addSublayer(const LayerRef& l);
    void insertSublayer_atIndex(const LayerRef& l, size_t index);
    void insertSublayer_below(const LayerRef& l, const Layer* sibling);
    void insertSublayer_above(const LayerRef& l, const Layer* sibling);
    void removeFromSuperlayer();
    const LayerRef& mask() const { return mask_; }
    void setMask(LayerRef m);

    std::weak_ptr<LayerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<LayerDelegate> d) { delegate_ = std::move(d); }

    // --- actions and animations
    // Actions by key; a null entry means "no action".
    void setActions(std::map<std::string, ActionRef> a) { actions_ = std::move(a); }
    ActionRef actionForKey(const std::string& key);
    // Adds a copy (a begin time of 0 becomes now); an empty key is allowed. An animation
    // already under the key stops with finished = false.
    void addAnimation_forKey(const AnimationRef& anim, const std::string& key);
    AnimationRef animationForKey(const std::string& key) const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !animations_.empty(); }

    // --- presentation
    // The model values with the running animations applied at time t (the clock's now by
    // default).
    LayerProperties presentationProperties(double t) const;
    LayerProperties presentationProperties() const;
    // A detached copy carrying the presentation values (no sublayers).
    LayerRef presentationLayer() const;
    // The value of an animatable key path ("opacity", "position", "bounds.size",
    // "transform.rotation.z", ...) in the model or in given properties.
    static AnimValue valueForKeyPath(const LayerProperties& p, const std::string& keyPath);
    static bool setValueForKeyPath(LayerProperties& p, const std::string& keyPath, const AnimValue& v);
    AnimValue presentationValue(const std::string& keyPath) const;

    // Key-value setting from interface files: numeric and boolean properties, the
    // "transform.rotation.z" key path, colours given as objects are not accepted here.
    bool setValueForKey(const std::string& key, const core::Value& value) override;
    core::Value valueForKey(const std::string& key) override;

    // Ends animations whose time is over (called by the commit step); returns true while
    // some animation is still running.
    bool finishAnimations(double now);
    // Earliest end time of the running animations, or +inf.
    double nextAnimationEnd() const;

    // Bumped whenever something the compositor draws changes (not by animations).
    uint64_t changeCount() const { return changeCount_; }

private:
    struct Running {
        std::string key;
        AnimationRef anim;
        bool started = false;
    };
    void changed();
    // Runs the action for a key around a model change.
    template <class F>
    void change(const std::string& key, F&& apply);
    void stopAnimation(Running r, bool finished);
    void notifyStart(Running& r);

    LayerProperties model_;
    gfx::ImageRef contents_;
    std::optional<TextureContents> texture_;
    double contentsScale_ = 1;
    uint64_t contentGeneration_;
    uint64_t changeCount_ = 1;
    bool needsDisplay_ = false;
    bool displayOnBoundsChange_ = false;
    std::vector<LayerRef> sublayers_;
    Layer* superlayer_ = nullptr;
    LayerRef mask_;
    std::weak_ptr<LayerDelegate> delegate_;
    std::map<std::string, ActionRef> actions_;
    std::vector<Running> animations_;
    uint64_t anonymousKeys_ = 0;
};

// Transaction state shared by all layers: actions can be switched off for a stretch of code.
class Transaction {
public:
    static bool disableActions();
    static void setDisableActions(bool d);
};

// A light panel over a white canvas: a one-point edge and a soft shadow below it keep the
// panel apart from the paper.
void setPanelEdge(Layer& layer, const gfx::Color& edge, const gfx::Color& shadow);

}  // namespace ui
