/*
 * Exercises the engine's C-style building blocks: a linked list of pointer-sized words, a
 * dictionary kept in descending key order, string splitting, copying and number parsing, and a
 * mutex that knows its holder. The tests that change a list read it back through contents, which
 * compares the walk with the stored count, head and tail, so a broken link shows up even when the
 * values look right. Dictionaries are read through their iterators in the same way. The tests
 * build and free their own objects and share no state, except for the process-wide numeric locale,
 * which one test switches and puts back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <thread>
#include <vector>

#include "engine/containers.h"

namespace {

// Packs an integer into the word that a node stores, so the tests need no allocated payload;
// listWordToInt unpacks it again.
void* w(int i) { return listWordFromInt(i); }

// The list's values in order, checked against count, head and tail.
std::vector<int> contents(const EngineList* l) {
    std::vector<int> out;
    for (EngineListNode* n = listFirstNode(l); listNodeValid(n); n = listNodeNext(n))
        out.push_back(listWordToInt(listNodeValue(n)));
    // A count that an insert or removal forgot to adjust differs from the number of nodes walked.
    EXPECT_EQ(int(out.size()), listCount(l));
    // An emptied list must drop both ends. A tail left pointing at the removed node would make the
    // next append link onto freed memory.
    if (out.empty()) {
        EXPECT_EQ(l->head, nullptr);
        EXPECT_EQ(l->tail, nullptr);
    } else {
        // After the last of {1, 2, 3} is removed, the tail must be node 2 and its link must be
        // cut. A stale tail or an uncut link fails one of these two checks.
        EXPECT_EQ(l->tail->next, nullptr);
        EXPECT_EQ(listWordToInt(listLast(l)), out.back());
    }
    return out;
}

// Builds the list by appending, so the values keep their written order. The caller owns the result
// and ends it with listFree.
EngineList* make(std::initializer_list<int> values) {
    EngineList* l = listNew();
    for (int v : values) listAppend(l, w(v));
    return l;
}

TEST(EngineList, InsertAndRemoveKeepHeadTailAndCount) {
    // With insert set, the word 9 goes in at index; otherwise the node at index is removed.
    // Expected holds the list straight after that one operation.
    struct Case {
        const char* what;
        std::initializer_list<int> start;
        bool insert;
        int index;
        std::vector<int> expected;
    };
    // The limits differ by one: an insert accepts 0 to count inclusive, a removal 0 to count - 1.
    // So index 2 on {1, 2} appends when inserting and changes nothing when removing.
    const Case cases[] = {
        {"insert into empty at 0", {}, true, 0, {9}},
        {"insert at count appends", {1, 2}, true, 2, {1, 2, 9}},
        {"insert at 0 prepends", {1, 2}, true, 0, {9, 1, 2}},
        {"insert in the middle", {1, 2, 3}, true, 2, {1, 2, 9, 3}},
        {"insert above count does nothing", {1, 2}, true, 3, {1, 2}},
        {"insert at negative index does nothing", {1, 2}, true, -1, {1, 2}},
        {"remove the only node", {1}, false, 0, {}},
        {"remove the last node moves the tail", {1, 2, 3}, false, 2, {1, 2}},
        {"remove the head", {1, 2, 3}, false, 0, {2, 3}},
        {"remove in the middle", {1, 2, 3}, false, 1, {1, 3}},
        {"remove at count does nothing", {1, 2}, false, 2, {1, 2}},
        {"remove at negative index does nothing", {1, 2}, false, -1, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineList* l = make(c.start);
        if (c.insert)
            listInsertAt(l, w(9), c.index);
        else
            listRemoveAt(l, c.index);
        EXPECT_EQ(contents(l), c.expected);
        // The tail must really be the last node: a following append lands after it.
        listAppend(l, w(7));
        // Traced for removing index 2 from {1, 2, 3}: {1, 2} is left, and the append must give {1,
        // 2, 7}. That works only if the tail had moved back to node 2.
        std::vector<int> after = c.expected;
        after.push_back(7);
        EXPECT_EQ(contents(l), after);
        listFree(l);
    }
}

TEST(EngineList, AccessAndSearch) {
    // The value 4 appears twice so that the search has to show which one it reports: the first, at
    // index 0.
    EngineList* l = make({4, 5, 4});
    EXPECT_EQ(listWordToInt(listGetAt(l, 1)), 5);
    // The index equal to count is already out of range and gives null, as a negative one does.
    EXPECT_EQ(listGetAt(l, 3), nullptr);
    EXPECT_EQ(listGetAt(l, -1), nullptr);
    EXPECT_EQ(listIndexOf(l, w(4)), 0);
    EXPECT_EQ(listIndexOf(l, w(5)), 1);
    // Absence is -1, because 0 is a valid position.
    EXPECT_EQ(listIndexOf(l, w(6)), -1);
    listPrepend(l, w(1));
    EXPECT_EQ(contents(l), (std::vector<int>{1, 4, 5, 4}));
    // Clearing empties the list but keeps the list object, which still has to be freed below.
    listClear(l);
    EXPECT_EQ(contents(l), std::vector<int>{});
    EXPECT_EQ(listFirst(l), nullptr);
    EXPECT_EQ(listLast(l), nullptr);
    listFree(l);
    EXPECT_EQ(listFirstNode(nullptr), nullptr);
}

// The nodes change owner rather than being copied. The source must therefore forget them, or the
// two listFree calls at the end would free the same nodes twice.
TEST(EngineList, AppendAllMovesEveryNode) {
    struct Case {
        std::initializer_list<int> a, b;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{}, {1, 2}, {1, 2}},  // onto an empty list: takes over head, tail and count
        {{1}, {2, 3}, {1, 2, 3}},
        {{1, 2}, {}, {1, 2}},
    };
    for (const Case& c : cases) {
        EngineList* a = make(c.a);
        EngineList* b = make(c.b);
        listAppendAll(a, b);
        EXPECT_EQ(contents(a), c.expected);
        EXPECT_EQ(contents(b), std::vector<int>{});
        listAppend(b, w(8));  // the emptied list is usable again
        EXPECT_EQ(contents(b), std::vector<int>{8});
        listFree(a);
        listFree(b);
    }
}

// Compares bits with memcmp because == treats 0.0f and -0.0f as equal and would miss a lost sign.
TEST(EngineList, FloatWordsKeepTheirBits) {
    for (float f : {0.0f, -0.0f, 1.5f, -3.25e-7f, 1e30f}) {
        float back = listWordToFloat(listWordFromFloat(f));
        EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0) << f;
    }
}

// Collects the keys in iteration order. A null key is written as "<null>", since a std::string
// cannot be built from a null pointer.
std::vector<std::string> stringKeysInOrder(const EngineDictionary* d) {
    std::vector<std::string> keys;
    for (auto* it = dictionaryIteratorBegin(d); dictionaryIteratorValid(it); it = dictionaryIteratorNext(it)) {
        const char* k = dictionaryIteratorKey(it);
        keys.push_back(k ? k : "<null>");
    }
    return keys;
}

// Keys compare byte by byte, not as numbers: "texture#3" comes before "texture#12" in descending
// order because '3' is greater than '1' at the first difference. Null is a real key here, with its
// own value, and sorts below the others.
TEST(EngineDictionary, StringKeysIterateFromLargestToSmallestWithNullLowest) {
    EngineDictionary* d = dictionaryNewWithStringKeys();
    int values[5];
    const char* keys[] = {"mask", "b", nullptr, "texture#12", "texture#3"};
    // A put returns the value it displaced, so null means that the key was new.
    for (int i = 0; i < 5; i++) EXPECT_EQ(dictionaryPut(d, keys[i], &values[i]), nullptr);
    EXPECT_EQ(dictionaryCount(d), 5);
    EXPECT_EQ(stringKeysInOrder(d), (std::vector<std::string>{"texture#3", "texture#12", "mask", "b", "<null>"}));
    EXPECT_EQ(dictionaryGet(d, nullptr), &values[2]);
    EXPECT_EQ(dictionaryContains(d, "mask"), 1);
    EXPECT_EQ(dictionaryContains(d, "Mask"), 0);
    // The iteration leaves the dictionary intact: a second one gives the same.
    EXPECT_EQ(stringKeysInOrder(d).size(), 5u);
    dictionaryFree(d);
}

TEST(EngineDictionary, PutExistingKeyReplacesWithoutCopyingAgain) {
    EngineDictionary* d = dictionaryNewWithStringKeys();
    int a = 1, b = 2;
    char key[] = "grain";
    EXPECT_EQ(dictionaryPut(d, key, &a), nullptr);
    key[0] = 'G';  // the dictionary holds its own copy of the key
    EXPECT_EQ(dictionaryGet(d, "grain"), &a);
    // The displaced pointer comes back to the caller, who may need to release it, and the count
    // stays at 1.
    EXPECT_EQ(dictionaryPut(d, "grain", &b), &a);
    EXPECT_EQ(dictionaryCount(d), 1);
    EXPECT_EQ(dictionaryGet(d, "grain"), &b);
    EXPECT_EQ(dictionaryRemove(d, "grain"), &b);
    EXPECT_EQ(dictionaryRemove(d, "grain"), nullptr);
    EXPECT_EQ(dictionaryCount(d), 0);
    // An empty dictionary has a null iterator, so a loop over it ends before its first step.
    EXPECT_EQ(dictionaryIteratorBegin(d), nullptr);
    dictionaryFree(d);
}

// INT32_MAX - INT32_MIN is 4294967295, which wraps to -1 in 32 bits. A comparison by subtraction
// would thus place the largest key below the smallest.
TEST(EngineDictionary, IntKeysOrderWithoutOverflow) {
    EngineDictionary* d = dictionaryNewWithIntKeys();
    int v = 0;
    // A difference of these keys overflows 32 bits; the order must still hold.
    for (int32_t k : {0, INT32_MIN, INT32_MAX, -1, 7}) dictionaryPut(d, k, &v);
    std::vector<int32_t> order;
    for (auto* it = dictionaryIteratorBegin(d); it; it = dictionaryIteratorNext(it))
        order.push_back(dictionaryIteratorIntKey(it));
    EXPECT_EQ(order, (std::vector<int32_t>{INT32_MAX, 7, 0, -1, INT32_MIN}));
    // String operations on an integer dictionary find nothing.
    EXPECT_EQ(dictionaryGet(d, "0"), nullptr);
    // Null is also what a successful put of a new key returns, so the unchanged count on the next
    // line is what shows the refusal.
    EXPECT_EQ(dictionaryPut(d, "0", &v), nullptr);
    EXPECT_EQ(dictionaryCount(d), 5);
    dictionaryFree(d);
}

TEST(EngineDictionary, OneEntryIteratesOnceAndEarlyExitIsFreed) {
    EngineDictionary* d = dictionaryNewWithStringKeys();
    int v = 0;
    dictionaryPut(d, "only", &v);
    auto* it = dictionaryIteratorBegin(d);
    ASSERT_TRUE(dictionaryIteratorValid(it));
    EXPECT_STREQ(dictionaryIteratorKey(it), "only");
    EXPECT_EQ(dictionaryIteratorValue(it), &v);
    EXPECT_EQ(dictionaryIteratorNext(it), nullptr);
    dictionaryPut(d, "another", &v);
    dictionaryIteratorFree(dictionaryIteratorBegin(d));  // left before its end
    // "only" comes first because 'o' is greater than 'a'; the order of insertion plays no part.
    EXPECT_EQ(stringKeysInOrder(d), (std::vector<std::string>{"only", "another"}));
    dictionaryFree(d);
}

TEST(EngineDictionary, ClearHandsOverEveryValueAndNullDictionaryIsHarmless) {
    EngineDictionary* d = dictionaryNewWithStringKeys();
    // Only the addresses serve as values, so the array is left uninitialised.
    int vals[3];
    dictionaryPut(d, "a", &vals[0]);
    dictionaryPut(d, "b", &vals[1]);
    dictionaryPut(d, "c", &vals[2]);
    EngineList* out = listNew();
    listAppend(out, w(99));  // cleared first
    // The output list is emptied before it is filled: it ends with 3 entries, not 4, and the 99 is
    // gone. The checks below accept the values in whatever order they arrive.
    dictionaryClear(d, out);
    EXPECT_EQ(listCount(out), 3);
    for (int i = 0; i < 3; i++) EXPECT_GE(listIndexOf(out, &vals[i]), 0);
    EXPECT_EQ(listIndexOf(out, w(99)), -1);
    EXPECT_EQ(dictionaryCount(d), 0);
    dictionaryPut(d, "a", &vals[0]);  // usable after clearing
    EXPECT_EQ(dictionaryCount(d), 1);
    dictionaryFree(d);
    listFree(out);

    // With a null dictionary each call gives its empty result: null for pointers, 0 for counts and
    // tests.
    EXPECT_EQ(dictionaryPut(nullptr, "a", &vals[0]), nullptr);
    EXPECT_EQ(dictionaryGet(nullptr, "a"), nullptr);
    EXPECT_EQ(dictionaryContains(nullptr, 3), 0);
    EXPECT_EQ(dictionaryCount(nullptr), 0);
    EXPECT_EQ(dictionaryIteratorBegin(nullptr), nullptr);
    dictionaryClear(nullptr, nullptr);
    dictionaryFree(nullptr);
}

TEST(EngineDictionary, CompareStrings) {
    EXPECT_EQ(dictionaryCompareStrings(nullptr, nullptr), 0);
    EXPECT_LT(dictionaryCompareStrings(nullptr, ""), 0);
    EXPECT_GT(dictionaryCompareStrings("", nullptr), 0);
    EXPECT_LT(dictionaryCompareStrings("a", "b"), 0);
    // As an unsigned byte 0xe9 is 233, above 'a' at 97. As a signed char it would be -23 and sort
    // below.
    EXPECT_LT(dictionaryCompareStrings("a", "\xe9"), 0);  // bytes compare as unsigned
}

// Copies the fields into strings before stringSplitFree releases the list, so the result outlives
// it.
std::vector<std::string> split(const char* s, char sep) {
    std::vector<std::string> out;
    EngineList* l = stringSplit(s, sep);
    for (auto* n = listFirstNode(l); n; n = listNodeNext(n)) out.push_back(static_cast<const char*>(listNodeValue(n)));
    stringSplitFree(l);
    return out;
}

// A text with n separators has n + 1 fields: "a:b:" has two and gives "a", "b" and an empty one.
// Empty text therefore has one field, while null text has none.
TEST(EngineStrings, SplitKeepsEmptyFields) {
    struct Case {
        const char* text;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"a:b:", {"a", "b", ""}},
        {"", {""}},
        {":", {"", ""}},
        {"a::b", {"a", "", "b"}},
        {"grains/a.png", {"grains/a.png"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.text, ':'), c.fields) << c.text;
    // Null text still gives a list, which the caller must free like any other.
    EngineList* none = stringSplit(nullptr, ':');
    EXPECT_EQ(listCount(none), 0);
    stringSplitFree(none);
}

TEST(EngineStrings, CopyAndFree) {
    EXPECT_EQ(stringCopy(nullptr), nullptr);
    const char text[] = "brushDab:0.6";
    char* copy = stringCopy(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    stringFree(copy);
    stringFree(nullptr);
}

TEST(EngineStrings, NumbersReadInTheCLocaleWhateverTheProcessLocale) {
    // A locale with a decimal comma, when the system has one.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the pointer
    // refers to.
    std::string saved = previous ? previous : "C";
    // The French locale is tried only if the German one is not installed. With neither, the cases
    // still run under the current locale, and the failure message says which situation held.
    bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    struct Case {
        const char* text;
        float value;
    };
    // Leading blanks are skipped and reading stops at the first character that cannot continue the
    // number, so "3.5px" is 3.5. "1,5" must give 1 even where the locale's decimal sign is a
    // comma.
    const Case cases[] = {
        {"256", 256.0f}, {"0.5", 0.5f},  {"  12.25", 12.25f}, {"3.5px", 3.5f}, {"-1e2", -100.0f},
        {"abc", 0.0f},   {"", 0.0f},     {"1,5", 1.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(stringToFloat(c.text), c.value) << c.text << " comma locale " << comma;
    // The second argument is returned when there is nothing to read; without it the result for
    // such text is 0.
    EXPECT_FLOAT_EQ(stringToFloat(nullptr, 7.0f), 7.0f);
    EXPECT_EQ(stringToInt("42"), 42);
    EXPECT_EQ(stringToInt(" -7x"), -7);
    EXPECT_EQ(stringToInt("x", 5), 5);
    // The value is beyond 2147483647 and is clamped there instead of wrapping.
    EXPECT_EQ(stringToInt("99999999999"), INT32_MAX);
    // The locale belongs to the whole process, so it is put back for later tests. The checks above
    // are EXPECTs, which do not return early and skip this line.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(EngineMutex, KnowsWhichThreadHoldsIt) {
    EngineMutex* m = mutexCreate();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(mutexHeldByCurrentThread(m));
    mutexLock(m);
    EXPECT_TRUE(mutexHeldByCurrentThread(m));
    // Both start as true, the failing value, so the test passes only if the thread really wrote
    // its answers.
    bool otherSeesHeld = true, otherLocked = true;
    std::thread t([&] {
        otherSeesHeld = mutexHeldByCurrentThread(m);
        otherLocked = mutexTryLock(m);
    });
    // The join comes before the two flags are read; without it the reads would race with the
    // thread's writes.
    t.join();
    EXPECT_FALSE(otherSeesHeld);
    EXPECT_FALSE(otherLocked);
    mutexUnlock(m);
    EXPECT_FALSE(mutexHeldByCurrentThread(m));
    EXPECT_FALSE(mutexHeldByCurrentThread(nullptr));
    mutexFree(m);
}

}  // namespace
