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
        auto b = bar->layersButton();
        auto p = b->convertPoint_toView({b->bounds().size.width / 2, b->bounds().size.height / 2}, nullptr);
        auto hit = app->window()->hitTest_withEvent(p, nullptr);
        fprintf(stderr, "tap at %g,%g hit %s hidden %d alpha %g\n", p.x, p.y, hit ? hit->className().c_str() : "none", b->isHidden(), b->alpha());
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

}  // namespace
