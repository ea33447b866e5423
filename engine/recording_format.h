#pragma once
// The recording format: a byte stream of records, each one engine call with its arguments.
// The recording side (recording.h) writes them, replay (replay.h) reads them back.
//
// All values little-endian; floats are 32-bit IEEE; coordinates are canvas points of the
// recording canvas. Every record starts with a 12-byte header:
//   @0 uint32 length of the whole record (header included)
//   @4 int32  seed: rand() is seeded with it before the recorded call runs
//   @8 int32  record type (RecordType)
// The body of each type is laid out at fixed offsets (the kOff... constants below).
// Records may be longer than their type's size (the rest is ignored), never shorter.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum RecordType : int32_t {
    kRecordPresetColorSize = 0,  // 544: reference size, preset path, colour
    kRecordPreset = 1,           // 524: preset path
    kRecordFingerBegan = 2,      // 568
    kRecordFingerMoved = 3,      // 32
    kRecordFingerEnded = 4,      // 32
    kRecordStylusBegan = 5,      // 584
    kRecordStylusMoved = 6,      // 48
    kRecordStylusEnded = 7,      // 48
    kRecordTap = 8,              // 20
    kRecordColor = 9,            // 24
    kRecordBucketFill = 10,      // 1600
    kRecordEraseRegion = 11,     // 28
};

inline constexpr size_t kRecordHeaderSize = 12;
inline constexpr size_t kRecordTextSize = 512;      // preset path and each grain name list
inline constexpr size_t kRecordHostDataSize = 512;  // host data of began records
inline constexpr int kRecordGrainListCount = 3;

// Field offsets from the start of the record.
namespace recoff {
inline constexpr size_t length = 0, seed = 4, type = 8;
// Type 0.
inline constexpr size_t refWidth = 12, refHeight = 16, presetPath0 = 20, red0 = 532, green0 = 536, blue0 = 540;
// Type 1.
inline constexpr size_t presetPath1 = 12;
// Every point record (2 to 8): x, y; touch records (2 to 7): timestamp.
inline constexpr size_t x = 12, y = 16, timestamp = 24;
// Type 2.
inline constexpr size_t fingerWidth = 32, fingerBrushAlpha = 36, fingerOpacity = 40, fingerBlendMode = 44,
                        fingerHostDataLength = 48, fingerHostData = 52;
// Type 5.
inline constexpr size_t stylusPressure = 32, stylusFlag = 36, stylusBeganValues = 40, stylusWidth = 52,
                        stylusBrushAlpha = 56, stylusOpacity = 60, stylusBlendMode = 64,
                        stylusHostDataLength = 68, stylusHostData = 72;
// Types 6 and 7.
inline constexpr size_t stylusMovedPressure = 32, stylusMovedValues = 36;
// Type 9.
inline constexpr size_t red = 12, green = 16, blue = 20;
// Type 10.
inline constexpr size_t fillLayer = 12, fillX = 16, fillY = 20, fillOpacity = 24, fillGrainPower = 28,
                        fillGrainScale = 32, fillGrainListCount = 36, fillGrainLists = 40,
                        fillGrainFactors = 1576, fillGrainModes = 1588;
// Type 11.
inline constexpr size_t eraseLayer = 12, eraseX = 16, eraseY = 20, eraseValue = 24;
}  // namespace recoff

// The length of a type's record; the header's 12 bytes for a type outside 0 to 11.
size_t recordTypeSize(int32_t type);
bool recordTypeKnown(int32_t type);

// One record, decoded. Only the fields of its type are meaningful.
struct Record {
    int32_t type = 0;
    int32_t seed = 0;
    // Points (types 2 to 8, 10, 11) and touch timestamps (2 to 7, milliseconds).
    float x = 0, y = 0;
    uint64_t timestamp = 0;
    // Type 0.
    float referenceWidth = 0, referenceHeight = 0;
    // Types 0 and 1.
    std::string presetPath;
    // Types 0 and 9.
    float red = 0, green = 0, blue = 0;
    // Began records (2, 5): sliders, stroke blend mode and host data (at most 512 bytes).
    float width = 0, brushAlpha = 0, opacity = 0;
    int32_t blendMode = 0;
    std::vector<uint8_t> hostData;
    // Stylus records (5 to 7).
    float pressure = 0;
    uint8_t stylusFlag = 0;
    float stylusValues[3] = {0, 0, 0};
    // Bucket fill (10) and erase region (11).
    int32_t layer = 0;
    float fillOpacity = 0, grainPower = 0, grainScale = 0;
    int32_t grainListCount = 0;  // 0 to 3
    std::string grainLists[kRecordGrainListCount];
    float grainFactors[kRecordGrainListCount] = {0, 0, 0};
    float grainModes[kRecordGrainListCount] = {0, 0, 0};
    float eraseValue = 0;
};

// Writes a record of the record's type (length = the type's size). Fails, writing nothing,
// for a type outside 0 to 11, a preset path or grain name list of more than 511 bytes (the
// field keeps its terminating zero), a name holding a zero byte, more than 512 bytes of host
// data or a grain list count outside 0 to 3.
bool recordEncode(const Record& record, std::vector<uint8_t>* out);

enum class RecordDecodeStatus {
    Ok,           // a record of a known type, fully decoded
    UnknownType,  // a well-formed header of a type outside 0 to 11: skip `consumed` bytes
    Malformed,    // fewer than 12 bytes, or a length below 12, beyond the bytes given or
                  // below its type's size: `consumed` is every byte given (the rest is lost)
};

struct RecordDecodeResult {
    RecordDecodeStatus status = RecordDecodeStatus::Malformed;
    size_t consumed = 0;
    uint32_t length = 0;  // the header's length field (0 when there is no header)
    int32_t type = -1;    // the header's type (-1 when there is no header)
    int32_t seed = 0;     // the header's seed
};

// Decodes the record at the start of bytes (available bytes in all). Text fields end at
// their first zero or at the end of the field; the host data length is clamped to 0..512
// and the grain list count to 0..3.
RecordDecodeResult recordDecode(const uint8_t* bytes, size_t available, Record* out);
