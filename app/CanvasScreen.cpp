/*
 * Puts a canvas behind a minimal editor screen that answers the canvas subsystem from the shared
 * services, which therefore have to be installed first. makeCanvasScreen links the settings store
 * to the engine wrapper and registers the screen before loading the saved tool, then makes the
 * canvas with the screen as its delegate.
 */
#include "app/CanvasScreen.h"

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelUserDefaults.h"
#include "engine/OstrelEngine.h"
#include "services/OstrelServices.h"
#include "platform/ui/Device.h"

class CanvasScreen : public OstrelEditorServices, public OstrelViewDelegate {
public:
    std::shared_ptr<OstrelView> canvas;

    // Black until the editor's colour slots exist.
    void updateColor() override { OstrelServices::current()->engine()->setColor(0, 0, 0); }
    // Null until makeCanvasScreen assigns the canvas, which happens after loadSavedTool.
    std::shared_ptr<BriskoCanvasDisplay> ostrelView() override { return canvas; }

    // Strokes go to the first layer above the paper.
    void viewDidDraw(OstrelView&) override {
        auto wrapper = BriskoEngineWrapper::sharedInstance();
        // With three layers, index 0 moves to 1 and index 2 stays; a lone layer keeps index 0.
        if (wrapper->currentLayerIndex() < 1 && wrapper->numberOfLayers() > 1) wrapper->setCurrentLayerIndex(1);
    }
    bool viewShouldBeginLongPress(OstrelView&) override {
        return OstrelUserDefaults::sharedUserDefaults()->longPressEnabled();
    }
};

std::shared_ptr<CanvasScreen> makeCanvasScreen(const gfx::Rect& bounds) {
    auto screen = std::make_shared<CanvasScreen>();
    auto store = OstrelUserDefaults::sharedUserDefaults();
    auto wrapper = BriskoEngineWrapper::sharedInstance();
    store->setEngineWrapper(wrapper);
    OstrelEditorServices::setCurrentViewController(screen);
    store->loadSavedTool();

    auto canvas = core::make<OstrelView>();
    canvas->setFrame(bounds);
    canvas->setContentScaleFactor(ui::Screen::mainScreen().scale());
    canvas->setDelegate(screen);
    screen->canvas = canvas;
    return screen;
}

std::shared_ptr<OstrelView> canvasOf(const CanvasScreen& screen) { return screen.canvas; }
