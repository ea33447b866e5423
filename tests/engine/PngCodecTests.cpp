/*
 * Checks PNG decoding to premultiplied pixels, encoding back to straight alpha, and the byte
 * arithmetic both depend on. The arithmetic is compared with integer formulas over the full byte
 * range. Decoding runs on small PNGs built from a spec and on damaged copies of a good file, which
 * must give an empty image. Encoding is checked by decoding the result again and, where that would
 * hide the stored values, by reading the file with libpng directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gl.h"
#include "engine/png_codec.h"
#include "tests/engine/support/png_fixtures.h"

namespace {

using enginetest::makePng;
using enginetest::PngSpec;
using Bytes = std::vector<uint8_t>;

TEST(Premultiply, ExactRoundingForEveryValueAndAlpha) {
    for (unsigned a = 0; a < 256; a++) {
        for (unsigned v = 0; v < 256; v++) {
            // round(v * a / 255) with halves going up, in integers
            unsigned expected = (v * a * 2 + 255) / 510;
            // For v 200 and a 128 the formula gives (51200 + 255) / 510 = 100, the rounded value
            // of 100.39.
            ASSERT_EQ(premultiplyByte(uint8_t(v), uint8_t(a)), expected) << "v " << v << " a " << a;
        }
    }
}

TEST(Premultiply, UnpremultiplyIsClampedAndInvertsPremultiply) {
    for (unsigned a = 1; a < 256; a++) {
        for (unsigned v = 0; v < 256; v++) {
            uint8_t u = unpremultiplyByte(uint8_t(v), uint8_t(a));
            // Adding a / 2 before dividing rounds to nearest: v 100 with a 128 gives 25564 / 128 =
            // 199, and premultiplying 199 by 128 gives 100 again.
            unsigned exact = (v * 255 + a / 2) / a;
            ASSERT_EQ(u, exact > 255 ? 255u : exact) << "v " << v << " a " << a;  // colour above alpha clamps
            // Premultiplied values round-trip: premultiply(unpremultiply(p)) == p for p <= a.
            if (v <= a) {
                ASSERT_EQ(premultiplyByte(u, uint8_t(a)), v) << "v " << v << " a " << a;
            }
        }
        // Alpha 0 would divide by zero in the formula above, so the loop starts at 1 and the zero
        // result is checked here.
        ASSERT_EQ(unpremultiplyByte(0, 0), 0);
        ASSERT_EQ(unpremultiplyByte(200, 0), 0);
    }
    uint8_t px[8] = {10, 20, 30, 0, 100, 50, 25, 255};
    // The second argument counts pixels, not bytes: 2 for these 8 bytes.
    premultiplyRGBA(px, 2);
    EXPECT_EQ(Bytes(px, px + 8), (Bytes{0, 0, 0, 0, 100, 50, 25, 255}));  // alpha 0 clears colour
}

// The spec's rows hold samples as the PNG stores them, while pixels holds the tightly packed
// decoder output. Its length also serves as the expected byteSize.
struct DecodeCase {
    const char* what;
    PngSpec spec;
    uint32_t format;
    Bytes pixels;
};

// Sets only the fields every case needs; palette, transparency and interlacing are set on the
// returned spec by the cases that use them.
PngSpec spec(int w, int h, int type, int depth, Bytes rows) {
    PngSpec s;
    s.width = w;
    s.height = h;
    s.colorType = type;
    s.bitDepth = depth;
    s.rows = std::move(rows);
    return s;
}

TEST(PngDecode, FixtureTable) {
    std::vector<DecodeCase> cases;
    cases.push_back({"RGBA is premultiplied", spec(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {200, 100, 50, 128, 9, 9, 9, 0}),
                     GL_RGBA, {100, 50, 25, 128, 0, 0, 0, 0}});
    cases.push_back({"RGB gets opaque alpha", spec(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}), GL_RGBA,
                     {1, 2, 3, 255, 4, 5, 6, 255}});
    // Odd width: rows must stay tightly packed (3 bytes), not padded to 4.
    cases.push_back({"grey is one byte of alpha per pixel", spec(3, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 128, 255, 1, 2, 3}),
                     GL_ALPHA, {0, 128, 255, 1, 2, 3}});
    // Samples are packed from the top bit down, so the row reads 1, 0, 1 and the low five bits are
    // padding.
    cases.push_back({"grey 1-bit expands to 8 bits", spec(3, 1, PNG_COLOR_TYPE_GRAY, 1, {0b10100000}), GL_ALPHA,
                     {255, 0, 255}});
    // Each nibble is scaled by 17, high nibble first: 15 becomes 255 and 1 becomes 17.
    cases.push_back({"grey 4-bit expands", spec(2, 1, PNG_COLOR_TYPE_GRAY, 4, {0xf1}), GL_ALPHA, {255, 17}});
    cases.push_back({"grey with alpha is not premultiplied",
                     spec(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {200, 100, 50, 0}), GL_LUMINANCE_ALPHA, {200, 100, 50, 0}});
    // Samples are big-endian and only the high byte is kept: 0xff00 gives 255, where scaling by
    // 255 / 65535 would give 254.
    cases.push_back({"16-bit RGBA is stripped to 8 bits",
                     spec(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {0xff, 0x00, 0x80, 0x7f, 0x10, 0x00, 0xff, 0xff}), GL_RGBA,
                     {255, 128, 16, 255}});
    cases.push_back({"16-bit grey is stripped", spec(1, 1, PNG_COLOR_TYPE_GRAY, 16, {0xab, 0xcd}), GL_ALPHA, {0xab}});
    {
        PngSpec s = spec(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2});
        s.palette = {{255, 0, 0}, {0, 255, 0}, {10, 20, 30}};
        cases.push_back({"palette without transparency is opaque RGBA", s, GL_RGBA,
                         {255, 0, 0, 255, 0, 255, 0, 255, 10, 20, 30, 255}});
        s.paletteAlpha = {0, 128};  // entry 2 has no alpha entry: opaque
        cases.push_back({"palette with transparency is premultiplied RGBA", s, GL_RGBA,
                         {0, 0, 0, 0, 0, 128, 0, 128, 10, 20, 30, 255}});
    }
    {
        // The one byte holds the indices 0, 1, 2, 3, two bits each from the top.
        PngSpec s = spec(4, 1, PNG_COLOR_TYPE_PALETTE, 2, {0b00011011});
        s.palette = {{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}};
        cases.push_back({"2-bit palette unpacks", s, GL_RGBA,
                         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}});
    }
    {
        PngSpec s = spec(2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 9});
        // Samples equal to 7 get alpha 0 and all others 255. The grey value 7 stays in the output
        // because this format is not premultiplied.
        s.greyTransparent = true;
        s.transparentGrey = 7;
        cases.push_back({"grey with a transparent value gains alpha", s, GL_LUMINANCE_ALPHA, {7, 0, 9, 255}});
    }
    {
        Bytes rows;
        Bytes expected;
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 7; x++) {
                // Red and green together identify x and y, so a misplaced pixel shows up. The
                // largest values, 180 and 200, still fit a byte.
                uint8_t r = uint8_t(x * 30), g = uint8_t(y * 25), b = uint8_t(x ^ y);
                rows.insert(rows.end(), {r, g, b});
                expected.insert(expected.end(), {r, g, b, 255});
            }
        PngSpec s = spec(7, 9, PNG_COLOR_TYPE_RGB, 8, rows);
        // Interlacing works on 8 x 8 blocks, so 7 x 9 pixels cover both a cut-off block and a
        // second row of blocks.
        s.interlaced = true;
        cases.push_back({"interlaced rows come out in order", s, GL_RGBA, expected});
    }
    cases.push_back({"1 x 1", spec(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {255, 255, 255, 255}), GL_RGBA, {255, 255, 255, 255}});

    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = makePng(c.spec);
        ASSERT_FALSE(file.empty());
        DecodedImage img = pngDecode(file.data(), file.size());
        EXPECT_EQ(img.format, c.format);
        EXPECT_EQ(img.width, c.spec.width);
        EXPECT_EQ(img.height, c.spec.height);
        EXPECT_EQ(img.byteSize, int32_t(c.pixels.size()));
        EXPECT_EQ(img.pixels, c.pixels);
    }
}

TEST(PngDecode, MalformedInputGivesTheEmptyResult) {
    Bytes good = enginetest::makeRGBAPng(4, 4, Bytes(64, 200));
    // The undamaged file must decode, or the rejections below would prove nothing.
    ASSERT_TRUE(pngDecode(good.data(), good.size()).valid());
    std::vector<std::pair<std::string, Bytes>> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"signature only", Bytes(good.begin(), good.begin() + 8)});
    cases.push_back({"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0}});
    // The signature takes 8 bytes and the header chunk 25, so 16 cuts inside the header and 33
    // just after it. The compressed size isn't fixed here, so cuts beyond the end are skipped.
    for (size_t cut : {16u, 33u, 40u, 60u}) {
        if (cut < good.size()) cases.push_back({"truncated at " + std::to_string(cut), Bytes(good.begin(), good.begin() + long(cut))});
    }
    // IEND carries no data: its 12 bytes are length, type and CRC.
    cases.push_back({"truncated before IEND", Bytes(good.begin(), good.end() - 12)});
    Bytes flipped = good;
    flipped[good.size() / 2] ^= 0xff;  // inside the image data: CRC mismatch
    cases.push_back({"corrupt data", flipped});
    Bytes huge = good;
    // Width 0x7fffffff in the header (and a matching CRC would still be refused by the limits).
    huge[16] = 0x7f;
    // The width is stored in bytes 16 to 19, most significant first, after the signature and the
    // chunk's length and type.
    huge[17] = huge[18] = huge[19] = 0xff;
    cases.push_back({"absurd width", huge});
    for (auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        DecodedImage img = pngDecode(bytes.empty() ? nullptr : bytes.data(), bytes.size());
        EXPECT_EQ(img.format, 0u);
        EXPECT_EQ(img.width, 0);
        EXPECT_EQ(img.height, 0);
        EXPECT_EQ(img.byteSize, 0);
        EXPECT_TRUE(img.pixels.empty());
    }
}

TEST(PngEncode, RoundTripsPremultipliedPixels) {
    // Premultiplied pixels (colour <= alpha) survive encode and decode exactly.
    Bytes px;
    for (int i = 0; i < 5 * 3; i++) {
        // Alpha runs from 0 to 238 in steps of 17; at i = 6 the pixel is 51, 34, 102, 102, with no
        // colour above alpha.
        uint8_t a = uint8_t(i * 17);
        px.insert(px.end(), {uint8_t(a / 2), uint8_t(a / 3), a, a});
    }
    const Bytes input = px;
    Bytes file = pngEncode(5, 3, px.data());
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(px, input);  // the input is not changed
    DecodedImage img = pngDecode(file.data(), file.size());
    EXPECT_EQ(img.format, uint32_t(GL_RGBA));
    EXPECT_EQ(img.width, 5);
    EXPECT_EQ(img.height, 3);
    EXPECT_EQ(img.pixels, input);
}

// A picture that compresses badly is written in many pieces: the buffer grows for each, and
// the file reads back to the same pixels.
TEST(PngEncode, LargeNoisyPictureRoundTrips) {
    const int w = 300, h = 200;
    Bytes px(size_t(w) * h * 4);
    uint32_t seed = 99;
    for (size_t i = 0; i < px.size(); i += 4) {
        // The fixed seed and wrapping unsigned arithmetic give the same noise on each run. Alpha
        // 255 below leaves colours unchanged by premultiplication, so the comparison can be exact.
        seed = seed * 1103515245u + 12345u;
        px[i + 0] = uint8_t(seed >> 8);
        px[i + 1] = uint8_t(seed >> 16);
        px[i + 2] = uint8_t(seed >> 24);
        px[i + 3] = 255;
    }
    const Bytes file = pngEncode(w, h, px.data());
    ASSERT_GT(file.size(), px.size() / 2) << "the noise does not compress";
    DecodedImage img = pngDecode(file.data(), file.size());
    EXPECT_EQ(img.width, w);
    EXPECT_EQ(img.height, h);
    EXPECT_EQ(img.pixels, px);
}

TEST(PngEncode, StoresStraightAlphaClampedAndClearsTransparentPixels) {
    // Colour above alpha (not valid premultiplied data, but it occurs) clamps to 255.
    const Bytes px = {200, 10, 0, 100, 5, 6, 7, 0, 0, 0, 0, 0};
    Bytes file = pngEncode(3, 1, px.data());
    ASSERT_FALSE(file.empty());
    // Read the file's own (straight) values with libpng, bypassing premultiplication.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    // Reading the header fills in the image's own format, so RGBA has to be requested after that
    // and before the buffer size is computed from it.
    image.format = PNG_FORMAT_RGBA;
    Bytes straight(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, straight.data(), 0, nullptr));
    // In the first pixel 200 * 255 / 100 is 510 and clamps to 255, and 10 * 255 / 100 is 25.5 and
    // rounds to 26. The second loses its colour because its alpha is 0.
    EXPECT_EQ(straight, (Bytes{255, 26, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0}));

    const Bytes clear(4 * 4 * 4, 0);
    Bytes clearFile = pngEncode(4, 4, clear.data());
    EXPECT_EQ(pngDecode(clearFile.data(), clearFile.size()).pixels, clear);

    // A zero width or null pixels is reported as an empty file.
    EXPECT_TRUE(pngEncode(0, 4, clear.data()).empty());
    EXPECT_TRUE(pngEncode(4, 4, nullptr).empty());
}

}  // namespace
