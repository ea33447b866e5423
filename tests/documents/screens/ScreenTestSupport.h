#pragma once
// The library and picker screens on the headless backend: a temporary home, a device
// profile, one key window whose root stands for the editor screen, a fake editor behind the
// editor-services interface and a store that records what the screens ask of it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/OstrelEditorServices.h"
#include "documents/OstrelImagePickerViewController.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/NavigationBar.h"
#include "platform/gfx/codec/Codec.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/documents/files/TempHome.h"
#include "tests/support/FakeEditor.h"

namespace screentest {

namespace fs = std::filesystem;

// The editor screen as the library sees it: a controller to present on and the saves it is
// asked for (tests/support/FakeEditor.h).
class FakeEditor : public testsupport::FakeEditor {
public:
    FakeEditor() {
        sendsBlack = false;
        controller = core::make<ui::ViewController>();
    }
};

// What the screens asked of the store; completions are kept for the test to run.
struct RecordingStore {
    std::vector<fs::path> loads, deletes;
    std::function<void()> pendingLoad, pendingDelete;
    fs::path folder;
    fs::path openDrawing;
    OstrelLibraryOperations operations() {
        OstrelLibraryOperations ops;
        ops.loadItemAtURL = [this](const fs::path& p, std::function<void()> done) {
            loads.push_back(p);
            pendingLoad = std::move(done);
        };
        ops.deleteItemAtURL = [this](const fs::path& p, std::function<void()> done) {
            deletes.push_back(p);
            pendingDelete = std::move(done);
        };
        ops.workingFolder = [this] { return folder; };
        ops.useCloudFolder = [] { return false; };
        ops.lastFileUrl = [this] { return openDrawing; };
        return ops;
    }
};

class ScreenTest : public ::testing::Test {
protected:
    void start(ui::DeviceProfile profile) {
        editor = std::make_shared<FakeEditor>();
        store = RecordingStore();
        ui::HeadlessBackend::Options o;
        o.profile = profile;
        backend = std::make_unique<ui::HeadlessBackend>(o);
        window = ui::Window::withScreenBounds();
        window->makeKeyAndVisible();
        window->setRootViewController(editor->controller);
        OstrelEditorServices::setCurrentViewController(editor);
        store.folder = home.documents();
        OstrelLibraryOperations::setCurrent(store.operations());
    }
    void TearDown() override {
        OstrelLibraryOperations::setCurrent(std::nullopt);
        OstrelEditorServices::setCurrentViewController({});
        if (window) {
            if (editor->controller->presentedViewController())
                editor->controller->dismissViewControllerAnimated_completion(false, nullptr);
            runFor(0.1);
            window->setRootViewController(nullptr);
            window.reset();
        }
        ui::Application::sharedApplication().resetForTesting();
        backend.reset();
    }
    static void runFor(double seconds) { core::RunLoop::main().runFor(seconds); }
    // Work from background queues arrives in real time; timers run on the manual clock.
    static bool runUntil(const std::function<bool()>& done) {
        return filetest::runUntil([&] {
            if (done()) return true;
            core::RunLoop::main().runFor(0.05);
            return done();
        });
    }
    // A tap at the centre of a view.
    void tap(const ui::View& view) {
        const gfx::Point c = view.convertPoint_toView(view.bounds().center(), window.get());
        static uint64_t id = 100;
        ++id;
        backend->touchDown(id, c);
        backend->touchUp(id, c);
        runFor(0.05);
    }

    filetest::TempHome home;
    std::unique_ptr<ui::HeadlessBackend> backend;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<FakeEditor> editor = std::make_shared<FakeEditor>();
    RecordingStore store;
};

// A solid image of one colour.
inline gfx::codec::RgbaBuffer solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    gfx::codec::RgbaBuffer img{w, h, {}};
    for (int i = 0; i < w * h; ++i) img.pixels.insert(img.pixels.end(), {r, g, b, 255});
    return img;
}

// A drawing package whose preview is one colour, last changed at base + age seconds.
inline fs::path writePackage(const fs::path& folder, const std::string& name, uint8_t red, int age) {
    const fs::path pkg = folder / name;
    fs::create_directories(pkg / "QuickLook");
    core::writeFileAtomically(pkg / "Properties.plist", std::string("<plist><dict/></plist>"));
    const auto jpeg = gfx::codec::encodeJPEG(solid(64, 48, red, 0, 255 - red), 0.95);
    core::writeFileAtomically(pkg / "QuickLook" / "Preview.jpg", core::Data(jpeg.begin(), jpeg.end()));
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(pkg / "Properties.plist", base + std::chrono::seconds(age));
    return pkg;
}

// The red of the centre of a button's background image (premultiplied, opaque here).
inline int centreRed(const ui::Button& button) {
    auto image = button.backgroundImageForState(ui::ControlStateNormal);
    if (!image) return -1;
    const gfx::PixelBuffer& px = image->pixels();
    return px.pixel(px.width / 2, px.height / 2)[0];
}

}  // namespace screentest
