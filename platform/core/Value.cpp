/*
 * Implements a tagged value that holds a scalar, string, data, date, array, dictionary or object
 * reference in one variant. Arrays and dictionaries sit in heap boxes owned by a single Value, so
 * copying one copies the whole tree, while objects are shared. The bool, integer and real getters
 * convert between types and take a fallback; the others are strict and return an empty result on a
 * mismatch. Lookups return a shared null instead of failing, so they can be chained.
 */
#include "platform/core/Value.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/core/Object.h"

namespace core {

namespace {
// Strict getters and lookups return references, so they need lasting objects to refer to when
// there is nothing to return.
const std::string kEmptyString;
const Data kEmptyData;
const Array kEmptyArray;
const Dictionary kEmptyDictionary;
const Value kNull;

// The whole string must be a number: "1e3" gives 1000, while "12px" and an empty string fail.
bool parseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}
}  // namespace

Value::Value(Array a) : v_(std::make_unique<Array>(std::move(a))) {}
Value::Value(Dictionary d) : v_(std::make_unique<Dictionary>(std::move(d))) {}
Value::Value(ObjectRef o) {
    // A null reference leaves the value Null, so no object value is built around a null pointer,
    // which describe() would dereference.
    if (o) v_ = std::move(o);
}

Value::Value(const Value& o) { *this = o; }

// Copies nested containers in full, so later edits to one side do not show in the other. Object
// references are copied as references.
Value& Value::operator=(const Value& o) {
    if (this == &o) return *this;
    switch (o.type()) {
        case Type::Array: v_ = std::make_unique<Array>(*std::get<ArrayBox>(o.v_)); break;
        case Type::Dictionary: v_ = std::make_unique<Dictionary>(*std::get<DictBox>(o.v_)); break;
        default:
            std::visit(
                [this](const auto& x) {
                    using X = std::decay_t<decltype(x)>;
                    // Boxes cannot be copied by plain assignment, so this branch must not be
                    // compiled for them. The cases above have already dealt with both.
                    if constexpr (!std::is_same_v<X, ArrayBox> && !std::is_same_v<X, DictBox>) v_ = x;
                },
                o.v_);
    }
    return *this;
}

// Strings are matched against the listed spellings first, then read as numbers: "0.0" is false,
// "2" is true, and "maybe" gives the fallback.
bool Value::boolValue(bool fallback) const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_);
        case Type::Integer: return std::get<int64_t>(v_) != 0;
        case Type::Real: return std::get<double>(v_) != 0;
        case Type::String: {
            const auto& s = std::get<std::string>(v_);
            if (s == "YES" || s == "yes" || s == "true" || s == "TRUE" || s == "Y" || s == "y") return true;
            if (s == "NO" || s == "no" || s == "false" || s == "FALSE" || s == "N" || s == "n") return false;
            double d;
            return parseNumber(s, d) ? d != 0 : fallback;
        }
        default: return fallback;
    }
}

int64_t Value::integerValue(int64_t fallback) const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
        case Type::Integer: return std::get<int64_t>(v_);
        case Type::Real: {
            double d = std::get<double>(v_);
            if (std::isnan(d)) return fallback;
            // Casting a double outside the int64_t range is undefined, so values near either limit
            // are clamped before the cast. Inside it the cast drops the fraction: -2.7 becomes -2.
            if (d >= 9.2e18) return INT64_MAX;
            if (d <= -9.2e18) return INT64_MIN;
            return int64_t(d);
        }
        case Type::String: {
            const auto& s = std::get<std::string>(v_);
            char* end = nullptr;
            // Tried before the double route so that long integers keep every digit:
            // 9007199254740993 would become 9007199254740992 as a double. "12.7" stops at the dot,
            // goes through parseNumber() and gives 12.
            long long i = std::strtoll(s.c_str(), &end, 10);
            if (!s.empty() && end && *end == '\0') return i;
            double d;
            return parseNumber(s, d) ? Value(d).integerValue(fallback) : fallback;
        }
        default: return fallback;
    }
}

double Value::realValue(double fallback) const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
        // Integers beyond 2^53 may be rounded here.
        case Type::Integer: return double(std::get<int64_t>(v_));
        case Type::Real: return std::get<double>(v_);
        case Type::String: {
            double d;
            return parseNumber(std::get<std::string>(v_), d) ? d : fallback;
        }
        default: return fallback;
    }
}

// No conversion: integer 5 gives an empty string. The reference points into this Value and lasts
// only while its content is left in place.
const std::string& Value::stringValue() const { return isString() ? std::get<std::string>(v_) : kEmptyString; }
const Data& Value::dataValue() const { return isData() ? std::get<Data>(v_) : kEmptyData; }
Date Value::dateValue() const { return isDate() ? std::get<Date>(v_) : Date{}; }
const Array& Value::arrayValue() const { return isArray() ? *std::get<ArrayBox>(v_) : kEmptyArray; }
const Dictionary& Value::dictionaryValue() const {
    return isDictionary() ? *std::get<DictBox>(v_) : kEmptyDictionary;
}
ObjectRef Value::objectValue() const { return isObject() ? std::get<ObjectRef>(v_) : nullptr; }

// Anything other than an array is discarded and replaced by an empty one, so a Null value can be
// filled directly. Calling this on a string loses the string.
Array& Value::mutableArray() {
    if (!isArray()) v_ = std::make_unique<Array>();
    return *std::get<ArrayBox>(v_);
}

// Same rule as mutableArray(): v.mutableDictionary()["a"] works on a Null value and wipes a value
// of another type.
Dictionary& Value::mutableDictionary() {
    if (!isDictionary()) v_ = std::make_unique<Dictionary>();
    return *std::get<DictBox>(v_);
}

// Never inserts, unlike a map's own operator[]. A missing key and a stored null look the same
// here; contains() tells them apart. In v["a"]["b"] a missing "a" simply leads to null again.
const Value& Value::operator[](std::string_view key) const {
    if (!isDictionary()) return kNull;
    const auto& d = *std::get<DictBox>(v_);
    auto it = d.find(std::string(key));
    return it == d.end() ? kNull : it->second;
}

const Value& Value::operator[](size_t index) const {
    if (!isArray()) return kNull;
    const auto& a = *std::get<ArrayBox>(v_);
    // An index past the end gives null rather than an error.
    return index < a.size() ? a[index] : kNull;
}

bool Value::contains(std::string_view key) const {
    return isDictionary() && std::get<DictBox>(v_)->count(std::string(key)) > 0;
}

// Entries for containers and bytes for data; a string counts as 0, whatever its length.
size_t Value::count() const {
    switch (type()) {
        case Type::Array: return std::get<ArrayBox>(v_)->size();
        case Type::Dictionary: return std::get<DictBox>(v_)->size();
        case Type::Data: return std::get<Data>(v_).size();
        default: return 0;
    }
}

// Integers and reals compare by numeric value, so 1 equals 1.0, but a bool is not a number here
// and true differs from 1.
bool Value::operator==(const Value& o) const {
    if ((isInteger() || isReal()) && (o.isInteger() || o.isReal())) {
        // Two integers are compared directly, because as doubles 2^53 and 2^53 + 1 would be equal.
        if (isInteger() && o.isInteger()) return std::get<int64_t>(v_) == std::get<int64_t>(o.v_);
        return realValue() == o.realValue();
    }
    // From here both sides hold the same type, which the paired std::get calls below depend on.
    if (type() != o.type()) return false;
    switch (type()) {
        case Type::Null: return true;
        case Type::Bool: return std::get<bool>(v_) == std::get<bool>(o.v_);
        case Type::String: return std::get<std::string>(v_) == std::get<std::string>(o.v_);
        case Type::Data: return std::get<Data>(v_) == std::get<Data>(o.v_);
        case Type::Date: return std::get<Date>(v_) == std::get<Date>(o.v_);
        case Type::Array: return *std::get<ArrayBox>(v_) == *std::get<ArrayBox>(o.v_);
        case Type::Dictionary: return *std::get<DictBox>(v_) == *std::get<DictBox>(o.v_);
        case Type::Object: return std::get<ObjectRef>(v_) == std::get<ObjectRef>(o.v_);
        default: return false;
    }
}

// Builds readable text recursively, such as {a: [1, "x"]}; strings are not escaped, so it is not
// meant for parsing back. UserDefaults::stringForKey() uses it for numbers, so a change of number
// format shows there too.
std::string Value::describe() const {
    std::ostringstream s;
    switch (type()) {
        case Type::Null: s << "null"; break;
        case Type::Bool: s << (std::get<bool>(v_) ? "true" : "false"); break;
        case Type::Integer: s << std::get<int64_t>(v_); break;
        // The stream's default precision applies: 3.14159265 prints as 3.14159.
        case Type::Real: s << std::get<double>(v_); break;
        case Type::String: s << '"' << std::get<std::string>(v_) << '"'; break;
        case Type::Data: s << "<" << std::get<Data>(v_).size() << " bytes>"; break;
        case Type::Date: s << "date(" << std::get<Date>(v_).seconds << ")"; break;
        case Type::Array: {
            s << "[";
            bool first = true;
            for (const auto& e : *std::get<ArrayBox>(v_)) {
                s << (first ? "" : ", ") << e.describe();
                first = false;
            }
            s << "]";
            break;
        }
        case Type::Dictionary: {
            s << "{";
            bool first = true;
            for (const auto& [k, e] : *std::get<DictBox>(v_)) {
                s << (first ? "" : ", ") << k << ": " << e.describe();
                first = false;
            }
            s << "}";
            break;
        }
        case Type::Object: s << "<" << std::get<ObjectRef>(v_)->className() << ">"; break;
    }
    return s.str();
}

const Value& Value::null() { return kNull; }

const char* typeName(Value::Type t) {
    // Indexed by the enum's numeric value, so the names must stay in the order of Value::Type,
    // with an entry for each new type.
    static const char* names[] = {"null", "bool", "integer", "real", "string", "data", "date", "array", "dictionary", "object"};
    return names[int(t)];
}

}  // namespace core
