#pragma once
// A stand-in for the editor screen as the colour screens meet it: a view controller that is
// the window's root, owns a real colour model over a private settings file, writes slots the
// way the editor does, and writes down what the screens ask of it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/model/OstrelColorHost.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ViewController.h"
#include "tests/support/TempHome.h"
#include "tests/ui/UITestSupport.h"
#include "uikit/ColorUtilities.h"

namespace colortest {

inline gfx::Color hex(const std::string& s) { return *uikit::colorWithHexString(s); }

class FakeColorHost : public ui::ViewController, public OstrelColorHost {
    OSTREL_CLASS(FakeColorHost, ui::ViewController)
public:
    std::unique_ptr<OstrelColorModel> model;
    std::vector<std::string> calls;
    int slotWrites = 0;

    void start(core::UserDefaults& defaults, std::vector<std::string> palette) {
        model = std::make_unique<OstrelColorModel>(defaults, weakSelf(), [palette] { return palette; });
        model->load();
    }
    OstrelColorModel& colorModel() override { return *model; }
    core::ObjectRef colorSender() override { return self(); }
    void setColorValueForKey(const std::string& key, const gfx::Color& c) override {
        ++slotWrites;
        calls.push_back("set " + key + " " + uikit::hexString(c));
        model->setColorForKey(key, c);
    }
    void presentVuvColorWithKey(const std::string& key) override { calls.push_back("panel " + key); }
    void dismissVuvColorAnimated(bool) override { calls.push_back("dismiss panel"); }
    void presentColorPicker() override { calls.push_back("eyedropper"); }
    void presentColorComparisonWithReferenceColor(const gfx::Color& c) override {
        calls.push_back("compare " + uikit::hexString(c));
    }
    void dismissColorComparisonAnimated(bool) override { calls.push_back("dismiss compare"); }
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
};

// The host as the window's root, a child screen added to it as the editor's presenters do.
class ColorScreenTest : public uitest::UITest {
protected:
    void SetUp() override {
        uitest::UITest::SetUp();
        defaults = std::make_unique<core::UserDefaults>(dir.path() / "settings.plist");
        host = core::make<FakeColorHost>();
        host->start(*defaults, palette());
        window->setRootViewController(host);
        host->view()->setFrame(window->bounds());
    }
    void TearDown() override {
        for (auto& t : tokens) core::NotificationCenter::defaultCenter().removeObserver(t.get());
        tokens.clear();
        close();
        host.reset();
        uitest::UITest::TearDown();
    }
    virtual std::vector<std::string> palette() const { return {"#ff0000", "#00ff00", "#0000ff"}; }

    void show(const ui::ViewControllerRef& c, gfx::Rect frame) {
        child = c;
        host->addChildViewController(c);
        c->view()->setFrame(frame);
        host->view()->addSubview(c->view());
        c->didMoveToParentViewController(host.get());
        c->beginAppearance(true, false);
        c->endAppearance();
        runFor(0.01);
    }
    void close() {
        if (!child) return;
        child->beginAppearance(false, false);
        child->endAppearance();
        child->view()->removeFromSuperview();
        child->removeFromParentViewController();
        child.reset();
    }
    // Every notification of that name from that sender, as its user info.
    std::vector<core::Value>& record(const char* name, const core::ObjectRef& sender = nullptr) {
        auto& list = recorded[name];
        tokens.push_back(core::NotificationCenter::defaultCenter().addObserverForName(
            name, sender, [&list](const core::Notification& n) { list.push_back(n.userInfo()); }));
        return list;
    }

    testsupport::TempDir dir;
    std::unique_ptr<core::UserDefaults> defaults;
    std::shared_ptr<FakeColorHost> host;
    ui::ViewControllerRef child;
    std::map<std::string, std::vector<core::Value>> recorded;
    std::vector<core::ObserverTokenRef> tokens;
};

}  // namespace colortest
