/*
 * Shows a title and an image that depend on the control's state, and can open a menu. Setters
 * store a value per state and call refresh(), which resolves the values for the current state and
 * hands them to the label and image view. Layout then places those two children, while the
 * background image is drawn by the button itself beneath them. A menu opens through the primary
 * action or a touch-down recognizer, both ending in presentMenu(), and observers hear when it
 * closes.
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Context.h"
#include "platform/ui/MenuPanel.h"
#include "platform/ui/SystemGestureRecognizers.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace ui {

void Button::registerMethods(core::Methods<Button>& m) {
    using F = std::function<core::Value(Button&, const core::Value&)>;
    // What layouts set by key on buttons.
    m.add("setTitle:", F([](Button& b, const core::Value& v) { b.setTitle_forState(v.stringValue(), ControlStateNormal); return core::Value(); }));
    // A missing title reads as an empty string.
    m.add("title", F([](Button& b, const core::Value&) { return core::Value(b.titleForState(ControlStateNormal).value_or("")); }));
    m.add("setAdjustsImageWhenHighlighted:", F([](Button& b, const core::Value& v) { b.setAdjustsImageWhenHighlighted(v.boolValue()); return core::Value(); }));
    m.add("setShowsMenuAsPrimaryAction:", F([](Button& b, const core::Value& v) { b.setShowsMenuAsPrimaryAction(v.boolValue()); return core::Value(); }));
    // The name must stay the same as the action string that setMenu() registers.
    m.add("touchDownRecognized:", &Button::touchDownRecognized);
}

Button::Button() = default;

// Until this has run titleLabel_ is null, which refresh() checks for.
void Button::postInit() {
    View::postInit();
    titleLabel_ = core::make<Label>();
    titleLabel_->setFont(gfx::Font::systemFont(15));
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    imageView_ = core::make<ImageView>();
    imageView_->setContentMode(ViewContentMode::Center);
    addSubview(imageView_);
    addSubview(titleLabel_);
    refresh();
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
    auto b = core::make<Button>();
    b->type_ = type;
    if (type == ButtonType::System) b->titleLabel_->setFont(gfx::Font::systemFont(17));
    // postInit() refreshed before the type was set, so the type's colours and minimum height need
    // a second pass.
    b->refresh();
    return b;
}

void Button::setTitle_forState(std::optional<std::string> title, unsigned state) {
    titles_[state] = std::move(title);
    refresh();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
    // Two optionals are nested: the outer is empty when nothing was found, the inner when the
    // stored title is itself "none". Both come back as nullopt.
    auto v = lookup(titles_, state);
    return v ? *v : std::nullopt;
}

void Button::setTitleColor_forState(std::optional<gfx::Color> color, unsigned state) {
    titleColors_[state] = color;
    refresh();
}

std::optional<gfx::Color> Button::titleColorForState(unsigned state) const {
    auto v = lookup(titleColors_, state);
    // A stored nullopt counts as no colour and falls back to the type's default. refresh()
    // dereferences the result, so each path here has to yield a colour.
    if (v && *v) return *v;
    if (type_ == ButtonType::System) return (state & ControlStateDisabled) ? gfx::Color::gray() : tint_;
    return gfx::Color::white();
}

void Button::setImage_forState(gfx::ImageRef image, unsigned state) {
    images_[state] = std::move(image);
    refresh();
}

gfx::ImageRef Button::imageForState(unsigned state) const { return lookup(images_, state).value_or(nullptr); }

void Button::setBackgroundImage_forState(gfx::ImageRef image, unsigned state) {
    backgrounds_[state] = std::move(image);
    refresh();
}

gfx::ImageRef Button::backgroundImageForState(unsigned state) const { return lookup(backgrounds_, state).value_or(nullptr); }

void Button::setContentEdgeInsets(gfx::EdgeInsets i) {
    contentInsets_ = i;
    refresh();
}
void Button::setTitleEdgeInsets(gfx::EdgeInsets i) {
    titleInsets_ = i;
    refresh();
}
void Button::setImageEdgeInsets(gfx::EdgeInsets i) {
    imageInsets_ = i;
    refresh();
}

void Button::refresh() {
    if (!titleLabel_) return;
    unsigned s = state();
    titleLabel_->setText(titleForState(s).value_or(""));
    gfx::Color c = *titleColorForState(s);
    // A highlighted system button fades its text to a fifth of its alpha, unless a colour was
    // found for that state.
    if (type_ == ButtonType::System && (s & ControlStateHighlighted) && !lookup(titleColors_, s).value_or(std::nullopt))
        c = c.withAlpha(c.alpha() * 0.2);
    titleLabel_->setTextColor(c);
    imageView_->setImage(imageForState(s));
    // A highlighted button without its own highlighted image shows the normal one darkened.
    bool dim = adjustsImage_ && (s & ControlStateHighlighted) && !images_.count(s) && imageView_->image();
    // The count() tests look for this exact combination of state bits, so an image set for
    // highlighted alone does not count when the button is also selected. Dimming to 0.6 takes
    // precedence over the disabled 0.5.
    imageView_->setAlpha(dim ? 0.6 : ((s & ControlStateDisabled) && !images_.count(s) ? 0.5 : 1.0));
    // Only a size that changed makes the window's layout solve again (a swatch redrawn at
    // every step of a drag keeps its size).
    const gfx::Size size = intrinsicContentSize();
    // reportedSize_ is empty before the first pass, so that one reports its size whatever it is.
    if (!reportedSize_ || *reportedSize_ != size) {
        reportedSize_ = size;
        invalidateIntrinsicContentSize();
    }
    setNeedsLayout();
    setNeedsDisplay();
}

gfx::Size Button::titleSize() const {
    // An empty title takes no room at all, not even a line's height.
    if (titleLabel_->text().empty()) return {0, 0};
    return titleLabel_->sizeThatFits({0, 0});
}

gfx::Size Button::imageSize() const {
    auto img = imageView_->image();
    return img ? img->size() : gfx::Size();
}

gfx::Size Button::sizeThatFits(gfx::Size) const {
    gfx::Size t = titleSize(), i = imageSize();
    // Title 60 by 20, image 24 by 24, insets of 8 at the sides and 4 above and below: 60 + 24 + 16
    // = 100 wide, 24 + 8 = 32 high. A 120 by 28 background raises only the width, giving 120 by
    // 32. The title's and image's own insets are not counted.
    double w = t.width + i.width + contentInsets_.left + contentInsets_.right;
    double h = std::max(t.height, i.height) + contentInsets_.top + contentInsets_.bottom;
    if (auto bg = currentBackgroundImage()) {
        w = std::max(w, bg->size().width);
        h = std::max(h, bg->size().height);
    }
    if (type_ == ButtonType::System && h < 30) h = 30;  // the platform's minimum touch height
    return {w, h};
}

gfx::Size Button::intrinsicContentSize() const { return sizeThatFits({}); }

// Image then title, as one block aligned in the content rectangle.
// The title's width beside the image: what the content leaves once the image is placed (a
// longer title is shrunk or cut in that space), so that image and title stay inside the button.
static double fittedTitleWidth(const gfx::Rect& content, gfx::Size image, gfx::Size title) {
    // In a content 100 wide, an image of 24 leaves 76 for a title that wants 90. An image wider
    // than the content leaves 0.
    return std::min(title.width, std::max(0.0, content.size.width - image.width));
}

gfx::Rect Button::imageRectForContentRect(const gfx::Rect& content) const {
    gfx::Size i = imageSize(), t = titleSize();
    double block = i.width + fittedTitleWidth(content, i, t);
    // Centred by default: in a content 200 wide from x 0, an image of 24 and a title of 60 make a
    // block of 84 starting at 58. Leading is treated as left and trailing as right, whatever the
    // writing direction.
    double x = content.origin.x + (content.size.width - block) / 2;
    if (contentHorizontalAlignment() == ControlContentHorizontalAlignment::Left ||
        contentHorizontalAlignment() == ControlContentHorizontalAlignment::Leading)
        x = content.origin.x;
    else if (contentHorizontalAlignment() == ControlContentHorizontalAlignment::Right ||
             contentHorizontalAlignment() == ControlContentHorizontalAlignment::Trailing)
        x = content.maxX() - block;
    gfx::Rect r(x, content.origin.y + (content.size.height - i.height) / 2, i.width, i.height);
    // With Fill and no title, the image takes the whole content rectangle.
    if (contentHorizontalAlignment() == ControlContentHorizontalAlignment::Fill && t.width == 0) r = content;
    return inset(r, imageInsets_);
}

gfx::Rect Button::titleRectForContentRect(const gfx::Rect& content) const {
    gfx::Rect img = imageRectForContentRect(content);
    gfx::Size i = imageSize(), t = titleSize();
    // The image's left inset is taken back off, so insets that shift the image do not drag the
    // title along. In the example above, the title starts at 58 + 24 = 82.
    double x = img.origin.x - imageInsets_.left + i.width;
    double w = std::min(fittedTitleWidth(content, i, t), content.maxX() - x);
    if (i.width == 0 && contentHorizontalAlignment() == ControlContentHorizontalAlignment::Center) {
        x = content.origin.x;
        w = content.size.width;  // a title alone is centred over the whole width
    }
    gfx::Rect r(x, content.origin.y + (content.size.height - t.height) / 2, w, t.height);
    return inset(r, titleInsets_);
}

void Button::layoutSubviews() {
    gfx::Rect content = inset(bounds(), contentInsets_);
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
    titleLabel_->setHidden(titleLabel_->text().empty());
}

void Button::drawRect(const gfx::Rect&) {
    gfx::Context* ctx = gfx::currentContext();
    auto bg = currentBackgroundImage();
    if (!ctx || !bg) return;
    bg->drawInRect(*ctx, bounds());  // upright in the view's y-down space
    // As with the image, a background set for exactly this state is shown as it is, without the
    // dark overlay.
    if (adjustsImage_ && isHighlighted() && !backgrounds_.count(state())) {
        ctx->setFillColor(gfx::Color::black().withAlpha(0.3));
        ctx->fillRect(bounds());
    }
}

bool Button::performPrimaryAction() {
    // Returns true for a primary menu even when its panel is already open and nothing new is
    // shown.
    if (!menu_ || !menuPrimary_) return false;
    presentMenu();
    return true;
}

void Button::presentMenu() {
    if (!menu_ || isMenuVisible()) return;
    if (menuWillPresent_) menuWillPresent_(*this);
    // The callback may have replaced or cleared the menu, so it is tested again and read only
    // after the call.
    if (!menu_) return;
    // Held weakly, so an open panel's completion does not keep the button alive; if the button has
    // gone, nobody is told.
    std::weak_ptr<Button> weak = std::static_pointer_cast<Button>(shared_from_this());
    menuPanel_ = MenuPanel::presentMenu_fromView_completion(menu_, this, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->contextMenuInteractionWillEnd();
        // Iterates over a copy, so an observer may remove itself or others while it runs; one
        // removed during the round is still called in it.
        for (const auto& [token, fn] : std::vector(self->menuEndObservers_)) fn(*self);
    });
}

void Button::setMenu(MenuRef m) {
    menu_ = std::move(m);
    // The recognizer is made once and kept for later menus, even after the menu is cleared, which
    // is why touchDownRecognized() checks menu_. shared_from_this() requires that a shared_ptr
    // already owns the button.
    if (menu_ && !touchDown_) {
        touchDown_ = core::make<TouchDownGestureRecognizer>();
        touchDown_->addTarget_action(shared_from_this(), "touchDownRecognized:");
        addGestureRecognizer(touchDown_);
    }
}

void Button::touchDownRecognized(const core::Value&) {
    if (!touchDown_ || touchDown_->state() != GestureRecognizerState::Ended) return;
    touchDown_->resetNow();  // ready for the next time
    if (menu_ && menuPrimary_) presentMenu();
}

int Button::addMenuEndObserver(MenuEndObserver fn) {
    // Tokens count upwards and are not handed out again on removal, so removing one twice does no
    // harm.
    int token = nextMenuEndObserver_++;
    menuEndObservers_.emplace_back(token, std::move(fn));
    return token;
}

void Button::removeMenuEndObserver(int token) {
    std::erase_if(menuEndObservers_, [&](const auto& p) { return p.first == token; });
}

bool Button::gestureRecognizerShouldBegin(GestureRecognizer& r) {
    // For recognizers on other views, an enabled button holds back just the single tap with one
    // finger, which would compete with its own press. Double taps, two-finger taps and other
    // gestures may begin.
    if (r.view().get() == this || !isEnabled()) return Control::gestureRecognizerShouldBegin(r);
    auto tap = dynamic_cast<TapGestureRecognizer*>(&r);
    return !(tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1);
}

std::optional<PointerStyle> Button::pointerStyle() {
    if (!pointerStyle_) return std::nullopt;
    return pointerStyle_(*this);
}

bool Button::isMenuVisible() const {
    // The panel is not owned here: one that has been destroyed or taken out of its superview
    // counts as closed, so the menu can be presented again.
    auto p = menuPanel_.lock();
    return p && p->superview();
}

}  // namespace ui
