// The pattern selector, creator and editor driven through their controls in a window on the
// headless backend: taps on swatches, the add and close buttons and the blending button, drags
// of the sliders' thumbs; and the screens' texts through the string tables.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "canvas/OstrelPattern.h"
#include "canvas/tools/OstrelPatternCreatorViewController.h"
#include "canvas/tools/OstrelPatternEditorViewController.h"
#include "canvas/tools/OstrelPatternSelectorViewController.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/core/Localization.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace {

// Each test puts one pattern screen into a window on the headless backend and works it with
// touches alone. The screens read and write plain local variables through structs of callbacks, so
// a test checks both what was stored and what the views show. The fixture's helpers turn a view or
// slider value into window coordinates, send the touch there and run the main loop so that it
// takes effect. A view must therefore go through show() before it can be tapped or dragged.
// Delegates count or record what a screen reports back.
class PatternScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend is made before the window and released after it, so the window never exists
        // without one.
        backend = std::make_unique<ui::HeadlessBackend>();
        window = ui::Window::withScreenBounds();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT and for a test that showed nothing, so the view
        // may be null here.
        if (shown) shown->removeFromSuperview();
        window.reset();
        ui::Application::sharedApplication().resetForTesting();
        backend.reset();
    }
    void show(const std::shared_ptr<ui::ViewController>& vc, gfx::Size size) {
        // The frame is set before loading, so that anything laid out while loading sees the final
        // size. Only the last view shown is remembered for TearDown.
        vc->view()->setFrame({{0, 0}, size});
        vc->loadViewIfNeeded();
        window->addSubview(vc->view());
        shown = vc->view();
        run(0.5);  // the selector's animated scroll
    }
    static void run(double s) { core::RunLoop::main().runFor(s); }
    gfx::Point centreOf(const ui::View& v) const {
        // Converting to a null view gives window coordinates, which is what the backend's touches
        // take. A 60 by 60 view whose origin converts to (22, 22) is touched at (52, 52).
        const gfx::Rect r = v.convertRect_toView(v.bounds(), nullptr);
        return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    }
    void tap(const ui::View& v) {
        const gfx::Point p = centreOf(v);
        // The touch carries just a finger number and a point, so the view's centre has to be
        // uncovered. The loop runs between down and up so that the press is handled before the
        // release.
        backend->touchDown(1, p);
        run(0.05);
        backend->touchUp(1, p);
        run(0.05);
    }
    // Drags the slider's thumb from where it is to where it stands for `value`.
    void drag(ui::Slider& s, float value) {
        const gfx::Rect b = s.bounds(), track = s.trackRectForBounds(b);
        // The slider's own thumb geometry gives the position for a value, so the tests assume
        // nothing about the thumb's size or the track's insets.
        auto at = [&](float v) {
            const gfx::Rect t = s.convertRect_toView(s.thumbRectForBounds_trackRect_value(b, track, v), nullptr);
            return gfx::Point{t.origin.x + t.size.width / 2, t.origin.y + t.size.height / 2};
        };
        // Both ends are worked out before the first touch, because the slider's value changes
        // while it is dragged.
        const gfx::Point from = at(s.value()), to = at(value);
        backend->touchDown(1, from);
        run(0.02);
        // Four equal steps make a real drag instead of a jump: from 30 to 120 the thumb passes
        // roughly 52.5, 75 and 97.5. The y stays that of the start, since the track is horizontal.
        for (int i = 1; i <= 4; ++i) {
            backend->touchMove(1, {from.x + (to.x - from.x) * i / 4, from.y});
            run(0.02);
        }
        backend->touchUp(1, to);
        run(0.5);  // a snapped thumb moves there animated
    }
    std::unique_ptr<ui::HeadlessBackend> backend;
    std::shared_ptr<ui::Window> window;
    ui::ViewRef shown;
};

// ---- Editor -------------------------------------------------------------------------------

struct EditorValues {
    // Type 2 keeps the size, orientation and spacing controls visible, which type 0 would hide.
    // Mode 5 makes the blending button start as "darken".
    int32_t type = 2, mode = 5;
    float opacity = 0.5f, width = 6, orientation = 0;
    int64_t spacing = 4;
};

// The lambdas refer to the caller's EditorValues, not to a copy, so that object has to live as
// long as the controller calls the store.
OstrelPatternEditorViewController::Store storeOf(EditorValues& v) {
    OstrelPatternEditorViewController::Store s;
    s.patternType = [&v] { return v.type; };
    s.patternOpacity = [&v] { return v.opacity; };
    s.patternWidth = [&v] { return v.width; };
    s.patternOrientation = [&v] { return v.orientation; };
    s.patternSpacing = [&v] { return v.spacing; };
    s.patternCompositingMode = [&v] { return v.mode; };
    s.setPatternOpacity = [&v](float x) { v.opacity = x; };
    s.setPatternWidth = [&v](float x) { v.width = x; };
    s.setPatternOrientation = [&v](float x) { v.orientation = x; };
    s.setPatternSpacing = [&v](int64_t x) { v.spacing = x; };
    s.setPatternCompositingMode = [&v](int32_t x) { v.mode = x; };
    return s;
}

// Counters instead of flags, so that a callback sent twice for one tap would show. The editor
// takes this delegate by plain pointer, while the selector and creator are given shared ones.
struct EditorDelegate : OstrelPatternEditorViewControllerDelegate {
    int blending = 0, dismissed = 0;
    void patternEditorWillDismiss(OstrelPatternEditorViewController&) override { ++dismissed; }
    void patternEditorDidChangeBlending(OstrelPatternEditorViewController&) override { ++blending; }
};

TEST_F(PatternScreenTest, EditorSlidersSetThePatternWithinTheirRanges) {
    EditorValues v;
    auto vc = core::make<OstrelPatternEditorViewController>(storeOf(v));
    EditorDelegate delegate;
    vc->setDelegate(&delegate);
    show(vc, {520, 200});

    struct Range {
        ui::Slider* slider;
        float minimum, maximum;
    };
    // The limits are checked before any drag, because the drags below turn values into thumb
    // positions with them.
    for (const Range& r : {Range{vc->opacitySlider.get(), 0, 1}, Range{vc->sizeSlider.get(), 1, 30},
                           Range{vc->orientationSlider.get(), 0, 180}, Range{vc->spacingSlider.get(), 1, 90}}) {
        EXPECT_EQ(r.slider->minimumValue(), r.minimum);
        EXPECT_EQ(r.slider->maximumValue(), r.maximum);
    }
    EXPECT_EQ(vc->orientationSlider->value(), 0);
    // The spacing slider's minimum is 1, so a 4 here can come only from the store and not from a
    // slider left at its lower end.
    EXPECT_EQ(vc->spacingSlider->value(), 4);

    // Orientation: inside (42, 48) the thumb snaps to 45, outside it stays.
    for (const auto& [to, stored] : {std::pair{42.5f, 45.0f}, std::pair{47.5f, 45.0f}, std::pair{30.0f, 30.0f},
                                     std::pair{120.0f, 120.0f}}) {
        SCOPED_TRACE(to);
        drag(*vc->orientationSlider, to);
        // A drag ends on a position, not on an exact number, hence the tolerance. The targets 42.5
        // and 47.5 lie half a degree inside the snapping range, so an error of 0.3 cannot carry
        // them out of it.
        EXPECT_NEAR(v.orientation, stored, 0.3f);
        EXPECT_NEAR(vc->orientationSlider->value(), stored, 0.3f);
        if (stored == 45.0f) {
            // The snap stores the number 45 itself, so the comparison is exact here, unlike the
            // one for a dragged value.
            EXPECT_EQ(v.orientation, 45.0f) << "exactly the snap";
            EXPECT_EQ(vc->orientationValueLabel->text(), "45.0\u00b0");
        }
    }
    // Spacing: whole points from 1 to 90.
    drag(*vc->spacingSlider, 0);
    // The drag aims at 0, below the slider's minimum, and the stored spacing must stop at 1.
    EXPECT_EQ(v.spacing, 1);
    EXPECT_EQ(vc->spacingValueLabel->text(), "1");
    drag(*vc->spacingSlider, 90);
    EXPECT_EQ(v.spacing, 90);
    EXPECT_EQ(vc->spacingValueLabel->text(), "90");
    drag(*vc->spacingSlider, 30);
    // Storing a spacing drops its fraction, so a thumb that lands on 29.9 gives 29. A difference
    // of one whole point is therefore allowed.
    EXPECT_NEAR(double(v.spacing), 30, 1);
    // Thickness and opacity.
    drag(*vc->sizeSlider, 20);
    EXPECT_NEAR(v.width, 20, 0.5f);
    drag(*vc->opacitySlider, 0.25f);
    EXPECT_NEAR(v.opacity, 0.25f, 0.02f);
    // The preview is compared with the opacity that was really stored, not with the 0.25 aimed at,
    // so this can be strict.
    EXPECT_NEAR(vc->previewView->alpha(), v.opacity, 1e-6);
    // The label rounds to a whole percentage: a stored 0.246 reads "25%". The expected text is
    // built from the stored value because the drag may end slightly off its target.
    EXPECT_EQ(vc->opacityValueLabel->text(), std::to_string(int(std::lround(v.opacity * 100))) + "%");

    // The blending button toggles 5 and 0; the close button dismisses.
    tap(*vc->blendingValueButton);
    EXPECT_EQ(v.mode, 0);
    EXPECT_EQ(vc->blendingValueButton->titleForState(ui::ControlStateNormal), "normal");
    tap(*vc->blendingValueButton);
    EXPECT_EQ(v.mode, 5);
    // One report for each of the two taps, whichever way the mode was switched.
    EXPECT_EQ(delegate.blending, 2);
    ASSERT_TRUE(vc->closeButton);
    EXPECT_EQ(delegate.dismissed, 0);
    tap(*vc->closeButton);
    EXPECT_EQ(delegate.dismissed, 1);
}

TEST_F(PatternScreenTest, EditorLabelsAndButtonsAreLocalised) {
    // A string table of a made-up language in a resource folder of this test's own.
    const std::filesystem::path resources =
        std::filesystem::temp_directory_path() / ("ostrel-pattern-l10n-" + std::to_string(::getpid()));
    std::filesystem::create_directories(resources / "l10n");
    {
        // The stream lives in its own block so that it is closed, and the table written out,
        // before the language is set. Each line holds a key, a tab and its translation.
        std::ofstream f(resources / "l10n" / "zz.strings");
        f << "Opacity\tOpacite\nSize\tTaille\nOrientation\tAngle\nSpacing\tEcart\nBlending\tMelange\n"
             "darken\tfoncer\nnormal\tnormale\nClose\tFermer\n";
    }
    const char* old = std::getenv("OSTREL_RESOURCES");
    // The value is copied because setenv may invalidate the pointer from getenv. The pointer
    // itself is still tested at the end, to tell an unset variable from an empty one.
    const std::string previous = old ? old : "";
    setenv("OSTREL_RESOURCES", resources.c_str(), 1);
    // The paths are reset after the variable changes and before the language is chosen, and the
    // screens are made last, since they take their texts while loading.
    core::Paths::reset();
    core::setLanguage("zz");

    EditorValues v;
    auto vc = core::make<OstrelPatternEditorViewController>(storeOf(v));
    show(vc, {520, 200});
    EXPECT_EQ(vc->opacityLabel->text(), "Opacite");
    EXPECT_EQ(vc->sizeLabel->text(), "Taille");
    EXPECT_EQ(vc->orientationLabel->text(), "Angle");
    EXPECT_EQ(vc->spacingLabel->text(), "Ecart");
    EXPECT_EQ(vc->blendingLabel->text(), "Melange");
    EXPECT_EQ(vc->blendingValueButton->titleForState(ui::ControlStateNormal), "foncer");
    EXPECT_EQ(vc->closeButton->titleForState(ui::ControlStateNormal), "Fermer");
    // Toggling checks that the new title goes through the table as well, not just the one set on
    // loading.
    tap(*vc->blendingValueButton);
    EXPECT_EQ(vc->blendingValueButton->titleForState(ui::ControlStateNormal), "normale");
    // The callbacks in Sources are left unset, so both screens have to load without them. They
    // need no window because just a title is read.
    auto selector = core::make<OstrelPatternSelectorViewController>(OstrelPatternSelectorViewController::Sources{});
    auto creator = core::make<OstrelPatternCreatorViewController>(OstrelPatternCreatorViewController::Sources{});
    selector->view()->setFrame({{0, 0}, {300, 428}});
    creator->view()->setFrame({{0, 0}, {320, 140}});
    selector->loadViewIfNeeded();
    creator->loadViewIfNeeded();
    EXPECT_EQ(selector->closeButton->titleForState(ui::ControlStateNormal), "Fermer");
    EXPECT_EQ(creator->closeButton->titleForState(ui::ControlStateNormal), "Fermer");

    // Language, variable and paths belong to the whole process, so they are put back for later
    // tests. The checks above are EXPECTs, which carry on after a failure; an ASSERT would return
    // before this point.
    core::setLanguage("en");
    if (old) setenv("OSTREL_RESOURCES", previous.c_str(), 1);
    else unsetenv("OSTREL_RESOURCES");
    core::Paths::reset();
    std::error_code ec;
    // With an error code the removal does not throw, so a folder that cannot be deleted does not
    // fail the test.
    std::filesystem::remove_all(resources, ec);
}

// ---- Selector and creator -----------------------------------------------------------------

struct SelectorDelegate : OstrelPatternSelectorViewControllerDelegate {
    int dismissed = 0, creator = 0;
    void patternSelectorWillDismiss(OstrelPatternSelectorViewController&) override { ++dismissed; }
    void patternSelectorCallCreator(OstrelPatternSelectorViewController&) override { ++creator; }
};

TEST_F(PatternScreenTest, SelectorSwatchesAddAndCloseAnswerTaps) {
    int64_t current = 2;
    OstrelPatternSelectorViewController::Sources s;
    s.numberOfPatterns = [] { return int64_t(19); };
    s.valuesForIndex = [](int64_t i) {
        // The index is not checked, so numberOfPatterns above must not exceed the number of base
        // patterns.
        const auto& p = OstrelPattern::basePatterns()[size_t(i)];
        return OstrelPatternValues{p->type(), p->defaultOpacity(), p->defaultSize(), p->defaultOrientation(),
                                   int64_t(p->defaultSpacing())};
    };
    s.currentIndex = [&] { return current; };
    s.setCurrentIndex = [&](int64_t i) { current = i; };
    auto vc = core::make<OstrelPatternSelectorViewController>(s);
    auto delegate = std::make_shared<SelectorDelegate>();
    vc->setDelegate(delegate);
    show(vc, {400, 428});
    ASSERT_TRUE(vc->closeButton && vc->addButton);
    EXPECT_TRUE(vc->addButton->imageForState(ui::ControlStateNormal)) << "the add button shows \"colorPlusOff\"";

    tap(*vc->closeButton);
    EXPECT_EQ(delegate->dismissed, 1);
    EXPECT_EQ(current, 2) << "closing chooses nothing";
    tap(*vc->addButton);
    EXPECT_EQ(delegate->creator, 1);
    std::shared_ptr<ui::View> eight;
    // Swatches are found by tag. The ring and the add button are left out explicitly, so that
    // neither can be mistaken for a swatch if it carries the same tag.
    for (const auto& v : vc->scrollView->subviews())
        if (v->tag() == 8 && v != vc->selectedView && v != vc->addButton) eight = v;
    ASSERT_TRUE(eight);
    tap(*eight);
    EXPECT_EQ(current, 8);
    // Choosing a swatch also dismisses the selector, so this is the second dismissal after the
    // close button's.
    EXPECT_EQ(delegate->dismissed, 2);
    // Swatches run down columns of five here: 8 = 1 * 5 + 3 is column 1, row 3, so the ring stands
    // at (88, 232).
    EXPECT_EQ(vc->selectedView->frame(), (gfx::Rect{{16 + 72, 16 + 72 * 3}, {72, 72}}));
}

// Keeps the flag of every close in order, so one comparison checks both how many there were and
// whether each added a pattern.
struct CreatorDelegate : OstrelPatternCreatorViewControllerDelegate {
    std::vector<bool> closes;
    void PatternCreatorWillDismiss_withNewPattern(OstrelPatternCreatorViewController&, bool added) override {
        closes.push_back(added);
    }
};

TEST_F(PatternScreenTest, CreatorTemplatesAndCloseAnswerTaps) {
    std::vector<OstrelPatternRef> custom;
    int64_t current = 3;
    OstrelPatternCreatorViewController::Sources s;
    s.addCustomPattern = [&](const OstrelPatternRef& p) {
        custom.push_back(p);
        // Returns the index of the pattern just appended, counted after the 19 base patterns.
        return int64_t(19 + custom.size() - 1);
    };
    s.setCurrentIndex = [&](int64_t i) { current = i; };
    s.updatePatternList = [&] { OstrelPattern::updateWithCustomPatterns(custom); };
    auto vc = core::make<OstrelPatternCreatorViewController>(s);
    auto delegate = std::make_shared<CreatorDelegate>();
    vc->setDelegate(delegate);
    show(vc, {320, 140});
    ASSERT_TRUE(vc->closeButton);
    tap(*vc->closeButton);
    EXPECT_TRUE(custom.empty()) << "closing adds nothing";
    EXPECT_EQ(delegate->closes, std::vector<bool>{false});
    std::shared_ptr<ui::View> dots;
    for (const auto& v : vc->scrollView->subviews())
        if (v->tag() == 1 && v != vc->selectedView) dots = v;
    ASSERT_TRUE(dots);
    tap(*dots);
    ASSERT_EQ(custom.size(), 1u);
    // The tag is the template's place in the row, not its type: the template tagged 1 makes a
    // pattern of type 2.
    EXPECT_EQ(custom[0]->type(), 2);
    EXPECT_EQ(current, 19);
    EXPECT_EQ(delegate->closes, (std::vector<bool>{false, true}));
    // The pattern list is static and shared between tests, so the custom pattern is taken out
    // again.
    OstrelPattern::updateWithCustomPatterns({});
}

}  // namespace
