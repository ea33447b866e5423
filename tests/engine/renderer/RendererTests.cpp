// The engine interface: lifecycle, sliders, direct per-index calls, listeners re-entering
// the engine from callbacks.

#include <array>
#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>

#include "RendererFixture.h"
#include "engine/brushes/animators.h"
#include "engine/brushes/brush_kinds.h"
#include "engine/brushes/pixelator_brush.h"
#include "engine/brushes/smudge_brush.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/requests.h"

namespace {

// Compares whole lines, so an expected message has to match to the last character.
bool hasLine(const core::LogCapture& log, const std::string& line) {
    for (const auto& l : log.lines())
        if (l == line) return true;
    return false;
}

// Runs fn on another thread and reports whether it came back in time (a deadlock fails the
// test instead of hanging it). Only for calls that make no GL calls.
bool finishesWithin(std::function<void()> fn, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
    // The flag is shared because the detached thread may outlive this call: after a timeout it can
    // still store into it. The thread owns a copy of fn as well, but whatever fn captures by
    // reference has to live as long as the thread runs.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([fn, done] {
        fn();
        done->store(true);
    }).detach();
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done->load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done->load();
}

// Brushes and animators a test owns (the renderer frees only its own brush and animator).
using OwnedBrush = std::unique_ptr<BrushObject, void (*)(BrushObject*)>;
using OwnedAnimator = std::unique_ptr<AnimatorObject, void (*)(AnimatorObject*)>;

OwnedBrush makeStampBrush() { return OwnedBrush(brushCreate(), brushFree); }

// A speed animator whose bound parameter belongs to target (none when null).
OwnedAnimator makeSpeedAnimator(BrushObject* target = nullptr) {
    // The animator keeps working on target, so callers declare the brush first; locals are
    // destroyed in reverse order, which frees the animator while its brush still exists.
    OwnedAnimator a(speedAnimatorCreate(), speedAnimatorFree);
    if (target) a->ops->setTarget(a.get(), target);
    return a;
}

// A speed animator's ranges: from, to, from with pressure, to with pressure, start.
using Ranges = std::array<float, 5>;

// The order here has to agree with setRanges and with the names in expectRanges, since the values
// are matched by position alone.
Ranges rangesOf(AnimatorObject* a) {
    return {speedAnimatorFromValue(a), speedAnimatorToValue(a), speedAnimatorFromPressureValue(a),
            speedAnimatorToPressureValue(a), speedAnimatorStartValue(a)};
}

void setRanges(AnimatorObject* a, const Ranges& r) { speedAnimatorSetRanges(a, r[0], r[1], r[2], r[3], r[4]); }

void expectRanges(AnimatorObject* a, const Ranges& expected) {
    const Ranges got = rangesOf(a);
    const char* names[] = {"from", "to", "from with pressure", "to with pressure", "start"};
    // A non-fatal check, so one run reports all the ranges that differ, each under its name.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], expected[i]) << names[i];
}

TEST_F(RendererTest, ResultsBeforeInitialisation) {
    EXPECT_EQ(rendererGetLayerCount(), 0);
    EXPECT_EQ(rendererGetCurrentLayerIndex(), 0);
    EXPECT_FALSE(rendererCanUndo());
    EXPECT_FALSE(rendererCanRedo());
    EXPECT_FALSE(rendererNeedsDrying());
    EXPECT_FALSE(rendererDry());
    EXPECT_FALSE(rendererHasSticker());
    EXPECT_EQ(rendererGetBrushSize(), 0.0f);
    EXPECT_TRUE(rendererReplayShouldYield());
    EXPECT_FALSE(rendererFlush()) << "nothing queued";
    // Direct per-layer calls do nothing before initialisation.
    rendererSetLayerOpacity(1, 0, 0.5f);
    rendererSetLayerAlphaLocked(1, 1);
    rendererSetViewFrame(0, 0, 10, 10);
    rendererEraseLayer(1, 0);
    EXPECT_TRUE(rendererFlush()) << "a request is queued";
    // A count of one shows two things: the direct calls above queued nothing, and the flush
    // reported the erase request without running it.
    EXPECT_EQ(rendererState().eventQueue.size(), 1u);
}

TEST_F(RendererTest, InitialisationTable) {
    struct Case {
        int width, height;
        float scaleX, scaleY;
        int layerWidth, layerHeight;
    };
    // A scale above 3 shrinks that axis of the layers by 3 / scale: 2000 at scale 4 gives 2000 x 3
    // / 4 = 1500, and 100 at scale 6 gives 50. A scale of exactly 3 leaves the size alone.
    const Case cases[] = {
        {64, 48, 1, 1, 64, 48},
        {64, 48, 3, 3, 64, 48},
        {2000, 100, 4, 4, 1500, 75},
        // Only the axis whose scale is above 3 shrinks; the other keeps the canvas size.
        {2000, 100, 4, 2, 1500, 100},
        {2000, 100, 2, 6, 2000, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.scaleX << "," << c.scaleY);
        // Without the reset, the second and later cases would keep the layers of the first,
        // because an initialised engine ignores another init.
        rendererReset();
        gl::HeadlessGL::shared().defaultFramebuffer(64, 48).bind();
        rendererInit(c.width, c.height, c.scaleX, c.scaleY);
        ASSERT_EQ(rendererGetLayerCount(), 2);
        float cw = 0, ch = 0;
        canvasSize(&cw, &ch);
        // The canvas keeps the size asked for even where the layers shrink, so canvas and layer
        // coordinates differ in those cases.
        EXPECT_EQ(cw, float(c.width));
        EXPECT_EQ(ch, float(c.height));
        for (RenderLayer* l : {layerAt(0), layerAt(1), strokeLayerGet(), rendererState().layerSet.wetLayer, rendererState().layerSet.alphaLayer}) {
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->width, float(c.layerWidth));
            EXPECT_EQ(l->height, float(c.layerHeight));
        }
        EXPECT_EQ(layerAt(0)->baseColor[3], 1.0f) << "the paper is opaque white";
        EXPECT_EQ(renderLayerBlendMode(layerAt(1)), 0);
        EXPECT_EQ(layerAt(1)->blendDestination, uint32_t(GL_ONE_MINUS_SRC_ALPHA));
        EXPECT_EQ(drawTargetLayer(), layerAt(0));
    }
}

TEST_F(RendererTest, SecondInitChangesNothingAndResetStartsOver) {
    init();
    RenderLayer* paper = layerAt(0);
    RenderLayer* stroke = strokeLayerGet();
    // Size and scale both differ from the first call, so an init that took effect would show in
    // the canvas width as 200 instead of 64. The pointer comparisons also catch layers rebuilt at
    // the same size.
    rendererInit(200, 100, 2, 2);
    EXPECT_EQ(layerAt(0), paper);
    EXPECT_EQ(strokeLayerGet(), stroke);
    float cw = 0, ch = 0;
    canvasSize(&cw, &ch);
    EXPECT_EQ(cw, float(kWidth));
    rendererReset();
    EXPECT_EQ(rendererGetLayerCount(), 0);
    EXPECT_EQ(strokeLayerGet(), nullptr);
    init(32, 16);
    EXPECT_EQ(rendererGetLayerCount(), 2);
    EXPECT_EQ(layerAt(0)->width, 32.0f);
}

TEST_F(RendererTest, RequestQueuedBeforeInitRunsAtTheFirstFrame) {
    std::vector<RequestKind> ran;
    // The recorder has to be in place before a frame drains the queue. It also keeps the real
    // erase from running, so the test is about when the request runs, not what it does.
    recordRequestKinds(&ran, {RequestKind::EraseLayer});
    rendererEraseLayer(1, 0);
    rendererDrawFrame();  // not initialised: nothing runs
    EXPECT_TRUE(ran.empty());
    init();
    // Init keeps the queued request but does not run it; that is left to the next frame.
    EXPECT_TRUE(ran.empty());
    rendererDrawFrame();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_TRUE(rendererState().eventQueue.empty());
}

TEST_F(RendererTest, ResetEmptiesTheSliderBindings) {
    init();
    // The animators of the bindings belong to the test here, so that a setter that still
    // reached them after the reset would show in their ranges instead of in freed memory.
    const OwnedAnimator width = makeSpeedAnimator(), alpha = makeSpeedAnimator();
    speedAnimatorSetRanges(width.get(), 1, 2, 0, 1, 0);
    speedAnimatorSetRanges(alpha.get(), 1, 2, 0, 1, 0);
    rendererState().preset.widthBindings.push_back(SliderBinding{width.get(), 1, 2});
    rendererState().preset.alphaBindings.push_back(SliderBinding{alpha.get(), 1, 2});
    rendererReset();
    EXPECT_TRUE(rendererState().preset.widthBindings.empty());
    EXPECT_TRUE(rendererState().preset.alphaBindings.empty());
    // A slider change after the reset touches no animator of the old bindings.
    rendererSetBrushWidth(0, 0.5f);
    // Setting 0 sends the alpha slider to the bindings. Under setting 1 it would move the stroke
    // opacity instead, and the unchanged ranges would prove nothing.
    rendererState().preset.alphaDynamicSetting = 0;
    rendererSetBrushAlpha(0.5f);
    // Exact comparison is fine here: the ranges are small whole numbers that a float holds without
    // rounding, and nothing should have touched them.
    EXPECT_EQ(rangesOf(width.get()), (Ranges{1, 2, 0, 1, 0}));
    EXPECT_EQ(rangesOf(alpha.get()), (Ranges{1, 2, 0, 1, 0}));
}

// ---- Sliders -----------------------------------------------------------------------------

TEST_F(RendererTest, OpacityAndBrushAlphaSliderTable) {
    init();
    const OwnedBrush stamp = makeStampBrush();
    const OwnedAnimator animator = makeSpeedAnimator(stamp.get());
    struct Case {
        int setting;
        bool alphaCall;  // rendererSetBrushAlpha, else rendererSetOpacity
        float value;
        float strokeOpacity;  // expected, or -1 when unchanged
        bool bindingsScaled;
    };
    // Setting 0 leaves the two sliders independent, 1 turns the alpha slider into an opacity
    // slider, and 2 and 3 turn the opacity slider into an alpha slider. An opacity result is the
    // clamped slider value itself, while an alpha result goes through the bindings.
    const Case cases[] = {
        {1, true, 0.5f, 0.5f, false},     // "layer": the alpha slider moves the opacity
        {1, true, 0.001f, 0.01f, false},  // clamped to layerMinOpacity
        {1, false, 1.5f, 1.0f, false},    // clamped to layerMaxOpacity
        {0, false, 0.3f, 0.3f, false},
        {0, true, 0.5f, -1, true},
        {2, false, 0.5f, -1, true},  // "brush0": the opacity slider moves the brush alpha
        {3, false, 0.5f, -1, true},
    };
    const Ranges preset{0.1f, 0.25f, 0.05f, 0.2f, 0.5f};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << (c.alphaCall ? " alpha " : " opacity ") << c.value);
        RendererState& s = rendererState();
        s.preset.alphaDynamicSetting = c.setting;
        // After the animator come from, to, from with pressure, to with pressure, start and the
        // reference value. The first five repeat the preset set on the animator, so both sides
        // agree before the slider moves.
        s.preset.alphaBindings = {SliderBinding{animator.get(), 0.1f, 0.25f, 0.05f, 0.2f, 0.5f, 0.25f}};
        setRanges(animator.get(), preset);
        // 0.77 is a marker that no case produces, so finding it afterwards means the slider left
        // that value alone. It is set again for each case because earlier ones overwrite it.
        brushSetAlpha(stamp.get(), 0.77f);
        strokeLayerGet()->opacity = 0.77f;
        // One slider call may forward to the other, which would hang if the first still held a
        // lock the second takes. The check is fatal because a stuck thread would still be using
        // this scope's variables. Neither slider makes GL calls, so another thread may run them.
        ASSERT_TRUE(finishesWithin([&] { c.alphaCall ? rendererSetBrushAlpha(c.value) : rendererSetOpacity(c.value); }))
            << "forwarding between the sliders deadlocked";
        if (c.strokeOpacity >= 0)
            EXPECT_FLOAT_EQ(strokeLayerGet()->opacity, c.strokeOpacity);
        else
            EXPECT_FLOAT_EQ(strokeLayerGet()->opacity, 0.77f);
        if (c.bindingsScaled) {
            // v = 0.1 + 0.8 x 0.5 = 0.5; k = v / toValue = 2; each value clamped to [0, 1].
            expectRanges(animator.get(), {0.2f, 0.5f, 0.1f, 0.4f, 1.0f});
            // The brush takes the scaled "to" value, 0.25 x 2 = 0.5, not the slider position; the
            // two happen to be equal at the middle of the slider.
            EXPECT_FLOAT_EQ(brushTapAlpha(stamp.get()), 0.5f) << "the bound brush takes the new alpha";
            EXPECT_FLOAT_EQ(brushCast(stamp.get())->color[3], 0.5f);
        } else {
            expectRanges(animator.get(), preset);
            EXPECT_FLOAT_EQ(brushTapAlpha(stamp.get()), 0.77f);
        }
    }
}

TEST_F(RendererTest, BrushAlphaWithAZeroReferenceIsNotScaled) {
    init();
    const OwnedBrush stamp = makeStampBrush();
    const OwnedAnimator animator = makeSpeedAnimator(stamp.get());
    // "To" is the divisor of the alpha scaling, so zero here would mean 0.5 / 0. "From" is left at
    // 0.1 so that a scaling done anyway would show up in the ranges.
    const Ranges preset{0.1f, 0.0f, 0, 0, 0};
    setRanges(animator.get(), preset);
    brushSetAlpha(stamp.get(), 0.77f);
    core::LogCapture log;
    rendererState().preset.alphaDynamicSetting = 0;
    rendererState().preset.alphaBindings = {SliderBinding{animator.get(), 0.1f, 0.0f, 0, 0, 0, 0}};
    rendererSetBrushAlpha(0.5f);
    expectRanges(animator.get(), preset);
    EXPECT_FLOAT_EQ(brushTapAlpha(stamp.get()), 0.77f);
    EXPECT_TRUE(hasLine(log, "Brush alpha binding with a zero reference value: not scaled."));
}

TEST_F(RendererTest, DualBrushAlphaSkipsTheExcludedSubBrush) {
    init();
    BrushObject* dual = dualBrushCreate();
    ASSERT_NE(dual, nullptr);
    rendererSetBrush(dual, dualBrushFree, BrushKind::Dual);
    // The animators are bound to different sub-brushes, and that target is what tells the alpha
    // slider which bindings to skip.
    const OwnedAnimator a0 = makeSpeedAnimator(dualSubBrush(dual, 0)), a1 = makeSpeedAnimator(dualSubBrush(dual, 1));
    // The reference value, last in each binding, is 0 and the scaling still happens: the alpha
    // slider divides by "to", here 0.5, and not by the reference.
    rendererState().preset.alphaBindings = {SliderBinding{a0.get(), 0, 0.5f, 0, 1, 0, 0},
                                     SliderBinding{a1.get(), 0, 0.5f, 0, 1, 0, 0}};
    const Ranges preset{0, 0.5f, 0, 1, 0};
    for (int setting : {2, 3}) {
        SCOPED_TRACE(setting);
        rendererState().preset.alphaDynamicSetting = setting;
        setRanges(a0.get(), preset);
        setRanges(a1.get(), preset);
        rendererSetBrushAlpha(1.0f);
        // "brush0" (2) excludes brush1; "brush1" (3) excludes brush0. v = 0.9, k = 1.8.
        const Ranges scaled{0, 0.9f, 0, 1, 0};
        // With k = 1.8, "to" becomes 0.5 x 1.8 = 0.9, while "to with pressure" would be 1.8 and is
        // clamped back to 1. So "to" is the one value that tells a scaled binding from a skipped
        // one.
        expectRanges(a0.get(), setting == 2 ? scaled : preset);
        expectRanges(a1.get(), setting == 2 ? preset : scaled);
    }
    rendererSetBrush(nullptr, nullptr, BrushKind::None);
}

TEST_F(RendererTest, WidthSliderScalesEveryBindingWithoutClamping) {
    init();
    const OwnedBrush stamp = makeStampBrush();
    const OwnedAnimator a = makeSpeedAnimator(stamp.get());
    RendererState& s = rendererState();
    s.preset.widthBindings = {SliderBinding{a.get(), 2, 8, 1, 4, 3, 5}};
    struct Case {
        float x, factor;
    };
    for (const Case& c : {Case{1.0f, 1.75f}, Case{0.0f, 0.65f}, Case{0.5f, 1.2f}}) {
        SCOPED_TRACE(c.x);
        setRanges(a.get(), {2, 8, 1, 4, 3});
        // Back to a width of 1 before each move, so the checks below cannot pass on what the
        // previous case left behind.
        brushSetWidth(stamp.get(), 1, 1);
        // The list holds a single binding, yet index 7 still scales it: the first argument does
        // not select among the bindings.
        rendererSetBrushWidth(7, c.x);
        expectRanges(a.get(), {2 * c.factor, 8 * c.factor, 1 * c.factor, 4 * c.factor, 3 * c.factor});
        EXPECT_FLOAT_EQ(brushWidth(stamp.get()), 8 * c.factor);
        // Stroke and tap widths come from different values of the binding: at factor 1.2 the
        // stroke takes 8 x 1.2 = 9.6 and the tap 5 x 1.2 = 6.
        EXPECT_FLOAT_EQ(brushTapWidth(stamp.get()), 5 * c.factor) << "tap width from the reference value";
    }
    EXPECT_FLOAT_EQ(s.sliders.lastWidth, 0.5f);
}

TEST_F(RendererTest, SmudgeSlidersDriveTheSmudgeBrush) {
    init();
    BrushObject* smudge = smudgeBrushCreate();
    ASSERT_NE(smudge, nullptr);
    rendererSetBrush(smudge, smudgeBrushFree, BrushKind::Smudge);
    rendererState().preset.alphaDynamicSetting = 1;  // no forwarding for a smudge brush
    // With another brush, setting 1 would send the alpha slider to this opacity. Finding 0.4 at
    // the end shows that none of the three sliders reached it.
    strokeLayerGet()->opacity = 0.4f;
    smudgeSetRate(smudge, 0.123f);
    rendererSetBrushAlpha(0.3f);
    EXPECT_FLOAT_EQ(smudgeOpacity(smudge), 0.3f);
    rendererSetOpacity(0.6f);
    EXPECT_FLOAT_EQ(smudgeOpacity(smudge), 0.6f);
    EXPECT_FLOAT_EQ(smudgeRate(smudge), 0.123f) << "neither alpha slider moves the rate";
    rendererSetBrushWidth(0, 1.0f);
    // For a smudge brush the width slider drives the rate, and its right end gives 0.9 rather than
    // 1. Opacity keeps the 0.6 of the earlier call, so the two controls stay apart.
    EXPECT_FLOAT_EQ(smudgeRate(smudge), 0.9f);
    EXPECT_FLOAT_EQ(smudgeOpacity(smudge), 0.6f);
    EXPECT_FLOAT_EQ(strokeLayerGet()->opacity, 0.4f);
    rendererSetBrush(nullptr, nullptr, BrushKind::None);
}

TEST_F(RendererTest, BrushSizeTable) {
    init();
    BrushObject* stamp = brushCreate();
    ASSERT_NE(stamp, nullptr);
    brushSetWidth(stamp, 10, 3);
    brushCast(stamp)->positionJitter = 0.4f;
    rendererSetBrush(stamp, brushFree, BrushKind::Brush);
    // The position jitter of 0.4 enlarges the reported size by the factor 1.2, so a width of 10 is
    // reported as 12.
    EXPECT_FLOAT_EQ(rendererGetBrushSize(), 1.2f * 10);
    const OwnedAnimator a = makeSpeedAnimator();
    setRanges(a.get(), {4, 8, 0, 1, 0});
    // The binding names just the animator, so the ranges come from the animator itself: the size
    // is the mean of 4 and 8, which is 6, times the jitter factor, 7.2 in all. The brush's own
    // width of 10 no longer counts.
    rendererState().preset.widthBindings = {SliderBinding{a.get()}};
    EXPECT_FLOAT_EQ(rendererGetBrushSize(), 1.2f * 6);
    BrushObject* pixelator = pixelatorBrushCreate();
    ASSERT_NE(pixelator, nullptr);
    pixelatorSetWidth(pixelator, 12);
    rendererSetBrush(pixelator, pixelatorBrushFree, BrushKind::Pixelator);
    // The binding still wins over the pixelator's own width of 12, but the jitter factor is gone,
    // which leaves the plain mean of 6.
    EXPECT_FLOAT_EQ(rendererGetBrushSize(), 6.0f) << "a binding without a stamp brush";
    rendererState().preset.widthBindings.clear();
    EXPECT_FLOAT_EQ(rendererGetBrushSize(), 12.0f);
    rendererSetBrush(nullptr, nullptr, BrushKind::None);
    EXPECT_FLOAT_EQ(rendererGetBrushSize(), 0.0f);
}

// ---- Direct per-index calls and coordinates ------------------------------------------------

TEST_F(RendererTest, DirectPerIndexCallsIgnoreAnIndexOutOfRange) {
    init();
    core::LogCapture log;
    // The value lies below the lower limit, so the layer ends up at 0.01 and not at 0.005. The
    // second argument of 0 asks for the direct path, which takes effect without a frame.
    rendererSetLayerOpacity(1, 0, 0.005f);
    EXPECT_FLOAT_EQ(layerAt(1)->opacity, 0.01f);
    rendererSetLayerOpacity(5, 0, 0.5f);
    EXPECT_TRUE(hasLine(log, "SetLayerOpacity: no layer 5."));
    rendererSetLayerAlphaLocked(1, 1);
    EXPECT_EQ(layerAt(1)->alphaLocked, 1);
    // With two layers, 2 is the first index past the end, the place where an off-by-one check
    // would let it through.
    rendererSetLayerAlphaLocked(2, 1);
    EXPECT_TRUE(hasLine(log, "SetLayerAlphaLocked: no layer 2."));
    // Undoable opacity is a request.
    rendererSetLayerOpacity(1, 1, 0.5f);
    EXPECT_EQ(rendererState().eventQueue.size(), 1u);
    // The undoable call has only been queued: until a frame runs it, the layer keeps the 0.01 set
    // directly above.
    EXPECT_FLOAT_EQ(layerAt(1)->opacity, 0.01f);
}

TEST_F(RendererTest, AlphaLockCouplingOfTheDualBrush) {
    init();
    BrushObject* dual = dualBrushCreate();
    ASSERT_NE(dual, nullptr);
    rendererSetBrush(dual, dualBrushFree, BrushKind::Dual);
    // Starts at 1, different from the preset's 3, so the check after the layer change proves that
    // selecting a layer applies the preset mode.
    dualSetAlphaMode(dual, 1);
    RendererState& s = rendererState();
    s.preset.dualCouplingEnabled = 1;
    s.preset.dualPresetAlphaMode = 3;
    s.preset.dualPresetWet = 1;
    rendererSetCurrentLayerIndex(1);
    EXPECT_EQ(dualAlphaMode(dual), 3);
    rendererSetLayerAlphaLocked(1, 1);
    EXPECT_EQ(strokeLayerGet()->wet, 0);
    EXPECT_EQ(dualAlphaMode(dual), 0) << "a locked layer takes the shape pass away";
    rendererSetLayerAlphaLocked(1, 0);
    // Unlocking brings back the preset's wet flag and mode 3, not the mode of 1 the brush had
    // before the coupling began.
    EXPECT_EQ(strokeLayerGet()->wet, 1);
    EXPECT_EQ(dualAlphaMode(dual), 3);
    rendererSetLayerAlphaLocked(0, 1);  // not the current layer: no coupling
    EXPECT_EQ(dualAlphaMode(dual), 3);
    EXPECT_EQ(strokeLayerGet()->wet, 1);
    rendererSetBrush(nullptr, nullptr, BrushKind::None);
}

TEST_F(RendererTest, ViewToCanvasMapsThroughTheViewFrame) {
    init(100, 50, 2);
    float x = 0, y = 0;
    viewToCanvas(10, 20, &x, &y);
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_FLOAT_EQ(y, 20) << "identical rectangles leave the point unchanged";
    // The frame is given in pixels, and at scale 2 its origin (20, 10) lies at (10, 5) in view
    // points. The point (30, 15) is therefore (20, 10) into the frame and, at half size, maps to
    // (10, 5).
    rendererSetViewFrame(20, 10, 200, 100);  // twice the layer's size, shifted
    viewToCanvas(30, 15, &x, &y);
    EXPECT_FLOAT_EQ(x, 100.0f / 200 * (30 - 10));
    EXPECT_FLOAT_EQ(y, 50.0f / 100 * (15 - 5));
    float vx = 0, vy = 0;
    // Feeds the mapped point back, so the two directions have to be exact inverses under the same
    // frame.
    canvasToView(x, y, &vx, &vy);
    EXPECT_FLOAT_EQ(vx, 30);
    EXPECT_FLOAT_EQ(vy, 15);
    rendererSetViewFrame(0, 0, 0, 0);  // a zero view: no mapping, no division by zero
    viewToCanvas(30, 15, &x, &y);
    EXPECT_FLOAT_EQ(x, 30);
    EXPECT_FLOAT_EQ(y, 15);
}

TEST_F(RendererTest, ViewFrameCarriesAFloatingStickerAlong) {
    init(100, 100, 1);
    ASSERT_TRUE(floatOpaqueSticker(100, 100));
    float px = 0, py = 0;
    ASSERT_TRUE(stickerPosition(&px, &py));
    EXPECT_FLOAT_EQ(px, 50);
    EXPECT_FLOAT_EQ(py, 50);
    // Refreshes px and py through the captured references and returns the scale, so call it before
    // checking the position.
    auto readSticker = [&] {
        const StickerInfo i = stickerInfo();
        px = i.centreX;
        py = i.centreY;
        return i.scale;
    };
    // The frame goes from 100 to 200 wide, so the sticker doubles in scale and its centre moves
    // from 50 to 10 + 2 x 50 = 110 across and 20 + 2 x 50 = 120 down.
    rendererSetViewFrame(10, 20, 200, 200);
    float scale = readSticker();
    EXPECT_FLOAT_EQ(px, 10 + 2 * 50);
    EXPECT_FLOAT_EQ(py, 20 + 2 * 50);
    EXPECT_FLOAT_EQ(scale, 2);
    rendererSetViewFrame(0, 0, 0, 0);
    // Whatever the zero frame makes of the sticker is taken as the baseline; the test just asks
    // that the next frame leaves it there, since a ratio to a zero width cannot be formed.
    const float keptScale = readSticker(), keptX = px;
    rendererSetViewFrame(5, 5, 50, 50);  // from a zero-width frame the sticker stays put
    scale = readSticker();
    EXPECT_FLOAT_EQ(px, keptX);
    EXPECT_FLOAT_EQ(scale, keptScale);
    EXPECT_TRUE(std::isfinite(px) && std::isfinite(scale));
    // The layers follow the new frame even though the sticker does not.
    for (RenderLayer* l : {layerAt(0), layerAt(1), strokeLayerGet()}) EXPECT_FLOAT_EQ(l->viewRect[2], 50);
}

// ---- Drying ------------------------------------------------------------------------------

TEST_F(RendererTest, DryQueuesTheCommitForTheBrushKind) {
    init();
    std::vector<RequestKind> ran;
    recordRequestKinds(&ran, {RequestKind::ApplyStrokeToMainLayer, RequestKind::DarkenMainLayerEdges});
    EXPECT_FALSE(rendererDry()) << "nothing wet, wet-paint buffer unused";
    EXPECT_TRUE(rendererState().eventQueue.empty());
    // Paint counts as waiting to dry once the stroke layer is both wet and not empty, so both
    // flags are set by hand.
    strokeLayerGet()->wet = 1;
    strokeLayerGet()->empty = 0;
    EXPECT_TRUE(rendererNeedsDrying());
    // Static, and installed without a free function, so the renderer holds a valid pointer it does
    // not own for as long as it keeps this brush.
    static BrushObject brush;
    struct Case {
        BrushKind kind;
        RequestKind expected;
    };
    for (const Case& c : {Case{BrushKind::Brush, RequestKind::ApplyStrokeToMainLayer},
                          Case{BrushKind::Dual, RequestKind::DarkenMainLayerEdges},
                          Case{BrushKind::Eraser, RequestKind::DarkenMainLayerEdges},
                          Case{BrushKind::Alpha, RequestKind::DarkenMainLayerEdges},
                          Case{BrushKind::Smudge, RequestKind::ApplyStrokeToMainLayer}}) {
        rendererSetBrush(&brush, nullptr, c.kind);
        ran.clear();
        // The recorder commits nothing, so the stroke layer stays wet and the next case again has
        // something to dry.
        EXPECT_TRUE(rendererDry());
        rendererDrawFrame();
        ASSERT_EQ(ran.size(), 1u);
        EXPECT_EQ(ran[0], c.expected);
    }
    rendererSetBrush(nullptr, nullptr, BrushKind::None);
}

// ---- Listeners re-entering the engine ------------------------------------------------------

// A handler that sends every callback kind of the shim to the test's listener.
HostObject gListener;
void sendEveryCallback(RenderEvent&) {
    HostByteArray bytes = hostNewByteArray(nullptr, "x", 2);
    // These are the same sixteen callbacks as the selectors of the test below. That test compares
    // the number received with the number of selectors, so a callback added here needs its
    // selector there.
    for (const HostCallbackInfo* cb :
         {&hostcb::onUndoStackStackEvent, &hostcb::onUndoStackUnstackEvent, &hostcb::onUndoStackUndoEvent,
          &hostcb::onUndoStackRedoEvent, &hostcb::onPresetLoaded, &hostcb::onLayerBaseRawDataSet,
          &hostcb::onLayerBasePNGSet, &hostcb::onPaperSet, &hostcb::onRender, &hostcb::onLayerRawDataReady,
          &hostcb::onPreviewPNGReady, &hostcb::onPreviewRawDataReady, &hostcb::onFillingNeeded,
          &hostcb::onReplayNeeded, &hostcb::onAppendData, &hostcb::onRecordNeeded}) {
        const std::string sig = cb->signature;
        if (sig == "()V")
            rendererSendCallback(gListener, *cb, {});
        else if (sig == "(I)V")
            rendererSendCallback(gListener, *cb, {1});
        else if (sig == "(III)V")
            rendererSendCallback(gListener, *cb, {1, 2, 3});
        else if (sig == "(I[B)V")
            rendererSendCallback(gListener, *cb, {1, bytes});
        else if (sig == "(ZFFFIZ)V")
            rendererSendCallback(gListener, *cb, {true, 0.5f, 0.5f, 0.5f, 0, false});
        else
            rendererSendCallback(gListener, *cb, {bytes});
    }
}

TEST_F(RendererTest, ListenersReEnterTheEngineFromEveryCallback) {
    init();
    core::LogCapture log;
    auto listener = core::make<RecordingListener>();
    gListener = listener;
    int addsRun = 0;
    static int* gAdds;
    // The handler takes no captures, so it reaches the counter through this static pointer, which
    // is set on entry because the counter is a local of this run.
    gAdds = &addsRun;
    // Counts instead of adding a layer. The final layer count of 2 can then be read as proof that
    // the reset and init were refused, without added layers blurring it.
    requestHandlerReplaceForTest(RequestKind::AddLayer, [](RenderEvent&) { ++*gAdds; });
    // The preview request is just the vehicle: its handler runs while a frame drains the queue,
    // which puts the callbacks inside rendererDrawFrame.
    requestHandlerReplaceForTest(RequestKind::GetPreviewPNG, sendEveryCallback);
    // A trailing colon marks a selector that takes an argument; onPaperSet and onRecordNeeded have
    // none.
    const char* selectors[] = {"onUndoStackStackEvent:", "onUndoStackUnstackEvent:", "onUndoStackUndoEvent:",
                               "onUndoStackRedoEvent:", "onPresetLoaded:", "onLayerBaseRawDataSet:",
                               "onLayerBasePNGSet:", "onPaperSet", "onRender:", "onLayerRawDataReady:",
                               "onPreviewPNGReady:", "onPreviewRawDataReady:", "onFillingNeeded:",
                               "onReplayNeeded:", "onAppendData:", "onRecordNeeded"};
    for (const char* sel : selectors)
        listener->respondTo(sel, [](const core::Value&) {
            // Locking, queued and lock-free calls, and the three that are refused here.
            rendererSetColor(0.1f, 0.2f, 0.3f);
            rendererSetLayerOpacity(1, 0, 0.5f);
            (void)rendererGetLayerCount();
            (void)rendererCanUndo();
            rendererAddLayer(0);
            rendererDrawFrame();
            rendererInit(10, 10, 1, 1);
            rendererReset();
        });
    rendererGetPreviewPNG(listener, 0, 0, 0);
    ASSERT_TRUE(finishesWithin([] {}));  // the thread helper itself works
    // Runs on the test's own thread, since drawing needs the GL context that is current here; for
    // that reason it has no time limit around it.
    rendererDrawFrame();
    EXPECT_EQ(listener->received.size(), std::size(selectors));
    // Sixteen callbacks each queue one AddLayer, and all sixteen have run by the time this single
    // frame returns.
    EXPECT_EQ(addsRun, int(std::size(selectors))) << "requests queued by callbacks run in the same drain";
    EXPECT_EQ(rendererGetLayerCount(), 2) << "reset and init were refused";
    EXPECT_FLOAT_EQ(rendererState().colors.colorG, 0.2f);
    EXPECT_TRUE(hasLine(log, "rendererDrawFrame called from inside a host callback: refused."));
    EXPECT_TRUE(hasLine(log, "rendererInit called from inside a host callback: refused."));
    EXPECT_TRUE(hasLine(log, "rendererReset called from inside a host callback: refused."));
    // The global would otherwise keep the listener, and the actions stored in it, beyond the end
    // of the test.
    gListener.reset();
}

TEST_F(RendererTest, EventQueueLogsEachBatchAndRunsRequestsQueuedByHandlers) {
    init();
    core::LogCapture log;
    static std::vector<std::string> order;
    // The list is static so that handlers without captures can reach it, and a repeated run would
    // find the old entries without this.
    order.clear();
    requestHandlerReplaceForTest(RequestKind::Move, [](RenderEvent&) {
        order.push_back("move");
        rendererDuplicateLayer(1);  // queued from inside a handler
    });
    requestHandlerReplaceForTest(RequestKind::Duplicate, [](RenderEvent&) { order.push_back("duplicate"); });
    requestHandlerReplaceForTest(RequestKind::Merge, [](RenderEvent&) { order.push_back("merge"); });
    rendererMoveLayer(0, 1);
    rendererMergeLayers(1, 0);
    rendererDrawFrame();
    // Merge comes before duplicate although the move handler queued the duplicate first thing: a
    // request queued by a handler joins the next batch, behind the rest of the current one.
    EXPECT_EQ((std::vector<std::string>{"move", "merge", "duplicate"}), order);
    int batches = 0;
    for (const auto& l : log.lines()) batches += l == "Event queue not empty: managing events." ? 1 : 0;
    // Move and merge form the first batch and the duplicate the second, all within one
    // rendererDrawFrame.
    EXPECT_EQ(batches, 2);
    EXPECT_TRUE(hasLine(log, "New event: Move"));
    EXPECT_TRUE(hasLine(log, "New event: Duplicate"));
}

TEST_F(RendererTest, MaskOfTheWrongSizeIsDropped) {
    init();
    core::LogCapture log;
    std::vector<RequestKind> ran;
    recordRequestKinds(&ran, {RequestKind::SetMaskPixels, RequestKind::EraseLayerWithMask});
    rendererSetMaskPixels(std::make_shared<core::Data>(10));
    // 64 x 48 pixels of four bytes each make the 12288 bytes named in the messages.
    rendererSetMaskPixels(std::make_shared<core::Data>(size_t(kWidth * kHeight * 4)));
    rendererSetMaskPixels(nullptr);
    rendererEraseLayerWithMask(1, std::make_shared<core::Data>(3));
    rendererDrawFrame();
    // Two of the three mask calls get through: the full-size mask and the null one. The erase is
    // still queued although its mask was dropped, so a bad mask cancels SetMaskPixels but not
    // EraseLayerWithMask.
    EXPECT_EQ((std::vector<RequestKind>{RequestKind::SetMaskPixels, RequestKind::SetMaskPixels,
                                        RequestKind::EraseLayerWithMask}),
              ran);
    // The real handlers are replaced here, so this message shows that the size is checked outside
    // them.
    EXPECT_TRUE(hasLine(log, "SetMaskPixels: 10 bytes do not match the canvas (12288 expected): dropped."));
    EXPECT_TRUE(hasLine(log, "EraseLayerWithMask: 3 bytes do not match the canvas (12288 expected): dropped."));
}

}  // namespace
