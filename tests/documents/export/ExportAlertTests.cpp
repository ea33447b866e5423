// The alerts of the export activities on the headless backend: shown over the key window's
// topmost controller while the work runs, gone once it has ended, whatever its outcome.

#include <gtest/gtest.h>

#include "documents/OstrelFileManager.h"
#include "documents/export/OpenInActivity.h"
#include "documents/export/OstrelPSDActivity.h"
#include "platform/ui/AlertController.h"
#include "tests/documents/files/TempHome.h"
#include "tests/ui/UITestSupport.h"

namespace {

// Puts a plain root controller in the window, because the alerts need a controller to be presented
// over, and looks for them through it.
class ExportAlertTest : public uitest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        root = core::make<ui::ViewController>();
        window->setRootViewController(root);
        fs::create_directories(home.root() / "tmp");
    }
    void TearDown() override {
        // The controller is taken off the window before the base fixture shuts down, together with
        // any alert still over it.
        window->setRootViewController(nullptr);
        UITest::TearDown();
    }
    // Null when nothing is presented, and also when the presented controller is not an alert.
    std::shared_ptr<ui::AlertController> shownAlert() {
        return std::dynamic_pointer_cast<ui::AlertController>(root->presentedViewController());
    }
    filetest::TempHome home;
    std::shared_ptr<ui::ViewController> root;
};

}  // namespace

TEST_F(ExportAlertTest, PhotoshopShowsProcessingUntilItsSaveHasEnded) {
    OstrelFileManager::Environment env;
    env.documents = home.documents();
    env.temporary = home.root() / "tmp";
    env.defaults = &home.defaults();
    auto manager = core::make<OstrelFileManager>(env);  // no open drawing: the save fails
    auto activity = core::make<OstrelPSDActivity>(manager);
    activity->setTemporaryFolder(home.root() / "tmp");
    std::optional<bool> finished;
    activity->completionHandler = [&](bool done) { finished = done; };

    // The alert is up as soon as this returns; no turn of the run loop is needed first.
    activity->prepareWithActivityItems({});
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert, activity->processingAlert());
    EXPECT_EQ(alert->title(), "Processing...");
    EXPECT_TRUE(alert->actions().empty());
    // Just short of the one second delay; the later 0.2 brings the total to 1.1 and starts the
    // save.
    runFor(0.9);
    EXPECT_EQ(shownAlert(), alert);
    EXPECT_FALSE(activity->isReady());

    runFor(0.2);  // the save starts and fails at once
    EXPECT_TRUE(activity->isReady());
    EXPECT_TRUE(activity->hasError());
    // Gives the alert time to be dismissed, as readiness is reported before the controller is
    // necessarily gone.
    runFor(0.5);
    EXPECT_FALSE(root->presentedViewController());
    activity->performActivity();
    EXPECT_EQ(finished, std::optional<bool>(false));
}

TEST_F(ExportAlertTest, ImageOpenInShowsPreparingUntilThePngIsWritten) {
    auto activity = core::make<BriskoOpenInActivity>();
    activity->setTemporaryFolder(home.root() / "tmp");
    activity->setExportSink(std::make_shared<services::FolderExportSink>(home.root() / "Exports"));
    // 8 x 8 pixels of 4 bytes make the 256 bytes.
    gfx::codec::RgbaBuffer image{8, 8, std::vector<uint8_t>(256, 200)};
    activity->prepareWithActivityItems({core::Value(core::make<ExportImageItem>(image))});
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Preparing...");
    // The PNG is not ready when prepare returns, so the test waits for it before expecting the
    // alert to go.
    ASSERT_TRUE(filetest::runUntil([&] { return activity->isReady(); }));
    runFor(0.5);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(fs::exists(home.root() / "tmp" / "Ostrel.png"));
}
