// Pixels of small bitmap contexts against values computed from the blend formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/core/Log.h"
#include "platform/gfx/Context.h"

using namespace gfx;

namespace {

using Px = std::array<int, 4>;

// Widens the bytes to int so a comparison can go negative. It reads four consecutive bytes, so it
// suits RGBA buffers and not Gray8 ones. Row 0 is the top of the picture whatever the context's
// origin.
Px at(const PixelBuffer& b, int x, int y) {
    const uint8_t* p = b.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Compares premultiplied channels one at a time, each within tol; a tol of 0 demands exact bytes.
// EXPECT rather than ASSERT lets the remaining channels and pixels report after a mismatch.
void expectPx(const PixelBuffer& b, int x, int y, Px want, int tol, const std::string& what) {
    Px got = at(b, x, y);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[size_t(i)], want[size_t(i)], tol)
            << what << " at (" << x << ", " << y << ") channel " << i << " got " << got[0] << "," << got[1] << ","
            << got[2] << "," << got[3];
}

// A 3 x 2 image with four distinct corners, premultiplied opaque.
ImageRef corners() {
    PixelBuffer b = PixelBuffer::make(3, 2);
    // The first index is the row, top first. The four corners differ, so a flip, a mirror or a
    // quarter turn each puts a recognisable colour in a known place.
    const Px colors[2][3] = {{{255, 0, 0, 255}, {10, 10, 10, 255}, {0, 255, 0, 255}},
                             {{0, 0, 255, 255}, {20, 20, 20, 255}, {255, 255, 0, 255}}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c) b.pixel(x, y)[c] = uint8_t(colors[y][x][size_t(c)]);
    return Image::make(std::move(b));
}

// cb is the backdrop and cs the source, both in 0..1 and not premultiplied. The result is the
// final channel only when both layers are opaque, since no alpha term is applied here.
double sep(BlendMode m, double cb, double cs) {
    switch (m) {
        case BlendMode::Multiply: return cb * cs;
        case BlendMode::Screen: return cb + cs - cb * cs;
        // Overlay is HardLight with the roles exchanged: this line branches on the backdrop, the
        // next on the source. For cb 0.2 and cs 0.7, Overlay gives 2 * 0.7 * 0.2 = 0.28 and
        // HardLight 1 - 2 * 0.3 * 0.8 = 0.52.
        case BlendMode::Overlay: return cb <= 0.5 ? 2 * cs * cb : 1 - 2 * (1 - cs) * (1 - cb);
        case BlendMode::HardLight: return cs <= 0.5 ? 2 * cs * cb : 1 - 2 * (1 - cs) * (1 - cb);
        case BlendMode::Darken: return std::min(cb, cs);
        case BlendMode::Lighten: return std::max(cb, cs);
        case BlendMode::Difference: return std::fabs(cb - cs);
        case BlendMode::Exclusion: return cb + cs - 2 * cb * cs;
        // The order of the tests matters: a black backdrop stays black even under a full source,
        // and cs >= 1 is caught before it can divide by zero. For example 0.6 / (1 - 0.3) = 0.857,
        // while 0.9 / (1 - 0.5) = 1.8 is clamped to 1.
        case BlendMode::ColorDodge: return cb == 0 ? 0 : cs >= 1 ? 1 : std::min(1.0, cb / (1 - cs));
        // The mirror of dodge: a white backdrop wins first, then cs <= 0 is caught before the
        // division. With cb 0.9 and cs 0.5 it gives 1 - 0.1 / 0.5 = 0.8; with 0.2 and 0.7 the
        // quotient passes 1 and the result is 0.
        case BlendMode::ColorBurn: return cb >= 1 ? 1 : cs <= 0 ? 0 : 1 - std::min(1.0, (1 - cb) / cs);
        case BlendMode::SoftLight: {
            // A source up to 0.5 darkens, and exactly 0.5 leaves the backdrop alone. For cb 0.6
            // and cs 0.3 this is 0.6 - 0.4 * 0.6 * 0.4 = 0.504.
            if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
            // The polynomial replaces the square root for dark backdrops, where the root is too
            // steep. Both give 0.5 at cb = 0.25, so the curve has no jump. For cb 0.2 and cs 0.7,
            // d is 0.448 and the result 0.2 + 0.4 * 0.248 = 0.299.
            double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
            return cb + (2 * cs - 1) * (d - cb);
        }
        // Normal lands here: an opaque source simply replaces the backdrop. A mode added to the
        // test list without its own case would be checked as if it were Normal.
        default: return cs;
    }
}

// The weights add up to 1, so a grey has its own value as luminosity.
double lum(double r, double g, double b) { return 0.3 * r + 0.59 * g + 0.11 * b; }

}  // namespace

TEST(BitmapContext, SeparableBlendModesMatchTheirFormulas) {
    // The channels are chosen to reach different branches: sources above, below and exactly at
    // 0.5, over backdrops on both sides of 0.5. The backdrop 0.2 also falls under SoftLight's 0.25
    // limit.
    const double D[3] = {0.2, 0.6, 0.9}, S[3] = {0.7, 0.3, 0.5};
    BlendMode modes[] = {BlendMode::Multiply, BlendMode::Screen,     BlendMode::Overlay,   BlendMode::HardLight,
                         BlendMode::Darken,   BlendMode::Lighten,    BlendMode::Difference, BlendMode::Exclusion,
                         BlendMode::ColorDodge, BlendMode::ColorBurn, BlendMode::SoftLight, BlendMode::Normal};
    for (BlendMode m : modes) {
        std::vector<uint8_t> bytes(4 * 4 * 4);
        // A row is 16 bytes, 4 pixels of 4 bytes. The context draws into this vector, so the
        // vector is declared first and outlives it.
        BitmapContext ctx(bytes.data(), 4, 4, 16);
        ctx.setFillColor(Color::rgba(D[0], D[1], D[2]));
        ctx.fillRect(Rect(0, 0, 4, 4));
        // Set only after the backdrop is down, so the backdrop itself is painted with the default
        // mode onto empty pixels.
        ctx.setBlendMode(m);
        ctx.setFillColor(Color::rgba(S[0], S[1], S[2]));
        ctx.fillRect(Rect(0, 0, 2, 4));  // the left half
        PixelBuffer px = ctx.pixels();
        // Both layers are opaque, so alpha stays 255 and the premultiplied bytes equal the plain
        // colour. Multiply on the first channel: 0.2 * 0.7 = 0.14, times 255 is 35.7, so 36.
        Px want{int(std::lround(sep(m, D[0], S[0]) * 255)), int(std::lround(sep(m, D[1], S[1]) * 255)),
                int(std::lround(sep(m, D[2], S[2]) * 255)), 255};
        // The tolerance of 2 leaves room for the backdrop and source being rounded to bytes before
        // they are blended.
        expectPx(px, 0, 0, want, 2, "mode " + std::to_string(int(m)));
        // The untouched half must still hold the backdrop: 0.2, 0.6 and 0.9 times 255 are 51, 153
        // and 229.5. The last may round either way, hence the tolerance of 1.
        expectPx(px, 3, 3, {51, 153, 230, 255}, 1, "outside, mode " + std::to_string(int(m)));
        // The caller's bytes are current without asking.
        EXPECT_EQ(bytes[0], px.pixel(0, 0)[0]);
    }
}

// The source gives the luminosity and the destination its hue and saturation. The backdrop's
// luminosity is 0.24 + 0.118 + 0.022 = 0.38, so reaching 0.5 adds 0.12 to each channel: about
// 0.92, 0.32, 0.32, which needs no clipping.
TEST(BitmapContext, LuminosityKeepsTheDestinationsColour) {
    PixelBuffer out;
    BitmapContext ctx(4, 4);
    ctx.setFillColor(Color::rgba(0.8, 0.2, 0.2));
    ctx.fillRect(Rect(0, 0, 4, 4));
    ctx.setBlendMode(BlendMode::Luminosity);
    ctx.setFillColor(Color::white(0.5));
    ctx.fillRect(Rect(0, 0, 4, 4));
    out = ctx.pixels();
    Px p = at(out, 1, 1);
    EXPECT_NEAR(lum(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0), 0.5, 0.01);
    EXPECT_GT(p[0], p[1]);  // still red
}

TEST(BitmapContext, PorterDuffModesActOnlyWhereTheShapeCovers) {
    struct Case {
        BlendMode mode;
        // Premultiplied results, worked out with destination alpha 1 and source alpha 0.5.
        // SourceAtop keeps the source and half the blue, (128, 0, 128, 255). Terms weighted by one
        // minus the destination alpha vanish, so XOR and DestinationAtop leave only the blue
        // scaled by 0.5. PlusLighter adds and clamps, so alpha 1.5 becomes 255.
        Px inside;  // over opaque blue (0, 0, 255), source red at alpha 0.5
    } cases[] = {
        {BlendMode::Clear, {0, 0, 0, 0}},
        {BlendMode::Copy, {128, 0, 0, 128}},
        {BlendMode::SourceIn, {128, 0, 0, 128}},
        {BlendMode::SourceOut, {0, 0, 0, 0}},
        {BlendMode::SourceAtop, {128, 0, 128, 255}},
        {BlendMode::DestinationOver, {0, 0, 255, 255}},
        {BlendMode::DestinationIn, {0, 0, 128, 128}},
        {BlendMode::DestinationOut, {0, 0, 128, 128}},
        {BlendMode::DestinationAtop, {0, 0, 128, 128}},
        {BlendMode::XOR, {0, 0, 128, 128}},
        {BlendMode::PlusLighter, {128, 0, 255, 255}},
    };
    for (const auto& c : cases) {
        // Each mode gets a fresh context, because Clear or DestinationIn would otherwise leave
        // altered pixels for the next case.
        BitmapContext ctx(4, 4);
        ctx.setFillColor(Color::blue());
        ctx.fillRect(Rect(0, 0, 4, 4));
        ctx.setBlendMode(c.mode);
        ctx.setFillColor(Color::red().withAlpha(0.5));
        ctx.fillRect(Rect(0, 0, 2, 2));
        PixelBuffer px = ctx.pixels();
        std::string name = "mode " + std::to_string(int(c.mode));
        expectPx(px, 0, 3, c.inside, 2, name);                   // y-up: rect (0,0,2,2) is the bottom left
        // Modes such as Clear, Copy and SourceIn would wipe the destination if applied to the
        // whole surface with an empty source. The exact check here, in the top right, and the
        // next, in the bottom right, show that they stop at the shape's edge.
        expectPx(px, 3, 0, {0, 0, 255, 255}, 0, name + " outside");
        expectPx(px, 3, 3, {0, 0, 255, 255}, 0, name + " outside");
    }
}

TEST(BitmapContext, GlobalAlphaAndClearRect) {
    BitmapContext ctx(4, 4);
    ctx.setAlpha(0.5);
    ctx.setFillColor(Color::white());
    ctx.fillRect(Rect(0, 0, 4, 4));
    // The global alpha multiplies the colour's own alpha of 1, and premultiplied white at 0.5 is
    // 128 in all four channels.
    expectPx(ctx.pixels(), 0, 0, {128, 128, 128, 128}, 1, "half white");
    ctx.setAlpha(1);
    ctx.setBlendMode(BlendMode::Multiply);  // clearRect ignores the blend mode
    // Clears the whole left column to transparent. Under Multiply an ordinary fill could not bring
    // alpha down to 0, so the exact zero shows that the mode was bypassed.
    ctx.clearRect(Rect(0, 0, 1, 4));
    expectPx(ctx.pixels(), 0, 1, {0, 0, 0, 0}, 0, "cleared");
    expectPx(ctx.pixels(), 1, 1, {128, 128, 128, 128}, 1, "kept");
}

TEST(BitmapContext, MaskClipsByAlphaOrByGrey) {
    // A grey mask: rows top first 0, 85, 170, 255.
    PixelBuffer grey = PixelBuffer::make(4, 4, PixelBuffer::Format::Gray8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) grey.row(y)[x] = uint8_t(85 * y);
    // An RGBA mask whose alpha is 255 in the left column only, colour irrelevant.
    PixelBuffer rgba = PixelBuffer::make(4, 4);
    // Green is raised along with alpha so that the pixel remains valid premultiplied data, with no
    // colour above its alpha. The other columns keep alpha 0 and block drawing.
    for (int y = 0; y < 4; ++y) rgba.pixel(0, y)[3] = 255, rgba.pixel(0, y)[1] = 255;
    ImageRef greyMask = Image::make(grey), alphaMask = Image::make(rgba);

    BitmapContext ctx(4, 4);
    ctx.saveGState();
    // A grey image masks by its value. Its first row lands at the top of the rect although this
    // context is y-up, as drawImage would place it.
    ctx.clipToMask(Rect(0, 0, 4, 4), greyMask);
    ctx.setFillColor(Color::white());
    ctx.fillRect(Rect(0, 0, 4, 4));
    ctx.restoreGState();
    PixelBuffer px = ctx.pixels();
    // Opaque white through coverage m is m in every premultiplied channel, so row 1 reads 85
    // throughout.
    for (int y = 0; y < 4; ++y) expectPx(px, 2, y, {85 * y, 85 * y, 85 * y, 85 * y}, 1, "grey mask row");

    BitmapContext ctx2(4, 4);
    ctx2.clipToMask(Rect(0, 0, 4, 4), alphaMask);
    // A second mask narrows the first instead of replacing it. In the left column the product is
    // the grey value alone, 255 * 85 / 255 = 85 in row 1; elsewhere the alpha mask's 0 wins even
    // where the grey is 255.
    ctx2.clipToMask(Rect(0, 0, 4, 4), greyMask);  // masks multiply
    ctx2.setFillColor(Color::red());
    ctx2.fillRect(Rect(0, 0, 4, 4));
    PixelBuffer px2 = ctx2.pixels();
    expectPx(px2, 0, 3, {255, 0, 0, 255}, 1, "both masks open");
    expectPx(px2, 0, 1, {85, 0, 0, 85}, 1, "grey part");
    expectPx(px2, 1, 3, {0, 0, 0, 0}, 0, "alpha mask closed");

    // The mask covers only its rect; outside it nothing is drawn.
    BitmapContext ctx3(4, 4);
    // The single mask pixel is stretched over the rect, which is the bottom left quarter in this
    // y-up context. The pixel checked below, top right, lies outside it.
    ctx3.clipToMask(Rect(0, 0, 2, 2), Image::make(PixelBuffer::make(1, 1, PixelBuffer::Format::Gray8)));
    ctx3.setFillColor(Color::red());
    ctx3.fillRect(Rect(0, 0, 4, 4));
    expectPx(ctx3.pixels(), 3, 0, {0, 0, 0, 0}, 0, "outside the mask rect");
}

TEST(BitmapContext, MaskWithABlendMode) {
    // Multiply through a half mask: lerp(dest, multiply, 0.5).
    BitmapContext ctx(4, 4);
    ctx.setFillColor(Color::white(0.8));
    ctx.fillRect(Rect(0, 0, 4, 4));
    PixelBuffer half = PixelBuffer::make(1, 1, PixelBuffer::Format::Gray8);
    half.bytes[0] = 128;
    // One pixel stretched over the whole context gives the same coverage everywhere, so no edge or
    // scaling effects enter the result. The clip is set after the backdrop, which is therefore
    // painted in full.
    ctx.clipToMask(Rect(0, 0, 4, 4), Image::make(half));
    ctx.setBlendMode(BlendMode::Multiply);
    ctx.setFillColor(Color::white(0.5));
    ctx.fillRect(Rect(0, 0, 4, 4));
    // Multiply alone gives 0.8 * 0.5 = 0.4. At coverage 128 / 255 = 0.502 the mix is 0.8 - 0.4 *
    // 0.502 = 0.599, or 153 as a byte. Blending towards an opaque result leaves alpha at 255.
    double want = 0.8 + (0.4 - 0.8) * (128 / 255.0);
    int v = int(std::lround(want * 255));
    expectPx(ctx.pixels(), 2, 2, {v, v, v, 255}, 2, "half-masked multiply");
}

TEST(BitmapContext, ImagesFollowThePlatformsRowRules) {
    ImageRef img = corners();
    // Bottom-left origin: drawImage puts the image upright.
    BitmapContext up(3, 2);
    up.drawImage(Rect(0, 0, 3, 2), img);
    // Comparing all the bytes is fair because the rect has exactly the image's pixel size, so
    // nothing is resampled.
    EXPECT_EQ(up.pixels().bytes, img->pixels().bytes);
    // The flipped context (1, 0, 0, -1, 0, h) turns it upside down.
    BitmapContext flipped(3, 2);
    // Maps y to 2 - y. The image's upper edge, at y = 2 in user space, ends up at the bottom of
    // the bitmap, which exchanges the two rows and leaves the columns alone.
    flipped.concatCTM(AffineTransform(1, 0, 0, -1, 0, 2));
    flipped.drawImage(Rect(0, 0, 3, 2), img);
    expectPx(flipped.pixels(), 0, 0, {0, 0, 255, 255}, 0, "flipped top-left");
    expectPx(flipped.pixels(), 2, 1, {0, 255, 0, 255}, 0, "flipped bottom-right");
    // Image::drawInRect in a y-down (top-left) context draws upright.
    BitmapContext topLeft(3, 2, PixelBuffer::Format::RGBA8Premultiplied, BitmapContext::Origin::TopLeft);
    // A top-left origin is just a starting transform with the height as its offset; it is the same
    // matrix the flipped context above builds by hand.
    EXPECT_EQ(topLeft.ctm(), AffineTransform(1, 0, 0, -1, 0, 2));
    // drawImage under this same transform came out upside down above, so drawInRect has to make up
    // for the flip itself.
    img->drawInRect(topLeft, Rect(0, 0, 3, 2));
    EXPECT_EQ(topLeft.pixels().bytes, img->pixels().bytes);
}

TEST(BitmapContext, OrientedImagesDrawUpright) {
    ImageRef stored = corners();
    // Stored pixels shown turned a quarter clockwise (Right): the stored bottom-left comes first.
    ImageRef right = Image::withScaleAndOrientation(stored, 1, Orientation::Right);
    EXPECT_EQ(right->size(), Size(2, 3));
    BitmapContext ctx(2, 3, PixelBuffer::Format::RGBA8Premultiplied, BitmapContext::Origin::TopLeft);
    right->drawInRect(ctx, Rect(0, 0, 2, 3));
    PixelBuffer px = ctx.pixels();
    expectPx(px, 0, 0, {0, 0, 255, 255}, 0, "stored bottom-left");
    expectPx(px, 1, 0, {255, 0, 0, 255}, 0, "stored top-left");
    expectPx(px, 1, 2, {0, 255, 0, 255}, 0, "stored top-right");
}

TEST(BitmapContext, CallerBytesAreReadBeforeEachCall) {
    std::vector<uint8_t> bytes(4 * 4 * 4, 0);
    // A row length of 0 is accepted here; the 64 bytes are just enough for four rows of 16.
    BitmapContext ctx(bytes.data(), 4, 4, 0);
    // The caller paints a pixel white behind the context's back.
    std::fill(bytes.begin(), bytes.begin() + 4, uint8_t(255));
    ctx.setFillColor(Color::black().withAlpha(0.5));
    ctx.fillRect(Rect(0, 0, 4, 4));
    // Half black over the caller's white leaves about 128 at full alpha. Had the context drawn
    // over its earlier blank pixels, the colour would be 0 and the alpha 128, which is what the
    // neighbouring pixel's alpha in bytes[7] shows.
    EXPECT_NEAR(bytes[0], 128, 1);
    EXPECT_EQ(bytes[3], 255);
    EXPECT_EQ(bytes[7], 128);
}

TEST(BitmapContext, GreyContextsStoreGrey) {
    std::vector<uint8_t> grey(4 * 4, 0);
    BitmapContext ctx(grey.data(), 4, 4, 4, PixelBuffer::Format::Gray8);
    ctx.setFillColor(Color::red());
    ctx.fillRect(Rect(0, 0, 4, 4));
    // Index 5 is column 1 of row 1, with one byte per pixel. Red converts to 0.299 * 255 = 76;
    // this conversion uses slightly different weights from lum() above.
    EXPECT_NEAR(grey[5], int(0.299 * 255 + 0.5), 1);
    ImageRef img = ctx.makeImage();
    EXPECT_EQ(img->pixels().format, PixelBuffer::Format::Gray8);
}

TEST(BitmapContext, LinearGradientWithAndWithoutExtension) {
    Gradient g{{Color::black(), Color::white()}, {0, 1}};
    BitmapContext ctx(8, 1);
    // Pixels are sampled at their centres. Pixel 2 has its centre at 2.5, an eighth of the way
    // from 2 to 6, so 255 / 8 is 32; pixel 5 at 5.5 is seven eighths along, 223.
    ctx.drawLinearGradient(g, {2, 0}, {6, 0}, 0);
    PixelBuffer px = ctx.pixels();
    expectPx(px, 0, 0, {0, 0, 0, 0}, 0, "before the start, not extended");
    expectPx(px, 7, 0, {0, 0, 0, 0}, 0, "after the end, not extended");
    expectPx(px, 2, 0, {32, 32, 32, 255}, 2, "first quarter");
    expectPx(px, 5, 0, {223, 223, 223, 255}, 2, "last quarter");
    BitmapContext ext(8, 1);
    ext.drawLinearGradient(g, {2, 0}, {6, 0}, GradientDrawsBeforeStart | GradientDrawsAfterEnd);
    // Alpha is what tells this from the case above: the extended start is opaque black, where the
    // plain gradient left the pixel transparent.
    expectPx(ext.pixels(), 0, 0, {0, 0, 0, 255}, 0, "extended start");
    expectPx(ext.pixels(), 7, 0, {255, 255, 255, 255}, 0, "extended end");
}

TEST(BitmapContext, RadialGradientFromTheCentre) {
    Gradient g{{Color::white(), Color::black()}, {0, 1}};
    BitmapContext ctx(9, 9);
    // Both circles share the centre of pixel (4, 4), so that pixel is near white. Pixel (0, 4) is
    // 4 units away, 4 / 4.5 = 0.89 of the radius, giving about 28. The corner is 5.66 away, past
    // the circle, and is black only because of the extension.
    ctx.drawRadialGradient(g, {4.5, 4.5}, 0, {4.5, 4.5}, 4.5, GradientDrawsAfterEnd);
    PixelBuffer px = ctx.pixels();
    EXPECT_GT(at(px, 4, 4)[0], 200);
    EXPECT_LT(at(px, 0, 4)[0], 40);
    EXPECT_EQ(at(px, 0, 0), (Px{0, 0, 0, 255}));  // beyond the end circle, extended
}

TEST(BitmapContext, StrokeWidthDashesAndCaps) {
    BitmapContext ctx(8, 3, PixelBuffer::Format::RGBA8Premultiplied, BitmapContext::Origin::TopLeft);
    ctx.setStrokeColor(Color::black());
    ctx.setLineWidth(1);
    ctx.setLineDash(0, {2, 2});
    Path line;
    // At y = 1.5 a line of width 1 covers row 1 exactly. On a whole number it would straddle two
    // rows at half coverage, and the check that row 0 is empty would fail.
    line.moveTo({0, 1.5});
    line.lineTo({8, 1.5});
    ctx.strokePath(line);
    PixelBuffer px = ctx.pixels();
    std::string row;
    for (int x = 0; x < 8; ++x) row += at(px, x, 1)[3] > 128 ? '#' : '.';
    EXPECT_EQ(row, "##..##..");
    EXPECT_EQ(at(px, 0, 0)[3], 0);
    BitmapContext sq(8, 3, PixelBuffer::Format::RGBA8Premultiplied, BitmapContext::Origin::TopLeft);
    sq.setStrokeColor(Color::black());
    // A square cap extends by half the line width, here 1, so the line from 3 to 5 paints x from 2
    // to 6. Pixel 2 is then fully covered and pixel 1 untouched.
    sq.setLineWidth(2);
    sq.setLineCap(LineCap::Square);
    Path shortLine;
    shortLine.moveTo({3, 1.5});
    shortLine.lineTo({5, 1.5});
    sq.strokePath(shortLine);
    EXPECT_EQ(at(sq.pixels(), 2, 1)[3], 255);  // the square cap reaches one unit past the end
    EXPECT_EQ(at(sq.pixels(), 1, 1)[3], 0);
}

TEST(BitmapContext, ShadowFallsDownThePicture) {
    BitmapContext ctx(8, 8, PixelBuffer::Format::RGBA8Premultiplied, BitmapContext::Origin::TopLeft);
    // With no blur the shadow is the 2 x 2 square moved by 3, covering pixels 3 and 4 both ways
    // with sharp edges. That is why exact colours can be expected.
    ctx.setShadow(Size(3, 3), 0, Color::red());
    ctx.setFillColor(Color::blue());
    ctx.fillRect(Rect(0, 0, 2, 2));
    PixelBuffer px = ctx.pixels();
    expectPx(px, 0, 0, {0, 0, 255, 255}, 0, "the shape");
    expectPx(px, 4, 4, {255, 0, 0, 255}, 0, "the shadow");
    expectPx(px, 6, 6, {0, 0, 0, 0}, 0, "past the shadow");
    // In an image context the offset is in points.
    ImageContext ic(Size(4, 4), false, 2);
    ic.context().setShadow(Size(1, 0), 0, Color::red());
    ic.context().setFillColor(Color::blue());
    ic.context().fillRect(Rect(0, 0, 1, 1));
    ImageRef img = ic.image();
    expectPx(img->pixels(), 3, 0, {255, 0, 0, 255}, 0, "shadow one point over");
    expectPx(img->pixels(), 4, 0, {0, 0, 0, 0}, 0, "past the shadow");
}

TEST(BitmapContext, SaveAndRestoreTheState) {
    BitmapContext ctx(4, 4);
    ctx.setFillColor(Color::red());
    ctx.saveGState();
    ctx.setFillColor(Color::blue());
    ctx.translateCTM(2, 0);
    ctx.clipToRect(Rect(0, 0, 1, 1));
    // Brings back the fill colour, the transform and the clip together. The fill below reaches the
    // top right corner, which the clip would have blocked.
    ctx.restoreGState();
    EXPECT_EQ(ctx.fillColor(), Color::red());
    EXPECT_TRUE(ctx.ctm().isIdentity());
    ctx.fillRect(Rect(0, 0, 4, 4));
    expectPx(ctx.pixels(), 3, 0, {255, 0, 0, 255}, 0, "clip was restored");
    ctx.restoreGState();  // unbalanced: ignored
}

TEST(ImageContext, ScaleAndTheCurrentContext) {
    EXPECT_EQ(currentContext(), nullptr);
    ImageRef img;
    {
        // The context is current from construction to the end of this block. Its size is in
        // points, so 2 x 1 at scale 3 gives 6 x 3 pixels, and the transform counts points
        // downwards from the top left.
        ImageContext ic(Size(2, 1), false, 3);
        EXPECT_EQ(currentContext(), &ic.context());
        EXPECT_EQ(ic.context().width(), 6);
        EXPECT_EQ(ic.context().ctm(), AffineTransform(3, 0, 0, -3, 0, 3));
        ic.context().setFillColor(Color::green());
        ic.context().fillRect(Rect(0, 0, 1, 1));  // the left point
        // Taken while the context is alive; the image is still used after the context has gone.
        img = ic.image();
    }
    EXPECT_EQ(currentContext(), nullptr);
    EXPECT_EQ(img->scale(), 3);
    EXPECT_EQ(img->size(), Size(2, 1));
    // Pixels 2 and 3 lie on either side of the boundary between the two points, so an error of one
    // pixel in the scaling shows up.
    expectPx(img->pixels(), 2, 2, {0, 255, 0, 255}, 0, "left point");
    expectPx(img->pixels(), 3, 2, {0, 0, 0, 0}, 0, "right point");
    // The screen scale is shared by the whole process, so it is put back at the end; otherwise
    // later tests that leave out the scale would see 2.
    double old = screenScale();
    setScreenScale(2);
    ImageContext def(Size(1, 1));
    EXPECT_EQ(def.scale(), 2);
    setScreenScale(old);
}

TEST(Image, OrientationsTable) {
    // Where the stored top-left pixel (red) lands after turning upright.
    struct Case {
        Orientation o;
        // Coordinates in the upright picture, which is 3 x 2, or 2 x 3 for the orientations that
        // swap the sides. Left, a quarter turn anticlockwise, takes the top-left to the
        // bottom-left, (0, 2).
        int x, y;
    } cases[] = {
        {Orientation::Up, 0, 0},           {Orientation::Down, 2, 1},        {Orientation::Left, 0, 2},
        {Orientation::Right, 1, 0},        {Orientation::UpMirrored, 2, 0},  {Orientation::DownMirrored, 0, 1},
        {Orientation::LeftMirrored, 0, 0}, {Orientation::RightMirrored, 1, 2},
    };
    for (const auto& c : cases) {
        ImageRef img = Image::withScaleAndOrientation(corners(), 2, c.o);
        PixelBuffer up = img->uprightPixels();
        Size s = img->size();
        EXPECT_EQ(up.width, swapsWidthAndHeight(c.o) ? 2 : 3) << int(c.o);
        // Size is in points after turning: 2 x 3 pixels at scale 2 are 1 x 1.5. The width above is
        // in pixels and ignores the scale.
        EXPECT_EQ(s, swapsWidthAndHeight(c.o) ? Size(1, 1.5) : Size(1.5, 1)) << int(c.o);
        expectPx(up, c.x, c.y, {255, 0, 0, 255}, 0, "orientation " + std::to_string(int(c.o)));
    }
    EXPECT_EQ(orientationFromExif(6), Orientation::Right);
    EXPECT_EQ(orientationFromExif(8), Orientation::Left);
    // EXIF numbers run from 1 to 8; a value outside them falls back to Up.
    EXPECT_EQ(orientationFromExif(0), Orientation::Up);
}

TEST(Image, EncodesAndDecodesThroughTheCodecs) {
    PixelBuffer b = PixelBuffer::make(2, 1);
    // PNG stores colour without premultiplication, so 100 at alpha 200 is written as 127.5 rounded
    // and multiplied back on reading. That may move red by one, hence the tolerance below, while
    // alpha survives exactly.
    b.pixel(0, 0)[0] = 100, b.pixel(0, 0)[3] = 200;  // premultiplied
    b.pixel(1, 0)[2] = 255, b.pixel(1, 0)[3] = 255;
    ImageRef img = Image::make(b, 2);
    auto png = img->pngData();
    ImageRef back = Image::fromData(png, 2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), Size(1, 0.5));
    EXPECT_NEAR(back->pixels().pixel(0, 0)[0], 100, 1);
    EXPECT_EQ(back->pixels().pixel(0, 0)[3], 200);
    auto jpeg = img->jpegData(0.9);
    ImageRef j = Image::fromData(jpeg);
    ASSERT_TRUE(j);
    // JPEG has no alpha channel, so the pixel that went in at alpha 200 comes back opaque.
    EXPECT_EQ(j->pixels().pixel(0, 0)[3], 255);
    EXPECT_EQ(Image::fromData(std::vector<uint8_t>{1, 2, 3}), nullptr);
    EXPECT_TRUE(Image::framesFromData(std::vector<uint8_t>{}).empty());
}

namespace {
class SlowProvider : public PixelProvider {
public:
    int width() const override { return 1; }
    int height() const override { return 1; }
    // Replaces the bytes outright with the four of a single pixel, matching the 1 x 1 size
    // reported above, and counts the call.
    void fill(PixelBuffer& into) override {
        ++calls;
        into.bytes = {1, 2, 3, 4};
    }
    int calls = 0;
};
}  // namespace

TEST(Image, ProvidedPixelsAreFilledOnce) {
    auto provider = std::make_shared<SlowProvider>();
    // Making the image does not ask for pixels. The first pixels() call fills them and the second
    // reuses them; the test keeps its own pointer to the provider to read the counter.
    ImageRef img = Image::withProvider(provider, 1);
    EXPECT_EQ(provider->calls, 0);
    EXPECT_EQ(img->pixels().bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(img->pixels().bytes[3], 4);
    EXPECT_EQ(provider->calls, 1);
}

TEST(BitmapContext, PatternColoursTileTheirImage) {
    // A 2 x 1 tile (red, blue) at scale 1 fills a y-down context left to right, repeating.
    PixelBuffer tile = PixelBuffer::make(2, 1);
    tile.bytes = {255, 0, 0, 255, 0, 0, 255, 255};
    BitmapContext ctx(5, 1, PixelBuffer::Format::RGBA8Premultiplied, BitmapContext::Origin::TopLeft);
    ctx.setFillColor(Color::pattern(Image::make(tile)));
    ctx.fillRect(Rect(0, 0, 5, 1));
    PixelBuffer px = ctx.pixels();
    // Five pixels over a tile of two leave the last tile cut in half, so the fill has to end on
    // red.
    for (int x = 0; x < 5; ++x)
        expectPx(px, x, 0, x % 2 ? Px{0, 0, 255, 255} : Px{255, 0, 0, 255}, 0, "tile " + std::to_string(x));
    // A pattern colour's alpha is the opacity it fills with.
    BitmapContext half(2, 1);
    half.setFillColor(Color::pattern(Image::make(tile)).withAlpha(0.5));
    half.fillRect(Rect(0, 0, 2, 1));
    EXPECT_NEAR(at(half.pixels(), 0, 0)[3], 128, 1);
}

TEST(BitmapContext, TiledImagesAndDynamicColours) {
    ImageRef img = corners();
    BitmapContext ctx(6, 4);
    // The rect sets the tile's size and position, not the area painted; the tiles fill the whole
    // context. Its height of 4 holds whole tiles, so counting rows from the top with y % 2 agrees
    // with tiles laid from the bottom.
    ctx.drawTiledImage(Rect(0, 0, 3, 2), img);
    PixelBuffer px = ctx.pixels();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(at(px, x, y), at(img->pixels(), x % 3, y % 2)) << x << "," << y;
    Color dyn = Color::dynamic(Color::red(), Color::green());
    BitmapContext c2(1, 1);
    {
        // The appearance holds only within this block. Both setting the colour and filling take
        // place inside it, so the test passes whichever of the two resolves the dynamic colour.
        AppearanceScope dark(Appearance::Dark);
        c2.setFillColor(dyn);
        c2.fillRect(Rect(0, 0, 1, 1));
    }
    EXPECT_EQ(at(c2.pixels(), 0, 0), (Px{0, 255, 0, 255}));
}

TEST(Image, DrawInRectWithABlendModeAndAlpha) {
    PixelBuffer grey = PixelBuffer::make(1, 1);
    grey.bytes = {128, 128, 128, 255};
    ImageRef img = Image::make(grey, 2);
    BitmapContext ctx(2, 2, PixelBuffer::Format::RGBA8Premultiplied, BitmapContext::Origin::TopLeft);
    ctx.setFillColor(Color::rgba(1, 0.5, 0));
    ctx.fillRect(Rect(0, 0, 2, 2));
    // The rect decides the drawn size, so an image of half a point is stretched to 1 x 2. For red:
    // 255 * 0.502 = 128, and halfway from 255 to that is 191; green goes from 128 to 96 in the
    // same way.
    img->drawInRect(ctx, Rect(0, 0, 1, 2), BlendMode::Multiply, 0.5);  // the left column
    // lerp(dest, dest * 0.502, 0.5)
    expectPx(ctx.pixels(), 0, 1, {191, 96, 0, 255}, 2, "multiplied at half alpha");
    expectPx(ctx.pixels(), 1, 1, {255, 128, 0, 255}, 0, "untouched");
    EXPECT_EQ(ctx.blendMode(), BlendMode::Normal);  // the state is restored
    EXPECT_EQ(ctx.alpha(), 1);
    EXPECT_EQ(img->size(), Size(0.5, 0.5));
}

TEST(BitmapContext, BadGeometryGivesAnEmptyContextNotAnOverrun) {
    std::vector<uint8_t> bytes(16, 7);
    // Has to exist before the context, because the refusal is logged while the context is being
    // constructed.
    core::LogCapture log;
    BitmapContext ctx(bytes.data(), 4, 4, 2);  // rows of 2 bytes cannot hold 4 pixels
    ctx.setFillColor(Color::red());
    ctx.fillRect(Rect(0, 0, 4, 4));
    // Every byte still holds the filler 7: the refused context has no pixels, and drawing into it
    // does nothing.
    EXPECT_EQ(bytes, std::vector<uint8_t>(16, 7));
    EXPECT_EQ(ctx.width(), 0);
    EXPECT_TRUE(log.contains("refused"));
    BitmapContext huge(100000, 1);
    EXPECT_EQ(huge.width(), 0);
    // An image whose bytes do not cover it is blank rather than read past its end.
    PixelBuffer shortBuffer = PixelBuffer::make(4, 4);
    // Ten bytes are left of the 64 that 4 x 4 RGBA needs. The image made from them has a full-size
    // buffer again, and it draws as transparent.
    shortBuffer.bytes.resize(10);
    ImageRef img = Image::make(shortBuffer);
    EXPECT_EQ(img->pixels().bytes.size(), 64u);
    BitmapContext draw(4, 4);
    draw.drawImage(Rect(0, 0, 4, 4), img);
    EXPECT_EQ(at(draw.pixels(), 3, 3), (Px{0, 0, 0, 0}));
}
