// Fill patterns: the pattern list, angle normalisation, the cells' shapes, a turned stripe
// that slopes the same way in a swatch and in a fill, and the pattern screens' geometry.

#include <gtest/gtest.h>

#include "canvas/OstrelPattern.h"
#include "canvas/tools/OstrelPatternScreens.h"
#include "canvas/tools/OstrelToolCommit.h"
#include "platform/gfx/Context.h"

TEST(Patterns, ListIsTheBasePatternsFollowedByCustomOnes) {
    OstrelPattern::updateWithCustomPatterns({});
    EXPECT_EQ(OstrelPattern::numberOfPatterns(), 19);
    auto mine = OstrelPattern::patternWithType_opacity_size_orientation_spacing(2, 1, 10, 0, 2);
    OstrelPattern::updateWithCustomPatterns({mine});
    EXPECT_EQ(OstrelPattern::numberOfBasePatterns(), 19);
    EXPECT_EQ(OstrelPattern::numberOfPatterns(), 20);
    EXPECT_EQ(OstrelPattern::patternAtIndex(19), mine);
    EXPECT_EQ(OstrelPattern::patternAtIndex(15)->defaultOrientation(), 90);
    EXPECT_EQ(OstrelPattern::patternAtIndex(20), nullptr);
    EXPECT_EQ(OstrelPattern::patternAtIndex(-1), nullptr);
    OstrelPattern::updateWithCustomPatterns({});
}

TEST(Patterns, OrientationAboveFortyFiveIsDrawnHalfATurnBack) {
    const struct {
        double in, out;
    } cases[] = {{0, 0}, {45, 45}, {46, -134}, {90, -90}, {-30, -30}, {30, 30}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(normalizedPatternOrientation(c.in), c.out) << c.in;
}

TEST(Patterns, CellShapesSitWhereTheirTypeSays) {
    struct Case {
        int32_t type, s, t;
        gfx::Size cell;
        std::vector<gfx::Point> inked, clear;
    } cases[] = {
        {1, 10, 4, {20, 20}, {{10, 10}, {0.5, 0.5}, {19.5, 10}}, {{5, 5}, {15, 10}}},
        {2, 10, 4, {10, 20}, {{5, 10}, {0.5, 0.5}, {9.5, 19.5}}, {{5, 3}, {0.5, 10}}},
        {3, 10, 2, {64, 20}, {{30, 10}, {30, 0.5}, {30, 19.5}}, {{30, 5}, {30, 15}}},
        {4, 10, 4, {20, 20}, {{11.5, 11.5}, {1.5, 1.5}}, {{5, 5}, {9, 9}, {15, 15}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(patternCellSize(c.type, c.s), c.cell);
        gfx::BitmapContext ctx(int(c.cell.width), int(c.cell.height), gfx::PixelBuffer::Format::RGBA8Premultiplied,
                               gfx::BitmapContext::Origin::TopLeft);
        drawPatternCell(ctx, c.type, c.s, c.t);
        const gfx::PixelBuffer px = ctx.pixels();
        for (gfx::Point p : c.inked) EXPECT_GT(px.pixel(int(p.x), int(p.y))[3], 200) << c.type << " " << p.x << "," << p.y;
        for (gfx::Point p : c.clear) EXPECT_EQ(px.pixel(int(p.x), int(p.y))[3], 0) << c.type << " " << p.x << "," << p.y;
    }
}

TEST(Patterns, SolidIsOpaqueBlack) {
    const gfx::Color c = colorWithPatternType_spacing_thickness_orientation(0, 5, 3, 30);
    EXPECT_FALSE(c.isPattern());
    EXPECT_EQ(c, gfx::Color::black());
}

TEST(Patterns, TurnedStripeSlopesTheSameWayInASwatchAndInAFill) {
    const int N = 64;
    const gfx::Color stripes = colorWithPatternType_spacing_thickness_orientation(3, 12, 4, 30);
    // The swatch (an image context, y down) at one pixel a point.
    gfx::ImageContext swatch({double(N), double(N)}, false, 1);
    swatch.context().setFillColor(stripes);
    swatch.context().fillRect({{0, 0}, {double(N), double(N)}});
    const gfx::ImageRef swatchImage = swatch.image();
    const gfx::PixelBuffer& sw = swatchImage->pixels();
    // The fill (a commit buffer, bottom row first).
    HostByteArray fill = makeCommitBuffer({double(N), double(N)}, [&](gfx::Context& ctx) {
        ctx.setFillColor(stripes);
        ctx.fillRect({{0, 0}, {double(N), double(N)}});
    });
    ASSERT_TRUE(fill);
    // Both pictures top row first.
    std::vector<int> swatchAlpha(N * N), fillAlpha(N * N);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            swatchAlpha[size_t(y * N + x)] = sw.pixel(x, y)[3];
            fillAlpha[size_t(y * N + x)] = (*fill)[(size_t(N - 1 - y) * N + x) * 4 + 3];
        }
    // How well the picture stays inked along a line at +30 degrees with y down (falling to the
    // right as seen) and along the mirrored line (rising to the right); the phase
    // differs between the two pictures, so each is measured along lines through every row.
    auto agreement = [&](const std::vector<int>& px, double slope) {
        int best = 0;
        for (int y0 = 0; y0 < N; ++y0) {
            int same = 0;
            for (int x = 8; x < 56; ++x) {
                const int y = y0 + int(std::lround((x - 32) * slope));
                if (y < 0 || y >= N) continue;
                same += px[size_t(y * N + x)] > 128 && px[size_t(y0 * N + 32)] > 128;
            }
            best = std::max(best, same);
        }
        return best;
    };
    const double t = std::tan(M_PI / 6);
    for (const auto* px : {&swatchAlpha, &fillAlpha}) {
        EXPECT_GT(agreement(*px, t), 40) << (px == &fillAlpha);  // a stripe runs along the falling line
        EXPECT_LT(agreement(*px, -t), 30) << (px == &fillAlpha);  // and not along the rising one
    }
}

TEST(Patterns, RandomOriginsShiftThePhase) {
    std::srand(7);
    HostByteArray a, b;
    for (HostByteArray* out : {&a, &b})
        *out = makeCommitBuffer({40, 40}, [](gfx::Context& ctx) {
            ctx.setFillColor(colorWithPatternType_spacing_thickness_orientation_randomOrigin(1, 10, 4, 0, true));
            ctx.fillRect({{0, 0}, {40, 40}});
        });
    EXPECT_NE(*a, *b);
}

TEST(PatternScreens, RingSwatchesAddButtonAndContentWidth) {
    EXPECT_EQ(patternRingFrame(7), (gfx::Rect{{88, 160}, {72, 72}}));
    EXPECT_EQ(patternRingFrame(0), (gfx::Rect{{16, 16}, {72, 72}}));
    // The ring is the swatch grown by 6 on each side.
    const gfx::Rect s = patternSwatchFrame(7);
    EXPECT_EQ(patternRingFrame(7), (gfx::Rect{{s.origin.x - 6, s.origin.y - 6}, {72, 72}}));
    const auto add = patternGridPlace(19);
    EXPECT_EQ(add.column, 3);
    EXPECT_EQ(add.row, 4);
    EXPECT_EQ(patternAddButtonFrame(19), (gfx::Rect{{22 + 72 * 3, 22 + 72 * 4}, {60, 60}}));
    EXPECT_DOUBLE_EQ(patternSelectorContentWidth(19), 320);
    EXPECT_DOUBLE_EQ(patternSelectorContentWidth(20), 392);
}

TEST(PatternScreens, OrientationSnapAndBlendingToggle) {
    const struct {
        float in, out;
    } cases[] = {{42.5f, 45}, {47.5f, 45}, {42, 42}, {48, 48}, {10, 10}};
    for (const auto& c : cases) EXPECT_EQ(snappedPatternOrientation(c.in), c.out) << c.in;
    EXPECT_EQ(toggledPatternCompositingMode(5), 0);
    EXPECT_EQ(toggledPatternCompositingMode(0), 5);
    EXPECT_EQ(toggledPatternCompositingMode(1), 5);
}
