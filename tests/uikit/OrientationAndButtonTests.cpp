/*
 * Checks that the orientation manager follows the device, that images and animating buttons turn
 * with it, and that buttons run their actions with one click sound per tap. Device changes reach
 * the managers, which post a notification when their value really changes; image turning and
 * button rotation read the shared manager. That manager, the sound ids, the sound log and the
 * button's providers are shared between tests, so the fixtures set them up and put them back.
 * Button tests build on the orientation fixture and send touches through the backend.
 */
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>

#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/services/Sound.h"
#include "platform/ui/LayoutRegistry.h"
#include "tests/uikit/UIKitTestSupport.h"
#include "uikit/OstrelButton.h"
#include "uikit/OstrelOrientationManager.h"

using gfx::Rect;

namespace {

const double kPi = std::numbers::pi;

// a - b folded into (-pi, pi].
double angleDifference(double a, double b) {
    // fmod keeps the sign of its first argument, so d lies strictly between -2 pi and 2 pi and one
    // correction is enough. For example, 3 pi / 2 becomes -pi / 2, and -pi becomes pi.
    double d = std::fmod(a - b, 2 * kPi);
    if (d > kPi) d -= 2 * kPi;
    if (d <= -kPi) d += 2 * kPi;
    return d;
}

// Starts each test with the device in portrait and leaves the shared manager at 1, since that
// manager lives on into the next test.
class OrientationTest : public uikittest::UIKitTest {
protected:
    void SetUp() override {
        uikittest::UIKitTest::SetUp();
        ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::Portrait);
    }
    void TearDown() override {
        // Reset before the base fixture is torn down, so whatever observes the change still has
        // its surroundings.
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(1);
        uikittest::UIKitTest::TearDown();
    }
};

TEST_F(OrientationTest, FollowsTheDeviceAsPhoneAndTablet) {
    struct Case {
        bool phone;
        std::array<int, 8> expected;
        int posts;
    };
    // Values 5, 6 and 0 leave the current orientation alone, and a phone also ignores 2. A phone
    // thus goes 1, 3, 4, which is two changes, and a tablet 1, 3, 2, 4, which is three. The
    // closing 4 repeats the current value and adds none.
    const std::array<int, 8> sequence = {1, 5, 3, 6, 2, 4, 0, 4};
    for (const Case& c : {Case{true, {1, 1, 3, 3, 3, 4, 4, 4}, 2}, Case{false, {1, 1, 3, 3, 2, 4, 4, 4}, 3}}) {
        SCOPED_TRACE(c.phone ? "phone" : "tablet");
        useProfile(c.phone);
        ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::Portrait);  // the tablet starts landscape
        auto manager = core::make<OstrelOrientationManager>();
        ASSERT_EQ(manager->currentOrientation(), 1);
        // The shared manager follows the device too and posts the same name, so this one's
        // changes are counted by its value (the posts themselves: PostsOncePerRealChange).
        int changes = 0;
        int64_t last = manager->currentOrientation();
        for (size_t i = 0; i < sequence.size(); ++i) {
            ui::Device::currentDevice().setOrientation(ui::DeviceOrientation(sequence[i]));
            EXPECT_EQ(manager->currentOrientation(), c.expected[i]) << "step " << i;
            if (manager->currentOrientation() != last) ++changes;
            last = manager->currentOrientation();
        }
        EXPECT_EQ(changes, c.posts);
        // Back to portrait before the next pass switches the profile.
        ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::Portrait);
    }
}

TEST_F(OrientationTest, PostsOncePerRealChange) {
    auto manager = core::make<OstrelOrientationManager>();
    // Counting begins after the manager exists, so nothing posted during its creation is included.
    uikittest::NotificationCounter posts(kOstrelOrientationManagerOrientationDidChange);
    // Setting the value already held must stay silent, as must the second 3 below.
    manager->setCurrentOrientation(manager->currentOrientation());
    EXPECT_EQ(posts.count, 0);
    manager->setCurrentOrientation(3);
    manager->setCurrentOrientation(3);
    EXPECT_EQ(posts.count, 1);
    manager->setCurrentOrientation(4);
    EXPECT_EQ(posts.count, 2);
}

TEST_F(OrientationTest, StartsFromTheStatusBarOrientation) {
    // The device turns before the manager is made, so the manager has to read its first value
    // itself and cannot learn it from a later change.
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::LandscapeLeft);
    auto manager = core::make<OstrelOrientationManager>();
    EXPECT_EQ(manager->currentOrientation(),
              int64_t(ui::Application::sharedApplication().statusBarOrientation()));
    // Rules out a manager that merely starts at 1, which would otherwise pass if the status bar
    // had stayed there too.
    EXPECT_NE(manager->currentOrientation(), 1);
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::Portrait);
}

// A 3 x 2 pixel image at scale 2 with four distinct corners.
gfx::ImageRef cornerImage() {
    const std::array<uint8_t, 4> tl = {255, 0, 0, 255}, tr = {0, 255, 0, 255}, bl = {0, 0, 255, 255},
                                 br = {255, 255, 255, 255}, mid = {0, 0, 0, 255};
    std::vector<uint8_t> bytes;
    // Rows run from top to bottom: red, black, green, then blue, black, white. Each row takes 3
    // pixels of 4 bytes, hence the stride of 12; the final 2 is the scale.
    for (const auto& px : {tl, mid, tr, bl, mid, br}) bytes.insert(bytes.end(), px.begin(), px.end());
    return gfx::Image::fromRGBA(bytes.data(), 3, 2, 12, 2);
}

// Takes pixel coordinates, not points, so the scale plays no part. The image must not be null and
// x and y must lie inside it.
std::array<int, 4> pixelAt(const gfx::ImageRef& img, int x, int y) {
    const uint8_t* p = img->pixels().pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

TEST_F(OrientationTest, ImageTurnedUprightForEachOrientation) {
    auto image = cornerImage();
    OstrelOrientationManager::sharedManager()->setCurrentOrientation(1);
    // Orientation 1 needs no turn, and the very same image object comes back instead of a copy.
    EXPECT_EQ(uikit::imageWithCurrentOrientation(image), image);

    // Positions follow from turning pixel centres with w = 3 and h = 2. For orientation 3 the
    // top-left centre (0.5, 0.5) goes to (0.5, 2.5), which is pixel (0, 2), and the top-right
    // centre (2.5, 0.5) goes to (0.5, 0.5), pixel (0, 0). Two corners are enough to tell a turn
    // from a mirror image.
    struct Case {
        int orientation;
        int width, height;  // pixels of the result
        int tlX, tlY;       // where the source's top-left pixel lands
        int trX, trY;       // and its top-right one
    };
    // Orientation 2 turns by pi (x, y) -> (w - x, h - y); 3 by -pi/2 (x, y) -> (y, w - x);
    // 4 by +pi/2 (x, y) -> (h - y, x): each point translated, then turned, then scaled.
    for (const Case& c : {Case{2, 3, 2, 2, 1, 0, 1}, Case{3, 2, 3, 0, 2, 0, 0}, Case{4, 2, 3, 1, 0, 1, 2}}) {
        SCOPED_TRACE(c.orientation);
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(c.orientation);
        auto out = uikit::imageWithCurrentOrientation(image);
        ASSERT_TRUE(out);
        EXPECT_NE(out, image);
        EXPECT_EQ(out->scale(), 2);
        // The pixels themselves are turned, so the result carries no orientation left to apply.
        // Width and height swap for 3 and 4 only.
        EXPECT_EQ(out->orientation(), gfx::Orientation::Up);
        EXPECT_EQ(out->pixelWidth(), c.width);
        EXPECT_EQ(out->pixelHeight(), c.height);
        EXPECT_EQ(pixelAt(out, c.tlX, c.tlY), (std::array<int, 4>{255, 0, 0, 255}));
        EXPECT_EQ(pixelAt(out, c.trX, c.trY), (std::array<int, 4>{0, 255, 0, 255}));
    }
}

// ---- OstrelButton -------------------------------------------------------------------------

class ButtonTest : public OrientationTest {
protected:
    // Clears the sound ids and the log so counts start from zero, and installs providers that read
    // this fixture's members.
    void SetUp() override {
        OrientationTest::SetUp();
        OstrelButton::resetSoundsForTesting();
        OstrelButton::setSoundsEnabledProvider([this] { return soundsOn; });
        OstrelButton::setColorSelectorHider([this] { ++hides; });
        services::SoundLog::shared().clear();
    }
    void TearDown() override {
        // The providers capture this fixture, so they have to be removed before it is destroyed; a
        // later button press would otherwise call into a dead object.
        OstrelButton::setSoundsEnabledProvider(nullptr);
        OstrelButton::setColorSelectorHider(nullptr);
        OrientationTest::TearDown();
    }
    // Counts log entries by file name, each match adding 1, so swipe sounds are left out.
    size_t clicks() const {
        size_t n = 0;
        for (const auto& e : services::SoundLog::shared().entries()) n += e.file == "clic03.reduced1s.aiff";
        return n;
    }
    // Presses and releases at p, running time after each so both are handled in turn. The tests
    // tap (50, 30), the centre of a button framed at (10, 10, 80, 40).
    void tap(gfx::Point p) {
        backend->touchDown(1, p);
        runFor(0.05);
        backend->touchUp(1, p);
        runFor(0.05);
    }
    // Read anew on each provider call, so a test can change it after SetUp has run.
    bool soundsOn = true;
    int hides = 0;
};

// Builds a target whose two methods append their own selector to the log. The log is held by
// reference and must outlive the target, and the caller has to keep the returned pointer because
// controls hold targets weakly.
std::shared_ptr<core::Object> countingTarget(std::vector<std::string>& log) {
    auto t = core::make<core::Object>();
    for (const char* sel : {"first:", "second:"}) {
        std::string s = sel;
        t->setInstanceMethod(s, [&log, s](const core::Value&) {
            log.push_back(s);
            return core::Value();
        });
    }
    return t;
}

TEST_F(ButtonTest, TwoTouchUpActionsRunWithOneClick) {
    auto button = core::make<OstrelButton>();
    button->setFrame(Rect(10, 10, 80, 40));
    window->addSubview(button);
    std::vector<std::string> log;
    auto target = countingTarget(log);
    button->addTarget_action_forControlEvents(target, "first:", ui::ControlEventTouchUpInside);
    button->addTarget_action_forControlEvents(target, "second:", ui::ControlEventTouchUpInside);
    button->addTarget_action_forControlEvents(target, "second:", ui::ControlEventTouchDown);

    tap({50, 30});
    EXPECT_EQ(log, (std::vector<std::string>{"first:", "second:"}));  // touch-down swallowed
    EXPECT_EQ(button->method(), "first:");
    // Both actions ran, yet the tap made a single click. The next tap clicks again, so the limit
    // applies per tap and not per button.
    EXPECT_EQ(clicks(), 1u);

    tap({50, 30});
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(clicks(), 2u);

    // Programmatic sends carry no touch and send nothing.
    button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(clicks(), 2u);
}

TEST_F(ButtonTest, SoundsOffMeansSilentTaps) {
    soundsOn = false;
    auto button = core::make<OstrelButton>();
    button->setFrame(Rect(10, 10, 80, 40));
    window->addSubview(button);
    std::vector<std::string> log;
    auto target = countingTarget(log);  // targets are held weakly
    button->addTarget_action_forControlEvents(target, "first:", ui::ControlEventTouchUpInside);
    tap({50, 30});
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(clicks(), 0u);
    // The sound id is created on first use, so it stays 0 as long as sounds are off.
    EXPECT_EQ(OstrelButton::clickSoundID(), 0u);  // not even made
}

TEST_F(ButtonTest, MissingSoundFileKeepsTheIdAtZeroAndIsRetried) {
    // Saved before the environment changes, since the original directory has to be restored below.
    const std::string resources = core::Paths::resources().string();
    // The process id keeps test processes running side by side from sharing, or deleting, one
    // another's directory.
    const auto empty = std::filesystem::temp_directory_path() / ("uikit-no-sounds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    setenv("OSTREL_RESOURCES", empty.c_str(), 1);
    // Paths keeps its earlier answer until reset, so each change of the variable has to be
    // followed by this call.
    core::Paths::reset();
    OstrelButton::playSound();
    OstrelButton::playSwipeSound();
    // These checks do not end the test when they fail, so the resource path is put back either
    // way.
    EXPECT_EQ(OstrelButton::clickSoundID(), 0u);
    EXPECT_EQ(OstrelButton::swipeSoundID(), 0u);
    EXPECT_EQ(services::SoundLog::shared().count(), 0u);

    setenv("OSTREL_RESOURCES", resources.c_str(), 1);
    core::Paths::reset();
    // A failed load must not be remembered: with the files reachable again, the same calls now
    // obtain ids and reach the log.
    OstrelButton::playSound();
    OstrelButton::playSwipeSound();
    EXPECT_NE(OstrelButton::clickSoundID(), 0u);
    EXPECT_NE(OstrelButton::swipeSoundID(), 0u);
    // Guards the index below. The swipe is entry 1 because it was played after the click.
    ASSERT_EQ(services::SoundLog::shared().count(), 2u);
    EXPECT_EQ(services::SoundLog::shared().entries()[1].file, "swipe.aiff");
    std::filesystem::remove_all(empty);
}

TEST_F(ButtonTest, PressingHidesTheColorSelectorEvenWhenCancelled) {
    auto button = core::make<OstrelButton>();
    button->setFrame(Rect(10, 10, 80, 40));
    window->addSubview(button);
    std::vector<std::string> log;
    auto target = countingTarget(log);  // targets are held weakly
    button->addTarget_action_forControlEvents(target, "first:", ui::ControlEventTouchUpInside);
    // The press alone hides the selector; cancelling the touch then ends it without an action or a
    // click.
    backend->touchDown(1, {50, 30});
    runFor(0.05);
    EXPECT_EQ(hides, 1);
    backend->touchCancel(1, {50, 30});
    runFor(0.05);
    EXPECT_EQ(hides, 1);  // un-highlighting asks nothing
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(clicks(), 0u);
}

// ---- OstrelAnimatingButton ----------------------------------------------------------------

std::shared_ptr<OstrelAnimatingButton> buttonFromLayout() {
    // Registered once, as the registry keeps its layouts between tests. The layout connects no
    // outlets, so it can be instantiated without an owner.
    if (!ui::LayoutRegistry::hasLayout("TestAnimatingButton"))
        ui::LayoutRegistry::registerLayout("TestAnimatingButton", [](ui::LayoutBuilder& b) {
            b.topLevel(b.make<OstrelAnimatingButton>());
        });
    auto objects = ui::LayoutRegistry::instantiateLayout_withOwner("TestAnimatingButton", nullptr);
    // Null when the layout yields nothing or its first object is of another type; callers assert
    // on it.
    return objects.empty() ? nullptr : std::dynamic_pointer_cast<OstrelAnimatingButton>(objects.front());
}

TEST_F(ButtonTest, AnimatingButtonTurnsByIdiomAndOrientation) {
    struct Step {
        int orientation;
        double phone, tablet;  // resting angle after the step
    };
    // Upside down keeps the previous turn on a phone; both landscapes rest at -pi/2 there.
    const std::array<Step, 5> steps = {
        Step{3, -kPi / 2, kPi / 2}, Step{1, 0, 0}, Step{4, -kPi / 2, -kPi / 2}, Step{2, -kPi / 2, kPi}, Step{5, -kPi / 2, kPi}};
    for (bool phone : {true, false}) {
        SCOPED_TRACE(phone ? "phone" : "tablet");
        useProfile(phone);
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(1);
        auto button = core::make<OstrelAnimatingButton>();
        // One button goes through all the steps, so their order matters: 2 on a phone keeps the
        // -pi / 2 left by 4, and 5 keeps the angle left by 2, which is -pi / 2 on a phone and pi
        // on a tablet.
        for (const Step& s : steps) {
            OstrelOrientationManager::sharedManager()->setCurrentOrientation(s.orientation);
            button->rotateWithAnimation(false);
            // Compared modulo a full turn, because half a turn may be read back as either pi or
            // -pi.
            EXPECT_NEAR(angleDifference(button->layer()->transform().rotationZ(), phone ? s.phone : s.tablet), 0, 1e-9)
                << "orientation " << s.orientation;
        }
    }
}

TEST_F(ButtonTest, AnimatingButtonFromALayoutFollowsTheNotificationOnPhonesOnly) {
    for (bool phone : {true, false}) {
        SCOPED_TRACE(phone ? "phone" : "tablet");
        useProfile(phone);
        // Set before the button exists, so its starting angle shows whether creation itself
        // applies the orientation. A phone button starts at -pi / 2 and a tablet one stays at 0.
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(3);
        auto button = buttonFromLayout();
        ASSERT_TRUE(button);
        // Turned at once on creation, without an animation.
        EXPECT_NEAR(button->layer()->transform().rotationZ(), phone ? -kPi / 2 : 0, 1e-9);
        EXPECT_EQ(button->layer()->animationKeys().size(), 0u);
        window->addSubview(button);
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(1);
        if (phone) {
            // The layer takes its final transform at once, while the spring animation only shows
            // the way there. On a tablet the transform was the identity all along, so the absence
            // of an animation is what proves the notification was ignored.
            EXPECT_TRUE(button->layer()->transform() == gfx::Transform3D::identity());
            auto anim = std::dynamic_pointer_cast<ui::SpringAnimation>(button->layer()->animationForKey("transform"));
            ASSERT_TRUE(anim);
        } else {
            EXPECT_TRUE(button->layer()->transform() == gfx::Transform3D::identity());
            EXPECT_EQ(button->layer()->animationKeys().size(), 0u);
        }
        button->removeFromSuperview();
    }
}

TEST_F(ButtonTest, AnimateHiddenSizes) {
    auto button = core::make<OstrelAnimatingButton>();
    button->setFrame(Rect(100, 100, 54, 54));
    window->addSubview(button);
    button->animateHidden(true);
    // Alpha and size are read without running any time, so they must hold their final values as
    // soon as the call returns. The same goes for showing the button again.
    EXPECT_EQ(button->alpha(), 0);
    EXPECT_EQ(button->bounds().size, gfx::Size(0, 0));
    runFor(0.5);
    button->animateHidden(false);
    EXPECT_EQ(button->alpha(), 1);
    EXPECT_EQ(button->bounds().size, gfx::Size(54, 54));
    auto anim = std::dynamic_pointer_cast<ui::BasicAnimation>(button->layer()->animationForKey("bounds.size"));
    ASSERT_TRUE(anim);
    // Showing starts from 64 x 64, 10 points more per side than the resting 54 x 54, so the button
    // shrinks into place instead of growing from nothing.
    EXPECT_EQ(std::get<gfx::Size>(anim->fromValue()), gfx::Size(64, 64));
}

}  // namespace
