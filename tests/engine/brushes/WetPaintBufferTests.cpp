/*
 * Checks a grid of paint cells through free functions: each test sizes the grid with
 * wetBufferReset, adds paint with wetBufferDeposit at pixel positions, and reads cells back with
 * wetBufferSample. The grid is state shared between calls, so the reset that opens each test keeps
 * one test's paint out of the next. A negative red in a sample stands for a cell without paint,
 * which is why emptiness is tested on r and not on alpha.
 */
#include <gtest/gtest.h>

#include "engine/brushes/wet_paint_buffer.h"

namespace {

TEST(WetPaintBufferTest, ResetEmptiesAndSizesTheGrid) {
    wetBufferReset(100, 50, 8);
    int w = 0, h = 0;
    wetBufferGridSize(&w, &h);
    // Partial cells are dropped: 100 / 8 = 12.5 gives 12 columns and 50 / 8 = 6.25 gives 6 rows.
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(wetBufferIsClean(), 1);
    EXPECT_LT(wetBufferSample(10, 10).r, 0);
}

TEST(WetPaintBufferTest, SamplingBeyondTheEdgesReturnsTheLastCells) {
    wetBufferReset(64, 64, 8);
    const float red[4] = {1, 0, 0, 1};
    wetBufferDeposit(red, 63, 63, 16);  // k = 2: cells 6 and 7 of the last row and column
    const struct {
        float x, y;
    } outside[] = {{1000, 63}, {63, 1000}, {1e9f, 1e9f}};
    for (const auto& p : outside) EXPECT_FLOAT_EQ(wetBufferSample(p.x, p.y).r, 1) << p.x << "," << p.y;
    EXPECT_LT(wetBufferSample(-100, -100).r, 0);
    EXPECT_EQ(wetBufferIsClean(), 0);
}

TEST(WetPaintBufferTest, DepositIntoEmptyCellsWritesTheColourUnchanged) {
    wetBufferReset(80, 80, 8);
    const float c[4] = {0.2f, 0.4f, 0.6f, 0.5f};
    wetBufferDeposit(c, 40, 40, 24);  // 3 x 3 cells starting at trunc(5 - 1.5) = 3
    for (int cy = 0; cy < 10; ++cy)
        for (int cx = 0; cx < 10; ++cx) {
            // Adding 4, half a cell, samples at the cell's centre, away from the borders where a
            // neighbour could be picked.
            const WetPaintColor s = wetBufferSample(cx * 8 + 4, cy * 8 + 4);
            const bool inside = cx >= 3 && cx < 6 && cy >= 3 && cy < 6;
            if (inside) {
                EXPECT_FLOAT_EQ(s.g, 0.4f);
                EXPECT_FLOAT_EQ(s.a, 0.5f);
            } else {
                EXPECT_LT(s.r, 0) << cx << "," << cy;
            }
        }
}

TEST(WetPaintBufferTest, HalfAlphaOverOpaqueAveragesTheColours) {
    wetBufferReset(64, 64, 8);
    const float white[4] = {1, 1, 1, 1};
    const float black[4] = {0, 0, 0, 0.5f};
    wetBufferDeposit(white, 20, 20, 16);  // k = 2: cells 1 and 2
    wetBufferDeposit(black, 20, 20, 16);
    const WetPaintColor s = wetBufferSample(12, 12);  // the first cell the deposit reaches
    EXPECT_FLOAT_EQ(s.a, 1);
    // Half of the black plus half of the white below: 0 * 0.5 + 1 * 0.5 = 0.5.
    EXPECT_FLOAT_EQ(s.r, 0.5f);
    // The mixed colour carries on into the next cells: the deposit smears towards white.
    const WetPaintColor next = wetBufferSample(20, 12);
    EXPECT_GT(next.r, 0.5f);
    EXPECT_LT(next.r, 1.0f);
}

TEST(WetPaintBufferTest, SingleCellDepositStartsHalfACellBack) {
    wetBufferReset(64, 64, 8);
    const float c[4] = {1, 1, 1, 1};
    wetBufferDeposit(c, 20, 20, 8);  // k = 1: trunc(2 - 0.5) = cell 1
    EXPECT_FLOAT_EQ(wetBufferSample(12, 12).r, 1);
    EXPECT_LT(wetBufferSample(20, 20).r, 0);
}

TEST(WetPaintBufferTest, ZeroAlphaMarksUsedWithoutPaint) {
    wetBufferReset(64, 64, 8);
    const float none[4] = {1, 0, 0, 0};
    wetBufferDeposit(none, 20, 20, 8);
    EXPECT_EQ(wetBufferIsClean(), 0);
    EXPECT_LT(wetBufferSample(20, 20).r, 0);
}

TEST(WetPaintBufferTest, HugeAndNonFiniteDepositsStayInsideTheGrid) {
    wetBufferReset(64, 64, 8);
    const float c[4] = {1, 1, 1, 1};
    wetBufferDeposit(c, 32, 32, 1e30f);
    wetBufferDeposit(c, 1.0f / 0.0f, 32, 8);
    EXPECT_FLOAT_EQ(wetBufferSample(0, 0).r, 1);
    // 4 / 8 truncates to 0 both ways, so the deposit and the sample below must cope with a grid
    // that has nothing to index.
    wetBufferReset(4, 4, 8);  // no cells at all
    wetBufferDeposit(c, 1, 1, 8);
    EXPECT_LT(wetBufferSample(1, 1).r, 0);
}

}  // namespace
