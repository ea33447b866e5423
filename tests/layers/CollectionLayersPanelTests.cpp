// The collection-view layers panel over a recording engine, with touches on the manual clock:
// the items (add cell, then the top layer down, no paper), adding and choosing, moving by a
// long press (the current layer's cell and the add cell never lift; a release over the add
// cell moves the layer to the top; a release away from every cell lands where it was last
// shown), the cells' buttons (the lock image shows the lock's state, the mode cycle with the
// automatic mode, the localised label), the thumbnails (a reused cell drops its old answer, a
// short answer is not read, the crop has no margin), the options dialog (placed beside the
// panel on a tablet and over it on a phone, one at a time, its handlers; the transform never
// erases the layer) and closing (by the control around the panel, with the save at once).

#include <gtest/gtest.h>

#include <fstream>

#include "layers/OstrelLayerCellView.h"
#include "layers/OstrelLayersCollectionViewController.h"
#include "layers/OstrelLayersViewController.h"
#include "platform/core/Localization.h"
#include "platform/core/Paths.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/AlertController.h"
#include "uikit/OstrelOrientationManager.h"
#include "tests/layers/LayersFixture.h"

using namespace layerstest;

namespace {

ui::IndexPath item(long row) { return ui::IndexPath::indexPathForItem_inSection(row, 0); }

// Which of the button images an image is ("none" for none); named images are loaded afresh
// each time, so they are compared by their pixels.
std::string nameOf(const gfx::ImageRef& image) {
    if (!image) return "none";
    for (const char* name : {"Darken-1", "Lighten", "Opaque", "Lock", "Unlock", "eye_black", "Layer-OFF", "Lock alpha",
                             "Unlock Alpha"}) {
        auto named = gfx::Image::named(name);
        if (named && named->pixels().width == image->pixels().width && named->pixels().bytes == image->pixels().bytes)
            return name;
    }
    return "another";
}

core::Value answer(int64_t layer, core::Data bytes) {
    return core::Value(core::Array{core::Value(layer), core::Value(std::move(bytes))});
}

class CollectionPanel : public LayersTest {
protected:
    void SetUp() override {
        LayersTest::SetUp();
        wrapper->setReady(true);
    }
    void TearDown() override {
        if (auto p = OstrelLayersViewController::current()) p->close(core::Value());
        runFor(0.5);
        LayersTest::TearDown();
    }

public:  // for the cases' lambdas
    std::shared_ptr<OstrelLayersViewController> openCells(int n, int current) {
        layers(n, current);
        OstrelLayersViewController::showLayersOnView(editor->view());
        runFor(0.6);
        auto p = OstrelLayersViewController::current();
        if (p) collection = p->collectionViewController();
        return p;
    }
    ui::CollectionViewRef cv() const { return collection->collectionView(); }
    OstrelLayerCellViewRef cell(long row) const {
        return std::dynamic_pointer_cast<OstrelLayerCellView>(cv()->cellForItemAtIndexPath(item(row)));
    }
    gfx::Point at(const ui::ViewRef& v, double fx, double fy) const {
        return v->convertPoint_toView({v->bounds().size.width * fx, v->bounds().size.height * fy}, nullptr);
    }
    // A long press on a cell's thumbnail, moved to a point and released there.
    void drag(const ui::ViewRef& from, gfx::Point to) {
        const gfx::Point p = at(from, 0.15, 0.5);
        backend->touchDown(1, p);
        runFor(0.7);
        for (int i = 1; i <= 8; ++i) {
            backend->touchMove(1, {p.x + (to.x - p.x) * i / 8, p.y + (to.y - p.y) * i / 8});
            runFor(1.0 / 60);
        }
        backend->touchUp(1, to);
        runFor(0.6);
    }
    std::vector<int64_t> shownLayers() const {
        std::vector<int64_t> v;
        for (long r = 1; r < cv()->numberOfItemsInSection(0); ++r)
            if (auto c = cell(r)) v.push_back(c->layerIndex);
        return v;
    }
    std::shared_ptr<BriskoLayerOptionsView> openDialog() {
        long row = long(wrapper->numberOfLayers() - wrapper->currentLayerIndex());
        tap(cell(row)->settingsButton);
        runFor(0.4);
        return collection->currentLayerOptionsView;
    }
    std::shared_ptr<ui::AlertController> alert() const {
        return std::dynamic_pointer_cast<ui::AlertController>(collection->presentedViewController());
    }

    std::shared_ptr<OstrelLayersCollectionViewController> collection;
};

TEST_F(CollectionPanel, ThreeLayersShowTheAddCellThenTheTopLayerDownAndNoPaper) {
    auto panel = openCells(3, 1);
    ASSERT_TRUE(panel);
    ASSERT_EQ(cv()->numberOfItemsInSection(0), 3);
    auto add = cv()->cellForItemAtIndexPath(item(0));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->className(), "OstrelLayerNewLayerCellView");
    EXPECT_EQ(shownLayers(), (std::vector<int64_t>{2, 1}));
    EXPECT_EQ(add->frame(), gfx::Rect(0, 0, 415, 54));
    EXPECT_EQ(cell(1)->frame(), gfx::Rect(0, 54, 415, 100));
    EXPECT_EQ(cell(2)->layerLabel->text(), "Layer 1");
    // Right-aligned, 415 points wide on a tablet, over the whole screen's height.
    const gfx::Size screen = window->bounds().size;
    const gfx::Rect f = panel->view()->convertRect_toView(panel->view()->bounds(), nullptr);
    EXPECT_EQ(f, gfx::Rect(screen.width - 415, 0, 415, screen.height));
    EXPECT_EQ(panel->parentViewController(), editor);
    EXPECT_EQ(collection->getLayerIndexFromIndexPath(item(1)), 2);
    // A second opening changes nothing.
    OstrelLayersViewController::showLayersOnView(editor->view());
    EXPECT_EQ(OstrelLayersViewController::current(), panel);
    EXPECT_EQ(editor->view()->subviews().size(), size_t(1)) << "one surrounding control";
}

TEST_F(CollectionPanel, TheAddCellAddsALayerOnTopAndACellChoosesItsLayer) {
    openCells(3, 1);
    tap(cv()->cellForItemAtIndexPath(item(0)));
    runFor(0.5);
    EXPECT_EQ(engine.count("addLayer"), 1);
    ASSERT_EQ(wrapper->numberOfLayers(), 4);
    EXPECT_EQ(wrapper->currentLayerIndex(), 3);
    EXPECT_EQ(shownLayers(), (std::vector<int64_t>{3, 2, 1}));
    auto top = cell(1);
    EXPECT_FALSE(top->SelectedView->isHidden()) << "the new top layer's cell is current";
    EXPECT_TRUE(cell(3)->SelectedView->isHidden());
    tap(cell(3));
    runFor(0.3);
    EXPECT_EQ(wrapper->currentLayerIndex(), 1);
    EXPECT_FALSE(cell(3)->SelectedView->isHidden());
    EXPECT_FALSE(cell(3)->settingsButton->isHidden());
    EXPECT_TRUE(top->SelectedView->isHidden());
    EXPECT_TRUE(top->settingsButton->isHidden()) << "only the current cell has the settings button";
}

TEST_F(CollectionPanel, ALongPressMovesALayerAndNeverTheCurrentOneOrTheAddCell) {
    struct Case {
        const char* name;
        long lifted;  // row
        std::function<gfx::Point(CollectionPanel&)> to;
        std::vector<std::string> moves;
    };
    // Four layers: rows 1 to 3 show layers 3, 2, 1; layer 2 is current.
    const Case cases[] = {
        {"down onto layer 1's cell", 1, [](CollectionPanel& t) { return t.at(t.cell(3), 0.5, 0.5); }, {"moveLayer 3 1"}},
        {"up onto layer 3's cell", 3, [](CollectionPanel& t) { return t.at(t.cell(1), 0.5, 0.5); }, {"moveLayer 1 3"}},
        // The add cell is no layer: the move ends just below it, at the top.
        {"onto the add cell", 3, [](CollectionPanel& t) { return t.at(t.cv()->cellForItemAtIndexPath(item(0)), 0.5, 0.5); },
         {"moveLayer 1 3"}},
        // Released below every cell, straight down from layer 3 past layer 1's cell: where it
        // was last shown.
        {"below every cell", 1, [](CollectionPanel& t) { return t.at(t.cell(3), 0.5, 2.0); }, {"moveLayer 3 1"}},
        {"the current layer's cell", 2, [](CollectionPanel& t) { return t.at(t.cell(1), 0.5, 0.5); }, {}},
        {"the add cell", 0, [](CollectionPanel& t) { return t.at(t.cell(3), 0.5, 0.5); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = openCells(4, 2);
        ASSERT_TRUE(panel);
        engine.clear();
        drag(cv()->cellForItemAtIndexPath(item(c.lifted)), c.to(*this));
        EXPECT_EQ(engineCalls("moveLayer"), c.moves);
        EXPECT_FALSE(cv()->isMovingItem());
        core::drainGlobalQueues();
        runFor(0.1);
        // The collection is reloaded from the wrapper after a move.
        EXPECT_EQ(shownLayers(), (std::vector<int64_t>{3, 2, 1}));
        EXPECT_EQ(wrapper->currentLayerIndex(), 2);
        panel->close(core::Value());
        runFor(0.5);
        ASSERT_FALSE(OstrelLayersViewController::current());
    }
}

TEST_F(CollectionPanel, TheCellsButtonsShowTheLayersStateAndCycleTheMode) {
    openCells(3, 2);
    auto c = cell(1);
    ASSERT_EQ(c->layerIndex, 2);
    auto imageOf = [](const ui::ButtonRef& b) { return nameOf(b->imageForState(ui::ControlStateNormal)); };
    EXPECT_EQ(imageOf(c->lockButton), "Unlock") << "an open lock: the alpha is not locked";
    tap(c->lockButton);
    EXPECT_TRUE(wrapper->isLayerAlphaLockedAtIndex(2));
    EXPECT_EQ(imageOf(c->lockButton), "Lock") << "the closed lock: locked, as in the main panel";
    EXPECT_EQ(imageOf(c->hideLayerButton), "eye_black");
    tap(c->hideLayerButton);
    EXPECT_TRUE(wrapper->isLayerHiddenAtIndex(2));
    EXPECT_EQ(imageOf(c->hideLayerButton), "Layer-OFF");
    EXPECT_EQ(engine.count("dry"), 0) << "the cell's eye does not dry first";

    const struct {
        int64_t from, to;
        const char* image;  // null: none
    } cycle[] = {{0, 1, "Darken-1"}, {1, 2, "Lighten"}, {2, 0, "Opaque"}, {3, 5, nullptr}, {4, 5, nullptr}, {5, 5, nullptr}};
    for (const auto& k : cycle) {
        SCOPED_TRACE(k.from);
        wrapper->setLayerBlendMode_atIndex(k.from, 2);
        tap(c->opacityButton);
        EXPECT_EQ(wrapper->layerBlendModeAtIndex(2), k.to);
        EXPECT_EQ(imageOf(c->opacityButton), k.image ? k.image : "none");
    }
}

TEST_F(CollectionPanel, TheCellsLabelIsLocalised) {
    std::filesystem::create_directories(home.root() / "res" / "l10n");
    std::ofstream(home.root() / "res" / "l10n" / "zz.strings") << "Layer\tCalque\n";
    home.setResources(home.root() / "res");
    core::setLanguage("zz");
    openCells(3, 1);
    EXPECT_EQ(cell(1)->layerLabel->text(), "Calque 2");
    EXPECT_EQ(cell(2)->layerLabel->text(), "Calque 1");
    core::setLanguage("en");
}

TEST_F(CollectionPanel, AThumbnailIsShownOnlyInTheCellThatStillShowsItsLayer) {
    EXPECT_EQ(OstrelLayersCollectionViewController::thumbnailSize(2, 2048, 1536), gfx::Size(400, 300));
    EXPECT_EQ(OstrelLayersCollectionViewController::thumbnailSize(1.5, 1000, 333), gfx::Size(300, 99));
    EXPECT_EQ(OstrelLayersCollectionViewController::thumbnailSize(2, 0, 1536), gfx::Size(400, 0));
    openCells(3, 1);
    EXPECT_EQ(engine.count("getLayerCurrentRawData"), 0) << "no canvas here: no size, no request of the whole layer";
    collection->previewSize = {0, 0, 40, 30};
    engine.clear();
    cv()->reloadData();
    cv()->layoutIfNeeded();
    const auto requests = engineCalls("getLayerCurrentRawData");
    ASSERT_EQ(requests.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(requests[k].rfind("getLayerCurrentRawData " + std::to_string(2 - k) + " ", 0), 0u) << requests[k];
        EXPECT_EQ(requests[k].substr(requests[k].size() - 8), " 40 30 1") << "at the preview size, with the wet paint";
    }
    // A 4 x 3 block drawn at (10, 5): the thumbnail is that block, with no margin around it.
    core::Data bytes(40 * 30 * 4, 0);
    for (int y = 5; y < 8; ++y)
        for (int x = 10; x < 14; ++x)
            for (int k = 0; k < 4; ++k) bytes[size_t((y * 40 + x) * 4 + k)] = 255;
    collection->onLayerRawDataReady(answer(2, bytes));
    auto shown = cell(1)->LayerImage->image();
    ASSERT_TRUE(shown);
    // Turned upright for the way the device is held (a quarter turn in landscape).
    const int64_t o = OstrelOrientationManager::sharedManager()->currentOrientation();
    EXPECT_EQ(shown->size(), o == 3 || o == 4 ? gfx::Size(3, 4) : gfx::Size(4, 3));
    // A short buffer is not read; the cell keeps what it shows.
    collection->onLayerRawDataReady(answer(2, core::Data(40 * 29 * 4, 255)));
    EXPECT_EQ(cell(1)->LayerImage->image(), shown);
    // The cell of layer 1 now shows layer 2: layer 1's late answer has no cell.
    auto c1 = cell(2);
    c1->layerIndex = 2;
    collection->onLayerRawDataReady(answer(1, bytes));
    EXPECT_FALSE(c1->LayerImage->image());
}

TEST_F(CollectionPanel, OnATabletTheDialogSitsLeftOfThePanelWithThePointerAtItsSettingsButton) {
    auto panel = openCells(3, 2);
    auto c = cell(1);
    auto dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->superview(), panel->surroundingControl());
    EXPECT_FALSE(panel->layerSettingPointer->isHidden());
    EXPECT_TRUE(c->settingsButton->isSelected()) << "the settings button stays highlighted";
    EXPECT_EQ(panel->addedConstraint.size(), 8u);
    const gfx::Rect d = dialog->convertRect_toView(dialog->bounds(), nullptr);
    EXPECT_EQ(d.size.width, 280);
    EXPECT_EQ(d.origin.x + d.size.width, window->bounds().size.width - 437);
    EXPECT_GE(d.origin.y, 40);
    EXPECT_LE(d.origin.y + d.size.height, window->bounds().size.height - 10);
    const gfx::Rect p = panel->layerSettingPointer->convertRect_toView(panel->layerSettingPointer->bounds(), nullptr);
    const gfx::Rect s = c->settingsButton->convertRect_toView(c->settingsButton->bounds(), nullptr);
    EXPECT_DOUBLE_EQ(p.midY(), s.midY());
    EXPECT_GE(p.origin.y, d.origin.y);
    EXPECT_LE(p.maxY(), d.maxY());
    EXPECT_TRUE(dialog->flipUpDownButton->isHidden()) << "no handler here: not shown";
    EXPECT_TRUE(dialog->renameButton->isHidden());
    EXPECT_DOUBLE_EQ(dialog->alpha(), 1);
    // One dialog at a time.
    collection->onSettings(c->settingsButton);
    EXPECT_EQ(collection->currentLayerOptionsView, dialog);
    tap(dialog->closeButton);
    runFor(0.4);
    EXPECT_FALSE(collection->currentLayerOptionsView);
    EXPECT_FALSE(dialog->superview());
    EXPECT_TRUE(panel->layerSettingPointer->isHidden());
    EXPECT_TRUE(panel->addedConstraint.empty());
    EXPECT_FALSE(c->settingsButton->isSelected());
}

TEST_F(CollectionPanel, TheDialogsHandlersChangeTheCurrentLayer) {
    openCells(3, 2);
    auto c = cell(1);
    auto dialog = openDialog();
    ASSERT_TRUE(dialog);
    tap(dialog->multiplyButton);
    EXPECT_EQ(wrapper->layerBlendModeAtIndex(2), 1);
    EXPECT_EQ(nameOf(c->opacityButton->imageForState(ui::ControlStateNormal)), "Darken-1");
    tap(dialog->alphaLockButton);
    EXPECT_TRUE(wrapper->isLayerAlphaLockedAtIndex(2));
    EXPECT_EQ(dialog->alphaLockButton->titleForState(ui::ControlStateNormal), "Unlock Alpha");
    EXPECT_EQ(nameOf(dialog->alphaLockButton->imageForState(ui::ControlStateNormal)), "Lock alpha");
    EXPECT_EQ(nameOf(c->lockButton->imageForState(ui::ControlStateNormal)), "Lock");
    engine.answers.needsDrying = true;
    engine.clear();
    tap(dialog->hideButton);
    runFor(0.2);
    engine.answers.needsDrying = false;
    EXPECT_EQ(engineCalls("dry").size(), 1u) << "the dialog's hide dries first";
    EXPECT_TRUE(wrapper->isLayerHiddenAtIndex(2));
    EXPECT_EQ(dialog->hideButton->titleForState(ui::ControlStateNormal), "Show");
    EXPECT_EQ(nameOf(c->hideLayerButton->imageForState(ui::ControlStateNormal)), "Layer-OFF");
    // The opacity drag: the engine alone while it moves, an undoable step at its end.
    engine.clear();
    dialog->opacitySlider->setValue(0.37f);
    dialog->opacity(core::Value());
    dialog->notifyOpacity(core::Value());
    ASSERT_FALSE(engineCalls("setLayerOpacity").empty());
    EXPECT_EQ(engineCalls("setLayerOpacity").back().rfind("setLayerOpacity 2 1 ", 0), 0u) << "undoable at the end";
    EXPECT_NEAR(wrapper->layerOpacityAtIndex(2), 37, 1e-4);

    // Duplicate: one more layer and one more item.
    engine.clear();
    tap(dialog->duplicateButton);
    runFor(0.4);
    core::drainGlobalQueues();
    runFor(0.1);
    EXPECT_EQ(engineCalls("duplicateLayer"), (std::vector<std::string>{"duplicateLayer 2"}));
    EXPECT_EQ(cv()->numberOfItemsInSection(0), 4);
    EXPECT_FALSE(collection->currentLayerOptionsView) << "closed";

    // Delete through the alert.
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    const int64_t current = wrapper->currentLayerIndex();
    tap(dialog->deleteButton);
    runFor(0.4);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Delete layer?");
    EXPECT_FALSE(collection->currentLayerOptionsView) << "the dialog closes at once";
    for (const auto& a : alert()->actions())
        if (a->title() == "Delete") alert()->chooseAction(a);
    runFor(0.4);
    core::drainGlobalQueues();
    runFor(0.1);
    EXPECT_EQ(engineCalls("deleteLayer"), (std::vector<std::string>{"deleteLayer " + std::to_string(current)}));
    EXPECT_EQ(wrapper->numberOfLayers(), 3);
    EXPECT_EQ(cv()->numberOfItemsInSection(0), 3);
}

TEST_F(CollectionPanel, TheFlipFollowsTheDeviceOrientation) {
    for (auto [orientation, horizontal] : {std::pair{ui::DeviceOrientation::Portrait, 1},
                                           std::pair{ui::DeviceOrientation::LandscapeLeft, 0},
                                           std::pair{ui::DeviceOrientation::LandscapeRight, 0},
                                           std::pair{ui::DeviceOrientation::FaceUp, 1}}) {
        SCOPED_TRACE(int(orientation));
        auto panel = openCells(3, 2);
        engine.clear();
        auto dialog = openDialog();
        ASSERT_TRUE(dialog);
        // The device turned while the dialog is open; its flip button's action.
        ui::Device::currentDevice().setOrientation(orientation);
        dialog->flip(core::Value());
        runFor(0.4);
        EXPECT_EQ(engineCalls("flipLayer"), (std::vector<std::string>{"flipLayer 2 " + std::to_string(horizontal)}));
        ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::Portrait);
        panel->close(core::Value());
        runFor(0.5);
    }
}

TEST_F(CollectionPanel, TheTransformClosesAndSavesAndNeverErasesTheLayer) {
    auto panel = openCells(3, 2);
    auto dialog = openDialog();
    ASSERT_TRUE(dialog);
    engine.clear();
    host->calls.clear();
    tap(dialog->transformButton);
    runFor(0.5);
    EXPECT_EQ(engine.count("eraseLayer"), 0) << "the layer keeps its pixels for the transform";
    EXPECT_EQ(host->calls, (std::vector<std::string>{"save", "transform"}));
    EXPECT_FALSE(OstrelLayersViewController::current());
    // A hidden current layer is not transformed.
    panel = openCells(3, 2);
    wrapper->setLayerHidden_atIndex(true, 2);
    dialog = openDialog();
    host->calls.clear();
    tap(dialog->transformButton);
    runFor(0.5);
    EXPECT_EQ(host->count("transform"), 0u);
    EXPECT_EQ(OstrelLayersViewController::current(), panel);
}

TEST_F(CollectionPanel, ATouchAroundThePanelClosesItAndTheSaveDoesNotWait) {
    auto panel = openCells(3, 1);
    auto control = panel->surroundingControl();
    // A touch on the panel itself (below its cells) keeps it open.
    tap(panel->view());
    EXPECT_EQ(host->count("save"), 0u);
    host->calls.clear();
    const gfx::Point outside{100, 500};
    backend->touchDown(1, outside);
    runFor(1.0 / 60);
    backend->touchUp(1, outside);
    runFor(0.05);
    EXPECT_EQ(host->calls, (std::vector<std::string>{"save"})) << "saved at once, no new drawing";
    EXPECT_EQ(OstrelLayersViewController::current(), panel) << "still sliding out";
    runFor(0.4);
    EXPECT_FALSE(OstrelLayersViewController::current());
    EXPECT_FALSE(control->superview());
    EXPECT_FALSE(panel->parentViewController());
    panel->close(core::Value());
    EXPECT_EQ(host->count("save"), 1u) << "closing twice saves once";
}

class CollectionPanelOnAPhone : public CollectionPanel {
protected:
    ui::DeviceProfile profile() const override { return ui::DeviceProfile::phone(); }
};

TEST_F(CollectionPanelOnAPhone, ThePanelCoversTheScreenBelowTheTopInsetAndTheDialogCoversThePanel) {
    auto panel = openCells(3, 2);
    ASSERT_TRUE(panel);
    const double top = window->safeAreaInsets().top;
    const gfx::Rect f = panel->view()->convertRect_toView(panel->view()->bounds(), nullptr);
    EXPECT_EQ(f, gfx::Rect(0, top, window->bounds().size.width, window->bounds().size.height - top));
    EXPECT_EQ(panel->view()->backgroundColor(), gfx::namedColor("layers.cells.background"));
    auto dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->superview(), panel->settingsSuperviewIphone);
    EXPECT_FALSE(panel->settingsSuperviewIphone->isHidden());
    EXPECT_EQ(dialog->frame(), panel->settingsSuperviewIphone->bounds());
    EXPECT_FALSE(dialog->isReduced());
    EXPECT_TRUE(panel->layerSettingPointer->isHidden());
    tap(dialog->closeButton);
    runFor(0.4);
    EXPECT_TRUE(panel->settingsSuperviewIphone->isHidden());
}

}  // namespace
