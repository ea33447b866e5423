// What a PSD import costs in memory and time: the hostile files of tests/fixtures/psd (each
// must end in a refusal at a small peak; goal: the tiny file under 64 MiB), a GIMP file, and
// a 4000 x 3000 canvas with 20 small layers.
//
// Each import runs in a child process, so its peak resident memory (ru_maxrss from wait4) is
// its own and not the benchmark's; "peak_MiB" is that figure, "refused" 1 for a refusal.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "documents/psd/PSDWriter.h"
#include "documents/psd/PsdImport.h"
#include "platform/core/Files.h"

namespace {

namespace fs = std::filesystem;

std::string fixture(const char* name) { return std::string(OSTREL_SOURCE_DIR) + "/tests/fixtures/psd/" + name; }

// A private folder for the files and the packages, removed at exit.
struct WorkFolder {
    fs::path path;
    WorkFolder() {
        std::string t = (fs::temp_directory_path() / "ostrel-psd-bench-XXXXXX").string();
        if (!::mkdtemp(t.data())) std::abort();
        path = t;
    }
    ~WorkFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& workFolder() {
    static const WorkFolder folder;
    return folder.path;
}

// A 4000 x 3000 drawing of 20 layers 300 x 200 pixels each, written by our own writer at
// their own place on a transparent canvas-size image.
std::string largeFile() {
    const fs::path path = workFolder() / "large.psd";
    if (fs::exists(path)) return path.string();
    const int W = 4000, H = 3000;
    PSDWriter writer({double(W), double(H)});
    std::vector<uint8_t> canvas(size_t(W) * H * 4, 0);
    for (int i = 0; i < 20; ++i) {
        std::fill(canvas.begin(), canvas.end(), 0);
        for (int y = 50 + i * 120; y < 250 + i * 120; ++y)
            for (int x = 100 + i * 150; x < 400 + i * 150; ++x) {
                uint8_t* p = &canvas[(size_t(y) * W + x) * 4];
                p[0] = uint8_t(i * 12);
                p[2] = uint8_t(255 - i * 12);
                p[3] = 255;
            }
        writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(
            {W, H, canvas.data()}, "Layer " + std::to_string(i + 1), 1, true, 1, {0, 0});
    }
    core::writeFileAtomically(path, writer.createPSDData());
    return path.string();
}

struct Run {
    bool refused = false;
    double peakMiB = 0;
};

Run importInChild(const std::string& psd) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        psd::PsdImportResult r = psd::importPsdToPackage(psd, workFolder() / "out.oxl", {}, {},
                                                         workFolder() / ("intermediate-" + std::to_string(::getpid())));
        ::_exit(r.ok() ? 0 : 3);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    Run run;
    run.refused = WIFEXITED(status) && WEXITSTATUS(status) == 3;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    return run;
}

void BM_PsdImport(benchmark::State& state, std::string (*file)()) {
    const std::string psd = file();
    Run run;
    for (auto _ : state) run = importInChild(psd);
    state.counters["peak_MiB"] = run.peakMiB;
    state.counters["refused"] = run.refused ? 1 : 0;
}

std::string tiny() { return fixture("hostile-tiny-huge-canvas.psd"); }
std::string eight() { return fixture("hostile-eight-canvas-layers.psd"); }
std::string many() { return fixture("hostile-300-layers.psd"); }
std::string gimp() { return fixture("gimp-baking.psd"); }

}  // namespace

BENCHMARK_CAPTURE(BM_PsdImport, tiny_huge_canvas_goal_under_64MiB, tiny)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PsdImport, eight_canvas_layers, eight)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PsdImport, three_hundred_layers, many)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PsdImport, gimp_64x48, gimp)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PsdImport, canvas_4000x3000_20_layers, largeFile)->Iterations(1)->Unit(benchmark::kMillisecond);
