// Drawing and codec costs of platform/gfx: what a view redraw or an image load pays.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/gfx/Context.h"
#include "platform/gfx/codec/Codec.h"

using namespace gfx;

namespace {

// A fill into the context's own bytes (no copy per call).
void BM_FillOwnBytes(benchmark::State& state) {
    BitmapContext ctx(int(state.range(0)), int(state.range(0)));
    ctx.setFillColor(Color::red().withAlpha(0.5));
    for (auto _ : state) ctx.fillRect(Rect(0, 0, double(state.range(0)), double(state.range(0))));
}
BENCHMARK(BM_FillOwnBytes)->Arg(256)->Arg(1024);

// The same over caller bytes: each call converts the touched rows in and out.
void BM_FillCallerBytes(benchmark::State& state) {
    int n = int(state.range(0));
    std::vector<uint8_t> bytes(size_t(n) * n * 4);
    BitmapContext ctx(bytes.data(), n, n, 0);
    ctx.setFillColor(Color::red().withAlpha(0.5));
    for (auto _ : state) ctx.fillRect(Rect(0, 0, n, n));
}
BENCHMARK(BM_FillCallerBytes)->Arg(256)->Arg(1024);

// A blend mode that needs the coverage composite.
void BM_FillCopyMode(benchmark::State& state) {
    int n = int(state.range(0));
    BitmapContext ctx(n, n);
    ctx.setBlendMode(BlendMode::Copy);
    ctx.setFillColor(Color::blue().withAlpha(0.5));
    for (auto _ : state) ctx.fillEllipseInRect(Rect(0, 0, n, n));
}
BENCHMARK(BM_FillCopyMode)->Arg(256)->Arg(1024);

void BM_DrawImageScaled(benchmark::State& state) {
    ImageRef img = Image::make(PixelBuffer::make(512, 512));
    BitmapContext ctx(768, 768);
    for (auto _ : state) ctx.drawImage(Rect(0, 0, 768, 768), img);
}
BENCHMARK(BM_DrawImageScaled);

void BM_DecodePNG(benchmark::State& state) {
    codec::RgbaBuffer b;
    b.width = b.height = 512;
    b.pixels.resize(512 * 512 * 4);
    for (size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i] = uint8_t(i * 7 + i / 2048);
    auto png = codec::encodePNG(b);
    for (auto _ : state) benchmark::DoNotOptimize(codec::decodePNG(png));
}
BENCHMARK(BM_DecodePNG);

}  // namespace
