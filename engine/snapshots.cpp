// Layer snapshots, the saver queue and its thread.

#include "engine/snapshots.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <future>
#include <mutex>
#include <system_error>
#include <string>
#include <vector>

#include "engine/undo_names.h"

namespace {

struct SnapshotGlobals {
    std::mutex mutex;
    std::condition_variable changed;  // the queue shrank or a write finished
    EngineList* queue = nullptr;
    WorkerThread* saver = nullptr;
    int writing = 0;            // a write under way (guarded by mutex)
    bool hold = false;          // tests and benchmarks: the saver waits
    std::atomic<int> live{0};   // snapshots alive
    uint32_t fileCounter = 0;   // drawing thread only; never reset
    const SnapshotSource* testSource = nullptr;  // snapshotSourceReplaceForTest
    size_t memoryCap = kSnapshotMemoryCap;  // pixels waiting for the saver, at most
    size_t writingBytes = 0;               // the pixels of the write under way
    uint8_t* writingPixels = nullptr;      // the pixels the saver is writing
    bool writingPixelsReplaced = false;    // a swap replaced them: the saver frees them
    void (*writeHook)() = nullptr;         // tests: runs before each write, unlocked
};

SnapshotGlobals& globals() {
    static SnapshotGlobals* g = new SnapshotGlobals;  // lives as long as the process
    return *g;
}

std::once_flag gInitOnce;

// Pixel buffers of a megabyte or more are mapped on their own (see snapshotSystemInit), so
// each new one arrives as untouched pages: filling a 12 MiB one costs three thousand page
// faults, several times what the read or the inflate that fills it costs. The last few freed
// are kept for the next buffer of the same length: an undo inflates its file into one and
// reads the layer's pixels for the redo into another, both as long as the snapshot the
// stroke freed once it was saved. At most kSnapshotPoolCap bytes are kept; smaller buffers
// come from the allocator's heaps, whose pages are in use already.
struct PixelPool {
    std::mutex mutex;  // taken last: never held while taking the snapshot mutex
    std::vector<std::pair<uint8_t*, size_t>> kept;  // oldest first
    size_t bytes = 0;
};
constexpr size_t kPooledMinimum = size_t(1) << 20;

PixelPool& pixelPool() {
    static PixelPool* pool = new PixelPool;  // lives as long as the process
    return *pool;
}

uint8_t* pixelsAllocate(size_t length) {
    if (length >= kPooledMinimum) {
        PixelPool& pool = pixelPool();
        std::lock_guard lock(pool.mutex);
        for (size_t i = pool.kept.size(); i-- > 0;) {
            if (pool.kept[i].second != length) continue;
            uint8_t* pixels = pool.kept[i].first;
            pool.kept.erase(pool.kept.begin() + long(i));
            pool.bytes -= length;
            return pixels;
        }
    }
    return static_cast<uint8_t*>(std::malloc(length));
}

void pixelsFree(uint8_t* pixels, size_t length) {
    if (!pixels) return;
    if (length >= kPooledMinimum && length <= kSnapshotPoolCap) {
        PixelPool& pool = pixelPool();
        std::lock_guard lock(pool.mutex);
        while (!pool.kept.empty() && pool.bytes + length > kSnapshotPoolCap) {
            std::free(pool.kept.front().first);
            pool.bytes -= pool.kept.front().second;
            pool.kept.erase(pool.kept.begin());
        }
        pool.kept.emplace_back(pixels, length);
        pool.bytes += length;
        return;
    }
    std::free(pixels);
}

char* nextFileName() {
    char name[64];
    std::snprintf(name, sizeof name, "stack#%u.bytes", globals().fileCounter++);
    return stringCopy(name);
}

size_t pixelBytes(const LayerSnapshot* snapshot) {
    return snapshot && snapshot->pixels ? size_t(snapshot->width) * size_t(snapshot->height) * 4 : 0;
}

void freeSnapshotRecord(LayerSnapshot* snapshot) {
    if (snapshot->fileName) hostDeleteTempFile(nullptr, snapshot->fileName);
    stringFree(snapshot->fileName);
    pixelsFree(snapshot->pixels, pixelBytes(snapshot));
    delete snapshot;
    globals().live.fetch_sub(1);
}

void saverLoop(void*);

// The pixels queued for the saver or being written; the caller holds the mutex.
size_t queuedBytesLocked() {
    SnapshotGlobals& g = globals();
    size_t bytes = g.writingBytes;
    for (EngineListNode* n = listFirstNode(g.queue); listNodeValid(n); n = listNodeNext(n))
        bytes += pixelBytes(static_cast<const LayerSnapshot*>(listNodeValue(n)));
    return bytes;
}

// A new snapshot of `length` bytes waits while the saver is that far behind, so that strokes
// made faster than their snapshots are written do not pile up their pixels in memory. It
// never waits for a held saver, for an empty queue, or longer than a few seconds.
void waitForRoom(size_t length) {
    SnapshotGlobals& g = globals();
    std::unique_lock lock(g.mutex);
    g.changed.wait_for(lock, std::chrono::seconds(5), [&] {
        const size_t queued = queuedBytesLocked();
        return g.hold || queued == 0 || queued + length <= g.memoryCap || !workerThreadIsRunning(g.saver);
    });
}

// The caller holds the mutex.
void enqueueLocked(LayerSnapshot* snapshot) {
    SnapshotGlobals& g = globals();
    snapshot->pendingSaves += 1;
    listAppend(g.queue, snapshot);
    if (!workerThreadIsRunning(g.saver)) {
        // The previous run has set its stop flag under this mutex and takes it no more, so it
        // can be joined here without waiting on us.
        workerThreadStop(g.saver);
        if (!workerThreadStart(g.saver)) {
            engineLog(0, "DRAWING_RENDERER", "Snapshot saver could not start; pixels stay in memory.\n");
            // Nothing will drain the queue: take the entry back, the snapshot keeps its pixels.
            listRemoveAt(g.queue, listIndexOf(g.queue, snapshot));
            snapshot->pendingSaves -= 1;
        }
    }
}

void saverLoop(void*) {
    SnapshotGlobals& g = globals();
    std::unique_lock lock(g.mutex);
    g.changed.wait(lock, [&] { return !g.hold; });
    if (listCount(g.queue) == 0) {
        workerThreadRequestStop(g.saver);
        g.changed.notify_all();
        return;
    }
    auto* snapshot = static_cast<LayerSnapshot*>(listFirst(g.queue));
    listRemoveAt(g.queue, 0);
    g.writing = 1;
    if (snapshot->fileName && snapshot->pixels && !snapshot->freeWhenSaved) {
        std::string name = snapshot->fileName;
        const size_t length = size_t(snapshot->width) * size_t(snapshot->height) * 4;
        // The snapshot's own pixels are written, without a copy: while the mutex is released
        // they are only read (an undo reads them too), and a re-snapshot that replaces them
        // leaves them to this loop to free (g.writingPixels).
        const uint8_t* pixels = g.writingPixels = snapshot->pixels;
        g.writingBytes = length;
        void (*hook)() = g.writeHook;
        lock.unlock();
        if (hook) hook();
        const bool written = hostSaveTempFile(nullptr, pixels, length, name.c_str());
        lock.lock();
        const bool sameFile = snapshot->fileName && name == snapshot->fileName;
        if (written && sameFile) {
            pixelsFree(snapshot->pixels, length);  // the file holds them now
            snapshot->pixels = nullptr;
        } else if (written) {
            // Re-snapshotted meanwhile: this file belongs to no one.
            hostDeleteTempFile(nullptr, name.c_str());
        } else {
            engineLog(0, "DRAWING_RENDERER", "Snapshot %s not written; pixels stay in memory.\n", name.c_str());
        }
        if (g.writingPixelsReplaced) pixelsFree(g.writingPixels, length);
        g.writingPixels = nullptr;
        g.writingPixelsReplaced = false;
    }
    snapshot->pendingSaves -= 1;
    if (snapshot->pendingSaves <= 0 && snapshot->freeWhenSaved) freeSnapshotRecord(snapshot);
    g.writing = 0;
    g.writingBytes = 0;
    g.changed.notify_all();
}

// Index and flag of a "layer#" name (defaults 4294967295 and 1).
void parseLayerName(const char* name, uint32_t* index, uint32_t* flag) {
    uint32_t values[2] = {kUndoUnparsedIndex, 1};
    undoNameParse(name, "layer#", values, 2);
    *index = values[0];
    *flag = values[1];
}

const SnapshotSource& currentSource() {
    const SnapshotSource* test = globals().testSource;
    return test ? *test : rendererSnapshotSource();
}

bool resolveLayer(uint32_t index, SnapshotLayer* out) {
    const SnapshotSource& source = currentSource();
    return source.resolve && source.resolve(index, out) && out->read && out->write;
}

bool validRect(const LayerSnapshot* s, const SnapshotLayer& layer) {
    return s->x >= 0 && s->y >= 0 && s->width >= 0 && s->height >= 0 && int64_t(s->x) + s->width <= layer.width &&
           int64_t(s->y) + s->height <= layer.height;
}

}  // namespace

void snapshotSourceReplaceForTest(const SnapshotSource* source) { globals().testSource = source; }

namespace {
// At exit the saver is released from a hold, finishes the write under way and is joined, so no
// thread is left running (or finished and unjoined) while the process tears down.
void saverAtExit() {
    SnapshotGlobals& g = globals();
    {
        std::lock_guard lock(g.mutex);
        g.hold = false;
        g.changed.notify_all();
    }
    workerThreadStop(g.saver);
}
}  // namespace

void snapshotSystemInit() {
    std::call_once(gInitOnce, [] {
        SnapshotGlobals& g = globals();
        g.queue = listNew();
        g.saver = workerThreadNew(nullptr, saverLoop, nullptr, nullptr);
        std::atexit(saverAtExit);
        // Snapshot pixels, the saver's copies and their compressed bytes are megabytes each
        // and short-lived, allocated on one thread and freed on another. Left to the
        // allocator's sliding threshold they come from the heaps, which keep them once freed
        // (the resident set grew by hundreds of megabytes over a hundred strokes); mapped on
        // their own they go back to the system when freed.
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
    });
}

bool snapshotRectFromDirty(const float dirty[4], float scaleX, float scaleY, int layerWidth, int layerHeight,
                           int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    auto near0 = [](float v) { return std::fabs(v) < 1e-5f; };
    if (near0(dirty[0]) && near0(dirty[1]) && near0(dirty[2] + 1) && near0(dirty[3] + 1)) return false;
    auto clampTo = [](double v, int limit) { return int32_t(!(v >= 0) ? 0 : v > limit ? limit : v); };
    const int32_t x0 = clampTo(std::floor(double(dirty[0]) * scaleX) - 1, layerWidth);
    const int32_t x1 = clampTo(std::ceil(double(dirty[0] + dirty[2]) * scaleX) + 1, layerWidth);
    const int32_t y0 = clampTo(std::floor(double(dirty[1]) * scaleY) - 1, layerHeight);
    const int32_t y1 = clampTo(std::ceil(double(dirty[1] + dirty[3]) * scaleY) + 1, layerHeight);
    *width = x1 > x0 ? x1 - x0 : 0;
    *height = y1 > y0 ? y1 - y0 : 0;
    *x = x0;
    *y = layerHeight - y0 - *height;
    return true;
}

LayerSnapshot* snapshotTake(const SnapshotLayer& layer, const int32_t rect[4], int reSnapshot) {
    snapshotSystemInit();
    SnapshotGlobals& g = globals();
    auto* snapshot = new LayerSnapshot;
    g.live.fetch_add(1);
    snapshot->x = rect[0];
    snapshot->y = rect[1];
    snapshot->width = rect[2];
    snapshot->height = rect[3];
    snapshot->savedEmpty = layer.getEmpty ? layer.getEmpty(layer.layer) : 0;
    snapshot->reSnapshot = reSnapshot ? 1 : 0;
    if (!validRect(snapshot, layer)) {
        snapshot->width = snapshot->height = 0;  // nothing outside the layer is kept
    }
    const size_t length = size_t(snapshot->width) * size_t(snapshot->height) * 4;
    if (length == 0) return snapshot;
    waitForRoom(length);
    snapshot->pixels = pixelsAllocate(length);
    if (!snapshot->pixels) return snapshot;
    snapshot->fileName = nextFileName();
    layer.read(layer.layer, snapshot->x, snapshot->y, snapshot->width, snapshot->height, snapshot->pixels);
    std::lock_guard lock(g.mutex);
    enqueueLocked(snapshot);
    return snapshot;
}

namespace {
// The pixels of a snapshot that lives only in its file, read and inflated into `out` on a
// thread of their own while the drawing thread reads the layer for the redo; at once when no
// thread can be started. The caller waits for the answer before it uses or frees `out`.
std::future<bool> loadInBackground(const char* fileName, uint8_t* out, size_t length) {
    std::string name = fileName;
    auto load = [name, out, length] { return hostLoadTempFileInto(nullptr, name.c_str(), out, length); };
    try {
        return std::async(std::launch::async, load);
    } catch (const std::system_error&) {
        std::promise<bool> now;
        now.set_value(load());
        return now.get_future();
    }
}
}  // namespace

void snapshotSwap(LayerSnapshot* snapshot, const SnapshotLayer& layer) {
    if (!snapshot) return;
    SnapshotGlobals& g = globals();
    std::lock_guard lock(g.mutex);
    const size_t length = size_t(snapshot->width) * size_t(snapshot->height) * 4;
    const bool fromFile = !snapshot->pixels && snapshot->fileName && length > 0;
    uint8_t* loaded = fromFile ? pixelsAllocate(length) : nullptr;
    std::future<bool> loading;
    if (loaded) loading = loadInBackground(snapshot->fileName, loaded, length);

    // The layer's pixels now, which a redo puts back.
    uint8_t* fresh = nullptr;
    if (snapshot->reSnapshot && (snapshot->pixels || fromFile) && validRect(snapshot, layer)) {
        fresh = pixelsAllocate(length);
        if (fresh) layer.read(layer.layer, snapshot->x, snapshot->y, snapshot->width, snapshot->height, fresh);
    }

    const uint8_t* source = nullptr;
    if (snapshot->pixels) {
        source = snapshot->pixels;
    } else if (fromFile) {
        if (loaded && loading.get()) {
            source = loaded;
        } else {
            engineLog(0, "DRAWING_RENDERER", "Snapshot file %s %s; layer pixels left as they are.\n",
                      snapshot->fileName, loaded ? "cannot be read or has the wrong length" : "has no memory to load into");
        }
    }
    if (source && !validRect(snapshot, layer)) source = nullptr;

    const uint8_t current = layer.getEmpty ? layer.getEmpty(layer.layer) : 0;
    if (layer.setEmpty) layer.setEmpty(layer.layer, snapshot->savedEmpty);
    if (snapshot->reSnapshot) snapshot->savedEmpty = current;

    if (!source) {
        pixelsFree(fresh, length);
        pixelsFree(loaded, length);
        return;
    }
    uint8_t* replaced = nullptr;
    bool resnapshotted = false;
    if (snapshot->reSnapshot && fresh) {
        if (snapshot->fileName) hostDeleteTempFile(nullptr, snapshot->fileName);
        stringFree(snapshot->fileName);
        snapshot->fileName = nextFileName();
        replaced = snapshot->pixels;  // null when the source came from the file
        snapshot->pixels = fresh;
        resnapshotted = true;
    }
    layer.write(layer.layer, snapshot->x, snapshot->y, snapshot->width, snapshot->height, source);
    pixelsFree(loaded, length);
    if (replaced && replaced == g.writingPixels)
        g.writingPixelsReplaced = true;  // the saver is writing them; it frees them when done
    else
        pixelsFree(replaced, length);
    if (resnapshotted) enqueueLocked(snapshot);
}

void snapshotRelease(LayerSnapshot* snapshot) {
    if (!snapshot) return;
    SnapshotGlobals& g = globals();
    std::lock_guard lock(g.mutex);
    if (snapshot->pendingSaves > 0) {
        snapshot->freeWhenSaved = 1;
        return;
    }
    if (g.queue) {
        int32_t at;
        while ((at = listIndexOf(g.queue, snapshot)) >= 0) listRemoveAt(g.queue, at);
    }
    freeSnapshotRecord(snapshot);
}

// ---- The "layer#" event -------------------------------------------------------------------

void* snapshotEventTake(UndoContext* context) {
    uint32_t index, flag;
    parseLayerName(context->name, &index, &flag);
    const SnapshotSource& source = currentSource();
    float dirty[4] = {0, 0, -1, -1};
    float sx = 1, sy = 1;
    if (source.dirtyRect) source.dirtyRect(dirty, &sx, &sy);
    SnapshotLayer layer;
    if (!resolveLayer(index, &layer)) return nullptr;
    int32_t rect[4];
    if (!snapshotRectFromDirty(dirty, sx, sy, layer.width, layer.height, &rect[0], &rect[1], &rect[2], &rect[3]))
        return nullptr;
    return snapshotTake(layer, rect, int(flag == 1));
}

void snapshotEventSwap(UndoContext* context) {
    if (!context->data || !*context->data) return;
    uint32_t index, flag;
    parseLayerName(context->name, &index, &flag);
    SnapshotLayer layer;
    if (!resolveLayer(index, &layer)) return;
    snapshotSwap(static_cast<LayerSnapshot*>(*context->data), layer);
}

void snapshotEventRelease(UndoContext* context) {
    if (!context->data) return;
    snapshotRelease(static_cast<LayerSnapshot*>(*context->data));
    *context->data = nullptr;
}

bool snapshotStackLayer(UndoStack* stack, uint32_t index, int reSnapshot, int timeoutMs) {
    if (!stack) return false;
    snapshotSystemInit();
    const SnapshotSource& source = currentSource();
    if (source.smudgeBrushCurrent && source.smudgeBrushCurrent() && !snapshotWaitForSaves(timeoutMs)) {
        engineLog(0, "DRAWING_RENDERER", "DrawingRenderer_StackLayer: not allowed.\n");
        return false;
    }
    const std::string name = undoNameLayer(index, reSnapshot ? 1u : 0u);
    undoStackPush(stack, name.c_str(), snapshotEventTake, snapshotEventSwap, reSnapshot ? snapshotEventSwap : nullptr,
                  snapshotEventRelease);
    return true;
}

bool snapshotWaitForSaves(int timeoutMs) {
    snapshotSystemInit();
    SnapshotGlobals& g = globals();
    std::unique_lock lock(g.mutex);
    const bool drained =
        g.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs), [&] {
            return listCount(g.queue) == 0 && g.writing == 0 && (g.hold || !workerThreadIsRunning(g.saver));
        });
    // The saver has stopped itself: join it, so that no finished thread is left behind.
    if (drained && !workerThreadIsRunning(g.saver)) workerThreadStop(g.saver);
    return drained;
}

int snapshotPendingCount() {
    snapshotSystemInit();
    SnapshotGlobals& g = globals();
    std::lock_guard lock(g.mutex);
    return listCount(g.queue) + g.writing;
}

int snapshotLiveCount() { return globals().live.load(); }

size_t snapshotQueuedBytes() {
    snapshotSystemInit();
    std::lock_guard lock(globals().mutex);
    return queuedBytesLocked();
}

size_t snapshotPooledBytes() {
    PixelPool& pool = pixelPool();
    std::lock_guard lock(pool.mutex);
    return pool.bytes;
}

void snapshotPoolRelease() {
    PixelPool& pool = pixelPool();
    std::lock_guard lock(pool.mutex);
    for (auto& kept : pool.kept) std::free(kept.first);
    pool.kept.clear();
    pool.bytes = 0;
}

void snapshotSetMemoryCap(size_t bytes) {
    snapshotSystemInit();
    std::lock_guard lock(globals().mutex);
    globals().memoryCap = bytes;
}

void snapshotSetWriteHook(void (*hook)()) {
    snapshotSystemInit();
    std::lock_guard lock(globals().mutex);
    globals().writeHook = hook;
}

void snapshotHoldSaver(bool hold) {
    snapshotSystemInit();
    SnapshotGlobals& g = globals();
    std::lock_guard lock(g.mutex);
    g.hold = hold;
    g.changed.notify_all();
}

bool snapshotHasPixelsInMemory(const LayerSnapshot* snapshot) {
    SnapshotGlobals& g = globals();
    std::lock_guard lock(g.mutex);
    return snapshot && snapshot->pixels;
}
