// A refresh of the layers panel's thumbnails: 16 layers (the paper and 15 painted ones) of a
// 2048 x 1536 drawing on the tablet profile (768 x 1024 points at scale 2, so each layer is
// asked for at 1536 x 1152 pixels), the panel open over the editor as the app shows it, the
// real engine on headless EGL.
//
// One refresh on the main thread is: the 16 requests (they only queue under the engine's
// lock), the 16 answers handed to the background as they arrive in the engine's frame, and
// setting the 16 finished images with the commit that draws the rows again. The goal reads
// their sum per refresh ("Goal/thumbnail_refresh_main_ms", <= 2 ms). The engine's read-back
// of the 16 layers runs inside its frame (a canvas frame with the requests against one
// without) and the thumbnails' building runs on the global queues; both are reported beside
// it, without a goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelView.h"
#include "documents/BriskoDocument.h"
#include "documents/OstrelFileManager.h"
#include "editor/OstrelLayersPanelHost.h"
#include "editor/OstrelViewController.h"
#include "editor/model/BriskoLayersHost.h"
#include "engine/OstrelEngine.h"
#include "layers/BriskoLayersViewController.h"
#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/CommitLoop.h"
#include "tests/support/AppHarness.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLayers = 16;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Keeps the engine's answers, to hand the same answers to the panel again.
class Answers : public core::Object {
    OSTREL_CLASS(Answers, core::Object)
public:
    static void registerMethods(core::Methods<Answers>& m) { m.add("onLayerRawDataReady:", &Answers::onLayerRawDataReady); }
    std::vector<core::Value> answers;
    void onLayerRawDataReady(const core::Value& args) { answers.push_back(args); }
};

// The editor with a 16-layer drawing and the layers panel open over it.
struct Scene {
    testsupport::AppHarness app;
    std::shared_ptr<OstrelViewController> editor;
    std::shared_ptr<BriskoLayersViewController> panel;
    std::string error;

    Scene() {
        if (!app.glAvailable()) {
            error = "no headless GL";
            return;
        }
        editor = app.showEditor();
        if (!editor || !editor->canvas()) {
            error = "no editor";
            return;
        }
        editorlayouts::installLayersPanelHost();
        app.fileManager()->startNewWithDocumentSize({2048, 1536});
        frame();
        app.runFor(0.1);
        auto wrapper = app.wrapper();
        auto engine = app.services().engine();
        while (wrapper->numberOfLayers() < kLayers) wrapper->addLayer();
        auto document = app.fileManager()->currentDocument();
        const int W = document ? int(document->documentWidth()) : 0, H = document ? int(document->documentHeight()) : 0;
        if (W != 2048 || H != 1536) {
            error = "the drawing is " + std::to_string(W) + " x " + std::to_string(H) + ", not 2048 x 1536";
            return;
        }
        // Each painted layer a different band of colour, so that each thumbnail crops differently.
        for (int i = 1; i < kLayers; ++i) {
            std::vector<uint8_t> rgba(size_t(W) * H * 4, 0);
            const int top = (i * 97) % (H - 200), left = (i * 131) % (W - 600);
            for (int y = top; y < top + 200; ++y)
                for (int x = left; x < left + 600; ++x) {
                    uint8_t* p = &rgba[(size_t(y) * W + x) * 4];
                    p[0] = uint8_t(i * 15), p[1] = uint8_t(255 - i * 15), p[2] = 128, p[3] = 255;
                }
            engine->setLayerBaseRawData(i, hostNewByteArray(nullptr, rgba.data(), rgba.size()), nullptr);
        }
        frame();
        BriskoLayersViewController::showLayersOnView(editor->view());
        panel = BriskoLayersViewController::current();
        if (!panel) {
            error = "the panel did not open";
            return;
        }
        for (int i = 0; i < 10; ++i) {
            app.runFor(0.1);
            frame();
            core::drainGlobalQueues();
        }
        app.runFor(0.1);
        if (panel->layerButtons().size() != size_t(kLayers)) error = "the panel shows no 16 rows";
        // The frame's composition and presentation are the compositor's cost, not the refresh's.
        ui::CommitLoop::shared().setPresenter(nullptr);
    }
    ~Scene() {
        if (panel && panel->didCloseHandler) panel->didCloseHandler(*panel);
        core::drainGlobalQueues();
        if (app.glAvailable()) app.runFor(0.1);
        BriskoLayersHost::install(nullptr);
    }
    // The canvas's frame: the engine serves what is queued.
    void frame() {
        editor->canvas()->setNeedsDisplay();
        editor->canvas()->display();
    }
    std::vector<int64_t> all() const {
        std::vector<int64_t> v;
        for (int64_t i = 0; i < kLayers; ++i) v.push_back(i);
        return v;
    }
    int rowsWithThumbnails() const {
        int n = 0;
        for (const auto& row : panel->layerButtons()) n += row->imageView() && row->imageView()->image() ? 1 : 0;
        return n;
    }
};

struct Figures {
    double request = -1, answers = -1, show = -1, readback = -1, background = -1;
    bool measured() const { return request >= 0 && answers >= 0 && show >= 0; }
};
Figures gFigures;

// The figures, each the median over a fixed run of refreshes.
void BM_ThumbnailRefresh16Layers(benchmark::State& state) {
    for (auto _ : state) {
        Scene s;
        if (!s.error.empty()) {
            state.SkipWithError(s.error.c_str());
            return;
        }
        const gfx::Size size = s.panel->currentPreviewSize();
        std::vector<double> request, frameWith, frameWithout, background, show, answers;
        constexpr int kRounds = 8;
        for (int r = 0; r < kRounds; ++r) {
            // The engine's frame alone, then with the 16 requests queued.
            auto t0 = Clock::now();
            s.frame();
            frameWithout.push_back(msSince(t0));

            t0 = Clock::now();
            s.panel->loadInBackground(s.all());
            request.push_back(msSince(t0));
            t0 = Clock::now();
            s.frame();
            frameWith.push_back(msSince(t0));

            t0 = Clock::now();
            core::drainGlobalQueues();
            background.push_back(msSince(t0));

            // The finished images set on the main thread and the rows drawn again.
            t0 = Clock::now();
            core::RunLoop::main().runFor(0);
            show.push_back(msSince(t0));
        }
        // The answers alone: the engine's own answers handed to the panel again (each a fresh
        // copy, made outside the timing, as the engine boxes a fresh one for every call).
        auto keep = core::make<Answers>();
        auto engine = s.app.services().engine();
        for (int64_t k : s.all()) engine->getLayerCurrentRawData(int(k), keep, int(size.width), int(size.height), 1);
        s.frame();
        for (int r = 0; r < kRounds && keep->answers.size() == size_t(kLayers); ++r) {
            std::vector<core::Value> copies = keep->answers;
            const auto t0 = Clock::now();
            for (const auto& a : copies) s.panel->answerThumbnail(a, int(size.width), int(size.height));
            answers.push_back(msSince(t0));
            core::drainGlobalQueues();
            core::RunLoop::main().runFor(0);
        }
        gFigures.request = median(request);
        gFigures.answers = answers.empty() ? -1 : median(answers);
        gFigures.show = median(show);
        gFigures.readback = std::max(0.0, median(frameWith) - median(frameWithout));
        gFigures.background = median(background);
        state.counters["request_ms"] = gFigures.request;
        state.counters["answers_ms"] = gFigures.answers;
        state.counters["show_ms"] = gFigures.show;
        state.counters["main_thread_ms"] = gFigures.measured() ? gFigures.request + gFigures.answers + gFigures.show : -1;
        state.counters["engine_readback_in_frame_ms"] = gFigures.readback;
        state.counters["background_build_ms"] = gFigures.background;
        state.counters["request_width"] = size.width;
        state.counters["request_height"] = size.height;
        state.counters["rows_with_thumbnails"] = s.rowsWithThumbnails();
    }
}
BENCHMARK(BM_ThumbnailRefresh16Layers)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Goal_RefreshMainThread(benchmark::State& state) {
    if (!gFigures.measured()) {
        state.SkipWithError("not measured in this run (run BM_ThumbnailRefresh16Layers)");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
    }
    state.counters["value"] = gFigures.request + gFigures.answers + gFigures.show;
    state.counters["goal"] = 2;
    state.counters["lower_is_better"] = 1;
}
BENCHMARK(BM_Goal_RefreshMainThread)->Name("Goal/thumbnail_refresh_main_ms")->Iterations(1);

}  // namespace
