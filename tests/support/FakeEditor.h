#pragma once
// The editor screen as the canvas, the tools, the settings store and the document screens
// meet it, for tests: it sends black as the brush colour (when asked to), hands out the
// canvas, a tool canvas and a view controller, and records the saves it is asked for.
// Register it with OstrelEditorServices::setCurrentViewController (held weakly).

#include <functional>
#include <memory>
#include <vector>

#include "canvas/BriskoEngineWrapperHosts.h"
#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelView.h"
#include "engine/OstrelEngine.h"
#include "services/OstrelServices.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/ViewController.h"

namespace testsupport {

class FakeEditor : public OstrelEditorServices {
public:
    int colorUpdates = 0;
    bool sendsBlack = true;  // updateColor sends black to the engine
    std::weak_ptr<OstrelView> canvas;
    std::shared_ptr<BriskoCanvasDisplay> display;  // answered before the canvas when set
    double rotation = 0;
    std::shared_ptr<OstrelToolCanvas> tools;
    std::shared_ptr<ui::ViewController> controller;
    std::vector<bool> saves;  // startNew of each save asked for
    // What a save does; unset, the completion runs on the main queue.
    std::function<void(bool startNew, std::function<void()> completion)> save;

    void updateColor() override {
        ++colorUpdates;
        if (sendsBlack) OstrelServices::current()->engine()->setColor(0, 0, 0);
    }
    std::shared_ptr<BriskoCanvasDisplay> ostrelView() override {
        if (display) return display;
        return canvas.lock();
    }
    double currentRotation() const override { return rotation; }
    std::shared_ptr<OstrelToolCanvas> toolCanvas() override { return tools; }
    std::shared_ptr<ui::ViewController> editorViewController() override { return controller; }
    void saveStartingNew_withCompletion(bool startNew, std::function<void()> completion) override {
        saves.push_back(startNew);
        if (save)
            save(startNew, std::move(completion));
        else if (completion)
            core::mainQueue()->async(std::move(completion));
    }
};

}  // namespace testsupport
