/*
 * Converts property lists to Value trees and back, with libplist doing the reading and writing of
 * the formats. On the way in, parse() checks the size, tells binary from XML by the first eight
 * bytes, screens for NUL characters, lets libplist build its node tree and has toValue() copy that
 * into Values. On the way out, fromValue() builds a node tree and toXml() writes it, always as
 * XML. Both directions recurse with a depth limit and refuse strings with a NUL and dates out of
 * range. Failures to read are reported in the Result, while conversion failures on writing are
 * logged.
 */
#include "platform/core/PropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"

namespace core::plist {

namespace {

// Property-list dates count from 2001-01-01; ours from 1970-01-01.
constexpr double kEpochOffset = 978307200.0;

// plist_t is a plain void pointer, hence the cast. Freeing a root node frees its whole tree, so
// only roots belong in a PlistPtr.
struct PlistFree {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Dates are kept as seconds from 2001 in a double. libplist hands them out and takes them in
// as 32-bit seconds, which loses dates more than 2^31 s from 2001 (and converts an infinite
// or NaN value undefinedly), so the double goes through a one-object binary list instead.
// Dates outside the years 1 to 9999 (what the XML form can spell) are refused.
constexpr double kMinDate = -63113904000.0;  // 0001-01-01T00:00:00Z
constexpr double kMaxDate = 251445686399.0;  // 9999-12-31T23:59:59Z

// Takes seconds from 2001, so t is checked without kEpochOffset: 0 here means 2001-01-01.
bool dateInRange(double t) { return std::isfinite(t) && t >= kMinDate && t <= kMaxDate; }

// Reads n bytes, at most 8, with the highest first: 01 02 gives 1 * 256 + 2 = 258. The caller
// makes sure that the bytes are there.
uint64_t bigEndian(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// Writes the node as a binary list of its own and picks the double out of it. The 17 bytes asked
// for are 8 of header, 1 of marker and 8 of value, so the read at offset 9 stays inside the
// buffer. Without them the answer is empty, which toValue() reports as a bad date.
std::optional<double> dateSeconds(plist_t node) {
    char* bin = nullptr;
    uint32_t len = 0;
    plist_to_bin(node, &bin, &len);
    std::optional<double> out;
    // "bplist00", then the only object: marker 0x33 and the big-endian double.
    if (bin && len >= 17 && static_cast<uint8_t>(bin[8]) == 0x33) {
        uint64_t bits = bigEndian(reinterpret_cast<const uint8_t*>(bin) + 9, 8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        out = d;
    }
    std::free(bin);
    return out;
}

// Builds the smallest binary list that holds one date: 8 bytes of header, 9 of object, 1 of offset
// table and 32 of trailer, 50 in all. Bytes left at zero matter too: they make the root object
// number 0 and fill the high bytes of the trailer's big-endian numbers. The result is null when
// libplist does not accept the list.
plist_t newDate(double seconds) {
    uint8_t b[8 + 9 + 1 + 32] = {};
    std::memcpy(b, "bplist00", 8);
    b[8] = 0x33;
    uint64_t bits;
    std::memcpy(&bits, &seconds, sizeof bits);
    // Highest byte first, whatever the machine's own order: 1.0 has the bits 0x3FF0000000000000
    // and is stored as 3F F0 and six zero bytes.
    for (int k = 0; k < 8; ++k) b[9 + k] = uint8_t(bits >> (56 - 8 * k));
    b[17] = 8;  // offset table: the object starts at 8
    uint8_t* trailer = b + 18;
    trailer[6] = 1;    // offset size
    trailer[7] = 1;    // reference size
    trailer[15] = 1;   // one object
    trailer[31] = 17;  // the offset table starts at 17
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(b), sizeof b, &node);
    return node;
}

// libplist asserts (and so aborts) when a string or key holds a NUL character. Binary lists
// can spell one (ASCII or UTF-16 strings); this walks their object table for such strings
// before libplist sees them. Malformed tables are left to libplist, which refuses them.
bool binaryHasNulString(const uint8_t* b, size_t n) {
    // The header and trailer alone take 40 bytes; anything shorter would put the trailer pointer
    // outside the data.
    if (n < 8 + 32) return false;
    const uint8_t* t = b + n - 32;
    const size_t offsetSize = t[6];
    const uint64_t count = bigEndian(t + 8, 8);
    const uint64_t table = bigEndian(t + 24, 8);
    const size_t body = n - 32;
    // The order of the tests matters: table > body comes first so that body - table cannot wrap.
    // Dividing instead of multiplying keeps a huge count from overflowing. With body 100, table 90
    // and 2-byte offsets, at most 5 objects pass.
    if (offsetSize < 1 || offsetSize > 8 || table > body || count > (body - table) / offsetSize) return false;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = bigEndian(b + table + i * offsetSize, offsetSize);
        if (at >= body) continue;
        // The high four bits of a marker give the type, 5 for ASCII and 6 for UTF-16, and the low
        // four the length: 0x53 starts an ASCII string of 3 characters.
        const uint8_t kind = b[at] >> 4;
        if (kind != 0x5 && kind != 0x6) continue;
        uint64_t length = b[at] & 0x0f;
        uint64_t start = at + 1;
        if (length == 0x0f) {  // the length follows as an integer object
            // The low bits of an integer marker give its size as a power of two, here up to 8
            // bytes. For 5F 10 14, start is at the 10, size is 1, length becomes 0x14 = 20, and
            // start then moves 2 bytes on to the text.
            if (start >= body || (b[start] >> 4) != 0x1 || (b[start] & 0x0f) > 3) continue;
            const size_t size = size_t(1) << (b[start] & 0x0f);
            if (start + 1 + size > body) continue;
            length = bigEndian(b + start + 1, size);
            start += 1 + size;
        }
        const uint64_t unit = kind == 0x6 ? 2 : 1;
        // The length counts characters for ASCII but 2-byte units for UTF-16, so with 9 bytes left
        // a UTF-16 string may claim at most 4. Dividing avoids an overflow in length * unit.
        if (start > body || length > (body - start) / unit) continue;
        for (uint64_t k = 0; k < length; ++k) {
            // One zero byte is normal in UTF-16, where "A" is 00 41, so both bytes of a unit must
            // be zero to count as NUL.
            const uint8_t* c = b + start + k * unit;
            if (unit == 1 ? c[0] == 0 : (c[0] == 0 && c[1] == 0)) return true;
        }
    }
    return false;
}

// Copies one node and what is under it into out. On failure it returns false with error set and
// leaves out alone, since half-built arrays and dictionaries are locals that are dropped. The node
// still belongs to the caller's tree.
bool toValue(plist_t node, int depth, Value& out, std::string& error) {
    // The root has depth 0 and each container adds 1, so a value at exactly kMaxDepth is still
    // accepted. The limit keeps deeply nested input from exhausting the stack in this recursion.
    if (depth > kMaxDepth) {
        error = "nesting too deep";
        return false;
    }
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            out = Value(b != 0);
            return true;
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // Stored as 64 bits; negative numbers come back in two's complement.
            out = Value(int64_t(u));
            return true;
        }
        // A UID turns into an ordinary integer, so writing the Value out again gives an integer
        // and not a UID.
        case PLIST_UID: {
            uint64_t u = 0;
            plist_get_uid_val(node, &u);
            out = Value(int64_t(u));
            return true;
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            out = Value(d);
            return true;
        }
        case PLIST_STRING: {
            // Read with its length: plist_get_string_val asserts on a NUL inside.
            uint64_t length = 0;
            // This pointer leads into the node itself, so the text is copied below and not freed,
            // unlike the copies that the key and data getters hand out.
            const char* s = plist_get_string_ptr(node, &length);
            if (s && std::memchr(s, 0, size_t(length))) {
                error = "a string holds a NUL character";
                return false;
            }
            out = Value(std::string(s ? s : "", s ? size_t(length) : 0));
            return true;
        }
        case PLIST_KEY: {
            char* s = nullptr;
            plist_get_key_val(node, &s);  // keys with a NUL were refused before parsing
            out = Value(std::string(s ? s : ""));
            std::free(s);
            return true;
        }
        case PLIST_DATA: {
            char* d = nullptr;
            uint64_t n = 0;
            plist_get_data_val(node, &d, &n);
            const auto* p = reinterpret_cast<const uint8_t*>(d);
            out = Value(Data(p, p + (d ? n : 0)));
            std::free(d);
            return true;
        }
        case PLIST_DATE: {
            std::optional<double> t = dateSeconds(node);
            if (!t || !dateInRange(*t)) {
                error = "a date is out of range";
                return false;
            }
            out = Value(Date{*t + kEpochOffset});
            return true;
        }
        case PLIST_ARRAY: {
            Array a;
            uint32_t n = plist_array_get_size(node);
            a.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                Value v;
                if (!toValue(plist_array_get_item(node, i), depth + 1, v, error)) return false;
                a.push_back(std::move(v));
            }
            out = Value(std::move(a));
            return true;
        }
        case PLIST_DICT: {
            Dictionary d;
            // The iterator is allocated by libplist and has to be freed on both ways out of the
            // loop, the normal end and a failed item.
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                // A null item marks the end of the dictionary. The key is a fresh copy on each
                // turn and is freed on every path.
                if (!item) {
                    std::free(key);
                    break;
                }
                Value v;
                bool ok = toValue(item, depth + 1, v, error);
                if (ok) d[key ? key : ""] = std::move(v);
                std::free(key);
                if (!ok) {
                    std::free(it);
                    return false;
                }
            }
            std::free(it);
            out = Value(std::move(d));
            return true;
        }
        default: error = "unknown node type"; return false;
    }
}

// Returns a new tree that the caller must free, or null on failure. A container that fails partway
// frees itself, and with it the items already attached.
plist_t fromValue(const Value& v, int depth, std::string& error) {
    if (depth > kMaxDepth) {
        error = "nesting too deep";
        return nullptr;
    }
    switch (v.type()) {
        case Value::Type::Bool: return plist_new_bool(v.boolValue() ? 1 : 0);
        case Value::Type::Integer: return plist_new_uint(uint64_t(v.integerValue()));
        case Value::Type::Real: return plist_new_real(v.realValue());
        case Value::Type::String:
            // plist_new_string takes a C string with no length, so it could not carry the text
            // after a NUL.
            if (v.stringValue().find('\0') != std::string::npos) {
                error = "a string holds a NUL character";
                return nullptr;
            }
            return plist_new_string(v.stringValue().c_str());
        case Value::Type::Data:
            return plist_new_data(reinterpret_cast<const char*>(v.dataValue().data()), v.dataValue().size());
        case Value::Type::Date: {
            // The shift comes before the range check because the limits count from 2001: 978307200
            // seconds from 1970 becomes 0.
            const double t = v.dateValue().seconds - kEpochOffset;
            if (!dateInRange(t)) {
                error = "a date is out of range";
                return nullptr;
            }
            return newDate(t);
        }
        case Value::Type::Array: {
            plist_t a = plist_new_array();
            for (const auto& e : v.arrayValue()) {
                plist_t item = fromValue(e, depth + 1, error);
                if (!item) {
                    plist_free(a);
                    return nullptr;
                }
                // The array owns the item from here on, so freeing the array is enough if a later
                // element fails. The same holds for plist_dict_set_item below.
                plist_array_append_item(a, item);
            }
            return a;
        }
        case Value::Type::Dictionary: {
            plist_t d = plist_new_dict();
            for (const auto& [k, e] : v.dictionaryValue()) {
                if (k.find('\0') != std::string::npos) {
                    error = "a key holds a NUL character";
                    plist_free(d);
                    return nullptr;
                }
                plist_t item = fromValue(e, depth + 1, error);
                if (!item) {
                    plist_free(d);
                    return nullptr;
                }
                plist_dict_set_item(d, k.c_str(), item);
            }
            return d;
        }
        case Value::Type::Null: error = "null cannot be stored in a property list"; return nullptr;
        case Value::Type::Object: error = "objects cannot be stored in a property list"; return nullptr;
    }
    return nullptr;
}

}  // namespace

// On success value is set; on failure it stays empty and error says why.
Result parse(const Data& bytes) {
    Result r;
    if (bytes.empty()) {
        r.error = "empty property list";
        return r;
    }
    // This has to come before the size is narrowed to 32 bits for libplist below, which relies on
    // the limit.
    if (bytes.size() > kMaxInputBytes) {
        r.error = "property list too large";
        return r;
    }
    plist_t root = nullptr;
    const char* p = reinterpret_cast<const char*>(bytes.data());
    auto n = uint32_t(bytes.size());
    // Data without this header is tried as XML. The n >= 8 test keeps memcmp inside short input.
    if (n >= 8 && std::memcmp(p, "bplist00", 8) == 0) {
        if (binaryHasNulString(bytes.data(), bytes.size())) {
            r.error = "a string holds a NUL character";
            return r;
        }
        plist_from_bin(p, n, &root);
    } else {
        // XML has no NUL character (not even as a reference); libplist would keep one.
        if (std::memchr(p, 0, n)) {
            r.error = "not a property list: a NUL byte in XML";
            return r;
        }
        plist_from_xml(p, n, &root);
    }
    // The holder takes the tree before toValue() runs, so it is freed on the failure return as
    // well. A null root is the sign that libplist refused the input.
    PlistPtr holder(root);
    if (!root) {
        r.error = "not a property list";
        return r;
    }
    Value v;
    if (!toValue(root, 0, v, r.error)) return r;
    r.value = std::move(v);
    return r;
}

Result parse(const std::string& text) { return parse(Data(text.begin(), text.end())); }

Result readFile(const std::filesystem::path& path) {
    FileContents file = readRegularFile(path, kMaxInputBytes);
    // An oversized file gets the same wording as oversized data in parse(); other read errors pass
    // through unchanged.
    if (!file) return Result{std::nullopt, file.reason == FileError::TooLarge ? "property list too large" : file.error};
    return parse(*file.data);
}

std::optional<std::string> toXml(const Value& value) {
    std::string error;
    plist_t root = fromValue(value, 0, error);
    if (!root) {
        logTagged("PLIST", "cannot write property list: %s", error.c_str());
        return std::nullopt;
    }
    PlistPtr holder(root);
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(root, &xml, &len);
    if (!xml) return std::nullopt;
    std::string out(xml, len);
    // libplist allocated this buffer, so it goes back through libplist's own function, after the
    // text has been copied.
    plist_to_xml_free(xml);
    return out;
}

// The whole text is made before the file is touched, so a value that cannot be converted leaves an
// existing file as it was.
bool writeFile(const std::filesystem::path& path, const Value& value) {
    auto xml = toXml(value);
    return xml && writeFileAtomically(path, *xml);
}

}  // namespace core::plist
