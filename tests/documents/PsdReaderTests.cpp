// The PSD reader: what real files need, what it refuses, and malformed input of every kind.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "documents/psd/PSDWriter.h"
#include "documents/psd/PsdReader.h"
#include "tests/documents/PsdTestSupport.h"

using namespace psdtest;

namespace {

// Owns the context of one load and frees it at the end of the scope, also when an assertion leaves
// the test early. Use it in place: a copy would free the same context twice. Tests pass temporary
// bytes and read the context afterwards, so the context must not point into its input.
struct Loaded {
    psd_context* ctx = nullptr;
    psd_status status = psd_status_done;
    explicit Loaded(const Bytes& b, const psd_limits* limits = nullptr) {
        status = psd_image_load_from_memory(&ctx, b.data(), b.size(), limits);
    }
    explicit Loaded(const std::string& path) { status = psd_image_load(&ctx, path.c_str()); }
    // Runs after failed loads too, when ctx is null, which psd_image_free has to accept.
    ~Loaded() { psd_image_free(ctx); }
};

// A 3 x 2 plane with distinct values.
Bytes plane(uint8_t base) {
    // Neighbours differ by 17, so a shifted or swapped pixel shows. Sums past 255 wrap: plane(200)
    // holds 200, 217, 234, 251, 12, 29.
    Bytes p;
    for (int i = 0; i < 6; ++i) p.push_back(uint8_t(base + 17 * i));
    return p;
}

uint32_t argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    // The casts come before the shifts because a uint8_t would be promoted to int, and an alpha of
    // 128 or more shifted by 24 does not fit in one.
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// The bounds make the layer 3 x 2, the size of one plane(). Channels given here must decode to 6
// bytes unless a test wants the reader to refuse them.
Record layerWith(std::vector<Channel> channels) {
    Record r;
    r.name = "L";
    r.right = 3;
    r.bottom = 2;
    r.channels = std::move(channels);
    return r;
}

// A small file with two layers, a group and a merged image, for truncation and flips.
Bytes smallFile() {
    // Between them the two layers use raw, RLE and both ZIP forms, so that cuts and flips reach
    // the decoder of each. The merged image comes last in the file, which the truncation test
    // relies on.
    File f;
    f.width = 3;
    f.height = 2;
    Record a = layerWith({rleChannel(0, plane(1), 3, 2), rleChannel(1, plane(2), 3, 2), rleChannel(2, plane(3), 3, 2),
                          rleChannel(-1, plane(4), 3, 2)});
    // A non-ASCII name adds a Unicode block, so damaged files exercise that parser too.
    a.blocks = {luni(u"L\u00e9")};
    Record b = layerWith({zipChannel(0, plane(5), 3, 2, false), zipChannel(1, plane(6), 3, 2, true),
                          rawChannel(2, plane(7)), rawChannel(-1, plane(8))});
    f.records = {divider(), a, folder("G"), b};
    f.merged = rleMerged({plane(9), plane(10), plane(11)}, 3, 2);
    return build(f);
}

}  // namespace

TEST(PsdReader, ChannelCompressionsDecodeToTheSamePixels) {
    struct Case {
        const char* what;
        std::function<Channel(int16_t, const Bytes&)> encode;
    };
    // The cases differ in the encoding alone; the layer and the expected pixels below are the same
    // for the four of them.
    const Case cases[] = {
        {"raw", [](int16_t id, const Bytes& p) { return rawChannel(id, p); }},
        {"RLE", [](int16_t id, const Bytes& p) { return rleChannel(id, p, 3, 2); }},
        {"ZIP", [](int16_t id, const Bytes& p) { return zipChannel(id, p, 3, 2, false); }},
        {"ZIP with prediction", [](int16_t id, const Bytes& p) { return zipChannel(id, p, 3, 2, true); }},
    };
    for (const Case& c : cases) {
        File f;
        f.width = 3;
        f.height = 2;
        // GIMP writes the transparency channel first; ids, not positions, decide.
        f.records = {layerWith({c.encode(-1, plane(200)), c.encode(0, plane(10)), c.encode(1, plane(20)),
                                c.encode(2, plane(30))})};
        Loaded l(build(f));
        ASSERT_EQ(l.status, psd_status_done) << c.what;
        ASSERT_EQ(l.ctx->layer_record_count, 1);
        const psd_layer_record& r = l.ctx->layer_records[0];
        // Pixel 4, for example, is alpha 12 (200 + 68 wrapped), red 78, green 88 and blue 98. The
        // expected values use the same cast to 8 bits as plane().
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(r.image_data[i], argb(uint8_t(200 + 17 * i), uint8_t(10 + 17 * i), uint8_t(20 + 17 * i),
                                            uint8_t(30 + 17 * i)))
                << c.what << " pixel " << i;
    }
}

TEST(PsdReader, ChannelIdsAlphaMasksAndGrey) {
    // It has 35 bytes where the layer's own channels have 6, so a reader that skipped by the
    // layer's size would start the next channel in the wrong place.
    Bytes mask(5 * 7, 9);  // a user mask of another size: its bytes are skipped by length
    {
        File f;
        f.width = 3;
        f.height = 2;
        // The first mask sits between red and green, so a wrong skip would spoil green and blue.
        // Channel 5 has no meaning for an RGB layer and must not disturb the pixels.
        Record r = layerWith({rawChannel(0, plane(10)), rawChannel(-2, mask), rawChannel(1, plane(20)),
                              rawChannel(2, plane(30)), rawChannel(-3, mask), rawChannel(5, plane(1))});
        f.records = {r};
        Loaded l(build(f));
        ASSERT_EQ(l.status, psd_status_done);
        // Pixel 1 is each plane's base plus 17: 27, 37 and 47. Neither mask may be taken for the
        // missing alpha.
        EXPECT_EQ(l.ctx->layer_records[0].image_data[1], argb(255, 27, 37, 47)) << "no alpha: opaque";
    }
    {
        File f;
        f.width = 3;
        f.height = 2;
        f.mode = 1;
        f.channels = 1;
        // Channel 1 is an extra one in a grey file. Taken as green, it would give 84 at pixel 2,
        // where the test wants 10 + 34 = 44 in the three colours and 100 + 34 = 134 as alpha.
        f.records = {layerWith({rawChannel(0, plane(10)), rawChannel(-1, plane(100)), rawChannel(1, plane(50))})};
        Loaded l(build(f));
        ASSERT_EQ(l.status, psd_status_done);
        EXPECT_EQ(l.ctx->color_mode, 1);
        EXPECT_EQ(l.ctx->layer_records[0].image_data[2], argb(134, 44, 44, 44)) << "grey is R = G = B";
    }
}

TEST(PsdReader, RecordFieldsBoundsNamesAndSections) {
    File f;
    f.width = 4;
    f.height = 3;
    Record off = layerWith({rawChannel(0, plane(1)), rawChannel(1, plane(2)), rawChannel(2, plane(3))});
    // The layer sticks out to the left and below, yet its size stays 1 - (-2) = 3 by 4 - 2 = 2, as
    // plane() needs. The reader must report the bounds as stored and not cut them to the canvas.
    off.left = -2;
    off.right = 1;
    off.top = 2;
    off.bottom = 4;  // partly below the canvas
    off.key = "scrn";
    off.opacity = 128;
    off.flags = 1 | 2;  // transparency protected, hidden
    off.name = "Pascal";
    // Krita keeps the real name only in the Unicode block; an astral character uses a
    // surrogate pair; trailing NULs go.
    off.blocks = {{"8BIM", "lclr", Bytes(8, 0)}, luni(u"Real name \U0001F600", 2)};
    Record g = folder("Group", 2);
    // Replaces the blocks that folder() set, so the record's type can come from this block alone;
    // the 1 in it marks an open folder.
    g.blocks = {{"8B64", "lsdk", {0, 0, 0, 1}}};  // nested-section form, 8B64 signature
    g.key = "pass";
    Record odd = layerWith({rawChannel(0, plane(1)), rawChannel(1, plane(2)), rawChannel(2, plane(3))});
    odd.key = "mron";  // ImageMagick's byte-reversed key
    odd.name = "abc";  // a name whose padding is 0
    f.records = {off, g, divider(), odd};
    f.layerCount = -4;  // negative, as Krita and GIMP write with a merged alpha
    Loaded l(build(f));
    ASSERT_EQ(l.status, psd_status_done);
    // The sign is kept in layer_count, while layer_record_count is the number of records to walk.
    // Loops must use the latter.
    EXPECT_EQ(l.ctx->layer_count, -4);
    ASSERT_EQ(l.ctx->layer_record_count, 4);
    const psd_layer_record& r = l.ctx->layer_records[0];
    EXPECT_EQ(r.left, -2);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 1);
    EXPECT_EQ(r.bottom, 4);
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.blend_mode, psd_blend_mode_screen);
    EXPECT_EQ(r.opacity, 128);
    EXPECT_EQ(r.transparency_protected, 1);
    EXPECT_EQ(r.visible, 0);
    EXPECT_STREQ(r.layer_name, "Pascal");
    const std::u16string want = u"Real name \U0001F600";
    // The length counts UTF-16 units, not characters: ten for the text with its spaces and two for
    // the surrogate pair make 12. The two trailing NULs are not counted.
    ASSERT_EQ(r.unicode_name_length, int(want.size()));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(r.unicode_name), size_t(r.unicode_name_length)), want);
    EXPECT_EQ(l.ctx->layer_records[1].layer_type, psd_layer_type_folder);
    EXPECT_EQ(l.ctx->layer_records[1].blend_mode, psd_blend_mode_pass_through);
    EXPECT_EQ(l.ctx->layer_records[1].image_data, nullptr) << "0 x 0 records have no pixels";
    EXPECT_EQ(l.ctx->layer_records[2].layer_type, psd_layer_type_hidden);
    // The reversed key is reported as unknown instead of being guessed to be the normal mode.
    EXPECT_EQ(l.ctx->layer_records[3].blend_mode, psd_blend_mode_unknown);
    EXPECT_STREQ(l.ctx->layer_records[3].layer_name, "abc");
    EXPECT_EQ(l.ctx->layer_records[3].unicode_name, nullptr);
    EXPECT_EQ(l.ctx->merged_image_data, nullptr) << "this file stores no merged image";
}

TEST(PsdReader, MergedImageOfFilesWithoutLayers) {
    for (bool rle : {false, true}) {
        File f;
        f.width = 3;
        f.height = 2;
        f.channels = 4;
        // Merged planes carry no ids, so here the position decides: red, green, blue, then alpha.
        // In layers the ids do that.
        std::vector<Bytes> planes = {plane(10), plane(20), plane(30), plane(40)};
        f.merged = rle ? rleMerged(planes, 3, 2) : rawMerged(planes);
        Loaded l(build(f));
        ASSERT_EQ(l.status, psd_status_done);
        EXPECT_EQ(l.ctx->layer_record_count, 0);
        ASSERT_NE(l.ctx->merged_image_data, nullptr);
        // The last pixel adds 5 * 17 = 85 to each base: 95, 105, 115 and alpha 125.
        EXPECT_EQ(l.ctx->merged_image_data[5], argb(125, 95, 105, 115)) << (rle ? "RLE" : "raw");
    }
    File grey;
    grey.width = 3;
    grey.height = 2;
    grey.mode = 1;
    grey.channels = 1;
    grey.merged = rawMerged({plane(10)});
    Loaded l(build(grey));
    ASSERT_EQ(l.status, psd_status_done);
    // With one channel there is no alpha plane, so the pixel is opaque and its grey 10 + 17 = 27
    // fills the three colours.
    EXPECT_EQ(l.ctx->merged_image_data[1], argb(255, 27, 27, 27));
}

TEST(PsdReader, RefusesWhatItCannotRead) {
    // Changes the description before the file is built, so lengths and offsets still agree and the
    // one altered field is what the reader objects to.
    auto with = [](auto change) {
        File f;
        f.width = 3;
        f.height = 2;
        f.records = {layerWith({rawChannel(0, plane(1)), rawChannel(1, plane(2)), rawChannel(2, plane(3))})};
        f.merged = rawMerged({plane(1), plane(2), plane(3)});
        change(f);
        return build(f);
    };
    // Overwrites bytes of a finished file, for lies that the builder would not write, such as a
    // length that does not fit. at() throws if an offset falls outside the file.
    auto patch = [](Bytes b, size_t at, std::initializer_list<uint8_t> v) {
        size_t i = at;
        for (uint8_t x : v) b.at(i++) = x;
        return b;
    };
    const Bytes good = with([](File&) {});
    // Offsets in `good`: the layer section length at 34, the layer info length at 38, the
    // count at 42, the record from 44; its first channel length at 64; its blend signature
    // at 80; its extra data length at 92.
    ASSERT_EQ(Loaded(good).status, psd_status_done);
    // The caps lie just under what the good file needs: a side of 3, a layer of 6 pixels, and 24
    // bytes of 32-bit pixels for the layer plus as many for the merged image, against 30.
    psd_limits smallCanvas{};
    smallCanvas.max_canvas_side = 2;
    psd_limits smallLayer{};
    smallLayer.max_layer_pixels = 5;
    psd_limits smallTotal{};
    smallTotal.max_total_bytes = 30;

    struct Case {
        const char* what;
        Bytes file;
        psd_status want;
        const psd_limits* limits = nullptr;
    };
    // The patched values break one rule at a time. A count of 9 asks for more records than the
    // info holds, a top of 9 lies below the bottom of 2, and a channel length of 4 leaves 2 bytes
    // of data after the compression field where 6 pixels need 6. Changing the layer or channels in
    // `good` moves the offsets used here.
    const Case cases[] = {
        {"empty", {}, psd_status_fread_error},
        {"shorter than a signature", {'8', 'B'}, psd_status_fread_error},
        {"another signature", with([](File& f) { f.signature = "8BPX"; }), psd_status_file_signature_error},
        {"PSB", with([](File& f) { f.version = 2; }), psd_status_file_version_error},
        {"version 0", with([](File& f) { f.version = 0; }), psd_status_file_version_error},
        {"depth 1", with([](File& f) { f.depth = 1; }), psd_status_unsupport_color_depth},
        {"depth 16", with([](File& f) { f.depth = 16; }), psd_status_unsupport_color_depth},
        {"depth 32", with([](File& f) { f.depth = 32; }), psd_status_unsupport_color_depth},
        {"CMYK", with([](File& f) { f.mode = 4; }), psd_status_unsupport_color_space},
        {"indexed", with([](File& f) { f.mode = 2; }), psd_status_unsupport_color_space},
        {"Lab", with([](File& f) { f.mode = 9; }), psd_status_unsupport_color_space},
        {"RGB with 2 channels", with([](File& f) { f.channels = 2; }), psd_status_file_header_error},
        {"no channels", with([](File& f) { f.channels = 0; }), psd_status_file_header_error},
        {"zero width", with([](File& f) { f.width = 0; }), psd_status_file_header_error},
        {"width 30001", with([](File& f) { f.width = 30001; }), psd_status_file_header_error},
        {"canvas over the cap", good, psd_status_malloc_failed, &smallCanvas},
        {"layer over its budget", good, psd_status_malloc_failed, &smallLayer},
        {"file over the pixel budget", good, psd_status_malloc_failed, &smallTotal},
        {"header cut", Bytes(good.begin(), good.begin() + 20), psd_status_fread_error},
        {"colour data past the end", patch(good, 26, {0x7F, 0, 0, 0}), psd_status_fread_error},
        {"layer section past the end", patch(good, 34, {0x7F, 0, 0, 0}), psd_status_fread_error},
        {"layer info longer than its section", patch(good, 38, {0, 0, 0x10, 0}), psd_status_layer_and_mask_error},
        {"more records than the info holds", patch(good, 42, {0x00, 0x09}), psd_status_layer_and_mask_error},
        {"bottom above top", patch(good, 44, {0, 0, 0, 9}), psd_status_layer_and_mask_error},
        {"channel longer than the info", patch(good, 64, {0x10, 0, 0, 0}), psd_status_layer_and_mask_error},
        {"channel shorter than its pixels", patch(good, 64, {0, 0, 0, 4}), psd_status_layer_and_mask_error},
        {"no blend signature", patch(good, 80, {'X'}), psd_status_blend_mode_signature_error},
        {"extra data past the record", patch(good, 92, {0, 0, 0x40, 0}), psd_status_layer_and_mask_error},
        {"compression 4",
         with([](File& f) { f.records[0].channels[0].compression = 4; }), psd_status_unsupport_image_compression},
        {"merged compression 7", with([](File& f) { (*f.merged)[1] = 7; }), psd_status_unsupport_image_compression},
        {"merged image cut", with([](File& f) { f.merged->resize(10); }), psd_status_fread_error},
        {"ZIP that is not zlib", with([](File& f) { f.records[0].channels[0] = {0, 2, Bytes(12, 0x55)}; }),
         psd_status_unzip_error},
        {"ZIP stream too short",
         with([](File& f) { f.records[0].channels[0] = zipChannel(0, Bytes(5, 1), 5, 1, false); }),
         psd_status_unzip_error},
        {"RLE row one byte short",
         with([](File& f) { f.records[0].channels[0] = rleChannel(0, Bytes(6, 1), 2, 3); }),
         psd_status_layer_and_mask_error},
        {"RLE row one byte long",
         with([](File& f) {
             // Two row counts of 2 come first, then the rows. In PackBits 0xFD is -3 and repeats
             // the next byte four times, one more than the width of 3; 0xFE repeats it three
             // times, which fits. The excess must be refused, not written into the next row.
             Channel c = {0, 1, {0, 2, 0, 2, 0xFD, 7, 0xFE, 7}};  // rows of 4 and 3 bytes
             f.records[0].channels[0] = c;
         }),
         psd_status_layer_and_mask_error},
        {"RLE counts past the channel", with([](File& f) { f.records[0].channels[0] = {0, 1, {0, 9}}; }),
         psd_status_layer_and_mask_error},
        {"an empty entry for pixels", with([](File& f) { f.records[0].channels[1] = {1, 0, {}}; }),
         psd_status_layer_and_mask_error},
    };
    for (const Case& c : cases) {
        Loaded l(c.file, c.limits);
        EXPECT_EQ(l.status, c.want) << c.what;
        // A refused file must not hand out a half-filled context, whichever stage refused it.
        EXPECT_EQ(l.ctx, nullptr) << c.what;
    }
}

TEST(PsdReader, FilesThatCannotBeOpened) {
    TempDir dir;
    // Starts as a bad pointer, so the null check below proves that a failed load resets it;
    // otherwise a caller could free or read whatever was there before.
    psd_context* ctx = reinterpret_cast<psd_context*>(1);
    EXPECT_EQ(psd_image_load(&ctx, (dir.str() + "/missing.psd").c_str()), psd_status_invalid_file);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(psd_image_load(&ctx, dir.str().c_str()), psd_status_invalid_file) << "a folder";
    // An empty file can be opened, so it fails at the first read and gives another status than a
    // missing one.
    writeAll(dir.path() / "empty.psd", {});
    EXPECT_EQ(psd_image_load(&ctx, (dir.str() + "/empty.psd").c_str()), psd_status_fread_error);
    writeAll(dir.path() / "ok.psd", smallFile());
    EXPECT_EQ(psd_image_load(&ctx, (dir.str() + "/ok.psd").c_str()), psd_status_done);
    // This test calls the loader directly, without Loaded, so it has to free the context itself.
    // The next line checks that freeing null does nothing harmful.
    psd_image_free(ctx);
    psd_image_free(nullptr);
}

// Every prefix of a small file is refused or read whole; nothing reads past the data.
TEST(PsdReaderMalformed, EveryTruncationGivesAStatus) {
    const Bytes file = smallFile();
    ASSERT_EQ(Loaded(file).status, psd_status_done);
    // Without its merged image the file is still whole (the image data section is optional).
    Bytes noMerged = file;
    // The merged image is the last section, so cutting exactly its size leaves a file that ends
    // cleanly after the layers.
    const size_t mergedSize = rleMerged({plane(9), plane(10), plane(11)}, 3, 2).size();
    for (size_t n = 0; n < file.size(); ++n) {
        Bytes cut(file.begin(), file.begin() + long(n));
        cut.shrink_to_fit();  // so that the sanitizer sees any read past the end
        Loaded l(cut);
        // This is the one proper prefix that may load. A cut one byte earlier damages the layer
        // section, and one byte later leaves a merged image that has begun but is incomplete.
        if (n == file.size() - mergedSize) {
            EXPECT_EQ(l.status, psd_status_done) << n;
            EXPECT_EQ(l.ctx->merged_image_data, nullptr);
        } else {
            EXPECT_LT(l.status, 0) << "prefix of " << n << " bytes";
            EXPECT_EQ(l.ctx, nullptr);
        }
    }
}

TEST(PsdReaderMalformed, RandomByteFlipsNeverCrash) {
    std::vector<Bytes> seeds = {smallFile()};
    {
        // The second seed comes from the app's own writer, so damage also hits the layout it
        // produces, here with one visible and one hidden, partly transparent layer.
        PSDWriter w({6, 5});
        Bytes px(6 * 5 * 4, 0);
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7);
        w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset({6, 5, px.data()}, "a", 1, true, 1, {});
        w.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset({6, 5, px.data()}, "b", 0.3f, false, 4, {});
        seeds.push_back(w.createPSDData());
    }
    // The fixed seed makes each run produce the same files, so a failing iteration can be
    // repeated.
    std::mt19937 rng(2024);
    // The results the reader may give: 0 for done and the negative failure codes. A new status
    // code has to be added here, or the test fails when a flip first triggers it.
    const std::set<int> known = {0, -2, -4, -5, -10, -13, -15, -18, -20, -101, -200, -201, -500};
    int refused = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        Bytes b = seeds[size_t(iter) % seeds.size()];
        const int flips = 1 + int(rng() % 4);
        for (int k = 0; k < flips; ++k) {
            size_t at = rng() % b.size();
            // About one time in three the byte gets a random value, which makes large jumps in
            // lengths and counts; otherwise a single bit flips, which gives values that are nearly
            // right.
            b[at] = (rng() % 3 == 0) ? uint8_t(rng()) : uint8_t(b[at] ^ (1u << (rng() % 8)));
        }
        psd_limits limits{};
        limits.max_total_bytes = 64 << 20;  // flipped sizes must not allocate without bound
        Loaded l(b, &limits);
        ASSERT_TRUE(known.count(l.status)) << "status " << l.status;
        if (l.status != psd_status_done) {
            ++refused;
            continue;
        }
        // A file that loads is consistent: every layer's pixels exist for its area.
        for (int i = 0; i < l.ctx->layer_record_count; ++i) {
            const psd_layer_record& r = l.ctx->layer_records[i];
            ASSERT_EQ(r.width, r.right - r.left);
            ASSERT_EQ(r.height, r.bottom - r.top);
            // The product is taken in 64 bits so that large sides cannot wrap. Records without
            // area, such as group folders, are allowed to have no pixels.
            if (uint64_t(r.width) * uint64_t(r.height) > 0) {
                ASSERT_NE(r.image_data, nullptr);
                // Reading the last pixel touches the far end of the buffer, so a sanitizer reports
                // one that is too short. volatile keeps the compiler from dropping a read whose
                // value is unused.
                volatile uint32_t last = r.image_data[size_t(r.width) * size_t(r.height) - 1];
                (void)last;
            }
            // The name is stored with a one-byte length, so 255 characters is the most it can
            // have; a longer result would mean a missing terminator.
            ASSERT_LT(std::strlen(r.layer_name), 256u);
        }
    }
    // Guards the test itself: if no file were refused, the flips would not be reaching the
    // reader's checks.
    EXPECT_GT(refused, 0);
}

TEST(PsdReaderFixtures, GimpFileLoads) {
    Loaded l(fixture("gimp-groups.psd"));
    ASSERT_EQ(l.status, psd_status_done);
    EXPECT_EQ(l.ctx->width, 64);
    EXPECT_EQ(l.ctx->height, 48);
    EXPECT_NE(l.ctx->merged_image_data, nullptr);
}

TEST(PsdReaderFixtures, SixteenBitFileIsRefusedWithTheDepthStatus) {
    // The status must name the depth and not a general read error, so that the cause can be told
    // apart from damage.
    Loaded l(fixture("imagemagick-16bit.psd"));
    EXPECT_EQ(l.status, psd_status_unsupport_color_depth);
    EXPECT_EQ(l.ctx, nullptr);
}

TEST(PsdReaderFixtures, ImageMagickReversedKeysReadAsUnknown) {
    Loaded l(fixture("imagemagick-8bit.psd"));
    ASSERT_EQ(l.status, psd_status_done);
    // Guards the index 0 below and keeps the loop from passing without having checked a layer.
    ASSERT_GT(l.ctx->layer_record_count, 0);
    for (int i = 0; i < l.ctx->layer_record_count; ++i)
        EXPECT_EQ(l.ctx->layer_records[i].blend_mode, psd_blend_mode_unknown) << l.ctx->layer_records[i].layer_name;
    // An unknown blend key must not stop the rest of the record from being read, so the name that
    // follows it is still there.
    EXPECT_STREQ(l.ctx->layer_records[0].layer_name, "Background");
}
