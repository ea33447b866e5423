#pragma once
// What the layers screens ask of the editor screen they open over: the controller they join as
// a child, the option bar's sub-bars they fade while open, the layer transform, the canvas, the
// save, the rotation of the editor's content, and the help screens. The editor installs the
// real one (editor/OstrelLayersPanelHost.cpp); until then current() answers from the editor
// services of the canvas module and the services object: no option bar, no transform.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class BriskoLayersHost {
public:
    virtual ~BriskoLayersHost() = default;

    // The editor screen's controller (the panels' parent); null while there is none.
    virtual ui::ViewControllerRef editorViewController();
    // The option bar's options and edition sub-bars (faded to 0.2 while a panel is open).
    virtual std::vector<ui::ViewRef> optionBarViews() { return {}; }
    // The option bar's transform of the current layer with the resize tool.
    virtual void transformCurrentLayer() {}
    // The canvas: back to its default frame; draw at the next frame; draw now.
    virtual void resetCanvasFrame();
    virtual void setCanvasNeedsDisplay();
    virtual void displayCanvasNow();
    // The editor's save of the open drawing (ending an edit under way first); the completion
    // runs once the save is done.
    virtual void saveStartingNew_withCompletion(bool startNew, std::function<void()> completion);
    // The rotation, in radians, of the editor's content.
    virtual double currentRotation() const;
    // The onboarding page of a type over a view.
    virtual void showOnboardingOnView(const ui::ViewRef& view, const std::string& type);
    // Help tips and onboarding pages switched on again (they are off while the wait indicator
    // is up).
    virtual void enableHelp();
    // The short feedback overlay over a view.
    virtual void showFeedback(const ui::ViewRef& view, const std::string& title, const std::string& subtext,
                              double displayTime);

    static BriskoLayersHost& current();
    // Null puts the default back.
    static void install(std::shared_ptr<BriskoLayersHost> host);
};
