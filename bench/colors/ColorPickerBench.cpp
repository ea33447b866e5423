// A drag in the colour panel's saturation-brightness square on the tablet profile (2 pixels a
// point): one step is the finger's move, the panel's live change (the slot button, the strip
// and the square told the new colour) and the commit that redraws what changed. The square's
// gradient is cached per hue, so a step only draws the marker over it; a hue change, which
// rebuilds the gradient, is measured beside it. The step's goal is reported as
// "Goal/sb_drag_step_ms" (<= 2 ms), as the engine's benchmark reports its goals.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "colors/VuvColorViewController.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/CommitLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"

namespace {

namespace fs = std::filesystem;

// The editor as the panel meets it: a colour model over a private settings file.
class BenchHost : public ui::ViewController, public OstrelColorHost {
    OSTREL_CLASS(BenchHost, ui::ViewController)
public:
    std::unique_ptr<core::UserDefaults> defaults;
    std::unique_ptr<OstrelColorModel> model;
    OstrelColorModel& colorModel() override { return *model; }
    core::ObjectRef colorSender() override { return self(); }
    void setColorValueForKey(const std::string& key, const gfx::Color& c) override { model->setColorForKey(key, c); }
};

struct Panel {
    std::string dir;
    std::unique_ptr<ui::HeadlessBackend> backend;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<BenchHost> host;
    std::shared_ptr<VuvColorViewController> panel;

    Panel() {
        std::string templ = (fs::temp_directory_path() / "ostrel-colors-bench-XXXXXX").string();
        if (mkdtemp(templ.data())) dir = templ;
        ui::setDeviceProfile(ui::DeviceProfile::tablet());
        backend = std::make_unique<ui::HeadlessBackend>();
        window = ui::Window::withScreenBounds();
        window->makeKeyAndVisible();
        host = core::make<BenchHost>();
        host->defaults = std::make_unique<core::UserDefaults>(fs::path(dir) / "settings.plist");
        host->model = std::make_unique<OstrelColorModel>(*host->defaults, host->weakSelf(),
                                                         [] { return std::vector<std::string>{"#ff0000", "#00ff00"}; });
        host->model->load();
        host->model->setColor0(gfx::Color::hsba(0.6, 0.7, 0.8, 1));
        window->setRootViewController(host);
        host->view()->setFrame(window->bounds());
        panel = VuvColorViewController::vuvColorViewControllerWithColorKey("color0");
        host->addChildViewController(panel);
        panel->view()->setFrame({20, 64, 320, 568});
        host->view()->addSubview(panel->view());
        panel->beginAppearance(true, false);
        panel->endAppearance();
        // The frame's composition and presentation are the compositor's cost, not the drag's.
        ui::CommitLoop::shared().setPresenter(nullptr);
        ui::CommitLoop::shared().commit();
    }
    ~Panel() {
        panel->beginAppearance(false, false);
        panel->endAppearance();
        window.reset();
        backend.reset();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    gfx::Point inSquare(double fx, double fy) const {
        auto& square = *panel->colorSaturationLightnessPicker;
        gfx::Rect b = square.bounds();
        return square.convertPoint_toView({b.size.width * fx, b.size.height * fy}, nullptr);
    }
};

double gStepMs = -1;

void BM_SaturationBrightnessDragStep(benchmark::State& state) {
    Panel p;
    p.backend->touchDown(1, p.inSquare(0.5, 0.5));
    ui::CommitLoop::shared().commit();
    int i = 0;
    for (auto _ : state) {
        // A finger moving in small circles: every step a new point, the hue never changes.
        const double fx = 0.5 + 0.3 * ((i % 16) / 16.0 - 0.5), fy = 0.5 + 0.3 * (((i * 7) % 16) / 16.0 - 0.5);
        p.backend->touchMove(1, p.inSquare(fx, fy));
        ui::CommitLoop::shared().commit();
        ++i;
    }
    p.backend->touchUp(1, p.inSquare(0.5, 0.5));
    state.counters["gradient_renders"] = p.panel->colorSaturationLightnessPicker->gradientRenderCount();
}
BENCHMARK(BM_SaturationBrightnessDragStep)->Unit(benchmark::kMillisecond);

// The figure the goal reads: the mean of a fixed run of steps.
void BM_SaturationBrightnessDragStepMean(benchmark::State& state) {
    for (auto _ : state) {
        Panel p;
        p.backend->touchDown(1, p.inSquare(0.5, 0.5));
        ui::CommitLoop::shared().commit();
        constexpr int kSteps = 200;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i) {
            p.backend->touchMove(1, p.inSquare(0.3 + 0.4 * (i % 20) / 20.0, 0.3 + 0.4 * ((i * 3) % 20) / 20.0));
            ui::CommitLoop::shared().commit();
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        p.backend->touchUp(1, p.inSquare(0.5, 0.5));
        gStepMs = ms / kSteps;
        state.counters["step_ms"] = gStepMs;
    }
}
BENCHMARK(BM_SaturationBrightnessDragStepMean)->Iterations(1)->Unit(benchmark::kMillisecond);

// For comparison: a step of the hue strip, which rebuilds the square's gradient.
void BM_HueDragStep(benchmark::State& state) {
    Panel p;
    auto& strip = *p.panel->colorHuePicker;
    gfx::Rect b = strip.bounds();
    const gfx::Point start = strip.convertPoint_toView({b.size.width / 2, b.size.height / 2}, nullptr);
    p.backend->touchDown(1, start);
    ui::CommitLoop::shared().commit();
    int i = 0;
    for (auto _ : state) {
        p.backend->touchMove(1, {start.x + double(i % 2 ? 3 : -3), start.y});
        ui::CommitLoop::shared().commit();
        ++i;
    }
    p.backend->touchUp(1, start);
}
BENCHMARK(BM_HueDragStep)->Unit(benchmark::kMillisecond);

void BM_Goal_DragStep(benchmark::State& state) {
    if (gStepMs < 0) {
        state.SkipWithError("not measured in this run (run BM_SaturationBrightnessDragStepMean)");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
    }
    state.counters["value"] = gStepMs;
    state.counters["goal"] = 2;
    state.counters["lower_is_better"] = 1;
}
BENCHMARK(BM_Goal_DragStep)->Name("Goal/sb_drag_step_ms")->Iterations(1);

}  // namespace
