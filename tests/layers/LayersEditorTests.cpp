// The layers panel in the editor screen over the real engine: opened with the option bar's
// layers button, and each operation of the options dialog changing the composited picture as
// it should, taken back by one undo.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/OstrelView.h"
#include "editor/OstrelLayersPanelHost.h"
#include "editor/OstrelOptionbarViewController.h"
#include "editor/OstrelViewController.h"
#include "editor/model/BriskoLayersHost.h"
#include "layers/BriskoLayerOptionsView.h"
#include "layers/BriskoLayersViewController.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/AlertController.h"
#include "tests/editor/EditorFixture.h"

namespace {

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

}  // namespace
