/*
 * Gives the layers screens access to the current editor's option bar and canvas. Both are looked
 * up at each call, so nothing here keeps a closed screen alive. Without a bar, the calls for it
 * return no views or do nothing.
 */
#include "editor/OstrelLayersPanelHost.h"

#include <memory>

#include "canvas/OstrelView.h"
#include "editor/OstrelOptionbarViewController.h"
#include "editor/OstrelViewController.h"
#include "editor/model/BriskoLayersHost.h"

namespace {

class EditorLayersHost : public BriskoLayersHost {
public:
    std::vector<ui::ViewRef> optionBarViews() override {
        auto bar = optionBar();
        // Tested first, so that asking for the sub-bars does not touch a bar whose view has not
        // loaded.
        if (!bar || !bar->isViewLoaded()) return {};
        return {bar->optionsView(), bar->editionView()};
    }
    void transformCurrentLayer() override {
        if (auto bar = optionBar()) bar->transformCurrentLayer();
    }
    void resetCanvasFrame() override {
        auto e = editor();
        // Without a canvas the base class's own reset runs instead.
        if (auto canvas = e ? e->canvas() : nullptr) canvas->resetFrame();
        else BriskoLayersHost::resetCanvasFrame();
    }

private:
    static std::shared_ptr<OstrelViewController> editor() {
        return std::dynamic_pointer_cast<OstrelViewController>(OstrelEditorServices::currentViewController());
    }
    static std::shared_ptr<OstrelOptionbarViewController> optionBar() {
        auto e = editor();
        return e ? std::dynamic_pointer_cast<OstrelOptionbarViewController>(e->optionBarViewController()) : nullptr;
    }
};

}  // namespace

void editorlayouts::installLayersPanelHost() { BriskoLayersHost::install(std::make_shared<EditorLayersHost>()); }
