/*
 * These tests run the collection helpers on small literal arrays and dictionaries and compare
 * whole results, so order and length are checked along with content. Two ideas run through them: a
 * block returning no value (nullopt) is different from one returning a null Value, and sameness
 * may come from a C++ comparator, from default equality or from a method looked up by name. Most
 * cases are independent of each other; the call recorder is shared by two checks and has to be
 * cleared between them.
 */
#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "uikit/CollectionUtilities.h"

using namespace uikit;
using core::Array;
using core::Dictionary;
using core::Value;

namespace {
// Gives 1 -> 10, 2 -> no result, 3 -> 30, so one short input shows both the gap and what happens
// to its neighbours.
std::optional<Value> nilForTwo(const Value& v) {
    if (v.intValue() == 2) return std::nullopt;
    return Value(v.intValue() * 10);
}

// Two instances with equal tags are still different objects, which lets the difference tests tell
// identity apart from the named comparison.
class Tagged : public core::Object {
    OSTREL_CLASS(Tagged, core::Object)
public:
    explicit Tagged(int t) : tag(t) {}
    static void registerMethods(core::Methods<Tagged>& m) { m.add("hasSameTag:", &Tagged::hasSameTag); }
    Value hasSameTag(const Value& other) {
        // A value that yields no Tagged answers 0, which counts as not the same, instead of being
        // dereferenced.
        auto o = other.objectAs<Tagged>();
        return Value(o && o->tag == tag ? 1 : 0);
    }
    int tag;
};
}  // namespace

TEST(CollectionUtilities, MapKeepsAPlaceForNilAndCompactMapDropsIt) {
    Array in{1, 2, 3};
    EXPECT_EQ(map(in, nilForTwo), (Array{10, Value(), 30}));
    EXPECT_EQ(compactMap(in, nilForTwo), (Array{10, 30}));
    // An explicit null result is an object, not nil: compactMap keeps it.
    EXPECT_EQ(compactMap(in, [](const Value&) { return std::optional<Value>(Value()); }).size(), 3u);
    EXPECT_TRUE(map(Array{}, nilForTwo).empty());
}

TEST(CollectionUtilities, FlatMapFlattensArraysAndDictionaryValuesAtAnyDepth) {
    struct Case {
        const char* name;
        Array input;
        std::function<std::optional<Value>(const Value&)> block;
        Array expected;
    } cases[] = {
        {"nested arrays",
         {1, 2},
         [](const Value& v) -> std::optional<Value> {
             // The first input opens into 1, 2, 3 from three levels, and the second adds a plain 4
             // behind them, so flattening must keep the input's order.
             if (v.intValue() == 1) return Value(Array{1, Array{2, Array{3}}});
             return Value(4);
         },
         {1, 2, 3, 4}},
        {"dictionary values",
         {0},
         [](const Value&) -> std::optional<Value> {
             return Value(Dictionary{{"a", 5}, {"b", Array{6, Dictionary{{"c", 7}}}}});
         },
         {5, 6, 7}},
        {"nil dropped, null kept",
         {1, 2},
         [](const Value& v) -> std::optional<Value> {
             // The first input adds nothing and the second adds one null element, so the expected
             // array has length one, not zero or two.
             if (v.intValue() == 1) return std::nullopt;
             return Value();
         },
         {Value()}},
    };
    for (const auto& c : cases) EXPECT_EQ(flatMap(c.input, c.block), c.expected) << c.name;
}

TEST(CollectionUtilities, UniqueMapKeepsFirstSeenResults) {
    // The results are 1, 0, 1, 0: duplicates are judged on what the block returns, not on the four
    // distinct inputs.
    auto parity = [](const Value& v) { return std::optional<Value>(Value(v.intValue() % 2)); };
    EXPECT_EQ(uniqueMap(Array{1, 2, 3, 4}, parity), (Array{1, 0}));
    EXPECT_EQ(uniqueMap(Array{"b", "a", "b"}, [](const Value& v) { return std::optional<Value>(v); }),
              (Array{"b", "a"}));
}

TEST(CollectionUtilities, UniquenessFiltersAndTheirArgumentOrder) {
    // "The same" when the numbers differ by exactly one: not transitive, so the two filters
    // differ (the copy compares with kept elements, the in-place filter with all earlier ones).
    auto neighbours = [](const Value& a, const Value& b) {
        // Zero means "the same". For 1, 2, 3 the copy drops 2 because of 1, then compares 3 with
        // the kept 1 only and keeps it. In place, 3 is also compared with the dropped 2 and goes,
        // leaving 1.
        return std::abs(a.intValue() - b.intValue()) == 1 ? 0 : 1;
    };
    struct Case {
        Array input;
        Array filtered;
        Array inPlace;
    } cases[] = {
        {{1, 2, 3}, {1, 3}, {1}},
        {{5, 9, 4, 6}, {5, 9}, {5, 9}},
        {{}, {}, {}},
        {{7}, {7}, {7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filteredArrayUsingUniquenessComparator(c.input, neighbours), c.filtered);
        Array a = c.input;
        filterUsingUniquenessComparator(a, neighbours);
        EXPECT_EQ(a, c.inPlace);
    }
    // The earlier element is always the first argument.
    std::vector<std::pair<int, int>> calls;
    auto recording = [&](const Value& a, const Value& b) {
        calls.push_back({a.intValue(), b.intValue()});
        return a.intValue() == b.intValue() ? 0 : 1;
    };
    filteredArrayUsingUniquenessComparator(Array{1, 2, 1}, recording);
    // The last 1 matches the kept 1 at once, so the search stops there and the pair (2, 1) is not
    // asked for.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 2}, {1, 1}}));
    calls.clear();
    Array a{1, 2, 3};
    filterUsingUniquenessComparator(a, recording);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 2}, {1, 3}, {2, 3}}));
    // One object held twice keeps its first place only.
    auto obj = core::make<Tagged>(1);
    // Both places hold an equal value, so removal has to go by position; removing by value would
    // take out the first place too.
    Array twice{Value(obj), 5, Value(obj)};
    filterUsingUniquenessComparator(twice, [](const Value& x, const Value& y) { return x == y ? 0 : 1; });
    EXPECT_EQ(twice, (Array{Value(obj), 5}));
}

TEST(CollectionUtilities, IndexesOfDifference) {
    EXPECT_EQ(indexesOfDifferenceFromArray(Array{"a", "b", "c"}, Array{"c", "a"}), (std::vector<size_t>{1}));
    EXPECT_EQ(indexesOfDifferenceFromArray(Array{1, 2}, Array{}), (std::vector<size_t>{0, 1}));
    EXPECT_TRUE(indexesOfDifferenceFromArray(Array{}, Array{1}).empty());
    // A named method on objects: equal tags match, whatever the identity.
    auto a1 = core::make<Tagged>(1), a2 = core::make<Tagged>(2), b1 = core::make<Tagged>(1);
    EXPECT_EQ(indexesOfDifferenceFromArray_comparator(Array{Value(a1), Value(a2)}, Array{Value(b1)}, "hasSameTag:"),
              (std::vector<size_t>{1}));
    // isEqual: on objects without their own is identity.
    EXPECT_EQ(indexesOfDifferenceFromArray(Array{Value(a1), Value(a2)}, Array{Value(b1), Value(a2)}),
              (std::vector<size_t>{0}));
    // A method nobody has matches nothing, and says so.
    core::LogCapture log;
    // Default equality would match the two "x" strings, so reporting index 0 shows that an unknown
    // method does not fall back to it.
    EXPECT_EQ(indexesOfDifferenceFromArray_comparator(Array{"x"}, Array{"x"}, "noSuchMethod:"),
              (std::vector<size_t>{0}));
    EXPECT_TRUE(log.contains("noSuchMethod:"));
}

TEST(CollectionUtilities, DictionaryMethods) {
    // Written as b, a, c on purpose of order: the expected arrays below come out in key order a,
    // b, c.
    Dictionary d{{"b", 2}, {"a", 1}, {"c", 3}};
    auto kv = [](const std::string& k, const Value& v) -> std::optional<Value> {
        if (k == "b") return std::nullopt;
        return Value(k + std::to_string(v.intValue()));
    };
    EXPECT_EQ(map(d, kv), (Array{"a1", Value(), "c3"}));  // the dictionary's order
    EXPECT_EQ(compactMap(d, kv), (Array{"a1", "c3"}));
    EXPECT_EQ(flatMap(d, [](const std::string&, const Value& v) { return std::optional<Value>(Array{v, Array{v}}); }),
              (Array{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(mapKeyValues(d, kv), (Dictionary{{"a", "a1"}, {"b", Value()}, {"c", "c3"}}));
    EXPECT_EQ(mapValues(d, nilForTwo), (Dictionary{{"a", 10}, {"b", Value()}, {"c", 30}}));
    EXPECT_EQ(compactMapValues(d, nilForTwo), (Dictionary{{"a", 10}, {"c", 30}}));
}

TEST(CollectionUtilities, IndexPathKeys) {
    struct Case {
        std::vector<size_t> path;
        const char* key;
    } cases[] = {{{}, "[]"}, {{2, 0, 7}, "[2;0;7]"}, {{0, 3}, "[0;3]"}, {{18446744073709551615ull}, "[18446744073709551615]"}};
    // The largest 64-bit index must print as an unsigned number; a signed or narrower conversion
    // would change its text.
    for (const auto& c : cases) EXPECT_EQ(key(c.path), c.key);
}
