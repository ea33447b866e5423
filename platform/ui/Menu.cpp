/*
 * Builds menu trees, runs their actions and flattens them. Each shorter way to make a Menu ends in
 * the longest factory, so a new field is filled in there. Elements are held by shared pointers, so
 * a menu and its copy with other children can share them.
 */
#include "platform/ui/Menu.h"

namespace ui {

MenuActionRef MenuAction::actionWithTitle_image_identifier_handler(std::string title, gfx::ImageRef image, std::string identifier,
                                                           Handler handler) {
    auto a = core::make<MenuAction>();
    a->title_ = std::move(title);
    a->image_ = std::move(image);
    a->identifier_ = std::move(identifier);
    a->handler_ = std::move(handler);
    return a;
}

void MenuAction::performWithSender(const std::shared_ptr<core::Object>& sender) {
    if (isDisabled() || !handler_) return;
    // Set before the handler runs so that it can read sender(); held weakly, so the action does
    // not keep its sender alive.
    sender_ = sender;
    // The handler may drop the last outside reference to this action; this one keeps it, and the
    // running handler_, alive until the call returns.
    auto keep = std::static_pointer_cast<MenuAction>(shared_from_this());
    handler_(*this);
}

MenuRef Menu::menuWithTitle_children(std::string title, std::vector<std::shared_ptr<MenuElement>> children) {
    return menuWithTitle_image_identifier_options_children(std::move(title), nullptr, {}, 0, std::move(children));
}

MenuRef Menu::menuWithTitle_image_identifier_options_children(std::string title, gfx::ImageRef image, std::string identifier,
                                                             unsigned options, std::vector<std::shared_ptr<MenuElement>> children) {
    auto m = core::make<Menu>();
    m->title_ = std::move(title);
    m->image_ = std::move(image);
    m->identifier_ = std::move(identifier);
    m->options_ = options;
    m->children_ = std::move(children);
    return m;
}

MenuRef Menu::menuByReplacingChildren(std::vector<std::shared_ptr<MenuElement>> children) const {
    return menuWithTitle_image_identifier_options_children(title_, image_, identifier_, options_, std::move(children));
}

std::vector<MenuActionRef> Menu::allActions() const {
    std::vector<MenuActionRef> out;
    for (const auto& c : children_) {
        if (auto a = std::dynamic_pointer_cast<MenuAction>(c)) {
            // Disabled actions stay in the list. Children [A, Menu[B, hidden C], D] give A, B, D;
            // a null child matches neither cast and is skipped.
            if (!(a->attributes() & MenuElementAttributesHidden)) out.push_back(a);
        } else if (auto m = std::dynamic_pointer_cast<Menu>(c)) {
            auto sub = m->allActions();
            out.insert(out.end(), sub.begin(), sub.end());
        }
    }
    return out;
}

}  // namespace ui
