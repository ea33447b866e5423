#pragma once
// Menus and their actions: what buttons show as a menu and what context menus list.
// A MenuAction (the platform's UIAction; ui::Action is the layer action) is a titled handler,
// also usable as a control's action for an event; a Menu holds actions and submenus.
// Presenting one is the menu panel's job (MenuPanel.h).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/gfx/Image.h"

namespace ui {

class MenuAction;
class Menu;
using MenuActionRef = std::shared_ptr<MenuAction>;
using MenuRef = std::shared_ptr<Menu>;

// The platform's numbers.
enum MenuElementAttributes : unsigned {
    MenuElementAttributesDisabled = 1u << 0,
    MenuElementAttributesDestructive = 1u << 1,
    MenuElementAttributesHidden = 1u << 2,
};
enum class MenuElementState { Off = 0, On = 1, Mixed = 2 };

// An element of a menu: an action or a submenu.
class MenuElement : public core::Object {
    OSTREL_CLASS(MenuElement, core::Object)
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    const gfx::ImageRef& image() const { return image_; }
    void setImage(gfx::ImageRef i) { image_ = std::move(i); }

protected:
    std::string title_;
    gfx::ImageRef image_;
};

class MenuAction : public MenuElement {
    OSTREL_CLASS(MenuAction, MenuElement)
public:
    using Handler = std::function<void(MenuAction&)>;
    static MenuActionRef actionWithTitle_image_identifier_handler(std::string title, gfx::ImageRef image,
                                                              std::string identifier, Handler handler);
    static MenuActionRef actionWithHandler(Handler handler) { return actionWithTitle_image_identifier_handler({}, nullptr, {}, std::move(handler)); }

    const std::string& identifier() const { return identifier_; }
    unsigned attributes() const { return attributes_; }
    void setAttributes(unsigned a) { attributes_ = a; }
    bool isDestructive() const { return attributes_ & MenuElementAttributesDestructive; }
    bool isDisabled() const { return attributes_ & MenuElementAttributesDisabled; }
    MenuElementState state() const { return state_; }
    void setState(MenuElementState s) { state_ = s; }
    // The object that sent it (the control, or the menu's button), for the handler.
    std::shared_ptr<core::Object> sender() const { return sender_.lock(); }

    // Runs the handler (a disabled action does nothing).
    void performWithSender(const std::shared_ptr<core::Object>& sender);

private:
    std::string identifier_;
    Handler handler_;
    unsigned attributes_ = 0;
    MenuElementState state_ = MenuElementState::Off;
    std::weak_ptr<core::Object> sender_;
};

class Menu : public MenuElement {
    OSTREL_CLASS(Menu, MenuElement)
public:
    static MenuRef menuWithTitle_children(std::string title, std::vector<std::shared_ptr<MenuElement>> children);
    static MenuRef menuWithChildren(std::vector<std::shared_ptr<MenuElement>> children) { return menuWithTitle_children({}, std::move(children)); }
    static MenuRef menuWithTitle_image_identifier_options_children(std::string title, gfx::ImageRef image, std::string identifier,
                                                                  unsigned options, std::vector<std::shared_ptr<MenuElement>> children);

    const std::vector<std::shared_ptr<MenuElement>>& children() const { return children_; }
    MenuRef menuByReplacingChildren(std::vector<std::shared_ptr<MenuElement>> children) const;
    const std::string& identifier() const { return identifier_; }
    unsigned options() const { return options_; }
    // The actions of this menu and its submenus, depth first; hidden ones left out.
    std::vector<MenuActionRef> allActions() const;

private:
    std::vector<std::shared_ptr<MenuElement>> children_;
    std::string identifier_;
    unsigned options_ = 0;
};

}  // namespace ui
