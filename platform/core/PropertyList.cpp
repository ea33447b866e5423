#include "platform/core/PropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"

namespace core::plist {

namespace {

// Property-list dates count from 2001-01-01; ours from 1970-01-01.
constexpr double kEpochOffset = 978307200.0;

struct PlistFree {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

bool toValue(plist_t node, int depth, Value& out, std::string& error) {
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
        case PLIST_STRING:
        case PLIST_KEY: {
            char* s = nullptr;
            if (plist_get_node_type(node) == PLIST_KEY)
                plist_get_key_val(node, &s);
            else
                plist_get_string_val(node, &s);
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
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            out = Value(Date{double(sec) + double(usec) / 1e6 + kEpochOffset});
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
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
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

plist_t fromValue(const Value& v, int depth, std::string& error) {
    if (depth > kMaxDepth) {
        error = "nesting too deep";
        return nullptr;
    }
    switch (v.type()) {
        case Value::Type::Bool: return plist_new_bool(v.boolValue() ? 1 : 0);
        case Value::Type::Integer: return plist_new_uint(uint64_t(v.integerValue()));
        case Value::Type::Real: return plist_new_real(v.realValue());
        case Value::Type::String: return plist_new_string(v.stringValue().c_str());
        case Value::Type::Data:
            return plist_new_data(reinterpret_cast<const char*>(v.dataValue().data()), v.dataValue().size());
        case Value::Type::Date: {
            double t = v.dateValue().seconds - kEpochOffset;
            double sec = std::floor(t);
            return plist_new_date(int32_t(sec), int32_t(std::lround((t - sec) * 1e6)));
        }
        case Value::Type::Array: {
            plist_t a = plist_new_array();
            for (const auto& e : v.arrayValue()) {
                plist_t item = fromValue(e, depth + 1, error);
                if (!item) {
                    plist_free(a);
                    return nullptr;
                }
                plist_array_append_item(a, item);
            }
            return a;
        }
        case Value::Type::Dictionary: {
            plist_t d = plist_new_dict();
            for (const auto& [k, e] : v.dictionaryValue()) {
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

Result parse(const Data& bytes) {
    Result r;
    if (bytes.empty()) {
        r.error = "empty property list";
        return r;
    }
    if (bytes.size() > kMaxInputBytes) {
        r.error = "property list too large";
        return r;
    }
    plist_t root = nullptr;
    const char* p = reinterpret_cast<const char*>(bytes.data());
    auto n = uint32_t(bytes.size());
    if (n >= 8 && std::memcmp(p, "bplist00", 8) == 0)
        plist_from_bin(p, n, &root);
    else
        plist_from_xml(p, n, &root);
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
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return Result{std::nullopt, "cannot read " + path.string()};
    if (size > kMaxInputBytes) return Result{std::nullopt, "property list too large"};
    auto data = core::readFile(path);
    if (!data) return Result{std::nullopt, "cannot read " + path.string()};
    return parse(*data);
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
    plist_to_xml_free(xml);
    return out;
}

bool writeFile(const std::filesystem::path& path, const Value& value) {
    auto xml = toXml(value);
    return xml && writeFileAtomically(path, *xml);
}

}  // namespace core::plist
