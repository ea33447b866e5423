// On the phone's editor, touches that begin on a control or an overlay leave the layer as it was:
// the long press on the option bar's drawings button (which opens the popup command menu) and the
// click on the onboarding page's close button; a touch that begins on the canvas still draws.

#include "canvas/OstrelView.h"
#include "editor/AppDelegate.h"
#include "platform/ui/Button.h"
#include "tests/editor/toolbar/ToolbarFixture.h"
#include "tutorial/OstrelOnboardingView.h"
#include "uikit/KxMenu.h"

using namespace toolbartest;

namespace {

class StrayTouches : public ToolbarInEditor {
protected:
    void SetUp() override {
        profile = ui::DeviceProfile::phone();
        ToolbarInEditor::SetUp();
    }
    // The launch; with the onboarding, a later launch than the first. The page is prepared once
    // per process: the test that looks for it comes first in this binary.
    void launch(bool onboarding) {
        if (onboarding) defaults->setBool(kOstrelTutorialFlagKey, true);
        editor->loadSavedImages();
        runFor(4);
        OstrelEditorHelp::current().setHelpDisabled(true);
        drawCanvas();
    }
    std::vector<uint8_t> layer() { return layerPixels(currentLayer()); }
    size_t engineStrokes() const { return engine->count("touchBegan") + engine->count("tap"); }
    // A tap on the canvas draws: the layer's pixels are a fair witness.
    void expectACanvasTapDraws(const std::vector<uint8_t>& before) {
        app->tap({180, 420});
        runFor(0.3);
        drawCanvas();
        EXPECT_NE(layer(), before) << "a tap that begins on the canvas draws";
    }
};

ui::ViewRef firstButton(const ui::ViewRef& v) {
    if (std::dynamic_pointer_cast<ui::Button>(v)) return v;
    for (const auto& c : v->subviews())
        if (auto b = firstButton(c)) return b;
    return nullptr;
}

TEST_F(StrayTouches, TheOnboardingCloseClickDrawsNothing) {
    if (!app || !app->glAvailable()) return;
    launch(true);
    auto page = OstrelOnboardingView::displayed();
    if (!page) GTEST_SKIP() << "the onboarding page is shown once per process";
    const auto before = layer();
    auto close = firstButton(page);  // the close button at the page's top trailing corner
    ASSERT_TRUE(close);
    app->tap(centreOf(close));
    runFor(1.5);
    EXPECT_FALSE(OstrelOnboardingView::isDisplayed());
    drawCanvas();
    EXPECT_EQ(engineStrokes(), 0u);
    EXPECT_EQ(layer(), before);
    expectACanvasTapDraws(before);
}


TEST_F(StrayTouches, ALongPressOnTheDrawingsButtonOpensTheMenuAndDrawsNothing) {
    if (!app || !app->glAvailable()) return;
    launch(false);
    const auto before = layer();
    auto bar = optionBar();
    ASSERT_TRUE(bar);
    const gfx::Point p = centreOf(bar->menuButton());
    app->backend().touchDown(1, p);
    runFor(1.0);
    EXPECT_TRUE(KxMenu::isVisible()) << "the long press opened the popup menu";
    app->backend().touchUp(1, p);
    runFor(0.5);
    // A tap beside the menu closes it, and draws nothing either.
    app->tap({40, 700});
    runFor(0.6);
    EXPECT_FALSE(KxMenu::isVisible());
    drawCanvas();
    EXPECT_EQ(engineStrokes(), 0u);
    EXPECT_EQ(layer(), before);
    expectACanvasTapDraws(before);
}

}  // namespace
