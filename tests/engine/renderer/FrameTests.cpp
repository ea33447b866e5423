// The frame: strokes through a recording brush, queued events around strokes, the filling
// handshake, sticker gestures, and compositing limited to the rectangle drawn.

#include <array>
#include <cstring>

#include "RendererFixture.h"
#include "engine/gl_utils.h"
#include "engine/layer_events.h"
#include "engine/requests.h"
#include "engine/shaders.h"

namespace {

// Matches a whole log line exactly, so the expected text must include its punctuation; a line that
// merely contains it does not count.
bool hasLine(const core::LogCapture& log, const std::string& line) {
    for (const auto& l : log.lines())
        if (l == line) return true;
    return false;
}

// A copy of one pixel (the buffer may be a temporary).
std::array<uint8_t, 4> pixelAt(const std::vector<uint8_t>& px, int width, int x, int y) {
    // Rows are tightly packed, four bytes per pixel. With a width of 64, pixel (15, 10) starts at
    // byte (10 * 64 + 15) * 4 = 2620. There is no bounds check, so x and y must lie inside the
    // buffer.
    const uint8_t* p = px.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Each test starts with layer 1 as the draw target and a brush that records its calls instead of
// relying on a real one.
class FrameTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // A skip in the base SetUp only leaves that function, so it has to be checked again here
        // before the renderer is initialised.
        if (IsSkipped()) return;
        init();
        rendererSetCurrentLayerIndex(1);
        rendererDrawFrame();  // the event pass makes layer 1 the draw target
        // Installed after the set-up frame, so the recorded calls begin with those of the test
        // itself.
        brush = fakeBrushInstall();
    }
    // Stays null when the test is skipped.
    FakeBrush* brush = nullptr;
};

TEST_F(FrameTest, StrokeOverSeveralFramesIsContinuous) {
    std::vector<RequestKind> ran;
    // The recorder keeps the address of the vector and later frames append to it, so the vector
    // has to live as long as frames are drawn.
    recordRequestKinds(&ran, {RequestKind::ApplyStrokeToMainLayer});
    rendererOnTouchBegan(100, 10, 10);
    rendererOnTouchMoved(110, 20, 10);
    rendererDrawFrame();
    rendererOnTouchMoved(120, 30, 10);
    rendererOnTouchMoved(130, 40, 10);
    rendererOnTouchMoved(140, 40, 10);  // same point again: a zero-length segment
    rendererDrawFrame();
    rendererDrawFrame();  // no new points: nothing drawn
    rendererOnTouchEnded(150, 60, 10);
    rendererDrawFrame();
    // "end" comes before the last "seg" because the touch call tells the brush at once, while the
    // segment to the end point is only laid by the next frame. The third frame had no new points
    // and leaves no entry, not even a flush.
    EXPECT_EQ(brush->opSequence(), "begin seg flush seg seg seg flush end seg flush");
    const auto segs = brush->callsOf("seg");
    ASSERT_EQ(segs.size(), 5u);
    // Starts at 1 because each segment is compared with its predecessor, across frame borders as
    // well: segment 1 belongs to the second frame but must start at x = 20, where the first frame
    // stopped.
    for (size_t i = 1; i < segs.size(); ++i) {
        EXPECT_EQ(segs[i].x0, segs[i - 1].x1) << "segment " << i << " starts where the last one ended";
        EXPECT_EQ(segs[i].y0, segs[i - 1].y1);
    }
    // Progress within each frame's new points, ending at 1.
    EXPECT_FLOAT_EQ(segs[0].t, 1);
    // The second frame adds segments of length 10, 10 and 0, in total 20. Progress is the length
    // covered so far over that total: 10 / 20 = 0.5, then 20 / 20 = 1, and the zero-length one
    // stays at 1.
    EXPECT_FLOAT_EQ(segs[1].t, 0.5f);
    EXPECT_FLOAT_EQ(segs[2].t, 1);
    EXPECT_FLOAT_EQ(segs[3].t, 1);  // zero length after the total is reached
    EXPECT_FLOAT_EQ(segs[4].t, 1);
    EXPECT_FALSE(rendererState().input.curveOpen);
    ASSERT_EQ(ran.size(), 1u) << "a dry stroke is applied to its layer at once";
    // The rectangle covers the whole stroke, not just the last frame's part from 40 to 60. The
    // points run from x = 10 to 60 with one pixel added on each side: 9 to 61, a width of 52.
    EXPECT_FLOAT_EQ(rendererState().frame.dirtyRect.x, 9);
    EXPECT_FLOAT_EQ(rendererState().frame.dirtyRect.width, 52);
}

TEST_F(FrameTest, HeldBackDabsAreFlushedNextFrame) {
    // The brush's answer to a flush ends up in frame.flushFlag: 0 for this frame, 1 for the next.
    brush->flushResult = 0;
    rendererOnTouchBegan(100, 10, 10);
    rendererOnTouchMoved(110, 20, 10);
    rendererDrawFrame();
    EXPECT_EQ(rendererState().frame.flushFlag, 0);
    brush->flushResult = 1;
    rendererOnTouchMoved(120, 30, 10);
    rendererDrawFrame();
    EXPECT_EQ(rendererState().frame.flushFlag, 1);
    // The second frame flushes once, after its own segment; the dabs held back earlier get no
    // flush call of their own.
    EXPECT_EQ(brush->opSequence(), "begin seg flush seg flush");
}

// A segment needs two points. With only the first one the brush hears "begin", but there is
// neither a segment nor a flush, and the dirty rectangle stays empty.
TEST_F(FrameTest, SinglePointCurveDrawsNothing) {
    rendererOnTouchBegan(100, 10, 10);
    rendererDrawFrame();
    EXPECT_EQ(brush->opSequence(), "begin");
    EXPECT_TRUE(rectIsEmpty(rendererState().frame.dirtyRect));
}

// The erase is requested in the middle of a stroke and must not overtake it: if it ran first, the
// stroke would afterwards be applied to a layer that was meant to end up erased. It waits through
// the open stroke and also through the frame that finishes it.
TEST_F(FrameTest, QueuedRequestWaitsForTheStrokeToEnd) {
    std::vector<RequestKind> ran;
    recordRequestKinds(&ran, {RequestKind::EraseLayer, RequestKind::ApplyStrokeToMainLayer});
    rendererOnTouchBegan(100, 10, 10);
    rendererOnTouchMoved(110, 20, 10);
    rendererEraseLayer(1, 1);
    rendererDrawFrame();
    EXPECT_TRUE(ran.empty());
    rendererOnTouchEnded(120, 30, 10);
    rendererDrawFrame();
    EXPECT_EQ((std::vector<RequestKind>{RequestKind::ApplyStrokeToMainLayer}), ran) << "the erase still waits";
    rendererDrawFrame();
    // The extra parentheses keep the commas in the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<RequestKind>{RequestKind::ApplyStrokeToMainLayer, RequestKind::EraseLayer}), ran);
}

// Same situation as in the test before, but no touch end arrives. The flush request makes the next
// frame close the stroke itself, apply it, and then run the waiting erase, so the order stays the
// same while only one frame is needed.
TEST_F(FrameTest, FlushEndsTheStrokeAndRunsTheQueueInOneFrame) {
    std::vector<RequestKind> ran;
    recordRequestKinds(&ran, {RequestKind::EraseLayer, RequestKind::ApplyStrokeToMainLayer});
    rendererOnTouchBegan(100, 10, 10);
    rendererOnTouchMoved(110, 20, 10);
    rendererEraseLayer(1, 1);
    // True because there is work pending: an open stroke and a queued erase.
    EXPECT_TRUE(rendererFlush());
    rendererDrawFrame();
    EXPECT_EQ((std::vector<RequestKind>{RequestKind::ApplyStrokeToMainLayer, RequestKind::EraseLayer}), ran);
    EXPECT_FALSE(rendererState().input.curveOpen);
    EXPECT_EQ(rendererState().input.lastTimestamp, 111u) << "the flush ends the stroke one millisecond later";
    EXPECT_FALSE(rendererFlush()) << "the frame cleared the request";
}

TEST_F(FrameTest, TapIsDrawnInOneFrame) {
    rendererTap(12, 14);
    EXPECT_EQ(rendererState().input.tapPending, 1);
    rendererDrawFrame();
    // A tap does not pass through begin, segment, end or flush; the one "tap" call is all the
    // brush gets. The assertion also guards the access to calls[0] below.
    ASSERT_EQ(brush->opSequence(), "tap");
    EXPECT_FLOAT_EQ(brush->calls[0].x0, 12);
    EXPECT_FLOAT_EQ(brush->calls[0].y0, 14);
    EXPECT_EQ(rendererState().input.tapPending, 0);
    // One pixel to the left of the tap: 12 - 1 = 11.
    EXPECT_FLOAT_EQ(rendererState().frame.dirtyRect.x, 11);
}

TEST_F(FrameTest, AlphaPassDrawsIntoTheAlphaLinkFirst) {
    brush->alphaMode = 2;
    rendererOnTouchBegan(100, 10, 10);
    rendererOnTouchMoved(110, 20, 10);
    rendererDrawFrame();
    // The alpha call precedes its ordinary counterpart at each step. The two passes are
    // interleaved, so the alpha flush comes after the ordinary segment and not directly after the
    // alpha segment.
    EXPECT_EQ(brush->opSequence(), "begin alphaSeg seg alphaFlush flush");
}

// ---- The filling handshake ---------------------------------------------------------------

struct HandshakeCase {
    const char* name;
    // Whether a listener is registered with the renderer at all.
    bool listener;
    // Whether the listener responds to "onFillingNeeded:". Without a listener this has no effect,
    // so that row leaves it false.
    bool method;
    // Whether the handler calls rendererSetFillingResult before it returns, which is the only time
    // an answer counts.
    bool answers;
    // Whether the blue put into the stroke layer beforehand is gone afterwards.
    bool strokeCleared;
    // With null the log is not checked; the row does not claim that nothing was logged.
    const char* logLine;  // or null
};

// Runs the same two-frame stroke with four kinds of host. The stroke has to finish and the
// handshake has to close whatever the host does; only a real answer may clear the stroke layer.
TEST_F(FrameTest, FillingHandshakeTable) {
    const HandshakeCase cases[] = {
        {"answering", true, true, true, true, nullptr},
        {"not answering", true, true, false, false, "onFillingNeeded returned without an answer: nothing filled."},
        {"method missing", true, false, false, false, "No method \"onFillingNeeded\" found..."},
        {"no listener", false, false, false, false, nullptr},
    };
    for (const HandshakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so a line logged by an earlier case cannot satisfy a later
        // one.
        core::LogCapture log;
        RendererState& s = rendererState();
        s.preset.needsFilling = 1;
        auto listener = core::make<RecordingListener>();
        std::vector<float> points;
        if (c.method)
            listener->respondTo("onFillingNeeded:", [&, answers = c.answers](const core::Value& args) {
                // The contour arrives as raw bytes holding x, y pairs of floats. Four points make
                // 4 * 2 * 4 = 32 bytes, which become 8 floats.
                const core::Data& bytes = args[0].dataValue();
                points.resize(bytes.size() / 4);
                // Copied rather than cast, because a byte buffer is not an array of floats, and
                // because the values are compared after the callback has returned.
                std::memcpy(points.data(), bytes.data(), bytes.size());
                if (answers)
                    rendererSetFillingResult(nullptr, 1, 0, nullptr, nullptr, {}, {}, {}, 1, 0, 0);
            });
        // The listener object exists in every row; the "no listener" row just does not hand it
        // over.
        rendererSetFillingListener(c.listener ? HostObject(listener) : nullptr);
        // Opaque blue serves as a marker: whether it survives tells if the stroke layer was
        // cleared.
        fillLayer(strokeLayerGet(), 0, 0, 1, 1);
        rendererOnTouchBegan(100, 10, 10);
        rendererOnTouchMoved(110, 20, 10);
        // This frame splits the stroke in two, so the contour check below proves that points from
        // earlier frames are kept for the handshake.
        rendererDrawFrame();
        rendererOnTouchMoved(120, 30, 12);
        rendererOnTouchEnded(130, 40, 14);
        rendererDrawFrame();
        EXPECT_FALSE(s.input.curveOpen) << "the stroke is finished in every case";
        EXPECT_FALSE(s.filling.active);
        if (c.method) {
            EXPECT_EQ((std::vector<float>{10, 10, 20, 10, 30, 12, 40, 14}), points) << "the whole contour";
        }
        // Index 2 is the blue byte of the very first pixel, far from the stroke's points.
        const auto px = layerPixels(strokeLayerGet());
        EXPECT_EQ(px[2], c.strokeCleared ? 0 : 255) << "stroke layer cleared only by an answer";
        if (c.logLine) {
            EXPECT_TRUE(hasLine(log, c.logLine));
        }
        // Leftover points would otherwise become part of the next stroke's contour.
        EXPECT_TRUE(s.input.fillContour.empty());
        // The handler refers to variables of this loop pass, so the listener must be gone before
        // they are.
        rendererSetFillingListener(nullptr);
        s.preset.needsFilling = 0;
    }
}

// An answer counts only while the renderer is waiting for one. Here nobody asked, so the call
// returns 0 and logs a line.
TEST_F(FrameTest, FillingAnswerOutsideTheHandshakeIsIgnored) {
    core::LogCapture log;
    fillLayer(strokeLayerGet(), 0, 0, 1, 1);
    EXPECT_EQ(rendererSetFillingResult(nullptr, 1, 0, nullptr, nullptr, {}, {}, {}, 1, 0, 0), 0);
    EXPECT_TRUE(hasLine(log, "SetFillingResult outside a filling handshake: ignored."));
    // A frame is drawn before looking at the layer, to show that the refused answer was not stored
    // and acted on later.
    rendererDrawFrame();
    EXPECT_EQ(layerPixels(strokeLayerGet())[2], 255);
}

// The answer is deliberately uneven: four grain names, two factors, four modes, and a point buffer
// of the wrong length. Three grain entries survive, the missing third factor reads as 0, and the
// points are dropped without losing the rest of the answer.
TEST_F(FrameTest, FillingResultKeepsAtMostThreeGrainListsAndWholePoints) {
    RendererState& s = rendererState();
    s.preset.needsFilling = 1;
    auto listener = core::make<RecordingListener>();
    FillResult seen;
    core::LogCapture log;
    listener->respondTo("onFillingNeeded:", [&](const core::Value&) {
        auto name = [](const char* t) { return std::make_shared<const std::string>(t); };
        // A point is two floats, or 8 bytes, so 12 bytes hold 1.5 points and cannot be used.
        auto points = std::make_shared<core::Data>(12);  // one and a half points
        rendererSetFillingResult(nullptr, 0, 1, points, name("p.xml"),
                                 {name("a:b"), name("c"), name("d"), name("e")}, {0.5f, 0.25f}, {1, 2, 3, 4}, 0.7f,
                                 0.1f, 0.2f);
        // Copied inside the callback, because the renderer resets the result as soon as the
        // handshake is over.
        seen = s.filling.result;
    });
    rendererSetFillingListener(listener);
    rendererOnTouchBegan(100, 10, 10);
    rendererOnTouchEnded(110, 20, 10);
    rendererDrawFrame();
    EXPECT_TRUE(seen.hasGrainList[0] && seen.hasGrainList[1] && seen.hasGrainList[2]);
    // "d" is the third name; the fourth, "e", is left out.
    EXPECT_EQ(seen.grainLists[2], "d");
    EXPECT_FLOAT_EQ(seen.grainFactors[1], 0.25f);
    EXPECT_FLOAT_EQ(seen.grainFactors[2], 0.0f) << "factors beyond the array count as 0";
    EXPECT_EQ(seen.grainModes[2], 3);
    EXPECT_FALSE(seen.hasPoints);
    EXPECT_TRUE(hasLine(log, "SetFillingResult: 12 bytes of points are not whole pairs: dropped."));
    EXPECT_TRUE(seen.hasPresetPath);
    EXPECT_FALSE(s.filling.result.hasPresetPath) << "the result is reset after the handshake";
    // The handler refers to local variables of this test, so it is unregistered before they go
    // away.
    rendererSetFillingListener(nullptr);
}

// ---- Stickers --------------------------------------------------------------------------

TEST_F(FrameTest, StickerGesturePlusFlushFrameReturns) {
    // The sticker is floated at the size of the canvas, so the touch at (10, 10) lands on it and
    // moves it instead of starting a brush stroke.
    ASSERT_TRUE(floatOpaqueSticker(kWidth, kHeight));
    const StickerInfo start = stickerInfo();
    std::vector<RequestKind> ran;
    recordRequestKinds(&ran, {RequestKind::EraseLayer});
    core::LogCapture log;
    rendererOnTouchBegan(100, 10, 10);
    EXPECT_FALSE(rendererState().input.curveOpen) << "a stroke on the sticker is a gesture";
    EXPECT_FALSE(rendererCanUndo());
    rendererEraseLayer(1, 0);
    // There is no open curve for the flush to end, and the gesture goes on blocking the queued
    // erase. The frame therefore has to give up after a fixed number of passes instead of looping
    // until the queue is empty.
    rendererFlush();
    rendererDrawFrame();  // must come back although the gesture keeps the event waiting
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(hasLine(log, "Frame: events still waiting after 3 passes."));
    rendererOnTouchMoved(110, 20, 10);
    rendererOnTouchEnded(120, 30, 10);
    // Two frames after the finger is lifted, the erase that waited through the gesture has run
    // exactly once.
    rendererDrawFrame();
    rendererDrawFrame();
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(brush->opSequence(), "") << "the brush sees nothing of a sticker gesture";
    // The gesture began at the first point and followed the finger to the last one.
    const StickerInfo end = stickerInfo();
    ASSERT_TRUE(end.exists);
    EXPECT_FALSE(end.untouched);
    // The first touch only fixes the starting point. From x = 10 to x = 30 the finger moves by 20,
    // and so does the centre; y stays at 10 throughout, so the centre's y must not change.
    EXPECT_FLOAT_EQ(end.centreX, start.centreX + 20);
    EXPECT_FLOAT_EQ(end.centreY, start.centreY);
}

// ---- Compositing -------------------------------------------------------------------------

TEST_F(FrameTest, PartialRedrawKeepsPixelsOutsideTheRectangle) {
    // Brings the screen to a settled state, so that the white read here is what later partial
    // redraws have to leave alone.
    rendererDrawFrame();
    auto before = screen();
    EXPECT_EQ(pixelAt(before, kWidth, 40, 30)[0], 255) << "white paper";
    // The stroke's first frame sets the stroke layer up (which may change what compositing
    // reads, and so redraw everything); its next frame lays the dabs.
    brush->paint = true;
    rendererOnTouchBegan(100, 10, 10);
    rendererDrawFrame();
    // Paper turns blue behind the engine's back (a bare GL clear that no change record
    // sees); only the stroke's rectangle is redrawn.
    glBindFramebuffer(GL_FRAMEBUFFER, layerAt(0)->framebuffer);
    // glClear obeys the scissor rectangle. With one left over from a partial redraw, only that
    // part of the paper would turn blue.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    rendererOnTouchMoved(110, 20, 10);
    rendererDrawFrame();
    const auto after = screen();
    const auto inside = pixelAt(after, kWidth, 15, 10);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[2], 0) << "the red stroke over the blue paper";
    // Row 8 shows no paint of the stroke on row 10, yet it was composited again, so it reveals the
    // paper's new colour.
    const auto nearby = pixelAt(after, kWidth, 15, 8);
    EXPECT_EQ(nearby[2], 255) << "paper inside the scissor (one pixel margin) is redrawn blue";
    const auto outside = pixelAt(after, kWidth, 40, 30);
    EXPECT_EQ(outside[0], 255);
    // Green tells old from new here: the white paper has 255, the blue one 0. Blue is 255 in both
    // and would prove nothing.
    EXPECT_EQ(outside[1], 255) << "outside the rectangle the old white stays";
    rendererDrawFrame();  // no points and nothing changed: nothing is redrawn
    EXPECT_EQ(pixelAt(screen(), kWidth, 40, 30)[1], 255);
    // The size is the same as before; setting the view is enough to force the full redraw that
    // finally brings the blue paper to (40, 30).
    rendererSetViewSize(kWidth, kHeight, 1, 1);  // the view set again: the whole view is redrawn
    rendererDrawFrame();
    EXPECT_EQ(pixelAt(screen(), kWidth, 40, 30)[1], 0);
}

TEST_F(FrameTest, HiddenPaperShowsTheClearColour) {
    rendererSetClearColor(1, 0, 0);
    layerAt(0)->hidden = 1;
    rendererDrawFrame();
    const auto p = pixelAt(screen(), kWidth, 5, 5);
    EXPECT_EQ(p[0], 255);
    // Green decides this test: white paper would also give red 255, but its green would be 255
    // too.
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[3], 255);
}

TEST_F(FrameTest, LayersCompositeInOrderWithTheirBlend) {
    // Layer 1 half-transparent red over white paper, shown at the view frame.
    fillLayer(layerAt(1), 0.5f, 0, 0, 0.5f);
    rendererDrawFrame();
    auto p = pixelAt(screen(), kWidth, 20, 20);
    EXPECT_NEAR(p[0], 255, 1);
    EXPECT_NEAR(p[1], 128, 1);
    EXPECT_NEAR(p[2], 128, 1);
    // Multiply: white paper times (1, 0.5, 0.5).
    fillLayer(layerAt(1), 1, 0.5f, 0.5f, 1);
    renderLayerSetBlendMode(layerAt(1), 1);
    rendererDrawFrame();
    p = pixelAt(screen(), kWidth, 20, 20);
    EXPECT_NEAR(p[1], 128, 1);
}

// State 1 means prepared but not started. It does not count as running, yet ending the animation
// must still drop its layer and return to state 0.
TEST_F(FrameTest, EndFillAnimationAlsoEndsAPreparedOne) {
    RendererState& s = rendererState();
    // The animation program arrives with the flood fill; a prepared state is set directly.
    const float transparent[4] = {0, 0, 0, 0};
    // A tiny layer will do, since no frame is drawn in this test.
    s.fillAnimation.layer = renderLayerCreate(GL_RGBA, transparent, nullptr, 4, 4);
    s.fillAnimation.state = 1;
    EXPECT_FALSE(rendererIsFillAnimationRunning());
    rendererEndFillAnimation();
    EXPECT_EQ(s.fillAnimation.state, 0);
    EXPECT_EQ(s.fillAnimation.layer, nullptr);
}

}  // namespace

namespace {

// Sets plain white on the animation's program, so the animated layer's own colours reach the
// screen unchanged.
int animationUniforms(LayerAnimation* animation, RenderLayer*) {
    ffColor(1, 1, 1, 1, 1, animation->program);
    return 1;
}

TEST_F(FrameTest, RunningFillAnimationTakesTheCurrentLayersPlaceUntilItFinishes) {
    // A green sticker over (40, 30) - (50, 40), away from the pixel the animation is read at.
    const uint8_t green[4] = {0, 255, 0, 255};
    ASSERT_TRUE(floatSticker(kWidth, kHeight, 40, 30, 50, 40, green));
    // Reads the middle of the sticker, (45, 35), and takes a fresh copy of the screen on each
    // call, so it can be asked again after each frame.
    auto stickerShown = [&] {
        const auto p = pixelAt(screen(), kWidth, 45, 35);
        return p[0] == 0 && p[1] == 255 && p[2] == 0;
    };
    RendererState& s = rendererState();
    // Layer 1 is red and the animated layer blue, so a single pixel shows which of the two was
    // composited.
    fillLayer(layerAt(1), 1, 0, 0, 1);
    const float transparent[4] = {0, 0, 0, 0};
    RenderLayer* animated = renderLayerCreate(GL_RGBA, transparent, nullptr, kWidth, kHeight);
    fillLayer(animated, 0, 0, 1, 1);
    // The usual blending for premultiplied colours; the opaque blue then covers what lies beneath
    // it.
    animated->blendSource = GL_ONE;
    animated->blendDestination = GL_ONE_MINUS_SRC_ALPHA;
    renderLayerSetUnderLayer(animated, layerAt(1));
    // The flood fill brings the real animation program; any compositing program stands in.
    auto* animation = new LayerAnimation();
    // Two frames are the shortest run that has both a frame in the middle, where the state stays
    // 2, and a last one, where it ends.
    animation->frameCount = 2;
    animation->program = shaderGet("layersShader");
    animation->setUniforms = animationUniforms;
    // The animation now belongs with its layer, and the layer with the renderer's state; the test
    // deletes neither of them.
    layerAnimationSet(animated, animation);
    s.fillAnimation.layer = animated;
    s.fillAnimation.state = 2;
    EXPECT_TRUE(rendererIsFillAnimationRunning());
    rendererDrawFrame();
    EXPECT_EQ(s.fillAnimation.state, 2);
    EXPECT_EQ(pixelAt(screen(), kWidth, 10, 10)[2], 255) << "the animation layer is shown";
    EXPECT_FALSE(stickerShown()) << "no sticker meanwhile";
    rendererDrawFrame();
    EXPECT_EQ(s.fillAnimation.state, 0) << "finished in its last frame";
    EXPECT_EQ(s.fillAnimation.layer, nullptr);
    const auto p = pixelAt(screen(), kWidth, 10, 10);
    EXPECT_EQ(p[0], 255);
    // The handover happens within the finishing frame: red is back and blue is gone at once, so
    // there is no frame in which neither the animation nor the layer is visible. The sticker
    // returns in the same frame.
    EXPECT_EQ(p[2], 0) << "the current layer itself is drawn in that frame";
    EXPECT_TRUE(stickerShown());
}

TEST_F(FrameTest, BeginFillAnimationNeedsItsProgram) {
    core::LogCapture log;
    // Programs read from a folder without sources cannot be built.
    shaderSetFolder("no-such-shader-folder/");
    rendererBeginFillAnimation(10, 10);
    // Put back before the checks, so that a failure below cannot leave other tests with the
    // useless folder.
    shaderSetFolder(nullptr);
    EXPECT_EQ(rendererState().fillAnimation.state, 0);
    EXPECT_TRUE(hasLine(log, "BeginFillAnimation: no program \"fillAnimationShader\"."));
    // Starting only works on a prepared animation. As preparing failed, the state is still 0 and
    // the start has no effect.
    rendererStartFillAnimation();
    EXPECT_FALSE(rendererIsFillAnimationRunning()) << "nothing was prepared";
}

// The names of a stack's undo steps, oldest first.
std::vector<std::string> undoNames(const UndoStack* stack) {
    std::vector<std::string> names;
    // The null check sits in the loop condition, so a missing stack gives an empty list of names.
    // The entries are untyped and cast, so this may only be used on lists of UndoEvent.
    for (int i = 0; stack && i < listCount(stack->undoList); ++i)
        names.push_back(static_cast<const UndoEvent*>(listGetAt(stack->undoList, i))->name);
    return names;
}

TEST_F(FrameTest, WetStrokeEndsInTheWetLayerWithOneUndoGroup) {
    // A wet stroke of a wrapper kind collects over the wet layer and goes into it when it ends.
    rendererSetBrush(&brush->base, rendererState().objects.brushFree, BrushKind::Dual);
    strokeLayerGet()->wet = 1;
    std::vector<RequestKind> ran;
    recordRequestKinds(&ran, {RequestKind::ApplyStrokeToMainLayer});
    brush->paint = true;
    rendererOnTouchBegan(100, 10, 10);
    rendererOnTouchMoved(110, 20, 10);
    rendererOnTouchEnded(120, 30, 10);
    // Begin, move and end are all handled by this one frame, including moving the paint into the
    // wet layer and recording the undo step.
    rendererDrawFrame();
    // One step: a group of the wet and the alpha layer, by their reserved indexes.
    const std::vector<std::string> steps = undoNames(rendererUndoStack());
    ASSERT_EQ(steps.size(), 1u);
    // rfind with position 0 only looks at the start of the string, so this tests the prefix and
    // leaves the rest of the name open.
    EXPECT_EQ(steps[0].rfind("group#", 0), 0u) << steps[0];
    const auto* group = static_cast<const UndoEvent*>(listGetAt(rendererUndoStack()->undoList, 0));
    // The data of a group event is itself an undo stack, so the same helper lists its members. The
    // indexes are the two highest 32-bit values, 2^32 - 2 and 2^32 - 1, which keeps them apart
    // from ordinary layer positions.
    EXPECT_EQ((std::vector<std::string>{"layer#4294967294#1", "layer#4294967295#1"}),
              undoNames(static_cast<const UndoStack*>(group->data)));
    EXPECT_TRUE(ran.empty()) << "wet paint is not applied to the layer";
    RendererState& s = rendererState();
    EXPECT_EQ(s.layerSet.wetLayer->empty, 0);
    const auto wet = layerPixels(s.layerSet.wetLayer);
    EXPECT_EQ(pixelAt(wet, kWidth, 15, 10)[0], 255) << "the stroke's paint is in the wet layer";
    EXPECT_EQ(pixelAt(wet, kWidth, 40, 30)[3], 0) << "only inside the dirty rectangle";
    EXPECT_EQ(pixelAt(layerPixels(s.layerSet.strokeLayer), kWidth, 15, 10)[3], 0) << "the stroke layer is cleared";
    EXPECT_EQ(pixelAt(layerPixels(layerAt(1)), kWidth, 15, 10)[3], 0) << "the document layer is untouched";
    EXPECT_TRUE(wetPaintPending());
    // The wet paint shows at the current layer's place over the paper.
    rendererDrawFrame();
    const auto p = pixelAt(screen(), kWidth, 15, 10);
    EXPECT_EQ(p[0], 255);
    // Red paint and white paper both have red 255; green 0 shows that the paint covers the paper
    // here, and green 255 below that it does not reach (40, 30).
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(pixelAt(screen(), kWidth, 40, 30)[1], 255);
}

}  // namespace

namespace {

TEST_F(FrameTest, FillPixelsAreDrawnIntoTheStrokeLayerOnlyAtTheCanvasSize) {
    RendererState& s = rendererState();
    s.preset.needsFilling = 1;
    // A value that is easy to recognise in the stroke layer's tint later on.
    s.colors.colorR = 0.25f;
    auto listener = core::make<RecordingListener>();
    // The handler reads these two variables by reference, so one listener serves all cases and
    // each case just changes the values.
    size_t pixelBytes = 10;
    float opacity = 1;
    listener->respondTo("onFillingNeeded:", [&](const core::Value&) {
        auto pixels = std::make_shared<core::Data>(pixelBytes);
        // Stops before an incomplete pixel: with 10 bytes it writes at offsets 0 and 4 but not at
        // 8, where the alpha byte would be at 11, past the end.
        for (size_t i = 0; i + 3 < pixels->size(); i += 4) {
            (*pixels)[i] = 200;
            (*pixels)[i + 3] = 200;
        }
        // An empty grain name and an offset range that rounds to nothing: no grain, no
        // division by zero.
        rendererSetFillingResult(pixels, 0, 1, nullptr, nullptr, {std::make_shared<const std::string>("")}, {1}, {0},
                                 opacity, 0, 0);
    });
    rendererSetFillingListener(listener);
    struct Case {
        size_t bytes;
        float opacity;
    };
    // A canvas-sized buffer has four bytes per pixel. The 10-byte case comes first and must leave
    // the layer empty; the other two differ only in opacity.
    for (const Case c : {Case{10, 1}, Case{size_t(kWidth * kHeight * 4), 1}, Case{size_t(kWidth * kHeight * 4), 0.5f}}) {
        const size_t bytes = c.bytes;
        SCOPED_TRACE(std::to_string(bytes) + " bytes at opacity " + std::to_string(c.opacity));
        core::LogCapture log;
        pixelBytes = bytes;
        opacity = c.opacity;
        // Cleared for each case, so pixels from an earlier answer cannot pass for the result of
        // this one.
        fillLayer(strokeLayerGet(), 0, 0, 0, 0);
        rendererOnTouchBegan(100, 10, 10);
        rendererOnTouchEnded(110, 20, 10);
        rendererDrawFrame();
        const auto p = pixelAt(layerPixels(strokeLayerGet()), kWidth, 30, 30);
        if (bytes == 10) {
            EXPECT_TRUE(hasLine(log, "SetFillingResult: 10 bytes of fill pixels do not match the canvas: dropped."));
            EXPECT_EQ(p[3], 0);
        } else {
            // Drawn at the answer's opacity.
            EXPECT_NEAR(p[0], 200 * c.opacity, 1);
            // Opacity scales colour and alpha alike, as premultiplied pixels need: 200 * 0.5 = 100
            // for both.
            EXPECT_NEAR(p[3], 200 * c.opacity, 1);
            EXPECT_EQ(strokeLayerGet()->applyAlphaLock, 1) << "the keep-alpha flag";
            // The colour is stored as the layer's tint and is not worked into the pixels, which
            // still have the red value from the answer.
            EXPECT_FLOAT_EQ(strokeLayerGet()->tint[0], 0.25f) << "the stroke layer takes the brush colour";
            // The empty grain name must not lead to a texture being loaded; 0 is OpenGL's name for
            // no texture.
            EXPECT_EQ(strokeLayerGet()->grains[0].texture, 0u);
        }
    }
    rendererSetFillingListener(nullptr);
}

}  // namespace
