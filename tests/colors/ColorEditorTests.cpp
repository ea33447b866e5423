// The full-screen colour editor with a recording delegate: opening, the strip and the square
// followed by touches, reset, accept, add, close and the eyedropper's answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colors/BriskoColorPickerViewController.h"
#include "tests/ui/UITestSupport.h"
#include "uikit/ColorUtilities.h"

namespace {

// The result is dereferenced unchecked, so s must be a valid hex colour.
gfx::Color hex(const std::string& s) { return *uikit::colorWithHexString(s); }
std::string hexOf(const gfx::Color& c) { return uikit::hexString(c); }

// Writes each callback as a word plus the colour in hex, so one comparison of calls covers which
// callbacks came, in what order and with what values.
class RecordingDelegate : public core::Object, public BriskoColorPickerViewControllerDelegate {
    OSTREL_CLASS(RecordingDelegate, core::Object)
public:
    std::vector<std::string> calls;
    // Decides whether the editor closes after the eyedropper; the starting value keeps it open.
    bool eyedropperAnswer = false;
    void colorPickerWillDismiss(BriskoColorPickerViewController&) override { calls.push_back("dismiss"); }
    void colorPicker_updatedWithColor(BriskoColorPickerViewController&, const gfx::Color& c) override {
        calls.push_back("updated " + hexOf(c));
    }
    void colorPicker_acceptedWithColor(BriskoColorPickerViewController&, const gfx::Color& c) override {
        calls.push_back("accepted " + hexOf(c));
    }
    void colorPicker_addedWithColor(BriskoColorPickerViewController&, const gfx::Color& c) override {
        calls.push_back("added " + hexOf(c));
    }
    bool colorPickerShouldDismissWithEyedropper(BriskoColorPickerViewController&) override {
        calls.push_back("eyedropper?");
        return eyedropperAnswer;
    }
};

// A delegate that implements nothing: every call takes the default.
class SilentDelegate : public core::Object, public BriskoColorPickerViewControllerDelegate {
    OSTREL_CLASS(SilentDelegate, core::Object)
};

class ColorEditorTest : public uitest::UITest {
protected:
    std::shared_ptr<BriskoColorPickerViewController> open(const gfx::Color& c) {
        editor = BriskoColorPickerViewController::colorPickerViewController();
        editor->setupWithColor(c);  // before the view loads: applied when it appears
        // Set before the editor appears, so the "updated" that opening sends is recorded as well.
        // Tests interested in later calls clear the list first.
        editor->setDelegate(std::static_pointer_cast<BriskoColorPickerViewControllerDelegate>(delegate));
        auto v = editor->view();
        v->setFrame(window->bounds());
        window->addSubview(v);
        // No parent controller presents the editor, so the test runs the appearance steps itself;
        // the colour given above takes effect in them.
        editor->beginAppearance(true, false);
        editor->endAppearance();
        // The strip and the square need their final frames before touch points are computed from
        // them.
        v->layoutIfNeeded();
        return editor;
    }
    void TearDown() override {
        editor.reset();
        uitest::UITest::TearDown();
    }
    // Turns fractions of the view's size into a window point, with (0, 0) at the top left.
    // Fractions below 0 or above 1 are allowed and give points outside the view, as the clamping
    // test needs.
    static gfx::Point at(ui::View& v, double fx, double fy) {
        gfx::Rect b = v.bounds();
        return v.convertPoint_toView({b.size.width * fx, b.size.height * fy}, nullptr);
    }
    // The fixture holds the delegate, so it lives as long as the test, however often an editor is
    // opened.
    std::shared_ptr<RecordingDelegate> delegate = core::make<RecordingDelegate>();
    std::shared_ptr<BriskoColorPickerViewController> editor;
};

}  // namespace

TEST_F(ColorEditorTest, OpensOnItsColourInBothSwatchesWithTheMarkerInTheCorner) {
    auto e = open(hex("#ff0000"));
    EXPECT_EQ(hexOf(e->beforeColor()), "#ff0000");
    EXPECT_EQ(hexOf(e->afterColor()), "#ff0000");
    EXPECT_EQ(e->hueSelector->hue(), 0);
    EXPECT_EQ(e->selector->hue(), 0);
    // x is the saturation and y the brightness. y grows upwards, against the view's own
    // coordinates, so full brightness is the top edge.
    EXPECT_EQ(e->selector->luminositySaturation(), gfx::Point(1, 1));  // top right
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"updated #ff0000"}));
    EXPECT_FALSE(e->addColorButton->isHidden());
    // The parts are laid out on screen: a strip across, a square below it.
    EXPECT_GT(e->hueSelector->bounds().size.width, 300);
    EXPECT_GT(e->selector->bounds().size.height, 200);
    EXPECT_NEAR(e->selector->bounds().size.width, e->selector->bounds().size.height, 0.5);
}

TEST_F(ColorEditorTest, DraggingTheStrip450PointsLeftMakesCyanAndKeepsRedBefore) {
    auto e = open(hex("#ff0000"));
    delegate->calls.clear();
    auto& strip = *e->hueSelector;
    const gfx::Point start = at(strip, 0.9, 0.5);
    backend->touchDown(1, start);
    // Nine steps of 50 points end at 450, exactly where the finger is then lifted, so the release
    // adds no movement.
    for (int i = 1; i <= 9; ++i) backend->touchMove(1, {start.x - 50 * i, start.y});
    backend->touchUp(1, {start.x - 450, start.y});
    EXPECT_NEAR(strip.hue(), 0.5, 1e-9);
    EXPECT_EQ(hexOf(e->afterColor()), "#00ffff");
    EXPECT_EQ(hexOf(e->beforeColor()), "#ff0000");
    EXPECT_EQ(delegate->calls.back(), "updated #00ffff");
    // The touch's start reports too, with nothing moved.
    EXPECT_EQ(delegate->calls.front(), "updated #ff0000");

    // Reset: the pickers and the after swatch go back to the before colour, and it is reported.
    delegate->calls.clear();
    e->resetColor({});
    EXPECT_EQ(hexOf(e->afterColor()), "#ff0000");
    EXPECT_EQ(strip.hue(), 0);
    EXPECT_EQ(delegate->calls.back(), "updated #ff0000");
}

TEST_F(ColorEditorTest, SquareTouchesClampToItsEdges) {
    auto e = open(hex("#3366cc"));
    auto& square = *e->selector;
    struct Case {
        const char* name;
        gfx::Point p;
        double saturation, brightness;
    };
    // Saturation is the horizontal fraction and brightness is 1 minus the vertical one, both
    // limited to 0..1. For the first case -0.5 becomes 0 and 1 - (-0.2) = 1.2 becomes 1; for the
    // second, 1.4 becomes 1 and 1 - 1.3 = -0.3 becomes 0.
    const Case cases[] = {
        {"above the top edge, left of the left edge", at(square, -0.5, -0.2), 0, 1},
        {"right of the right edge, below the bottom", at(square, 1.4, 1.3), 1, 0},
        {"the middle", at(square, 0.5, 0.5), 0.5, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A drag from inside the square to the point, which may be outside it.
        backend->touchDown(1, at(square, 0.5, 0.5));
        backend->touchMove(1, c.p);
        backend->touchUp(1, c.p);
        EXPECT_NEAR(square.luminositySaturation().x, c.saturation, 1e-9);
        EXPECT_NEAR(square.luminositySaturation().y, c.brightness, 1e-9);
        // The first case is white and the second black whatever the hue is; the middle is where
        // the square's hue shows in the colour.
        EXPECT_EQ(hexOf(e->afterColor()), hexOf(gfx::Color::hsba(square.hue(), c.saturation, c.brightness, 1)));
    }
    // A move of the marker keeps the picture; another hue rebuilds it.
    runFor(0.05);
    const int renders = square.pictureRenderCount();
    backend->touchDown(1, at(square, 0.2, 0.2));
    backend->touchUp(1, at(square, 0.2, 0.2));
    runFor(0.05);
    EXPECT_EQ(square.pictureRenderCount(), renders);
    // Guards the comparison above: without a first rendering it would hold as 0 == 0.
    EXPECT_GE(renders, 1);
    square.setHue(0.3);
    // The test asks for the redraw itself, then expects exactly one new picture for the new hue.
    square.setNeedsDisplay();
    runFor(0.05);
    EXPECT_EQ(square.pictureRenderCount(), renders + 1);
}

TEST_F(ColorEditorTest, AcceptAddAndCloseReportThenClose) {
    struct Case {
        const char* name;
        // The three actions share one signature, so a pointer to member lets a single loop run
        // them all.
        void (BriskoColorPickerViewController::*action)(const core::Value&);
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"accept", &BriskoColorPickerViewController::accept, {"accepted #00ff00", "dismiss"}},
        {"add", &BriskoColorPickerViewController::add, {"added #00ff00", "dismiss"}},
        {"close", &BriskoColorPickerViewController::close, {"dismiss"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh editor for each action, since each of them ends with a dismissal.
        auto e = open(hex("#00ff00"));
        delegate->calls.clear();
        ((*e).*c.action)({});
        EXPECT_EQ(delegate->calls, c.calls);
        // The recording delegate takes nothing off the screen, so the view has to be removed
        // before the next round adds its own.
        e->view()->removeFromSuperview();
    }
}

TEST_F(ColorEditorTest, TheEyedropperClosesOnlyWhenTheDelegateSaysSo) {
    auto e = open(hex("#00ff00"));
    delegate->calls.clear();
    e->eyedropper({});
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"eyedropper?"}));  // NO: the editor stays
    delegate->eyedropperAnswer = true;
    e->eyedropper({});
    // The list was not cleared in between: one question from the refused attempt, then the second
    // question and the dismissal it allowed.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"eyedropper?", "eyedropper?", "dismiss"}));
    // A delegate that implements nothing: the eyedropper keeps the editor, and nothing breaks.
    auto silent = core::make<SilentDelegate>();
    e->setDelegate(std::static_pointer_cast<BriskoColorPickerViewControllerDelegate>(silent));
    e->eyedropper({});
    // Accepting would normally report and close. With the default callbacks nothing happens to the
    // view, since removing it is left to the delegate.
    e->accept({});
    e->resetColor({});
    EXPECT_TRUE(e->view()->superview()) << "nothing took the editor away";
    EXPECT_EQ(delegate->calls.size(), 3u) << "the first delegate hears nothing more";
}

TEST_F(ColorEditorTest, AcceptAndAddReportTheEditedColourNotTheOpeningOne) {
    struct Case {
        const char* name;
        void (BriskoColorPickerViewController::*action)(const core::Value&);
        const char* verb;
    };
    const Case cases[] = {
        {"accept", &BriskoColorPickerViewController::accept, "accepted "},
        {"add", &BriskoColorPickerViewController::add, "added "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = open(hex("#00ff00"));
        auto& square = *e->selector;
        // Moves saturation and brightness to one half at an unchanged hue, giving a duller, darker
        // green.
        backend->touchDown(1, at(square, 0.5, 0.5));
        backend->touchUp(1, at(square, 0.5, 0.5));
        const std::string edited = hexOf(e->afterColor());
        // If the touch had changed nothing, the test could not tell the edited colour from the
        // opening one, so it stops here.
        ASSERT_NE(edited, "#00ff00");
        EXPECT_EQ(hexOf(e->beforeColor()), "#00ff00");
        delegate->calls.clear();
        ((*e).*c.action)({});
        EXPECT_EQ(delegate->calls, (std::vector<std::string>{c.verb + edited, "dismiss"}));
        e->view()->removeFromSuperview();
    }
}

// At a corner of the square the knob overhangs it whole: its fill shows beyond the square's
// edges as well as inside it.
TEST_F(ColorEditorTest, TheKnobAtACornerIsDrawnWhole) {
    // The test reads back a rendered frame, which needs a working GL context; it is skipped where
    // there is none.
    if (!backend->glAvailable()) GTEST_SKIP() << backend->error();
    struct Case {
        const char* colour;
        double fx, fy;  // the corner the knob sits at
        double dx, dy;  // a step out of the square, diagonally away from it
    };
    // Black has saturation 0 and brightness 0, which is the bottom left, (0, 1) in view fractions;
    // red has both at 1, the top right, (1, 0). The steps point away from the square: left and
    // down for black, right and up for red.
    const Case cases[] = {{"#000000", 0, 1, -5, 5}, {"#ff0000", 1, 0, 5, -5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        auto e = open(hex(c.colour));
        runFor(0.05);
        gfx::PixelBuffer frame = backend->renderFrame();
        // Frame pixels per window point: at a scale of 2, point 100 is read from pixel 200.
        const double scale = double(frame.width) / window->bounds().size.width;
        auto hexAt = [&](gfx::Point q) {
            const uint8_t* px = frame.pixel(int(q.x * scale), int(q.y * scale));
            return hexOf(gfx::Color::rgba8(px[0], px[1], px[2]));
        };
        const gfx::Point corner = at(*e->selector, c.fx, c.fy);
        // The probes lie 5 points off in both directions, sqrt(50) or about 7.1 points from the
        // corner, so the knob's fill has to reach at least that far around its centre.
        EXPECT_EQ(hexAt({corner.x - c.dx, corner.y - c.dy}), c.colour) << "the knob inside the square";
        EXPECT_EQ(hexAt({corner.x + c.dx, corner.y + c.dy}), c.colour) << "the knob beyond the square's corner";
        // Out past the side edge but still within the square's height, so clipping at that one
        // edge alone would be noticed.
        EXPECT_EQ(hexAt({corner.x + c.dx, corner.y - c.dy}), c.colour) << "the knob beyond one edge";
        // Takes this editor out of the window so that the next frame shows just the following one.
        e->view()->removeFromSuperview();
    }
}
