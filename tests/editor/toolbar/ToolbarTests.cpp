// The toolbar alone over a fake editor, on the manual clock: the two tool slots (a swap is one
// 0.25 s animation, a third tool two), the previous tool never 12, 13 or 14, the tools' modes
// left and entered only when the slide is over and in order, the eraser's double tap, the
// phone's proximity constants; the tip-size buttons and the blend toggle per tool.

#include <cmath>

#include "canvas/BoxedObjects.h"
#include "canvas/OstrelTool.h"
#include "canvas/SettingsKeys.h"
#include "platform/ui/AlertController.h"
#include "colors/ColorButtons.h"
#include "platform/ui/Device.h"
#include "platform/ui/TextInput.h"
#include "tests/editor/toolbar/ToolbarFixture.h"

using namespace toolbartest;

namespace {

bool animating(const ui::ViewRef& v) { return !v->layer()->animationKeys().empty(); }

bool shows(const std::shared_ptr<OstrelAnimatingButton>& b, const std::string& normal, const std::string& on) {
    return showsImage(b, ui::ControlStateNormal, normal) && showsImage(b, ui::ControlStateSelected, on) &&
           showsImage(b, ui::ControlStateHighlighted, on);
}

}  // namespace

TEST_F(ToolbarAlone, ChoosingThePreviousToolSwapsTheSlotsInOneSlideAThirdToolTakesTwo) {
    // The first change after load: the slots take their tools at once; the tool drops in.
    choose(0);
    EXPECT_FALSE(animating(bar->previousToolButton()));
    ASSERT_TRUE(bar->currentTool());
    EXPECT_EQ(bar->currentTool()->index(), 0);
    ASSERT_TRUE(bar->previousTool());
    EXPECT_EQ(bar->previousTool()->index(), 1) << "the store's previous tool";
    EXPECT_TRUE(shows(bar->tool0Button(), "pencilOff", "pencilOn"));
    EXPECT_TRUE(shows(bar->previousToolButton(), "penOff", "penOn"));
    runFor(0.3);

    // A third tool: the old one slides to the previous slot, the new one drops in after.
    choose(2);
    EXPECT_TRUE(animating(bar->tool0Button()));
    EXPECT_TRUE(animating(bar->previousToolButton()));
    runFor(0.26);
    EXPECT_TRUE(animating(bar->tool0Button())) << "the new tool comes in with a second slide";
    EXPECT_TRUE(shows(bar->tool0Button(), "markerOff", "markerOn"));
    runFor(0.26);
    EXPECT_FALSE(animating(bar->tool0Button()));
    EXPECT_TRUE(shows(bar->previousToolButton(), "pencilOff", "pencilOn"));
    EXPECT_EQ(bar->previousTool()->index(), 0);

    // The previous tool again: the two slots cross in one slide and nothing follows.
    choose(0);
    EXPECT_TRUE(animating(bar->tool0Button()));
    runFor(0.26);
    EXPECT_FALSE(animating(bar->tool0Button())) << "a swap is one animation";
    EXPECT_FALSE(animating(bar->previousToolButton()));
    EXPECT_TRUE(shows(bar->tool0Button(), "pencilOff", "pencilOn"));
    EXPECT_TRUE(shows(bar->previousToolButton(), "markerOff", "markerOn"));
    // Both slots end in their places: the current at the base constant, the previous 54 on.
    const double base = OstrelToolbarViewController::horizontalConstraintBaseConstant();
    EXPECT_DOUBLE_EQ(bar->currentToolHorizontalConstraint()->constant(), base);
    EXPECT_DOUBLE_EQ(bar->currentToolVerticalConstraint()->constant(), 0);
    EXPECT_DOUBLE_EQ(bar->previousToolHorizontalConstraint()->constant(), base + 54);
    EXPECT_DOUBLE_EQ(bar->tool0Button()->frame().origin.x, base);
    EXPECT_DOUBLE_EQ(bar->previousToolButton()->frame().origin.x, base + 54);
}

TEST_F(ToolbarAlone, ThePreviousToolIsNeverTheCutterTextOrShape) {
    struct Step {
        uint64_t tool;
        uint64_t previousTool0;
    };
    const Step steps[] = {{0, 1}, {13, 0}, {14, 0}, {12, 0}, {3, 0}, {2, 3}, {13, 2}, {5, 2}};
    choose(1);  // the tool already loaded: no announcement
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tool);
        choose(s.tool);
        runFor(0.6);
        EXPECT_EQ(bar->previousTool0Value(), s.previousTool0);
        ASSERT_TRUE(bar->previousTool0());
        EXPECT_EQ(*bar->previousTool0(), int64_t(s.previousTool0));
    }
}

TEST_F(ToolbarAlone, ModesAreLeftAndEnteredWhenTheSlideEndsAndInOrder) {
    choose(0);
    runFor(0.6);
    fake->calls.clear();
    choose(7);
    EXPECT_TRUE(hooks().empty()) << "nothing during the slide";
    runFor(0.2);
    EXPECT_TRUE(hooks().empty());
    runFor(0.06);
    EXPECT_EQ(hooks(), (std::vector<std::string>{"fillToolSelected"}));
    runFor(0.3);

    // Two changes within one slide: the first's modes still come first.
    fake->calls.clear();
    choose(13);
    runFor(0.1);
    choose(14);
    runFor(0.6);
    EXPECT_EQ(hooks(), (std::vector<std::string>{"fillToolDeselected", "textToolSelected", "textToolDeselected",
                                                 "shapeToolSelected"}));

    // The eraser leaves the mode at once; the drawing tool stays in the slots.
    fake->calls.clear();
    chooseEraser();
    EXPECT_EQ(hooks(), (std::vector<std::string>{"shapeToolDeselected"}));
    EXPECT_TRUE(bar->tool1());
    EXPECT_TRUE(bar->tool1Button()->isSelected());
    EXPECT_FALSE(bar->tool0Button()->isSelected());
    EXPECT_EQ(bar->currentTool()->index(), 14);
    // Coming back to it changes no slot.
    choose(14);
    runFor(0.6);
    EXPECT_FALSE(bar->tool1());
    EXPECT_TRUE(bar->tool0Button()->isSelected());
    EXPECT_EQ(bar->currentTool()->index(), 14);
    EXPECT_EQ(bar->previousTool()->index(), 13);
}

// The eraser's and the drawing slot's marks follow the slot in use, whatever order the
// engine's preset answers come in and whether they say "loaded".
TEST_F(ToolbarAlone, TheMarksFollowTheSlotInUseHoweverThePresetAnswersCome) {
    choose(0);
    runFor(0.6);
    const std::string brushKey = store->key();
    auto marks = [&] {
        return std::string(bar->tool0Button()->isSelected() ? "tool0" : "") + (bar->tool1Button()->isSelected() ? "tool1" : "");
    };
    ASSERT_EQ(marks(), "tool0");

    // The eraser, then the brush again before the engine has answered either.
    bar->tool1ButtonTapped(core::Value(std::static_pointer_cast<ui::View>(bar->tool1Button())));
    bar->showToolsSelector(core::Value(std::static_pointer_cast<ui::View>(bar->tool0Button())));
    drawCanvas();
    runFor(0.6);
    ASSERT_FALSE(store->currentTool());
    EXPECT_EQ(marks(), "tool0") << "the brush is in use";

    // The eraser in use and marked; the brush's preset already in the engine (as the canvas
    // leaves it after a finger erasure), so the engine answers the brush "not loaded".
    chooseEraser();
    runFor(0.6);
    ASSERT_TRUE(store->currentTool());
    EXPECT_EQ(marks(), "tool1");
    engine->loadPreset(std::make_shared<const std::string>(brushKey), nullptr);
    drawCanvas();
    bar->showToolsSelector(core::Value(std::static_pointer_cast<ui::View>(bar->tool0Button())));
    drawCanvas();
    runFor(0.6);
    ASSERT_FALSE(store->currentTool());
    EXPECT_EQ(marks(), "tool0") << "the brush is in use";
}

TEST_F(ToolbarAlone, TheHelpTipsOfTheToolsAfterTheFirstChange) {
    choose(7);  // the tool restored at launch shows no tip
    runFor(0.6);
    EXPECT_TRUE(help->tips.empty());
    choose(14);
    runFor(0.6);
    choose(12);
    runFor(0.6);
    bar->setResizeToolSelectedFromToolbox(true);
    choose(2);
    runFor(0.6);
    choose(12);
    runFor(0.6);
    EXPECT_FALSE(bar->isResizeToolSelectedFromToolbox()) << "read once";
    fake->layerTransform = true;
    choose(2);
    runFor(0.6);
    choose(12);
    runFor(0.6);
    bar->resizeToolhasSelected();
    EXPECT_EQ(help->tips, (std::vector<std::string>{"Shape 3", "Resize 3", "Cutter 10", "dismiss",
                                                    "TransformLayer centred 3", "Cutter2 10"}));
}

TEST_F(ToolbarAlone, ASecondEraserTapWithinAQuarterSecondAsksToEraseTheLayer) {
    choose(0);
    runFor(0.6);
    // The tap that turns the eraser on never asks, however soon another came before.
    app->tap(centreOf(bar->tool1Button()));
    drawCanvas();
    ASSERT_TRUE(store->currentTool());
    EXPECT_FALSE(bar->eraseAlert());
    runFor(0.4);
    // Two taps 0.3 s apart: no alert.
    app->tap(centreOf(bar->tool1Button()));
    runFor(0.3);
    app->tap(centreOf(bar->tool1Button()));
    EXPECT_FALSE(bar->eraseAlert());
    // Within 0.25 s: the alert.
    runFor(0.1);
    app->tap(centreOf(bar->tool1Button()));
    ASSERT_TRUE(bar->eraseAlert());
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(bar->eraseAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Erase layer");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "Erase");
    EXPECT_EQ(alert->actions()[1]->title(), "Cancel");
    engine->calls.clear();
    alert->chooseAction(alert->actions()[1]);
    runFor(0.5);
    EXPECT_EQ(engine->count("erase"), 0u) << "cancel erases nothing";
    EXPECT_TRUE(store->currentTool());
}

TEST_F(ToolbarAlone, ThePhonesProximityConstantsAndTheSlotsBase) {
    struct Row {
        const char* profile;
        double width;
        double proximity, base;
    };
    const Row rows[] = {{"phone", 320, -10, 25}, {"phone", 375, 0, 52.5}, {"tablet", 768, 0, 0}};
    const ui::DeviceProfile before = ui::deviceProfile();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.width);
        ui::DeviceProfile p = *ui::DeviceProfile::named(r.profile);
        p.portraitPoints.width = r.width;
        ui::setDeviceProfile(p);
        auto b = core::make<OstrelToolbarViewController>();
        b->setEditor(fake);
        b->loadViewIfNeeded();
        EXPECT_DOUBLE_EQ(OstrelToolbarViewController::horizontalConstraintBaseConstant(), r.base);
        for (const auto& c : {b->size0ProximityConstraint(), b->size1ProximityConstraint()})
            EXPECT_DOUBLE_EQ(c->constant(), r.proximity);
        if (r.proximity < 0) {
            EXPECT_DOUBLE_EQ(b->size2ProximityConstraint()->constant(), r.proximity);
        }
        EXPECT_DOUBLE_EQ(b->currentToolHorizontalConstraint()->constant(), r.base);
        EXPECT_DOUBLE_EQ(b->previousToolHorizontalConstraint()->constant(), r.base + 54);
    }
    ui::setDeviceProfile(before);
}

// ---- Tip sizes and the blend toggle ------------------------------------------------------------------

TEST_F(ToolbarAlone, ATapOnATipSizeButtonDoesWhatTheToolMakesOfIt) {
    struct Row {
        bool eraser;
        uint64_t tool;
        int64_t size;
        int k;
        std::string popup;  // what the popups hear
        std::string editor;  // what the editor hears (besides redraws)
        int64_t sizeAfter;
    };
    const Row rows[] = {
        {false, 1, 1, 1, "editSize 1", "", 1},      // the chosen size again: the brush editor
        {false, 1, 0, 2, "", "", 2},                // another size
        {true, 1, 2, 2, "editSize 2", "", 2},       // the eraser's size again
        {true, 1, 0, 1, "", "", 1},
        {false, 6, 1, 1, "", "", 1},                // the bucket has no brush editor
        {false, 14, 0, 0, "", "", 0},               // nor the shape tool
        {false, 14, 0, 2, "", "", 2},               // the shape's kind
        // The pattern fill: commands whatever the pattern index, also when it equals k.
        {false, 7, 1, 1, "patternEditor", "", 1},
        {false, 7, 0, 0, "patternSelector", "", 0},
        {false, 7, 0, 1, "patternEditor", "", 0},
        // The text tool: its size is the font's.
        {false, 13, 40, 2, "", "showFontSelector", 40},
        {false, 13, 11, 0, "", "", 10},
        {false, 13, 10, 0, "", "", 10},
        {false, 13, 100, 1, "", "", 111},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "eraser " << r.eraser << " tool " << r.tool << " size " << r.size << " k "
                                          << r.k);
        choose(r.tool);
        runFor(0.6);
        bar->tool0DidChange(core::Value());  // a tool already loaded is not announced again
        runFor(0.6);
        if (r.eraser) {
            chooseEraser();
            bar->tool1DidChange(core::Value());
        }
        store->setSize(r.size);
        drawCanvas();
        popups->calls.clear();
        fake->calls.clear();
        const std::shared_ptr<OstrelAnimatingButton> buttons[3] = {bar->tipSize0Button(), bar->tipSize1Button(),
                                                                    bar->tipSize2Button()};
        bar->selectSize(core::Value(buttons[r.k]));
        drawCanvas();
        std::vector<std::string> popupCalls;
        for (const auto& c : popups->calls)
            if (c != "addEditorIfNeeded") popupCalls.push_back(c);
        EXPECT_EQ(popupCalls, r.popup.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.popup});
        EXPECT_EQ(fake->count("showFontSelector"), r.editor.empty() ? 0u : 1u);
        EXPECT_EQ(store->size(), r.sizeAfter);
    }
}

TEST_F(ToolbarAlone, TheButtonsAreDressedForEachTool) {
    struct Row {
        bool eraser;
        uint64_t tool;
        std::string tip0, tip1, tip2;  // normal-state images; "" hidden
        bool blendShown;
        std::string forwarded;
    };
    const Row rows[] = {
        {false, 0, "pencil0Off", "pencil1Off", "pencil2Off", true, ""},
        {false, 7, "Pattern", "Editor off", "", false, "textToolUpdated"},
        {false, 12, "", "", "", false, ""},
        {false, 13, "text0Off", "text1Off", "Fonts", false, "textToolUpdated"},
        {false, 14, "shape0Off", "shape1Off", "shape2Off", false, "shapeToolUpdated"},
        {false, 6, "bucket0Off", "bucket1Off", "bucket2Off", false, ""},
        {true, 13, "eraser0Off", "eraser1Off", "eraser2Off", false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "eraser " << r.eraser << " tool " << r.tool);
        choose(r.tool);
        store->setCurrentTool(r.eraser);
        fake->calls.clear();
        bar->sizeDidChange();
        const std::shared_ptr<OstrelAnimatingButton> buttons[3] = {bar->tipSize0Button(), bar->tipSize1Button(),
                                                                    bar->tipSize2Button()};
        const std::string images[3] = {r.tip0, r.tip1, r.tip2};
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            if (r.tool == 7 && k == 2) continue;  // the pattern's darkening, below
            EXPECT_EQ(buttons[k]->isHidden(), images[k].empty());
            if (!images[k].empty()) {
                EXPECT_TRUE(showsImage(buttons[k], ui::ControlStateNormal, images[k])) << images[k];
            }
        }
        EXPECT_EQ(!bar->blendModeButton()->isHidden(), r.blendShown);
        EXPECT_EQ(fake->count("textToolUpdated") + fake->count("shapeToolUpdated"), r.forwarded.empty() ? 0u : 1u);
        if (!r.forwarded.empty()) {
            EXPECT_EQ(fake->count(r.forwarded), 1u);
        }
        store->setCurrentTool(false);
    }
    // The size selects one button.
    choose(2);
    for (int64_t size : {0, 1, 2}) {
        store->setSize(size);
        EXPECT_EQ(bar->tipSize0Button()->isSelected(), size == 0);
        EXPECT_EQ(bar->tipSize1Button()->isSelected(), size == 1);
        EXPECT_EQ(bar->tipSize2Button()->isSelected(), size == 2);
    }
}

TEST_F(ToolbarAlone, TheBlendToggleShowsDarkenWhileTheModeIsFive) {
    // The pattern fill's darkening is its third tip-size button.
    choose(7);
    runFor(0.6);
    bar->tool0DidChange(core::Value());
    for (int32_t mode : {5, 0}) {
        SCOPED_TRACE(mode);
        store->setPatternCompositingMode(mode);
        bar->updateFillToolBlendButton();
        EXPECT_FALSE(bar->tipSize2Button()->isHidden());
        EXPECT_TRUE(shows(bar->tipSize2Button(), mode == 5 ? "Darken-1" : "opaque", mode == 5 ? "opaque" : "Darken-1"));
        EXPECT_TRUE(bar->blendModeButton()->isHidden());
    }
    bar->selectSize(core::Value(bar->tipSize2Button()));
    EXPECT_EQ(store->patternCompositingMode(), 5) << "k 2 toggles the darkening";
    EXPECT_TRUE(shows(bar->tipSize2Button(), "Darken-1", "opaque"));

    // A brush: the blend toggle.
    choose(2);
    runFor(0.6);
    store->setBlendMode(0);
    EXPECT_FALSE(bar->blendModeButton()->isHidden());
    EXPECT_TRUE(shows(bar->blendModeButton(), "opaque", "Darken-1"));
    app->tap(centreOf(bar->blendModeButton()));
    EXPECT_EQ(store->blendMode(), 5);
    EXPECT_TRUE(shows(bar->blendModeButton(), "Darken-1", "opaque"));
    app->tap(centreOf(bar->blendModeButton()));
    EXPECT_EQ(store->blendMode(), 0);
    // Not with the eraser.
    chooseEraser();
    bar->blendModeDidChange();
    EXPECT_TRUE(bar->blendModeButton()->isHidden());
}

TEST_F(ToolbarAlone, TheOtherButtonsOpenTheirScreens) {
    choose(0);
    runFor(0.6);
    fake->calls.clear();
    app->tap(centreOf(bar->tool0Button()));
    runFor(0.3);
    EXPECT_EQ(fake->count("toolMenu on"), 1u);
    app->tap(centreOf(bar->slidersButton()));
    fake->toolSettings = true;
    app->tap(centreOf(bar->slidersButton()));
    EXPECT_EQ(fake->count("presentToolSettings"), 1u);
    EXPECT_EQ(fake->count("dismissToolSettings"), 1u);
    app->tap(centreOf(bar->colorButton()));
    EXPECT_EQ(fake->count("colorBar on"), 1u);
    // The previous slot chooses its tool.
    app->tap(centreOf(bar->previousToolButton()));
    EXPECT_EQ(store->tool0(), 1u);
    // With the eraser on, the current slot goes back to the drawing tool instead of the menu.
    drawCanvas();
    runFor(0.6);
    chooseEraser();
    fake->calls.clear();
    app->tap(centreOf(bar->tool0Button()));
    EXPECT_FALSE(store->currentTool());
    EXPECT_EQ(fake->count("toolMenu on"), 0u);
    // The colour follows the store.
    core::NotificationCenter::defaultCenter().post(settings::kColorDidChange,
                                                   core::make<BoxedColor>(gfx::Color::rgba8(200, 30, 40)));
    ASSERT_TRUE(bar->colorButton()->color());
    EXPECT_EQ(*bar->colorButton()->color(), gfx::Color::rgba8(200, 30, 40));
    // The slider strip's drags reach the popups.
    core::NotificationCenter::defaultCenter().post("ToolSettingsDidBeginUpdating");
    core::NotificationCenter::defaultCenter().post("ToolSettingsDidEndUpdating");
    EXPECT_EQ(popups->calls.back(), "settingsEnd");
}

TEST_F(ToolbarAlone, LongPressesBeginOnlyWhereTheBrushEditorCanOpen) {
    struct Row {
        bool eraser;
        uint64_t tool;
        bool begins;
    };
    const Row rows[] = {{false, 0, true}, {false, 8, true}, {false, 6, false}, {false, 7, false}, {false, 9, false},
                        {false, 12, false}, {false, 13, false}, {false, 14, false}, {true, 13, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tool);
        choose(r.tool);
        store->setCurrentTool(r.eraser);
        EXPECT_EQ(bar->isEditable(), r.begins);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(bar->gestureRecognizerShouldBegin(*bar->tipSizeLongPress(k)), r.begins);
        EXPECT_EQ(bar->gestureRecognizerShouldBegin(*bar->tool0LongPress()), r.begins);
        store->setCurrentTool(false);
    }
}

// Editing text moves the bar's content 54 points down out of the way of a keyboard drawn over
// the screen, and back when the editing ends; where typing brings up no such keyboard (a
// desktop's), the bar stays where it is, its buttons in reach.
TEST_F(ToolbarAlone, TextEditingMovesTheBarOnlyForAKeyboardOverTheScreen) {
    choose(0);
    runFor(0.3);
    auto buttonY = [&] {
        auto b = bar->tool0Button();
        return b->superview()->convertRect_toView(b->frame(), nullptr).origin.y;
    };
    const double rest = buttonY();
    struct HooksBack {
        ~HooksBack() { ui::TextInput::setHooks({}); }
    } back;
    for (bool screenKeyboard : {false, true}) {
        SCOPED_TRACE(screenKeyboard);
        ui::TextInput::setHooks({nullptr, nullptr, [screenKeyboard] { return screenKeyboard; }});
        bar->textToolDidBecomeFirstResponder();
        runFor(0.3);
        EXPECT_DOUBLE_EQ(buttonY(), rest + (screenKeyboard ? 54 : 0));
        bar->textToolDidResignFirstResponder();
        runFor(0.3);
        EXPECT_DOUBLE_EQ(buttonY(), rest);
    }
}
