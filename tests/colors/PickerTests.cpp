// The hue strip and the saturation-brightness square: values, drawing (read back from the
// cairo surface), touches, the tap animation and trackpad scrolling.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "colors/ColorPickers.h"
#include "platform/gfx/Context.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "tests/ui/UITestSupport.h"

namespace {

// The fixture places a picker in the test window and logs its value-changed events, so a test can
// check how many were sent and whether the picker was still tracking at each one.
class PickerTest : public uitest::UITest {
protected:
    template <class T>
    std::shared_ptr<T> place(gfx::Rect frame) {
        auto p = core::make<T>();
        p->setFrame(frame);
        window->addSubview(p);
        // The handler keeps a raw pointer because a shared one, held by the picker's own action,
        // would make the picker keep itself alive. isTracking is read while the event is
        // delivered, since after the drag it could no longer tell a move from the end.
        p->addAction_forControlEvents(ui::MenuAction::actionWithHandler([this, raw = p.get()](ui::MenuAction&) {
                                          events.push_back({raw->isTracking()});
                                      }),
                                      ui::ControlEventValueChanged);
        return p;
    }
    struct Event {
        bool tracking;
    };
    std::vector<Event> events;
};

// The picture a view draws, at one pixel a point.
gfx::ImageRef drawn(ui::View& v) {
    gfx::ImageContext ic(v.bounds().size, false, 1);
    v.drawRect(v.bounds());
    return ic.image();
}

// The alpha byte is ignored, so the result means something only where the picture is opaque.
// Channels come back as whole bytes, which is why the callers compare with a tolerance.
gfx::HSBA hsbAt(const gfx::ImageRef& image, int x, int y) {
    const uint8_t* px = image->pixels().pixel(x, y);
    return *gfx::Color::rgba8(px[0], px[1], px[2]).hsbaComponents();
}

}  // namespace

TEST_F(PickerTest, HueWrapsIntoTheUnitInterval) {
    auto strip = core::make<ColorHuePicker>();
    struct Case {
        double in, out;
    };
    // -0.1 goes up one turn to 0.9 and -3.75 goes up four to 0.25. -1e-17 is the trap: adding 1 to
    // it rounds to exactly 1.0 in a double, outside the half-open range, so it has to end at 0.
    // NaN also falls back to 0.
    const Case cases[] = {{1.25, 0.25}, {-0.1, 0.9}, {1.0, 0}, {-1e-17, 0}, {0.5, 0.5}, {-3.75, 0.25}, {NAN, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        strip->setHue(c.in);
        EXPECT_NEAR(strip->hue(), c.out, 1e-12);
        EXPECT_LT(strip->hue(), 1.0);
        EXPECT_GE(strip->hue(), 0.0);
    }
}

TEST_F(PickerTest, StripShowsOneTurnPer900PointsWithAWhiteCentre) {
    auto strip = place<ColorHuePicker>({0, 0, 300, 40});
    strip->setHue(0);
    auto image = drawn(*strip);
    // The hue at a point is the centre's hue plus its distance from the centre over 900. The left
    // edge gives -150 / 900, which wraps to 0.8333; pixel 299 gives 149 / 900 = 0.1656; pixel 75
    // gives -75 / 900, so 0.9167.
    EXPECT_NEAR(hsbAt(image, 0, 20).h, 0.8333, 0.002);
    EXPECT_NEAR(hsbAt(image, 299, 20).h, 0.1656, 0.002);
    EXPECT_NEAR(hsbAt(image, 75, 20).h, 0.9167, 0.002);
    const uint8_t* centre = image->pixels().pixel(150, 20);
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 255);
    EXPECT_EQ(centre[2], 255);
}

TEST_F(PickerTest, DraggingTheStripRightLowersTheHue) {
    auto strip = place<ColorHuePicker>({100, 100, 300, 40});
    strip->setHue(0.5);
    backend->touchDown(1, {200, 120});
    EXPECT_NEAR(strip->hue(), 0.5, 1e-12);  // the first event carries the unchanged hue
    backend->touchMove(1, {245, 120});
    backend->touchMove(1, {290, 120});
    backend->touchUp(1, {290, 120});
    // The finger went 90 points right, from 200 to 290, so the hue falls by 90 / 900 = 0.1. A
    // touch that moved is no tap, hence no animation follows.
    EXPECT_NEAR(strip->hue(), 0.4, 1e-9);
    EXPECT_FALSE(strip->isAnimated());
    ASSERT_GE(events.size(), 3u);
    EXPECT_TRUE(events[1].tracking);
    EXPECT_FALSE(events.back().tracking);  // the last event of the drag shows its end
}

TEST_F(PickerTest, TapAnimatesTheTappedHueToTheCentreAndRefusesTouchesMeanwhile) {
    auto strip = place<ColorHuePicker>({100, 100, 300, 40});
    strip->setHue(0.3);
    backend->touchDown(1, {340, 120});  // 90 points right of the centre
    backend->touchUp(1, {340, 120});
    EXPECT_TRUE(strip->isAnimated());
    size_t before = events.size();

    // A touch during the animation is refused: it neither tracks nor moves the strip.
    backend->touchDown(2, {150, 120});
    backend->touchMove(2, {250, 120});
    backend->touchUp(2, {250, 120});
    EXPECT_EQ(events.size(), before);

    std::vector<double> hues;
    // The limit of 30 frames makes an animation that never ends fail the check below instead of
    // hanging the test. Each frame that moves the strip also sends one event, so 17 hues go with
    // 17 events.
    for (int i = 0; i < 30 && strip->isAnimated(); ++i) {
        runFor(1.0 / 60);
        hues.push_back(strip->hue());
    }
    EXPECT_FALSE(strip->isAnimated());
    EXPECT_EQ(hues.size(), 17u);
    // The comparison has no tolerance: the last frame has to set the target itself, 0.4, and not a
    // sum of small steps that lands close to it.
    EXPECT_EQ(strip->hue(), 0.3 + 90.0 / 900);  // exactly on the target
    for (size_t i = 1; i < hues.size(); ++i) EXPECT_GE(hues[i], hues[i - 1]);
    EXPECT_EQ(events.size(), before + 17);
    // Then touches work again.
    backend->touchDown(3, {200, 120});
    backend->touchMove(3, {290, 120});
    backend->touchUp(3, {290, 120});
    EXPECT_NEAR(strip->hue(), 0.3, 1e-9);
}

TEST_F(PickerTest, SquareTouchesClampAndReportEveryEvent) {
    auto square = place<ColorSaturationLightnessPicker>({100, 100, 200, 200});
    square->setHue(0.6);
    struct Case {
        const char* name;
        gfx::Point p;
        double saturation, lightness;
    };
    // The square covers 100 to 300 both ways; saturation grows to the right and lightness upward.
    // For the first case (150 - 100) / 200 = 0.25 and 1 - 50 / 200 = 0.75. Points outside are
    // clamped on each axis by itself, so y = 400 gives lightness 0 while x = 200 still gives 0.5.
    const Case cases[] = {
        {"inside", {150, 150}, 0.25, 0.75},
        {"below the bottom edge", {200, 400}, 0.5, 0},
        {"left of the left edge", {20, 200}, 0, 0.5},
        {"above and right", {500, 50}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        backend->touchDown(1, {200, 200});
        backend->touchMove(1, c.p);
        backend->touchUp(1, c.p);
        EXPECT_NEAR(square->saturation(), c.saturation, 1e-9);
        EXPECT_NEAR(square->lightness(), c.lightness, 1e-9);
        ASSERT_EQ(events.size(), 3u);
        EXPECT_TRUE(events[1].tracking);
        EXPECT_FALSE(events[2].tracking);
    }
}

TEST_F(PickerTest, TrackpadScrollingMovesTheSquareWithinBounds) {
    auto square = place<ColorSaturationLightnessPicker>({0, 0, 200, 100});
    square->setSaturation(0.25);
    square->setLightness(0.5);
    // Scrolling is measured against the square's own size: 200 / 200 adds a whole unit to 0.25,
    // and the sum is held at 1. The next step starts from that held value: 1 - 50 / 200 = 0.75,
    // and 0.5 - 25 / 100 = 0.25.
    square->scrollWheel({200, 0});
    EXPECT_EQ(square->saturation(), 1);
    EXPECT_EQ(square->lightness(), 0.5);
    square->scrollWheel({-50, 25});
    EXPECT_NEAR(square->saturation(), 0.75, 1e-12);
    EXPECT_NEAR(square->lightness(), 0.25, 1e-12);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_FALSE(events.back().tracking);

    auto strip = place<ColorHuePicker>({0, 200, 300, 40});
    strip->setHue(0.5);
    // Only the horizontal part counts for the strip: 90 / 900 lowers the hue by 0.1, and the 500
    // points down change nothing.
    strip->scrollWheel({90, 500});
    EXPECT_NEAR(strip->hue(), 0.4, 1e-12);
}

TEST_F(PickerTest, GradientIsCachedPerHueAndShowsTheModel) {
    auto square = place<ColorSaturationLightnessPicker>({0, 0, 100, 50});
    square->setHue(0);
    square->setSaturation(0);
    square->setLightness(0);  // marker in the bottom-left corner
    auto image = drawn(*square);
    EXPECT_EQ(square->gradientRenderCount(), 1);
    auto topRight = hsbAt(image, 99, 0);
    EXPECT_NEAR(topRight.s, 1, 0.03);
    EXPECT_NEAR(topRight.b, 1, 0.01);
    auto topLeft = hsbAt(image, 0, 0);
    EXPECT_LT(topLeft.s, 0.03);
    EXPECT_NEAR(topLeft.b, 1, 0.01);
    EXPECT_NEAR(hsbAt(image, 95, 25).b, 0.5, 0.03);
    // The marker, a knob over the square: white ring, filled with the chosen colour (black
    // here), on screen.
    if (backend->glAvailable()) {
        runFor(0.05);
        gfx::PixelBuffer frame = backend->renderFrame();
        const double scale = double(frame.width) / window->bounds().size.width;
        // The point lies 5 points in from the bottom-left corner. The bare gradient would still
        // have a red of about 25 there (brightness near 0.1), so a value under 10 can only come
        // from the knob's black filling.
        const uint8_t* marker = frame.pixel(int(5 * scale), int(45 * scale));
        EXPECT_LT(marker[0], 10);
    }

    square->setSaturation(0.5);
    square->setLightness(0.5);
    drawn(*square);
    EXPECT_EQ(square->gradientRenderCount(), 1) << "a saturation change reuses the picture";
    square->setHue(0.5);
    // A new hue drops the picture at once, before any drawing; the next draw renders it again and
    // raises the count to 2.
    EXPECT_FALSE(square->cachedGradient());
    auto cyan = drawn(*square);
    EXPECT_EQ(square->gradientRenderCount(), 2);
    // The panel gives the hue again with every colour: the same hue keeps the picture.
    square->setHue(0.5);
    EXPECT_TRUE(square->cachedGradient());
    drawn(*square);
    EXPECT_EQ(square->gradientRenderCount(), 2);
    EXPECT_NEAR(hsbAt(cyan, 99, 0).h, 0.5, 0.01);
}

TEST_F(PickerTest, OtherGesturesMayNotBeginOnThePickers) {
    auto strip = core::make<ColorHuePicker>();
    auto square = core::make<ColorSaturationLightnessPicker>();
    auto other = core::make<ui::PanGestureRecognizer>();
    EXPECT_FALSE(strip->gestureRecognizerShouldBegin(*other));
    EXPECT_FALSE(square->gestureRecognizerShouldBegin(*other));
    // The refusal must spare the strip's own scroll recognizer, which is asked through the same
    // method as a foreign one.
    EXPECT_TRUE(strip->gestureRecognizerShouldBegin(*strip->scrollRecognizer()));
}
