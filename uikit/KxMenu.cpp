/*
 * Shows a popup menu: a panel of rows centred in a host view, on an overlay whose tap closes it.
 * The static KxMenu calls go to one shared object, which closes the panel it holds before opening
 * another. The panel builds its content from the items first, sizes itself from that, joins the
 * overlay and grows from a point to its full frame. A row's button carries the item's index as its
 * tag; pressing it starts the close and then runs that item's action. Animated and immediate
 * closes both end in finishDismiss, which tells the delegate and takes the views out of the tree.
 */
#include "uikit/KxMenu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/VisualEffectView.h"
#include "uikit/OstrelButton.h"

namespace {
const double kBand = 12;          // the arrow direction's band
const double kMinWidth = 300;
const double kMinRowHeight = 54;
const double kRowMargin = 10;     // above the first row and below the last
const double kSideInset = 20;     // row images and separators
const double kCornerRadius = 10;
const double kAnimationDuration = 0.2;

// Used for both the plain and the blurred panel, so the two get the same border and shadow
// colours.
void setPanelEdge(ui::Layer& layer) {
    ui::setPanelEdge(layer, gfx::namedColor("popupmenu.panel.border"), gfx::namedColor("popupmenu.panel.shadow"));
}

// The devices that draw the panel white instead of blurring what lies behind it.
constexpr std::array<std::string_view, 20> kDevicesWithoutBlur = {
    "iPad",    "iPad1,1", "iPhone1,1", "iPhone1,2", "iPhone2,1", "iPhone3,1", "iPhone3,2",
    "iPhone3,3", "iPod1,1", "iPod2,1", "iPod2,2", "iPod3,1", "iPod4,1", "iPad2,1",
    "iPad2,2", "iPad2,3", "iPad2,4", "iPad3,1", "iPad3,2", "iPad3,3",
};

// Settings shared by every menu. The accessors at the end of KxMenu take the mutex and return
// copies, so no reference to a field outlives the lock.
struct MenuSettings {
    std::mutex mutex;
    std::optional<gfx::Color> tintColor;
    gfx::FontRef titleFont;
};
// A function-local static is built on the first call, and the language makes that first call
// thread-safe.
MenuSettings& settings() {
    static MenuSettings s;
    return s;
}
}  // namespace

// ---- KxMenuItem ---------------------------------------------------------------------------

KxMenuItem::KxMenuItem(std::string title, gfx::ImageRef image, const core::ObjectRef& target, std::string action)
    : image_(std::move(image)), title_(std::move(title)), target_(target), action_(std::move(action)) {}

std::shared_ptr<KxMenuItem> KxMenuItem::menuItem_image_target_action(const std::string& title, gfx::ImageRef image,
                                                                     const core::ObjectRef& target,
                                                                     const std::string& action) {
    return core::make<KxMenuItem>(title, std::move(image), target, action);
}

// The target is held weakly, so an item turns disabled by itself once its target is gone. An empty
// action disables it too.
bool KxMenuItem::enabled() const { return !target_.expired() && !action_.empty(); }

// The lock gives a strong reference, so the target lives until its method returns. The item itself
// is passed as the method's argument.
void KxMenuItem::performAction() {
    auto target = target_.lock();
    if (!target || action_.empty() || !target->respondsToSelector(action_)) return;
    auto item = std::static_pointer_cast<KxMenuItem>(self());
    auto run = [target, item] { target->perform(item->action(), core::Value(item)); };
    // On the main thread the work runs directly, because a sync onto the main queue from there
    // would wait for itself. Other threads block until the action has finished.
    if (core::RunLoop::main().isMainThread()) run();
    else core::mainQueue()->sync(run);
}

std::string KxMenuItem::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<" + className() + " #" + address + " " + title_ + ">";
}

// ---- KxMenuView ---------------------------------------------------------------------------

void KxMenuView::registerMethods(core::Methods<KxMenuView>& m) {
    // The object argument: none closes at once, anything else with animation.
    m.add("dismissMenu:", std::function<core::Value(KxMenuView&, const core::Value&)>(
                              [](KxMenuView& v, const core::Value& animated) {
                                  v.dismissMenu(!animated.isNull());
                                  return core::Value();
                              }));
    m.add(kPerformActionSelector, std::function<core::Value(KxMenuView&, const core::Value&)>(
                                [](KxMenuView& v, const core::Value& sender) {
                                    v.performAction(sender.objectAs<ui::Button>());
                                    return core::Value();
                                }));
}

void KxMenuView::postInit() {
    ui::View::postInit();
    setBackgroundColor(gfx::Color::clear());
    setOpaque(true);
    setAlpha(1);
}

// A null host returns before any state changes. Otherwise the order matters: the content gives the
// panel its size, and the panel must be in the overlay before it can be centred there.
void KxMenuView::showMenuInView_fromRect_menuItems_direction_delegate(const ui::ViewRef& view, const gfx::Rect& rect,
                                                                     std::vector<KxMenuItemRef> menuItems,
                                                                     int32_t direction, KxMenuDelegateRef delegate) {
    if (!view) return;
    delegate_ = std::move(delegate);
    arrowDirection_ = direction;
    menuItems_ = std::move(menuItems);
    dismissing_ = false;

    contentView_ = mkContentView();
    if (contentView_) addSubview(contentView_);
    setupFrameInView_fromRect(view, rect);

    auto overlay = core::make<KxMenuOverlay>();
    overlay->setFrame(view->bounds());
    overlay->addSubview(std::static_pointer_cast<ui::View>(self()));
    view->addSubview(overlay);

    // The rows stay hidden while the panel grows and appear when the animation completes.
    if (contentView_) contentView_->setHidden(true);
    const gfx::Rect area = overlay->bounds();
    const gfx::Point middle(area.origin.x + area.size.width / 2, area.origin.y + area.size.height / 2);
    setCenter(middle);
    // On whole points: a panel between pixels (a 375-point-wide host) would draw its rows blurred.
    const gfx::Rect centred = frame();
    // Centring a 300-point panel in a 375-point host gives x = 37.5, which rounds to 38. The size
    // is left as it was.
    const gfx::Rect toFrame(std::round(centred.origin.x), std::round(centred.origin.y), centred.size.width,
                            centred.size.height);
    // The final frame is already saved in toFrame, so the panel can shrink to one point at the
    // middle as the start of the animation.
    setFrame(gfx::Rect(middle.x, middle.y, 1, 1));

    auto me = std::static_pointer_cast<KxMenuView>(self());
    // The animations block captures by reference and so must run before this method returns. The
    // completion runs later and holds the panel through `me`.
    ui::View::animateWithDuration_animations_completion(
        kAnimationDuration,
        [&] {
            setAlpha(1);
            setFrame(toFrame);
            // Must follow setFrame, since the blur is sized from the bounds: at the 1 by 1
            // starting frame its height would be 1 - 12 = -11.
            addBlurWithPath();
        },
        [me](bool) {
            if (me->contentView_) me->contentView_->setHidden(false);
        });
}

// A panel outside any tree is already closed, so repeated calls do nothing. An immediate close is
// let through even during a fade and finishes at once; the fade's completion then finds no
// superview and stops.
void KxMenuView::dismissMenu(bool animated) {
    if (!superview()) return;
    if (!animated) {
        finishDismiss();
        return;
    }
    // A second animated close while the first runs would tell the delegate twice.
    if (dismissing_) return;
    dismissing_ = true;
    if (contentView_) contentView_->setHidden(true);
    auto me = std::static_pointer_cast<KxMenuView>(self());
    ui::View::animateWithDuration_animations_completion(kAnimationDuration, [&] { setAlpha(0); },
                                                        [me](bool) { me->finishDismiss(); });
}

// The common end of both kinds of close. The superview test makes it run once per showing when a
// fade and an immediate close overlap.
void KxMenuView::finishDismiss() {
    // Already out of the tree: closed at once while the fade ran.
    if (!superview()) return;
    // The overlay may hold the last reference to the panel, so this one keeps the object alive to
    // the end of the method.
    auto keep = self();
    dismissing_ = false;
    if (delegate_) delegate_->kxMenuDidDismiss(*this);
    // The overlay goes first because it is found through superview(). Once the panel had left it,
    // that link would be gone and the empty overlay would stay over the host.
    if (auto overlay = std::dynamic_pointer_cast<KxMenuOverlay>(superview())) overlay->removeFromSuperview();
    removeFromSuperview();
}

// The close starts first and the action runs right after, without waiting for the fade. A null
// sender or a tag outside the list still closes the menu but runs nothing.
void KxMenuView::performAction(const ui::ButtonRef& sender) {
    auto keep = self();
    dismissMenu(true);
    if (!sender || sender->tag() < 0 || static_cast<size_t>(sender->tag()) >= menuItems_.size()) return;
    // A reference of its own, so the item survives if its action leads to the menu being replaced.
    auto item = menuItems_[static_cast<size_t>(sender->tag())];
    if (item) item->performAction();
}

// Works in two passes: the first measures every item to find one width and height for all rows,
// the second builds the rows. No items gives no content view.
ui::ViewRef KxMenuView::mkContentView() {
    // Loops over a copy, since each removal changes the subview list.
    for (const auto& v : std::vector<ui::ViewRef>(subviews())) v->removeFromSuperview();
    if (menuItems_.empty()) return nullptr;

    const gfx::FontRef font = KxMenu::titleFont() ? KxMenu::titleFont() : gfx::Font::boldSystemFont(16);
    gfx::TextAttributes attrs;
    attrs.font = font;

    double maxImageWidth = 0;
    for (const auto& item : menuItems_)
        if (item && item->image()) maxImageWidth = std::max(maxImageWidth, item->image()->size().width);
    // The widest image plus a gap of 10, or no column at all when no item has an image.
    const double imageColumn = maxImageWidth != 0 ? maxImageWidth + 10 : 0;

    double maxItemWidth = 0, maxItemHeight = 0;
    for (const auto& item : menuItems_) {
        if (!item) continue;
        // One line of text, rounded up to whole points as the platform's measure does.
        const gfx::Size text = gfx::measureText(item->title(), attrs);
        const gfx::Size titleSize(std::ceil(text.width), std::ceil(text.height));
        const gfx::Size imageSize = item->image() ? item->image()->size() : gfx::Size();
        // A 20-point title beside a 24-point image gives 24 + 10 = 34, which the minimum row
        // height then raises to 54.
        const double height = std::max(titleSize.height, imageSize.height) + 10;
        const bool withImageColumn = item->enabled() || item->image();
        // A 120-point title with a 34-point image column needs 120 + 34 + 40 = 194, so the panel
        // stays at the 300 minimum.
        const double width = titleSize.width + (withImageColumn ? imageColumn : 0) + 40;
        maxItemWidth = std::max(maxItemWidth, width);
        maxItemHeight = std::max(maxItemHeight, height);
    }
    const double W = std::max(maxItemWidth, kMinWidth);
    const double H = std::max(maxItemHeight, kMinRowHeight);

    const gfx::ImageRef selected = translucentImageFromImage_withAlpha(selectedImage(gfx::Size(W, H + 2)), 0.7);
    const gfx::ImageRef separator = gradientLine(gfx::Size(W - 2 * kSideInset, 1));

    auto content = core::make<ui::View>();
    content->setBackgroundColor(gfx::Color::clear());
    content->setOpaque(false);

    auto me = std::static_pointer_cast<KxMenuView>(self());
    double y = kRowMargin;
    // A null or disabled item still takes up a row. Three rows of 54 start at y = 10, 66 and 122,
    // leaving y at 176 and a content height of 186.
    for (size_t k = 0; k < menuItems_.size(); ++k) {
        const auto& item = menuItems_[k];
        auto row = core::make<ui::View>();
        row->setFrame(gfx::Rect(0, y, W, H));
        row->setBackgroundColor(gfx::Color::clear());
        row->setOpaque(false);
        content->addSubview(row);

        // Checked once, while building. The title belongs to the button, so a disabled item shows
        // only its image. A target that goes away later is caught in KxMenuItem::performAction.
        if (item && item->enabled()) {
            auto button = OstrelButton::buttonWithType(ui::ButtonType::System);
            // performAction reads this tag back as the index into menuItems_, so the list must not
            // be reordered while the rows exist.
            button->setTag(static_cast<long>(k));
            button->setEnabled(true);
            button->setBackgroundColor(gfx::Color::clear());
            button->setOpaque(false);
            button->setFrame(row->bounds());
            button->addTarget_action_forControlEvents(me, KxMenuView::kPerformActionSelector, ui::ControlEventTouchUpInside);
            button->setBackgroundImage_forState(selected, ui::ControlStateHighlighted);
            if (!item->title().empty()) {
                button->setTitle_forState(item->title(), ui::ControlStateNormal);
                button->titleLabel()->setFont(font);
                button->setTitleColor_forState(item->foreColor().value_or(gfx::Color::white()),
                                               ui::ControlStateNormal);
            }
            row->addSubview(button);
        }
        if (item && item->image()) {
            auto imageView = core::make<ui::ImageView>();
            // H is at least the tallest image plus 10 and the column at least the widest plus 10,
            // so every image fits unscaled.
            imageView->setFrame(gfx::Rect(kSideInset, 5, imageColumn, H - 10));
            imageView->setImage(item->image());
            imageView->setClipsToBounds(true);
            imageView->setContentMode(ui::ViewContentMode::Center);
            row->addSubview(imageView);
        }
        // The line sits at H + 1, below the row's own bounds, in the 2-point gap added before the
        // next row. The last row gets neither line nor gap.
        if (k + 1 < menuItems_.size()) {
            auto line = ui::ImageView::withImage(separator);
            const gfx::Size s = separator ? separator->size() : gfx::Size();
            line->setFrame(gfx::Rect(kSideInset, H + 1, s.width, s.height));
            line->setContentMode(ui::ViewContentMode::Left);
            row->addSubview(line);
            y += 2;
        }
        y += H;
    }
    content->setFrame(gfx::Rect(0, 0, W, y + kRowMargin));
    return content;
}

// Adds a 12-point band on the arrow's side and shifts the content when that side is the top or
// left. Content of 300 by 186 with the arrow up sits at y = 12 in a 300 by 198 frame. The origin
// is kept, as the caller centres the panel afterwards.
void KxMenuView::setupFrameInView_fromRect(const ui::ViewRef&, const gfx::Rect&) {
    const gfx::Size c = contentView_ ? contentView_->frame().size : gfx::Size();
    const gfx::Point origin = frame().origin;
    auto place = [&](double x, double y) {
        if (contentView_) contentView_->setFrame(gfx::Rect(x, y, c.width, c.height));
    };
    switch (arrowDirection_) {
        case KxMenuArrowDirectionUp:
            place(0, kBand);
            setFrame(gfx::Rect(origin.x, origin.y, c.width, c.height + kBand));
            break;
        case KxMenuArrowDirectionDown:
            place(0, 0);
            setFrame(gfx::Rect(origin.x, origin.y, c.width, c.height + kBand));
            break;
        case KxMenuArrowDirectionLeft:
            place(kBand, 0);
            setFrame(gfx::Rect(origin.x, origin.y, c.width + kBand, c.height));
            break;
        case KxMenuArrowDirectionRight:
            place(0, 0);
            setFrame(gfx::Rect(origin.x, origin.y, c.width + kBand, c.height));
            break;
        // No band, and the content is already at the origin where mkContentView put it.
        case KxMenuArrowDirectionNone: setFrame(gfx::Rect(origin.x, origin.y, c.width, c.height)); break;
        default: break;
    }
}

// Gives the panel its background: translucent white on the panel itself for the listed device
// names, otherwise a blur view behind the rows.
void KxMenuView::addBlurWithPath() {
    const std::string name = ui::Device::currentDevice().name();
    if (std::find(kDevicesWithoutBlur.begin(), kDevicesWithoutBlur.end(), name) != kDevicesWithoutBlur.end()) {
        setBackgroundColor(gfx::Color::white(1, 0.8));
        layer()->setMasksToBounds(true);
        layer()->setCornerRadius(kCornerRadius);
        setPanelEdge(*layer());
        return;
    }
    auto blur = ui::VisualEffectView::withEffect(ui::BlurEffect::effectWithStyle(ui::BlurEffectStyle::Light));
    const gfx::Size size = bounds().size;
    // Leaves the top band bare: with the arrow up, a panel 198 high gets a blur of 198 - 12 = 186,
    // exactly behind the content.
    blur->setFrame(gfx::Rect(0, kBand, size.width, size.height - kBand));
    blur->setClipsToBounds(true);
    blur->layer()->setCornerRadius(kCornerRadius);
    setPanelEdge(*blur->layer());
    // Index 0 puts the blur beneath the content view, which was added earlier and would otherwise
    // be covered.
    insertSubview_atIndex(blur, 0);
}

// Draws a left-to-right gradient. `locations` needs count values from 0 to 1 and `components` four
// per stop (red, green, blue, alpha), so stop 1 reads entries 4 to 7. A count of zero leaves the
// image blank.
gfx::ImageRef KxMenuView::gradientImageWithSize_locations_components_count(gfx::Size size, const double* locations,
                                                                           const double* components, size_t count) {
    gfx::ImageContext image(size, false, 0);
    gfx::Gradient gradient;
    for (size_t i = 0; i < count; ++i) {
        const double* c = components + 4 * i;
        gradient.colors.push_back(gfx::Color::rgba(c[0], c[1], c[2], c[3]));
        gradient.locations.push_back(locations[i]);
    }
    if (count > 0) image.context().drawLinearGradient(gradient, gfx::Point(0, 0), gfx::Point(size.width, 0), 0);
    return image.image();
}

// Both stops are the same, so the result is an even white at 0.7 alpha.
gfx::ImageRef KxMenuView::selectedImage(gfx::Size size) {
    const double locations[] = {0, 1};
    const double components[] = {1, 1, 1, 0.7, 1, 1, 1, 0.7};
    return gradientImageWithSize_locations_components_count(size, locations, components, 2);
}

// A grey line that is strongest in the middle and faint at both ends. At 260 points wide the stops
// fall at 0, 52, 130, 208 and 260.
gfx::ImageRef KxMenuView::gradientLine(gfx::Size size) {
    const double locations[] = {0, 0.2, 0.5, 0.8, 1};
    // Keeps the single-precision value, which differs slightly from 0.44 as a double.
    const double g = static_cast<double>(0.44f);
    const double components[] = {g, g, g, 0.1, g, g, g, 0.4, g, g, g, 0.7, g, g, g, 0.4, g, g, g, 0.1};
    return gradientImageWithSize_locations_components_count(size, locations, components, 5);
}

// Redraws the image at reduced strength on a clear canvas. For the row highlight the two alphas
// multiply: 0.7 * 0.7 = 0.49. No image gives none.
gfx::ImageRef KxMenuView::translucentImageFromImage_withAlpha(const gfx::ImageRef& image, double alpha) const {
    if (!image) return nullptr;
    const gfx::Size size = image->size();
    gfx::ImageContext ctx(size, false, 1);
    image->drawInRect(ctx.context(), gfx::Rect(0, 0, size.width, size.height), gfx::BlendMode::Screen, alpha);
    return ctx.image();
}

// ---- KxMenuOverlay ------------------------------------------------------------------------

void KxMenuOverlay::registerMethods(core::Methods<KxMenuOverlay>& m) {
    // The name must match the one given to the tap recognizer in postInit.
    m.add("singleTap:", std::function<core::Value(KxMenuOverlay&, const core::Value&)>(
                            [](KxMenuOverlay& o, const core::Value& r) {
                                o.singleTap(r.objectAs<ui::GestureRecognizer>());
                                return core::Value();
                            }));
}

void KxMenuOverlay::postInit() {
    ui::View::postInit();
    setBackgroundColor(gfx::Color::clear());
    setOpaque(false);
    auto tap = core::make<ui::TapGestureRecognizer>();
    tap->addTarget_action(self(), "singleTap:");
    addGestureRecognizer(tap);
}

// Starts the same fade as a row press, but runs no action. It loops over a copy because a close
// removes the menu from this list.
void KxMenuOverlay::singleTap(const ui::GestureRecognizerRef&) {
    auto keep = self();
    for (const auto& v : std::vector<ui::ViewRef>(subviews()))
        if (auto menu = std::dynamic_pointer_cast<KxMenuView>(v); menu && menu->respondsToSelector("dismissMenu:"))
            menu->dismissMenu(true);
}

// ---- KxMenu -------------------------------------------------------------------------------

const std::shared_ptr<KxMenu>& KxMenu::sharedMenu() {
    // Built on first use and kept for the rest of the program, which makes the returned reference
    // lasting.
    static const std::shared_ptr<KxMenu> shared = core::make<KxMenu>();
    return shared;
}

void KxMenu::showMenuInView_fromRect_menuItems_direction_delegate(const ui::ViewRef& view, const gfx::Rect& rect,
                                                                 std::vector<KxMenuItemRef> menuItems,
                                                                 int32_t direction, KxMenuDelegateRef delegate) {
    sharedMenu()->showMenu(view, rect, std::move(menuItems), direction, std::move(delegate));
}

void KxMenu::dismissMenu() { sharedMenu()->dismiss(); }

// A menu closed by a tap or a row stays in menuView_, so the superview is what tells whether it is
// showing. During the fade this is still true.
bool KxMenu::isVisible() {
    const auto& v = sharedMenu()->menuView();
    return v && v->superview() != nullptr;
}

std::optional<gfx::Color> KxMenu::tintColor() {
    std::lock_guard lock(settings().mutex);
    return settings().tintColor;
}

void KxMenu::setTintColor(std::optional<gfx::Color> c) {
    std::lock_guard lock(settings().mutex);
    settings().tintColor = std::move(c);
}

gfx::FontRef KxMenu::titleFont() {
    std::lock_guard lock(settings().mutex);
    return settings().titleFont;
}

void KxMenu::setTitleFont(gfx::FontRef f) {
    std::lock_guard lock(settings().mutex);
    settings().titleFont = std::move(f);
}

// The previous menu closes without animation, and its delegate is told, before the new one is
// created. This happens even when the view is null and nothing new appears.
void KxMenu::showMenu(const ui::ViewRef& view, const gfx::Rect& rect, std::vector<KxMenuItemRef> menuItems,
                      int32_t direction, KxMenuDelegateRef delegate) {
    dismiss();
    menuView_ = core::make<KxMenuView>();
    menuView_->showMenuInView_fromRect_menuItems_direction_delegate(view, rect, std::move(menuItems), direction,
                                                                   std::move(delegate));
}

void KxMenu::dismiss() {
    if (!menuView_) return;
    // menuView_ is cleared before the close, so a delegate that calls back into KxMenu finds no
    // current menu. The local reference keeps the old panel alive meanwhile.
    auto old = std::move(menuView_);
    menuView_ = nullptr;
    old->dismissMenu(false);
}
