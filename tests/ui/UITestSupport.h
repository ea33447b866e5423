#pragma once
// Shared set-up for the view-system tests: a headless backend on the manual clock (tablet
// profile unless a test switches), one full-screen key window, and small recorders.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace uitest {

class UITest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_unique<ui::HeadlessBackend>();
        window = ui::Window::withScreenBounds();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        ui::Application::sharedApplication().resetForTesting();
        ui::View::setAnimationsEnabled(true);
        ui::Application::setSystemUserInterfaceStyle(ui::UserInterfaceStyle::Light);
        backend.reset();
    }
    static void runFor(double seconds) { core::RunLoop::main().runFor(seconds); }
    static double now() { return core::RunLoop::main().now(); }

    std::unique_ptr<ui::HeadlessBackend> backend;
    std::shared_ptr<ui::Window> window;
};

// A view that records the touch calls it receives ("began:2" = two touches began).
class RecordingView : public ui::View {
    OSTREL_CLASS(RecordingView, ui::View)
public:
    std::vector<std::string> calls;
    bool forward = false;  // pass touches up the chain as well
    void touchesBegan_withEvent(const ui::TouchSet& t, ui::Event* e) override {
        calls.push_back("began:" + std::to_string(t.size()));
        if (forward) View::touchesBegan_withEvent(t, e);
    }
    void touchesMoved_withEvent(const ui::TouchSet& t, ui::Event* e) override {
        calls.push_back("moved:" + std::to_string(t.size()));
        if (forward) View::touchesMoved_withEvent(t, e);
    }
    void touchesEnded_withEvent(const ui::TouchSet& t, ui::Event* e) override {
        calls.push_back("ended:" + std::to_string(t.size()));
        if (forward) View::touchesEnded_withEvent(t, e);
    }
    void touchesCancelled_withEvent(const ui::TouchSet& t, ui::Event* e) override {
        calls.push_back("cancelled:" + std::to_string(t.size()));
        if (forward) View::touchesCancelled_withEvent(t, e);
    }
};

// A target whose action records each state the recogniser sends.
struct ActionLog {
    std::shared_ptr<core::Object> target = core::make<core::Object>();
    std::vector<ui::GestureRecognizerState> states;
    void attach(const std::shared_ptr<ui::GestureRecognizer>& g) {
        target->setInstanceMethod("handle:", [this](const core::Value& v) {
            auto r = v.objectAs<ui::GestureRecognizer>();
            if (r) states.push_back(r->state());
            return core::Value();
        });
        g->addTarget_action(target, "handle:");
    }
};

inline ui::Touch::Input touchInput(uint64_t id, ui::TouchPhase phase, gfx::Point p) {
    ui::Touch::Input in;
    in.identifier = id;
    in.phase = phase;
    in.location = p;
    return in;
}

}  // namespace uitest
