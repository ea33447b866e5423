#pragma once
// The popup menu: a rounded panel with one row per choice, shown over a transparent overlay
// that closes it when tapped outside a row.
//
// KxMenu is the entry point and keeps at most one menu on screen: showing a new menu closes
// the open one at once. KxMenuView builds the rows (OstrelButtons, so choosing one clicks),
// sizes the panel and grows it out of the centre of the host view over 0.2 s; closing fades
// it out over 0.2 s and then takes it and its overlay out of the view tree. KxMenuItem is one
// row; KxMenuOverlay catches the outside tap; KxMenuDelegate hears when a menu has gone.
//
// Panel metrics: rows are at least 54 points high and the panel at least 300 points wide,
// 10 points above the first row and below the last, 2 points between rows, and a 12-point band
// on the side the arrow direction names (1 top, 2 bottom, 3 left, 4 right, 0 none).
//
// Main thread only; an item's action is performed on the main thread and waited for.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/Color.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

class KxMenuView;

// The arrow directions (the side of the panel that gets the 12-point band).
enum KxMenuArrowDirection : int32_t {
    KxMenuArrowDirectionNone = 0,
    KxMenuArrowDirectionUp = 1,
    KxMenuArrowDirectionDown = 2,
    KxMenuArrowDirectionLeft = 3,
    KxMenuArrowDirectionRight = 4,
};

class KxMenuDelegate {
public:
    virtual ~KxMenuDelegate() = default;
    // The menu has left the view tree.
    virtual void kxMenuDidDismiss(KxMenuView& menuView) = 0;
};
using KxMenuDelegateRef = std::shared_ptr<KxMenuDelegate>;

class KxMenuItem : public core::Object {
    OSTREL_CLASS(KxMenuItem, core::Object)
public:
    KxMenuItem() = default;
    // The initialiser init:image:target:action:.
    KxMenuItem(std::string title, gfx::ImageRef image, const core::ObjectRef& target, std::string action);
    static std::shared_ptr<KxMenuItem> menuItem_image_target_action(const std::string& title, gfx::ImageRef image,
                                                                    const core::ObjectRef& target,
                                                                    const std::string& action);

    const gfx::ImageRef& image() const { return image_; }
    void setImage(gfx::ImageRef i) { image_ = std::move(i); }
    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    core::ObjectRef target() const { return target_.lock(); }
    void setTarget(const core::ObjectRef& t) { target_ = t; }
    const std::string& action() const { return action_; }
    void setAction(std::string a) { action_ = std::move(a); }
    // The title's colour; none means white.
    const std::optional<gfx::Color>& foreColor() const { return foreColor_; }
    void setForeColor(std::optional<gfx::Color> c) { foreColor_ = std::move(c); }
    // Kept for callers; the rows do not use it.
    long alignment() const { return alignment_; }
    void setAlignment(long a) { alignment_ = a; }

    // True while the target is alive and an action is set.
    bool enabled() const;
    // Performs the action on the target, with this item as argument, when the target is alive
    // and answers it; on the main thread, waiting for it to finish.
    void performAction();
    // "<KxMenuItem #0x... title>".
    std::string description() const;

private:
    gfx::ImageRef image_;
    std::string title_;
    std::weak_ptr<core::Object> target_;
    std::string action_;
    std::optional<gfx::Color> foreColor_;
    long alignment_ = 0;
};
using KxMenuItemRef = std::shared_ptr<KxMenuItem>;

class KxMenuView : public ui::View {
    OSTREL_CLASS(KxMenuView, ui::View)
public:
    static void registerMethods(core::Methods<KxMenuView>& m);
    void postInit();

    const ui::ViewRef& contentView() const { return contentView_; }
    int32_t arrowDirection() const { return arrowDirection_; }
    const std::vector<KxMenuItemRef>& menuItems() const { return menuItems_; }
    void setMenuItems(std::vector<KxMenuItemRef> items) { menuItems_ = std::move(items); }
    const KxMenuDelegateRef& delegate() const { return delegate_; }
    void setDelegate(KxMenuDelegateRef d) { delegate_ = std::move(d); }

    // Builds the rows, frames the panel, puts it into a new overlay over the host view's
    // bounds and grows it from the host's centre to its centred frame over 0.2 s (the anchor
    // rectangle does not place it). The rows show once the growth is over.
    void showMenuInView_fromRect_menuItems_direction_delegate(const ui::ViewRef& view, const gfx::Rect& rect,
                                                             std::vector<KxMenuItemRef> menuItems, int32_t direction,
                                                             KxMenuDelegateRef delegate);
    // Nothing when the panel is not in a view. At once: the delegate is told, then the overlay
    // and the panel leave the tree. Animated: the rows hide and the panel fades out over 0.2 s,
    // then the same happens. The delegate hears of each showing once.
    void dismissMenu(bool animated);
    // A row's button: closes with animation, then performs the item at the button's tag.
    static constexpr const char* kPerformActionSelector = "performAction:";  // answered by the method below
    void performAction(const ui::ButtonRef& sender);

    // The rows in a content view (none without items); removes earlier subviews first.
    ui::ViewRef mkContentView();
    // The panel's size from the content view's and the direction's band.
    void setupFrameInView_fromRect(const ui::ViewRef& view, const gfx::Rect& rect);
    // The panel background: white at 0.8 with rounded corners on the devices that lack the
    // blur, else a light blur view behind everything below the top band.
    void addBlurWithPath();

    // Horizontal gradients at the screen's scale: white at 0.7 across, and a grey line that
    // fades at both ends.
    static gfx::ImageRef selectedImage(gfx::Size size);
    static gfx::ImageRef gradientLine(gfx::Size size);
    // count stops; locations has count values, components 4 * count (red, green, blue, alpha).
    static gfx::ImageRef gradientImageWithSize_locations_components_count(gfx::Size size, const double* locations,
                                                                          const double* components, size_t count);
    // The image redrawn at scale 1 in screen blend mode at the alpha.
    gfx::ImageRef translucentImageFromImage_withAlpha(const gfx::ImageRef& image, double alpha) const;

private:
    void finishDismiss();

    ui::ViewRef contentView_;
    int32_t arrowDirection_ = KxMenuArrowDirectionNone;
    std::vector<KxMenuItemRef> menuItems_;
    KxMenuDelegateRef delegate_;
    bool dismissing_ = false;
};
using KxMenuViewRef = std::shared_ptr<KxMenuView>;

class KxMenuOverlay : public ui::View {
    OSTREL_CLASS(KxMenuOverlay, ui::View)
public:
    static void registerMethods(core::Methods<KxMenuOverlay>& m);
    void postInit();
    // Closes, with animation, every menu view it holds.
    void singleTap(const ui::GestureRecognizerRef& recognizer);
};

class KxMenu : public core::Object {
    OSTREL_CLASS(KxMenu, core::Object)
public:
    static const std::shared_ptr<KxMenu>& sharedMenu();

    // Through the shared menu.
    static void showMenuInView_fromRect_menuItems_direction_delegate(const ui::ViewRef& view, const gfx::Rect& rect,
                                                                    std::vector<KxMenuItemRef> menuItems,
                                                                    int32_t direction, KxMenuDelegateRef delegate);
    static void dismissMenu();
    // True while the shared menu's view is in a view.
    static bool isVisible();

    // Kept and returned; the panel does not use it.
    static std::optional<gfx::Color> tintColor();
    static void setTintColor(std::optional<gfx::Color> c);
    // The rows' font; none means the bold system font of size 16.
    static gfx::FontRef titleFont();
    static void setTitleFont(gfx::FontRef f);

    // Closes the held menu at once (its delegate is told), then shows a new one and keeps it.
    void showMenu(const ui::ViewRef& view, const gfx::Rect& rect, std::vector<KxMenuItemRef> menuItems,
                  int32_t direction, KxMenuDelegateRef delegate);
    // Closes the held menu at once and lets it go.
    void dismiss();
    const KxMenuViewRef& menuView() const { return menuView_; }

private:
    KxMenuViewRef menuView_;
};
