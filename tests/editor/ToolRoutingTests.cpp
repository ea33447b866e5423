// The editor as the canvas's delegate: which strokes and taps each tool admits, zoom and move,
// the brush colour sent to the engine, the long-press eyedropper and the stylus hint.
#include "canvas/OstrelTool.h"
#include "tests/editor/EditorFixture.h"
#include "uikit/ColorUtilities.h"
#include "uikit/DecorationViews.h"

namespace editortest {
namespace {

// Plays the canvas by calling the editor's delegate methods directly, then checks the returned
// permission, the settings store and the calls recorded by the fixture's engine. selectTool
// chooses the tool and the active slot, and at() turns a horizontal position in points into the
// drawable pixels the delegate expects. The engine's call list keeps growing during a test, so
// tests that look at its last entry clear it before the step in question where older calls could
// mislead. Timed effects such as the bucket's ring and the stylus hint are followed by running the
// app for set intervals.
class ToolRouting : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        profile = ui::DeviceProfile::phone();  // portrait: the root view and the canvas share their x axis
        makeEditor();
        // Returns without skipping, so the test body still runs with a null canvas. That is why
        // each test repeats the editor check.
        if (!editor) return;
        drawCanvas();
        canvas = editor->canvas();
        // Pixels per point. With a scale of 2, at(100) gives the pixel position (200, 600).
        scale = canvas->drawableWidth() / canvas->bounds().size.width;
    }
    // Puts the tool in the drawing slot, which also makes that slot active. For the eraser case
    // the write to the other slot must come second, because the last slot written is the current
    // one; the tool number then stays in the inactive drawing slot.
    void selectTool(int64_t tool, bool eraser) {
        store->setTool0(uint64_t(tool));
        if (eraser) store->setTool1(0);
        ASSERT_EQ(int64_t(store->tool0()), tool);
        ASSERT_EQ(store->currentTool(), eraser);
    }
    // A point x points from the root view's left edge, in drawable pixels.
    gfx::Point at(double x) const { return gfx::Point(x * scale, 300 * scale); }
    double width() const { return editor->view()->bounds().size.width; }
    // Counts the circle views directly inside the container, which is how the bucket's ring shows
    // up.
    size_t rings() const {
        size_t n = 0;
        for (const auto& v : editor->containerView()->subviews()) n += bool(std::dynamic_pointer_cast<OstrelCircleView>(v));
        return n;
    }

    std::shared_ptr<OstrelView> canvas;
    double scale = 1;
};

TEST_F(ToolRouting, EachToolAdmitsItsStrokesAndTaps) {
    if (!editor) return;
    struct Case {
        int64_t tool;
        bool eraser;
        bool tap;
        bool admitted;
    };
    // The same numbers 13 and 14 are refused in the drawing slot and admitted with the eraser
    // active, so the slot is decided before the tool number.
    const Case cases[] = {
        {1, false, false, true},  {1, false, true, true},   // a brush
        {7, false, false, true},  {7, false, true, false},  // the contour fill needs an outline
        {13, false, false, false}, {13, false, true, false},
        {14, false, false, false}, {14, false, true, false},
        {13, true, false, true},  {14, true, true, true},  {6, true, false, true},  // the eraser slot takes all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("tool " + std::to_string(c.tool) + (c.eraser ? " eraser" : "") + (c.tap ? " tap" : " stroke"));
        selectTool(c.tool, c.eraser);
        EXPECT_EQ(editor->view_shouldBeginStrokeAtPoint_tap(*canvas, at(100), c.tap), c.admitted);
        // 21 points from the right edge: as anywhere; 19 points from it: never.
        EXPECT_EQ(editor->view_shouldBeginStrokeAtPoint_tap(*canvas, at(width() - 21), c.tap), c.admitted);
        // The strip applies to the eraser rows too. On a root view 390 points wide, x = 369 is
        // judged by the tool and x = 371 is refused.
        EXPECT_FALSE(editor->view_shouldBeginStrokeAtPoint_tap(*canvas, at(width() - 19), c.tap));
    }
}

TEST_F(ToolRouting, TheBucketFillsAtTheTouchAfterItsRingAndNeverStartsAStroke) {
    if (!editor) return;
    selectTool(OstrelToolIndexBucket, false);
    for (bool tap : {true, false}) {
        SCOPED_TRACE(tap ? "tap" : "stroke");
        // The answer is false for a tap and a stroke alike: the editor handles the touch itself
        // and the canvas must not begin a stroke of its own.
        EXPECT_FALSE(editor->view_shouldBeginStrokeAtPoint_tap(*canvas, at(100), tap));
        EXPECT_EQ(rings(), 1u);
        // Long enough for the ring to remove itself, so the second pass starts from none and its
        // count of 1 is its own.
        runFor(0.6);
        EXPECT_EQ(rings(), 0u);
    }
    // Past the right-edge strip nothing happens at all.
    EXPECT_FALSE(editor->view_shouldBeginStrokeAtPoint_tap(*canvas, at(width() - 19), true));
    EXPECT_EQ(rings(), 0u);
}

TEST_F(ToolRouting, TheCutterStartsOnATapWithAOnePointStrokeAndRefusesWhileEditing) {
    if (!editor) return;
    engine->passThrough = false;  // the engine's stroke is the cutter's business, not this test's
    selectTool(OstrelToolIndexCutter, false);
    gfx::Point p = at(120);
    // Refused although the cutter starts: the editor sends the engine the one-point stroke itself,
    // and admitting the tap would have the canvas draw as well.
    EXPECT_FALSE(editor->view_shouldBeginStrokeAtPoint_tap(*canvas, p, true));
    EXPECT_TRUE(editor->cutterSelected());
    std::vector<std::string> expected = {"touchBegan 0 " + pt(p), "touchEnded 1 " + pt(p)};
    // Keeps only the touch entries, since the engine records other calls in the same list.
    std::vector<std::string> touches;
    for (const auto& c : engine->calls)
        if (c.rfind("touch", 0) == 0) touches.push_back(c);
    EXPECT_EQ(touches, expected);
    // A second tap or a stroke while the cutter edits: refused, nothing sent.
    EXPECT_FALSE(editor->view_shouldBeginStrokeAtPoint_tap(*canvas, p, true));
    EXPECT_FALSE(editor->view_shouldBeginStrokeAtPoint_tap(*canvas, p, false));
    // Still the began and ended pair from the first tap.
    EXPECT_EQ(engine->count("touch"), 2u);
    // Cancelling ends the cutter's editing, without which the next stroke would be refused like
    // the two above.
    editor->cutterToolCancelled();
    EXPECT_FALSE(editor->cutterSelected());
    // A stroke starts the cutter and is admitted.
    EXPECT_TRUE(editor->view_shouldBeginStrokeAtPoint_tap(*canvas, p, false));
    EXPECT_TRUE(editor->cutterSelected());
    EXPECT_EQ(engine->count("touch"), 2u);
    editor->cutterToolCancelled();
}

TEST_F(ToolRouting, ZoomAndMoveFollowTheTool) {
    if (!editor) return;
    struct Case {
        int64_t tool;
        bool eraser, optionMode;
        bool zoom, move;
    };
    // Tool 12 is the one that splits the two answers: in option mode it zooms but still doesn't
    // move. With the eraser active, 12 and 13 behave like a brush.
    const Case cases[] = {
        {1, false, false, true, true},    {7, false, false, true, true},   {13, false, false, false, false},
        {14, false, false, false, false}, {12, false, false, false, false}, {12, false, true, true, false},
        {13, true, false, true, true},    {12, true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("tool " + std::to_string(c.tool) + (c.eraser ? " eraser" : "") + (c.optionMode ? " options" : ""));
        selectTool(c.tool, c.eraser);
        optionBar()->optionMode = c.optionMode;
        // 3 is not among the tools in the table, so finding it in the drawing slot can only come
        // from the fallback.
        toolBar()->previous = 3;
        // Zoom has to be asked first. A refused move changes the drawing tool, for example from 12
        // to 3, and the zoom question would then be about the wrong tool.
        EXPECT_EQ(editor->viewShouldBeginToZoom(*canvas), c.zoom);
        EXPECT_EQ(editor->viewShouldBeginToMove(*canvas), c.move);
        // A refused move on 12, 13 or 14 hands the drawing slot back to the previous tool.
        if (!c.move) {
            EXPECT_EQ(store->tool0(), 3u);
        }
    }
}

TEST_F(ToolRouting, TheBrushColourFollowsTheSlotAndTheTool) {
    if (!editor) return;
    // 0x33, 0x66 and 0x99 are 51, 102 and 153 of 255, hence 0.200, 0.400 and 0.600 below. Brushes
    // 1 and 3 send this colour, the other rows send black.
    editor->setColor0(*uikit::colorWithHexString("#336699"));
    struct Case {
        int64_t tool;
        bool eraser;
        const char* sent;
    };
    const Case cases[] = {
        {1, false, "color 0.200 0.400 0.600"}, {3, false, "color 0.200 0.400 0.600"},
        {7, false, "color 0.000 0.000 0.000"}, {12, false, "color 0.000 0.000 0.000"},
        {13, false, "color 0.000 0.000 0.000"}, {14, false, "color 0.000 0.000 0.000"},
        {1, true, "color 0.000 0.000 0.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("tool " + std::to_string(c.tool) + (c.eraser ? " eraser" : ""));
        selectTool(c.tool, c.eraser);
        engine->calls.clear();
        editor->updateColor();
        // Calling back() on an empty list is undefined, so the test stops here if nothing was
        // sent.
        ASSERT_FALSE(engine->calls.empty());
        EXPECT_EQ(engine->calls.back(), c.sent);
    }
    // The other slot, once active, is what the engine gets.
    selectTool(1, false);
    editor->setColor1(*uikit::colorWithHexString("#ff0000"));
    editor->setColorKey("color1");
    engine->calls.clear();
    editor->updateColor();
    EXPECT_EQ(engine->calls.back(), "color 1.000 0.000 0.000");
}

TEST_F(ToolRouting, SlotButtonsSwitchTheSlotOrOpenThePanelForTheActiveOne) {
    if (!editor) return;
    editor->color0Button = core::make<ui::Button>();
    editor->color1Button = core::make<ui::Button>();
    std::vector<std::string> opened;
    // The hook is static and the lambda holds a reference to the local list, so it must be reset
    // before the test ends.
    OstrelViewController::setColorPanelPresenting([&](OstrelViewController&, const std::string& key) { opened.push_back(key); });
    editor->setColor1(*uikit::colorWithHexString("#00ff00"));
    editor->setColorKey("color0");
    engine->calls.clear();
    // The first press on the inactive slot only switches to it and sends its colour. The second
    // press finds it active and opens the panel with its key.
    editor->color(editor->color1Button);
    EXPECT_EQ(editor->colorKey(), "color1");
    EXPECT_EQ(engine->calls.back(), "color 0.000 1.000 0.000");
    EXPECT_TRUE(opened.empty());
    editor->color(editor->color1Button);
    EXPECT_EQ(opened, std::vector<std::string>{"color1"});
    OstrelViewController::setColorPanelPresenting(nullptr);
}

TEST_F(ToolRouting, TheEyedropperWritesTheActiveSlotAndTheEngineGetsIt) {
    if (!editor) return;
    EXPECT_EQ(editor->viewShouldBeginLongPress(*canvas), store->longPressEnabled());
    store->setLongPressEnabled(false);
    EXPECT_FALSE(editor->viewShouldBeginLongPress(*canvas));
    std::vector<std::string> names;
    // Listens for this editor's notification alone; exactly one is expected for a pick.
    auto token = core::NotificationCenter::defaultCenter().addObserverForName(
        kOstrelColor0DidUpdate, editor, [&](const core::Notification& n) { names.push_back(n.name()); });
    engine->calls.clear();
    editor->colorPicker_didSelectColor(*editor->colorPickerTool(), *uikit::colorWithHexString("#804020"));
    EXPECT_EQ(uikit::hexString(editor->color0()), "#804020");
    EXPECT_EQ(names.size(), 1u);
    // 0x80, 0x40 and 0x20 are 128, 64 and 32 of 255, which round to 0.502, 0.251 and 0.125.
    EXPECT_EQ(engine->calls.back(), "color 0.502 0.251 0.125");
    EXPECT_EQ(defaults->stringForKey(kOstrelColor0Key), "#804020");
    core::NotificationCenter::defaultCenter().removeObserver(token.get());
}

TEST_F(ToolRouting, TheStylusHintStaysUntilThreeSecondsAfterTheLastRefusal) {
    if (!editor) return;
    auto hint = optionBar()->stylus;
    hint->setHidden(true);
    editor->viewWillPreventFingerDrawing(*canvas);
    editor->viewDidPreventFingerDrawing(*canvas);
    EXPECT_FALSE(hint->isHidden());
    runFor(2.0);
    // The second refusal, 2 s after the first, must restart the wait and not leave the first one's
    // running.
    editor->viewWillPreventFingerDrawing(*canvas);
    editor->viewDidPreventFingerDrawing(*canvas);
    runFor(2.9);  // 4.9 s after the first refusal
    EXPECT_FALSE(hint->isHidden());
    EXPECT_EQ(hint->alpha(), 1);
    // Now 3.4 s after the second refusal, past the 3 s wait and the fade.
    runFor(0.5);  // the fade has run
    EXPECT_TRUE(hint->isHidden());
    // Hiding is done by the hidden flag, and alpha returns to 1; left at 0, the hint would stay
    // invisible the next time it is unhidden.
    EXPECT_EQ(hint->alpha(), 1);
}

TEST_F(ToolRouting, UndoGesturesSwapTheInfoButtonAndTheZoomIcon) {
    if (!editor) return;
    editor->viewDidDisableUndoRedoGestures(*canvas);
    EXPECT_EQ(optionBar()->info->alpha(), 0);
    EXPECT_EQ(optionBar()->zoom->alpha(), 1);
    editor->viewDidEnableUndoRedoGestures(*canvas);
    EXPECT_EQ(optionBar()->info->alpha(), 1);
    EXPECT_EQ(optionBar()->zoom->alpha(), 0);
    // Drawing must refresh the redo state at least once; how many times is left open.
    int before = optionBar()->redoRefreshes;
    drawCanvas();
    EXPECT_GT(optionBar()->redoRefreshes, before);
}

TEST_F(ToolRouting, FillingListenerFollowsTheFillTool) {
    if (!editor) return;
    editor->fillToolSelected();
    // The engine records the listener by class name, and nil once the tool is deselected.
    EXPECT_EQ(engine->calls.back(), "fillingListener OstrelFillTool");
    editor->fillToolDeselected();
    EXPECT_EQ(engine->calls.back(), "fillingListener nil");
}

}  // namespace
}  // namespace editortest
