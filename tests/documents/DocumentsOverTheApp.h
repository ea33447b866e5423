#pragma once
// The documents tests' common ground: the app's services as main() wires them (a private home,
// the headless backend on the real clock, the real engine, settings store and engine wrapper),
// a fake editor and a small canvas in the window, and the pixels of the open drawing's layers.
// The test makes the file manager it tests and installs it with useFileManager().

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/OstrelView.h"
#include "documents/BriskoDocument.h"
#include "documents/OstrelFileManager.h"
#include "engine/renderer.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/gfx/codec/Codec.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "services/OstrelServices.h"
#include "tests/support/AppHarness.h"
#include "tests/support/FakeEditor.h"

namespace testsupport {

// Straight RGBA pixels that differ from one pixel to the next; opaque so that the engine's
// premultiplied pixels are the same bytes.
inline gfx::codec::RgbaBuffer seededPicture(int w, int h, int seed) {
    gfx::codec::RgbaBuffer b;
    b.width = w;
    b.height = h;
    b.pixels.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &b.pixels[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 7 + seed);
            p[1] = uint8_t(y * 5 + seed * 3);
            p[2] = uint8_t((x ^ y) + seed);
            p[3] = 255;
        }
    return b;
}

class DocumentsOverTheApp : public ::testing::Test {
protected:
    // withController: the fake editor has a view controller, the window's root, holding the
    // canvas (screens are presented over it); without, the canvas sits in the window itself.
    void setUpApp(bool withController) {
        AppHarness::Options options;
        options.manualClock = false;  // reads and saves finish on other threads in real time
        app_ = std::make_unique<AppHarness>(options);
        if (!app_->glAvailable()) GTEST_SKIP() << app_->backend().error();
        services_ = &app_->services();
        root_ = app_->home().root();
        documents_ = app_->home().documents();
        window_ = app_->window();
        defaults_ = &services_->defaults();
        store_ = app_->store();
        wrapper_ = app_->wrapper();
        store_->loadSavedTool();
        editor_ = std::make_shared<FakeEditor>();
        OstrelEditorServices::setCurrentViewController(editor_);
        if (withController) {
            editor_->controller = core::make<ui::ViewController>();
            window_->setRootViewController(editor_->controller);
        }

        canvas_ = core::make<OstrelView>();
        canvas_->setFrame(gfx::Rect(0, 0, 200, 150));
        canvas_->setContentScaleFactor(1);
        canvas_->setSettingsStore(store_);
        canvas_->setEngineWrapper(wrapper_);
        editor_->canvas = canvas_;
        services_->canvas = canvas_;
        if (withController)
            editor_->controller->view()->addSubview(canvas_);
        else
            window_->addSubview(canvas_);
        canvas_->display();
    }

    // The file manager every class-level accessor answers from.
    void useFileManager(std::shared_ptr<OstrelFileManager> manager) {
        manager_ = manager;
        services_->fileManager = std::move(manager);
    }

    // Lets saves and reads still under way report into this test's objects, then takes the app
    // down (the harness resets the engine and waits for its snapshot writes).
    void tearDownApp() {
        if (!app_ || !app_->glAvailable()) return;
        core::RunLoop::main().runFor(0.05);
        draw();
        BriskoDocument::setCurrentBriskoDocument(nullptr);
        manager_.reset();
        canvas_.reset();
        app_.reset();
    }

    void draw() {
        canvas_->setNeedsDisplay();
        canvas_->display();
    }

    // The open drawing's layer as the engine holds it (premultiplied RGBA).
    std::vector<uint8_t> layer(int index) {
        const gfx::Size s = canvas_->documentSize();
        auto listener = core::make<core::Object>();
        std::vector<uint8_t> out;
        bool answered = false;
        listener->setInstanceMethod("onLayerRawDataReady:", [&](const core::Value& a) {
            out = a[1].isData() ? a[1].dataValue() : std::vector<uint8_t>{};
            answered = true;
            return core::Value();
        });
        rendererGetLayerCurrentRawData(index, listener, int(s.width), int(s.height), 0);
        for (int i = 0; i < 5 && !answered; ++i) draw();
        return out;
    }

    std::unique_ptr<AppHarness> app_;
    OstrelServices* services_ = nullptr;
    std::filesystem::path root_, documents_;
    std::shared_ptr<ui::Window> window_;
    core::UserDefaults* defaults_ = nullptr;
    std::shared_ptr<OstrelUserDefaults> store_;
    std::shared_ptr<BriskoEngineWrapper> wrapper_;
    std::shared_ptr<FakeEditor> editor_;
    std::shared_ptr<OstrelView> canvas_;
    std::shared_ptr<OstrelFileManager> manager_;
};

}  // namespace testsupport
