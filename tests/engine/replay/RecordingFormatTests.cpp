// The recording format: every type written at the offsets of the format table and read back,
// the writer's refusals, and the malformed-record table of the decoder.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/recording_format.h"

namespace {

// Encodes sample records and checks the bytes twice: with small little-endian readers at literal
// offsets, then with the decoder, so a mistake shared by writer and decoder still shows. A record
// starts with its length, seed and type at bytes 0, 4 and 8, and its body follows from byte 12.
// The later tests overwrite, lengthen or cut encoded records and check the status, the number of
// bytes consumed and the limits put on decoded fields.
uint32_t u32At(const std::vector<uint8_t>& b, size_t o) {
    return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}
int32_t i32At(const std::vector<uint8_t>& b, size_t o) { return int32_t(u32At(b, o)); }
float f32At(const std::vector<uint8_t>& b, size_t o) {
    const uint32_t bits = u32At(b, o);
    float f;
    // Copies the bit pattern instead of converting the number, so the float comparisons can be
    // exact.
    std::memcpy(&f, &bits, 4);
    return f;
}
// The low word comes first, as the low byte does within a word.
uint64_t u64At(const std::vector<uint8_t>& b, size_t o) { return uint64_t(u32At(b, o)) | uint64_t(u32At(b, o + 4)) << 32; }
// Reads up to the first zero byte, so the field at this offset must hold a terminator.
std::string textAt(const std::vector<uint8_t>& b, size_t o) { return std::string(reinterpret_cast<const char*>(&b[o])); }

// Overwrites four bytes in place, low byte first. The vector must already reach offset o + 4,
// since nothing here grows it.
void putU32(std::vector<uint8_t>& b, size_t o, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[o + size_t(i)] = uint8_t(v >> (8 * i));
}

// A record of the type with a distinct value in every field.
Record sample(int32_t type) {
    Record r;
    r.type = type;
    // Negative for all types, so a lost sign shows up.
    r.seed = -123456 - type;
    r.x = 10.5f + float(type);
    r.y = -20.25f;
    // The eight bytes differ from one another, so swapped words or bytes can't go unnoticed.
    r.timestamp = 0x0102030405060708ull + uint64_t(type);
    r.referenceWidth = 768;
    r.referenceHeight = 1024;
    r.presetPath = "pencil.02.xml";
    r.red = 0.25f;
    r.green = 0.5f;
    r.blue = 0.75f;
    r.width = 0.3f;
    r.brushAlpha = 0.6f;
    r.opacity = 0.9f;
    r.blendMode = 5;
    // The zero in the middle proves that the data is carried by its stored length and doesn't end
    // at a terminator.
    r.hostData = {1, 2, 3, 0, 255};
    r.pressure = 0.4f;
    r.stylusFlag = 1;
    r.stylusValues[0] = 1.5f;
    r.stylusValues[1] = 2.5f;
    r.stylusValues[2] = 3.5f;
    r.layer = 2;
    r.fillOpacity = 0.8f;
    r.grainPower = 1.25f;
    r.grainScale = 2.5f;
    // Two of the three lists are in use, which lets the offset check confirm that the third is
    // written empty.
    r.grainListCount = 2;
    r.grainLists[0] = "a.png:b.png";
    r.grainLists[1] = "c.png";
    r.grainFactors[0] = 0.1f;
    r.grainFactors[1] = 0.2f;
    r.grainFactors[2] = 0.3f;
    r.grainModes[0] = 0;
    r.grainModes[1] = 1;
    r.grainModes[2] = 2;
    r.eraseValue = 0.375f;
    return r;
}

// The body of each type read back at the offsets of the format table, independently of the
// decoder.
void expectOffsets(const Record& r, const std::vector<uint8_t>& b) {
    // Types 3, 4 and 8 have no case because their bodies hold only what the range checks after the
    // switch cover.
    switch (r.type) {
        case 0:
            EXPECT_EQ(f32At(b, 12), r.referenceWidth);
            EXPECT_EQ(f32At(b, 16), r.referenceHeight);
            EXPECT_EQ(textAt(b, 20), r.presetPath);
            // The path starts at 20 and fills a fixed field of 512 bytes whatever its length,
            // which puts the colour at 532.
            EXPECT_EQ(f32At(b, 532), r.red);
            EXPECT_EQ(f32At(b, 536), r.green);
            EXPECT_EQ(f32At(b, 540), r.blue);
            break;
        case 1: EXPECT_EQ(textAt(b, 12), r.presetPath); break;
        case 2:
            EXPECT_EQ(f32At(b, 32), r.width);
            EXPECT_EQ(f32At(b, 36), r.brushAlpha);
            EXPECT_EQ(f32At(b, 40), r.opacity);
            EXPECT_EQ(i32At(b, 44), r.blendMode);
            EXPECT_EQ(i32At(b, 48), int32_t(r.hostData.size()));
            // The data follows its length directly, at 48 + 4 = 52, and the sample holds five
            // bytes.
            EXPECT_EQ(std::vector<uint8_t>(b.begin() + 52, b.begin() + 52 + 5), r.hostData);
            break;
        case 5:
            EXPECT_EQ(f32At(b, 32), r.pressure);
            // The flag takes a single byte, yet the next float starts at 40, so bytes 37 to 39
            // carry no field.
            EXPECT_EQ(b[36], r.stylusFlag);
            EXPECT_EQ(f32At(b, 40), r.stylusValues[0]);
            EXPECT_EQ(f32At(b, 44), r.stylusValues[1]);
            EXPECT_EQ(f32At(b, 48), r.stylusValues[2]);
            EXPECT_EQ(f32At(b, 52), r.width);
            EXPECT_EQ(f32At(b, 56), r.brushAlpha);
            EXPECT_EQ(f32At(b, 60), r.opacity);
            EXPECT_EQ(i32At(b, 64), r.blendMode);
            EXPECT_EQ(i32At(b, 68), int32_t(r.hostData.size()));
            EXPECT_EQ(std::vector<uint8_t>(b.begin() + 72, b.begin() + 72 + 5), r.hostData);
            break;
        case 6:
        case 7:
            EXPECT_EQ(f32At(b, 32), r.pressure);
            EXPECT_EQ(f32At(b, 36), r.stylusValues[0]);
            EXPECT_EQ(f32At(b, 40), r.stylusValues[1]);
            EXPECT_EQ(f32At(b, 44), r.stylusValues[2]);
            break;
        case 9:
            EXPECT_EQ(f32At(b, 12), r.red);
            EXPECT_EQ(f32At(b, 16), r.green);
            EXPECT_EQ(f32At(b, 20), r.blue);
            break;
        case 10:
            EXPECT_EQ(i32At(b, 12), r.layer);
            // Types 10 and 11 put the layer first, so their position sits four bytes later than in
            // types 2 to 8.
            EXPECT_EQ(f32At(b, 16), r.x);
            EXPECT_EQ(f32At(b, 20), r.y);
            EXPECT_EQ(f32At(b, 24), r.fillOpacity);
            EXPECT_EQ(f32At(b, 28), r.grainPower);
            EXPECT_EQ(f32At(b, 32), r.grainScale);
            EXPECT_EQ(i32At(b, 36), r.grainListCount);
            EXPECT_EQ(textAt(b, 40), r.grainLists[0]);
            EXPECT_EQ(textAt(b, 552), r.grainLists[1]);
            // The lists are 512 bytes apart, so the third starts at 40 + 2 * 512 = 1064.
            EXPECT_EQ(b[1064], 0) << "an unused list is empty";
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(f32At(b, 1576 + 4 * size_t(i)), r.grainFactors[i]);
                // The modes are stored as floats, unlike the blend mode and the layer, which are
                // read as integers. They start at 1576 + 3 * 4 = 1588, after the factors, and end
                // at 1600, the record's full length.
                EXPECT_EQ(f32At(b, 1588 + 4 * size_t(i)), r.grainModes[i]);
            }
            break;
        case 11:
            EXPECT_EQ(i32At(b, 12), r.layer);
            EXPECT_EQ(f32At(b, 16), r.x);
            EXPECT_EQ(f32At(b, 20), r.y);
            EXPECT_EQ(f32At(b, 24), r.eraseValue);
            break;
        default: break;
    }
    if (r.type >= 2 && r.type <= 8) {
        EXPECT_EQ(f32At(b, 12), r.x);
        EXPECT_EQ(f32At(b, 16), r.y);
    }
    // Type 8 has a position but no timestamp: its record ends at byte 20, before the timestamp's
    // offset of 24.
    if (r.type >= 2 && r.type <= 7) {
        EXPECT_EQ(u64At(b, 24), r.timestamp);
    }
}

// The fields each type carries, compared after a round trip.
void expectSameFields(const Record& a, const Record& b) {
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.seed, b.seed);
    const int t = a.type;
    if ((t >= 2 && t <= 8) || t == 10 || t == 11) {
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
    }
    if (t >= 2 && t <= 7) {
        EXPECT_EQ(a.timestamp, b.timestamp);
    }
    if (t == 0) {
        EXPECT_EQ(a.referenceWidth, b.referenceWidth);
        EXPECT_EQ(a.referenceHeight, b.referenceHeight);
    }
    if (t == 0 || t == 1) {
        EXPECT_EQ(a.presetPath, b.presetPath);
    }
    if (t == 0 || t == 9) {
        EXPECT_EQ(a.red, b.red);
        EXPECT_EQ(a.green, b.green);
        EXPECT_EQ(a.blue, b.blue);
    }
    if (t == 2 || t == 5) {
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.brushAlpha, b.brushAlpha);
        EXPECT_EQ(a.opacity, b.opacity);
        EXPECT_EQ(a.blendMode, b.blendMode);
        EXPECT_EQ(a.hostData, b.hostData);
    }
    if (t >= 5 && t <= 7) {
        EXPECT_EQ(a.pressure, b.pressure);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a.stylusValues[i], b.stylusValues[i]);
    }
    if (t == 5) {
        EXPECT_EQ(a.stylusFlag, b.stylusFlag);
    }
    if (t == 10 || t == 11) {
        EXPECT_EQ(a.layer, b.layer);
    }
    if (t == 10) {
        EXPECT_EQ(a.fillOpacity, b.fillOpacity);
        EXPECT_EQ(a.grainPower, b.grainPower);
        EXPECT_EQ(a.grainScale, b.grainScale);
        EXPECT_EQ(a.grainListCount, b.grainListCount);
        // Only lists below the count are compared, because the writer leaves the text of an unused
        // list out of the record.
        for (int i = 0; i < a.grainListCount; ++i) EXPECT_EQ(a.grainLists[i], b.grainLists[i]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(a.grainFactors[i], b.grainFactors[i]);
            EXPECT_EQ(a.grainModes[i], b.grainModes[i]);
        }
    }
    if (t == 11) {
        EXPECT_EQ(a.eraseValue, b.eraseValue);
    }
}

TEST(RecordingFormat, EveryTypeIsWrittenAtTheTableOffsetsAndReadBack) {
    // Indexed by type. The fixed fields account for the sizes: type 0 is 20 + 512 + 12 = 544, and
    // type 10 is 40 + 3 * 512 + 24 = 1600.
    const uint32_t lengths[] = {544, 524, 568, 32, 32, 584, 48, 48, 20, 24, 1600, 28};
    for (int32_t type = 0; type < 12; ++type) {
        SCOPED_TRACE(type);
        const Record r = sample(type);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(recordEncode(r, &bytes));
        // An assertion, because the byte readers used next index without a bounds check.
        ASSERT_EQ(bytes.size(), lengths[type]);
        EXPECT_EQ(u32At(bytes, 0), lengths[type]);
        EXPECT_EQ(i32At(bytes, 4), r.seed);
        EXPECT_EQ(i32At(bytes, 8), type);
        expectOffsets(r, bytes);
        Record back;
        const RecordDecodeResult res = recordDecode(bytes.data(), bytes.size(), &back);
        EXPECT_EQ(res.status, RecordDecodeStatus::Ok);
        EXPECT_EQ(res.consumed, bytes.size());
        expectSameFields(r, back);
    }
}

TEST(RecordingFormat, RecordsLongerThanTheirTypeAreReadAndSkippedWhole) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(recordEncode(sample(kRecordTap), &bytes));
    // Grows the 20-byte tap to 40 bytes with filler, and the length field is then raised to match.
    // The decoder has to step over all 40 bytes, neither stopping at the 20 it understands nor
    // running on into the 24 that follow.
    bytes.resize(40, 0xEE);
    putU32(bytes, 0, 40);
    bytes.resize(64, 0);  // a second record's bytes follow
    Record r;
    const RecordDecodeResult res = recordDecode(bytes.data(), bytes.size(), &r);
    EXPECT_EQ(res.status, RecordDecodeStatus::Ok);
    EXPECT_EQ(res.consumed, 40u);
    EXPECT_EQ(r.x, sample(kRecordTap).x);
}

TEST(RecordingFormat, WriterRefusesWhatDoesNotFitItsFields) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*change)(Record&);
        int32_t type;
        bool written;
    };
    // A path or grain list needs room for its terminator, so 511 bytes is the longest that fits a
    // 512-byte field. Host data has its own length and may fill all 512. A path with a zero inside
    // is refused, as it would read back cut at that zero.
    const Case cases[] = {
        {"path of 511 bytes", [](Record& r) { r.presetPath.assign(511, 'p'); }, kRecordPreset, true},
        {"path of 512 bytes", [](Record& r) { r.presetPath.assign(512, 'p'); }, kRecordPreset, false},
        {"long path in type 0", [](Record& r) { r.presetPath.assign(600, 'p'); }, kRecordPresetColorSize, false},
        {"path with a zero byte", [](Record& r) { r.presetPath = std::string("a\0b", 3); }, kRecordPreset, false},
        {"512 bytes of host data", [](Record& r) { r.hostData.assign(512, 7); }, kRecordFingerBegan, true},
        {"513 bytes of host data", [](Record& r) { r.hostData.assign(513, 7); }, kRecordStylusBegan, false},
        {"grain list of 512 bytes", [](Record& r) { r.grainLists[1].assign(512, 'g'); }, kRecordBucketFill, false},
        {"long unused grain list", [](Record& r) { r.grainLists[2].assign(900, 'g'); }, kRecordBucketFill, true},
        {"four grain lists", [](Record& r) { r.grainListCount = 4; }, kRecordBucketFill, false},
        {"negative grain list count", [](Record& r) { r.grainListCount = -1; }, kRecordBucketFill, false},
        {"unknown type", [](Record&) {}, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record r = sample(c.type);
        c.change(r);
        // The marker byte shows whether a refusal touched the output. On success the record must
        // replace it, since decoding starts at the first byte.
        std::vector<uint8_t> bytes = {42};
        EXPECT_EQ(recordEncode(r, &bytes), c.written);
        if (!c.written) {
            EXPECT_EQ(bytes, std::vector<uint8_t>{42}) << "nothing written";
            continue;
        }
        Record back;
        ASSERT_EQ(recordDecode(bytes.data(), bytes.size(), &back).status, RecordDecodeStatus::Ok);
        expectSameFields(r, back);
    }
}

TEST(RecordingFormat, MalformedRecordTable) {
    std::vector<uint8_t> tap;
    ASSERT_TRUE(recordEncode(sample(kRecordTap), &tap));
    std::vector<uint8_t> began;
    ASSERT_TRUE(recordEncode(sample(kRecordFingerBegan), &began));
    // Holds the input bytes, the status expected and how far the decoder should move on.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        RecordDecodeStatus status;
        size_t consumed;
    };
    // This helper and the next two take the vector by value, so the shared tap and began records
    // stay intact for the other rows.
    auto withLength = [](std::vector<uint8_t> b, uint32_t length) {
        putU32(b, 0, length);
        return b;
    };
    auto withType = [](std::vector<uint8_t> b, int32_t type) {
        putU32(b, 8, uint32_t(type));
        return b;
    };
    auto plus = [](std::vector<uint8_t> b, size_t extra) {
        b.resize(b.size() + extra, 0);
        return b;
    };
    // The smallest record with a valid length: a header of 12 bytes and no body.
    const std::vector<uint8_t> header12 = withLength(std::vector<uint8_t>(12, 0), 12);
    // A malformed record gives no reliable start for the next one, so everything left is consumed:
    // the length 0 row has 20 + 100 bytes and consumes 120. An unknown type with a valid length is
    // skipped alone: the row with a body has 24 bytes but consumes the 16 its length states.
    const Case cases[] = {
        {"no bytes", {}, RecordDecodeStatus::Malformed, 0},
        {"part of a header", std::vector<uint8_t>(tap.begin(), tap.begin() + 11), RecordDecodeStatus::Malformed, 11},
        {"length 0", plus(withLength(tap, 0), 100), RecordDecodeStatus::Malformed, 120},
        {"length 11", withLength(tap, 11), RecordDecodeStatus::Malformed, 20},
        {"length beyond the bytes", withLength(tap, 21), RecordDecodeStatus::Malformed, 20},
        {"length 0xffffffff", withLength(tap, 0xffffffffu), RecordDecodeStatus::Malformed, 20},
        {"cut short", std::vector<uint8_t>(began.begin(), began.begin() + 300), RecordDecodeStatus::Malformed, 300},
        {"length below the type's size", plus(withLength(began, 32), 600), RecordDecodeStatus::Malformed, 1168},
        {"tap claiming a fill's type", withType(tap, kRecordBucketFill), RecordDecodeStatus::Malformed, 20},
        {"unknown type, header only", withType(header12, 12), RecordDecodeStatus::UnknownType, 12},
        {"unknown type with a body", plus(withType(withLength(tap, 16), 99), 4), RecordDecodeStatus::UnknownType, 16},
        {"negative type", withType(tap, -1), RecordDecodeStatus::UnknownType, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record r;
        const RecordDecodeResult res = recordDecode(c.bytes.data(), c.bytes.size(), &r);
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.consumed, c.consumed);
        // Holds for every status, so a caller that advances by this count can't pass the end of
        // its data.
        EXPECT_LE(res.consumed, c.bytes.size());
        if (c.status == RecordDecodeStatus::Malformed) {
            EXPECT_EQ(res.consumed, c.bytes.size()) << "the rest is consumed";
        }
    }
}

TEST(RecordingFormat, FieldsAreClampedToTheirRanges) {
    std::vector<uint8_t> preset;
    ASSERT_TRUE(recordEncode(sample(kRecordPreset), &preset));
    // The path field runs from byte 12 to the end of the record. Filling it leaves the header
    // intact, so the decoder has to stop at the field's size.
    std::fill(preset.begin() + 12, preset.end(), uint8_t('x'));  // no terminating zero
    std::vector<uint8_t> fill;
    ASSERT_TRUE(recordEncode(sample(kRecordBucketFill), &fill));
    // Covers all three list fields, 40 + 3 * 512 = 1576, and leaves the factors and modes after
    // them unchanged.
    std::fill(fill.begin() + 40, fill.begin() + 1576, uint8_t('g'));
    struct HostCase {
        int32_t type;
        size_t lengthOffset;
        int32_t length;
        size_t expected;
    };
    // Negative lengths become 0 and lengths above 512 become 512. The last row is in range and
    // stays 12, although the sample stored only five bytes.
    const HostCase hostCases[] = {
        {kRecordFingerBegan, 48, -5, 0},        {kRecordFingerBegan, 48, 100000, 512},
        {kRecordFingerBegan, 48, INT32_MIN, 0}, {kRecordStylusBegan, 68, 513, 512},
        {kRecordStylusBegan, 68, 12, 12},
    };
    for (const HostCase& c : hostCases) {
        SCOPED_TRACE(c.length);
        std::vector<uint8_t> b;
        ASSERT_TRUE(recordEncode(sample(c.type), &b));
        putU32(b, c.lengthOffset, uint32_t(c.length));
        Record r;
        // A length out of range inside the body is corrected and the record is still accepted,
        // unlike a bad length in the header.
        ASSERT_EQ(recordDecode(b.data(), b.size(), &r).status, RecordDecodeStatus::Ok);
        EXPECT_EQ(r.hostData.size(), c.expected);
    }
    Record r;
    ASSERT_EQ(recordDecode(preset.data(), preset.size(), &r).status, RecordDecodeStatus::Ok);
    EXPECT_EQ(r.presetPath, std::string(512, 'x')) << "a path without its zero ends with its field";
    // Pairs of stored count and decoded count. The same record object is decoded into each time,
    // so the 0 after a 3 also shows that an old count doesn't linger.
    const int32_t counts[][2] = {{7, 3}, {-1, 0}, {INT32_MAX, 3}, {1, 1}};
    for (const auto& c : counts) {
        putU32(fill, 36, uint32_t(c[0]));
        ASSERT_EQ(recordDecode(fill.data(), fill.size(), &r).status, RecordDecodeStatus::Ok);
        EXPECT_EQ(r.grainListCount, c[1]);
        for (int i = 0; i < r.grainListCount; ++i) EXPECT_EQ(r.grainLists[i], std::string(512, 'g'));
    }
}

// Mutated streams of valid records: every decode stays inside the bytes given and moves on
// by at least one byte, so a replay of any stream ends.
TEST(RecordingFormat, MutatedStreamsAreDecodedWithinTheirBytes) {
    std::vector<uint8_t> stream;
    for (int32_t type = 0; type < 12; ++type) {
        std::vector<uint8_t> b;
        ASSERT_TRUE(recordEncode(sample(type), &b));
        stream.insert(stream.end(), b.begin(), b.end());
    }
    // A fixed seed makes the same mutations on every run, so a failing round can be repeated.
    std::mt19937 random(1);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = stream;
        const int changes = 1 + int(random() % 8);
        for (int i = 0; i < changes; ++i) bytes[random() % bytes.size()] = uint8_t(random());
        // Cuts the stream anywhere from empty to full length, often in the middle of a record. An
        // empty stream skips the decode loop.
        bytes.resize(random() % (bytes.size() + 1));
        size_t at = 0, records = 0;
        while (at < bytes.size()) {
            Record r;
            // The decoder is told only what remains from here, so a damaged length is judged
            // against the bytes left and not the whole stream.
            const RecordDecodeResult res = recordDecode(bytes.data() + at, bytes.size() - at, &r);
            // An assertion, because a record that consumed nothing would keep this loop running
            // forever.
            ASSERT_GT(res.consumed, 0u);
            ASSERT_LE(res.consumed, bytes.size() - at);
            if (res.status == RecordDecodeStatus::Ok) {
                EXPECT_LE(r.hostData.size(), 512u);
                EXPECT_GE(r.grainListCount, 0);
                EXPECT_LE(r.grainListCount, 3);
                // A damaged path may have lost its terminator and fill its field, so 512 bytes is
                // still allowed.
                EXPECT_LT(r.presetPath.size(), 513u);
            }
            at += res.consumed;
            ++records;
        }
        // A record that isn't malformed takes at least its 12-byte header, and a malformed one
        // ends the stream. The full 4052 bytes therefore give at most 337 records and one
        // malformed tail, well under the limit of 349.
        EXPECT_LE(records, 12u + bytes.size() / 12);
    }
}

}  // namespace
