#pragma once
// The help screens' tests: the view-system fixture (headless backend, manual clock, one key
// window showing a root view), a private home so the user defaults start empty, and the
// help classes' process-wide state cleared around each test ("a new run").
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/LayoutRegistry.h"
#include "tests/ui/UITestSupport.h"
#include "tutorial/BriskoHelpPopup.h"
#include "tutorial/OstrelHelp.h"
#include "tutorial/OstrelOnboardingView.h"

namespace tutorialtest {

namespace fs = std::filesystem;

class TutorialTest : public uitest::UITest {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "ostrel-help-XXXXXX").string();
        home_ = fs::path(::mkdtemp(tmpl.data()));
        ::setenv("OSTREL_HOME", home_.c_str(), 1);
        core::Paths::reset();
        core::UserDefaults::resetStandard();
        UITest::SetUp();
        root = core::make<ui::View>();
        root->setFrame(window->bounds());
        window->addSubview(root);
        newRun();
    }
    void TearDown() override {
        newRun();
        root.reset();
        UITest::TearDown();
        ui::setDeviceProfile(ui::DeviceProfile::tablet());
        core::UserDefaults::resetStandard();
        ::unsetenv("OSTREL_HOME");
        core::Paths::reset();
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    // What a new launch of the app forgets; the user defaults stay.
    static void newRun() {
        BriskoHelpPopup::resetForTesting();
        OstrelHelp::resetForTesting();
        OstrelOnboardingView::resetForTesting();
    }
    static void useProfile(bool phone) {
        ui::setDeviceProfile(phone ? ui::DeviceProfile::phone() : ui::DeviceProfile::tablet());
    }
    void tap(gfx::Point p) {
        backend->touchDown(1, p);
        runFor(0.05);
        backend->touchUp(1, p);
        runFor(0.01);
    }
    static int64_t defaultsInteger(const std::string& key) { return core::UserDefaults::standard().integerForKey(key); }

    std::shared_ptr<ui::View> root;

private:
    fs::path home_;
};

}  // namespace tutorialtest
