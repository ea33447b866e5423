// The shape tool's view on the headless view system: fed by the canvas's stroke reports in
// drawable pixels, its handles, the kind read at each redraw, and the commit.

#include <gtest/gtest.h>

#include "canvas/tools/OstrelShapeTool.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Context.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace {

// Counts the tool's begin and end reports, so a test can tell one report from a repeated one, such
// as a second cancel that must not report another end.
class Recorder : public OstrelShapeToolDelegate {
public:
    void shapeToolDidBeginEditing(OstrelShapeTool&) override { ++began; }
    void shapeToolDidEndEditing(OstrelShapeTool&) override { ++ended; }
    int began = 0, ended = 0;
};

class ShapeToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_unique<ui::HeadlessBackend>();
        window = ui::Window::withScreenBounds();
        window->makeKeyAndVisible();
        canvas = ui::View::withFrame({0, 0, 400, 300});
        // Stroke reports arrive in drawable pixels while the tool keeps points, so at scale 2 each
        // coordinate is halved: {100, 120} becomes (50, 60).
        canvas->setContentScaleFactor(2);
        window->addSubview(canvas);
        tool = core::make<OstrelShapeTool>();
        recorder = std::make_shared<Recorder>();
        tool->setShapeDelegate(recorder);
        tool->setColorSource([] { return gfx::Color::rgba8(0, 0, 255); });
        // Reads the fixture's field at each call, so a test switches the shape simply by assigning
        // kind.
        tool->setKindSource([this] { return kind; });
    }
    // Editing ends while the canvas and window still exist. The backend was created first and is
    // released last, after the views and the application's state are gone.
    void TearDown() override {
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
    std::shared_ptr<OstrelShapeTool> tool;
    std::shared_ptr<Recorder> recorder;
    std::optional<int64_t> kind = shape::Rectangle;
};

}  // namespace

TEST_F(ShapeToolTest, StrokeDrawsANewShapeThenTouchesEditIt) {
    EXPECT_FALSE(tool->isEditing());
    tool->strokeBegan(*canvas, {100, 120});  // drawable pixels: (50, 60) points
    ASSERT_TRUE(tool->isEditing());
    EXPECT_EQ(tool->superview(), canvas);
    EXPECT_EQ(tool->frame(), canvas->bounds());
    // The view covers the whole canvas but takes no touches itself; the stroke calls below are
    // what move its ends.
    EXPECT_FALSE(tool->isUserInteractionEnabled());
    EXPECT_EQ(recorder->began, 1);
    // An intermediate position: the end point checked below comes from strokeEnded, {400, 500}
    // halved to (200, 250).
    tool->strokeUpdated(*canvas, {300, 400});
    tool->strokeEnded(*canvas, {400, 500});
    EXPECT_EQ(tool->ends().start(), (gfx::Point{50, 60}));
    EXPECT_EQ(tool->ends().end(), (gfx::Point{200, 250}));
    EXPECT_EQ(tool->startHandle()->center(), (gfx::Point{50, 60}));
    EXPECT_EQ(tool->endHandle()->center(), (gfx::Point{200, 250}));
    // The fade needs the main run loop to turn; 0.6 seconds has to outlast it, or the alpha is
    // read midway.
    core::RunLoop::main().runFor(0.6);
    EXPECT_EQ(tool->endHandle()->alpha(), 0) << "the handles fade once the touch is up";

    // A touch on the start handle moves only the start, and shows the handles again.
    tool->strokeBegan(*canvas, {104, 116});
    // The touch at {104, 116} is (52, 58) in points, 2 points off the handle's centre on each
    // axis, and still takes hold of the start.
    EXPECT_EQ(tool->startHandle()->alpha(), 1);
    EXPECT_EQ(tool->ends().mode(), 1);
    tool->strokeEnded(*canvas, {20, 20});
    // The start lands exactly where the touch ended, {20, 20} halved. The small offset of the grab
    // is not carried along, which would have given (8, 12).
    EXPECT_EQ(tool->ends().start(), (gfx::Point{10, 10}));
    EXPECT_EQ(tool->ends().end(), (gfx::Point{200, 250}));
    EXPECT_EQ(recorder->began, 1) << "editing a shown shape begins nothing new";
}

TEST_F(ShapeToolTest, CommitPaintsTheShapeShownAndKindFollowsTheSource) {
    tool->strokeBegan(*canvas, {80, 80});     // (40, 40) points
    tool->strokeEnded(*canvas, {240, 200});   // (120, 100) points
    kind = shape::Circle;
    gfx::BitmapContext probe(400, 300, gfx::PixelBuffer::Format::RGBA8Premultiplied, gfx::BitmapContext::Origin::TopLeft);
    // Only the redraw matters here: it makes the tool read the kind source again. The probe's
    // pixels are not looked at.
    tool->drawShape(probe);
    EXPECT_EQ(tool->size(), shape::Circle) << "a tip size change shows at the next redraw";
    // The commit has to read the source once more, since the probes below expect a rectangle's
    // frame and not a circle's.
    kind = shape::Rectangle;

    // Committed into a document twice the view's size: the 10-point frame inside the rectangle
    // (40, 40)-(120, 100) lands on document pixels 80..100 across the left edge, 220..240 across
    // the right, 80..100 and 180..200 down the top and bottom.
    gfx::BitmapContext doc(800, 600, gfx::PixelBuffer::Format::RGBA8Premultiplied, gfx::BitmapContext::Origin::TopLeft);
    gfx::Size viewSize;
    // The tool hands over its view size in points and a drawing callback; the caller scales its
    // own context first, here by 800 / 400 = 2 and 600 / 300 = 2. The callback must run before
    // endEditing returns, as viewSize and doc are read right after.
    ASSERT_TRUE(tool->endEditing([&](gfx::Size size, const std::function<void(gfx::Context&)>& draw) {
        viewSize = size;
        doc.scaleCTM(800 / size.width, 600 / size.height);
        draw(doc);
    }));
    EXPECT_EQ(viewSize, (gfx::Size{400, 300}));
    EXPECT_FALSE(tool->isEditing());
    EXPECT_EQ(recorder->ended, 1);
    EXPECT_EQ(tool->startHandle(), nullptr);
    const gfx::PixelBuffer px = doc.pixels();
    struct Probe {
        int x, y;
        bool painted;
    };
    // Pairs straddle the frame's edges: x 82 and 98 lie in the left band 80..100, while 78 and 102
    // fall just outside it. (80, 80) shows the corner is filled, and (160, 140) that the middle
    // stays empty.
    const Probe probes[] = {{82, 140, true},  {98, 140, true},   {80, 80, true},    {160, 198, true}, {235, 140, true},
                            {160, 85, true},  {78, 140, false},  {102, 140, false}, {160, 140, false}, {160, 202, false},
                            {242, 140, false}, {160, 65, false}};
    for (Probe p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        const uint8_t* q = px.pixel(p.x, p.y);
        EXPECT_EQ(q[3], p.painted ? 255 : 0);
        if (p.painted) {
            EXPECT_EQ(q[2], 255);
        }
    }
    // With nothing being edited the call returns false before touching the callback; calling an
    // empty std::function would throw.
    EXPECT_FALSE(tool->endEditing({}));
}

TEST_F(ShapeToolTest, CancelDropsWithoutPainting) {
    tool->strokeBegan(*canvas, {80, 80});
    tool->cancelEditing();
    EXPECT_FALSE(tool->isEditing());
    EXPECT_EQ(canvas->subviews().size(), 0u);
    EXPECT_EQ(recorder->ended, 1);
    // A cancel with no shape shown must do nothing, which TearDown also relies on after a test has
    // already committed or cancelled.
    tool->cancelEditing();
    EXPECT_EQ(recorder->ended, 1);
}

TEST_F(ShapeToolTest, FirstShapeIsADiagonalThroughTheCentreRisingRight) {
    // A 400 x 300-point canvas at scale 2: drawable 800 x 600, centre (200, 150) points.
    tool->beginFirstShape(*canvas);
    ASSERT_TRUE(tool->isEditing());
    // The ends sit 100 points either side of the centre on both axes: (200 - 100, 150 + 100) and
    // (200 + 100, 150 - 100). As y grows downwards, the end at y 50 is the upper one.
    EXPECT_EQ(tool->ends().start(), (gfx::Point{100, 250}));
    EXPECT_EQ(tool->ends().end(), (gfx::Point{300, 50}));
    EXPECT_EQ(recorder->began, 1);
}
