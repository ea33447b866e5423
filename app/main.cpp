// ostrel: the drawing pad. Starts the platform with the editor screen, in a window of the
// chosen device profile's size (or headless, for a screenshot).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/AppServices.h"
#include "app/InstanceHandOver.h"
#include "editor/AppDelegate.h"
#include "editor/EditorLayouts.h"
#include "editor/OstrelInfoHookup.h"
#include "editor/OstrelLayersPanelHost.h"
#include "editor/OstrelOptionbarViewController.h"
#include "editor/OstrelToolbarViewController.h"
#include "editor/OstrelViewController.h"
#include "editor/controls/OstrelToolbarPopupsController.h"
#include "info/OstrelPushAlert.h"
#include "layers/BriskoLayersViewController.h"
#include "layers/OstrelLayersViewController.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/core/Bundle.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "uikit/Layouts.h"

namespace {

// Goes to standard output both for --help and after an unknown option.
void usage() {
    std::printf(
        "usage: ostrel [--help] [--version] [--profile tablet|phone] [--window-scale S]\n"
        "              [--headless-screenshot FILE] [--quit-after SECONDS] [--shortcut new|last]\n"
        "              [--open PATH | PATH | URL] [--push-message FILE.json]\n"
        "              [--layers-panel rows|cells]\n"
        "  Ostrel, a drawing pad. Settings live in $XDG_CONFIG_HOME/ostrel, drawings in\n"
        "  $XDG_DATA_HOME/ostrel/Documents; OSTREL_HOME moves all of them under one folder.\n"
        "  --profile              the simulated device (tablet by default)\n"
        "  --window-scale S       window pixels per point (1 by default)\n"
        "  --headless-screenshot  render without a display and write one frame as PNG\n"
        "  --quit-after SECONDS   quit by itself (checks and demonstrations)\n"
        "  --shortcut new|last    start a new drawing, or reopen the last one\n"
        "  --open PATH, PATH      open a drawing (.oxl), a PSD file or a picture (the open\n"
        "                         drawing is saved first); a URL of the app's schemes\n"
        "                         (ostrel-flickr:, ostrel-tumblr:) ends a web sign-in\n"
        "  --layers-panel         the panel the layers button opens: rows (by default) or the\n"
        "                         simpler panel of cells\n"
        "  --push-message FILE    hand a pushed message (JSON, {\"aps\": {\"alert\": TEXT}}) to\n"
        "                         the running Ostrel, which shows it in an alert\n"
        "Drawings, PSD files and pictures dropped on the window are opened too. Closing the\n"
        "window, Ctrl+Q or SIGTERM save the drawing before quitting.\n"
        "Input: the mouse is one finger; right click is a two-finger tap, shift + right click a\n"
        "three-finger tap, middle drag a two-finger move, ctrl + wheel a pinch. F5 turns the\n"
        "device, F6 lays it flat, F7 switches light and dark appearance.\n"
        "OSTREL_LOG=debug|info|warning|error sets what is logged (warnings by default).\n");
}

// "%20" and the like back to bytes; a malformed escape stays as it is.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound lets an escape end the text: in "a%20" i is 1 and i + 2 is the last index. The
        // cast to uint8_t matters because isxdigit is undefined for negative char values.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(uint8_t(text[i + 1])) && std::isxdigit(uint8_t(text[i + 2]))) {
            // Each escape gives one byte, so a UTF-8 character written as several escapes, such as
            // "%C3%A9", comes back whole.
            out.push_back(char(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool displayAvailable() {
    // A variable that is set but empty counts as not set.
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
    // A driver chosen on purpose that needs no display.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver && (!std::strcmp(driver, "dummy") || !std::strcmp(driver, "offscreen"));
}

}  // namespace

// Options are parsed and checked first, then one of four ways is taken: a push message is handed
// over and the run ends, a screenshot is rendered without a window, a running instance takes the
// request, or this run opens the window and becomes the running instance. The exit code is 2 for
// unusable arguments or input files, 1 for a failure later on and 0 otherwise.
int main(int argc, char** argv) {
    std::string profileName = "tablet", screenshot, openPath, openURL, shortcut, pushFile, layersPanel = "rows";
    // A negative quitAfter means no timer; 0 still schedules one.
    double windowScale = 1, quitAfter = -1;
    for (int i = 1; i < argc; ++i) {
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option. It is taken as it stands, even when it begins with a dash.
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
            // Written as a negated range so that NaN is refused too. Text that is no number makes
            // atof return 0, which also fails the test.
            if (!(windowScale > 0.1 && windowScale <= 8)) {
                std::fprintf(stderr, "ostrel: --window-scale must be between 0.1 and 8\n");
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--headless-screenshot")) {
            screenshot = value("--headless-screenshot");
        } else if (!std::strcmp(argv[i], "--open")) {
            openPath = value("--open");
        } else if (!std::strcmp(argv[i], "--shortcut")) {
            shortcut = value("--shortcut");
            if (shortcut != "new" && shortcut != "last") {
                std::fprintf(stderr, "ostrel: --shortcut takes new or last\n");
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--layers-panel")) {
            layersPanel = value("--layers-panel");
            if (layersPanel != "rows" && layersPanel != "cells") {
                std::fprintf(stderr, "ostrel: --layers-panel takes rows or cells\n");
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--push-message")) {
            pushFile = value("--push-message");
        } else if (!std::strcmp(argv[i], "--quit-after")) {
            // atof gives 0 for text that is no number, so such a value asks for a timer of no
            // delay.
            quitAfter = std::atof(value("--quit-after"));
        } else if (argv[i][0] != '-' && openPath.empty() && openURL.empty()) {
            // The desktop entry hands files as file:// URLs and the sign-in callbacks as URLs
            // of the app's schemes.
            const std::string arg = argv[i];
            if (arg.rfind("file://", 0) == 0) openPath = percentDecoded(arg.substr(7));
            else if (arg.find("://") != std::string::npos) openURL = arg;
            else openPath = arg;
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
    std::filesystem::path requested;
    if (!openPath.empty()) {
        std::error_code ec;
        // Made absolute here because the path may go to a running instance with another working
        // folder, whose handler takes only absolute paths.
        requested = std::filesystem::absolute(openPath, ec);
        if (ec || !AppDelegate::isOpenableFile(requested)) {
            std::fprintf(stderr, "ostrel: cannot open %s (a drawing, a PSD file or a picture)\n", openPath.c_str());
            return 2;
        }
    }
    // Comes before the display check and the services, because this run only passes the message on
    // and needs neither.
    if (!pushFile.empty()) {
        // The desktop's stand-in for the system delivering a push: the running Ostrel shows it.
        auto contents = core::readRegularFile(pushFile, InstanceHandOver::kMaxRequest - 16);
        if (!contents.data) {
            std::fprintf(stderr, "ostrel: cannot read %s (a JSON file of at most 4 KiB)\n", pushFile.c_str());
            return 2;
        }
        std::string json(contents.data->begin(), contents.data->end());
        // A newline would end the request early, since the socket carries one line. Valid JSON has
        // these characters only between tokens, where a space means the same.
        for (char& c : json)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        std::string error;
        // At most 4080 bytes are read; with "push " and the closing newline the request is 4086 at
        // most, within the limit of 4096.
        auto handed = InstanceHandOver::sendToRunningInstance("push", json, 5, &error);
        // An empty optional means that nobody listens, while a false value means that an instance
        // was reached but did not take the message.
        if (!handed) {
            std::fprintf(stderr, "ostrel: no running Ostrel to show the message\n");
            return 1;
        }
        if (!*handed) {
            std::fprintf(stderr, "ostrel: the running Ostrel refused the message: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    // A screenshot is rendered by the headless backend, so it skips this test.
    if (screenshot.empty() && !displayAvailable()) {
        std::fprintf(stderr,
                     "ostrel: no display (DISPLAY and WAYLAND_DISPLAY are not set); "
                     "--headless-screenshot FILE renders without one\n");
        return 1;
    }
    // The device first: the services name new drawings after it.
    ui::setDeviceProfile(*profile);
    core::RunLoop::main();
    core::Paths::sweepStaleTemporaryFolders();  // undo snapshots of killed runs
    // The one services object of this run: every class-level accessor answers from it.
    OstrelServices::install(makeAppServices());
    // Everything registered from here on has to be in place before either app.launch() below.
    uikit::registerLayouts();
    editorlayouts::registerEditorLayouts();
    editorlayouts::registerOptionbar();
    editorlayouts::registerToolbar();
    editorlayouts::installToolbarPopups();
    editorlayouts::registerInfoPanel();
    // The layers panel opens from the option bar's layers button.
    editorlayouts::installLayersPanelHost();
    // layersPanel was checked while parsing, so whatever is not "cells" is "rows".
    OstrelOptionbarViewController::setScreenOpener("layers", layersPanel == "cells" ? OstrelLayersViewController::showLayersOnView
                                                                                     : BriskoLayersViewController::showLayersOnView);

    auto& app = ui::Application::sharedApplication();
    auto delegate = core::make<AppDelegate>();
    app.setDelegate(delegate);
    // Used after launch in both the screenshot and the window run. A file, a URL and a shortcut
    // given together are all carried out, in this order.
    auto handOver = [&] {
        if (!requested.empty()) app.openURL("file://" + requested.string());
        if (!openURL.empty()) app.openURL(openURL);
        if (!shortcut.empty())
            app.performShortcutItem({shortcut == "new" ? kShortcutNew : kShortcutLast, "", {}}, nullptr);
    };

    // Returns before the socket is tried, so a screenshot is made by this process even while
    // another instance runs.
    if (!screenshot.empty()) {
        ui::HeadlessBackend::Options options;
        options.profile = *profile;
        ui::HeadlessBackend backend(options);
        if (!backend.glAvailable()) {
            std::fprintf(stderr, "ostrel: no GL for the screenshot: %s\n", backend.error().c_str());
            return 1;
        }
        app.launch();
        handOver();
        // Gives the run loop a pass after the launch and the opening, before the frame is saved.
        core::RunLoop::main().runFor(0);
        if (!backend.saveScreenshot(screenshot)) {
            std::fprintf(stderr, "ostrel: cannot write %s\n", screenshot.c_str());
            return 1;
        }
        return 0;
    }

    // A running Ostrel of this user takes the file or the shortcut, and this one ends.
    std::string error;
    // One request carries one thing: a file goes before a URL and a URL before a shortcut. The
    // argument below is chosen in the same order, so the two always match; for "activate" it is
    // empty.
    const std::string verb = !requested.empty() ? "open" : !openURL.empty() ? "url" : !shortcut.empty() ? "shortcut" : "activate";
    const std::string argument = !requested.empty() ? requested.string() : !openURL.empty() ? openURL : shortcut;
    // The condition tests whether an instance was reached, and *handed whether it took the
    // request. With no instance the run goes on and becomes one itself.
    if (auto handed = InstanceHandOver::sendToRunningInstance(verb, argument, 5, &error)) {
        if (*handed) return 0;
        std::fprintf(stderr, "ostrel: the running Ostrel refused it: %s\n", error.c_str());
        return 1;
    }
    ui::SdlBackend::Options options;
    options.windowScale = windowScale;
    ui::SdlBackend backend(options);
    if (!backend.start(&error)) {
        std::fprintf(stderr, "ostrel: cannot open the window: %s\n", error.c_str());
        return 1;
    }
    // The user's copies go to the X11 clipboard too, and a picture copied in another program
    // is taken from it each time the window comes to the front.
    std::shared_ptr<core::Object> clipboardWatch;
    // clipboardWatch is declared outside this block so that the observer lives until main ends.
    if (services::XClipboard::available()) {
        services::Pasteboard& board = OstrelServices::current()->pasteboard();
        board.setSystemClipboard(std::make_shared<services::XClipboard>());
        clipboardWatch = core::make<core::Object>();
        // Captures the pasteboard by reference, so the services object that holds it has to
        // outlive the observer's use.
        clipboardWatch->setInstanceMethod("refresh:", [&board](const core::Value&) {
            board.refreshFromSystem();
            return core::Value();
        });
        core::NotificationCenter::defaultCenter().addObserver(clipboardWatch, "refresh:", ui::ApplicationDidBecomeActiveNotification);
    }
    // Declared after the backend and the delegate, so it is destroyed before them. The handler
    // refers to both, and the destructor takes pump off the run loop while they still exist.
    InstanceHandOver instance;
    bool listening = instance.listen(
        [&](const std::string& what, const std::string& arg) {
            // Done for every request, including one that is refused further down.
            backend.raise();
            if (what == "activate") return true;
            if (what == "push") {
                auto payload = pushmessage::payloadFromJSON(arg);
                // The sender gets this false as an error answer and exits with 1.
                if (!payload.isDictionary()) return false;
                delegate->application_didReceiveRemoteNotification(app, payload);
                return true;
            }
            // A relative path would be looked up from this process's working folder and not the
            // sender's, so it is refused.
            if (what == "open") return std::filesystem::path(arg).is_absolute() && app.openURL("file://" + arg);
            // A sign-in callback of the app's schemes, for the sign-in waiting in this run.
            if (what == "url") return arg.find("://") != std::string::npos && arg.rfind("file://", 0) != 0 && app.openURL(arg);
            // The mapping below treats whatever is not "new" as the last drawing, so other
            // arguments have to be turned away here.
            if (what != "shortcut" || (arg != "new" && arg != "last")) return false;
            bool known = false;
            // The completion writes to a local by reference, so it has to run before the handler
            // returns; until it does, the answer stays false.
            app.performShortcutItem({arg == "new" ? kShortcutNew : kShortcutLast, "", {}}, [&](bool ok) { known = ok; });
            // In front already: no activation follows to run it.
            auto editor = delegate->editor();
            if (app.applicationState() == ui::ApplicationState::Active && editor && editor->started())
                delegate->performShortcut();
            return known;
        },
        &error);
    // Not fatal: the window still opens, and only the hand-over from later runs is lost.
    if (!listening) core::logWarning("Other runs of ostrel cannot hand files to this one: %s", error.c_str());
    app.launch();
    // The first request of this run goes through the application directly and not over the socket,
    // after launch has set the application up.
    handOver();
    // Ends through app.terminate() and not by leaving main, so the timed quit takes the
    // application's own way out.
    if (quitAfter >= 0) core::RunLoop::main().scheduleTimer(quitAfter, false, [&](core::Timer&) { app.terminate(); });
    core::RunLoop::main().run();
    return 0;
}
