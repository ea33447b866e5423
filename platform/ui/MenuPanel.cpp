/*
 * Shows a menu as a panel inside an overlay that fills the anchor's window, and turns a tap on a
 * row into an action or a submenu. presentMenu_fromView_completion builds the overlay and panel
 * once; showMenu fills the panel for the first menu and again for a submenu. elements_ and rows_
 * run in parallel, so a row's index finds its element in chooseRow. Choosing an action, dismiss
 * and a tap outside all end in close, where closed_ lets the teardown run once.
 */
#include "platform/ui/MenuPanel.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/ui/Window.h"

namespace ui {

std::shared_ptr<MenuPanel> MenuPanel::presentMenu_fromView_completion(const MenuRef& menu, View* anchor,
                                                                     std::function<void()> completion) {
    auto window = anchor ? anchor->window() : nullptr;
    if (!menu || !window) {
        core::logTagged("UI", "a menu needs an anchor in a window");
        return nullptr;
    }
    auto p = core::make<MenuPanel>();
    p->root_ = menu;
    p->anchor_ = std::static_pointer_cast<View>(anchor->shared_from_this());
    p->completion_ = std::move(completion);
    // showMenu reads bounds() and converts the anchor's rect into this view, so the overlay needs
    // its frame and its window before that call.
    p->setFrame(window->bounds());
    window->addSubview(p);
    p->panel_ = core::make<View>();
    p->panel_->setBackgroundColor(gfx::Color::white(0.97));
    p->panel_->layer()->setCornerRadius(12);
    p->panel_->setClipsToBounds(true);
    setPanelEdge(*p->panel_->layer(), gfx::Color::white(0.82), gfx::Color::black());
    p->addSubview(p->panel_);
    p->showMenu(menu);
    return p;
}

void MenuPanel::showMenu(const MenuRef& menu) {
    current_ = menu;
    for (const auto& r : rows_) r->removeFromSuperview();
    rows_.clear();
    elements_.clear();
    // Hidden actions are left out here, so row indexes count elements_, not the menu's children.
    for (const auto& e : menu->children()) {
        auto a = std::dynamic_pointer_cast<MenuAction>(e);
        if (a && (a->attributes() & MenuElementAttributesHidden)) continue;
        elements_.push_back(e);
    }
    double width = kMinimumWidth;
    for (const auto& e : elements_) {
        gfx::TextAttributes attrs;
        attrs.font = gfx::Font::systemFont(17);
        width = std::max(width, gfx::measureText(e->title() + (std::dynamic_pointer_cast<Menu>(e) ? "  ›" : ""), attrs).width + 64 +
                                    kImageGap);
    }
    // Whole points, and the panel's origin below too: rows at fractions of a point would draw
    // their titles between pixels, blurred.
    width = std::ceil(width);
    for (size_t i = 0; i < elements_.size(); ++i) {
        const auto& e = elements_[i];
        auto row = Button::buttonWithType(ButtonType::Custom);
        bool submenu = std::dynamic_pointer_cast<Menu>(e) != nullptr;
        auto action = std::dynamic_pointer_cast<MenuAction>(e);
        row->setTitle_forState(e->title() + (submenu ? "  ›" : ""), ControlStateNormal);
        gfx::Color c = action && action->isDestructive() ? gfx::Color::rgba(1, 0.23, 0.19) : gfx::Color::black();
        row->setTitleColor_forState(c, ControlStateNormal);
        row->setTitleColor_forState(c.withAlpha(0.5), ControlStateHighlighted);
        gfx::ImageRef image = e->image();
        if (image) {
            const gfx::Size s = image->size();
            // For example, a 48-point side at scale 2 gives scale 2 * 48 / 24 = 4, which shows as
            // 24 points.
            const double side = std::max(s.width, s.height);
            // Shown at a higher scale: the same pixels in fewer points.
            if (side > kImageSide)
                image = gfx::Image::withScaleAndOrientation(image, image->scale() * side / kImageSide, image->orientation());
        }
        row->setImage_forState(image, ControlStateNormal);
        // The title a little way from its image (moved, not narrowed).
        if (image) row->setTitleEdgeInsets({0, kImageGap, 0, -kImageGap});
        row->setContentHorizontalAlignment(ControlContentHorizontalAlignment::Left);
        row->setContentEdgeInsets({0, 16, 0, 16});
        row->titleLabel()->setFont(gfx::Font::systemFont(17));
        row->setEnabled(!(action && action->isDisabled()));
        row->setFrame(gfx::Rect(0, double(i) * kRowHeight, width, kRowHeight));
        // The panel owns its rows and a row owns this handler, so a strong pointer here would keep
        // the panel alive in a cycle.
        std::weak_ptr<MenuPanel> weak = std::static_pointer_cast<MenuPanel>(shared_from_this());
        row->addAction_forControlEvents(MenuAction::actionWithHandler([weak, i](MenuAction&) {
                                            if (auto self = weak.lock()) self->chooseRow(i);
                                        }),
                                        ControlEventTouchUpInside);
        panel_->addSubview(row);
        rows_.push_back(row);
    }
    // Place the panel by the anchor.
    gfx::Size size(width, double(elements_.size()) * kRowHeight);
    gfx::Rect area = bounds();
    // If the anchor is gone, this stays a default rect and the panel is still clamped into the
    // window.
    gfx::Rect a;
    if (auto anchor = anchor_.lock()) a = anchor->convertRect_toView(anchor->bounds(), this);
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires. A panel of 400 in a window of 390 would otherwise have the limit -18; it goes to 8
    // instead.
    double x = std::clamp(a.midX() - size.width / 2, area.minX() + 8, std::max(area.minX() + 8, area.maxX() - 8 - size.width));
    double y = a.maxY() + 8;
    // With a window 844 high, an anchor from 780 to 810 and three rows (132), 818 + 132 passes
    // 836, so y becomes 780 - 8 - 132 = 640.
    if (y + size.height > area.maxY() - 8) y = a.minY() - 8 - size.height;
    y = std::clamp(y, area.minY() + 8, std::max(area.minY() + 8, area.maxY() - 8 - size.height));
    panel_->setFrame(gfx::Rect(std::round(x), std::round(y), size.width, size.height));
}

void MenuPanel::chooseRow(size_t index) {
    if (closed_ || index >= elements_.size()) return;
    auto e = elements_[index];
    if (auto sub = std::dynamic_pointer_cast<Menu>(e)) {
        // The overlay stays open, so the completion is still to come.
        showMenu(sub);
        return;
    }
    auto action = std::dynamic_pointer_cast<MenuAction>(e);
    if (!action || action->isDisabled()) return;
    // The anchor is locked and the action held in locals before close, which may release the
    // panel. The completion therefore runs before the action, and the sender is null if the anchor
    // has gone.
    auto anchor = anchor_.lock();
    close();
    action->performWithSender(anchor);
}

void MenuPanel::dismiss() { close(); }

void MenuPanel::close() {
    if (closed_) return;
    // Set before anything else runs, so a dismiss from inside the completion returns at once.
    closed_ = true;
    // Leaving the superview can drop the last owner, and completion_ is still read after it.
    auto keep = shared_from_this();
    removeFromSuperview();
    if (auto c = std::move(completion_)) c();
}

void MenuPanel::touchesEnded_withEvent(const TouchSet& touches, Event*) {
    // Touches reach the overlay itself only outside the panel's rows.
    if (!touches.empty()) close();
}

}  // namespace ui
