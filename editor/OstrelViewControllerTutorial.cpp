// The editor's side of the first-run tutorial: loading it over the editor, what it asks of the
// editor (through OstrelTutorialEditor) and what the canvas tells it.
#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelUserDefaults.h"
#include "documents/OstrelFileManager.h"
#include "editor/OstrelToolbarViewController.h"
#include "editor/OstrelViewController.h"
#include "editor/model/OstrelEditorHelp.h"
#include "editor/model/OstrelTutorialHost.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/LayoutConstraint.h"

namespace {

// The editor as the tutorial sees it; the tutorial keeps it, so it holds the editor weakly.
class EditorTutorialHost : public OstrelTutorialEditor {
public:
    // The tutorial controller belongs to the editor and is handed this object. A strong pointer
    // back would close a cycle and keep both alive.
    explicit EditorTutorialHost(std::weak_ptr<OstrelViewController> editor) : editor_(std::move(editor)) {}

    // Like the other queries here, this answers with an empty or neutral value once the editor is
    // gone, so the tutorial can still call it during teardown.
    ui::ViewRef rootView() override { return e() ? e()->viewIfLoaded() : nullptr; }
    std::shared_ptr<OstrelView> canvas() override { return e() ? e()->canvas() : nullptr; }
    OstrelEngine& engine() override {
        if (auto ed = e()) return ed->engine();
        // A reference cannot be null, so the shared renderer stands in when there is no editor to
        // ask.
        return *OstrelEngine::renderer();
    }
    std::shared_ptr<BriskoEngineWrapper> wrapper() override { return e() ? e()->services().wrapper : nullptr; }
    std::shared_ptr<OstrelUserDefaults> store() override { return e() ? e()->services().store : nullptr; }
    void setAllowSaveToPhoto(bool allow) override {
        if (auto ed = e())
            if (auto files = ed->services().fileManager) files->setAllowSaveToPhoto(allow);
    }
    int64_t currentTutorialMode() override { return e() ? e()->currentTutorialMode() : 0; }
    void setCurrentTutorialMode(int64_t mode) override {
        if (auto ed = e()) ed->setCurrentTutorialMode(mode);
    }
    // The completion runs in both cases: the editor takes it over while it lives, otherwise it is
    // called straight away. A tutorial step waiting for it does not hang.
    void saveStartingNew_withCompletion(bool startNew, std::function<void()> completion) override {
        if (auto ed = e()) ed->saveStartingNew_withCompletion(startNew, std::move(completion));
        else if (completion) completion();
    }
    double currentRotation() override { return e() ? e()->currentRotation() : 0; }
    std::vector<gfx::Color> colors() override { return e() ? e()->colors() : std::vector<gfx::Color>{}; }
    gfx::Color currentColor() override {
        auto ed = e();
        if (!ed) return gfx::Color::black();
        // The key "color1" selects the second colour, and every other key falls back to the first.
        return ed->colorKey() == "color1" ? ed->color1() : ed->color0();
    }
    // The index is not used. The call just switches the editor's colour preview bubble back on for
    // later selections.
    void selectColorCellAtIndex(int64_t) override {
        if (auto ed = e()) ed->disableColorPreview = false;
    }
    // The editor shows no colour list to point at.
    ui::ViewRef getColorCellAtIndex(int64_t) override { return nullptr; }
    // The tool menu's button for a tool, while a menu has been opened; the toolbar's button that
    // opens the menu. Without a toolbar there is nothing to point at (the tutorial's tool steps
    // then wait for the skip button).
    ui::ViewRef getToolCellAtIndex(int64_t tool) override { return e() ? e()->getToolCellAtIndex(tool) : nullptr; }
    // The query goes to the editor's tool menu, whereas opening the menu below goes through the
    // toolbar.
    bool isToolBoxOpen() override { return e() && e()->isToolBoxOpen(); }
    void showToolBox() override {
        // Does nothing when the editor is gone or has no toolbar of the expected type.
        if (auto bar = toolbar()) bar->showToolBox();
    }
    ui::ViewRef getToolSelectorButton() override {
        auto bar = toolbar();
        return bar ? bar->getToolSelectorButton() : nullptr;
    }
    void movieRequiresReplayFile_centered_eraseLayer_withOffSet(const std::string& file, int64_t mode, bool erase,
                                                                gfx::Point offset) override {
        if (auto ed = e()) ed->movieRequiresReplayFile_centered_eraseLayer_withOffSet(file, mode, erase, offset);
    }
    void tutorialDidEnd() override {
        // Drops the editor's reference to the controller, after which tutorialHooks gives null and
        // restartTutorial may load a new one. The local pointer keeps the editor alive during the
        // reset.
        if (auto ed = e()) ed->tutorialController.reset();
    }

private:
    // Locks anew on each call. Code that uses the editor for several steps should keep the
    // returned pointer, so that it cannot vanish in between.
    std::shared_ptr<OstrelViewController> e() const { return editor_.lock(); }
    std::shared_ptr<OstrelToolbarViewController> toolbar() const {
        auto ed = e();
        return ed ? std::dynamic_pointer_cast<OstrelToolbarViewController>(ed->toolBarViewController()) : nullptr;
    }
    std::weak_ptr<OstrelViewController> editor_;
};

}  // namespace

// Null when no tutorial is running or when its controller does not implement the hooks. The
// pointer is not owning and is valid only while tutorialController holds the object, so take it
// afresh for each use.
OstrelTutorialControllerHooks* OstrelViewController::tutorialHooks() const {
    return dynamic_cast<OstrelTutorialControllerHooks*>(tutorialController.get());
}

void OstrelViewController::restartTutorial() {
    // A tutorial already on screen carries on: a second request neither restarts it nor stacks
    // another on top.
    if (tutorialController) return;
    loadTutorialAsset();
}

void OstrelViewController::loadTutorialAsset() {
    // The stored function that creates the tutorial controller. It may be unset, which is handled
    // as having no tutorial.
    const auto& loading = tutorialLoading();
    auto root = view();
    if (!loading || !root) {
        core::logTagged("EDITOR", "no tutorial to show");
        // The first launch switched help off for the tutorial's time: without one, back on.
        OstrelEditorHelp::current().setHelpDisabled(false);
        OstrelEditorHelp::current().setOnboardingDisabled(false);
        return;
    }
    auto self = std::static_pointer_cast<OstrelViewController>(shared_from_this());
    // The factory receives the host adapter and not the editor itself, so the tutorial reaches the
    // editor through that interface.
    auto controller = loading(std::make_shared<EditorTutorialHost>(self));
    if (!controller) return;
    // Stored before the view is requested, so hooks called while it loads already find the
    // controller.
    tutorialController = controller;
    auto v = controller->view();
    root->addSubview(v);
    // The tutorial has to lie above the bars and the canvas to cover the whole editor.
    root->bringSubviewToFront(v.get());
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    std::map<std::string, std::shared_ptr<ui::LayoutItem>> named = {{"view", v}};
    auto cs = ui::LayoutConstraint::constraintsWithVisualFormat_options_metrics_views("H:|[view]|", 0, {}, named);
    auto vs = ui::LayoutConstraint::constraintsWithVisualFormat_options_metrics_views("V:|[view]|", 0, {}, named);
    // The horizontal and vertical constraints are joined and activated in one call, pinning the
    // view to all four edges of the root.
    cs.insert(cs.end(), vs.begin(), vs.end());
    ui::LayoutConstraint::activateConstraints(cs);
    // Gives the view its full size right away, so viewDidAppear below does not have to wait for a
    // layout pass to find usable bounds.
    v->setFrame(root->bounds());
    controller->viewDidAppear(false);
}

void OstrelViewController::infoViewControllerRequiresTutorial() {
    std::weak_ptr<OstrelViewController> weak = std::static_pointer_cast<OstrelViewController>(shared_from_this());
    // A single shot after half a second. The weak pointer lets the editor go away in the meantime,
    // and the timer then does nothing.
    core::RunLoop::main().scheduleTimer(0.5, false, [weak](core::Timer&) {
        if (auto self = weak.lock()) self->restartTutorial();
    });
}

// ---- What the canvas tells the tutorial, in the mode the tutorial set ---------------------------

void OstrelViewController::view_didDrawWithStrokeDistance(OstrelView& v, float distance) {
    // The stroke is passed on only while the canvas is in the strokes-only mode, so drawing during
    // another step does not count towards this one.
    if (auto t = tutorialHooks(); t && v.actualMode() == OstrelViewModeStrokesOnly) t->viewDidDrawWithStrokeDistance(distance);
}

void OstrelViewController::view_didZoomWithScale(OstrelView& v, float scale) {
    // Zooming is reported in the zoom target mode alone, so a pinch made during another step is
    // not taken for the answer.
    if (auto t = tutorialHooks(); t && v.actualMode() == OstrelViewModeZoomTarget) t->viewDidRecognizeZoomGestureWithScale(scale);
}

void OstrelViewController::view_didMoveToFrame(OstrelView& v, const gfx::Rect& frame) {
    // The same filter for moves: the canvas frame is passed on just in the move target mode.
    if (auto t = tutorialHooks(); t && v.actualMode() == OstrelViewModeMoveTarget) t->viewDidMoveToFrame(frame);
}

void OstrelViewController::viewDidUpdate(OstrelView&) {
    // Unlike the three reports above, this one is not filtered by the canvas mode.
    if (auto t = tutorialHooks()) t->viewDidRecognizeMoveGesture();
}

gfx::Point OstrelViewController::viewZoomTarget(OstrelView&) {
    auto t = tutorialHooks();
    // Without a tutorial the canvas gets the zero point, here and for the move target below.
    return t ? t->zoomTarget() : gfx::Point::zero();
}

gfx::Point OstrelViewController::viewMoveTarget(OstrelView&) {
    auto t = tutorialHooks();
    return t ? t->moveTarget() : gfx::Point::zero();
}
