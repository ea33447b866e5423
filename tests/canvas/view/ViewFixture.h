#pragma once
// Shared set-up of the canvas tests: the headless backend on the manual clock, one window with
// the canvas in it, the real engine behind a table that also writes down every call the
// canvas makes, the real settings store and engine wrapper over a private home with the app's
// resources, an editor screen that hands out the canvas, and a delegate that records what the
// canvas tells it and answers as a test says.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/OstrelView.h"
#include "engine/renderer.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/support/TempHome.h"
#include "tests/support/RecordingEngine.h"
#include "tests/support/FakeEditor.h"

namespace canvastest {

namespace fs = std::filesystem;

inline std::string pt(gfx::Point p) {
    char b[64];
    std::snprintf(b, sizeof b, "%g,%g", p.x, p.y);
    return b;
}

using TempDir = testsupport::TempDir;

// The delegate: every call as one line ("began 10,20"), answers set by the test.
class RecordingDelegate : public OstrelViewDelegate {
public:
    std::vector<std::string> calls;
    std::function<bool(gfx::Point, bool)> shouldBeginStroke;  // unset: YES
    bool receiveTouches = true, longPress = false, zoom = true, move = true;
    gfx::Point zoomTarget, moveTarget;
    bool logDraws = false, logUpdates = false;
    int draws = 0, updates = 0;

    void log(const std::string& s) { calls.push_back(s); }
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }

    void userDidInteractWithSurface() override { log("interact"); }
    bool view_shouldBeginStrokeAtPoint_tap(OstrelView&, gfx::Point p, bool tap) override {
        log(std::string(tap ? "shouldTap " : "shouldStroke ") + pt(p));
        return shouldBeginStroke ? shouldBeginStroke(p, tap) : true;
    }
    void viewWillPreventFingerDrawing(OstrelView&) override { log("willPrevent"); }
    void viewDidPreventFingerDrawing(OstrelView&) override { log("didPrevent"); }
    void view_didBeganStrokeAtPoint(OstrelView&, gfx::Point p) override { log("began " + pt(p)); }
    void view_didUpdateStrokeAtPoint(OstrelView&, gfx::Point p) override { log("update " + pt(p)); }
    void view_didEndStrokeAtPoint(OstrelView&, gfx::Point p) override { log("end " + pt(p)); }
    bool view_shouldReceiveTouch_event(OstrelView&, ui::Touch&, ui::Event*) override { return receiveTouches; }
    void view_didDrawWithStrokeDistance(OstrelView&, float d) override { log("distance " + std::to_string(int(d + 0.5f))); }
    void view_didZoomWithScale(OstrelView&, float s) override { log("zoomScale " + std::to_string(s)); }
    void viewDidUpdate(OstrelView&) override {
        ++updates;
        if (logUpdates) log("didUpdate");
    }
    gfx::Point viewZoomTarget(OstrelView&) override { return zoomTarget; }
    gfx::Point viewMoveTarget(OstrelView&) override { return moveTarget; }
    void view_didMoveToFrame(OstrelView&, const gfx::Rect& r) override {
        log("movedTo " + pt(r.origin));
    }
    bool viewShouldBeginToZoom(OstrelView&) override { return zoom; }
    bool viewShouldBeginToMove(OstrelView&) override { return move; }
    void view_didRecognizePanGestureAtPoint_state_direction(OstrelView&, gfx::Point p, int32_t state,
                                                            int64_t direction) override {
        log("pan " + std::to_string(state) + " " + std::to_string(direction) + " " + pt(p));
    }
    bool viewShouldBeginLongPress(OstrelView&) override { return longPress; }
    void view_didRecognizeLongPressGestureAtPoint(OstrelView&, gfx::Point p) override { log("longPress " + pt(p)); }
    void view_didUpdateLongPressGestureAtPoint(OstrelView&, gfx::Point p) override { log("longUpdate " + pt(p)); }
    void viewDidFinishLongPressGesture(OstrelView&) override { log("longEnd"); }
    void viewDidDraw(OstrelView&) override {
        ++draws;
        if (logDraws) log("draw");
    }
    void viewDidEnableUndoRedoGestures(OstrelView&) override { log("tapsOn"); }
    void viewDidDisableUndoRedoGestures(OstrelView&) override { log("tapsOff"); }
    void viewDidFinishReplay(OstrelView&) override { log("replayDone"); }
};

// The editor screen as far as the canvas module needs one (tests/support/FakeEditor.h): it
// hands out the canvas and sends black as the brush colour.
using FakeEditor = testsupport::FakeEditor;

class CanvasTest : public ::testing::Test {
protected:
    // The canvas's size in points and its scale; a test may change them before makeCanvas.
    gfx::Size canvasPoints{200, 150};
    double canvasScale = 1;

    void SetUp() override {
        const char* r = std::getenv("OSTREL_RESOURCES");
        resources_ = r && *r ? r : OSTREL_SOURCE_DIR "/resources";
        setenv("OSTREL_RESOURCES", resources_.c_str(), 1);
        setenv("OSTREL_HOME", (temp_.path() / "home").c_str(), 1);
        core::Paths::reset();
        backend = std::make_unique<ui::HeadlessBackend>();
        if (!backend->glAvailable()) GTEST_SKIP() << backend->error();
        window = ui::Window::withScreenBounds();
        window->makeKeyAndVisible();
        defaults_ = std::make_unique<core::UserDefaults>(temp_.path() / "settings.plist");
        store = core::make<OstrelUserDefaults>(*defaults_, std::make_shared<StoreEngine>(this));
        wrapper = core::make<BriskoEngineWrapper>(*defaults_, std::make_shared<WrapperEngine>(this));
        wrapper->setSettingsStore(store);
        store->setEngineWrapper(wrapper);
        store->loadSavedTool();  // the drawing slot's tool, as the editor does at its start
        editor = std::make_shared<FakeEditor>();
        OstrelEditorServices::setCurrentViewController(editor);
        delegate = std::make_shared<RecordingDelegate>();
    }

    void TearDown() override {
        // The engine keeps queued requests across a reset: run them while their listeners
        // (this test's store and wrapper) are alive.
        if (canvas && backend && backend->glAvailable()) {
            canvas->setNeedsDisplay();
            canvas->display();
        }
        if (canvas) {
            // Its delayed work (a dry, a re-enable) must not run into the next test's engine.
            core::RunLoop::main().cancelPerforms(canvas.get());
            canvas->removeFromSuperview();
        }
        if (wrapper) wrapper->setReady(false);
        if (backend && backend->glAvailable()) {
            rendererSetUndoListener(nullptr);
            ui::GLContext::mainContext().makeCurrent();
            rendererReset();
        }
        canvas.reset();
        window.reset();
        OstrelEditorServices::setCurrentViewController({});
        wrapper.reset();
        store.reset();
        defaults_.reset();
        ui::Application::sharedApplication().resetForTesting();
        backend.reset();
        setenv("OSTREL_RESOURCES", resources_.c_str(), 1);
        unsetenv("OSTREL_HOME");
        core::Paths::reset();
    }

    // The engines of the store, the wrapper and the canvas: the renderer, with the store's undo
    // and redo, the wrapper's preset loads and every call of the canvas written down (frames
    // are counted, not written).
    struct StoreEngine : testsupport::RecordingEngine {
        explicit StoreEngine(CanvasTest* t) : RecordingEngine(OstrelEngine::renderer()), test(t) {}
        CanvasTest* test;
        void note(const char*, const std::string&) override {}
        void undo() override {
            test->calls.push_back("undo");
            RecordingEngine::undo();
        }
        void redo() override {
            test->calls.push_back("redo");
            RecordingEngine::redo();
        }
    };
    struct WrapperEngine : testsupport::RecordingEngine {
        explicit WrapperEngine(CanvasTest* t) : RecordingEngine(OstrelEngine::renderer()), test(t) {}
        CanvasTest* test;
        void note(const char*, const std::string&) override {}
        void loadPreset(const HostString& path, const HostObject& l) override {
            test->wrapperLoads.push_back(path ? *path : "nil");
            RecordingEngine::loadPreset(path, l);
        }
    };
    struct CanvasEngine : testsupport::RecordingEngine {
        explicit CanvasEngine(CanvasTest* t) : RecordingEngine(OstrelEngine::renderer()), test(t) {}
        CanvasTest* test;
        void note(const char*, const std::string&) override {}
        static std::string f(double v) { return num(v); }
        void log(const std::string& s) { test->calls.push_back(s); }
        void reset() override {
            log("reset");
            next->reset();
        }
        void init(int w, int h, float sx, float sy) override {
            log("init " + std::to_string(w) + " " + std::to_string(h) + " " + f(sx) + " " + f(sy));
            next->init(w, h, sx, sy);
        }
        void setViewSize(int w, int h, float sx, float sy) override {
            log("viewSize " + std::to_string(w) + " " + std::to_string(h) + " " + f(sx) + " " + f(sy));
            next->setViewSize(w, h, sx, sy);
        }
        void setViewFrame(int x, int y, int w, int h) override {
            log("viewFrame " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                std::to_string(h));
            next->setViewFrame(x, y, w, h);
        }
        void setClearColor(float r, float g, float b) override {
            log("clearColor " + f(r) + " " + f(g) + " " + f(b));
            next->setClearColor(r, g, b);
        }
        void drawFrame() override {
            ++test->frames;
            next->drawFrame();
        }
        bool isFillAnimationRunning() override {
            return test->fillAnimation ? *test->fillAnimation : next->isFillAnimationRunning();
        }
        int replayRecord(const HostByteArray& b, const HostObject& l) override {
            log("replayRecord");
            return test->replayAnswer ? test->replayAnswer(b) : next->replayRecord(b, l);
        }
        void tap(float x, float y) override {
            log("tap " + f(x) + "," + f(y));
            next->tap(x, y);
        }
        void onTouchBegan(uint64_t t, float x, float y) override {
            log("touchBegan " + f(x) + "," + f(y));
            test->times.push_back(t);
            next->onTouchBegan(t, x, y);
        }
        void onTouchMoved(uint64_t t, float x, float y) override {
            log("touchMoved " + f(x) + "," + f(y));
            test->times.push_back(t);
            next->onTouchMoved(t, x, y);
        }
        void onTouchEnded(uint64_t t, float x, float y) override {
            log("touchEnded " + f(x) + "," + f(y));
            test->times.push_back(t);
            next->onTouchEnded(t, x, y);
        }
        void onStylusTouchBegan(uint64_t t, int flag, float x, float y, float p, float a, float b, float c) override {
            log("stylusBegan " + f(x) + "," + f(y) + " p" + f(p));
            next->onStylusTouchBegan(t, flag, x, y, p, a, b, c);
        }
        void onStylusTouchMoved(uint64_t t, float x, float y, float p, float a, float b, float c) override {
            log("stylusMoved " + f(x) + "," + f(y) + " p" + f(p));
            next->onStylusTouchMoved(t, x, y, p, a, b, c);
        }
        void onStylusTouchEnded(uint64_t t, float x, float y, float p, float a, float b, float c) override {
            log("stylusEnded " + f(x) + "," + f(y) + " p" + f(p));
            next->onStylusTouchEnded(t, x, y, p, a, b, c);
        }
        void loadPreset(const HostString& path, const HostObject& l) override {
            log("loadPreset " + (path ? *path : std::string("nil")));
            next->loadPreset(path, l);
        }
        void setStrokeFilterEnabled(int on) override {
            log("strokeFilter " + std::to_string(on));
            next->setStrokeFilterEnabled(on);
        }
    };
    std::shared_ptr<OstrelEngine> recordingEngine() { return std::make_shared<CanvasEngine>(this); }

    // The canvas in the window at (0, 0), drawn once (the engine is set up).
    void makeCanvas(bool draw = true) {
        canvas = core::make<OstrelView>(recordingEngine());
        canvas->setFrame(gfx::Rect(0, 0, canvasPoints.width, canvasPoints.height));
        canvas->setContentScaleFactor(canvasScale);
        canvas->setSettingsStore(store);
        canvas->setEngineWrapper(wrapper);
        canvas->setDelegate(delegate);
        canvas->setAlertPresenter([this](const std::string& title, const std::string& button) {
            alerts.push_back(title + "/" + button);
        });
        editor->canvas = canvas;
        window->addSubview(canvas);
        if (draw) {
            canvas->display();
            wrapper->setCurrentLayerIndex(1);
            canvas->display();
        }
        calls.clear();
        delegate->calls.clear();
    }

    static void runFor(double s) { core::RunLoop::main().runFor(s); }
    // Scripted touches in view points (the canvas is at the window's origin).
    void down(uint64_t id, gfx::Point p) { backend->touchDown(id, p); }
    void move(uint64_t id, gfx::Point p) { backend->touchMove(id, p); }
    void up(uint64_t id, gfx::Point p) { backend->touchUp(id, p); }
    // One finger from a through the points to its last point, a frame's time between moves.
    void stroke(const std::vector<gfx::Point>& points, double step = 1.0 / 60) {
        down(1, points.front());
        runFor(step);
        for (size_t i = 1; i < points.size(); ++i) {
            move(1, points[i]);
            runFor(step);
        }
        up(1, points.back());
        runFor(step);
    }
    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    // A layer's pixels (document size, top row first) as the engine gives them out.
    std::vector<uint8_t> layerPixels(int index) {
        auto listener = core::make<core::Object>();
        std::vector<uint8_t> out;
        listener->setInstanceMethod("onLayerRawDataReady:", [&out](const core::Value& a) {
            out = a[1].dataValue();
            return core::Value();
        });
        const gfx::Size d = canvas->documentSize();
        rendererGetLayerCurrentRawData(index, listener, int(d.width), int(d.height), 0);
        // The request waits in the engine's queue until no stroke is under way.
        for (int i = 0; i < 30 && out.empty(); ++i) {
            canvas->setNeedsDisplay();
            canvas->display();
        }
        return out;
    }
    // Alpha of the layer's pixel.
    static int alphaAt(const std::vector<uint8_t>& px, int width, int x, int y) {
        return px[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3];
    }
    static size_t paintedCount(const std::vector<uint8_t>& px) {
        size_t n = 0;
        for (size_t i = 3; i < px.size(); i += 4) n += px[i] != 0;
        return n;
    }

    TempDir temp_;
    std::string resources_;
    std::unique_ptr<ui::HeadlessBackend> backend;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<core::UserDefaults> defaults_;
    std::shared_ptr<OstrelUserDefaults> store;
    std::shared_ptr<BriskoEngineWrapper> wrapper;
    std::shared_ptr<FakeEditor> editor;
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<OstrelView> canvas;

    std::vector<std::string> calls;  // engine calls of the canvas, the store's undo and redo
    std::vector<uint64_t> times;     // timestamps of the finger calls
    std::vector<std::string> alerts;
    std::vector<std::string> wrapperLoads;  // presets the wrapper loaded
    int frames = 0;
    std::optional<bool> fillAnimation;
    std::function<int(const HostByteArray&)> replayAnswer;
};

}  // namespace canvastest
