/*
 * Builds small images, passes them through the image helpers and compares the resulting bytes,
 * sizes, scales and orientations with values worked out by hand. fromPixels makes an image from a
 * literal list and at reads a pixel back, both in RGBA order with colour multiplied by alpha. The
 * fixture sets the global screen scale to 2 before each test, so an image drawn from a size in
 * points has twice as many pixels each way unless the test changes the scale. Multi-frame loading
 * is fed a GIF encoded in memory with giflib.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "platform/gfx/Context.h"
#include "uikit/ColorUtilities.h"
#include "uikit/ImageUtilities.h"

using namespace uikit;
using gfx::Color;
using gfx::ImageRef;
using gfx::PixelBuffer;
using Px = std::array<int, 4>;

namespace {

// Reading pixels is also what makes an image from generateImage wait for its work. There is no
// range check here, so x and y must lie inside the image.
Px at(const ImageRef& img, int x, int y) {
    const uint8_t* p = img->pixels().pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// px holds the rows from the top, left to right, and needs at least w * h entries. Colours must
// already be multiplied by their alpha: {128, 0, 0, 128} is full red at half opacity.
ImageRef fromPixels(int w, int h, const std::vector<Px>& px, double scale = 1,
                    gfx::Orientation o = gfx::Orientation::Up) {
    PixelBuffer b = PixelBuffer::make(w, h);
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 4; ++c) b.bytes[size_t(i * 4 + c)] = uint8_t(px[size_t(i)][size_t(c)]);
    return gfx::Image::make(std::move(b), scale, o);
}

// Three by two, distinct corners.
ImageRef corners() {
    return fromPixels(3, 2, {{255, 0, 0, 255}, {10, 10, 10, 255}, {0, 255, 0, 255},
                             {0, 0, 255, 255}, {20, 20, 20, 255}, {255, 255, 0, 255}});
}

class Scale2 : public ::testing::Test {
protected:
    // The scale is global and is not restored afterwards, so a test may change it and the next one
    // still starts at 2.
    void SetUp() override { gfx::setScreenScale(2); }
};

}  // namespace

using ImageUtilities = Scale2;

TEST_F(ImageUtilities, AGeneratedImageIsReadOnlyWhenItsWorkIsDone) {
    std::atomic<bool> finished{false};
    ImageRef img = generateImage(2, 1, 1, gfx::Orientation::Up, [&](ImagePixelBuffer& r) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (auto& b : r.bytes) b = 200;
        finished = true;
    });
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), gfx::Size(2, 1));  // known at once
    EXPECT_EQ(at(img, 1, 0), (Px{200, 200, 200, 200}));
    EXPECT_TRUE(finished);
    // A second reader passes at once and sees the same.
    EXPECT_EQ(at(img, 0, 0), (Px{200, 200, 200, 200}));
    // Releasing an image whose work is still running waits for it.
    std::atomic<bool> late{false};
    {
        // The test's reference goes at the closing brace. If releasing it did not wait, late would
        // still be false below, and the work could write to a local that is gone.
        ImageRef dropped = generateImage(1, 1, 1, gfx::Orientation::Up, [&](ImagePixelBuffer&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            late = true;
        });
    }
    EXPECT_TRUE(late);
}

// Each side of the tile is the image side less a margin, divided by the scale. With blur 1 a side
// of 100 loses 26 and gives 74; with scale 1.5 and no blur, 101 gives 67.3, taken as 67, and 33
// gives 22.
TEST_F(ImageUtilities, PatternTileSizesAndClamps) {
    struct Case {
        gfx::Size in;
        float scale, blur;
        gfx::Size out;
    } cases[] = {
        {{100, 50}, 1, 0, {100, 50}},
        {{100, 50}, 0.25f, 0, {200, 100}},  // clamped to 0.5
        {{100, 50}, 3, 0, {50, 25}},        // clamped to 2
        {{100, 100}, 1, 1, {74, 74}},       // margin 25, made even: 26
        {{100, 100}, 1, 0.5f, {86, 86}},    // 12.5 rounds to 13, made even: 14
        {{100, 100}, 1, 7, {74, 74}},       // blur clamped to 1
        {{101, 33}, 1.5f, 0, {67, 22}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(patternSizeForImageOfSize_scale_blur(c.in, c.scale, c.blur), c.out)
            << c.in.width << "x" << c.in.height << " s " << c.scale << " b " << c.blur;
    ImageRef img = corners();
    EXPECT_EQ(patternImageWithScale_horizontalShift_verticalShift_blur(img, 1, 0, 0, 0), img);
    EXPECT_EQ(patternImageWithScale_horizontalShift_verticalShift_blur(img, 1.000001f, 0.7f, -1, 0), img);
    EXPECT_EQ(patternSizeWithScale_blur(img, 0.5f, 0), gfx::Size(6, 4));
}

TEST_F(ImageUtilities, SeamlessTileBlendsItsEdges) {
    // 4 x 4 pixels, margin 2 (blur 1): a 2 x 2 tile. Pixel (3, 1) is half transparent so the
    // blend formula shows: k S + (1 - k S.a / 255) D, floored.
    std::vector<Px> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) px.push_back({x * 60, y * 60, 100, 255});
    px[1 * 4 + 3] = {60, 20, 40, 128};
    ImageRef img = fromPixels(4, 4, px, 2, gfx::Orientation::Down);
    // The margin of 2 is split evenly, so the tile's (0, 0) lies over the image's (1, 1), and row
    // 3 and column 3 supply the pixels blended in at the top and left.
    ImageRef tile = patternImageWithScale_horizontalShift_verticalShift_blur(img, 1, 0, 0, 1);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->pixelWidth(), 2);
    EXPECT_EQ(tile->pixelHeight(), 2);
    EXPECT_EQ(tile->scale(), 2);
    EXPECT_EQ(tile->orientation(), gfx::Orientation::Down);
    auto P = [&](int x, int y) { return px[size_t(y * 4 + x)]; };
    // (0, 0): the centre (1, 1), replaced by row 3 (weight 1), then blended with (3, 1).
    Px d = P(1, 3), s = P(3, 1), want;
    // k is 1 here, so it drops out of the formula. For red, 60 + (1 - 128 / 255) * 60 is 89.88,
    // floored to 89; for green, 20 + 0.498 * 180 gives 109.
    for (int c = 0; c < 4; ++c) want[size_t(c)] = int(std::floor(s[size_t(c)] + (1 - 128 / 255.0) * d[size_t(c)]));
    EXPECT_EQ(at(tile, 0, 0), want);
    EXPECT_EQ(at(tile, 1, 0), P(2, 3));  // the far column gets weight 0
    // Row 3 has weight 0 on the lower row, while column 3 has weight 1 at the left and is opaque
    // here, so it replaces the centre pixel. At (1, 1) both weights are 0 and the centre (2, 2)
    // stays.
    EXPECT_EQ(at(tile, 0, 1), P(3, 2));
    EXPECT_EQ(at(tile, 1, 1), P(2, 2));
}

TEST_F(ImageUtilities, ShiftedTilesWrapTheImage) {
    // Scale 0.5 doubles the tile; a shift of -1 puts the offset at W - w, reduced by whole
    // image widths.
    ImageRef img = corners();
    ImageRef tile = patternImageWithScale_horizontalShift_verticalShift_blur(img, 0.5f, -1, 1, 0);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->pixelWidth(), 6);
    EXPECT_EQ(tile->pixelHeight(), 4);
    // x offset 3 reduces to 0; y offset 0.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(at(tile, x, y), at(img, x % 3, y % 2)) << x << "," << y;
}

TEST_F(ImageUtilities, InversionAtEachAlpha) {
    ImageRef img = fromPixels(3, 1, {{0, 0, 0, 0}, {10, 20, 30, 255}, {64, 32, 0, 128}}, 3);
    ImageRef inv = imageByInvertingColors(img);
    EXPECT_EQ(at(inv, 0, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(at(inv, 1, 0), (Px{245, 235, 225, 255}));
    // Inversion subtracts each colour from the pixel's alpha, not from 255, which keeps the result
    // premultiplied: 128 - 64, 128 - 32 and 128 - 0. A clear pixel therefore stays clear.
    EXPECT_EQ(at(inv, 2, 0), (Px{64, 96, 128, 128}));
    EXPECT_EQ(inv->scale(), 3);
}

TEST_F(ImageUtilities, ColourReplacementKeepsEachPixelsAlpha) {
    // The first pixel is red at half opacity and has to match Color::red() although its stored red
    // is 128. It turns blue but keeps its alpha of 128.
    ImageRef img = fromPixels(3, 1, {{128, 0, 0, 128}, {255, 0, 0, 255}, {0, 255, 0, 255}});
    ImageRef out = imageByReplacingColor_withColor(img, Color::red(), Color::blue());
    EXPECT_EQ(at(out, 0, 0), (Px{0, 0, 128, 128}));
    EXPECT_EQ(at(out, 1, 0), (Px{0, 0, 255, 255}));
    EXPECT_EQ(at(out, 2, 0), (Px{0, 255, 0, 255}));
    ImageRef same = imageByReplacingColor_withColor(img, Color::red(), Color::red());
    EXPECT_EQ(same->pixels().bytes, img->pixels().bytes);
}

TEST_F(ImageUtilities, MaskedColours) {
    ImageRef img = fromPixels(3, 1, {{255, 255, 255, 255}, {0, 0, 0, 255}, {0, 0, 0, 0}});
    ImageRef plain = imageWithMaskedColor_backgroundColor_inverted(img, Color::red(), Color::blue(), false);
    EXPECT_EQ(at(plain, 0, 0), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(plain, 1, 0), (Px{0, 0, 255, 255}));
    EXPECT_EQ(at(plain, 2, 0), (Px{0, 0, 255, 255}));
    ImageRef inverted = imageWithMaskedColor_backgroundColor_inverted(img, Color::red(), Color::blue(), true);
    EXPECT_EQ(at(inverted, 0, 0), (Px{0, 0, 255, 255}));
    EXPECT_EQ(at(inverted, 1, 0), (Px{255, 0, 0, 255}));
    ImageRef onClear = imageWithMaskedColor(img, Color::red());
    EXPECT_EQ(at(onClear, 1, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(at(onClear, 0, 0), (Px{255, 0, 0, 255}));
}

TEST_F(ImageUtilities, RotationAndFlips) {
    ImageRef img = corners();
    EXPECT_EQ(imageRotatedBy(img, 0.005), img);
    EXPECT_EQ(imageRotatedBy(img, -0.009), img);
    ImageRef turned = imageRotatedBy(img, std::numbers::pi / 2);
    EXPECT_EQ(turned->size(), gfx::Size(2, 3));
    EXPECT_EQ(turned->scale(), 1);
    // A quarter turn clockwise: the bottom-left corner comes to the top left.
    EXPECT_EQ(at(turned, 0, 0), (Px{0, 0, 255, 255}));
    EXPECT_EQ(at(turned, 1, 0), (Px{255, 0, 0, 255}));
    // In this turn pixel (x, y) comes from (y, 1 - x) of the source, so (0, 2) is the yellow
    // corner at (2, 1).
    EXPECT_EQ(at(turned, 0, 2), (Px{255, 255, 0, 255}));
    ImageRef h = imageByFlippingHorizontally(img);
    EXPECT_EQ(at(h, 0, 0), (Px{0, 255, 0, 255}));
    EXPECT_EQ(at(h, 2, 1), (Px{0, 0, 255, 255}));
    ImageRef v = imageByFlippingVertically(img);
    EXPECT_EQ(at(v, 0, 0), (Px{0, 0, 255, 255}));
    EXPECT_EQ(at(v, 2, 0), (Px{255, 255, 0, 255}));
    ImageRef big = imageResizedTo(img, gfx::Size(5.6, 4.2));
    EXPECT_EQ(big->size(), gfx::Size(6, 4));
    EXPECT_EQ(imageWithTraitCollection(img, gfx::Appearance::Dark), img);
}

TEST_F(ImageUtilities, DrawableOnImages) {
    ImageRef dark = fromPixels(2, 2, {{0, 0, 0, 255}, {10, 10, 10, 255}, {0, 0, 0, 255}, {5, 5, 5, 255}}, 2);
    EXPECT_TRUE(isDark(dark));
    EXPECT_EQ(suggestedContrastColor(dark), Color::white());
    ImageRef hi = highlightedDrawable(dark);
    EXPECT_EQ(hi->size(), dark->size());
    EXPECT_GT(brightness(averageColor(hi)), brightness(averageColor(dark)) + 0.3);  // screen brightens
    // Transparent pixels average over white.
    ImageRef clear = fromPixels(1, 1, {{0, 0, 0, 0}});
    EXPECT_EQ(averageColor(clear), Color::white());
    EXPECT_TRUE(isLight(clear));
    // The highlight depends on brightness: a dark image is screened and grows lighter, a light one
    // is multiplied and grows darker. The clear pixel averages as white, so it takes the second
    // path and ends near 128.
    ImageRef light = highlightedDrawable(clear);
    EXPECT_NEAR(at(light, 0, 0)[0], 128, 1);  // multiply by mid-grey
    // Black and white halves average to mid-grey.
    ImageRef halves = fromPixels(2, 1, {{0, 0, 0, 255}, {255, 255, 255, 255}});
    EXPECT_NEAR(brightness(averageColor(halves)), 0.5, 0.02);
    EXPECT_EQ(image(dark), dark);
    Drawable d(dark);
    EXPECT_EQ(d.image(), dark);
    EXPECT_TRUE(d.isDark());
}

TEST_F(ImageUtilities, OneColourImagesAndPixels) {
    gfx::setScreenScale(3);
    ImageRef img = imageWithColor(Color::red());
    EXPECT_EQ(img->pixelWidth(), 3);
    EXPECT_EQ(img->pixelHeight(), 3);
    EXPECT_EQ(at(img, 2, 2), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(imageWithColor(std::nullopt), 0, 0), (Px{0, 0, 0, 255}));
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ImageRef p = imageWithPixels_size(bytes, gfx::Size(2, 1));
    bytes[0] = 99;  // a copy
    EXPECT_EQ(at(p, 0, 0), (Px{1, 2, 3, 4}));
    EXPECT_EQ(p->scale(), 3);
}

TEST_F(ImageUtilities, Gradients) {
    ImageRef lin = imageWithLinearGradientOfSize_color0_color1(gfx::Size(4, 1), Color::black(), Color::white());
    EXPECT_EQ(lin->pixelWidth(), 8);
    // The first of the 8 pixel centres lies 1/16 along the ramp, about 16 of 255, and the last
    // 15/16, about 239, so exact black and white are not expected.
    EXPECT_LT(at(lin, 0, 0)[0], 20);
    EXPECT_GT(at(lin, 7, 1)[0], 235);
    EXPECT_LT(at(lin, 3, 0)[0], at(lin, 4, 0)[0]);
    ImageRef rad = imageWithRadialGradientOfSize_color0_color1(gfx::Size(5, 5), Color::black(), Color::white());
    // The radius is 5 pixels, so 0.7 off the centre gives about 0.86 of full white, or 219. Pixel
    // (0, 5) lies 4.5 out and gives about 24; the corner lies 6.4 out, past the circle.
    EXPECT_GT(at(rad, 5, 5)[0], 210);  // colour 1 at the centre (pixel centre 0.7 off it)
    EXPECT_GT(at(rad, 5, 5)[0], at(rad, 7, 5)[0]);
    EXPECT_LT(at(rad, 0, 5)[0], 30);   // colour 0 on the circle
    EXPECT_EQ(at(rad, 0, 0), (Px{0, 0, 0, 255}));  // extended beyond it
    ImageRef dots = imageWithDotsOfSize_color0_color1(gfx::Size(20, 4), Color::white(), Color::black());
    // Mostly colour 1 where the ramp is dark, mostly colour 0 where it is light.
    int left = 0, right = 0;
    for (int y = 0; y < 8; ++y) left += at(dots, 1, y)[0], right += at(dots, 38, y)[0];
    EXPECT_LT(left, right);
}

TEST_F(ImageUtilities, PatternImages) {
    ImageRef wide = gfx::Image::make(PixelBuffer::make(1024, 512), 2, gfx::Orientation::Left);
    ImageRef p = patternImage(wide);
    EXPECT_EQ(p->pixelWidth(), 512);
    EXPECT_EQ(p->pixelHeight(), 256);
    EXPECT_EQ(p->scale(), 2);
    EXPECT_EQ(p->orientation(), gfx::Orientation::Left);
    ImageRef small = corners();
    EXPECT_EQ(coloredPatternImage(small)->pixels().bytes, small->pixels().bytes);  // never enlarged
    // Not coloured: black where the picture is dark, transparent where it is light.
    ImageRef bw = fromPixels(2, 1, {{0, 0, 0, 255}, {255, 255, 255, 255}});
    ImageRef mask = patternImage(bw);
    EXPECT_EQ(at(mask, 0, 0), (Px{0, 0, 0, 255}));
    EXPECT_EQ(at(mask, 1, 0), (Px{0, 0, 0, 0}));
}

namespace {
// giflib calls this for each piece of output, and UserData is the pointer given to EGifOpen.
// Returning anything but len would count as a failed write.
int writeFn(GifFileType* gif, const GifByteType* buf, int len) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), buf, buf + len);
    return len;
}

std::vector<uint8_t> threeFrameGif() {
    std::vector<uint8_t> out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, writeFn, &err);
    // Must precede EGifPutScreenDesc, which writes the version into the header; the extension
    // blocks below belong to GIF89.
    EGifSetGifVersion(gif, true);
    GifColorType colors[2] = {{0, 0, 0}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colors);
    EGifPutScreenDesc(gif, 2, 2, 1, 0, map);
    for (int f = 0; f < 3; ++f) {
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 5, NO_TRANSPARENT_COLOR};
        GifByteType ext[4];
        // A graphics control block applies to the image that follows, so it is written before the
        // descriptor. Its delay of 5 is in hundredths of a second.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&gcb, ext)), ext);
        EGifPutImageDesc(gif, 0, 0, 2, 2, false, nullptr);
        GifPixelType row[2] = {GifPixelType(f % 2), GifPixelType(f % 2)};
        EGifPutLine(gif, row, 2);
        EGifPutLine(gif, row, 2);
    }
    // Closing writes the trailer and frees gif, so out is complete only after this. The map is
    // freed separately because giflib made its own copy for the screen.
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}
}  // namespace

TEST_F(ImageUtilities, MultiFrameLoading) {
    auto frames = imagesWithData_scale(threeFrameGif(), 2);
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 3u);
    EXPECT_EQ((*frames)[0]->scale(), 2);
    EXPECT_EQ(at((*frames)[0], 0, 0), (Px{0, 0, 0, 255}));
    EXPECT_EQ(at((*frames)[1], 0, 0), (Px{255, 255, 255, 255}));
    EXPECT_FALSE(imagesWithData(std::nullopt));
    // Bytes that are no picture give an empty list, while missing data, a missing file or an
    // unknown name gives no list at all.
    auto junk = imagesWithData(std::vector<uint8_t>{1, 2, 3});
    ASSERT_TRUE(junk);
    EXPECT_TRUE(junk->empty());
    EXPECT_FALSE(imagesWithContentsOfFile("/nonexistent/file.gif"));
    auto named = imagesNamed("blueBg");
    ASSERT_TRUE(named);
    ASSERT_EQ(named->size(), 1u);
    EXPECT_EQ((*named)[0]->pixelWidth(), 8);
    EXPECT_FALSE(imagesNamed("no such asset"));
    EXPECT_FALSE(imagesNamed("../images/blueBg"));
}
