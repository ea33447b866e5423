// The brush controls reached from the real toolbar in the editor screen, with the real option
// bar and engine, as the app wires them: the settings button toggles the tool-settings strip, a
// long press or a second tap on a tip size opens the brush editor (a long press on another
// size first switches to it), dragging a strip slider shows the passive preview, the text
// tool's fonts button opens the font picker; and which tools the brush editor may edit.
#include <algorithm>

#include "canvas/OstrelUserDefaults.h"
#include "editor/OstrelOptionbarViewController.h"
#include "editor/OstrelToolbarViewController.h"
#include "editor/controls/OstrelFontPickerViewController.h"
#include "editor/controls/OstrelToolbarPopupsController.h"
#include "editor/controls/ToolSettingsViewController.h"
#include "editor/model/OstrelEditorHelp.h"
#include "platform/ui/Device.h"
#include "tests/editor/EditorFixture.h"

namespace {

class ControlsFromTheToolbar : public editortest::EditorTest {
protected:
    void SetUp() override { open(ui::DeviceProfile::tablet()); }
    void open(const ui::DeviceProfile& device) {
        profile = device;
        fakeBars = false;
        editorlayouts::registerOptionbar();
        editorlayouts::registerToolbar();
        editorlayouts::installToolbarPopups();
        makeEditor();
        if (!editor) return;
        // The tools' help tips would take the next touch.
        OstrelEditorHelp::current().setHelpDisabled(true);
        editor->loadSavedImages();
        runFor(4);
        bar = std::dynamic_pointer_cast<OstrelToolbarViewController>(editor->toolBarViewController());
        ASSERT_TRUE(bar);
        popups = toolbarPopupsController(*bar);
        ASSERT_TRUE(popups) << "the toolbar has the brush controls' popups";
    }
    void TearDown() override {
        OstrelToolbarViewController::setPopupsFactory(nullptr);
        OstrelEditorHelp::current().setHelpDisabled(false);
        popups.reset();
        bar.reset();
        EditorTest::TearDown();
    }

    gfx::Point centreOf(const ui::ViewRef& v) const {
        return v->convertPoint_toView({v->bounds().size.width / 2, v->bounds().size.height / 2}, nullptr);
    }
    void tapView(const ui::ViewRef& v) {
        app->tap(centreOf(v));
        runFor(0.4);
    }
    void longPress(const ui::ViewRef& v) {
        const gfx::Point p = centreOf(v);
        app->backend().touchDown(5, p);
        runFor(0.6);  // past the half second of a long press
        app->backend().touchUp(5, p);
        runFor(0.35);
    }
    void choose(uint64_t tool) {
        store->setTool0(tool);
        drawCanvas();
        runFor(0.6);
    }
    bool shownInHost(const ui::ViewControllerRef& c) const {
        // The editor screen's view on a tablet, its turned container on a phone.
        const bool pad = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
        const ui::ViewRef host = pad ? editor->view() : editor->containerView();
        return c && c->isViewLoaded() && c->view()->superview() == host;
    }
    void closeBrushEditor() {
        auto e = popups->editor();
        ASSERT_TRUE(e);
        tapView(e->closeButton);
        EXPECT_FALSE(popups->editor()) << "closed with its close button";
    }
    std::shared_ptr<OstrelFontPickerViewController> fontPicker() const {
        for (const auto& c : editor->childViewControllers())
            if (auto p = std::dynamic_pointer_cast<OstrelFontPickerViewController>(c)) return p;
        return nullptr;
    }
    // Closing the picker starts text editing, which moves the bar's content out of the
    // keyboard's way; the editing is cancelled so that the bar is back in place.
    void closeFontPicker() {
        if (auto p = fontPicker()) {
            p->close();
            runFor(0.4);
            editor->textToolCancelled();
            runFor(0.4);
        }
    }
    std::shared_ptr<ToolSettingsViewController> strip() const {
        auto p = editor->presenterInSlot(OstrelViewController::Slot::ToolSettings);
        return p ? std::dynamic_pointer_cast<ToolSettingsViewController>(p->childViewController()) : nullptr;
    }

    std::shared_ptr<OstrelToolbarViewController> bar;
    std::shared_ptr<OstrelToolbarPopupsController> popups;
};

TEST_F(ControlsFromTheToolbar, TheSettingsButtonTogglesTheStripAndItsDragShowsThePreview) {
    tapView(bar->slidersButton());
    auto s = strip();
    ASSERT_TRUE(s) << "the settings button presents the strip";
    EXPECT_TRUE(s->view()->isDescendantOfView(editor->containerView().get()));
    EXPECT_NEAR(s->view()->frame().origin.x, 0, 0.5) << "slid in at the left edge";

    // A drag on its size slider: the preview editor is on screen while the finger is down, and
    // goes when it lifts.
    auto slider = s->sizeSlider;
    const gfx::Rect b = slider->bounds();
    const gfx::Point from = slider->convertPoint_toView({b.size.width / 2, b.size.height / 2}, nullptr);
    app->backend().touchDown(6, from);
    runFor(0.05);
    app->backend().touchMove(6, {from.x, from.y - 30});
    runFor(0.3);
    auto preview = popups->previewEditor();
    EXPECT_TRUE(shownInHost(preview)) << "the preview while the slider is dragged";
    app->backend().touchUp(6, {from.x, from.y - 30});
    runFor(0.4);
    EXPECT_FALSE(popups->previewEditor());
    if (preview) {
        EXPECT_FALSE(preview->view()->superview()) << "gone once the drag has ended";
    }

    tapView(bar->slidersButton());
    runFor(0.3);
    EXPECT_FALSE(editor->isPresentingToolSettings()) << "a second tap puts it away";
}

TEST_F(ControlsFromTheToolbar, TipSizesOpenTheBrushEditorOnTheSizeItEdits) {
    choose(0);
    store->setSize(0);
    runFor(0.6);
    ASSERT_TRUE(bar->tipSize0Button()->isSelected());

    // A long press on another size switches to it first.
    longPress(bar->tipSize2Button());
    ASSERT_TRUE(shownInHost(popups->editor())) << "a long press on a tip size opens the brush editor";
    EXPECT_EQ(store->size(), 2);
    EXPECT_TRUE(bar->tipSize2Button()->isSelected());
    EXPECT_FLOAT_EQ(popups->editor()->sizeSlider->value(), store->width()) << "on the new size's values";
    closeBrushEditor();

    // A tap on the size already chosen.
    tapView(bar->tipSize2Button());
    EXPECT_TRUE(shownInHost(popups->editor())) << "a tap on the chosen size opens it";
    EXPECT_EQ(store->size(), 2);
    closeBrushEditor();

    // A tap on another size only chooses it.
    tapView(bar->tipSize1Button());
    EXPECT_EQ(store->size(), 1);
    EXPECT_FALSE(popups->editor());

    // A long press on the current tool edits the chosen size.
    longPress(bar->tool0Button());
    EXPECT_TRUE(shownInHost(popups->editor()));
    EXPECT_EQ(store->size(), 1);
    EXPECT_FALSE(editor->isToolBoxOpen()) << "the long press is not also a tap";
}

TEST_F(ControlsFromTheToolbar, TheTextToolsFontsButtonOpensTheFontPicker) {
    choose(OstrelToolIndexText);
    // Choosing the text tool asks for a font first.
    ASSERT_TRUE(fontPicker());
    closeFontPicker();
    ASSERT_FALSE(fontPicker());
    tapView(bar->tipSize2Button());
    auto picker = fontPicker();
    ASSERT_TRUE(picker) << "the third tip-size button of the text tool opens the font picker";
    EXPECT_EQ(picker->view()->superview(), editor->view());
    EXPECT_NEAR(picker->view()->alpha(), 1, 1e-9);
}

TEST_F(ControlsFromTheToolbar, ThePatternFillsTipSizesOpenItsScreensAndItsBlendToggleFollowsTheEditor) {
    choose(OstrelToolIndexFill);
    tapView(bar->tipSize0Button());
    auto selector = popups->patternSelector();
    ASSERT_TRUE(shownInHost(selector)) << "the first tip size opens the pattern selector";
    tapView(selector->closeButton);
    EXPECT_FALSE(popups->patternSelector());

    tapView(bar->tipSize1Button());
    auto patternEditor = popups->patternEditor();
    ASSERT_TRUE(shownInHost(patternEditor)) << "the second opens the pattern editor";
    const int32_t mode = store->patternCompositingMode();
    const gfx::ImageRef toggle = bar->tipSize2Button()->imageForState(ui::ControlStateNormal);
    tapView(patternEditor->blendingValueButton);
    EXPECT_NE(store->patternCompositingMode(), mode);
    EXPECT_NE(bar->tipSize2Button()->imageForState(ui::ControlStateNormal), toggle)
        << "the toolbar's blend toggle shows the pattern's new mode";
    tapView(patternEditor->closeButton);
    EXPECT_FALSE(popups->patternEditor());
}

// Which tools the brush editor edits: the brushes and the eraser, not the bucket, the pattern
// fill, the ruler, the cutter, the text and the shape tools. Each row is checked on the
// toolbar's answers; a few also on what a long press on the current tool then does.
TEST_F(ControlsFromTheToolbar, TheBrushEditorOpensOnlyForEditableTools) {
    struct Row {
        uint64_t tool;
        bool eraser;
        bool editable;
        bool press = false;
    };
    const Row rows[] = {
        {0, false, true, true}, {1, false, true},        {2, false, true},   {3, false, true},
        {4, false, true},       {5, false, true},        {6, false, false},  {7, false, false, true},
        {8, false, true},       {9, false, false},       {10, false, true},  {11, false, true},
        {12, false, false},     {13, false, false, true}, {14, false, false}, {6, true, true, true},
        {13, true, true},
    };
    ASSERT_EQ(store->tools().size(), 15u) << "a row for every tool";
    for (const Row& r : rows) {
        SCOPED_TRACE("tool " + std::to_string(r.tool) + (r.eraser ? " with the eraser" : ""));
        choose(r.tool);
        closeFontPicker();
        if (r.eraser) {
            // The text and shape tools hide the eraser's button; the store still may hold it.
            if (bar->tool1Button()->isHidden()) store->setCurrentTool(true);
            else tapView(bar->tool1Button());
            ASSERT_TRUE(store->currentTool());
        }
        EXPECT_EQ(bar->isEditable(), r.editable);
        EXPECT_EQ(bar->gestureRecognizerShouldBegin(*bar->tool0LongPress()), r.editable);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(bar->gestureRecognizerShouldBegin(*bar->tipSizeLongPress(k)), r.editable);
        if (r.press) {
            longPress(bar->tool0Button());
            EXPECT_EQ(shownInHost(popups->editor()), r.editable);
            if (popups->editor()) closeBrushEditor();
            if (editor->isToolBoxOpen()) {
                editor->show_toolSelectorAnimated(false, false);
                runFor(0.4);
            }
        }
        if (store->currentTool()) store->setCurrentTool(false);
    }
}

class ControlsFromTheToolbarOnAPhone : public ControlsFromTheToolbar {
protected:
    void SetUp() override { open(ui::DeviceProfile::phone()); }
};

TEST_F(ControlsFromTheToolbarOnAPhone, TheBrushEditorOpensInTheTurnedContainer) {
    choose(0);
    longPress(bar->tool0Button());
    auto e = popups->editor();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->view()->superview(), editor->containerView());
    EXPECT_NE(editor->containerView(), editor->view());
}

}  // namespace
