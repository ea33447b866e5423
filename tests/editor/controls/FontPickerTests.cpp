// The font picker: its geometry for six fonts and for one, a choice reaching the store and the
// text tool, an outside touch closing it and running the handler once, a tag outside the list;
// and the editor showing it for the text tool, editing only once it has closed.
#include "canvas/tools/OstrelTextTool.h"
#include "editor/controls/OstrelFontPickerViewController.h"
#include "platform/ui/Button.h"
#include "tests/editor/controls/ControlsTestSupport.h"

using namespace controlstest;

namespace {

// Stands in for the font store and the text tool, and records what the picker asks of them. The
// callbacks from sources() capture this object's address, so a FakeFonts has to outlive each
// picker built on it; the tests declare it before the picker for that reason.
struct FakeFonts {
    int64_t count = 6;
    std::vector<std::string> stored;
    int textToolUpdates = 0;
    OstrelFontPickerViewController::Sources sources() {
        OstrelFontPickerViewController::Sources s;
        // Reads count at the time of the call, so a test that wants another number of fonts sets
        // it before it builds the picker.
        s.fontCount = [this] { return count; };
        // Null outside 0 to count - 1: with six fonts, index 5 gives "Courier-5" and index 6 gives
        // nothing.
        s.fontAtIndex = [this](int64_t i) {
            return i >= 0 && i < count ? gfx::Font::named("Courier-" + std::to_string(i), 10) : nullptr;
        };
        s.imageAtIndex = [](int64_t) { return gfx::Image::named("font_typewriter"); };
        // Dereferences the font without a check, so a null font passed on as the choice would
        // crash the test rather than go unnoticed.
        s.setCurrentFont = [this](const gfx::FontRef& f) { stored.push_back(f->name()); };
        s.textToolUpdated = [this](ui::ViewController*) { ++textToolUpdates; };
        s.screenFrame = [] { return gfx::Rect(0, 0, 768, 1024); };
        return s;
    }
};

// Keeps the order of the container's subviews, which the tests use as the font index: rowsOf(p)[3]
// is taken as the fourth font's row. The geometry test checks this by comparing each row's tag
// with its position.
std::vector<ui::ViewRef> rowsOf(const OstrelFontPickerViewController& p) {
    std::vector<ui::ViewRef> rows;
    for (const auto& v : p.containerView()->subviews())
        if (std::dynamic_pointer_cast<ui::Button>(v)) rows.push_back(v);
    return rows;
}

// Whatever is neither a button nor the card's background counts as a separator, so a further kind
// of subview in the container would show up here as a surplus one.
std::vector<gfx::Rect> separatorsOf(const OstrelFontPickerViewController& p) {
    std::vector<gfx::Rect> out;
    for (const auto& v : p.containerView()->subviews())
        if (!std::dynamic_pointer_cast<ui::Button>(v) && v != p.backgroundBlurView()) out.push_back(v->frame());
    return out;
}

class FontPickerTest : public ControlsTest {
protected:
    // Puts the picker's view straight into the test window, with no parent controller, so the
    // tests here see the picker's own closing and not the editor's part in it.
    std::shared_ptr<OstrelFontPickerViewController> show(FakeFonts& fonts) {
        auto p = core::make<OstrelFontPickerViewController>(fonts.sources());
        auto v = p->view();
        window->addSubview(v);
        return p;
    }
};

TEST_F(FontPickerTest, SixFontsAndOneFont) {
    struct Case {
        int64_t fonts;
        double card, lastRowEnd;
        size_t separators;
    };
    // Rows are 55 high and start 56 apart, so n rows end at 56n - 1, and the card is expected at
    // 57n - 1. For six fonts that is 335 and 341, for two 111 and 113, for one 55 and 56.
    // Separators lie between rows, so there is one fewer than there are fonts.
    for (const Case& c : {Case{6, 341, 335, 5}, Case{1, 56, 55, 0}, Case{2, 113, 111, 1}}) {
        SCOPED_TRACE(c.fonts);
        FakeFonts fonts;
        fonts.count = c.fonts;
        auto p = show(fonts);
        EXPECT_EQ(p->backgroundBlurView()->frame(), gfx::Rect(0, 0, 320, c.card));
        EXPECT_EQ(p->containerView()->bounds().size, gfx::Size(320, c.card));
        EXPECT_EQ(p->backgroundBlurView()->effect()->style(), ui::BlurEffectStyle::ExtraLight);
        EXPECT_EQ(p->containerView()->subviews().front(), p->backgroundBlurView()) << "the card lies behind the rows";
        auto rows = rowsOf(*p);
        ASSERT_EQ(rows.size(), size_t(c.fonts));
        double y = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i]->frame(), gfx::Rect(0, y, 320, 55));
            EXPECT_EQ(rows[i]->tag(), long(i));
            y += 56;
        }
        EXPECT_DOUBLE_EQ(rows.back()->frame().maxY(), c.lastRowEnd);
        auto separators = separatorsOf(*p);
        ASSERT_EQ(separators.size(), c.separators);
        // Each separator fills the one-point gap between two rows: the first lies at y 55, where
        // row 0 ends, and row 1 starts at 56. It is inset by 10 at both sides of the 320-point
        // card.
        for (size_t i = 0; i < separators.size(); ++i) EXPECT_EQ(separators[i], gfx::Rect(10, 55 + 56.0 * double(i), 300, 1));
        // Centred, on whole points (an odd card height leaves it half a point high).
        EXPECT_NEAR(p->containerView()->center().x, p->view()->bounds().center().x, 0.5) << "centred on the screen";
        EXPECT_NEAR(p->containerView()->center().y, p->view()->bounds().center().y, 0.5) << "centred on the screen";
        EXPECT_EQ(p->view()->frame(), gfx::Rect(0, 0, 768, 1024));
        // The window is shared by all the cases of the loop, so each picker's view is taken out
        // before the next is shown.
        p->view()->removeFromSuperview();
    }
}

// On a phone's 375-point screen the list is centred on whole points, not at 27.5.
TEST_F(FontPickerTest, TheListSitsOnWholePointsOnAPhoneWideScreen) {
    // A 320-point list leaves 55 points on a 375-point screen, which halves to 27.5 and has to be
    // rounded; on 768 it leaves 448, which halves to 224 exactly. The tolerance of 0.5 accepts
    // rounding in either direction.
    for (const gfx::Rect screen : {gfx::Rect(0, 0, 375, 812), gfx::Rect(0, 0, 768, 1024), gfx::Rect(0, 0, 375, 667)}) {
        SCOPED_TRACE(screen.describe());
        FakeFonts fonts;
        fonts.count = 3;
        OstrelFontPickerViewController::Sources sources = fonts.sources();
        sources.screenFrame = [screen] { return screen; };
        auto p = core::make<OstrelFontPickerViewController>(sources);
        window->addSubview(p->view());
        const gfx::Rect f = p->containerView()->frame();
        EXPECT_EQ(f.origin.x, std::round(f.origin.x));
        EXPECT_EQ(f.origin.y, std::round(f.origin.y));
        EXPECT_NEAR(f.midX(), screen.midX(), 0.5) << "centred";
        EXPECT_NEAR(f.midY(), screen.midY(), 0.5);
        p->view()->removeFromSuperview();
    }
}

// Over a white canvas the light card keeps an edge: a grey line along its border and a
// shadow just outside it.
TEST_F(FontPickerTest, TheCardStandsOutOnWhiteWithAnEdgeAndAShadow) {
    // The checks read rendered pixels, which need GL.
    if (!backend->glAvailable()) GTEST_SKIP() << backend->error();
    window->setBackgroundColor(gfx::Color::white());
    FakeFonts fonts;
    fonts.count = 2;
    auto p = show(fonts);
    const auto& card = p->backgroundBlurView();
    const gfx::Rect r = card->convertRect_toView(card->bounds(), nullptr);
    const gfx::PixelBuffer px = backend->renderFrame();
    // The frame may have more pixels than the window has points, so positions in points are scaled
    // before a pixel is read.
    const double scale = double(px.width) / window->bounds().size.width;
    auto red = [&](double x, double y) { return int(px.pixel(int(x * scale), int(y * scale))[0]); };
    // Between the two rows' pictures, on the card.
    const double x = r.minX() + 4, inside = red(x, r.midY());
    // The shadow is compared with the white canvas (255), the edges with the card's own face,
    // since the face need not be pure white. A quarter of a point inside the border lands on the
    // outermost pixel of the card at scale 1 as well as 2.
    EXPECT_LT(red(r.midX(), r.maxY() + 2), 245) << "the shadow under the card";
    EXPECT_LT(red(r.midX(), r.maxY() - 0.25), inside - 20) << "the edge along its bottom";
    EXPECT_LT(red(r.minX() + 0.25, r.midY()), inside - 20) << "the edge along its side";
    EXPECT_EQ(red(r.midX(), r.maxY() + 60), 255) << "the canvas further off";
}

TEST_F(FontPickerTest, ChoosingARowStoresItsFontUpdatesTheTextToolAndCloses) {
    FakeFonts fonts;
    auto p = show(fonts);
    int closed = 0;
    p->set_closeCompletionHandler([&] { ++closed; });
    auto rows = rowsOf(*p);
    // The row of the fourth font, tapped where it lies on the screen.
    const gfx::Point tapAt = rows[3]->convertPoint_toView(rows[3]->bounds().center(), nullptr);
    backend->touchDown(1, tapAt);
    backend->touchUp(1, tapAt);
    // Checked before the clock moves: the choice is stored on the lift itself, and only the
    // removal of the view waits for the fade.
    EXPECT_EQ(fonts.stored, (std::vector<std::string>{"Courier-3"}));
    EXPECT_EQ(fonts.textToolUpdates, 1);
    EXPECT_TRUE(p->view()->superview()) << "it fades first";
    runFor(0.3);
    EXPECT_FALSE(p->view()->superview());
    EXPECT_EQ(closed, 1);

    // The font already current is stored again.
    auto again = show(fonts);
    auto row = rowsOf(*again)[3];
    // Calls the action directly with the row as its sender, as a tap would, so this picker needs
    // no touch to choose.
    again->selectFont(core::Value(std::static_pointer_cast<core::Object>(row)));
    EXPECT_EQ(fonts.stored, (std::vector<std::string>{"Courier-3", "Courier-3"}));
    EXPECT_EQ(fonts.textToolUpdates, 2);
}

TEST_F(FontPickerTest, ATouchOutsideTheListClosesWithoutAChangeAndRunsTheHandlerOnce) {
    FakeFonts fonts;
    auto p = show(fonts);
    int closed = 0;
    p->set_closeCompletionHandler([&] { ++closed; });
    // The card covers x 224 to 544 and about y 341 to 682 of the 768 x 1024 screen, so both
    // touches fall well outside it. The clock stands still between them, which keeps the second
    // one within the fade.
    backend->touchDown(1, {20, 20});
    backend->touchUp(1, {20, 20});
    backend->touchDown(2, {700, 1000});  // again while it fades
    backend->touchUp(2, {700, 1000});
    runFor(0.3);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(p->view()->superview());
    EXPECT_TRUE(fonts.stored.empty());
    EXPECT_EQ(fonts.textToolUpdates, 0);
}

TEST_F(FontPickerTest, ATagOutsideTheListStoresNothingAndStillCloses) {
    FakeFonts fonts;
    auto p = show(fonts);
    auto stray = ui::Button::buttonWithType(ui::ButtonType::System);
    // The first tag past the end, as six fonts have tags 0 to 5.
    stray->setTag(6);
    p->selectFont(core::Value(std::static_pointer_cast<core::Object>(stray)));
    runFor(0.3);
    EXPECT_TRUE(fonts.stored.empty());
    EXPECT_EQ(fonts.textToolUpdates, 0);
    EXPECT_FALSE(p->view()->superview());
}

class EditorFontPickerTest : public EditorControlsTest {};

// Finds the picker among the editor's child controllers. Null means that none is attached, which
// the test below uses as the sign that closing has finished.
std::shared_ptr<OstrelFontPickerViewController> pickerOf(OstrelViewController& e) {
    for (const auto& c : e.childViewControllers())
        if (auto p = std::dynamic_pointer_cast<OstrelFontPickerViewController>(c)) return p;
    return nullptr;
}

// Runs against the real editor and store, so the choice is read back from the store instead of a
// recorded list. Editing must be closed while the picker is up and open after it has gone, hence
// the checks on both sides of the tap.
TEST_F(EditorFontPickerTest, TheTextToolChoosesItsFontFirstAndEditsOnceThePickerHasClosed) {
    editor->textToolSelected();
    auto p = pickerOf(*editor);
    ASSERT_TRUE(p);
    EXPECT_EQ(rowsOf(*p).size(), 6u) << "the store's six fonts";
    for (const auto& row : rowsOf(*p)) EXPECT_TRUE(std::static_pointer_cast<ui::Button>(row)->imageForState(ui::ControlStateNormal));
    EXPECT_DOUBLE_EQ(p->view()->alpha(), 1);
    EXPECT_EQ(p->view()->superview(), editor->view());
    EXPECT_FALSE(editor->textTool()->isOpen()) << "no editing while the font is chosen";
    app->runFor(0.3);  // it takes touches once it has faded in
    auto rows = rowsOf(*p);
    const gfx::Point tapAt = rows[5]->convertPoint_toView(rows[5]->bounds().center(), nullptr);
    app->backend().touchDown(1, tapAt);
    app->backend().touchUp(1, tapAt);
    EXPECT_EQ(store->currentFontName(), OstrelUserDefaults::getFontNameAtIndex(5));
    EXPECT_EQ(store->currentFont(), OstrelUserDefaults::getFontAtIndex(5));
    app->runFor(0.5);
    EXPECT_FALSE(pickerOf(*editor));
    EXPECT_TRUE(editor->textTool()->isOpen()) << "the close handler began editing";
    // Ends the editing the first picker started, so the second half begins with the text tool at
    // rest.
    editor->textToolCancelled();

    // From the toolbar's font button: the picker without a handler.
    editor->showFontSelector();
    p = pickerOf(*editor);
    ASSERT_TRUE(p);
    // With no handler set, closing has to work all the same and still detach the picker from the
    // editor.
    EXPECT_FALSE(p->_closeCompletionHandler());
    p->close();
    app->runFor(0.5);
    EXPECT_FALSE(pickerOf(*editor));
}

}  // namespace
