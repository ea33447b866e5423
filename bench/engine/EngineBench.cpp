// The engine's benchmark: how fast the engine draws on a tablet canvas.
//
// A 2048 x 1536 canvas at content scale 2 (1024 x 768 points), paper and five layers with
// paint, the shipped pencil preset, fixed seeds and synthetic strokes at fixed speeds, on
// headless EGL (llvmpipe; `make bench` fixes LP_NUM_THREADS). Each benchmark runs its figure
// once and reports it as counters (milliseconds unless named otherwise), with the goal beside
// it where there is one; `make bench` also writes them as JSON. Not pass/fail.
//
// Each goal is also reported on its own, after the figures, as a benchmark named
// "Goal/<figure>" with the counters "value" and "goal" (in the figure's unit) and
// "lower_is_better" (1 or 0), so that a script can compare them. A goal whose figure was not
// measured in the run (filtered out, or not measured by this benchmark yet) is reported as an
// error naming why.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/engine/BenchHome.h"
#include "engine/brushes/brush_input.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/composite_changes.h"
#include "engine/gl.h"
#include "engine/gl_utils.h"
#include "engine/render_layer.h"
#include "engine/renderer.h"
#include "engine/renderer_state.h"
#include "engine/snapshots.h"
#include "platform/gl/HeadlessGL.h"

namespace {

constexpr int kWidth = 2048, kHeight = 1536;  // canvas and view pixels
constexpr float kScale = 2;
constexpr int kLayers = 5;
constexpr double kInputHz = 120, kFrameHz = 60;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// The figures measured in this run, by goal name.
std::map<std::string, double>& goalFigures() {
    static std::map<std::string, double> figures;
    return figures;
}

void recordGoalFigure(const std::string& figure, double value) { goalFigures()[figure] = value; }

// The full recomposite's median by visible layer count.
std::map<int, double>& recompositeMedians() {
    static std::map<int, double> medians;
    return medians;
}

bool glReady() {
    static bool ready = [] {
        // Snapshot files and presets go to a private home, removed at exit.
        benchhome::privateHome("ostrel-engine-bench");
        // llvmpipe's thread count is fixed unless the caller chose one.
        setenv("LP_NUM_THREADS", "4", 0);
        gl::HeadlessGL& g = gl::HeadlessGL::shared();
        return g.available() && g.makeCurrent();
    }();
    return ready;
}

void frame() {
    rendererDrawFrame();
    glFinish();
}

// A frame that composites every layer, without the copy of the layers under the current
// one that frames draw from.
void fullFrame() {
    compositeSetLayersBelowCopy(false);
    compositeMarkFull();
    frame();
    compositeSetLayersBelowCopy(true);
}

// The median of frames that recomposite every layer in the current state: what the frames
// measured below would spend on compositing if they redrew the whole canvas.
double fullFrameMs() {
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fullFrame();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// A fresh engine: the canvas (2048 x 1536 unless given), five layers (or `layers`) each with
// a band of paint, the last one current, the pencil preset loaded. Returns null, or why it
// could not be set up.
const char* setUpEngine(const char* preset = "xmls/pencil.02.xml", int width = kWidth, int height = kHeight,
                        int layers = kLayers) {
    if (!glReady()) return "no headless GL";
    std::srand(1);
    brushSetRandomSeed(1);
    gl::HeadlessGL::shared().defaultFramebuffer(width, height).bind();
    rendererReset();
    rendererInit(width, height, kScale, kScale);
    rendererSetViewSize(width, height, kScale, kScale);
    for (int i = 1; i < layers; ++i) rendererAddLayer(0);
    frame();
    if (rendererGetLayerCount() != layers + 1) return "layers could not be added";
    for (int i = 1; i <= layers; ++i) {
        RenderLayer* l = layerAt(uint32_t(i));
        renderLayerBind(l);
        glEnable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // A band per layer, half-transparent, overlapping its neighbours.
        glScissor(0, (i - 1) * height / (layers + 1), width, 2 * height / (layers + 1));
        glClearColor(0.1f * float(i % 10) * 0.5f, 0.2f * 0.5f, 0.5f * 0.5f, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        l->empty = 0;
    }
    rendererSetCurrentLayerIndex(layers);
    if (preset) rendererLoadPreset(std::make_shared<const std::string>(preset), nullptr);
    frame();
    if (preset && !rendererState().objects.brush) return "the preset did not load (OSTREL_RESOURCES?)";
    return nullptr;
}

bool freshEngine(benchmark::State& state, const char* preset = "xmls/pencil.02.xml", int width = kWidth,
                 int height = kHeight) {
    if (const char* why = setUpEngine(preset, width, height)) {
        state.SkipWithError(why);
        return false;
    }
    return true;
}

// Finger input on a fixed clock: each frame gets inputHz / frameHz samples along a path.
class Finger {
public:
    void begin(float x, float y) {
        x_ = x;
        y_ = y;
        rendererOnTouchBegan(tick(), x, y);
    }
    // Moves towards (x, y) at speed (view pixels per second) for one frame's samples;
    // returns whether the point was reached.
    bool frameTowards(float x, float y, float speed) {
        const int samples = int(kInputHz / kFrameHz);
        const float step = speed / float(kInputHz);
        bool reached = false;
        for (int i = 0; i < samples && !reached; ++i) {
            const float dx = x - x_, dy = y - y_;
            const float d = std::hypot(dx, dy);
            if (d <= step) {
                x_ = x;
                y_ = y;
                reached = true;
            } else {
                x_ += dx * step / d;
                y_ += dy * step / d;
            }
            rendererOnTouchMoved(tick(), x_, y_);
        }
        return reached;
    }
    void end() { rendererOnTouchEnded(tick(), x_, y_); }
    // A whole stroke along the points, with a frame per frame's samples; the end waits for
    // the caller.
    void path(const std::vector<std::pair<float, float>>& points, float speed) {
        begin(points[0].first, points[0].second);
        for (size_t i = 1; i < points.size(); ++i)
            while (!frameTowards(points[i].first, points[i].second, speed)) frame();
        frame();
    }

private:
    uint64_t tick() {
        t_ += 1000.0 / kInputHz;
        return uint64_t(t_);
    }
    double t_ = 1000;
    float x_ = 0, y_ = 0;
};

// A zigzag filling a square of side pixels at (x, y).
std::vector<std::pair<float, float>> zigzag(float x, float y, float side, int rows) {
    std::vector<std::pair<float, float>> p;
    for (int r = 0; r <= rows; ++r) {
        const float yy = y + side * float(r) / float(rows);
        p.push_back({r % 2 ? x + side : x, yy});
        p.push_back({r % 2 ? x : x + side, yy});
    }
    return p;
}

const std::vector<std::pair<float, float>> kFullCanvas = {{4, 4}, {kWidth - 4.0f, kHeight - 4.0f}, {4, kHeight - 4.0f}, {kWidth - 4.0f, 4}};

// ---- Frame time while a stroke is drawn ---------------------------------------------------

// A round brush of 256 pixels (128 points at content scale 2), written into the private home.
const char* brush256Preset() {
    static const std::string path = [] {
        const std::string p = benchhome::privateHome("ostrel-engine-bench").path() + "/round256.01.xml";
        std::ofstream(p) << "<Preset layerWet=\"false\"><PT1 timeConstant=\"0.015\"/><Brush brushWidth=\"128\" "
                            "color.a=\"0.6\" flow=\"0.05\" brushName=\"brushDab:1\" "
                            "shader=\"coloredPremultipliedAlphaOnlyShader\"/></Preset>";
        return p;
    }();
    return path.c_str();
}

// Strokes back and forth across the canvas at a speed, with the pencil (0) or the 256 px
// brush (1). Every fourth frame gets no new input (the finger holds still for a frame, or the
// input arrives late): those frames lay no dab and are measured too. The frames that end a
// stroke are left out.
void BM_FrameDuringStroke(benchmark::State& state) {
    const float speed = float(state.range(0));  // view pixels per second
    const bool brush256 = state.range(1) != 0;
    std::vector<double> times, still;
    for (auto _ : state) {
        if (!freshEngine(state, brush256 ? brush256Preset() : "xmls/pencil.02.xml")) return;
        Finger f;
        const float rows[] = {300, 700, 1100};
        for (float y : rows) {
            f.begin(100, y);
            frame();
            bool reached = false;
            for (int n = 1; !reached; ++n) {
                const bool idle = n % 4 == 0;
                const auto t0 = Clock::now();
                if (!idle) reached = f.frameTowards(kWidth - 100.0f, y + 200, speed);
                frame();
                (idle ? still : times).push_back(msSince(t0));
            }
            f.end();
            frame();
        }
    }
    std::vector<double> all = times;
    all.insert(all.end(), still.begin(), still.end());
    state.counters["frames"] = double(all.size());
    state.counters["median_ms"] = percentile(all, 0.5);
    state.counters["p95_ms"] = percentile(all, 0.95);
    state.counters["p95_drawing_ms"] = percentile(times, 0.95);
    state.counters["p95_still_ms"] = percentile(still, 0.95);
    state.counters["goal_p95_ms"] = 4;
    if (speed == 1000)
        recordGoalFigure(brush256 ? "stroke_frame_p95_ms_brush256" : "stroke_frame_p95_ms_pencil", percentile(all, 0.95));
}
BENCHMARK(BM_FrameDuringStroke)
    ->ArgNames({"px_per_s", "brush256"})
    ->Args({1000, 0})
    ->Args({4000, 0})
    ->Args({1000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- Full recomposite of paper and layers ------------------------------------------------
// Every layer composited (not the copy of those under the current one the other frames use).

void BM_FullRecomposite(benchmark::State& state) {
    const int visible = int(state.range(0));
    std::vector<double> times;
    for (auto _ : state) {
        if (!freshEngine(state, nullptr)) return;
        for (int i = 1; i <= kLayers; ++i) layerAt(uint32_t(i))->hidden = i > visible ? 1 : 0;
        frame();
        for (int i = 0; i < 30; ++i) {
            const auto t0 = Clock::now();
            fullFrame();  // a frame without changes composites nothing
            times.push_back(msSince(t0));
        }
    }
    state.counters["layers"] = visible;
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["per_layer_ms"] = visible > 0 ? percentile(times, 0.5) / visible : 0;
    recompositeMedians()[visible] = percentile(times, 0.5);
}
BENCHMARK(BM_FullRecomposite)->DenseRange(0, kLayers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cost of one more visible layer: the least-squares slope of the medians above over the
// layer count (the paper and the clear are the intercept).
void BM_FullRecompositeSlope(benchmark::State& state) {
    for (auto _ : state) {
    }
    const auto& m = recompositeMedians();
    if (m.size() < 2) {
        state.SkipWithError("run BM_FullRecomposite first");
        return;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [n, t] : m) {
        sx += n;
        sy += t;
        sxx += double(n) * n;
        sxy += n * t;
    }
    const double k = double(m.size());
    state.counters["per_layer_ms"] = (k * sxy - sx * sy) / (k * sxx - sx * sx);
    state.counters["no_layers_ms"] = (sy - state.counters["per_layer_ms"] * sx) / k;
}
BENCHMARK(BM_FullRecompositeSlope)->Iterations(1);

// ---- Stroke end and undo -------------------------------------------------------------------

// The frame that ends a 200 x 200 pixel stroke (snapshot read, commit, queued work), on the
// tablet canvas and on one of 4096 x 3072 pixels.
void BM_StrokeEnd200(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    std::vector<double> times;
    for (auto _ : state) {
        if (!freshEngine(state, "xmls/pencil.02.xml", width, height)) return;
        Finger f;
        for (int i = 0; i < 20; ++i) {
            f.path(zigzag(200 + 10 * float(i), 300, 200, 4), 3000);
            const auto t0 = Clock::now();
            f.end();
            frame();
            times.push_back(msSince(t0));
            snapshotWaitForSaves(5000);
        }
    }
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p95_ms"] = percentile(times, 0.95);
    state.counters["full_frame_ms"] = fullFrameMs();
    const bool large = width > kWidth;
    state.counters["goal_ms"] = large ? 7.5 : 5;
    recordGoalFigure(large ? "stroke_end_4096x3072_ms" : "stroke_end_ms", percentile(times, 0.5));
}
BENCHMARK(BM_StrokeEnd200)
    ->ArgNames({"w", "h"})
    ->Args({kWidth, kHeight})
    ->Args({2 * kWidth, 2 * kHeight})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Undo of a 200 x 200 stroke whose snapshot is still in memory (the saver held back), and of
// a full-canvas stroke whose snapshot is only in its file.
void BM_Undo(benchmark::State& state) {
    const bool fromFile = state.range(0) != 0;
    std::vector<double> times;
    for (auto _ : state) {
        if (!freshEngine(state)) return;
        Finger f;
        for (int i = 0; i < 10; ++i) {
            snapshotHoldSaver(!fromFile);
            if (fromFile)
                f.path(kFullCanvas, 40000);
            else
                f.path(zigzag(300, 300, 200, 4), 3000);
            f.end();
            frame();
            if (fromFile) snapshotWaitForSaves(10000);
            if (!rendererCanUndo()) {
                snapshotHoldSaver(false);
                state.SkipWithError("nothing to undo (the undo stack is not built?)");
                return;
            }
            const auto t0 = Clock::now();
            rendererUndo();
            frame();
            times.push_back(msSince(t0));
            snapshotHoldSaver(false);
            rendererClearUndoStack();
            frame();
            snapshotWaitForSaves(10000);
        }
    }
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["full_frame_ms"] = fullFrameMs();
    state.counters["goal_ms"] = fromFile ? 40 : 5;
    recordGoalFigure(fromFile ? "undo_from_file_ms" : "undo_from_memory_ms", percentile(times, 0.5));
}
BENCHMARK(BM_Undo)->ArgName("from_file")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Flood fill and drying -----------------------------------------------------------------

void BM_FloodFillEmptyCanvas(benchmark::State& state) {
    std::vector<double> times;
    for (auto _ : state) {
        if (!freshEngine(state)) return;
        rendererAddLayer(0);
        frame();
        const unsigned index = unsigned(rendererGetLayerCount() - 1);
        for (int i = 0; i < 5; ++i) {
            rendererEraseLayer(index, 0);
            rendererClearUndoStack();
            frame();
            snapshotWaitForSaves(10000);
            const auto t0 = Clock::now();
            rendererFillLayerWithColorAtPosition(int(index), {nullptr}, {}, {}, kWidth / 2.0f, kHeight / 2.0f, 1, 1, 1);
            frame();
            times.push_back(msSince(t0));
        }
        if (layerAt(index)->empty) state.SkipWithError("the fill did not paint (no fill handler?)");
    }
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["full_frame_ms"] = fullFrameMs();
    state.counters["goal_ms"] = 100;
    recordGoalFigure("flood_fill_ms", percentile(times, 0.5));
}
BENCHMARK(BM_FloodFillEmptyCanvas)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Drying a full-canvas wet stroke (the goal), and a 200 x 200 pixel one (drying draws around
// the wet paint only).
void BM_DryWetStroke(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    std::vector<double> times;
    for (auto _ : state) {
        if (!freshEngine(state, "xmls/watercolor.02.xml")) return;
        Finger f;
        for (int i = 0; i < 3; ++i) {
            if (full)
                f.path(kFullCanvas, 40000);
            else
                f.path(zigzag(900, 600, 200, 4), 3000);
            f.end();
            frame();
            const auto t0 = Clock::now();
            if (!rendererDry()) {
                state.SkipWithError("the stroke left nothing to dry");
                return;
            }
            frame();
            times.push_back(msSince(t0));
        }
    }
    state.counters["median_ms"] = percentile(times, 0.5);
    if (!full) return;
    state.counters["goal_ms"] = 300;
    recordGoalFigure("drying_ms", percentile(times, 0.5));
}
BENCHMARK(BM_DryWetStroke)->ArgName("full_canvas")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Dabs per second -----------------------------------------------------------------------

// The stamp brush's own drawing (no frame, no compositing) into the canvas-size default
// framebuffer with a pixel projection, so a dab's width is its size in pixels.
void BM_DabsPerSecond(benchmark::State& state) {
    if (!freshEngine(state, nullptr)) return;
    rendererReset();  // the brush draws on its own at content scale 1; the renderer keeps nothing bound
    engineSetGLAlive(true);
    gl::HeadlessGL::shared().defaultFramebuffer(kWidth, kHeight).bind();
    glViewport(0, 0, kWidth, kHeight);
    ffSelectMatrix(FFMatrix::Projection);
    ffIdentity();
    ffOrtho(0, kWidth, kHeight, 0, -1, 1);
    ffSelectMatrix(FFMatrix::None);
    const float width = float(state.range(0));
    BrushObject* o = brushCreate();
    Brush* b = brushCast(o);
    b->brushWidth = b->tapWidth = width;
    b->flow = 0.1f;
    b->color[3] = 0.3f;
    brushSetBrushName(b, "brushDab:1");
    o->ops->setShader(o, "coloredPremultipliedAlphaOnlyShader");
    const float step = b->flow * width;
    const int dabsPerRun = 1280;
    float rect[4];
    int64_t dabs = 0;
    double ms = 0;
    // Back and forth across the canvas, a dab's width lower each pass, so the dabs cover the
    // canvas rather than one line of it; each run's stroke goes on where the one before
    // stopped, so no run draws over pixels a run before it left in the caches. An untimed
    // stroke first: the first draw of a program in a process compiles it (about 10 ms with
    // llvmpipe), which is no cost per dab.
    float x = 32, y = 32, direction = 1;
    auto stroke = [&] {
        o->ops->beginStroke(o);
        float remaining = step * dabsPerRun;
        while (remaining > 0) {
            const float rowLeft = direction > 0 ? float(kWidth - 32) - x : x - 32;
            const float length = std::min(remaining, rowLeft);
            o->ops->drawSegment(o, x, y, x + direction * length, y, 1, rect);
            x += direction * length;
            remaining -= length;
            if (length < rowLeft) break;
            direction = -direction;
            const float next = y + width > kHeight - 32 ? 32 : y + width;
            o->ops->drawSegment(o, x, y, x, next, 1, rect);
            remaining -= std::fabs(next - y);
            y = next;
        }
        o->ops->endStroke(o);
        o->ops->flushDabs(o, 1, rect);
        glFinish();
    };
    stroke();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        stroke();
        ms += msSince(t0);
        dabs += b->drawnCount;
    }
    // What the brush drew with: content scale 1, so its radius is half the width in pixels.
    state.counters["content_scale"] = brushInputCurrent().contentScaleX;
    state.counters["drawn_radius_px"] = b->radius;
    brushFree(o);
    engineSetGLAlive(false);
    state.counters["dab_px"] = width;
    state.counters["dabs_per_s"] = ms > 0 ? double(dabs) / (ms / 1000) : 0;
    recordGoalFigure("dabs_per_s_" + std::to_string(int(width)) + "px", ms > 0 ? double(dabs) / (ms / 1000) : 0);
}
BENCHMARK(BM_DabsPerSecond)->Arg(4)->Arg(16)->Arg(64)->Arg(256)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Peak resident memory --------------------------------------------------------------------

double residentMiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024;
    return 0;
}

constexpr int kPeakMemoryLayers = 16;
constexpr const char* kPeakMemoryRunFlag = "--peak-memory-run";

// One run of the peak-memory figure, in the process main() starts for it: 16 layers, 100
// quick full-canvas strokes with their undo snapshots, the saver drained. Prints the
// process's peak resident set and its resident set before the strokes and at the end.
int peakMemoryRun() {
    if (const char* why = setUpEngine("xmls/pencil.02.xml", kWidth, kHeight, kPeakMemoryLayers)) {
        std::fprintf(stderr, "%s\n", why);
        return 1;
    }
    const double before = residentMiB("VmRSS:");
    Finger f;
    for (int i = 0; i < 100; ++i) {
        f.path({{4, 4 + float(i)}, {kWidth - 4.0f, kHeight - 4.0f - float(i)}}, 60000);
        f.end();
        frame();
    }
    if (!snapshotWaitForSaves(60000)) {
        std::fprintf(stderr, "the snapshot saver did not drain\n");
        return 1;
    }
    std::printf("peak-memory peak %f\npeak-memory before %f\npeak-memory after %f\npeak-memory live %d\n",
                residentMiB("VmHWM:"), before, residentMiB("VmRSS:"), snapshotLiveCount());
    std::fflush(stdout);
    return 0;
}

// Runs peakMemoryRun in a process of its own (this program again, with the run flag); its
// figures by name, empty when it failed.
std::map<std::string, double> peakMemoryChild() {
    std::map<std::string, double> figures;
    int out[2];
    if (pipe(out) != 0) return figures;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char self[] = "/proc/self/exe";
    char flag[64];
    std::snprintf(flag, sizeof flag, "%s", kPeakMemoryRunFlag);
    char* argv[] = {self, flag, nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while (spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return figures;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string tag, name;
        double value;
        if (fields >> tag >> name >> value && tag == "peak-memory") figures[name] = value;
    }
    return figures;
}

// The peak resident set of 100 quick full-canvas strokes with their undo snapshots on 16
// layers, each of three runs in a fresh process (so nothing earlier in this one, and no
// other run, counts), its spread over the runs, and what stays resident at a run's end.
void BM_PeakMemory100Strokes(benchmark::State& state) {
    std::vector<double> peaks;
    std::map<std::string, double> last;
    for (auto _ : state) {
        for (int run = 0; run < 3; ++run) {
            last = peakMemoryChild();
            if (!last.count("peak")) {
                state.SkipWithError("a peak-memory run failed (see its output above)");
                return;
            }
            peaks.push_back(last["peak"]);
            state.counters["peak_run" + std::to_string(run) + "_MiB"] = peaks.back();
        }
    }
    const double most = *std::max_element(peaks.begin(), peaks.end());
    const double least = *std::min_element(peaks.begin(), peaks.end());
    state.counters["layers"] = kPeakMemoryLayers;
    state.counters["resident_before_strokes_MiB"] = last["before"];
    state.counters["resident_at_end_MiB"] = last["after"];
    state.counters["live_snapshots"] = last["live"];
    state.counters["peak_resident_MiB"] = most;
    state.counters["peak_spread_percent"] = least > 0 ? 100 * (most - least) / least : 0;
    state.counters["goal_peak_MiB"] = 600;
    recordGoalFigure("peak_memory_MiB", most);
    recordGoalFigure("peak_memory_spread_percent", state.counters["peak_spread_percent"]);
}
BENCHMARK(BM_PeakMemory100Strokes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Goals -----------------------------------------------------------------------------------

struct Goal {
    const char* figure;  // the name under which the figure is recorded
    double goal;
    bool lowerIsBetter;
    const char* measuredBy;  // the benchmark that records it, or nullptr while none does
};

constexpr Goal kGoals[] = {
    {"stroke_frame_p95_ms_pencil", 4, true, "BM_FrameDuringStroke/px_per_s:1000/brush256:0"},
    {"stroke_frame_p95_ms_brush256", 4, true, "BM_FrameDuringStroke/px_per_s:1000/brush256:1"},
    {"stroke_end_ms", 5, true, "BM_StrokeEnd200/w:2048/h:1536"},
    {"stroke_end_4096x3072_ms", 7.5, true, "BM_StrokeEnd200/w:4096/h:3072"},
    {"undo_from_memory_ms", 5, true, "BM_Undo/from_file:0"},
    {"undo_from_file_ms", 40, true, "BM_Undo/from_file:1"},
    {"flood_fill_ms", 100, true, "BM_FloodFillEmptyCanvas"},
    {"drying_ms", 300, true, "BM_DryWetStroke/full_canvas:1"},
    {"peak_memory_MiB", 600, true, "BM_PeakMemory100Strokes"},
    {"peak_memory_spread_percent", 10, true, "BM_PeakMemory100Strokes"},
    {"dabs_per_s_4px", 500000, false, "BM_DabsPerSecond/4"},
    {"dabs_per_s_16px", 300000, false, "BM_DabsPerSecond/16"},
    {"dabs_per_s_64px", 40000, false, "BM_DabsPerSecond/64"},
    {"dabs_per_s_256px", 3000, false, "BM_DabsPerSecond/256"},
};

void BM_Goal(benchmark::State& state, const Goal& goal) {
    const auto& figures = goalFigures();
    const auto it = figures.find(goal.figure);
    if (it == figures.end()) {
        const std::string why = goal.measuredBy ? std::string("not measured in this run (run ") + goal.measuredBy + ")"
                                                : std::string("not measured by this benchmark yet");
        state.SkipWithError(why.c_str());
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
    }
    state.counters["value"] = it->second;
    state.counters["goal"] = goal.goal;
    state.counters["lower_is_better"] = goal.lowerIsBetter ? 1 : 0;
}

// Registered after every BENCHMARK above, so they run, and print, after the figures.
[[maybe_unused]] const bool kGoalsRegistered = [] {
    for (const Goal& g : kGoals)
        benchmark::RegisterBenchmark((std::string("Goal/") + g.figure).c_str(), BM_Goal, g)->Iterations(1);
    return true;
}();

}  // namespace

// The benchmark's own main: a peak-memory run when started for one, else the benchmarks.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kPeakMemoryRunFlag) == 0) return peakMemoryRun();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
