#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "engine/brushes/brush_input.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/brushes/wet_paint_buffer.h"
#include "engine/gl_utils.h"
#include "engine/shaders.h"
#include "engine/textures.h"
#include "../support/engine_test_env.h"

namespace {

struct Dab {
    float x, y;    // centre
    float halfW;   // half the distance between corners 0 and 2
    float angle;   // direction of corner 0 -> corner 2
};

Dab dabAt(int slot) {
    const float* p = brushBatch(0).positions + slot * 8;
    Dab d;
    d.x = (p[0] + p[2] + p[4] + p[6]) / 4;
    d.y = (p[1] + p[3] + p[5] + p[7]) / 4;
    d.halfW = std::hypot(p[4] - p[0], p[5] - p[1]) / 2;
    d.angle = std::atan2(p[5] - p[1], p[4] - p[0]);
    return d;
}

// Two drawings of the same size are the same to the byte (else: how many bytes differ, and
// by how much at most).
void expectSamePixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    ASSERT_EQ(a.size(), b.size());
    int differing = 0, largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        differing += d > 0;
        largest = std::max(largest, d);
    }
    EXPECT_EQ(largest, 0) << differing << " bytes differ";
}

class StampBrushTest : public enginetest::GLTest {
protected:
    void SetUp() override {
        enginetest::GLTest::SetUp();
        if (IsSkipped()) return;
        brushInputForTest() = BrushInput{};
        brushSetRandomSeed(7);
        brushSelectBatch(0);
        brushDrawStats() = BrushDrawStats{true, {}, 0};
        object = brushCreate();
        b = brushCast(object);
        ASSERT_NE(b, nullptr);
        useCanvas(64, 64);
    }
    void TearDown() override {
        if (object) brushFree(object);
        enginetest::GLTest::TearDown();
    }
    void useCanvas(int w, int h) {
        framebuffer(w, h);
        glViewport(0, 0, w, h);
        ffSelectMatrix(FFMatrix::Projection);
        ffIdentity();
        ffOrtho(0, float(w), float(h), 0, -1, 1);
        ffSelectMatrix(FFMatrix::None);
    }
    void clear(float r, float g, float bl, float a) {
        glClearColor(r, g, bl, a);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    std::vector<uint8_t> pixel(int x, int y) {
        std::vector<uint8_t> px(4);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    void stroke(const std::vector<float>& xs, float y = 32) {
        object->ops->beginStroke(object);
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            float rect[4];
            object->ops->drawSegment(object, xs[i], y, xs[i + 1], y, 1, rect);
        }
    }
    BrushObject* object = nullptr;
    Brush* b = nullptr;
};

TEST_F(StampBrushTest, DabsKeepFlowTimesDiameterAcrossSegmentBoundaries) {
    const struct {
        float flow, width;
        std::vector<float> cuts;  // x of the stroke's points
    } cases[] = {
        {0.1f, 10, {0, 3.3f, 10.4f, 10.8f, 23.7f, 28.7f}},  // step 1
        {0.25f, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10.5f}},  // step 2, segments shorter than a step
        {0.5f, 4, {5, 25.1f}},                              // step 2, one segment
    };
    for (const auto& c : cases) {
        b->flow = c.flow;
        b->brushWidth = c.width;
        stroke(c.cuts);
        const float step = c.flow * c.width;
        const float length = c.cuts.back() - c.cuts.front();
        const int expected = int(std::floor(length / step)) + 1;
        ASSERT_EQ(b->pendingCount, expected) << "flow " << c.flow;
        for (int k = 0; k < expected; ++k) {
            EXPECT_NEAR(dabAt(k).x, c.cuts.front() + k * step, 1e-3) << "dab " << k << " flow " << c.flow;
            EXPECT_FLOAT_EQ(dabAt(k).y, 32);
        }
    }
}

// A brush drawn in two passes (GL_MAX) draws every 64 dabs; any other holds up to 1024.
TEST_F(StampBrushTest, BatchesDrawUpToTheirLimitAtOnce) {
    b->flow = 0.1f;
    b->brushWidth = 10;  // step 1: dabs at 0 .. 129
    struct Case {
        const char* what;
        GLenum equation;
        int pendingAfterStroke;
        std::vector<int> indexCounts;
    };
    const Case cases[] = {
        {"one pass", GL_FUNC_ADD, 130, {780}},
        {"two passes", GL_MAX, 2, {384, 384, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        brushDrawStats().indexCounts.clear();
        b->blendFunc = c.equation;
        stroke({0, 129.5f});
        EXPECT_EQ(b->pendingCount, c.pendingAfterStroke);
        float rect[4];
        EXPECT_EQ(object->ops->flushDabs(object, 0, rect), 1);
        EXPECT_EQ(brushDrawStats().indexCounts, c.indexCounts);
        EXPECT_EQ(b->drawnCount, 130);
    }
    const uint16_t* idx = brushBatchIndices();
    EXPECT_EQ(std::vector<int>(idx + 6, idx + 12), (std::vector<int>{4, 5, 6, 5, 7, 6}));
    EXPECT_EQ(std::vector<int>(idx + 6 * 1023, idx + 6 * 1024), (std::vector<int>{4092, 4093, 4094, 4093, 4095, 4094}));
}

// Overlapping dabs drawn in batches of up to 1024 land as in batches of 64: a stroke of
// thousands of translucent dabs, with jitter, gives the same pixels either way.
// A brush of one dab texture draws up to 1024 dabs at once, one of several textures picks a
// texture for each draw and keeps to 64: either way the pixels of draws of 64.
TEST_F(StampBrushTest, LargeBatchesDrawTheSamePixels) {
    struct Case {
        const char* dab;
        int batch;  // dabs per draw with large batches
    };
    const Case cases[] = {{"brushDab:1", 1024}, {"brushes/chisel.mipmap0.png:brushes/graphite.mipmap0.png", 64}};
    useCanvas(160, 96);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dab);
        std::vector<uint8_t> drawn[2];
        size_t draws[2] = {0, 0};
        int dabs = 0;
        for (int large = 0; large < 2; ++large) {
            // A fresh brush each time: the jitter and the angle carry over from stroke to stroke.
            brushFree(object);
            brushSetRandomSeed(11);
            object = brushCreate();
            b = brushCast(object);
            ASSERT_NE(b, nullptr);
            b->brushWidth = b->tapWidth = 14;
            b->flow = 0.02f;
            b->angleJitter = 0.5f;
            b->opacityJitter = 0.5f;
            b->color[0] = 0.8f;
            b->color[1] = 0.3f;
            b->color[3] = 0.2f;
            brushSetBrushName(b, c.dab);
            object->ops->setShader(object, "coloredPremultipliedAlphaOnlyShader");
            brushSetLargeBatches(large == 1);
            brushDrawStats().indexCounts.clear();
            clear(0.1f, 0.2f, 0.3f, 0.5f);
            stroke({10, 150, 20, 140, 30, 130, 40, 120, 50, 110, 60, 100}, 48);
            float rect[4];
            object->ops->flushDabs(object, 1, rect);
            drawn[large] = framebuffer().readPixels(false);
            draws[large] = brushDrawStats().indexCounts.size();
            dabs = b->drawnCount;
        }
        brushSetLargeBatches(true);
        EXPECT_GT(dabs, 1024);
        EXPECT_EQ(draws[0], size_t((dabs + 63) / 64));
        EXPECT_EQ(draws[1], size_t((dabs + c.batch - 1) / c.batch)) << "draws of up to " << c.batch << " dabs";
        expectSamePixels(drawn[0], drawn[1]);
    }
}

TEST_F(StampBrushTest, LoneFirstDabWaitsAndBecomesATap) {
    b->brushWidth = 10;
    b->tapWidth = 30;
    stroke({10, 10.2f});  // one dab at the start
    float rect[4];
    EXPECT_EQ(object->ops->flushDabs(object, 0, rect), 0);  // held back
    object->ops->endStroke(object);
    EXPECT_EQ(object->ops->flushDabs(object, 0, rect), 1);
    EXPECT_EQ(brushDrawStats().indexCounts, (std::vector<int>{6}));
    EXPECT_NEAR(dabAt(0).halfW, 15, 1e-4);  // the tap's radius, not the stroke's
    EXPECT_NEAR(dabAt(0).x, 10, 1e-4);
    EXPECT_NEAR(rect[2], 30, 1e-3);
}

TEST_F(StampBrushTest, WholeStrokeBetweenTwoFramesIsNotCollapsedIntoATap) {
    // The touch up can reach the brush before the frame lays the stroke's dabs, or after.
    for (bool endFirst : {true, false}) {
        SCOPED_TRACE(endFirst ? "touch up before the frame" : "touch up after the segments");
        brushDrawStats() = BrushDrawStats{true, {}, 0};
        b->flow = 0.1f;
        b->brushWidth = 10;
        object->ops->beginStroke(object);
        if (endFirst) object->ops->endStroke(object);
        float rect[4];
        object->ops->drawSegment(object, 0, 32, 20.5f, 32, 1, rect);  // 21 dabs, none drawn yet
        if (!endFirst) object->ops->endStroke(object);
        EXPECT_EQ(object->ops->flushDabs(object, 0, rect), 1);
        EXPECT_EQ(brushDrawStats().indexCounts, (std::vector<int>{21 * 6}));
        EXPECT_EQ(b->drawnCount, 21);
        EXPECT_FALSE(b->tapPending);
    }
}

TEST_F(StampBrushTest, ZeroLengthStrokeEndsAsOneTapAtTheCursor) {
    b->tapWidth = 12;
    stroke({40, 40});
    EXPECT_EQ(b->pendingCount, 1);  // the dab at the start
    object->ops->endStroke(object);
    float rect[4];
    object->ops->flushDabs(object, 1, rect);
    EXPECT_EQ(brushDrawStats().indexCounts.size(), 1u);
    EXPECT_NEAR(dabAt(0).x, 40, 1e-4);
    EXPECT_NEAR(dabAt(0).halfW, 6, 1e-4);
}

TEST_F(StampBrushTest, NonPositiveStepsStillEndTheWalk) {
    const struct {
        float flow, tiltFlow;
        int stylus;
    } cases[] = {{0, 0, 0}, {-1, 0, 0}, {0.1f, -2, 1}};
    for (const auto& c : cases) {
        b->flow = c.flow;
        b->tiltFlow = c.tiltFlow;
        b->brushWidth = 10;
        brushInputForTest().stylusFlag = c.stylus;
        brushInputForTest().altitude = 0;  // full tilt with the stylus
        stroke({0, 2});
        EXPECT_GT(b->drawnCount + b->pendingCount, 1) << c.flow;
        EXPECT_LE(b->drawnCount + b->pendingCount, 201) << c.flow;  // 2 / 0.01 + 1
    }
}

TEST_F(StampBrushTest, TiltActsOnlyWithTheStylusFlag) {
    b->brushWidth = 10;
    b->tiltScaleX = 2;
    brushInputForTest().altitude = 0;  // what a finger's stylus values read
    brushInputForTest().stylusActive = 1;
    stroke({10, 10.1f});
    EXPECT_NEAR(dabAt(0).halfW, 5, 1e-4);
    brushInputForTest().stylusFlag = 1;
    stroke({10, 10.1f});
    EXPECT_GT(dabAt(0).halfW, 5.5f);
}

TEST_F(StampBrushTest, DebugDrawsOneDabPerSegmentAtItsStart) {
    b->debug = true;
    b->flow = 0.01f;
    stroke({0, 10, 25, 26});
    ASSERT_EQ(b->pendingCount, 3);
    const float starts[] = {0, 10, 25};
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(dabAt(k).x, starts[k]);
}

TEST_F(StampBrushTest, AutoOrientedSettlesBeforeDrawing) {
    b->autoOriented = true;
    b->period = 10;
    object->ops->beginStroke(object);
    for (int i = 0; i < 9; ++i) {
        float rect[4] = {1, 1, 1, 1};
        object->ops->drawSegment(object, float(i * 3), 10, float(i * 3 + 3), 10, 1, rect);
        EXPECT_EQ(rect[2], -1) << i;
        EXPECT_EQ(rect[3], -1) << i;
    }
    EXPECT_EQ(b->pendingCount, 0);
    float rect[4];
    object->ops->drawSegment(object, 27, 10, 30, 10, 1, rect);
    EXPECT_GT(b->pendingCount, 0);
}

TEST_F(StampBrushTest, OrientedWithShortPeriodFollowsTheDirection) {
    b->oriented = true;
    b->period = 0.5f;
    b->squash = 0.5f;
    object->ops->beginStroke(object);
    float rect[4];
    object->ops->drawSegment(object, 10, 10, 30, 10, 1, rect);
    const float along = dabAt(b->pendingCount - 1).angle;
    object->ops->drawSegment(object, 30, 10, 30, 40, 1, rect);
    const float down = dabAt(b->pendingCount - 1).angle;
    // The dab's x axis turns by the quarter turn the stroke made.
    EXPECT_NEAR(std::remainder(down - along, 2 * 3.14159265f), 3.14159265f / 2, 1e-3);
}

TEST_F(StampBrushTest, PositionJitterFollowsTheVisibleRadiusAndReplaysWithASeed) {
    // A 4-point procedural dab sits in a 64-pixel texture (dab scale 16): jitter scaled by
    // the texture would throw dabs 16 radii off the path.
    b->brushWidth = 4;
    brushSetBrushName(b, "brushDab:1");
    ASSERT_FLOAT_EQ(b->dabScale, 16);
    b->positionJitter = 1;
    b->flow = 0.25f;
    auto run = [&] {
        brushSetRandomSeed(42);
        brushSeedRandom();
        stroke({4, 60});
        std::vector<Dab> dabs;
        for (int k = 0; k < b->pendingCount; ++k) dabs.push_back(dabAt(k));
        return dabs;
    };
    const std::vector<Dab> first = run();
    ASSERT_GT(first.size(), 20u);
    float spread = 0;
    for (const Dab& d : first) spread = std::max(spread, std::fabs(d.y - 32));
    EXPECT_LE(spread, 1.0f + 1e-4f);  // half the jitter range times the radius of 2
    EXPECT_GT(spread, 0.2f);
    const std::vector<Dab> second = run();
    ASSERT_EQ(second.size(), first.size());
    for (size_t k = 0; k < first.size(); ++k) {
        EXPECT_FLOAT_EQ(second[k].x, first[k].x);
        EXPECT_FLOAT_EQ(second[k].y, first[k].y);
    }
}

TEST_F(StampBrushTest, ProceduralDabCoverage) {
    std::vector<uint8_t> px;
    const int side = brushDabGenerate(32, 4, px);
    EXPECT_EQ(side, 64);
    EXPECT_EQ(px[32 * 64 + 32], 255);
    EXPECT_EQ(px[0], 0);
    // Pixel centres within r are inside and the next pixel is partly covered: the blurred
    // disc holds the area of a disc of radius r + 1/2.
    const double total = std::accumulate(px.begin(), px.end(), 0.0) / 255;
    EXPECT_NEAR(total, 3.14159265 * 16.5 * 16.5, 0.01 * 3.14159265 * 16.5 * 16.5);
    const int big = brushDabGenerate(100, 0, px);
    EXPECT_EQ(big, 128);
}

TEST_F(StampBrushTest, ProceduralNameIsMadeForWidthAndScale) {
    brushInputForTest().contentScaleX = brushInputForTest().contentScaleY = 2;
    b->brushWidth = 16;
    brushSetBrushName(b, "brushDab:2");
    ASSERT_EQ(b->dabs.size(), 1u);
    EXPECT_EQ(b->dabs[0].name, "brushDab:16:2.000000");
    EXPECT_EQ(textureWidth("brushDab:16:2.000000"), 64);
    EXPECT_EQ(textureFormat("brushDab:16:2.000000"), GLenum(GL_ALPHA));
    EXPECT_FLOAT_EQ(b->dabScale, 2);
    brushSetBrushName(b, "brushDab:2");  // the same name: no new reference
    EXPECT_EQ(textureReferenceCount("brushDab:16:2.000000"), 1);
}

TEST_F(StampBrushTest, RedHalfAlphaDabOverWhite) {
    b->tapWidth = 20;
    brushSetTapBrushName(b, "brushDab:0");
    object->ops->setShader(object, "coloredPremultipliedAlphaOnlyShader");
    ASSERT_NE(b->shader, nullptr);
    const float red[4] = {1, 0, 0, 0.5f};
    std::copy(red, red + 4, b->tapColor);
    clear(1, 1, 1, 1);
    float rect[4];
    object->ops->drawTap(object, 32, 32, rect);
    const auto p = pixel(32, 32);
    EXPECT_NEAR(p[0], 255, 2);
    EXPECT_NEAR(p[1], 128, 2);
    EXPECT_NEAR(p[2], 128, 2);
    const auto outside = pixel(2, 2);
    EXPECT_EQ(outside[1], 255);
}

// The dual brush's shape programs write premultiplied white whatever the brush colour; the
// textured one thins the shape by the brush texture, and without a brush texture ignores
// whatever an earlier draw left on unit 1.
TEST_F(StampBrushTest, DualShapeProgramsDrawWhiteShapesThinnedByTheBrushTexture) {
    b->tapWidth = 20;
    brushSetTapBrushName(b, "brushDab:0");
    const float red[4] = {1, 0, 0, 1};
    std::copy(red, red + 4, b->tapColor);
    const uint8_t half = 128, grey[4] = {128, 128, 128, 255};
    const GLuint halfTexture = textureCreate("stamp-test-half", 1, 1, GL_ALPHA, &half, TextureMipmapNone, 0, 0);
    const GLuint greyTexture = textureCreate("stamp-test-grey", 1, 1, GL_RGBA, grey, TextureMipmapNone, 0, 0);
    ASSERT_NE(halfTexture, 0u);
    struct Case {
        const char* program;
        GLuint brushTexture;
        int alpha;
    } cases[] = {
        // With a texture first, so the program's sampler already points at unit 1.
        {"dualPremultipliedAlphaShader", halfTexture, 128},
        {"dualPremultipliedAlphaShader", 0, 255},
        {"dualPremultipliedAlphaOnlyShader", 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.program << " texture " << c.brushTexture);
        object->ops->setShader(object, c.program);
        ASSERT_NE(b->shader, nullptr);
        b->texture = c.brushTexture;
        b->textureBlendFactor = 1;
        b->textureHasColor = false;
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, greyTexture);  // what an earlier draw may leave behind
        clear(0, 0, 0, 0);
        float rect[4];
        object->ops->drawTap(object, 32, 32, rect);
        const auto p = pixel(32, 32);
        EXPECT_NEAR(p[3], c.alpha, 2);
        EXPECT_EQ(p[0], p[3]) << "white, premultiplied";
        EXPECT_EQ(p[1], p[3]);
        EXPECT_EQ(pixel(2, 2)[3], 0) << "outside the dab";
    }
    b->texture = 0;
    textureRelease("stamp-test-half");
    textureRelease("stamp-test-grey");
}

TEST_F(StampBrushTest, MaxEquationKeepsOverlappingDabsAtSingleDabAlpha) {
    const struct {
        GLenum equation, src, dst;
        const char* shader;
        bool single;
    } cases[] = {
        {GL_MAX, GL_DST_ALPHA, GL_ZERO, "coloredAlphaOnlyShader", true},
        {GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, "coloredPremultipliedAlphaOnlyShader", false},
    };
    for (const auto& c : cases) {
        brushDrawStats() = BrushDrawStats{true, {}, 0};
        b->brushWidth = 20;
        b->flow = 0.05f;
        b->blendFunc = c.equation;
        b->blendSrcFactor = c.src;
        b->blendDstFactor = c.dst;
        b->color[0] = 1;
        b->color[3] = 0.5f;
        brushSetBrushName(b, "brushDab:0");
        object->ops->setShader(object, c.shader);
        clear(0, 0, 0, 0);
        stroke({10, 54});
        float rect[4];
        object->ops->flushDabs(object, 1, rect);
        const auto p = pixel(32, 32);
        if (c.single) {
            EXPECT_NEAR(p[3], 128, 2);
            EXPECT_NEAR(p[0], 128, 2);
            EXPECT_EQ(brushDrawStats().maxEquationDraws, int(brushDrawStats().indexCounts.size()));
        } else {
            EXPECT_GT(p[3], 250);
        }
        GLint eq = 0;
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &eq);
        EXPECT_EQ(eq, GL_FUNC_ADD);
    }
}

// Dab quads cover only the non-zero part of the procedural dab's texture: the pixels are the
// ones the whole texture's quad draws, for small and large dabs, blurred or not, rotated and
// squashed, at content scale 1 and 2, in the plain and the two-pass blends, and for taps.
TEST_F(StampBrushTest, FittedDabQuadsDrawThePixelsOfTheWholeTexture) {
    struct Case {
        const char* name;
        float width;
        const char* dab;
        float scale;
        float squash, angleJitter;
        GLenum equation, src, dst;
        const char* shader;
        bool fitted;  // the quad shrinks (the program and blend allow it)
    };
    const Case cases[] = {
        {"1 px", 1, "brushDab:0", 1, 1, 0, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, "coloredPremultipliedAlphaOnlyShader", true},
        {"4 px blurred", 4, "brushDab:1", 1, 1, 0, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, "coloredPremultipliedAlphaOnlyShader", true},
        {"9 px at scale 2", 9, "brushDab:0.5", 2, 1, 0, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, "coloredPremultipliedAlphaOnlyShader", true},
        {"30 px squashed and turned", 30, "brushDab:2", 1, 0.4f, 0.5f, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, "coloredPremultipliedAlphaOnlyShader", true},
        {"basic program", 30, "brushDab:2", 1, 1, 0, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, "basicPremultipliedAlphaOnlyShader", true},
        {"70 px, two passes", 70, "brushDab:0", 1, 1, 0, GL_MAX, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, "coloredPremultipliedAlphaOnlyShader", true},
        {"straight colour keeps the whole quad", 12, "brushDab:1", 1, 1, 0, GL_MAX, GL_DST_ALPHA, GL_ZERO, "coloredAlphaOnlyShader", false},
        {"a replacing blend keeps the whole quad", 12, "brushDab:1", 1, 1, 0, GL_FUNC_ADD, GL_ONE, GL_ZERO, "coloredPremultipliedAlphaOnlyShader", false},
    };
    useCanvas(160, 96);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brushInputForTest().contentScaleX = brushInputForTest().contentScaleY = c.scale;
        b->brushWidth = b->tapWidth = c.width;
        b->flow = 0.3f;
        b->squash = b->tapSquash = c.squash;
        b->angleJitter = c.angleJitter;
        b->blendFunc = c.equation;
        b->blendSrcFactor = b->tapBlendSrcFactor = c.src;
        b->blendDstFactor = b->tapBlendDstFactor = c.dst;
        b->color[0] = 0.2f;
        b->color[1] = 0.6f;
        b->color[3] = 0.7f;
        std::copy(b->color, b->color + 4, b->tapColor);
        brushSetBrushName(b, c.dab);
        object->ops->setShader(object, c.shader);
        std::vector<uint8_t> drawn[2];
        float quadWidth[2] = {0, 0};
        for (int fit = 0; fit < 2; ++fit) {
            brushSetFitDabQuads(fit == 1);
            std::srand(3);
            clear(0.1f, 0.2f, 0.3f, 0.5f);
            stroke({12, 60, 150}, 40);
            float rect[4];
            object->ops->flushDabs(object, 1, rect);
            quadWidth[fit] = dabAt(0).halfW;
            object->ops->drawTap(object, 80, 75, rect);
            drawn[fit] = framebuffer().readPixels(false);
        }
        brushSetFitDabQuads(true);
        expectSamePixels(drawn[0], drawn[1]);
        if (c.fitted)
            EXPECT_LT(quadWidth[1], quadWidth[0]);
        else
            EXPECT_FLOAT_EQ(quadWidth[1], quadWidth[0]);
    }
    brushInputForTest() = BrushInput{};
}

TEST_F(StampBrushTest, TapDefaultsAndTextureModes) {
    EXPECT_FLOAT_EQ(b->tapColor[3], 0.05f);
    EXPECT_FLOAT_EQ(b->tapWidth, 16);
    EXPECT_FLOAT_EQ(b->tapSquash, 1);
    EXPECT_FLOAT_EQ(b->tapRotationCos, 1);
    EXPECT_EQ(brushTextureModeFromName("softlight"), 9);
    EXPECT_EQ(brushTextureModeFromName("darken"), 0);
    EXPECT_EQ(brushTextureModeFromName("Softlight"), 16);
    EXPECT_EQ(brushTextureModeFromName(nullptr), 16);
}

TEST_F(StampBrushTest, ColourRefreshRewritesTheBatchKeepingAlpha) {
    b->color[3] = 0.3f;
    object->ops->beginStroke(object);
    brushApplyColor(object, 0.1f, 0.2f, 0.3f);
    // Every vertex of the batch, up to the last of the largest one.
    for (int vertex : {100, kBrushBatchCapacity * 4 - 1}) {
        const float* c = brushBatch(0).colors + 4 * vertex;
        EXPECT_FLOAT_EQ(c[0], 0.1f) << vertex;
        EXPECT_FLOAT_EQ(c[2], 0.3f) << vertex;
        EXPECT_FLOAT_EQ(c[3], 0.3f) << vertex;
    }
    EXPECT_FLOAT_EQ(b->tapColor[1], 0.2f);
}

TEST_F(StampBrushTest, PickUpMixesWithWetPaint) {
    wetBufferReset(64, 64, 8);
    const float blue[4] = {0, 0, 1, 1};
    for (int y = 0; y < 64; y += 8)
        for (int x = 0; x < 64; x += 8) wetBufferDeposit(blue, float(x), float(y), 8);
    b->color[0] = 1;  // red brush
    b->color[3] = 1;
    b->mixRateIn = 0.5f;
    b->mixPeriod = 0;
    b->brushWidth = 4;
    b->flow = 0.5f;
    stroke({8, 40});
    const float* last = brushBatch(0).colors + (b->pendingCount - 1) * 16;
    EXPECT_GT(last[2], 0.2f);  // blue taken in
    EXPECT_LT(last[0], 0.9f);
}

}  // namespace
