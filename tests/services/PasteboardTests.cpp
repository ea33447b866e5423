// The general pasteboard: one process-wide board holding the last image set.

#include <gtest/gtest.h>

#include "platform/services/Pasteboard.h"

TEST(Pasteboard, HoldsTheLastImageAndCountsChanges) {
    services::Pasteboard& board = services::Pasteboard::general();
    EXPECT_EQ(&board, &services::Pasteboard::general());
    // The board outlives this test, so changes are measured from a starting count and not from
    // zero.
    const int64_t before = board.changeCount();
    gfx::PixelBuffer px = gfx::PixelBuffer::make(3, 2);
    px.pixel(2, 1)[3] = 255;
    gfx::ImageRef a = gfx::Image::make(px), b = gfx::Image::make(gfx::PixelBuffer::make(1, 1));
    board.setImage(a);
    board.setImage(b);
    EXPECT_EQ(board.image(), b);
    EXPECT_TRUE(board.hasImages());
    EXPECT_EQ(board.changeCount(), before + 2);
    // Null empties the board but still counts as a change: two images and this make three.
    board.setImage(nullptr);
    EXPECT_FALSE(board.hasImages());
    EXPECT_EQ(board.changeCount(), before + 3);
}
