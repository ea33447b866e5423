// Encoding and decoding of records, byte by byte so that the layout is little-endian on any
// host and no field is read out of place.

#include "engine/recording_format.h"

#include <algorithm>
#include <cstring>

namespace {

// Packs a Record into a fixed-layout little-endian byte block and unpacks it again. recordEncode
// checks the whole record first, then fills a zeroed buffer of the type's size and hands it over
// only when complete. recordDecode checks the header against the bytes available and the same size
// table before it reads a body field, so the fixed offsets stay inside the record. Both switches
// have to name the same fields at the same offsets, and this table is indexed by RecordType, so
// its order must follow the enum.
constexpr size_t kSizes[] = {544, 524, 568, 32, 32, 584, 48, 48, 20, 24, 1600, 28};

// Lowest byte first, by shifts, so the host's own byte order does not matter: 524 (0x20C) becomes
// 0C 02 00 00.
void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void putI32(uint8_t* p, int32_t v) { putU32(p, uint32_t(v)); }
void putU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
void putF32(uint8_t* p, float v) {
    uint32_t bits = 0;
    // Copies the bit pattern, so the value comes back exactly; a numeric cast would drop the
    // fraction.
    std::memcpy(&bits, &v, 4);
    putU32(p, bits);
}

uint32_t getU32(const uint8_t* p) {
    uint32_t v = 0;
    // The cast comes before the shift: a byte promoted to int and shifted by 24 could reach the
    // sign bit.
    for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}
int32_t getI32(const uint8_t* p) { return int32_t(getU32(p)); }
uint64_t getU64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}
float getF32(const uint8_t* p) {
    const uint32_t bits = getU32(p);
    float v = 0;
    std::memcpy(&v, &bits, 4);
    return v;
}

// A text field: the text and at least one terminating zero must fit.
bool textFits(const std::string& text) {
    // At most 511 bytes pass. A zero inside the text would make getText stop there and lose the
    // rest.
    return text.size() < kRecordTextSize && text.find('\0') == std::string::npos;
}

// Writes no terminator: it comes from the zero-filled buffer in recordEncode, and textFits must
// have passed before, since nothing here limits the copy.
void putText(uint8_t* p, const std::string& text) { std::memcpy(p, text.data(), text.size()); }

std::string getText(const uint8_t* p) {
    const char* c = reinterpret_cast<const char*>(p);
    // Stops at the end of the field when no zero is found, so an unterminated text cannot lead the
    // read past its 512 bytes.
    return std::string(c, strnlen(c, kRecordTextSize));
}

void putPointAndTime(uint8_t* p, const Record& r) {
    putF32(p + recoff::x, r.x);
    putF32(p + recoff::y, r.y);
    // y ends at byte 20 and the timestamp starts at 24; the four bytes between stay zero.
    putU64(p + recoff::timestamp, r.timestamp);
}

void getPointAndTime(const uint8_t* p, Record& r) {
    r.x = getF32(p + recoff::x);
    r.y = getF32(p + recoff::y);
    r.timestamp = getU64(p + recoff::timestamp);
}

std::vector<uint8_t> getHostData(const uint8_t* lengthField, const uint8_t* data) {
    // The length read from the stream is held to the field: -1 gives 0 bytes and 9000 gives 512,
    // which recordDecode has already found to be present.
    const int32_t n = std::clamp<int32_t>(getI32(lengthField), 0, int32_t(kRecordHostDataSize));
    return std::vector<uint8_t>(data, data + n);
}

}  // namespace

bool recordTypeKnown(int32_t type) { return type >= 0 && type < int32_t(std::size(kSizes)); }

// An unknown type gets the header size, which lets recordDecode accept its length and step over
// it.
size_t recordTypeSize(int32_t type) { return recordTypeKnown(type) ? kSizes[type] : kRecordHeaderSize; }

bool recordEncode(const Record& r, std::vector<uint8_t>* out) {
    // All checks run before anything is written, so on false *out keeps its old content.
    if (!recordTypeKnown(r.type)) return false;
    if (r.hostData.size() > kRecordHostDataSize) return false;
    if ((r.type == kRecordPresetColorSize || r.type == kRecordPreset) && !textFits(r.presetPath)) return false;
    if (r.type == kRecordBucketFill) {
        if (r.grainListCount < 0 || r.grainListCount > kRecordGrainListCount) return false;
        for (int i = 0; i < r.grainListCount; ++i)
            if (!textFits(r.grainLists[i])) return false;
    }
    const size_t size = recordTypeSize(r.type);
    // Zero filling gives texts their terminators and leaves padding and unused grain lists as
    // zeros.
    std::vector<uint8_t> bytes(size, 0);
    uint8_t* p = bytes.data();
    putU32(p + recoff::length, uint32_t(size));
    putI32(p + recoff::seed, r.seed);
    putI32(p + recoff::type, r.type);
    switch (r.type) {
        case kRecordPresetColorSize:
            putF32(p + recoff::refWidth, r.referenceWidth);
            putF32(p + recoff::refHeight, r.referenceHeight);
            putText(p + recoff::presetPath0, r.presetPath);
            putF32(p + recoff::red0, r.red);
            putF32(p + recoff::green0, r.green);
            putF32(p + recoff::blue0, r.blue);
            break;
        case kRecordPreset: putText(p + recoff::presetPath1, r.presetPath); break;
        case kRecordFingerBegan:
            putPointAndTime(p, r);
            putF32(p + recoff::fingerWidth, r.width);
            putF32(p + recoff::fingerBrushAlpha, r.brushAlpha);
            putF32(p + recoff::fingerOpacity, r.opacity);
            putI32(p + recoff::fingerBlendMode, r.blendMode);
            putI32(p + recoff::fingerHostDataLength, int32_t(r.hostData.size()));
            // An empty vector may have a null data pointer, which memcpy must not be given.
            if (!r.hostData.empty()) std::memcpy(p + recoff::fingerHostData, r.hostData.data(), r.hostData.size());
            break;
        case kRecordFingerMoved:
        case kRecordFingerEnded: putPointAndTime(p, r); break;
        case kRecordStylusBegan:
            putPointAndTime(p, r);
            putF32(p + recoff::stylusPressure, r.pressure);
            // One byte; the three after it, up to stylusBeganValues at 40, stay zero.
            p[recoff::stylusFlag] = r.stylusFlag;
            for (int i = 0; i < 3; ++i) putF32(p + recoff::stylusBeganValues + 4 * i, r.stylusValues[i]);
            putF32(p + recoff::stylusWidth, r.width);
            putF32(p + recoff::stylusBrushAlpha, r.brushAlpha);
            putF32(p + recoff::stylusOpacity, r.opacity);
            putI32(p + recoff::stylusBlendMode, r.blendMode);
            putI32(p + recoff::stylusHostDataLength, int32_t(r.hostData.size()));
            if (!r.hostData.empty()) std::memcpy(p + recoff::stylusHostData, r.hostData.data(), r.hostData.size());
            break;
        case kRecordStylusMoved:
        case kRecordStylusEnded:
            putPointAndTime(p, r);
            putF32(p + recoff::stylusMovedPressure, r.pressure);
            for (int i = 0; i < 3; ++i) putF32(p + recoff::stylusMovedValues + 4 * i, r.stylusValues[i]);
            break;
        case kRecordTap:
            putF32(p + recoff::x, r.x);
            putF32(p + recoff::y, r.y);
            break;
        case kRecordColor:
            putF32(p + recoff::red, r.red);
            putF32(p + recoff::green, r.green);
            putF32(p + recoff::blue, r.blue);
            break;
        case kRecordBucketFill:
            putI32(p + recoff::fillLayer, r.layer);
            putF32(p + recoff::fillX, r.x);
            putF32(p + recoff::fillY, r.y);
            putF32(p + recoff::fillOpacity, r.fillOpacity);
            putF32(p + recoff::fillGrainPower, r.grainPower);
            putF32(p + recoff::fillGrainScale, r.grainScale);
            putI32(p + recoff::fillGrainListCount, r.grainListCount);
            // List i starts at 40 + 512 * i, so the third starts at 1064 and ends at 1576, where
            // the factors begin.
            for (int i = 0; i < r.grainListCount; ++i)
                putText(p + recoff::fillGrainLists + kRecordTextSize * size_t(i), r.grainLists[i]);
            // All three factors and modes are stored whatever the list count, as they have fixed
            // places.
            for (int i = 0; i < 3; ++i) {
                putF32(p + recoff::fillGrainFactors + 4 * i, r.grainFactors[i]);
                putF32(p + recoff::fillGrainModes + 4 * i, r.grainModes[i]);
            }
            break;
        case kRecordEraseRegion:
            putI32(p + recoff::eraseLayer, r.layer);
            putF32(p + recoff::eraseX, r.x);
            putF32(p + recoff::eraseY, r.y);
            putF32(p + recoff::eraseValue, r.eraseValue);
            break;
        default: return false;
    }
    *out = std::move(bytes);
    return true;
}

RecordDecodeResult recordDecode(const uint8_t* bytes, size_t available, Record* out) {
    RecordDecodeResult res;
    // The result starts as Malformed with every byte consumed, so each early return below ends the
    // stream for a caller that advances by consumed.
    res.consumed = available;
    if (!bytes || available < kRecordHeaderSize) return res;
    res.length = getU32(bytes + recoff::length);
    res.type = getI32(bytes + recoff::type);
    res.seed = getI32(bytes + recoff::seed);
    // With 700 bytes available, a finger began record (568) of length 600 passes and consumes 600,
    // the extra 32 being ignored; a length of 500 is malformed. The lower bound of 12 also keeps
    // consumed from being 0, which would stall a reader.
    if (res.length < kRecordHeaderSize || res.length > available || res.length < recordTypeSize(res.type)) return res;
    res.consumed = res.length;
    if (!recordTypeKnown(res.type)) {
        // consumed is already the record's length here, so the caller can go on with the next
        // record; *out is not touched.
        res.status = RecordDecodeStatus::UnknownType;
        return res;
    }
    // Decoded into a local, so *out changes only on success; fields of other types keep their
    // defaults.
    Record r;
    r.type = res.type;
    r.seed = getI32(bytes + recoff::seed);
    const uint8_t* p = bytes;
    switch (r.type) {
        case kRecordPresetColorSize:
            r.referenceWidth = getF32(p + recoff::refWidth);
            r.referenceHeight = getF32(p + recoff::refHeight);
            r.presetPath = getText(p + recoff::presetPath0);
            r.red = getF32(p + recoff::red0);
            r.green = getF32(p + recoff::green0);
            r.blue = getF32(p + recoff::blue0);
            break;
        case kRecordPreset: r.presetPath = getText(p + recoff::presetPath1); break;
        case kRecordFingerBegan:
            getPointAndTime(p, r);
            r.width = getF32(p + recoff::fingerWidth);
            r.brushAlpha = getF32(p + recoff::fingerBrushAlpha);
            r.opacity = getF32(p + recoff::fingerOpacity);
            r.blendMode = getI32(p + recoff::fingerBlendMode);
            r.hostData = getHostData(p + recoff::fingerHostDataLength, p + recoff::fingerHostData);
            break;
        case kRecordFingerMoved:
        case kRecordFingerEnded: getPointAndTime(p, r); break;
        case kRecordStylusBegan:
            getPointAndTime(p, r);
            r.pressure = getF32(p + recoff::stylusPressure);
            r.stylusFlag = p[recoff::stylusFlag];
            for (int i = 0; i < 3; ++i) r.stylusValues[i] = getF32(p + recoff::stylusBeganValues + 4 * i);
            r.width = getF32(p + recoff::stylusWidth);
            r.brushAlpha = getF32(p + recoff::stylusBrushAlpha);
            r.opacity = getF32(p + recoff::stylusOpacity);
            r.blendMode = getI32(p + recoff::stylusBlendMode);
            r.hostData = getHostData(p + recoff::stylusHostDataLength, p + recoff::stylusHostData);
            break;
        case kRecordStylusMoved:
        case kRecordStylusEnded:
            getPointAndTime(p, r);
            r.pressure = getF32(p + recoff::stylusMovedPressure);
            for (int i = 0; i < 3; ++i) r.stylusValues[i] = getF32(p + recoff::stylusMovedValues + 4 * i);
            break;
        case kRecordTap:
            r.x = getF32(p + recoff::x);
            r.y = getF32(p + recoff::y);
            break;
        case kRecordColor:
            r.red = getF32(p + recoff::red);
            r.green = getF32(p + recoff::green);
            r.blue = getF32(p + recoff::blue);
            break;
        case kRecordBucketFill:
            r.layer = getI32(p + recoff::fillLayer);
            r.x = getF32(p + recoff::fillX);
            r.y = getF32(p + recoff::fillY);
            r.fillOpacity = getF32(p + recoff::fillOpacity);
            r.grainPower = getF32(p + recoff::fillGrainPower);
            r.grainScale = getF32(p + recoff::fillGrainScale);
            // The count sizes the loop below, so it is held to the three entries of grainLists.
            r.grainListCount = std::clamp<int32_t>(getI32(p + recoff::fillGrainListCount), 0, kRecordGrainListCount);
            for (int i = 0; i < r.grainListCount; ++i)
                r.grainLists[i] = getText(p + recoff::fillGrainLists + kRecordTextSize * size_t(i));
            for (int i = 0; i < 3; ++i) {
                r.grainFactors[i] = getF32(p + recoff::fillGrainFactors + 4 * i);
                r.grainModes[i] = getF32(p + recoff::fillGrainModes + 4 * i);
            }
            break;
        case kRecordEraseRegion:
            r.layer = getI32(p + recoff::eraseLayer);
            r.x = getF32(p + recoff::eraseX);
            r.y = getF32(p + recoff::eraseY);
            r.eraseValue = getF32(p + recoff::eraseValue);
            break;
        default: break;
    }
    // out may be null when only the status and header are wanted.
    if (out) *out = std::move(r);
    res.status = RecordDecodeStatus::Ok;
    return res;
}
