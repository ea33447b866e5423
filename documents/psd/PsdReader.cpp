// Reader of layered Photoshop files; see PsdReader.h for what it accepts.
#include "documents/psd/PsdReader.h"

#include "platform/core/Files.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Fallbacks for limits the caller leaves unset, in pixels, pixels per layer, decoded bytes and
// file bytes. The shifts give 67,108,864 pixels, 1 GiB and 2 GiB. The canvas side is stricter than
// the 30000 that load() accepts as a well-formed header.
constexpr int32_t kDefaultMaxCanvasSide = 16384;
constexpr uint64_t kDefaultMaxLayerPixels = uint64_t(64) << 20;
constexpr uint64_t kDefaultMaxTotalBytes = uint64_t(1) << 30;
constexpr uint64_t kDefaultMaxFileBytes = uint64_t(2) << 30;
// Bounds the header's channel count as well as the count in each layer record, so the channel
// tables and the plane arithmetic stay small.
constexpr int kMaxChannels = 56;

struct Limits {
    int32_t maxCanvasSide;
    uint64_t maxLayerPixels;
    uint64_t maxTotalBytes;
    uint64_t maxFileBytes;
};

// A null pointer gives all defaults, and a field that is not above zero keeps its own default.
// Zero therefore never means "nothing allowed", and the results are always positive.
Limits resolve(const psd_limits* l) {
    Limits r{kDefaultMaxCanvasSide, kDefaultMaxLayerPixels, kDefaultMaxTotalBytes, kDefaultMaxFileBytes};
    if (l) {
        if (l->max_canvas_side > 0) r.maxCanvasSide = l->max_canvas_side;
        if (l->max_layer_pixels > 0) r.maxLayerPixels = l->max_layer_pixels;
        if (l->max_total_bytes > 0) r.maxTotalBytes = l->max_total_bytes;
        if (l->max_file_bytes > 0) r.maxFileBytes = l->max_file_bytes;
    }
    return r;
}

// A bounds-checked big-endian reader over a byte range. Every read first asks has(n).
class Cursor {
public:
    Cursor(const uint8_t* p, size_t size) : p_(p), size_(size) {}
    // The subtraction cannot wrap as long as every skip and read was covered by has(), because
    // pos_ then never passes size_.
    size_t remaining() const { return size_ - pos_; }
    // The argument is 64 bits wide so that a product such as rows * 2 reaches the test uncut, and
    // comparing with what remains avoids an addition that could overflow.
    bool has(uint64_t n) const { return n <= remaining(); }
    size_t position() const { return pos_; }
    const uint8_t* here() const { return p_ + pos_; }
    void skip(size_t n) { pos_ += n; }  // only after has(n)
    uint8_t u8() { return p_[pos_++]; }
    uint16_t u16() {
        uint16_t v = uint16_t(p_[pos_] << 8 | p_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    uint32_t u32() {
        // The bytes are widened to unsigned first: a byte promotes to int, and shifting one of 128
        // or more by 24 would run into the sign bit.
        uint32_t v = uint32_t(p_[pos_]) << 24 | uint32_t(p_[pos_ + 1]) << 16 | uint32_t(p_[pos_ + 2]) << 8 | p_[pos_ + 3];
        pos_ += 4;
        return v;
    }
    // Reuses the unsigned read and reinterprets the bits, so FF FF becomes -1, the id of the alpha
    // channel.
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(u32()); }
    // A cursor over the next n bytes, which this one steps over.
    Cursor take(size_t n) {
        Cursor c(p_ + pos_, n);
        pos_ += n;
        return c;
    }
    // Only looks, without moving on, and answers false near the end instead of reading past it.
    // Callers skip the four bytes themselves.
    bool matches(const char* four) const { return has(4) && std::memcmp(here(), four, 4) == 0; }

private:
    const uint8_t* p_;
    size_t size_;
    size_t pos_ = 0;
};

// The header fields that decoding needs, filled by load() after the ranges are checked. mode is 3
// for RGB or 1 for grey.
struct Header {
    int32_t width, height, channels, mode;
};

// Owns a context while it is being filled.
struct ContextDeleter {
    // Works on a half-filled context too, since the context and its records start zeroed and the
    // record count is set only once the array exists.
    void operator()(psd_context* c) const { psd_image_free(c); }
};
using ContextPtr = std::unique_ptr<psd_context, ContextDeleter>;

// The decoded bytes a load may still use. A refused request leaves the rest untouched, and nothing
// is ever handed back, so temporary buffers count for good. Comparing before subtracting keeps
// left from wrapping.
struct Budget {
    uint64_t left;
    bool spend(uint64_t bytes) {
        if (bytes > left) return false;
        left -= bytes;
        return true;
    }
};

// The ARGB shift a channel id lands at, or -1 when the channel is not used.
int shiftFor(int id, int mode) {
    // Alpha has the same id and the top byte in both colour modes, so it is settled before the
    // mode is looked at.
    if (id == -1) return 24;
    if (mode == 1) return id == 0 ? 0 : -1;  // grey: written to R, G and B below
    switch (id) {
    case 0: return 16;
    case 1: return 8;
    case 2: return 0;
    default: return -1;  // masks (-2, -3), extra channels, nonsense ids
    }
}

// Puts one plane byte into a pixel; grey fills red, green and blue.
inline void put(psd_argb_color& px, uint8_t v, int shift, int mode) {
    if (mode == 1 && shift == 0) {
        px = (px & 0xFF000000u) | uint32_t(v) << 16 | uint32_t(v) << 8 | v;
    } else {
        // Clears one byte and sets it, leaving the other three alone, so channels may arrive in
        // any order. With px FF000000, v 80 and shift 16 the result is FF800000.
        px = (px & ~(0xFFu << shift)) | uint32_t(v) << shift;
    }
}

// Decodes one PackBits row into exactly width bytes; false when the row is malformed.
bool unpackRow(Cursor row, uint8_t* out, size_t width) {
    // n counts the bytes written. Each packet is tested against both the input left and the output
    // width before it is copied, so a malformed row fails without writing past out.
    size_t n = 0;
    while (row.has(1)) {
        int8_t h = int8_t(row.u8());
        if (h >= 0) {
            size_t len = size_t(h) + 1;
            if (!row.has(len) || n + len > width) return false;
            std::memcpy(out + n, row.here(), len);
            row.skip(len);
            n += len;
        } else if (h != -128) {
            // A negative header repeats the next byte 1 - h times: FD is -3 and gives four copies.
            // The value -128 falls through both branches and produces nothing.
            size_t len = size_t(1 - h);
            if (!row.has(1) || n + len > width) return false;
            std::memset(out + n, row.u8(), len);
            n += len;
        }
    }
    // A short row is refused as well. The callers reuse one row buffer, so accepting it would
    // leave bytes of the previous row at the end.
    return n == width;
}

// Inflates a zlib stream into exactly size bytes (bytes past them are ignored).
bool inflateExactly(const uint8_t* in, size_t inSize, uint8_t* out, size_t size) {
    // zlib counts its input and output in 32 bits, so a larger size would be cut by the uInt casts
    // below.
    if (inSize > UINT32_MAX || size > UINT32_MAX) return false;  // above every cap anyway
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(inSize);
    z.next_out = out;
    z.avail_out = uInt(size);
    int rc = inflate(&z, Z_FINISH);
    // With Z_FINISH zlib reports an error code when the output fills before the stream ends, so a
    // full buffer counts as success too. The total_out test turns down streams that end early.
    bool ok = (rc == Z_STREAM_END || z.avail_out == 0) && z.total_out == size;
    inflateEnd(&z);
    return ok;
}

// Decodes the channel data of one channel (compression field already read) of w x h
// samples, handing each to store(index, value). data holds the rest of the channel's entry.
template <class Store>
psd_status decodeChannel(Cursor data, int compression, size_t w, size_t h, Store store) {
    // Callers have already held w * h against the pixel limit and skip empty areas, so this
    // product neither overflows nor is zero.
    const size_t area = w * h;
    switch (compression) {
    case 0: {
        if (!data.has(area)) return psd_status_layer_and_mask_error;
        const uint8_t* s = data.here();
        for (size_t i = 0; i < area; ++i) store(i, s[i]);
        return psd_status_done;
    }
    case 1: {
        if (!data.has(uint64_t(h) * 2)) return psd_status_layer_and_mask_error;
        // The byte counts of all rows come before the first row. Giving them their own cursor lets
        // counts and row data advance side by side.
        Cursor counts = data.take(h * 2);
        std::vector<uint8_t> row(w);
        for (size_t y = 0; y < h; ++y) {
            size_t n = counts.u16();
            if (!data.has(n)) return psd_status_layer_and_mask_error;
            if (!unpackRow(data.take(n), row.data(), w)) return psd_status_layer_and_mask_error;
            for (size_t x = 0; x < w; ++x) store(y * w + x, row[x]);
        }
        return psd_status_done;
    }
    case 2:
    case 3: {
        // The nothrow form turns a failed allocation into a status, like the malloc calls
        // elsewhere. The plane is needed whole because the stream is inflated in one call.
        std::unique_ptr<uint8_t[]> plane(new (std::nothrow) uint8_t[area]);
        if (!plane) return psd_status_malloc_failed;
        if (!inflateExactly(data.here(), data.remaining(), plane.get(), area)) return psd_status_unzip_error;
        if (compression == 3) {
            for (size_t y = 0; y < h; ++y) {
                uint8_t* r = plane.get() + y * w;
                // Compression 3 stores each sample as the difference from its left neighbour,
                // starting afresh on every row. The sum wraps at 256: stored 10, 5, 250 become 10,
                // 15, 9.
                for (size_t x = 1; x < w; ++x) r[x] = uint8_t(r[x] + r[x - 1]);
            }
        }
        for (size_t i = 0; i < area; ++i) store(i, plane[i]);
        return psd_status_done;
    }
    default:
        return psd_status_unsupport_image_compression;
    }
}

// Merges one plane into the shared pixels through put(), so the layer's image builds up over one
// call per channel.
psd_status decodeLayerChannel(Cursor data, int compression, psd_argb_color* px, size_t w, size_t h, int shift,
                              int mode) {
    return decodeChannel(data, compression, w, h, [&](size_t i, uint8_t v) { put(px[i], v, shift, mode); });
}

// What the layer mask data of a record says about its masks.
struct MaskInfo {
    struct Rect {
        int32_t top = 0, left = 0, bottom = 0, right = 0;
        uint8_t defaultColor = 0;
        bool disabled = false;
        bool present = false;
    };
    Rect user;  // channel -2
    Rect real;  // channel -3 (a file with a vector mask and a user mask)
};

MaskInfo readMaskInfo(Cursor m) {
    MaskInfo info;
    auto rect = [&](MaskInfo::Rect& r) {
        r.top = m.i32();
        r.left = m.i32();
        r.bottom = m.i32();
        r.right = m.i32();
        r.present = true;
    };
    // 18 bytes are a rectangle of 16, the default colour and the flags. Shorter data leaves both
    // masks marked absent, which is the normal case for a layer without a mask.
    if (!m.has(18)) return info;
    rect(info.user);
    // The default applies outside the mask's rectangle and is kept as full or nothing: any
    // non-zero byte becomes 255.
    info.user.defaultColor = m.u8() ? 255 : 0;
    const uint8_t flags = m.u8();
    info.user.disabled = flags & 2;
    if (m.remaining() == 2) return info;  // the 20-byte form: padding
    if (flags & 16) {  // mask parameters: a byte of flags, then the values they announce
        if (!m.has(1)) return info;
        const uint8_t params = m.u8();
        // The sizes of the four optional values, in bit order. They are not used, but must be
        // stepped over to find the second mask: params 5 skips 1 + 1 bytes, params 15 skips 18.
        const size_t sizes[4] = {1, 8, 1, 8};
        for (int bit = 0; bit < 4; ++bit) {
            if (!(params & (1 << bit))) continue;
            if (!m.has(sizes[bit])) return info;
            m.skip(sizes[bit]);
        }
    }
    // Too little left for a second mask is no failure: the first mask, already read, is returned
    // alone.
    if (!m.has(18)) return info;
    // The second mask has its flags and default colour before the rectangle, the reverse of the
    // first, so the order of these reads matters.
    const uint8_t realFlags = m.u8();
    info.real.defaultColor = m.u8() ? 255 : 0;
    rect(info.real);
    info.real.disabled = realFlags & 2;
    return info;
}

// One entry of a record's channel table. The length includes the two-byte compression field, and
// the data itself lies after all the records.
struct ChannelInfo {
    int16_t id;
    uint32_t length;
};

// What a context keeps to decode its records' pixels later: where each channel's entry lies
// in the file's bytes (which the caller keeps alive when the pixels are deferred).
struct StoredChannel {
    // Keeps the entry from its compression field onwards, so decodeRecord() can start from it
    // again as often as needed. The pointer does not own the bytes.
    int16_t id;
    const uint8_t* data;
    uint32_t length;
};
// Hangs off the context's internal pointer and is deleted by psd_image_free(). Both vectors are
// indexed like layer_records.
struct ContextInternal {
    bool deferred = false;
    int mode = 3;
    std::vector<std::vector<StoredChannel>> channels;  // per record
    std::vector<int> maskIds;                          // the channel of the mask in use, or 0
};

// Decodes one record's pixels and mask from its stored channel entries.
psd_status decodeRecord(const ContextInternal& internal, psd_layer_record& rec, int32_t i) {
    // Expects the record's pixel pointers to be null, as they are after the calloc or
    // psd_layer_record_free_pixels(). On failure, buffers already allocated stay in the record,
    // and whoever owns the context frees them.
    const size_t w = size_t(rec.width), h = size_t(rec.height), area = w * h;
    const int maskId = internal.maskIds[size_t(i)];
    if (area > 0) {
        rec.image_data = static_cast<psd_argb_color*>(std::malloc(area * sizeof(psd_argb_color)));
        if (!rec.image_data) return psd_status_malloc_failed;
        for (size_t k = 0; k < area; ++k) rec.image_data[k] = 0xFF000000u;  // no alpha channel: opaque
    }
    for (const StoredChannel& ch : internal.channels[size_t(i)]) {
        Cursor data(ch.data, ch.length);
        // Under two bytes there is no compression field. That is fatal only for a channel that a
        // non-empty layer needs; a mask is dropped, and other channels are passed over.
        if (ch.length < 2) {
            if (area > 0 && shiftFor(ch.id, internal.mode) >= 0) return psd_status_layer_and_mask_error;
            if (maskId != 0 && ch.id == maskId && rec.mask_width && rec.mask_height)
                rec.has_mask = 0;  // a mask whose values are missing: none
            continue;  // an empty entry of an empty layer
        }
        int compression = data.u16();
        if (compression >= 4) return psd_status_unsupport_image_compression;
        // The mask is tested before shiftFor(), which answers -1 for mask ids and would have it
        // skipped. Zero means no mask in use, and must be ruled out because 0 is also a colour
        // channel id.
        if (maskId != 0 && ch.id == maskId) {
            const size_t mw = size_t(rec.mask_width), mh = size_t(rec.mask_height);
            // Here has_mask stays 1 while mask_data stays null, so users of the record must check
            // the pointer as well as the flag.
            if (mw * mh == 0) continue;  // an empty mask: its default value everywhere
            rec.mask_data = static_cast<uint8_t*>(std::malloc(mw * mh));
            if (!rec.mask_data) return psd_status_malloc_failed;
            uint8_t* m = rec.mask_data;
            if (psd_status s = decodeChannel(data, compression, mw, mh, [m](size_t k, uint8_t v) { m[k] = v; });
                s != psd_status_done)
                return s;
            continue;
        }
        int shift = shiftFor(ch.id, internal.mode);
        // Channels without a place in the pixel are passed over undecoded, so damaged data in an
        // extra channel does not fail the layer.
        if (shift < 0 || area == 0) continue;
        if (psd_status s = decodeLayerChannel(data, compression, rec.image_data, w, h, shift, internal.mode);
            s != psd_status_done)
            return s;
    }
    return psd_status_done;
}

psd_status readTaggedBlocks(Cursor extra, psd_layer_record& rec) {
    // 12 bytes are the signature, the key and the length that begin each block.
    while (extra.remaining() >= 12) {
        // Blocks are padded to even (some writers to 4); step over up to 3 pad bytes.
        int pad = 0;
        // The 13 leaves a full 12-byte block start after the skipped byte, so the reads below stay
        // in range.
        while (pad < 4 && !(extra.matches("8BIM") || extra.matches("8B64")) && extra.remaining() >= 13) {
            extra.skip(1);
            ++pad;
        }
        // Anything that is not a block ends the scan without an error, and the record keeps what
        // earlier blocks gave it.
        if (!(extra.matches("8BIM") || extra.matches("8B64")) || extra.remaining() < 12) break;
        extra.skip(4);
        char key[4];
        std::memcpy(key, extra.here(), 4);
        extra.skip(4);
        uint32_t len = extra.u32();
        if (!extra.has(len)) break;  // a block that overruns the record: ignore the rest
        // Taking the block moves extra to its end, so unknown keys and partly read blocks need no
        // skipping of their own.
        Cursor block = extra.take(len);
        if (std::memcmp(key, "luni", 4) == 0 && block.has(4)) {
            uint64_t count = block.u32();
            // The stated count is cut to the 16-bit units really there: 100 stated with 10 bytes
            // left gives 5. Trailing zero units are then dropped, so the stored length covers text
            // only.
            count = std::min<uint64_t>(count, block.remaining() / 2);
            while (count > 0 && block.here()[(count - 1) * 2] == 0 && block.here()[(count - 1) * 2 + 1] == 0) --count;
            // A record may carry the block more than once. The last one wins, and the earlier copy
            // has to go first or it would leak.
            std::free(rec.unicode_name);
            rec.unicode_name = nullptr;
            rec.unicode_name_length = 0;
            if (count > 0) {
                rec.unicode_name = static_cast<uint16_t*>(std::malloc(size_t(count) * sizeof(uint16_t)));
                if (!rec.unicode_name) return psd_status_malloc_failed;
                // u16() turns each big-endian unit into the machine's order. No terminator is
                // added, so readers must use unicode_name_length.
                for (uint64_t i = 0; i < count; ++i) rec.unicode_name[i] = block.u16();
                rec.unicode_name_length = int32_t(count);
            }
        } else if ((std::memcmp(key, "lsct", 4) == 0 || std::memcmp(key, "lsdk", 4) == 0) && block.has(4)) {
            uint32_t type = block.u32();
            // Types 1 and 2 are an open and a closed group, while 3 marks the group's other end.
            // Any other value leaves the record a normal layer.
            if (type == 1 || type == 2) rec.layer_type = psd_layer_type_folder;
            else if (type == 3) rec.layer_type = psd_layer_type_hidden;
        }
    }
    return psd_status_done;
}

// Works in two passes because the file stores all records before any channel data. The first reads
// the records and checks sizes against the limits, so an oversized layer is refused before pixels
// are allocated; the second pairs each record with its data in the same order.
psd_status readLayerInfo(Cursor info, const Limits& lim, Budget& budget, psd_context* ctx) {
    const bool deferred = static_cast<ContextInternal*>(ctx->internal)->deferred;
    if (!info.has(2)) return psd_status_layer_and_mask_error;
    int16_t count = info.i16();
    // A negative count still means that many layers. It is widened before the sign changes, since
    // 32768 does not fit 16 bits; layer_count keeps the sign as stored.
    int32_t n = count < 0 ? -int32_t(count) : count;
    ctx->layer_count = count;
    if (n == 0) return psd_status_done;
    // Zeroed memory matters: psd_image_free() walks every record, including those not yet read
    // when an error ends the load.
    ctx->layer_records = static_cast<psd_layer_record*>(std::calloc(size_t(n), sizeof(psd_layer_record)));
    if (!ctx->layer_records) return psd_status_malloc_failed;
    ctx->layer_record_count = n;

    std::vector<std::vector<ChannelInfo>> channels(static_cast<size_t>(n));
    std::vector<MaskInfo> masks(static_cast<size_t>(n));
    std::vector<int> maskIds(static_cast<size_t>(n), 0);  // the channel of the mask in use
    for (int32_t i = 0; i < n; ++i) {
        psd_layer_record& rec = ctx->layer_records[i];
        if (!info.has(18)) return psd_status_layer_and_mask_error;
        rec.top = info.i32();
        rec.left = info.i32();
        rec.bottom = info.i32();
        rec.right = info.i32();
        // The differences are taken in 64 bits because corners at opposite ends of the 32-bit
        // range would overflow. Zero width or height is allowed and gives a record without pixels.
        int64_t w = int64_t(rec.right) - rec.left, h = int64_t(rec.bottom) - rec.top;
        if (w < 0 || h < 0 || w > INT32_MAX || h > INT32_MAX) return psd_status_layer_and_mask_error;
        rec.width = int32_t(w);
        rec.height = int32_t(h);
        int nch = info.u16();
        if (nch > kMaxChannels) return psd_status_layer_and_mask_error;
        // Six bytes per channel, then 16 for signature, blend key, four single bytes and the extra
        // length. Four channels need 40. This one test covers every read down to extraLen.
        if (!info.has(uint64_t(nch) * 6 + 16)) return psd_status_layer_and_mask_error;
        for (int c = 0; c < nch; ++c) {
            ChannelInfo ch;
            ch.id = info.i16();
            ch.length = info.u32();
            channels[size_t(i)].push_back(ch);
        }
        if (!info.matches("8BIM")) return psd_status_blend_mode_signature_error;
        info.skip(4);
        // An unfamiliar key gives psd_blend_mode_unknown and does not fail the load.
        rec.blend_mode = psd_blend_mode_from_key(reinterpret_cast<const char*>(info.here()));
        info.skip(4);
        rec.opacity = info.u8();
        rec.clipping = info.u8();
        uint8_t flags = info.u8();
        info.skip(1);
        rec.transparency_protected = flags & 1;
        // The stored bit means hidden, so it is turned round.
        rec.visible = (flags & 2) ? 0 : 1;
        rec.layer_type = psd_layer_type_normal;
        uint32_t extraLen = info.u32();
        if (!info.has(extraLen)) return psd_status_layer_and_mask_error;
        Cursor extra = info.take(extraLen);
        for (int part = 0; part < 2; ++part) {  // layer mask data, blending ranges
            if (!extra.has(4)) return psd_status_layer_and_mask_error;
            uint32_t len = extra.u32();
            if (!extra.has(len)) return psd_status_layer_and_mask_error;
            if (part == 0) masks[size_t(i)] = readMaskInfo(extra.take(len));
            else extra.skip(len);
        }
        if (!extra.has(1)) return psd_status_layer_and_mask_error;
        size_t nameLen = extra.u8();
        if (!extra.has(nameLen)) return psd_status_layer_and_mask_error;
        // The length is a single byte, so up to 255 characters and a zero are written; layer_name
        // has to hold 256.
        std::memcpy(rec.layer_name, extra.here(), nameLen);
        rec.layer_name[nameLen] = 0;
        extra.skip(nameLen);
        // The length byte counts towards the padding: a name of 5 takes 6 bytes and gets 2 more, a
        // name of 3 gets none. The skip is held to what remains because skip() does not check.
        size_t pad = (4 - (nameLen + 1) % 4) % 4;  // the name is padded to a multiple of 4
        extra.skip(std::min(pad, extra.remaining()));
        if (psd_status s = readTaggedBlocks(extra, rec); s != psd_status_done) return s;

        // Both sides are at most INT32_MAX, so the area, and four times it below, fit 64 bits.
        uint64_t area = uint64_t(rec.width) * uint64_t(rec.height);
        if (area > lim.maxLayerPixels) return psd_status_malloc_failed;
        // Deferred pixels are decoded one record at a time: each must fit the budget alone.
        if (deferred ? area * 4 > budget.left : !budget.spend(area * 4)) return psd_status_malloc_failed;

        // The mask whose channel the record carries: the real user mask where there is one.
        bool hasUser = false, hasReal = false;
        for (const ChannelInfo& ch : channels[size_t(i)]) {
            hasUser = hasUser || ch.id == -2;
            hasReal = hasReal || ch.id == -3;
        }
        const MaskInfo& mi = masks[size_t(i)];
        // A mask needs both its channel and its rectangle. The second mask wins when it has both;
        // otherwise the first is tried, and null means the layer has none.
        const MaskInfo::Rect* mask = hasReal && mi.real.present ? &mi.real : hasUser && mi.user.present ? &mi.user : nullptr;
        // A disabled mask is treated like none: has_mask and the mask id stay 0, and
        // decodeRecord() passes over its channel. The other mask is not tried in its place.
        if (mask && !mask->disabled) {
            const int64_t mw = int64_t(mask->right) - mask->left, mh = int64_t(mask->bottom) - mask->top;
            if (mw < 0 || mh < 0 || mw > INT32_MAX || mh > INT32_MAX) return psd_status_layer_and_mask_error;
            const uint64_t marea = uint64_t(mw) * uint64_t(mh);
            if (marea > lim.maxLayerPixels) return psd_status_malloc_failed;
            if (deferred ? marea > budget.left : !budget.spend(marea)) return psd_status_malloc_failed;
            rec.mask_top = mask->top;
            rec.mask_left = mask->left;
            rec.mask_width = int32_t(mw);
            rec.mask_height = int32_t(mh);
            rec.mask_default_color = mask->defaultColor;
            rec.has_mask = 1;
            maskIds[size_t(i)] = mask == &mi.real ? -3 : -2;
        }
    }

    auto* internal = static_cast<ContextInternal*>(ctx->internal);
    internal->channels.resize(size_t(n));
    internal->maskIds = maskIds;
    for (int32_t i = 0; i < n; ++i) {
        for (const ChannelInfo& ch : channels[size_t(i)]) {
            if (!info.has(ch.length)) return psd_status_layer_and_mask_error;
            // Stored before take() so that the pointer marks the start of the entry. It points
            // into the caller's bytes, not into a copy.
            internal->channels[size_t(i)].push_back({ch.id, info.here(), ch.length});
            Cursor data = info.take(ch.length);
            // Looks at the compression field of every channel now, so a deferred load refuses an
            // unsupported file at once and not halfway through its layers. The read moves only the
            // local cursor.
            if (internal->deferred && ch.length >= 2 && data.u16() >= 4) return psd_status_unsupport_image_compression;
        }
        if (internal->deferred) continue;
        if (psd_status s = decodeRecord(*internal, ctx->layer_records[i], i); s != psd_status_done) return s;
    }
    return psd_status_done;
}

// The merged image: the rest of the file after the layer and mask section.
psd_status readMergedImage(Cursor c, const Header& hd, Budget& budget, psd_context* ctx) {
    if (c.remaining() == 0) return psd_status_done;  // no merged image stored
    if (c.remaining() < 2) return psd_status_fread_error;
    int compression = c.u16();
    if (compression >= 4) return psd_status_unsupport_image_compression;
    const size_t w = size_t(hd.width), h = size_t(hd.height), area = w * h;
    // The number of colour planes. One more is used if the file has it: RGB with 3, 4 or 6
    // channels uses 3, 4 and 4 planes, and grey with 2 uses both.
    const int colour = hd.mode == 3 ? 3 : 1;
    const int used = hd.channels > colour ? colour + 1 : colour;  // the plane after colour is alpha
    if (!budget.spend(uint64_t(area) * 4)) return psd_status_malloc_failed;
    psd_argb_color* px = static_cast<psd_argb_color*>(std::malloc(area * sizeof(psd_argb_color)));
    if (!px) return psd_status_malloc_failed;
    ctx->merged_image_data = px;
    for (size_t k = 0; k < area; ++k) px[k] = 0xFF000000u;
    // Planes 0, 1 and 2 land at shifts 16, 8 and 0; the plane after the colours goes to 24. Grey
    // returns 0, which put() spreads over all three colours.
    auto shiftOf = [&](int plane) { return plane == colour ? 24 : (hd.mode == 1 ? 0 : 16 - 8 * plane); };

    if (compression == 0) {
        // Raw planes follow one another, so only the used ones must be present; missing extra
        // channels do no harm.
        if (!c.has(uint64_t(area) * used)) return psd_status_fread_error;
        for (int p = 0; p < used; ++p) {
            const uint8_t* s = c.here() + size_t(p) * area;
            for (size_t i = 0; i < area; ++i) put(px[i], s[i], shiftOf(p), hd.mode);
        }
    } else if (compression == 1) {
        // The count table covers every channel, used or not, and must be stepped over whole to
        // reach the first row. A height of 100 with 5 channels makes it 1000 bytes.
        uint64_t rows = uint64_t(h) * size_t(hd.channels);
        if (!c.has(rows * 2)) return psd_status_fread_error;
        Cursor counts = c.take(size_t(rows) * 2);
        std::vector<uint8_t> row(w);
        for (int p = 0; p < used; ++p) {
            for (size_t y = 0; y < h; ++y) {
                size_t n = counts.u16();
                if (!c.has(n)) return psd_status_fread_error;
                if (!unpackRow(c.take(n), row.data(), w)) return psd_status_fread_error;
                for (size_t x = 0; x < w; ++x) put(px[y * w + x], row[x], shiftOf(p), hd.mode);
            }
        }
    } else {
        // One zlib stream of every plane.
        uint64_t total = uint64_t(area) * size_t(hd.channels);
        // The buffer for all planes is charged on top of the pixels: a 1000 x 1000 image of 4
        // channels costs 4,000,000 bytes twice.
        if (!budget.spend(total)) return psd_status_malloc_failed;
        std::unique_ptr<uint8_t[]> planes(new (std::nothrow) uint8_t[size_t(total)]);
        if (!planes) return psd_status_malloc_failed;
        if (!inflateExactly(c.here(), c.remaining(), planes.get(), size_t(total))) return psd_status_unzip_error;
        for (int p = 0; p < used; ++p) {
            uint8_t* s = planes.get() + size_t(p) * area;
            // The differences are undone inside each row of each used plane, working left to right
            // because every sample needs its finished neighbour.
            if (compression == 3) {
                for (size_t y = 0; y < h; ++y)
                    for (size_t x = 1; x < w; ++x) s[y * w + x] = uint8_t(s[y * w + x] + s[y * w + x - 1]);
            }
            for (size_t i = 0; i < area; ++i) put(px[i], s[i], shiftOf(p), hd.mode);
        }
    }
    return psd_status_done;
}

// Walks the sections in file order. The context stays in a ContextPtr until the end, so each early
// return frees what was built, and out is set only on success.
psd_status load(const uint8_t* data, size_t size, const Limits& lim, bool deferred, ContextPtr& out) {
    Cursor c(data, size);
    if (size == 0) return psd_status_fread_error;
    if (size < 4) return psd_status_fread_error;
    if (!c.matches("8BPS")) return psd_status_file_signature_error;
    // 26 bytes are the entire header, so the reads down to the colour mode need no further tests.
    if (!c.has(26)) return psd_status_fread_error;
    c.skip(4);
    int version = c.u16();
    if (version != 1) return psd_status_file_version_error;
    c.skip(6);
    Header hd;
    hd.channels = c.u16();
    uint32_t height = c.u32(), width = c.u32();
    int depth = c.u16();
    hd.mode = c.u16();
    // The decoders take one byte as one sample, so other depths cannot pass.
    if (depth != 8) return psd_status_unsupport_color_depth;
    if (hd.mode != 3 && hd.mode != 1) return psd_status_unsupport_color_space;
    // RGB needs its three planes, because readMergedImage() counts on them without checking again.
    if (hd.channels < 1 || hd.channels > kMaxChannels || (hd.mode == 3 && hd.channels < 3))
        return psd_status_file_header_error;
    if (width == 0 || height == 0 || width > 30000 || height > 30000) return psd_status_file_header_error;
    // A canvas above the caller's limit is reported like a failed allocation, which keeps it apart
    // from a malformed header. The cast is sound because resolve() yields positive limits.
    if (width > uint32_t(lim.maxCanvasSide) || height > uint32_t(lim.maxCanvasSide)) return psd_status_malloc_failed;
    hd.width = int32_t(width);
    hd.height = int32_t(height);

    ContextPtr ctx(static_cast<psd_context*>(std::calloc(1, sizeof(psd_context))));
    if (!ctx) return psd_status_malloc_failed;
    ctx->width = hd.width;
    ctx->height = hd.height;
    ctx->channels = hd.channels;
    ctx->depth = depth;
    ctx->color_mode = hd.mode;
    auto* internal = new (std::nothrow) ContextInternal;
    if (!internal) return psd_status_malloc_failed;
    internal->deferred = deferred;
    internal->mode = hd.mode;
    // Has to be set before readLayerInfo(), which reads the deferred flag through it.
    ctx->internal = internal;
    // One allowance shared by layers, masks and the merged image.
    Budget budget{lim.maxTotalBytes};

    for (int section = 0; section < 2; ++section) {  // colour mode data, image resources
        if (!c.has(4)) return psd_status_fread_error;
        uint32_t len = c.u32();
        if (!c.has(len)) return psd_status_fread_error;
        c.skip(len);
    }
    if (!c.has(4)) return psd_status_fread_error;
    uint32_t layerAndMask = c.u32();
    if (!c.has(layerAndMask)) return psd_status_fread_error;
    // Moves c past the whole section, however much of it readLayerInfo() uses, so the merged image
    // starts exactly at c.
    Cursor section = c.take(layerAndMask);
    if (layerAndMask > 0) {
        if (!section.has(4)) return psd_status_layer_and_mask_error;
        uint32_t infoLen = section.u32();
        if (!section.has(infoLen)) return psd_status_layer_and_mask_error;
        if (infoLen > 0) {
            if (psd_status s = readLayerInfo(section.take(infoLen), lim, budget, ctx.get()); s != psd_status_done)
                return s;
        }
    }
    // With its pixels deferred, a file of layers is imported from them: its merged image is
    // not decoded.
    if (!(deferred && ctx->layer_record_count > 0))
        if (psd_status s = readMergedImage(c, hd, budget, ctx.get()); s != psd_status_done) return s;
    out = std::move(ctx);
    return psd_status_done;
}

}  // namespace

psd_blend_mode psd_blend_mode_from_key(const char key[4]) {
    // The position in this table is the enum value, so the order must follow psd_blend_mode and
    // the loop bound must match the number of keys. Keys are compared as four bytes, trailing
    // spaces included: "mul " is index 3.
    static const char* const keys[] = {"norm", "diss", "dark", "mul ", "idiv", "lbrn", "lite", "scrn",
                                       "div ", "lddg", "over", "sLit", "hLit", "vLit", "lLit", "pLit",
                                       "hMix", "diff", "smud", "hue ", "sat ", "colr", "lum ", "pass"};
    for (int i = 0; i < 24; ++i)
        if (std::memcmp(key, keys[i], 4) == 0) return psd_blend_mode(i);
    return psd_blend_mode_unknown;
}

// Reports the fields as stored after checking only the size and signature. Version, depth, mode
// and canvas are left for the caller to judge.
bool psd_read_header(const uint8_t* data, size_t size, psd_header* header) {
    if (!data || !header || size < 26) return false;
    Cursor c(data, size);
    if (!c.matches("8BPS")) return false;
    c.skip(4);
    header->version = c.u16();
    c.skip(6);
    header->channels = c.u16();
    header->height = c.u32();
    header->width = c.u32();
    header->depth = c.u16();
    header->color_mode = c.u16();
    return true;
}

namespace {
psd_status loadFromMemory(psd_context** context, const uint8_t* data, size_t size, const psd_limits* limits,
                          bool deferred) {
    if (!context) return psd_status_invalid_file;
    *context = nullptr;
    // Null with a size of zero goes on to load(), which answers with a read error for empty input.
    if (!data && size > 0) return psd_status_invalid_file;
    Limits lim = resolve(limits);
    if (size > lim.maxFileBytes) return psd_status_malloc_failed;
    ContextPtr ctx;
    psd_status s = load(data, size, lim, deferred, ctx);
    // Ownership passes to the caller, who ends it with psd_image_free(). On failure the caller's
    // pointer stays null.
    if (s == psd_status_done) *context = ctx.release();
    return s;
}
}  // namespace

psd_status psd_image_load_from_memory(psd_context** context, const uint8_t* data, size_t size,
                                      const psd_limits* limits) {
    return loadFromMemory(context, data, size, limits, false);
}

// Reads the records but no layer pixels. The data must stay alive and unchanged for as long as
// psd_layer_record_load_pixels() may be called on the context.
psd_status psd_image_load_records(psd_context** context, const uint8_t* data, size_t size, const psd_limits* limits) {
    return loadFromMemory(context, data, size, limits, true);
}

psd_status psd_layer_record_load_pixels(psd_context* context, int32_t index) {
    if (!context || !context->internal || index < 0 || index >= context->layer_record_count)
        return psd_status_invalid_file;
    psd_layer_record& rec = context->layer_records[index];
    // Loading a record again replaces its buffers, so the old ones are freed first.
    psd_layer_record_free_pixels(context, index);
    // decodeRecord() may clear has_mask when the mask's values are missing. After a failure the
    // old flag is put back, so the record looks as it did before the call, without pixels.
    const uint8_t hadMask = rec.has_mask;
    psd_status s = decodeRecord(*static_cast<ContextInternal*>(context->internal), rec, index);
    if (s != psd_status_done) {
        psd_layer_record_free_pixels(context, index);
        rec.has_mask = hadMask;
    }
    return s;
}

// Releases only the pixels and mask values; the size, names and has_mask remain, so the record can
// be loaded again. Repeated calls are harmless because the pointers are reset to null.
void psd_layer_record_free_pixels(psd_context* context, int32_t index) {
    if (!context || index < 0 || index >= context->layer_record_count) return;
    psd_layer_record& rec = context->layer_records[index];
    std::free(rec.image_data);
    rec.image_data = nullptr;
    std::free(rec.mask_data);
    rec.mask_data = nullptr;
}

psd_status psd_image_load_with_limits(psd_context** context, const char* path, const psd_limits* limits) {
    if (!context) return psd_status_invalid_file;
    *context = nullptr;
    if (!path) return psd_status_invalid_file;
    Limits lim = resolve(limits);
    // Not a plain open: a folder, a FIFO or a device named like a PSD must not block or throw.
    core::FileContents file = core::readRegularFile(path, lim.maxFileBytes);
    // A file above the limit gets the same status as the other limits, while everything else that
    // cannot be read counts as an invalid file.
    if (!file) return file.reason == core::FileError::TooLarge ? psd_status_malloc_failed : psd_status_invalid_file;
    const std::vector<uint8_t>& bytes = *file.data;
    // The layers are decoded before this returns, since the bytes go away with the function.
    // Loading records one by one is for contexts from psd_image_load_records().
    return psd_image_load_from_memory(context, bytes.data(), bytes.size(), limits);
}

psd_status psd_image_load(psd_context** context, const char* path) {
    return psd_image_load_with_limits(context, path, nullptr);
}

void psd_image_free(psd_context* context) {
    if (!context) return;
    // The count is still 0 if the record array was never allocated, so the loop does not touch a
    // null array.
    for (int32_t i = 0; i < context->layer_record_count; ++i) {
        std::free(context->layer_records[i].image_data);
        std::free(context->layer_records[i].unicode_name);
        std::free(context->layer_records[i].mask_data);
    }
    std::free(context->layer_records);
    std::free(context->merged_image_data);
    // This part was made with new and holds vectors, so it needs delete through its real type; the
    // rest came from malloc or calloc and is given to free.
    delete static_cast<ContextInternal*>(context->internal);
    std::free(context);
}
