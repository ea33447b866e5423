/*
 * Builds PSD files in memory from plain structs and reads back the bytes, PackBits or zlib data
 * and PNGs that a test gets. A test fills a File with Records, whose Channels and Blocks come from
 * small factory functions, and build() turns it into one byte string through put(). Lengths are
 * computed from the data, while signatures, version, depth and keys are written as given, so a
 * test can make a malformed file by changing one member. The decoders and Reader throw on
 * truncated input, which ends the test at that point.
 */
#pragma once
// Helpers for the PSD tests: a small encoder of hand-made PSD files (written from the
// published format, independent of the writer under test), a big-endian reader, a PackBits
// decoder, temporary folders and PNG reading.

#include <png.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TempHome.h"

namespace psdtest {

using Bytes = std::vector<uint8_t>;

// Appends the low n bytes of v, highest first, so put(b, 0x0102, 2) adds 01 02. Bits above n bytes
// are dropped without notice; a negative value comes out as two's complement.
inline void put(Bytes& b, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}
// Adds the characters alone, with no length and no terminator; where the format wants a length,
// the caller writes it first.
inline void put(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
inline void put(Bytes& b, const Bytes& s) { b.insert(b.end(), s.begin(), s.end()); }

// Independent PackBits encoding (greedy; any valid stream decodes the same).
inline Bytes packBits(const Bytes& in) {
    Bytes out;
    size_t i = 0;
    while (i < in.size()) {
        // A run is capped at 128 because its header, 1 - run, has to fit a signed byte.
        size_t run = 1;
        while (i + run < in.size() && run < 128 && in[i + run] == in[i]) ++run;
        if (run >= 2) {
            // Three equal bytes give 1 - 3 = -2, stored as FE. The longest run gives -127, so
            // -128, which the decoder skips, is never produced.
            out.push_back(uint8_t(int8_t(1 - int(run))));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        // Literals stop just before a byte that equals its successor, leaving that pair to the
        // repeat branch. With run == 1 here the first byte has no equal successor, so the loop
        // takes at least one byte and i advances. Input 1 2 2 becomes 00 01 FF 02.
        size_t start = i;
        while (i < in.size() && i - start < 128 && !(i + 1 < in.size() && in[i + 1] == in[i])) ++i;
        // The header holds the length minus one, so 1 to 128 literals map to 0 to 127.
        out.push_back(uint8_t(i - start - 1));
        out.insert(out.end(), in.begin() + long(start), in.begin() + long(i));
    }
    return out;
}

// If given, consumedLiterals goes up by one for each literal run, not for each byte, and is not
// reset here, so the caller sets its start value.
inline Bytes unpackBits(const Bytes& in, size_t* consumedLiterals = nullptr) {
    Bytes out;
    size_t i = 0;
    while (i < in.size()) {
        // The sign picks the branch: 0 to 127 copies h + 1 bytes, -1 to -127 repeats the next byte
        // 1 - h times, and -128 consumes just the header.
        int8_t h = int8_t(in[i++]);
        if (h >= 0) {
            if (i + size_t(h) + 1 > in.size()) throw std::runtime_error("literal run past the end");
            out.insert(out.end(), in.begin() + long(i), in.begin() + long(i + size_t(h) + 1));
            i += size_t(h) + 1;
            if (consumedLiterals) ++*consumedLiterals;
        } else if (h != -128) {
            if (i >= in.size()) throw std::runtime_error("repeat run past the end");
            out.insert(out.end(), size_t(1 - h), in[i++]);
        }
    }
    return out;
}

inline Bytes zlibCompress(const Bytes& in) {
    // compressBound gives the worst-case size, so the output fits; compress2 then sets n to the
    // real size, and the resize drops the rest.
    uLongf n = compressBound(uLong(in.size()));
    Bytes out(n);
    compress2(out.data(), &n, in.data(), uLong(in.size()), 6);
    out.resize(n);
    return out;
}

inline Bytes zlibInflate(const uint8_t* p, size_t n, size_t expected) {
    Bytes out(expected);
    uLongf got = uLongf(expected);
    // The size must match exactly: a longer stream fails in uncompress for lack of room, a shorter
    // one leaves got below expected.
    if (uncompress(out.data(), &got, p, uLong(n)) != Z_OK || got != expected) throw std::runtime_error("bad zlib");
    return out;
}

// One channel of a hand-made record: its id, compression and everything after the
// compression field.
struct Channel {
    int16_t id;
    // The factories below use 0 for raw, 1 for PackBits rows, 2 for zlib and 3 for zlib over row
    // differences.
    uint16_t compression;
    Bytes data;
};

inline Channel rawChannel(int16_t id, const Bytes& plane) { return {id, 0, plane}; }
inline Channel rleChannel(int16_t id, const Bytes& plane, int w, int h) {
    Bytes counts, rows;
    for (int y = 0; y < h; ++y) {
        // Rows are packed one by one, so no run crosses a row end. The plane must hold at least w
        // * h bytes.
        Bytes row(plane.begin() + long(y) * w, plane.begin() + long(y + 1) * w);
        Bytes p = packBits(row);
        put(counts, p.size(), 2);
        put(rows, p);
    }
    // The table of two-byte row lengths for the whole channel comes before the first packed row.
    put(counts, rows);
    return {id, 1, counts};
}
inline Channel zipChannel(int16_t id, const Bytes& plane, int w, int h, bool predict) {
    Bytes src = plane;
    if (predict) {
        // Each pixel but the first of a row becomes its difference from the left neighbour, modulo
        // 256: 10 12 11 turns into 10 2 255. Reading from the untouched plane keeps the
        // differences independent of the loop direction.
        for (int y = 0; y < h; ++y)
            for (int x = w - 1; x > 0; --x) src[size_t(y * w + x)] = uint8_t(plane[size_t(y * w + x)] - plane[size_t(y * w + x - 1)]);
    }
    return {id, uint16_t(predict ? 3 : 2), zlibCompress(src)};
}

struct Block {
    std::string signature = "8BIM";
    std::string key;
    Bytes data;
};

inline Block luni(const std::u16string& name, int trailingNuls = 0) {
    Block b{"8BIM", "luni", {}};
    // The count is in UTF-16 units and includes the trailing NULs: a three-letter name with two
    // NULs is stored as 5, followed by ten bytes.
    put(b.data, name.size() + size_t(trailingNuls), 4);
    for (char16_t c : name) put(b.data, c, 2);
    for (int i = 0; i < trailingNuls; ++i) put(b.data, 0, 2);
    if (b.data.size() % 2) b.data.push_back(0);
    return b;
}
inline Block sectionDivider(uint32_t type, const char* key = "lsct") {
    Block b{"8BIM", key, {}};
    put(b.data, type, 4);
    return b;
}

struct Record {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<Channel> channels;
    std::string blendSignature = "8BIM";
    std::string key = "norm";
    uint8_t opacity = 255;
    uint8_t clipping = 0;
    uint8_t flags = 0;
    std::string name;
    std::vector<Block> blocks;
    Bytes mask;  // layer mask data
};

// A folder record (the top of a group), a divider (its end) and a pixel layer, as GIMP
// writes them.
inline Record folder(const std::string& name, uint32_t type = 1) {
    Record r;
    r.name = name;
    // The four channels have no data, so build() gives each a length of 2, the compression field
    // alone. The rectangle stays 0 x 0.
    r.channels = {{-1, 0, {}}, {0, 0, {}}, {1, 0, {}}, {2, 0, {}}};
    r.blocks = {sectionDivider(type)};
    return r;
}
inline Record divider(const std::string& name = "</Layer group>") {
    // Type 3 marks the end of a group. As records are stored bottom first, the divider goes before
    // the group's members and the folder record after them.
    Record r = folder(name, 3);
    return r;
}
// A layer filled with one ARGB colour, channels raw.
inline Record solid(const std::string& name, int left, int top, int w, int h, uint32_t argb) {
    Record r;
    r.name = name;
    r.left = left;
    r.top = top;
    // Right and bottom are exclusive: left 3 and width 1 give right 4.
    r.right = left + w;
    r.bottom = top + h;
    const size_t n = size_t(w) * size_t(h);
    r.channels = {rawChannel(-1, Bytes(n, uint8_t(argb >> 24))), rawChannel(0, Bytes(n, uint8_t(argb >> 16))),
                  rawChannel(1, Bytes(n, uint8_t(argb >> 8))), rawChannel(2, Bytes(n, uint8_t(argb)))};
    return r;
}

struct File {
    std::string signature = "8BPS";
    uint16_t version = 1;
    uint16_t channels = 3;
    uint32_t width = 4, height = 3;
    uint16_t depth = 8;
    uint16_t mode = 3;
    std::vector<Record> records;  // bottom first
    // Written in place of the real number of records, so a test can make the two disagree; set to
    // 0 without records, it still produces a layer info block.
    std::optional<int16_t> layerCount;  // defaults to the number of records
    bool layerSection = true;
    // Includes the leading compression field, as rawMerged() and rleMerged() produce it. Unset,
    // the file ends after the layer section.
    std::optional<Bytes> merged;  // everything of the image data section
};

inline Bytes build(const File& f) {
    Bytes b;
    put(b, f.signature);
    put(b, f.version, 2);
    put(b, 0, 6);
    put(b, f.channels, 2);
    put(b, f.height, 4);
    put(b, f.width, 4);
    put(b, f.depth, 2);
    put(b, f.mode, 2);
    // Two zero lengths: the colour mode data and the image resources are both empty.
    put(b, 0, 4);
    put(b, 0, 4);
    // Collected apart from b because its length has to be written before it.
    Bytes info;
    if (!f.records.empty() || f.layerCount) {
        put(info, uint16_t(f.layerCount.value_or(int16_t(f.records.size()))), 2);
        for (const Record& r : f.records) {
            put(info, uint32_t(r.top), 4);
            put(info, uint32_t(r.left), 4);
            put(info, uint32_t(r.bottom), 4);
            put(info, uint32_t(r.right), 4);
            put(info, r.channels.size(), 2);
            for (const Channel& c : r.channels) {
                put(info, uint16_t(c.id), 2);
                // The length counts the two-byte compression field too, though that field is only
                // written later, with the pixel data.
                put(info, c.data.size() + 2, 4);
            }
            put(info, r.blendSignature);
            put(info, r.key);
            put(info, r.opacity, 1);
            put(info, r.clipping, 1);
            put(info, r.flags, 1);
            put(info, 0, 1);
            Bytes extra;
            put(extra, r.mask.size(), 4);
            put(extra, r.mask);
            put(extra, 0, 4);
            put(extra, r.name.size(), 1);
            put(extra, r.name);
            // The length byte and name together are padded to a multiple of 4: a five-byte name
            // takes 6 bytes, k runs over 2 and 3, and two zeros make 8. With remainder 0 the loop
            // adds nothing. Names must stay within 255 bytes to fit the length byte.
            for (size_t k = (1 + r.name.size()) % 4; k && k < 4; ++k) extra.push_back(0);
            for (const Block& blk : r.blocks) {
                put(extra, blk.signature);
                put(extra, blk.key);
                put(extra, blk.data.size(), 4);
                put(extra, blk.data);
            }
            put(info, extra.size(), 4);
            put(info, extra);
        }
        // Pixel data needs its own pass: it follows the last record, in the same record and
        // channel order, and a reader pairs it with the lengths given above.
        for (const Record& r : f.records) {
            for (const Channel& c : r.channels) {
                put(info, c.compression, 2);
                put(info, c.data);
            }
        }
        // The padding is added before the length is taken, so the stored length is even and
        // includes it.
        if (info.size() % 2) info.push_back(0);
    }
    if (f.layerSection) {
        // The outer length also covers the inner length field: with 2 bytes of info it is 6 and
        // the inner one 2.
        put(b, info.empty() ? 0 : info.size() + 4, 4);
        if (!info.empty()) {
            put(b, info.size(), 4);
            put(b, info);
        }
    } else {
        put(b, 0, 4);
    }
    if (f.merged) put(b, *f.merged);
    return b;
}

// A raw merged image of planes (each width x height).
inline Bytes rawMerged(const std::vector<Bytes>& planes) {
    Bytes b;
    put(b, 0, 2);
    for (const Bytes& p : planes) put(b, p);
    return b;
}
inline Bytes rleMerged(const std::vector<Bytes>& planes, int w, int h) {
    // Unlike separate channels, the merged image has one compression field and one length table
    // for the rows of all planes, so counts and rows are gathered across planes before anything is
    // written.
    Bytes counts, rows;
    for (const Bytes& p : planes) {
        for (int y = 0; y < h; ++y) {
            Bytes packed = packBits(Bytes(p.begin() + long(y) * w, p.begin() + long(y + 1) * w));
            put(counts, packed.size(), 2);
            put(rows, packed);
        }
    }
    Bytes b;
    put(b, 1, 2);
    put(b, counts);
    put(b, rows);
    return b;
}

// A big-endian reader that fails the test (by throwing) on a read past the end.
class Reader {
public:
    // Keeps the pointer without copying, so the bytes must outlive the reader.
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    explicit Reader(const Bytes& b) : Reader(b.data(), b.size()) {}
    uint64_t u(int len) {
        need(size_t(len));
        uint64_t v = 0;
        for (int i = 0; i < len; ++i) v = v << 8 | p_[pos_++];
        return v;
    }
    int64_t s(int len) {
        uint64_t v = u(len);
        // Flipping the sign bit and subtracting it again extends the sign: FF FF gives 0x7FFF -
        // 0x8000 = -1, and 00 05 gives 0x8005 - 0x8000 = 5.
        const uint64_t sign = uint64_t(1) << (8 * len - 1);
        return int64_t(v ^ sign) - int64_t(sign);
    }
    std::string str(size_t len) {
        need(len);
        std::string r(reinterpret_cast<const char*>(p_ + pos_), len);
        pos_ += len;
        return r;
    }
    Bytes bytes(size_t len) {
        need(len);
        Bytes r(p_ + pos_, p_ + pos_ + len);
        pos_ += len;
        return r;
    }
    size_t pos() const { return pos_; }
    size_t remaining() const { return n_ - pos_; }

private:
    void need(size_t len) const {
        // pos_ never passes n_, so the subtraction cannot wrap, whereas pos_ + len could for a
        // huge len. The check runs before any move, so a failed read leaves pos_ as it was.
        if (len > n_ - pos_) throw std::runtime_error("read past the end at " + std::to_string(pos_));
    }
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
};

// A temporary folder removed with its contents at the end of the scope.
class TempDir : public testsupport::TempDir {
public:
    TempDir() : testsupport::TempDir("ostrel-psd") {}
    std::string str() const { return path().string(); }
};

struct Png {
    int width = 0, height = 0;
    Bytes rgba;  // straight
};
inline std::optional<Png> readPng(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    // Set before the size is taken: it makes libpng convert the image to four bytes a pixel, and
    // PNG_IMAGE_SIZE counts by it. The row stride of 0 below means rows without gaps.
    image.format = PNG_FORMAT_RGBA;
    Png p;
    p.width = int(image.width);
    p.height = int(image.height);
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) return std::nullopt;
    return p;
}

inline Bytes readAll(const std::filesystem::path& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!f) return {};
    Bytes b;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    return b;
}
inline void writeAll(const std::filesystem::path& path, const Bytes& b) {
    // Replaces an existing file; the parent folder must already exist.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path.string());
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

inline std::string fixture(const std::string& name) {
    return std::string(OSTREL_FIXTURES_DIR) + "/psd/" + name;
}


}  // namespace psdtest
