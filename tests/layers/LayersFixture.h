/*
 * Builds a small world in which the layers panel can be opened, tapped and questioned, then takes
 * it down again. Setup installs the services and the host in process-wide slots, and teardown
 * restores or clears them, so two of these fixtures cannot be live at once. A test sets the layer
 * stack first, because the panel builds its rows from the wrapper as it opens. It can then open
 * the panel, touch it, and read the engine's record and the host's list of calls.
 */
#pragma once
// The layers panel alone, headless on the manual clock: a window with a stand-in editor screen,
// a services object whose engine wrapper drives a recording engine (every engine call written
// down, the queries answered as the test says), an open drawing of a known size and format,
// and a host that writes down what the panel asks of the editor.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "canvas/BriskoEngineWrapper.h"
#include "documents/BriskoDocument.h"
#include "documents/OstrelFileManager.h"
#include "editor/model/BriskoLayersHost.h"
#include "layers/BriskoLayerOptionsView.h"
#include "layers/BriskoLayerPaperView.h"
#include "layers/BriskoLayersViewController.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "services/OstrelServices.h"
#include "tests/support/FakeFeedback.h"
#include "tests/support/RecordingEngine.h"
#include "tests/support/TempHome.h"

namespace layerstest {

// What the panel asks of the editor screen, written down.
class FakeHost : public BriskoLayersHost {
public:
    // Kept in call order, so a test can check the sequence as well as the number of requests.
    std::vector<std::string> calls;
    ui::ViewControllerRef editor;
    std::vector<ui::ViewRef> bars;
    double rotation = 0;
    ui::ViewControllerRef editorViewController() override { return editor; }
    std::vector<ui::ViewRef> optionBarViews() override { return bars; }
    void transformCurrentLayer() override { calls.push_back("transform"); }
    void resetCanvasFrame() override { calls.push_back("resetFrame"); }
    void setCanvasNeedsDisplay() override { calls.push_back("setNeedsDisplay"); }
    void displayCanvasNow() override { calls.push_back("displayNow"); }
    // The completion runs inside this call, after the entry is written, so whatever it asks of the
    // host is listed after "save" or "save new". An empty completion is skipped, since calling an
    // empty std::function throws.
    void saveStartingNew_withCompletion(bool startNew, std::function<void()> completion) override {
        calls.push_back(startNew ? "save new" : "save");
        if (completion) completion();
    }
    double currentRotation() const override { return rotation; }
    void showOnboardingOnView(const ui::ViewRef&, const std::string& type) override { calls.push_back("onboarding " + type); }
    void enableHelp() override { calls.push_back("enableHelp"); }
    // Matches whole entries: count("save") does not include "save new".
    size_t count(const std::string& c) const { return size_t(std::count(calls.begin(), calls.end(), c)); }
};

class LayersTest : public ::testing::Test {
protected:
    // The order matters: the wrapper is built from the defaults just stored in the services, and
    // the document needs the wrapper. The profile is asked for here and not in a constructor, so a
    // derived fixture's override takes effect.
    void SetUp() override {
        ui::HeadlessBackend::Options options;
        options.profile = profile();
        backend = std::make_unique<ui::HeadlessBackend>(options);
        services = std::make_shared<OstrelServices>();
        services->setDefaults(std::make_unique<core::UserDefaults>(home.config() / "ostrel.plist"));
        services->setEngine(engine.ref());
        services->setFeedback(feedback);
        // Keeps the services that were installed before, for TearDown to put back.
        previous = OstrelServices::install(services);
        wrapper = core::make<BriskoEngineWrapper>(services->defaults(), engine.ref());
        services->engineWrapper = wrapper;
        services->fileManager = core::make<OstrelFileManager>(OstrelFileManager::Environment::forServices(*services));
        document = std::make_shared<BriskoDocument>(2048, 1536, home.documents() / "test.oxl", wrapper, engine.ref());
        services->fileManager->setCurrentDocument(document);

        window = ui::Window::withScreenBounds();
        window->makeKeyAndVisible();
        editor = core::make<ui::ViewController>();
        window->setRootViewController(editor);
        // The host shares these views with the test, so what the panel does to a bar can be read
        // through host->bars.
        for (int i = 0; i < 2; ++i) host->bars.push_back(ui::View::withFrame({0, 0, 100, 54}));
        host->editor = editor;
        BriskoLayersHost::install(host);
        runFor(0);
    }
    // The panel is closed and queued work run out while the host, window and services still stand.
    // The device profile goes back to the tablet, so a derived fixture's choice does not reach the
    // next test.
    void TearDown() override {
        if (auto p = BriskoLayersViewController::current()) {
            if (p->didCloseHandler) p->didCloseHandler(*p);
        }
        core::drainGlobalQueues();
        runFor(0.1);
        BriskoLayersHost::install(nullptr);
        window->setRootViewController(nullptr);
        window.reset();
        editor.reset();
        services->fileManager->setCurrentDocument(nullptr);
        document.reset();
        ui::Application::sharedApplication().resetForTesting();
        OstrelServices::install(previous);
        ui::setDeviceProfile(ui::DeviceProfile::tablet());
    }
    virtual ui::DeviceProfile profile() const { return ui::DeviceProfile::tablet(); }

    void runFor(double s) { core::RunLoop::main().runFor(s); }
    // The drawing has n layers (0 the paper) and layer `current` is current.
    void layers(int n, int current) {
        // For example, layers(3, 2) gives the paper and two layers, with the top one current. The
        // record is cleared last, leaving out calls caused by this preparation.
        wrapper->configureNumberOfLayers(uint64_t(n));
        wrapper->setCurrentLayerIndex(current);
        engine.clear();
    }
    std::shared_ptr<BriskoLayersViewController> open() {
        BriskoLayersViewController::showLayersOnView(editor->view());
        runFor(0.6);
        // Background work is finished first, then the main loop gets another turn for results
        // posted back to it.
        core::drainGlobalQueues();
        runFor(0.1);
        return BriskoLayersViewController::current();
    }
    // A tap as the user makes it, at a view's centre.
    void tap(const ui::ViewRef& v) {
        // The point is converted to window coordinates, which touches use: the centre of a 100 by
        // 54 view starts as (50, 27).
        const gfx::Point p = v->convertPoint_toView({v->bounds().size.width / 2, v->bounds().size.height / 2}, nullptr);
        backend->touchDown(1, p);
        runFor(1.0 / 60);
        backend->touchUp(1, p);
        runFor(1.0 / 60);
    }
    std::vector<std::string> engineCalls(const std::string& prefix) const { return engine.callsStartingWith(prefix); }

    // Declared first and so destroyed last, after the members that may hold paths inside it.
    testsupport::TempHome home;
    std::unique_ptr<ui::HeadlessBackend> backend;
    testsupport::RecordingEngine engine;
    std::shared_ptr<testsupport::FakeFeedback> feedback = std::make_shared<testsupport::FakeFeedback>();
    std::shared_ptr<OstrelServices> services, previous;
    std::shared_ptr<BriskoEngineWrapper> wrapper;
    std::shared_ptr<BriskoDocument> document;
    std::shared_ptr<ui::Window> window;
    ui::ViewControllerRef editor;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
};

}  // namespace layerstest
