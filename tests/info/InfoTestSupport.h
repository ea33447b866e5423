#pragma once
// What the info tests share: the app harness with the editor screen and its option bar, the
// info panel registered as the app registers it, a recording desktop (browser, mail, scheme
// handlers) and an info editor whose answers a test sets.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editor/EditorLayouts.h"
#include "editor/OstrelInfoHookup.h"
#include "editor/OstrelOptionbarViewController.h"
#include "editor/OstrelViewController.h"
#include "info/OstrelInfoEditor.h"
#include "info/OstrelInfoView.h"
#include "platform/services/DesktopHandOff.h"
#include "tests/support/AppHarness.h"
#include "tutorial/OstrelOnboardingView.h"

namespace infotest {

// The editor's answers as a test wants them; the real bridge's for the rest.
class TestInfoEditor : public OstrelInfoEditor {
public:
    std::shared_ptr<ui::ViewController> controller;
    ui::ViewRef host, root;
    bool cloudReady = false, forceTouch = false, touchIdle = true;
    int tutorials = 0;
    std::vector<std::vector<gfx::Color>> colorLists;

    std::shared_ptr<ui::ViewController> editorViewController() override { return controller; }
    ui::ViewRef pageHost() override { return host; }
    ui::ViewRef rootView() override { return root; }
    void infoViewControllerRequiresTutorial() override { ++tutorials; }
    void setColors(const std::vector<gfx::Color>& colors) override { colorLists.push_back(colors); }
    bool forceTouchAvailable() const override { return forceTouch; }
    bool isCanvasTouchIdle() const override { return touchIdle; }
    bool isICloudReady() const override { return cloudReady; }
};

class InfoTest : public ::testing::Test {
protected:
    void start(std::optional<ui::DeviceProfile> profile = std::nullopt) {
        testsupport::AppHarness::Options o;
        o.profile = profile;
        app = std::make_unique<testsupport::AppHarness>(o);
        if (!app->glAvailable()) GTEST_SKIP() << app->backend().error();
        desktop = std::make_shared<services::RecordingDesktopHandOff>();
        services::setDesktopHandOff(desktop);
        editorlayouts::registerOptionbar();
        editorlayouts::registerInfoPanel();
        editor = app->showEditor();
        ASSERT_TRUE(editor);
        fake = std::make_shared<TestInfoEditor>();
        fake->controller = editor;
        fake->root = editor->view();
        fake->host = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad
                         ? editor->view()
                         : editor->containerView();
        OstrelInfoEditor::install(fake);
    }
    void TearDown() override {
        OstrelInfoView::resetForTesting();
        OstrelOnboardingView::resetForTesting();
        OstrelInfoEditor::install(nullptr);
        OstrelOptionbarViewController::setScreenOpener("info", nullptr);
        services::setDesktopHandOff(nullptr);
        editor.reset();
        app.reset();
    }
    // The info button's centre in window points.
    gfx::Point infoButtonCenter() {
        auto bar = std::dynamic_pointer_cast<OstrelOptionbarViewController>(editor->optionBarViewController());
        if (!bar || !bar->infoButton()) return {-1, -1};
        auto b = bar->infoButton();
        return b->convertPoint_toView(gfx::Point(b->bounds().size.width / 2, b->bounds().size.height / 2), nullptr);
    }
    // A point of a view (its own coordinates) in window points.
    static gfx::Point inWindow(const ui::ViewRef& v, gfx::Point p) { return v->convertPoint_toView(p, nullptr); }
    static gfx::Point centerOf(const ui::ViewRef& v) {
        return inWindow(v, gfx::Point(v->bounds().size.width / 2, v->bounds().size.height / 2));
    }
    std::unique_ptr<testsupport::AppHarness> app;
    std::shared_ptr<OstrelViewController> editor;
    std::shared_ptr<TestInfoEditor> fake;
    std::shared_ptr<services::RecordingDesktopHandOff> desktop;
};

}  // namespace infotest
