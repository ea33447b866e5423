// Device profiles and orientation, and the application's life cycle and background tasks.
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "platform/gfx/Context.h"
#include "platform/ui/DropInteraction.h"
#include "tests/support/TempHome.h"
#include "tests/ui/UITestSupport.h"

using namespace uitest;
using gfx::Rect;
using ui::DeviceOrientation;

// One call to setDeviceProfile must reach the device, the screen, the drawing scale, the existing
// window and views made afterwards. The tablet comes first and the phone second, so the second
// round also shows that nothing of the first profile remains.
TEST_F(UITest, DeviceProfilesSwitchScreenDeviceAndWindows) {
    struct Case {
        ui::DeviceProfile profile;
        ui::UserInterfaceIdiom idiom;
        Rect bounds;
        double scale;
        std::string model, machine;
        gfx::EdgeInsets insets;
    };
    std::vector<Case> cases = {
        {ui::DeviceProfile::tablet(), ui::UserInterfaceIdiom::Pad, Rect(0, 0, 1024, 768), 2, "iPad", "iPad6,3", {}},
        {ui::DeviceProfile::phone(), ui::UserInterfaceIdiom::Phone, Rect(0, 0, 375, 812), 3, "iPhone", "iPhone10,3",
         {44, 0, 34, 0}},
    };
    for (const auto& c : cases) {
        ui::setDeviceProfile(c.profile);
        EXPECT_EQ(ui::Device::currentDevice().userInterfaceIdiom(), c.idiom) << c.profile.name;
        EXPECT_EQ(ui::Screen::mainScreen().bounds(), c.bounds) << c.profile.name;
        EXPECT_EQ(ui::Screen::mainScreen().scale(), c.scale) << c.profile.name;
        EXPECT_EQ(gfx::screenScale(), c.scale) << c.profile.name;
        EXPECT_EQ(ui::Device::currentDevice().model(), c.model) << c.profile.name;
        EXPECT_EQ(ui::Device::currentDevice().machine(), c.machine) << c.profile.name;
        // The window was there before the switch and is not resized by the test, so it must follow
        // the screen by itself.
        EXPECT_EQ(window->frame(), c.bounds) << c.profile.name;
        EXPECT_EQ(window->safeAreaInsets(), c.insets) << c.profile.name;
        // Made after the switch, so a new view must start with the scale of the current profile.
        EXPECT_EQ(ui::View::withFrame(Rect(0, 0, 1, 1))->contentScaleFactor(), c.scale) << c.profile.name;
    }
    // An unknown name gives an empty result instead of some default profile.
    EXPECT_FALSE(ui::DeviceProfile::named("watch"));
    EXPECT_EQ(ui::DeviceProfile::named("phone")->machine, "iPhone10,3");
}

TEST_F(UITest, OrientationChangesPostOneNotificationEachAndTurnTheInterface) {
    for (bool phone : {true, false}) {
        ui::setDeviceProfile(phone ? ui::DeviceProfile::phone() : ui::DeviceProfile::tablet());
        // Done before the observer is added: both rounds start from a known orientation, and this
        // change is not counted.
        ui::Device::currentDevice().setOrientation(DeviceOrientation::Portrait);
        int posts = 0;
        auto token = core::NotificationCenter::defaultCenter().addObserverForName(
            ui::DeviceOrientationDidChangeNotification, nullptr, [&](const core::Notification&) { ++posts; });
        // One column of expected interfaces for each device, since the phone does not turn upside
        // down while the tablet does.
        struct Step {
            DeviceOrientation device;
            ui::InterfaceOrientation phoneUI, tabletUI;
        };
        using IO = ui::InterfaceOrientation;
        // Interface and device turn opposite ways: a device in LandscapeLeft has its interface in
        // LandscapeRight. FaceUp and Unknown say nothing about which way is up, so the interface
        // keeps its last direction.
        std::vector<Step> steps = {
            {DeviceOrientation::LandscapeLeft, IO::LandscapeRight, IO::LandscapeRight},
            {DeviceOrientation::FaceUp, IO::LandscapeRight, IO::LandscapeRight},  // flat: the interface stays
            {DeviceOrientation::PortraitUpsideDown, IO::LandscapeRight, IO::PortraitUpsideDown},
            {DeviceOrientation::LandscapeRight, IO::LandscapeLeft, IO::LandscapeLeft},
            {DeviceOrientation::LandscapeRight, IO::LandscapeLeft, IO::LandscapeLeft},  // no change, no post
            {DeviceOrientation::Unknown, IO::LandscapeLeft, IO::LandscapeLeft},
        };
        int expectedPosts = 0;
        DeviceOrientation last = DeviceOrientation::Portrait;
        for (const auto& s : steps) {
            ui::Device::currentDevice().setOrientation(s.device);
            // Counts changes of the device, not of the interface. FaceUp posts although the
            // interface stays, and the repeated LandscapeRight does not, so the six steps give 1,
            // 2, 3, 4, 4 and 5 posts.
            if (s.device != last) ++expectedPosts;
            last = s.device;
            EXPECT_EQ(posts, expectedPosts);
            EXPECT_EQ(ui::Device::currentDevice().orientation(), s.device);
            EXPECT_EQ(ui::Application::sharedApplication().statusBarOrientation(), phone ? s.phoneUI : s.tabletUI)
                << (phone ? "phone " : "tablet ") << int(s.device);
        }
        // Landscape swaps the screen's sides and the full-screen window follows.
        gfx::Size portrait = (phone ? ui::DeviceProfile::phone() : ui::DeviceProfile::tablet()).portraitPoints;
        // The steps end in landscape, so a phone of 375 by 812 now reports 812 by 375.
        EXPECT_EQ(ui::Screen::mainScreen().bounds().size, gfx::Size(portrait.height, portrait.width));
        EXPECT_EQ(window->bounds().size, gfx::Size(portrait.height, portrait.width));
        // The observer's block refers to this round's posts, which ends with the round, so it must
        // not hear the changes of the next one.
        core::NotificationCenter::defaultCenter().removeObserver(token.get());
    }
}

namespace {
// Writes each call down in order, so that a test can compare a whole life cycle with one list and
// notice missing, extra or misplaced calls.
struct LifeLog : ui::ApplicationDelegate {
    std::vector<std::string> calls;
    bool application_didFinishLaunchingWithOptions(ui::Application&, const core::Dictionary&) override {
        calls.push_back("launch");
        return true;
    }
    void applicationDidBecomeActive(ui::Application&) override { calls.push_back("active"); }
    void applicationWillResignActive(ui::Application&) override { calls.push_back("resign"); }
    void applicationDidEnterBackground(ui::Application&) override { calls.push_back("background"); }
    void applicationWillEnterForeground(ui::Application&) override { calls.push_back("foreground"); }
    void applicationWillTerminate(ui::Application&) override { calls.push_back("terminate"); }
    std::optional<bool> application_openURL_options(ui::Application&, const std::string& url,
                                                    const core::Dictionary&) override {
        // Logged before the answer is chosen, so refused addresses appear in the list too.
        calls.push_back("open " + url);
        // A search that may only match at position 0, which makes it a test for the prefix.
        // Addresses that start otherwise are refused.
        return url.rfind("file://", 0) == 0;
    }
};
}  // namespace

TEST_F(UITest, LifeCycleRunsInOrder) {
    auto& app = ui::Application::sharedApplication();
    auto log = std::make_shared<LifeLog>();
    // Set before launch, or the first entries would be missing from the log.
    app.setDelegate(log);
    // Gives two entries, launch and active, which is why the call after it has nothing to do.
    app.launch();
    app.becomeActive();  // already active: nothing
    app.resignActive();
    app.becomeActive();
    // The application is active here, so it has to resign first: one call gives resign and then
    // background.
    app.enterBackground();
    // Coming from the background gives foreground before active, unlike the earlier return from a
    // plain resign.
    app.becomeActive();
    // The delegate's answer is passed back to the caller: true for a file address, false for the
    // next one.
    EXPECT_TRUE(app.openURL("file:///tmp/a.png"));
    EXPECT_FALSE(app.openURL("https://example.invalid/"));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"launch", "active", "resign", "active", "resign", "background",
                                                    "foreground", "active", "open file:///tmp/a.png",
                                                    "open https://example.invalid/"}));
    // A shortcut the delegate does not handle is answered NO, exactly once.
    std::vector<bool> answers;
    // LifeLog has no method for shortcuts, so the answer comes from the default. Collecting the
    // answers in a list checks their number as well as their value.
    app.performShortcutItem({"com.example.new", "New", {}}, [&](bool h) { answers.push_back(h); });
    EXPECT_EQ(answers, (std::vector<bool>{false}));
}

namespace {
namespace fs = std::filesystem;
// A drop delegate that takes what it is told to and writes down what reaches it.
struct DropLog : ui::DropInteractionDelegate {
    // The test changes take and proposal between drops to bring about each kind of refusal.
    bool take = true;
    int proposal = ui::DropOperationCopy;
    std::vector<std::string> calls;
    // Asks for pictures even when take is set, so a session without any is turned down here.
    bool dropInteraction_canHandleSession(const ui::DropSession& s) const override { return take && s.hasImages; }
    int dropInteraction_sessionDidUpdate(const ui::DropSession&) const override { return proposal; }
    void dropInteraction_performDrop(const ui::DropSession& s) override {
        calls.push_back("drop " + std::to_string(s.itemCount));
        // The block holds a bare pointer to this delegate and may run after performDrop has
        // returned, so the delegate must live until the pictures arrive. The test keeps it in a
        // shared pointer to its end.
        s.loadImages([this](std::vector<gfx::ImageRef> images) {
            // Only the width is noted, which is enough to recognise the 3 by 2 test picture.
            for (const auto& i : images) calls.push_back("image " + std::to_string(int(i->size().width)));
        });
    }
};
}  // namespace

TEST_F(UITest, DroppedFilesGoToAShownInteractionOfTheirWindowElseOneNonPictureOpens) {
    testsupport::TempHome home;
    auto& app = ui::Application::sharedApplication();
    auto log = std::make_shared<LifeLog>();
    app.setDelegate(log);
    // The names matter: a.PNG must count as a picture despite its capitals, and b.png counts as
    // one although its content cannot be decoded.
    const fs::path png = home.root() / "a.PNG", broken = home.root() / "b.png", psd = home.root() / "c.psd";
    ASSERT_TRUE(core::writeFileAtomically(png, gfx::Image::make(gfx::PixelBuffer::make(3, 2))->pngData()));
    testsupport::writeText(broken, "no picture");
    testsupport::writeText(psd, "8BPS");
    auto view = core::make<ui::View>();
    window->addSubview(view);
    auto delegate = std::make_shared<DropLog>();
    auto interaction = ui::DropInteraction::withDelegate(delegate);
    // The view has no size, which does no harm: the drop names a window and not a point.
    interaction->addToView(view);
    struct Case {
        const char* what;
        std::vector<fs::path> files;
        std::vector<std::string> reached;  // what the delegate heard
        std::vector<std::string> opened;   // what the application was handed
    };
    // The number after drop counts files, while there is one image line for each picture that
    // decodes: the good and the broken file together give "drop 2" but a single "image 3". A
    // mixture of a picture and another file reaches neither the delegate nor the application.
    const Case cases[] = {
        {"a picture", {png}, {"drop 1", "image 3"}, {}},
        {"a picture that does not decode", {broken}, {"drop 1"}, {}},
        {"two pictures", {png, broken}, {"drop 2", "image 3"}, {}},
        {"a PSD file", {psd}, {}, {"open file://" + psd.string()}},
        {"a picture and a PSD file", {png, psd}, {}, {}},
        {"nothing", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        delegate->calls.clear();
        log->calls.clear();
        ui::dropFilesOnWindow(app, window.get(), c.files);
        // Gives the loaded pictures time to be delivered before the lists are compared.
        runFor(0.05);
        EXPECT_EQ(delegate->calls, c.reached);
        EXPECT_EQ(log->calls, c.opened);
    }
    // A refusal, a proposal other than copy or move, a hidden view, a view in another window:
    // the picture reaches nobody and nothing opens.
    auto refusedBy = [&](const std::function<void()>& change, const std::function<void()>& undo) {
        // Makes one change, drops a good picture, expects silence on both sides and takes the
        // change back, so that each refusal is tested alone.
        change();
        delegate->calls.clear();
        log->calls.clear();
        ui::dropFilesOnWindow(app, window.get(), {png});
        runFor(0.05);
        EXPECT_TRUE(delegate->calls.empty());
        EXPECT_TRUE(log->calls.empty());
        undo();
    };
    refusedBy([&] { delegate->take = false; }, [&] { delegate->take = true; });
    // The delegate accepts the session here but proposes a forbidden operation, so the drop must
    // stop at the second question.
    refusedBy([&] { delegate->proposal = ui::DropOperationForbidden; }, [&] { delegate->proposal = ui::DropOperationCopy; });
    refusedBy([&] { window->setHidden(true); }, [&] { window->setHidden(false); });
    auto other = ui::Window::withScreenBounds();
    // Adding the view to the other window takes it out of the first, and the undo brings it back.
    // The drop still goes to the first window, which then has no interaction to offer.
    refusedBy([&] { other->addSubview(view); }, [&] { window->addSubview(view); });
    // Taken once more: the changes were the reasons.
    delegate->calls.clear();
    ui::dropFilesOnWindow(app, window.get(), {png});
    runFor(0.05);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"drop 1", "image 3"}));
}

TEST_F(UITest, BackgroundTaskKeepsTheLoopAliveUntilItEnds) {
    auto& app = ui::Application::sharedApplication();
    auto log = std::make_shared<LifeLog>();
    app.setDelegate(log);
    app.launch();
    // The task ends by itself after two seconds, so running this handler at all is a failure.
    auto id = app.beginBackgroundTaskWithExpirationHandler([] { FAIL() << "the task ended in time"; });
    EXPECT_NE(id, ui::BackgroundTaskInvalid);
    int ticks = 0;
    // Shows that timers still fire while termination waits for the task, instead of the loop being
    // blocked.
    auto timer = core::RunLoop::main().scheduleTimer(0.5, true, [&](core::Timer&) { ++ticks; });
    core::after(2.0, core::mainQueue(), [&] { app.endBackgroundTask(id); });
    double start = now();
    app.terminate();
    // Terminate has returned, but the open task holds the end back; the loop must run for it to be
    // reached.
    EXPECT_FALSE(app.isTerminated());
    // The limit of 60 seconds turns a termination that never comes into a failure instead of a
    // hang.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return app.isTerminated(); }, 60));
    timer->invalidate();
    EXPECT_TRUE(app.isTerminated());
    // The end must come as soon as the task is over, not at some later check.
    EXPECT_NEAR(now() - start, 2.0, 1e-6);
    // Ticks fall at 0.5, 1.0 and 1.5 seconds. The one at 2.0 coincides with the end of the task
    // and may or may not count.
    EXPECT_GE(ticks, 3) << "the loop kept turning";
    // Terminating an active application passes through resign and background first, and terminate
    // is heard only after the task has ended.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"launch", "active", "resign", "background", "terminate"}));
    app.endBackgroundTask(id);  // twice: ignored
}

TEST_F(UITest, BackgroundTaskThatOverrunsHearsItsExpiration) {
    auto& app = ui::Application::sharedApplication();
    // Well under the 60 seconds the loop is given below, so expiry and not the limit decides the
    // result.
    app.setBackgroundTimeAllowed(5);
    app.launch();
    int expired = 0;
    // Declared before the call because the handler takes it by reference: it runs later, when id
    // already holds the value returned by the call.
    ui::BackgroundTaskIdentifier id = 0;
    id = app.beginBackgroundTaskWithExpirationHandler([&] {
        ++expired;
        // The handler closes its own task, which leaves none open, as the count below confirms.
        app.endBackgroundTask(id);
    });
    double start = now();
    app.terminate();
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return app.isTerminated(); }, 60));
    EXPECT_EQ(expired, 1);
    // The task never ends early, so termination waits for the full allowance of 5 seconds and no
    // longer.
    EXPECT_NEAR(now() - start, 5.0, 1e-6);
    EXPECT_EQ(app.openBackgroundTaskCount(), 0u);
    // Without tasks, termination is immediate.
    app.resetForTesting();
    app.launch();
    app.terminate();
    // Checked without running the loop in between: with no task open, terminate finishes before it
    // returns.
    EXPECT_TRUE(app.isTerminated());
}
