#pragma once
// Functional helpers on arrays, dictionaries and index paths of core::Value.
//
// A block returns std::nullopt for "nil"; where a collection must keep a place for a nil
// result it stores the null value (the platform's NSNull). Every function returns a new
// collection except filterUsingUniquenessComparator, which changes its argument.
// Dictionary results follow the dictionary's own (key) order.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Value.h"

namespace uikit {

using Element = std::function<std::optional<core::Value>(const core::Value&)>;
using KeyValue = std::function<std::optional<core::Value>(const std::string&, const core::Value&)>;
// A comparison result: negative, 0 (the same) or positive.
using Uniqueness = std::function<int(const core::Value&, const core::Value&)>;

core::Array map(const core::Array& a, const Element& block);
core::Array compactMap(const core::Array& a, const Element& block);
// Array results give their elements and dictionary results their values, flattened at any depth.
core::Array flatMap(const core::Array& a, const Element& block);
// Non-nil results, each once (value equality), in first-seen order.
core::Array uniqueMap(const core::Array& a, const Element& block);
// Each element kept when no element kept before it compares the same (kept element first).
core::Array filteredArrayUsingUniquenessComparator(const core::Array& a, const Uniqueness& cmp);
// Removes every element that some earlier element compares the same with (earlier first).
void filterUsingUniquenessComparator(core::Array& a, const Uniqueness& cmp);
// The indexes, ascending, of a's elements that no element of other matches; an element matches
// when the named method, called on a's element with the other element, returns non-zero.
// Objects answer through their selector table (an object without the method matches nothing
// and is logged); plain values know "isEqual:".
std::vector<size_t> indexesOfDifferenceFromArray_comparator(const core::Array& a, const core::Array& other,
                                                            const std::string& selector);
std::vector<size_t> indexesOfDifferenceFromArray(const core::Array& a, const core::Array& other);

core::Array map(const core::Dictionary& d, const KeyValue& block);
core::Array compactMap(const core::Dictionary& d, const KeyValue& block);
core::Array flatMap(const core::Dictionary& d, const KeyValue& block);
core::Dictionary mapKeyValues(const core::Dictionary& d, const KeyValue& block);
core::Dictionary mapValues(const core::Dictionary& d, const Element& block);
core::Dictionary compactMapValues(const core::Dictionary& d, const Element& block);

// "[" + the indexes joined by ";" + "]": [0;3] for item 3 of section 0, [] when empty.
std::string key(std::span<const size_t> indexPath);

}  // namespace uikit
