// The pattern selector on the view system: the ring around the current pattern, the add button
// after the last swatch, the content width, and choosing a swatch.

#include <gtest/gtest.h>

#include "canvas/OstrelPattern.h"
#include "canvas/tools/OstrelPatternSelectorViewController.h"

namespace {

// The pattern selector, creator and editor are loaded without a window or run loop, and their
// action methods are called directly with the sender wrapped in a core::Value. This leaves out
// touch handling and checks exact frames, stored values and delegate calls. The screens reach
// their data through callbacks onto local variables of each test. The view's frame is set before
// loading, since the layout of the swatches is checked against it.
struct Delegate : OstrelPatternSelectorViewControllerDelegate {
    int dismissed = 0, creator = 0;
    void patternSelectorWillDismiss(OstrelPatternSelectorViewController&) override { ++dismissed; }
    void patternSelectorCallCreator(OstrelPatternSelectorViewController&) override { ++creator; }
};

}  // namespace

TEST(PatternSelector, RingAddButtonContentWidthAndChoosing) {
    int64_t current = 7;
    OstrelPatternSelectorViewController::Sources s;
    s.numberOfPatterns = [] { return int64_t(19); };
    s.valuesForIndex = [](int64_t i) {
        const auto& p = OstrelPattern::basePatterns()[size_t(i)];
        return OstrelPatternValues{p->type(), p->defaultOpacity(), p->defaultSize(), p->defaultOrientation(),
                                   int64_t(p->defaultSpacing())};
    };
    s.currentIndex = [&] { return current; };
    s.setCurrentIndex = [&](int64_t i) { current = i; };
    auto vc = core::make<OstrelPatternSelectorViewController>(s);
    auto delegate = std::make_shared<Delegate>();
    vc->setDelegate(delegate);
    vc->view()->setFrame({{0, 0}, {300, 392}});
    vc->loadViewIfNeeded();
    ASSERT_TRUE(vc->scrollView && vc->selectedView && vc->addButton);
    // Swatches fill columns of five from the top, 72 apart, and the ring's grid starts at 16. For
    // 7 = 1 * 5 + 2 that is column 1, row 2: 16 + 72 = 88 and 16 + 144 = 160.
    EXPECT_EQ(vc->selectedView->frame(), (gfx::Rect{{88, 160}, {72, 72}}));
    // The add button takes the place after the last swatch: 19 = 3 * 5 + 4, so column 3, row 4. It
    // starts at 22 instead of 16 because it is 60 wide, centred in a cell of 72.
    EXPECT_EQ(vc->addButton->frame(), (gfx::Rect{{22 + 72 * 3, 22 + 72 * 4}, {60, 60}}));
    // Four columns of 72 and a margin of 16 on both sides make 320, wider than the view's 300, so
    // the content can scroll.
    EXPECT_DOUBLE_EQ(vc->scrollView->contentSize().width, 320);

    // Swatches carry their index; choosing number 12 moves the ring there and closes.
    std::shared_ptr<ui::View> twelve;
    for (const auto& v : vc->scrollView->subviews())
        if (v->tag() == 12 && v != vc->selectedView && v != vc->addButton) twelve = v;
    ASSERT_TRUE(twelve);
    EXPECT_EQ(twelve->frame().origin, (gfx::Point{22 + 72 * 2, 22 + 72 * 2}));
    // The swatch itself is passed as the sender, and the chosen index comes from it.
    vc->select(core::Value(std::static_pointer_cast<core::Object>(twelve)));
    EXPECT_EQ(current, 12);
    EXPECT_EQ(vc->selectedView->frame(), (gfx::Rect{{16 + 72 * 2, 16 + 72 * 2}, {72, 72}}));
    EXPECT_EQ(delegate->dismissed, 1);
    // An empty sender will do here, as adding does not depend on which view asked.
    vc->addPattern(core::Value());
    EXPECT_EQ(delegate->creator, 1);
}

#include "canvas/tools/OstrelPatternCreatorViewController.h"

namespace {
// The unnamed namespace keeps this type local to its source file, so the struct of the same name
// in the window tests does not clash with it.
struct CreatorDelegate : OstrelPatternCreatorViewControllerDelegate {
    std::vector<bool> closes;
    void PatternCreatorWillDismiss_withNewPattern(OstrelPatternCreatorViewController&, bool added) override {
        closes.push_back(added);
    }
};
}  // namespace

TEST(PatternCreator, ChoosingATemplateAppendsItAndMakesItCurrentClosingAddsNothing) {
    std::vector<OstrelPatternRef> custom;
    int64_t current = 3;
    OstrelPatternCreatorViewController::Sources s;
    s.addCustomPattern = [&](const OstrelPatternRef& p) {
        custom.push_back(p);
        // The pattern is already in the vector here, so the first one gets 19 + 1 - 1 = 19, the
        // index right after the base patterns 0 to 18.
        return int64_t(19 + custom.size() - 1);
    };
    s.setCurrentIndex = [&](int64_t i) { current = i; };
    s.updatePatternList = [&] { OstrelPattern::updateWithCustomPatterns(custom); };
    auto vc = core::make<OstrelPatternCreatorViewController>(s);
    auto delegate = std::make_shared<CreatorDelegate>();
    vc->setDelegate(delegate);
    vc->view()->setFrame({{0, 0}, {320, 104}});
    vc->loadViewIfNeeded();
    ASSERT_TRUE(vc->selectedView);
    // Nothing is chosen in a newly opened creator, so the ring stays hidden until a template is
    // selected.
    EXPECT_TRUE(vc->selectedView->isHidden());

    // The close button adds nothing.
    vc->close(core::Value(std::static_pointer_cast<core::Object>(vc->selectedView)));
    EXPECT_TRUE(custom.empty());
    EXPECT_EQ(delegate->closes, std::vector<bool>{false});

    std::shared_ptr<ui::View> stripes;
    for (const auto& v : vc->scrollView->subviews())
        if (v->tag() == 3 && v != vc->selectedView) stripes = v;
    ASSERT_TRUE(stripes);
    // A height of 104 is one cell of 72 with 16 above and below, so the templates form a single
    // row and number 3 stands at 22 + 216 = 238.
    EXPECT_EQ(stripes->frame().origin, (gfx::Point{22 + 72 * 3, 22}));
    vc->select(core::Value(std::static_pointer_cast<core::Object>(stripes)));
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom[0]->type(), 3);
    EXPECT_EQ(current, 19);
    // The count and the lookup below go through the shared static list, which shows that the
    // creator called updatePatternList after adding and not just addCustomPattern.
    EXPECT_EQ(OstrelPattern::numberOfPatterns(), 20);
    EXPECT_EQ(OstrelPattern::patternAtIndex(19)->type(), 3);
    EXPECT_FALSE(vc->selectedView->isHidden());
    EXPECT_EQ(delegate->closes, (std::vector<bool>{false, true}));
    // Empties the shared list of custom patterns, so that later tests find just the base patterns.
    OstrelPattern::updateWithCustomPatterns({});
}

#include "canvas/tools/OstrelPatternEditorViewController.h"

namespace {
struct EditorDelegate : OstrelPatternEditorViewControllerDelegate {
    int blending = 0, dismissed = 0;
    void patternEditorWillDismiss(OstrelPatternEditorViewController&) override { ++dismissed; }
    void patternEditorDidChangeBlending(OstrelPatternEditorViewController&) override { ++blending; }
};
}  // namespace

TEST(PatternEditor, OrientationSnapSolidModeAndBlendingToggle) {
    struct Values {
        // Starts with a type whose controls are all visible; the test switches to type 0 near the
        // end to see them hidden.
        int32_t type = 2, mode = 5;
        float opacity = 0.5f, width = 6, orientation = 0;
        int64_t spacing = 4;
    } v;
    OstrelPatternEditorViewController::Store s;
    s.patternType = [&] { return v.type; };
    s.patternOpacity = [&] { return v.opacity; };
    s.patternWidth = [&] { return v.width; };
    s.patternOrientation = [&] { return v.orientation; };
    s.patternSpacing = [&] { return v.spacing; };
    s.patternCompositingMode = [&] { return v.mode; };
    s.setPatternOpacity = [&](float x) { v.opacity = x; };
    s.setPatternWidth = [&](float x) { v.width = x; };
    s.setPatternOrientation = [&](float x) { v.orientation = x; };
    s.setPatternSpacing = [&](int64_t x) { v.spacing = x; };
    s.setPatternCompositingMode = [&](int32_t x) { v.mode = x; };
    auto vc = core::make<OstrelPatternEditorViewController>(s);
    EditorDelegate delegate;
    vc->setDelegate(&delegate);
    vc->view()->setFrame({{0, 0}, {500, 200}});
    vc->loadViewIfNeeded();
    EXPECT_EQ(vc->opacityValueLabel->text(), "50%");
    EXPECT_EQ(vc->orientationValueLabel->text(), "0.0\u00b0");
    EXPECT_EQ(vc->blendingValueButton->titleForState(ui::ControlStateNormal), "darken");
    EXPECT_FALSE(vc->sizeSlider->isHidden());
    ASSERT_TRUE(vc->previewView->image());

    const struct {
        // The snapping range is open: 42.5 and 47.5 go to 45, while 42 and 48 themselves are
        // stored unchanged.
        float slider, stored;
    } cases[] = {{42.5f, 45}, {47.5f, 45}, {42, 42}, {48, 48}};
    auto slider = core::make<ui::Slider>();
    // The slider is a separate one that serves as sender; its maximum is raised so that the values
    // up to 48 fit its range.
    slider->setMaximumValue(90);
    for (const auto& c : cases) {
        slider->setValue(c.slider);
        vc->setOrientation(core::Value(std::static_pointer_cast<core::Object>(slider)));
        EXPECT_EQ(v.orientation, c.stored) << c.slider;
    }
    slider->setValue(7.8f);
    vc->setSpacing(core::Value(std::static_pointer_cast<core::Object>(slider)));
    // The fraction is cut off, not rounded: 7.8 gives 7, and the label shows the stored number.
    EXPECT_EQ(v.spacing, 7);
    EXPECT_EQ(vc->spacingValueLabel->text(), "7");

    vc->setBlending(core::Value());
    EXPECT_EQ(v.mode, 0);
    EXPECT_EQ(vc->blendingValueButton->titleForState(ui::ControlStateNormal), "normal");
    vc->setBlending(core::Value());
    EXPECT_EQ(v.mode, 5);
    EXPECT_EQ(delegate.blending, 2);

    v.type = 0;
    // The type was changed behind the controller's back, so update() has to read the store again.
    // Type 0 then hides the size, orientation and spacing rows, while opacity stays available.
    vc->update();
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             vc->sizeLabel, vc->sizeValueLabel, vc->sizeSlider, vc->orientationLabel, vc->orientationValueLabel,
             vc->orientationSlider, vc->spacingLabel, vc->spacingValueLabel, vc->spacingSlider})
        EXPECT_TRUE(view->isHidden());
    EXPECT_FALSE(vc->opacitySlider->isHidden());
    vc->close(core::Value());
    EXPECT_EQ(delegate.dismissed, 1);
}
