// The tools over the real engine on the headless GL: a committed overlay reads back where it
// was drawn, the bucket fills a closed region at its tip size's opacity in normal mode, and a
// contour fill replaces its outline stroke and is undone in one step.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "canvas/tools/OstrelBucketTool.h"
#include "canvas/tools/OstrelFillTool.h"
#include "canvas/tools/OstrelToolCommit.h"
#include "engine/renderer.h"
#include "platform/gl/HeadlessGL.h"
#include "tests/canvas/tools/ToolFixture.h"

using namespace tooltest;

namespace {

class ToolsGLTest : public ::testing::Test {
protected:
    void start(int w, int h) {
        gl::HeadlessGL& g = gl::HeadlessGL::shared();
        if (!g.available()) GTEST_SKIP() << "no headless GL: " << g.error();
        ASSERT_TRUE(g.makeCurrent());
        w_ = w;
        h_ = h;
        rendererReset();
        g.defaultFramebuffer(w, h).bind();
        rendererInit(w, h, 1, 1);
        rendererSetViewSize(w, h, 1, 1);
        rendererAddLayer(0);
        draw();
        rendererSetCurrentLayerIndex(1);
        rendererSetColor(1, 0, 0);
    }
    void TearDown() override {
        if (gl::HeadlessGL::shared().available()) rendererReset();
    }
    void draw() {
        gl::HeadlessGL::shared().defaultFramebuffer(w_, h_).bind();
        rendererDrawFrame();
    }
    // Layer pixels, top row first.
    std::vector<uint8_t> layer(int index) {
        auto listener = core::make<core::Object>();
        std::vector<uint8_t> out;
        listener->setInstanceMethod("onLayerRawDataReady:", [&out](const core::Value& a) {
            out = a[1].dataValue();
            return core::Value();
        });
        rendererGetLayerCurrentRawData(index, listener, w_, h_, 0);
        draw();
        return out;
    }
    const uint8_t* at(const std::vector<uint8_t>& px, int x, int y) const { return &px[(size_t(y) * w_ + x) * 4]; }
    void commit(gfx::Size view, const OstrelToolDrawing& d) {
        ASSERT_TRUE(commitOverlayDrawing(*OstrelEngine::renderer(), {double(w_), double(h_)}, view, d));
        draw();
    }
    int w_ = 0, h_ = 0;
};

TEST_F(ToolsGLTest, RedSquareAtTheOverlaysTopLeftReadsBackAtTheDocumentsTopLeft) {
    start(64, 48);
    commit({64, 48}, [](gfx::Context& ctx) {
        ctx.setFillColor(gfx::Color::red());
        ctx.fillRect({{0, 0}, {10, 10}});
    });
    const auto px = layer(1);
    ASSERT_EQ(px.size(), size_t(64 * 48 * 4));
    EXPECT_EQ(at(px, 2, 2)[0], 255);
    EXPECT_EQ(at(px, 2, 2)[2], 0);
    EXPECT_EQ(at(px, 2, 2)[3], 255);
    EXPECT_EQ(at(px, 2, 40)[3], 0);   // not at the bottom-left
    EXPECT_EQ(at(px, 20, 20)[3], 0);
}

TEST_F(ToolsGLTest, OverlayOfAnotherAspectLandsCentredInTheDocument) {
    start(64, 48);
    // A 100 x 100 view over a 64 x 48 drawing: d = 0.64, offset (0, -8).
    commit({100, 100}, [](gfx::Context& ctx) {
        ctx.setFillColor(gfx::Color::red());
        ctx.fillRect({{45, 45}, {10, 10}});  // the view's centre
        ctx.fillRect({{0, 12.5}, {10, 10}}); // the view's left edge, at the document's top
    });
    const auto px = layer(1);
    EXPECT_EQ(at(px, 32, 24)[0], 255);
    EXPECT_EQ(at(px, 32, 24)[3], 255);
    EXPECT_EQ(at(px, 2, 2)[3], 255);
    EXPECT_EQ(at(px, 2, 8)[3], 0);
    EXPECT_EQ(at(px, 10, 24)[3], 0);
}

TEST_F(ToolsGLTest, BucketFillsAClosedRegionAtItsTipSizesOpacityInNormalMode) {
    const struct {
        int64_t size;
        int alpha;
    } cases[] = {{0, 102}, {1, 179}, {2, 255}};
    for (const auto& c : cases) {
        start(64, 48);
        if (HasFatalFailure() || IsSkipped()) return;
        // A closed black frame from (10, 10) to (40, 40), 3 pixels wide.
        commit({64, 48}, [](gfx::Context& ctx) {
            ctx.setStrokeColor(gfx::Color::black());
            ctx.setLineWidth(3);
            ctx.strokeRect({{10, 10}, {30, 30}});
        });
        rendererSetBlendMode(1);  // a multiply brush was in use
        auto bucket = core::make<OstrelBucketTool>(OstrelEngine::renderer(), OstrelBucketTool::Sources{
                                                                                [&] { return c.size; },
                                                                                [] { return int64_t(1); }});
        bucket->fillAtPoint({25, 25});
        draw();
        rendererEndFillAnimation();
        draw();
        const auto px = layer(1);
        EXPECT_NEAR(at(px, 25, 25)[3], c.alpha, 1) << c.size;
        EXPECT_NEAR(at(px, 25, 25)[0], c.alpha, 1) << c.size;  // red, premultiplied
        EXPECT_EQ(at(px, 25, 25)[2], 0);
        EXPECT_EQ(at(px, 50, 25)[3], 0) << c.size;  // outside the frame
        EXPECT_EQ(at(px, 5, 5)[3], 0) << c.size;
        rendererReset();
    }
}

TEST_F(ToolsGLTest, ContourFillReplacesTheOutlineAndIsUndoneInOneStep) {
    start(64, 48);
    // An earlier stroke, then the outline the fill preset drew during the lasso.
    commit({64, 48}, [](gfx::Context& ctx) {
        ctx.setFillColor(gfx::Color::blue());
        ctx.fillRect({{50, 2}, {6, 6}});
    });
    commit({64, 48}, [](gfx::Context& ctx) {
        ctx.setStrokeColor(gfx::Color::black());
        ctx.strokeRect({{10, 10}, {20, 20}});
    });
    auto canvas = std::make_shared<FakeCanvas>();
    canvas->document = canvas->bounds = {64, 48};
    canvas->onDisplay = [this] { draw(); };
    std::vector<std::function<void()>> queued;
    OstrelFillTool::Sources s;
    s.canvas = [&] { return canvas; };
    s.activeColor = [] { return gfx::Color::red(); };
    s.settings = [] {
        OstrelFillSettings f;
        f.patternOpacity = 0.6f;
        return f;
    };
    s.rotationDegrees = [] { return 0.0; };
    s.isCurrentTool = [] { return true; };
    s.later = [&](std::function<void()> b) { queued.push_back(std::move(b)); };
    // No stroke of the engine's own is ending here: the tool's answer to the handshake is dropped.
    struct NoHandshakeAnswer : testsupport::RecordingEngine {
        using RecordingEngine::RecordingEngine;
        int setFillingResult(const HostByteArray&, int, int, const HostByteArray&, const HostString&,
                             const std::vector<HostString>&, const std::vector<float>&, const std::vector<int>&, float,
                             float, float) override {
            return 0;
        }
    };
    auto engine = std::make_shared<NoHandshakeAnswer>(OstrelEngine::renderer());
    auto tool = core::make<OstrelFillTool>(engine, s);
    // The lassoed square from (10, 10) to (30, 30).
    std::vector<float> xy;
    for (int i = 0; i < 10; ++i) xy.insert(xy.end(), {10.0f + 2 * i, 10.0f});
    for (int i = 0; i < 10; ++i) xy.insert(xy.end(), {30.0f, 10.0f + 2 * i});
    for (int i = 0; i < 10; ++i) xy.insert(xy.end(), {30.0f - 2 * i, 30.0f});
    for (int i = 0; i <= 10; ++i) xy.insert(xy.end(), {10.0f, 30.0f - 2 * i});
    core::Data bytes(xy.size() * 4);
    std::memcpy(bytes.data(), xy.data(), bytes.size());
    tool->onFillingNeeded(core::Value(core::Array{core::Value(std::move(bytes))}));
    for (auto& b : queued) b();
    rendererSetFillingListener(nullptr);

    auto px = layer(1);
    EXPECT_NEAR(at(px, 20, 20)[3], 0.6 * 255, 2);
    EXPECT_NEAR(at(px, 20, 20)[0], 0.6 * 255, 2);
    EXPECT_EQ(at(px, 40, 20)[3], 0);
    EXPECT_EQ(at(px, 2, 20)[3], 0);
    EXPECT_EQ(at(px, 52, 4)[3], 255);  // the earlier stroke
    EXPECT_EQ(at(px, 20, 10)[0], at(px, 20, 20)[0]);  // the outline is gone: only the fill's red

    rendererUndo();
    draw();
    px = layer(1);
    EXPECT_EQ(at(px, 20, 20)[3], 0);
    EXPECT_EQ(at(px, 20, 10)[3], 0);
    EXPECT_EQ(at(px, 52, 4)[3], 255);
}

}  // namespace
