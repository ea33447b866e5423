// The frame at a tablet canvas size: a full recomposite (events only) against a stroke frame
// whose compositing is scissored to the 64 x 64 points it drew.
#include <benchmark/benchmark.h>

#include "engine/render_layer.h"
#include "engine/renderer.h"
#include "engine/renderer_state.h"
#include "platform/gl/HeadlessGL.h"

namespace {

constexpr int kWidth = 2048, kHeight = 1536;

BrushOps gOps;
BrushObject gBrush{&gOps};

// Claims a 64 x 64 box around each segment's end without drawing dabs.
void boxSegment(BrushObject*, float, float, float x1, float y1, float, float* rect) {
    rect[0] = x1 - 32;
    rect[1] = y1 - 32;
    rect[2] = rect[3] = 64;
}

bool setUp() {
    static bool ready = [] {
        gl::HeadlessGL& gl = gl::HeadlessGL::shared();
        if (!gl.available() || !gl.makeCurrent()) return false;
        gl.defaultFramebuffer(kWidth, kHeight).bind();
        rendererReset();
        rendererInit(kWidth, kHeight, 1, 1);
        rendererSetViewSize(kWidth, kHeight, 1, 1);
        rendererSetCurrentLayerIndex(1);
        gOps.drawSegment = boxSegment;
        rendererSetBrush(&gBrush, nullptr, BrushKind::Brush);
        // Two document layers with paint, so the composite has work to do.
        rendererAddLayer(0);
        rendererDrawFrame();
        for (RenderLayer* l : rendererState().layerSet.layers) l->empty = 0;
        return true;
    }();
    return ready;
}

void BM_FullFrame(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless GL");
        return;
    }
    for (auto _ : state) rendererDrawFrame();
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond);

void BM_StrokeFrameScissored(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless GL");
        return;
    }
    uint64_t t = 1;
    float x = 100;
    rendererOnTouchBegan(t++, x, 500);
    for (auto _ : state) {
        x = x > 1900 ? 100 : x + 8;
        rendererOnTouchMoved(t++, x, 500);
        rendererDrawFrame();
    }
    rendererOnTouchEnded(t++, x, 500);
    rendererDrawFrame();
}
BENCHMARK(BM_StrokeFrameScissored)->Unit(benchmark::kMillisecond);

}  // namespace
