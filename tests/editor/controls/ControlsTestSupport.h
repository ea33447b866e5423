#pragma once
// The brush controls alone: the view-system tests' fixture (a headless backend on the manual
// clock, one full-screen key window) with scripted drags, and a target that writes down each
// value change with the sender's tracking state.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Context.h"
#include "platform/ui/Control.h"
#include "platform/ui/View.h"
#include "tests/ui/UITestSupport.h"

namespace controlstest {

// The view-system tests' fixture with one finger that drags.
class ControlsTest : public uitest::UITest {
protected:
    // One finger from the first point through the others to the last, where it lifts.
    void drag(const std::vector<gfx::Point>& points) {
        ASSERT_FALSE(points.empty());
        backend->touchDown(7, points.front());
        for (size_t i = 1; i < points.size(); ++i) backend->touchMove(7, points[i]);
        backend->touchUp(7, points.back());
    }
};

// Each value-changed of the controls it is wired to: the sender's tracking state and, through
// the reader given, its value.
struct ChangeLog {
    std::shared_ptr<core::Object> target = core::make<core::Object>();
    std::vector<bool> tracking;
    std::vector<double> values;
    std::function<double(const core::Value&)> read;
    void attach(const std::shared_ptr<ui::Control>& c, std::function<double(const core::Value&)> reader) {
        read = std::move(reader);
        target->setInstanceMethod("changed:", [this](const core::Value& v) {
            if (auto control = v.objectAs<ui::Control>()) tracking.push_back(control->isTracking());
            if (read) values.push_back(read(v));
            return core::Value();
        });
        c->addTarget_action_forControlEvents(target, "changed:", ui::ControlEventValueChanged);
    }
};

// The view drawn alone into an image of its size at scale 1 (premultiplied RGBA).
inline gfx::PixelBuffer drawAlone(ui::View& v) {
    gfx::ImageContext image(v.bounds().size, false, 1);
    v.drawRect(v.bounds());
    return image.image()->pixels();
}

inline std::vector<int> rgba(const gfx::PixelBuffer& p, int x, int y) {
    const uint8_t* px = p.pixel(x, y);
    return {px[0], px[1], px[2], px[3]};
}

inline std::vector<int> rgba(const gfx::Color& c) {
    double r = 0, g = 0, b = 0, a = 0;
    c.getRed(&r, &g, &b, &a);
    auto byte = [](double v) { return int(v * 255 + 0.5); };
    return {byte(r * a), byte(g * a), byte(b * a), byte(a)};
}

}  // namespace controlstest

#include "canvas/OstrelUserDefaults.h"
#include "editor/OstrelViewController.h"
#include "platform/core/NotificationCenter.h"
#include "tests/support/AppHarness.h"

namespace controlstest {

// The editor screen as the app shows it (real engine, the app's services over a private
// home), the launch sequence done.
class EditorControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<testsupport::AppHarness>();
        if (!app->glAvailable()) GTEST_SKIP() << app->backend().error();
        editor = app->showEditor();
        editor->loadSavedImages();
        app->runFor(4);
        store = app->store();
    }
    void TearDown() override {
        editor.reset();
        store.reset();
        app.reset();
    }
    // A point of a view in window coordinates.
    gfx::Point inWindow(const ui::View& v, gfx::Point p) const { return v.convertPoint_toView(p, nullptr); }

    std::unique_ptr<testsupport::AppHarness> app;
    std::shared_ptr<OstrelViewController> editor;
    std::shared_ptr<OstrelUserDefaults> store;
};

// The notifications of these names, in order, with their user info's "kKey".
struct NotificationLog {
    std::vector<std::string> entries;
    std::vector<core::ObserverTokenRef> tokens;
    explicit NotificationLog(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            std::string name = n;
            tokens.push_back(core::NotificationCenter::defaultCenter().addObserverForName(
                name, nullptr, [this, name](const core::Notification& note) {
                    std::string key;
                    if (note.userInfo().isDictionary()) {
                        auto it = note.userInfo().dictionaryValue().find("kKey");
                        if (it != note.userInfo().dictionaryValue().end()) key = it->second.stringValue();
                    }
                    entries.push_back(key.empty() ? name : name + " " + key);
                }));
        }
    }
    ~NotificationLog() {
        for (auto& t : tokens) core::NotificationCenter::defaultCenter().removeObserver(t.get());
    }
    size_t count(const std::string& entry) const { return size_t(std::count(entries.begin(), entries.end(), entry)); }
};

}  // namespace controlstest
