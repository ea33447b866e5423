// The app's slider under scripted touches and drawn on a cairo surface: touch to value
// (truncation, clamping, the three looks' geometry, vertical), the events of a drag, the knob's
// place and the outlined knob's cleared square, equal bounds.
#include <cmath>

#include "editor/controls/OstrelColorPreviewView.h"
#include "editor/controls/Slider.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "tests/editor/controls/ControlsTestSupport.h"

using namespace controlstest;

namespace {

SliderRef makeSlider(const std::string& style, gfx::Rect frame, int64_t min, int64_t max, bool vertical = false) {
    auto s = core::make<Slider>();
    s->setStyle(style);
    s->setValueForKey("vertical", core::Value(vertical));
    s->setMinValue(min);
    s->setMaxValue(max);
    s->setFrame(frame);
    return s;
}

double valueOf(const core::Value& v) {
    auto s = v.objectAs<Slider>();
    return s ? double(s->value()) : -1;
}

}  // namespace

TEST_F(ControlsTest, SliderMapsATouchToTheKnobsTravelTruncatingAndClamping) {
    // 212 x 40 at (100, 100). Regular: the knob (12) travels from x 6 to 206 in the control.
    // Thin: the track keeps 6 free at each end and the knob is 16, so from 14 to 198.
    struct Case {
        const char* name;
        const char* style;
        int64_t min, max;
        double x;  // in the control
        int64_t expected;
    };
    const Case cases[] = {
        {"start", "regular", 0, 100, 6, 0},
        {"middle", "regular", 0, 100, 106, 50},
        {"49.99 % truncates to 49", "regular", 0, 100, 6 + 200 * 0.4999, 49},
        {"end", "regular", 0, 100, 206, 100},
        {"left of the knob's travel", "regular", 0, 100, 2, 0},
        {"dragged out to the left", "regular", 0, 100, -40, 0},
        {"right of the knob's travel", "regular", 0, 100, 210, 100},
        {"dragged out beyond the end", "regular", 0, 100, 300, 100},
        {"thin, in the free end", "thin", 0, 100, 3, 0},
        {"thin middle", "thin", 0, 100, 106, 50},
        {"thin 49.99 %", "thin", 0, 100, 14 + 184 * 0.4999, 49},
        {"thin start of travel", "thin", 0, 100, 14, 0},
        {"colored end", "colored", 0, 100, 204, 100},
        {"bounds 20 to 40", "regular", 20, 40, 106, 30},
        {"negative bounds truncate toward zero", "regular", -100, 0, 6 + 200 * 0.0001, -99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = makeSlider(c.style, {100, 100, 212, 40}, c.min, c.max);
        s->setValue(c.min == 0 ? 77 : c.min);  // something else than the answer
        window->addSubview(s);
        ChangeLog log;
        log.attach(s, valueOf);
        // Pressed in the middle, dragged to x (also outside the control) and lifted there.
        drag({{206, 120}, {100 + c.x, 120}});
        EXPECT_EQ(s->value(), c.expected);
        // The press, the move and the lift each report, also where the value did not move;
        // the lift after tracking stopped.
        const double middle = double(c.min) + double(c.max - c.min) / 2;
        EXPECT_EQ(log.tracking, (std::vector<bool>{false, true, false}));
        EXPECT_EQ(log.values, (std::vector<double>{std::trunc(middle), double(c.expected), double(c.expected)}));
        // A tap reports too, at its place.
        log.values.clear();
        drag({{100 + c.x, 120}});
        if (c.x >= 0 && c.x <= 212) {
            EXPECT_EQ(log.values, (std::vector<double>{double(c.expected), double(c.expected)}));
        }
        s->removeFromSuperview();
    }
}

TEST_F(ControlsTest, VerticalSliderRunsFromTheBottomUpAndTheLastEventSeesTheDragOver) {
    // 40 wide, 212 high at (100, 100): minimum at the bottom (y 306 in the window), maximum at
    // the top (y 106).
    auto s = makeSlider("regular", {100, 100, 40, 212}, 0, 100, true);
    ASSERT_TRUE(s->isVertical());
    window->addSubview(s);
    ChangeLog log;
    log.attach(s, valueOf);
    drag({{120, 306}, {120, 256}, {120, 206}, {120, 106}, {120, 50}});
    EXPECT_EQ(log.values, (std::vector<double>{0, 25, 50, 100, 100, 100}));
    // Tracking from the first move (the press itself reports before tracking starts) to the
    // lift, which reports after it stopped.
    EXPECT_EQ(log.tracking, (std::vector<bool>{false, true, true, true, true, false}));
    EXPECT_FALSE(s->isTracking());
    // The horizontal frame is the bounds turned a quarter about their centre.
    const gfx::Rect r = s->horizontalFrame();
    EXPECT_NEAR(r.size.width, 212, 1e-9);
    EXPECT_NEAR(r.size.height, 40, 1e-9);
    EXPECT_NEAR(r.midX(), 20, 1e-9);
    EXPECT_NEAR(r.midY(), 106, 1e-9);
}

TEST_F(ControlsTest, ADragOnTheSliderStaysWithItAndBeginsNoGestureAround) {
    // A panel that pans, holding a slider in its upper half.
    auto panel = ui::View::withFrame({100, 100, 212, 200});
    window->addSubview(panel);
    auto pan = core::make<ui::PanGestureRecognizer>();
    panel->addGestureRecognizer(pan);
    uitest::ActionLog panLog;
    panLog.attach(pan);
    auto s = makeSlider("regular", {0, 0, 212, 40}, 0, 100);
    panel->addSubview(s);
    ChangeLog log;
    log.attach(s, valueOf);

    drag({{106, 120}, {140, 121}, {180, 122}, {206, 122}});
    runFor(0.1);
    EXPECT_TRUE(panLog.states.empty()) << "the panel's pan never begins on the slider";
    EXPECT_EQ(s->value(), 50) << "the slider follows the whole drag";
    ASSERT_FALSE(log.tracking.empty());
    EXPECT_FALSE(log.tracking.back());

    // The same drag on the panel below the slider is the panel's.
    drag({{106, 220}, {140, 221}, {180, 222}, {206, 222}});
    runFor(0.1);
    EXPECT_FALSE(panLog.states.empty()) << "elsewhere the pan begins";
    EXPECT_EQ(s->value(), 50);
}

TEST_F(ControlsTest, ACancelledDragStillEndsWithAnEventOutsideTracking) {
    auto s = makeSlider("regular", {100, 100, 212, 40}, 0, 100);
    window->addSubview(s);
    ChangeLog log;
    log.attach(s, valueOf);
    backend->touchDown(3, {106, 120});
    backend->touchMove(3, {206, 120});
    backend->touchCancel(3, {206, 120});
    ASSERT_FALSE(log.tracking.empty());
    EXPECT_FALSE(log.tracking.back()) << "observers learn that the drag is over";
    EXPECT_EQ(s->value(), 50);
}

TEST_F(ControlsTest, SliderStylesAndUnknownNames) {
    for (const char* unknown : {"", "Regular", "bold", "thin "}) {
        SCOPED_TRACE(unknown);
        auto s = core::make<Slider>();
        s->setStyle(unknown);
        EXPECT_EQ(s->style(), "regular");
        EXPECT_EQ(s->layout()->knobLayout()->size(), 12);
    }
    auto s = core::make<Slider>();
    EXPECT_EQ(s->style(), "regular") << "a new slider has the regular look";
    struct Look {
        const char* style;
        double offset, knob, left, right;
        bool filled, sharedColour;
    };
    for (const Look& l : {Look{"regular", 0, 12, 12, 12, true, true}, Look{"thin", 6, 16, 1, 1, false, true},
                          Look{"colored", 0, 16, 6, 3, true, false}}) {
        SCOPED_TRACE(l.style);
        s->setStyle(l.style);
        auto layout = s->layout();
        EXPECT_EQ(s->style(), l.style);
        EXPECT_EQ(layout->offset(), l.offset);
        EXPECT_EQ(layout->knobLayout()->size(), l.knob);
        EXPECT_EQ(layout->knobLayout()->isFilled(), l.filled);
        EXPECT_EQ(layout->trackLayout()->leftSize(), l.left);
        EXPECT_EQ(layout->trackLayout()->rightSize(), l.right);
        EXPECT_EQ(layout->trackLayout()->minimumColor() == layout->trackLayout()->maximumColor(), l.sharedColour);
        // The parts know their layout, without keeping it alive.
        EXPECT_EQ(layout->knobLayout()->layout(), layout);
        EXPECT_EQ(layout->trackLayout()->layout(), layout);
    }
    std::weak_ptr<SliderLayout> old = s->layout();
    auto knob = s->layout()->knobLayout();
    s->setStyle("thin");
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(knob->layout(), nullptr);
}

TEST_F(ControlsTest, TheKnobIsDrawnWhereTheValueSaysWhateverTheBounds) {
    const auto knob = rgba(gfx::namedColor("slider.knob.regular"));
    const auto track = rgba(gfx::namedColor("slider.track.regular"));
    ASSERT_NE(knob, track);
    struct Case {
        int64_t min, max, value;
        bool atEnd;
    };
    for (const Case& c : {Case{0, 100, 100, true}, Case{0, 100, 0, false}, Case{20, 40, 40, true},
                          Case{20, 40, 20, false}, Case{20, 40, 99, true}}) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " value " + std::to_string(c.value));
        auto s = makeSlider("regular", {0, 0, 212, 40}, c.min, c.max);
        s->setValue(c.value);
        auto px = drawAlone(*s);
        // Knob centres: x 6 at the start, 206 at the end; the track between them.
        EXPECT_EQ(rgba(px, c.atEnd ? 206 : 6, 20), knob);
        EXPECT_EQ(rgba(px, c.atEnd ? 6 : 206, 20), track);
        EXPECT_EQ(rgba(px, 106, 20), track);
        EXPECT_EQ(rgba(px, 106, 4)[3], 0) << "nothing above the 12-point track";
    }
}

TEST_F(ControlsTest, TheOutlinedKnobClearsItsSquareSoTheThinTrackDoesNotShowThrough) {
    auto s = makeSlider("thin", {0, 0, 212, 40}, 0, 100);
    s->setValue(50);
    auto px = drawAlone(*s);
    // The knob's square: x 6 + 0.5 (200 - 16) = 98 to 114, y 12 to 28; the track is the
    // 1-point line through y 20.
    EXPECT_EQ(rgba(px, 106, 20)[3], 0) << "the track under the knob is cleared";
    EXPECT_GT(rgba(px, 40, 20)[3], 0) << "the track left of the knob";
    EXPECT_GT(rgba(px, 170, 20)[3], 0) << "the track right of the knob";
    EXPECT_GT(rgba(px, 106, 12)[3], 0) << "the outline at the top of the knob";
}

TEST_F(ControlsTest, EqualBoundsNeitherDivideByZeroNorMoveTheValue) {
    auto s = makeSlider("regular", {100, 100, 212, 40}, 5, 5);
    s->setValue(9);
    EXPECT_EQ(s->value(), 5);
    EXPECT_EQ(s->fraction(), 0);
    window->addSubview(s);
    drag({{150, 120}, {250, 120}});
    EXPECT_EQ(s->value(), 5);
    auto px = drawAlone(*s);
    EXPECT_EQ(rgba(px, 6, 20), rgba(gfx::namedColor("slider.knob.regular"))) << "the knob rests at the start";

    // A control shorter than its knob gives no travel: every touch reads as the minimum.
    auto tiny = makeSlider("regular", {100, 200, 10, 40}, 0, 100);
    tiny->setValue(60);
    window->addSubview(tiny);
    drag({{105, 220}});
    EXPECT_EQ(tiny->value(), 0);
}

TEST_F(ControlsTest, TheSliderAndTheColourDotShowOnTheScreen) {
    // Drawn by the compositor, not only when asked directly: the views count as having content.
    auto s = makeSlider("regular", {100, 100, 212, 40}, 0, 100);
    s->setValue(100);
    window->addSubview(s);
    auto dot = core::make<OstrelColorPreviewView>();
    dot->setFrame({400, 100, 40, 40});
    dot->setColor(gfx::Color::rgba(0, 0, 1, 1));
    window->addSubview(dot);
    runFor(0.05);
    gfx::PixelBuffer frame = backend->renderFrame();
    const double scale = double(frame.width) / window->bounds().size.width;
    auto at = [&](double x, double y) { return rgba(frame, int(x * scale), int(y * scale)); };
    EXPECT_EQ(at(306, 120), rgba(gfx::namedColor("slider.knob.regular")));
    EXPECT_EQ(at(150, 120), rgba(gfx::namedColor("slider.track.regular")));
    EXPECT_EQ(at(420, 120), (std::vector<int>{0, 0, 255, 255}));
}
