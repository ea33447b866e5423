/*
 * Checks colour conversion and the behaviour of colour objects. Table values go from RGB to hue,
 * saturation and brightness and back, with hue running from 0 to 1. Colour objects are then
 * compared by components, by pattern image or by provider. A dynamic colour is read through the
 * appearance current at that moment, so the order of scopes and reads matters.
 */
#include <gtest/gtest.h>

#include "platform/gfx/Color.h"

using namespace gfx;

TEST(Color, HsbTableFollowsTheHexcone) {
    struct Case {
        RGBA rgb;
        HSBA hsb;
    } cases[] = {
        {{1, 0, 0, 1}, {0, 1, 1, 1}},
        {{0, 1, 0, 1}, {1.0 / 3, 1, 1, 1}},
        {{0, 0, 1, 0.5}, {2.0 / 3, 1, 1, 0.5}},
        {{1, 0, 1, 1}, {5.0 / 6, 1, 1, 1}},
        {{0.5, 0.5, 0.5, 1}, {0, 0, 0.5, 1}},
        {{0, 0, 0, 1}, {0, 0, 0, 1}},
        {{1, 0.5, 0, 1}, {1.0 / 12, 1, 1, 1}},
        {{0.4, 0.2, 0.2, 1}, {0, 0.5, 0.4, 1}},
    };
    for (const auto& c : cases) {
        HSBA h = hsbFromRGB(c.rgb.r, c.rgb.g, c.rgb.b, c.rgb.a);
        // Thirds and twelfths have no exact double, hence the tolerance, while alpha must pass
        // through unchanged. For (0.4, 0.2, 0.2), saturation is (0.4 - 0.2) / 0.4 = 0.5.
        EXPECT_NEAR(h.h, c.hsb.h, 1e-12);
        EXPECT_NEAR(h.s, c.hsb.s, 1e-12);
        EXPECT_NEAR(h.b, c.hsb.b, 1e-12);
        EXPECT_EQ(h.a, c.hsb.a);
        RGBA back = rgbFromHSB(h.h, h.s, h.b, h.a);
        EXPECT_NEAR(back.r, c.rgb.r, 1e-12);
        EXPECT_NEAR(back.g, c.rgb.g, 1e-12);
        EXPECT_NEAR(back.b, c.rgb.b, 1e-12);
    }
    // Hue 1 is red again.
    RGBA wrap = rgbFromHSB(1, 1, 1, 1);
    EXPECT_EQ(wrap, (RGBA{1, 0, 0, 1}));
}

TEST(Color, NamedGreysAndAlpha) {
    double w = -1, a = -1;
    ASSERT_TRUE(Color::lightGray().getWhite(&w, &a));
    EXPECT_NEAR(w, 2.0 / 3, 1e-12);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(Color::gray(), Color::rgba(0.5, 0.5, 0.5, 1));
    EXPECT_EQ(Color::clear().alpha(), 0);
    EXPECT_EQ(Color::red().withAlpha(0.25), Color::rgba(1, 0, 0, 0.25));
    EXPECT_NE(Color::red(), Color::red().withAlpha(0.25));
}

TEST(Color, PatternColoursHaveNoComponents) {
    // Any non-null image pointer will do: the colour only keeps it.
    auto fake = std::shared_ptr<const Image>(reinterpret_cast<const Image*>(0x10), [](const Image*) {});
    // The pointer's deleter does nothing, because no object exists at that address to destroy.
    Color p = Color::pattern(fake);
    double r = 7;
    EXPECT_FALSE(p.getRed(&r, nullptr, nullptr, nullptr));
    EXPECT_EQ(r, 7);  // untouched
    EXPECT_FALSE(p.getHue(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(p.isPattern());
    EXPECT_EQ(p.patternImage(), fake);
    EXPECT_EQ(p, Color::pattern(fake));
    EXPECT_EQ(Color::pattern(nullptr), Color::clear());
}

TEST(Color, DynamicColoursResolveForTheAppearance) {
    Color d = Color::dynamic(Color::white(), Color::black());
    EXPECT_EQ(d.resolved(Appearance::Light), Color::white());
    EXPECT_EQ(d.resolved(Appearance::Dark), Color::black());
    double w = -1;
    {
        // Dark applies until this block ends. The checks after it prove that Light is restored and
        // that the same colour then reads as white.
        AppearanceScope dark(Appearance::Dark);
        ASSERT_TRUE(d.getWhite(&w, nullptr));
        EXPECT_EQ(w, 0);
        EXPECT_EQ(d.withAlpha(0.5).resolved(), Color::black().withAlpha(0.5));
    }
    EXPECT_EQ(currentAppearance(), Appearance::Light);
    ASSERT_TRUE(d.getWhite(&w, nullptr));
    EXPECT_EQ(w, 1);
    Color copy = d;
    EXPECT_EQ(copy, d);
    EXPECT_NE(d, Color::dynamic(Color::white(), Color::black()));  // by provider identity
}
