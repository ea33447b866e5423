// The shape and text tools on the real canvas over the real engine on the headless GL: the
// canvas's stroke reports drive the shape, its commit lands on the document pixels the screen
// showed it on, the text box is typed, moved and resized by scripted touches, and its commit
// paints glyphs only inside the box in the active colour. Style and kind come from the settings
// store, the canvas and the colour from the editor screen.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/tools/OstrelShapeTool.h"
#include "canvas/tools/OstrelTextTool.h"
#include "canvas/tools/OstrelViewToolCanvas.h"
#include "platform/ui/TextInput.h"
#include "tests/canvas/view/ViewFixture.h"

using namespace canvastest;
using gfx::Point;

namespace {

// The editor screen as these tools use it: the canvas as the tools see it and the active colour.
class ToolEditor : public FakeEditor {
public:
    std::shared_ptr<OstrelToolCanvas> toolCanvas() override {
        auto v = canvas.lock();
        return v ? std::make_shared<OstrelViewToolCanvas>(v) : nullptr;
    }
    std::optional<gfx::Color> activeColor() const override { return color; }
    bool isPresentingVuvColor() const override { return presentingColorGrid; }
    void dismissVuvColorAnimated(bool) override {
        presentingColorGrid = false;
        ++dismissals;
    }
    gfx::Color color = gfx::Color::rgba8(0, 0, 255);
    bool presentingColorGrid = false;
    int dismissals = 0;
};

// Refuses strokes for the app-side tools (as the editor does for tools 13 and 14) and passes the
// stroke reports on to the shape tool.
class ForwardingDelegate : public RecordingDelegate {
public:
    std::weak_ptr<OstrelShapeTool> shape;
    void view_didBeganStrokeAtPoint(OstrelView& v, Point p) override {
        RecordingDelegate::view_didBeganStrokeAtPoint(v, p);
        if (auto s = shape.lock()) s->view_didBeganStrokeAtPoint(v, p);
    }
    void view_didUpdateStrokeAtPoint(OstrelView& v, Point p) override {
        RecordingDelegate::view_didUpdateStrokeAtPoint(v, p);
        if (auto s = shape.lock()) s->view_didUpdateStrokeAtPoint(v, p);
    }
    void view_didEndStrokeAtPoint(OstrelView& v, Point p) override {
        RecordingDelegate::view_didEndStrokeAtPoint(v, p);
        if (auto s = shape.lock()) s->view_didEndStrokeAtPoint(v, p);
    }
};

class ShapeTextGLTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        if (IsSkipped()) return;
        toolEditor = std::make_shared<ToolEditor>();
        editor = toolEditor;
        OstrelEditorServices::setCurrentViewController(editor);
        forwarder = std::make_shared<ForwardingDelegate>();
        forwarder->shouldBeginStroke = [](Point, bool) { return false; };
        delegate = forwarder;
    }
    void TearDown() override {
        if (shape) shape->cancelEditing();
        if (text) text->cancelEditing();
        shape.reset();
        text.reset();
        CanvasTest::TearDown();
    }
    // A document of the given size on the canvas, drawn, the drawing layer current.
    void makeCanvasWithDocument(gfx::Size document) {
        makeCanvas(false);
        canvas->setDocumentSize(document);
        canvas->display();
        wrapper->setCurrentLayerIndex(1);
        canvas->display();
        calls.clear();
        delegate->calls.clear();
    }
    void makeShapeTool() {
        shape = core::make<OstrelShapeTool>(OstrelEngine::renderer(), OstrelShapeTool::Sources::withStore(store));
        forwarder->shape = shape;
    }
    // The store's drawing slot on the tool, at size.
    void chooseTool(uint64_t tool, int64_t size) {
        store->setTool0(tool);
        canvas->display();
        store->setSize(size);
        canvas->display();
        ASSERT_EQ(store->tool0(), tool);
        ASSERT_EQ(store->size(), size);
    }
    void redraw() {
        canvas->setNeedsDisplay();
        canvas->display();
    }
    static const uint8_t* at(const std::vector<uint8_t>& px, int width, int x, int y) {
        return &px[(size_t(y) * size_t(width) + size_t(x)) * 4];
    }

    std::shared_ptr<ToolEditor> toolEditor;
    std::shared_ptr<ForwardingDelegate> forwarder;
    std::shared_ptr<OstrelShapeTool> shape;
    std::shared_ptr<OstrelTextTool> text;
};

struct Probe {
    int x, y;
    bool painted;
};

}  // namespace

TEST_F(ShapeTextGLTest, ACommittedRectangleLandsOnTheDocumentPixelsItWasShownOn) {
    canvasPoints = {200, 150};
    canvasScale = 2;
    makeCanvas();
    ASSERT_EQ(canvas->documentSize(), gfx::Size(400, 300));  // two document pixels a point
    makeShapeTool();
    chooseTool(OstrelToolIndexShape, shape::Rectangle);

    // A drag from (40, 40) to (120, 100) points, refused as a stroke, draws the shape.
    stroke({{40, 40}, {50, 48}, {60, 55}, {80, 70}, {100, 85}, {120, 100}});
    ASSERT_TRUE(shape->isEditing());
    EXPECT_EQ(shape->superview(), canvas);
    EXPECT_EQ(shape->ends().start(), (Point{40, 40}));
    EXPECT_EQ(shape->ends().end(), (Point{120, 100}));
    runFor(0.6);
    EXPECT_EQ(shape->endHandle()->alpha(), 0);

    ASSERT_TRUE(shape->endEditing());
    EXPECT_FALSE(shape->isEditing());
    const auto px = layerPixels(1);
    ASSERT_EQ(px.size(), size_t(400 * 300 * 4));
    // The 10-point frame inside (40, 40)-(120, 100): document x 80..100 and 220..240, y 80..100
    // and 180..200, in the active colour; nothing else (the refused stroke painted nothing).
    const Probe probes[] = {{80, 140, true},   {99, 140, true},   {220, 140, true},  {239, 140, true},
                            {160, 80, true},   {160, 199, true},  {80, 80, true},    {239, 199, true},
                            {79, 140, false},  {100, 140, false}, {160, 140, false}, {219, 140, false},
                            {240, 140, false}, {160, 79, false},  {160, 200, false}, {160, 100, false}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        const uint8_t* q = at(px, 400, p.x, p.y);
        EXPECT_EQ(q[3], p.painted ? 255 : 0);
        if (p.painted) {
            EXPECT_EQ(q[0], 0);
            EXPECT_EQ(q[1], 0);
            EXPECT_EQ(q[2], 255);
        }
    }
    EXPECT_EQ(paintedCount(px), size_t(160 * 120 - 120 * 80));

    // One undo step takes the whole shape back.
    rendererUndo();
    EXPECT_EQ(paintedCount(layerPixels(1)), 0u);
    EXPECT_FALSE(shape->endEditing()) << "nothing shown: nothing painted";
}

TEST_F(ShapeTextGLTest, AnArrowWhoseEndsCoincidePointsRight) {
    canvasPoints = {200, 150};
    canvasScale = 2;
    makeCanvas();
    makeShapeTool();
    chooseTool(OstrelToolIndexShape, shape::Arrow);

    // A new shape from (60, 75) to (150, 75), then its start handle dragged onto the end.
    stroke({{60, 75}, {70, 75}, {80, 75}, {100, 75}, {125, 75}, {150, 75}});
    runFor(0.6);
    stroke({{60, 75}, {70, 75}, {80, 75}, {100, 75}, {125, 75}, {150, 75}});
    ASSERT_EQ(shape->ends().mode(), 1) << "the touch came down on the start handle";
    ASSERT_EQ(shape->ends().start(), shape->ends().end());
    ASSERT_EQ(shape->ends().end(), (Point{150, 75}));
    ASSERT_TRUE(shape->endEditing());

    // E = (150, 75) points is document (300, 150); the head's base 67 points to its left, from
    // (-67, -30) to (-67, 30) points: document x 166, y 90 to 210.
    const auto px = layerPixels(1);
    const Probe probes[] = {{296, 150, true},  {175, 150, true},  {170, 95, true},   {170, 205, true},
                            {232, 150, true},  {310, 150, false}, {160, 150, false}, {170, 85, false},
                            {170, 215, false}, {250, 110, false}, {250, 190, false}, {100, 150, false}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(at(px, 400, p.x, p.y)[3], p.painted ? 255 : 0);
    }
    // Mirrored about the line y = 150 through E (pixel row 150 - k faces row 149 + k): the head
    // points along +x.
    for (int x = 150; x < 310; x += 7)
        for (int k = 1; k < 70; k += 3) {
            SCOPED_TRACE(testing::Message() << x << "," << k);
            ASSERT_NEAR(at(px, 400, x, 150 - k)[3], at(px, 400, x, 149 + k)[3], 2);
        }
}

TEST_F(ShapeTextGLTest, TextIsTypedMovedAndPaintedOnlyInsideItsBoxInTheActiveColour) {
    // A document of twice the view's size: the commit maps the host's points by the canvas's
    // own document size.
    canvasPoints = {400, 300};
    makeCanvasWithDocument({800, 600});
    ASSERT_EQ(canvas->documentSize(), gfx::Size(800, 600));
    toolEditor->color = gfx::Color::rgba8(255, 0, 0);
    store->setCurrentFont(OstrelUserDefaults::getFontAtIndex(2));
    chooseTool(OstrelToolIndexText, 40);

    auto s = OstrelTextTool::Sources::withStore(store);
    s.orientation = [] { return 1; };
    text = core::make<OstrelTextTool>(OstrelEngine::renderer(), s);
    text->beginEditingOnView(canvas);
    ASSERT_TRUE(text->isOpen());
    EXPECT_EQ(text->box()->frame(), (gfx::Rect{60, 100, 280, 100}));
    EXPECT_EQ(text->textView()->font()->pointSize(), 40) << "the store's size is the point size";
    EXPECT_EQ(text->textView()->textColor(), toolEditor->color);
    EXPECT_TRUE(text->textView()->isEditing());

    // Typing replaces the selected placeholder; Return ends typing and adds no line.
    ui::TextInput::deliverText("WWW");
    ui::TextInput::deliverReturn();
    EXPECT_EQ(text->textView()->text(), "WWW");
    EXPECT_FALSE(text->textView()->isEditing());

    // A drag on the box moves it by the finger's motion: to (20, 70). Its first touch closes
    // the colour grid.
    toolEditor->presentingColorGrid = true;
    stroke({{150, 150}, {145, 147}, {135, 140}, {120, 130}, {110, 120}});
    EXPECT_EQ(text->box()->frame().origin, (Point{20, 70}));
    EXPECT_EQ(text->textView()->text(), "WWW");
    EXPECT_EQ(forwarder->count("began"), 0u) << "the box's drag is not a stroke on the canvas";
    EXPECT_EQ(toolEditor->dismissals, 1);
    EXPECT_FALSE(toolEditor->presentingColorGrid);

    ASSERT_TRUE(text->endEditing());
    EXPECT_FALSE(text->isOpen());
    EXPECT_TRUE(canvas->subviews().empty());
    const auto px = layerPixels(1);
    ASSERT_EQ(px.size(), size_t(800 * 600 * 4));
    // The box (20, 70, 280, 100) points is document (40, 140, 560, 200).
    size_t inside = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const uint8_t* p = at(px, 800, x, y);
            if (p[3] == 0) continue;
            ASSERT_TRUE(x >= 40 && x < 600 && y >= 140 && y < 340) << x << "," << y;
            ++inside;
            // Premultiplied red: green and blue stay 0, red equals alpha.
            ASSERT_EQ(p[1], 0);
            ASSERT_EQ(p[2], 0);
            ASSERT_NEAR(p[0], p[3], 1);
        }
    EXPECT_GT(inside, 2000u) << "three 40-point glyphs at two pixels a point";
    EXPECT_FALSE(text->endEditing()) << "no box: nothing to paint";
}

TEST_F(ShapeTextGLTest, TheCornerHandleResizesTheBoxNeverBelow32) {
    canvasPoints = {400, 300};
    makeCanvas();
    chooseTool(OstrelToolIndexText, 30);
    auto s = OstrelTextTool::Sources::withStore(store);
    s.orientation = [] { return 1; };
    text = core::make<OstrelTextTool>(OstrelEngine::renderer(), s);
    text->beginEditingOnView(canvas);
    ASSERT_FALSE(text->cornerView()->isHidden()) << "shown while typing";
    const gfx::Rect handle = text->cornerView()->convertRect_toView(text->cornerView()->bounds(), nullptr);
    const Point c{handle.midX(), handle.midY()};

    // Dragged right and down by (30, 20), then far up and left.
    stroke({c, c + Point{10, 5}, c + Point{20, 12}, c + Point{30, 20}});
    EXPECT_EQ(text->box()->bounds().size, (gfx::Size{310, 120}));
    EXPECT_EQ(text->box()->frame().origin, (Point{60, 100})) << "the box stays where it was";
    const gfx::Rect moved = text->cornerView()->convertRect_toView(text->cornerView()->bounds(), nullptr);
    const Point c2{moved.midX(), moved.midY()};
    EXPECT_EQ(c2, (c + Point{30, 20})) << "the handle follows the corner";
    stroke({c2, c2 - Point{50, 50}, c2 - Point{200, 100}, c2 - Point{390, 290}});
    EXPECT_EQ(text->box()->bounds().size, (gfx::Size{32, 32}));
    EXPECT_EQ(text->textView()->frame().size, (gfx::Size{32, 32}));
    const gfx::Rect h = text->cornerView()->frame();
    EXPECT_EQ(h.maxX(), 32);
    EXPECT_EQ(h.maxY(), 32);
}

TEST_F(ShapeTextGLTest, TwoFingersTurnTheBoxAboutThemAndItsCornerStaysItsPosition) {
    canvasPoints = {400, 300};
    makeCanvas();
    forwarder->zoom = forwarder->move = false;  // as the editor answers for the text tool
    chooseTool(OstrelToolIndexText, 30);
    auto s = OstrelTextTool::Sources::withStore(store);
    s.orientation = [] { return 1; };
    text = core::make<OstrelTextTool>(OstrelEngine::renderer(), s);
    text->beginEditingOnView(canvas);
    ASSERT_EQ(text->box()->center(), (Point{60, 100}));

    // Two fingers on either side of (200, 150), turned a quarter turn clockwise in 15-degree
    // steps (the first move only spreads them).
    const Point c{200, 150};
    auto fingers = [&](ui::TouchPhase phase, double degrees, double radius) {
        const double a = degrees * std::numbers::pi / 180;
        const Point d{radius * std::cos(a), radius * std::sin(a)};
        ui::Touch::Input f1, f2;
        f1.identifier = 1;
        f2.identifier = 2;
        f1.phase = f2.phase = phase;
        f1.location = c - d;
        f2.location = c + d;
        backend->touches({f1, f2});
        runFor(1.0 / 60);
    };
    fingers(ui::TouchPhase::Began, 0, 40);
    fingers(ui::TouchPhase::Moved, 0, 42);
    for (int deg = 15; deg <= 90; deg += 15) fingers(ui::TouchPhase::Moved, deg, 42);
    fingers(ui::TouchPhase::Ended, 90, 42);

    // Turned by a quarter turn, the anchor back at the top-left corner, which turned about the
    // fingers' centre: (60, 100) - c = (-140, -50) becomes (50, -140).
    const gfx::AffineTransform t = text->box()->transform();
    const gfx::AffineTransform q = gfx::AffineTransform::rotation(std::numbers::pi / 2);
    EXPECT_NEAR(t.a, q.a, 1e-6);
    EXPECT_NEAR(t.b, q.b, 1e-6);
    EXPECT_NEAR(t.c, q.c, 1e-6);
    EXPECT_NEAR(t.d, q.d, 1e-6);
    EXPECT_EQ(text->box()->layer()->anchorPoint(), (Point{0, 0}));
    EXPECT_NEAR(text->box()->center().x, 250, 1e-6);
    EXPECT_NEAR(text->box()->center().y, 10, 1e-6);
    EXPECT_EQ(canvas->briskoFrame(), canvas->defaultFrame()) << "the canvas did not zoom";
    EXPECT_EQ(forwarder->count("began"), 0u);
}
