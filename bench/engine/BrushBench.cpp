// Dabs per second of the stamp brush for dab sizes of 4, 16, 64 and 256 pixels, and the
// brush work of one stroke frame (the segments a frame gets at 60 Hz, then the flush) with
// the shipped pencil and watercolor presets.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "engine/brushes/brush_input.h"
#include "engine/brushes/preset_loader.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/gl_utils.h"
#include "platform/gl/HeadlessGL.h"

namespace {

constexpr int kSide = 1024;

bool setUp() {
    static bool ready = [] {
        gl::HeadlessGL& g = gl::HeadlessGL::shared();
        if (!g.available() || !g.makeCurrent()) return false;
        g.defaultFramebuffer(kSide, kSide).bind();
        glViewport(0, 0, kSide, kSide);
        engineSetGLAlive(true);
        ffSelectMatrix(FFMatrix::Projection);
        ffIdentity();
        ffOrtho(0, kSide, kSide, 0, -1, 1);
        brushSetRandomSeed(1);
        return true;
    }();
    return ready;
}

void BM_DabsPerSecond(benchmark::State& state) {
    if (!setUp()) return state.SkipWithError("no headless GL");
    const float width = float(state.range(0));
    BrushObject* o = brushCreate();
    Brush* b = brushCast(o);
    b->brushWidth = b->tapWidth = width;
    b->flow = 0.1f;
    b->color[3] = 0.3f;
    brushSetBrushName(b, "brushDab:1");
    o->ops->setShader(o, "coloredPremultipliedAlphaOnlyShader");
    const int dabs = 640;
    const float step = b->flow * width;
    float rect[4];
    int64_t drawn = 0;
    for (auto _ : state) {
        o->ops->beginStroke(o);
        // Back and forth across the canvas, one row lower each pass, until `dabs` are laid.
        float x = 32, y = 32, remaining = step * dabs, direction = 1;
        while (remaining > 0) {
            const float length = std::min(remaining, float(kSide - 64));
            o->ops->drawSegment(o, x, y, x + direction * length, y, 1, rect);
            x += direction * length;
            remaining -= length;
            direction = -direction;
            o->ops->drawSegment(o, x, y, x, y + 1, 1, rect);
            y = y + 1 > kSide - 32 ? 32 : y + 1;
        }
        o->ops->endStroke(o);
        o->ops->flushDabs(o, 1, rect);
        glFinish();
        drawn += b->drawnCount;
    }
    state.SetItemsProcessed(drawn);
    brushFree(o);
}
BENCHMARK(BM_DabsPerSecond)->Arg(4)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StrokeFrame(benchmark::State& state, const char* preset) {
    if (!setUp()) return state.SkipWithError("no headless GL");
    BrushFreeFunction freeFunction = nullptr;
    BrushObject* o = presetLoadBrush(preset, &freeFunction);
    if (!o) return state.SkipWithError("preset did not load (OSTREL_RESOURCES?)");
    float rect[4];
    float x = 64, y = 64;
    o->ops->beginStroke(o);
    for (auto _ : state) {
        // A finger at 1000 points per second: four samples of about 4 points each per frame.
        for (int i = 0; i < 4; ++i) {
            const float nx = x + 4, ny = y + ((int(x) / 64) % 2 ? 1.0f : -1.0f);
            o->ops->drawSegment(o, x, y, nx, ny, float(i + 1) / 4, rect);
            x = nx > kSide - 64 ? 64 : nx;
            y = ny < 32 || ny > kSide - 32 ? 512 : ny;
        }
        o->ops->flushDabs(o, 0, rect);
        glFinish();
    }
    o->ops->endStroke(o);
    freeFunction(o);
}
BENCHMARK_CAPTURE(BM_StrokeFrame, pencil, "xmls/pencil.02.xml")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StrokeFrame, watercolor, "xmls/watercolor.03.xml")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
