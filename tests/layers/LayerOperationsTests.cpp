// The layer operations of the rows and of the layer options dialog over a recording engine:
// the compositing-mode cycle (mode 5 counting as multiply), a mode already chosen making no
// call, the two-step opacity drag with the panel faded, delete, duplicate, rename with an empty
// name, the flips' direction by device, the refused transform of a hidden layer and the
// transform's order; the dialog's initial state, its reduced layout by the panel's height and
// one dialog at a time.

#include <gtest/gtest.h>

#include "platform/ui/AlertController.h"
#include "tests/layers/LayersFixture.h"

using namespace layerstest;

namespace {

// Fixture for the rows and the options dialog. A test sets layer state through the wrapper, opens
// the panel, taps real buttons and lets the clock run, then checks three places that must agree:
// the calls the engine recorded, the wrapper's stored state and what the views show. Since
// `engine.calls` grows from the start, tests clear it just before the tap they want to count.
class LayerOperations : public LayersTest {
protected:
    void SetUp() override {
        LayersTest::SetUp();
        wrapper->setReady(true);
    }
    // Opens the dialog of the current row with its settings button.
    std::shared_ptr<BriskoLayerOptionsView> openDialog(const std::shared_ptr<BriskoLayersViewController>& panel) {
        // `layerButtons()` is indexed by layer, with the paper at 0, so the wrapper's current
        // index picks the row directly. It has to be the current row: on another row the tap would
        // only choose that row. The result is null when no dialog opened, so callers assert on it.
        auto row = panel->layerButtons()[size_t(wrapper->currentLayerIndex())];
        tap(row->settingsButton());
        runFor(0.3);
        return panel->currentLayerOptionsView();
    }
    // The alert the panel presents, and choosing one of its actions.
    std::shared_ptr<ui::AlertController> alert(const std::shared_ptr<BriskoLayersViewController>& panel) {
        // The cast gives null both when nothing is presented and when the presented controller is
        // not an alert; `choose` turns that null into a failure.
        return std::dynamic_pointer_cast<ui::AlertController>(panel->presentedViewController());
    }
    void choose(const std::shared_ptr<ui::AlertController>& a, const std::string& title) {
        // A fatal assertion only leaves this helper; the calling test goes on with its next line,
        // so its later expectations still run after a missing alert.
        ASSERT_TRUE(a);
        for (const auto& action : a->actions())
            if (action->title() == title) {
                a->chooseAction(action);
                runFor(0.6);
                // Leaving here keeps the failure below for the case where no title matched, so a
                // misspelt title fails the test instead of quietly choosing nothing.
                return;
            }
        ADD_FAILURE() << "no action " << title;
    }
    // Turns a button's picture into a name the tests can compare. "none" means the button has no
    // image, "?" that it has one matching no name in the list; a name that fails to load is
    // skipped. The first match wins, so a new picture must be added to the list before a test can
    // expect it.
    std::string imageOf(const ui::ButtonRef& b) {
        auto img = b->imageForState(ui::ControlStateNormal);
        if (!img) return "none";
        // Named images are loaded afresh each time: compared by their pixels.
        for (const char* name : {"Darken-1", "Lighten", "Opaque", "Lock", "Unlock", "eye_black", "Layer-OFF"}) {
            auto named = gfx::Image::named(name);
            if (named && named->pixels().width == img->pixels().width && named->pixels().bytes == img->pixels().bytes)
                return name;
        }
        return "?";
    }
};

TEST_F(LayerOperations, TheRowModeButtonCyclesNormalMultiplyScreenAndModeFiveCountsAsMultiply) {
    layers(3, 1);
    auto panel = open();
    auto row = panel->layerButtons()[1];
    EXPECT_EQ(imageOf(row->blendModeButton()), "Opaque");
    // Each pair is the mode expected after a tap and its picture. The layer starts in mode 0, so
    // three taps go 0 to 1, 1 to 2 and 2 back to 0.
    const std::vector<std::pair<int64_t, std::string>> cycle = {{1, "Darken-1"}, {2, "Lighten"}, {0, "Opaque"}};
    for (const auto& [mode, image] : cycle) {
        tap(row->blendModeButton());
        EXPECT_EQ(wrapper->layerBlendModeAtIndex(1), mode);
        EXPECT_EQ(imageOf(row->blendModeButton()), image);
    }
    // The first number is the layer, the second the mode. Comparing the whole list also proves
    // that each tap made exactly one call.
    EXPECT_EQ(engineCalls("setLayerCompositingMode"),
              (std::vector<std::string>{"setLayerCompositingMode 1 1", "setLayerCompositingMode 1 2",
                                        "setLayerCompositingMode 1 0"}));
    // The loop left the layer in mode 0, from which a tap would give 1. Getting 2 shows that the
    // tap starts from the mode stored now, with 5 stepping on just as 1 does.
    wrapper->setLayerBlendMode_atIndex(5, 1);
    tap(row->blendModeButton());
    EXPECT_EQ(wrapper->layerBlendModeAtIndex(1), 2) << "automatic counts as multiply";
    EXPECT_EQ(engine.count("dry"), 0) << "no drying for the mode";
}

TEST_F(LayerOperations, TheRowsVisibilityDriesFirstAndAlphaLockDoesNot) {
    layers(3, 1);
    auto panel = open();
    auto row = panel->layerButtons()[1];
    // The recording engine reports that drying is needed for this one tap only; the answer is put
    // back before the rest of the test.
    engine.answers.needsDrying = true;
    tap(row->hiddenButton());
    engine.answers.needsDrying = false;
    EXPECT_TRUE(wrapper->isLayerHiddenAtIndex(1));
    EXPECT_EQ(imageOf(row->hiddenButton()), "Layer-OFF");
    // Only the two kinds of call whose order matters are kept, so unrelated engine calls in
    // between cannot break the comparison. Equality then demands one drying, before the one
    // visibility change.
    std::vector<std::string> order;
    for (const auto& c : engine.calls)
        if (c == "dry" || c.rfind("setLayerHidden", 0) == 0) order.push_back(c);
    EXPECT_EQ(order, (std::vector<std::string>{"dry", "setLayerHidden 1 1"}));
    engine.clear();
    tap(row->alphaLockButton());
    EXPECT_TRUE(wrapper->isLayerAlphaLockedAtIndex(1));
    EXPECT_EQ(imageOf(row->alphaLockButton()), "Lock");
    EXPECT_EQ(engine.count("dry"), 0);
    // Buttons of a row that is not current cannot be touched: the tap chooses the row.
    auto other = panel->layerButtons()[2];
    // Layer 1 is current here, so this tap lands on a lock button that is not active: layer 2
    // becomes current and its lock stays off.
    tap(other->alphaLockButton());
    runFor(0.3);
    EXPECT_FALSE(wrapper->isLayerAlphaLockedAtIndex(2));
    EXPECT_EQ(wrapper->currentLayerIndex(), 2);
}

TEST_F(LayerOperations, TheDialogShowsTheLayersStateWhenItOpens) {
    struct Case {
        int64_t mode;
        double opacity;
        bool hidden, locked;
        const char* highlight;
        const char* hideTitle;
        // The titles name what a tap would do while the lock picture shows the present state, so a
        // locked layer reads "Unlock Alpha" beside the "Lock" picture.
        const char* lockTitle;
        const char* lockImage;
    };
    // Modes 5 and 1 both highlight multiply, 2 highlights screen, and 3 and 4, which have no
    // button of their own, fall back to normal. The opacities take in both ends, 0 and 100.
    const Case cases[] = {
        {5, 37, false, true, "multiply", "Hide", "Unlock Alpha", "Lock"},
        {1, 100, true, false, "multiply", "Show", "Lock Alpha", "Unlock"},
        {2, 0, false, false, "screen", "Hide", "Lock Alpha", "Unlock"},
        {3, 50, false, false, "normal", "Hide", "Lock Alpha", "Unlock"},
        {4, 50, false, false, "normal", "Hide", "Lock Alpha", "Unlock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        layers(2, 1);
        // All state is set before the panel opens, because the test is about what the dialog reads
        // at opening, not about how it follows later changes.
        wrapper->setLayerBlendMode_atIndex(c.mode, 1);
        wrapper->setLayerOpacity_atIndex_notify(c.opacity, 1, true);
        wrapper->setLayerHidden_atIndex(c.hidden, 1);
        wrapper->setLayerAlphaLocked_atIndex(c.locked, 1);
        auto panel = open();
        auto d = openDialog(panel);
        ASSERT_TRUE(d);
        // The highlight is placed by constraints, one for each mode button, so the active
        // constraint tells which button is marked.
        const std::string active = d->multiplyConstraint->isActive() ? "multiply"
                                   : d->screenConstraint->isActive() ? "screen"
                                   : d->normalConstraint->isActive() ? "normal"
                                                                     : "none";
        EXPECT_EQ(active, c.highlight);
        // The wrapper stores opacity in percent and the slider runs from 0 to 1: 37 must show as
        // 0.37.
        EXPECT_FLOAT_EQ(d->opacitySlider->value(), float(c.opacity / 100));
        EXPECT_EQ(d->hideButton->titleForState(ui::ControlStateNormal), c.hideTitle);
        EXPECT_EQ(d->alphaLockButton->titleForState(ui::ControlStateNormal), c.lockTitle);
        EXPECT_EQ(imageOf(d->alphaLockButton), c.lockImage);
        // Closes this case's panel so that the next pass opens a new one on its own layers.
        panel->didCloseHandler(*panel);
    }
}

TEST_F(LayerOperations, ChoosingTheModeTheLayerHasMakesNoCallAndMultiplyOnModeFiveSetsIt) {
    layers(2, 1);
    wrapper->setLayerBlendMode_atIndex(1, 1);
    auto panel = open();
    auto d = openDialog(panel);
    ASSERT_TRUE(d);
    engine.clear();
    tap(d->multiplyButton);
    EXPECT_EQ(engine.count("setLayerCompositingMode"), 0);
    tap(d->screenButton);
    runFor(0.3);
    EXPECT_EQ(engineCalls("setLayerCompositingMode"), (std::vector<std::string>{"setLayerCompositingMode 1 2"}));
    EXPECT_TRUE(d->screenConstraint->isActive());
    EXPECT_FALSE(d->multiplyConstraint->isActive());
    EXPECT_EQ(imageOf(panel->layerButtons()[1]->blendModeButton()), "Lighten");
    EXPECT_EQ(panel->currentLayerOptionsView(), d) << "a mode change keeps the dialog open";
    // Mode 5 is highlighted as multiply, yet the tap must still make a call: the choice is
    // compared with the stored mode, and 5 is not 1.
    wrapper->setLayerBlendMode_atIndex(5, 1);
    engine.clear();
    tap(d->multiplyButton);
    EXPECT_EQ(engineCalls("setLayerCompositingMode"), (std::vector<std::string>{"setLayerCompositingMode 1 1"}));
}

TEST_F(LayerOperations, AnOpacityDragIsOneStepAtItsStartAndOneAtItsReleaseWithThePanelFaded) {
    layers(2, 1);
    auto panel = open();
    auto d = openDialog(panel);
    ASSERT_TRUE(d);
    engine.clear();
    auto slider = d->opacitySlider;
    const gfx::Rect track = slider->trackRectForBounds(slider->bounds());
    // The touch must land on the thumb, so its centre is worked out from the slider's own
    // rectangles for the current value and then converted to window points.
    const gfx::Rect thumb = slider->thumbRectForBounds_trackRect_value(slider->bounds(), track, slider->value());
    gfx::Point p = slider->convertPoint_toView({thumb.origin.x + thumb.size.width / 2, thumb.origin.y + thumb.size.height / 2},
                                               nullptr);
    backend->touchDown(1, p);
    runFor(0.2);
    EXPECT_DOUBLE_EQ(panel->view()->alpha(), 0) << "the canvas shows during the drag";
    for (int i = 1; i <= 4; ++i) {
        // Four moves of 25 points to the left, 100 in all, each given a frame of clock time so
        // that live values are sent between press and release.
        backend->touchMove(1, {p.x - 25.0 * i, p.y});
        runFor(1.0 / 60);
    }
    backend->touchUp(1, {p.x - 100, p.y});
    runFor(0.2);
    EXPECT_DOUBLE_EQ(panel->view()->alpha(), 1);
    // The engine hears: back to the stored value and one undoable step at the start, live
    // values only, then back to the stored value and one undoable step at the release.
    std::vector<int> undoable;
    // The prefix "setLayerOpacity 1 " is 18 characters long, so character 18 is the flag after the
    // layer number, and subtracting '0' makes it 0 or 1. This holds only while the layer index has
    // one digit.
    for (const auto& c : engineCalls("setLayerOpacity 1 ")) undoable.push_back(c[18] - '0');
    // Two calls at the start and two at the release leave at least two live values out of the four
    // moves. It is fatal because the lines below index into the list.
    ASSERT_GE(undoable.size(), 6u);
    EXPECT_EQ(std::count(undoable.begin(), undoable.end(), 1), 2);
    // The first call puts the stored value back, so the undoable step is the second one, at index
    // 1.
    EXPECT_EQ(undoable[1], 1);
    EXPECT_EQ(undoable.back(), 1);
    const double stored = wrapper->layerOpacityAtIndex(1);
    EXPECT_LT(stored, 100);
    // Slider fraction times 100 is the stored percentage; the tolerance allows for the slider
    // holding a float.
    EXPECT_NEAR(stored, double(slider->value()) * 100, 1e-3);
}

TEST_F(LayerOperations, DeletingTheTopOfThreeMakesTheLayerBelowCurrentAndKeepsTheOtherThumbnails) {
    layers(3, 2);
    auto panel = open();
    // Separate images let the checks below tell which row kept which thumbnail. The top row gets
    // none, as it is the one deleted.
    auto t0 = gfx::Image::make(gfx::PixelBuffer::make(3, 3)), t1 = gfx::Image::make(gfx::PixelBuffer::make(4, 4));
    panel->layerButtons()[0]->imageView()->setImage(t0);
    panel->layerButtons()[1]->imageView()->setImage(t1);
    auto d = openDialog(panel);
    ASSERT_TRUE(d);
    tap(d->deleteButton);
    runFor(0.3);
    EXPECT_FALSE(panel->currentLayerOptionsView()) << "the dialog closes when the alert comes";
    auto a = alert(panel);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->title(), "Delete layer?");
    choose(a, "Delete");
    runFor(0.6);
    EXPECT_EQ(engineCalls("deleteLayer"), (std::vector<std::string>{"deleteLayer 2"}));
    EXPECT_EQ(wrapper->numberOfLayers(), 2);
    EXPECT_EQ(wrapper->currentLayerIndex(), 1);
    ASSERT_EQ(panel->layerButtons().size(), 2u);
    EXPECT_EQ(panel->layerButtons()[0]->imageView()->image(), t0);
    EXPECT_EQ(panel->layerButtons()[1]->imageView()->image(), t1);
    // The window must accept touches again once the deletion is over, or the taps that follow
    // would have no effect.
    EXPECT_TRUE(window->isUserInteractionEnabled());
    // Cancelling the alert changes nothing.
    openDialog(panel);
    // This dialog belongs to layer 1, which became current when layer 2 was deleted.
    tap(panel->currentLayerOptionsView()->deleteButton);
    runFor(0.3);
    choose(alert(panel), "Cancel");
    EXPECT_EQ(wrapper->numberOfLayers(), 2);
}

TEST_F(LayerOperations, DuplicatingLayerOneOfThreeShowsItsThumbnailTwice) {
    layers(3, 1);
    auto panel = open();
    std::vector<gfx::ImageRef> t;
    for (int i = 0; i < 3; ++i) {
        t.push_back(gfx::Image::make(gfx::PixelBuffer::make(i + 2, 2)));
        panel->layerButtons()[size_t(i)]->imageView()->setImage(t.back());
    }
    auto d = openDialog(panel);
    tap(d->duplicateButton);
    runFor(0.3);
    EXPECT_EQ(engineCalls("duplicateLayer"), (std::vector<std::string>{"duplicateLayer 1"}));
    ASSERT_EQ(panel->layerButtons().size(), 4u);
    // The copy goes in directly above its source: old layer 1 fills rows 1 and 2, and old layer 2
    // moves up to row 3 with its thumbnail.
    const std::vector<gfx::ImageRef> want = {t[0], t[1], t[1], t[2]};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(panel->layerButtons()[i]->imageView()->image(), want[i]) << i;
    EXPECT_FALSE(panel->currentLayerOptionsView());
}

TEST_F(LayerOperations, RenamingToAnEmptyTextGivesTheDefaultName) {
    layers(3, 2);
    wrapper->setLayerName_atIndex(core::Value("Sky"), 2);
    auto panel = open();
    EXPECT_EQ(panel->layerButtons()[2]->LayerName()->text(), "Sky");
    auto d = openDialog(panel);
    tap(d->renameButton);
    runFor(0.3);
    auto a = alert(panel);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->title(), "Rename");
    EXPECT_EQ(a->message(), "Enter layer new name");
    ASSERT_EQ(a->textFields().size(), 1u);
    // The present name is offered as the placeholder, not as text to edit.
    EXPECT_EQ(a->textFields()[0]->placeholder(), "Sky");
    a->textFields()[0]->setText("");
    // The alert's own button, tapped.
    auto button = a->actions().back()->button.lock();
    ASSERT_TRUE(button);
    EXPECT_EQ(a->actions().back()->title(), "Rename");
    tap(button);
    runFor(0.6);
    // The row's label and the wrapper's name are checked separately, since a rename has to reach
    // both.
    EXPECT_EQ(panel->layerButtons()[2]->LayerName()->text(), "Layer 2");
    EXPECT_EQ(wrapper->getNameForLayerAtIndex(2), "Layer 2");
    EXPECT_FALSE(panel->currentLayerOptionsView());
}

TEST_F(LayerOperations, TheTransformOfAHiddenLayerIsRefusedAndOtherwiseClosesThePanelFirst) {
    layers(3, 2);
    auto panel = open();
    auto d = openDialog(panel);
    // Hidden after the dialog opened, so the refusal must come from the state at the moment of the
    // tap.
    wrapper->setLayerHidden_atIndex(true, 2);
    host->calls.clear();
    tap(d->transformButton);
    runFor(0.3);
    ASSERT_EQ(feedback->shown.size(), 1u);
    EXPECT_EQ(feedback->shown[0].title, "Invalid Action");
    EXPECT_EQ(host->count("transform"), 0u);
    EXPECT_EQ(BriskoLayersViewController::current(), panel);
    EXPECT_EQ(panel->currentLayerOptionsView(), d) << "a refused transform keeps the dialog";
    wrapper->setLayerHidden_atIndex(false, 2);
    host->calls.clear();
    engine.clear();
    tap(d->transformButton);
    runFor(0.5);
    std::vector<std::string> want = {"displayNow", "resetFrame", "transform"};
    std::vector<std::string> got;
    // "save" passes the filter although it is not in the wanted list, so a save made while closing
    // would show up as a mismatch.
    for (const auto& c : host->calls)
        if (c == "displayNow" || c == "resetFrame" || c == "transform" || c == "save") got.push_back(c);
    EXPECT_EQ(got, want) << "closing from code saves nothing";
    EXPECT_EQ(engine.count("eraseLayer"), 0) << "the layer keeps its pixels for the transform";
    EXPECT_FALSE(BriskoLayersViewController::current());
}

TEST_F(LayerOperations, OneDialogAtATime) {
    layers(2, 1);
    auto panel = open();
    auto d = openDialog(panel);
    ASSERT_TRUE(d);
    // The row's handler is called directly, asking for a second dialog while the first is open.
    panel->layerButtons()[1]->settings(core::Value());
    size_t dialogs = 0;
    for (const auto& v : panel->view()->subviews()) dialogs += bool(std::dynamic_pointer_cast<BriskoLayerOptionsView>(v));
    EXPECT_EQ(dialogs, 1u);
    tap(d->closeButton);
    runFor(0.3);
    EXPECT_FALSE(panel->currentLayerOptionsView());
    // The test still holds the dialog, so this checks that it left the view tree, not that it was
    // destroyed.
    EXPECT_FALSE(d->superview());
    EXPECT_TRUE(panel->pointerSettings()->isHidden());
}

TEST_F(LayerOperations, OnATabletFlipMirrorsLeftToRightAndTheDialogSitsBesideThePanel) {
    layers(2, 1);
    auto panel = open();
    // The flag picks the button and the number is the last argument expected in the engine call: 1
    // for the plain flip, 0 for up-down. Each flip closes the dialog, so every pass opens it
    // again.
    for (const auto& [upDown, horizontal] : std::vector<std::pair<bool, int>>{{false, 1}, {true, 0}}) {
        auto d = openDialog(panel);
        ASSERT_TRUE(d);
        EXPECT_FALSE(d->isReduced()) << "never reduced on a tablet";
        EXPECT_FALSE(panel->pointerSettings()->isHidden());
        // Converted to the panel's coordinates, so the edges can be compared with the panel's own
        // bounds.
        const gfx::Rect box = d->dialogView->convertRect_toView(d->dialogView->bounds(), panel->view().get());
        EXPECT_DOUBLE_EQ(box.origin.x + box.size.width, panel->view()->bounds().size.width - 338);
        EXPECT_LE(box.origin.y + box.size.height, panel->view()->bounds().size.height - 10);
        engine.clear();
        tap(upDown ? d->flipUpDownButton : d->flipButton);
        runFor(0.3);
        EXPECT_EQ(engineCalls("flipLayer"), (std::vector<std::string>{"flipLayer 1 " + std::to_string(horizontal)}));
        EXPECT_FALSE(panel->currentLayerOptionsView());
    }
}

// Every button of the dialog shows its title whole, at the dialog's one text size, with its
// picture beside it (the row of two) or above it (the rows of three), neither running into the
// other or out of the button.
TEST_F(LayerOperations, EveryDialogButtonShowsItsWholeTitleAtOneSize) {
    layers(2, 1);
    auto panel = open();
    auto d = openDialog(panel);
    ASSERT_TRUE(d);
    // Frames are only valid after layout, so the dialog is laid out first and then each button,
    // before any rectangle is read.
    d->layoutIfNeeded();
    for (const auto& button : {d->normalButton, d->multiplyButton, d->screenButton, d->hideButton, d->alphaLockButton,
                               d->duplicateButton, d->transformButton, d->deleteButton, d->flipButton,
                               d->flipUpDownButton, d->renameButton}) {
        button->layoutIfNeeded();
        const auto& label = button->titleLabel();
        SCOPED_TRACE(label->text());
        const gfx::Rect title = label->frame(), image = button->imageView()->frame();
        EXPECT_EQ(label->font()->pointSize(), 13);
        // Compares the width the label got with the width it asks for; the tiny allowance absorbs
        // rounding.
        EXPECT_GE(title.size.width + 1e-9, label->sizeThatFits({0, 0}).width) << "not shrunk or cut";
        const gfx::Rect inside = button->bounds();
        EXPECT_TRUE(inside.contains(title)) << title.describe() << " in " << inside.describe();
        EXPECT_TRUE(inside.contains(image)) << image.describe() << " in " << inside.describe();
        EXPECT_FALSE(title.intersects(image)) << title.describe() << " and " << image.describe();
        EXPECT_GE(image.size.width, 30) << "the picture stays readable";
        // The rows of three alike: each picture above its title.
        if (button != d->hideButton && button != d->alphaLockButton) {
            EXPECT_LE(image.maxY(), title.minY() + 1e-9) << "above the title";
        }
    }
}

// ---- On a phone ----------------------------------------------------------------------------------

class PhoneLayerOperations : public LayerOperations {
protected:
    // Replaces the device for the tests declared on this class only; the inherited tests are not
    // run again on a phone.
    ui::DeviceProfile profile() const override { return ui::DeviceProfile::phone(); }
};

TEST_F(PhoneLayerOperations, FlipUpDownMirrorsLeftToRightAndThePanelHeightChoosesTheLayout) {
    layers(2, 1);
    const double inset = window->safeAreaInsets().top;
    // The two heights sit on either side of the limit: 539 gives the reduced layout, 540 the full
    // one.
    for (const auto& [height, reduced] : std::vector<std::pair<double, bool>>{{539, true}, {540, false}}) {
        SCOPED_TRACE(height);
        // A host of the panel's height plus the top inset the panel keeps on a phone.
        auto hostView = ui::View::withFrame({0, 0, 375, height + inset});
        editor->view()->addSubview(hostView);
        BriskoLayersViewController::showLayersOnView(hostView);
        runFor(0.6);
        auto panel = BriskoLayersViewController::current();
        ASSERT_TRUE(panel);
        // Everything below depends on this exact height, so a panel of another size stops the test
        // here instead of failing later for an unclear reason.
        ASSERT_DOUBLE_EQ(panel->view()->frame().size.height, height);
        auto d = openDialog(panel);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->isReduced(), reduced);
        EXPECT_EQ(d->normalButton->isHidden(), reduced);
        EXPECT_EQ(d->flipUpDownButton->isHidden(), reduced);
        EXPECT_EQ(d->separator1->isHidden(), reduced);
        // The two sets of constraints exclude each other: in either layout one is active and the
        // other is not.
        EXPECT_EQ(d->constraintReduce1->isActive(), reduced);
        EXPECT_EQ(d->constraintLarge1->isActive(), !reduced);
        EXPECT_TRUE(panel->pointerSettings()->isHidden()) << "no pointer on a phone";
        // The reduced layout hides this button, so only the full layout can be tapped. On a phone
        // the call ends in 1, where the same button on a tablet gives 0.
        if (!reduced) {
            engine.clear();
            tap(d->flipUpDownButton);
            runFor(0.3);
            EXPECT_EQ(engineCalls("flipLayer"), (std::vector<std::string>{"flipLayer 1 1"}));
        }
        // The panel is closed before its host is removed, so the next height starts with a new
        // panel on a new host.
        panel->didCloseHandler(*panel);
        hostView->removeFromSuperview();
    }
}

}  // namespace
