// The services object and the app's wiring, through the test harness: the class-level
// accessors answer from the installed services, a fresh one per harness, the store and the
// wrapper over the harness's home, the file manager's feedback through the one presenter,
// and a stroke on the app's canvas screen reaching the screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/OstrelView.h"
#include "canvas/SettingsKeys.h"
#include "documents/OstrelFileManager.h"
#include "editor/OstrelViewController.h"
#include "platform/core/UserDefaults.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/PhotoLibrary.h"
#include "services/OstrelServices.h"
#include "sharing/OstrelSharingDelegate.h"
#include "tests/support/AppHarness.h"
#include "tests/support/FakeEditor.h"
#include "tests/support/FakeFeedback.h"
#include "tutorial/BriskoHelpPopup.h"

namespace {

using testsupport::AppHarness;

TEST(Services, TheAccessorsAnswerFromTheInstalledServicesAndAFreshOneForEachScope) {
    // Declared first and so destroyed last: the pointers below and the second scope all go while
    // the home object still exists.
    testsupport::TempHome home;
    // Held outside the inner scope so that the first objects outlive it. The later inequality
    // checks then compare against live objects, not freed addresses that a new allocation might
    // reuse.
    std::shared_ptr<OstrelUserDefaults> firstStore;
    std::shared_ptr<BriskoEngineWrapper> firstWrapper;
    std::shared_ptr<OstrelFileManager> firstManager;
    {
        OstrelServices::Scope scope;
        firstStore = OstrelUserDefaults::sharedUserDefaults();
        firstWrapper = BriskoEngineWrapper::sharedInstance();
        firstManager = OstrelFileManager::sharedFileManager();
        EXPECT_EQ(scope->settingsStore, firstStore);
        EXPECT_EQ(scope->engineWrapper, firstWrapper);
        EXPECT_EQ(scope->fileManager, firstManager);
        EXPECT_EQ(OstrelUserDefaults::sharedUserDefaults(), firstStore) << "one store per services object";
        // Compares addresses, which shows that current() leads to the very pasteboard of this
        // scope.
        EXPECT_EQ(&scope->pasteboard(), &OstrelServices::current()->pasteboard());
    }
    OstrelServices::Scope second;
    EXPECT_NE(OstrelUserDefaults::sharedUserDefaults(), firstStore);
    EXPECT_NE(BriskoEngineWrapper::sharedInstance(), firstWrapper);
    EXPECT_NE(OstrelFileManager::sharedFileManager(), firstManager);
    // Both managers finish their moves before the locals are destroyed. The second is reached
    // through the services field, which the sharedFileManager() call above has to have filled.
    firstManager->waitForMoves();
    second->fileManager->waitForMoves();
}

// Scopes nest like a stack: ending inner brings scope back, and ending scope brings back whatever
// was current before the test.
TEST(Services, AScopePutsThePreviousServicesBack) {
    auto outer = OstrelServices::current();
    {
        OstrelServices::Scope scope;
        EXPECT_EQ(OstrelServices::current(), scope.get());
        {
            OstrelServices::Scope inner;
            EXPECT_EQ(OstrelServices::current(), inner.get());
        }
        EXPECT_EQ(OstrelServices::current(), scope.get());
    }
    EXPECT_EQ(OstrelServices::current(), outer);
}

TEST(Services, TheEditorThePresenterAndTheSharingDelegateLiveInTheServices) {
    OstrelServices::Scope scope;
    auto editor = std::make_shared<testsupport::FakeEditor>();
    OstrelEditorServices::setCurrentViewController(editor);
    EXPECT_EQ(OstrelEditorServices::currentViewController(), editor);
    // The services hold the editor weakly, so the local shared_ptr has to keep it alive until the
    // last check of the test.
    EXPECT_EQ(scope->editor.lock(), editor);

    auto feedback = std::make_shared<testsupport::FakeFeedback>();
    BriskoHelpPopup::setPresenter(feedback);
    EXPECT_EQ(scope->feedback(), feedback);
    BriskoHelpPopup::showFeedbackInView_withTitle_subtext_andIcon_withDisplayTime(nullptr, "T", "S", nullptr, 2);
    // Asserted rather than expected, because the next lines index the first entry.
    ASSERT_EQ(feedback->shown.size(), 1u);
    EXPECT_EQ(feedback->shown[0].title, "T");
    EXPECT_EQ(feedback->shown[0].displayTime, 2);

    // The share dispatcher is made on first use, one per services object.
    auto dispatcher = OstrelSharingDelegate::sharedInstance();
    ASSERT_TRUE(dispatcher);
    EXPECT_EQ(scope->sharing, dispatcher);
    EXPECT_EQ(OstrelSharingDelegate::sharedInstance(), dispatcher);
    {
        OstrelServices::Scope other;
        EXPECT_NE(OstrelSharingDelegate::sharedInstance(), dispatcher);
        EXPECT_EQ(OstrelEditorServices::currentViewController(), nullptr) << "a fresh services object has no editor";
        EXPECT_NE(BriskoHelpPopup::presenter(), feedback);
    }
    // The inner scope had no editor of its own; ending it must bring this one back untouched.
    EXPECT_EQ(OstrelEditorServices::currentViewController(), editor);
}

TEST(Services, ThePlatformServicesAreMadeOnceAndCanBeReplaced) {
    OstrelServices::Scope scope;
    auto library = scope->photoLibrary();
    ASSERT_TRUE(library);
    EXPECT_EQ(scope->photoLibrary(), library);
    // The folder need not exist, since the test only compares which object the services return.
    auto mine = std::make_shared<services::FolderPhotoLibrary>(std::filesystem::path("/nonexistent/photos"));
    scope->setPhotoLibrary(mine);
    EXPECT_EQ(scope->photoLibrary(), mine);
    EXPECT_TRUE(scope->cloudFolder());
    EXPECT_EQ(scope->cloudFolder(), scope->cloudFolder());
    scope->pasteboard().setImage(nullptr);
    // Taken after a write to this pasteboard and before the write in the inner scope, so a
    // pasteboard shared by the two would show up as a changed count.
    const int64_t before = scope->pasteboard().changeCount();
    {
        OstrelServices::Scope other;
        other->pasteboard().setImage(nullptr);
    }
    EXPECT_EQ(scope->pasteboard().changeCount(), before) << "each services object has its own pasteboard";
}

TEST(AppHarnessTest, TheStoreAndTheWrapperAreWiredOverTheHarnessHome) {
    AppHarness app;
    EXPECT_EQ(OstrelServices::current().get(), &app.services());
    ASSERT_TRUE(app.store());
    ASSERT_TRUE(app.wrapper());
    EXPECT_EQ(OstrelUserDefaults::sharedUserDefaults(), app.store());
    EXPECT_EQ(BriskoEngineWrapper::sharedInstance(), app.wrapper());
    EXPECT_EQ(OstrelFileManager::sharedFileManager(), app.fileManager());
    // The settings land in the home's settings file.
    app.store()->setGridEnabled(!app.store()->gridEnabled());
    // Read after the flip, so the expected value is the opposite of the one the store started
    // with; a file still holding the starting value fails the check.
    const bool grid = app.store()->gridEnabled();
    // The store is synchronized before the defaults object beneath it, so that what it passes down
    // is there when the defaults are written to the file.
    app.store()->synchronize();
    EXPECT_EQ(app.services().defaults().file(), app.home().config() / "ostrel.plist");
    app.services().defaults().synchronize();
    // A second defaults object over the same path sees what reached the file, not the values the
    // app holds in memory.
    core::UserDefaults reader(app.home().config() / "ostrel.plist");
    EXPECT_EQ(reader.boolForKey(settings::kGridEnabled), grid);
    // The file manager works in the home's folders.
    EXPECT_EQ(app.fileManager()->localDocumentsFolder(), app.home().documents());
}

TEST(AppHarnessTest, FileManagerFeedbackGoesToTheServicesPresenterOverTheCanvas) {
    AppHarness app;
    if (!app.glAvailable()) GTEST_SKIP() << app.backend().error();
    auto canvas = app.showEditor()->canvas();
    auto feedback = std::make_shared<testsupport::FakeFeedback>();
    // Installed after the editor is up, so the fake records only feedback given from here on and
    // the count of one below belongs to the failed load.
    app.services().setFeedback(feedback);
    const auto broken = app.home().documents() / "broken.png";
    // Plain text under a .png name: the file exists, but decoding it fails.
    testsupport::writeText(broken, "not a picture");
    bool done = false;
    app.fileManager()->loadItemAtURL_withCompletion(broken, [&](const auto&) { done = true; });
    // Runs the app in slices of 0.05 and stops as soon as the completion has fired; 200 slices, 10
    // in total, bound the wait if it never does.
    for (int i = 0; i < 200 && !done; ++i) app.runFor(0.05);
    ASSERT_TRUE(done);
    ASSERT_EQ(feedback->shown.size(), 1u);
    EXPECT_EQ(feedback->shown[0].view, std::static_pointer_cast<ui::View>(canvas));
    // Only the presence of a title is checked, so its wording can change without breaking the
    // test.
    EXPECT_FALSE(feedback->shown[0].title.empty());
}

TEST(AppHarnessTest, AStrokeOnTheEditorsCanvasShowsOnTheScreen) {
    AppHarness app;
    if (!app.glAvailable()) GTEST_SKIP() << app.backend().error();
    auto editor = app.showEditor();
    auto canvas = editor->canvas();
    // The launch sequence opens a drawing and slides the launch cover away.
    editor->loadSavedImages();
    // Gives the launch sequence time to finish; a cover still over the canvas could spoil the
    // blank-paper count below.
    app.runFor(4);
    EXPECT_EQ(app.services().canvas, canvas);
    EXPECT_EQ(app.fileManager()->hosts().canvas(), canvas);
    const int y = 300;
    // Pixels of the frame's row under the stroke darker than the paper.
    auto dark = [&](const gfx::PixelBuffer& f) {
        // Frame pixels per point. A frame 750 wide over a window 375 wide gives 2, so y = 300
        // reads row 600 and the columns run from 200 to 799.
        const double scale = double(f.width) / app.window()->bounds().size.width;
        const size_t row = size_t(y * scale);
        int n = 0;
        for (int x = int(100 * scale); x < int(400 * scale); ++x) {
            const uint8_t* p = &f.bytes[row * f.bytesPerRow + size_t(x) * 4];
            // Adds the first three of the pixel's four bytes, so their order does not matter. 200
            // + 200 + 199 = 599 counts as dark, while 200 three times gives 600 and does not.
            n += p[0] + p[1] + p[2] < 600;
        }
        return n;
    };
    // The baseline matters: without a zero here, something already dark on the row could pass for
    // the stroke.
    EXPECT_EQ(dark(app.frame()), 0) << "blank paper before the stroke";
    std::vector<gfx::Point> points;
    // 31 points, 10 apart, along the same row and between the same ends that dark() scans.
    for (int x = 100; x <= 400; x += 10) points.push_back({double(x), double(y)});
    app.stroke(points);
    app.runFor(0.5);
    // At scale 1 the scan covers 300 columns, so more than two thirds must be inked; the slack
    // allows for soft or shortened ends.
    EXPECT_GT(dark(app.frame()), 200) << "the stroke is on the screen";
}

}  // namespace
