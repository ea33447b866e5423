/*
 * Draws the states of a layer row (pressed, selected, lifted, merged, paper) by fading and scaling
 * its subviews, and passes taps on its small buttons to handlers set from outside. A press and a
 * lift can overlap and both affect the selection highlight, so they share a counter,
 * alphaRequests_, and one saved alpha that comes back when the last of them ends. A call to
 * selected() is therefore undone by unselected(), which also removes the shadow and the scale. The
 * second button only hides its background while a finger is on it.
 */
#include "layers/BriskoLayerButton.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Touch.h"
#include "uikit/ViewCategories.h"

namespace {

constexpr double kLookDuration = 0.2;
// The lift has two steps of this length, together 0.25 seconds, so it ends along with the
// kLiftFade fade.
constexpr double kLiftStep = 0.125;
constexpr double kLiftFade = 0.25;
constexpr double kShadowFade = 0.5;
constexpr double kShadowBand = 20;
constexpr double kShadowOpacity = 0.1;

// Instantiates the layout without an owner and returns its first object that is a T. Without one
// it logs an error and returns null, which the factory methods pass on to their callers.
template <class T>
std::shared_ptr<T> firstOfLayout(const std::string& name) {
    for (const auto& o : ui::LayoutRegistry::instantiateLayout_withOwner(name, nullptr))
        if (auto t = std::dynamic_pointer_cast<T>(o)) return t;
    core::logError("the layout %s has no %s", name.c_str(), T::staticClassInfo().name.c_str());
    return nullptr;
}

// Ignores a null view, so callers need not check. Called inside an animation block, the change is
// part of that animation.
void fade(const ui::ViewRef& v, double a) {
    if (v) v->setAlpha(a);
}

// The lift shadow's view: a clear band around its superview whose layer casts the shadow.
// The mask keeps only the 20 points outside the row, so the shadow never shows through it;
// path and mask follow the view's size.
class BriskoLayerShadowView : public ui::View {
    OSTREL_CLASS(BriskoLayerShadowView, ui::View)
public:
    // The size can change through the frame or the bounds, so both setters refresh. The base call
    // comes first because refresh() reads the new bounds.
    void setFrame(const gfx::Rect& f) override {
        ui::View::setFrame(f);
        refresh();
    }
    void setBounds(const gfx::Rect& b) override {
        ui::View::setBounds(b);
        refresh();
    }
    void refresh() {
        const gfx::Size s = bounds().size;
        // The mask is made on the first refresh and reused afterwards; only its frame and path
        // change.
        auto mask = std::dynamic_pointer_cast<ui::ShapeLayer>(layer()->mask());
        if (!mask) {
            mask = core::make<ui::ShapeLayer>();
            mask->setFillColor(gfx::Color::white(1));
            mask->setFillRule(gfx::FillRule::EvenOdd);
            layer()->setMask(mask);
        }
        // With the even-odd rule the inner rectangle becomes a hole. A 300 by 60 view gets a 340
        // by 100 outer rectangle with a 300 by 60 hole at (20, 20); the mask frame starts at (-20,
        // -20), which puts the hole exactly over the view.
        gfx::Path band = gfx::Path::rect({0, 0, s.width + 2 * kShadowBand, s.height + 2 * kShadowBand});
        band.addPath(gfx::Path::rect({kShadowBand, kShadowBand, s.width, s.height}));
        mask->setFrame({-kShadowBand, -kShadowBand, s.width + 2 * kShadowBand, s.height + 2 * kShadowBand});
        mask->setPath(band);
        layer()->setShadowPath(gfx::Path::rect({0, 0, s.width, s.height}));
        // The shadow falls downward on screen whatever the row's scale.
        gfx::AffineTransform inverse = gfx::AffineTransform::identity();
        // The offset is given in the view's own coordinates, which the superview's transform then
        // scales. If that scale is 0.5 when this runs, the inverse turns 10 into 20, which shows
        // as 10 again.
        if (auto sv = superview()) inverse = sv->transform().inverted();
        layer()->setShadowOffset(inverse.apply(gfx::Size(0, 10)));
    }
};

}  // namespace

// ---- BriskoLayerButton -----------------------------------------------------------------------------

void BriskoLayerButton::registerMethods(core::Methods<BriskoLayerButton>& m) {
    m.add("settings:", &BriskoLayerButton::settings);
    m.add("blendMode:", &BriskoLayerButton::blendMode);
    m.add("hidden:", &BriskoLayerButton::hidden);
    m.add("alphaLock:", &BriskoLayerButton::alphaLock);
}

std::shared_ptr<BriskoLayerButton> BriskoLayerButton::layerButton() {
    return firstOfLayout<BriskoLayerButton>("BriskoLayerButton");
}

void BriskoLayerButton::awakeFromNib() {
    if (imageView_) imageView_->setImage(nullptr);
    if (layerName_) {
        // A long name shrinks to fit its width, down to half the font size at most.
        layerName_->setAdjustsFontSizeToFitWidth(true);
        layerName_->setMinimumScaleFactor(0.5);
    }
}

void BriskoLayerButton::settings(const core::Value&) {
    if (settingsHandler) settingsHandler(*this);
}
void BriskoLayerButton::blendMode(const core::Value&) {
    if (blendModeHandler) blendModeHandler(*this);
}
void BriskoLayerButton::hidden(const core::Value&) {
    if (hiddenHandler) hiddenHandler(*this);
}
void BriskoLayerButton::alphaLock(const core::Value&) {
    if (alphaLockHandler) alphaLockHandler(*this);
}

void BriskoLayerButton::setSelectedVisibility_withAnimation(bool visible, bool animated) {
    // A paper layer never takes the selected look: its settings button and name stay visible,
    // while the highlight, blend mode and alpha lock stay hidden. On other rows the name gives way
    // to the buttons when selected.
    const bool s = visible && !isPaperLayer_;
    const bool paper = isPaperLayer_;
    auto apply = [=, this] {
        fade(selectedView_, s ? 1 : 0);
        fade(settingsButton_, s || paper ? 1 : 0);
        fade(blendModeButton_, s ? 1 : 0);
        fade(alphaLockButton_, s ? 1 : 0);
        fade(layerName_, s ? 0 : 1);
    };
    if (animated) ui::View::animateWithDuration_animations(kLookDuration, apply);
    else apply();
}

// Only the first request saves the alpha. If a press starts at alpha 0, 0 is saved; a lift then
// raises the count to 2, the end of the touch lowers it to 1 and changes nothing, and unselected()
// brings it to 0 and restores alpha 0.
void BriskoLayerButton::beginAlphaRequest() {
    if (alphaRequests_ == 0 && selectedView_) savedAlpha_ = selectedView_->alpha();
    ++alphaRequests_;
}

void BriskoLayerButton::endAlphaRequest() {
    // An end without a begin is ignored. setIsPaperLayer relies on this, since it calls
    // unselected() on rows that may never have been lifted.
    if (alphaRequests_ <= 0) return;
    if (--alphaRequests_ == 0) fade(selectedView_, savedAlpha_);
}

void BriskoLayerButton::touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    ui::Control::touchesBegan_withEvent(touches, event);
    // Must come before the fade, or the saved alpha would be the pressed value 1.
    beginAlphaRequest();
    fade(selectedView_, 1);
}

void BriskoLayerButton::touchesMoved_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    if (!touches.empty() && alphaRequests_ > 0) {
        // Dragging off the row shows the saved alpha again, though the request stays open until
        // the touch ends or is cancelled.
        const bool inside = bounds().contains(touches.front()->locationInView(this));
        fade(selectedView_, inside ? 1 : savedAlpha_);
    }
    ui::Control::touchesMoved_withEvent(touches, event);
}

void BriskoLayerButton::touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    // Restored before the base class handles the touch, so that an alpha set as a result of that
    // call is not overwritten by the saved one.
    endAlphaRequest();
    ui::Control::touchesEnded_withEvent(touches, event);
}

void BriskoLayerButton::touchesCancelled_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    endAlphaRequest();
    ui::Control::touchesCancelled_withEvent(touches, event);
}

void BriskoLayerButton::selected() {
    // Opened before the null check, so the matching end in unselected() balances it even without a
    // container.
    beginAlphaRequest();
    if (!containerView_) return;
    addShadowToView(containerView_);
    auto container = containerView_;
    const gfx::Size row = bounds().size, body = container->bounds().size;
    // The largest scale at which the container still fits the row: a 320 by 60 row and a 300 by 50
    // container give min(1.067, 1.2) = 1.067. An empty container keeps scale 1, which avoids a
    // division by zero.
    const double fill = body.width > 0 && body.height > 0 ? std::min(row.width / body.width, row.height / body.height) : 1;
    // The container first shrinks to 0.9 and then grows to the fill scale; the second step starts
    // from the completion of the first, whether or not that one finished.
    ui::View::animateWithDuration_animations_completion(
        kLiftStep, [container] { container->setTransform(gfx::AffineTransform::scale(0.9, 0.9)); },
        [container, fill](bool) {
            ui::View::animateWithDuration_animations(
                kLiftStep, [container, fill] { container->setTransform(gfx::AffineTransform::scale(fill, fill)); });
        });
    ui::View::animateWithDuration_animations(kLiftFade, [this] {
        // The buttons are converted to ViewRef because a braced list in a loop needs elements of
        // one type.
        for (const ui::ViewRef& v : {selectedView_, separatorView_, ui::ViewRef(settingsButton_),
                                     ui::ViewRef(blendModeButton_), ui::ViewRef(hiddenButton_)})
            fade(v, 0);
    });
}

void BriskoLayerButton::unselected() {
    if (containerView_) removeShadowFromView(containerView_);
    ui::View::animateWithDuration_animations(kLiftFade, [this] {
        if (containerView_) containerView_->setTransform(gfx::AffineTransform::identity());
        // Inside the block so that the restored highlight is animated too. selectedView_ is
        // missing from the list below because its alpha comes from here, and a touch still held
        // keeps it unchanged.
        endAlphaRequest();
        for (const ui::ViewRef& v : {separatorView_, ui::ViewRef(settingsButton_), ui::ViewRef(blendModeButton_),
                                     ui::ViewRef(hiddenButton_)})
            fade(v, 1);
    });
}

void BriskoLayerButton::merged() {
    if (isPaperLayer_ || !containerView_) return;
    // Uses the hidden flag, not the alpha, so the fades of selected() and unselected() cannot
    // bring the separator back while the row is marked.
    if (separatorView_) separatorView_->setHidden(true);
    uikit::setBorderWidth(*containerView_, 3);
    uikit::setBorderColor(*containerView_, gfx::namedColor("layers.merge.outline"));
}

void BriskoLayerButton::unmerged() {
    if (separatorView_) separatorView_->setHidden(false);
    if (!containerView_) return;
    uikit::setBorderWidth(*containerView_, 0);
    uikit::setBorderColor(*containerView_, std::nullopt);
}

void BriskoLayerButton::setIsPaperLayer(bool paper) {
    if (paper) {
        // The order matters: setSelectedVisibility_withAnimation reads isPaperLayer_, and it must
        // run after unselected(), which sets the blend mode button to alpha 1, to hide it again.
        // usePaperBackground_ is read during this call, so it has to be set beforehand for the 0.7
        // scale.
        isPaperLayer_ = true;
        unselected();
        setSelectedVisibility_withAnimation(false, false);
        if (settingsButton_) settingsButton_->setUserInteractionEnabled(false);
        if (imageView_)
            imageView_->setTransform(usePaperBackground_ ? gfx::AffineTransform::scale(0.7, 0.7)
                                                         : gfx::AffineTransform::identity());
    } else {
        isPaperLayer_ = false;
        usePaperBackground_ = false;
        if (imageView_) imageView_->setTransform(gfx::AffineTransform::identity());
    }
}

void BriskoLayerButton::addShadowToView(const ui::ViewRef& view) {
    if (!view) return;
    // The tag marks a shadow already in place, so repeated calls do not stack several.
    for (const auto& sub : view->subviews())
        if (sub->tag() == kShadowTag) return;
    auto shadow = core::make<BriskoLayerShadowView>();
    shadow->setBackgroundColor(gfx::Color::clear());
    shadow->setUserInteractionEnabled(false);
    shadow->setTag(kShadowTag);
    shadow->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Added before the constraints, which need both views in one hierarchy to be activated.
    view->addSubview(shadow);
    ui::LayoutConstraint::activateConstraints({
        shadow->leadingAnchor().constraintEqualToAnchor(view->leadingAnchor()),
        shadow->trailingAnchor().constraintEqualToAnchor(view->trailingAnchor()),
        shadow->topAnchor().constraintEqualToAnchor(view->topAnchor()),
        shadow->bottomAnchor().constraintEqualToAnchor(view->bottomAnchor()),
    });
    // The constraints take effect at the next layout; setting the frame now builds the mask and
    // the shadow path at once.
    shadow->setFrame(view->bounds());
    auto layer = shadow->layer();
    // The shadow lies outside the layer's bounds and would be cut off by clipping.
    layer->setMasksToBounds(false);
    shadow->setLayerShadowColor(gfx::Color::black());
    layer->setShadowRadius(5);
    auto fade = ui::BasicAnimation::animationWithKeyPath("shadowOpacity");
    fade->setFromValue(0.0);
    fade->setToValue(kShadowOpacity);
    fade->setDuration(kShadowFade);
    fade->setTimingFunction(ui::MediaTimingFunction::easeInEaseOut());
    layer->addAnimation_forKey(fade, "shadowOpacity");
    // The animation only covers the transition; this value is what remains when it is over.
    layer->setShadowOpacity(kShadowOpacity);
}

void BriskoLayerButton::removeShadowFromView(const ui::ViewRef& view) {
    if (!view) return;
    ui::ViewRef shadow;
    for (const auto& sub : view->subviews())
        if (sub->tag() == kShadowTag) shadow = sub;
    if (!shadow) return;
    // Cleared at once, so a new lift during the half second of fading adds its own shadow. With
    // the tag left on, addShadowToView would take this one as present and the row would lose it
    // when the timer fires.
    shadow->setTag(0);
    auto layer = shadow->layer();
    auto fade = ui::BasicAnimation::animationWithKeyPath("shadowOpacity");
    fade->setFromValue(kShadowOpacity);
    fade->setToValue(0.0);
    fade->setDuration(kShadowFade);
    fade->setTimingFunction(ui::MediaTimingFunction::easeInEaseOut());
    layer->addAnimation_forKey(fade, "shadowOpacity");
    layer->setShadowOpacity(0);
    layer->setShadowPath(std::nullopt);
    // The timer does not keep the view alive; if the row has gone by then, nothing is left to
    // remove.
    std::weak_ptr<ui::View> weak = shadow;
    core::RunLoop::main().scheduleTimer(kShadowFade, false, [weak](core::Timer&) {
        if (auto s = weak.lock()) s->removeFromSuperview();
    });
}

// ---- BriskoAddLayerButton ----------------------------------------------------------------------------

void BriskoAddLayerButton::registerMethods(core::Methods<BriskoAddLayerButton>&) {}

std::shared_ptr<BriskoAddLayerButton> BriskoAddLayerButton::addLayerButton() {
    return firstOfLayout<BriskoAddLayerButton>("BriskoAddLayerButton");
}

void BriskoAddLayerButton::touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    ui::Control::touchesBegan_withEvent(touches, event);
    // No alpha is saved here: the background rests at 1, so every end of a touch simply returns it
    // to 1.
    fade(backgroundView_, 0);
}

void BriskoAddLayerButton::touchesMoved_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    ui::Control::touchesMoved_withEvent(touches, event);
    // The background comes back while the finger is outside the button and hides again when it
    // returns.
    if (!touches.empty()) fade(backgroundView_, bounds().contains(touches.front()->locationInView(this)) ? 0 : 1);
}

void BriskoAddLayerButton::touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    ui::Control::touchesEnded_withEvent(touches, event);
    fade(backgroundView_, 1);
}

void BriskoAddLayerButton::touchesCancelled_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    ui::Control::touchesCancelled_withEvent(touches, event);
    fade(backgroundView_, 1);
}
