// The PSD writer: PackBits, the file's layout walked by an independent parser, the fields of
// each record, the merged image, set-up errors, and reading our own files back.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "documents/psd/PSDWriter.h"
#include "documents/psd/PsdReader.h"
#include "tests/documents/PsdTestSupport.h"

using namespace psdtest;

namespace {

// Takes ints and keeps the low byte of each, so that character and number literals can be mixed in
// one list.
Bytes hex(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(uint8_t(x));
    return b;
}

// Premultiplies with rounding, as a reader that goes back to premultiplied pixels does.
uint8_t premultiply(uint8_t v, uint8_t a) { return uint8_t((unsigned(v) * a + 127) / 255); }

// An owned picture to hand to the writer. image() lends a pointer into rgba, so the Pixels must
// outlive the call it is passed to.
struct Pixels {
    int w, h;
    Bytes rgba;  // premultiplied
    PSDImage image() const { return {w, h, rgba.data()}; }
};

// The colour is stored as given, so callers pass premultiplied values: full green at alpha 128 is
// (0, 128, 0, 128), not (0, 255, 0, 128).
Pixels fill(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Pixels p{w, h, {}};
    for (int i = 0; i < w * h; ++i) {
        p.rgba.push_back(r);
        p.rgba.push_back(g);
        p.rgba.push_back(b);
        p.rgba.push_back(a);
    }
    return p;
}

// Colours are drawn from 0 to alpha, because a premultiplied channel can never exceed its alpha.
// The same seed gives the same picture, which the tests that fill two writers alike rely on.
Pixels randomPremultiplied(int w, int h, std::mt19937& rng) {
    Pixels p{w, h, {}};
    for (int i = 0; i < w * h; ++i) {
        uint8_t a = uint8_t(rng() % 256);
        // Forces the two special alphas to turn up often. Where both rules hit, as at pixels 0 and
        // 77, the later one wins and the pixel is transparent.
        if (i % 7 == 0) a = 255;
        if (i % 11 == 0) a = 0;
        for (int c = 0; c < 3; ++c) p.rgba.push_back(a ? uint8_t(rng() % (unsigned(a) + 1)) : 0);
        p.rgba.push_back(a);
    }
    return p;
}

// Reads a PSD from memory and frees the context when it goes out of scope, so records and pixels
// reached through ctx are valid only while this object lives. The bytes may go sooner: some tests
// pass a temporary, which is gone by the time they look at the context.
struct Loaded {
    psd_context* ctx = nullptr;
    psd_status status = psd_status_done;
    explicit Loaded(const Bytes& b) { status = psd_image_load_from_memory(&ctx, b.data(), b.size(), nullptr); }
    ~Loaded() { psd_image_free(ctx); }
};

bool fs_exists(const std::filesystem::path& p) { return std::filesystem::exists(p); }

// Runs a Python check on a file; fails the test when the script fails. Answers its output.
std::string runPython(const TempDir& dir, const std::string& script, const std::filesystem::path& file) {
    const auto scriptPath = dir.path() / "check.py";
    writeAll(scriptPath, Bytes(script.begin(), script.end()));
    // Standard error is folded into the output so that a Python traceback ends up in the test's
    // failure message.
    const std::string cmd = "/usr/bin/python3 " + scriptPath.string() + " " + file.string() + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot run python3";
        return {};
    }
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    // A failed Python assert ends the script with a non-zero status, which pclose passes on.
    EXPECT_EQ(pclose(p), 0) << out;
    return out;
}

}  // namespace

TEST(PackBits, MatchesTheTableOfRuns) {
    struct Case {
        const char* what;
        Bytes in, out;
    };
    Bytes distinct130;
    for (int i = 0; i < 130; ++i) distinct130.push_back(uint8_t(i));
    // A literal run holds at most 127 bytes, so 130 distinct ones split into 127 and 3. The header
    // is the count less one: 0x7E for 127, 0x02 for 3.
    Bytes expected130 = {0x7E};
    expected130.insert(expected130.end(), distinct130.begin(), distinct130.begin() + 127);
    expected130.push_back(0x02);
    expected130.insert(expected130.end(), distinct130.begin() + 127, distinct130.end());
    // A header below 0x80 is followed by that many literals plus one. A higher one, read as a
    // signed byte h, repeats the next byte 1 - h times: 0xFE is -2, so 3 times, and 0x81 is -127,
    // so 128 times. A 129th equal byte no longer fits the run and becomes a literal of its own.
    const Case cases[] = {
        {"one byte", hex({0x41}), hex({0x00, 0x41})},
        {"a pair", hex({0x41, 0x41}), hex({0xFF, 0x41})},
        {"two literals", hex({0x41, 0x42}), hex({0x01, 0x41, 0x42})},
        {"run then literal", hex({0x41, 0x41, 0x41, 0x42}), hex({0xFE, 0x41, 0x00, 0x42})},
        {"128 equal", Bytes(128, 0x41), hex({0x81, 0x41})},
        {"129 equal", Bytes(129, 0x41), hex({0x81, 0x41, 0x00, 0x41})},
        {"130 distinct", distinct130, expected130},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(packedBits(c.in), c.out) << c.what;
}

TEST(PackBits, DecodesBackToTheInputAndNeverUsesTheNoOpHeader) {
    std::mt19937 rng(7);
    for (int iter = 0; iter < 500; ++iter) {
        // Lengths run from 0 to 699, so both empty rows and rows well past one header's reach come
        // up.
        Bytes row(rng() % 700);
        const unsigned alphabet = 1 + rng() % 4;  // few symbols: many runs
        for (auto& b : row) b = uint8_t(rng() % alphabet * 60);
        // Every fifth row is refilled with arbitrary bytes, where repeats are rare and literal
        // runs grow long.
        if (iter % 5 == 0)
            for (auto& b : row) b = uint8_t(rng());
        Bytes packed = packedBits(row);
        EXPECT_EQ(unpackBits(packed), row) << "iteration " << iter;
        // Steps from header to header, since a data byte may well be 0x80 and must not be taken
        // for one.
        for (size_t i = 0; i < packed.size();) {
            int8_t h = int8_t(packed[i]);
            ASSERT_NE(h, -128);
            ASSERT_LE(h, 126) << "literal runs stop at 127";
            // A literal header h is followed by h + 1 bytes, so it takes h + 2 in all; a repeat
            // takes its header and one byte. Header 0x02, for instance, moves on by 4.
            i += h >= 0 ? size_t(h) + 2 : 2;
        }
    }
}

TEST(PackBits, DescriptionNamesTheRuns) {
    // The four packed bytes are two runs: 0xFE repeats 0x41, which is 65, three times, and 0x00
    // announces one literal. That makes 3 + 1 = 4 decoded bytes.
    EXPECT_EQ(packedBitsDescription(hex({0xFE, 0x41, 0x00, 0x42})),
              "Printing 65 3 times. Printing 1 literal bytes. Total: 4 bytes decoded.");
}

TEST(PSDWriterValues, AppendValueWritesBigEndianLowBytes) {
    core::Data d;
    // The length picks how many low bytes are written: 3 of this number leave 06 07 08. A value
    // shorter than its length, like 0xABCD in 4 bytes, gets zeros in front.
    appendValue_withLength(d, 0x0102030405060708ull, 3);
    appendValue_withLength(d, 42, 1);
    appendValue_withLength(d, 0xABCD, 4);
    EXPECT_EQ(d, hex({0x06, 0x07, 0x08, 0x2A, 0x00, 0x00, 0xAB, 0xCD}));
}

// Every premultiplied (value, alpha) pair survives un-premultiplying and premultiplying
// again, so a drawing saved as PSD and opened again has the same pixels.
TEST(PSDWriterValues, UnpremultiplyRoundTripIsExactForEveryPair) {
    int drifted = 0;
    // Alpha 0 and 255 are left out: the one has no colour to recover, and at the other
    // premultiplying changes nothing.
    for (int a = 1; a < 255; ++a)
        for (int v = 0; v <= a; ++v)
            if (premultiply(psdUnpremultiply(uint8_t(v), uint8_t(a)), uint8_t(a)) != v) ++drifted;
    EXPECT_EQ(drifted, 0);
    // 200 * 255 / 100 is 510, which does not fit a byte.
    EXPECT_EQ(psdUnpremultiply(200, 100), 255) << "values above alpha clamp";
    EXPECT_EQ(psdUnpremultiply(128, 128), 255);
    // 64 * 255 / 128 is 127.5, so this also fixes that halves round up.
    EXPECT_EQ(psdUnpremultiply(64, 128), 128);
}

// A 2 x 2 file with two layers, walked field by field.
TEST(PSDWriterLayout, TwoByTwoTwoLayerFileFieldByField) {
    // Bottom: opaque red left column, half-transparent green right column.
    Pixels bottom{2, 2, {255, 0, 0, 255, 0, 128, 0, 128, 255, 0, 0, 255, 0, 128, 0, 128}};
    // Top: blue at 60 % alpha everywhere, multiply, opacity 0.5, hidden.
    Pixels top = fill(2, 2, 0, 0, 153, 153);
    PSDWriter writer({2, 2});
    // Must be set for these premultiplied pictures: the file's layer channels are checked below as
    // straight samples.
    writer.setShouldUnpremultiplyLayerData(true);
    writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(bottom.image(), "Layer 1", 1.0f,
                                                                                    true, 1, {0, 0});
    writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(
        top.image(), "A name longer than fifteen", 0.5f, false, 4, {0, 0});
    const Bytes file = writer.createPSDData();
    Reader r(file);

    EXPECT_EQ(r.str(4), "8BPS");
    EXPECT_EQ(r.u(2), 1u);
    // The six reserved bytes of the header.
    EXPECT_EQ(r.u(6), 0u);
    EXPECT_EQ(r.u(2), 4u);  // channels
    EXPECT_EQ(r.u(4), 2u);  // rows
    EXPECT_EQ(r.u(4), 2u);  // columns
    EXPECT_EQ(r.u(2), 8u);
    EXPECT_EQ(r.u(2), 3u);
    EXPECT_EQ(r.u(4), 0u);  // colour mode data
    // The two resource blocks that follow: each has 12 bytes of signature, id, empty name and
    // size, then its data, so 12 + 16 = 28 and 12 + 2 = 14.
    ASSERT_EQ(r.u(4), 42u);
    EXPECT_EQ(r.bytes(28), hex({'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 16, 0x00, 0x48, 0, 0, 0, 1, 0, 1,
                                0x00, 0x48, 0, 0, 0, 1, 0, 1}));
    EXPECT_EQ(r.bytes(14), hex({'8', 'B', 'I', 'M', 0x04, 0x00, 0, 0, 0, 0, 0, 2, 0, 0}));

    const uint64_t section = r.u(4), L = r.u(4);
    // The outer length also counts the 4 bytes of the inner one, and nothing else follows the
    // layer info in this section.
    EXPECT_EQ(section, L + 4);
    EXPECT_EQ(L % 2, 0u);
    // Taken after both length fields, since L counts from the layer count onward.
    const size_t infoStart = r.pos();
    EXPECT_EQ(r.u(2), 2u);

    // What differs between the two layers is kept here and compared after the loop. The channel
    // lengths are needed later still, because the channel data starts only after the last record.
    struct Rec {
        uint64_t lengths[4];
        std::string key;
        uint64_t opacity, flags;
        std::string name;
        std::u16string unicode;
    } recs[2];
    for (Rec& rec : recs) {
        EXPECT_EQ(r.u(4), 0u);  // top
        EXPECT_EQ(r.u(4), 0u);  // left
        EXPECT_EQ(r.u(4), 2u);  // bottom
        EXPECT_EQ(r.u(4), 2u);  // right
        EXPECT_EQ(r.u(2), 4u);
        // Colour channels come first and alpha, with the id -1, comes last; hence the signed read.
        const int64_t ids[4] = {0, 1, 2, -1};
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(r.s(2), ids[c]);
            rec.lengths[c] = r.u(4);
        }
        EXPECT_EQ(r.str(4), "8BIM");
        rec.key = r.str(4);
        rec.opacity = r.u(1);
        EXPECT_EQ(r.u(1), 0u);  // clipping
        rec.flags = r.u(1);
        EXPECT_EQ(r.u(1), 0u);  // filler
        const uint64_t extra = r.u(4);
        EXPECT_EQ(r.u(4), 0u);
        EXPECT_EQ(r.u(4), 0u);
        // The Pascal name has a fixed length of 15, cut or filled with blanks. With its length
        // byte it takes 16 bytes, so it needs no padding to a multiple of four.
        EXPECT_EQ(r.u(1), 15u);
        rec.name = r.str(15);
        // The Unicode name block closes the extra data.
        EXPECT_EQ(r.str(8), "8BIMluni");
        const uint64_t blockLength = r.u(4), units = r.u(4);
        // The block counts its own 4-byte unit count and two bytes a unit: "Layer 1" has 7 units,
        // so 18.
        EXPECT_EQ(blockLength, 4 + 2 * units);
        // 24 is the two empty length fields and the 16-byte Pascal name; 16 is the signature, key,
        // block length and unit count. For "Layer 1" that gives 24 + 16 + 14 = 54.
        EXPECT_EQ(extra, 24 + 16 + 2 * units);
        for (uint64_t k = 0; k < units; ++k) rec.unicode.push_back(char16_t(r.u(2)));
    }
    EXPECT_EQ(recs[0].key, "norm");
    EXPECT_EQ(recs[0].opacity, 255u);
    EXPECT_EQ(recs[0].flags, 0u);
    EXPECT_EQ(recs[0].name, "Layer 1        ");
    EXPECT_EQ(recs[1].key, "mul ");
    // 0.5 * 255 is 127.5, rounded up.
    EXPECT_EQ(recs[1].opacity, 128u);
    // The flag bit of value 2 means hidden, so a visible layer has 0.
    EXPECT_EQ(recs[1].flags, 2u);
    EXPECT_EQ(recs[1].name, "A name longer t");
    EXPECT_EQ(recs[0].unicode, u"Layer 1");
    EXPECT_EQ(recs[1].unicode, u"A name longer than fifteen");

    // Channel data: straight samples, zlib, padded to even, lengths as the records say.
    const Bytes planes[2][4] = {
        {{255, 0, 255, 0}, {0, 255, 0, 255}, {0, 0, 0, 0}, {255, 128, 255, 128}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}, {153, 153, 153, 153}},
    };
    // Un-premultiplying brings green 128 at alpha 128 and blue 153 at alpha 153 both back to 255.
    // The entries are read layer by layer in channel order, the same order as the records.
    for (int l = 0; l < 2; ++l) {
        for (int c = 0; c < 4; ++c) {
            // Compression 2, the zlib stream at the default level, a zero when odd; the
            // record's length counts all of it.
            Bytes want = {0, 2};
            put(want, zlibCompress(planes[l][c]));
            if (want.size() % 2) want.push_back(0);
            EXPECT_EQ(recs[l].lengths[c], want.size()) << "layer " << l << " channel " << c;
            const Bytes entry = r.bytes(size_t(recs[l].lengths[c]));
            EXPECT_EQ(entry, want) << "layer " << l << " channel " << c;
            // Inflating the stored bytes checks the samples themselves, not just that two
            // compressions agree. The first two bytes are the compression field and are skipped.
            EXPECT_EQ(zlibInflate(entry.data() + 2, entry.size() - 2, 4), planes[l][c]);
        }
    }
    // A closing pad byte is there only when the data before it is odd in length, and L counts it
    // too.
    if ((r.pos() - infoStart) % 2) {
        EXPECT_EQ(r.u(1), 0u);
    }
    EXPECT_EQ(r.pos() - infoStart, L);

    // Merged image: RLE, 2 x 4 x H counts, rows plane by plane. The hidden layer is absent:
    // red over white, and green at alpha 128 over white.
    EXPECT_EQ(r.u(2), 1u);
    // All eight row lengths stand before the first row, so they have to be read ahead of any pixel
    // data.
    uint64_t counts[4][2];
    for (auto& plane : counts)
        for (auto& c : plane) c = r.u(2);
    // Green 128 at alpha 128 lets 127 of the white through: red and blue become 127, and green 128
    // + 127 = 255. The fourth plane is solid, since the merged image lies on white.
    const Bytes expected[4] = {{255, 127, 255, 127}, {0, 255, 0, 255}, {0, 127, 0, 127}, {255, 255, 255, 255}};
    for (int c = 0; c < 4; ++c) {
        Bytes plane;
        for (int y = 0; y < 2; ++y) {
            Bytes row = unpackBits(r.bytes(size_t(counts[c][y])));
            ASSERT_EQ(row.size(), 2u);
            plane.insert(plane.end(), row.begin(), row.end());
        }
        EXPECT_EQ(plane, expected[c]) << "merged plane " << c;
    }
    EXPECT_EQ(r.remaining(), 0u);
}

// A channel entry of odd length gets a zero byte, counted in the record's length.
TEST(PSDWriterLayout, OddChannelEntriesArePadded) {
    // Find a row whose red plane compresses to an odd entry.
    Pixels px{0, 1, {}};
    // The width doubles as the "not found yet" mark, so the search ends at the first row that
    // fits. Searching avoids relying on the compressed size of one fixed row, which is zlib's
    // business.
    for (int w = 1; w < 200 && px.w == 0; ++w) {
        Bytes red;
        for (int x = 0; x < w; ++x) red.push_back(uint8_t(x * x * 7));
        if ((2 + zlibCompress(red).size()) % 2) {
            px.w = w;
            // Opaque pixels keep the red plane equal to the row that was measured, whether or not
            // the writer un-premultiplies.
            for (uint8_t v : red) px.rgba.insert(px.rgba.end(), {v, 0, 0, 255});
        }
    }
    ASSERT_GT(px.w, 0);
    PSDWriter writer({double(px.w), 1});
    writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(px.image(), "odd", 1, true, 1, {});
    const Bytes file = writer.createPSDData();
    Reader r(file);
    // The header, the empty colour mode length, the resource length and the 42 resource bytes.
    r.bytes(26 + 4 + 4 + 42);
    const uint64_t section = r.u(4), L = r.u(4);
    EXPECT_EQ(section, L + 4);
    // The layer count, the bounds, the channel count and the first channel's id, which leaves the
    // reader at the length of the red entry.
    r.bytes(2 + 16 + 2 + 2);
    const uint64_t redLength = r.u(4);
    Bytes red;
    for (int x = 0; x < px.w; ++x) red.push_back(px.rgba[size_t(x) * 4]);
    Bytes want = {0, 2};
    put(want, zlibCompress(red));
    // The row was chosen so that its entry is odd, so the pad byte is added here without a check.
    want.push_back(0);
    EXPECT_EQ(redLength, want.size());
    // The other three channels' ids and lengths, then 16 bytes from the signature to the extra
    // length, then the extra data. The red entry follows at once, as it is the first channel of
    // the only layer.
    r.bytes(3 * 6 + 16 + 24 + 16 + 2 * 3);  // ... the Pascal name, the Unicode name "odd"
    EXPECT_EQ(r.bytes(size_t(redLength)), want);
    EXPECT_EQ(L % 2, 0u);
}

TEST(PSDWriterRecords, NamesOpacitiesFlagsAndKeys) {
    struct Case {
        std::string name;
        float opacity;
        bool visible;
        int32_t blend;
        std::string wantName, wantKey;
        int wantOpacity, wantFlags;
        std::u16string wantUnicode;
    };
    // Blend numbers outside the writer's table, here 28 and -1, must give "norm", while 0 and 27
    // still have keys of their own. The Pascal name is measured in characters, not UTF-8 bytes:
    // thirteen letters and a three-byte tick make fourteen places and one blank.
    const Case cases[] = {
        {"Layer 1", 1.0f, true, 1, "Layer 1        ", "norm", 255, 0, u"Layer 1"},
        {"Twenty characters!!!", 0.5f, true, 9, "Twenty characte", "scrn", 128, 0, u"Twenty characters!!!"},
        {"", 0.0f, false, 4, "               ", "mul ", 0, 2, u""},
        {"Fourteen chars", 0.25f, true, 27, "Fourteen chars ", "lum ", 64, 0, u"Fourteen chars"},
        // The Pascal name holds ASCII only, one '?' a character; the Unicode block the name.
        {"\xC3\x89" "bauche \xE2\x9C\x93 soft", 0.7f, true, 0, "?bauche ? soft ", "pass", 179, 0,
         u"\u00C9bauche \u2713 soft"},
        {"Screen \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E glow", 0.9f, true, 9, "Screen ??? glow", "scrn", 230, 0,
         u"Screen \u65E5\u672C\u8A9E glow"},
        // A character outside the basic plane is one '?' and a surrogate pair.
        {"a\xF0\x9F\x8E\xA8" "b", 1.0f, true, 1, "a?b            ", "norm", 255, 0, u"a\U0001F3A8b"},
        // Bytes that are not UTF-8 each become U+FFFD.
        {"x\xFFy", 1.0f, true, 1, "x?y            ", "norm", 255, 0, u"x\uFFFDy"},
        {"abcdefghijklm\xE2\x9C\x93", 1.0f, true, 28, "abcdefghijklm? ", "norm", 255, 0, u"abcdefghijklm\u2713"},
        {"x", 1.0f, true, -1, "x              ", "norm", 255, 0, u"x"},
        {"k", 1.0f, true, 7, "k              ", "dkCl", 255, 0, u"k"},
    };
    for (const Case& c : cases) {
        PSDWriter writer({3, 2});
        Pixels px = fill(3, 2, 10, 20, 30, 255);
        writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(px.image(), c.name, c.opacity,
                                                                                        c.visible, c.blend, {0, 0});
        const Bytes file = writer.createPSDData();
        Reader r(file);
        // Skips 128 bytes: 76 up to the layer section, 8 of its lengths, the layer count, the
        // bounds, the channel count and four channel entries of 6 bytes each.
        r.bytes(26 + 4 + 4 + 42 + 8 + 2 + 16 + 2 + 6 * 4);
        EXPECT_EQ(r.str(4), "8BIM");
        EXPECT_EQ(r.str(4), c.wantKey) << c.name;
        EXPECT_EQ(int(r.u(1)), c.wantOpacity) << c.name;
        r.u(1);
        EXPECT_EQ(int(r.u(1)), c.wantFlags) << c.name;
        r.u(1);
        // The length follows the UTF-16 units, not the characters: the name with one character
        // outside the basic plane has three characters but 4 units, so 24 + 16 + 8 = 48.
        EXPECT_EQ(r.u(4), 24 + 16 + 2 * c.wantUnicode.size()) << c.name;
        // The two empty length fields, read as one number.
        r.u(8);
        EXPECT_EQ(r.u(1), 15u);
        EXPECT_EQ(r.str(15), c.wantName) << c.name;
        EXPECT_EQ(r.str(8), "8BIMluni");
        EXPECT_EQ(r.u(4), 4 + 2 * c.wantUnicode.size());
        // The unit count is read first and sizes the string that the loop then fills.
        std::u16string unicode(size_t(r.u(4)), u'\0');
        for (char16_t& u : unicode) u = char16_t(r.u(2));
        EXPECT_EQ(unicode, c.wantUnicode) << c.name;

        // Our own reader takes the whole name from the block.
        Loaded back(file);
        ASSERT_EQ(back.status, psd_status_done) << c.name;
        ASSERT_EQ(back.ctx->layer_record_count, 1);
        const psd_layer_record& rec = back.ctx->layer_records[0];
        // Built from the pointer and the stored length, so the check does not depend on a
        // terminator.
        EXPECT_EQ(std::u16string(rec.unicode_name, rec.unicode_name + rec.unicode_name_length), c.wantUnicode)
            << c.name;
    }
}

// Opacity percentages 0 to 100, as the document passes them (a float fraction), give the
// nearest byte: 70 % is 179 and 90 % is 230, not one below.
TEST(PSDWriterRecords, EveryPercentRoundsToTheNearestByte) {
    for (int percent = 0; percent <= 100; ++percent) {
        PSDWriter writer({1, 1});
        Pixels px = fill(1, 1, 1, 2, 3, 255);
        writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(
            px.image(), "o", float(percent / 100.0), true, 1, {0, 0});
        Loaded back(writer.createPSDData());
        ASSERT_EQ(back.status, psd_status_done);
        // Whole-number arithmetic keeps float error out of the expected value: for 70 it is (17850
        // + 50) / 100 = 179, for 1 it is (255 + 50) / 100 = 3.
        EXPECT_EQ(int(back.ctx->layer_records[0].opacity), (percent * 255 + 50) / 100) << percent << " %";
    }
}

// A layer without pixels is a record with empty bounds whose four channel entries are the
// 2-byte raw compression field alone (an empty zlib stream makes readers refuse the file).
TEST(PSDWriterRecords, EmptyLayersHaveRawTwoByteChannels) {
    PSDWriter writer({3, 2});
    Pixels px = fill(3, 2, 9, 8, 7, 255);
    writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(px.image(), "a", 1, true, 1, {0, 0});
    // The empty layer stands between two full ones, so that a wrong length for it would shift the
    // data of the third.
    writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(PSDImage{}, "empty", 0.5f, true, 1,
                                                                                    {0, 0});
    writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(px.image(), "c", 1, true, 1, {0, 0});
    const Bytes file = writer.createPSDData();
    Reader r(file);
    r.bytes(26 + 4 + 4 + 42 + 8);
    ASSERT_EQ(r.u(2), 3u);
    std::vector<std::vector<uint64_t>> lengths(3);
    for (int l = 0; l < 3; ++l) {
        const uint64_t top = r.u(4), left = r.u(4), bottom = r.u(4), right = r.u(4);
        if (l == 1) {
            // The four are unsigned, so their sum is zero only when each of them is.
            EXPECT_EQ(top + left + bottom + right, 0u);
        }
        ASSERT_EQ(r.u(2), 4u);
        for (int c = 0; c < 4; ++c) {
            r.u(2);
            lengths[size_t(l)].push_back(r.u(4));
        }
        // The signature, the blend key and the four single bytes; the next line reads the extra
        // length and skips that much.
        r.bytes(12);
        r.bytes(size_t(r.u(4)));
    }
    EXPECT_EQ(lengths[1], (std::vector<uint64_t>{2, 2, 2, 2}));
    for (int l = 0; l < 3; ++l) {
        for (uint64_t n : lengths[size_t(l)]) {
            // Entries are taken by the lengths noted from the records, which only works because
            // every layer's data follows the last record in the same order.
            const Bytes entry = r.bytes(size_t(n));
            if (l == 1) {
                // Just the compression field with the value 0, and no data behind it.
                EXPECT_EQ(entry, (Bytes{0, 0}));
            } else {
                EXPECT_EQ(entry[1], 2);  // pixels stay ZIP
            }
        }
    }
    Loaded back(file);
    ASSERT_EQ(back.status, psd_status_done);
    ASSERT_EQ(back.ctx->layer_record_count, 3);
    EXPECT_EQ(back.ctx->layer_records[1].width, 0);
    // Readers of the context have to expect a null pixel pointer for an empty layer.
    EXPECT_EQ(back.ctx->layer_records[1].image_data, nullptr);
}

TEST(PSDWriterMerged, BlendModesOverWhite) {
    // One 1 x 1 layer over white: the merged pixel for each mode.
    struct Case {
        int32_t blend;
        uint8_t r, g, b, a;  // premultiplied
        float opacity;
        uint8_t want[3];
    };
    // Half-opaque red lets half of the white through, so green and blue are 127.5, rounded to 128.
    // Premultiplied blue 128 at alpha 128 leaves 127 of white: (127, 127, 255). Difference takes
    // 255 - 0, 255 - 128 and 255 - 255. In the last case the layer is fully transparent and the
    // white stays as it is.
    const Case cases[] = {
        {1, 255, 0, 0, 255, 1.0f, {255, 0, 0}},
        {1, 255, 0, 0, 255, 0.5f, {255, 128, 128}},
        {1, 0, 0, 128, 128, 1.0f, {127, 127, 255}},
        {4, 0, 128, 255, 255, 1.0f, {0, 128, 255}},       // multiply over white keeps the colour
        {9, 0, 128, 255, 255, 1.0f, {255, 255, 255}},     // screen over white stays white
        {3, 0, 128, 255, 255, 1.0f, {0, 128, 255}},       // darken
        {8, 0, 128, 255, 255, 1.0f, {255, 255, 255}},     // lighten
        {20, 0, 128, 255, 255, 1.0f, {255, 127, 0}},      // difference
        {28, 255, 0, 0, 255, 0.5f, {255, 128, 128}},      // outside the table: drawn as its "norm" key
        {-1, 0, 0, 0, 0, 1.0f, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        PSDWriter writer({1, 1});
        Pixels px{1, 1, {c.r, c.g, c.b, c.a}};
        writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(px.image(), "L", c.opacity,
                                                                                        true, c.blend, {0, 0});
        // Builds the merged image without writing a file, so the pixel can be checked straight
        // from the writer.
        writer.preprocess();
        ASSERT_TRUE(writer.flattenedData());
        const Bytes& m = *writer.flattenedData();
        EXPECT_EQ(m, hex({c.want[0], c.want[1], c.want[2], 255})) << "blend " << c.blend;
    }
}

TEST(PSDWriterMerged, AllHiddenGivesWhiteAndHiddenLayersNeverShow) {
    PSDWriter writer({3, 2});
    Pixels red = fill(3, 2, 255, 0, 0, 255);
    writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(red.image(), "a", 1, false, 1, {});
    writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(red.image(), "b", 1, false, 4, {});
    const Bytes file = writer.createPSDData();
    Loaded l(file);
    ASSERT_EQ(l.status, psd_status_done);
    ASSERT_NE(l.ctx->merged_image_data, nullptr);
    // With no visible layer only the white ground is left; the value is opaque white as ARGB.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(l.ctx->merged_image_data[i], 0xFFFFFFFFu);
    EXPECT_EQ(l.ctx->layer_record_count, 2);
    EXPECT_EQ(l.ctx->layer_records[0].visible, 0);
    EXPECT_EQ(l.ctx->layer_records[0].image_data[0], 0xFFFF0000u) << "a hidden layer keeps its pixels";
}

TEST(PSDWriterSetUp, BadSetUpsRaise) {
    // Runs the body and compares both texts of the exception. Ending without an exception is a
    // failure of its own, and an exception of another type is not caught here.
    auto expectRaise = [](auto&& body, const std::string& name, const std::string& reason) {
        try {
            body();
            ADD_FAILURE() << "no exception for " << reason;
        } catch (const PSDWriterException& e) {
            EXPECT_EQ(e.name(), name);
            EXPECT_EQ(e.reason(), reason);
        }
    };
    const std::string setUp = "Please provide layer data, flattened data and set layer channel count to at least 3.";
    Pixels px = fill(2, 2, 1, 2, 3, 255);
    // A document size alone is not enough: without a layer there is nothing to write.
    expectRaise([] { PSDWriter({4, 4}).createPSDData(); }, "GenericException", setUp);
    expectRaise(
        [&] {
            PSDWriter w({2, 2});
            w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(px.image(), "a", 1, true, 1, {});
            // Set after the layer was added, so it is the write that has to notice it.
            w.setLayerChannelCount(2);
            w.createPSDData();
        },
        "GenericException", setUp);
    expectRaise(
        [&] {
            PSDWriter w({2, 2});
            w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(px.image(), "a", 1, true, 1, {});
            w.createPSDData();
            w.createPSDData();  // the first write consumed the layers
        },
        "GenericException", setUp);
    expectRaise(
        [&] {
            // One zero side is enough, and adding the layer already raises; the write is never
            // reached.
            PSDWriter w({0, 2});
            w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(px.image(), "a", 1, true, 1, {});
        },
        "GenericException", "You must specify a non-zero documentSize before calling addLayer:");
    // Either origin below zero is refused, even by half a pixel. The message names layer 1 because
    // layers count from 0 and a good one is added first.
    for (PSDRect rect : {PSDRect{-1, 0, 2, 2}, PSDRect{0, -0.5, 2, 2}}) {
        expectRaise(
            [&] {
                PSDWriter w({2, 2});
                w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(px.image(), "a", 1, true, 1, {});
                // Pushed into the list by hand, since adding a layer the normal way clips it to
                // the canvas and could never leave it out of bounds.
                PSDLayer bad;
                bad.setRect(rect);
                bad.setImageData(px.rgba);
                w.layers().push_back(bad);
                w.createPSDData();
            },
            "LayerOutOfBounds", "Layer 1's x or y origin is negative, which is unsupported");
    }
    expectRaise(
        [&] {
            PSDWriter w({2, 2});
            PSDLayer bad;
            // On a canvas 2 wide, x 1 plus width 2 ends at 3, one past the edge.
            bad.setRect({1, 0, 2, 2});
            bad.setImageData(px.rgba);
            w.layers().push_back(bad);
            w.createPSDData();
        },
        "LayerOutOfBounds", "Layer 0's bottom-right corner is beyond the edge of the canvas, which is unsupported");
}

TEST(PSDWriterSetUp, CurrentWriterIsTheNewestLiveOne) {
    // Holds only if no writer from an earlier test is still alive, because the current writer is
    // shared by the process.
    EXPECT_EQ(PSDWriter::currentWriter(), nullptr);
    {
        PSDWriter a({1, 1});
        EXPECT_EQ(PSDWriter::currentWriter(), &a);
        {
            PSDWriter b({1, 1});
            EXPECT_EQ(PSDWriter::currentWriter(), &b);
        }
        // The outer writer is still alive here, yet the end of the inner one leaves no current
        // writer: it does not fall back to the outer.
        EXPECT_EQ(PSDWriter::currentWriter(), nullptr);
    }
    EXPECT_EQ(PSDWriter::currentWriter(), nullptr);
}

// Our own file read back by our reader: the records' fields and exact pixels.
TEST(PSDWriterRoundTrip, OwnExportReadsBackExactly) {
    std::mt19937 rng(99);
    // Odd sides, different from each other, so that swapped dimensions or a wrong row length would
    // show.
    const int W = 37, H = 23;
    struct In {
        std::string name;
        float opacity;
        bool visible;
        int32_t blend;
        int wantBlend;
        Pixels px;
    };
    // Each case gives the writer's own blend number next to the constant the reader should report
    // for it: 4 is multiply and 9 is screen.
    std::vector<In> ins = {
        {"Paper", 1.0f, true, 1, psd_blend_mode_normal, fill(W, H, 255, 255, 255, 255)},
        {"Sketch", 0.37f, true, 4, psd_blend_mode_multiply, randomPremultiplied(W, H, rng)},
        {"Glow", 0.8f, false, 9, psd_blend_mode_screen, randomPremultiplied(W, H, rng)},
        {"Ink", 1.0f, true, 1, psd_blend_mode_normal, randomPremultiplied(W, H, rng)},
    };
    PSDWriter writer({W, H});
    writer.setShouldUnpremultiplyLayerData(true);
    for (const In& in : ins)
        writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(in.px.image(), in.name,
                                                                                        in.opacity, in.visible,
                                                                                        in.blend, {0, 0});
    writer.preprocess();
    // Copied before the write, so the comparison at the end does not depend on what the writer
    // keeps afterwards.
    const Bytes merged = *writer.flattenedData();
    const Bytes file = writer.createPSDData();

    Loaded l(file);
    ASSERT_EQ(l.status, psd_status_done);
    EXPECT_EQ(l.ctx->width, W);
    EXPECT_EQ(l.ctx->height, H);
    ASSERT_EQ(l.ctx->layer_record_count, int(ins.size()));
    for (size_t i = 0; i < ins.size(); ++i) {
        const psd_layer_record& rec = l.ctx->layer_records[i];
        std::string name = rec.layer_name;
        EXPECT_EQ(name.substr(0, ins[i].name.size()), ins[i].name);
        // The last non-blank character ends the real name: for "Ink" it is at index 2, so the
        // length is 3.
        EXPECT_EQ(name.find_last_not_of(' ') + 1, ins[i].name.size()) << "padded with blanks";
        // The nearest byte again: 0.37 * 255 is 94.35, so 94, and 0.8 gives 204.
        EXPECT_EQ(rec.opacity, int(std::floor(ins[i].opacity * 255 + 0.5)));
        EXPECT_EQ(rec.visible, ins[i].visible ? 1 : 0);
        EXPECT_EQ(rec.blend_mode, ins[i].wantBlend);
        EXPECT_EQ(rec.layer_type, psd_layer_type_normal);
        ASSERT_EQ(rec.width, W);
        ASSERT_EQ(rec.height, H);
        int mismatches = 0;
        for (int p = 0; p < W * H; ++p) {
            const uint32_t argb = rec.image_data[p];
            const uint8_t a = uint8_t(argb >> 24);
            const uint8_t* src = &ins[i].px.rgba[size_t(p) * 4];
            EXPECT_EQ(a, src[3]);
            for (int c = 0; c < 3; ++c) {
                // The reader packs pixels as ARGB, so shifts of 16, 8 and 0 pick red, green and
                // blue in the order of the source bytes.
                const uint8_t straight = uint8_t(argb >> (16 - 8 * c));
                // Premultiplying the straight value again gives the drawing's pixel back.
                const uint8_t back = a == 0 || a == 255 ? straight : premultiply(straight, a);
                if (back != src[c]) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0) << ins[i].name;
    }
    ASSERT_NE(l.ctx->merged_image_data, nullptr);
    for (int p = 0; p < W * H; ++p) {
        const uint32_t argb = l.ctx->merged_image_data[p];
        // The merged image is opaque throughout, so its colours can be compared directly with no
        // alpha to undo.
        ASSERT_EQ(argb >> 24, 255u);
        for (int c = 0; c < 3; ++c) ASSERT_EQ(uint8_t(argb >> (16 - 8 * c)), merged[size_t(p) * 4 + size_t(c)]);
    }
}

TEST(PSDWriterRoundTrip, LayersOffTheOriginKeepTheirPlace) {
    // A 3 x 2 image at (2, 1) on a 4 x 4 canvas keeps its on-canvas part (2 x 2) there;
    // one at (-1, -1) keeps the part from its second row and column.
    Pixels px{3, 2, {}};
    // Red is ten times the pixel's index, so a value tells where it came from: 40 is index 4, row
    // 1 and column 1 of the 3-wide image.
    for (int i = 0; i < 6; ++i) px.rgba.insert(px.rgba.end(), {uint8_t(10 * i), 0, 0, 255});
    PSDWriter writer({4, 4});
    writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(px.image(), "off", 1, true, 1, {2, 1});
    writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(px.image(), "neg", 1, true, 1, {-1, -1});
    // Starts at x 9, past the right edge of a canvas 4 wide, so no part of it is left.
    writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(px.image(), "gone", 1, true, 1, {9, 0});
    // The clipping has already happened when the layer is added, before any write: from x 2 only 4
    // - 2 = 2 of the 3 columns fit.
    EXPECT_EQ(writer.layers()[0].rect().x, 2);
    EXPECT_EQ(writer.layers()[0].rect().width, 2);
    const Bytes file = writer.createPSDData();
    Loaded l(file);
    ASSERT_EQ(l.status, psd_status_done);
    const psd_layer_record& a = l.ctx->layer_records[0];
    EXPECT_EQ(a.left, 2);
    EXPECT_EQ(a.top, 1);
    EXPECT_EQ(a.width, 2);
    EXPECT_EQ(a.height, 2);
    EXPECT_EQ(a.image_data[0], 0xFF000000u);
    // Columns 0 and 1 of both rows are kept, so the fourth pixel is row 1, column 1 of the source,
    // which is 40.
    EXPECT_EQ(a.image_data[3], 0xFF000000u | uint32_t(40) << 16);
    const psd_layer_record& b = l.ctx->layer_records[1];
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.width, 2);
    EXPECT_EQ(b.height, 1);
    // One row and one column are cut off, which leaves source pixels 4 and 5 with the values 40
    // and 50.
    EXPECT_EQ(b.image_data[0], 0xFF000000u | uint32_t(40) << 16);
    EXPECT_EQ(b.image_data[1], 0xFF000000u | uint32_t(50) << 16);
    EXPECT_EQ(l.ctx->layer_records[2].width, 0) << "wholly off the canvas: empty";
    EXPECT_EQ(l.ctx->layer_records[2].image_data, nullptr);
    // Merged: the second layer covers (0, 0) with its pixel (1, 1).
    EXPECT_EQ(l.ctx->merged_image_data[0], 0xFF000000u | uint32_t(40) << 16);
    // Index 4 + 2 is row 1, column 2 on the 4-wide canvas. The pixel there is black, so it stands
    // out from the white ground.
    EXPECT_EQ(l.ctx->merged_image_data[4 + 2], 0xFF000000u | uint32_t(0) << 16) << "first layer's (0, 0) at (2, 1)";
}

TEST(PSDWriterFile, FileMatchesTheBufferAndReplacesTheTarget) {
    TempDir dir;
    // Seeds its generator afresh on each call, so two writers get the same layers. The pictures
    // end with the call, long before the write, so the writer has to hold pixels of its own by
    // then.
    auto make = [](PSDWriter& w) {
        std::mt19937 rng(3);
        Pixels a = randomPremultiplied(20, 10, rng), b = randomPremultiplied(20, 10, rng);
        w.setShouldUnpremultiplyLayerData(true);
        w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(a.image(), "a", 1, true, 1, {});
        w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(b.image(), "b", 0.5f, true, 4, {});
    };
    // Two writers are needed because one write uses up the layers.
    PSDWriter w1({20, 10}), w2({20, 10});
    make(w1);
    make(w2);
    const Bytes expected = w1.createPSDData();
    const auto target = dir.path() / "x.psd";
    // An old file is already at the target, so the write has to replace it rather than add to it.
    writeAll(target, {1, 2, 3});
    EXPECT_TRUE(w2.createPSDFile(target.string()));
    EXPECT_FALSE(w2.isProcessing());
    EXPECT_EQ(readAll(target), expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";
}

// The channels of every layer are compressed side by side; the file is the one written by
// compressing them one layer at a time through the writer's own steps.
TEST(PSDWriterFile, ChannelsCompressedSideBySideGiveTheFileOfOneAtATime) {
    auto make = [](PSDWriter& w) {
        std::mt19937 rng(11);
        w.setShouldUnpremultiplyLayerData(true);
        for (int i = 0; i < 9; ++i) {
            Pixels px = randomPremultiplied(33, 21, rng);
            // The settings vary across the nine layers: opacity climbs from 0.1 to 0.9, layers 0,
            // 3 and 6 are hidden, and the blend number alternates between 1 and 4.
            w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(
                px.image(), "Layer " + std::to_string(i), 0.1f * float(i + 1), i % 3 != 0, 1 + i % 2 * 3, {});
        }
    };
    PSDWriter parallel({33, 21}), serial({33, 21});
    make(parallel);
    make(serial);
    const Bytes file = parallel.createPSDData();

    // createPSDData's steps without encodeChannels: each layer compressed as it is appended.
    serial.preprocess();
    // The layer info is gathered apart from the file, because its length has to be written in
    // front of it and is known only at the end.
    Bytes out, info;
    PSDWriter::ValueSink value = [&out](uint64_t v, int len) { appendValue_withLength(out, v, len); };
    PSDWriter::ByteSink bytes = [&out](const uint8_t* p, size_t len) { out.insert(out.end(), p, p + len); };
    PSDWriter::ValueSink infoValue = [&info](uint64_t v, int len) { appendValue_withLength(info, v, len); };
    PSDWriter::ByteSink infoBytes = [&info](const uint8_t* p, size_t len) { info.insert(info.end(), p, p + len); };
    serial.appendFileHeader(value, bytes);
    serial.openLayerInfo(infoValue);
    // Carries the channel data from the appendLayerData calls to closeLayerInfo, as it belongs
    // behind the last record. The layers must therefore be appended in order, and before the
    // close.
    PSDWriter::ChannelList channels;
    for (int i = 0; i < 9; ++i) serial.appendLayerData_index_channels(infoValue, infoBytes, i, channels);
    // The callback tells how long the layer info is at the moment it is asked; a number passed in
    // would be out of date as soon as more is appended.
    serial.closeLayerInfo(infoValue, infoBytes, [&info] { return uint64_t(info.size()); }, channels);
    // The section length counts the 4-byte length that follows it, then comes the layer info
    // itself.
    value(info.size() + 4, 4);
    value(info.size(), 4);
    bytes(info.data(), info.size());
    serial.appendFileFooter(value, bytes);

    EXPECT_EQ(file.size(), out.size());
    // Compared as a plain condition, so that a mismatch does not print both files in full.
    EXPECT_TRUE(file == out) << "byte for byte";
    Loaded back(file);
    ASSERT_EQ(back.status, psd_status_done);
    EXPECT_EQ(back.ctx->layer_record_count, 9);
}

TEST(PSDWriterFile, CancelLeavesTheTargetAsItWas) {
    TempDir dir;
    const auto target = dir.path() / "x.psd";
    writeAll(target, {1, 2, 3});
    PSDWriter w({4, 4});
    Pixels px = fill(4, 4, 1, 2, 3, 255);
    w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(px.image(), "a", 1, true, 1, {});
    // Cancelled before the write begins, so even a write that has just started must give up and
    // leave the three old bytes alone.
    w.setCancelled(true);
    EXPECT_FALSE(w.createPSDFile(target.string()));
    EXPECT_FALSE(w.isProcessing());
    EXPECT_EQ(readAll(target), Bytes({1, 2, 3}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // A folder that cannot be written fails without raising.
    PSDWriter w2({4, 4});
    w2.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(px.image(), "a", 1, true, 1, {});
    // The folder "missing" is never made, so the file cannot be opened. The answer is false,
    // unlike a bad set-up, which raises.
    EXPECT_FALSE(w2.createPSDFile((dir.path() / "missing" / "y.psd").string()));
}

// Pause and cancel come from another thread while the file is being written.
TEST(PSDWriterFile, PauseHoldsTheWriteAndCancelEndsIt) {
    TempDir dir;
    for (bool cancel : {true, false}) {
        PSDWriter w({8, 8});
        Pixels px = fill(8, 8, 10, 20, 30, 128);
        w.setShouldUnpremultiplyLayerData(true);
        w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(px.image(), "a", 1, true, 1, {});
        // Paused before the thread starts; otherwise so small a file might be finished before the
        // test looks.
        w.setPaused(true);
        const auto target = dir.path() / (cancel ? "c.psd" : "p.psd");
        // Starts as the wrong answer, so the later check passes only if the thread has really
        // stored its result.
        bool result = !cancel;
        // Atomic because it is read while the thread still runs; the plain result is read only
        // after the join.
        std::atomic<bool> finished{false};
        std::thread writer([&] {
            result = w.createPSDFile(target.string());
            finished = true;
        });
        while (!w.isProcessing()) std::this_thread::yield();
        // By now the write has begun, and without the pause it could run to its end.
        EXPECT_FALSE(finished) << "held by the pause";
        // The pause is still on when the cancel arrives, so a held write has to wake up for it; if
        // it did not, the join below would never return.
        if (cancel) w.setCancelled(true);
        else w.setPaused(false);
        writer.join();
        EXPECT_EQ(result, !cancel);
        EXPECT_FALSE(w.isProcessing());
        // A cancelled write leaves no file at all where there was none before.
        EXPECT_EQ(fs_exists(target), !cancel);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "only the finished file";
}

// An independent reader (psd-tools) sees what we wrote.
TEST(PSDWriterExternal, PsdToolsReadsNamesOpacitiesVisibilityModesAndPixels) {
    // Importing the module is the test for it; a missing interpreter gives a non-zero status as
    // well and skips the test in the same way.
    if (std::system("/usr/bin/python3 -c 'import psd_tools' >/dev/null 2>&1") != 0) GTEST_SKIP() << "psd-tools is not installed";
    TempDir dir;
    PSDWriter w({5, 3});
    w.setShouldUnpremultiplyLayerData(true);
    Pixels white = fill(5, 3, 255, 255, 255, 255);
    Pixels half = fill(5, 3, 0, 64, 0, 128);  // straight (0, 128, 0) at alpha 128
    Pixels red = fill(5, 3, 200, 0, 0, 255);
    // Layers are added from the bottom up, and the script lists them in that order.
    w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(white.image(), "Paper", 1, true, 1, {});
    w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(half.image(), "Half green", 0.5f, true, 4, {});
    w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(red.image(), "Hidden red", 1, false, 9, {});
    const auto path = dir.path() / "t.psd";
    writeAll(path, w.createPSDData());
    // The expected merged pixel comes from a coverage of 128 / 255 * 0.5, about 0.25: red and blue
    // are 255 * 0.75 = 191, and green is 191 + 128 * 0.25 = 223. The script allows one step either
    // way for rounding.
    const std::string script = R"PY(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
assert psd.size == (5, 3), psd.size
layers = list(psd)
got = [(l.name, l.opacity, l.visible, str(l.blend_mode).split('.')[-1]) for l in layers]
want = [('Paper', 255, True, 'NORMAL'), ('Half green', 128, True, 'MULTIPLY'),
        ('Hidden red', 255, False, 'SCREEN')]
assert got == want, got
px = layers[1].topil().getpixel((2, 1))
assert px == (0, 128, 0, 128), px
px = layers[2].topil().getpixel((0, 0))
assert px[:3] == (200, 0, 0), px
# Half green multiplied at opacity 0.5 over white paper; the hidden red does not show.
merged = psd.topil().convert('RGB').getpixel((4, 2))
assert all(abs(a - b) <= 1 for a, b in zip(merged, (191, 223, 191))), merged
print('ok')
)PY";
    const std::string out = runPython(dir, script, path);
    // The script prints this last, so it shows that the checks ran to the end.
    EXPECT_NE(out.find("ok"), std::string::npos) << out;
}

// The drawing that other programs refused or garbled: an empty middle layer, a 70 % and a
// 90 % layer, names beyond ASCII and beyond 15 bytes. psd-tools reads every name whole, the
// opacities 179 and 230, and the empty layer's channels as 2-byte raw entries.
TEST(PSDWriterExternal, PsdToolsReadsUnicodeNamesRoundedOpacitiesAndEmptyLayers) {
    if (std::system("/usr/bin/python3 -c 'import psd_tools' >/dev/null 2>&1") != 0) GTEST_SKIP() << "psd-tools is not installed";
    TempDir dir;
    PSDWriter w({4, 4});
    w.setShouldUnpremultiplyLayerData(true);
    Pixels white = fill(4, 4, 255, 255, 255, 255);
    Pixels ink = fill(4, 4, 0, 0, 90, 255);
    // The script expects the straight colour: 60 * 255 / 128 is 119.5, which rounds to 120.
    Pixels glow = fill(4, 4, 60, 0, 0, 128);
    // This name has exactly 15 characters, so it fills the Pascal field with nothing cut and no
    // blank added.
    w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(white.image(), "velbrookBackgro", 1, true,
                                                                               1, {});
    // The literal is split after \x89 because a hex escape takes in as many hex digits as follow,
    // and the "ba" of the name would count as two more.
    w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(
        ink.image(), "\xC3\x89" "bauche \xE2\x9C\x93 soft", float(70 / 100.0), true, 1, {});
    // Placed third of four, so the script finds it at index 2, and a wrong length would spoil the
    // layer after it.
    w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(PSDImage{}, "Nothing yet", 1, true, 1, {});
    w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(
        glow.image(), "Screen \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E glow", float(90 / 100.0), true, 9, {});
    const auto path = dir.path() / "names.psd";
    writeAll(path, w.createPSDData());
    // Besides the public view of the layers, the script opens the raw records, as only they show
    // the channel lengths and the compression of the empty layer.
    const std::string script = R"PY(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Compression
psd = PSDImage.open(sys.argv[1])
layers = list(psd)
got = [(l.name, l.opacity) for l in layers]
want = [('velbrookBackgro', 255), ('\u00c9bauche \u2713 soft', 179), ('Nothing yet', 255),
        ('Screen \u65e5\u672c\u8a9e glow', 230)]
assert got == want, got
empty = layers[2]
assert empty.size == (0, 0) and not empty.has_pixels(), (empty.size, empty.bbox)
record = psd._record.layer_and_mask_information.layer_info.layer_records[2]
assert [c.length for c in record.channel_info] == [2, 2, 2, 2], record.channel_info
channels = psd._record.layer_and_mask_information.layer_info.channel_image_data[2]
assert all(c.compression == Compression.RAW for c in channels), [c.compression for c in channels]
assert layers[3].topil().getpixel((1, 1)) == (120, 0, 0, 128)
print('ok')
)PY";
    const std::string out = runPython(dir, script, path);
    EXPECT_NE(out.find("ok"), std::string::npos) << out;
}
