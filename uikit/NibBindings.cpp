/*
 * Loads layouts on behalf of an owner object and ties the resulting views together. NibView asks
 * the owner for a block, instantiates the layout with that owner, takes the owner's view, runs the
 * block and then embeds the view. Highlightable is such an owner and uses the block to carry its
 * drawable from the old image view to the new one. ScrollableControl stands apart: its pan
 * recogniser calls scroll:, which passes deltas on to scrollWheel.
 */
#include "uikit/NibBindings.h"

#include "platform/core/Exception.h"
#include "platform/ui/LayoutRegistry.h"

namespace uikit {

std::optional<Drawable> drawable(const ui::ImageView& v) {
    // The image wins over the colour, so setDrawable has to clear the image when it sets a colour;
    // otherwise the old image would be read back here.
    if (v.image()) return Drawable(v.image());
    if (v.backgroundColor()) return Drawable(*v.backgroundColor());
    return std::nullopt;
}

void setDrawable(ui::ImageView& v, const std::optional<Drawable>& d) {
    if (d && d->isImage()) {
        v.setImage(d->imageValue());
        v.setBackgroundColor(std::nullopt);
    } else if (d && d->isColor()) {
        v.setBackgroundColor(*d->color());
        v.setImage(nullptr);
    } else {
        v.setImage(nullptr);
        v.setBackgroundColor(std::nullopt);
    }
}

}  // namespace uikit

std::optional<uikit::Drawable> Highlightable::drawable() const {
    return imageView_ ? uikit::drawable(*imageView_) : std::nullopt;
}

void Highlightable::setDrawable(const std::optional<uikit::Drawable>& d) {
    if (imageView_) uikit::setDrawable(*imageView_, d);
}

// No flag is stored: the state is read from the vertical shift, so a downward translation set by
// other code counts as highlighted too. Without a view the answer is false.
bool Highlightable::isHighlighted() const { return view_ && view_->transform().ty > 0; }

// Replaces the whole transform, so either value drops a scale or rotation set elsewhere.
void Highlightable::setHighlighted(bool h) {
    if (view_) view_->setTransform(h ? gfx::AffineTransform::translation(0, 5) : gfx::AffineTransform());
}

// Makes the two setters callable by selector name, so a layout can connect its root and image view
// to this owner.
void Highlightable::registerMethods(core::Methods<Highlightable>& m) {
    using F = std::function<core::Value(Highlightable&, const core::Value&)>;
    m.add("setView:", F([](Highlightable& h, const core::Value& v) {
              h.setView(v.objectAs<ui::View>());
              return core::Value();
          }));
    m.add("setImageView:", F([](Highlightable& h, const core::Value& v) {
              h.setImageView(v.objectAs<ui::ImageView>());
              return core::Value();
          }));
}

std::optional<std::function<void()>> Highlightable::viewWillLoad() {
    // Weak, so that a block still held somewhere does not keep the binding alive.
    std::weak_ptr<Highlightable> weak = std::static_pointer_cast<Highlightable>(self());
    // Read now, while imageView_ is still the old one; the block writes to whichever image view is
    // held when it runs. If nothing was shown, the block clears both image and colour there.
    auto shown = drawable();
    return [weak, shown] {
        if (auto b = weak.lock()) b->setDrawable(shown);
    };
}

void ScrollableControl::registerMethods(core::Methods<ScrollableControl>& m) {
    // The name must match the action given to the recogniser in postInit.
    m.add("scroll:", std::function<core::Value(ScrollableControl&, const core::Value&)>(
                         [](ScrollableControl& c, const core::Value& r) {
                             c.scroll(r.objectAs<ui::PanGestureRecognizer>());
                             return core::Value();
                         }));
}

void ScrollableControl::postInit() {
    ui::View::postInit();
    recognizer_ = core::make<ui::PanGestureRecognizer>();
    recognizer_->setAllowedTouchTypes({});           // no direct touches
    recognizer_->setAllowedScrollTypesMask(ui::ScrollTypeMaskContinuous);
    recognizer_->addTarget_action(self(), "scroll:");
    addGestureRecognizer(recognizer_);
}

void ScrollableControl::scroll(const std::shared_ptr<ui::PanGestureRecognizer>& recognizer) {
    if (!recognizer) return;
    const auto state = recognizer->state();
    // Set before scrollWheel runs, so an override sees the current isScrolling: true for Began and
    // Changed, false for other states, including the final call of a gesture.
    scrolling_ = state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed;
    scrollWheel(recognizer->translationInView(this));
    // Zeroing turns the running total into deltas: moves of 10 and then 15 points arrive as 10 and
    // 15, not as 10 and 25. It has to follow the read above.
    recognizer->setTranslation_inView(gfx::Point(), this);
}

void ScrollableControl::scrollWheel(gfx::Point) { throw core::Exception("MethodNotImplemented"); }

// ---- NibView ------------------------------------------------------------------------------

void NibView::registerMethods(core::Methods<NibView>& m) {
    m.add("setNibFileName:", std::function<core::Value(NibView&, const core::Value&)>(
                                 [](NibView& n, const core::Value& v) {
                                     // A value that is not a string empties the name.
                                     n.setNibFileName(v.isString() ? v.stringValue() : std::string());
                                     return core::Value();
                                 }));
}

bool NibView::setValueForKey(const std::string& key, const core::Value& value) {
    // A key the view does not know is ignored (and not logged as a failure).
    if (tryPerform(core::setterSelector(key), value)) return true;
    return true;
}

void NibView::loadWithFileOwner(const core::ObjectRef& ownerObject) {
    auto* owner = dynamic_cast<NibFileOwner*>(ownerObject.get());
    if (!owner) return;
    // Asked for before anything changes, so the owner can capture what its present views show.
    auto block = owner->viewWillLoad();
    if (contentView_) contentView_->removeFromSuperview();
    ui::LayoutRegistry::instantiateLayout_withOwner(nibFileName_, ownerObject);
    // Read only after the layout has been instantiated with the owner; earlier it would still be
    // the view of the previous load.
    contentView_ = owner->view();
    if (block && *block) (*block)();
    if (!contentView_) return;
    // Must be off before the pinning below, or constraints derived from the frame would compete
    // with the four edges.
    contentView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(contentView_);
    // The view is already a subview here, so an owner that answers true can constrain it against
    // this NibView.
    if (owner->viewWasLaidOutByNibView(*this)) return;
    ui::LayoutConstraint::activateConstraints({
        contentView_->leadingAnchor().constraintEqualToAnchor(leadingAnchor()),
        contentView_->trailingAnchor().constraintEqualToAnchor(trailingAnchor()),
        contentView_->topAnchor().constraintEqualToAnchor(topAnchor()),
        contentView_->bottomAnchor().constraintEqualToAnchor(bottomAnchor()),
    });
}

// Keeps the order of loadWithFileOwner but embeds nothing: the view stays with the owner, and the
// caller adds it to a tree and constrains it. An object that is not a NibFileOwner is ignored.
void NibView::loadViewWithFileName_fileOwner(const std::string& name, const core::ObjectRef& ownerObject) {
    auto* owner = dynamic_cast<NibFileOwner*>(ownerObject.get());
    if (!owner) return;
    auto block = owner->viewWillLoad();
    ui::LayoutRegistry::instantiateLayout_withOwner(name, ownerObject);
    if (block && *block) (*block)();
    if (auto v = owner->view()) v->setTranslatesAutoresizingMaskIntoConstraints(false);
}
