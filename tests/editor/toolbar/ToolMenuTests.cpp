// The tool menu over a fake editor: the grid's constants per tag in both orientations, the
// panel's length on short screens, the burst centred on the grid, a tap inside the panel
// keeping it open and one outside closing it, choosing a tool, the cutter and the ruler. The
// tool views: the toolbar layouts by index, the tool list marking one cell, the tip-size bubble.

#include "editor/OstrelToolAccessoryViews.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/Device.h"
#include "platform/ui/LayoutRegistry.h"
#include "tests/editor/toolbar/ToolbarFixture.h"
#include "uikit/OstrelOrientationManager.h"

using namespace toolbartest;

namespace {

class ToolMenu : public ToolbarAlone {
protected:
    void SetUp() override {
        ToolbarAlone::SetUp();
        if (!app || !app->glAvailable()) return;
        editorlayouts::registerToolbar();
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(1);
    }
    void TearDown() override {
        if (menu && menu->isViewLoaded()) menu->view()->removeFromSuperview();
        menu.reset();
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(1);
        ToolbarAlone::TearDown();
    }
    // The menu as the editor opens it, over the whole window.
    void open() {
        menu = std::dynamic_pointer_cast<OstrelToolMenuViewController>(
            ui::LayoutRegistry::instantiateViewControllerWithIdentifier("Main", "OstrelToolMenuViewController"));
        ASSERT_TRUE(menu);
        menu->setEditor(fake);
        menu->setToolbar(bar);
        menu->view()->setFrame(window->bounds());
        menu->viewWillAppear(true);
        window->addSubview(menu->view());
        menu->view()->layoutIfNeeded();
        menu->viewDidAppear(true);
        runFor(0.6);
    }
    // The constants of the button's centre constraints against the panel (x, y).
    std::pair<double, double> centreConstants(const std::shared_ptr<ui::Button>& b) const {
        double x = NAN, y = NAN;
        for (const auto& c : menu->backgroundView()->constraints()) {
            if (c->firstItem().get() != static_cast<ui::LayoutItem*>(b.get()) ||
                c->secondItem().get() != static_cast<ui::LayoutItem*>(menu->backgroundView().get()))
                continue;
            if (c->firstAttribute() == ui::LayoutAttribute::CenterX) x = c->constant();
            if (c->firstAttribute() == ui::LayoutAttribute::CenterY) y = c->constant();
        }
        return {x, y};
    }
    std::shared_ptr<OstrelToolMenuViewController> menu;
};

}  // namespace

TEST_F(ToolMenu, TheGridHasThreeColumnsUprightAndFiveLyingDown) {
    open();
    ASSERT_EQ(menu->buttons().size(), 15u);
    for (const auto& b : menu->buttons()) {
        SCOPED_TRACE(b->tag());
        const long t = b->tag();
        auto [x, y] = centreConstants(b);
        EXPECT_DOUBLE_EQ(x, double(t % 3 - 1) * 92.5);
        EXPECT_DOUBLE_EQ(y, double(t / 3 - 2) * 92.5);
    }
    // Portrait: tag 0 at (-92.5, -185), tag 14 at (92.5, 185).
    EXPECT_EQ(centreConstants(menu->getButtonForTool(0)), std::make_pair(-92.5, -185.0));
    EXPECT_EQ(centreConstants(menu->getButtonForTool(14)), std::make_pair(92.5, 185.0));
    // Turning the device while the menu is open moves the buttons at once.
    OstrelOrientationManager::sharedManager()->setCurrentOrientation(3);
    for (const auto& b : menu->buttons()) {
        SCOPED_TRACE(b->tag());
        const long t = b->tag();
        auto [x, y] = centreConstants(b);
        EXPECT_DOUBLE_EQ(x, double(t % 5 - 2) * 92.5);
        EXPECT_DOUBLE_EQ(y, double(t / 5 - 1) * 92.5);
    }
    EXPECT_EQ(centreConstants(menu->getButtonForTool(4)), std::make_pair(185.0, -92.5));
    EXPECT_EQ(menu->getButtonForTool(20), nullptr);
}

TEST_F(ToolMenu, ThePanelIsAtMost493PointsLongAndFitsShortScreens) {
    struct Row {
        double longSide;
        int64_t orientation;
        double width, height;
    };
    const Row rows[] = {{568, 1, 300, 493}, {480, 1, 300, 450}, {568, 3, 493, 300}, {480, 4, 450, 300},
                        {1024, 1, 300, 493}};
    const ui::DeviceProfile before = ui::deviceProfile();
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.longSide << " " << r.orientation);
        ui::DeviceProfile p = ui::DeviceProfile::phone();
        p.portraitPoints = {320, r.longSide};
        ui::setDeviceProfile(p);
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(r.orientation);
        EXPECT_EQ(OstrelToolMenuViewController::panelSize(), gfx::Size(r.width, r.height));
    }
    ui::setDeviceProfile(before);
    OstrelOrientationManager::sharedManager()->setCurrentOrientation(1);
    open();
    EXPECT_EQ(menu->backgroundView()->bounds().size, gfx::Size(300, 493));
}

TEST_F(ToolMenu, TheBurstStartsFromTheMiddleOfTheGrid) {
    for (int64_t c : {3, 5}) {
        SCOPED_TRACE(c);
        // Tag 7 is the middle of both grids (column 1 of 3, row 2 of 5; column 2 of 5, row 1 of 3).
        EXPECT_EQ(OstrelToolMenuViewController::burstOffset(7, c, 17), gfx::Point(0, 0));
        // Opposite corners start from opposite sides.
        const gfx::Point first = OstrelToolMenuViewController::burstOffset(0, c, 17);
        const gfx::Point last = OstrelToolMenuViewController::burstOffset(14, c, 17);
        EXPECT_EQ(first, gfx::Point(-last.x, -last.y));
        EXPECT_GT(first.x, 0);
        EXPECT_GT(first.y, 0);
    }
    // While bursting the buttons are small and clear; after the 0.5 s spring in their places.
    menu = std::dynamic_pointer_cast<OstrelToolMenuViewController>(
        ui::LayoutRegistry::instantiateViewControllerWithIdentifier("Main", "OstrelToolMenuViewController"));
    menu->setEditor(fake);
    menu->view()->setFrame(window->bounds());
    menu->viewWillAppear(true);
    EXPECT_TRUE(menu->isVisible());
    window->addSubview(menu->view());
    menu->viewDidAppear(true);
    auto b = menu->getButtonForTool(0);
    runFor(0.05);
    EXPECT_LT(b->layer()->presentationProperties().opacity, 0.9);
    runFor(0.6);
    EXPECT_DOUBLE_EQ(b->alpha(), 1);
    EXPECT_EQ(b->transform(), gfx::AffineTransform::identity());
}

TEST_F(ToolMenu, ATapInsideThePanelKeepsItOpenATapOutsideClosesIt) {
    open();
    const gfx::Rect panel = menu->backgroundView()->convertRect_toView(menu->backgroundView()->bounds(), nullptr);
    // Inside the panel, between two buttons.
    app->tap({panel.origin.x + 8, panel.origin.y + panel.size.height / 2});
    runFor(0.3);
    EXPECT_EQ(fake->count("toolMenu off"), 0u);
    EXPECT_TRUE(menu->isVisible());
    // Outside.
    app->tap({10, 10});
    runFor(0.05);
    EXPECT_EQ(fake->count("toolMenu off"), 1u);
    // The editor answers with close: the buttons fall back and the menu goes.
    menu->close(core::Value());
    runFor(0.3);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(menu->view()->superview());
}

TEST_F(ToolMenu, ChoosingAToolTheCutterAndTheRuler) {
    choose(0);
    runFor(0.6);
    open();
    app->tap(centreOf(menu->getButtonForTool(3)));
    runFor(0.3);
    EXPECT_EQ(store->tool0(), 3u);
    EXPECT_EQ(fake->count("toolMenu off"), 1u);
    EXPECT_FALSE(bar->isResizeToolSelectedFromToolbox());

    // The ruler switches the direction lock and closes without changing the tool.
    fake->calls.clear();
    auto ruler = menu->getButtonForTool(9);
    EXPECT_FALSE(ruler->isSelected());
    app->tap(centreOf(ruler));
    runFor(0.3);
    EXPECT_TRUE(fake->locked);
    EXPECT_TRUE(ruler->isSelected());
    EXPECT_EQ(store->tool0(), 3u);
    EXPECT_EQ(fake->count("toolMenu off"), 1u);
    // A new menu shows the lock.
    menu->view()->removeFromSuperview();
    open();
    EXPECT_TRUE(menu->getButtonForTool(9)->isSelected());

    // The cutter from the menu asks for the cutter's own tip.
    app->tap(centreOf(menu->getButtonForTool(12)));
    EXPECT_TRUE(bar->isResizeToolSelectedFromToolbox());
    EXPECT_EQ(store->tool0(), 12u);
}

// ---- The tool views ------------------------------------------------------------------------------------

TEST_F(ToolMenu, TheToolbarLayoutsTheToolListAndTheTipSizeBubble) {
    struct Row {
        unsigned index;
        const char* layout;
        bool vertical;
    };
    const Row rows[] = {{0, "OLControlsPortraitView", false},
                        {1, "OLControlsLandscapeView", true},
                        {2, "OLDrawingsPortraitView", false},
                        {3, "OLDrawingsLandscapeView", true},
                        {7, "OLControlsPortraitView", false}};
    auto holder = core::make<OLCustomToolbarView>();
    holder->setFrame({{0, 0}, {400, 400}});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_STREQ(OLCustomToolbarView::layoutNameForIndex(r.index), r.layout);
        holder->loadToolbarView_withDelegate(r.index, {});
        ASSERT_TRUE(holder->currentToolbarView());
        ASSERT_EQ(holder->subviews().size(), 1u) << "the layout replaces what was there";
        holder->layoutIfNeeded();
        const auto& buttons = holder->currentToolbarView()->subviews();
        ASSERT_GE(buttons.size(), 2u);
        EXPECT_EQ(holder->currentToolbarView()->frame(), holder->bounds());
        const bool vertical = buttons[1]->frame().origin.y > buttons[0]->frame().origin.y;
        EXPECT_EQ(vertical, r.vertical);
    }

    // The tool list: one cell per tool, exactly the drawing tool's marked (also with the eraser).
    auto layout = core::make<ui::CollectionViewFlowLayout>();
    auto collection = ui::CollectionView::withFrame_collectionViewLayout({{0, 0}, {64, 1200}}, layout);
    auto source = OstrelToolSelectorDataSource::initWithCollectionView(collection);
    for (bool eraser : {false, true}) {
        SCOPED_TRACE(eraser);
        store->setTool0(3);
        store->setCurrentTool(eraser);
        ASSERT_EQ(source->collectionView_numberOfItemsInSection(*collection, 0), long(store->tools().size()));
        int marked = 0;
        for (long i = 0; i < long(store->tools().size()); ++i) {
            auto cell = std::dynamic_pointer_cast<OstrelToolsCollectionViewCell>(
                source->collectionView_cellForItemAtIndexPath(*collection, ui::IndexPath::indexPathForItem_inSection(i, 0)));
            ASSERT_TRUE(cell);
            marked += cell->isHighlited();
            if (cell->isHighlited()) {
                EXPECT_EQ(i, 3);
            }
            EXPECT_TRUE(showsImage(cell->toolButton(), ui::ControlStateNormal, store->tools()[size_t(i)]->name() + "ToolOn"));
        }
        EXPECT_EQ(marked, 1);
    }
    store->setCurrentTool(false);
    struct Delegate : OstrelToolSelectorDelegate {
        int64_t chosen = -1;
        void toolIndexSelected(int64_t i) override { chosen = i; }
    };
    auto delegate = std::make_shared<Delegate>();
    source->setDelegate(delegate);
    source->collectionView_didSelectItemAtIndexPath(*collection, ui::IndexPath::indexPathForItem_inSection(5, 0));
    EXPECT_EQ(delegate->chosen, 5);

    // The bubble: shown at once, fading 0.2 s later over 0.5 s; a second showing starts again.
    auto bubble = core::make<OstrelSizePreviewView>();
    bubble->setFrame({{0, 0}, {120, 120}});
    window->addSubview(bubble);
    bubble->showWithTipSize(12);
    EXPECT_DOUBLE_EQ(bubble->size(), 12);
    runFor(0.15);
    EXPECT_DOUBLE_EQ(bubble->layer()->presentationProperties().opacity, 1);
    runFor(0.4);
    const double fading = bubble->layer()->presentationProperties().opacity;
    EXPECT_LT(fading, 0.9);
    EXPECT_GT(fading, 0.1);
    bubble->showWithTipSize(20);
    runFor(0.1);
    EXPECT_DOUBLE_EQ(bubble->layer()->presentationProperties().opacity, 1) << "the fade starts again";
    runFor(0.7);
    EXPECT_DOUBLE_EQ(bubble->alpha(), 0);
    bubble->dismisAnimated(false);
    EXPECT_DOUBLE_EQ(bubble->alpha(), 0);
    bubble->removeFromSuperview();
}
