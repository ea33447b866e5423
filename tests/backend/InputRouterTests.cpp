// Desktop input played through the real recognisers: the mouse's stand-ins for gestures.
#include <gtest/gtest.h>

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/ui/Application.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

using gfx::Point;
using M = ui::InputRouter::Modifiers;
using B = ui::InputRouter::Button;
using S = ui::GestureRecognizerState;

namespace {

class RouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_unique<ui::HeadlessBackend>();
        window = ui::Window::withScreenBounds();
        window->makeKeyAndVisible();
        // One handler serves each recogniser made by add(). It logs the class name and the state's
        // number, which the tests read as 1 for begun, 2 for changed and 3 for ended.
        target->setInstanceMethod("fired:", [this](const core::Value& v) {
            if (auto r = v.objectAs<ui::GestureRecognizer>()) fired.push_back(r->className() + ":" + std::to_string(int(r->state())));
            return core::Value();
        });
    }
    void TearDown() override {
        // The reverse of SetUp: the window goes before the backend, with the shared application's
        // state reset between them.
        window.reset();
        ui::Application::sharedApplication().resetForTesting();
        backend.reset();
    }
    // Makes a recogniser that reports to the fixture's handler and attaches it to the window at
    // once. The caller sets its options on the returned object before it sends input.
    template <class R>
    std::shared_ptr<R> add() {
        auto r = core::make<R>();
        r->addTarget_action(target, "fired:");
        window->addGestureRecognizer(r);
        return r;
    }
    std::shared_ptr<ui::TapGestureRecognizer> tap(int fingers) {
        auto r = add<ui::TapGestureRecognizer>();
        r->setNumberOfTouchesRequired(fingers);
        return r;
    }
    // Event times are read from the main run loop, the same loop that runFor() runs, so the stamps
    // and the router's delays follow one clock.
    double t() { return core::RunLoop::main().now(); }
    void runFor(double s) { core::RunLoop::main().runFor(s); }
    ui::InputRouter& router() { return backend->input(); }

    std::unique_ptr<ui::HeadlessBackend> backend;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<core::Object> target = core::make<core::Object>();
    std::vector<std::string> fired;
};

}  // namespace

TEST_F(RouterTest, ClicksBecomeOneTwoAndThreeFingerTaps) {
    struct Case {
        B button;
        M mods;
        int fingers;
    };
    // The finger count depends on the button and the modifiers together: the right button alone
    // stands for two fingers, and with the first modifier flag set for three.
    for (auto c : std::vector<Case>{{B::Left, {}, 1}, {B::Right, {}, 2}, {B::Right, {true, false, false}, 3}}) {
        // All three recognisers watch the same click, so the single entry expected in the log also
        // shows that the two with another finger count stayed silent.
        auto one = tap(1), two = tap(2), three = tap(3);
        fired.clear();
        router().mouseDown(c.button, {300, 300}, c.mods, t());
        EXPECT_EQ(window->activeTouchCount(), size_t(c.fingers));
        runFor(0.05);
        router().mouseUp(c.button, {300, 300}, c.mods, t());
        EXPECT_EQ(fired, (std::vector<std::string>{"TapGestureRecognizer:3"})) << c.fingers << " fingers";
        auto& hit = c.fingers == 1 ? one : c.fingers == 2 ? two : three;
        // However many fingers the click stands for, their common location is the pointer's.
        EXPECT_EQ(hit->locationInView(nullptr), Point(300, 300));
        // Without this the recognisers of one case would still be attached in the next and log a
        // second entry there.
        for (auto& r : {one, two, three}) window->removeGestureRecognizer(r.get());
        runFor(1);
    }
}

TEST_F(RouterTest, MiddleDragIsATwoFingerMove) {
    auto pan = add<ui::PanGestureRecognizer>();
    // A pan that needs two touches begins only if the middle button really puts two fingers down.
    pan->setMinimumNumberOfTouches(2);
    router().mouseDown(B::Middle, {100, 100}, {}, t());
    router().mouseMove({150, 120}, {}, t());
    router().mouseMove({200, 140}, {}, t());
    EXPECT_EQ(pan->numberOfTouches(), 2u);
    // The translation is the sum of both moves, from (100, 100) to (200, 140), with nothing taken
    // off for the distance that made the pan begin.
    EXPECT_EQ(pan->translationInView(nullptr), Point(100, 40));
    router().mouseUp(B::Middle, {200, 140}, {}, t());
    EXPECT_EQ(fired.back(), "PanGestureRecognizer:3");
    EXPECT_EQ(window->activeTouchCount(), 0u);
}

TEST_F(RouterTest, CtrlWheelPinchesAndEndsAfterTheLastNotch) {
    auto pinch = add<ui::PinchGestureRecognizer>();
    // The second flag is ctrl. The wheel's third argument tells a smooth scroll from a notch, and
    // false means a notch.
    M ctrl{false, true, false};
    router().wheel({400, 300}, {0, 1}, false, ctrl, t());
    EXPECT_EQ(fired, (std::vector<std::string>{"PinchGestureRecognizer:1", "PinchGestureRecognizer:2"}))
        << "one notch moves the fingers twice";
    // A notch up multiplies the scale by 1.25, so the second one below gives 1.5625 and not 1.5.
    EXPECT_DOUBLE_EQ(pinch->scale(), 1.25);
    runFor(0.1);
    router().wheel({400, 300}, {0, 1}, false, ctrl, t());
    EXPECT_DOUBLE_EQ(pinch->scale(), 1.25 * 1.25);
    EXPECT_EQ(pinch->locationInView(nullptr), Point(400, 300)) << "mirrored about the pointer";
    // The wait counts from the last notch: this is 0.35 s after the first but only 0.25 s after
    // the second, so the pinch is still held. The next 0.1 s takes it past 0.3 s.
    runFor(0.25);
    EXPECT_TRUE(router().pinching());
    runFor(0.1);
    EXPECT_FALSE(router().pinching()) << "lifted 300 ms after the last notch";
    EXPECT_EQ(fired.back(), "PinchGestureRecognizer:3");
    // Releasing ctrl ends it at once; closing the fingers scales down.
    router().wheel({400, 300}, {0, -1}, false, ctrl, t());
    // The earlier pinch has ended, so this one starts again from 1, and a notch down divides by
    // 1.25.
    EXPECT_DOUBLE_EQ(pinch->scale(), 0.8);
    router().modifiersChanged({}, t());
    EXPECT_FALSE(router().pinching());
    EXPECT_EQ(window->activeTouchCount(), 0u);
}

TEST_F(RouterTest, WheelScrollsAreContinuousOrDiscrete) {
    auto trackpad = add<ui::PanGestureRecognizer>();
    // With no touch type allowed, only scrolling can drive this pan.
    trackpad->setAllowedTouchTypes({});
    trackpad->setAllowedScrollTypesMask(ui::ScrollTypeMaskContinuous);
    router().wheel({100, 100}, {0, 1}, false, {}, t());  // a wheel notch: not for this pan
    EXPECT_TRUE(fired.empty());
    router().wheel({100, 100}, {0, 0.5}, true, {}, t());
    router().wheel({100, 100}, {0.25, 0.5}, true, {}, t());
    // The two smooth scrolls add up to (0.25, 1), and each unit moves the pan by 10 points.
    EXPECT_EQ(trackpad->translationInView(nullptr), Point(2.5, 10));
    // A scroll has no release of its own, so the pan's end, state 3, comes only after a time
    // without further scrolling.
    runFor(0.4);
    EXPECT_EQ(fired, (std::vector<std::string>{"PanGestureRecognizer:1", "PanGestureRecognizer:2",
                                               "PanGestureRecognizer:3"}));
}

TEST_F(RouterTest, FocusLossEndsHeldTouchesAndTimestampsStayOrdered) {
    // Logs how each group of touches finishes, and with how many fingers, so that an end can be
    // told from a cancel.
    struct Recorder : ui::View {
        std::vector<std::string> calls;
        void touchesEnded_withEvent(const ui::TouchSet& t, ui::Event*) override { calls.push_back("ended:" + std::to_string(t.size())); }
        void touchesCancelled_withEvent(const ui::TouchSet&, ui::Event*) override { calls.push_back("cancelled"); }
    };
    auto v = core::make<Recorder>();
    v->setFrame(window->bounds());
    // The middle button's fingers land while the left button's is still down, and a view without
    // multiple touch would not be given them.
    v->setMultipleTouchEnabled(true);
    window->addSubview(v);
    double same = t();
    router().mouseDown(B::Left, {10, 10}, {}, same);
    router().mouseMove({20, 10}, {}, same);  // same clock reading: still accepted, 1 ms later
    router().mouseDown(B::Middle, {50, 50}, {}, same);
    router().focusLost(same);
    EXPECT_EQ(window->activeTouchCount(), 0u);
    // Losing the focus ends the touches instead of cancelling them, in one call for each held
    // button: one finger for the left, then two for the middle.
    EXPECT_EQ(v->calls, (std::vector<std::string>{"ended:1", "ended:2"}));
    EXPECT_EQ(router().heldTouches(), 0u);
}

TEST_F(RouterTest, PenTouchesCarryTheirLean) {
    std::vector<std::pair<double, double>> leans;  // altitude, azimuth
    struct Recorder : ui::View {
        // Points at the test's own vector. It has to be set before the first pen event, since the
        // overrides use it without a check.
        std::vector<std::pair<double, double>>* leans;
        void touchesBegan_withEvent(const ui::TouchSet& t, ui::Event*) override {
            leans->push_back({t[0]->altitudeAngle(), t[0]->azimuthAngle()});
        }
        void touchesMoved_withEvent(const ui::TouchSet& t, ui::Event*) override {
            leans->push_back({t[0]->altitudeAngle(), t[0]->azimuthAngle()});
        }
    };
    auto v = core::make<Recorder>();
    v->leans = &leans;
    v->setFrame(window->bounds());
    window->addSubview(v);
    // The altitude comes before the time and the azimuth after it, so this pen leans at 0.4
    // towards 1.25.
    router().penDown({10, 10}, 0.5, 0.4, t(), 1.25);
    router().penMove({12, 10}, 0.5, 0.6, t(), -2);
    router().penUp({12, 10}, t());
    // The lift adds no entry, because the view records only the start and the moves.
    EXPECT_EQ(leans, (std::vector<std::pair<double, double>>{{0.4, 1.25}, {0.6, -2}}));
}

TEST_F(RouterTest, PenTouchesAreStylusesWithPressure) {
    std::vector<double> forces;
    struct Recorder : ui::View {
        std::vector<double>* forces;
        void touchesBegan_withEvent(const ui::TouchSet& t, ui::Event*) override {
            EXPECT_EQ(t[0]->type(), ui::TouchType::Stylus);
            // The force is taken as a share of the touch's maximum, which gives back the pressure
            // passed to the router whatever that maximum is.
            forces->push_back(t[0]->force() / t[0]->maximumPossibleForce());
        }
        void touchesMoved_withEvent(const ui::TouchSet& t, ui::Event*) override {
            forces->push_back(t[0]->force() / t[0]->maximumPossibleForce());
        }
    };
    auto v = core::make<Recorder>();
    v->forces = &forces;
    v->setFrame(window->bounds());
    window->addSubview(v);
    router().penDown({10, 10}, 0.25, 1.0, t());
    router().penMove({12, 10}, 1.5, 1.0, t());  // out of range: clamped
    router().penUp({12, 10}, t());
    EXPECT_EQ(forces, (std::vector<double>{0.25, 1.0}));
}
