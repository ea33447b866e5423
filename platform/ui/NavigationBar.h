#pragma once
// Bar button items, navigation items and the navigation bar a navigation controller shows
// over its top controller.
//
// A bar button item is a title or an image (or a system item) with a target and an action
// (a selector name performed on the target with the item as the argument, the target held
// weakly). A navigation item holds a controller's title and its left and right items; the
// bar shows the top controller's item: the title centred, the left items from the left
// edge, the right items from the right edge (the first item outermost, as on the platform).

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace ui {

// The platform's numbers.
enum class BarButtonSystemItem { Done = 0, Cancel = 1, Edit = 2, Save = 3, Add = 4 };
enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

class BarButtonItem : public core::Object {
    OSTREL_CLASS(BarButtonItem, core::Object)
public:
    static std::shared_ptr<BarButtonItem> withBarButtonSystemItem_target_action(BarButtonSystemItem item,
                                                                               const std::shared_ptr<core::Object>& target,
                                                                               std::string action);
    static std::shared_ptr<BarButtonItem> withImage_style_target_action(gfx::ImageRef image, BarButtonItemStyle style,
                                                                       const std::shared_ptr<core::Object>& target,
                                                                       std::string action);
    static std::shared_ptr<BarButtonItem> withTitle_style_target_action(std::string title, BarButtonItemStyle style,
                                                                       const std::shared_ptr<core::Object>& target,
                                                                       std::string action);

    const std::string& title() const { return title_; }
    const gfx::ImageRef& image() const { return image_; }
    BarButtonItemStyle style() const { return style_; }
    std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
    std::shared_ptr<core::Object> target() const { return target_.lock(); }
    const std::string& action() const { return action_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);

    // Sends the action as a tap on the item does.
    void sendAction();
    // The button the bar made for the item (null while the item is on no bar).
    std::shared_ptr<Button> button() const { return button_.lock(); }
    void setButton(const std::shared_ptr<Button>& b) { button_ = b; }

private:
    std::string title_;
    gfx::ImageRef image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    std::optional<BarButtonSystemItem> systemItem_;
    std::weak_ptr<core::Object> target_;
    std::string action_;
    bool enabled_ = true;
    std::weak_ptr<Button> button_;
};
using BarButtonItemRef = std::shared_ptr<BarButtonItem>;

class NavigationItem : public core::Object {
    OSTREL_CLASS(NavigationItem, core::Object)
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    BarButtonItemRef leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(BarButtonItemRef item);
    const std::vector<BarButtonItemRef>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<BarButtonItemRef> items);
    BarButtonItemRef rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(BarButtonItemRef item);
    const std::vector<BarButtonItemRef>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<BarButtonItemRef> items);

    // The bar showing the item hears of changes.
    std::function<void()> onChange;

private:
    void changed() {
        if (onChange) onChange();
    }
    std::string title_;
    std::vector<BarButtonItemRef> left_, right_;
};
using NavigationItemRef = std::shared_ptr<NavigationItem>;

class NavigationBar : public View {
    OSTREL_CLASS(NavigationBar, View)
public:
    static constexpr double kHeight = 44;
    void postInit();
    const NavigationItemRef& topItem() const { return item_; }
    void setItem(NavigationItemRef item);
    const LabelRef& titleLabel() const { return titleLabel_; }
    // The buttons shown for the item's left and right items, in the items' order.
    const std::vector<ButtonRef>& leftButtons() const { return leftButtons_; }
    const std::vector<ButtonRef>& rightButtons() const { return rightButtons_; }
    void layoutSubviews() override;

private:
    void rebuild();
    ButtonRef buttonFor(const BarButtonItemRef& item);
    NavigationItemRef item_;
    LabelRef titleLabel_;
    std::vector<ButtonRef> leftButtons_, rightButtons_;
};
using NavigationBarRef = std::shared_ptr<NavigationBar>;

}  // namespace ui
