#pragma once
// Property lists (XML and binary) into and out of Values.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/Value.h"

namespace core::plist {

constexpr size_t kMaxInputBytes = 64u << 20;  // larger input is refused
constexpr int kMaxDepth = 256;                // deeper nesting is refused

struct Result {
    std::optional<Value> value;
    std::string error;  // set when value is empty
    explicit operator bool() const { return value.has_value(); }
};

// Parses an XML or binary property list (told apart by the "bplist00" magic).
Result parse(const Data& bytes);
Result parse(const std::string& text);
Result readFile(const std::filesystem::path& path);

// Writes XML. Objects cannot be stored: toXml fails (empty result) when it meets one.
std::optional<std::string> toXml(const Value& value);
bool writeFile(const std::filesystem::path& path, const Value& value);  // atomically

}  // namespace core::plist
