/*
 * Implements the engine's containers, string helpers and mutex. The list keeps head, tail and
 * count in step through every change, so appending and joining need no walk, while access by index
 * walks from the head. The dictionary wraps a std::map whose comparator is chosen at creation; the
 * public calls first check that the key kind fits, then share the same private put, get and
 * remove. Its iterators step backwards through the map. Splitting a string builds on the list,
 * whose nodes then point into one heap copy.
 */
#include "engine/containers.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>

// ---- EngineList ---------------------------------------------------------------------------

EngineList* listNew() { return new EngineList; }

EngineListNode* listAppend(EngineList* list, void* value) {
    auto* node = new EngineListNode{value, nullptr};
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    list->count++;
    return node;
}

EngineListNode* listPrepend(EngineList* list, void* value) {
    auto* node = new EngineListNode{value, list->head};
    list->head = node;
    if (!list->tail) list->tail = node;
    list->count++;
    return node;
}

// Appending and prepending are delegated because they also move tail or head. The rest links
// strictly inside the chain, so neither end changes.
void listInsertAt(EngineList* list, void* value, int32_t index) {
    if (index < 0 || index > list->count) return;
    if (index == list->count) {
        listAppend(list, value);
        return;
    }
    if (index == 0) {
        listPrepend(list, value);
        return;
    }
    EngineListNode* prev = list->head;
    // Stops on the node before the insertion point: for index 2 the loop runs once and leaves prev
    // on node 1.
    for (int32_t i = 1; i < index; i++) prev = prev->next;
    prev->next = new EngineListNode{value, prev->next};
    list->count++;
}

void listRemoveAt(EngineList* list, int32_t index) {
    if (index < 0 || index >= list->count) return;
    EngineListNode* prev = nullptr;
    EngineListNode* node = list->head;
    for (int32_t i = 0; i < index; i++) {
        prev = node;
        node = node->next;
    }
    if (prev)
        prev->next = node->next;
    else
        list->head = node->next;
    // Removing the last node moves tail back to its predecessor. For a single node prev is null,
    // so head and tail both end up null.
    if (list->tail == node) list->tail = prev;
    delete node;
    list->count--;
}

void* listGetAt(const EngineList* list, int32_t index) {
    if (index < 0 || index >= list->count) return nullptr;
    EngineListNode* node = list->head;
    for (int32_t i = 0; i < index; i++) node = node->next;
    return node->value;
}

void* listFirst(const EngineList* list) { return list->head ? list->head->value : nullptr; }
void* listLast(const EngineList* list) { return list->tail ? list->tail->value : nullptr; }
int32_t listCount(const EngineList* list) { return list->count; }

int32_t listIndexOf(const EngineList* list, const void* value) {
    int32_t i = 0;
    for (EngineListNode* n = list->head; n; n = n->next, i++)
        if (n->value == value) return i;
    return -1;
}

// Relinks the nodes without copying, at the same cost for any length. Appending a list to itself
// must be refused: it would close the chain into a ring and then empty the list.
void listAppendAll(EngineList* list, EngineList* other) {
    if (!other || other == list || other->count == 0) return;
    if (list->tail)
        list->tail->next = other->head;
    else
        list->head = other->head;
    list->tail = other->tail;
    list->count += other->count;
    // The nodes now belong to list; other must forget them, or freeing both lists would delete
    // them twice.
    other->head = other->tail = nullptr;
    other->count = 0;
}

void listClear(EngineList* list) {
    EngineListNode* n = list->head;
    while (n) {
        // The successor is read before the node holding it is deleted.
        EngineListNode* next = n->next;
        delete n;
        n = next;
    }
    list->head = list->tail = nullptr;
    list->count = 0;
}

void listFree(EngineList* list) {
    if (!list) return;
    listClear(list);
    delete list;
}

EngineListNode* listFirstNode(const EngineList* list) { return list ? list->head : nullptr; }

// ---- EngineDictionary ---------------------------------------------------------------------

namespace {

struct DictKey {
    bool null = false;
    std::string text;
    int32_t number = 0;
};

// Orders the map by number or by text. In string mode a null key comes before every text, and two
// null keys count as the same key, so at most one is stored.
struct DictLess {
    bool stringKeys = true;
    bool operator()(const DictKey& a, const DictKey& b) const {
        if (!stringKeys) return a.number < b.number;
        if (a.null || b.null) return a.null && !b.null;
        return a.text < b.text;  // char_traits<char> compares bytes as unsigned
    }
};

using DictMap = std::map<DictKey, void*, DictLess>;

// The null flag keeps a null key distinct from an empty text. The text is copied, so the caller's
// buffer may go away after the call.
DictKey stringKey(const char* key) {
    DictKey k;
    if (key)
        k.text = key;
    else
        k.null = true;
    return k;
}

DictKey intKey(int32_t key) {
    DictKey k;
    k.number = key;
    return k;
}

}  // namespace

struct EngineDictionary {
    explicit EngineDictionary(bool strings) : stringKeys(strings), map(DictLess{strings}) {}
    bool stringKeys;
    DictMap map;
};

struct EngineDictionaryIterator {
    const EngineDictionary* dict;
    DictMap::const_iterator current;
};

EngineDictionary* dictionaryNewWithStringKeys() { return new EngineDictionary(true); }
EngineDictionary* dictionaryNewWithIntKeys() { return new EngineDictionary(false); }

namespace {
void* put(EngineDictionary* dict, DictKey key, void* value) {
    // try_emplace leaves an existing entry untouched, so the old value can still be read before it
    // is overwritten.
    auto [it, inserted] = dict->map.try_emplace(std::move(key), value);
    if (inserted) return nullptr;
    void* old = it->second;
    it->second = value;
    return old;
}
void* get(const EngineDictionary* dict, const DictKey& key) {
    auto it = dict->map.find(key);
    return it == dict->map.end() ? nullptr : it->second;
}
void* remove(EngineDictionary* dict, const DictKey& key) {
    auto it = dict->map.find(key);
    if (it == dict->map.end()) return nullptr;
    void* value = it->second;
    dict->map.erase(it);
    return value;
}
}  // namespace

void* dictionaryPut(EngineDictionary* dict, const char* key, void* value) {
    // A refused put returns null just as a fresh insert does, and the value is not stored.
    if (!dict || !dict->stringKeys) return nullptr;
    return put(dict, stringKey(key), value);
}
void* dictionaryPut(EngineDictionary* dict, int32_t key, void* value) {
    if (!dict || dict->stringKeys) return nullptr;
    return put(dict, intKey(key), value);
}
void* dictionaryGet(const EngineDictionary* dict, const char* key) {
    if (!dict || !dict->stringKeys) return nullptr;
    return get(dict, stringKey(key));
}
void* dictionaryGet(const EngineDictionary* dict, int32_t key) {
    if (!dict || dict->stringKeys) return nullptr;
    return get(dict, intKey(key));
}
// Tells an absent key from one stored with a null value; dictionaryGet returns null for both.
int dictionaryContains(const EngineDictionary* dict, const char* key) {
    if (!dict || !dict->stringKeys) return 0;
    return dict->map.count(stringKey(key)) ? 1 : 0;
}
int dictionaryContains(const EngineDictionary* dict, int32_t key) {
    if (!dict || dict->stringKeys) return 0;
    return dict->map.count(intKey(key)) ? 1 : 0;
}
void* dictionaryRemove(EngineDictionary* dict, const char* key) {
    if (!dict || !dict->stringKeys) return nullptr;
    return remove(dict, stringKey(key));
}
void* dictionaryRemove(EngineDictionary* dict, int32_t key) {
    if (!dict || dict->stringKeys) return nullptr;
    return remove(dict, intKey(key));
}
int32_t dictionaryCount(const EngineDictionary* dict) { return dict ? int32_t(dict->map.size()) : 0; }

void dictionaryClear(EngineDictionary* dict, EngineList* values) {
    if (!dict) return;
    if (values) {
        listClear(values);
        // Walks from the largest key down and prepends, so the list ends in ascending key order:
        // keys 3, 2, 1 are visited and the values come out for 1, 2, 3.
        for (auto it = dict->map.rbegin(); it != dict->map.rend(); ++it) listPrepend(values, it->second);
    }
    dict->map.clear();
}

void dictionaryFree(EngineDictionary* dict) { delete dict; }

EngineDictionaryIterator* dictionaryIteratorBegin(const EngineDictionary* dict) {
    if (!dict || dict->map.empty()) return nullptr;
    // Starts at the largest key; the empty check above is what makes stepping back from end()
    // valid. Map iterators survive inserts and the removal of other entries.
    return new EngineDictionaryIterator{dict, std::prev(dict->map.end())};
}

// Points at the text stored in the entry, valid only while that entry exists. Null also stands for
// an entry whose key is null.
const char* dictionaryIteratorKey(const EngineDictionaryIterator* it) {
    if (!it || !it->dict->stringKeys || it->current->first.null) return nullptr;
    return it->current->first.text.c_str();
}

int32_t dictionaryIteratorIntKey(const EngineDictionaryIterator* it) {
    if (!it || it->dict->stringKeys) return 0;
    return it->current->first.number;
}

void* dictionaryIteratorValue(const EngineDictionaryIterator* it) { return it ? it->current->second : nullptr; }

EngineDictionaryIterator* dictionaryIteratorNext(EngineDictionaryIterator* it) {
    if (!it) return nullptr;
    // The smallest key has been visited: the iterator is freed here, so the caller must continue
    // with the returned pointer and not the one passed in.
    if (it->current == it->dict->map.begin()) {
        delete it;
        return nullptr;
    }
    --it->current;
    return it;
}

void dictionaryIteratorFree(EngineDictionaryIterator* it) { delete it; }

// Matches the order of DictLess in string mode: strcmp also compares bytes as unsigned, and two
// nulls are equal.
int dictionaryCompareStrings(const char* a, const char* b) {
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return std::strcmp(a, b);
}

// ---- Strings ------------------------------------------------------------------------------

char* stringCopy(const char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, s, n);
    return copy;
}

void stringFree(char* s) { std::free(s); }

EngineList* stringSplit(const char* s, char separator) {
    EngineList* list = listNew();
    char* copy = stringCopy(s);
    if (!copy) return list;
    // The first value is the start of the allocated copy, which stringSplitFree relies on to free
    // it.
    listAppend(list, copy);
    // Cuts the copy in place: "a,,b" split at a comma gives "a", an empty text and "b". Each cut
    // byte becomes the end of the text before it.
    for (char* p = copy; *p; p++) {
        if (*p == separator) {
            *p = '\0';
            listAppend(list, p + 1);
        }
    }
    return list;
}

void stringSplitFree(EngineList* list) {
    if (!list) return;
    // Frees the whole copy through the first value, so that node must still be first in the list.
    // It has to happen before the nodes are freed; an empty list gives null, which free ignores.
    std::free(listFirst(list));
    listFree(list);
}

namespace {
// Created once, on first use, and kept for the life of the process. It keeps the decimal point a
// dot when the process locale uses a comma.
locale_t cLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}
}  // namespace

float stringToFloat(const char* s, float fallback) {
    if (!s) return fallback;
    char* end = nullptr;
    float v = strtof_l(s, &end, cLocale());
    // An untouched end means no number was found. Trailing text is ignored, so "1.5px" gives 1.5.
    return end == s ? fallback : v;
}

int stringToInt(const char* s, int fallback) {
    if (!s) return fallback;
    char* end = nullptr;
    errno = 0;
    // Digits beyond the range of long saturate at its ends, so the clamps below still give the
    // nearest int.
    long v = strtol_l(s, &end, 10, cLocale());
    if (end == s) return fallback;
    // "%d" wraps silently; keep the result inside int instead.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int(v);
}

// ---- Mutex --------------------------------------------------------------------------------

struct EngineMutex {
    std::mutex mutex;
    // The default id stands for no thread, so an unlocked mutex matches no caller.
    std::atomic<std::thread::id> owner{};
};

EngineMutex* mutexCreate() { return new (std::nothrow) EngineMutex; }
void mutexFree(EngineMutex* m) { delete m; }

void mutexLock(EngineMutex* m) {
    m->mutex.lock();
    m->owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool mutexTryLock(EngineMutex* m) {
    // A failed attempt leaves owner alone, since another thread may hold the mutex.
    if (!m->mutex.try_lock()) return false;
    m->owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

void mutexUnlock(EngineMutex* m) {
    // Cleared while still holding the mutex; after the unlock it could wipe out the id just stored
    // by the next holder.
    m->owner.store(std::thread::id(), std::memory_order_relaxed);
    m->mutex.unlock();
}

bool mutexHeldByCurrentThread(const EngineMutex* m) {
    // Relaxed order is enough: only the calling thread ever stores its own id, and a thread sees
    // its own stores in order. Another holder's id, current or stale, simply compares unequal.
    return m && m->owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}
