// Undo snapshots and the bucket at a tablet canvas size: the stroke-end snapshot on the
// drawing thread, undo from memory and from the snapshot file, a full-canvas flood fill, and
// the PNG encode of a layer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/engine/BenchHome.h"
#include "engine/flood_fill.h"
#include "engine/layer_events.h"
#include "engine/png_codec.h"
#include "engine/render_layer.h"
#include "engine/renderer.h"
#include "engine/renderer_state.h"
#include "engine/gl.h"
#include "engine/snapshots.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/gl/HeadlessGL.h"

namespace {

constexpr int kWidth = 2048, kHeight = 1536;

// A sparse painting: a few bands of colour on transparency.
std::vector<uint8_t> sparsePaint() {
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if ((x / 64 + y / 48) % 5 == 0) {
                uint8_t* p = &px[(size_t(y) * kWidth + x) * 4];
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = 90;
                p[3] = 255;
            }
    return px;
}

bool setUp() {
    static bool ready = [] {
        if (!benchhome::privateHome("ostrel-undo-bench").ready()) return false;
        core::setLogSink([](const std::string&) {});  // every commit logs its event
        gl::HeadlessGL& gl = gl::HeadlessGL::shared();
        if (!gl.available() || !gl.makeCurrent()) return false;
        gl.defaultFramebuffer(kWidth, kHeight).bind();
        rendererReset();
        rendererInit(kWidth, kHeight, 1, 1);
        rendererSetViewSize(kWidth, kHeight, 1, 1);
        rendererSetCurrentLayerIndex(1);
        renderLayerWritePixels(layerAt(1), sparsePaint().data());
        return true;
    }();
    return ready;
}

void setDirty(float x, float y, float w, float h) { rendererState().frame.dirtyRect = EngineRect{x, y, w, h}; }

// What a stroke end costs the drawing thread: reading back the changed rectangle and
// queueing it (the saver compresses and writes on its own thread).
void BM_StrokeEndSnapshot(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless GL");
        return;
    }
    const float side = float(state.range(0));
    int n = 0;
    for (auto _ : state) {
        setDirty(300, 200, side, side);
        undoPushLayer(1, 1);
        if (++n % 32 == 0) {
            state.PauseTiming();
            undoStackClear(rendererUndoStack());
            snapshotWaitForSaves(60000);
            state.ResumeTiming();
        }
    }
    undoStackClear(rendererUndoStack());
    snapshotWaitForSaves(60000);
}
BENCHMARK(BM_StrokeEndSnapshot)->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

// The whole stroke end on the drawing thread: the snapshot of the stroke's rectangle and the
// commit of the stroke layer into the current layer, scissored to that rectangle.
void BM_StrokeEndCommit(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless GL");
        return;
    }
    RendererState& s = rendererState();
    renderLayerSetUnderLayer(s.layerSet.strokeLayer, currentLayer());
    const float side = float(state.range(0));
    int n = 0;
    for (auto _ : state) {
        s.strokeTarget.drawTarget = s.layerSet.strokeLayer;
        setDirty(300, 200, side, side);
        runRequestNow(std::make_unique<EngineRequest>(RequestKind::ApplyStrokeToMainLayer));
        if (++n % 32 == 0) {
            state.PauseTiming();
            undoStackClear(rendererUndoStack());
            snapshotWaitForSaves(60000);
            state.ResumeTiming();
        }
    }
    glFinish();
    undoStackClear(rendererUndoStack());
    snapshotWaitForSaves(60000);
}
BENCHMARK(BM_StrokeEndCommit)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

// Undo and redo of a full-canvas snapshot whose pixels are still in memory.
void BM_UndoFromMemory(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless GL");
        return;
    }
    snapshotHoldSaver(true);
    dirtyRectWholeCanvas();
    undoPushLayer(1, 1);
    for (auto _ : state) {
        undoStackUndo(rendererUndoStack());
        undoStackRedo(rendererUndoStack());
    }
    state.SetItemsProcessed(state.iterations() * 2);
    snapshotHoldSaver(false);
    undoStackClear(rendererUndoStack());
    snapshotWaitForSaves(60000);
}
BENCHMARK(BM_UndoFromMemory)->Unit(benchmark::kMillisecond);

// Undo of a full-canvas snapshot that the saver has moved to its file.
void BM_UndoFromFile(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless GL");
        return;
    }
    dirtyRectWholeCanvas();
    undoPushLayer(1, 1);
    bool undone = false;
    for (auto _ : state) {
        state.PauseTiming();
        snapshotWaitForSaves(60000);
        state.ResumeTiming();
        if (undone)
            undoStackRedo(rendererUndoStack());
        else
            undoStackUndo(rendererUndoStack());
        undone = !undone;
    }
    undoStackClear(rendererUndoStack());
    snapshotWaitForSaves(60000);
}
BENCHMARK(BM_UndoFromFile)->Unit(benchmark::kMillisecond);

// The region of a tap on a transparent canvas: every pixel covered, then dilated.
void BM_FloodFillFullCanvas(benchmark::State& state) {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4, 0);
    std::vector<uint8_t> mask(pixels.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(floodFillRegion(mask.data(), pixels.data(), kWidth, kHeight, 1000, 700));
    }
}
BENCHMARK(BM_FloodFillFullCanvas)->Unit(benchmark::kMillisecond);

// The region of a tap inside the sparse painting's bands (colour regime, many spans).
void BM_FloodFillPainted(benchmark::State& state) {
    const std::vector<uint8_t> pixels = sparsePaint();
    std::vector<uint8_t> mask(pixels.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(floodFillRegion(mask.data(), pixels.data(), kWidth, kHeight, 10, 10));
    }
}
BENCHMARK(BM_FloodFillPainted)->Unit(benchmark::kMillisecond);

// A layer's PNG as the document saves it: read top row first, then encode.
void BM_LayerPNGEncode(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless GL");
        return;
    }
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        renderLayerReadPixels(layerAt(1), kWidth, kHeight, pixels.data());
        benchmark::DoNotOptimize(pngEncode(kWidth, kHeight, pixels.data()));
    }
}
BENCHMARK(BM_LayerPNGEncode)->Unit(benchmark::kMillisecond);

}  // namespace
