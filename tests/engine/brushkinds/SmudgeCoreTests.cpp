// The smudge's blend and walk on small CPU buffers (no GL).
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <vector>

#include "engine/brushes/smudge_brush.h"

namespace {

using Block = std::vector<uint8_t>;

Block uniform(int n, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Block out(size_t(n) * n * 4);
    for (size_t i = 0; i < out.size(); i += 4) out[i] = r, out[i + 1] = g, out[i + 2] = b, out[i + 3] = a;
    return out;
}

TEST(SmudgeBlend, RateDecidesHowMuchCarriedPaintSurvives) {
    const int n = 3;
    const Block sample = uniform(n, 0, 0, 200, 200);
    struct Case {
        float rate;
        uint8_t carriedRed, carriedBlue;
    } cases[] = {
        {1.0f, 240, 0},    // keeps the carried paint
        {0.0f, 0, 200},    // takes the underlying paint at once
        {0.5f, 120, 100},  // half of each
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        Block carried = uniform(n, 240, 0, 0, 240), result(sample.size());
        smudgeBlendPatch(n, sample.data(), sample.data(), carried.data(), result.data(), nullptr, nullptr, 1.0f, c.rate,
                         false);
        for (size_t i = 0; i < result.size(); i += 4) {
            EXPECT_EQ(carried[i], c.carriedRed);
            EXPECT_EQ(carried[i + 2], c.carriedBlue);
            // Full opacity deposits the carried paint as it now is.
            EXPECT_EQ(result[i], carried[i]);
            EXPECT_EQ(result[i + 2], carried[i + 2]);
        }
    }
}

TEST(SmudgeBlend, MaskAndOpacityMixWithTheBase) {
    const int n = 2;
    const Block sample = uniform(n, 0, 0, 0, 0), base = uniform(n, 0, 0, 100, 100);
    Block carried = uniform(n, 200, 0, 0, 200), result(sample.size());
    const uint8_t mask[4] = {0, 255, 255, 255};
    smudgeBlendPatch(n, sample.data(), base.data(), carried.data(), result.data(), mask, nullptr, 0.5f, 1.0f, false);
    EXPECT_EQ(std::memcmp(&result[0], &base[0], 4), 0) << "a zero mask keeps the base";
    EXPECT_EQ(result[4], 100);      // 0.5 x 200 + 0.5 x 0
    EXPECT_EQ(result[4 + 2], 50);   // 0.5 x 0 + 0.5 x 100
    EXPECT_EQ(result[4 + 3], 150);  // 0.5 x 200 + 0.5 x 100
}

TEST(SmudgeBlend, AlphaLockedTransparentPixelsStayTransparent) {
    const int n = 2;
    // Left column transparent, right column painted.
    Block sample = uniform(n, 0, 0, 0, 0);
    for (int y = 0; y < n; ++y) sample[(size_t(y) * n + 1) * 4 + 1] = sample[(size_t(y) * n + 1) * 4 + 3] = 255;
    for (const bool withMask : {false, true}) {
        SCOPED_TRACE(withMask);
        Block carried = uniform(n, 255, 0, 0, 255), result(sample.size());
        const uint8_t mask[4] = {255, 255, 255, 255};
        smudgeBlendPatch(n, sample.data(), sample.data(), carried.data(), result.data(), withMask ? mask : nullptr,
                         nullptr, 1.0f, 1.0f, true);
        for (int y = 0; y < n; ++y) {
            const uint8_t* left = &result[(size_t(y) * n) * 4];
            const uint8_t* right = &result[(size_t(y) * n + 1) * 4];
            EXPECT_EQ(left[0] | left[1] | left[2] | left[3], 0);
            EXPECT_EQ(right[0], 255);  // the painted pixel takes the carried red
        }
    }
}

TEST(SmudgeBlend, IndexMapReadsTheRotatedSourcePixel) {
    const int n = 2;
    const Block sample = uniform(n, 0, 0, 0, 0);
    Block carried = uniform(n, 0, 0, 0, 0), result(sample.size());
    carried[3 * 4] = 77, carried[3 * 4 + 3] = 77;  // only pixel 3 carries paint
    const int map[4] = {3, -1, -1, -1};
    smudgeBlendPatch(n, sample.data(), sample.data(), carried.data(), result.data(), nullptr, map, 1.0f, 1.0f, false);
    EXPECT_EQ(result[0], 77);
    EXPECT_EQ(result[4], 0);
    EXPECT_EQ(result[3 * 4], 77);
}

class SmudgeWalk : public ::testing::Test {
protected:
    void SetUp() override {
        brush = smudgeBrushCreate();
        ASSERT_NE(brush, nullptr);
        smudgeSetWidth(brush, 4);
        smudgeSetFlow(brush, 0.5f);  // a step of 2 pixels
        smudgeSetRate(brush, 1);
        // Left half red, right half blue, 16 x 8.
        pixels.assign(size_t(W) * H * 4, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint8_t* p = &pixels[(size_t(y) * W + x) * 4];
                p[x < W / 2 ? 0 : 2] = 255;
                p[3] = 255;
            }
    }
    void TearDown() override { smudgeBrushFree(brush); }
    std::vector<uint8_t> copy() const { return smudgeCast(brush)->layer; }
    static constexpr int W = 16, H = 8;
    BrushObject* brush = nullptr;
    std::vector<uint8_t> pixels;
    float rect[4];
};

TEST_F(SmudgeWalk, StrokeShorterThanAStepPicksUpAndChangesNothing) {
    smudgeBeginOnPixels(brush, pixels.data(), W, H, false);
    brush->ops->drawSegment(brush, 4, 4, 5, 4, 1, rect);
    EXPECT_TRUE(smudgeCast(brush)->carrying);
    EXPECT_EQ(copy(), pixels);
    EXPECT_LT(rect[2], 0);
}

TEST_F(SmudgeWalk, PushesPaintAlongTheStrokeAndFlushesEachChangeOnce) {
    smudgeBeginOnPixels(brush, pixels.data(), W, H, false);
    brush->ops->drawSegment(brush, 4, 4, 12, 4, 1, rect);
    const std::vector<uint8_t> after = copy();
    // Red was carried into the blue half on the stroke's row.
    const uint8_t* p = &after[(size_t(H - 1 - 4) * W + 11) * 4];
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[2], 0);
    int r[4];
    ASSERT_TRUE(smudgeTakeDirty(brush, r));
    EXPECT_GE(r[0], 0);
    EXPECT_LE(r[0] + r[2], W);
    EXPECT_FALSE(smudgeTakeDirty(brush, r)) << "a second flush uploads nothing";
    // Rows the patch never reached are untouched.
    for (int x = 0; x < W; ++x) EXPECT_EQ(std::memcmp(&after[size_t(x) * 4], &pixels[size_t(x) * 4], 4), 0);
}

// The brush's opacity is the deposit's strength: the second step lays the carried red over
// the blue beside it by that much (rate 1: the carried paint stays pure red).
TEST_F(SmudgeWalk, TheDepositIsAsStrongAsTheOpacity) {
    for (float opacity : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(opacity);
        smudgeSetOpacity(brush, opacity);
        smudgeBeginOnPixels(brush, pixels.data(), W, H, false);
        brush->ops->drawSegment(brush, 6, 4, 8.5f, 4, 1, rect);  // picks up at 6, deposits at 8
        const std::vector<uint8_t> after = copy();
        for (int x : {8, 9}) {
            const uint8_t* p = &after[(size_t(H - 1 - 4) * W + size_t(x)) * 4];
            EXPECT_EQ(p[0], int(std::lround(opacity * 255))) << x;
            EXPECT_EQ(p[2], int(std::lround((1 - opacity) * 255))) << x;
            EXPECT_EQ(p[3], 255);
        }
    }
}

TEST_F(SmudgeWalk, ZeroFlowEnds) {
    smudgeSetFlow(brush, 0);
    smudgeBeginOnPixels(brush, pixels.data(), W, H, false);
    brush->ops->drawSegment(brush, 4, 4, 4.05f, 4, 1, rect);  // a few minimum steps, then done
    EXPECT_TRUE(smudgeCast(brush)->carrying);
}

TEST_F(SmudgeWalk, SameWidthAgainKeepsTheCarriedPaint) {
    smudgeBeginOnPixels(brush, pixels.data(), W, H, false);
    brush->ops->drawSegment(brush, 3, 4, 7, 4, 1, rect);
    const std::vector<uint8_t> carried = smudgeCast(brush)->carried;
    smudgeSetWidth(brush, 3.6f);  // still 4 pixels: an animator writing every segment
    EXPECT_EQ(smudgeCast(brush)->carried, carried);
    EXPECT_FALSE(smudgeCast(brush)->pickupPending);
    smudgeSetWidth(brush, 6);  // a new patch size picks up afresh at the next step
    EXPECT_TRUE(smudgeCast(brush)->pickupPending);
    EXPECT_EQ(smudgeSize(brush), 6);
    brush->ops->drawSegment(brush, 7, 4, 11, 4, 1, rect);
    EXPECT_FALSE(smudgeCast(brush)->pickupPending);
}

}  // namespace
