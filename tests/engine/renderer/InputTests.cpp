// Touch input: the out-of-order table with its log lines, timestamps, filtering and taps.

#include "RendererFixture.h"
#include "engine/stroke_filter.h"

namespace {

// Unlike the frame tests, this fixture selects no layer and draws no frame first; most checks look
// at the input state directly after the touch calls.
class InputTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // The base class may have skipped the test, and that does not stop this function by
        // itself.
        if (IsSkipped()) return;
        init();
        brush = fakeBrushInstall();
    }
    FakeBrush* brush = nullptr;
};

enum Call { Began, Moved, Ended, StylusBegan, StylusMoved, StylusEnded, Tap, Frame };

// Lets the tables below describe calls as data. Pressure is fixed at 0.5 and the other stylus
// values at 0. A tap ignores the timestamp, and a frame ignores all the arguments.
void run(Call c, uint64_t ts, float x, float y) {
    switch (c) {
        case Began: rendererOnTouchBegan(ts, x, y); break;
        case Moved: rendererOnTouchMoved(ts, x, y); break;
        case Ended: rendererOnTouchEnded(ts, x, y); break;
        case StylusBegan: rendererOnStylusTouchBegan(ts, 0, x, y, 0.5f, 0, 0, 0); break;
        case StylusMoved: rendererOnStylusTouchMoved(ts, x, y, 0.5f, 0, 0, 0); break;
        case StylusEnded: rendererOnStylusTouchEnded(ts, x, y, 0.5f, 0, 0, 0); break;
        case Tap: rendererTap(x, y); break;
        case Frame: rendererDrawFrame(); break;
    }
}

// Holds no position; the loop that runs the steps supplies it.
struct Step {
    Call call;
    uint64_t ts;
};

struct OutOfOrderCase {
    const char* name;
    std::vector<Step> steps;
    const char* refusal;     // the log line of the refused last step
    // Counts floats, two per point: a began and a moved leave 4. After a completed frame the curve
    // is emptied, hence 0 in the last row.
    size_t curveValuesAfter;  // the open curve's values after the steps
};

// The last step of each row is the one that must be refused; the steps before it only build up the
// state and have to succeed.
TEST_F(InputTest, OutOfOrderCallsAreRefusedWithTheirLogLine) {
    const OutOfOrderCase cases[] = {
        {"moved without began", {{Moved, 1}}, "OnTouchMoved: No existing curve!", 0},
        {"ended without began", {{Ended, 1}}, "OnTouchEnded: No existing curve!", 0},
        {"stylus moved without began", {{StylusMoved, 1}}, "OnTouchMoved: No existing curve!", 0},
        {"stylus ended without began", {{StylusEnded, 1}}, "OnTouchEnded: No existing curve!", 0},
        {"second began", {{Began, 1}, {Moved, 2}, {Began, 3}}, "OnTouchBegan: A curve has already begun!", 4},
        {"stylus began during a stroke", {{Began, 1}, {StylusBegan, 2}}, "OnTouchBegan: A curve has already begun!", 2},
        {"tap during a stroke", {{Began, 1}, {Tap, 0}}, "Tap: A curve has begun, can't use tap!", 2},
        {"moved after ended", {{Began, 1}, {Ended, 2}, {Moved, 3}}, "OnTouchMoved: No existing curve!", 4},
        {"ended after ended", {{Began, 1}, {Ended, 2}, {Ended, 3}}, "OnTouchEnded: No existing curve!", 4},
        {"moved after the last frame", {{Began, 1}, {Ended, 2}, {Frame, 0}, {Moved, 3}}, "OnTouchMoved: No existing curve!", 0},
    };
    for (const OutOfOrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        float x = 10;
        // Runs all steps but the last, moving x by 5 each time so that the points differ: 10, 15,
        // 20.
        for (size_t i = 0; i + 1 < c.steps.size(); ++i, x += 5) run(c.steps[i].call, c.steps[i].ts, x, 10);
        // Starts capturing only now, so exactly one line is expected: the refusal.
        core::LogCapture log;
        // A copy, not a reference; otherwise the comparison below would compare the curve with
        // itself.
        const auto before = rendererState().input.curve;
        const uint8_t tapBefore = rendererState().input.tapPending;
        run(c.steps.back().call, c.steps.back().ts, 99, 99);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.refusal);
        EXPECT_EQ(rendererState().input.curve, before) << "a refused call changes nothing";
        EXPECT_EQ(rendererState().input.curve.size(), c.curveValuesAfter);
        EXPECT_EQ(rendererState().input.tapPending, tapBefore);
        // Finish whatever is open before the next case.
        if (rendererState().input.curveOpen && !rendererState().input.strokeEnded) rendererOnTouchEnded(1000, 1, 1);
        // Ending a stroke is not enough to close its curve; that takes a frame. Without it the
        // next row would start with a curve still open and fail for the wrong reason.
        rendererDrawFrame();
        ASSERT_FALSE(rendererState().input.curveOpen);
    }
}

// Only the timestamp decides: the move to x = 20 is dropped at time 100 and accepted at 101. An
// end call may lose its point in the same way, but it must still end the stroke, or the curve
// would stay open.
TEST_F(InputTest, PointsWithTheSameTimestampAreDropped) {
    rendererOnTouchBegan(100, 10, 10);
    rendererOnTouchMoved(100, 20, 10);
    EXPECT_EQ(rendererState().input.curve.size(), 2u);
    rendererOnTouchMoved(101, 20, 10);
    EXPECT_EQ(rendererState().input.curve.size(), 4u);
    rendererOnTouchEnded(101, 30, 10);
    EXPECT_EQ(rendererState().input.curve.size(), 4u) << "the end point shares the timestamp";
    EXPECT_EQ(rendererState().input.strokeEnded, 1) << "the stroke still ends";
    EXPECT_EQ(brush->callsOf("end").size(), 1u);
}

TEST_F(InputTest, StylusValuesAreStoredAndClearedAtTheEndOfTheStroke) {
    rendererOnStylusTouchBegan(100, 7, 10, 10, 0.25f, 1, 2, 3);
    RendererState& s = rendererState();
    EXPECT_EQ(s.input.stylusActive, 1);
    EXPECT_EQ(s.input.stylusFlag, 7);
    EXPECT_FLOAT_EQ(s.input.pressure, 0.25f);
    rendererOnStylusTouchMoved(110, 20, 10, 0.75f, 4, 5, 6);
    EXPECT_FLOAT_EQ(s.input.pressure, 0.75f);
    EXPECT_FLOAT_EQ(s.input.stylusValues[2], 6);
    EXPECT_EQ(s.input.stylusFlag, 7) << "the flag stays through moves";
    rendererOnStylusTouchEnded(120, 30, 10, 0.5f, 0, 0, 0);
    // The stylus values last until the frame that finishes the stroke, which then resets them.
    rendererDrawFrame();
    EXPECT_EQ(s.input.stylusActive, 0);
    EXPECT_EQ(s.input.stylusFlag, 0);
}

// A filter that doubles x, to see whether points pass through it.
void doubleX(StrokeFilter*, PointList* in, PointList* out) {
    for (size_t i = 0; i + 1 < in->size(); i += 2) {
        out->push_back(2 * (*in)[i]);
        out->push_back((*in)[i + 1]);
    }
    // The input is consumed; points left in it would be filtered a second time on the next call.
    in->clear();
}
const StrokeFilterOps kDoubling = {nullptr, doubleX, nullptr};

TEST_F(InputTest, StrokeFilterRunsOnlyWhenEnabledWithOne) {
    // Static, because the renderer is given only a pointer and no function to free it.
    static StrokeFilter filter{&kDoubling};
    rendererSetStrokeFilter(&filter, nullptr);
    struct Case {
        int enabled;
        float expectedX;
    };
    // Only the value 1 turns the filter on: x = 20 becomes 40. The 2 shows that other non-zero
    // values do not count as enabled.
    for (const Case& c : {Case{1, 40}, Case{2, 20}, Case{0, 20}}) {
        rendererSetStrokeFilterEnabled(c.enabled);
        rendererOnTouchBegan(100, 10, 10);
        EXPECT_FLOAT_EQ(rendererState().input.curve[0], 10) << "the stroke starts where the pointer went down";
        rendererOnTouchMoved(101, 20, 10);
        // The curve stores x and y in turn, so size() - 2 is the x of its last point.
        EXPECT_FLOAT_EQ(rendererState().input.curve[rendererState().input.curve.size() - 2], c.expectedX) << "enabled " << c.enabled;
        rendererOnTouchEnded(102, 20, 10);
        rendererDrawFrame();
    }
    rendererSetStrokeFilterEnabled(1);
    rendererSetStrokeFilter(nullptr, nullptr);
}

TEST_F(InputTest, FilteredStrokesAreAnchoredAtThePointersFirstAndLastPoints) {
    StrokeFilter* chaikin = chaikinFilterCreate();
    // The filter is passed along with its free function, so the test does not release it.
    rendererSetStrokeFilter(chaikin, chaikinFilterFree);
    // Chaikin outputs nothing for the first point and cuts 3/8 off the first segment: the
    // stroke is anchored at the pointer's first point instead, the filter's points follow it,
    // and the pointer's last point ends it.
    rendererOnTouchBegan(100, 0, 0);
    EXPECT_EQ(rendererState().input.curve, (PointList{0, 0}));
    rendererOnTouchMoved(110, 4, 0);
    // The first segment runs from x = 0 to 4: 3/8 of it is 1.5 and 5/8 is 2.5. The anchor at 0
    // stays in front of them.
    EXPECT_EQ(rendererState().input.curve, (PointList{0, 0, 1.5f, 0, 2.5f, 0}));
    rendererOnTouchEnded(120, 8, 0);
    const PointList& c = rendererState().input.curve;
    ASSERT_GE(c.size(), 2u);
    EXPECT_FLOAT_EQ(c[c.size() - 2], 8);
    // In points: 1 + 2 + 4 + 1 = 8, so 16 values.
    EXPECT_EQ(c.size(), 2u * 8) << "the anchor, two and four filtered points, and the end";
    rendererDrawFrame();
}

TEST_F(InputTest, CoordinatesAreDividedByTheScale) {
    // SetUp has already initialised the renderer, so it is reset before being started with a scale
    // of 2, and the fake brush is installed anew.
    rendererReset();
    init(64, 48, 2);
    brush = fakeBrushInstall();
    rendererOnTouchBegan(100, 20, 30);
    float x = 0, y = 0;
    strokeStartPoint(&x, &y);
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_FLOAT_EQ(y, 15);
    EXPECT_FLOAT_EQ(rendererState().input.curve[0], 10);
    // The stroke has to be ended and drawn first, because a tap is refused while a curve is open.
    rendererOnTouchEnded(110, 20, 30);
    rendererDrawFrame();
    rendererTap(8, 6);
    EXPECT_FLOAT_EQ(rendererState().input.tapCanvasX, 4);
    EXPECT_FLOAT_EQ(rendererState().input.tapCanvasY, 3);
}

// The pointer is already up, but the curve remains open until a frame has drawn it, so the first
// tap is refused and the second accepted.
TEST_F(InputTest, TapAfterTheStrokesLastFrameIsAccepted) {
    rendererOnTouchBegan(100, 10, 10);
    rendererOnTouchEnded(110, 20, 10);
    core::LogCapture log;
    auto refusals = [&] {
        int n = 0;
        for (const auto& l : log.lines()) n += l == "Tap: A curve has begun, can't use tap!" ? 1 : 0;
        return n;
    };
    rendererTap(5, 5);
    EXPECT_EQ(refusals(), 1) << "refused while the stroke waits for its frame";
    EXPECT_EQ(rendererState().input.tapPending, 0);
    rendererDrawFrame();
    rendererTap(5, 5);
    EXPECT_EQ(rendererState().input.tapPending, 1);
    // The count is still 1 from the first tap, so the accepted one logged no refusal.
    EXPECT_EQ(refusals(), 1);
}

// The return value tells whether anything is waiting, and a pending tap is enough. The frame draws
// the tap and clears the request, so the next call reports false again.
TEST_F(InputTest, FlushReportsWhatIsPending) {
    EXPECT_FALSE(rendererFlush());
    rendererTap(5, 5);
    EXPECT_TRUE(rendererFlush());
    rendererDrawFrame();
    EXPECT_FALSE(rendererFlush()) << "false after a completed frame";
}

}  // namespace
