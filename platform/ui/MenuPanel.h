#pragma once
// Our anchored menu: a panel of rows over the anchor's window, below the anchor when there is
// room (else above), kept inside the window. A row of a submenu opens the submenu in place; a
// row of an action closes the panel and then runs the action with the anchor as sender; a
// tap outside the panel closes it. The completion runs once, when the panel closes for any
// reason.

#include <functional>

#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"

namespace ui {

class MenuPanel : public View {
    OSTREL_CLASS(MenuPanel, View)
public:
    // Null when the anchor is not in a window.
    static std::shared_ptr<MenuPanel> presentMenu_fromView_completion(const MenuRef& menu, View* anchor,
                                                                     std::function<void()> completion);

    const MenuRef& currentMenu() const { return current_; }
    const std::vector<std::shared_ptr<Button>>& rows() const { return rows_; }
    const ViewRef& panel() const { return panel_; }
    // Chooses a row as a tap would.
    void chooseRow(size_t index);
    // Closes without choosing.
    void dismiss();

    void touchesEnded_withEvent(const TouchSet& touches, Event* event) override;
    void touchesBegan_withEvent(const TouchSet&, Event*) override {}
    void touchesMoved_withEvent(const TouchSet&, Event*) override {}
    void touchesCancelled_withEvent(const TouchSet&, Event*) override {}

    static constexpr double kRowHeight = 44;
    static constexpr double kMinimumWidth = 200;
    // A row's image is shown at most this many points on its longer side (a larger one, such as
    // a share sheet's picture, is shown smaller, keeping its shape).
    static constexpr double kImageSide = 24;
    // Between a row's image and its title.
    static constexpr double kImageGap = 8;

private:
    void showMenu(const MenuRef& menu);
    void close();

    MenuRef root_, current_;
    std::weak_ptr<View> anchor_;
    ViewRef panel_;
    std::vector<std::shared_ptr<Button>> rows_;
    std::vector<std::shared_ptr<MenuElement>> elements_;
    std::function<void()> completion_;
    bool closed_ = false;
};

}  // namespace ui
