#pragma once
// The share button's menu as the user works it in the editor screen's window: a tap on the
// button, then the entries chosen by title, one per level.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/OstrelOptionbarViewController.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/MenuPanel.h"
#include "platform/ui/Window.h"
#include "tests/support/AppHarness.h"

namespace sharemenutest {

// The share menu's panel in the window (null when it is not open).
inline std::shared_ptr<ui::MenuPanel> sharePanel(const ui::Window& window) {
    for (const auto& v : window.subviews())
        if (auto p = std::dynamic_pointer_cast<ui::MenuPanel>(v)) return p;
    return nullptr;
}

inline void chooseInShareMenu(testsupport::AppHarness& app, const OstrelOptionbarViewController& bar,
                              const std::vector<std::string>& path) {
    const auto& button = bar.shareButton();
    app.tap(button->convertPoint_toView({button->bounds().size.width / 2, button->bounds().size.height / 2}, nullptr));
    core::RunLoop::main().runFor(0.3);
    ASSERT_TRUE(button->isMenuVisible()) << "the tap opens the menu";
    auto panel = sharePanel(*app.window());
    ASSERT_TRUE(panel);
    for (const auto& title : path) {
        const auto& items = panel->currentMenu()->children();
        size_t i = 0;
        while (i < items.size() && items[i]->title() != title) ++i;
        ASSERT_LT(i, items.size()) << title;
        panel->chooseRow(i);
        core::RunLoop::main().runFor(0.3);
    }
}

}  // namespace sharemenutest
