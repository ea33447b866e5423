/*
 * Supplies the items of a colour grid and the swatch cell that shows them. An item provides a
 * drawable; Color holds a swatch's state and pushes it to the views that the registered layout
 * binds to it, and VuvColorCell owns one Color and forwards the grid's selection and highlighting
 * to it. State may be set before the views exist: the setters store it, and the closure from
 * viewWillLoad applies it again. The layout must be registered before a cell loads it, which the
 * cell's postInit takes care of.
 */
#include "colors/VuvColorItems.h"

#include <cmath>
#include <functional>

#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "uikit/ColorUtilities.h"
#include "uikit/ImageUtilities.h"

// ---- Items ---------------------------------------------------------------------------------

bool ColorItem::isEqual(const VuvColorItem& o) const {
    // Colours are compared by their hex strings, so two that differ by less than the string can
    // express count as equal. An item of another kind is never equal.
    auto other = dynamic_cast<const ColorItem*>(&o);
    return other && uikit::hexString(other->color_) == uikit::hexString(color_);
}

// Hashes the same string that isEqual compares, so equal items have equal hashes; change the two
// together.
size_t ColorItem::hash() const { return std::hash<std::string>()(uikit::hexString(color_)); }

uikit::Drawable AddColorItem::drawable() const {
    const double w = 36, h = 36;
    gfx::ImageContext ic({w, h}, false, 0);
    auto& ctx = ic.context();
    ctx.setFillColor(gfx::Color::white(1, 0.6));
    ctx.fillEllipseInRect({7, 7, w - 14, h - 14});
    ctx.setFillColor(gfx::Color::black());
    // Each bar is 14 points long and 2 thick, centred in the 36-point picture: the upright one
    // starts at (17, 11). That leaves 4 points to the edge of the 22-point disc at either end.
    double bar = h - 22;
    ctx.fillPath(gfx::Path::roundedRect({(w - 2) / 2, (h - bar) / 2, 2, bar}, 1));
    bar = w - 22;
    ctx.fillPath(gfx::Path::roundedRect({(w - bar) / 2, (h - 2) / 2, bar, 2}, 1));
    return ic.image();
}

std::shared_ptr<EraserItem> EraserItem::eraserItem() {
    // One instance serves all callers, created on first use.
    static auto shared = std::make_shared<EraserItem>();
    return shared;
}

uikit::Drawable EraserItem::drawable() const {
    auto image = uikit::imageNamed("color.eraser");
    if (image) return image;
    // Plain white stands in when the picture cannot be found, so the item still has something to
    // draw.
    return gfx::Color::white();
}

// ---- Swatch binding --------------------------------------------------------------------------

void VuvSwatchView::layoutSubviews() {
    gfx::Rect b = bounds();
    auto& subs = subviews();
    // Works by position, so registerLayout must add the image, the state image and the button in
    // that order. With fewer than three subviews nothing is laid out.
    if (subs.size() < 3) return;
    subs[0]->setFrame(b);
    subs[1]->setFrame({b.size.width / 2 - 10, b.size.height / 2 - 10, 20, 20});
    subs[2]->setFrame(b);
}

void Color::registerMethods(core::Methods<Color>& m) {
    // The wrapper unpacks the recognizer, because modify takes a reference to one and not a Value;
    // any other argument is ignored.
    m.add("modify:", std::function<core::Value(Color&, const core::Value&)>([](Color& c, const core::Value& r) {
              if (auto g = r.objectAs<ui::GestureRecognizer>()) c.modify(*g);
              return core::Value();
          }));
}

// The swatch: the image view filling the root, the state image centred, the button on top
// holding the menu. Taps go through to the cell (the grid selects it); the long press is the
// root's.
void Color::registerLayout() {
    // Each new cell calls this, so a second registration is skipped. The builder itself makes a
    // fresh set of views whenever it runs.
    if (ui::LayoutRegistry::hasLayout(kLayoutName)) return;
    ui::LayoutRegistry::registerLayout(kLayoutName, [](ui::LayoutBuilder& b) {
        auto owner = std::dynamic_pointer_cast<Color>(b.owner());
        auto root = b.make<VuvSwatchView>();
        root->setFrame({0, 0, 36, 36});
        auto image = b.make<ui::ImageView>();
        image->setFrame(root->bounds());
        root->addSubview(image);
        auto state = b.make<ui::ImageView>();
        state->setFrame({8, 8, 20, 20});
        state->setContentMode(ui::ViewContentMode::Center);
        state->setUserInteractionEnabled(false);
        root->addSubview(state);
        auto button = b.make<ui::Button>();
        button->setFrame(root->bounds());
        // The button takes no touches and is there to hold the menu, which modify presents from
        // the long press.
        button->setUserInteractionEnabled(false);
        root->addSubview(button);
        auto press = core::make<ui::LongPressGestureRecognizer>();
        root->addGestureRecognizer(press);
        // Without a Color as owner the views are still built, but nothing is bound and the long
        // press has no target.
        if (owner) {
            press->addTarget_action(owner, "modify:");
            owner->setView(root);
            owner->setImageView(image);
            owner->setStateImageView(state);
            owner->setButton(button);
        }
        b.topLevel(root);
    });
}

void Color::setDrawable(std::optional<uikit::Drawable> d) {
    // drawable_ keeps the plain form, and the base receives the highlighted one while the swatch
    // is pressed. The state image is tinted to contrast with the drawable; clearing the drawable
    // clears the tint.
    drawable_ = std::move(d);
    Selectable::setDrawable(highlighted_ && drawable_ ? std::optional(drawable_->highlightedDrawable()) : drawable_);
    if (stateImageView_) stateImageView_->setTintColor(drawable_ ? std::optional(drawable_->suggestedContrastColor()) : std::nullopt);
}

void Color::setRemovable(bool r) {
    removable_ = r;
    updateStateImage();
}

void Color::setSelected(bool s) {
    selected_ = s;
    updateStateImage();
}

void Color::setHighlighted(bool h) {
    highlighted_ = h;
    // Calls the base setter directly: going through Color's own would store the highlighted form
    // in drawable_, and there would be no plain one to return to.
    if (drawable_) Selectable::setDrawable(h ? drawable_->highlightedDrawable() : *drawable_);
    if (removable_) showStateImage(h ? "bk20.close.on" : "bk20.close");
}

void Color::setBackgroundColor(std::optional<gfx::Color> c) {
    background_ = std::move(c);
    if (view()) view()->setBackgroundColor(background_);
}

void Color::setMenu(ui::MenuRef m) {
    // Kept as well as passed on, so a menu set before the button exists is applied by the closure
    // from viewWillLoad.
    pendingMenu_ = m;
    if (button_) button_->setMenu(std::move(m));
}

void Color::modify(ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureRecognizerState::Began) return;
    // A menu takes precedence; the handler runs only when the button has none.
    if (button_ && button_->menu()) {
        button_->presentMenu();
        return;
    }
    if (auto h = modifyHandler_) h();
}

void Color::updateStateImage() {
    // Removable outranks selected, so a swatch that is both shows the close picture; an empty name
    // clears the image.
    showStateImage(removable_ ? "bk20.close" : selected_ ? "bk20.checkmark" : "");
}

void Color::showStateImage(const std::string& name) {
    stateImageName_ = name;
    if (stateImageView_) stateImageView_->setImage(name.empty() ? nullptr : uikit::imageNamed(name));
}

std::optional<std::function<void()>> Color::viewWillLoad() {
    auto base = Selectable::viewWillLoad();
    // The closure holds the swatch weakly, so it does not keep it alive and does nothing once it
    // is gone.
    std::weak_ptr<Color> weak = std::static_pointer_cast<Color>(self());
    return [weak, base] {
        auto c = weak.lock();
        if (!c) return;
        c->setBackgroundColor(c->background_);
        // Setting the flag to its own value refreshes the state image, which brings back the check
        // of a swatch selected earlier too.
        c->setRemovable(c->removable_);
        if (c->pendingMenu_ && c->button_) c->button_->setMenu(c->pendingMenu_);
        c->setDrawable(c->drawable_);
        if (base) (*base)();
        // Applied again so that the current drawable, highlighted or not, has the last word over
        // anything the base closure sets.
        c->setDrawable(c->drawable_);
    };
}

// ---- Cell and layout ----------------------------------------------------------------------

void VuvColorCell::postInit() {
    ui::CollectionViewCell::postInit();
    // Order matters: the layout has to be registered and color_ created before the load, which
    // builds the views and binds them to that owner.
    Color::registerLayout();
    color_ = core::make<Color>();
    nibView_ = core::make<NibView>();
    nibView_->setNibFileName(Color::kLayoutName);
    nibView_->setFrame(contentView()->bounds());
    contentView()->addSubview(nibView_);
    nibView_->loadWithFileOwner(color_);
}

void VuvColorCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    if (nibView_) nibView_->setFrame(contentView()->bounds());
    if (auto v = color_ ? color_->view() : nullptr) {
        v->setFrame(nibView_->bounds());
        // Called directly so that the image, state image and button take the new size in this same
        // pass.
        v->layoutSubviews();
    }
}

void VuvColorCell::setSelected(bool s) {
    ui::CollectionViewCell::setSelected(s);
    if (color_) color_->setSelected(s);
}

void VuvColorCell::setHighlighted(bool h) {
    ui::CollectionViewCell::setHighlighted(h);
    if (color_) color_->setHighlighted(h);
}

gfx::Size VuvColorGridLayout::itemSize() const {
    auto cv = collectionView();
    if (!cv) return {};
    // An eighth of the grid's width, rounded up to whole points: 320 gives 40 and 375 gives 47.
    // Without a collection view the size is empty.
    double side = std::ceil(cv->bounds().size.width * 0.125);
    return {side, side};
}
