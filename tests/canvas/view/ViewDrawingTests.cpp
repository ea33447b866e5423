// The canvas's life and drawing: the first-draw set-up, one frame and one report per draw, the
// default frame, frame changes with and without animation, the engine reset, the redraws of a
// fill animation, a display asked for from inside an engine callback, and the replay driver.

#include "engine/recording_format.h"
#include "tests/canvas/view/ViewFixture.h"

using namespace canvastest;
using gfx::Rect;

namespace {

using DrawingTest = CanvasTest;

// Joins the encoded records end to end in one buffer, the form replay() takes. The buffer is
// shared, so a caller that keeps its pointer can watch replay() take records out of it. The check
// is an EXPECT because an ASSERT cannot be used in a function that returns a value.
HostByteArray records(const std::vector<Record>& list) {
    auto out = std::make_shared<core::Data>();
    for (const auto& r : list) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(recordEncode(r, &bytes));
        out->insert(out->end(), bytes.begin(), bytes.end());
    }
    return out;
}

Record fingerMove(float x, float y, uint64_t t) {
    Record r;
    r.type = kRecordFingerMoved;
    r.x = x;
    r.y = y;
    r.timestamp = t;
    return r;
}

Record tapRecord(float x, float y) {
    Record r;
    r.type = kRecordTap;
    r.x = x;
    r.y = y;
    return r;
}

}  // namespace

TEST_F(DrawingTest, FirstDrawSetsUpTheEngineOnceAndEveryDrawReportsOnce) {
    canvasScale = 2;
    // Without the two draws makeCanvas() otherwise makes, the log starts empty and the first
    // display() below is the engine's very first frame.
    makeCanvas(false);
    canvas->display();
    // The sizes are in drawable pixels: 200 x 150 points at scale 2 give 400 x 300. The comparison
    // is of the whole list, so it also fixes the order, with init before the view calls.
    EXPECT_EQ(calls, (std::vector<std::string>{"init 400 300 2 2", "viewSize 400 300 2 2", "viewFrame 0 0 400 300",
                                               "clearColor 0.95 0.95 0.95"}));
    // No document size: the document takes the drawable's size and fills it.
    EXPECT_EQ(canvas->documentSize(), gfx::Size(400, 300));
    EXPECT_EQ(canvas->briskoFrame(), Rect(0, 0, 400, 300));
    EXPECT_TRUE(canvas->isInitialized());
    EXPECT_TRUE(wrapper->isReady());
    EXPECT_EQ(rendererGetLayerCount(), 2);
    // The preset is loaded through the wrapper's own engine table, which writes to wrapperLoads,
    // so it does not show up among the canvas's calls above.
    EXPECT_EQ(wrapperLoads, (std::vector<std::string>{"xmls/pen.01.xml"}));
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(delegate->draws, 1);

    calls.clear();
    canvas->display();
    runFor(0.1);  // the display the first draw asked for
    EXPECT_TRUE(calls.empty());
    // How many draws the clock brings is left open. What must hold is that engine frames and
    // delegate reports stay equal, with at least one draw more than before.
    EXPECT_EQ(frames, delegate->draws);
    EXPECT_GE(delegate->draws, 2);
    EXPECT_EQ(wrapperLoads.size(), 1u);
}

TEST_F(DrawingTest, DefaultFrameFitsAndCentresTheDocument) {
    struct Row {
        gfx::Size points;
        double scale;
        gfx::Size document;
        Rect expected;
    };
    // Points times scale give the drawable, and the smaller of the two ratios sets the size. In
    // the first row 2048 / 1000 = 2.048 is below 1536 / 500, so the document becomes 2048 x 1024
    // and (1536 - 1024) / 2 = 256 is left above it. In the third row 1536 / 1000 = 1.536 wins,
    // giving 768 x 1536 at x = 640.
    const std::vector<Row> rows = {
        {{1024, 768}, 2, {1000, 500}, {0, 256, 2048, 1024}},
        {{1024, 768}, 2, {2048, 1536}, {0, 0, 2048, 1536}},
        {{1024, 768}, 2, {500, 1000}, {640, 0, 768, 1536}},
        {{1024, 768}, 1, {4096, 3072}, {0, 0, 1024, 768}},
        {{5, 5}, 1, {5, 2}, {0, 2, 5, 2}},  // 1.5 rounds away from zero
        {{5, 5}, 1, {0, 0}, {0, 0, 5, 5}},  // no document yet: the drawable
    };
    makeCanvas(false);
    for (const auto& row : rows) {
        canvas->setFrame(Rect(0, 0, row.points.width, row.points.height));
        canvas->setContentScaleFactor(row.scale);
        canvas->setDocumentSize(row.document);
        EXPECT_EQ(canvas->defaultFrame(), row.expected) << row.document.width << "x" << row.document.height;
    }
}

TEST_F(DrawingTest, ResetWithADocumentSizeInitialisesTheEngineWithItAtTheNextDraw) {
    canvasPoints = {1024, 768};
    canvasScale = 2;
    makeCanvas();
    // Three strokes give the wrapper a count above zero. Without them the zero expected after the
    // reset would prove nothing.
    for (int i = 0; i < 3; ++i) stroke({{10, 10 + 10.0 * i}, {60, 10 + 10.0 * i}, {110, 10 + 10.0 * i}});
    ASSERT_GT(wrapper->stackedEvents(), 0);
    calls.clear();
    canvas->resetWithDocumentSize({1000, 500});
    EXPECT_FALSE(canvas->isInitialized());
    EXPECT_FALSE(wrapper->isReady());
    EXPECT_EQ(wrapper->stackedEvents(), 0);
    EXPECT_EQ(canvas->briskoFrame(), Rect(0, 256, 2048, 1024));
    canvas->display();
    // The log was cleared before the reset, so it covers the reset call and the draw together.
    // init gets the document's 1000 x 500 while viewSize gets the drawable's 2048 x 1536. The
    // frame is sent once before the engine's reset and again after init.
    EXPECT_EQ(calls, (std::vector<std::string>{"viewFrame 0 256 2048 1024", "reset", "init 1000 500 2 2",
                                               "viewSize 2048 1536 2 2", "viewFrame 0 256 2048 1024",
                                               "clearColor 0.95 0.95 0.95"}));
    EXPECT_TRUE(wrapper->isReady());
    EXPECT_EQ(wrapper->stackedEvents(), 0);
    EXPECT_EQ(rendererGetLayerCount(), 2);
    wrapper->setCurrentLayerIndex(1);
    // These are view points: y = 300 is pixel 600, inside the document's frame, which runs from
    // 256 to 1280. A stroke there must count again in the new engine.
    stroke({{100, 300}, {200, 300}, {300, 300}});
    EXPECT_GT(wrapper->stackedEvents(), 0);
}

TEST_F(DrawingTest, FrameChangesReachTheEngineTruncatedAndAnEqualFrameChangesNothing) {
    makeCanvas();
    delegate->logUpdates = true;
    canvas->setBriskoFrame(canvas->briskoFrame());
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(delegate->calls.empty());

    canvas->setBriskoFrame(Rect(10.7, -3.5, 220.9, 160.2));
    // Truncation is towards zero, so -3.5 becomes -3 and not -4. Only the engine gets whole
    // numbers; the canvas keeps the fractions, as the checks below show.
    EXPECT_EQ(calls, (std::vector<std::string>{"viewFrame 10 -3 220 160"}));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"didUpdate"}));
    EXPECT_EQ(canvas->briskoFrame(), Rect(10.7, -3.5, 220.9, 160.2));
    EXPECT_EQ(canvas->currentOffset(), gfx::Point(10.7, -3.5));
}

TEST_F(DrawingTest, AnimatedFrameChangeTakesFifteenStepsOfASixtiethOfASecond) {
    makeCanvas();
    const Rect target(-100, -75, 400, 300);
    std::vector<float> eased;
    int completions = 0;
    const double start = core::RunLoop::main().now();
    const int drawsBefore = delegate->draws;
    // Nothing runs the clock after this call, yet the steps are complete and 15 / 60 = 0.25 s have
    // passed by the next line. The call therefore returns only when the animation is over.
    canvas->setBriskoFrame_animated_additionalAnimations_completion(
        target, true, [&](float e) { eased.push_back(e); }, [&] { ++completions; });
    ASSERT_EQ(eased.size(), 15u);
    // Progress starts at 0 and stays below 1 in the last step, so the exact target comes from one
    // more frame set after the steps. That makes 16 updates and 16 engine calls for 15 steps.
    EXPECT_FLOAT_EQ(eased.front(), 0);
    EXPECT_LT(eased.back(), 1);
    for (size_t i = 1; i < eased.size(); ++i) EXPECT_GT(eased[i], eased[i - 1]);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(delegate->updates, 16);  // each step, then the final frame
    EXPECT_GE(delegate->draws - drawsBefore, 15);
    EXPECT_NEAR(core::RunLoop::main().now() - start, 15.0 / 60, 1e-6);
    EXPECT_EQ(canvas->briskoFrame(), target);
    EXPECT_EQ(calls.back(), "viewFrame -100 -75 400 300");
    EXPECT_TRUE(canvas->isUserInteractionEnabled());
    // Each step's engine frame lies between the two by the eased progress, truncated.
    ASSERT_EQ(calls.size(), 16u);
    const float e = eased[7];
    // The canvas starts at (0, 0, 200, 150), and calls[7] belongs to the same step as eased[7]. At
    // a progress of 0.5, for example, the text would be "viewFrame -50 -37 300 225", with -37.5
    // cut to -37.
    EXPECT_EQ(calls[7], "viewFrame " + std::to_string(int(-100 * e)) + " " + std::to_string(int(-75 * e)) + " " +
                            std::to_string(int(200 * (1 - e) + 400 * e)) + " " + std::to_string(int(150 * (1 - e) + 300 * e)));
}

TEST_F(DrawingTest, FillAnimationRedrawsAboutSixtyTimesASecondWithoutTouches) {
    makeCanvas();
    // Lets displays left over from the set-up run first, so they are not counted as redraws of the
    // animation.
    runFor(0.5);
    fillAnimation = true;
    canvas->display();
    const int before = delegate->draws;
    // Draws asked for by others meanwhile do not add redraw chains of their own.
    for (int i = 0; i < 5; ++i) {
        canvas->display();
        runFor(0.2);
    }
    const int during = delegate->draws - before;
    // Five rounds of 0.2 s are one second: about 60 redraws plus the 5 direct displays, with a
    // margin of two either way. If each display started a chain of its own, the count would go far
    // beyond 67.
    EXPECT_GE(during, 58 + 5);
    EXPECT_LE(during, 62 + 5);
    // The value is set to false and not emptied, so the test still answers in place of the engine.
    // The short run lets a redraw already asked for happen before the count is taken.
    fillAnimation = false;
    runFor(0.05);
    const int after = delegate->draws;
    runFor(1);
    EXPECT_EQ(delegate->draws, after);
}

TEST_F(DrawingTest, DisplayFromInsideAnEngineCallbackBecomesARequest) {
    makeCanvas();
    auto listener = core::make<core::Object>();
    int nested = 0;
    listener->setInstanceMethod("onLayerRawDataReady:", [&](const core::Value&) {
        ++nested;
        canvas->display();  // inside the engine's frame
        return core::Value();
    });
    // The request waits in the engine until a frame is drawn, so the listener is called from
    // within the display() below.
    rendererGetLayerCurrentRawData(1, listener, 200, 150, 0);
    const int before = frames;
    canvas->display();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(frames, before + 1);
    runFor(0.05);
    EXPECT_EQ(frames, before + 2);  // the request, drawn at the next commit
}

TEST_F(DrawingTest, ReplayPlaysFourMovesOrOneOtherRecordPerPass) {
    makeCanvas();
    // Replay plays nothing while the application is inactive, so this has to come first.
    ui::Application::sharedApplication().becomeActive();
    std::vector<Record> moves;
    for (int i = 0; i < 10; ++i) moves.push_back(fingerMove(10 + i, 10, 1000 + 16 * i));
    auto buffer = records(moves);
    canvas->replay(buffer);
    EXPECT_TRUE(canvas->isReplaying());
    // The first pass runs inside replay() itself, before the clock moves. Ten moves then go as 4,
    // 4 and 2, and the pass that plays the last two also ends the replay.
    EXPECT_EQ(callsStartingWith("replayRecord").size(), 4u);
    // Played records are taken out of the caller's own buffer: 10 - 4 leaves 6.
    EXPECT_EQ(buffer->size(), 6 * recordTypeSize(kRecordFingerMoved));
    // A pass comes every thirtieth of a second; the extra millisecond puts the clock just beyond
    // it.
    runFor(1.0 / 30 + 0.001);
    EXPECT_EQ(callsStartingWith("replayRecord").size(), 8u);
    runFor(1.0 / 30 + 0.001);
    EXPECT_EQ(callsStartingWith("replayRecord").size(), 10u);
    EXPECT_FALSE(canvas->isReplaying());
    EXPECT_EQ(delegate->count("replayDone"), 1u);

    calls.clear();
    auto taps = records({tapRecord(10, 10), tapRecord(20, 20), tapRecord(30, 30)});
    canvas->replay(taps);
    EXPECT_EQ(callsStartingWith("replayRecord").size(), 1u);
    runFor(1.0 / 30 + 0.001);
    EXPECT_EQ(callsStartingWith("replayRecord").size(), 2u);
    runFor(1.0);
    EXPECT_EQ(callsStartingWith("replayRecord").size(), 3u);
    // Only the engine's log was cleared between the two replays, so the delegate's count runs on
    // to 2.
    EXPECT_EQ(delegate->count("replayDone"), 2u);
}

TEST_F(DrawingTest, ReplayEndsOnARecordLengthItCannotTrust) {
    makeCanvas();
    ui::Application::sharedApplication().becomeActive();
    struct Row {
        const char* what;
        int answer;
    };
    const std::vector<Row> rows = {{"zero", 0}, {"below a header", 11}, {"negative", -1}, {"beyond the bytes", 100000}};
    for (const auto& row : rows) {
        calls.clear();
        delegate->calls.clear();
        // Stands in for the engine's replayRecord. The number it returns is what the canvas takes
        // as the length of the record just played.
        replayAnswer = [&](const HostByteArray&) { return row.answer; };
        auto buffer = records({fingerMove(1, 1, 1000), fingerMove(2, 2, 1016)});
        canvas->replay(buffer);
        runFor(0.5);
        // The buffer holds two records, so a single call shows that the second was not tried after
        // the bad length. The end is still reported, once.
        EXPECT_EQ(callsStartingWith("replayRecord").size(), 1u) << row.what;
        EXPECT_FALSE(canvas->isReplaying()) << row.what;
        EXPECT_EQ(delegate->count("replayDone"), 1u) << row.what;
    }
}

TEST_F(DrawingTest, ReplayWaitsWhileInactiveAndStopsOnRequest) {
    makeCanvas();
    std::vector<Record> moves;
    for (int i = 0; i < 12; ++i) moves.push_back(fingerMove(10 + i, 10, 1000 + 16 * i));
    canvas->replay(records(moves));
    runFor(0.2);
    // The application has not been made active yet, so six passes' worth of time plays nothing and
    // the records are kept for later.
    EXPECT_TRUE(callsStartingWith("replayRecord").empty());
    ui::Application::sharedApplication().becomeActive();
    runFor(1.0 / 30 + 0.001);
    EXPECT_EQ(callsStartingWith("replayRecord").size(), 4u);
    EXPECT_TRUE(canvas->isReplaying());

    // Four of the twelve moves are played, so eight are left. The unchanged count after another
    // half second shows that stopping ended the passes, and a stopped replay is reported like a
    // finished one.
    canvas->stopReplay();
    EXPECT_FALSE(canvas->isReplaying());
    EXPECT_EQ(delegate->count("replayDone"), 1u);
    runFor(0.5);
    EXPECT_EQ(callsStartingWith("replayRecord").size(), 4u);

    // Nothing replaying: neither the engine nor the delegate hears of it.
    calls.clear();
    canvas->stopReplay();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(delegate->count("replayDone"), 1u);
}

TEST_F(DrawingTest, ScaleAndViewFrameOfTheCanvasFrameCountInPointsAndPixelsRightly) {
    struct Row {
        double scale;
        Rect frame;  // drawable pixels
        gfx::Point currentScale;
        Rect viewFrame;  // points
    };
    const std::vector<Row> rows = {
        {1, {100, 50, 400, 300}, {2, 2}, {100, 50, 200, 150}},
        {2, {100, 50, 800, 600}, {2, 2}, {50, 25, 200, 150}},
        {2, {-200, 0, 400, 300}, {1, 1}, {-100, 0, 200, 150}},
    };
    makeCanvas(false);
    for (const auto& row : rows) {
        canvas->setContentScaleFactor(row.scale);
        // The document grows with the scale, so it measures 200 x 150 points in each row.
        canvas->setDocumentSize({200 * row.scale, 150 * row.scale});
        canvas->setBriskoFrame(row.frame);
        // The current scale is the frame's size over the document's, both in pixels: 800 / 400 = 2
        // in the second row and 400 / 400 = 1 in the third.
        EXPECT_EQ(canvas->currentScale(), row.currentScale) << row.scale;
        // Only the origin follows the frame, divided by the content scale: (100, 50) at scale 2
        // gives (50, 25). The size stays 200 x 150 points even where the frame is zoomed to twice
        // the document.
        EXPECT_EQ(canvas->getViewFrameForCurrentBriskoFrame(), row.viewFrame) << row.scale;
    }
}
