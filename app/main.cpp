// ostrel: the drawing pad. Starts the platform and, until the editor exists, shows the canvas
// over the whole window (or, with --test-pattern, a test pattern) in a window of the chosen
// device profile's size.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/AppServices.h"
#include "app/CanvasScreen.h"
#include "app/TestPattern.h"
#include "canvas/BriskoEngineWrapper.h"
#include "documents/OstrelFileManager.h"
#include "documents/OstrelFilePickerViewController.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"

namespace {

void usage() {
    std::printf(
        "usage: ostrel [--help] [--version] [--profile tablet|phone] [--window-scale S]\n"
        "              [--headless-screenshot FILE] [--quit-after SECONDS] [--test-pattern]\n"
        "              [--open PATH]\n"
        "  Ostrel, a drawing pad. Settings live in $XDG_CONFIG_HOME/ostrel, drawings in\n"
        "  $XDG_DATA_HOME/ostrel/Documents; OSTREL_HOME moves all of them under one folder.\n"
        "  --profile              the simulated device (tablet by default)\n"
        "  --window-scale S       window pixels per point (1 by default)\n"
        "  --headless-screenshot  render one frame without a display and write it as PNG\n"
        "  --quit-after SECONDS   quit by itself (checks and demonstrations)\n"
        "  --test-pattern         show the test pattern instead of the canvas\n"
        "  --open PATH            open a drawing (.oxl), a PSD file or a picture at start\n"
        "Drawings, PSD files and pictures dropped on the window are opened too.\n"
        "Input: the mouse is one finger; right click is a two-finger tap, shift + right click a\n"
        "three-finger tap, middle drag a two-finger move, ctrl + wheel a pinch. F5 turns the\n"
        "device, F6 lays it flat, F7 switches light and dark appearance.\n");
}

// A file the app may open: a drawing, a PSD file or a picture.
bool isOpenable(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (ext.empty()) return false;
    ext.erase(0, 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& allowed : OstrelFilePickerViewController::allowedExtensions())
        if (ext == allowed) return true;
    return false;
}

// Opens the window with the canvas (or the test pattern) once the application has launched,
// then the drawing to resume (or the file given with --open).
class AppDelegate : public ui::ApplicationDelegate {
public:
    bool testPattern = false;
    bool application_didFinishLaunchingWithOptions(ui::Application&, const core::Dictionary&) override {
        window = ui::Window::withScreenBounds();
        if (testPattern) {
            window->addSubview(makeTestPatternView(window->bounds()));
        } else {
            canvasScreen = makeCanvasScreen(window->bounds());
            window->addSubview(canvasOf(*canvasScreen));
        }
        window->makeKeyAndVisible();
        if (!testPattern) {
            showCanvas(*OstrelServices::current(), canvasOf(*canvasScreen));
            OstrelFileManager::sharedFileManager()->loadItemAtIndex_withCompletion(0, nullptr);
        }
        return true;
    }
    // Files dropped on the window arrive as file URLs.
    std::optional<bool> application_openURL_options(ui::Application&, const std::string& url,
                                                     const core::Dictionary&) override {
        static const std::string scheme = "file://";
        if (testPattern || url.rfind(scheme, 0) != 0) return false;
        const std::filesystem::path path(url.substr(scheme.size()));
        std::error_code ec;
        if (!isOpenable(path) || !std::filesystem::exists(path, ec)) {
            core::log("Not a file Ostrel opens: %s", path.c_str());
            return false;
        }
        auto manager = OstrelFileManager::sharedFileManager();
        if (!manager->isReady()) {
            core::log("Busy: %s is not opened", path.c_str());
            return false;
        }
        manager->loadItemAtURL_withCompletion(path, nullptr);
        return true;
    }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<CanvasScreen> canvasScreen;
};

}  // namespace

int main(int argc, char** argv) {
    std::string profileName = "tablet", screenshot, openPath;
    double windowScale = 1, quitAfter = -1;
    bool testPattern = false;
    for (int i = 1; i < argc; ++i) {
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ostrel: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage();
            return 0;
        } else if (!std::strcmp(argv[i], "--version")) {
            std::printf("ostrel %s (build %s)\n", core::Bundle::main().shortVersion().c_str(),
                        core::Bundle::main().version().c_str());
            return 0;
        } else if (!std::strcmp(argv[i], "--profile")) {
            profileName = value("--profile");
        } else if (!std::strcmp(argv[i], "--window-scale")) {
            windowScale = std::atof(value("--window-scale"));
            if (!(windowScale > 0.1 && windowScale <= 8)) {
                std::fprintf(stderr, "ostrel: --window-scale must be between 0.1 and 8\n");
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--headless-screenshot")) {
            screenshot = value("--headless-screenshot");
        } else if (!std::strcmp(argv[i], "--test-pattern")) {
            testPattern = true;
        } else if (!std::strcmp(argv[i], "--open")) {
            openPath = value("--open");
        } else if (!std::strcmp(argv[i], "--quit-after")) {
            quitAfter = std::atof(value("--quit-after"));
        } else {
            std::fprintf(stderr, "ostrel: unknown option %s\n", argv[i]);
            usage();
            return 2;
        }
    }
    auto profile = ui::DeviceProfile::named(profileName);
    if (!profile) {
        std::fprintf(stderr, "ostrel: unknown profile %s (tablet or phone)\n", profileName.c_str());
        return 2;
    }
    core::RunLoop::main();
    core::Paths::sweepStaleTemporaryFolders();  // undo snapshots of killed runs
    // The one services object of this run: every class-level accessor answers from it.
    OstrelServices::install(makeAppServices());
    if (!openPath.empty()) {
        std::error_code ec;
        const std::filesystem::path path = std::filesystem::absolute(openPath, ec);
        if (ec || !std::filesystem::exists(path, ec) || !isOpenable(path)) {
            std::fprintf(stderr, "ostrel: cannot open %s (a drawing, a PSD file or a picture)\n", openPath.c_str());
            return 2;
        }
        OstrelFileManager::sharedFileManager()->setOpenFileRequested(path);
    }
    auto& app = ui::Application::sharedApplication();
    auto delegate = std::make_shared<AppDelegate>();
    delegate->testPattern = testPattern;
    app.setDelegate(delegate);

    if (!screenshot.empty()) {
        ui::HeadlessBackend::Options options;
        options.profile = *profile;
        ui::HeadlessBackend backend(options);
        if (!backend.glAvailable()) {
            std::fprintf(stderr, "ostrel: no GL for the screenshot: %s\n", backend.error().c_str());
            return 1;
        }
        app.launch();
        core::RunLoop::main().runFor(0);
        if (!backend.saveScreenshot(screenshot)) {
            std::fprintf(stderr, "ostrel: cannot write %s\n", screenshot.c_str());
            return 1;
        }
        return 0;
    }

    ui::setDeviceProfile(*profile);
    ui::SdlBackend::Options options;
    options.windowScale = windowScale;
    ui::SdlBackend backend(options);
    std::string error;
    if (!backend.start(&error)) {
        std::fprintf(stderr, "ostrel: cannot open the window: %s\n", error.c_str());
        return 1;
    }
    app.launch();
    if (quitAfter >= 0) core::RunLoop::main().scheduleTimer(quitAfter, false, [&](core::Timer&) { app.terminate(); });
    core::RunLoop::main().run();
    return 0;
}
