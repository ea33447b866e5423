// The toolbar and the tool menu in the editor screen, with the real option bar, over the real
// engine: every tool chosen from the menu (or the toolbar) and used changes the layer's pixels as
// that tool does (the contour fill, the text, the cutter and the ruler among them); the eraser's
// double tap erases the current layer; the fill tool's listener; the editor's tool-menu commands.

#include <algorithm>
#include <cmath>

#include "canvas/OstrelView.h"
#include "editor/controls/OstrelFontPickerViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TextField.h"
#include "tests/editor/toolbar/ToolbarFixture.h"

using namespace toolbartest;

namespace {

// The text view under v that has the keys.
std::shared_ptr<ui::TextView> editingTextView(const ui::ViewRef& v) {
    if (auto t = std::dynamic_pointer_cast<ui::TextView>(v); t && t->isEditing()) return t;
    for (const auto& child : v->subviews())
        if (auto t = editingTextView(child)) return t;
    return nullptr;
}

class ToolsInEditor : public ToolbarInEditor {
protected:
    void SetUp() override {
        ToolbarInEditor::SetUp();
        if (!app || !app->glAvailable()) return;
        editor->loadSavedImages();
        runFor(4);
        // Without a tutorial to show, the launch switches help back on: its tips would take
        // the next tap.
        OstrelEditorHelp::current().setHelpDisabled(true);
    }
    // The tool chosen from the tool menu, as the user does: the current slot, then the tool.
    void chooseFromMenu(int64_t tool) {
        auto b = bar();
        ASSERT_TRUE(b);
        tapView(b->tool0Button());
        runFor(0.6);
        ASSERT_TRUE(editor->isToolBoxOpen());
        auto cell = editor->getToolCellAtIndex(tool);
        ASSERT_TRUE(cell) << tool;
        tapView(cell);
        runFor(0.3);
        drawCanvas();
        runFor(0.6);
        EXPECT_FALSE(editor->isToolBoxOpen());
    }
    // A stroke in window points.
    void line(double y, double x0, double x1, double step = 10) {
        std::vector<gfx::Point> pts;
        for (double x = x0; x <= x1; x += step) pts.push_back({x, y});
        app->stroke(pts);
        runFor(0.1);
        drawCanvas();
    }
    void loop(double x0, double y0, double x1, double y1) {
        std::vector<gfx::Point> pts;
        const int n = 10;
        for (int i = 0; i < n; ++i) pts.push_back({x0 + (x1 - x0) * i / n, y0});
        for (int i = 0; i < n; ++i) pts.push_back({x1, y0 + (y1 - y0) * i / n});
        for (int i = 0; i < n; ++i) pts.push_back({x1 - (x1 - x0) * i / n, y1});
        for (int i = 0; i <= n; ++i) pts.push_back({x0, y1 - (y1 - y0) * i / n});
        app->stroke(pts);
        runFor(0.1);
        drawCanvas();
    }
    std::vector<uint8_t> layer() { return layerPixels(currentLayer()); }
    // The bounds of the layer's pixels more opaque than the threshold, in document pixels.
    gfx::Rect paintedBounds(int threshold = 127) {
        const auto px = layer();
        const gfx::Size d = editor->canvas()->documentSize();
        const int w = int(d.width), h = int(d.height);
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (px[(size_t(y) * w + x) * 4 + 3] > threshold) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        return x1 < 0 ? gfx::Rect{} : gfx::Rect{double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1)};
    }
    void eraseAll() {
        editor->engine().eraseLayer(unsigned(currentLayer()), 0);
        drawCanvas();
        ASSERT_EQ(paintedCount(layer()), 0u);
    }
};

}  // namespace

TEST_F(ToolsInEditor, TheBrushesChosenFromTheMenuPaintAndTheSmudgeAndPixelatorChangePaint) {
    auto b = bar();
    ASSERT_TRUE(b) << "the toolbar fills its slot";
    // The brushes (and the pattern brush) paint along a stroke.
    for (int64_t tool : {0, 1, 2, 3, 4, 5, 10}) {
        SCOPED_TRACE(tool);
        eraseAll();
        chooseFromMenu(tool);
        ASSERT_EQ(store->tool0(), uint64_t(tool));
        EXPECT_EQ(b->currentTool()->index(), tool);
        line(400, 150, 600);
        runFor(1.5);  // wet paint dries
        drawCanvas();
        EXPECT_GT(paintedCount(layer()), 1000u);
    }
    // The smudge and the pixelator change paint that is there.
    for (int64_t tool : {8, 11}) {
        SCOPED_TRACE(tool);
        eraseAll();
        chooseFromMenu(1);
        for (double y = 380; y <= 420; y += 8) line(y, 150, 600, 6);
        const auto before = layer();
        chooseFromMenu(tool);
        for (int i = 0; i < 3; ++i) {
            app->stroke({{380, 350}, {385, 370}, {380, 390}, {385, 410}, {380, 430}, {385, 450}});
            app->stroke({{300, 400}, {330, 405}, {360, 400}, {390, 405}, {420, 400}, {450, 405}});
        }
        runFor(0.2);
        drawCanvas();
        EXPECT_NE(layer(), before) << "the paint changed";
    }
}

TEST_F(ToolsInEditor, TheBucketFillsTheLayer) {
    chooseFromMenu(6);
    app->tap({400, 500});
    runFor(2);
    drawCanvas();
    const gfx::Size doc = editor->canvas()->documentSize();
    EXPECT_GT(paintedCount(layer()), size_t(doc.width * doc.height * 0.9));
}

TEST_F(ToolsInEditor, TheShapeToolCommitsAShapeWhenItIsLeft) {
    auto b = bar();
    chooseFromMenu(14);
    EXPECT_TRUE(editor->shapeIsEditing());
    tapView(b->previousToolButton());
    drawCanvas();
    runFor(0.6);
    drawCanvas();
    EXPECT_GT(paintedCount(layer()), 500u);
}

TEST_F(ToolsInEditor, AnEraserDoubleTapErasesTheCurrentLayerWithoutUndo) {
    auto b = bar();
    ASSERT_TRUE(b);
    line(400, 150, 600);
    ASSERT_GT(paintedCount(layer()), 1000u);
    tapView(b->tool1Button());
    drawCanvas();
    ASSERT_TRUE(store->currentTool());
    runFor(0.4);
    tapView(b->tool1Button());
    runFor(0.1);
    tapView(b->tool1Button());
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(b->eraseAlert());
    ASSERT_TRUE(alert);
    engine->calls.clear();
    alert->chooseAction(alert->actions()[0]);
    runFor(0.5);
    drawCanvas();
    EXPECT_EQ(paintedCount(layer()), 0u) << "the layer is erased";
    EXPECT_EQ(engine->count("erase " + std::to_string(currentLayer()) + " 0"), 1u) << "without an undo step";
    EXPECT_FALSE(store->currentTool()) << "back to the drawing tool";
}

TEST_F(ToolsInEditor, TheEditorsToolMenuCommands) {
    EXPECT_FALSE(editor->isToolBoxOpen());
    EXPECT_EQ(editor->getToolCellAtIndex(3), nullptr) << "no menu yet";
    editor->show_toolSelectorAnimated(true, true);
    runFor(0.6);
    ASSERT_TRUE(editor->isToolBoxOpen());
    auto cell = editor->getToolCellAtIndex(3);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->tag(), 3);
    EXPECT_TRUE(cell->isDescendantOfView(editor->view().get()));
    // A second request while it is open opens no second menu.
    auto first = editor->toolMenu;
    editor->show_toolSelectorAnimated(true, true);
    EXPECT_EQ(editor->toolMenu, first);
    // A tap on the option bar's background closes it.
    optionBar()->optionBarViewTapped(core::Value());
    runFor(0.4);
    EXPECT_FALSE(editor->isToolBoxOpen());
    EXPECT_FALSE(first->view()->superview());
}

TEST_F(ToolsInEditor, TheContourFillFillsTheInsideOfADrawnLoop) {
    chooseFromMenu(7);
    ASSERT_EQ(store->tool0(), 7u);
    // A 300-point square loop: 600 document pixels a side.
    loop(250, 300, 550, 600);
    runFor(2);
    drawCanvas();
    const size_t inside = 600 * 600;
    const size_t painted = paintedCount(layer());
    EXPECT_GT(painted, inside * 85 / 100) << "the inside is filled";
    EXPECT_LT(painted, inside * 110 / 100) << "and nothing far outside it";
    const gfx::Rect filled = paintedBounds(0);
    EXPECT_NEAR(filled.size.width, 600, 30);
    EXPECT_NEAR(filled.size.height, 600, 30);
}

TEST_F(ToolsInEditor, TheTextToolStartsAfterTheFontAndConfirmPaintsItsText) {
    editor->textToolSetDefaultText("Ostrel");
    chooseFromMenu(13);
    EXPECT_TRUE(editor->optionBar().isInEditionMode()) << "the edit sub-bar";
    // The font picker comes first; choosing a row starts the text box.
    std::shared_ptr<OstrelFontPickerViewController> picker;
    for (const auto& child : editor->childViewControllers())
        if (auto p = std::dynamic_pointer_cast<OstrelFontPickerViewController>(child)) picker = p;
    ASSERT_TRUE(picker) << "the font picker is shown";
    const auto& rows = picker->containerView()->subviews();
    auto row = std::find_if(rows.begin(), rows.end(), [](const ui::ViewRef& v) { return v->tag() == 4; });
    ASSERT_NE(row, rows.end());
    tapView(*row);
    runFor(0.6);
    drawCanvas();
    EXPECT_EQ(paintedCount(layer()), 0u) << "not in the layer while it is edited";
    // While the text takes the keys both bars move out of the keyboard's way; Return gives the
    // keys up, and the edit sub-bar's confirm ends the text and paints it into the layer.
    auto keys = editingTextView(window);
    ASSERT_TRUE(keys) << "the text box takes the keys";
    keys->insertReturn();
    runFor(0.4);
    tapView(optionBar()->confirmButton());
    drawCanvas();
    runFor(0.6);
    drawCanvas();
    EXPECT_EQ(store->tool0(), 1u);
    EXPECT_FALSE(editor->optionBar().isInEditionMode());
    EXPECT_GT(paintedCount(layer()), 500u) << "the text is painted into the layer";
}

TEST_F(ToolsInEditor, TheCutterMovesWhatItCutAndPaintsItWhenItIsLeft) {
    auto b = bar();
    // A thick bar of paint, then a loop about it with the cutter and a drag across.
    for (double y = 390; y <= 410; y += 5) line(y, 300, 400, 5);
    const gfx::Rect drawn = paintedBounds();
    ASSERT_GT(drawn.size.width, 0);
    chooseFromMenu(12);
    loop(250, 340, 450, 460);
    runFor(0.3);
    EXPECT_EQ(paintedCount(layer()), 0u) << "the cut is lifted off the layer";
    std::vector<gfx::Point> drag;
    for (double x = 350; x <= 450; x += 10) drag.push_back({x, 400});
    app->stroke(drag);
    runFor(0.3);
    // Leaving the cutter paints the selection where it was dragged.
    tapView(b->previousToolButton());
    runFor(0.6);
    drawCanvas();
    EXPECT_EQ(store->tool0(), 1u);
    const gfx::Rect moved = paintedBounds();
    ASSERT_GT(moved.size.width, 0) << "the cut paint is back in the layer";
    // 100 points of drag: 200 document pixels, whichever way the document is turned.
    EXPECT_NEAR(std::hypot(moved.origin.x - drawn.origin.x, moved.origin.y - drawn.origin.y), 200, 20);
    EXPECT_NEAR(moved.size.width, drawn.size.width, 4);
    EXPECT_NEAR(moved.size.height, drawn.size.height, 4);
}

TEST_F(ToolsInEditor, TheRulerLocksStrokesToStraightLines) {
    // Teeth 30 points high, 80 apart: the first leg leans less than 22.5 degrees, so the ruler
    // takes the stroke as horizontal.
    std::vector<gfx::Point> zigzag;
    for (int i = 0; i <= 6; ++i) zigzag.push_back({150.0 + 80 * i, i % 2 ? 430.0 : 400.0});
    // The document may be turned against the window: its long side is the stroke's length.
    auto across = [](const gfx::Rect& r) { return std::min(r.size.width, r.size.height); };
    auto along = [](const gfx::Rect& r) { return std::max(r.size.width, r.size.height); };
    app->stroke(zigzag);
    runFor(0.2);
    drawCanvas();
    EXPECT_GT(across(paintedBounds()), 30) << "without the ruler the stroke zigzags";
    eraseAll();

    chooseFromMenu(9);
    EXPECT_TRUE(editor->canvas()->isDirectionLocked());
    EXPECT_EQ(store->tool0(), 1u) << "the ruler is no tool of its own";
    app->stroke(zigzag);
    runFor(0.2);
    drawCanvas();
    const gfx::Rect straight = paintedBounds();
    EXPECT_GT(along(straight), 600);  // document pixels
    EXPECT_LT(across(straight), 24) << "no zigzag";
    chooseFromMenu(9);
    EXPECT_FALSE(editor->canvas()->isDirectionLocked());
}

TEST_F(ToolsInEditor, TheFillToolSetsTheFillingListenerAndLeavingItRemovesIt) {
    engine->calls.clear();
    chooseFromMenu(7);
    EXPECT_EQ(engine->count("fillingListener OstrelFillTool"), 1u);
    EXPECT_EQ(engine->count("fillingListener nil"), 0u);
    chooseFromMenu(2);
    EXPECT_EQ(engine->count("fillingListener nil"), 1u);
    EXPECT_EQ(engine->count("fillingListener OstrelFillTool"), 1u);
}

namespace {

// The toolbar on a 375-point phone, where the row's buttons are narrower than their images.
class ToolbarOnThePhone : public ToolbarInEditor {
protected:
    void SetUp() override {
        profile = ui::DeviceProfile::phone();
        ToolbarInEditor::SetUp();
        if (!app || !app->glAvailable()) return;
        editor->loadSavedImages();
        runFor(4);
        OstrelEditorHelp::current().setHelpDisabled(true);
    }
    // Whether the screen shows the accent blue at the point (window points) of the view.
    bool accentAt(const gfx::PixelBuffer& f, const ui::ViewRef& v, gfx::Point p) {
        const gfx::Point w = v->convertPoint_toView(p, nullptr);
        const double scale = double(f.width) / window->bounds().size.width;
        const uint8_t* px = &f.bytes[size_t(w.y * scale) * f.bytesPerRow + size_t(w.x * scale) * 4];
        return px[2] > 150 && px[2] > px[0] + 60 && px[2] > px[1] + 20;
    }
    // The selected look of a button is a disc that fits it: its edge at the middle of each side
    // is the accent, the corners are not (a disc too large for the button and cut off at its
    // edges would show as a blue square).
    void expectWholeDisc(const std::shared_ptr<OstrelAnimatingButton>& b) {
        const gfx::PixelBuffer f = app->frame();
        const ui::ViewRef image = b->imageView();
        const gfx::Size s = image->bounds().size;
        ASSERT_GT(s.width, 10);
        EXPECT_LE(s.width, b->bounds().size.width) << "the image fits the button";
        EXPECT_TRUE(accentAt(f, image, {2, s.height / 2}));
        EXPECT_TRUE(accentAt(f, image, {s.width - 2, s.height / 2}));
        EXPECT_TRUE(accentAt(f, image, {s.width / 2, 2}));
        for (const gfx::Point corner : {gfx::Point{3, 3}, gfx::Point{s.width - 3, 3}, gfx::Point{3, s.height - 3},
                                        gfx::Point{s.width - 3, s.height - 3}})
            EXPECT_FALSE(accentAt(f, image, corner)) << corner.x << "," << corner.y;
    }
};

}  // namespace

TEST_F(ToolbarOnThePhone, TheSelectedTipSizeAndTheEraserShowTheirWholeDisc) {
    auto b = bar();
    ASSERT_TRUE(b);
    ASSERT_LT(b->tipSize0Button()->bounds().size.width, 44) << "the phone's row is narrower than the images";
    store->setSize(0);
    drawCanvas();
    runFor(0.6);
    ASSERT_TRUE(b->tipSize0Button()->isSelected());
    expectWholeDisc(b->tipSize0Button());
    tapView(b->tool1Button());
    runFor(1);  // the feedback ring has gone
    ASSERT_TRUE(b->tool1Button()->isSelected());
    expectWholeDisc(b->tool1Button());
}
