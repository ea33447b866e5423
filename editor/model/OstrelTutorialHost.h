#pragma once
// The two sides of the first-run tutorial's seam with the editor screen.
//
// OstrelTutorialEditor: what the tutorial asks of the editor (its views, canvas, tutorial modes,
// colours, tool cells, replays). The editor hands one to the tutorial it loads; the tutorial
// keeps it for its whole life and calls tutorialDidEnd() when it has ended and removed itself.
//
// OstrelTutorialControllerHooks: what the editor tells a running tutorial (touches about to
// reach the canvas, finished strokes, zooms and moves, the end of a replay). The editor passes
// each canvas event only in the canvas mode the tutorial set.
//
// OstrelTutorialLoading: how the editor makes a tutorial (the tutorial module installs it; the
// app's wiring does that at start). Without one installed the editor has no tutorial to show.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class BriskoEngineWrapper;
class OstrelEngine;
class OstrelUserDefaults;
class OstrelView;
namespace ui {
class Touch;
}

class OstrelTutorialEditor {
public:
    virtual ~OstrelTutorialEditor() = default;

    // The editor's root view (the tutorial lies over it), its canvas (null before it is made).
    virtual ui::ViewRef rootView() = 0;
    virtual std::shared_ptr<OstrelView> canvas() = 0;
    virtual OstrelEngine& engine() = 0;
    virtual std::shared_ptr<BriskoEngineWrapper> wrapper() = 0;
    virtual std::shared_ptr<OstrelUserDefaults> store() = 0;
    // The file manager's saving to the photo library.
    virtual void setAllowSaveToPhoto(bool allow) = 0;

    // The editor's tutorial UI mode (which bars take touches).
    virtual int64_t currentTutorialMode() = 0;
    virtual void setCurrentTutorialMode(int64_t mode) = 0;
    // Saves the open drawing, starting a new one when asked; the completion runs once.
    virtual void saveStartingNew_withCompletion(bool startNew, std::function<void()> completion) = 0;
    // The interface orientation's rotation of the canvas (0, pi, pi/2 or -pi/2).
    virtual double currentRotation() = 0;

    // The colour list and the colour of the active slot.
    virtual std::vector<gfx::Color> colors() = 0;
    virtual gfx::Color currentColor() = 0;
    virtual void selectColorCellAtIndex(int64_t index) = 0;
    // The colour list's cell for a colour; null when the editor shows none.
    virtual ui::ViewRef getColorCellAtIndex(int64_t index) = 0;

    // The tool menu: its button for a tool (null without a menu), whether it is open, opening
    // it; the toolbar's button that opens it.
    virtual ui::ViewRef getToolCellAtIndex(int64_t tool) = 0;
    virtual bool isToolBoxOpen() = 0;
    virtual void showToolBox() = 0;
    virtual ui::ViewRef getToolSelectorButton() = 0;

    // Replays a recording of the resources (centring mode 0 as given, 1 on the document, 2 on
    // the visible canvas); the tutorial hears viewDidFinishReplay at its end.
    virtual void movieRequiresReplayFile_centered_eraseLayer_withOffSet(const std::string& file, int64_t mode,
                                                                        bool erase, gfx::Point offset) = 0;

    // The tutorial has ended and removed its view: the editor drops it.
    virtual void tutorialDidEnd() = 0;
};

class OstrelTutorialControllerHooks {
public:
    virtual ~OstrelTutorialControllerHooks() = default;

    // Whether a touch may reach the canvas.
    virtual bool shouldReceiveTouch(ui::Touch& touch) = 0;
    virtual void viewDidDrawWithStrokeDistance(float distance) = 0;
    virtual void viewDidRecognizeZoomGestureWithScale(float scale) = 0;
    // The canvas rectangle (drawable pixels) after a two-finger move.
    virtual void viewDidMoveToFrame(const gfx::Rect& frame) = 0;
    // After every change of the canvas rectangle.
    virtual void viewDidRecognizeMoveGesture() = 0;
    virtual void viewDidFinishReplay(const std::string& file) = 0;
    // Relative points (0 to 1) the canvas zooms or moves toward.
    virtual gfx::Point zoomTarget() = 0;
    virtual gfx::Point moveTarget() = 0;
    // Ends the tutorial at once.
    virtual void skipTutorials() = 0;
};

// Makes the tutorial's controller for an editor (the view controller also implements
// OstrelTutorialControllerHooks).
using OstrelTutorialLoading =
    std::function<ui::ViewControllerRef(const std::shared_ptr<OstrelTutorialEditor>& editor)>;
void installTutorialLoading(OstrelTutorialLoading loading);
const OstrelTutorialLoading& tutorialLoading();

// How the help screens restart the tutorial on the editor on screen (the editor sets it when
// its view loads); restartCurrentTutorial does nothing without one.
void setTutorialRestart(std::function<void()> restart);
void restartCurrentTutorial();
