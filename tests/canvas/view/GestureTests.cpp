// Two- and three-finger gestures with scripted touches: undo and redo taps and the flag that
// allows them, zoom within its limits and the snap back on release, the two-finger move
// within its margin, a refused move reported as a pan gesture, refused zooms and the modes
// in which pinches change nothing.

#include "tests/canvas/view/ViewFixture.h"

using namespace canvastest;
using gfx::Point;
using gfx::Rect;
using ui::TouchPhase;

namespace {

class GestureTest : public CanvasTest {
protected:
    void SetUp() override {
        canvasPoints = {600, 400};
        CanvasTest::SetUp();
    }
    // Several fingers changing in one event.
    void fingers(TouchPhase phase, const std::vector<std::pair<uint64_t, Point>>& at) {
        std::vector<ui::Touch::Input> in;
        for (const auto& [id, p] : at) {
            ui::Touch::Input i;
            i.identifier = id;
            i.phase = phase;
            i.location = p;
            in.push_back(i);
        }
        backend->touches(in);
    }
    // Two fingers down, moved through the pairs of points a frame apart, and lifted.
    void pinch(const std::vector<std::pair<Point, Point>>& steps, bool lift = true) {
        fingers(TouchPhase::Began, {{1, steps.front().first}, {2, steps.front().second}});
        runFor(1.0 / 60);
        for (size_t i = 1; i < steps.size(); ++i) {
            fingers(TouchPhase::Moved, {{1, steps[i].first}, {2, steps[i].second}});
            runFor(1.0 / 60);
        }
        if (lift) fingers(TouchPhase::Ended, {{1, steps.back().first}, {2, steps.back().second}});
    }
    // What the delegate heard, without the single-finger interaction reports.
    std::vector<std::string> reports() const {
        std::vector<std::string> out;
        for (const auto& c : delegate->calls)
            if (c != "interact") out.push_back(c);
        return out;
    }
    size_t undos() const { return std::count(calls.begin(), calls.end(), "undo"); }
    size_t redos() const { return std::count(calls.begin(), calls.end(), "redo"); }
};

}  // namespace

TEST_F(GestureTest, QuickTwoAndThreeFingerTapsUndoAndRedo) {
    makeCanvas();
    // Two fingers 150 points apart: one undo.
    fingers(TouchPhase::Began, {{1, {100, 100}}, {2, {250, 100}}});
    runFor(0.2);
    fingers(TouchPhase::Ended, {{1, {100, 100}}, {2, {250, 100}}});
    runFor(0.6);
    EXPECT_EQ(undos(), 1u);
    EXPECT_EQ(redos(), 0u);

    // A third finger, the first two 300 apart: one redo; a fourth finger changes nothing.
    for (bool fourth : {false, true}) {
        calls.clear();
        fingers(TouchPhase::Began, {{1, {100, 100}}, {2, {400, 100}}});
        runFor(0.05);
        fingers(TouchPhase::Began, {{3, {250, 200}}});
        if (fourth) fingers(TouchPhase::Began, {{4, {250, 300}}});
        runFor(0.05);
        fingers(TouchPhase::Ended, {{1, {100, 100}}, {2, {400, 100}}, {3, {250, 200}}});
        if (fourth) fingers(TouchPhase::Ended, {{4, {250, 300}}});
        runFor(0.6);
        EXPECT_EQ(redos(), 1u) << fourth;
        EXPECT_EQ(undos(), 0u) << fourth;
    }

    // Beyond 200 points apart: nothing.
    calls.clear();
    fingers(TouchPhase::Began, {{1, {100, 100}}, {2, {350, 100}}});
    runFor(0.1);
    fingers(TouchPhase::Ended, {{1, {100, 100}}, {2, {350, 100}}});
    runFor(0.6);
    EXPECT_EQ(undos() + redos(), 0u);
    EXPECT_EQ(delegate->count("tapsOff"), 0u);
}

TEST_F(GestureTest, TapsAreDisabledByAHeldPinchAndEnabledHalfASecondAfterIt) {
    makeCanvas();
    fingers(TouchPhase::Began, {{1, {100, 100}}, {2, {250, 100}}});
    runFor(0.4);
    EXPECT_EQ(reports(), (std::vector<std::string>{"tapsOff"}));
    EXPECT_FALSE(canvas->undoRedoGesturesEnabled());
    fingers(TouchPhase::Ended, {{1, {100, 100}}, {2, {250, 100}}});
    EXPECT_EQ(undos(), 0u);
    runFor(0.45);
    EXPECT_FALSE(canvas->undoRedoGesturesEnabled());
    // A tap within those 0.5 s is refused and puts the re-enabling off.
    fingers(TouchPhase::Began, {{1, {100, 100}}, {2, {250, 100}}});
    runFor(0.1);
    fingers(TouchPhase::Ended, {{1, {100, 100}}, {2, {250, 100}}});
    EXPECT_EQ(undos(), 0u);
    runFor(0.45);
    EXPECT_FALSE(canvas->undoRedoGesturesEnabled());
    runFor(0.1);
    EXPECT_TRUE(canvas->undoRedoGesturesEnabled());
    EXPECT_EQ(reports(), (std::vector<std::string>{"tapsOff", "tapsOn"}));

    // A classified pinch disables them at once; a confirmed stroke enables them at once.
    delegate->calls.clear();
    pinch({{{200, 200}, {400, 200}}, {{185, 200}, {415, 200}}, {{170, 200}, {430, 200}}});
    EXPECT_EQ(delegate->count("tapsOff"), 1u);
    stroke({{100, 300}, {120, 300}, {140, 300}});
    EXPECT_TRUE(canvas->undoRedoGesturesEnabled());
    EXPECT_EQ(delegate->count("tapsOn"), 1u);
}

TEST_F(GestureTest, ATypeIsAdoptedOnTheSecondEqualProposal) {
    makeCanvas();
    fingers(TouchPhase::Began, {{1, {200, 200}}, {2, {400, 200}}});
    fingers(TouchPhase::Moved, {{1, {188, 200}}});  // one finger 12 pixels, the other still
    EXPECT_EQ(canvas->pinchState().type, OstrelPinchTypeUnknown);
    EXPECT_EQ(canvas->pinchState().recognizedType, OstrelPinchTypeZoom);
    EXPECT_EQ(canvas->briskoFrame(), Rect(0, 0, 600, 400));
    fingers(TouchPhase::Moved, {{1, {180, 200}}});
    EXPECT_EQ(canvas->pinchState().type, OstrelPinchTypeZoom);
    EXPECT_NE(canvas->briskoFrame(), Rect(0, 0, 600, 400));
    fingers(TouchPhase::Ended, {{1, {180, 200}}, {2, {400, 200}}});
}

TEST_F(GestureTest, PinchingInStopsAtNineTenthsAndSnapsBackToTheDefaultFrame) {
    makeCanvas();
    pinch({{{200, 200}, {400, 200}}, {{215, 200}, {385, 200}}, {{230, 200}, {370, 200}}, {{250, 200}, {350, 200}}},
          false);
    EXPECT_EQ(canvas->pinchState().type, OstrelPinchTypeZoom);
    EXPECT_DOUBLE_EQ(canvas->briskoFrame().size.width, 540);
    EXPECT_DOUBLE_EQ(canvas->briskoFrame().size.height, 360);
    fingers(TouchPhase::Ended, {{1, {250, 200}}, {2, {350, 200}}});
    EXPECT_EQ(canvas->briskoFrame(), Rect(0, 0, 600, 400));
    EXPECT_EQ(delegate->calls.back(), "zoomScale 0.900000");
}

TEST_F(GestureTest, PinchingOutStopsAtItsLimitAndSnapsBackAboutTheSameAnchor) {
    struct Row {
        int32_t mode;
        double live;   // width while the fingers are down
        Rect release;  // after the snap
    };
    const std::vector<Row> rows = {
        {OstrelViewModeNormal, 4200, {-1500, -1000, 3600, 2400}},
        {OstrelViewModeZoomTarget, 1260, {-300, -200, 1200, 800}},
    };
    makeCanvas();
    for (const auto& row : rows) {
        canvas->setBriskoFrame(canvas->defaultFrame());
        canvas->setMode(row.mode);
        delegate->calls.clear();
        pinch({{{290, 200}, {310, 200}}, {{275, 200}, {325, 200}}, {{250, 200}, {350, 200}}, {{220, 200}, {380, 200}}},
              false);
        EXPECT_NEAR(canvas->briskoFrame().size.width, row.live, 1e-6) << row.mode;
        fingers(TouchPhase::Ended, {{1, {220, 200}}, {2, {380, 200}}});
        const Rect f = canvas->briskoFrame();
        EXPECT_NEAR(f.origin.x, row.release.origin.x, 0.01) << row.mode;
        EXPECT_NEAR(f.origin.y, row.release.origin.y, 0.01) << row.mode;
        EXPECT_NEAR(f.size.width, row.release.size.width, 0.01) << row.mode;
        EXPECT_NEAR(f.size.height, row.release.size.height, 0.01) << row.mode;
        EXPECT_EQ(delegate->calls.back(), "zoomScale " + std::to_string(float(row.live / 600))) << row.mode;
        runFor(0.6);
    }
}

TEST_F(GestureTest, AZoomReleasedCloseToTheDefaultSnapsToTheOrigin) {
    makeCanvas();
    pinch({{{100, 200}, {500, 200}}, {{85, 200}, {515, 200}}, {{84, 200}, {516, 200}}, {{98, 200}, {502, 200}}});
    EXPECT_EQ(canvas->briskoFrame(), Rect(0, 0, 600, 400));
}

TEST_F(GestureTest, ATwoFingerMoveStopsAtTheMarginAndIsReported) {
    makeCanvas();
    pinch({{{100, 200}, {200, 200}}, {{115, 200}, {215, 200}}, {{130, 200}, {230, 200}}, {{400, 200}, {500, 200}}});
    EXPECT_EQ(canvas->briskoFrame(), Rect(200, 0, 600, 400));
    EXPECT_EQ(delegate->calls.back(), "movedTo 200,0");
    runFor(0.6);
    // The other way the far edge stops 200 points inside the view.
    canvas->setBriskoFrame(Rect(0, 0, 600, 400));
    pinch({{{400, 200}, {500, 200}}, {{385, 200}, {485, 200}}, {{370, 200}, {470, 200}}, {{10, 200}, {110, 200}}});
    EXPECT_EQ(canvas->briskoFrame(), Rect(-200, 0, 600, 400));
}

TEST_F(GestureTest, ARefusedMoveIsReportedAsAPanGesture) {
    makeCanvas();
    delegate->move = false;
    pinch({{{300, 200}, {400, 200}}, {{285, 200}, {385, 200}}, {{270, 200}, {370, 200}}, {{250, 202}, {350, 202}}});
    EXPECT_EQ(reports(), (std::vector<std::string>{"tapsOff", "pan 0 4 320,200", "pan 1 4 300,202", "pan 2 4 300,202"}));
    EXPECT_EQ(canvas->briskoFrame(), Rect(0, 0, 600, 400));
}

TEST_F(GestureTest, RefusedZoomsAndModesWithoutZoomLeaveTheFrame) {
    struct Row {
        const char* what;
        int32_t mode;
        bool zoom;
    };
    const std::vector<Row> rows = {
        {"refused", OstrelViewModeNormal, false},
        {"strokes only", OstrelViewModeStrokesOnly, true},
        {"taps only", OstrelViewModeTapsOnly, true},
        {"move toward a target", OstrelViewModeMoveTarget, true},
    };
    makeCanvas();
    for (const auto& row : rows) {
        canvas->setMode(row.mode);
        delegate->zoom = row.zoom;
        pinch({{{290, 200}, {310, 200}}, {{275, 200}, {325, 200}}, {{250, 200}, {350, 200}}});
        EXPECT_EQ(canvas->briskoFrame(), Rect(0, 0, 600, 400)) << row.what;
        pinch({{{100, 200}, {200, 200}}, {{115, 200}, {215, 200}}, {{130, 200}, {230, 200}}, {{200, 200}, {300, 200}}});
        const bool moves = row.mode == OstrelViewModeNormal || row.mode == OstrelViewModeMoveTarget;
        if (!moves) {
            EXPECT_EQ(canvas->briskoFrame(), Rect(0, 0, 600, 400)) << row.what;
        }
        canvas->setBriskoFrame(Rect(0, 0, 600, 400));
        runFor(0.6);
    }
}

TEST_F(GestureTest, ReleaseSnapOfAnUnchangedWidthKeepsTheFramesCentre) {
    makeCanvas();
    canvas->setBriskoFrame(Rect(-900, -600, 2400, 1600));  // 4 x, beyond the bound of mode 1
    canvas->setMode(OstrelViewModeZoomTarget);
    delegate->zoom = false;  // the width cannot change during the gesture
    pinch({{{290, 200}, {310, 200}}, {{275, 200}, {325, 200}}, {{250, 200}, {350, 200}}});
    const Rect f = canvas->briskoFrame();
    EXPECT_EQ(f, Rect(-300, -200, 1200, 800));
    EXPECT_EQ(delegate->calls.back(), "zoomScale 4.000000");
}

TEST_F(GestureTest, ZoomAndMoveTowardTheDelegatesTargets) {
    makeCanvas();
    canvas->setMode(OstrelViewModeZoomTarget);
    delegate->zoomTarget = {0.5, 1};
    pinch({{{280, 200}, {320, 200}}, {{265, 200}, {335, 200}}, {{260, 200}, {340, 200}}}, false);
    // s = 2: the zoomed frame sits at the fractions of the free space.
    EXPECT_EQ(canvas->briskoFrame(), Rect(-300, -400, 1200, 800));
    fingers(TouchPhase::Ended, {{1, {260, 200}}, {2, {340, 200}}});
    runFor(0.6);

    // Moving toward a target follows the fingers only while that brings the frame closer.
    canvas->setMode(OstrelViewModeMoveTarget);
    canvas->setBriskoFrame(Rect(-600, -400, 1200, 800));
    delegate->moveTarget = {1, 1};  // T = (-600, -400) is where the frame already is
    pinch({{{100, 200}, {200, 200}}, {{115, 200}, {215, 200}}, {{130, 200}, {230, 200}}, {{160, 200}, {260, 200}}});
    EXPECT_EQ(canvas->briskoFrame(), Rect(-600, -400, 1200, 800));
    delegate->moveTarget = {0.25, 1};  // T = (-150, -400): to the right
    pinch({{{100, 200}, {200, 200}}, {{115, 200}, {215, 200}}, {{130, 200}, {230, 200}}, {{160, 200}, {260, 200}}});
    EXPECT_EQ(canvas->briskoFrame(), Rect(-540, -400, 1200, 800));
}
