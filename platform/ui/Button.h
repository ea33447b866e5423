#pragma once
// A button: per-state title, title colour, image and background image, laid out as image then
// title, centred inside the content insets. A value not set for the current state falls back
// to the normal state's.
//
// A button with a menu and showsMenuAsPrimaryAction opens the menu on touch-up-inside instead
// of sending its primary action; contextMenuInteractionWillEnd runs when the menu closes, then
// the menu-end observers. With its first menu the button gets a TouchDownGestureRecognizer
// (SystemGestureRecognizers.h): set to Ended, it opens a primary-action menu at once.
//
// Pointer effects: a pointer style provider says how the pointer shows over the button
// (hover, lift). It is kept and answered; this desktop port draws no pointer effects.

#include <functional>
#include <map>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ui {

class Button;

// The platform's pointer effects, and the style a provider answers: the effect, applied to a
// preview of the view (a targeted preview), with the pointer's own shape.
enum class PointerEffect { Automatic, Highlight, Lift, Hover };
struct PointerStyle {
    PointerEffect effect = PointerEffect::Automatic;
    std::weak_ptr<View> preview;
};
using PointerStyleProvider = std::function<std::optional<PointerStyle>(Button&)>;

// The platform's numbers.
enum class ButtonType { Custom = 0, System = 1, DetailDisclosure = 2, InfoLight = 3, InfoDark = 4, ContactAdd = 5, Close = 7 };

class Button : public Control {
    OSTREL_CLASS(Button, Control)
public:
    static void registerMethods(core::Methods<Button>& m);
    Button();
    static std::shared_ptr<Button> buttonWithType(ButtonType type);
    void postInit();

    ButtonType buttonType() const { return type_; }

    void setTitle_forState(std::optional<std::string> title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor_forState(std::optional<gfx::Color> color, unsigned state);
    std::optional<gfx::Color> titleColorForState(unsigned state) const;
    virtual void setImage_forState(gfx::ImageRef image, unsigned state);
    gfx::ImageRef imageForState(unsigned state) const;
    virtual void setBackgroundImage_forState(gfx::ImageRef image, unsigned state);
    gfx::ImageRef backgroundImageForState(unsigned state) const;

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    gfx::ImageRef currentImage() const { return imageForState(state()); }
    gfx::ImageRef currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The title label and image view (their font and content mode are set on them).
    const LabelRef& titleLabel() const { return titleLabel_; }
    const ImageViewRef& imageView() const { return imageView_; }

    gfx::EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(gfx::EdgeInsets i);
    gfx::EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(gfx::EdgeInsets i);
    gfx::EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(gfx::EdgeInsets i);
    bool adjustsImageWhenHighlighted() const { return adjustsImage_; }
    void setAdjustsImageWhenHighlighted(bool a) { adjustsImage_ = a; refresh(); }
    gfx::Color tintColor() const { return tint_; }
    void setTintColor(gfx::Color c) { tint_ = c; refresh(); }

    const MenuRef& menu() const { return menu_; }
    void setMenu(MenuRef m);
    bool showsMenuAsPrimaryAction() const { return menuPrimary_; }
    void setShowsMenuAsPrimaryAction(bool s) { menuPrimary_ = s; }
    // Opens the menu now, anchored to the button (the programmatic presentation).
    void presentMenu();
    // Runs just before the menu opens; it may give the button a fresh menu, which is the one shown.
    void setMenuWillPresent(std::function<void(Button&)> fn) { menuWillPresent_ = std::move(fn); }
    bool isMenuVisible() const;
    // Runs when the button's menu closes (chosen or dismissed).
    virtual void contextMenuInteractionWillEnd() {}
    // Observers told after contextMenuInteractionWillEnd, each time the menu closes.
    using MenuEndObserver = std::function<void(Button&)>;
    int addMenuEndObserver(MenuEndObserver fn);
    void removeMenuEndObserver(int token);
    // Null when the button has never had a menu.
    const std::shared_ptr<GestureRecognizer>& touchDownGestureRecognizer() const { return touchDown_; }

    const PointerStyleProvider& pointerStyleProvider() const { return pointerStyle_; }
    void setPointerStyleProvider(PointerStyleProvider p) { pointerStyle_ = std::move(p); }
    // The provider's answer; nullopt without a provider.
    std::optional<PointerStyle> pointerStyle();

    gfx::Size intrinsicContentSize() const override;
    gfx::Size sizeThatFits(gfx::Size) const override;
    void layoutSubviews() override;
    void drawRect(const gfx::Rect& rect) override;
    // While enabled, a one-finger single-tap recogniser of another view (an ancestor) may not
    // take a tap in the button: the button's own action wins.
    bool gestureRecognizerShouldBegin(GestureRecognizer& r) override;

    gfx::Rect titleRectForContentRect(const gfx::Rect& contentRect) const;
    gfx::Rect imageRectForContentRect(const gfx::Rect& contentRect) const;

protected:
    void stateDidChange() override { refresh(); }
    bool performPrimaryAction() override;

private:
    template <class T>
    static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state) {
        auto it = m.find(state);
        if (it != m.end()) return it->second;
        it = m.find(ControlStateNormal);
        if (it != m.end()) return it->second;
        return std::nullopt;
    }
    void refresh();
    gfx::Size titleSize() const;
    gfx::Size imageSize() const;

    ButtonType type_ = ButtonType::Custom;
    std::map<unsigned, std::optional<std::string>> titles_;
    std::map<unsigned, std::optional<gfx::Color>> titleColors_;
    std::map<unsigned, gfx::ImageRef> images_;
    std::map<unsigned, gfx::ImageRef> backgrounds_;
    std::optional<gfx::Size> reportedSize_;
    LabelRef titleLabel_;
    ImageViewRef imageView_;
    gfx::EdgeInsets contentInsets_, titleInsets_, imageInsets_;
    bool adjustsImage_ = true;
    gfx::Color tint_ = gfx::Color::rgba(0, 122 / 255.0, 1);
    void touchDownRecognized(const core::Value& sender);

    MenuRef menu_;
    bool menuPrimary_ = false;
    std::function<void(Button&)> menuWillPresent_;
    std::shared_ptr<GestureRecognizer> touchDown_;
    std::vector<std::pair<int, MenuEndObserver>> menuEndObservers_;
    int nextMenuEndObserver_ = 1;
    PointerStyleProvider pointerStyle_;
    std::weak_ptr<View> menuPanel_;
};
using ButtonRef = std::shared_ptr<Button>;

}  // namespace ui
