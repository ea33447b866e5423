// The resize tool with a recording engine and a fake canvas: the order of pixels, hide and
// commit in a layer transform, a cancel before the queued hide, an end before the pixels,
// placement at 1:1 on the paper, and the recognisers moving, turning and pinching the picture.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "canvas/tools/OstrelResizeTool.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/canvas/tools/ToolFixture.h"

using namespace tooltest;

namespace {

using Calls = std::vector<std::string>;

// The three engine calls that finish a commit in these tests. A layer transform issues them after
// its undo group is closed, a placement issues them alone, so the tests either append this list or
// compare against it whole.
const Calls kPaint{"setBlendMode 0", "setRenderLayerWithRawData 0", "applyStrokeToMainLayer"};

// Puts the real tool on a headless window, with the recorder standing in for the engine. The 400 x
// 300 view shows an 800 x 600 document, so one view point is two document pixels unless a test
// changes the document.
class ResizeToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_unique<ui::HeadlessBackend>();
        window = ui::Window::withScreenBounds();
        window->makeKeyAndVisible();
        view = ui::View::withFrame({0, 0, 400, 300});
        view->setMultipleTouchEnabled(true);
        window->addSubview(view);
        canvas = std::make_shared<FakeCanvas>();
        canvas->document = {800, 600};
        canvas->bounds = {400, 300};
        OstrelResizeSources s;
        // Read through the fixture on each call, so a test can still set the orientation after
        // SetUp, as the landscape test does. The captured pointer also means the tool must not be
        // used once the fixture is gone.
        s.orientation = [this] { return orientation; };
        tool = core::make<OstrelResizeTool>(rec.ref(), s);
    }
    void TearDown() override {
        // Harmless after a test that already ended its edit: with nothing open the call just
        // returns false.
        tool->cancelEditing();
        core::RunLoop::main().runFor(0.01);  // what the tool queued, while this fixture lives
        tool.reset();
        view.reset();
        window.reset();
        ui::Application::sharedApplication().resetForTesting();
        backend.reset();
    }
    // Lets the hide that the tool queues on the main run loop take place. Whatever a test checks
    // before calling this is the state with the hide still waiting.
    static void drain() { core::RunLoop::main().runFor(0.01); }
    // The engine's answer: a document-size layer with one red pixel at (x, y).
    static core::Value layerPixels(int w, int h, int x, int y) {
        core::Data bytes(size_t(w) * h * 4, 0);
        // Four bytes a pixel, row after row: (10, 10) in an 800-wide layer is pixel 8010, byte
        // 32040.
        uint8_t* p = bytes.data() + (size_t(y) * w + x) * 4;
        p[0] = 255;
        p[3] = 255;
        // The reply is a two-element array, a 0 and then the bytes. MalformedPixelsShowNothing
        // breaks this shape in several ways.
        return core::Value(core::Array{core::Value(0), core::Value(std::move(bytes))});
    }
    // Sends all the given fingers in one event with a shared phase, then runs the loop for one
    // sixtieth of a second, so that successive calls carry advancing timestamps.
    bool fingers(ui::TouchPhase phase, std::vector<std::pair<uint64_t, gfx::Point>> at) {
        std::vector<ui::Touch::Input> in;
        for (auto& [id, p] : at) {
            ui::Touch::Input i;
            i.identifier = id;
            i.phase = phase;
            i.location = p;
            i.timestamp = core::RunLoop::main().now();
            in.push_back(i);
        }
        const bool r = backend->touches(in);
        core::RunLoop::main().runFor(1.0 / 60);
        return r;
    }

    std::unique_ptr<ui::HeadlessBackend> backend;
    std::shared_ptr<ui::Window> window;
    ui::ViewRef view;
    std::shared_ptr<FakeCanvas> canvas;
    ToolRecorder rec;
    std::shared_ptr<OstrelResizeTool> tool;
    // 1 means no turn; 3 means a quarter turn with the frame's width and height swapped.
    int64_t orientation = 1;
};

}  // namespace

TEST_F(ResizeToolTest, LayerTransformHidesAfterPixelsAndCommitsShowEraseThenPaint) {
    tool->setIndex(2);
    tool->beginEditingOnView(view, canvas);
    // The request names the layer and the document's size in pixels, not the view's size in
    // points.
    EXPECT_EQ(rec.calls, (Calls{"getLayerCurrentRawData 2 800 600 0"}));
    EXPECT_EQ(rec.pixelListener, tool);
    EXPECT_EQ(tool->containerView()->backgroundColor(), std::nullopt);
    tool->onLayerRawDataReady(layerPixels(800, 600, 10, 10));
    ASSERT_NE(tool->shownImage(), nullptr);
    drain();
    EXPECT_EQ(rec.calls, (Calls{"getLayerCurrentRawData 2 800 600 0", "beginUndoGroup", "setLayerHidden 2 1"}));
    // From here only the commit is recorded. Its endUndoGroup closes the group that the hide
    // opened before this line.
    rec.calls.clear();
    EXPECT_TRUE(tool->endEditing());
    Calls expected{"setLayerHidden 2 0", "eraseLayer 2 1", "endUndoGroup"};
    expected.insert(expected.end(), kPaint.begin(), kPaint.end());
    EXPECT_EQ(rec.calls, expected);
    // Untransformed, the layer's pixel is painted back where it was.
    ASSERT_EQ(rec.buffers.size(), 1u);
    EXPECT_EQ(commitPixel(rec.buffers[0], 800, 600, 10, 10)[0], 255);
    EXPECT_EQ(tool->containerView(), nullptr);
    EXPECT_EQ(view->subviews().size(), 0u);
    EXPECT_FALSE(tool->endEditing());
    EXPECT_FALSE(tool->cancelEditing());
}

TEST_F(ResizeToolTest, CancelBeforeTheQueuedHideLeavesTheLayerShown) {
    tool->setIndex(1);
    tool->beginEditingOnView(view, canvas);
    tool->onLayerRawDataReady(layerPixels(800, 600, 0, 0));
    EXPECT_TRUE(tool->cancelEditing());
    // Without this the test would prove little, since the queued hide would not have had its
    // chance to run. No beginUndoGroup is expected either, because the group opens along with the
    // hide.
    drain();
    EXPECT_EQ(rec.calls, (Calls{"getLayerCurrentRawData 1 800 600 0", "setLayerHidden 1 0"})) << "the late hide is dropped";
}

TEST_F(ResizeToolTest, EndBeforeThePixelsWaitsForThem) {
    tool->setIndex(1);
    tool->beginEditingOnView(view, canvas);
    // True although nothing is committed yet: the end is remembered and carried out once the
    // pixels come.
    EXPECT_TRUE(tool->endEditing());
    EXPECT_TRUE(tool->isEndPending());
    EXPECT_EQ(rec.calls, (Calls{"getLayerCurrentRawData 1 800 600 0"})) << "nothing erased before the layer is shown";
    tool->onLayerRawDataReady(layerPixels(800, 600, 0, 0));
    drain();
    // The hide still goes through before the delayed commit shows the layer again, so begin and
    // end of the undo group stay paired.
    Calls expected{"getLayerCurrentRawData 1 800 600 0", "beginUndoGroup", "setLayerHidden 1 1", "setLayerHidden 1 0",
                   "eraseLayer 1 1", "endUndoGroup"};
    expected.insert(expected.end(), kPaint.begin(), kPaint.end());
    EXPECT_EQ(rec.calls, expected);
    EXPECT_EQ(tool->containerView(), nullptr);
}

TEST_F(ResizeToolTest, EndBeforeTheQueuedHideAndCancelAfterItEachCloseOneStep) {
    tool->setIndex(1);
    tool->beginEditingOnView(view, canvas);
    tool->onLayerRawDataReady(layerPixels(800, 600, 0, 0));
    EXPECT_TRUE(tool->endEditing());  // before the hide: the commit makes its own step
    drain();
    Calls expected{"getLayerCurrentRawData 1 800 600 0", "beginUndoGroup", "setLayerHidden 1 0", "eraseLayer 1 1",
                   "endUndoGroup"};
    expected.insert(expected.end(), kPaint.begin(), kPaint.end());
    EXPECT_EQ(rec.calls, expected);

    // The same tool starts a second edit. This time the hide has run and opened the group, so the
    // cancel must show the layer and close the group, with no erase and no paint.
    rec.calls.clear();
    tool->beginEditingOnView(view, canvas);
    tool->onLayerRawDataReady(layerPixels(800, 600, 0, 0));
    drain();
    EXPECT_TRUE(tool->cancelEditing());
    EXPECT_EQ(rec.calls, (Calls{"getLayerCurrentRawData 1 800 600 0", "beginUndoGroup", "setLayerHidden 1 1",
                                "setLayerHidden 1 0", "endUndoGroup"}));
}

TEST_F(ResizeToolTest, MalformedPixelsShowNothing) {
    tool->setIndex(3);
    tool->beginEditingOnView(view, canvas);
    // An empty value, an array without the bytes, and 12 bytes where an 800 x 600 layer needs
    // 1,920,000.
    for (const core::Value& bad : {core::Value(), core::Value(core::Array{core::Value(0)}),
                                   core::Value(core::Array{core::Value(0), core::Value(core::Data(12, 0))})}) {
        tool->onLayerRawDataReady(bad);
        EXPECT_EQ(tool->shownImage(), nullptr);
    }
}

TEST_F(ResizeToolTest, PlacementAtOneToOneAndPaperBackground) {
    // A 4 x 4 picture with a red 2 x 2 centre, placed unscaled into a 1600 x 1200 document shown
    // in 400 x 300 points: each picture pixel becomes one document pixel, the picture on
    // document pixels 798 to 801 across and 598 to 601 down.
    canvas->document = {1600, 1200};
    gfx::PixelBuffer px = gfx::PixelBuffer::make(4, 4);
    for (auto [x, y] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 2}, std::pair{2, 2}}) {
        px.pixel(x, y)[0] = 255;
        px.pixel(x, y)[3] = 255;
    }
    tool->setIndex(0);
    // Having a picture before editing begins is what makes this a placement and not a layer
    // transform, even though an index is set as well.
    tool->setDefaultImage(gfx::Image::make(px));
    tool->setScaleToFit(false);
    ASSERT_TRUE(tool->isSetup());
    tool->beginEditingOnView(view, canvas);
    EXPECT_TRUE(rec.calls.empty()) << "placement asks the engine for nothing";
    EXPECT_TRUE(tool->scaleToFit()) << "the next use fits unless told otherwise";
    EXPECT_EQ(tool->containerView()->backgroundColor(), gfx::Color::white(1));

    ASSERT_TRUE(tool->endEditing());
    EXPECT_EQ(rec.calls, kPaint) << "placement erases nothing";
    ASSERT_EQ(rec.buffers.size(), 1u);
    auto at = [&](int x, int y) { return commitPixel(rec.buffers[0], 1600, 1200, x, y); };
    for (auto [x, y] : {std::pair{799, 599}, std::pair{800, 600}, std::pair{799, 600}, std::pair{800, 599}}) {
        EXPECT_EQ(at(x, y)[0], 255) << x << "," << y;
        // Red alone proves nothing, as white paper also has 255 there; low green is what tells the
        // picture from the paper.
        EXPECT_LT(at(x, y)[1], 40) << x << "," << y;
    }
    // The paper receives white where the picture does not cover it.
    for (auto [x, y] : {std::pair{801, 600}, std::pair{798, 600}, std::pair{800, 597}, std::pair{10, 10}}) {
        EXPECT_EQ(at(x, y)[1], 255) << x << "," << y;
        EXPECT_EQ(at(x, y)[3], 255);
    }
    EXPECT_FALSE(tool->isSetup()) << "ending clears the picture";
}

TEST_F(ResizeToolTest, PlacementInLandscapeStartsTurnedInASwappedFrame) {
    orientation = 3;
    gfx::PixelBuffer px = gfx::PixelBuffer::make(40, 20);
    tool->setIndex(1);
    tool->setDefaultImage(gfx::Image::make(px));
    tool->beginEditingOnView(view, canvas);
    const auto& iv = tool->imageView();
    // The view's 400 x 300 with its sides exchanged; after the quarter turn checked below, the
    // frame covers the view again.
    EXPECT_EQ(iv->bounds().size, (gfx::Size{300, 400}));
    EXPECT_EQ(iv->center(), (gfx::Point{200, 150})) << "the same centre";
    EXPECT_NEAR(std::atan2(tool->transform().b, tool->transform().a), 3.141592653589793 / 2, 1e-12);
    EXPECT_EQ(iv->contentMode(), ui::ViewContentMode::ScaleAspectFit);
}

TEST_F(ResizeToolTest, GesturesMoveTurnAndPinchThePictureInTheCommit) {
    // A layer with a red pixel block at document (100, 100) to (120, 120), i.e. view points
    // (50, 50) to (60, 60). A one-finger drag by (100, 50) points moves it by (200, 100) pixels.
    tool->setIndex(1);
    tool->beginEditingOnView(view, canvas);
    core::Data bytes(800 * 600 * 4, 0);
    for (int y = 100; y < 120; ++y)
        for (int x = 100; x < 120; ++x) {
            bytes[(size_t(y) * 800 + x) * 4] = 255;
            bytes[(size_t(y) * 800 + x) * 4 + 3] = 255;
        }
    tool->onLayerRawDataReady(core::Value(core::Array{core::Value(0), core::Value(std::move(bytes))}));
    drain();
    fingers(ui::TouchPhase::Began, {{1, {55, 55}}});
    fingers(ui::TouchPhase::Moved, {{1, {105, 80}}});
    fingers(ui::TouchPhase::Moved, {{1, {155, 105}}});
    fingers(ui::TouchPhase::Ended, {{1, {155, 105}}});
    // The finger went from (55, 55) to (155, 105), so the centre moves from (200, 150) by the full
    // (100, 50), the first move included.
    EXPECT_EQ(tool->imageView()->center(), (gfx::Point{300, 200}));

    // Two fingers about the block's new centre (155, 105) spreading to twice their distance.
    fingers(ui::TouchPhase::Began, {{1, {145, 105}}, {2, {165, 105}}});
    // The fingers start 10 points either side of the centre and finish at 20, which gives the
    // scale of 2 expected below.
    for (double d = 12; d <= 20; d += 2) fingers(ui::TouchPhase::Moved, {{1, {155 - d, 105}}, {2, {155 + d, 105}}});
    fingers(ui::TouchPhase::Ended, {{1, {135, 105}}, {2, {175, 105}}});
    EXPECT_NEAR(tool->transform().a, 2, 1e-9);
    // With the anchor in the corner, the scale works about that corner and the position has to
    // make up for it. The painted bounds checked at the end test both together.
    EXPECT_EQ(tool->imageView()->layer()->anchorPoint(), (gfx::Point{0, 0}));

    rec.calls.clear();
    tool->endEditing();
    ASSERT_EQ(rec.buffers.size(), 1u);
    // The bounds start inside out, so the first painted pixel sets all four; if nothing were
    // painted, they would stay that way and the checks would fail.
    int x0 = 800, x1 = -1, y0 = 600, y1 = -1;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (commitPixel(rec.buffers[0], 800, 600, x, y)[3] > 127) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    // Doubled about the fingers' centre (310, 210) in pixels: (290, 190) to (330, 230).
    EXPECT_NEAR(x0, 290, 2);
    // The last painted pixel is one short of the block's edge: 330 as an edge is pixel 329. The
    // tolerance of 2 allows for soft edges from scaling.
    EXPECT_NEAR(x1, 329, 2);
    EXPECT_NEAR(y0, 190, 2);
    EXPECT_NEAR(y1, 229, 2);
}
