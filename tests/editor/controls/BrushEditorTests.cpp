// The brush editor over the real engine and store: its read-outs and preview dot, writes
// through its sliders, changes made elsewhere reaching its labels and its sliders, the
// re-centred label pairs, the passive variant; the colour dot's bubble.
#include <cstdio>

#include "editor/controls/OstrelEditorViewController.h"
#include "platform/gfx/Font.h"
#include "tests/editor/controls/ControlsTestSupport.h"

using namespace controlstest;

namespace {

// Opens the brush editor card over the app's real store and engine and checks that the three
// agree. A slider event writes the store, the engine derives a brush size from the stored width,
// and that size comes back to the card's label and preview dot; opacity is shown straight from the
// store. Expected sizes are therefore read from the engine during the test and not written as
// constants. Other tests cover the centring of label pairs, the layout without controls, and the
// fading bubble with its disc.
std::string oneDecimal(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%0.1f", double(v));
    return b;
}

double alphaOf(const gfx::Color& c) { return c.alpha(); }

// Counts the dismissal requests; it closes nothing itself.
class Dismissals : public OstrelEditorViewControllerDelegate {
public:
    int count = 0;
    void editorWillDismiss(OstrelEditorViewController&) override { ++count; }
};

class BrushEditorTest : public EditorControlsTest {
protected:
    // Asking for the view loads it, and the labels, sliders and constraints the tests read are
    // filled in by that load.
    std::shared_ptr<OstrelEditorViewController> open(const char* layout = kBrushEditorLayout) {
        auto e = core::make<OstrelEditorViewController>(layout);
        e->view();
        return e;
    }
    float engineSize() { return app->services().engine()->getBrushSize(); }
};

TEST_F(BrushEditorTest, ItShowsTheStoresOpacityAndTheEnginesBrushSize) {
    // 37.6 percent tells rounding from truncation: 38 against 37.
    store->setOpacity(0.376f);
    auto e = open();
    EXPECT_EQ(e->opacityValueLabel->text(), "38%") << "the percentage rounds";
    EXPECT_NEAR(alphaOf(e->previewView->color()), 0.376, 1e-6);
    const float size = engineSize();
    // The checks below compare the card with this number, and they would mean little if the engine
    // reported no size.
    ASSERT_GT(size, 0) << "the real engine has a brush loaded";
    EXPECT_EQ(e->sizeValueLabel->text(), oneDecimal(size));
    EXPECT_DOUBLE_EQ(e->previewWidthConstraint->constant(), size);
    EXPECT_DOUBLE_EQ(e->previewHeightConstraint->constant(), size);
    EXPECT_FLOAT_EQ(e->opacitySlider->value(), 0.376f);
    // The slider holds the stored width setting, while the label and the dot show the engine's
    // resulting size; the two are different quantities.
    EXPECT_FLOAT_EQ(e->sizeSlider->value(), store->width());
}

TEST_F(BrushEditorTest, ItsSlidersWriteTheStoreAndTheDotFollowsTheEngine) {
    auto e = open();
    store->setWidth(0.1f);
    const float small = engineSize();
    e->sizeSlider->setValue(0.9f);
    // Setting a slider's value in code sends no event, so the event is sent by hand to stand for
    // the user's drag.
    e->sizeSlider->sendActionsForControlEvents(ui::ControlEventValueChanged);
    EXPECT_FLOAT_EQ(store->width(), 0.9f);
    const float large = engineSize();
    EXPECT_GT(large, small) << "the engine took the new width";
    EXPECT_EQ(e->sizeValueLabel->text(), oneDecimal(large));
    EXPECT_DOUBLE_EQ(e->previewWidthConstraint->constant(), large);
    // The flag must not be left set after a slider write.
    EXPECT_FALSE(e->bypass());

    e->opacitySlider->setValue(0.25f);
    e->opacitySlider->sendActionsForControlEvents(ui::ControlEventValueChanged);
    EXPECT_FLOAT_EQ(store->opacity(), 0.25f);
    EXPECT_EQ(e->opacityValueLabel->text(), "25%");
    EXPECT_NEAR(alphaOf(e->previewView->color()), 0.25, 1e-6);
}

TEST_F(BrushEditorTest, AChangeMadeElsewhereMovesTheLabelsTheDotAndTheSliders) {
    store->setWidth(0.2f);
    store->setOpacity(0.5f);
    auto e = open();
    auto preview = open(kBrushEditorPreviewLayout);
    // The tool-settings strip (or a tool change) writes while the card is open.
    store->setWidth(0.7f);
    store->setOpacity(0.8f);
    const float size = engineSize();
    // Both cards were opened before the writes, so each has to follow changes while open. The
    // slider checks come after the loop because the preview card has no sliders.
    for (const auto& card : {e, preview}) {
        SCOPED_TRACE(card->preview() ? "preview" : "plain");
        EXPECT_EQ(card->sizeValueLabel->text(), oneDecimal(size));
        EXPECT_DOUBLE_EQ(card->previewWidthConstraint->constant(), size);
        EXPECT_EQ(card->opacityValueLabel->text(), "80%");
        EXPECT_NEAR(alphaOf(card->previewView->color()), 0.8, 1e-6);
    }
    EXPECT_FLOAT_EQ(e->sizeSlider->value(), 0.7f) << "the slider moves with the label";
    EXPECT_FLOAT_EQ(e->opacitySlider->value(), 0.8f);
}

TEST_F(BrushEditorTest, ThePassiveVariantHasNoControlsAndTakesNoTouches) {
    auto preview = open(kBrushEditorPreviewLayout);
    EXPECT_TRUE(preview->preview());
    EXPECT_FALSE(open()->preview());
    EXPECT_FALSE(preview->sizeSlider);
    EXPECT_FALSE(preview->opacitySlider);
    EXPECT_FALSE(preview->closeButton);
    EXPECT_FALSE(preview->view()->isUserInteractionEnabled());
    // The marker counts only at the end of the layout name. Neither of these two controllers loads
    // its view, so the answer comes from the name alone.
    EXPECT_FALSE(core::make<OstrelEditorViewController>(std::string("~preview-not"))->preview());
    EXPECT_TRUE(core::make<OstrelEditorViewController>(std::string("Other~preview"))->preview());
}

TEST_F(BrushEditorTest, CloseAsksTheDelegateWhenThereIsOne) {
    auto e = open();
    e->close(core::Value());  // no delegate: nothing happens
    EXPECT_TRUE(e->isViewLoaded());
    auto d = std::make_shared<Dismissals>();
    e->setDelegate(d);
    ASSERT_TRUE(e->closeButton);
    // Goes through the button's own action and not a direct call, so the wiring from button to
    // close to delegate is covered too.
    e->closeButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(d->count, 1);
}

// The title is resized to its text and the pair is moved as one, keeping its middle. For the first
// row the middle is 56 + (100 + 8 + 60) / 2 = 140; a title fitted to 30 points would start at 140
// - 49 = 91 and the value at 129.
TEST(BrushEditorLabels, APairIsReCentredOnItsNibCentreEightPointsApart) {
    struct Case {
        const char* text;
        gfx::Rect title;
        double valueWidth;
    };
    for (const Case& c : {Case{"Size", {56, 128, 100, 18}, 60}, Case{"Taille du pinceau", {56, 128, 100, 18}, 60},
                          Case{"Opacité de la brosse et plus encore", {10, 40, 80, 20}, 44}}) {
        SCOPED_TRACE(c.text);
        auto title = core::make<ui::Label>();
        auto value = core::make<ui::Label>();
        title->setFont(gfx::Font::systemFont(13));
        title->setFrame(c.title);
        // The value sits one point lower than the title, so a change that aligned the two
        // vertically would be noticed.
        value->setFrame({c.title.maxX() + 8, c.title.origin.y + 1, c.valueWidth, 16});
        // Taken from the original frames, before recentreLabelPair changes the title's width.
        const double centre = c.title.origin.x + (c.title.size.width + 8 + c.valueWidth) / 2;
        title->setText(c.text);
        const double fitted = title->sizeThatFits({0, 0}).width;
        recentreLabelPair(*title, *value);
        EXPECT_DOUBLE_EQ(title->frame().size.width, fitted);
        EXPECT_DOUBLE_EQ(title->frame().origin.y, c.title.origin.y);
        EXPECT_DOUBLE_EQ(title->frame().size.height, c.title.size.height);
        EXPECT_DOUBLE_EQ(value->frame().origin.x, title->frame().maxX() + 8);
        EXPECT_DOUBLE_EQ(value->frame().size.width, c.valueWidth);
        EXPECT_DOUBLE_EQ(value->frame().origin.y, c.title.origin.y + 1);
        EXPECT_NEAR(title->frame().origin.x + (fitted + 8 + c.valueWidth) / 2, centre, 1e-9);
    }
}

TEST_F(BrushEditorTest, ThePlainCardCentresItsPairsAndThePreviewKeepsItsLayout) {
    auto e = open();
    auto preview = open(kBrushEditorPreviewLayout);
    // The frames are read directly below, so pending layout has to be carried out first.
    e->view()->layoutIfNeeded();
    for (auto [title, value] : {std::pair{e->sizeLabel, e->sizeValueLabel}, std::pair{e->opacityLabel, e->opacityValueLabel}}) {
        SCOPED_TRACE(title->text());
        // The middle runs from the title's left edge to the value's right edge, so it includes the
        // gap.
        const double centre = (title->frame().origin.x + value->frame().maxX()) / 2;
        EXPECT_NEAR(centre, e->backgroundView->bounds().midX(), 1e-9) << "centred on the card";
        EXPECT_DOUBLE_EQ(value->frame().origin.x - title->frame().maxX(), 8);
    }
    EXPECT_DOUBLE_EQ(preview->sizeLabel->frame().size.width, 94) << "the preview keeps its nib frames";
}

TEST_F(BrushEditorTest, TheBubbleRestartsAtFullAlphaAndFadesAgain) {
    auto dot = core::make<OstrelColorPreviewView>();
    dot->setFrame({0, 0, 40, 30});
    app->window()->addSubview(dot);
    dot->showWithColor(gfx::Color::rgba(1, 0, 0, 1));
    // The fade's end value is set at once, so what is visible during the fade has to be read from
    // the presentation layer.
    EXPECT_DOUBLE_EQ(dot->alpha(), 0) << "the model value is the end of the fade";
    app->runFor(0.45);
    const double midway = dot->layer()->presentationLayer()->opacity();
    // Wide bounds: the fade must be under way, but its curve isn't fixed here.
    EXPECT_GT(midway, 0.05);
    EXPECT_LT(midway, 0.95);
    dot->showWithColor(gfx::Color::rgba(0, 0, 1, 1));
    app->runFor(0.1);
    // The second call comes in mid-fade. Full opacity 0.1 s later shows that it neither continued
    // the old fade nor began the new one at the old level.
    EXPECT_DOUBLE_EQ(dot->layer()->presentationLayer()->opacity(), 1) << "the second bubble starts at full alpha";
    app->runFor(1);
    EXPECT_DOUBLE_EQ(dot->layer()->presentationLayer()->opacity(), 0);
    dot->showWithColor(gfx::Color::rgba(0, 0, 1, 1));
    dot->dismisAnimated(false);
    EXPECT_DOUBLE_EQ(dot->alpha(), 0);

    // The disc: centred, half the smaller side, transparent around it.
    dot->setColor(gfx::Color::rgba(0, 0, 1, 1));
    // In a 40 by 30 view the disc has its centre at (20, 15) and radius 15. The pixel at (20, 1)
    // is 14 away and filled; the one at (3, 15) is 17 away and clear, though a disc sized by the
    // width would cover it.
    auto px = drawAlone(*dot);
    EXPECT_EQ(rgba(px, 20, 15), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(rgba(px, 20, 1)[3], 255) << "the disc reaches the top";
    EXPECT_EQ(rgba(px, 3, 15)[3], 0) << "radius 15, not 20";
}

}  // namespace
