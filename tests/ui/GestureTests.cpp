// Gesture recognisers fed with scripted touches on the manual clock.
#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/RotationGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "tests/ui/UITestSupport.h"

using namespace uitest;
using gfx::Point;
using gfx::Rect;
using S = ui::GestureRecognizerState;
using ui::TouchPhase;

namespace {

// Plays scripted touches into the headless backend and checks three things: the states a
// recogniser sends to its action, the touch calls the view still receives, and values such as
// translation, scale and turn. The fixture puts one 600 by 600 multi-touch recording view in the
// window, and the tests hang recognisers on it, mostly with an ActionLog to collect states.
// Touches take effect during the backend call, so expectations follow at once, while anything that
// depends on a timer needs runFor first. The log keeps what was sent to the action; state() also
// shows Possible and Failed, which the logs here never receive.
class GestureTest : public UITest {
public:
    void SetUp() override {
        // The base set-up comes first because it creates the window that the view is added to
        // below.
        UITest::SetUp();
        view = core::make<RecordingView>();
        view->setFrame(Rect(0, 0, 600, 600));
        view->setMultipleTouchEnabled(true);
        window->addSubview(view);
    }
    // Several fingers down (or up) in one event.
    bool fingers(TouchPhase phase, std::vector<std::pair<uint64_t, Point>> at) {
        // The inputs go to the backend in a single call, so the recognisers and the view see the
        // fingers change together; that is why the view can log "began:2" instead of two times
        // "began:1".
        std::vector<ui::Touch::Input> in;
        for (auto& [id, p] : at) in.push_back(touchInput(id, phase, p));
        return backend->touches(in);
    }
    using UITest::runFor;
    std::shared_ptr<RecordingView> view;
};

// Gives the same fixed answer to every recogniser that asks. A field left empty returns no answer,
// which leaves the recogniser to its normal behaviour; tests go back to that by resetting the
// field.
struct FixedDelegate : ui::GestureRecognizerDelegate {
    std::optional<bool> begin, simultaneous, receive;
    std::optional<bool> gestureRecognizerShouldBegin(ui::GestureRecognizer&) override { return begin; }
    std::optional<bool> gestureRecognizer_shouldReceiveTouch(ui::GestureRecognizer&, ui::Touch&) override { return receive; }
    std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(ui::GestureRecognizer&,
                                                                                             ui::GestureRecognizer&) override {
        return simultaneous;
    }
};

}  // namespace

TEST_F(GestureTest, TwoFingerTapRecognisesAndTheViewHearsCancelled) {
    auto tap = core::make<ui::TapGestureRecognizer>();
    tap->setNumberOfTouchesRequired(2);
    ActionLog log;
    // attach captures the log's address in the action, so the log must stay in place for as long
    // as the recogniser can still send actions.
    log.attach(tap);
    view->addGestureRecognizer(tap);
    fingers(TouchPhase::Began, {{1, {100, 100}}, {2, {160, 100}}});
    runFor(0.05);
    // Both fingers lift in one event without having moved. Recognition happens on this lift, so
    // the view gets "cancelled:2" where it would otherwise have got "ended:2".
    fingers(TouchPhase::Ended, {{1, {100, 100}}, {2, {160, 100}}});
    // A tap sends a single Ended with no Began before it, unlike the long press, pan, pinch and
    // rotation further down.
    EXPECT_EQ(log.states, (std::vector<S>{S::Ended}));
    EXPECT_EQ(view->calls, (std::vector<std::string>{"began:2", "cancelled:2"}));
    EXPECT_EQ(tap->state(), S::Possible);  // reset once the fingers are up
}

// Each case breaks one condition of a two-finger tap. Failure shows in two ways: no action is
// sent, and the view's last call is a real end and not a cancel.
TEST_F(GestureTest, TapFailsForTheWrongFingersMovementOrDelay) {
    struct Case {
        const char* name;
        std::function<void(GestureTest&)> play;
    };
    std::vector<Case> cases = {
        {"one finger for two", [](GestureTest& t) {
             t.fingers(TouchPhase::Began, {{1, {100, 100}}});
             t.fingers(TouchPhase::Ended, {{1, {100, 100}}});
         }},
        {"three fingers for two", [](GestureTest& t) {
             t.fingers(TouchPhase::Began, {{1, {100, 100}}, {2, {130, 100}}, {3, {160, 100}}});
             t.fingers(TouchPhase::Ended, {{1, {100, 100}}, {2, {130, 100}}, {3, {160, 100}}});
         }},
        {"moved too far", [](GestureTest& t) {
             t.fingers(TouchPhase::Began, {{1, {100, 100}}, {2, {160, 100}}});
             // Both fingers shift by 30 points, so their spacing stays at 60 and the movement
             // alone makes the tap fail.
             t.fingers(TouchPhase::Moved, {{1, {130, 100}}, {2, {190, 100}}});
             t.fingers(TouchPhase::Ended, {{1, {130, 100}}, {2, {190, 100}}});
         }},
        {"held too long", [](GestureTest& t) {
             t.fingers(TouchPhase::Began, {{1, {100, 100}}, {2, {160, 100}}});
             // The fingers rest for two seconds without moving, so the lift comes too late for a
             // tap.
             t.runFor(2);
             t.fingers(TouchPhase::Ended, {{1, {100, 100}}, {2, {160, 100}}});
         }},
    };
    for (const auto& c : cases) {
        // A fresh recogniser and log per case keep a state left by one case from counting in the
        // next.
        auto tap = core::make<ui::TapGestureRecognizer>();
        tap->setNumberOfTouchesRequired(2);
        ActionLog log;
        log.attach(tap);
        view->addGestureRecognizer(tap);
        view->calls.clear();
        c.play(*this);
        EXPECT_TRUE(log.states.empty()) << c.name;
        // rfind with position 0 matches at the start of the string only, so "ended:1" and
        // "ended:3" both pass whatever the finger count.
        EXPECT_EQ(view->calls.back().rfind("ended", 0), 0u) << c.name << ": the view gets the real end";
        view->removeGestureRecognizer(tap.get());
        // The pause separates the cases in time, so the next touch at the same spot is not taken
        // as a follow-up tap.
        runFor(1);
    }
}

TEST_F(GestureTest, SingleTapWaitsForTheDoubleTapToFail) {
    auto single = core::make<ui::TapGestureRecognizer>();
    auto dbl = core::make<ui::TapGestureRecognizer>();
    dbl->setNumberOfTapsRequired(2);
    // The dependency runs one way: the single tap is held until the double tap has failed, while
    // the double tap never waits for the single one.
    single->requireGestureRecognizerToFail(dbl);
    ActionLog singleLog, doubleLog;
    singleLog.attach(single);
    doubleLog.attach(dbl);
    view->addGestureRecognizer(single);
    view->addGestureRecognizer(dbl);
    // One tap: the single tap fires only once the double tap gave up waiting.
    backend->touchDown(1, {50, 50});
    backend->touchUp(1, {50, 50});
    EXPECT_TRUE(singleLog.states.empty());
    // The two waits bracket the time the double tap allows for its second touch: after 0.3 s it is
    // still waiting, and by 0.4 s it has failed and released the single tap.
    runFor(0.3);
    EXPECT_TRUE(singleLog.states.empty());
    runFor(0.1);
    EXPECT_EQ(singleLog.states, (std::vector<S>{S::Ended}));
    EXPECT_TRUE(doubleLog.states.empty());
    // Enough time passes for the next touch to start a new tap count instead of continuing the
    // last one.
    runFor(1);
    // Two taps: only the double tap fires.
    backend->touchDown(2, {50, 50});
    backend->touchUp(2, {50, 50});
    runFor(0.1);
    // The second tap lands 0.1 s later and a point or two away, which is still soon and near
    // enough to count as the same double tap.
    backend->touchDown(3, {52, 51});
    backend->touchUp(3, {52, 51});
    runFor(1);
    EXPECT_EQ(doubleLog.states, (std::vector<S>{S::Ended}));
    // This one Ended is left from the first half. A second entry would mean that the single tap
    // had fired as well, although the double tap succeeded.
    EXPECT_EQ(singleLog.states, (std::vector<S>{S::Ended}));
}

// No duration is set, so the default is tested. The waits of 0.49 s and then 0.02 s put it between
// 0.49 and 0.51 s.
TEST_F(GestureTest, LongPressBeginsAfterItsDurationAndNotBefore) {
    auto press = core::make<ui::LongPressGestureRecognizer>();
    ActionLog log;
    log.attach(press);
    view->addGestureRecognizer(press);
    backend->touchDown(1, {100, 100});
    runFor(0.49);
    EXPECT_TRUE(log.states.empty());
    EXPECT_EQ(view->calls, (std::vector<std::string>{"began:1"}));
    runFor(0.02);
    EXPECT_EQ(log.states, (std::vector<S>{S::Began}));
    // The view hears of the touch at once and loses it when the press begins, not when the finger
    // lifts.
    EXPECT_EQ(view->calls, (std::vector<std::string>{"began:1", "cancelled:1"}));
    // Moving 30 points would fail a press that is still waiting. After it has begun, the same
    // movement is reported as Changed.
    backend->touchMove(1, {130, 100});
    backend->touchUp(1, {130, 100});
    EXPECT_EQ(log.states, (std::vector<S>{S::Began, S::Changed, S::Ended}));
    // The location can still be read after the lift and is where the finger left the screen.
    EXPECT_EQ(press->locationInView(view.get()), Point(130, 100));
    // Lifting early, or moving too far while waiting, fails it.
    log.states.clear();
    backend->touchDown(2, {100, 100});
    runFor(0.3);
    // Lifted after 0.3 s, short of the duration. The second that follows shows that no timer is
    // left to begin the press afterwards.
    backend->touchUp(2, {100, 100});
    runFor(1);
    backend->touchDown(3, {100, 100});
    // A 15-point move during the wait is already too far, so the second that follows brings no
    // Began although the finger stays down.
    backend->touchMove(3, {100, 115});
    runFor(1);
    backend->touchUp(3, {100, 115});
    EXPECT_TRUE(log.states.empty());
}

// A busy moment: the press and its lift are read in one turn, before the timer could fire.
// The lift's own time tells how long the press was held: held long enough (and still) it is
// a long press, begun and ended at once, and the view hears the touch cancelled; a quick one,
// or one that moved away, is not.
TEST_F(GestureTest, ALiftReadLateStillCountsByTheEventsOwnTimes) {
    // held is the time between press and lift by their timestamps, not time that passes on the run
    // loop. The first case lifts 2 points away from the press, which still counts as holding
    // still.
    struct Case {
        const char* what;
        double held;
        Point liftAt;
        std::vector<S> states;
        std::vector<std::string> viewCalls;
    } cases[] = {
        {"held 0.9 s", 0.9, {102, 100}, {S::Began, S::Ended}, {"began:1", "cancelled:1"}},
        {"held 0.2 s", 0.2, {100, 100}, {}, {"began:1", "ended:1"}},
        {"held 0.9 s but lifted 30 points away", 0.9, {130, 100}, {}, {"began:1", "ended:1"}},
    };
    uint64_t id = 1;
    for (const auto& c : cases) {
        auto press = core::make<ui::LongPressGestureRecognizer>();
        ActionLog log;
        log.attach(press);
        view->addGestureRecognizer(press);
        view->calls.clear();
        backend->touchDown(id, {100, 100});
        // The lift is built by hand because its timestamp has to be set. With no runFor between
        // press and lift, the run loop gets no chance to fire the press timer.
        auto lift = touchInput(id, TouchPhase::Ended, c.liftAt);
        // The stamp is counted from the backend's next timestamp, so it falls later than the
        // press, as the window demands of its input. With held at 0.9 the lift reads as 0.9 s
        // after the press while the clock has stood still.
        lift.timestamp = backend->nextTimestamp() + c.held;
        backend->touches({lift});
        EXPECT_EQ(log.states, c.states) << c.what;
        EXPECT_EQ(view->calls, c.viewCalls) << c.what;
        runFor(1);  // its timer, if any were left, would fire here
        EXPECT_EQ(log.states, c.states) << c.what;
        view->removeGestureRecognizer(press.get());
        ++id;
    }
    // Held 0.9 s, then moved (a row dragged after its long press), all read in one turn: it
    // begins before the move, which changes it; a move within the duration fails it.
    struct Drag {
        // Seconds from press to move. The lift is stamped 0.1 s after the move, so 0.9 gives a
        // lift at 1.0 and 0.2 gives one at 0.3.
        double movedAt;
        std::vector<S> states;
    } drags[] = {{0.9, {S::Began, S::Changed, S::Ended}}, {0.2, {}}};
    for (const auto& d : drags) {
        auto press = core::make<ui::LongPressGestureRecognizer>();
        ActionLog log;
        log.attach(press);
        view->addGestureRecognizer(press);
        backend->touchDown(id, {100, 100});
        // Read once and used for both stamps, so that move and lift keep their order and their
        // distance from the press.
        const double down = backend->nextTimestamp();
        auto move = touchInput(id, TouchPhase::Moved, {100, 160});
        move.timestamp = down + d.movedAt;
        auto lift = touchInput(id, TouchPhase::Ended, {100, 160});
        lift.timestamp = down + d.movedAt + 0.1;
        // Move and lift are separate events without a run loop turn between them. The 60-point
        // move would fail a waiting press, so the 0.9 s case passes only if the elapsed time is
        // considered before the movement.
        backend->touches({move});
        backend->touches({lift});
        EXPECT_EQ(log.states, d.states) << "moved after " << d.movedAt;
        view->removeGestureRecognizer(press.get());
        ++id;
    }
}

// Follows one finger through the threshold, the start of the pan, a reset of the translation and
// the lift. Each runFor(0.01) puts time between samples, which the velocity needs.
TEST_F(GestureTest, PanTranslationAndVelocity) {
    auto pan = core::make<ui::PanGestureRecognizer>();
    ActionLog log;
    log.attach(pan);
    view->addGestureRecognizer(pan);
    backend->touchDown(1, {100, 100});
    runFor(0.01);
    backend->touchMove(1, {105, 100});
    EXPECT_TRUE(log.states.empty()) << "within the hysteresis";
    runFor(0.01);
    backend->touchMove(1, {120, 90});
    EXPECT_EQ(log.states, (std::vector<S>{S::Began}));
    // The translation counts from the touch-down at (100, 100), so the 5 points that were held
    // back at first are included: (120 - 100, 90 - 100) is (20, -10).
    EXPECT_EQ(pan->translationInView(view.get()), Point(20, -10));
    runFor(0.01);
    backend->touchMove(1, {140, 90});
    // With no view given the result is in window coordinates. The view sits at the window's origin
    // without a transform, so the numbers match those for the view itself.
    EXPECT_EQ(pan->translationInView(nullptr), Point(40, -10));
    EXPECT_NEAR(pan->velocityInView(nullptr).x, 40 / 0.03, 1e-6);  // over the last 0.1 s: 40 points in 0.03 s
    // Zeroing the translation makes the current position the new base. The next move, from (140,
    // 90) to (150, 95), therefore reads (10, 5) and not (50, -5).
    pan->setTranslation_inView(Point(), view.get());
    runFor(0.01);
    backend->touchMove(1, {150, 95});
    EXPECT_EQ(pan->translationInView(nullptr), Point(10, 5));
    backend->touchUp(1, {150, 95});
    // Two Changed entries stand for the moves to x = 140 and x = 150; setting the translation
    // sends no action of its own.
    EXPECT_EQ(log.states, (std::vector<S>{S::Began, S::Changed, S::Changed, S::Ended}));
    // The one "moved:1" is the 5-point move made before the pan began. After the cancel the view
    // hears nothing more of this finger, not even its lift.
    EXPECT_EQ(view->calls, (std::vector<std::string>{"began:1", "moved:1", "cancelled:1"}));
}

// The finger lands on the scaled subview, which grows about its centre (150, 150) to cover (-150,
// -150) to (450, 450), while the pan sits on its parent. A move of 40 window points is 20 points
// in a view scaled by 2.
TEST_F(GestureTest, PanTranslationIsInTheGivenViewsCoordinates) {
    auto scaled = ui::View::withFrame(Rect(0, 0, 300, 300));
    scaled->setTransform(gfx::AffineTransform::scale(2, 2));
    view->addSubview(scaled);
    auto pan = core::make<ui::PanGestureRecognizer>();
    view->addGestureRecognizer(pan);
    backend->touchDown(1, {300, 300});
    backend->touchMove(1, {340, 300});
    EXPECT_EQ(pan->translationInView(scaled.get()), Point(20, 0));
}

TEST_F(GestureTest, PanCountsTouchesAndKeepsTranslationWhenFingersChange) {
    auto pan = core::make<ui::PanGestureRecognizer>();
    pan->setMinimumNumberOfTouches(2);
    view->addGestureRecognizer(pan);
    backend->touchDown(1, {100, 100});
    // A 50-point drag with too few fingers neither begins the pan nor fails it, so a second finger
    // can still join.
    backend->touchMove(1, {150, 100});
    EXPECT_EQ(pan->state(), S::Possible) << "one finger is not enough";
    backend->touchDown(2, {200, 100});
    backend->touchMove(2, {230, 100});
    EXPECT_EQ(pan->state(), S::Began);
    // Translation counts the centroid's motion since the second finger came down.
    EXPECT_EQ(pan->translationInView(nullptr), Point(15, 0));
    // Dropping below the minimum ends the pan, yet it stays in Ended until the last finger is up;
    // the finger that remains does not start a new one.
    backend->touchUp(2, {230, 100});
    EXPECT_EQ(pan->state(), S::Ended);  // fewer than two remain
    backend->touchUp(1, {150, 100});
    EXPECT_EQ(pan->state(), S::Possible);  // reset once every finger is up
}

TEST_F(GestureTest, ContinuousScrollPanOnlyTakesScrolls) {
    auto pan = core::make<ui::PanGestureRecognizer>();
    // An empty set of touch types shuts out fingers altogether, so the 100-point drag below has no
    // effect on the pan.
    pan->setAllowedTouchTypes({});
    pan->setAllowedScrollTypesMask(ui::ScrollTypeMaskContinuous);
    ActionLog log;
    log.attach(pan);
    view->addGestureRecognizer(pan);
    backend->touchDown(1, {100, 100});
    backend->touchMove(1, {200, 100});
    backend->touchUp(1, {200, 100});
    EXPECT_TRUE(log.states.empty());
    // The mask admits continuous scrolls only, so this discrete one is ignored although it moves
    // by 5 points.
    backend->scroll({100, 100}, {0, 5}, ui::ScrollType::Discrete, ui::ScrollPhase::Began);
    backend->scroll({100, 100}, {0, 0}, ui::ScrollType::Discrete, ui::ScrollPhase::Ended);
    EXPECT_TRUE(log.states.empty());
    // A scroll of 3 points is enough to begin: the next event is already logged as Changed. A
    // finger's 5-point move, by contrast, is held back in the pan test above.
    backend->scroll({100, 100}, {0, 3}, ui::ScrollType::Continuous, ui::ScrollPhase::Began);
    backend->scroll({100, 100}, {0, 4}, ui::ScrollType::Continuous, ui::ScrollPhase::Changed);
    // Scroll deltas add up, including that of the first event: 3 + 4 = 7.
    EXPECT_EQ(pan->translationInView(nullptr), Point(0, 7));
    // The closing event carries no distance; its phase alone ends the pan.
    backend->scroll({100, 100}, {0, 0}, ui::ScrollType::Continuous, ui::ScrollPhase::Ended);
    EXPECT_EQ(log.states, (std::vector<S>{S::Began, S::Changed, S::Ended}));
}

TEST_F(GestureTest, PinchScaleFollowsTheFingersSpread) {
    auto pinch = core::make<ui::PinchGestureRecognizer>();
    ActionLog log;
    log.attach(pinch);
    view->addGestureRecognizer(pinch);
    fingers(TouchPhase::Began, {{1, {200, 200}}, {2, {300, 200}}});
    // The spread grows from 100 to 104 points, too little to begin.
    fingers(TouchPhase::Moved, {{1, {198, 200}}, {2, {302, 200}}});
    EXPECT_TRUE(log.states.empty()) << "within the hysteresis";
    // Time has to pass between the samples for the velocity checked below to mean something.
    runFor(0.1);
    fingers(TouchPhase::Moved, {{1, {150, 200}}, {2, {350, 200}}});
    EXPECT_EQ(log.states, (std::vector<S>{S::Began}));
    // The scale is measured against the spread at touch-down and not against the 104 points
    // reached inside the threshold: 200 / 100 = 2.
    EXPECT_DOUBLE_EQ(pinch->scale(), 2.0);
    EXPECT_GT(pinch->velocity(), 0);
    // Setting the scale makes the present spread of 200 points the new reference, so closing to
    // 100 points gives 0.5 and not 1.
    pinch->setScale(1);
    fingers(TouchPhase::Moved, {{1, {200, 200}}, {2, {300, 200}}});
    EXPECT_DOUBLE_EQ(pinch->scale(), 0.5);
    fingers(TouchPhase::Ended, {{1, {200, 200}}, {2, {300, 200}}});
    EXPECT_EQ(log.states, (std::vector<S>{S::Began, S::Changed, S::Ended}));
}

TEST_F(GestureTest, RotationFollowsTheFingersTurnPastHalfATurn) {
    auto rotation = core::make<ui::RotationGestureRecognizer>();
    ActionLog log;
    log.attach(rotation);
    view->addGestureRecognizer(rotation);
    const Point c{300, 300};
    // Puts the two fingers at opposite ends of a line of 200 points through (300, 300), turned by
    // the angle a in radians. The midpoint and the spread stay the same, so nothing but the angle
    // changes.
    auto at = [&](double a) {
        const Point d{100 * std::cos(a), 100 * std::sin(a)};
        return std::vector<std::pair<uint64_t, Point>>{{1, c - d}, {2, c + d}};
    };
    fingers(TouchPhase::Began, at(0));
    fingers(TouchPhase::Moved, at(0.05));
    EXPECT_TRUE(log.states.empty()) << "within the hysteresis";
    // Measured from the angle at touch-down, 0, and not from the 0.05 at which the threshold still
    // held it back.
    fingers(TouchPhase::Moved, at(0.5));
    EXPECT_EQ(log.states, (std::vector<S>{S::Began}));
    EXPECT_NEAR(rotation->rotation(), 0.5, 1e-9) << "clockwise on a y-down screen is positive";
    // The fingers stand at 0.5 when the turn is zeroed, so from here it reads as the finger angle
    // less 0.5.
    rotation->setRotation(0);
    // On round past pi in steps: the turn keeps growing instead of wrapping.
    for (double a = 0.9; a < 4.0; a += 0.4) fingers(TouchPhase::Moved, at(a));
    // The loop's last step is 3.7, so this one lands on exactly 4.0, and 4.0 - 0.5 = 3.5. That is
    // more than pi: a turn taken straight from the angle between the fingers would have wrapped to
    // a negative value.
    fingers(TouchPhase::Moved, at(4.0));
    EXPECT_NEAR(rotation->rotation(), 3.5, 1e-9);
    fingers(TouchPhase::Ended, at(4.0));
    EXPECT_EQ(log.states.back(), S::Ended);
    EXPECT_EQ(rotation->state(), S::Possible) << "reset once the fingers are up";
    EXPECT_EQ(rotation->rotation(), 0);

    // A finger of the pair lifting while a third stays down: the turn goes on without a jump.
    fingers(TouchPhase::Began, at(0));
    fingers(TouchPhase::Moved, at(0.5));
    // An assertion that stops the test, because the steps below compare against this turn.
    ASSERT_NEAR(rotation->rotation(), 0.5, 1e-9);
    fingers(TouchPhase::Began, {{3, {300, 450}}});
    // Finger 2 lifts from where it stands, so the lift itself brings no movement.
    fingers(TouchPhase::Ended, {{2, at(0.5)[1].second}});
    // The pair is now fingers 1 and 3, whose line lies at about 1.15 radians where the old one lay
    // at 0.5. Comparing the two lines directly would add about 0.65 to the turn.
    fingers(TouchPhase::Moved, {{1, at(0.5)[0].second}, {3, {300, 451}}});
    EXPECT_NEAR(rotation->rotation(), 0.5, 1e-9);
    fingers(TouchPhase::Ended, {{1, at(0.5)[0].second}, {3, {300, 451}}});

    // One finger alone never turns.
    log.states.clear();
    backend->touchDown(1, {100, 100});
    backend->touchMove(1, {200, 150});
    backend->touchUp(1, {200, 150});
    EXPECT_EQ(log.states, (std::vector<S>{}));
}

// The same movement suits both a pan and a pinch. Only one may begin unless a delegate lets them
// run together.
TEST_F(GestureTest, RecognisersExcludeEachOtherUnlessAllowed) {
    for (bool together : {false, true}) {
        auto pan = core::make<ui::PanGestureRecognizer>();
        auto pinch = core::make<ui::PinchGestureRecognizer>();
        auto delegate = std::make_shared<FixedDelegate>();
        if (together) delegate->simultaneous = true;
        // Only the pinch has a delegate, so a yes from one side is enough to let both recognise.
        pinch->setDelegate(delegate);
        view->addGestureRecognizer(pan);
        view->addGestureRecognizer(pinch);
        fingers(TouchPhase::Began, {{1, {200, 200}}, {2, {300, 200}}});
        // The spread goes from 100 to 200 points and the centroid moves 20 points down, from (250,
        // 200) to (250, 220), so either recogniser has reason to begin.
        fingers(TouchPhase::Moved, {{1, {150, 220}}, {2, {350, 220}}});  // spreads and moves
        EXPECT_EQ(pan->state(), S::Began) << together;
        // The pan begins in both rounds. The pinch joins it only when its delegate agreed, and
        // otherwise is not in Began.
        EXPECT_EQ(pinch->state() == S::Began, together) << together;
        fingers(TouchPhase::Ended, {{1, {150, 220}}, {2, {350, 220}}});
        view->removeGestureRecognizer(pan.get());
        view->removeGestureRecognizer(pinch.get());
    }
}

TEST_F(GestureTest, DelegateAndViewCanRefuseABeginAndFilterTouches) {
    auto pan = core::make<ui::PanGestureRecognizer>();
    auto delegate = std::make_shared<FixedDelegate>();
    // Refused at the moment it would begin, the pan goes to Failed instead. The touch is then not
    // cancelled, and the view hears it through to its end.
    delegate->begin = false;
    pan->setDelegate(delegate);
    view->addGestureRecognizer(pan);
    backend->touchDown(1, {100, 100});
    backend->touchMove(1, {200, 100});
    EXPECT_EQ(pan->state(), S::Failed);
    backend->touchUp(1, {200, 100});
    EXPECT_EQ(view->calls, (std::vector<std::string>{"began:1", "moved:1", "ended:1"}));
    delegate->begin.reset();
    // This refusal comes earlier than the one above: the touch is never handed to the recogniser,
    // so it stays Possible and counts no touches, where a refused begin leaves it Failed.
    delegate->receive = false;
    backend->touchDown(2, {100, 100});
    backend->touchMove(2, {200, 100});
    EXPECT_EQ(pan->state(), S::Possible);
    EXPECT_EQ(pan->numberOfTouches(), 0u);
    backend->touchUp(2, {200, 100});
    // A disabled recogniser ends what it was doing as cancelled.
    delegate->receive.reset();
    ActionLog log;
    // Attached only now, so that the log holds nothing but the pan that is disabled halfway.
    log.attach(pan);
    backend->touchDown(3, {100, 100});
    backend->touchMove(3, {200, 100});
    pan->setEnabled(false);
    EXPECT_EQ(log.states, (std::vector<S>{S::Began, S::Cancelled}));
    // The finger is still down, but the disabled recogniser has let go of it and sends nothing
    // more.
    backend->touchMove(3, {250, 100});
    EXPECT_EQ(log.states.size(), 2u);
}

TEST_F(GestureTest, DelaysTouchesBeganHoldsTheViewUntilTheRecogniserFails) {
    auto press = core::make<ui::LongPressGestureRecognizer>();
    // Without this flag the view hears "began:1" straight away, as in the long press test above.
    // With it the touch is held until the recogniser has decided.
    press->setDelaysTouchesBegan(true);
    view->addGestureRecognizer(press);
    backend->touchDown(1, {100, 100});
    EXPECT_TRUE(view->calls.empty());
    backend->touchUp(1, {100, 100});  // it fails: the view gets the whole story
    EXPECT_EQ(view->calls, (std::vector<std::string>{"began:1", "ended:1"}));
    view->calls.clear();
    backend->touchDown(2, {100, 100});
    runFor(0.6);  // it recognises: the view never hears of the touch
    backend->touchUp(2, {100, 100});
    EXPECT_TRUE(view->calls.empty());
}

TEST_F(GestureTest, NotCancellingTouchesLetsTheViewFollow) {
    auto pan = core::make<ui::PanGestureRecognizer>();
    // The pan still begins on the 100-point move, but the view keeps receiving the touch. With the
    // default setting it would have logged a cancel at that point.
    pan->setCancelsTouchesInView(false);
    view->addGestureRecognizer(pan);
    backend->touchDown(1, {100, 100});
    backend->touchMove(1, {200, 100});
    backend->touchUp(1, {200, 100});
    EXPECT_EQ(view->calls, (std::vector<std::string>{"began:1", "moved:1", "ended:1"}));
}

TEST_F(GestureTest, RecognisersOfAncestorsTakePartAndTouchTypesFilter) {
    auto child = core::make<RecordingView>();
    child->setFrame(Rect(50, 50, 100, 100));
    // The touches at (60, 60) land on the child, while the tap recogniser belongs to its parent.
    view->addSubview(child);
    auto tap = core::make<ui::TapGestureRecognizer>();
    tap->setAllowedTouchTypes({ui::TouchType::Stylus});
    ActionLog log;
    log.attach(tap);
    view->addGestureRecognizer(tap);
    backend->touchDown(1, {60, 60});
    backend->touchUp(1, {60, 60});
    EXPECT_TRUE(log.states.empty()) << "a finger is not a stylus";
    runFor(1);
    backend->touchDown(2, {60, 60}, ui::TouchType::Stylus, 0.5, 1);
    backend->touchUp(2, {60, 60});
    EXPECT_EQ(log.states, (std::vector<S>{S::Ended}));
    // The first pair is the finger, which the tap ignored. The second is the stylus, where
    // recognition on the parent cancels the child's touch.
    EXPECT_EQ(child->calls, (std::vector<std::string>{"began:1", "ended:1", "began:1", "cancelled:1"}));
}

// Goes through the cases in which a button keeps a tap from an ancestor's recogniser and those in
// which it does not. The counts run on through the whole test, so each check depends on the ones
// before it.
TEST_F(GestureTest, AButtonsTapWinsOverASingleTapOfAnAncestor) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(Rect(100, 100, 100, 50));
    view->addSubview(button);
    int pressed = 0;
    auto target = core::make<core::Object>();
    // The name must match the action string given to the button below. Counting through a
    // reference is fine here because pressed outlives the taps.
    target->setInstanceMethod("pressed:", [&](const core::Value&) {
        ++pressed;
        return core::Value();
    });
    button->addTarget_action_forControlEvents(target, "pressed:", ui::ControlEventTouchUpInside);

    auto single = core::make<ui::TapGestureRecognizer>();
    ActionLog singleLog;
    singleLog.attach(single);
    view->addGestureRecognizer(single);
    auto onButton = core::make<ui::TapGestureRecognizer>();
    ActionLog onButtonLog;
    onButtonLog.attach(onButton);
    // A complete short tap. The second at the end lets it settle and keeps two calls from joining
    // into a double tap.
    auto tap = [&](Point p) {
        backend->touchDown(1, p);
        runFor(0.05);
        backend->touchUp(1, p);
        runFor(1);
    };

    // The middle of the button, which covers x from 100 to 200 and y from 100 to 150.
    tap({150, 125});
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(singleLog.states.empty());
    tap({400, 400});  // beside the button the ancestor's tap still recognises
    EXPECT_EQ(singleLog.states, (std::vector<S>{S::Ended}));
    EXPECT_EQ(pressed, 1);

    // A disabled button takes no touches, so the ancestor gets the tap.
    button->setEnabled(false);
    tap({150, 125});
    // One entry from the tap beside the button and one from this tap, while the press count stays
    // at 1.
    EXPECT_EQ(singleLog.states.size(), 2u);
    EXPECT_EQ(pressed, 1);
    button->setEnabled(true);

    // A recogniser on the button itself is not held back.
    button->addGestureRecognizer(onButton);
    tap({150, 125});
    EXPECT_EQ(onButtonLog.states, (std::vector<S>{S::Ended}));
    // Still 2: the button's own recogniser took this tap, and the ancestor's single tap stayed
    // silent.
    EXPECT_EQ(singleLog.states.size(), 2u);
    button->removeGestureRecognizer(onButton.get());

    // A double tap is not the button's gesture.
    view->removeGestureRecognizer(single.get());
    auto dbl = core::make<ui::TapGestureRecognizer>();
    dbl->setNumberOfTapsRequired(2);
    ActionLog dblLog;
    dblLog.attach(dbl);
    view->addGestureRecognizer(dbl);
    // The tap helper would not do here, since its one-second pause would keep the two taps from
    // being counted together.
    for (int i = 0; i < 2; ++i) {
        backend->touchDown(1, {150, 125});
        runFor(0.05);
        backend->touchUp(1, {150, 125});
        runFor(0.05);
    }
    EXPECT_EQ(dblLog.states, (std::vector<S>{S::Ended}));
}
