// The option bar's layout: at every width the app runs at (the phone upright and on its side,
// the tablet both ways), with redo and the stylus hint shown or not and the zoom icon in the
// info button's place or not, no two shown buttons overlap and each lies inside the bar; the
// tablet keeps its 44-point buttons; the buttons that come and go move no other. Then the
// phone's editor screen: its bar's buttons are where the window tests click them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "editor/OstrelOptionbarLayout.h"
#include "editor/OstrelOptionbarViewController.h"
#include "editor/OstrelViewController.h"
#include "tests/support/AppHarness.h"
#include "tests/support/OptionbarPositions.h"

namespace {

using optionbarlayout::Button;

std::string describe(const gfx::Rect& r) {
    char b[80];
    std::snprintf(b, sizeof b, "x %g to %g, y %g to %g", r.minX(), r.maxX(), r.minY(), r.maxY());
    return b;
}

class OptionbarLayout : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<testsupport::AppHarness>();
        if (!app->glAvailable()) GTEST_SKIP() << app->backend().error();
        // The panels are installed as in the app, so that every button has its slot.
        OstrelOptionbarViewController::setScreenOpener("layers", [](const ui::ViewRef&) {});
        OstrelOptionbarViewController::setScreenOpener("info", [](const ui::ViewRef&) {});
        bar = core::make<OstrelOptionbarViewController>();
        bar->loadViewIfNeeded();
        app->window()->addSubview(bar->view());
    }
    void TearDown() override {
        OstrelOptionbarViewController::setScreenOpener("layers", nullptr);
        OstrelOptionbarViewController::setScreenOpener("info", nullptr);
        bar.reset();
        app.reset();
    }
    void layOut(double width) {
        bar->view()->setFrame({{0, 0}, {width, 54}});
        // From the window, as the app's frame pass does: the sub-bars follow the bar's width.
        app->window()->layoutIfNeeded();
    }
    // The buttons of the bar by name (the zoom icon's outlet is the hooks' one).
    std::vector<std::pair<std::string, ui::ViewRef>> named() {
        return {{"menu", bar->menuButton()}, {"new", bar->newButton()},       {"layers", bar->layersButton()},
                {"share", bar->shareButton()}, {"stylus", bar->stylusButton()}, {"info", bar->infoButton()},
                {"zoom", bar->ZoomIcon()},     {"help", bar->helpButton()},     {"redo", bar->redoButton()},
                {"undo", bar->undoButton()},   {"cancel", bar->cancelButton()}, {"confirm", bar->confirmButton()}};
    }
    // The buttons a user sees on the sub-bar: neither hidden nor faded out.
    std::vector<std::pair<std::string, gfx::Rect>> shownOn(const ui::ViewRef& subBar) {
        std::vector<std::pair<std::string, gfx::Rect>> out;
        for (const auto& [name, v] : named())
            if (v && v->superview() == subBar && !v->isHidden() && v->alpha() > 0) out.emplace_back(name, v->frame());
        return out;
    }

    std::unique_ptr<testsupport::AppHarness> app;
    std::shared_ptr<OstrelOptionbarViewController> bar;
};

}  // namespace

TEST_F(OptionbarLayout, NoTwoShownButtonsOverlapAndEachLiesInsideTheBarAtEveryWidth) {
    // The phone upright, the tablet upright, the phone on its side (inside and across its side
    // insets), the tablet on its side.
    const double widths[] = {375, 724, 768, 812, 1024};
    for (double width : widths) {
        for (bool redo : {false, true})
            for (bool stylus : {false, true})
                for (bool zoom : {false, true}) {
                    SCOPED_TRACE("width " + std::to_string(int(width)) + (redo ? ", redo" : "") +
                                 (stylus ? ", stylus" : "") + (zoom ? ", zoom icon" : ", info"));
                    bar->redoButton()->setHidden(!redo);
                    bar->stylusButton()->setHidden(!stylus);
                    bar->infoButton()->setAlpha(zoom ? 0 : 1);
                    bar->ZoomIcon()->setAlpha(zoom ? 1 : 0);
                    layOut(width);
                    for (const auto& subBar : {bar->optionsView(), bar->editionView()}) {
                        const auto shown = shownOn(subBar);
                        ASSERT_EQ(shown.size(), subBar == bar->optionsView() ? size_t(7 + redo + stylus) : size_t(2));
                        const gfx::Rect inside = bar->view()->bounds();
                        for (size_t i = 0; i < shown.size(); ++i) {
                            const auto& [name, frame] = shown[i];
                            EXPECT_TRUE(inside.contains(frame)) << name << " at " << describe(frame);
                            EXPECT_EQ(frame.size.height, 44) << name;
                            // A touch target: the 44-point look wherever it fits (the tablet), never
                            // much narrower.
                            if (width >= 724) {
                                EXPECT_EQ(frame.size.width, 44) << name;
                            }
                            EXPECT_GE(frame.size.width, 38) << name;
                            // What opens from a button (its menu, the ring) is centred on it: on a
                            // whole point, not across two pixels.
                            EXPECT_EQ(frame.midX(), std::round(frame.midX())) << name;
                            for (size_t j = i + 1; j < shown.size(); ++j)
                                EXPECT_FALSE(frame.intersects(shown[j].second))
                                    << name << " at " << describe(frame) << " overlaps " << shown[j].first << " at "
                                    << describe(shown[j].second);
                        }
                    }
                }
    }
}

TEST_F(OptionbarLayout, ButtonsThatComeAndGoMoveNoOtherAndTheZoomIconTakesTheInfoButtonsPlace) {
    for (double width : {375.0, 1024.0}) {
        SCOPED_TRACE("width " + std::to_string(int(width)));
        auto framesWith = [&](bool redo, bool stylus) {
            bar->redoButton()->setHidden(!redo);
            bar->stylusButton()->setHidden(!stylus);
            layOut(width);
            std::vector<gfx::Rect> out;
            for (const auto& [name, v] : named()) out.push_back(v->frame());
            return out;
        };
        const auto plain = framesWith(false, false);
        EXPECT_EQ(framesWith(true, false), plain) << "redo comes after an undo: undo stays under the finger";
        EXPECT_EQ(framesWith(false, true), plain) << "the stylus hint comes for a few seconds";
        EXPECT_EQ(bar->ZoomIcon()->frame(), bar->infoButton()->frame());
        // Icons keep their size in a narrower button: centred, not squeezed.
        const auto undoIcon = bar->undoButton()->imageView()->frame();
        EXPECT_EQ(undoIcon.size, gfx::Size(44, 44));
        EXPECT_DOUBLE_EQ(undoIcon.midX(), bar->undoButton()->bounds().midX());
    }
    // A button whose panel is not installed gives its slot up: the share button closes in.
    layOut(375);
    const double shareWithLayers = bar->shareButton()->frame().origin.x;
    OstrelOptionbarViewController::setScreenOpener("layers", nullptr);
    auto without = core::make<OstrelOptionbarViewController>();
    without->loadViewIfNeeded();
    app->window()->addSubview(without->view());
    without->view()->setFrame({{0, 100}, {375, 54}});
    app->window()->layoutIfNeeded();
    EXPECT_TRUE(without->layersButton()->isHidden());
    const gfx::Rect menu = without->menuButton()->frame(), fresh = without->newButton()->frame(),
                    share = without->shareButton()->frame();
    EXPECT_DOUBLE_EQ(share.minX() - fresh.maxX(), fresh.minX() - menu.maxX()) << "no hole where the layers button was";
    EXPECT_LT(share.minX(), shareWithLayers);
}

TEST(OptionbarPhoneWindow, TheButtonsAreWhereTheWindowTestsClickThem) {
    testsupport::AppHarness::Options options;
    options.profile = ui::DeviceProfile::phone();
    testsupport::AppHarness app(options);
    if (!app.glAvailable()) GTEST_SKIP() << app.backend().error();
    OstrelOptionbarViewController::setScreenOpener("layers", [](const ui::ViewRef&) {});
    OstrelOptionbarViewController::setScreenOpener("info", [](const ui::ViewRef&) {});
    editorlayouts::registerOptionbar();
    auto editor = app.showEditor();
    ASSERT_TRUE(editor);
    app.runFor(1);
    auto bar = std::dynamic_pointer_cast<OstrelOptionbarViewController>(editor->optionBarViewController());
    ASSERT_TRUE(bar);
    bar->view()->window()->layoutIfNeeded();
    const std::pair<Button, ui::ViewRef> rows[] = {
        {Button::Menu, bar->menuButton()}, {Button::New, bar->newButton()},   {Button::Layers, bar->layersButton()},
        {Button::Share, bar->shareButton()}, {Button::Stylus, bar->stylusButton()}, {Button::Info, bar->infoButton()},
        {Button::Help, bar->helpButton()}, {Button::Redo, bar->redoButton()}, {Button::Undo, bar->undoButton()},
        {Button::Cancel, bar->cancelButton()}, {Button::Confirm, bar->confirmButton()},
    };
    for (const auto& [slot, view] : rows) {
        SCOPED_TRACE(int(slot));
        const gfx::Point centre =
            view->convertPoint_toView({view->bounds().size.width / 2, view->bounds().size.height / 2}, nullptr);
        const testsupport::WindowPoint p = testsupport::phoneOptionbarButton(slot);
        EXPECT_NEAR(centre.x, p.x, 0.5);
        // The edit sub-bar waits above the bar while the options show; it comes to the same row.
        if (slot != Button::Cancel && slot != Button::Confirm) {
            EXPECT_NEAR(centre.y, p.y, 0.5);
        }
    }
    OstrelOptionbarViewController::setScreenOpener("layers", nullptr);
    OstrelOptionbarViewController::setScreenOpener("info", nullptr);
}
