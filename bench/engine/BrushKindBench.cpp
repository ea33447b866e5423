// The drying of a wet stroke across a tablet canvas (edge passes, blur, clip, composites),
// and the smudge's stroke start (the layer copy) and per-frame cost (a frame's segments and
// the upload of the changed rectangle).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/BenchHome.h"
#include "engine/brushes/smudge_brush.h"
#include "engine/gl.h"
#include "engine/render_layer.h"
#include "engine/renderer.h"
#include "engine/renderer_state.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/Paths.h"
#include "platform/gl/HeadlessGL.h"

namespace {

constexpr int kWidth = 2048, kHeight = 1536;

// The lambda runs once per process and its result is kept, so the benchmarks share one renderer
// and its layers, and a failed setup makes each of them skip.
bool setUp() {
    static bool ready = [] {
        // Comes first so that OSTREL_HOME already points at the private folder when the renderer
        // starts.
        if (!benchhome::privateHome("ostrel-kind-bench").ready()) return false;
        // Drops log lines, which keeps the cost of writing them out of the timings.
        core::setLogSink([](const std::string&) {});
        gl::HeadlessGL& gl = gl::HeadlessGL::shared();
        if (!gl.available() || !gl.makeCurrent()) return false;
        gl.defaultFramebuffer(kWidth, kHeight).bind();
        rendererReset();
        rendererInit(kWidth, kHeight, 1, 1);
        rendererSetViewSize(kWidth, kHeight, 1, 1);
        rendererSetCurrentLayerIndex(1);
        return true;
    }();
    return ready;
}

void loadPreset(const char* path) {
    rendererLoadPreset(std::make_shared<const std::string>(path), nullptr);
    rendererDrawFrame();
}

// A wet stroke corner to corner, frame by frame.
void wetStroke() {
    uint64_t t = 1000;
    rendererOnTouchBegan(t, 40, 40);
    // Sixty equal moves of 32.8 by about 24.3 pixels: at i = 60 the point is (2008, 1496), exactly
    // where the touch then ends. A frame is drawn after every fourth move, 15 in all.
    for (int i = 1; i <= 60; ++i) {
        t += 16;
        rendererOnTouchMoved(t, 40 + (kWidth - 80) * i / 60.0f, 40 + (kHeight - 80) * i / 60.0f);
        if (i % 4 == 0) rendererDrawFrame();
    }
    rendererOnTouchEnded(t + 16, kWidth - 40, kHeight - 40);
    for (int i = 0; i < 3; ++i) rendererDrawFrame();
}

void BM_DryingFullCanvasStroke(benchmark::State& state) {
    if (!setUp()) return state.SkipWithError("no headless GL");
    loadPreset("xmls/watercolor.02.xml");
    rendererSetColor(0.2f, 0.4f, 0.7f);
    for (auto _ : state) {
        state.PauseTiming();
        wetStroke();
        // Waits for the stroke's GPU work while the clock is stopped; otherwise it would be
        // charged to the drying.
        glFinish();
        state.ResumeTiming();
        rendererDry();
        rendererDrawFrame();
        glFinish();
    }
}
BENCHMARK(BM_DryingFullCanvasStroke)->Unit(benchmark::kMillisecond)->Iterations(5);

// Made on the first call and kept for the whole process, so both smudge benchmarks use the same
// brush. Callers run setUp() first, which makes the GL context current.
BrushObject* smudge() {
    static BrushObject* b = [] {
        BrushObject* s = smudgeBrushCreate();
        smudgeSetBrushName(s, "brushes/smudge.png");
        smudgeSetWidth(s, 32);
        smudgeSetFlow(s, 0.1f);
        smudgeSetRate(s, 0.3f);
        return s;
    }();
    return b;
}

void BM_SmudgeStrokeStart(benchmark::State& state) {
    if (!setUp()) return state.SkipWithError("no headless GL");
    BrushObject* s = smudge();
    for (auto _ : state) s->ops->prepareTarget(s, layerAt(1));
}
BENCHMARK(BM_SmudgeStrokeStart)->Unit(benchmark::kMillisecond);

void BM_SmudgeFrame(benchmark::State& state) {
    if (!setUp()) return state.SkipWithError("no headless GL");
    BrushObject* s = smudge();
    // Done once before the loop, so the layer copy stays out of the per-frame figure.
    s->ops->prepareTarget(s, layerAt(1));
    float rect[4];
    float x = 100, y = 700;
    for (auto _ : state) {
        // A frame of a brisk stroke: four segments of 12 points, then the upload.
        for (int i = 0; i < 4; ++i, x += 12) {
            // Starts the row again at the left: the last segment begins at 1948 and ends at 1960,
            // inside the 2048 pixel width.
            if (x > kWidth - 100) x = 100;
            s->ops->drawSegment(s, x, y, x + 12, y, 1, rect);
        }
        s->ops->flushDabs(s, 0, rect);
        glFinish();
    }
}
BENCHMARK(BM_SmudgeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
