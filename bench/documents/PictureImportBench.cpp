// What a 4000 x 3000 photograph costs on its way into a drawing: the JPEG decoded and scaled
// within the largest texture, encoded as the layer's PNG, that PNG decoded again into the
// layer (what the file manager's picture import does), and the layer's PNG written when the
// drawing is saved. "png_MiB" is the size of the PNG written. The import's goal (3 s) is
// reported as "Goal/picture_import_4000x3000_ms", as the engine's benchmark reports its goals.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>

#include "documents/DocumentPackage.h"
#include "documents/PictureImport.h"
#include "platform/gfx/codec/Codec.h"

namespace {

namespace codec = gfx::codec;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Smooth gradients with sensor-like noise: compresses like a photograph, not like a test card.
codec::RgbaBuffer photograph() {
    codec::RgbaBuffer b;
    b.width = kWidth;
    b.height = kHeight;
    b.pixels.resize(size_t(kWidth) * kHeight * 4);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &b.pixels[(size_t(y) * kWidth + x) * 4];
            const int base[3] = {x * 255 / kWidth, y * 255 / kHeight, ((x + y) / 16) % 256};
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(base[c] + noise(rng), 0, 255));
            p[3] = 255;
        }
    }
    return b;
}

const codec::Bytes& photographJPEG() {
    static const codec::Bytes jpeg = codec::encodeJPEG(photograph(), 0.9);
    return jpeg;
}

// The import's time per picture in this run, or a negative figure when it was not measured.
double& importMs() {
    static double ms = -1;
    return ms;
}

double mib(size_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

void BM_PictureImport4000x3000(benchmark::State& state) {
    const codec::Bytes& jpeg = photographJPEG();
    size_t pngBytes = 0;
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto picture = documents::decodePictureForImport(jpeg);
        if (!picture) {
            state.SkipWithError("the JPEG did not decode");
            return;
        }
        const codec::Bytes png = codec::encodePNGQuickly(*picture);  // as the import encodes it
        pngBytes = png.size();
        auto layer = codec::decodePNG(png);
        benchmark::DoNotOptimize(layer);
        total += std::chrono::steady_clock::now() - t0;
    }
    state.counters["png_MiB"] = mib(pngBytes);
    importMs() = state.iterations() > 0 ? std::chrono::duration<double, std::milli>(total).count() / double(state.iterations()) : 0;
}
BENCHMARK(BM_PictureImport4000x3000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A PNG at the default level, as exported pictures are written.
void BM_EncodePNG4000x3000(benchmark::State& state) {
    const codec::RgbaBuffer picture = photograph();
    size_t pngBytes = 0;
    for (auto _ : state) {
        const auto png = codec::encodePNG(picture);
        pngBytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_MiB"] = mib(pngBytes);
}
BENCHMARK(BM_EncodePNG4000x3000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The imported layer written into the drawing's package.
void BM_LayerPNG4000x3000(benchmark::State& state) {
    const codec::RgbaBuffer layer = photograph();
    size_t pngBytes = 0;
    for (auto _ : state) {
        const auto png = package::layerPNG(layer, 0);
        pngBytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_MiB"] = mib(pngBytes);
}
BENCHMARK(BM_LayerPNG4000x3000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Goal_PictureImport(benchmark::State& state) {
    if (importMs() < 0) {
        state.SkipWithError("not measured in this run (run BM_PictureImport4000x3000)");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
    }
    state.counters["value"] = importMs();
    state.counters["goal"] = 3000;
    state.counters["lower_is_better"] = 1;
}
BENCHMARK(BM_Goal_PictureImport)->Name("Goal/picture_import_4000x3000_ms")->Iterations(1);

}  // namespace
