// The tutorial over the real editor and engine, headless on the manual clock: started by a
// first launch, walked through its whole script with strokes on the canvas and the editor's
// canvas events, ended with the layers panel's list and the engine agreeing. And a replayed
// tutorial drawing landing where its recording put it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "editor/OstrelOptionbarViewController.h"
#include "editor/OstrelToolbarViewController.h"
#include "editor/model/OstrelEditorHelp.h"
#include "editor/model/OstrelTutorialHost.h"
#include "platform/services/Sound.h"
#include "tests/editor/EditorFixture.h"
#include "tutorial/OstrelHelp.h"
#include "tutorial/OstrelOnboardingView.h"
#include "tutorial/TutorialController.h"
#include "tutorial/TutorialStates.h"

using namespace editortest;

namespace {

class TutorialWalk : public EditorTest {
protected:
    void TearDown() override {
        if (editor)
            if (auto t = tutorial()) t->skipTutorials();
        // The save a tutorial's start began ends within the test.
        if (app) runFor(1.5);
        EditorTest::TearDown();
    }
    std::shared_ptr<TutorialController> tutorial() const {
        return std::dynamic_pointer_cast<TutorialController>(editor->tutorialController);
    }
    std::string state() const {
        auto t = tutorial();
        auto s = t && t->machine() ? t->machine()->state() : nullptr;
        return s ? s->key() : std::string();
    }
    // Runs until the state of that key is current and ready (its bubble has appeared).
    bool reach(const std::string& key, double timeout = 8) {
        bool ok = core::RunLoop::main().runUntil([&] { return state() == key; }, timeout);
        runFor(0.6);
        return ok && state() == key;
    }
    // A horizontal stroke of that many points across the canvas's middle.
    void strokeOf(double length, double y = 500) {
        std::vector<gfx::Point> points;
        for (double x = 150; x <= 150 + length; x += 10) points.push_back({x, y});
        app->stroke(points);
        runFor(0.05);
    }
    int64_t yellowIndex() {
        return tutorial()->getIndexForClosestColor(gfx::Color::rgba(0xf2 / 255.0, 0xe7 / 255.0, 0x51 / 255.0, 1));
    }
};

}  // namespace

TEST_F(TutorialWalk, TheWholeScriptFromAFirstLaunchToTheEnd) {
    makeEditor();
    if (!editor) return;
    installTutorial();
    ui::Application::sharedApplication().becomeActive();
    editor->loadSavedImages();  // the first launch ever: the tutorial comes after the cover
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return editor->tutorialController != nullptr; }, 6));
    auto t = tutorial();
    ASSERT_TRUE(t);
    EXPECT_TRUE(OstrelHelp::isDisabled());
    editor->restartTutorial();  // a second request while it runs changes nothing
    EXPECT_EQ(tutorial(), t);
    auto canvas = editor->canvas();

    ASSERT_TRUE(reach("drawSmile"));
    EXPECT_EQ(canvas->actualMode(), OstrelViewModeStrokesOnly);
    EXPECT_EQ(editor->currentTutorialMode(), 5);
    EXPECT_GE(wrapper->numberOfLayers(), 3);
    EXPECT_FALSE(files->allowSaveToPhoto());
    ASSERT_TRUE(t->imageDrawing);
    EXPECT_FALSE(t->imageDrawing->isHidden()) << "the smile guide over the canvas";
    // The skip button is there from the first ActionNext on (the welcome's).
    EXPECT_NEAR(t->skipButton->alpha(), 1, 1e-9);

    // A short stroke is not enough: the rest carries over.
    strokeOf(60);
    ASSERT_TRUE(reach("drawMoreSmile"));
    auto more = std::dynamic_pointer_cast<TutorialStateShowDistanceCounter>(t->machine()->state());
    ASSERT_TRUE(more);
    EXPECT_GT(more->distanceToDo, 0);
    EXPECT_LT(more->distanceToDo, 750);
    strokeOf(500);
    strokeOf(500, 560);
    ASSERT_TRUE(reach("pickYellow"));

    // Picking a wrong colour changes nothing; yellow moves on.
    editor->setColorKey("color0");
    editor->setColor0(editor->colors()[size_t(yellowIndex() == 0 ? 1 : 0)]);
    runFor(0.5);
    EXPECT_EQ(state(), "pickYellow");
    editor->setColor0(editor->colors()[size_t(yellowIndex())]);
    ASSERT_TRUE(reach("pickToolSelector"));
    EXPECT_EQ(editor->currentTutorialMode(), 3);
    std::dynamic_pointer_cast<TutorialStatePickView>(t->machine()->state())->targetTrigger();
    ASSERT_TRUE(reach("pickFillTool"));
    store->setTool0(4);
    runFor(0.5);
    EXPECT_EQ(state(), "pickFillTool");
    store->setTool0(7);
    ASSERT_TRUE(reach("drawCircle"));
    EXPECT_EQ(store->size(), 4);
    EXPECT_EQ(store->patternCompositingMode(), 5);

    strokeOf(500);
    strokeOf(500, 560);
    ASSERT_TRUE(reach("makeEyes"));
    ASSERT_TRUE(reach("pickBlack"));
    EXPECT_FALSE(t->eyesContainer->isHidden());
    const auto colors = editor->colors();
    editor->setColor0(colors[size_t(t->getIndexForClosestColor(gfx::Color::black()))]);
    ASSERT_TRUE(reach("ZoomIn"));
    EXPECT_EQ(canvas->actualMode(), OstrelViewModeZoomTarget);
    // Toward the table's point for the canvas's turn (the first eye's side of the face).
    EXPECT_EQ(editor->viewZoomTarget(*canvas), t->zoomTarget());
    EXPECT_NE(t->zoomTarget(), gfx::Point(0, 0));

    // Zooms as the canvas reports them at the end of a pinch.
    editor->view_didZoomWithScale(*canvas, 1.99f);
    ASSERT_TRUE(reach("ZoomINfail"));
    editor->view_didZoomWithScale(*canvas, 2.0f);
    ASSERT_TRUE(reach("drawLeftEye", 10));
    // In strokes-only mode a zoom reaches nobody.
    editor->view_didZoomWithScale(*canvas, 3.0f);
    strokeOf(400);
    ASSERT_TRUE(reach("dragToLeft", 10));
    EXPECT_EQ(canvas->actualMode(), OstrelViewModeMoveTarget);

    // The move: the rectangle's origin within a tenth of its size of the target point.
    const gfx::Rect D = canvas->defaultFrame();
    const double w = D.size.width * 2, h = D.size.height * 2;
    const gfx::Point m = t->moveTarget();
    ASSERT_NE(m, gfx::Point(0, 0));
    const gfx::Point target(m.x * (D.size.width - w), m.y * (D.size.height - h));
    editor->view_didMoveToFrame(*canvas, gfx::Rect(target.x + 0.17 * w, target.y, w, h));
    runFor(1);
    EXPECT_EQ(state(), "dragToLeft");
    editor->view_didMoveToFrame(*canvas, gfx::Rect(target.x + 0.14 * w, target.y, w, h));
    ASSERT_TRUE(reach("drawRightEye"));
    strokeOf(400);
    ASSERT_TRUE(reach("ZoomOut", 10));
    editor->view_didZoomWithScale(*canvas, 1.01f);
    ASSERT_TRUE(reach("zoomOutfail"));
    editor->view_didZoomWithScale(*canvas, 1.0f);
    ASSERT_TRUE(reach("drawBad", 10));
    // The bad drawing replays while the canvas refuses the user's touches.
    EXPECT_EQ(editor->currentTutorialMode(), 1);
    ASSERT_TRUE(reach("tapToUndo", 10));
    EXPECT_EQ(canvas->actualMode(), OstrelViewModeTapsOnly);
    store->undo();
    ASSERT_TRUE(reach("finalText", 10));
    // Any canvas touch ends it now.
    app->tap({300, 600});
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return editor->tutorialController == nullptr; }, 3));

    EXPECT_TRUE(t->hasEnded());
    EXPECT_EQ(t->viewIfLoaded()->superview(), nullptr);
    EXPECT_EQ(canvas->actualMode(), OstrelViewModeNormal);
    EXPECT_EQ(editor->currentTutorialMode(), 0);
    EXPECT_FALSE(OstrelHelp::isDisabled());
    EXPECT_FALSE(OstrelOnboardingView::isDisabled());
    EXPECT_TRUE(files->allowSaveToPhoto());
    drawCanvas();
    // The layers panel lists what the engine holds.
    EXPECT_EQ(wrapper->numberOfLayers(), engine->getLayerCount());
    EXPECT_GE(wrapper->numberOfLayers(), 3);
    // A new tutorial can be loaded afterwards.
    editor->restartTutorial();
    EXPECT_NE(editor->tutorialController, nullptr);
    tutorial()->skipTutorials();
    EXPECT_EQ(editor->tutorialController, nullptr);
}

TEST_F(TutorialWalk, TheScriptHas36StatesAnd51TransitionsAllReachable) {
    makeEditor();
    if (!editor) return;
    installTutorial();
    editor->restartTutorial();
    auto t = tutorial();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->states().size(), 36u);
    std::set<std::string> keys;
    for (auto& s : t->states()) keys.insert(s->key());
    EXPECT_EQ(keys.size(), 36u) << "keys are unique";
    EXPECT_FALSE(keys.count("not-implemented"));
    const auto& script = TutorialController::scriptTransitions();
    EXPECT_EQ(script.size(), 51u);
    for (auto& tr : script) {
        EXPECT_TRUE(keys.count(tr.from)) << tr.from;
        EXPECT_TRUE(keys.count(tr.to)) << tr.to;
    }
    EXPECT_EQ(t->machine()->transitions().size(), 51u) << "no two transitions share a key";
    // Every state is reachable from "initial" but the two that nothing leads to.
    std::set<std::string> seen{"initial"};
    for (bool grew = true; grew;) {
        grew = false;
        for (auto& tr : script)
            if (seen.count(tr.from) && seen.insert(tr.to).second) grew = true;
    }
    std::set<std::string> unreached;
    for (auto& k : keys)
        if (!seen.count(k)) unreached.insert(k);
    EXPECT_EQ(unreached, std::set<std::string>({"startNewDrawing", "swipeNewDrawing"}));
    // ... and "final" is reachable from every reached state.
    for (auto& k : seen) {
        std::set<std::string> from{k};
        for (bool grew = true; grew;) {
            grew = false;
            for (auto& tr : script)
                if (from.count(tr.from) && from.insert(tr.to).second) grew = true;
        }
        EXPECT_TRUE(from.count("final")) << k << " cannot end";
    }
    t->skipTutorials();
}

TEST_F(TutorialWalk, AReplayedTutorialDrawingLandsWhereItsRecordingPutIt) {
    profile = ui::DeviceProfile::phone();
    makeEditor();
    if (!editor) return;
    editor->loadSavedImages();
    runFor(5);
    ASSERT_EQ(editor->tutorialController, nullptr) << "the harness installs no tutorial";
    ui::Application::sharedApplication().becomeActive();  // replays run in the foreground
    auto canvas = editor->canvas();
    drawCanvas();
    // The recording's scribble runs over the middle of its canvas: 30 % to 70 % across, 36 %
    // to 56 % down. Replayed at the canvas's size with no offset it covers the same part.
    editor->movieRequiresReplayFile_centered_eraseLayer_withOffSet("assets/replays/Ruradaravu 4.rec", 1, false, {50, -150});
    // Touches come back when the canvas reports the replay's end.
    ASSERT_FALSE(editor->view()->isUserInteractionEnabled());
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] {
        drawCanvas();
        return editor->view()->isUserInteractionEnabled();
    }, 40));
    drawCanvas();
    runFor(0.1);
    const gfx::PixelBuffer f = app->frame();
    const gfx::Rect c = canvas->convertRect_toView(canvas->bounds(), nullptr);
    const double scale = double(f.width) / window->bounds().size.width;
    auto dark = [&](double u, double v, double du, double dv) {
        int n = 0;
        for (double y = v; y < v + dv; y += 0.01)
            for (double x = u; x < u + du; x += 0.005) {
                const int px = int((c.origin.x + x * c.size.width) * scale), py = int((c.origin.y + y * c.size.height) * scale);
                const uint8_t* p = f.row(py) + size_t(px) * 4;
                n += p[0] + p[1] + p[2] < 300;
            }
        return n;
    };
    EXPECT_GT(dark(0.3, 0.36, 0.4, 0.2), 10) << "the scribble";
    EXPECT_EQ(dark(0.0, 0.6, 1.0, 0.12), 0) << "nothing below it (above the colour bar)";
    EXPECT_EQ(dark(0.0, 0.05, 1.0, 0.25), 0) << "nothing above it";
}

TEST_F(TutorialWalk, TheInfoPanelsCommandAndTheHelpSeamRestartIt) {
    makeEditor();
    if (!editor) return;
    installTutorial();
    // The info panel's command: half a second later.
    editor->infoViewControllerRequiresTutorial();
    runFor(0.4);
    EXPECT_EQ(editor->tutorialController, nullptr);
    runFor(0.2);
    ASSERT_NE(editor->tutorialController, nullptr);
    auto first = tutorial();
    // The help screens' restart (what the info panel's hookup calls) while one runs: nothing.
    OstrelEditorHelp::current().restartTutorial();
    EXPECT_EQ(tutorial(), first);
    first->skipTutorials();
    runFor(1.5);
    OstrelEditorHelp::current().restartTutorial();
    EXPECT_NE(editor->tutorialController, nullptr);
    EXPECT_NE(tutorial(), first);
    // Without a tutorial installed the first launch's help comes back on.
    tutorial()->skipTutorials();
    runFor(1.5);
    installTutorialLoading(nullptr);
    OstrelEditorHelp::current().setHelpDisabled(true);
    editor->restartTutorial();
    EXPECT_EQ(editor->tutorialController, nullptr);
    EXPECT_FALSE(OstrelHelp::isDisabled());
}

TEST_F(TutorialWalk, TheWelcomeSoundPlaysOnlyWithSoundsOn) {
    makeEditor();
    if (!editor) return;
    installTutorial();
    const std::string welcome = "onboarding Welcome crop.aif";
    auto played = [&] {
        size_t n = 0;
        for (const auto& e : services::SoundLog::shared().entries()) n += e.file == welcome;
        return n;
    };
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "sounds on" : "sounds off");
        store->setSoundsEnabled(on);
        services::SoundLog::shared().clear();
        editor->restartTutorial();
        ASSERT_TRUE(tutorial());
        ASSERT_TRUE(reach("welcome"));
        EXPECT_EQ(played(), on ? 1u : 0u);
        // The states after the welcome play it no more.
        ASSERT_TRUE(reach("drawSmile"));
        EXPECT_EQ(played(), on ? 1u : 0u);
        tutorial()->skipTutorials();
        runFor(1.5);
    }
}

namespace {
// Where a point of a guide drawn for the canvas's default rectangle belongs once the canvas
// shows the document in `now` (drawable pixels): the canvas point of the same document point, in
// window coordinates.
gfx::Point guidePointOnCanvas(OstrelView& canvas, gfx::Point g, const gfx::Rect& now) {
    const gfx::Rect D = canvas.defaultFrame();
    const double k = canvas.contentScaleFactor();
    const double sx = now.size.width / D.size.width, sy = now.size.height / D.size.height;
    const gfx::Point pixel(now.origin.x + (g.x * k - D.origin.x) * sx, now.origin.y + (g.y * k - D.origin.y) * sy);
    return canvas.convertPoint_toView(gfx::Point(pixel.x / k, pixel.y / k), nullptr);
}
}  // namespace

TEST_F(TutorialWalk, GuidesLieOverTheCanvasAsItIsZoomedMovedAndTurned) {
    makeEditor();
    if (!editor) return;
    installTutorial();
    editor->restartTutorial();
    auto t = tutorial();
    ASSERT_TRUE(t);
    ASSERT_TRUE(reach("welcome"));
    auto canvas = editor->canvas();
    // Held upright (the interface is not turned: the smile guide takes no turn into account).
    editor->rotateToInterfaceOrientation(1);
    const gfx::Rect D = canvas->defaultFrame();
    // Zoomed 1.5 times and moved off the centre.
    const gfx::Rect zoomed(D.origin.x - 0.4 * D.size.width, D.origin.y - 0.1 * D.size.height, 1.5 * D.size.width,
                           1.5 * D.size.height);
    canvas->setBriskoFrame(zoomed);
    const gfx::Size b = canvas->bounds().size;
    const std::vector<gfx::Point> probes{{0, 0}, {b.width, 0}, {b.width / 3, b.height / 4}, {b.width, b.height}};
    auto expectOver = [&](const ui::ViewRef& guide, const gfx::Rect& now, const std::vector<gfx::Point>& points) {
        for (gfx::Point g : points) {
            const gfx::Point at = guide->convertPoint_toView(g, nullptr), want = guidePointOnCanvas(*canvas, g, now);
            EXPECT_NEAR(at.x, want.x, 0.5) << pt(g);
            EXPECT_NEAR(at.y, want.y, 0.5) << pt(g);
        }
    };
    // The smile guide takes the canvas's transform when it is shown.
    ASSERT_TRUE(reach("drawSmile"));
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !t->imageDrawing->isHidden(); }, 5));
    expectOver(t->imageDrawing, zoomed, probes);

    // The eye guides follow every move of the canvas, also in a turned interface (where they
    // stay upright for the user: their middle follows the canvas's).
    for (int orientation : {1, 4, 3, 2}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        editor->rotateToInterfaceOrientation(orientation);
        canvas->setBriskoFrame(D);
        t->machine()->setState(t->stateForKey("pickBlack"));
        ASSERT_TRUE(reach("pickBlack"));
        ASSERT_FALSE(t->eyesContainer->isHidden());
        EXPECT_NEAR(t->orientation, editor->currentRotation(), 1e-9);
        canvas->setBriskoFrame(zoomed);
        editor->viewDidUpdate(*canvas);
        expectOver(t->eyesContainer, zoomed,
                   orientation == 1 ? probes : std::vector<gfx::Point>{{b.width / 2, b.height / 2}});
    }
    editor->rotateToInterfaceOrientation(1);
}

TEST_F(TutorialWalk, TheToolStepsWaitOnTheToolbarAndItsMenu) {
    fakeBars = false;
    editorlayouts::registerOptionbar();
    editorlayouts::registerToolbar();
    makeEditor();
    if (!editor) return;
    auto bar = std::dynamic_pointer_cast<OstrelToolbarViewController>(editor->toolBarViewController());
    ASSERT_TRUE(bar);
    installTutorial();
    ui::Application::sharedApplication().becomeActive();
    editor->loadSavedImages();  // the first launch: the tutorial comes once the cover has gone
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return editor->tutorialController != nullptr; }, 6));
    auto t = tutorial();
    ASSERT_TRUE(t);
    auto centre = [](const ui::ViewRef& v) {
        return v->convertPoint_toView({v->bounds().size.width / 2, v->bounds().size.height / 2}, nullptr);
    };
    // "Let's change tool now." points at the toolbar's button that opens the tool menu.
    auto selector = std::dynamic_pointer_cast<TutorialStatePickView>(t->stateForKey("pickToolSelector"));
    ASSERT_TRUE(selector);
    ASSERT_TRUE(bar->getToolSelectorButton());
    EXPECT_EQ(selector->target, bar->getToolSelectorButton());
    ASSERT_TRUE(reach("welcome"));
    t->machine()->setState(selector);
    ASSERT_TRUE(reach("pickToolSelector"));
    EXPECT_FALSE(editor->isToolBoxOpen());
    app->tap(centre(bar->getToolSelectorButton()));
    // "Select the contour tool": the menu is open and the hint points at the tool's button.
    ASSERT_TRUE(reach("pickFillTool"));
    ASSERT_TRUE(editor->isToolBoxOpen());
    auto pick = std::dynamic_pointer_cast<TutorialStatePickTool>(t->machine()->state());
    ASSERT_TRUE(pick);
    auto cell = editor->getToolCellAtIndex(7);
    ASSERT_TRUE(cell);
    EXPECT_EQ(pick->target, cell);
    // Closed without picking the tool, the step opens the menu again.
    editor->show_toolSelectorAnimated(false, false);
    runFor(1);
    EXPECT_FALSE(editor->getToolCellAtIndex(7) == nullptr);
    ASSERT_TRUE(editor->isToolBoxOpen());
    EXPECT_EQ(pick->target, editor->getToolCellAtIndex(7));
    // Picking it with the mouse moves on.
    runFor(1);
    app->tap(centre(editor->getToolCellAtIndex(7)));
    ASSERT_TRUE(reach("drawCircle"));
    EXPECT_EQ(store->tool0(), 7u);
}
