// A save of a 16-layer 2048 x 1536 drawing as its package, the editor open over the real engine
// on headless EGL, as the file manager's save runs it: the save queue asks the main thread for
// the wrapper's mirror and the engine for every layer and the flattened image (the document
// is told to fetch every layer each time, as after a change to all of them), the PNG and JPEG
// encoders run off the main thread, and the package is written atomically into a private
// folder. Every layer holds a photograph-like band (smooth gradients with noise over a third
// of the canvas, transparent elsewhere), so that each layer costs its encoder real work.
//
// "save_ms" is the wall time from the call to the completion (median of the runs),
// "package_MiB" the size of the package written. The same drawing in the PSD format (as a
// drawing opened from a PSD is saved) is the second figure, "file_MiB" the PSD's size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelView.h"
#include "documents/BriskoDocument.h"
#include "documents/OstrelFileManager.h"
#include "editor/OstrelViewController.h"
#include "engine/OstrelEngine.h"
#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "tests/support/AppHarness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kLayers = 16;
constexpr int kWidth = 2048;
constexpr int kHeight = 1536;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Premultiplied RGBA: a band of a third of the canvas, its place and colours set by the layer.
std::vector<uint8_t> band(int layer) {
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4, 0);
    std::mt19937 rng(unsigned(layer) * 31u + 7u);
    std::uniform_int_distribution<int> noise(-6, 6);
    const int top = (layer * 173) % (kHeight - kHeight / 3);
    for (int y = top; y < top + kHeight / 3; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgba[(size_t(y) * kWidth + x) * 4];
            const int base[3] = {(x + layer * 40) * 255 / (kWidth + 640), (y - top) * 255 / (kHeight / 3), (x / 16 + layer * 9) % 256};
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(base[c] + noise(rng), 0, 255));
            p[3] = 255;
        }
    return rgba;
}

uintmax_t treeBytes(const fs::path& dir) {
    uintmax_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file(ec)) n += e.file_size(ec);
    return n;
}

// format 0: the package; 1: the PSD file a drawing kept as PSD is saved as.
void saveRuns(benchmark::State& state, int64_t format) {
    testsupport::AppHarness app;
    if (!app.glAvailable()) {
        state.SkipWithError("no headless GL");
        return;
    }
    auto editor = app.showEditor();
    if (!editor || !editor->canvas()) {
        state.SkipWithError("no editor");
        return;
    }
    auto frame = [&] {
        editor->canvas()->setNeedsDisplay();
        editor->canvas()->display();
    };
    app.fileManager()->startNewWithDocumentSize({double(kWidth), double(kHeight)});
    frame();
    app.runFor(0.1);
    auto wrapper = app.wrapper();
    auto engine = app.services().engine();
    while (wrapper->numberOfLayers() < kLayers) wrapper->addLayer();
    auto document = app.fileManager()->currentDocument();
    if (!document || document->documentWidth() != kWidth || document->documentHeight() != kHeight ||
        wrapper->numberOfLayers() != kLayers) {
        state.SkipWithError("the drawing is not 16 layers of 2048 x 1536");
        return;
    }
    for (int i = 0; i < kLayers; ++i) {
        const std::vector<uint8_t> rgba = band(i);
        engine->setLayerBaseRawData(i, hostNewByteArray(nullptr, rgba.data(), rgba.size()), nullptr);
    }
    frame();
    app.runFor(0.1);
    document->setIgnoreModifiedLayers(true);  // every layer fetched and encoded on every save
    document->setCurrentFormat(format);

    const fs::path folder = app.home().root() / "bench-saves";  // removed with the home
    fs::create_directories(folder);
    std::vector<double> times;
    uintmax_t bytes = 0;
    int run = 0;
    for (auto _ : state) {
        const fs::path url = folder / ("Save-" + std::to_string(run++) + (format == 1 ? ".psd" : ".oxl"));
        bool done = false, ok = false;
        const auto t0 = Clock::now();
        document->saveToURL(url, services::SaveOperation::ForOverwriting, [&](bool r) {
            done = true;
            ok = r;
        });
        core::RunLoop::main().runUntil([&] { return done; }, 120);
        times.push_back(msSince(t0));
        if (!done || !ok) {
            state.SkipWithError(done ? "the save failed" : "the save did not finish");
            return;
        }
        bytes = format == 1 ? uintmax_t(fs::file_size(url)) : treeBytes(url);
        std::error_code ec;
        fs::remove_all(url, ec);
    }
    document->setIgnoreModifiedLayers(false);
    document->setCurrentFormat(0);
    state.counters["save_ms"] = median(times);
    state.counters[format == 1 ? "file_MiB" : "package_MiB"] = double(bytes) / (1024.0 * 1024.0);
}

void BM_PackageSave16Layers2048x1536(benchmark::State& state) { saveRuns(state, 0); }
BENCHMARK(BM_PackageSave16Layers2048x1536)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_PsdSave16Layers2048x1536(benchmark::State& state) { saveRuns(state, 1); }
BENCHMARK(BM_PsdSave16Layers2048x1536)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
