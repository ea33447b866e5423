#pragma once
// What the canvas module asks of the editor screen (OstrelViewController, built in editor/).
//
// The editor screen's controller implements this interface and registers itself with
// setCurrentViewController when its view loads; the canvas, the settings store and the tools
// reach it through currentViewController(), which is null while no editor screen exists (at
// start-up, in tests).

#include <functional>
#include <memory>
#include <optional>

#include "platform/gfx/Color.h"

class BriskoCanvasDisplay;
class OstrelToolCanvas;
namespace ui {
class ViewController;
}

class OstrelEditorServices {
public:
    virtual ~OstrelEditorServices() = default;

    // Sends the brush colour of the current tool to the engine (rendererSetColor): black in the
    // eraser slot and for tools 7, 12, 13 and 14, else the active colour slot's colour. The
    // settings store calls it before every preset load of the drawing slot.
    virtual void updateColor() = 0;

    // The canvas of the editor screen, which the engine wrapper redraws; null while none.
    virtual std::shared_ptr<BriskoCanvasDisplay> ostrelView() { return nullptr; }
    // The rotation, in radians, of the editor's content for the interface orientation.
    virtual double currentRotation() const { return 0; }
    // The canvas as the tools see it (geometry, direction lock, redraws); null while none.
    virtual std::shared_ptr<OstrelToolCanvas> toolCanvas() { return nullptr; }
    // The active colour (the value of the key colorKey names); none while the editor has none.
    virtual std::optional<gfx::Color> activeColor() const { return std::nullopt; }
    // The cutter's reports to the tool bar: a selection was cut; the user touched outside the
    // selection (the cutter is to end), then the cutter is to be made ready for a new one.
    virtual void resizeToolhasSelected() {}
    virtual void resizeToolDeselected() {}
    virtual void resizeToolSelected() {}
    // Whether the colour grid is shown, and its dismissal (the text tool closes it at a touch).
    virtual bool isPresentingVuvColor() const { return false; }
    virtual void dismissVuvColorAnimated(bool /*animated*/) {}

    // The editor screen's view controller, which presents the library of saved drawings and
    // the pickers; null while it has no view in a window.
    virtual std::shared_ptr<ui::ViewController> editorViewController() { return nullptr; }
    // Saves the open drawing (ending an edit under way), starting a new one after it when
    // startNew is true; the completion runs on the main thread once that save has finished.
    // An editor without a drawing to save (test editors) runs it at once.
    virtual void saveStartingNew_withCompletion(bool /*startNew*/, std::function<void()> completion) {
        if (completion) completion();
    }

    // The editor screen's controller; held weakly, so a closed editor is never called.
    static std::shared_ptr<OstrelEditorServices> currentViewController();
    // The current editor's toolCanvas(); null while no editor screen exists.
    static std::shared_ptr<OstrelToolCanvas> currentToolCanvas();
    static void setCurrentViewController(const std::weak_ptr<OstrelEditorServices>& controller);
};
