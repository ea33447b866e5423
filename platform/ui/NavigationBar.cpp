/*
 * Turns a navigation item into a title label and buttons, and keeps them in step with the item.
 * The item's setters call onChange, which setItem points at the bar's rebuild; that discards the
 * buttons, makes new ones through buttonFor and asks for layout. A tap goes from the button to its
 * item's sendAction, which performs the action on the target if that still lives. An item's
 * enabled state skips rebuild and goes straight to its current button.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>

#include "platform/gfx/Font.h"

namespace ui {

namespace {
const char* systemItemTitle(BarButtonSystemItem item) {
    switch (item) {
        case BarButtonSystemItem::Done: return "Done";
        case BarButtonSystemItem::Cancel: return "Cancel";
        case BarButtonSystemItem::Edit: return "Edit";
        case BarButtonSystemItem::Save: return "Save";
        case BarButtonSystemItem::Add: return "+";
    }
    // Reached for a value outside the enum, which gives an item with an empty title.
    return "";
}
constexpr double kEdge = 16, kGap = 8;
}  // namespace

// --- items

std::shared_ptr<BarButtonItem> BarButtonItem::withBarButtonSystemItem_target_action(BarButtonSystemItem item,
                                                                                   const std::shared_ptr<core::Object>& target,
                                                                                   std::string action) {
    auto b = core::make<BarButtonItem>();
    b->systemItem_ = item;
    b->title_ = systemItemTitle(item);
    // The Done style is what makes buttonFor choose the semibold font.
    b->style_ = item == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain;
    b->target_ = target;
    b->action_ = std::move(action);
    return b;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage_style_target_action(gfx::ImageRef image, BarButtonItemStyle style,
                                                                           const std::shared_ptr<core::Object>& target,
                                                                           std::string action) {
    auto b = core::make<BarButtonItem>();
    b->image_ = std::move(image);
    b->style_ = style;
    b->target_ = target;
    b->action_ = std::move(action);
    return b;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle_style_target_action(std::string title, BarButtonItemStyle style,
                                                                           const std::shared_ptr<core::Object>& target,
                                                                           std::string action) {
    auto b = core::make<BarButtonItem>();
    b->title_ = std::move(title);
    b->style_ = style;
    b->target_ = target;
    b->action_ = std::move(action);
    return b;
}

void BarButtonItem::setEnabled(bool e) {
    enabled_ = e;
    // With no button yet, the stored flag is enough: buttonFor copies it when it makes one.
    if (auto b = button()) b->setEnabled(e);
}

void BarButtonItem::sendAction() {
    if (!enabled_ || action_.empty()) return;
    auto t = target();
    if (!t) return;
    // The action may replace the bar's items and so release this one; the local reference keeps it
    // alive until perform returns.
    auto keep = shared_from_this();
    t->perform(action_, core::Value(keep));
}

void NavigationItem::setTitle(std::string t) {
    title_ = std::move(t);
    changed();
}

void NavigationItem::setLeftBarButtonItem(BarButtonItemRef item) {
    left_.clear();
    // A null item leaves the list empty, so this setter also serves to clear the side. Any further
    // items set through the plural setter go too.
    if (item) left_.push_back(std::move(item));
    changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<BarButtonItemRef> items) {
    left_ = std::move(items);
    changed();
}

void NavigationItem::setRightBarButtonItem(BarButtonItemRef item) {
    right_.clear();
    if (item) right_.push_back(std::move(item));
    changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<BarButtonItemRef> items) {
    right_ = std::move(items);
    changed();
}

// --- bar

void NavigationBar::postInit() {
    View::postInit();
    setBackgroundColor(gfx::Color::white(0.97));
    // The label has to exist before the first setItem, since rebuild writes the title into it
    // without a check.
    titleLabel_ = core::make<Label>();
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setFont(gfx::Font::systemFont(17, gfx::FontWeight::Semibold));
    addSubview(titleLabel_);
}

void NavigationBar::setItem(NavigationItemRef item) {
    // The old item may outlive its time on this bar; without this its later changes would still
    // rebuild the bar. onChange holds one callback, so an item reports to one bar at a time.
    if (item_) item_->onChange = nullptr;
    item_ = std::move(item);
    if (item_) {
        // The bar owns the item and the item owns the callback, so a strong pointer would form a
        // cycle.
        std::weak_ptr<NavigationBar> weak = std::static_pointer_cast<NavigationBar>(shared_from_this());
        item_->onChange = [weak] {
            if (auto b = weak.lock()) b->rebuild();
        };
    }
    // Runs for a null item too, which empties the title and removes the buttons.
    rebuild();
}

ButtonRef NavigationBar::buttonFor(const BarButtonItemRef& item) {
    auto b = Button::buttonWithType(ButtonType::System);
    // An image wins over a title; the title is used when there is no image.
    if (item->image()) b->setImage_forState(item->image(), ControlStateNormal);
    else b->setTitle_forState(item->title(), ControlStateNormal);
    if (item->style() == BarButtonItemStyle::Done)
        b->titleLabel()->setFont(gfx::Font::systemFont(17, gfx::FontWeight::Semibold));
    b->setEnabled(item->isEnabled());
    std::weak_ptr<BarButtonItem> weak = item;
    b->addAction_forControlEvents(MenuAction::actionWithHandler([weak](MenuAction&) {
                                      if (auto i = weak.lock()) i->sendAction();
                                  }),
                                  ControlEventTouchUpInside);
    // Gives the item its way back to the button, which setEnabled needs. The item holds it weakly,
    // so the link ends with the button.
    item->setButton(b);
    addSubview(b);
    return b;
}

void NavigationBar::rebuild() {
    // The superview holds the buttons as well, so they must leave it before the lists are cleared,
    // or the old ones would stay on screen.
    for (auto& b : leftButtons_) b->removeFromSuperview();
    for (auto& b : rightButtons_) b->removeFromSuperview();
    leftButtons_.clear();
    rightButtons_.clear();
    titleLabel_->setText(item_ ? item_->title() : std::string());
    if (item_) {
        for (const auto& i : item_->leftBarButtonItems()) leftButtons_.push_back(buttonFor(i));
        for (const auto& i : item_->rightBarButtonItems()) rightButtons_.push_back(buttonFor(i));
    }
    setNeedsLayout();
}

void NavigationBar::layoutSubviews() {
    const gfx::Rect b = bounds();
    // The bar's own row is its bottom kHeight points (a status-bar inset may lie above it).
    const double top = std::max(0.0, b.size.height - kHeight);
    double left = kEdge;
    for (auto& button : leftButtons_) {
        gfx::Size s = button->sizeThatFits({b.size.width, kHeight});
        // A narrow button is widened to kHeight, so its tap area is at least 44 by 44.
        s.width = std::max(s.width, kHeight);
        button->setFrame({left, top, s.width, kHeight});
        left += s.width + kGap;
    }
    double right = b.size.width - kEdge;
    for (auto& button : rightButtons_) {
        gfx::Size s = button->sizeThatFits({b.size.width, kHeight});
        s.width = std::max(s.width, kHeight);
        // Works inwards from the right edge: the width comes off first because a frame is placed
        // by its left side, then the gap for the next button.
        right -= s.width;
        button->setFrame({right, top, s.width, kHeight});
        right -= kGap;
    }
    // The wider side is reserved on both sides to keep the title centred in the bar. In a bar 390
    // wide, a left button of 44 gives left = 68 and a right one of 60 gives right = 306, so side
    // is 84 and the title gets 390 - 168 = 222. When the buttons leave no room the width stops at
    // 0.
    const double side = std::max(left, b.size.width - right);
    titleLabel_->setFrame({side, top, std::max(0.0, b.size.width - 2 * side), kHeight});
}

}  // namespace ui
