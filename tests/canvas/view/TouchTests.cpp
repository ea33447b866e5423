// The touch state machine with scripted touches: tap or stroke by distance, held records
// replayed so a stroke starts where the finger came down, refused taps and strokes, long
// press, refused touches, the direction lock with and without the grid, the stylus with its
// pressure and alert, and the finger rule once a stylus was seen.

#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"
#include "tests/canvas/view/ViewFixture.h"

using namespace canvastest;
using gfx::Point;

namespace {

using TouchTest = CanvasTest;

// Keeps, in their order, the entries that begin with touch, stylus, tap or loadPreset. rfind with
// position 0 is a prefix test. Entries such as "strokeFilter 0" drop out, so toggling the
// direction lock does not disturb the expected lists.
std::vector<std::string> inputCalls(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.rfind("touch", 0) == 0 || c.rfind("stylus", 0) == 0 || c.rfind("tap", 0) == 0 ||
            c.rfind("loadPreset", 0) == 0)
            out.push_back(c);
    return out;
}

// Builds a whole input record by hand so that an Ended event can carry its own force. The maximum
// is 1, so the force passed in is also the pressure expected in the log, as with 0.75 and "p0.75".
ui::Touch::Input stylusInput(uint64_t id, ui::TouchPhase phase, Point p, double force) {
    ui::Touch::Input in;
    in.identifier = id;
    in.phase = phase;
    in.location = p;
    in.type = ui::TouchType::Stylus;
    in.force = force;
    in.maximumForce = 1;
    return in;
}

}  // namespace

// Each row gives a path and the exact engine calls it must cause. A lift 3 points from the start
// ends as a tap, while a move of 5 points confirms a stroke, and the points held until then are
// sent first, starting with the down point.
TEST_F(TouchTest, ShortMovesAreATapAndLongerOnesAStrokeFromWhereTheFingerCameDown) {
    struct Row {
        const char* what;
        int32_t mode;
        std::vector<Point> path;
        std::vector<std::string> engine;
    };
    const std::vector<Row> rows = {
        {"3 points: a tap at the lift point", OstrelViewModeNormal, {{50, 50}, {52, 50}, {53, 50}}, {"tap 53,50"}},
        {"a tap in strokes-only mode is asked for but not sent", OstrelViewModeStrokesOnly, {{50, 50}, {53, 50}}, {}},
        {"a tap in taps-only mode", OstrelViewModeTapsOnly, {{50, 50}, {53, 50}}, {}},
        {"5 points: a stroke replaying the held moves",
         OstrelViewModeNormal,
         {{50, 50}, {52, 50}, {55, 50}, {70, 50}},
         {"touchBegan 50,50", "touchMoved 52,50", "touchMoved 55,50", "touchMoved 70,50", "touchEnded 70,50"}},
        {"a stroke in strokes-only mode",
         OstrelViewModeStrokesOnly,
         {{50, 50}, {56, 50}},
         {"touchBegan 50,50", "touchMoved 56,50", "touchEnded 56,50"}},
        {"no stroke in taps-only mode, only a tap asked for", OstrelViewModeTapsOnly, {{50, 50}, {90, 50}}, {}},
    };
    makeCanvas();
    for (const auto& row : rows) {
        // All three logs are shared by the rows, so each must start empty. Otherwise the time
        // check below would compare a row with the one before it.
        calls.clear();
        times.clear();
        delegate->calls.clear();
        canvas->setMode(row.mode);
        stroke(row.path);
        EXPECT_EQ(inputCalls(calls), row.engine) << row.what;
        // Held points must reach the engine with distinct, growing times, although they are sent
        // together once the stroke is confirmed. With fewer than two times there is nothing to
        // compare.
        for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << row.what;
        EXPECT_EQ(canvas->state(), OstrelViewTouchStateIdle) << row.what;
        // The expected list tells which question the delegate must hear. An empty list or one
        // starting with the tap means shouldTap, so the 40-point drag in taps-only mode counts as
        // a tap here.
        const bool isStroke = !row.engine.empty() && row.engine.front() != "tap 53,50";
        EXPECT_EQ(delegate->count("shouldTap"), isStroke ? 0u : 1u) << row.what;
        EXPECT_EQ(delegate->count("shouldStroke"), isStroke ? 1u : 0u) << row.what;
        EXPECT_GE(delegate->count("interact"), 1u) << row.what;
    }
}

TEST_F(TouchTest, TheDelegateHearsTheWholeStrokeAndItsLength) {
    makeCanvas();
    stroke({{50, 50}, {52, 50}, {55, 50}, {70, 50}});
    // The three interact entries belong to the down point and the moves to 52 and 55, while the
    // contact is undecided. At 55 the stroke is confirmed, and began and the held updates follow
    // at once. The distance is 70 - 50 = 20 and comes before the end.
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"interact", "interact", "interact", "shouldStroke 50,50", "began 50,50",
                                        "update 52,50", "update 55,50", "update 70,50", "distance 20", "end 70,50"}));
}

TEST_F(TouchTest, ARefusedStrokeOrTapReachesNoEngineButTheStrokeIsStillReported) {
    makeCanvas();
    // This one answer covers both halves of the test: it stays in force for the 1-point wiggle
    // below, whose tap is asked about but not sent either.
    delegate->shouldBeginStroke = [](Point, bool) { return false; };
    stroke({{50, 50}, {60, 50}, {80, 50}});
    EXPECT_TRUE(inputCalls(calls).empty());
    EXPECT_EQ(delegate->count("began 50,50"), 1u);
    // Only 60,50 and 80,50 are updates; the down point is reported as began and the lift as end.
    EXPECT_EQ(delegate->count("update"), 2u);
    EXPECT_EQ(delegate->count("end 80,50"), 1u);
    stroke({{50, 50}, {51, 50}});
    EXPECT_TRUE(inputCalls(calls).empty());
    EXPECT_EQ(delegate->count("shouldTap 51,50"), 1u);
    EXPECT_EQ(canvas->state(), OstrelViewTouchStateIdle);
}

TEST_F(TouchTest, RefusedTouchesLeaveNoTrace) {
    makeCanvas();
    delegate->receiveTouches = false;
    stroke({{50, 50}, {60, 50}, {80, 50}});
    EXPECT_TRUE(inputCalls(calls).empty());
    // Refusal comes before everything else, so not even an interact entry is logged.
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(canvas->state(), OstrelViewTouchStateIdle);
}

TEST_F(TouchTest, LongPressAfterHalfASecondInNormalModeOnly) {
    makeCanvas();
    delegate->longPress = true;
    down(1, {50, 50});
    move(1, {51, 50});
    // The finger has moved only 1 point, so the contact is still undecided when the half second
    // runs out.
    runFor(0.6);
    EXPECT_EQ(canvas->state(), OstrelViewTouchStateLongPress);
    move(1, {80, 80});
    up(1, {81, 80});
    // The press is reported at the latest point, 51,50, not at the down point. The later move of
    // some 40 points does not turn into a stroke, and the lift point is sent as a last update
    // before longEnd.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"interact", "interact", "longPress 51,50", "longUpdate 80,80",
                                                         "longUpdate 81,80", "longEnd"}));
    EXPECT_TRUE(inputCalls(calls).empty());

    // Not armed (the default answer), or not in normal mode: the contact stays undecided.
    for (int32_t mode : {OstrelViewModeNormal, OstrelViewModeStrokesOnly}) {
        // Each pass leaves out just one condition: normal mode without the delegate's consent,
        // then consent in strokes-only mode.
        delegate->longPress = mode != OstrelViewModeNormal;
        canvas->setMode(mode);
        delegate->calls.clear();
        down(1, {50, 50});
        runFor(0.6);
        EXPECT_EQ(canvas->state(), OstrelViewTouchStateProcessing) << mode;
        up(1, {50, 50});
        EXPECT_EQ(delegate->count("longPress"), 0u) << mode;
    }
}

TEST_F(TouchTest, DirectionLockKeepsAZigZagOnOneLineAdvancingOneWay) {
    makeCanvas();
    canvas->setDirectionLocked(true);
    // Locking tells the engine to switch its stroke filter, and unlocking switches it back with 1.
    // The entry is cleared afterwards so that calls holds the stroke alone.
    EXPECT_EQ(calls, (std::vector<std::string>{"strokeFilter 0"}));
    calls.clear();
    // Moves within 10 points are dropped, the first beyond fixes the direction (right).
    // Then: small swings keep the point on the line, a step back within the tolerance leaves
    // it where it is, and longer mostly-rightward moves advance it.
    stroke({{50, 50}, {55, 53}, {58, 48}, {65, 52}, {72, 57}, {70, 49}, {85, 45}, {92, 51}, {100, 47}});
    EXPECT_EQ(canvas->direction(), OstrelViewDirectionRight);
    // 55,53 lies 5.8 points from the start and 58,48 lies 8.2, so both are missing; 65,52 at 15.1
    // is the first one used. The step back to 70,49 is still sent, but as 72,50 a second time.
    EXPECT_EQ(inputCalls(calls),
              (std::vector<std::string>{"touchBegan 50,50", "touchMoved 65,50", "touchMoved 72,50", "touchMoved 72,50",
                                        "touchMoved 85,50", "touchMoved 92,50", "touchMoved 100,50", "touchEnded 100,50"}));
    canvas->setDirectionLocked(false);
    EXPECT_EQ(calls.back(), "strokeFilter 1");
}

TEST_F(TouchTest, DirectionLockChoosesAmongEightDirections) {
    struct Row {
        Point to;
        OstrelViewDirection direction;
        const char* first;  // the first constrained engine point
    };
    // The seven directions other than right, which the zig-zag test covers. On a diagonal both
    // axes advance by the smaller offset: 62,61 is 12 right and 11 down, so the point becomes
    // 61,61, and 40,61 gives 40,60.
    const std::vector<Row> rows = {
        {{35, 52}, OstrelViewDirectionLeft, "touchMoved 35,50"},
        {{48, 30}, OstrelViewDirectionUp, "touchMoved 50,30"},
        {{52, 70}, OstrelViewDirectionDown, "touchMoved 50,70"},
        {{62, 61}, OstrelViewDirectionDownRight, "touchMoved 61,61"},
        {{38, 38}, OstrelViewDirectionUpLeft, "touchMoved 38,38"},
        {{40, 61}, OstrelViewDirectionDownLeft, "touchMoved 40,60"},
        {{61, 38}, OstrelViewDirectionUpRight, "touchMoved 61,39"},
    };
    makeCanvas();
    canvas->setDirectionLocked(true);
    for (const auto& row : rows) {
        calls.clear();
        stroke({{50, 50}, row.to});
        EXPECT_EQ(canvas->direction(), row.direction) << row.first;
        const auto in = inputCalls(calls);
        // Entry 0 is the began at the down point and entry 1 the first constrained move, so the
        // index below needs at least two entries.
        ASSERT_GE(in.size(), 2u);
        EXPECT_EQ(in[1], row.first);
    }
}

TEST_F(TouchTest, DirectionLockWithTheGridStartsOnTheGridAndStepsAlongIt) {
    makeCanvas();
    store->setGridEnabled(true);
    EXPECT_FLOAT_EQ(canvas->gridSize(), 8);
    canvas->setDirectionLocked(true);
    calls.clear();
    stroke({{50, 51}, {66, 53}, {75, 58}, {83, 52}});
    // The start 50,51 goes to 48,48, which is 6 steps of 8 on both axes. The direction is right,
    // so y stays 48 while x goes from 66 to 64, 75 to 72 and 83 to 80.
    EXPECT_EQ(inputCalls(calls), (std::vector<std::string>{"touchBegan 48,48", "touchMoved 64,48", "touchMoved 72,48",
                                                           "touchMoved 80,48", "touchEnded 80,48"}));
    // On a diagonal the point advances in whole grid steps.
    calls.clear();
    stroke({{50, 51}, {70, 70}, {90, 95}});
    EXPECT_EQ(canvas->direction(), OstrelViewDirectionDownRight);
    // The second move is 26 right and 31 down from 64,64. The smaller offset holds three whole
    // steps, 24, which gives 88,88.
    EXPECT_EQ(inputCalls(calls), (std::vector<std::string>{"touchBegan 48,48", "touchMoved 64,64", "touchMoved 88,88",
                                                           "touchEnded 88,88"}));
    // Zooming in makes the grid coarser.
    canvas->setBriskoFrame(gfx::Rect(0, 0, 400, 300));
    // The frame is now twice the 200 x 150 canvas, so the step of 8 doubles to 16.
    EXPECT_FLOAT_EQ(canvas->gridSize(), 16);
    store->setGridEnabled(false);
    // A size of 0 means no grid, even while the frame is still enlarged.
    EXPECT_FLOAT_EQ(canvas->gridSize(), 0);
}

TEST_F(TouchTest, StylusStrokesCarryPressureAndTheFirstShowsTheAlertOnce) {
    makeCanvas();
    for (int i = 0; i < 2; ++i) {
        // The down force of 0.5 differs from the later ones on purpose: if the began record kept
        // it, the log would show p0.5.
        backend->touchDown(1, {50, 50}, ui::TouchType::Stylus, 0.5, 1);
        runFor(0.02);
        backend->touchMove(1, {70, 50}, 0.25);
        runFor(0.02);
        backend->touches({stylusInput(1, ui::TouchPhase::Ended, {80, 50}, 0.75)});
        runFor(0.02);
    }
    const auto in = inputCalls(calls);
    // The held began record is handled when the move confirms the stroke, with the touch's
    // force of that moment.
    const std::vector<std::string> one = {"stylusBegan 50,50 p0.25", "stylusMoved 70,50 p0.25", "stylusEnded 80,50 p0.75"};
    std::vector<std::string> two = one;
    two.insert(two.end(), one.begin(), one.end());
    EXPECT_EQ(in, two);
    EXPECT_EQ(alerts, (std::vector<std::string>{"Pencil Connected/OK"}));
    EXPECT_TRUE(canvas->isPencilConnected());
}

TEST_F(TouchTest, WhatCountsAsAStylus) {
    struct Row {
        const char* what;
        bool pressure;
        ui::TouchType type;
        double force, maxForce;
        const char* began;
    };
    // Pressure is force over maximum, so 2 of 4 gives 0.5. A stylus reporting 0 of 0 would divide
    // zero by zero, hence the fixed full pressure. The first row also marks a stylus as seen, so
    // the finger rows rely on the store's finger action being one that draws.
    const std::vector<Row> rows = {
        {"a stylus", true, ui::TouchType::Stylus, 2, 4, "stylusBegan 50,50 p0.5"},
        {"a stylus without force: full pressure, not NaN", true, ui::TouchType::Stylus, 0, 0, "stylusBegan 50,50 p1"},
        {"the preference off: a finger", false, ui::TouchType::Stylus, 2, 4, "touchBegan 50,50"},
        {"the mouse (0 of 0): a finger", true, ui::TouchType::Direct, 0, 0, "touchBegan 50,50"},
        {"a finger with force: still a finger", true, ui::TouchType::Direct, 1, 2, "touchBegan 50,50"},
    };
    makeCanvas();
    for (const auto& row : rows) {
        calls.clear();
        store->setPressureEnabled(row.pressure);
        backend->touchDown(1, {50, 50}, row.type, row.force, row.maxForce);
        // The move repeats the down force because the began entry takes its pressure from the
        // moment the stroke is confirmed.
        backend->touchMove(1, {70, 50}, row.force);
        backend->touchUp(1, {70, 50});
        runFor(0.02);
        const auto in = inputCalls(calls);
        ASSERT_FALSE(in.empty()) << row.what;
        EXPECT_EQ(in[0], row.began) << row.what;
    }
    EXPECT_EQ(alerts.size(), 1u);  // the first stylus stroke only
}

TEST_F(TouchTest, FingerRuleOnceAStylusWasSeen) {
    makeCanvas();
    canvas->setPencilConnected(true);
    struct Row {
        uint64_t action;
        std::vector<std::string> engine;
        size_t prevented;
    };
    // Action 1 draws. Action 2 swaps in the eraser preset before the began and restores the pen's
    // after the end, and it still counts as prevented. 0 and 7 both send nothing to the engine.
    const std::vector<Row> rows = {
        {1, {"touchBegan 50,50", "touchMoved 70,50", "touchEnded 70,50"}, 0},
        {2,
         {"loadPreset xmls/eraser.02.xml", "touchBegan 50,50", "touchMoved 70,50", "touchEnded 70,50",
          "loadPreset xmls/pen.01.xml"},
         1},
        {0, {}, 1},
        {7, {}, 1},
    };
    for (const auto& row : rows) {
        calls.clear();
        delegate->calls.clear();
        store->setFingerAction(row.action);
        stroke({{50, 50}, {70, 50}});
        EXPECT_EQ(inputCalls(calls), row.engine) << row.action;
        EXPECT_EQ(delegate->count("willPrevent"), row.prevented) << row.action;
        EXPECT_EQ(delegate->count("didPrevent"), row.prevented) << row.action;
        // The delegate hears the end of the stroke even when the engine received none of it.
        EXPECT_EQ(delegate->count("end 70,50"), 1u) << row.action;
    }
    // In the eraser slot the finger erases with the slot's own preset.
    store->setFingerAction(2);
    store->setCurrentTool(true);
    // Cleared after the slot change, so that a loadPreset in the list could come only from the
    // stroke. None is expected, since the slot's preset already erases.
    calls.clear();
    stroke({{50, 50}, {70, 50}});
    EXPECT_EQ(inputCalls(calls), (std::vector<std::string>{"touchBegan 50,50", "touchMoved 70,50", "touchEnded 70,50"}));
}

TEST_F(TouchTest, TheFirstStylusStrokeShowsAOneButtonAlertOverTheWindowsController) {
    auto root = core::make<ui::ViewController>();
    window->setRootViewController(root);
    makeCanvas();
    // Must follow makeCanvas, which provides the canvas; without a presenter the alert goes to the
    // window's root controller instead of the alerts list.
    canvas->setAlertPresenter(nullptr);  // the platform's alert
    auto stylusStroke = [&] {
        backend->touchDown(1, {50, 50}, ui::TouchType::Stylus, 0.5, 1);
        backend->touchMove(1, {70, 50}, 0.5);
        backend->touchUp(1, {70, 50});
        runFor(0.5);
    };
    stylusStroke();
    auto alert = core::as<ui::AlertController>(root->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Pencil Connected");
    EXPECT_EQ(alert->message(), "");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "OK");
    // The alert has to be gone before the second stroke, or the final check could not tell an old
    // alert from a new one.
    root->dismissViewControllerAnimated_completion(false, nullptr);
    runFor(0.5);
    ASSERT_FALSE(root->presentedViewController());
    stylusStroke();
    // Both strokes reached the engine, so the missing second alert is not due to a lost stroke.
    EXPECT_EQ(callsStartingWith("stylusEnded").size(), 2u);
    EXPECT_FALSE(root->presentedViewController());  // shown once only
}
