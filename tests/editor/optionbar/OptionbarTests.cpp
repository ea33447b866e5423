// The option bar: the sub-bar for each tool (state at once, look over 0.2 s), the undo and
// redo availability tables with the engine's queries counted, undo ending an edit before it
// undoes, the refusal, cancel and confirm, and the import point (a missing picture ignored, a
// second import on the resize tool placed). Then the bar in the editor screen over the real
// engine: a stroke taken away and back by the undo and redo buttons, and the stylus alert's
// disconnect letting the finger draw again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/SettingsKeys.h"
#include "editor/OstrelOptionbarViewController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/Sound.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TextInput.h"
#include "tests/editor/EditorFixture.h"

using namespace editortest;

namespace {

// The engine's undo queries, counted and answered as the test says.
class CountingEngine : public RecordingEngine {
public:
    int undoQueries = 0, redoQueries = 0;
    bool undoAnswer = false, redoAnswer = false;
    bool canUndo() override {
        ++undoQueries;
        return undoAnswer;
    }
    bool canRedo() override {
        ++redoQueries;
        return redoAnswer;
    }
    int getCurrentLayerIndex() override { return 1; }
};

// The editor as the bar meets it, writing down what it is asked.
class FakeBarEditor : public OstrelOptionbarEditor {
public:
    std::vector<std::string> calls;
    CountingEngine engineFake;
    std::shared_ptr<OstrelUserDefaults> storeRef;
    bool editingShape = false;
    uint64_t previous = 3;
    ui::ViewRef root = ui::View::withFrame({{0, 0}, {768, 1024}});

    OstrelEngine& engine() override { return engineFake; }
    std::shared_ptr<OstrelUserDefaults> store() override { return storeRef; }
    bool shapeIsEditing() const override { return editingShape; }
    void shapeToolCancelled() override { calls.push_back("shapeToolCancelled"); }
    void shapeToolDeselected() override { calls.push_back("shapeToolDeselected"); }
    void textToolCancelled() override { calls.push_back("textToolCancelled"); }
    void textToolDeselected() override { calls.push_back("textToolDeselected"); }
    void resizeToolCancelled() override { calls.push_back("resizeToolCancelled"); }
    void resizeToolDeselected() override { calls.push_back("resizeToolDeselected"); }
    void resizeToolSelected() override { calls.push_back("resizeToolSelected"); }
    void resizeToolSetIndex(int64_t layer) override { calls.push_back("setIndex " + std::to_string(layer)); }
    void resizeToolSetDefaultImage(const gfx::ImageRef& image) override {
        calls.push_back(image ? "setImage " + std::to_string(int(image->size().width)) : "setImage nil");
    }
    uint64_t previousTool0() const override { return previous; }
    ui::ViewRef editorView() override { return root; }
    ui::ViewRef hostView() override { return root; }
    void setCanvasNeedsDisplay() override { calls.push_back("setNeedsDisplay"); }
    void displayCanvasNow() override { calls.push_back("displayNow"); }
    void loadNewDrawing() override { calls.push_back("loadNewDrawing"); }
    void show_toolSelectorAnimated(bool show, bool) override { calls.push_back(show ? "toolMenu on" : "toolMenu off"); }
    void show_colorSelectorAnimated(bool show, bool) override { calls.push_back(show ? "colorBar on" : "colorBar off"); }
    void showLayersOnView(const ui::ViewRef&) override { calls.push_back("layers"); }
    void showSavedDrawings() override { calls.push_back("drawings"); }
    void showAlbumPhotoPicker(const std::string& album) override { calls.push_back("album " + album); }
    void showOnboardingOnView(const ui::ViewRef&) override { calls.push_back("onboarding"); }
    void showInfoOnView(const ui::ViewRef&) override { calls.push_back("info"); }
    void resizeToolSetScaleToFit(bool fit) override { calls.push_back(fit ? "fit" : "own size"); }
};

gfx::ImageRef picture(int width) {
    gfx::PixelBuffer px = gfx::PixelBuffer::make(width, 10, gfx::PixelBuffer::Format::RGBA8Premultiplied);
    return gfx::Image::make(std::move(px));
}

class Optionbar : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<testsupport::AppHarness>();
        if (!app->glAvailable()) GTEST_SKIP() << app->backend().error();
        store = app->store();
        // The editor screen under the bar: the engine is set up, and the harness lets it serve
        // the presets the tool changes ask for before the store goes.
        ASSERT_TRUE(app->showEditor());
        editor = std::make_shared<FakeBarEditor>();
        editor->storeRef = store;
        bar = core::make<OstrelOptionbarViewController>();
        bar->setEditor(editor);
        bar->loadViewIfNeeded();
        bar->view()->setFrame({{0, 0}, {768, 54}});
        app->window()->addSubview(bar->view());
        bar->view()->layoutIfNeeded();
    }
    // A tap on a button as the user makes it.
    void tap(const std::shared_ptr<ui::Button>& b) {
        app->tap(b->convertPoint_toView({b->bounds().size.width / 2, b->bounds().size.height / 2}, nullptr));
    }
    void TearDown() override {
        bar.reset();
        editor.reset();
        store.reset();
        app.reset();
    }
    // The drawing slot on tool t (no preset is loaded: the bar reads the slot only).
    void useTool(uint64_t t, bool eraser = false) {
        store->setTool0(t);
        store->setCurrentTool(eraser);
    }
    void runFor(double s) { core::RunLoop::main().runFor(s); }

    std::unique_ptr<testsupport::AppHarness> app;
    std::shared_ptr<OstrelUserDefaults> store;
    std::shared_ptr<FakeBarEditor> editor;
    std::shared_ptr<OstrelOptionbarViewController> bar;
};

}  // namespace

TEST_F(Optionbar, TheSubBarFollowsTheToolAtOnceAndSlidesInTwoTenths) {
    struct Row {
        bool eraser;
        uint64_t tool;
        bool shapeEditing, needsEdition, edition;
    };
    const Row rows[] = {
        {true, 13, false, false, false},  // the eraser: options whatever the drawing tool
        {true, 12, false, true, false},   {false, 14, true, false, true},  {false, 14, false, false, false},
        {false, 13, false, false, true},  {false, 12, false, true, true},  {false, 12, false, false, false},
        {false, 2, true, true, false},
    };
    // The tool changes below are the test's own calls (the store's announcements would come
    // after each preset loads).
    core::NotificationCenter::defaultCenter().removeObserver(bar.get());
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "eraser " << r.eraser << " tool " << r.tool << " shape " << r.shapeEditing
                                          << " needs " << r.needsEdition);
        bar->setNeedsOptions();
        runFor(0.3);
        useTool(r.tool, r.eraser);
        editor->editingShape = r.shapeEditing;
        if (r.needsEdition) {
            // The import point sets the flag; tool 12 then brings the edit sub-bar once.
            store->setTool0(1);
            bar->importImage_inLayer(picture(5), 0);
            useTool(r.tool, r.eraser);
        }
        bar->toolDidChange(core::Value());
        // The state is right at once (the toolbar asks it during the slide)...
        EXPECT_EQ(bar->isInEditionMode(), r.edition);
        EXPECT_EQ(bar->isInOptionMode(), !r.edition);
        // ... and the look follows in 0.2 s: the shown sub-bar in place, the other 54 points up.
        runFor(0.25);
        const ui::ViewRef shown = r.edition ? bar->editionView() : bar->optionsView();
        const ui::ViewRef hidden = r.edition ? bar->optionsView() : bar->editionView();
        EXPECT_DOUBLE_EQ(bar->offsetOf(shown), 0);
        EXPECT_DOUBLE_EQ(bar->offsetOf(hidden), 54);
        EXPECT_FALSE(shown->isHidden());
        EXPECT_TRUE(hidden->isHidden());
        EXPECT_DOUBLE_EQ(shown->alpha(), 1);
    }
    // The cutter's flag is used once: the next change to tool 12 shows the options.
    useTool(12);
    bar->toolDidChange(core::Value());
    bar->toolDidChange(core::Value());
    EXPECT_TRUE(bar->isInOptionMode());
}

TEST_F(Optionbar, UndoAndRedoAvailabilityAsksTheEngineOnlyWhenNoEditDecides) {
    struct Row {
        bool eraser;
        uint64_t tool;
        bool shapeEditing, optionMode, engineSays;
        bool canUndo, undoAsked, canRedo, redoAsked;
    };
    const Row rows[] = {
        // An edit under way can be undone without asking; it cannot be redone.
        {false, 13, false, false, false, true, false, false, false},
        {false, 12, false, true, false, true, false, false, true},   // the cutter waiting: redo asks
        {false, 12, false, false, true, true, false, false, false},  // the cutter editing
        {false, 14, true, false, false, true, false, false, false},
        {false, 14, false, true, true, true, true, true, true},      // a shape tool not editing asks
        {false, 2, false, true, true, true, true, true, true},
        {false, 2, false, true, false, false, true, false, true},
        // With the eraser the drawing tool does not count.
        {true, 13, false, true, false, false, true, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "eraser " << r.eraser << " tool " << r.tool << " shape " << r.shapeEditing
                                          << " options " << r.optionMode << " engine " << r.engineSays);
        useTool(r.tool, r.eraser);
        editor->editingShape = r.shapeEditing;
        if (r.optionMode) bar->setNeedsOptions();
        else bar->setNeedsEdition();
        editor->engineFake.undoAnswer = editor->engineFake.redoAnswer = r.engineSays;
        editor->engineFake.undoQueries = editor->engineFake.redoQueries = 0;
        EXPECT_EQ(bar->canUndo(), r.canUndo);
        EXPECT_EQ(editor->engineFake.undoQueries, r.undoAsked ? 1 : 0);
        EXPECT_EQ(bar->canRedo(), r.canRedo);
        EXPECT_EQ(editor->engineFake.redoQueries, r.redoAsked ? 1 : 0);
        bar->updateRedoButton();
        EXPECT_EQ(bar->redoButton()->isHidden(), !r.canRedo);
    }
}

TEST_F(Optionbar, UndoWhileEditingCommitsGoesBackToThePreviousToolThenUndoes) {
    auto token = core::NotificationCenter::defaultCenter().addObserverForName(
        settings::kDidUndo, nullptr,
        [this](const core::Notification&) { editor->calls.push_back("undo with tool " + std::to_string(store->tool0())); });
    struct Row {
        uint64_t tool;
        bool shapeEditing, edition;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {13, false, true, {"textToolDeselected", "setNeedsDisplay", "displayNow", "undo with tool 3", "setNeedsDisplay"}},
        {14, true, true, {"shapeToolDeselected", "setNeedsDisplay", "displayNow", "undo with tool 3", "setNeedsDisplay"}},
        {12, false, true, {"resizeToolDeselected", "setNeedsDisplay", "displayNow", "undo with tool 3", "setNeedsDisplay"}},
        // The cutter waiting for a selection starts over and the last drawing step is undone.
        {12, false, false,
         {"resizeToolDeselected", "resizeToolSelected", "setNeedsDisplay", "displayNow", "undo with tool 12",
          "setNeedsDisplay"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tool);
        useTool(r.tool);
        editor->editingShape = r.shapeEditing;
        if (r.edition) bar->setNeedsEdition();
        else bar->setNeedsOptions();
        editor->calls.clear();
        editor->engineFake.undoQueries = 0;
        editor->engineFake.undoAnswer = true;
        bar->undo(core::Value());
        EXPECT_EQ(editor->calls, r.calls);
        if (r.edition) {
            EXPECT_EQ(editor->engineFake.undoQueries, 0) << "an edit decides without the engine";
        }
    }
    core::NotificationCenter::defaultCenter().removeObserver(token.get());
}

TEST_F(Optionbar, NothingToUndoIsRefusedWithTheSoundAndTheNopeImage) {
    int undos = 0;
    auto token = core::NotificationCenter::defaultCenter().addObserverForName(
        settings::kDidUndo, nullptr, [&undos](const core::Notification&) { ++undos; });
    useTool(2);
    bar->setNeedsOptions();
    store->setSoundsEnabled(true);
    services::SoundLog::shared().clear();
    editor->engineFake.undoAnswer = false;
    bar->undo(core::Value());
    EXPECT_EQ(undos, 0);
    ASSERT_EQ(services::SoundLog::shared().count(), 1u);
    EXPECT_EQ(services::SoundLog::shared().entries()[0].file, "no01.aif");
    ASSERT_TRUE(bar->nopeView());
    EXPECT_EQ(bar->nopeView()->superview().get(), editor->root.get());
    EXPECT_EQ(bar->nopeView()->center(), (gfx::Point{384, 512}));
    runFor(0.9);
    EXPECT_TRUE(bar->nopeView()) << "shown for a second";
    runFor(0.5);
    EXPECT_FALSE(bar->nopeView());
    EXPECT_TRUE(editor->root->subviews().empty());

    // Redo likewise; with sounds off only the image.
    store->setSoundsEnabled(false);
    services::SoundLog::shared().clear();
    bar->redo(core::Value());
    EXPECT_EQ(services::SoundLog::shared().count(), 0u);
    EXPECT_TRUE(bar->nopeView());
    EXPECT_TRUE(editor->calls.empty());
    core::NotificationCenter::defaultCenter().removeObserver(token.get());
}

TEST_F(Optionbar, CancelAndConfirmEndTheEditAndReturnToThePreviousTool) {
    struct Row {
        bool eraser;
        uint64_t tool;
        bool confirm;
        std::string call;  // empty: nothing happens
    };
    const Row rows[] = {
        {false, 14, false, "shapeToolCancelled"}, {false, 14, true, "shapeToolDeselected"},
        {false, 13, false, "textToolCancelled"},  {false, 13, true, "textToolDeselected"},
        {false, 12, false, "resizeToolCancelled"}, {false, 12, true, "resizeToolDeselected"},
        {false, 2, true, ""},                      {true, 13, true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.tool << " confirm " << r.confirm << " eraser " << r.eraser);
        store->setTool0(1);
        bar->transformCurrentLayer();  // the layer transform mode, ended by tool 12's cancel or confirm
        useTool(r.tool, r.eraser);
        editor->calls.clear();
        if (r.confirm) bar->confirm(core::Value());
        else bar->cancel(core::Value());
        if (r.call.empty()) {
            EXPECT_TRUE(editor->calls.empty());
            EXPECT_EQ(store->tool0(), r.tool);
        } else {
            EXPECT_EQ(editor->calls, std::vector<std::string>{r.call});
            EXPECT_EQ(store->tool0(), 3u);
        }
        // Only ending the resize tool's edit ends the layer transform.
        EXPECT_EQ(bar->isInLayerTransformMode(), !(r.tool == 12 && !r.call.empty()));
    }
}

TEST_F(Optionbar, ImportsPlaceThePictureAndASecondImportOnTheResizeToolRestarts) {
    // No picture: nothing at all (it must not become a layer transform).
    useTool(2);
    bar->importImage_inLayer(nullptr, 0);
    EXPECT_TRUE(editor->calls.empty());
    EXPECT_EQ(store->tool0(), 2u);
    EXPECT_FALSE(bar->resizeNeedsEdition());

    // From a drawing tool: the picture and the layer go to the resize tool, tool 12 is chosen
    // and its tool change brings the edit sub-bar.
    bar->importImage_inLayer(picture(7), 1);
    EXPECT_EQ(editor->calls, (std::vector<std::string>{"setIndex 1", "setImage 7"}));
    EXPECT_EQ(store->tool0(), 12u);
    EXPECT_TRUE(bar->resizeNeedsEdition());
    bar->toolDidChange(core::Value());
    EXPECT_TRUE(bar->isInEditionMode());

    // Again while the resize tool is current: choosing tool 12 again changes nothing, so the
    // picture being placed is dropped and the placement starts over with the new one.
    editor->calls.clear();
    bar->importImage_inLayer(picture(9), 0);
    EXPECT_EQ(editor->calls,
              (std::vector<std::string>{"resizeToolCancelled", "setIndex 0", "setImage 9", "resizeToolSelected"}));
    EXPECT_TRUE(bar->isInEditionMode());
    EXPECT_FALSE(bar->resizeNeedsEdition());

    // The pickers' entries: the engine's current layer, and the coordinator's layer.
    editor->calls.clear();
    useTool(2);
    bar->imagePickerDidSelectImage_fromURL(picture(4), "");
    EXPECT_EQ(editor->calls[0], "setIndex 1");
    useTool(2);
    bar->setIndex(2);
    editor->calls.clear();
    bar->imagePickerMaster_gotPhoto(picture(4));
    EXPECT_EQ(editor->calls[0], "setIndex 2");
}

TEST_F(Optionbar, EveryButtonShowsItsIconsAndSendsItsCommand) {
    struct Row {
        std::shared_ptr<ui::Button> button;
        std::string call;
    };
    OstrelOptionbarViewController::setScreenOpener("layers", [](const ui::ViewRef&) {});
    auto withLayers = core::make<OstrelOptionbarViewController>();
    withLayers->setEditor(editor);
    withLayers->loadViewIfNeeded();
    withLayers->view()->setFrame({{0, 100}, {768, 54}});
    app->window()->addSubview(withLayers->view());
    withLayers->view()->layoutIfNeeded();
    OstrelOptionbarViewController::setScreenOpener("layers", nullptr);
    EXPECT_FALSE(withLayers->layersButton()->isHidden());
    EXPECT_TRUE(bar->layersButton()->isHidden()) << "no layers panel installed";
    EXPECT_FALSE(bar->infoButton()) << "no info panel installed";
    useTool(2);
    const Row rows[] = {
        {bar->menuButton(), "drawings"}, {bar->newButton(), "loadNewDrawing"}, {withLayers->layersButton(), "layers"},
        {bar->helpButton(), "onboarding"}, {bar->cancelButton(), ""},       {bar->confirmButton(), ""},
        {bar->undoButton(), ""},         {bar->redoButton(), ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.call);
        ASSERT_TRUE(r.button);
        EXPECT_TRUE(r.button->imageForState(ui::ControlStateNormal));
        EXPECT_TRUE(r.button->imageForState(ui::ControlStateHighlighted));
        EXPECT_EQ(r.button->imageForState(ui::ControlStateNormal)->size(), gfx::Size(44, 44));
        editor->calls.clear();
        if (r.button->superview()->isHidden()) {
            // The other sub-bar: bring it in first.
            if (r.button->superview() == bar->editionView()) bar->setNeedsEdition();
            else bar->setNeedsOptions();
            runFor(0.3);
        }
        tap(r.button);
        if (!r.call.empty()) {
            EXPECT_EQ(editor->calls, std::vector<std::string>{r.call});
        }
    }
    // A tap on the bar's background puts the tool menu and the colour bar away.
    editor->calls.clear();
    bar->optionBarViewTapped(core::Value());
    EXPECT_EQ(editor->calls, (std::vector<std::string>{"toolMenu off", "colorBar off"}));
}

TEST_F(Optionbar, PastingWhileAPictureIsPlacedPlacesThePastedOneInstead) {
    auto& board = OstrelServices::current()->pasteboard();
    board.setImage(picture(11));
    useTool(2);
    bar->pasteImage(core::Value());
    // In the current layer, at its own size, with the resize tool.
    EXPECT_EQ(editor->calls, (std::vector<std::string>{"setIndex 1", "setImage 11", "own size"}));
    EXPECT_EQ(store->tool0(), 12u);
    bar->toolDidChange(core::Value());
    EXPECT_TRUE(bar->isInEditionMode());

    // On tool 12 the picture being placed is abandoned and placement starts again.
    editor->calls.clear();
    board.setImage(picture(13));
    bar->pasteImage(core::Value());
    EXPECT_EQ(editor->calls, (std::vector<std::string>{"resizeToolCancelled", "setIndex 1", "setImage 13", "own size",
                                                       "resizeToolSelected"}));
    EXPECT_TRUE(bar->isInEditionMode());

    // In the background: layer 0, fitted.
    useTool(2);
    editor->calls.clear();
    bar->pasteImageInBackground(core::Value());
    EXPECT_EQ(editor->calls, (std::vector<std::string>{"setIndex 0", "setImage 13"}));

    // Nothing on the pasteboard: nothing happens, even on tool 12.
    board.setImage(nullptr);
    editor->calls.clear();
    bar->pasteImage(core::Value());
    EXPECT_TRUE(editor->calls.empty());
}

// ---- In the editor screen, over the real engine -------------------------------------------------

namespace {

class OptionbarInEditor : public EditorTest {
protected:
    void SetUp() override {
        fakeBars = false;
        ui::LayoutRegistry::registerClass(kToolbarSegue, [] { return core::make<FakeToolBar>(); });
        editorlayouts::registerOptionbar();
        makeEditor();
    }
    std::shared_ptr<OstrelOptionbarViewController> bar() const {
        return std::dynamic_pointer_cast<OstrelOptionbarViewController>(editor->optionBarViewController());
    }
    // The window point at the middle of a view.
    gfx::Point centreOf(const ui::ViewRef& v) const {
        return v->convertPoint_toView({v->bounds().size.width / 2, v->bounds().size.height / 2}, nullptr);
    }
    // Pixels darker than the paper in the square of half side h (points) about the window's middle.
    int darkInTheMiddle(double h) {
        const gfx::PixelBuffer f = app->frame();
        const double scale = double(f.width) / window->bounds().size.width;
        const gfx::Size w = window->bounds().size;
        int n = 0;
        for (int y = int((w.height / 2 - h) * scale); y < int((w.height / 2 + h) * scale); ++y)
            for (int x = int((w.width / 2 - h) * scale); x < int((w.width / 2 + h) * scale); ++x) {
                const uint8_t* p = &f.bytes[size_t(y) * f.bytesPerRow + size_t(x) * 4];
                n += p[0] + p[1] + p[2] < 600;
            }
        return n;
    }
    // Pixels of the frame's row y (window points) darker than the paper, between x0 and x1.
    int darkOnRow(double y, double x0, double x1) {
        const gfx::PixelBuffer f = app->frame();
        const double scale = double(f.width) / window->bounds().size.width;
        const size_t row = size_t(y * scale);
        int n = 0;
        for (int x = int(x0 * scale); x < int(x1 * scale); ++x) {
            const uint8_t* p = &f.bytes[row * f.bytesPerRow + size_t(x) * 4];
            n += p[0] + p[1] + p[2] < 600;
        }
        return n;
    }
};

}  // namespace

TEST_F(OptionbarInEditor, TheUndoAndRedoButtonsTakeAStrokeAwayAndBringItBack) {
    auto b = bar();
    ASSERT_TRUE(b) << "the option bar fills its slot";
    EXPECT_TRUE(b->isInOptionMode());
    // The launch sequence opens a drawing and slides the launch cover away.
    editor->loadSavedImages();
    runFor(4);
    const double y = 400;
    ASSERT_EQ(darkOnRow(y, 100, 500), 0) << "blank paper";
    std::vector<gfx::Point> line;
    for (int x = 100; x <= 500; x += 10) line.push_back({double(x), y});
    app->stroke(line);
    runFor(0.5);
    const int drawn = darkOnRow(y, 100, 500);
    ASSERT_GT(drawn, 200) << "the stroke paints";

    app->tap(centreOf(b->undoButton()));
    runFor(0.5);
    EXPECT_EQ(darkOnRow(y, 100, 500), 0) << "undo takes the stroke away";
    b->updateRedoButton();
    ASSERT_FALSE(b->redoButton()->isHidden());
    app->tap(centreOf(b->redoButton()));
    runFor(0.5);
    EXPECT_EQ(darkOnRow(y, 100, 500), drawn) << "redo brings it back";
    // Nothing more to redo: the button goes.
    b->updateRedoButton();
    EXPECT_TRUE(b->redoButton()->isHidden());
}

TEST_F(OptionbarInEditor, ConfirmPaintsAShapeAsOneUndoStepAndCancelLeavesTheLayerAlone) {
    auto b = bar();
    ASSERT_TRUE(b);
    editor->loadSavedImages();
    runFor(4);
    ASSERT_EQ(darkInTheMiddle(120), 0) << "blank paper";

    // The shape tool, entered as the toolbar enters it: a shape is placed and edited.
    store->setTool0(14);
    drawCanvas();
    runFor(0.3);
    editor->shapeToolSelected();
    runFor(0.3);
    ASSERT_TRUE(editor->shapeIsEditing());
    ASSERT_TRUE(b->isInEditionMode()) << "the edit sub-bar while the shape is edited";
    app->tap(centreOf(b->cancelButton()));
    runFor(0.5);
    drawCanvas();
    runFor(0.2);
    EXPECT_FALSE(editor->shapeIsEditing());
    EXPECT_EQ(darkInTheMiddle(120), 0) << "cancel leaves the layer unchanged";
    EXPECT_EQ(store->tool0(), 1u) << "back to the tool before";
    EXPECT_TRUE(b->isInOptionMode());

    store->setTool0(14);
    drawCanvas();
    runFor(0.3);
    editor->shapeToolSelected();
    runFor(0.3);
    ASSERT_TRUE(b->isInEditionMode());
    app->tap(centreOf(b->confirmButton()));
    runFor(0.5);
    drawCanvas();
    runFor(0.2);
    const int painted = darkInTheMiddle(120);
    EXPECT_GT(painted, 100) << "confirm paints the shape into the layer";
    EXPECT_TRUE(b->isInOptionMode());
    // One undo takes the whole shape away.
    app->tap(centreOf(b->undoButton()));
    runFor(0.5);
    drawCanvas();
    runFor(0.2);
    EXPECT_EQ(darkInTheMiddle(120), 0);
}

TEST_F(OptionbarInEditor, TheStylusAlertsDisconnectLetsTheFingerDrawAgain) {
    auto b = bar();
    ASSERT_TRUE(b);
    editor->loadSavedImages();
    runFor(4);
    // A stylus was seen and fingers do nothing while it is in use.
    store->setFingerAction(0);
    editor->canvas()->setPencilConnected(true);
    const double y = 400;
    std::vector<gfx::Point> line;
    for (int x = 100; x <= 500; x += 10) line.push_back({double(x), y});
    app->stroke(line);
    runFor(0.5);
    ASSERT_EQ(darkOnRow(y, 100, 500), 0) << "the finger is refused while the stylus is in use";
    ASSERT_FALSE(b->stylusButton()->isHidden()) << "the refusal shows the stylus button";

    app->tap(centreOf(b->stylusButton()));
    runFor(0.5);
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(editor->presentedViewController());
    ASSERT_TRUE(alert) << "the stylus button opens its alert";
    EXPECT_EQ(alert->title(), "Pencil Connected");
    EXPECT_EQ(alert->message(), "Your 'Finger action' preference is set to: Palm rejection");
    ASSERT_GE(alert->actions().size(), 1u);
    ASSERT_EQ(alert->actions()[0]->title(), "Disconnect Pencil");
    alert->chooseAction(alert->actions()[0]);
    runFor(0.5);
    EXPECT_FALSE(editor->canvas()->isPencilConnected());
    app->stroke(line);
    runFor(0.5);
    EXPECT_GT(darkOnRow(y, 100, 500), 200) << "the finger draws again";
}

// Opening the layers abandons an edit under way first: the shape or text is dropped, not
// painted, and the tool before it comes back.
TEST_F(Optionbar, OpeningTheLayersCancelsAnEditUnderWay) {
    struct Row {
        uint64_t tool;
        std::vector<std::string> calls;
        uint64_t after;
    };
    const Row rows[] = {
        {14, {"shapeToolCancelled", "layers"}, 3},
        {13, {"textToolCancelled", "layers"}, 3},
        {2, {"layers"}, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tool);
        store->setTool0(3);
        useTool(r.tool);
        editor->calls.clear();
        bar->showLayers(core::Value());
        EXPECT_EQ(editor->calls, r.calls);
        EXPECT_EQ(store->tool0(), r.after);
    }
}

// Typing a text moves the edit sub-bar's content out of the way of a keyboard drawn over the
// screen and brings it back when the typing ends; where typing brings up no such keyboard (a
// desktop's), cancel and confirm stay where they are, shown, so the text can be kept or dropped.
TEST_F(Optionbar, TypingHidesCancelAndConfirmOnlyForAKeyboardOverTheScreen) {
    struct HooksBack {
        ~HooksBack() { ui::TextInput::setHooks({}); }
    } back;
    useTool(13);
    bar->toolDidChange(core::Value());
    runFor(0.3);
    ASSERT_TRUE(bar->isInEditionMode());
    const ui::ViewRef edition = bar->editionView();
    for (bool screenKeyboard : {false, true}) {
        SCOPED_TRACE(screenKeyboard);
        ui::TextInput::setHooks({nullptr, nullptr, [screenKeyboard] { return screenKeyboard; }});
        bar->textToolDidBecomeFirstResponder();
        runFor(0.3);
        EXPECT_DOUBLE_EQ(edition->alpha(), screenKeyboard ? 0 : 1);
        EXPECT_DOUBLE_EQ(bar->offsetOf(edition), screenKeyboard ? 54 : 0);
        bar->textToolDidResignFirstResponder();
        runFor(0.3);
        EXPECT_DOUBLE_EQ(edition->alpha(), 1);
        EXPECT_DOUBLE_EQ(bar->offsetOf(edition), 0);
    }
}
