/*
 * These tests put colours through hex text, packed integers, sorting, brightness classes,
 * component outputs and averaging, mostly as tables of input and expected result. Results that
 * stay in floating point are compared with tiny tolerances, while those that pass through bytes
 * get the rounding a byte allows. Several expectations depend on each other: the grey, dark and
 * light classes decide the sort groups, the contrast colour and the direction of the highlight.
 * The last test changes the shared screen scale and sets it again at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gfx/Context.h"
#include "uikit/ColorUtilities.h"

using namespace uikit;
using gfx::Color;

namespace {
// Compares the three colour channels and leaves alpha to the caller. A colour without components
// ends this helper at the assertion, before the pointer is read, but the calling test goes on.
void expectRGB(const Color& c, double r, double g, double b, double tol = 1e-9) {
    auto v = c.rgbaComponents();
    ASSERT_TRUE(v);
    EXPECT_NEAR(v->r, r, tol);
    EXPECT_NEAR(v->g, g, tol);
    EXPECT_NEAR(v->b, b, tol);
}
}  // namespace

TEST(ColorUtilities, HexStringsReadByTheScannerRules) {
    // Hex 80 is 128, so the green channel is 128/255 and not exactly 0.5; the comparison below is
    // exact.
    const Color orange = Color::rgba(1, 128 / 255.0, 0);
    struct Case {
        // Text is optional so that nil and the empty string are separate cases. A '#' counts only
        // as the very first character; after it the rest is read as a number, so "#fff" is
        // 0x000fff (red 0, green 15, blue 255) and not a doubled short form. Trailing space is
        // accepted, other trailing text is refused.
        std::optional<std::string> text;
        std::optional<Color> expected;
    } cases[] = {
        {"#FF8000", orange},
        {"ff8000", orange},
        {"0xff8000", orange},
        {"#0Xff8000", orange},
        {"  ff8000 \n", orange},
        {"#fff", Color::rgba(0, 15 / 255.0, 1)},
        {"#1ffffffff", Color::rgba(1, 1, 1)},  // saturates at 2^32 - 1; low 24 bits count
        {"#000000", Color::black()},
        {"#ff8000x", std::nullopt},
        {"#", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"0x", std::nullopt},
        {"#ff 8000", std::nullopt},
        {" #ff8000", std::nullopt},
        {"#-1", std::nullopt},
        {"##ff8000", std::nullopt},
        {"#\xff\xfe", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = colorWithHexString(c.text);
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << (c.text ? *c.text : "nil");
        if (got && c.expected) {
            EXPECT_EQ(*got, *c.expected) << *c.text;
        }
    }
}

TEST(ColorUtilities, RandomHexTextIsReadOrRefused) {
    // Deterministic noise: whatever is read back is opaque and writes as six digits.
    const std::string alphabet = "#0123456789abcdefABCDEFxX \n-+g";
    // The fixed seed produces the same 2000 strings on each run, so a failure can be repeated.
    // Unsigned arithmetic wraps, which this generator relies on.
    uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        size_t len = next() % 14;
        // The shift skips the lowest bits, which repeat with a short period in a generator of this
        // kind.
        for (size_t i = 0; i < len; ++i) text += alphabet[(next() >> 8) % alphabet.size()];
        auto c = colorWithHexString(text);
        if (!c) continue;
        EXPECT_EQ(c->alpha(), 1) << text;
        EXPECT_EQ(hexString(*c).size(), 7u) << text;
    }
}

TEST(ColorUtilities, HexStringsAndValuesWritten) {
    EXPECT_EQ(hexString(*colorWithHexString(std::string("#1A2B3C"))), "#1a2b3c");
    EXPECT_EQ(hexString(Color::rgba(0.5, 0, 1)), "#8000ff");  // 127.5 rounds up
    // 0.498 * 255 = 126.99 gives 7f, 0.002 * 255 = 0.51 gives 01, 0.998 * 255 = 254.49 gives fe.
    // The alpha of 0.1 leaves no trace in the text.
    EXPECT_EQ(hexString(Color::rgba(0.498, 0.002, 0.998, 0.1)), "#7f01fe");
    // The colour sits in the low 24 bits and the 40 bits above are all set, so black is not zero.
    EXPECT_EQ(value(Color::black()), 0xffffffffff000000ull);
    EXPECT_EQ(colorWithValue(value(Color::black())), Color::black());
    EXPECT_EQ(value(Color::rgba(1, 0.5, 0)), 0xffffffffffff8000ull);
    // Here the upper bits are clear and the colour is still the opaque one, so reading ignores
    // them.
    EXPECT_EQ(colorWithValue(0x123456), *colorWithHexString(std::string("#123456")));
}

TEST(ColorUtilities, SortOrderAndTieBreakers) {
    std::vector<Color> colors = {Color::white(), Color::red(), Color::black(), Color::blue(), Color::white(0.5)};
    // A negative result means "goes first", and the sort wants a yes or no, hence the test against
    // zero.
    std::stable_sort(colors.begin(), colors.end(), [](const Color& a, const Color& b) { return comparator()(a, b) < 0; });
    EXPECT_EQ(colors, (std::vector<Color>{Color::red(), Color::blue(), Color::white(), Color::white(0.5), Color::black()}));

    struct Case {
        const char* name;
        Color a, b;
        int expected;
    } cases[] = {
        {"chromatic before grey", Color::red(), Color::white(), -1},
        {"grey after chromatic", Color::white(0.3), Color::blue(), 1},
        {"hue ascending", Color::hsba(0.1, 1, 1), Color::hsba(0.2, 1, 1), -1},
        {"equal hue: brighter first", Color::hsba(0, 1, 1), Color::hsba(0, 1, 0.6), -1},
        {"equal brightness: more saturated first", Color::hsba(0, 0.5, 1), Color::hsba(0, 0.9, 1), 1},
        {"greys: lighter first", Color::white(0.9), Color::white(0.2), -1},
        {"greys of equal brightness: hue descending", Color::hsba(0.5, 0.05, 0.5), Color::hsba(0.1, 0.05, 0.5), -1},
        {"greys of equal hue: chroma ascending", Color::hsba(0.5, 0.02, 0.5), Color::hsba(0.5, 0.08, 0.5), -1},
        {"the same colour", Color::red(), Color::red(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare(c.a, c.b), c.expected) << c.name;
        // Swapping the arguments must flip the sign and leave 0 as it is; sorting with an order
        // that lacks this symmetry is undefined.
        EXPECT_EQ(compare(c.b, c.a), -c.expected) << c.name << " (reversed)";
    }
}

TEST(ColorUtilities, GreyDarkAndLightTests) {
    struct Case {
        Color c;
        // Dark and light are not opposites: mid grey and red are neither. The first two rows
        // bracket the dark limit, with brightness 0.1 inside it and 0.13 outside.
        bool nearGrey, dark, light;
    } cases[] = {
        {Color::hsba(0.3, 1, 0.1), true, true, false},  // brightness 0.1, whatever its saturation
        {Color::hsba(0.3, 1, 0.13), false, false, false},
        {Color::white(0.9), true, false, true},
        {Color::white(0.5), true, false, false},
        {Color::hsba(0.6, 0.1, 1), true, false, true},
        {Color::red(), false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isNearGrayscale(c.c), c.nearGrey) << c.c.describe();
        EXPECT_EQ(isDark(c.c), c.dark) << c.c.describe();
        EXPECT_EQ(isLight(c.c), c.light) << c.c.describe();
    }
    EXPECT_EQ(suggestedContrastColor(Color::white()), Color::black());
    EXPECT_EQ(suggestedContrastColor(Color::red()), Color::white());
}

TEST(ColorUtilities, HueChromaLumaOutputs) {
    // Starting at -1, outside the range of the values read, makes an output that was not written
    // show up.
    double h = -1, c = -1, b = -1, a = -1;
    // The largest component is 0.8 and the smallest 0.4, so saturation is 0.4 / 0.8 = 0.5 and
    // chroma is 0.4.
    ASSERT_TRUE(getHue_chroma_brightness_alpha(Color::rgba(0.8, 0.4, 0.4, 0.5), &h, &c, &b, &a));
    EXPECT_NEAR(h, 0, 1e-12);
    EXPECT_NEAR(c, 0.5 * 0.8, 1e-12);  // saturation * max component
    EXPECT_NEAR(b, 0.8, 1e-12);
    EXPECT_EQ(a, 0.5);
    // Outputs are optional one by one: a null pointer is skipped and the call still reports
    // success.
    EXPECT_TRUE(getHue_chroma_brightness_alpha(Color::red(), nullptr, nullptr, nullptr, nullptr));
    double y, cb, cr;
    ASSERT_TRUE(getLuma_blueChroma_redChroma_alpha(Color::red(), &y, &cb, &cr, nullptr));
    EXPECT_NEAR(y, 0.299, 1e-12);
    // Each chroma is a scaled difference from luma: blue 0 - 0.299 and red 1 - 0.299.
    EXPECT_NEAR(cb, 0.492 * -0.299, 1e-12);
    EXPECT_NEAR(cr, 0.877 * 0.701, 1e-12);
    Color dyn = Color::dynamic(Color::white(), Color::black());
    double r = -1;
    ASSERT_TRUE(getRed_green_blue_alpha_traitCollection(dyn, &r, nullptr, nullptr, nullptr, gfx::Appearance::Dark));
    EXPECT_EQ(r, 0);
    // A pattern colour has no components and writes nothing.
    Color pattern = Color::pattern(gfx::Image::make(gfx::PixelBuffer::make(1, 1)));
    h = 7;
    EXPECT_FALSE(getHue_chroma_brightness_alpha(pattern, &h, nullptr, nullptr, nullptr));
    EXPECT_FALSE(getLuma_blueChroma_redChroma_alpha(pattern, &h, nullptr, nullptr, nullptr));
    EXPECT_EQ(h, 7);
}

TEST(ColorUtilities, AverageColorRemovesThePremultiplication) {
    // The average goes through premultiplied bytes. With alpha near 128, an error of one byte step
    // becomes about 1/128 after the division, hence the tolerance of 2/255 for the channels and
    // 1/255 for alpha.
    Color avg = averageColor(Color::rgba(1, 0.5, 0, 0.5));
    expectRGB(avg, 1, 0.5, 0, 2.0 / 255);
    EXPECT_NEAR(avg.alpha(), 0.5, 1.0 / 255);
    // With zero alpha there is nothing to divide by; the result has to be plain zeros.
    EXPECT_EQ(averageColor(Color::clear()), Color::rgba(0, 0, 0, 0));
    // A pattern colour averages to what it fills a pixel with.
    gfx::PixelBuffer tile = gfx::PixelBuffer::make(1, 1);
    // Green 128 under alpha 128 divides to exactly 1, so this case can use the tight tolerance.
    tile.bytes = {0, 128, 0, 128};
    Color pattern = Color::pattern(gfx::Image::make(tile));
    expectRGB(averageColor(pattern), 0, 1, 0, 1e-9);
    EXPECT_EQ(hexString(pattern), "#00ff00");
    EXPECT_TRUE(isNearGrayscale(Color::pattern(gfx::Image::make(gfx::PixelBuffer::make(1, 1)))));
}

TEST(ColorUtilities, LighterDarkerAndBlends) {
    double b;
    colorByDarkeningWithFactor(Color::red(), 0.5).getHue(nullptr, nullptr, &b, nullptr);
    EXPECT_NEAR(b, 0.5, 1e-12);
    colorByLighteningWithFactor(Color::hsba(0, 1, 0.5), 0.5).getHue(nullptr, nullptr, &b, nullptr);
    EXPECT_NEAR(b, 0.75, 1e-12);
    // Channels and alpha are blended separately: 0 + 0.25 * 1 = 0.25 and 1 - 0.25 = 0.75. Blending
    // premultiplied values would leave the channels at 0, since the white end is fully
    // transparent.
    Color g = gradientToColor_value(Color::black(), Color::white().withAlpha(0), 0.25);
    expectRGB(g, 0.25, 0.25, 0.25);
    EXPECT_NEAR(g.alpha(), 0.75, 1e-12);
    // The highlighted look: lighter for dark colours, darker for the rest.
    highlightedDrawable(Color::black()).getHue(nullptr, nullptr, &b, nullptr);
    // Black has brightness 0, which multiplying by a factor could not raise.
    EXPECT_NEAR(b, 0.5, 1e-12);
    highlightedDrawable(Color::red()).getHue(nullptr, nullptr, &b, nullptr);
    EXPECT_NEAR(b, 0.5, 1e-12);
}

TEST(ColorUtilities, AccentColourIsTheAssetsAverageOnce) {
    Color a = accentColor();
    expectRGB(a, 0x1f / 255.0, 0x6f / 255.0, 0xd6 / 255.0, 1e-9);
    EXPECT_EQ(accentColor(), a);
}

TEST(ColorUtilities, ColoursAreDrawables) {
    // Has to come before the image is made: at scale 3 the one-point image is three pixels wide.
    gfx::setScreenScale(3);
    Drawable d(Color::red());
    EXPECT_TRUE(d.isColor());
    gfx::ImageRef img = d.image();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 3);
    EXPECT_EQ(img->size(), gfx::Size(1, 1));
    EXPECT_EQ(img->pixels().pixel(1, 1)[0], 255);
    EXPECT_EQ(d.suggestedContrastColor(), Color::white());
    EXPECT_TRUE(d.highlightedDrawable().isColor());
    EXPECT_FALSE(d.isDark());
    // The scale is shared state, and a 3 left here could carry into later tests.
    gfx::setScreenScale(2);
}
