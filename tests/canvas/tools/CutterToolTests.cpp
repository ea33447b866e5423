// The cutter with a recording engine: the calls of a start, a cut, an end and a cancel; a tap
// taking the drawn bounds; a selection moved right painted shifted right.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "canvas/tools/OstrelCutterTool.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace {

using Calls = std::vector<std::string>;

class CutterToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_unique<ui::HeadlessBackend>();
        window = ui::Window::withScreenBounds();
        window->makeKeyAndVisible();
        canvas = ui::View::withFrame({0, 0, 100, 100});
        window->addSubview(canvas);
        OstrelCutterEngine e;
        e.currentLayerIndex = [] { return 1; };
        e.getLayerCurrentRawData = [this](int i, const HostObject&, int w, int h, int) {
            calls.push_back("get " + std::to_string(i) + " " + std::to_string(w) + "x" + std::to_string(h));
        };
        e.setFillingListener = [this](const HostObject& l) { calls.push_back(l ? "listen" : "unlisten"); };
        e.answerFillingWithNothing = [this] { calls.push_back("answer"); };
        e.undo = [this] { calls.push_back("undo"); };
        e.eraseLayerWithMask = [this](unsigned i, const HostByteArray& m) {
            calls.push_back("erase " + std::to_string(i));
            eraseMask = m;
        };
        tool = core::make<OstrelCutterTool>(e);
        setup.documentPixels = {100, 100};
        setup.l = 1;
        setup.briskoFrame = {0, 0, 100, 100};
        setup.discardNextUndoStep = [this] { calls.push_back("discard next"); };
    }
    void TearDown() override {
        tool->cancelEditing();
        tool.reset();
        canvas.reset();
        window.reset();
        ui::Application::sharedApplication().resetForTesting();
        backend.reset();
    }
    // The layer: a blue square (20, 20, 10, 10) in a 100 x 100 document.
    static core::Value layerPixels() {
        core::Data bytes(100 * 100 * 4, 0);
        for (int y = 20; y < 30; ++y)
            for (int x = 20; x < 30; ++x) {
                bytes[(size_t(y) * 100 + x) * 4 + 2] = 255;
                bytes[(size_t(y) * 100 + x) * 4 + 3] = 255;
            }
        return core::Value(core::Array{core::Value(0), core::Value(std::move(bytes))});
    }
    static core::Value stroke(std::vector<float> xy) {
        core::Data bytes(xy.size() * 4);
        std::memcpy(bytes.data(), xy.data(), bytes.size());
        return core::Value(core::Array{core::Value(std::move(bytes))});
    }
    OstrelCutterTool::Commit recordCommit(gfx::PixelBuffer* out) {
        return [this, out](const std::function<void(gfx::Context&)>& draw) {
            calls.push_back("paint");
            gfx::BitmapContext ctx(100, 100, gfx::PixelBuffer::Format::RGBA8Premultiplied, gfx::BitmapContext::Origin::TopLeft);
            draw(ctx);
            if (out) *out = ctx.pixels();
        };
    }

    std::unique_ptr<ui::HeadlessBackend> backend;
    std::shared_ptr<ui::Window> window;
    ui::ViewRef canvas;
    std::shared_ptr<OstrelCutterTool> tool;
    OstrelCutterTool::Canvas setup;
    Calls calls;
    HostByteArray eraseMask;
};

}  // namespace

TEST_F(CutterToolTest, CancelRightAfterTheStartUndoesNothing) {
    tool->beginEditingOnView(canvas, setup);
    EXPECT_EQ(calls, (Calls{"get 1 100x100", "listen"}));
    ASSERT_NE(tool->containerView(), nullptr);
    calls.clear();
    EXPECT_TRUE(tool->cancelEditing());
    EXPECT_EQ(calls, (Calls{"unlisten"})) << "no cut was made: the user's last step stays";
    EXPECT_FALSE(tool->cancelEditing());
    EXPECT_FALSE(tool->endEditing(recordCommit(nullptr)));
}

TEST_F(CutterToolTest, LassoCutThenEndWithoutMovingTakesTheEraseBack) {
    tool->beginEditingOnView(canvas, setup);
    tool->onLayerRawDataReady(layerPixels());
    ASSERT_TRUE(tool->hasLayerImage());
    calls.clear();
    tool->onFillingNeeded(stroke({15, 15, 35, 15, 35, 35, 15, 35}));
    EXPECT_EQ(calls, (Calls{"answer", "undo", "discard next", "erase 1"}));
    ASSERT_TRUE(eraseMask);
    EXPECT_EQ((*eraseMask)[(size_t(25) * 100 + 25) * 4 + 3], 255);
    EXPECT_EQ((*eraseMask)[(size_t(75) * 100 + 25) * 4 + 3], 0) << "top row first";
    EXPECT_EQ(tool->cut().pixel(25, 25)[2], 255);
    calls.clear();
    EXPECT_TRUE(tool->endEditing(recordCommit(nullptr)));
    EXPECT_EQ(calls, (Calls{"undo"})) << "the erase is taken back, nothing painted: the layer as before";
}

TEST_F(CutterToolTest, CancelAfterACutUndoesItOnce) {
    tool->beginEditingOnView(canvas, setup);
    tool->onLayerRawDataReady(layerPixels());
    tool->onFillingNeeded(stroke({15, 15, 35, 15, 35, 35, 15, 35}));
    calls.clear();
    EXPECT_TRUE(tool->cancelEditing());
    EXPECT_EQ(calls, (Calls{"unlisten", "undo"}));
}

TEST_F(CutterToolTest, TapTakesTheDrawnBoundsAndAMovedSelectionLandsShifted) {
    tool->beginEditingOnView(canvas, setup);
    tool->onLayerRawDataReady(layerPixels());
    tool->onFillingNeeded(stroke({50, 50}));  // a tap: fewer than five floats
    EXPECT_EQ(tool->outline().bounds(), (gfx::Rect{19, 19, 12, 12}));
    EXPECT_EQ(tool->cut().pixel(20, 20)[3], 255);
    EXPECT_EQ(tool->cut().pixel(29, 29)[3], 255);

    EXPECT_TRUE(tool->pan({40, 0}));
    gfx::PixelBuffer painted;
    calls.clear();
    EXPECT_TRUE(tool->endEditing(recordCommit(&painted)));
    EXPECT_EQ(calls, (Calls{"unlisten", "paint"}));
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(painted.pixel(65, 25)[2], 255);
    EXPECT_EQ(painted.pixel(65, 25)[3], 255);
    EXPECT_EQ(painted.pixel(25, 25)[3], 0);
    EXPECT_EQ(painted.pixel(71, 25)[3], 0);
}

TEST_F(CutterToolTest, EmptyLayerStillErasesAndShowsNothing) {
    tool->beginEditingOnView(canvas, setup);
    tool->onLayerRawDataReady(core::Value(core::Array{core::Value(0), core::Value()}));
    EXPECT_FALSE(tool->hasLayerImage());
    tool->onFillingNeeded(stroke({1, 1}));
    EXPECT_EQ(tool->outline().bounds(), (gfx::Rect{-1, -1, 3, 3}));
    EXPECT_TRUE(tool->cut().empty());
    EXPECT_TRUE(tool->session().hasCut());
}
