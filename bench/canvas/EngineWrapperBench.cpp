// The engine wrapper's document-size buffers: the paper pattern tiled into layer 0 and an
// image placed into a layer, for the tablet's 2048 x 1536 drawing (12 MiB each), built once
// per change. The engine keeps nothing, so only the building counts.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "canvas/BriskoEngineWrapper.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/RecordingEngine.h"

namespace {

class Drawing : public BriskoCurrentDocument {
public:
    int64_t documentWidth() const override { return 2048; }
    int64_t documentHeight() const override { return 1536; }
    std::vector<int64_t>& modifiedLayers() override { return marks_; }

private:
    std::vector<int64_t> marks_;
};

// The tests' engine without a renderer behind it, writing nothing down.
struct QuietEngine : testsupport::RecordingEngine {
    void note(const char*, const std::string&) override {}
};

// A private folder for the user defaults (nothing is written: no time constant is set).
std::filesystem::path privateFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "ostrel-wrapper-bench-XXXXXX").string();
    if (mkdtemp(templ.data())) return templ;
    return std::filesystem::temp_directory_path();
}

struct Setup {
    std::filesystem::path folder = privateFolder();
    std::shared_ptr<Drawing> drawing = std::make_shared<Drawing>();
    core::UserDefaults defaults{folder / "defaults.plist"};
    BriskoEngineWrapperRef wrapper;
    Setup() {
        BriskoCurrentDocument::setCurrentDocument(drawing);
        wrapper = core::make<BriskoEngineWrapper>(defaults, std::make_shared<QuietEngine>());
    }
    ~Setup() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

void BM_PatternBuffer(benchmark::State& state) {
    Setup s;
    // The app's ruled tile when the resources are there, else the plain white tile.
    for (auto _ : state) benchmark::DoNotOptimize(s.wrapper->getImageFromPattern("paperPatternLines"));
    state.SetBytesProcessed(int64_t(state.iterations()) * 2048 * 1536 * 4);
}
BENCHMARK(BM_PatternBuffer)->Unit(benchmark::kMillisecond);

void BM_ImageIntoLayer(benchmark::State& state) {
    Setup s;
    gfx::PixelBuffer px = gfx::PixelBuffer::make(1024, 768);
    for (size_t i = 0; i < px.bytes.size(); ++i) px.bytes[i] = i % 4 == 3 ? 255 : uint8_t(i * 7);
    const gfx::ImageRef image = gfx::Image::make(std::move(px));
    for (auto _ : state) s.wrapper->loadImage_atIndex_multiplier(image, 1, 0.8);
    state.SetBytesProcessed(int64_t(state.iterations()) * 2048 * 1536 * 4);
}
BENCHMARK(BM_ImageIntoLayer)->Unit(benchmark::kMillisecond);

}  // namespace
