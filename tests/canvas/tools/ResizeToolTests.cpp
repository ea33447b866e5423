// The resize tool with a recording engine: the order of pixels, hide and commit in a layer
// transform, a cancel before the queued hide, an end before the pixels, and placement at 1:1.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/tools/OstrelResizeTool.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace {

class ResizeToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_unique<ui::HeadlessBackend>();
        window = ui::Window::withScreenBounds();
        window->makeKeyAndVisible();
        canvas = ui::View::withFrame({0, 0, 400, 300});
        window->addSubview(canvas);
        OstrelResizeEngine e;
        e.getLayerCurrentRawData = [this](int i, const HostObject& l, int w, int h, int) {
            calls.push_back("get " + std::to_string(i) + " " + std::to_string(w) + "x" + std::to_string(h));
            listener = l;
        };
        e.setLayerHidden = [this](int i, int h) { calls.push_back("hidden " + std::to_string(i) + " " + std::to_string(h)); };
        e.beginUndoGroup = [this] { calls.push_back("begin group"); };
        e.eraseLayer = [this](unsigned i, int u) { calls.push_back("erase " + std::to_string(i) + " " + std::to_string(u)); };
        e.endUndoGroup = [this] { calls.push_back("end group"); };
        tool = core::make<OstrelResizeTool>(e);
    }
    void TearDown() override {
        tool->cancelEditing();
        tool.reset();
        canvas.reset();
        window.reset();
        ui::Application::sharedApplication().resetForTesting();
        backend.reset();
    }
    static void drain() { core::RunLoop::main().runFor(0.01); }
    // The engine's answer: a document-size layer with one red pixel at (x, y).
    core::Value layerPixels(int w, int h, int x, int y) {
        core::Data bytes(size_t(w) * h * 4, 0);
        uint8_t* p = bytes.data() + (size_t(y) * w + x) * 4;
        p[0] = 255;
        p[3] = 255;
        return core::Value(core::Array{core::Value(0), core::Value(std::move(bytes))});
    }
    OstrelResizeTool::Commit recordCommit() {
        return [this](gfx::Size, const std::function<void(gfx::Context&)>&) { calls.push_back("paint"); };
    }

    std::unique_ptr<ui::HeadlessBackend> backend;
    std::shared_ptr<ui::Window> window;
    ui::ViewRef canvas;
    std::shared_ptr<OstrelResizeTool> tool;
    std::vector<std::string> calls;
    HostObject listener;
};

using Calls = std::vector<std::string>;

}  // namespace

TEST_F(ResizeToolTest, LayerTransformHidesAfterPixelsAndCommitsShowEraseThenPaint) {
    tool->setIndex(2);
    tool->beginEditingOnView(canvas, {800, 600}, 1);
    EXPECT_EQ(calls, (Calls{"get 2 800x600"}));
    EXPECT_EQ(listener, tool);
    EXPECT_EQ(tool->containerView()->backgroundColor(), std::nullopt);
    tool->onLayerRawDataReady(layerPixels(800, 600, 10, 10));
    ASSERT_NE(tool->shownImage(), nullptr);
    drain();
    EXPECT_EQ(calls, (Calls{"get 2 800x600", "hidden 2 1"}));
    calls.clear();
    EXPECT_TRUE(tool->endEditing(recordCommit()));
    EXPECT_EQ(calls, (Calls{"begin group", "hidden 2 0", "erase 2 1", "end group", "paint"}));
    EXPECT_EQ(tool->containerView(), nullptr);
    EXPECT_EQ(canvas->subviews().size(), 0u);
    EXPECT_FALSE(tool->endEditing(recordCommit()));
    EXPECT_FALSE(tool->cancelEditing());
}

TEST_F(ResizeToolTest, CancelBeforeTheQueuedHideLeavesTheLayerShown) {
    tool->setIndex(1);
    tool->beginEditingOnView(canvas, {800, 600}, 1);
    tool->onLayerRawDataReady(layerPixels(800, 600, 0, 0));
    EXPECT_TRUE(tool->cancelEditing());
    drain();
    EXPECT_EQ(calls, (Calls{"get 1 800x600", "hidden 1 0"})) << "the late hide is dropped";
}

TEST_F(ResizeToolTest, EndBeforeThePixelsWaitsForThem) {
    tool->setIndex(1);
    tool->beginEditingOnView(canvas, {800, 600}, 1);
    EXPECT_TRUE(tool->endEditing(recordCommit()));
    EXPECT_TRUE(tool->isEndPending());
    EXPECT_EQ(calls, (Calls{"get 1 800x600"})) << "nothing erased before the layer is shown in the overlay";
    tool->onLayerRawDataReady(layerPixels(800, 600, 0, 0));
    drain();
    EXPECT_EQ(calls, (Calls{"get 1 800x600", "hidden 1 1", "begin group", "hidden 1 0", "erase 1 1", "end group", "paint"}));
    EXPECT_EQ(tool->containerView(), nullptr);
}

TEST_F(ResizeToolTest, MalformedPixelsShowNothingAndTheLayerStaysPaintedBack) {
    tool->setIndex(3);
    tool->beginEditingOnView(canvas, {800, 600}, 1);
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
    gfx::PixelBuffer px = gfx::PixelBuffer::make(4, 4);
    for (auto [x, y] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 2}, std::pair{2, 2}}) {
        px.pixel(x, y)[0] = 255;
        px.pixel(x, y)[3] = 255;
    }
    tool->setIndex(0);
    tool->setDefaultImage(gfx::Image::make(px));
    tool->setScaleToFit(false);
    ASSERT_TRUE(tool->isSetup());
    tool->beginEditingOnView(canvas, {1600, 1200}, 1);
    EXPECT_TRUE(calls.empty()) << "placement asks the engine for nothing";
    EXPECT_TRUE(tool->scaleToFit()) << "the next use fits unless told otherwise";
    EXPECT_EQ(tool->containerView()->backgroundColor(), gfx::Color::white(1));

    gfx::BitmapContext doc(1600, 1200, gfx::PixelBuffer::Format::RGBA8Premultiplied, gfx::BitmapContext::Origin::TopLeft);
    ASSERT_TRUE(tool->endEditing([&](gfx::Size size, const std::function<void(gfx::Context&)>& draw) {
        doc.scaleCTM(1600 / size.width, 1200 / size.height);
        draw(doc);
    }));
    const gfx::PixelBuffer out = doc.pixels();
    for (auto [x, y] : {std::pair{799, 599}, std::pair{800, 600}, std::pair{799, 600}, std::pair{800, 599}}) {
        const uint8_t* p = out.pixel(x, y);
        EXPECT_EQ(p[0], 255) << x << "," << y;
        EXPECT_LT(p[1], 40) << x << "," << y;
    }
    // The paper receives white where the picture does not cover it.
    for (auto [x, y] : {std::pair{801, 600}, std::pair{798, 600}, std::pair{800, 597}, std::pair{10, 10}}) {
        const uint8_t* p = out.pixel(x, y);
        EXPECT_EQ(p[1], 255) << x << "," << y;
        EXPECT_EQ(p[3], 255);
    }
    EXPECT_FALSE(tool->isSetup()) << "ending clears the picture";
}
