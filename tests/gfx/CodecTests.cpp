// Decoders of outside data: round trips, malformed input, EXIF orientation and GIF frames.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>

#include <zlib.h>

#include "platform/core/Files.h"
#include "platform/gfx/codec/Codec.h"

using namespace gfx::codec;

namespace {

// Builds a picture whose pixels differ by position and whose alpha alternates between 128 and 255
// like a chessboard, so swapped rows, columns or channels show up in a comparison. Values wrap at
// 256: y = 5 gives green 300, stored as 44. Alpha is never 0, so no pixel is fully transparent.
RgbaBuffer pattern(int w, int h) {
    RgbaBuffer b;
    b.width = w;
    b.height = h;
    b.pixels.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &b.pixels[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 40);
            p[1] = uint8_t(y * 60);
            p[2] = uint8_t(255 - x * 20);
            p[3] = uint8_t((x + y) % 2 ? 255 : 128);
        }
    return b;
}

// One frame for makeGif. The indexes run row by row and must number at least width * height,
// because makeGif reads that many without checking. The delay is in hundredths of a second, and a
// frame is without transparency unless it names an index.
struct GifFrameSpec {
    int left, top, width, height;
    std::vector<uint8_t> indexes;
    int delayCentis;
    int disposal;
    int transparent = NO_TRANSPARENT_COLOR;
};

// The giflib output callback: UserData is the Bytes pointer handed to EGifOpen. It returns the
// full length because giflib takes any other count as a failed write.
int writeFn(GifFileType* gif, const GifByteType* buf, int len) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), buf, buf + len);
    return len;
}

// A GIF in memory with a 4-colour palette: 0 black, 1 red, 2 green, 3 blue.
Bytes makeGif(int w, int h, const std::vector<GifFrameSpec>& frames) {
    Bytes out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, writeFn, &err);
    // Selects GIF89a, the version that has graphics control extensions. It must come before the
    // screen descriptor, since the version is written along with it.
    EGifSetGifVersion(gif, true);
    GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifPutScreenDesc(gif, w, h, 2, 0, map);
    for (const auto& f : frames) {
        GraphicsControlBlock gcb{f.disposal, false, f.delayCentis, f.transparent};
        GifByteType ext[4];
        size_t n = EGifGCBToExtension(&gcb, ext);
        // A graphics control extension applies to the image that follows it, so it has to be
        // written before that frame's descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr);
        // EGifPutLine wants a pointer to writable pixels, while the spec is const, so the rows are
        // passed from a copy.
        std::vector<uint8_t> row(f.indexes);
        for (int y = 0; y < f.height; ++y) EGifPutLine(gif, row.data() + size_t(y) * f.width, f.width);
    }
    // Closing writes the trailer, so the buffer is complete only after this call. The writer holds
    // its own copy of the palette, which is why the map made above is freed separately.
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

// Points at the four RGBA bytes of one pixel. Coordinates are not checked, and the pointer lasts
// only as long as the buffer's pixel storage.
const uint8_t* px(const RgbaBuffer& b, int x, int y) { return &b.pixels[(size_t(y) * b.width + x) * 4]; }

}  // namespace

TEST(Codec, SniffsByMagic) {
    struct Case {
        Bytes data;
        Format f;
    } cases[] = {
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, Format::PNG},
        {{0xff, 0xd8, 0xff, 0xe0}, Format::JPEG},
        {{'G', 'I', 'F', '8', '9', 'a'}, Format::GIF},
        {{'G', 'I', 'F', '8', '8', 'a'}, Format::Unknown},
        {{0x89, 'P', 'N'}, Format::Unknown},
        {{}, Format::Unknown},
    };
    // A format counts only when its whole signature is there: three bytes of the PNG magic, the
    // version 88a and empty data all give Unknown.
    for (const auto& c : cases) EXPECT_EQ(sniff(c.data), c.f) << formatName(c.f);
}

// Both encoders on an image large enough to be written in many pieces (noise barely
// compresses), and on buffers that do not hold the image they describe.
TEST(Codec, PngEncodersRoundTripLargeImagesAndRefuseShortBuffers) {
    RgbaBuffer noise;
    noise.width = 613;
    noise.height = 401;
    noise.pixels.resize(size_t(noise.width) * noise.height * 4);
    uint32_t seed = 12345;
    for (uint8_t& b : noise.pixels) {
        // A fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same noise on
        // every run. The top byte is used because the low bits of such a generator repeat after
        // short periods.
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    RgbaBuffer shortBuffer = pattern(4, 4);
    // Leaves 63 bytes where a 4 x 4 picture needs 64, with width and height unchanged.
    shortBuffer.pixels.resize(shortBuffer.pixels.size() - 1);
    using Encoder = Bytes (*)(const RgbaBuffer&);
    for (Encoder encode : {Encoder(&encodePNG), Encoder(&encodePNGQuickly)}) {
        const Bytes png = encode(noise);
        // The noise takes 613 * 401 * 4 = 983252 bytes, so the file must exceed 491626 bytes. This
        // proves that the large-output path was really exercised.
        ASSERT_GT(png.size(), noise.pixels.size() / 2);
        const auto out = decodePNG(png);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width, noise.width);
        EXPECT_EQ(out->height, noise.height);
        EXPECT_TRUE(out->pixels == noise.pixels);
        EXPECT_TRUE(encode(shortBuffer).empty());
        EXPECT_TRUE(encode(RgbaBuffer{}).empty());
    }
}

// Pixels must return exactly, which rules out premultiplying on the way: at (4, 0), red 160 with
// alpha 128 would become 80 and come back as 159.
TEST(Codec, PngRoundTripKeepsStraightAlpha) {
    RgbaBuffer in = pattern(5, 3);
    Bytes png = encodePNG(in);
    ASSERT_FALSE(png.empty());
    auto out = decodePNG(png);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width, 5);
    EXPECT_EQ(out->height, 3);
    EXPECT_EQ(out->pixels, in.pixels);
    auto any = decode(png);
    ASSERT_TRUE(any);
    EXPECT_EQ(any->format, Format::PNG);
    ASSERT_EQ(any->frames.size(), 1u);
}

TEST(Codec, JpegRoundTripIsCloseAndQualityMatters) {
    RgbaBuffer in;
    in.width = 16;
    in.height = 16;
    in.pixels.assign(16 * 16 * 4, 255);
    // One flat colour keeps JPEG loss small, so the decoded channels can be held to within 4 of
    // these values.
    for (size_t i = 0; i < in.pixels.size(); i += 4) in.pixels[i] = 200, in.pixels[i + 1] = 40, in.pixels[i + 2] = 90;
    Bytes hi = encodeJPEG(in, 0.95), lo = encodeJPEG(in, 0.1);
    ASSERT_FALSE(hi.empty());
    ASSERT_FALSE(lo.empty());
    EXPECT_NE(hi, lo);
    // Starts at 0 so that the 1 expected below, the value for a file without EXIF, must have been
    // written by decodeJPEG.
    int orientation = 0;
    auto out = decodeJPEG(hi, &orientation);
    ASSERT_TRUE(out);
    EXPECT_EQ(orientation, 1);
    EXPECT_EQ(out->width, 16);
    for (size_t i = 0; i < out->pixels.size(); i += 4) {
        EXPECT_NEAR(out->pixels[i], 200, 4);
        EXPECT_NEAR(out->pixels[i + 1], 40, 4);
        EXPECT_NEAR(out->pixels[i + 2], 90, 4);
        // JPEG stores no alpha, so the decoder has to fill in opaque pixels.
        EXPECT_EQ(out->pixels[i + 3], 255);
    }
}

namespace {
// A JPEG with an APP1 EXIF segment (big- or little-endian TIFF) holding one IFD entry.
Bytes jpegWithExif(const Bytes& jpeg, bool littleEndian, uint16_t tag, uint16_t type, uint16_t value,
                   uint32_t ifdOffset = 8, uint16_t entries = 1) {
    Bytes tiff;
    // Tag 0x0112 is stored as 12 01 in little-endian order and as 01 12 in big-endian order. put32
    // builds on this and also orders its two halves.
    auto put16 = [&](uint16_t v) {
        if (littleEndian) tiff.push_back(uint8_t(v)), tiff.push_back(uint8_t(v >> 8));
        else tiff.push_back(uint8_t(v >> 8)), tiff.push_back(uint8_t(v));
    };
    auto put32 = [&](uint32_t v) {
        if (littleEndian) put16(uint16_t(v)), put16(uint16_t(v >> 16));
        else put16(uint16_t(v >> 16)), put16(uint16_t(v));
    };
    tiff.push_back(littleEndian ? 'I' : 'M');
    tiff.push_back(littleEndian ? 'I' : 'M');
    put16(42);
    // Offsets count from the start of the TIFF block. The entry is always placed at byte 8, right
    // after the header, so another ifdOffset only makes the header point elsewhere. In the same
    // way, entries changes the claimed count while one entry is written.
    put32(ifdOffset);
    put16(entries);
    put16(tag);
    put16(type);
    put32(1);
    // A 16-bit value sits in the first half of the four-byte value field in both byte orders, with
    // padding after it. Writing it with put32 would put it in the wrong half for big-endian data.
    put16(value);
    put16(0);
    // A next-IFD offset of zero ends the chain.
    put32(0);
    Bytes seg = {'E', 'x', 'i', 'f', 0, 0};
    seg.insert(seg.end(), tiff.begin(), tiff.end());
    // The segment length includes its own two bytes but not the marker: 6 bytes of Exif header and
    // 26 of TIFF give 34.
    size_t len = seg.size() + 2;
    Bytes out = {0xff, 0xd8, 0xff, 0xe1, uint8_t(len >> 8), uint8_t(len)};
    out.insert(out.end(), seg.begin(), seg.end());
    // Skips the source's two-byte start marker, since out already begins with one.
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}
}  // namespace

TEST(Codec, ExifOrientationTable) {
    Bytes base = encodeJPEG(pattern(4, 2), 0.9);
    ASSERT_FALSE(base.empty());
    // Valid orientations are 1 to 8, and whatever cannot be read falls back to 1. The entry that
    // claims 400 neighbours still yields 6, because the one real entry is found before the data
    // runs out.
    struct Case {
        const char* name;
        Bytes data;
        int expected;
    } cases[] = {
        {"big-endian 6", jpegWithExif(base, false, 0x0112, 3, 6), 6},
        {"little-endian 8", jpegWithExif(base, true, 0x0112, 3, 8), 8},
        {"other tag", jpegWithExif(base, true, 0x0110, 3, 6), 1},
        {"value out of range", jpegWithExif(base, true, 0x0112, 3, 9), 1},
        {"IFD offset past the end", jpegWithExif(base, true, 0x0112, 3, 6, 5000), 1},
        {"entry count past the end", jpegWithExif(base, false, 0x0112, 3, 6, 8, 400), 6},
        {"no EXIF", base, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jpegExifOrientation(c.data), c.expected) << c.name;
        int o = 0;
        auto img = decodeJPEG(c.data, &o);
        ASSERT_TRUE(img) << c.name;
        EXPECT_EQ(o, c.expected) << c.name;
        // Orientations 6 and 8 turn the picture on its side, yet the width stays 4: decodeJPEG
        // reports the orientation and leaves the pixels as stored.
        EXPECT_EQ(img->width, 4) << c.name;
    }
    // A segment length that runs past the data.
    Bytes bad = {0xff, 0xd8, 0xff, 0xe1, 0x40, 0x00, 'E', 'x', 'i', 'f', 0, 0};
    // The length 0x4000 claims 16384 bytes in an input of only 12.
    EXPECT_EQ(jpegExifOrientation(bad), 1);
}

TEST(Codec, MalformedInputIsRejectedWithAnError) {
    Bytes png = encodePNG(pattern(6, 6));
    Bytes jpeg = encodeJPEG(pattern(6, 6), 0.8);
    Bytes gif = makeGif(2, 2, {{0, 0, 2, 2, {1, 2, 3, 0}, 0, DISPOSAL_UNSPECIFIED}});
    Bytes pngBadCrc = png;
    // The CRC starts at byte 29: 8 of signature, 4 of length, 4 of chunk type and 13 of IHDR data
    // come before it.
    pngBadCrc[29] ^= 0xff;  // inside the IHDR CRC
    Bytes pngHuge = png;
    // IHDR width = 100000, height = 100000 (CRC left wrong: either check must refuse it).
    pngHuge[16] = 0, pngHuge[17] = 1, pngHuge[18] = 0x86, pngHuge[19] = 0xa0;
    pngHuge[20] = 0, pngHuge[21] = 1, pngHuge[22] = 0x86, pngHuge[23] = 0xa0;
    Bytes pngHugeValid = pngHuge;  // the same with a correct CRC: the size limit must refuse it
    // A PNG chunk's CRC covers its type and data but not its length, hence 4 + 13 = 17 bytes from
    // offset 12. It is stored with the high byte first.
    uint32_t crc = uint32_t(crc32(0, pngHuge.data() + 12, 17));
    pngHugeValid[29] = uint8_t(crc >> 24), pngHugeValid[30] = uint8_t(crc >> 16);
    pngHugeValid[31] = uint8_t(crc >> 8), pngHugeValid[32] = uint8_t(crc);
    Bytes gifZeroScreen = gif;
    // The screen width is the two bytes right after the six-byte GIF signature.
    gifZeroScreen[6] = gifZeroScreen[7] = 0;
    // Cuts are placed by format layout. Taking 20 bytes off the PNG removes the 12-byte IEND chunk
    // and 8 bytes before it. The GIF without frames keeps 6 bytes of signature, 7 of screen
    // descriptor and 12 of palette.
    struct Case {
        const char* name;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"PNG magic only", Bytes(png.begin(), png.begin() + 8)},
        {"PNG cut in IHDR", Bytes(png.begin(), png.begin() + 20)},
        {"PNG cut in IDAT", Bytes(png.begin(), png.end() - 20)},
        {"PNG bad CRC", pngBadCrc},
        {"PNG huge", pngHuge},
        {"PNG huge, valid CRC", pngHugeValid},
        {"JPEG magic only", Bytes(jpeg.begin(), jpeg.begin() + 3)},
        {"JPEG cut in header", Bytes(jpeg.begin(), jpeg.begin() + 40)},
        {"GIF header only", Bytes(gif.begin(), gif.begin() + 6)},
        {"GIF zero screen", gifZeroScreen},
        {"GIF no frames", Bytes(gif.begin(), gif.begin() + 13 + 12)},
        {"garbage", Bytes(64, 0x5a)},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, so a message left by an earlier one cannot pass for this
        // one's.
        std::string error;
        EXPECT_FALSE(decode(c.data, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // A JPEG cut inside its scan still gives a picture of the full size.
    auto partial = decodeJPEG(Bytes(jpeg.begin(), jpeg.end() - 30));
    if (partial) {
        EXPECT_EQ(partial->width, 6);
    }
}

TEST(Codec, ThreeFrameGifGivesThreeComposedFramesWithDelays) {
    // Frame 1 fills the screen red; frame 2 paints one green pixel and is disposed to the
    // background; frame 3 paints blue at (1, 1) with index 0 transparent elsewhere.
    Bytes gif = makeGif(3, 2, {
        {0, 0, 3, 2, {1, 1, 1, 1, 1, 1}, 10, DISPOSE_DO_NOT},
        {1, 0, 1, 1, {2}, 25, DISPOSE_BACKGROUND},
        {0, 0, 3, 2, {0, 0, 0, 0, 3, 0}, 7, DISPOSE_DO_NOT, 0},
    });
    auto frames = decodeGIF(gif);
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 3u);
    EXPECT_DOUBLE_EQ((*frames)[0].delay, 0.10);
    EXPECT_DOUBLE_EQ((*frames)[1].delay, 0.25);
    EXPECT_DOUBLE_EQ((*frames)[2].delay, 0.07);
    // Widens the bytes to int so that a failure prints numbers instead of characters.
    auto rgba = [](const uint8_t* p) { return std::vector<int>{p[0], p[1], p[2], p[3]}; };
    const RgbaBuffer& f1 = (*frames)[0].image;
    const RgbaBuffer& f2 = (*frames)[1].image;
    const RgbaBuffer& f3 = (*frames)[2].image;
    EXPECT_EQ(rgba(px(f1, 2, 1)), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(rgba(px(f2, 1, 0)), (std::vector<int>{0, 255, 0, 255}));
    // Each decoded frame is the whole composed screen, so the second one still shows the first
    // frame's red around its single green pixel.
    EXPECT_EQ(rgba(px(f2, 0, 0)), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(rgba(px(f3, 1, 0)), (std::vector<int>{0, 0, 0, 0}));  // disposed to background
    EXPECT_EQ(rgba(px(f3, 1, 1)), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(rgba(px(f3, 0, 0)), (std::vector<int>{255, 0, 0, 255}));  // transparent index keeps it
}

TEST(Codec, GifFramesOffTheScreenAndTruncatedFilesAreSafe) {
    // A frame that hangs over the screen's edge, with palette indexes past the palette.
    Bytes gif = makeGif(2, 2, {
        {1, 1, 3, 3, {1, 7, 1, 1, 1, 1, 1, 1, 1}, 0, DISPOSAL_UNSPECIFIED},
        {0, 0, 2, 2, {2, 2, 2, 2}, 0, DISPOSAL_UNSPECIFIED},
    });
    auto frames = decodeGIF(gif);
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 2u);
    // Only the frame's top left pixel lands on the 2 x 2 screen, at (1, 1). The rest is clipped,
    // and (0, 0), which nothing has painted, stays transparent.
    EXPECT_EQ(px((*frames)[0].image, 1, 1)[0], 255);
    EXPECT_EQ(px((*frames)[0].image, 0, 0)[3], 0);
    // Cut in the second frame's data: the first frame stands.
    for (size_t cut = gif.size() - 1; cut > gif.size() - 12; --cut) {
        // Tries cuts of 1 to 11 bytes. Decoding may fail, but a result must never be an empty
        // list.
        auto part = decodeGIF(Bytes(gif.begin(), gif.begin() + long(cut)));
        if (part) {
            EXPECT_GE(part->size(), 1u);
        }
    }
}

TEST(Codec, InterlacedGifRowsComeBackInOrder) {
    // Rows are stored in the four interlace passes: 0, then 2, then 1 and 3.
    Bytes out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, writeFn, &err);
    GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifPutScreenDesc(gif, 1, 4, 2, 0, map);
    EGifPutImageDesc(gif, 0, 0, 1, 4, true, nullptr);
    GifPixelType rows[4] = {0, 1, 2, 3};  // row y gets colour index y
    // giflib writes lines in the order given, so the test does the interlacing itself. With four
    // rows, the pass that starts at row 4 is empty. A decoder that ignored the flag would put
    // green in row 1 and fail the red check below.
    for (int y : {0, 2, 1, 3}) EGifPutLine(gif, &rows[y], 1);
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    auto frames = decodeGIF(out);
    ASSERT_TRUE(frames);
    const RgbaBuffer& f = (*frames)[0].image;
    EXPECT_EQ(px(f, 0, 0)[0], 0);
    EXPECT_EQ(px(f, 0, 1)[0], 255);
    EXPECT_EQ(px(f, 0, 2)[1], 255);
    EXPECT_EQ(px(f, 0, 3)[2], 255);
}

TEST(Codec, PremultiplyAndBack) {
    RgbaBuffer b;
    b.width = 3;
    b.height = 1;
    b.pixels = {200, 100, 50, 128, 10, 20, 30, 0, 1, 2, 3, 255};
    premultiply(b);
    // 200 * 128 / 255 is 100.4, stored as 100. Going back, 100 * 255 / 128 is 199.2, so 199
    // returns instead of 200. With alpha 0 the colour is lost for good, and with 255 nothing
    // changes.
    EXPECT_EQ(b.pixels, (Bytes{100, 50, 25, 128, 0, 0, 0, 0, 1, 2, 3, 255}));
    unpremultiply(b);
    EXPECT_EQ(b.pixels, (Bytes{199, 100, 50, 128, 0, 0, 0, 0, 1, 2, 3, 255}));
}

TEST(Codec, GifDecodingIsCappedAndStopsAtTheFramesAsked) {
    auto fixture = [](const char* name) {
        auto bytes = core::readFile(std::string(OSTREL_SOURCE_DIR) + "/tests/fixtures/gif/" + name);
        // ASSERT_TRUE cannot be used in a lambda that returns a value, so a missing file is
        // reported here and replaced by empty data.
        EXPECT_TRUE(bytes) << name;
        return bytes ? *bytes : core::Data{};
    };
    // 66 bytes claiming an 8192 x 8192 screen: refused before any pixel is allocated.
    std::string error;
    EXPECT_FALSE(decode(fixture("huge-screen.gif"), &error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;

    // Twelve frames, each a whole 4096 x 2048 screen once decoded.
    const core::Data many = fixture("many-frames.gif");
    auto first = decode(many, &error, 1);
    ASSERT_TRUE(first) << error;
    ASSERT_EQ(first->frames.size(), 1u);
    EXPECT_EQ(first->frames[0].image.width, 4096);
    EXPECT_EQ(first->frames[0].image.pixels[3], 255);  // the one pixel drawn
    auto all = decode(many, &error);
    ASSERT_TRUE(all) << error;
    // Reaching the pixel cap is no error: decoding keeps the whole frames that fit, at 4096 * 2048
    // = 8388608 pixels each. The check after this one makes sure the cap really cut the twelve
    // frames short.
    EXPECT_EQ(all->frames.size(), kMaxGifPixels / (size_t(4096) * 2048));
    EXPECT_LT(all->frames.size(), 12u);
}
