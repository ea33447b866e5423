/*
 * Checks font lookup by name, text measurement and text drawing with real fonts. A font goes into
 * a TextAttributes, which measureText turns into a size and drawText into pixels of a small bitmap
 * that the tests then scan. Most metrics are checked as ratios and bounds instead of exact sizes,
 * so they tolerate small differences in rasterising. The lookup tests, however, need the named
 * families to be installed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gfx/Context.h"
#include "platform/gfx/Font.h"

using namespace gfx;

TEST(Font, PlatformNamesResolveToInstalledFamilies) {
    struct Case {
        const char* name;
        const char* family;
        FontWeight weight;
    } cases[] = {
        {"HelveticaNeue", "Liberation Sans", FontWeight::Regular},
        {"Helvetica-Light", "Liberation Sans", FontWeight::Light},
        {"HelveticaNeue-Bold", "Liberation Sans", FontWeight::Bold},
        {"Courier", "Liberation Mono", FontWeight::Regular},
        {"TimesNewRoman", "Liberation Serif", FontWeight::Regular},
        // The text tool's display faces: their stand-ins, Ultra in its heavy weight.
        {"Merriweather-Regular", "DejaVu Serif", FontWeight::Regular},
        {"Ultra", "Roboto Slab", FontWeight::Bold},
    };
    for (const auto& c : cases) {
        FontRef f = Font::named(c.name, 12);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->family(), c.family) << c.name;
        EXPECT_EQ(f->weight(), c.weight) << c.name;
        // The font keeps the name it was asked for, even though family() reports the substitute
        // actually used.
        EXPECT_EQ(f->name(), c.name);
    }
    EXPECT_EQ(Font::boldSystemFont(16)->weight(), FontWeight::Bold);
    EXPECT_EQ(Font::boldSystemFont(16)->family(), "DejaVu Sans");
}

TEST(Font, MeasurementIsStableAndScalesWithSize) {
    TextAttributes a;
    a.font = Font::named("Helvetica", 20);
    Size s1 = measureText("Hello, world", a);
    Size s2 = measureText("Hello, world", a);
    EXPECT_EQ(s1, s2);
    EXPECT_GT(s1.width, 50);
    EXPECT_LT(s1.width, 200);
    a.font = Font::named("Helvetica", 40);
    Size big = measureText("Hello, world", a);
    // Twice the size should give twice the width; the one per cent allows for advances that do not
    // scale exactly.
    EXPECT_NEAR(big.width, 2 * s1.width, s1.width * 0.01);
    // A monospaced font gives narrow and wide letters the same advance.
    a.font = Font::named("Courier", 20);
    EXPECT_DOUBLE_EQ(measureText("iiii", a).width, measureText("MMMM", a).width);
    // Wrapping to a width adds lines.
    a.font = Font::named("Helvetica", 20);
    Size one = measureText("alpha beta gamma", a);
    // The third argument is the wrapping width. Half the one-line width forces at least a second
    // line, while no line may exceed the limit by more than the half unit allowed below.
    Size wrapped = measureText("alpha beta gamma", a, one.width / 2);
    EXPECT_GT(wrapped.height, one.height * 1.5);
    EXPECT_LE(wrapped.width, one.width / 2 + 0.5);
    EXPECT_GT(measureText("a\nb", a).height, one.height * 1.5);
}

TEST(Font, FamiliesForAPicker) {
    auto names = Font::familyNames();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_NE(std::find(names.begin(), names.end(), "Liberation Sans"), names.end());
    // adjacent_find sees only neighbouring duplicates, so this proves the names unique because the
    // list was shown to be sorted above.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST(Font, TextDrawsInsideItsRectInTheColour) {
    BitmapContext ctx(60, 30, PixelBuffer::Format::RGBA8Premultiplied, BitmapContext::Origin::TopLeft);
    TextAttributes a;
    a.font = Font::named("Helvetica-Bold", 20);
    a.color = Color::red();
    // Eight capitals at size 20 need far more than 30 units, so the text has to be wrapped or cut
    // to stay inside.
    drawText(ctx, "HHHHHHHH", Rect(5, 5, 30, 20), a);
    PixelBuffer px = ctx.pixels();
    int inside = 0, outside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) {
            const uint8_t* p = px.pixel(x, y);
            bool in = x >= 5 && x < 35 && y >= 5 && y < 25;
            if (p[3] == 0) continue;
            (in ? inside : outside)++;
            // Edge pixels are partly transparent, but premultiplied red still has no green and a
            // red equal to its alpha.
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[0], p[3]);  // red, premultiplied
        }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST(Font, AlignmentPlacesTheLineInItsRect) {
    auto inkColumns = [](TextAlignment align) {
        BitmapContext ctx(100, 20, PixelBuffer::Format::RGBA8Premultiplied, BitmapContext::Origin::TopLeft);
        TextAttributes a;
        a.font = Font::named("Courier", 12);
        a.alignment = align;
        drawText(ctx, "III", Rect(0, 0, 100, 20), a);
        PixelBuffer px = ctx.pixels();
        // Starting values beyond both ends. If nothing were drawn they would come back as 100 and
        // -1, and the left and right checks below would fail.
        int first = 100, last = -1;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 100; ++x)
                if (px.pixel(x, y)[3] > 0) first = std::min(first, x), last = std::max(last, x);
        return std::pair<int, int>{first, last};
    };
    auto [l0, l1] = inkColumns(TextAlignment::Left);
    auto [c0, c1] = inkColumns(TextAlignment::Center);
    auto [r0, r1] = inkColumns(TextAlignment::Right);
    EXPECT_LT(l0, 5);
    EXPECT_GT(r1, 94);
    EXPECT_NEAR((c0 + c1) / 2.0, 50, 3);
    EXPECT_NEAR(l1 - l0, r1 - r0, 1);  // sub-pixel placement may widen the ink by one
}
