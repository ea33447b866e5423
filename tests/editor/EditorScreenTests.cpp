// The editor screen's structure: the layouts' contract, the turned container, the safe-area
// constants, the paper set once, the wait indicator, the presenter slots and the drop.
#include <cmath>
#include <numbers>

#include "editor/CanvasChildPresenter.h"
#include "uikit/ColorUtilities.h"
#include "tests/editor/EditorFixture.h"

namespace editortest {
namespace {

using ui::LayoutAttribute;

// The profile comes in by value, so the caller's copy keeps its own orientation. Tests that expect
// upright angles or insets go through here, because the tablet profile starts in landscape.
ui::DeviceProfile portrait(ui::DeviceProfile p) {
    p.orientation = ui::DeviceOrientation::Portrait;
    return p;
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class EditorScreen : public EditorTest {};

TEST_F(EditorScreen, BothLayoutsHoldTheShapesTheEditorSearchesFor) {
    for (bool pad : {true, false}) {
        SCOPED_TRACE(pad ? "Main" : "Main-iPhone");
        // On the first pass there is no editor yet. On the second the tablet's editor is torn down
        // by hand, since gtest calls TearDown only once, after the whole test body. The profile
        // may change only between the two, as makeHarness copies it into the harness options.
        if (editor) {
            TearDown();
            SetUp();
        }
        profile = pad ? ui::DeviceProfile::tablet() : ui::DeviceProfile::phone();
        makeEditor();
        // Without GL, makeHarness records a skip, but that returns from makeHarness alone and the
        // test body goes on. Each makeEditor here is therefore followed by this check before the
        // editor is used.
        if (!editor) return;
        auto container = editor->containerView();
        ASSERT_TRUE(container);
        EXPECT_EQ(container->tag(), kOstrelContainerTag);
        // The literal pins the value itself: the line above would still pass if the constant were
        // changed.
        EXPECT_EQ(container->tag(), 1668247156);
        // Its own width and height (first item the container, no second item), the portrait
        // screen's sides.
        int sizes = 0;
        for (const auto& c : container->constraints()) {
            // The cast turns the container's pointer into the type firstItem gives, so that the
            // two addresses can be compared. Constraints that tie the container to another view
            // have a second item and are skipped.
            if (c->firstItem().get() != static_cast<ui::LayoutItem*>(container.get()) || c->secondItem()) continue;
            if (c->firstAttribute() == LayoutAttribute::Width) {
                EXPECT_EQ(c->constant(), profile.portraitPoints.width);
                ++sizes;
            }
            if (c->firstAttribute() == LayoutAttribute::Height) {
                EXPECT_EQ(c->constant(), profile.portraitPoints.height);
                ++sizes;
            }
        }
        // Without this count the loop would also pass on a container that has no size constraints
        // at all.
        EXPECT_EQ(sizes, 2);
        EXPECT_EQ(container->bounds().size, profile.portraitPoints);
        // The canvas fills it; the bars' slots sit at its top and bottom edges.
        ASSERT_TRUE(editor->canvas());
        EXPECT_EQ(editor->canvas()->superview(), container);
        EXPECT_EQ(editor->canvas()->frame(), container->bounds());
        ASSERT_TRUE(editor->optionBarTopConstraint && editor->toolBarBottomConstraint);
        EXPECT_EQ(editor->optionBarTopConstraint->firstItem().get(), static_cast<ui::LayoutItem*>(editor->optionBarView().get()));
        EXPECT_EQ(editor->optionBarTopConstraint->firstAttribute(), LayoutAttribute::Top);
        EXPECT_EQ(editor->toolBarBottomConstraint->secondItem().get(), static_cast<ui::LayoutItem*>(editor->toolBarView().get()));
        // Frames follow the constraints only after a layout pass, so it is forced before they are
        // read.
        editor->view()->layoutIfNeeded();
        EXPECT_EQ(editor->optionBarView()->frame().origin.y, editor->optionBarTopConstraint->constant());
        // The toolbar is the second item of its constraint, so a positive constant raises it: 20
        // in a 1024-point container puts its lower edge at 1004.
        EXPECT_EQ(editor->toolBarView()->frame().origin.y + editor->toolBarView()->frame().size.height,
                  container->bounds().size.height - editor->toolBarBottomConstraint->constant());
        // The bars came through their segues before the editor loaded: the option bar's zoom
        // icon was hidden by viewDidLoad.
        ASSERT_TRUE(optionBar() && toolBar());
        EXPECT_EQ(optionBar()->view()->superview(), editor->optionBarView());
        EXPECT_EQ(optionBar()->parentViewController(), editor);
        EXPECT_EQ(optionBar()->zoom->alpha(), 0);
        // The extra bottom constraint exists in the tablet layout only, so code shared by both
        // layouts has to allow for it being null.
        EXPECT_EQ(bool(editor->toolBarIpadBottomConstraint), pad);
    }
}

TEST_F(EditorScreen, WithoutBarsTheSlotsStayEmptyAndTheEditorAnswersForThem) {
    // Has to be set before makeEditor, because makeHarness registers the fake bar classes for the
    // segues. TearDown removes those registrations, so none is left over from an earlier test.
    fakeBars = false;
    makeEditor();
    if (!editor) return;
    EXPECT_FALSE(editor->optionBarViewController());
    EXPECT_TRUE(editor->optionBarView()->subviews().empty());
    EXPECT_TRUE(editor->toolBarView()->subviews().empty());
    // These are the editor's own accessors, which return something to call even with an empty slot
    // and answer "not in a mode" and "no previous tool". The fixture's optionBar() and toolBar()
    // would give null here.
    EXPECT_FALSE(editor->optionBar().isInOptionMode());
    EXPECT_FALSE(editor->toolBar().previousTool0());
}

TEST_F(EditorScreen, TheContainerTurnsByIdiomAndOrientation) {
    struct Case {
        bool pad;
        int orientation;
        double angle;
    };
    const double pi = std::numbers::pi;
    // Orientations 1 and 2 turn alike on both devices. For 3 and 4 the tablet turns a quarter in
    // opposite directions, while the phone turns by the same pi / 2 for both.
    const Case cases[] = {{true, 1, 0},        {true, 2, pi},       {true, 3, -pi / 2}, {true, 4, pi / 2},
                          {false, 1, 0},       {false, 2, pi},      {false, 3, pi / 2}, {false, 4, pi / 2}};
    for (bool pad : {true, false}) {
        if (editor) {
            TearDown();
            SetUp();
        }
        profile = portrait(pad ? ui::DeviceProfile::tablet() : ui::DeviceProfile::phone());
        makeEditor();
        if (!editor) return;
        for (const auto& c : cases) {
            if (c.pad != pad) continue;
            SCOPED_TRACE(std::string(pad ? "tablet " : "phone ") + std::to_string(c.orientation));
            editor->rotateToInterfaceOrientation(c.orientation);
            EXPECT_NEAR(editor->currentRotation(), c.angle, 1e-9);
            auto t = editor->containerView()->transform();
            // The view's real transform is checked as well as the stored angle. The sine tells -pi
            // / 2 from pi / 2, where the cosine is 0 for both; the tolerance is there because the
            // computed cosine of pi / 2 is not exactly 0.
            EXPECT_NEAR(t.b, std::sin(c.angle), 1e-9);
            EXPECT_NEAR(t.a, std::cos(c.angle), 1e-9);
        }
        // Another number sets no rotation, only the frame.
        editor->rotateToInterfaceOrientation(4);
        editor->rotateToInterfaceOrientation(0);
        EXPECT_NEAR(editor->currentRotation(), pi / 2, 1e-9);
    }
}

TEST_F(EditorScreen, ATabletInLandscapeKeepsAPortraitContainerTurnedIntoTheScreen) {
    makeEditor();  // the tablet profile starts in landscape (3)
    if (!editor) return;
    auto container = editor->containerView();
    EXPECT_NEAR(editor->currentRotation(), -std::numbers::pi / 2, 1e-9);
    // The bounds stay portrait, 768 by 1024, while the frame is the box around the turned view: a
    // quarter turn swaps the sides to 1024 by 768, which fills the landscape screen from its
    // origin.
    EXPECT_EQ(container->bounds().size, gfx::Size(768, 1024));
    gfx::Rect f = container->frame();
    EXPECT_NEAR(f.origin.x, 0, 1e-6);
    EXPECT_NEAR(f.origin.y, 0, 1e-6);
    EXPECT_NEAR(f.size.width, 1024, 1e-6);
    EXPECT_NEAR(f.size.height, 768, 1e-6);
    EXPECT_EQ(editor->view()->bounds().size, gfx::Size(1024, 768));
}

TEST_F(EditorScreen, SafeAreaInsetsGiveTheBarConstantsAndHideTheCorners) {
    // An empty ipadBottom marks a layout without that constraint; the loop then skips its check.
    struct Case {
        const char* name;
        bool pad;
        gfx::EdgeInsets insets;
        double top, bottom;
        std::optional<double> ipadBottom;
        bool cornersHidden;
    };
    // On the phone each constant is the inset less 10: 44 gives 34 and 34 gives 24. On the tablet
    // the bottom inset of 20 is kept whole and the extra constraint gets 20 - 10 = 10, but with no
    // inset it is 0, not -10. The corner masks stay visible only in the row without insets.
    const Case cases[] = {
        {"phone 44/34", false, {44, 0, 34, 0}, 34, 24, std::nullopt, true},
        {"tablet 0/20", true, {0, 0, 20, 0}, 0, 20, 10, true},
        {"tablet without insets", true, {0, 0, 0, 0}, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (editor) {
            TearDown();
            SetUp();
        }
        profile = portrait(c.pad ? ui::DeviceProfile::tablet() : ui::DeviceProfile::phone());
        // Set after portrait() has picked the device and before makeEditor, which hands the
        // profile to the harness.
        profile.portraitSafeArea = c.insets;
        makeEditor();
        if (!editor) return;
        editor->viewDidAppear(false);
        EXPECT_EQ(editor->optionBarTopConstraint->constant(), c.top);
        EXPECT_EQ(editor->toolBarBottomConstraint->constant(), c.bottom);
        if (c.ipadBottom) {
            ASSERT_TRUE(editor->toolBarIpadBottomConstraint);
            EXPECT_EQ(editor->toolBarIpadBottomConstraint->constant(), *c.ipadBottom);
        }
        EXPECT_EQ(toolBar()->c1->isHidden(), c.cornersHidden);
        EXPECT_EQ(toolBar()->c2->isHidden(), c.cornersHidden);
        for (const auto& v : optionBar()->corners) EXPECT_EQ(v->isHidden(), c.cornersHidden);
    }
}

TEST_F(EditorScreen, TheWhitePaperIsSetOnceWhateverTheLayoutPasses) {
    makeEditor();
    if (!editor) return;
    // The recorder writes the text or "nil", the first colour component with six decimals, then
    // the undoable flag. The final 0 in both strings therefore says that the first paper and the
    // first erase leave no undo step.
    EXPECT_EQ(engine->count("paper nil 1.000000 0"), 1u);
    EXPECT_EQ(engine->count("erase 0 0"), 1u);
    editor->view()->setNeedsLayout();
    editor->view()->layoutIfNeeded();
    // Called directly as well, so the callback surely runs once more after the forced layout pass.
    editor->viewDidLayoutSubviews();
    // The bare prefix counts a setPaper call with any arguments, so a second paper of another kind
    // would fail here too.
    EXPECT_EQ(engine->count("paper"), 1u);
    EXPECT_EQ(engine->count("erase 0 0"), 1u);
    // One launch cover, over everything, whatever the passes.
    ASSERT_TRUE(editor->loaderView());
    EXPECT_EQ(editor->loaderView()->superview(), editor->view());
    EXPECT_EQ(editor->view()->subviews().back(), editor->loaderView());
    size_t covers = 0;
    for (const auto& v : editor->view()->subviews()) covers += v == editor->loaderView();
    EXPECT_EQ(covers, 1u);
}

TEST_F(EditorScreen, TheWaitIndicatorShowsOnceAndTurnsTouchesOffWhileUp) {
    makeEditor();
    if (!editor) return;
    int shown = 0, hidden = 0;
    // The completion waits for the indicator to appear, while touches go off at once: shown is
    // still 0 after the call and becomes 1 once the clock has run 0.3 s.
    editor->showWaitIndicatorWithCompletion([&] { ++shown; });
    ASSERT_TRUE(editor->waitView());
    EXPECT_FALSE(editor->view()->isUserInteractionEnabled());
    EXPECT_EQ(shown, 0);
    runFor(0.3);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(editor->waitView()->alpha(), 1);
    // Above the container, below the launch cover.
    auto& subs = editor->view()->subviews();
    auto at = [&](const ui::ViewRef& v) { return std::find(subs.begin(), subs.end(), v) - subs.begin(); };
    EXPECT_EQ(at(editor->waitView()), at(editor->containerView()) + 1);
    // Keeps the view alive after the editor lets go of it, so its superview can still be checked
    // at the end.
    auto first = editor->waitView();
    // Asking again while the indicator is up keeps the same view and runs the completion before
    // returning, with no clock time needed: shown goes from 1 to 2.
    editor->showWaitIndicatorWithCompletion([&] { ++shown; });
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(editor->waitView(), first);
    editor->hideWaitIndicatorWithCompletion([&] { ++hidden; });
    runFor(0.3);
    EXPECT_EQ(hidden, 1);
    EXPECT_FALSE(editor->waitView());
    EXPECT_FALSE(first->superview());
    EXPECT_TRUE(editor->view()->isUserInteractionEnabled());
    // With nothing left to hide, the completion still runs, and at once. Callers may therefore put
    // their next step in it without asking whether the indicator is up.
    editor->hideWaitIndicatorWithCompletion([&] { ++hidden; });
    EXPECT_EQ(hidden, 2);
}

// A long import's progress shows under the wait indicator, through the file manager's host,
// and goes with it.
TEST_F(EditorScreen, ImportProgressIsABarUnderTheWaitIndicator) {
    makeEditor();
    if (!editor) return;
    ASSERT_TRUE(files->hosts().showImportProgress);
    // A report that comes before the indicator is dropped, not kept for later: the bar appears
    // only with the next report, the 0.25 below.
    files->hosts().showImportProgress(0.5);
    EXPECT_FALSE(editor->waitProgressView()) << "nothing without the wait indicator";
    editor->showWaitIndicatorWithCompletion(nullptr);
    runFor(0.3);
    files->hosts().showImportProgress(0.25);
    auto bar = editor->waitProgressView();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->superview(), editor->view());
    // The bar is a track with a single subview as its fill, whose width is the track's times the
    // progress: a 100-point track at 0.25 is filled for 25 points.
    ASSERT_EQ(bar->subviews().size(), 1u);
    const double full = bar->bounds().size.width;
    EXPECT_GT(full, 0);
    EXPECT_DOUBLE_EQ(bar->subviews()[0]->frame().size.width, full * 0.25);
    EXPECT_GT(bar->frame().origin.y, editor->waitView()->frame().origin.y + editor->waitView()->frame().size.height);
    files->hosts().showImportProgress(1.0);
    // Later reports resize the fill of the same bar instead of adding another.
    EXPECT_EQ(editor->waitProgressView(), bar);
    EXPECT_DOUBLE_EQ(bar->subviews()[0]->frame().size.width, full);
    editor->hideWaitIndicatorWithCompletion(nullptr);
    runFor(0.3);
    EXPECT_FALSE(editor->waitProgressView());
    EXPECT_FALSE(bar->superview());
}

// On the phone's 375-point screen the wait indicator and its bar sit on whole points, centred
// within half a point: between pixels the picture would be drawn blurred.
TEST_F(EditorScreen, TheWaitIndicatorSitsOnWholePointsOnAPhone) {
    profile = ui::DeviceProfile::phone();
    makeEditor();
    if (!editor) return;
    editor->showWaitIndicatorWithCompletion(nullptr);
    runFor(0.3);
    files->hosts().showImportProgress(0.5);
    auto wait = editor->waitView();
    auto bar = editor->waitProgressView();
    ASSERT_TRUE(wait && bar);
    const gfx::Rect root = editor->view()->bounds();
    // The odd width is what gives the test its meaning: a view 100 points wide would be centred at
    // (375 - 100) / 2 = 137.5. Moving it to a whole point shifts it by half a point, which is the
    // tolerance allowed below.
    ASSERT_NE(std::fmod(root.size.width, 2.0), 0.0) << "an odd width, as the phone's";
    for (const gfx::Rect f : {wait->frame(), bar->frame()}) {
        SCOPED_TRACE(f.describe());
        EXPECT_EQ(f.origin.x, std::round(f.origin.x));
        EXPECT_EQ(f.origin.y, std::round(f.origin.y));
        EXPECT_NEAR(f.midX(), root.midX(), 0.5) << "centred";
    }
    editor->hideWaitIndicatorWithCompletion(nullptr);
    runFor(0.3);
}

// The least a presenter needs here: it puts the child's view straight into the parent's, with no
// placing of its own, so the test exercises the dismissal of the base class and the editor's
// slots.
class SidePresenter : public CanvasChildPresenter {
    OSTREL_CLASS(SidePresenter, CanvasChildPresenter)
public:
    void addPresentedView() override {
        if (auto p = parentViewController()) p->view()->addSubview(childViewController()->view());
    }
};

TEST_F(EditorScreen, DismissingAPanelByAnyPathEmptiesItsSlot) {
    makeEditor();
    if (!editor) return;
    auto panel = core::make<ui::ViewController>();
    auto presenter = SidePresenter::presenterWithPresentingViewController_presentedViewController_sourceView<SidePresenter>(
        editor, panel, nullptr);
    // The slot is filled by hand before presenting, as this presenter is not made by the editor.
    editor->setPresenterInSlot(OstrelViewController::Slot::VuvColor, presenter);
    presenter->presentAnimated(false);
    EXPECT_TRUE(editor->isPresentingVuvColor());
    EXPECT_FALSE(editor->isPresentingColorBar());
    // Dismissed on the presenter itself, past the editor, yet the editor's slot has to empty too.
    // If it kept the old presenter, the editor would go on reporting a panel that is gone.
    presenter->dismissAnimated(false);
    runFor(0.3);
    EXPECT_FALSE(editor->isPresentingVuvColor());
    // Touching the canvas dismisses the colour panel through the editor too.
    auto again = SidePresenter::presenterWithPresentingViewController_presentedViewController_sourceView<SidePresenter>(
        editor, panel, nullptr);
    // A new presenter wraps the same panel, so this also needs the first dismissal to have left
    // the panel fit to be shown again.
    editor->setPresenterInSlot(OstrelViewController::Slot::VuvColor, again);
    again->presentAnimated(false);
    editor->dismissVuvColorAnimated(false);
    runFor(0.3);
    EXPECT_FALSE(editor->isPresentingVuvColor());
}

TEST_F(EditorScreen, ADropOfOnePictureGoesToTheImportOnTheCurrentLayer) {
    makeEditor();
    if (!editor) return;
    // The engine is set up by drawing, and the current layer index is read from the renderer
    // below.
    drawCanvas();
    auto picture = gfx::Image::make(gfx::PixelBuffer::make(7, 5));
    // Each refused session fails on one point only: this one can load pictures but holds two
    // items, the next holds one item but no picture. The loaders call back at once, so a drop has
    // reached the fake bar by the time performDrop returns.
    EditorDropSession two{2, true, [&](auto done) { done({picture, picture}); }, {}};
    EditorDropSession none{1, false, nullptr, {}};
    EditorDropSession one{1, true, [&](auto done) { done({picture}); }, {}};
    EXPECT_FALSE(editor->dropInteraction_canHandleSession(two));
    EXPECT_FALSE(editor->dropInteraction_canHandleSession(none));
    EXPECT_TRUE(editor->dropInteraction_canHandleSession(one));
    EXPECT_EQ(editor->dropInteraction_sessionDidUpdate(one), 2);
    editor->dropInteraction_performDrop(one);
    ASSERT_EQ(optionBar()->calls.size(), 1u);
    // The fake bar notes the picture's width and the layer, so the 7 by 5 picture shows up as
    // "import 7" and the current layer's index.
    EXPECT_EQ(optionBar()->calls[0], "import 7 " + std::to_string(rendererGetCurrentLayerIndex()));
    // A drop whose load gives nothing still reaches the import, with no picture.
    EditorDropSession empty{1, true, [&](auto done) { done({}); }, {}};
    editor->dropInteraction_performDrop(empty);
    EXPECT_EQ(optionBar()->calls.back().rfind("import nil", 0), 0u);
}

TEST_F(EditorScreen, OnlyTabletsRotateAndOnlyOnceStarted) {
    makeEditor();
    if (!editor) return;
    // A mask with one bit for each orientation number: 2 + 4 + 8 + 16 = 30 allows 1 to 4, and the
    // phone's 2 below allows portrait only.
    EXPECT_EQ(editor->supportedInterfaceOrientations(), 30u);
    EXPECT_FALSE(editor->shouldAutorotate());  // the launch sequence has not finished
    editor->setStarted(true);
    EXPECT_TRUE(editor->shouldAutorotate());
    // An open popover holds rotation back even after the start.
    editor->setPopoverVisible(true);
    EXPECT_FALSE(editor->shouldAutorotate());
    TearDown();
    SetUp();
    profile = ui::DeviceProfile::phone();
    makeEditor();
    if (!editor) return;
    // Started on purpose: the refusal below then comes from the phone, not from an unfinished
    // launch.
    editor->setStarted(true);
    EXPECT_EQ(editor->supportedInterfaceOrientations(), 2u);
    EXPECT_FALSE(editor->shouldAutorotate());
}

}  // namespace
}  // namespace editortest

namespace editortest {
namespace {

TEST_F(EditorScreen, TheLowerModulesReachTheEditorTheAppWired) {
    makeEditor();
    if (!editor) return;
    // The canvas and the editor the canvas, the tools and the documents ask for.
    EXPECT_EQ(OstrelEditorServices::currentViewController(), std::static_pointer_cast<OstrelEditorServices>(editor));
    EXPECT_EQ(app->services().canvas, editor->canvas());
    EXPECT_EQ(files->hosts().canvas(), editor->canvas());
    EXPECT_EQ(files->hosts().engineWrapper(), wrapper);
    EXPECT_EQ(editor->ostrelView(), std::static_pointer_cast<BriskoCanvasDisplay>(editor->canvas()));
    ASSERT_TRUE(editor->toolCanvas());
    // The tool canvas is compared by its drawable width, not by identity.
    EXPECT_EQ(editor->toolCanvas()->drawableWidth(), editor->canvas()->drawableWidth());
    EXPECT_EQ(editor->editorViewController(), std::static_pointer_cast<ui::ViewController>(editor));
    // The file manager's wait indicator is the editor's.
    bool shown = false;
    // The completion given to the file manager's hook follows the editor's own timing, so it has
    // run only after the 0.3 s.
    files->hosts().showWaitIndicator([&] { shown = true; });
    EXPECT_TRUE(editor->waitView());
    runFor(0.3);
    EXPECT_TRUE(shown);
    files->hosts().hideWaitIndicator();
    runFor(0.3);
    EXPECT_FALSE(editor->waitView());
    // The active colour the tools paint with.
    editor->setColor1(gfx::Color::rgba8(10, 20, 30));
    ASSERT_TRUE(OstrelEditorServices::currentViewController()->activeColor());
    EXPECT_EQ(uikit::hexString(*OstrelEditorServices::currentViewController()->activeColor()), "#0a141e");
}

}  // namespace
}  // namespace editortest
