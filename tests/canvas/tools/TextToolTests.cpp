// The text tool's box on the headless view system: placement, typing and Return, the corner
// resize, the handle, and the commit drawing only inside the box in the active colour.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "canvas/tools/OstrelTextTool.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Context.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"
#include "tests/support/RecordingEngine.h"

namespace {

// Counts the starts and ends of typing, which are separate from the box opening and closing:
// Return adds an end while the box stays open.
class Recorder : public OstrelTextToolDelegate {
public:
    void textToolDidBecomeFirstResponder(OstrelTextTool&) override { ++began; }
    void textToolDidResignFirstResponder(OstrelTextTool&) override { ++ended; }
    int began = 0, ended = 0;
};

class TextToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_unique<ui::HeadlessBackend>();
        window = ui::Window::withScreenBounds();
        window->makeKeyAndVisible();
        // This size fixes the positions expected below: a 280 x 100 box centred in 600 x 400
        // starts at ((600 - 280) / 2, (400 - 100) / 2) = (160, 150).
        canvas = ui::View::withFrame({0, 0, 600, 400});
        window->addSubview(canvas);
        tool = std::make_shared<OstrelTextTool>();
        recorder = std::make_shared<Recorder>();
        tool->setDelegate(recorder);
        style.font = gfx::Font::systemFont(40);
        style.color = gfx::Color::rgba8(255, 0, 0);
    }
    void TearDown() override {
        // Runs whether or not a box is still open, so cancelling must also work after a commit or
        // an earlier cancel.
        tool->cancelEditing();
        tool.reset();
        canvas.reset();
        window.reset();
        ui::Application::sharedApplication().resetForTesting();
        backend.reset();
    }

    std::unique_ptr<ui::HeadlessBackend> backend;
    std::shared_ptr<ui::Window> window;
    ui::ViewRef canvas;
    std::shared_ptr<OstrelTextTool> tool;
    std::shared_ptr<Recorder> recorder;
    OstrelTextStyle style;
};

}  // namespace

TEST(TextToolPlacement, CentredAndUprightByOrientation) {
    const double pi = std::numbers::pi;
    struct Row {
        int orientation;
        double rotation;
        gfx::Point topLeft;
    };
    const gfx::Size b{600, 400};
    // The box turns about its top left corner, so that corner moves with the rotation. For
    // orientation 3 a quarter turn takes the half size (140, 50) to (-50, 140), and (350, 60) plus
    // that is the centre (300, 200).
    const Row rows[] = {{1, 0, {160, 150}}, {0, 0, {160, 150}}, {2, pi, {440, 250}},
                        {3, pi / 2, {350, 60}}, {4, -pi / 2, {250, 340}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.orientation);
        OstrelTextTool::Placement p = OstrelTextTool::placement(r.orientation, b);
        EXPECT_DOUBLE_EQ(p.rotation, r.rotation);
        EXPECT_EQ(p.topLeft, r.topLeft);
        // The box's centre lands on the canvas's centre.
        gfx::AffineTransform t = gfx::AffineTransform::rotation(p.rotation);
        gfx::Point c = p.topLeft + t.apply(gfx::Point{140, 50});
        // The sine and cosine of multiples of pi / 2 are not exact in floating point, hence a
        // tolerance instead of equality.
        EXPECT_NEAR(c.x, 300, 1e-9);
        EXPECT_NEAR(c.y, 200, 1e-9);
    }
}

TEST_F(TextToolTest, OpensWithThePlaceholderSelectedAndTyping) {
    tool->beginEditingOnView(canvas, 1, style);
    ASSERT_TRUE(tool->isOpen());
    EXPECT_EQ(tool->host()->superview(), canvas);
    EXPECT_EQ(tool->box()->bounds().size, (gfx::Size{280, 100}));
    EXPECT_EQ(tool->box()->frame().origin, (gfx::Point{160, 150}));
    EXPECT_EQ(tool->textView()->text(), "Type Here");
    // The range covers all nine characters of the placeholder, so the first text typed replaces it
    // whole.
    EXPECT_EQ(tool->textView()->selectedRange(), (ui::TextRange{0, 9}));
    EXPECT_TRUE(tool->textView()->isEditing());
    EXPECT_FALSE(tool->cornerView()->isHidden());
    EXPECT_EQ(recorder->began, 1);

    // Typing replaces the selection; Return ends typing and adds no line.
    ui::TextInput::deliverText("Hi");
    EXPECT_EQ(tool->textView()->text(), "Hi");
    // Return arrives by its own call, not as text, and ends the typing: the corner handle hides
    // and the delegate hears of it, but the box stays.
    ui::TextInput::deliverReturn();
    EXPECT_EQ(tool->textView()->text(), "Hi");
    EXPECT_FALSE(tool->textView()->isEditing());
    EXPECT_TRUE(tool->cornerView()->isHidden());
    EXPECT_EQ(recorder->ended, 1);
    EXPECT_TRUE(tool->isOpen()) << "the text stays until the tool is left";

    // Re-opening only brings the typing back.
    const auto box = tool->box();
    tool->beginEditingOnView(canvas, 1, style);
    EXPECT_EQ(tool->box(), box);
    EXPECT_TRUE(tool->textView()->isEditing());
    EXPECT_EQ(tool->textView()->text(), "Hi");
}

TEST_F(TextToolTest, GivenTextSizesTheBoxAt280Wide) {
    // Must be set before editing begins, because the box is sized from the text as it opens.
    tool->setDefaultText("one\ntwo\nthree\nfour");
    tool->beginEditingOnView(canvas, 1, style);
    const gfx::Size size = tool->box()->bounds().size;
    EXPECT_EQ(size.width, 280);
    EXPECT_GT(size.height, 100) << "four lines at 40 points need more than the start box";
    EXPECT_EQ(tool->textView()->frame().size, size);
    // Closing the box matters here: beginning again with it still open would only resume typing in
    // the same text.
    tool->cancelEditing();
    // Consumed: the next start has the placeholder.
    tool->beginEditingOnView(canvas, 1, style);
    EXPECT_EQ(tool->textView()->text(), "Type Here");
}

TEST_F(TextToolTest, CornerDragNeverBelow32) {
    tool->beginEditingOnView(canvas, 1, style);
    struct Step {
        gfx::Point drag;
        gfx::Size box;
    };
    // The drags add up, each starting from the size the last one left: 280 + 20 = 300, then 300 -
    // 500 stops at 32. The last step grows from the clamped 32 to 40, so the distance dragged past
    // the limit is not remembered.
    const Step steps[] = {{{20, 30}, {300, 130}}, {{-500, -20}, {32, 110}}, {{-1, -500}, {32, 32}}, {{8, 8}, {40, 40}}};
    for (const Step& s : steps) {
        tool->cornerPan(s.drag);
        EXPECT_EQ(tool->box()->bounds().size, s.box);
        EXPECT_EQ(tool->textView()->frame().size, s.box);
        const gfx::Rect handle = tool->cornerView()->frame();
        // The handle's frame is in the box's coordinates, so its far edges must equal the box's
        // width and height after every drag.
        EXPECT_EQ(handle.maxX(), s.box.width);
        EXPECT_EQ(handle.maxY(), s.box.height);
    }
}

TEST_F(TextToolTest, CommitDrawsGlyphsOnlyInsideTheBoxInTheActiveColour) {
    tool->beginEditingOnView(canvas, 1, style);
    // Replaces the selected placeholder, so these glyphs are the only ones the commit can draw.
    ui::TextInput::deliverText("WWWW");
    tool->moveBy({-100, -80});  // the box now at (60, 70)
    gfx::Size hostSize;
    int calls = 0;
    // The same size as the canvas, so the drawing needs no scaling and a pixel of the context
    // matches a point of the canvas.
    gfx::BitmapContext ctx(600, 400, gfx::PixelBuffer::Format::RGBA8Premultiplied, gfx::BitmapContext::Origin::TopLeft);
    EXPECT_TRUE(tool->endEditing([&](gfx::Size size, const std::function<void(gfx::Context&)>& draw) {
        ++calls;
        hostSize = size;
        draw(ctx);
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(hostSize, (gfx::Size{600, 400}));
    EXPECT_FALSE(tool->isOpen());
    EXPECT_EQ(canvas->subviews().size(), 0u);

    const gfx::PixelBuffer px = ctx.pixels();
    const gfx::Rect box{60, 70, 280, 100};
    int inside = 0;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            const uint8_t* p = px.pixel(x, y);
            if (p[3] == 0) continue;
            // Tests the pixel's centre, which cannot fall on the box's whole-number edges, so it
            // does not matter whether contains counts an edge as inside.
            ASSERT_TRUE(box.contains({x + 0.5, y + 0.5})) << x << "," << y;
            ++inside;
            // Premultiplied red: green and blue stay 0, red equals alpha.
            ASSERT_EQ(p[1], 0);
            ASSERT_EQ(p[2], 0);
            // Also holds on smoothed glyph edges, where both bytes drop together; a pixel at half
            // cover has about 128 in each.
            ASSERT_EQ(p[0], p[3]);
        }
    // Without this, a commit that drew nothing would pass the loop above.
    EXPECT_GT(inside, 200);
    EXPECT_FALSE(tool->endEditing({})) << "no box: nothing to paint";
}

TEST_F(TextToolTest, UpdateAppliesStyleAndCancelDrops) {
    tool->beginEditingOnView(canvas, 1, style);
    OstrelTextStyle blue{gfx::Font::systemFont(20), gfx::Color::rgba8(0, 0, 255)};
    // Restyles the open box in place, with the style passed in and not one read from a source.
    tool->update(blue);
    EXPECT_EQ(tool->textView()->textColor(), blue.color);
    EXPECT_EQ(tool->textView()->font()->pointSize(), 20);
    tool->cancelEditing();
    EXPECT_FALSE(tool->isOpen());
    EXPECT_EQ(canvas->subviews().size(), 0u);
    // Cancelling must end the typing as well as remove the views, or later text would still have a
    // receiver.
    EXPECT_FALSE(ui::TextInput::isActive());
}

TEST_F(TextToolTest, UpdateFollowsTheStoreOnlyWhileTheTextToolIsCurrent) {
    OstrelTextTool::Sources s;
    bool current = true;
    OstrelTextStyle source{gfx::Font::systemFont(24), gfx::Color::rgba8(0, 128, 0)};
    // The sources capture locals by reference, so changing source or current changes what the tool
    // reads next. Both must outlive the tool's use of them.
    s.style = [&] { return source; };
    s.isCurrentTool = [&] { return current; };
    s.orientation = [] { return 3; };
    auto sourced = core::make<OstrelTextTool>(std::make_shared<testsupport::RecordingEngine>(), s);
    // No orientation or style is passed, so both come from the sources: orientation 3 gives the
    // quarter turn checked below.
    sourced->beginEditingOnView(canvas);
    EXPECT_EQ(sourced->textView()->font()->pointSize(), 24);
    EXPECT_EQ(sourced->box()->transform(), gfx::AffineTransform::rotation(std::numbers::pi / 2)) << "landscape";

    struct Step {
        bool current;
        double size;          // of the store's style at this step
        double expectedSize;  // of the text view after update
        gfx::Color expectedColor;
    };
    // The eraser slot (or another tool) current: update changes nothing.
    const gfx::Color green = gfx::Color::rgba8(0, 128, 0), blue60 = gfx::Color::rgba8(0, 0, 60);
    // The first step leaves the opening style, 24 and green, although the store says 60. The
    // second takes 60. The third ignores the store's 12 and keeps 60, so losing the current place
    // does not reset the text either.
    const Step steps[] = {{false, 60, 24, green}, {true, 60, 60, blue60}, {false, 12, 60, blue60}};
    for (const Step& st : steps) {
        current = st.current;
        // The blue value follows the size, so size 60 gives blue60 and a colour taken from the
        // wrong step would show.
        source = {gfx::Font::systemFont(st.size), gfx::Color::rgba8(0, 0, int(st.size))};
        sourced->update();
        EXPECT_EQ(sourced->textView()->font()->pointSize(), st.expectedSize);
        EXPECT_EQ(sourced->textView()->textColor(), st.expectedColor);
    }
    // TearDown cancels only the fixture's own tool, so this one has to leave the shared canvas and
    // text input here.
    sourced->cancelEditing();
}
