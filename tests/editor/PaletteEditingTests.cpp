// Palette editing in the editor screen: the colour editor over the settings store's palette
// (add, accept, the eyedropper), the palette selector's events, and the selector itself over
// a collection view.
#include <gtest/gtest.h>

#include <filesystem>

#include "colors/BriskoColorPickerViewController.h"
#include "colors/OstrelColorsSelector.h"
#include "canvas/SettingsKeys.h"
#include "platform/core/Paths.h"
#include "tests/editor/EditorFixture.h"
#include "uikit/ColorUtilities.h"

namespace editortest {
namespace {

// Opens the colour editor from the editor screen, or calls the screen's selector callbacks
// directly, then reads the outcome from the settings store and from the saved palette file. Edits
// go one way: the square's values reach the after swatch, add or accept writes them to the store,
// and the store saves the list. Colours are compared as hex strings, which also makes failures
// readable. The last test puts the selector over its own collection view with a recording
// delegate, so its gestures are checked apart from the screen's reaction to them.
gfx::Color hex(const std::string& s) { return *uikit::colorWithHexString(s); }
std::string hexOf(const gfx::Color& c) { return uikit::hexString(c); }

std::vector<std::string> hexes(const std::vector<gfx::Color>& colors) {
    std::vector<std::string> out;
    for (const auto& c : colors) out.push_back(hexOf(c));
    return out;
}

// Each test starts from red, green and blue with green, index 1, current. The accept test counts
// on green being replaced, and the selector test on cell 1 carrying the check.
class PaletteTest : public EditorTest {
protected:
    void SetUp() override {
        makeEditor();
        // A skip in SetUp also keeps the test body from running, so the tests here use editor
        // without a null check of their own.
        if (!editor) GTEST_SKIP();
        store->setColors({hex("#ff0000"), hex("#00ff00"), hex("#0000ff")});
        store->setColorIndex(1);
    }
    // Tests that ask whether a save took place delete this file first and then look for it again.
    std::filesystem::path paletteFile() const { return core::Paths::documents() / "colors.plist"; }
    // The editor's after swatch moved to a colour through its square.
    void makeInEditor(const gfx::Color& c) {
        // The editor must already be open. A failed ASSERT here leaves only this helper, and the
        // calling test goes on.
        auto e = editor->colorEditor();
        ASSERT_TRUE(e);
        auto hsb = *c.hsbaComponents();
        e->selector->setHue(hsb.h);
        // The pair is saturation first, then brightness, although the method's name puts
        // luminosity first.
        e->selector->setLuminositySaturation({hsb.s, hsb.b});
        // The values were set in code and not by a touch, so the change callback is called by hand
        // to bring them into the editor.
        e->selectorLuminosityAndSaturationDidChange(*e->selector);
    }
};

// Writes each callback as one string into a single list, so a comparison checks the kind of event,
// its argument and the order together, and also shows that nothing else was reported.
class RecordingSelectorDelegate : public core::Object, public OstrelColorsSelectorDelegate {
    OSTREL_CLASS(RecordingSelectorDelegate, core::Object)
public:
    std::vector<std::string> calls;
    void colorSelected_withIndex(const gfx::Color& c, int64_t i) override {
        calls.push_back("selected " + hexOf(c) + " " + std::to_string(i));
    }
    void colorLongPressedOnCell(OstrelColorsCollectionViewCell& cell) override {
        calls.push_back("long " + std::to_string(cell.indexPath().item()));
    }
    void colorSwipeUpOnCell(OstrelColorsCollectionViewCell& cell) override {
        calls.push_back("swipe " + std::to_string(cell.indexPath().item()));
    }
    void colorTapOnAdd() override { calls.push_back("add"); }
};

}  // namespace

TEST_F(PaletteTest, TheEditorCoversTheScreenOnceAndOpensOnTheColour) {
    editor->presentColorEditorWithColor(hex("#ff0000"));
    auto e = editor->colorEditor();
    ASSERT_TRUE(e);
    editor->presentColorEditorWithColor(hex("#0000ff"));  // a second request is ignored
    EXPECT_EQ(editor->colorEditor(), e);
    // Lets the app run briefly before the view's parent and frame are compared.
    app->runFor(0.1);
    EXPECT_EQ(e->view()->superview(), editor->view());  // the tablet's root view
    EXPECT_EQ(e->view()->frame(), editor->view()->bounds());
    EXPECT_EQ(hexOf(e->beforeColor()), "#ff0000");
    EXPECT_EQ(hexOf(e->afterColor()), "#ff0000");
    // The local e keeps the controller usable after the screen has dropped it, which the check on
    // its view's superview needs.
    e->close({});
    EXPECT_FALSE(editor->colorEditor());
    EXPECT_FALSE(e->view()->superview());
}

TEST_F(PaletteTest, AddingWithATemporaryColourAddsMakesCurrentClearsAndSaves) {
    store->setTemporaryColor(hex("#ffff00"));
    std::error_code ec;
    // With the old file gone, finding one later proves that adding saved the palette. The
    // error_code overload keeps a file that isn't there from throwing.
    std::filesystem::remove(paletteFile(), ec);
    editor->colorTapOnAdd();
    auto e = editor->colorEditor();
    ASSERT_TRUE(e);
    EXPECT_TRUE(editor->addingColor());
    EXPECT_EQ(hexOf(e->beforeColor()), "#ffff00");  // opened with the temporary colour
    makeInEditor(hex("#ff8000"));
    e->add({});
    EXPECT_FALSE(editor->colorEditor());
    const auto& colors = store->colors();
    ASSERT_EQ(colors.size(), 4u);
    // A negative index cast to size_t would become a huge one, so the test stops here before the
    // lookup below.
    ASSERT_GE(store->colorIndex(), 0);
    // The new colour is found through the current index, so the test doesn't fix where in the list
    // it was inserted.
    EXPECT_EQ(hexOf(colors[size_t(store->colorIndex())]), "#ff8000");
    EXPECT_FALSE(store->temporaryColor());
    ASSERT_TRUE(std::filesystem::exists(paletteFile()));
    // A store made afresh (the next start) reads the palette back.
    auto again = std::make_shared<OstrelUserDefaults>(*defaults, engine);
    // Reads from disk through a second store, so colours held only in the first store's memory
    // can't satisfy the checks.
    auto back = hexes(again->colorsFromPlist());
    EXPECT_NE(std::find(back.begin(), back.end(), "#ff8000"), back.end());
    EXPECT_EQ(back.size(), 4u);
}

// No cell was long-pressed, so accept falls back on the store's index: green at 1 becomes magenta
// and the count stays 3.
TEST_F(PaletteTest, AcceptingWithoutACellReplacesTheColourAtTheIndex) {
    editor->presentColorEditorWithColor(hex("#00ff00"));
    ASSERT_TRUE(editor->colorEditor());
    EXPECT_FALSE(editor->addingColor());
    makeInEditor(hex("#ff00ff"));
    editor->colorEditor()->accept({});
    EXPECT_FALSE(editor->colorEditor());
    auto colors = hexes(store->colors());
    EXPECT_EQ(colors.size(), 3u);
    EXPECT_EQ(std::count(colors.begin(), colors.end(), "#00ff00"), 0);
    EXPECT_EQ(colors[size_t(store->colorIndex())], "#ff00ff");
    EXPECT_TRUE(std::filesystem::exists(paletteFile()));
}

TEST_F(PaletteTest, TheEyedropperTakesOverFromTheEditor) {
    editor->presentColorEditorWithColor(hex("#00ff00"));
    auto e = editor->colorEditor();
    ASSERT_TRUE(e);
    e->eyedropper({});
    EXPECT_FALSE(editor->colorEditor()) << "the editor closed";
    EXPECT_TRUE(editor->colorPickerTool()->isPicking()) << "the canvas colour picker is up";
}

TEST_F(PaletteTest, SwipesRemoveOnlyWhileMoreThanOneColourIsLeft) {
    // A bare cell with only an index path is enough, since the handler needs just the item number.
    // The same cell at item 0 serves all three swipes, and the palette goes 3, 2, 1 and then stays
    // at 1.
    auto cell = core::make<OstrelColorsCollectionViewCell>();
    cell->setIndexPath(ui::IndexPath::indexPathForItem_inSection(0, 0));
    const std::string first = hexOf(store->colors()[0]);
    editor->colorSwipeUpOnCell(*cell);
    ASSERT_EQ(store->colors().size(), 2u);
    const auto left = hexes(store->colors());
    EXPECT_EQ(std::count(left.begin(), left.end(), first), 0);
    editor->colorSwipeUpOnCell(*cell);
    ASSERT_EQ(store->colors().size(), 1u);
    const auto only = hexes(store->colors());
    std::error_code ec;
    // Deleted just before the refused swipe: the earlier swipes may have written the file, and its
    // absence afterwards is the evidence that this one saved nothing.
    std::filesystem::remove(paletteFile(), ec);
    editor->colorSwipeUpOnCell(*cell);  // the last colour stays, and nothing is saved
    EXPECT_EQ(hexes(store->colors()), only);
    EXPECT_FALSE(std::filesystem::exists(paletteFile()));
}

TEST_F(PaletteTest, ASelectionWhileErasingGoesBackToTheDrawingToolFirst) {
    // Writing the eraser slot, even with the value it already has, makes it the active one;
    // currentTool() is true while erasing.
    store->setTool1(store->tool1());
    ASSERT_TRUE(store->currentTool());
    // Empty means the notification never came, which a plain bool couldn't tell from a recorded
    // false.
    std::optional<bool> erasingWhenTheColourChanged;
    auto token = core::NotificationCenter::defaultCenter().addObserverForName(
        settings::kColorDidChange, nullptr, [&](const core::Notification&) { erasingWhenTheColourChanged = store->currentTool(); });
    editor->colorSelected_withIndex(store->colors()[2], 2);
    // The observer captures locals by reference, so it has to be removed before they go out of
    // scope.
    core::NotificationCenter::defaultCenter().removeObserver(token.get());
    EXPECT_FALSE(store->currentTool());
    EXPECT_EQ(store->colorIndex(), 2);
    ASSERT_TRUE(erasingWhenTheColourChanged);
    // The value was taken inside the notification, so false proves the order: the drawing tool was
    // back before the colour change was announced.
    EXPECT_FALSE(*erasingWhenTheColourChanged);
}

TEST_F(PaletteTest, SelectorShowsThePaletteAndAnAddCellAndReportsItsGestures) {
    auto host = ui::View::withFrame({0, 200, 600, 80});
    editor->view()->addSubview(host);
    auto layout = core::make<ui::CollectionViewFlowLayout>();
    layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    layout->setItemSize({60, 60});
    auto cv = ui::CollectionView::withFrame_collectionViewLayout({0, 10, 600, 60}, layout);
    host->addSubview(cv);
    auto selector = OstrelColorsSelectorDataSource::initWithCollectionView(cv, store);
    auto d = core::make<RecordingSelectorDelegate>();
    selector->setDelegate(std::static_pointer_cast<OstrelColorsSelectorDelegate>(d));
    app->runFor(0.1);
    // Three palette colours plus the add cell, which comes last at item 3.
    ASSERT_EQ(cv->numberOfItemsInSection(0), 4);
    // Gives null when the collection view has no cell at that item or the cell is of another type.
    auto sampleAt = [&](long i) {
        auto cell = std::dynamic_pointer_cast<OstrelColorsCollectionViewCell>(
            cv->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem_inSection(i, 0)));
        return cell ? cell->colorView() : nullptr;
    };
    ASSERT_TRUE(sampleAt(3));
    EXPECT_EQ(sampleAt(3)->mode(), OstrelColorSampleView::Add);
    EXPECT_EQ(sampleAt(1)->mode(), OstrelColorSampleView::Selected);
    EXPECT_EQ(sampleAt(0)->mode(), OstrelColorSampleView::Normal);
    // Converting to a null view gives window coordinates, the space the simulated touches use. The
    // cell must be on screen; four 60-point cells fit the 600-point width.
    auto centre = [&](long i) {
        auto cell = cv->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem_inSection(i, 0));
        return cell->convertRect_toView(cell->bounds(), nullptr).center();
    };

    // Tapping the selected colour keeps its check and still reports.
    app->tap(centre(1));
    EXPECT_EQ(sampleAt(1)->mode(), OstrelColorSampleView::Selected);
    ASSERT_EQ(d->calls, (std::vector<std::string>{"selected " + hexOf(store->colors()[1]) + " 1"}));
    // Another colour takes the check.
    app->tap(centre(2));
    EXPECT_EQ(sampleAt(2)->mode(), OstrelColorSampleView::Selected);
    EXPECT_EQ(sampleAt(1)->mode(), OstrelColorSampleView::Normal);
    // The add cell.
    app->tap(centre(3));
    EXPECT_EQ(d->calls.back(), "add");

    // A horizontal pan is not a swipe; an upward one is.
    auto& pan = *selector->swipeRecognizer();
    // The translation is planted by hand and the delegate method asked directly, which tests the
    // direction rule without a touch sequence.
    pan.setTranslation_inView({30, 0}, cv.get());
    EXPECT_EQ(selector->gestureRecognizerShouldBegin(pan), false);
    pan.setTranslation_inView({0, -30}, cv.get());
    EXPECT_EQ(selector->gestureRecognizerShouldBegin(pan), true);
    // Clears the planted translation so that it can't add to the real strokes that follow.
    pan.setTranslation_inView({0, 0}, cv.get());
    d->calls.clear();
    gfx::Point p = centre(0);
    app->stroke({p, {p.x + 20, p.y}, {p.x + 40, p.y}, {p.x + 60, p.y}});
    // Only the absence of a swipe is required, because a sideways drag may be reported as
    // something else. The rfind at position 0 is a prefix test.
    EXPECT_TRUE(std::none_of(d->calls.begin(), d->calls.end(), [](const std::string& s) { return s.rfind("swipe", 0) == 0; }));
    d->calls.clear();
    // Up is towards smaller y. The whole list is compared, so the 45-point stroke must give one
    // swipe and no selection beside it.
    app->stroke({p, {p.x, p.y - 15}, {p.x, p.y - 30}, {p.x, p.y - 45}});
    EXPECT_EQ(d->calls, (std::vector<std::string>{"swipe 0"}));

    // A palette edit elsewhere reloads the cells.
    store->replaceColorAtIndex_withColor(0, hex("#ffff00"));
    store->saveColorsToPlist();
    app->runFor(0.1);
    EXPECT_EQ(hexes(selector->colors()), hexes(store->colors()));
    bool shown = false;
    // Accepts the new yellow in whichever of the three colour cells shows it, and passes over
    // cells that aren't there.
    for (long i = 0; i < 3; ++i) shown |= sampleAt(i) && hexOf(sampleAt(i)->color()) == "#ffff00";
    EXPECT_TRUE(shown);
}

}  // namespace editortest
