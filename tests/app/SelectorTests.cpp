// Every action a control of the app's screens names is a method its target answers: the
// editor, every controller of the registered storyboards and the screens that make their
// controls in code are built with their views, and each target-action entry of the live
// controls is checked. A missing method shows as a
// report, not as a tap that silently does nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "canvas/tools/OstrelPatternCreatorViewController.h"
#include "canvas/tools/OstrelPatternEditorViewController.h"
#include "canvas/tools/OstrelPatternSelectorViewController.h"
#include "canvas/OstrelView.h"
#include "canvas/tools/OstrelMarchingAnts.h"
#include "editor/OstrelViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/LayoutRegistry.h"
#include "tests/support/AppHarness.h"

namespace {

// "Class action" for every entry whose target does not answer its action.
std::vector<std::string> unanswered() {
    std::vector<std::string> out;
    for (const auto& a : ui::Control::registeredActions())
        if (!a.target->respondsToSelector(a.action)) out.push_back(a.target->className() + " " + a.action);
    return out;
}

TEST(Selectors, EveryActionOfTheAppsScreensIsAnsweredByItsTarget) {
    testsupport::AppHarness app;
    if (!app.glAvailable()) GTEST_SKIP() << app.backend().error();
    auto editor = app.showEditor();
    ASSERT_TRUE(editor);
    std::vector<ui::ViewControllerRef> screens;
    for (const auto& [storyboard, identifier] : ui::LayoutRegistry::registeredControllers()) {
        SCOPED_TRACE(storyboard + "/" + identifier);
        auto controller = ui::LayoutRegistry::instantiateViewControllerWithIdentifier(storyboard, identifier);
        if (!controller) continue;
        controller->view();  // its layout binds the actions
        screens.push_back(controller);
    }
    EXPECT_FALSE(screens.empty());
    // The screens that make their controls in code: the pattern selector, creator and editor
    // over the app's settings store.
    screens.push_back(core::make<OstrelPatternSelectorViewController>());
    screens.push_back(core::make<OstrelPatternCreatorViewController>());
    screens.push_back(core::make<OstrelPatternEditorViewController>());
    for (const auto& s : screens) s->view();
    EXPECT_GT(ui::Control::registeredActions().size(), 3u) << "the screens' controls were walked";
    EXPECT_EQ(unanswered(), std::vector<std::string>{});
}

TEST(Selectors, AnActionNamingAMissingMethodIsReported) {
    auto button = core::make<ui::Button>();
    auto target = core::make<core::Object>();
    button->addTarget_action_forControlEvents(target, "noSuchMethod:", ui::ControlEventTouchUpInside);
    const std::string entry = target->className() + " noSuchMethod:";
    const auto reported = unanswered();
    EXPECT_NE(std::find(reported.begin(), reported.end(), entry), reported.end());
    // A target that answers is not reported; a target that is gone is not walked.
    target->setInstanceMethod("noSuchMethod:", [](const core::Value&) { return core::Value(); });
    const auto answered = unanswered();
    EXPECT_EQ(std::find(answered.begin(), answered.end(), entry), answered.end());
    target.reset();
    for (const auto& a : ui::Control::registeredActions()) EXPECT_NE(a.control, button);
}

// The canvas and the marching ants call their own methods by name through delayed performs;
// each name they use is one the object answers.
TEST(Selectors, EveryDelayedPerformNameIsAnsweredByItsObject) {
    testsupport::AppHarness app;
    auto canvas = core::make<OstrelView>();
    using S = OstrelView::Selectors;
    for (const char* name : {S::display, S::startLongPress, S::dryIfNeeded, S::replayPass, S::setupPinchingTypeMove,
                             S::enableUndoRedoGestures, S::disableUndoRedoGestures})
        EXPECT_TRUE(canvas->respondsToSelector(name)) << name;
    EXPECT_FALSE(canvas->respondsToSelector("noSuchMethod"));
    auto ants = core::make<OstrelMarchingAnts>();
    EXPECT_TRUE(ants->respondsToSelector(OstrelMarchingAnts::kRedrawSelector));
}

}  // namespace
