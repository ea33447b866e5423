// The toolbar's popups in the editor screen over the real engine and store, with a small bar
// of three tip sizes: the brush editor opening on the size it edits, the preview while a strip
// slider is dragged (and none while the editor is open), closing, and the pattern chain.
#include <cstdio>

#include "canvas/SettingsKeys.h"
#include "editor/controls/OstrelToolbarPopupsController.h"
#include "editor/controls/ToolSettingsViewController.h"
#include "tests/editor/controls/ControlsTestSupport.h"

using namespace controlstest;

namespace {

// Drives the popups controller directly, with a bar that only writes the chosen size to the store
// and marks its button. The fixture forwards the store's tool change and the begin and end of a
// strip drag to the controller. A size not yet selected therefore travels from the controller to
// the bar and the store, and comes back as the tool change that lets the editor appear. Tests run
// the app briefly where a store change or an animation has to finish, and check beforehand what
// must not have happened yet.
std::string oneDecimal(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%0.1f", double(v));
    return b;
}

// A bar with three tip sizes; selecting a size goes through the store, and like the toolbar it
// shows the waiting popup at every tool change.
class FakeBar : public OstrelToolbarPopupsHost {
public:
    // A button's index here is the size number written to the store, so the order matters.
    std::shared_ptr<ui::Button> tips[3] = {ui::Button::buttonWithType(ui::ButtonType::Custom),
                                           ui::Button::buttonWithType(ui::ButtonType::Custom),
                                           ui::Button::buttonWithType(ui::ButtonType::Custom)};
    std::shared_ptr<OstrelUserDefaults> store;
    ui::ViewRef host;
    // Counts the controller's requests to redraw the blend toggle; nothing is drawn here.
    int blendUpdates = 0;

    std::shared_ptr<OstrelUserDefaults> popupsStore() override { return store; }
    ui::ViewRef popupHostView() override { return host; }
    // Finds the size by button identity; a button that is not one of the three changes neither the
    // store nor the selection.
    void selectSize(const std::shared_ptr<ui::Button>& button) override {
        for (int k = 0; k < 3; ++k)
            if (tips[k] == button) {
                store->setSize(k);
                select(k);
            }
    }
    void updateFillToolBlendButton() override { ++blendUpdates; }
    // Leaves exactly one tip selected and does not touch the store, so a caller must bring the two
    // into step itself, as SetUp does.
    void select(int k) {
        for (int i = 0; i < 3; ++i) tips[i]->setSelected(i == k);
    }
};

class ToolbarPopupsTest : public EditorControlsTest {
protected:
    void SetUp() override {
        EditorControlsTest::SetUp();
        if (!editor) return;
        bar = std::make_shared<FakeBar>();
        bar->store = store;
        bar->host = editor->view();
        // The size is set and given time to settle before the observers below exist, so a tool
        // change it causes cannot reach the popups and disturb a test.
        store->setSize(0);
        app->runFor(0.5);
        bar->select(0);
        popups = core::make<OstrelToolbarPopupsController>(bar);
        auto& center = core::NotificationCenter::defaultCenter();
        // These blocks do the forwarding from notification to controller; without them a size
        // change would never bring up a waiting editor and a strip drag would show no preview.
        tokens.push_back(center.addObserverForName(settings::kTool0DidChange, nullptr,
                                                   [this](const core::Notification&) { popups->addEditorIfNeeded(); }));
        tokens.push_back(center.addObserverForName(kToolSettingsDidBeginUpdating, nullptr, [this](const core::Notification&) {
            popups->toolSettingsDidBeginUpdating();
        }));
        tokens.push_back(center.addObserverForName(kToolSettingsDidEndUpdating, nullptr, [this](const core::Notification&) {
            popups->toolSettingsDidEndUpdating();
        }));
    }
    // The observers go first: their blocks call through popups, which is null after the reset.
    void TearDown() override {
        for (auto& t : tokens) core::NotificationCenter::defaultCenter().removeObserver(t.get());
        popups.reset();
        bar.reset();
        EditorControlsTest::TearDown();
    }
    // A controller that exists is not yet shown. While the editor waits for the tool change,
    // popups->editor() is already set but its view is not in the host, and the tests tell the two
    // states apart this way.
    bool shown(const ui::ViewControllerRef& c) const {
        return c && c->isViewLoaded() && c->view()->superview() == editor->view();
    }
    std::shared_ptr<FakeBar> bar;
    std::shared_ptr<OstrelToolbarPopupsController> popups;
    std::vector<core::ObserverTokenRef> tokens;
};

TEST_F(ToolbarPopupsTest, TheEditorForAnotherSizeOpensOnlyAfterTheToolChangeOnTheNewSize) {
    NotificationLog log({settings::kTool0DidChange});
    // Stays true once set: a single tool change heard with an editor present and the store not yet
    // at size 2 fails the test.
    bool shownBeforeToolChange = false;
    auto token = core::NotificationCenter::defaultCenter().addObserverForName(
        settings::kTool0DidChange, nullptr, [&](const core::Notification&) {
            // Registered after the popups: by now they have heard it too.
            shownBeforeToolChange = shownBeforeToolChange || (popups->editor() && store->size() != 2);
        });
    popups->editSize(bar->tips[2]);
    ASSERT_TRUE(popups->editor());
    EXPECT_FALSE(shown(popups->editor())) << "not before the store has loaded the new size";
    app->runFor(0.5);
    EXPECT_GE(log.count(settings::kTool0DidChange), 1u);
    EXPECT_TRUE(shown(popups->editor()));
    EXPECT_EQ(store->size(), 2);
    EXPECT_TRUE(bar->tips[2]->isSelected());
    EXPECT_FALSE(shownBeforeToolChange);
    EXPECT_FLOAT_EQ(popups->editor()->sizeSlider->value(), store->width()) << "it edits the new size's values";
    core::NotificationCenter::defaultCenter().removeObserver(token.get());

    // A second press while it is open changes nothing.
    auto open = popups->editor();
    popups->editSize(bar->tips[0]);
    EXPECT_EQ(popups->editor(), open);
    EXPECT_EQ(store->size(), 2);
}

TEST_F(ToolbarPopupsTest, TheSelectedSizeOpensAtOnceAndClosingRemovesIt) {
    // No size has to be loaded, so the editor is on screen without the app running in between,
    // unlike in the test above.
    popups->editSize(bar->tips[0]);  // the selected size
    ASSERT_TRUE(popups->editor());
    EXPECT_TRUE(shown(popups->editor()));
    EXPECT_EQ(store->size(), 0);
    auto e = popups->editor();
    // The presentation layer gives the transform as drawn at this moment of the animation. It is
    // read before the app runs, so it shows the starting scale.
    const double grown = e->view()->layer()->presentationLayer()->affineTransform().a;
    EXPECT_NEAR(grown, 0.9, 1e-6) << "it grows from 0.9";
    app->runFor(0.3);
    EXPECT_DOUBLE_EQ(e->view()->layer()->presentationLayer()->affineTransform().a, 1);
    e->closeButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // The controller keeps the editor until the closing animation is over, so it may still be
    // asked for here although the button was pressed.
    EXPECT_TRUE(popups->editor()) << "it shrinks and fades first";
    app->runFor(0.3);
    EXPECT_FALSE(popups->editor());
    EXPECT_FALSE(e->view()->superview());
    popups->editSize(bar->tips[0]);
    EXPECT_TRUE(shown(popups->editor())) << "it opens again";
}

TEST_F(ToolbarPopupsTest, DraggingAStripSliderShowsThePreviewOnlyWhileNoEditorIsOpen) {
    editor->presentToolSettings();
    app->runFor(0.5);
    auto strip = std::dynamic_pointer_cast<ToolSettingsViewController>(
        editor->presenterInSlot(OstrelViewController::Slot::ToolSettings)->childViewController());
    ASSERT_TRUE(strip);
    const Slider& s = *strip->sizeSlider;
    // Takes a height in the slider's own coordinates, measured from its top, so a smaller y means
    // a larger value.
    auto at = [&](double y) { return inWindow(s, {s.bounds().midX(), y}); };
    auto& backend = app->backend();
    backend.touchDown(5, at(s.bounds().size.height * 0.7));
    // The drag begins with this move, not with the press, and the preview is there as soon as the
    // call returns.
    backend.touchMove(5, at(s.bounds().size.height * 0.5));
    ASSERT_TRUE(popups->previewEditor());
    EXPECT_TRUE(popups->previewEditor()->preview());
    EXPECT_TRUE(shown(popups->previewEditor()));
    auto preview = popups->previewEditor();
    // The label is compared as text with one decimal, so a brush size of 12.34 has to read 12.3.
    EXPECT_EQ(preview->sizeValueLabel->text(), oneDecimal(app->services().engine()->getBrushSize()));
    backend.touchUp(5, at(s.bounds().size.height * 0.5));
    // The controller lets go of the preview at once, while its view needs a moment to leave; the
    // local reference keeps it at hand for the check below.
    EXPECT_FALSE(popups->previewEditor());
    app->runFor(0.3);
    EXPECT_FALSE(preview->view()->superview());

    // With the brush editor open a drag shows no preview.
    popups->editSize(bar->tips[0]);
    ASSERT_TRUE(shown(popups->editor()));
    backend.touchDown(6, at(s.bounds().size.height * 0.7));
    backend.touchMove(6, at(s.bounds().size.height * 0.4));
    EXPECT_FALSE(popups->previewEditor());
    backend.touchUp(6, at(s.bounds().size.height * 0.4));
    EXPECT_TRUE(shown(popups->editor())) << "the editor stays";
    // The strip's slider counts whole hundredths and the editor's holds the stored fraction: 59 on
    // the strip is 0.59 here.
    EXPECT_FLOAT_EQ(popups->editor()->sizeSlider->value(), store->width()) << "and follows the strip";
}

TEST_F(ToolbarPopupsTest, ThePatternChainOpensEachScreenAfterThePreviousOneHasGone) {
    popups->showPatternSelector();
    auto selector = popups->patternSelector();
    ASSERT_TRUE(selector);
    EXPECT_TRUE(shown(selector));
    // The screens' callbacks are called directly, in place of taps on their buttons.
    popups->patternSelectorCallCreator(*selector);
    EXPECT_FALSE(popups->patternCreator()) << "not while the selector leaves";
    app->runFor(0.3);
    EXPECT_FALSE(popups->patternSelector());
    EXPECT_FALSE(selector->view()->superview());
    auto creator = popups->patternCreator();
    ASSERT_TRUE(creator);
    EXPECT_TRUE(shown(creator));
    // The flag says that a new pattern was made, and the pattern editor follows once the creator
    // has gone.
    popups->PatternCreatorWillDismiss_withNewPattern(*creator, true);
    app->runFor(0.3);
    EXPECT_FALSE(popups->patternCreator());
    EXPECT_FALSE(creator->view()->superview());
    auto patternEditor = popups->patternEditor();
    ASSERT_TRUE(patternEditor);
    EXPECT_TRUE(shown(patternEditor));
    // Its blending change shows on the blend toggle only for the pattern tool.
    popups->patternEditorDidChangeBlending(*patternEditor);
    EXPECT_EQ(bar->blendUpdates, 0);
    // The call above was made with the starting tool and left the count at 0; the same call with
    // tool 7 must add exactly one.
    store->setTool0(7);
    app->runFor(0.5);
    popups->patternEditorDidChangeBlending(*patternEditor);
    EXPECT_EQ(bar->blendUpdates, 1);
    popups->patternEditorWillDismiss(*patternEditor);
    app->runFor(0.3);
    EXPECT_FALSE(popups->patternEditor());
    EXPECT_FALSE(patternEditor->view()->superview());
}

}  // namespace
