// The frame composites only what changed: after every kind of change, the screen it leaves is
// the screen a full composite of every layer draws (the frames draw the layers under the
// current one from a copy of them, the reference does not), and where it draws less (an undo,
// a frame without new paint) the pixels outside the change are not touched.
#include "BrushKindTest.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "engine/composite_changes.h"
#include "engine/layer_events.h"

namespace {

using namespace brushkindtest;

constexpr int kW = 160, kH = 120;

std::string stampPreset() {
    return std::string("<Preset layerWet=\"false\"><Brush brushWidth=\"10\" color.a=\"0.8\" ") + kDab + "/></Preset>";
}

std::string wetDualPreset() {
    return std::string("<Preset layerWet=\"true\" layerDarkenEdgesMode=\"multiply\" layerDarkenEdgesSize=\"2\" "
                       "layerDarkenEdgesBlurSize=\"2\" layerDarkenEdgesOpacity=\"1\" layerDarkenEdgesNoise=\"0\">"
                       "<Dual alphaMode=\"multiply\"/><Brush brushWidth=\"12\" color.a=\"1\" ") +
           kDab + "/><Brush brushWidth=\"12\" color.a=\"0.6\" " + kDab + "/></Preset>";
}

class CompositeChangesTest : public BrushKindTest {
protected:
    void SetUp() override {
        BrushKindTest::SetUp();
        if (IsSkipped()) return;
        initWithLayers(kW, kH, 4, viewW_, viewH_);
        if (viewW_ > 0) rendererSetViewFrame(kViewX, kViewY, kW, kH);
        put(1, layertest::pattern(kW, kH, 1, 10, 10, 120, 90, 200));
        put(2, layertest::pattern(kW, kH, 2, 40, 30, 150, 110, 140));
        rendererSetCurrentLayerIndex(3);
        frame();
    }
    // A frame that composites every layer, without the copy of the layers under the current
    // one that the other frames draw from.
    void fullFrame() {
        compositeSetLayersBelowCopy(false);
        compositeMarkFull();
        frame();
        compositeSetLayersBelowCopy(true);
    }
    // The screen the last frame left against the one a full composite of the same state draws.
    void expectFullComposite(const std::string& what) {
        const std::vector<uint8_t> shown = screen();
        fullFrame();
        EXPECT_EQ(layertest::maxDifference(shown, screen()), 0) << what;
    }
    // A stroke through the points with a frame after every point, each frame checked.
    void checkedStroke(const std::vector<std::pair<float, float>>& points, const std::string& what) {
        uint64_t t = time_;
        rendererOnTouchBegan(t, points[0].first, points[0].second);
        frame();
        expectFullComposite(what + ": first frame");
        for (size_t i = 1; i < points.size(); ++i) {
            t += 16;
            rendererOnTouchMoved(t, points[i].first, points[i].second);
            frame();
            expectFullComposite(what + ": frame " + std::to_string(i));
        }
        rendererOnTouchEnded(t + 16, points.back().first, points.back().second);
        frame();
        expectFullComposite(what + ": stroke end");
        time_ = t + 1000;
    }
    // Paints one screen pixel magenta behind the engine's back.
    void poison(int x, int y) {
        gl::HeadlessGL::shared().defaultFramebuffer(fbWidth_, fbHeight_).bind();
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, fbHeight_ - 1 - y, 1, 1);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    bool poisoned(int x, int y) {
        const std::vector<uint8_t> px = screen();
        const uint8_t* p = at(px, fbWidth_, x, y);
        return p[0] == 255 && p[1] == 0 && p[2] == 255;
    }
    // The view the drawing is shown in, and where: the drawing's own size at its origin unless
    // a fixture sets a size.
    static constexpr int kViewX = 30, kViewY = 40;
    int viewW_ = 0, viewH_ = 0;
};

TEST_F(CompositeChangesTest, EveryChangeLeavesTheScreenAFullCompositeDraws) {
    loadPreset("stamp.01.xml", stampPreset());
    expectFullComposite("preset loaded");
    rendererSetColor(0.9f, 0.2f, 0.1f);
    checkedStroke(line(20, 100, 40), "stamp stroke");
    // Repeated points lay no dab: those frames composite nothing and must still be right.
    checkedStroke({{30, 70}, {30, 70}, {30, 70}, {60, 80}, {60, 80}, {90, 75}}, "stroke with still frames");

    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"undo", [] { rendererUndo(); }},
        {"second undo", [] { rendererUndo(); }},
        {"redo", [] { rendererRedo(); }},
        {"hide a layer", [] { rendererSetLayerHidden(2, 1); }},
        {"show it again", [] { rendererSetLayerHidden(2, 0); }},
        {"layer opacity", [] { rendererSetLayerOpacity(1, 1, 0.5f); }},
        {"undo of the opacity", [] { rendererUndo(); }},
        {"multiply mode", [] { rendererSetLayerCompositingMode(2, 1); }},
        {"move a layer", [] { rendererMoveLayer(1, 2); }},
        {"add a layer", [] { rendererAddLayer(1); }},
        {"delete it", [] { rendererDeleteLayer(4); }},
        {"flip", [] { rendererFlipLayer(1, 1); }},
        {"erase a layer", [] { rendererEraseLayer(2, 1); }},
        {"undo the erase", [] { rendererUndo(); }},
        {"bucket fill", [] { rendererFillLayerWithColorAtPosition(3, {}, {}, {}, 150, 10, 1, 1, 1); }},
        {"undo the fill", [] { rendererUndo(); }},
        {"clear colour", [] { rendererSetClearColor(0.3f, 0.6f, 0.1f); }},
        {"zoomed view", [] { rendererSetViewFrame(-40, -30, 2 * kW, 2 * kH); }},
        {"undo under zoom", [] { rendererUndo(); }},
        {"redo under zoom", [] { rendererRedo(); }},
    };
    for (const Step& step : steps) {
        step.run();
        frame();
        expectFullComposite(step.name);
    }
    checkedStroke(line(10, 70, 50), "stroke under zoom");
    rendererSetViewFrame(0, 0, kW, kH);
    frame();
    expectFullComposite("view back");

    // A tap, the eraser, a wet stroke and its drying.
    rendererOnTouchBegan(time_, 50, 100);
    rendererOnTouchEnded(time_ + 10, 50, 100);
    time_ += 1000;
    frame();
    expectFullComposite("tap");
    loadPreset("eraser.01.xml", eraserPreset());
    checkedStroke(line(30, 130, 60), "eraser stroke");
    loadPreset("dual.01.xml", dualPreset());
    checkedStroke(line(30, 130, 20), "dual stroke");
    loadPreset("pattern.01.xml", alphaPreset());
    checkedStroke(line(30, 130, 100), "alpha brush stroke");
    loadPreset("smudge.01.xml", "<Preset layerWet=\"false\"><Smudge id=\"s\" width=\"8\" flow=\"0.1\" rate=\"0.9\" opacity=\"1\"/></Preset>");
    rendererSetCurrentLayerIndex(1);
    frame();
    checkedStroke(line(30, 110, 40), "smudge stroke");
    rendererSetCurrentLayerIndex(3);
    frame();
    loadPreset("watercolor.01.xml", wetDualPreset());
    checkedStroke(line(20, 140, 90), "wet stroke");
    ASSERT_TRUE(rendererNeedsDrying());
    ASSERT_TRUE(rendererDry());
    frame();
    expectFullComposite("drying");
    rendererUndo();
    frame();
    expectFullComposite("undo of the drying");
}

TEST_F(CompositeChangesTest, UndoAndStillFramesLeaveTheRestOfTheScreenAlone) {
    loadPreset("stamp.01.xml", stampPreset());
    rendererSetColor(0.1f, 0.3f, 0.9f);
    stroke(line(20, 60, 30));
    const std::vector<uint8_t> painted = screen();

    poison(150, 110);
    frame();
    EXPECT_TRUE(poisoned(150, 110)) << "a frame without changes composites nothing";

    rendererUndo();
    frame();
    EXPECT_TRUE(poisoned(150, 110)) << "the undo composites only the stroke's rectangle";
    EXPECT_NE(layertest::maxDifference(painted, screen()), 0) << "the stroke is gone from the screen";
    const std::vector<uint8_t> undone = screen();
    fullFrame();
    EXPECT_FALSE(poisoned(150, 110));
    // Apart from the poisoned pixel the undo's frame was the full composite.
    std::vector<uint8_t> full = screen();
    std::memcpy(&full[(size_t(110) * kW + 150) * 4], at(undone, kW, 150, 110), 4);
    EXPECT_EQ(layertest::maxDifference(undone, full), 0);

    rendererSetLayerHidden(1, 1);
    frame();
    poison(150, 110);
    rendererSetLayerHidden(1, 0);
    frame();
    EXPECT_FALSE(poisoned(150, 110)) << "a layer shown again is composited in full";
}

// A fill inside a closed line changes its layer only within the region's bounds: the frame
// composites those alone, what it shows is what a full composite shows, and the undo puts
// the layer back exactly from a snapshot of the bounds.
TEST_F(CompositeChangesTest, FillCompositesTheBoundsOfItsRegion) {
    layertest::Image ring(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float d = std::hypot(x + 0.5f - 45.5f, y + 0.5f - 50.5f);
            const float a = std::clamp(1.0f - (std::fabs(d - 20) - 2.0f), 0.0f, 1.0f);
            ring.set(x, y, uint8_t(std::lround(0.2f * a * 255)), uint8_t(std::lround(0.6f * a * 255)), 0,
                     uint8_t(std::lround(a * 255)));
        }
    put(3, ring);
    compositeMarkFull();
    frame();
    const std::vector<uint8_t> before = pixelsOf(3);
    poison(150, 110);
    rendererSetColor(0.9f, 0.3f, 0.2f);
    rendererFillLayerWithColorAtPosition(3, {}, {}, {}, 45, 50, 1, 1, 1);
    frame();
    EXPECT_TRUE(poisoned(150, 110)) << "the fill composites only its region's bounds";
    const std::vector<uint8_t> filled = pixelsOf(3);
    EXPECT_NE(layertest::maxDifference(filled, before), 0) << "the fill painted";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (std::hypot(x + 0.5f - 45.5f, y + 0.5f - 50.5f) > 24) {
                ASSERT_EQ(std::memcmp(at(filled, kW, x, y), at(before, kW, x, y), 4), 0)
                    << "outside the ring at " << x << ", " << y;
            }
    const std::vector<uint8_t> shown = screen();
    fullFrame();
    std::vector<uint8_t> full = screen();
    std::memcpy(&full[(size_t(110) * kW + 150) * 4], at(shown, kW, 150, 110), 4);
    EXPECT_EQ(layertest::maxDifference(shown, full), 0);

    rendererUndo();
    frame();
    EXPECT_EQ(layertest::maxDifference(pixelsOf(3), before), 0) << "the undo restores the layer exactly";
    expectFullComposite("undo of the bounded fill");
    rendererRedo();
    frame();
    EXPECT_EQ(layertest::maxDifference(pixelsOf(3), filled), 0) << "the redo paints it again";
    expectFullComposite("redo of the bounded fill");
}

// Undo and redo write their pixels into a layer under the current one: the frame's copy of
// those layers follows.
TEST_F(CompositeChangesTest, UndoIntoALayerUnderTheCurrentOneIsShown) {
    loadPreset("stamp.01.xml", stampPreset());
    rendererSetColor(0.2f, 0.8f, 0.3f);
    rendererSetCurrentLayerIndex(2);
    frame();
    stroke(line(20, 120, 60));
    rendererSetCurrentLayerIndex(3);
    frame();
    expectFullComposite("the stroked layer under the current one");
    const std::vector<uint8_t> stroked = screen();
    rendererUndo();
    frame();
    expectFullComposite("undo of the stroke under the current layer");
    EXPECT_NE(layertest::maxDifference(stroked, screen()), 0) << "the stroke is gone from the screen";
    rendererRedo();
    frame();
    expectFullComposite("redo of the stroke under the current layer");
    EXPECT_EQ(layertest::maxDifference(stroked, screen()), 0);
    // Pixels written into a rectangle of that layer, as an undo writes them, and nothing else.
    const std::vector<uint8_t> red(size_t(30) * 20 * 4, 200);
    layerWriteRect(layer(2), 50, 40, 30, 20, red.data());
    frame();
    expectFullComposite("a rectangle written into the layer under the current one");
    EXPECT_NE(layertest::maxDifference(stroked, screen()), 0) << "the rectangle is on the screen";
}

// Requests drained in one frame change a rectangle each (two undos of strokes far apart): the
// frame composites all of them.
TEST_F(CompositeChangesTest, RequestsOfOneFrameCompositeEveryRectangleTheyChange) {
    loadPreset("stamp.01.xml", stampPreset());
    rendererSetColor(0.9f, 0.2f, 0.1f);
    stroke(line(20, 60, 20));
    stroke(line(100, 140, 100));
    const std::vector<uint8_t> painted = screen();
    rendererUndo();
    rendererUndo();
    frame();
    expectFullComposite("two undos in one frame");
    EXPECT_NE(layertest::maxDifference(painted, screen()), 0) << "the strokes are gone";
    rendererRedo();
    rendererRedo();
    frame();
    expectFullComposite("two redos in one frame");
    EXPECT_EQ(layertest::maxDifference(painted, screen()), 0) << "the strokes are back";
}

// Dabs a diameter apart: the first dab waits for a second one, through frames without a new
// point, and the frame that draws it shows it though that frame's new dabs lie beside it.
TEST_F(CompositeChangesTest, ADabHeldBackIsShownByTheFrameThatDrawsIt) {
    loadPreset("spaced.01.xml", "<Preset layerWet=\"false\"><Brush brushWidth=\"10\" color.a=\"0.8\" flow=\"1\" "
                                "brushName=\"brushDab:0\" shader=\"coloredPremultipliedAlphaOnlyShader\"/></Preset>");
    rendererSetColor(0.1f, 0.5f, 0.9f);
    const std::vector<uint8_t> before = screen();
    rendererOnTouchBegan(time_, 20, 60);
    frame();
    rendererOnTouchMoved(time_ + 16, 20.5f, 60);  // less than a step: the first dab waits
    frame();
    expectFullComposite("a dab held back");
    frame();  // no new point
    expectFullComposite("a frame without a new point");
    rendererOnTouchMoved(time_ + 48, 60, 60);
    frame();
    expectFullComposite("the frame that draws the held dab");
    const std::vector<uint8_t> drawn = screen();
    EXPECT_NE(std::memcmp(at(drawn, kW, 20, 60), at(before, kW, 20, 60), 4), 0) << "the first dab is shown";
    rendererOnTouchEnded(time_ + 64, 60, 60);
    frame();
    expectFullComposite("stroke end");
    time_ += 1000;
}

// A drawing smaller than its view, in the middle of it with the clear colour around: partial
// composites are placed in the view's pixels (rows counted from the view's bottom), and a
// change of the clear colour, of the view's frame or of the paper is composited in full.
class CompositeInALargerViewTest : public CompositeChangesTest {
protected:
    CompositeInALargerViewTest() {
        viewW_ = 230;
        viewH_ = 200;
    }
};

TEST_F(CompositeInALargerViewTest, EveryChangeLeavesTheScreenAFullCompositeDraws) {
    loadPreset("stamp.01.xml", stampPreset());
    expectFullComposite("the drawing inside the view");
    rendererSetColor(0.9f, 0.2f, 0.1f);
    // View points: the drawing starts at (kViewX, kViewY).
    checkedStroke(line(50, 170, 80), "stroke");
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"undo", [] { rendererUndo(); }},
        {"redo", [] { rendererRedo(); }},
        {"bucket fill", [] { rendererFillLayerWithColorAtPosition(3, {}, {}, {}, 60, 150, 1, 1, 1); }},
        {"undo the fill", [] { rendererUndo(); }},
        {"clear colour", [] { rendererSetClearColor(0.3f, 0.6f, 0.1f); }},
        {"its red alone", [] { rendererSetClearColor(0.8f, 0.6f, 0.1f); }},
        {"its green alone", [] { rendererSetClearColor(0.8f, 0.1f, 0.1f); }},
        {"its blue alone", [] { rendererSetClearColor(0.8f, 0.1f, 0.9f); }},
        {"pan", [] { rendererSetViewFrame(50, 60, kW, kH); }},
        {"zoom out", [] { rendererSetViewFrame(70, 80, kW / 2, kH / 2); }},
        {"back", [] { rendererSetViewFrame(kViewX, kViewY, kW, kH); }},
        {"hide the paper", [] { rendererSetLayerHidden(0, 1); }},
        {"show it again", [] { rendererSetLayerHidden(0, 0); }},
    };
    for (const Step& step : steps) {
        step.run();
        frame();
        expectFullComposite(step.name);
    }
    rendererSetCurrentLayerIndex(2);
    frame();
    checkedStroke(line(60, 150, 120), "stroke on a layer under the top one");
    rendererSetCurrentLayerIndex(3);
    frame();
    rendererUndo();
    frame();
    expectFullComposite("undo into the layer under the current one");
}

// A frame starts from the copy of the layers under the current one by copying its pixels,
// not by drawing it: in a framebuffer larger than the view, what a full composite and frames
// whose box crosses the view's edge leave, inside the view and outside it, is what the same
// frames leave when they draw every layer.
TEST_F(CompositeChangesTest, CopyUnderTheCurrentLayerLeavesWhatDrawingTheLayersLeaves) {
    constexpr int fbW = kW + 24, fbH = kH + 16;  // the view is its lower left part
    const std::vector<uint8_t> written(size_t(40) * 30 * 4, 170);
    struct Step {
        const char* name;
        std::function<void()> run;
        bool partial;
    };
    const Step steps[] = {
        {"full composite", [] { compositeMarkFull(); }, false},
        {"stroke at the top right corner", [this] { stroke(line(kW - 30, kW + 10, 2)); }, false},
        {"its undo", [] { rendererUndo(); }, true},
        {"its redo", [] { rendererRedo(); }, true},
        // As an undo writes them: into the current layer and into one under it.
        {"pixels at the bottom left corner", [&] { layerWriteRect(layer(3), 0, 0, 40, 30, written.data()); }, true},
        {"pixels under the current layer", [&] { layerWriteRect(layer(2), kW - 40, kH - 30, 40, 30, written.data()); },
         true},
    };
    auto poisonAll = [] {
        gl::HeadlessGL::shared().defaultFramebuffer(fbW, fbH).bind();
        glDisable(GL_SCISSOR_TEST);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    auto run = [&](bool copy) {
        std::vector<std::vector<uint8_t>> shown;
        rendererReset();
        fbWidth_ = fbW;
        fbHeight_ = fbH;
        gl::HeadlessGL::shared().defaultFramebuffer(fbW, fbH).bind();
        rendererInit(kW, kH, 1, 1);
        rendererSetViewSize(kW, kH, 1, 1);
        for (int i = 2; i < 4; ++i) rendererAddLayer(0);
        frame();
        put(1, layertest::pattern(kW, kH, 1, 10, 10, 120, 90, 200));
        put(2, layertest::pattern(kW, kH, 2, 0, 0, kW, kH, 140));
        rendererSetCurrentLayerIndex(3);
        compositeSetLayersBelowCopy(copy);
        loadPreset("stamp.01.xml", stampPreset());
        rendererSetColor(0.9f, 0.4f, 0.1f);
        frame();
        for (const Step& step : steps) {
            poisonAll();
            step.run();
            frame();
            shown.push_back(screen());
        }
        compositeSetLayersBelowCopy(true);
        return shown;
    };
    const auto drawn = run(false);
    const auto copied = run(true);
    ASSERT_EQ(drawn.size(), std::size(steps));
    ASSERT_EQ(copied.size(), std::size(steps));
    auto isPoison = [](const std::vector<uint8_t>& px, int x, int y) {
        const uint8_t* p = at(px, fbW, x, y);  // top row first
        return p[0] == 255 && p[1] == 0 && p[2] == 255;
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].name);
        EXPECT_EQ(layertest::maxDifference(copied[i], drawn[i]), 0);
        // The scene covers what it means to: the full composite clears outside the view too,
        // the partial ones composite a part of the view.
        EXPECT_NE(isPoison(drawn[i], fbW - 1, 0), !steps[i].partial);
        if (steps[i].partial) {
            EXPECT_TRUE(isPoison(drawn[i], kW / 2, fbH - kH / 2)) << "a part of the view";
        }
    }
    // The undo's box reaches a pixel past the view's top right corner.
    EXPECT_FALSE(isPoison(drawn[2], kW, fbH - kH - 1));
}

}  // namespace
