// The tool-settings strip in the editor screen over the real engine: dragging its sliders
// writes the store's hundredths without being moved back mid-drag, posts one begin and one end
// per drag, follows changes made elsewhere; its place in the turned container in every
// orientation; and a size and an opacity set through it change the next stroke's pixels.
#include <cmath>

#include "canvas/SettingsKeys.h"
#include "editor/controls/ToolSettingsViewController.h"
#include "tests/editor/controls/ControlsTestSupport.h"

using namespace controlstest;

namespace {

// Where on a vertical 0..100 slider (regular look: 12-point knob, no offset) the knob's centre
// stands for value v: the bottom is 0.
gfx::Point pointForValue(const Slider& s, double v) {
    const gfx::Rect b = s.bounds();
    const double travel = b.size.height - 12;
    return {b.midX(), b.size.height - 6 - v / 100.0 * travel};
}

class ToolSettingsTest : public EditorControlsTest {
protected:
    std::shared_ptr<ToolSettingsViewController> present() {
        editor->presentToolSettings();
        app->runFor(0.5);
        auto p = editor->presenterInSlot(OstrelViewController::Slot::ToolSettings);
        return p ? std::dynamic_pointer_cast<ToolSettingsViewController>(p->childViewController()) : nullptr;
    }
    // A drag along a slider through these values; a check runs after each move.
    void dragThrough(const Slider& s, const std::vector<double>& values, const std::function<void()>& midway = {}) {
        auto& backend = app->backend();
        backend.touchDown(5, inWindow(s, pointForValue(s, values.front())));
        for (size_t i = 1; i < values.size(); ++i) {
            backend.touchMove(5, inWindow(s, pointForValue(s, values[i])));
            if (midway) midway();
        }
        backend.touchUp(5, inWindow(s, pointForValue(s, values.back())));
    }
};

TEST_F(ToolSettingsTest, ADragStoresHundredthsAndIsNotMovedBackMidDrag) {
    auto strip = present();
    ASSERT_TRUE(strip);
    ASSERT_TRUE(strip->sizeSlider && strip->opacitySlider);
    // 0.59 as a float times 100 is 58.99...: a slider re-set from the store while the finger
    // holds it would jump to 58.
    for (int64_t target : {37, 59}) {
        SCOPED_TRACE(target);
        NotificationLog log({kToolSettingsDidBeginUpdating, kToolSettingsDidEndUpdating, settings::kWidthDidChange});
        const double at = double(target) + 0.5;  // inside the value's band, away from its edges
        bool held = true;
        dragThrough(*strip->sizeSlider, {80, 60, at, at}, [&] {
            held = held && strip->trackingSize() && strip->sizeSlider->isTracking();
        });
        EXPECT_TRUE(held) << "the strip saw the drag under way at every move";
        EXPECT_EQ(strip->sizeSlider->value(), target);
        EXPECT_FLOAT_EQ(store->width(), float(target) / 100.0f);
        EXPECT_EQ(log.count("ToolSettingsDidBeginUpdating size"), 1u);
        EXPECT_EQ(log.count("ToolSettingsDidEndUpdating size"), 1u);
        std::vector<std::string> announced;
        for (const auto& e : log.entries)
            if (e.rfind("ToolSettings", 0) == 0) announced.push_back(e);
        EXPECT_EQ(announced, (std::vector<std::string>{"ToolSettingsDidBeginUpdating size", "ToolSettingsDidEndUpdating size"}));
        EXPECT_GE(log.count(settings::kWidthDidChange), 4u) << "every value change is written";
        EXPECT_FALSE(strip->trackingSize());
    }
}

TEST_F(ToolSettingsTest, TheOpacityDragPostsOnceWhenItStartsMovingAndOnceWhenTheFingerLifts) {
    auto strip = present();
    ASSERT_TRUE(strip);
    NotificationLog log({kToolSettingsDidBeginUpdating, kToolSettingsDidEndUpdating});
    auto& backend = app->backend();
    const Slider& s = *strip->opacitySlider;
    // The press writes the value before the slider tracks: a tap alone announces no drag.
    backend.touchDown(5, inWindow(s, pointForValue(s, 90)));
    EXPECT_TRUE(log.entries.empty());
    EXPECT_FLOAT_EQ(store->opacity(), 0.90f);
    backend.touchMove(5, inWindow(s, pointForValue(s, 80.5)));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"ToolSettingsDidBeginUpdating opacity"}));
    for (double v : {70.5, 60.5}) backend.touchMove(5, inWindow(s, pointForValue(s, v)));
    app->runFor(0.3);
    EXPECT_EQ(log.entries.size(), 1u) << "value changes in between post nothing";
    EXPECT_DOUBLE_EQ(strip->opacityLabel->alpha(), 1);
    EXPECT_DOUBLE_EQ(strip->sizeLabel->alpha(), 0);
    backend.touchUp(5, inWindow(s, pointForValue(s, 60.5)));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"ToolSettingsDidBeginUpdating opacity",
                                                     "ToolSettingsDidEndUpdating opacity"}));
    EXPECT_FLOAT_EQ(store->opacity(), 0.60f);
    app->runFor(0.3);
    EXPECT_DOUBLE_EQ(strip->opacityLabel->alpha(), 0);
}

TEST_F(ToolSettingsTest, ChangesMadeElsewhereMoveTheSliders) {
    auto strip = present();
    ASSERT_TRUE(strip);
    store->setWidth(0.999f);
    EXPECT_EQ(strip->sizeSlider->value(), 99) << "hundredths truncate";
    store->setOpacity(0.42f);
    EXPECT_EQ(strip->opacitySlider->value(), 42);
    store->setWidth(0.0f);
    EXPECT_EQ(strip->sizeSlider->value(), 0);
    // A tool change loads other brush values: the sliders follow them.
    store->setSize((store->size() + 1) % 3);
    app->runFor(0.5);
    EXPECT_EQ(strip->sizeSlider->value(), int64_t(std::trunc(store->width() * 100.0f)));
    EXPECT_EQ(strip->opacitySlider->value(), int64_t(std::trunc(store->opacity() * 100.0f)));
}

TEST_F(ToolSettingsTest, TheStripHangsInTheTurnedContainerBetweenTheColourButtonAndTheToolbar) {
    auto container = editor->containerView();
    ASSERT_TRUE(container);
    ui::ViewRef toolbar = editor->toolBarView();
    ASSERT_TRUE(toolbar);
    auto stripFrame = [&](const ui::ViewRef& strip) { return strip->convertRect_toView(strip->bounds(), container.get()); };
    auto toolbarTop = [&] { return toolbar->convertRect_toView(toolbar->bounds(), container.get()).origin.y; };

    // Without a colour button the strip starts under the option bar.
    auto strip = present();
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->view()->isDescendantOfView(container.get()));
    gfx::Rect f = stripFrame(strip->view());
    const double optionBarBottom =
        editor->optionBarView()->convertRect_toView(editor->optionBarView()->bounds(), container.get()).maxY();
    EXPECT_DOUBLE_EQ(f.origin.x, 0);
    EXPECT_DOUBLE_EQ(f.size.width, 50);
    EXPECT_DOUBLE_EQ(f.origin.y, optionBarBottom);
    EXPECT_DOUBLE_EQ(toolbarTop() - f.maxY(), 54);
    editor->dismissToolSettingsAnimated(false);
    EXPECT_FALSE(editor->isPresentingToolSettings());
    EXPECT_FALSE(strip->view()->superview());

    // With one it follows the button, in every orientation the pad turns to.
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame({8, 120, 44, 44});
    container->addSubview(button);
    editor->color1Button = button;
    for (int orientation : {1, 3, 4, 2}) {
        SCOPED_TRACE(orientation);
        editor->rotateToInterfaceOrientation(orientation);
        strip = present();
        ASSERT_TRUE(strip);
        strip->view()->superview()->layoutIfNeeded();
        f = stripFrame(strip->view());
        EXPECT_NEAR(f.origin.x, 0, 1e-9);
        EXPECT_NEAR(f.size.width, 50, 1e-9);
        EXPECT_NEAR(f.origin.y, 164, 1e-9);
        EXPECT_NEAR(toolbarTop() - f.maxY(), 54, 1e-9);
        // On the screen it lies along the button and the bar as they are turned.
        const gfx::Rect onScreen = strip->view()->convertRect_toView(strip->view()->bounds(), nullptr);
        const gfx::Rect expected = container->convertRect_toView(f, nullptr);
        EXPECT_NEAR(onScreen.origin.x, expected.origin.x, 1e-6);
        EXPECT_NEAR(onScreen.origin.y, expected.origin.y, 1e-6);
        EXPECT_NEAR(onScreen.size.width, expected.size.width, 1e-6);
        EXPECT_NEAR(onScreen.size.height, expected.size.height, 1e-6);
        if (orientation == 3 || orientation == 4) {
            EXPECT_NEAR(onScreen.size.height, 50, 1e-6) << "turned a quarter, the strip runs across the screen";
        }
        // Hidden, it waits just off the container's leading edge.
        editor->dismissToolSettingsAnimated(true);
        app->runFor(0.1);
        EXPECT_NEAR(stripFrame(strip->view()).maxX(), 0, 1e-9);
        app->runFor(0.5);
        EXPECT_FALSE(editor->isPresentingToolSettings());
    }
    editor->rotateToInterfaceOrientation(1);
}

// The darkest pixel and the count of dark pixels of a window column across a stroke at y.
struct Cross {
    int darkest = 765;
    int dark = 0;
};
Cross crossAt(const gfx::PixelBuffer& f, double windowWidth, int x, int y) {
    const double scale = double(f.width) / windowWidth;
    Cross c;
    const int px = int(x * scale);
    for (int row = int((y - 60) * scale); row < int((y + 60) * scale); ++row) {
        const uint8_t* p = f.pixel(px, row);
        const int sum = p[0] + p[1] + p[2];
        c.darkest = std::min(c.darkest, sum);
        c.dark += sum < 600;
    }
    return c;
}

TEST_F(ToolSettingsTest, SizeAndOpacitySetThroughTheStripChangeTheNextStroke) {
    auto strip = present();
    ASSERT_TRUE(strip);
    auto strokeAt = [&](int y) {
        std::vector<gfx::Point> points;
        for (int x = 150; x <= 450; x += 10) points.push_back({double(x), double(y)});
        app->stroke(points);
        app->runFor(0.5);
        return crossAt(app->frame(), app->window()->bounds().size.width, 300, y);
    };
    auto set = [&](const SliderRef& s, double v) {
        auto& backend = app->backend();
        backend.touchDown(5, inWindow(*s, pointForValue(*s, v)));
        backend.touchUp(5, inWindow(*s, pointForValue(*s, v)));
        app->runFor(0.5);
    };
    set(strip->opacitySlider, 100);
    set(strip->sizeSlider, 10.5);
    const Cross thin = strokeAt(250);
    set(strip->sizeSlider, 90.5);
    const Cross wide = strokeAt(450);
    set(strip->opacitySlider, 20.5);
    const Cross faint = strokeAt(650);
    ASSERT_GT(thin.dark, 0) << "the stroke is on the screen";
    EXPECT_GT(wide.dark, thin.dark + 4) << "a larger size gives a wider line";
    EXPECT_LT(wide.darkest, 150) << "at full opacity the line is dark";
    EXPECT_GT(faint.darkest, wide.darkest + 150) << "a low opacity gives a paler line";
}

}  // namespace
