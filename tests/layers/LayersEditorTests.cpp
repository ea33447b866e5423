// The layers panels in the editor screen over the real engine: the main panel opened with the
// option bar's layers button, each operation of the options dialog changing the composited
// picture as it should, taken back by one undo, and a merge by dragging a row; the
// collection-view panel opened by the same button when chosen, its transform keeping the
// layer's pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/OstrelView.h"
#include "editor/OstrelLayersPanelHost.h"
#include "editor/OstrelOptionbarViewController.h"
#include "editor/OstrelViewController.h"
#include "editor/model/BriskoLayersHost.h"
#include "layers/BriskoLayerOptionsView.h"
#include "layers/BriskoLayersViewController.h"
#include "layers/OstrelLayersCollectionViewController.h"
#include "layers/OstrelLayersViewController.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/AlertController.h"
#include "tests/editor/EditorFixture.h"

namespace {

// Takes the engine's answers to layer read-backs, by layer index.
class LayerPixels : public core::Object {
    OSTREL_CLASS(LayerPixels, core::Object)
public:
    static void registerMethods(core::Methods<LayerPixels>& m) { m.add("onLayerRawDataReady:", &LayerPixels::onLayerRawDataReady); }
    std::map<int64_t, std::vector<uint8_t>> answers;
    void onLayerRawDataReady(const core::Value& args) {
        if (args.isArray() && args.arrayValue().size() > 1 && args[0].isNumber())
            answers[args[0].integerValue()] = args[1].isData() ? args[1].dataValue() : std::vector<uint8_t>{};
    }
};

class LayersInEditor : public editortest::EditorTest {
protected:
    void SetUp() override {
        fakeBars = false;
        editorlayouts::registerOptionbar();
        editorlayouts::installLayersPanelHost();
        OstrelOptionbarViewController::setScreenOpener("layers", BriskoLayersViewController::showLayersOnView);
        launchApp();
        if (!editor) return;
        runFor(5);  // the launch sequence ends, the cover slides away
        bar = std::dynamic_pointer_cast<OstrelOptionbarViewController>(editor->optionBarViewController());
        ASSERT_TRUE(bar);
    }
    void TearDown() override {
        if (auto p = BriskoLayersViewController::current())
            if (p->didCloseHandler) p->didCloseHandler(*p);
        core::drainGlobalQueues();
        if (app) runFor(0.1);
        bar.reset();
        editortest::EditorTest::TearDown();
        OstrelOptionbarViewController::setScreenOpener("layers", nullptr);
        BriskoLayersHost::install(nullptr);
    }
    void tap(const ui::ViewRef& v) {
        app->tap(v->convertPoint_toView({v->bounds().size.width / 2, v->bounds().size.height / 2}, nullptr));
    }
    std::shared_ptr<BriskoLayersViewController> openPanel() {
        tap(bar->layersButton());
        runFor(0.8);
        core::drainGlobalQueues();
        runFor(0.1);
        return BriskoLayersViewController::current();
    }
    // The composited screen's red channel at a window point (the stroke is black on white).
    int redAt(gfx::Point p) {
        if (auto canvas = editor->canvas()) {
            canvas->setNeedsDisplay();
            canvas->display();
        }
        runFor(0.05);
        gfx::PixelBuffer f = app->frame();
        const double scale = double(f.width) / app->window()->bounds().size.width;
        return f.pixel(int(p.x * scale), int(p.y * scale))[0];
    }
    void save(const char* name) {
        if (!std::getenv("OSTREL_LAYERS_SHOTS")) return;
        gfx::PixelBuffer f = app->frame();
        auto png = gfx::Image::make(f)->pngData();
        std::ofstream(std::string(std::getenv("OSTREL_LAYERS_SHOTS")) + "/" + name + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }

    // A layer's own pixels (premultiplied RGBA, top row first) read back at kReadW x kReadH; an
    // empty layer answers none.
    static constexpr int kReadW = 256, kReadH = 192;
    std::vector<uint8_t> layerPixels(int64_t index) {
        auto listener = core::make<LayerPixels>();
        app->services().engine()->getLayerCurrentRawData(int(index), listener, kReadW, kReadH, 0);
        for (int i = 0; i < 5 && !listener->answers.count(index); ++i) redAt({0, 0});
        EXPECT_TRUE(listener->answers.count(index)) << "no answer for layer " << index;
        return listener->answers[index];
    }

    std::shared_ptr<OstrelOptionbarViewController> bar;
};

TEST_F(LayersInEditor, TheLayersButtonOpensThePanelOverTheEditor) {
    ASSERT_FALSE(bar->layersButton()->isHidden()) << "the panel is installed, so the button shows";
    app->stroke({{80, 500}, {200, 500}, {300, 520}});
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    save("panel");
    EXPECT_EQ(panel->layerButtons().size(), size_t(wrapper->numberOfLayers()));
    EXPECT_DOUBLE_EQ(bar->optionsView()->alpha(), 0.2);
    // The current row shows a thumbnail of the stroke.
    auto row = panel->layerButtons()[size_t(wrapper->currentLayerIndex())];
    ASSERT_TRUE(row->imageView()->image());
    tap(row->settingsButton());
    runFor(0.4);
    ASSERT_TRUE(panel->currentLayerOptionsView());
    save("dialog");
}

// Each operation of the options dialog on the stroke's layer, seen in the composited screen, and
// one undo taking it back.
TEST_F(LayersInEditor, EachDialogOperationChangesThePictureAndOneUndoTakesItBack) {
    const gfx::Point ink{190, 500};  // on the stroke, left of the panel
    app->stroke({{80, 500}, {190, 500}, {300, 500}});
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    const int64_t layer = wrapper->currentLayerIndex();
    ASSERT_GE(layer, 1);
    const int dark = redAt(ink);
    ASSERT_LT(dark, 60) << "the stroke is black on white paper";
    auto dialog = [&] {
        if (!panel->currentLayerOptionsView()) {
            tap(panel->layerButtons()[size_t(layer)]->settingsButton());
            runFor(0.4);
        }
        return panel->currentLayerOptionsView();
    };
    auto chooseAlert = [&](const std::string& title) {
        auto a = std::dynamic_pointer_cast<ui::AlertController>(panel->presentedViewController());
        ASSERT_TRUE(a);
        for (const auto& action : a->actions())
            if (action->title() == title) a->chooseAction(action);
        runFor(1);
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        std::function<bool(int)> changed;
    };
    const std::vector<Case> cases = {
        {"hide", [&] { tap(dialog()->hideButton); }, [](int r) { return r > 240; }},
        {"screen", [&] { tap(dialog()->screenButton); }, [](int r) { return r > 240; }},
        {"flip", [&] { tap(dialog()->flipButton); }, [](int r) { return r > 240; }},
        {"opacity",
         [&] {
             auto s = dialog()->opacitySlider;
             const gfx::Rect track = s->trackRectForBounds(s->bounds());
             const gfx::Rect thumb = s->thumbRectForBounds_trackRect_value(s->bounds(), track, s->value());
             const gfx::Point p = s->convertPoint_toView({thumb.midX(), thumb.midY()}, nullptr);
             const double to = track.origin.x + track.size.width * 0.4 - thumb.midX();
             app->stroke({p, {p.x + to / 2, p.y}, {p.x + to, p.y}});
         },
         [](int r) { return r > 110 && r < 200; }},
        {"delete",
         [&] {
             tap(dialog()->deleteButton);
             runFor(0.4);
             chooseAlert("Delete");
         },
         [](int r) { return r > 240; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        runFor(0.5);
        const int after = redAt(ink);
        EXPECT_TRUE(c.changed(after)) << "red " << after;
        save(c.name);
        store->undo();
        runFor(0.2);
        EXPECT_NEAR(redAt(ink), dark, 8) << "one undo takes it back";
        // The rows are rebuilt from the wrapper at the next opening.
        if (auto d = panel->currentLayerOptionsView()) d->close(core::Value());
        runFor(0.4);
        panel->close(core::Value());
        runFor(0.5);
        panel = openPanel();
        ASSERT_TRUE(panel);
    }
}

// Two crossing strokes on two layers; the upper layer's row dragged onto the near half of the
// lower one's and the merge confirmed: one layer holds the two composited (the upper over the
// lower, where they cross too), the picture stays as it was, and one undo gives back both
// layers with their own pixels.
TEST_F(LayersInEditor, MergingByDragCompositesTheTwoLayersAndOneUndoRestoresBoth) {
    const gfx::Point a{120, 400}, b{190, 360};  // on the first stroke, on the second
    app->stroke({{80, 400}, {190, 400}, {300, 400}});
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    const int64_t lower = wrapper->currentLayerIndex();
    ASSERT_GE(lower, 1);
    tap(panel->addLayerButton());
    runFor(1.5);
    const int64_t upper = wrapper->currentLayerIndex();
    ASSERT_EQ(upper, lower + 1) << "the new layer on top is current";
    panel->close(core::Value());
    runFor(0.6);
    // Down across the first stroke, so the two overlap where they cross.
    app->stroke({{190, 330}, {190, 400}, {190, 470}, {230, 470}, {260, 470}});
    runFor(0.1);
    auto& engine = *app->services().engine();
    if (engine.needsDrying()) engine.dry();
    const int64_t layersBefore = wrapper->numberOfLayers();
    const std::vector<uint8_t> lowerPixels = layerPixels(lower), upperPixels = layerPixels(upper);
    ASSERT_EQ(lowerPixels.size(), size_t(kReadW * kReadH * 4));
    ASSERT_EQ(upperPixels.size(), lowerPixels.size());
    // The upper layer over the lower one, premultiplied; where both have ink the result differs
    // from either.
    std::vector<uint8_t> expected(lowerPixels.size());
    size_t both = 0;
    for (size_t i = 0; i < expected.size(); i += 4) {
        const int au = upperPixels[i + 3];
        for (size_t c = 0; c < 4; ++c) expected[i + c] = uint8_t(std::min(255, upperPixels[i + c] + lowerPixels[i + c] * (255 - au) / 255));
        both += au > 0 && lowerPixels[i + 3] > 0;
    }
    ASSERT_GT(both, 0u) << "the strokes cross";
    const int darkA = redAt(a), darkB = redAt(b);
    ASSERT_LT(darkA, 60);
    ASSERT_LT(darkB, 60);

    // The upper row lifted by a long press and released on the near (upper) half of the lower row.
    panel = openPanel();
    ASSERT_TRUE(panel);
    auto rowPoint = [&](int64_t layer, double fy) {
        auto row = panel->layerButtons()[size_t(layer)];
        return row->convertPoint_toView({row->bounds().size.width / 2, row->bounds().size.height * fy}, nullptr);
    };
    const gfx::Point from = rowPoint(upper, 0.5), to = rowPoint(lower, 0.25);
    app->backend().touchDown(1, from);
    runFor(0.7);
    ASSERT_TRUE(panel->selectedButton()) << "the long press lifts the row";
    for (int i = 1; i <= 6; ++i) {
        app->backend().touchMove(1, {from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6});
        runFor(1.0 / 60);
    }
    app->backend().touchUp(1, to);
    runFor(0.6);
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(panel->presentedViewController());
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->title(), "Merge layers?");
    for (const auto& action : alert->actions())
        if (action->title() == "Merge") alert->chooseAction(action);
    runFor(1);
    core::drainGlobalQueues();
    runFor(0.1);

    ASSERT_EQ(wrapper->numberOfLayers(), layersBefore - 1);
    EXPECT_EQ(wrapper->currentLayerIndex(), lower) << "the receiving layer is current";
    EXPECT_EQ(panel->layerButtons().size(), size_t(layersBefore - 1));
    const std::vector<uint8_t> merged = layerPixels(lower);
    ASSERT_EQ(merged.size(), expected.size());
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < merged.size(); ++i)
        if (std::abs(int(merged[i]) - int(expected[i])) > worst) worst = std::abs(int(merged[i]) - int(expected[i])), worstAt = i;
    EXPECT_LE(worst, 3) << "the merged layer is the upper one over the lower one (worst at byte " << worstAt << ")";
    EXPECT_NEAR(redAt(a), darkA, 8) << "the picture is unchanged";
    EXPECT_NEAR(redAt(b), darkB, 8);

    store->undo();
    runFor(0.3);
    const int undoneA = redAt(a), undoneB = redAt(b);  // the engine's frame runs the undo
    ASSERT_EQ(wrapper->numberOfLayers(), layersBefore) << "one undo gives back the two layers";
    EXPECT_EQ(layerPixels(lower), lowerPixels);
    EXPECT_EQ(layerPixels(upper), upperPixels);
    EXPECT_NEAR(undoneA, darkA, 8);
    EXPECT_NEAR(undoneB, darkB, 8);
}

// The collection-view panel in the option bar's place: its cells show the engine's thumbnails,
// and its dialog's transform hands the layer as it is to the resize tool (nothing erased), so
// confirming the transform leaves the stroke where it was.
TEST_F(LayersInEditor, TheCellsPanelOpensFromTheLayersButtonAndItsTransformKeepsTheLayersPixels) {
    OstrelOptionbarViewController::setScreenOpener("layers", OstrelLayersViewController::showLayersOnView);
    const gfx::Point ink{190, 500};
    app->stroke({{80, 500}, {190, 500}, {300, 500}});
    const int dark = redAt(ink);
    ASSERT_LT(dark, 60);
    tap(bar->layersButton());
    runFor(0.8);
    auto panel = OstrelLayersViewController::current();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(BriskoLayersViewController::current());
    EXPECT_EQ(panel->parentViewController(), editor);
    auto collection = panel->collectionViewController();
    EXPECT_GT(collection->previewSize.size.height, 0) << "the canvas's aspect";
    redAt({0, 0});  // the engine's frame answers the thumbnail requests
    const int64_t layer = wrapper->currentLayerIndex();
    auto cell = collection->getCellFromIndex(layer);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->LayerImage->image()) << "the stroke's thumbnail";
    save("cells");

    tap(cell->settingsButton);
    runFor(0.4);
    auto dialog = collection->currentLayerOptionsView;
    ASSERT_TRUE(dialog);
    save("cells-dialog");
    tap(dialog->transformButton);
    runFor(1);
    EXPECT_FALSE(OstrelLayersViewController::current()) << "the panel closes for the transform";
    EXPECT_TRUE(bar->isInLayerTransformMode());
    bar->confirm(core::Value());
    runFor(1);
    EXPECT_FALSE(bar->isInLayerTransformMode());
    EXPECT_NEAR(redAt(ink), dark, 8) << "the layer kept its pixels through the transform";
}

}  // namespace

