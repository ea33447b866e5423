// Snapshot temporary files and the PNG codec at canvas sizes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/engine/BenchHome.h"
#include "engine/host_shim.h"
#include "engine/png_codec.h"
#include "platform/core/Paths.h"

namespace {

// The temp-file benchmarks call this before their loops, so setting up the private home is not
// timed.
void home() { benchhome::privateHome("ostrel-bench"); }

// Sparse paint: a few strokes over transparency, like a snapshot of a layer.
std::vector<uint8_t> sparseCanvas(int w, int h) {
    // Four bytes per pixel, zeroed, so pixels outside the band stay fully transparent; 2048 x 1536
    // takes 12,582,912 bytes.
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0);
    // At 2048 x 1536 the band covers rows 512 to 551 and columns 512 to 1535, 40,960 pixels or
    // about 1.3% of the canvas. The 40 rows are fixed, so h must be at least 59 to stay inside the
    // buffer.
    for (int y = h / 3; y < h / 3 + 40; y++)
        for (int x = w / 4; x < 3 * w / 4; x++) {
            uint8_t* p = px.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            p[0] = 90, p[1] = 40, p[2] = 20, p[3] = 120;
        }
    return px;
}

std::vector<uint8_t> noise(size_t n) {
    // The fixed seed gives the same bytes on each run, so timings compare like with like.
    std::mt19937 rng(1);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

void BM_SaveTempFile(benchmark::State& state, const std::vector<uint8_t>& data) {
    home();
    for (auto _ : state) benchmark::DoNotOptimize(hostSaveTempFile(nullptr, data.data(), data.size(), "bench"));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_LoadTempFile(benchmark::State& state, const std::vector<uint8_t>& data) {
    home();
    // Written once before the loop, under a name of its own, so loading does not depend on a save
    // benchmark having run.
    hostSaveTempFile(nullptr, data.data(), data.size(), "bench-load");
    for (auto _ : state) benchmark::DoNotOptimize(hostLoadTempFile(nullptr, "bench-load"));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// Built on the first call and then shared; the wrappers below pass it as an argument, so it is
// filled before timing starts.
const std::vector<uint8_t>& zeros16MB() {
    static std::vector<uint8_t> z(16 << 20, 0);
    return z;
}
const std::vector<uint8_t>& canvas() {
    static std::vector<uint8_t> c = sparseCanvas(2048, 1536);
    return c;
}
const std::vector<uint8_t>& noise1MB() {
    static std::vector<uint8_t> n = noise(1 << 20);
    return n;
}

void BM_SaveZeros(benchmark::State& s) { BM_SaveTempFile(s, zeros16MB()); }
void BM_LoadZeros(benchmark::State& s) { BM_LoadTempFile(s, zeros16MB()); }
void BM_SaveCanvas(benchmark::State& s) { BM_SaveTempFile(s, canvas()); }
void BM_LoadCanvas(benchmark::State& s) { BM_LoadTempFile(s, canvas()); }
void BM_SaveNoise(benchmark::State& s) { BM_SaveTempFile(s, noise1MB()); }
BENCHMARK(BM_SaveZeros)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadZeros)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCanvas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCanvas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveNoise)->Unit(benchmark::kMillisecond);

void BM_PngEncodeCanvas(benchmark::State& state) {
    // Only a pointer is passed, so the size here must match the one canvas() is built with.
    for (auto _ : state) benchmark::DoNotOptimize(pngEncode(2048, 1536, canvas().data()));
}
BENCHMARK(BM_PngEncodeCanvas)->Unit(benchmark::kMillisecond);

void BM_PngDecodeCanvas(benchmark::State& state) {
    // Encoded once outside the loop, so only decoding is timed.
    std::vector<uint8_t> file = pngEncode(2048, 1536, canvas().data());
    for (auto _ : state) benchmark::DoNotOptimize(pngDecode(file.data(), file.size()));
}
BENCHMARK(BM_PngDecodeCanvas)->Unit(benchmark::kMillisecond);

}  // namespace
