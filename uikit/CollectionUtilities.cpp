/*
 * Transforms and filters arrays and dictionaries of core::Value with blocks the caller supplies.
 * The mapping functions walk their input in order and differ mainly in how they treat nullopt:
 * map, mapKeyValues and mapValues store a null value in its place, while the compact, flat and
 * unique forms leave it out. Nested results are unrolled by flattenInto, and the difference
 * functions put their question to the elements through matches. Duplicate and difference searches
 * compare pairs, so their cost grows with the product of the lengths involved.
 */
#include "uikit/CollectionUtilities.h"

#include "platform/core/Log.h"
#include "platform/core/Object.h"

namespace uikit {

namespace {

// Appends the leaves of v depth first: [1, [2, [3]]] adds 1, 2, 3. Dictionary keys are dropped,
// and an empty container adds nothing.
void flattenInto(core::Array& out, const core::Value& v) {
    if (v.isArray()) {
        for (const auto& e : v.arrayValue()) flattenInto(out, e);
    } else if (v.isDictionary()) {
        for (const auto& [k, e] : v.dictionaryValue()) flattenInto(out, e);
    } else {
        out.push_back(v);
    }
}

bool matches(const core::Value& element, const core::Value& candidate, const std::string& selector) {
    if (element.isObject()) {
        core::ObjectRef obj = element.objectValue();
        if (obj && obj->respondsToSelector(selector)) {
            core::Value r = obj->perform(selector, candidate);
            // A number matches when it is not zero, so a compare-style method that returns 0 for
            // equal would match the unequal elements.
            return r.isNumber() ? r.realValue() != 0 : !r.isNull();
        }
        if (selector == "isEqual:") return element == candidate;  // the root class's identity
        // Runs per compared pair, so one element without the method can log once for each element
        // of the other array.
        core::log("%s does not respond to %s", obj ? obj->className().c_str() : "nil", selector.c_str());
        return false;
    }
    if (selector == "isEqual:") return element == candidate;
    core::log("%s values do not respond to %s", core::typeName(element.type()), selector.c_str());
    return false;
}

}  // namespace

core::Array map(const core::Array& a, const Element& block) {
    core::Array out;
    out.reserve(a.size());
    for (const auto& e : a) out.push_back(block(e).value_or(core::Value()));
    return out;
}

// Only nullopt is dropped; a block that returns a null value still adds an element.
core::Array compactMap(const core::Array& a, const Element& block) {
    core::Array out;
    for (const auto& e : a)
        if (auto r = block(e)) out.push_back(std::move(*r));
    return out;
}

core::Array flatMap(const core::Array& a, const Element& block) {
    core::Array out;
    for (const auto& e : a)
        if (auto r = block(e)) flattenInto(out, *r);
    return out;
}

core::Array uniqueMap(const core::Array& a, const Element& block) {
    core::Array out;
    for (const auto& e : a) {
        auto r = block(e);
        if (!r) continue;
        bool seen = false;
        for (const auto& o : out)
            if (o == *r) {
                seen = true;
                break;
            }
        if (!seen) out.push_back(std::move(*r));
    }
    return out;
}

// Compares with kept elements only. If cmp calls numbers at most 1 apart the same, 1, 2, 3 gives
// 1, 3: 2 falls to 1, and 3 is not compared with the dropped 2.
core::Array filteredArrayUsingUniquenessComparator(const core::Array& a, const Uniqueness& cmp) {
    core::Array kept;
    for (const auto& e : a) {
        bool same = false;
        for (const auto& k : kept)
            if (cmp(k, e) == 0) {
                same = true;
                break;
            }
        if (!same) kept.push_back(e);
    }
    return kept;
}

void filterUsingUniquenessComparator(core::Array& a, const Uniqueness& cmp) {
    // Marks first and removes later, because dropped elements still count as earlier ones: with
    // the same cmp, 1, 2, 3 leaves only 1, since 3 matches the dropped 2.
    std::vector<bool> drop(a.size(), false);
    for (size_t i = 1; i < a.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (cmp(a[j], a[i]) == 0) {
                drop[i] = true;
                break;
            }
    core::Array out;
    // All comparisons are done by now, so the elements can be moved out of a.
    for (size_t i = 0; i < a.size(); ++i)
        if (!drop[i]) out.push_back(std::move(a[i]));
    a = std::move(out);
}

std::vector<size_t> indexesOfDifferenceFromArray_comparator(const core::Array& a, const core::Array& other,
                                                            const std::string& selector) {
    std::vector<size_t> out;
    for (size_t i = 0; i < a.size(); ++i) {
        bool found = false;
        for (const auto& o : other)
            if (matches(a[i], o, selector)) {
                found = true;
                break;
            }
        // With an empty other array nothing is found, so all indexes are returned.
        if (!found) out.push_back(i);
    }
    return out;
}

std::vector<size_t> indexesOfDifferenceFromArray(const core::Array& a, const core::Array& other) {
    return indexesOfDifferenceFromArray_comparator(a, other, "isEqual:");
}

core::Array map(const core::Dictionary& d, const KeyValue& block) {
    core::Array out;
    for (const auto& [k, v] : d) out.push_back(block(k, v).value_or(core::Value()));
    return out;
}

core::Array compactMap(const core::Dictionary& d, const KeyValue& block) {
    core::Array out;
    for (const auto& [k, v] : d)
        if (auto r = block(k, v)) out.push_back(std::move(*r));
    return out;
}

core::Array flatMap(const core::Dictionary& d, const KeyValue& block) {
    core::Array out;
    // The block has run for the whole dictionary before flattening starts.
    for (const auto& e : compactMap(d, block)) flattenInto(out, e);
    return out;
}

core::Dictionary mapKeyValues(const core::Dictionary& d, const KeyValue& block) {
    core::Dictionary out;
    for (const auto& [k, v] : d) out.emplace(k, block(k, v).value_or(core::Value()));
    return out;
}

core::Dictionary mapValues(const core::Dictionary& d, const Element& block) {
    core::Dictionary out;
    for (const auto& [k, v] : d) out.emplace(k, block(v).value_or(core::Value()));
    return out;
}

core::Dictionary compactMapValues(const core::Dictionary& d, const Element& block) {
    core::Dictionary out;
    for (const auto& [k, v] : d)
        if (auto r = block(v)) out.emplace(k, std::move(*r));
    return out;
}

std::string key(std::span<const size_t> indexPath) {
    std::string s = "[";
    for (size_t i = 0; i < indexPath.size(); ++i) {
        if (i) s += ';';
        s += std::to_string(indexPath[i]);
    }
    return s + "]";
}

}  // namespace uikit
