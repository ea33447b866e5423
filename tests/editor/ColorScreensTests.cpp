// The colour screens in the editor screen: where the colour panel, the comparison disc and the
// colour bar sit on a tablet and a phone, what their changes reach (the slot, the brush colour),
// and a colour chosen in the panel painting the next stroke on the real engine.
#include <gtest/gtest.h>

#include <cstdio>

#include "colors/ColorBarViewController.h"
#include "colors/VuvColorViewController.h"
#include "editor/ColorPresenters.h"
#include "tests/editor/EditorFixture.h"
#include "uikit/ColorUtilities.h"

namespace editortest {
namespace {

gfx::Color hex(const std::string& s) { return *uikit::colorWithHexString(s); }

class ColorScreensTest : public EditorTest {
protected:
    std::shared_ptr<VuvColorViewController> panel() const {
        auto p = editor->presenterInSlot(OstrelViewController::Slot::VuvColor);
        return p ? std::dynamic_pointer_cast<VuvColorViewController>(p->childViewController()) : nullptr;
    }
    std::shared_ptr<ColorBarViewController> bar() const {
        auto p = editor->presenterInSlot(OstrelViewController::Slot::ColorBar);
        return p ? std::dynamic_pointer_cast<ColorBarViewController>(p->childViewController()) : nullptr;
    }
    gfx::Rect inWindow(ui::View& v) const { return v.convertRect_toView(v.bounds(), nullptr); }
    static gfx::Point at(ui::View& v, double fx, double fy) {
        gfx::Rect b = v.bounds();
        return v.convertPoint_toView({b.size.width * fx, b.size.height * fy}, nullptr);
    }
    // The brush colours sent to the engine since the last clear.
    std::vector<std::string> brushColors() const {
        std::vector<std::string> out;
        for (const auto& c : engine->calls)
            if (c.rfind("color ", 0) == 0) out.push_back(c);
        return out;
    }
    static std::string brush(const gfx::Color& c) {
        auto rgba = *c.rgbaComponents();
        char s[80];
        std::snprintf(s, sizeof s, "color %.3f %.3f %.3f", rgba.r, rgba.g, rgba.b);
        return s;
    }
};

}  // namespace

TEST_F(ColorScreensTest, PanelFloatsAtTheEdgeOnATabletAndRisesFromTheBottomOnAPhone) {
    for (bool phone : {false, true}) {
        SCOPED_TRACE(phone ? "phone" : "tablet");
        profile = phone ? ui::DeviceProfile::phone() : ui::DeviceProfile::tablet();
        makeEditor();
        if (!editor) return;
        editor->presentVuvColorWithKey("color0");
        auto presenter = editor->presenterInSlot(OstrelViewController::Slot::VuvColor);
        ASSERT_TRUE(presenter);
        auto p = panel();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->view()->superview(), editor->view());
        // A second request while it is shown changes nothing.
        editor->presentVuvColorWithKey("color1");
        EXPECT_EQ(editor->presenterInSlot(OstrelViewController::Slot::VuvColor), presenter);
        app->runFor(0.5);
        const gfx::Rect screen = editor->view()->bounds();
        const gfx::Rect f = p->view()->frame();
        if (phone) {
            EXPECT_EQ(f.size.width, screen.size.width);
            EXPECT_NEAR(f.origin.y + f.size.height, screen.size.height, 0.5);
            EXPECT_FALSE(p->okButton->isHidden());
        } else {
            // No slot buttons in this editor: the panel keeps to the right edge.
            EXPECT_EQ(f.size.width, 320);
            EXPECT_NEAR(f.origin.x + f.size.width, screen.size.width - 10, 0.5);
            EXPECT_NEAR(f.origin.y, 64, 0.5);
            EXPECT_TRUE(p->okButton->isHidden());
        }
        EXPECT_EQ(p->view()->alpha(), 1);
        // The panel's grid and pickers are laid out inside it.
        EXPECT_EQ(p->colorsCollectionView->bounds().size.width, f.size.width - 32);
        EXPECT_GT(p->colorSaturationLightnessPicker->bounds().size.height, 100);
        editor->dismissVuvColorAnimated(true);
        EXPECT_FALSE(editor->isPresentingVuvColor());
        app->runFor(0.5);
        EXPECT_FALSE(p->view()->superview());
        TearDown();
    }
}

TEST_F(ColorScreensTest, PickerDragInThePanelWritesTheSlotOnceAndSendsOneBrushColour) {
    for (bool phone : {false, true}) {
        SCOPED_TRACE(phone ? "phone" : "tablet");
        profile = phone ? ui::DeviceProfile::phone() : ui::DeviceProfile::tablet();
        makeEditor();
        if (!editor) return;
        editor->setColor0(hex("#ff0000"));
        editor->setColorKey("color0");
        editor->presentVuvColorWithKey("color0");
        app->runFor(0.5);
        auto p = panel();
        ASSERT_TRUE(p);
        int slotPosts = 0;
        auto token = core::NotificationCenter::defaultCenter().addObserverForName(
            kOstrelColor0DidUpdate, editor, [&](const core::Notification&) { ++slotPosts; });
        engine->calls.clear();
        auto& square = *p->colorSaturationLightnessPicker;
        app->backend().touchDown(1, at(square, 0.9, 0.1));
        app->backend().touchMove(1, at(square, 0.7, 0.2));
        // The comparison disc shows on a wide screen only, in the middle of the editor.
        EXPECT_EQ(editor->isPresentingColorComparison(), !phone);
        if (!phone) {
            auto disc = editor->presenterInSlot(OstrelViewController::Slot::ColorComparison)->childViewController()->view();
            app->runFor(0.3);
            EXPECT_EQ(disc->frame().size, gfx::Size(256, 256));
            EXPECT_EQ(disc->center(), editor->view()->bounds().center());
        }
        app->backend().touchMove(1, at(square, 0.5, 0.5));
        app->backend().touchUp(1, at(square, 0.5, 0.5));
        EXPECT_EQ(slotPosts, 1);
        const gfx::Color chosen = gfx::Color::hsba(0, 0.5, 0.5, 1);
        EXPECT_EQ(uikit::hexString(editor->color0()), uikit::hexString(chosen));
        EXPECT_EQ(brushColors(), (std::vector<std::string>{brush(editor->color0())}));
        EXPECT_FALSE(editor->isPresentingColorComparison());
        core::NotificationCenter::defaultCenter().removeObserver(token.get());
        TearDown();
    }
}

TEST_F(ColorScreensTest, ColorBarSlidesOutFromBehindTheToolbarInsideTheContainer) {
    for (bool phone : {false, true}) {
        SCOPED_TRACE(phone ? "phone" : "tablet");
        profile = phone ? ui::DeviceProfile::phone() : ui::DeviceProfile::tablet();
        makeEditor();
        if (!editor) return;
        // The preference that keeps the bar on screen is on at the first start: only forced
        // calls move it.
        ASSERT_TRUE(store->displayColors());
        editor->show_colorSelectorAnimated_force(true, true, true);
        auto b = bar();
        ASSERT_TRUE(b);
        auto container = editor->containerView();
        auto toolbarSlot = editor->toolBarView();
        auto barView = b->view();
        // In the container (on the tablet too, where the editor's own view would hide it under
        // the full-screen container), right below the toolbar in the stacking order.
        ASSERT_EQ(barView->superview(), container);
        const auto& order = container->subviews();
        auto barAt = std::find(order.begin(), order.end(), barView);
        auto toolAt = std::find(order.begin(), order.end(), toolbarSlot);
        ASSERT_NE(toolAt, order.end());
        EXPECT_EQ(barAt + 1, toolAt);
        app->runFor(0.5);
        EXPECT_EQ(barView->frame().size, gfx::Size(container->bounds().size.width, 54));
        EXPECT_NEAR(barView->frame().origin.y + 54, toolbarSlot->frame().origin.y, 0.5);
        EXPECT_EQ(barView->alpha(), 1);
        editor->show_colorSelectorAnimated(false, true);
        EXPECT_TRUE(editor->isPresentingColorBar());
        editor->show_colorSelectorAnimated_force(false, true, true);
        app->runFor(0.1);
        EXPECT_GT(barView->frame().origin.y, toolbarSlot->frame().origin.y - 54);  // going back behind the bar
        app->runFor(0.5);
        EXPECT_FALSE(barView->superview());
        EXPECT_FALSE(editor->isPresentingColorBar());
        TearDown();
    }
}

TEST_F(ColorScreensTest, BarTapWithTheSecondSlotActiveStoresSlotOneAndSendsTheBrushColour) {
    makeEditor();
    if (!editor) return;
    editor->loadSavedImages();  // the launch cover goes; the bar comes with the preference on
    app->runFor(4);
    ASSERT_TRUE(editor->isPresentingColorBar());
    editor->setColors({hex("#ff0000"), hex("#00ff00"), hex("#0000ff")});
    editor->setColor1(hex("#ffffff"));
    editor->setColorKey("color1");
    auto b = bar();
    ASSERT_TRUE(b);
    b->collectionView()->layoutIfNeeded();
    auto cell = b->collectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem_inSection(2, 0));
    ASSERT_TRUE(cell);
    engine->calls.clear();
    const gfx::Point p = inWindow(*cell).center();
    app->backend().touchDown(1, p);
    app->backend().touchUp(1, p);
    EXPECT_EQ(uikit::hexString(editor->color1()), "#0000ff");
    EXPECT_EQ(editor->colorKey(), "color1");
    EXPECT_EQ(brushColors(), (std::vector<std::string>{brush(hex("#0000ff"))}));
    // The add cell opens the colour panel for the active slot.
    app->runFor(0.5);
    auto add = b->collectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem_inSection(3, 0));
    ASSERT_TRUE(add);
    const gfx::Point q = inWindow(*add).center();
    app->backend().touchDown(1, q);
    app->backend().touchUp(1, q);
    ASSERT_TRUE(panel());
    EXPECT_EQ(panel()->colorKey(), "color1");
}

TEST_F(ColorScreensTest, AColourPickedInThePanelPaintsTheNextStroke) {
    makeEditor();
    if (!editor) return;
    editor->loadSavedImages();
    app->runFor(4);
    editor->setColors({hex("#ff0000"), hex("#00ff00"), hex("#0000ff")});
    editor->setColorKey("color0");
    editor->presentVuvColorWithKey("color0");
    app->runFor(0.5);
    auto p = panel();
    ASSERT_TRUE(p);
    // The grid: black, white, then the list (red is the third item).
    p->colorsCollectionView->layoutIfNeeded();
    auto red = p->colorsCollectionView->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem_inSection(2, 0));
    ASSERT_TRUE(red);
    const gfx::Point tap = inWindow(*red).center();
    app->tap(tap);
    EXPECT_EQ(uikit::hexString(editor->color0()), "#ff0000");
    editor->dismissVuvColorAnimated(true);
    app->runFor(0.5);

    const int y = 700;
    std::vector<gfx::Point> points;
    for (int x = 100; x <= 400; x += 5) points.push_back({double(x), double(y)});
    app->stroke(points);
    app->runFor(0.5);
    const gfx::PixelBuffer f = app->frame();
    const double scale = double(f.width) / app->window()->bounds().size.width;
    int reddish = 0, other = 0;
    for (int x = int(150 * scale); x < int(350 * scale); ++x) {
        const uint8_t* px = &f.bytes[size_t(y * scale) * f.bytesPerRow + size_t(x) * 4];
        if (px[0] > 150 && px[1] < 90 && px[2] < 90) ++reddish;
        else if (px[0] + px[1] + px[2] < 600) ++other;
    }
    EXPECT_GT(reddish, int(150 * scale)) << "the stroke is red";
    EXPECT_EQ(other, 0) << "and in no other colour";
}

}  // namespace editortest
