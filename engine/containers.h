#pragma once
// The engine's small toolbox: a singly linked list, an ordered dictionary keyed by strings
// or integers, heap strings and a mutex that knows its owner.
//
// None of these lock anything; callers hold the engine's mutexes where data is shared.
// Lists never own their values: freeing or clearing a list frees its nodes only, and the
// same holds for dictionary values.

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- EngineList ---------------------------------------------------------------------------
// Values are opaque words: pointers, or a 32-bit float or integer kept in the word
// (listWordFromFloat / listWordToFloat).

struct EngineListNode {
    void* value = nullptr;
    EngineListNode* next = nullptr;
};

struct EngineList {
    int32_t count = 0;
    EngineListNode* head = nullptr;
    EngineListNode* tail = nullptr;
};

EngineList* listNew();
EngineListNode* listAppend(EngineList* list, void* value);
EngineListNode* listPrepend(EngineList* list, void* value);
// Inserts before the node at index; index == count appends; index > count does nothing.
void listInsertAt(EngineList* list, void* value, int32_t index);
// An index at or above the count (or negative) does nothing.
void listRemoveAt(EngineList* list, int32_t index);
void* listGetAt(const EngineList* list, int32_t index);  // null when out of range
void* listFirst(const EngineList* list);
void* listLast(const EngineList* list);
int32_t listCount(const EngineList* list);
int32_t listIndexOf(const EngineList* list, const void* value);  // -1 when absent
// Moves every node of other to the end of list, in order; other is left empty.
void listAppendAll(EngineList* list, EngineList* other);
void listClear(EngineList* list);
void listFree(EngineList* list);  // null does nothing

EngineListNode* listFirstNode(const EngineList* list);  // null for a null or empty list
inline EngineListNode* listNodeNext(const EngineListNode* node) { return node->next; }
inline void* listNodeValue(const EngineListNode* node) { return node->value; }
inline bool listNodeValid(const EngineListNode* node) { return node != nullptr; }

inline void* listWordFromFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return reinterpret_cast<void*>(uintptr_t(bits));
}
inline float listWordToFloat(const void* word) {
    uint32_t bits = uint32_t(reinterpret_cast<uintptr_t>(word));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline void* listWordFromInt(int32_t i) { return reinterpret_cast<void*>(uintptr_t(uint32_t(i))); }
inline int32_t listWordToInt(const void* word) { return int32_t(uint32_t(reinterpret_cast<uintptr_t>(word))); }

// ---- EngineDictionary ---------------------------------------------------------------------
// Keys are either strings (copied into the dictionary; a null key is allowed and sorts before
// every other key) or 32-bit integers. Iteration visits keys from the largest to the
// smallest, which is the order callers of the engine see.
// A string operation on an integer dictionary (or the reverse) finds nothing.

struct EngineDictionary;
struct EngineDictionaryIterator;

EngineDictionary* dictionaryNewWithStringKeys();
EngineDictionary* dictionaryNewWithIntKeys();
// Replaces and returns the old value when the key is present; otherwise inserts and
// returns null. A null dictionary returns null.
void* dictionaryPut(EngineDictionary* dict, const char* key, void* value);
void* dictionaryPut(EngineDictionary* dict, int32_t key, void* value);
void* dictionaryGet(const EngineDictionary* dict, const char* key);
void* dictionaryGet(const EngineDictionary* dict, int32_t key);
int dictionaryContains(const EngineDictionary* dict, const char* key);
int dictionaryContains(const EngineDictionary* dict, int32_t key);
// Removes the entry and returns its value (null when absent).
void* dictionaryRemove(EngineDictionary* dict, const char* key);
void* dictionaryRemove(EngineDictionary* dict, int32_t key);
int32_t dictionaryCount(const EngineDictionary* dict);
// Removes every entry. With a values list, the list is cleared first and then receives every
// value, each one prepended.
void dictionaryClear(EngineDictionary* dict, EngineList* values);
void dictionaryFree(EngineDictionary* dict);  // values are not freed

// Iteration from the largest key to the smallest. Begin gives null for a null or empty
// dictionary; Next past the last key frees the iterator and returns null. An iteration
// left before its end must be freed with dictionaryIteratorFree. The entry under the
// iterator must not be removed while iterating; other changes are allowed.
EngineDictionaryIterator* dictionaryIteratorBegin(const EngineDictionary* dict);
inline bool dictionaryIteratorValid(const EngineDictionaryIterator* it) { return it != nullptr; }
const char* dictionaryIteratorKey(const EngineDictionaryIterator* it);  // string dictionaries
int32_t dictionaryIteratorIntKey(const EngineDictionaryIterator* it);   // integer dictionaries
void* dictionaryIteratorValue(const EngineDictionaryIterator* it);
EngineDictionaryIterator* dictionaryIteratorNext(EngineDictionaryIterator* it);
void dictionaryIteratorFree(EngineDictionaryIterator* it);

// The string-key order: null before any text, then byte-wise comparison.
int dictionaryCompareStrings(const char* a, const char* b);

// ---- Strings ------------------------------------------------------------------------------

char* stringCopy(const char* s);  // malloc'd copy, null for null
void stringFree(char* s);
// Splits a heap copy of s at every separator byte. The list's values point into the copy;
// adjacent separators give empty texts, and a trailing separator a final empty text.
// Free with stringSplitFree. A null s gives an empty list.
EngineList* stringSplit(const char* s, char separator);
void stringSplitFree(EngineList* list);

// Numbers in the engine's text formats (preset and image-descriptor XML) are read as
// "%f" and "%d" would read them in the C locale, whatever the process locale is: leading
// white space is skipped, the longest number prefix counts, and text that holds no number
// gives the fallback.
float stringToFloat(const char* s, float fallback = 0.0f);
int stringToInt(const char* s, int fallback = 0);

// A float from outside input (recordings, presets) as an integer in [lo, hi]: NaN gives lo,
// infinities and values past either end the nearest end; never an undefined conversion.
inline int clampedInt(double v, int lo, int hi) {
    if (!(v >= double(lo))) return lo;  // also NaN
    if (v >= double(hi)) return hi;
    return int(v);
}

// ---- Mutex --------------------------------------------------------------------------------
// Not recursive. It remembers which thread holds it, so that code sending a host callback
// can release it only when the calling thread is the holder.

struct EngineMutex;

EngineMutex* mutexCreate();  // null when allocation fails
void mutexFree(EngineMutex* mutex);
void mutexLock(EngineMutex* mutex);
void mutexUnlock(EngineMutex* mutex);
bool mutexTryLock(EngineMutex* mutex);
bool mutexHeldByCurrentThread(const EngineMutex* mutex);
