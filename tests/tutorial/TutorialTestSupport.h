#pragma once
// The help screens' tests: the view-system fixture (headless backend, manual clock, one key
// window showing a root view), a private home and a fresh services object (its user
// defaults start empty; the help popup shows its feedback), and the help classes'
// process-wide state cleared around each test ("a new run").
#include <memory>
#include <string>

#include "platform/core/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/LayoutRegistry.h"
#include "services/OstrelServices.h"
#include "tests/support/TempHome.h"
#include "tests/ui/UITestSupport.h"
#include "tutorial/BriskoHelpPopup.h"
#include "tutorial/OstrelHelp.h"
#include "tutorial/OstrelOnboardingView.h"

namespace tutorialtest {

class TutorialTest : public uitest::UITest {
protected:
    void SetUp() override {
        home_ = std::make_unique<testsupport::TempHome>();
        services_ = std::make_unique<OstrelServices::Scope>();
        (*services_)->setFeedback(std::make_shared<BriskoHelpPopupFeedbackPresenter>());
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
        services_.reset();
        home_.reset();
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
    static core::UserDefaults& defaults() { return OstrelServices::current()->defaults(); }
    static int64_t defaultsInteger(const std::string& key) { return defaults().integerForKey(key); }

    std::shared_ptr<ui::View> root;

private:
    std::unique_ptr<testsupport::TempHome> home_;
    std::unique_ptr<OstrelServices::Scope> services_;
};

}  // namespace tutorialtest
