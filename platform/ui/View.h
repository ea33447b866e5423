#pragma once
// A view: a rectangle of the screen with a layer, subviews, touch handling and layout.
//
// Geometry is the layer's: center is the layer's position (in the superview's bounds
// coordinates), bounds is the view's own coordinate space, transform acts about the centre.
// Setting the bounds size keeps the centre. frame is derived (the bounding box of the
// transformed bounds) and only meaningful while the transform is the identity, as on the
// platform.
//
// Superviews own their subviews; superview() and window() are weak. removeFromSuperview
// keeps the view alive through the call.
//
// Animations: inside View::animate... blocks, changes of frame, bounds, center, transform,
// alpha and background colour (and of the layer's corner radius) become animations on the
// run loop's clock. The model value is set at once; the completion runs exactly once, on a
// later turn, with finished = false when an animation was replaced or removed early.
// A view animating without AllowUserInteraction receives no touches until the animation's
// completion.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Responder.h"

namespace gfx {
class Context;
}

namespace ui {

class View;
class Window;
class GestureRecognizer;
class Coder;
using ViewRef = std::shared_ptr<View>;

// The platform's numbers.
enum ViewAnimationOptions : unsigned {
    ViewAnimationOptionLayoutSubviews = 1u << 0,
    ViewAnimationOptionAllowUserInteraction = 1u << 1,
    ViewAnimationOptionBeginFromCurrentState = 1u << 2,
    ViewAnimationOptionCurveEaseInOut = 0u << 16,
    ViewAnimationOptionCurveEaseIn = 1u << 16,
    ViewAnimationOptionCurveEaseOut = 2u << 16,
    ViewAnimationOptionCurveLinear = 3u << 16,
};

enum class UserInterfaceStyle { Unspecified = 0, Light = 1, Dark = 2 };
enum class UserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };
enum class UserInterfaceSizeClass { Unspecified = 0, Compact = 1, Regular = 2 };

struct TraitCollection {
    UserInterfaceStyle userInterfaceStyle = UserInterfaceStyle::Light;
    UserInterfaceIdiom userInterfaceIdiom = UserInterfaceIdiom::Pad;
    UserInterfaceSizeClass horizontalSizeClass = UserInterfaceSizeClass::Regular;
    UserInterfaceSizeClass verticalSizeClass = UserInterfaceSizeClass::Regular;
    double displayScale = 2;
    bool operator==(const TraitCollection&) const = default;
    gfx::Appearance appearance() const {
        return userInterfaceStyle == UserInterfaceStyle::Dark ? gfx::Appearance::Dark : gfx::Appearance::Light;
    }
};

class View : public Responder, public LayerDelegate, public LayoutItem {
    OSTREL_CLASS(View, Responder)
public:
    View();
    ~View() override;
    // The platform's initWithFrame: (use core::make<View>() then setFrame, or this).
    static ViewRef withFrame(const gfx::Rect& frame);
    void postInit();
    // The "made from a layout" path (LayoutRegistry.h): initWithCoder runs right after
    // construction instead of the programmatic set-up, awakeFromNib once the whole layout
    // is built and connected.
    virtual void initWithCoder(Coder&) {}
    virtual void awakeFromNib() {}

    const LayerRef& layer() const { return layer_; }

    // --- geometry
    gfx::Rect frame() const;
    virtual void setFrame(const gfx::Rect& f);
    gfx::Rect bounds() const { return layer_->bounds(); }
    virtual void setBounds(const gfx::Rect& b);
    gfx::Point center() const { return layer_->position(); }
    void setCenter(gfx::Point c);
    gfx::AffineTransform transform() const { return layer_->affineTransform(); }
    void setTransform(const gfx::AffineTransform& t);
    double contentScaleFactor() const { return contentScale_; }
    virtual void setContentScaleFactor(double s);

    // --- appearance
    double alpha() const { return layer_->opacity(); }
    void setAlpha(double a) { layer_->setOpacity(a); }
    bool isHidden() const { return layer_->isHidden(); }
    void setHidden(bool h);
    bool isOpaque() const { return layer_->isOpaque(); }
    void setOpaque(bool o) { layer_->setOpaque(o); }
    // Plain and pattern colours; none is transparent.
    std::optional<gfx::Color> backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(std::optional<gfx::Color> c);
    bool clipsToBounds() const { return layer_->masksToBounds(); }
    void setClipsToBounds(bool c) { layer_->setMasksToBounds(c); }
    bool isUserInteractionEnabled() const { return userInteraction_; }
    virtual void setUserInteractionEnabled(bool e) { userInteraction_ = e; }
    bool isMultipleTouchEnabled() const { return multipleTouch_; }
    void setMultipleTouchEnabled(bool e) { multipleTouch_ = e; }
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
    // A view whose alpha masks this one (its layer becomes this layer's mask).
    const ViewRef& maskView() const { return maskView_; }
    void setMaskView(ViewRef v);

    // --- tree
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<ViewRef>& subviews() const { return subviews_; }
    std::shared_ptr<Window> window() const;
    void addSubview(const ViewRef& v);
    void insertSubview_atIndex(const ViewRef& v, long index);
    void insertSubview_aboveSubview(const ViewRef& v, const View* sibling);
    void insertSubview_belowSubview(const ViewRef& v, const View* sibling);
    void bringSubviewToFront(const View* v);
    void sendSubviewToBack(const View* v);
    void exchangeSubviewAtIndex_withSubviewAtIndex(long a, long b);
    void removeFromSuperview();
    bool isDescendantOfView(const View* v) const;
    // This view or the first descendant (depth first) with the tag.
    ViewRef viewWithTag(long tag);

    // --- overridable notifications of the tree
    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* /*newWindow*/) {}
    virtual void didMoveToWindow() {}
    // Observing the key "window": an observer hears Prior just before willMoveToWindow (the
    // old window is still set) and Changed just after didMoveToWindow (the new one is set).
    // Returns a token for removeWindowObserver.
    enum class KeyChange { Prior, Changed };
    using WindowObserver = std::function<void(View&, KeyChange)>;
    int addWindowObserver(WindowObserver fn);
    void removeWindowObserver(int token);
    virtual void didAddSubview(View* /*subview*/) {}
    virtual void willRemoveSubview(View* /*subview*/) {}

    // --- drawing
    // Override to draw the view's content; the context is the current one, y down, in points.
    // A view that does not override it has no content of its own.
    virtual void drawRect(const gfx::Rect& rect);
    virtual void setNeedsDisplay();
    void setNeedsDisplayInRect(const gfx::Rect&) { setNeedsDisplay(); }

    // --- layout
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual gfx::Size sizeThatFits(gfx::Size) const { return bounds().size; }
    void sizeToFit();
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool t) { translatesMask_ = t; }
    // The window's safe area mapped into this view (zero outside a window).
    gfx::EdgeInsets safeAreaInsets() const;

    // --- appearance changes
    TraitCollection traitCollection() const;
    // After it runs, the layer border and shadow colours (below) are resolved again.
    virtual void traitCollectionDidChange(const TraitCollection& /*previous*/) {}
    // The layer's border and shadow colours as given, dynamic ones included. The layer holds
    // them resolved for this view's appearance; they are resolved again after every
    // appearance change. None leaves the layer's colour as it is.
    const std::optional<gfx::Color>& layerBorderColor() const { return layerBorderColor_; }
    void setLayerBorderColor(std::optional<gfx::Color> c);
    const std::optional<gfx::Color>& layerShadowColor() const { return layerShadowColor_; }
    void setLayerShadowColor(std::optional<gfx::Color> c);
    // Sets both on the layer again, resolved for the current appearance.
    void reapplyLayerColors();
    // Forces a style on this subtree (Unspecified inherits).
    void setOverrideUserInterfaceStyle(UserInterfaceStyle s);
    UserInterfaceStyle overrideUserInterfaceStyle() const { return overrideStyle_; }

    // --- hit testing and conversion
    virtual ViewRef hitTest_withEvent(gfx::Point p, Event* event);
    virtual bool pointInside_withEvent(gfx::Point p, Event* event);
    // A null view means the window (or, outside a window, the root of this view's tree).
    gfx::Point convertPoint_toView(gfx::Point p, const View* view) const;
    gfx::Point convertPoint_fromView(gfx::Point p, const View* view) const;
    gfx::Rect convertRect_toView(const gfx::Rect& r, const View* view) const;
    gfx::Rect convertRect_fromView(const gfx::Rect& r, const View* view) const;

    // --- gesture recognisers
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
    void removeGestureRecognizer(const GestureRecognizer* g);
    // Asked before a recogniser attached to this view begins, and before one attached to an
    // ancestor begins with a touch in this view; default true.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }

    // --- responder chain
    std::shared_ptr<Responder> nextResponder() const override;
    // A controller that claims this view as its own becomes its next responder.
    void setNextResponderOverride(std::weak_ptr<Responder> r) { nextOverride_ = std::move(r); }

    // --- snapshots
    // Draws this view and its subviews, as they are on screen (after the pending layout and
    // display when afterUpdates), into rect of the current context. False when it cannot
    // render (no GL context).
    bool drawViewHierarchyInRect_afterScreenUpdates(const gfx::Rect& rect, bool afterUpdates);
    // The same as an image of bounds size at the content scale.
    gfx::ImageRef snapshotImage(bool afterUpdates = true);

    // --- animation
    static void animateWithDuration_delay_options_animations_completion(double duration, double delay, unsigned options,
                                                                         const std::function<void()>& animations,
                                                                         std::function<void(bool)> completion);
    static void animateWithDuration_animations_completion(double duration, const std::function<void()>& animations,
                                                          std::function<void(bool)> completion);
    static void animateWithDuration_animations(double duration, const std::function<void()>& animations);
    static void animateWithDuration_delay_usingSpringWithDamping_initialSpringVelocity_options_animations_completion(
        double duration, double delay, double dampingRatio, double velocity, unsigned options,
        const std::function<void()>& animations, std::function<void(bool)> completion);
    static void performWithoutAnimation(const std::function<void()>& actions);
    // The duration of the animation block being run (0 outside one).
    static double inheritedAnimationDuration();
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    // True while this view has a running animation that blocks interaction.
    bool isAnimatingWithoutInteraction() const { return blockingAnimations_ > 0; }

    // --- LayoutItem (ViewLayout.cpp): constraints, anchors and intrinsic size are LayoutItem's
    std::shared_ptr<LayoutItem> layoutItemRef() override;
    LayoutItem* layoutParentItem() const override;
    std::vector<LayoutItem*> layoutChildItems() const override;
    gfx::Rect layoutFrame() const override;
    void setLayoutFrame(const gfx::Rect& frame) override;
    bool layoutFrameIsFixed() const override { return translatesMask_; }
    void layoutNeedsUpdate() override { setNeedsLayout(); }
    gfx::EdgeInsets layoutSafeAreaInsets() const override { return safeAreaInsets(); }
    std::string layoutDebugName() const override;

    // --- LayerDelegate
    // Inside animation blocks the animatable keys animate. A shadow path set while the bounds
    // size runs a basic animation animates from the old path to the new one with the same
    // timing (ShadowPathAction), inside a block or not.
    std::optional<ActionRef> actionForLayer_forKey(Layer& layer, const std::string& key) override;
    bool drawLayer_inContext(Layer& layer, gfx::Context& ctx) override;

    // --- for the window and the commit step
    void layoutAndDisplaySubtree();
    void setWindowRecursive(const std::shared_ptr<Window>& w);
    // Re-resolves appearance-dependent state where the traits changed and tells the views.
    void updateTraitsRecursive();
    // Called by the animation machinery.
    void addBlockingAnimation() { ++blockingAnimations_; }
    void removeBlockingAnimation() {
        if (blockingAnimations_ > 0) --blockingAnimations_;
    }

protected:
    // For subclasses that back themselves with a special layer (the GL view).
    void replaceLayer(LayerRef layer);
    virtual void displayNow();
    bool needsDisplayFlag_ = true;

private:
    void insertSubviewAt(const ViewRef& v, size_t index);
    // Announces the coming window change to this view's observers, then willMoveToWindow;
    // then the same for its subviews.
    void windowWillChange(Window* newWindow);
    void announceWindow(KeyChange change);
    void detachFromSuperview();
    // The transform from this view's bounds coordinates to its superview's.
    gfx::AffineTransform toSuperview() const;
    gfx::AffineTransform toRoot(const View** root) const;

    LayerRef layer_;
    std::weak_ptr<View> superview_;
    std::weak_ptr<Window> window_;
    std::vector<ViewRef> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    ViewRef maskView_;
    std::optional<gfx::Color> backgroundColor_;
    std::optional<gfx::Color> layerBorderColor_, layerShadowColor_;
    std::vector<std::pair<int, WindowObserver>> windowObservers_;
    int nextWindowObserver_ = 1;
    std::weak_ptr<Responder> nextOverride_;
    double contentScale_ = 1;
    bool userInteraction_ = true;
    bool multipleTouch_ = false;
    long tag_ = 0;
    bool needsLayout_ = true;
    bool drawsContent_ = true;  // until the first display finds drawRect not overridden
    bool baseDrawRectCalled_ = false;
    bool translatesMask_ = true;
    UserInterfaceStyle overrideStyle_ = UserInterfaceStyle::Unspecified;
    TraitCollection lastTraits_;
    int blockingAnimations_ = 0;
};

}  // namespace ui
