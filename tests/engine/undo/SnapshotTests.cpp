// Snapshots and the saver thread on CPU layers (no GL): rectangles, swaps from memory and
// from the file, failed writes, refused files, the smudge wait, and a long interleaved run
// that must leave no pending save and no temporary file (also run under ThreadSanitizer).

#include <gtest/gtest.h>

#include "platform/core/Log.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/host_shim.h"
#include "engine/snapshots.h"
#include "engine/undo_stack.h"
#include "platform/core/Paths.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// A layer in memory: rows bottom first, like a layer texture.
struct CpuLayer {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t empty = 1;

    CpuLayer(int w, int h) : width(w), height(h), pixels(size_t(w) * h * 4, 0) {}
    uint8_t* at(int x, int yFromBottom) { return &pixels[(size_t(yFromBottom) * width + x) * 4]; }
    // Paints a rectangle given in canvas pixels with y from the top.
    void paint(int x, int yTop, int w, int h, uint8_t seed) {
        for (int j = yTop; j < yTop + h; ++j)
            for (int i = x; i < x + w; ++i) {
                uint8_t* p = at(i, height - 1 - j);
                p[0] = uint8_t(seed + i);
                p[1] = uint8_t(seed * 3 + j);
                p[2] = uint8_t(i ^ j);
                p[3] = 255;
            }
        empty = 0;
    }
};

SnapshotLayer accessFor(CpuLayer* layer) {
    SnapshotLayer s;
    s.layer = layer;
    s.width = layer->width;
    s.height = layer->height;
    s.getEmpty = [](void* l) { return static_cast<CpuLayer*>(l)->empty; };
    s.setEmpty = [](void* l, uint8_t e) { static_cast<CpuLayer*>(l)->empty = e; };
    s.read = [](void* l, int x, int y, int w, int h, uint8_t* out) {
        auto* c = static_cast<CpuLayer*>(l);
        for (int j = 0; j < h; ++j) std::memcpy(out + size_t(j) * w * 4, c->at(x, y + j), size_t(w) * 4);
    };
    s.write = [](void* l, int x, int y, int w, int h, const uint8_t* in) {
        auto* c = static_cast<CpuLayer*>(l);
        for (int j = 0; j < h; ++j) std::memcpy(c->at(x, y + j), in + size_t(j) * w * 4, size_t(w) * 4);
    };
    return s;
}

std::map<uint32_t, CpuLayer*> gLayers;
float gDirty[4] = {0, 0, -1, -1};
float gScale = 1;
bool gSmudge = false;

void installSource() {
    static SnapshotSource source;
    source.resolve = [](uint32_t index, SnapshotLayer* out) {
        auto it = gLayers.find(index);
        if (it == gLayers.end()) return false;
        *out = accessFor(it->second);
        return true;
    };
    source.dirtyRect = [](float rect[4], float* sx, float* sy) {
        std::memcpy(rect, gDirty, sizeof gDirty);
        *sx = *sy = gScale;
    };
    source.smudgeBrushCurrent = [] { return gSmudge; };
    snapshotSourceReplaceForTest(&source);
}

void setDirty(float x, float y, float w, float h) {
    gDirty[0] = x;
    gDirty[1] = y;
    gDirty[2] = w;
    gDirty[3] = h;
}

std::vector<std::string> temporaryFiles() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(core::Paths::temporary(), ec)) names.push_back(e.path().filename());
    return names;
}

class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_.emplace();  // snapshots are written into a private home
        snapshotSystemInit();
        snapshotPoolRelease();  // every test starts without kept buffers
        installSource();
        gLayers.clear();
        gSmudge = false;
        gScale = 1;
        setDirty(0, 0, -1, -1);
    }
    void TearDown() override {
        snapshotHoldSaver(false);
        undoStackFree(stack);
        EXPECT_TRUE(snapshotWaitForSaves(10000));
        EXPECT_EQ(snapshotLiveCount(), 0);
        EXPECT_LE(snapshotPooledBytes(), kSnapshotPoolCap);
        snapshotSourceReplaceForTest(nullptr);
        home_.reset();
    }
    LayerSnapshot* topSnapshot() {
        auto* e = static_cast<UndoEvent*>(listLast(stack->undoList));
        return e ? static_cast<LayerSnapshot*>(e->data) : nullptr;
    }
    UndoStack* stack = undoStackNew(-1);
    std::optional<testsupport::TempHome> home_;
};

TEST(SnapshotRect, DirtyRectangleGrownByOnePixelAndClamped) {
    struct Case {
        float dirty[4];
        float scale;
        int layerW, layerH;
        bool any;
        int32_t x, y, w, h;  // y from the bottom
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, 2, 400, 300, true, 0, 300 - 21, 21, 21},
        {{100, 100, 10, 10}, 2, 400, 300, true, 199, 300 - 199 - 22, 22, 22},
        {{60, 60, 10, 10}, 1, 64, 64, true, 59, 0, 5, 5},
        {{0.5f, 0.25f, 1, 1}, 1, 64, 64, true, 0, 64 - 3, 3, 3},
        {{0, 0, 32, 16}, 1, 32, 16, true, 0, 0, 32, 16},
        {{200, 200, 5, 5}, 1, 64, 64, true, 64, 0, 0, 0},  // outside: empty rectangle
        {{0, 0, -1, -1}, 1, 64, 64, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dirty[0]);
        int32_t x = -7, y = -7, w = -7, h = -7;
        ASSERT_EQ(snapshotRectFromDirty(c.dirty, c.scale, c.scale, c.layerW, c.layerH, &x, &y, &w, &h), c.any);
        if (!c.any) continue;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        if (w > 0 && h > 0) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        }
    }
}

// One stroke undone and redone, with the snapshot in memory (saver held) and in its file.
TEST_F(SnapshotTest, StrokeUndoneAndRedoneExactlyFromMemoryAndFromFile) {
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        CpuLayer layer(37, 23);
        gLayers[3] = &layer;
        layer.paint(0, 0, 37, 23, 1);
        layer.empty = 1;  // as the layer was before its first stroke
        const auto before = layer.pixels;
        snapshotHoldSaver(!fromFile);
        setDirty(4, 5, 10, 7);
        ASSERT_TRUE(snapshotStackLayer(stack, 3, 1));
        layer.paint(4, 5, 10, 7, 99);
        const auto after = layer.pixels;
        ASSERT_NE(before, after);
        if (fromFile) {
            ASSERT_TRUE(snapshotWaitForSaves(5000));
            EXPECT_FALSE(snapshotHasPixelsInMemory(topSnapshot()));
            EXPECT_EQ(temporaryFiles().size(), 1u);
        } else {
            EXPECT_TRUE(snapshotHasPixelsInMemory(topSnapshot()));
        }
        undoStackUndo(stack);
        EXPECT_EQ(layer.pixels, before);
        EXPECT_EQ(layer.empty, 1);
        if (fromFile) {
            ASSERT_TRUE(snapshotWaitForSaves(5000));
        }
        undoStackRedo(stack);
        EXPECT_EQ(layer.pixels, after);
        EXPECT_EQ(layer.empty, 0);
        undoStackUndo(stack);
        EXPECT_EQ(layer.pixels, before);
        snapshotHoldSaver(false);
        undoStackClear(stack);
        ASSERT_TRUE(snapshotWaitForSaves(5000));
        EXPECT_TRUE(temporaryFiles().empty());
    }
}

TEST_F(SnapshotTest, WithoutResnapshotRedoLeavesPixels) {
    CpuLayer layer(16, 16);
    gLayers[0] = &layer;
    layer.paint(0, 0, 16, 16, 5);
    const auto before = layer.pixels;
    setDirty(0, 0, 16, 16);
    ASSERT_TRUE(snapshotStackLayer(stack, 0, 0));
    layer.paint(2, 2, 4, 4, 77);
    const auto after = layer.pixels;
    undoStackUndo(stack);
    EXPECT_EQ(layer.pixels, before);
    undoStackRedo(stack);  // no redo callback: the next undo step's events restore it
    EXPECT_EQ(layer.pixels, before);
    (void)after;
}

TEST_F(SnapshotTest, NoDirtyRectangleOrUnknownLayerGivesEventWithoutData) {
    CpuLayer layer(8, 8);
    gLayers[1] = &layer;
    layer.paint(0, 0, 8, 8, 3);
    const auto before = layer.pixels;
    ASSERT_TRUE(snapshotStackLayer(stack, 1, 1));  // dirty rectangle of none
    EXPECT_EQ(topSnapshot(), nullptr);
    setDirty(0, 0, 8, 8);
    ASSERT_TRUE(snapshotStackLayer(stack, 9, 1));  // no such layer
    EXPECT_EQ(topSnapshot(), nullptr);
    undoStackUndo(stack);
    undoStackUndo(stack);
    EXPECT_EQ(layer.pixels, before);
    EXPECT_EQ(snapshotLiveCount(), 0);
}

TEST_F(SnapshotTest, EmptyRectangleSwapsOnlyTheEmptyFlag) {
    CpuLayer layer(8, 8);
    gLayers[2] = &layer;
    setDirty(50, 50, 4, 4);  // entirely outside: no pixels, no file
    ASSERT_TRUE(snapshotStackLayer(stack, 2, 1));
    layer.empty = 0;
    ASSERT_NE(topSnapshot(), nullptr);
    undoStackUndo(stack);
    EXPECT_EQ(layer.empty, 1);
    undoStackRedo(stack);
    EXPECT_EQ(layer.empty, 0);
    EXPECT_TRUE(temporaryFiles().empty());
}

// Disk full: the write fails and the snapshot keeps its pixels.
TEST_F(SnapshotTest, FailedWriteKeepsPixelsInMemory) {
    const fs::path tmp = core::Paths::temporary();
    CpuLayer layer(20, 20);
    gLayers[1] = &layer;
    layer.paint(0, 0, 20, 20, 8);
    const auto before = layer.pixels;
    // A file where the folder was makes every write fail.
    fs::remove_all(tmp);
    { FILE* f = std::fopen(tmp.c_str(), "w"); ASSERT_TRUE(f); std::fclose(f); }
    setDirty(0, 0, 20, 20);
    ASSERT_TRUE(snapshotStackLayer(stack, 1, 1));
    ASSERT_TRUE(snapshotWaitForSaves(5000));
    EXPECT_TRUE(snapshotHasPixelsInMemory(topSnapshot()));
    layer.paint(0, 0, 20, 20, 200);
    undoStackUndo(stack);
    EXPECT_EQ(layer.pixels, before);
    ASSERT_TRUE(snapshotWaitForSaves(5000));
    fs::remove(tmp);
    fs::create_directory(tmp);
    undoStackRedo(stack);  // the re-snapshot taken at undo was not written either
    EXPECT_NE(layer.pixels, before);
    undoStackClear(stack);
    ASSERT_TRUE(snapshotWaitForSaves(5000));
    EXPECT_TRUE(temporaryFiles().empty());
}

// A file of the wrong length is refused: the layer keeps its pixels.
TEST_F(SnapshotTest, SnapshotFileOfWrongLengthIsRefused) {
    CpuLayer layer(16, 16);
    gLayers[1] = &layer;
    layer.paint(0, 0, 16, 16, 1);
    setDirty(0, 0, 16, 16);
    ASSERT_TRUE(snapshotStackLayer(stack, 1, 1));
    ASSERT_TRUE(snapshotWaitForSaves(5000));
    const auto files = temporaryFiles();
    ASSERT_EQ(files.size(), 1u);
    layer.paint(0, 0, 16, 16, 50);
    const auto painted = layer.pixels;
    for (size_t length : {size_t(16), size_t(16 * 16 * 4 + 4), size_t(0)}) {
        std::vector<uint8_t> wrong(length, 0xab);
        ASSERT_TRUE(hostSaveTempFile(nullptr, wrong.data(), wrong.size(), files[0].c_str()));
        undoStackUndo(stack);
        EXPECT_EQ(layer.pixels, painted) << length;
        undoStackRedo(stack);
    }
}

TEST_F(SnapshotTest, SmudgeWaitsForTheSaverAndRefusesWhenItDoesNotDrain) {
    CpuLayer layer(16, 16);
    gLayers[1] = &layer;
    setDirty(0, 0, 4, 4);
    gSmudge = true;
    snapshotHoldSaver(true);
    ASSERT_TRUE(snapshotStackLayer(stack, 1, 1));  // queue was empty
    EXPECT_EQ(snapshotPendingCount(), 1);
    {
        core::LogCapture log;
        EXPECT_FALSE(snapshotStackLayer(stack, 1, 1, 50));
        EXPECT_TRUE(log.contains("DrawingRenderer_StackLayer: not allowed."));
    }
    EXPECT_EQ(listCount(stack->undoList), 1);
    snapshotHoldSaver(false);
    EXPECT_TRUE(snapshotStackLayer(stack, 1, 1));  // waits for the queue instead of dropping
    EXPECT_EQ(listCount(stack->undoList), 2);
    gSmudge = false;
}

TEST_F(SnapshotTest, ReleasedWhileQueuedIsFreedBySaverWithItsFile) {
    CpuLayer layer(16, 16);
    gLayers[1] = &layer;
    setDirty(0, 0, 16, 16);
    snapshotHoldSaver(true);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(snapshotStackLayer(stack, 1, 1));
        layer.paint(0, 0, 16, 16, uint8_t(i));
        undoStackUndo(stack);  // re-snapshots while the first copy is still queued
        undoStackRedo(stack);
    }
    EXPECT_EQ(snapshotLiveCount(), 5);
    undoStackClear(stack);  // every snapshot still has queued saves
    EXPECT_EQ(snapshotLiveCount(), 5);
    snapshotHoldSaver(false);
    ASSERT_TRUE(snapshotWaitForSaves(5000));
    EXPECT_EQ(snapshotLiveCount(), 0);
    EXPECT_TRUE(temporaryFiles().empty());
}

// A long run of strokes with undo, redo and clear interleaved, checked against a model of
// the layer's history; the saver runs all along.
// Snapshots taken faster than the saver writes them wait for room: the pixels waiting for
// the saver never exceed the cap (here about two snapshots), every snapshot still undoes
// exactly, and a held saver is not waited for.
TEST_F(SnapshotTest, PixelsWaitingForTheSaverStayUnderTheCap) {
    CpuLayer layer(256, 256);
    gLayers[0] = &layer;
    const size_t one = size_t(256) * 256 * 4;  // a whole-layer snapshot
    snapshotSetMemoryCap(2 * one);
    setDirty(0, 0, 256, 256);
    std::vector<std::vector<uint8_t>> history{layer.pixels};
    size_t most = 0;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(snapshotStackLayer(stack, 0, 1));
        most = std::max(most, snapshotQueuedBytes());
        layer.paint(0, 0, 256, 256, uint8_t(i * 17));
        history.push_back(layer.pixels);
    }
    EXPECT_LE(most, 2 * one);
    EXPECT_GT(most, 0u);
    snapshotHoldSaver(true);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(snapshotStackLayer(stack, 0, 1));  // comes back at once
    EXPECT_GT(snapshotQueuedBytes(), 2 * one) << "a held saver is not waited for";
    snapshotHoldSaver(false);
    for (int i = 0; i < 4; ++i) undoStackUndo(stack);
    for (size_t i = history.size() - 1; i > 0; --i) {
        undoStackUndo(stack);
        ASSERT_EQ(layer.pixels, history[i - 1]) << i;
    }
    snapshotSetMemoryCap(kSnapshotMemoryCap);
}

// The saver's write, paused in the write hook until the test lets it go on.
struct PausedWrite {
    std::mutex mutex;
    std::condition_variable changed;
    bool writing = false, release = false;
};
PausedWrite gPaused;

// The write hook that pauses the saver: it says it is writing and waits to be let go.
void pauseTheWrite() {
    std::unique_lock lock(gPaused.mutex);
    gPaused.writing = true;
    gPaused.changed.notify_all();
    gPaused.changed.wait_for(lock, std::chrono::seconds(10), [] { return gPaused.release; });
}

// Starts the saver's next write and waits until it is paused inside it.
void pauseNextWrite() {
    gPaused.writing = gPaused.release = false;
    snapshotSetWriteHook(pauseTheWrite);
}
bool waitForThePausedWrite() {
    std::unique_lock lock(gPaused.mutex);
    return gPaused.changed.wait_for(lock, std::chrono::seconds(10), [] { return gPaused.writing; });
}
void releaseThePausedWrite() {
    std::lock_guard lock(gPaused.mutex);
    gPaused.release = true;
    gPaused.changed.notify_all();
}

// The saver writes a snapshot's own pixels. An undo that re-snapshots while that write is
// under way replaces them: they stay the saver's until it is done with them (given back only
// then, not kept for the next buffer while it still reads them), undo and redo stay exact,
// and nothing is left behind.
TEST_F(SnapshotTest, UndoDuringTheSnapshotsWriteLeavesItsPixelsToTheSaver) {
    CpuLayer layer(1024, 1024);
    gLayers[0] = &layer;
    setDirty(0, 0, 1024, 1024);
    layer.paint(0, 0, 1024, 1024, 5);
    const std::vector<uint8_t> before = layer.pixels;
    pauseNextWrite();
    ASSERT_TRUE(snapshotStackLayer(stack, 0, 1));
    ASSERT_TRUE(waitForThePausedWrite());
    layer.paint(0, 0, 1024, 1024, 77);
    const std::vector<uint8_t> after = layer.pixels;
    undoStackUndo(stack);  // replaces the snapshot's pixels with the layer's while they are written
    EXPECT_EQ(layer.pixels, before);
    EXPECT_EQ(snapshotPooledBytes(), 0u) << "the pixels being written are still the saver's";
    releaseThePausedWrite();
    ASSERT_TRUE(snapshotWaitForSaves(10000));
    snapshotSetWriteHook(nullptr);
    // The written pixels and the re-snapshot's, once that was written too.
    EXPECT_EQ(snapshotPooledBytes(), 2 * layer.pixels.size());
    auto* undone = static_cast<UndoEvent*>(listLast(stack->redoList));
    ASSERT_NE(undone, nullptr);
    ASSERT_NE(undone->data, nullptr);
    EXPECT_FALSE(snapshotHasPixelsInMemory(static_cast<LayerSnapshot*>(undone->data))) << "the re-snapshot was written too";
    undoStackRedo(stack);
    EXPECT_EQ(layer.pixels, after);
    undoStackUndo(stack);
    EXPECT_EQ(layer.pixels, before);
    undoStackClear(stack);
    ASSERT_TRUE(snapshotWaitForSaves(10000));
    EXPECT_EQ(snapshotLiveCount(), 0);
    EXPECT_TRUE(temporaryFiles().empty());
}

// Freed buffers of a megabyte or more are kept for the next buffer of their length, up to
// the cap, and given back on request; smaller ones are not kept.
TEST_F(SnapshotTest, FreedBuffersAreKeptForTheNextOfTheirLength) {
    CpuLayer a(512, 512), b(640, 512), small(200, 200);
    gLayers[0] = &a;
    gLayers[1] = &b;
    gLayers[2] = &small;
    const size_t one = a.pixels.size(), other = b.pixels.size();
    a.paint(0, 0, 512, 512, 1);
    const auto before = a.pixels;
    setDirty(0, 0, 512, 512);
    ASSERT_TRUE(snapshotStackLayer(stack, 0, 1));
    ASSERT_TRUE(snapshotWaitForSaves(5000));
    EXPECT_EQ(snapshotPooledBytes(), one) << "the written snapshot's pixels are kept";
    a.paint(0, 0, 512, 512, 2);
    const auto after = a.pixels;
    undoStackUndo(stack);  // the file is read into the kept buffer, the redo's pixels into a new one
    EXPECT_EQ(a.pixels, before);
    EXPECT_EQ(snapshotPooledBytes(), one) << "the file's pixels, once written into the layer";
    ASSERT_TRUE(snapshotWaitForSaves(5000));
    EXPECT_EQ(snapshotPooledBytes(), 2 * one);
    undoStackRedo(stack);  // both buffers taken again
    EXPECT_EQ(a.pixels, after);
    EXPECT_EQ(snapshotPooledBytes(), one);
    ASSERT_TRUE(snapshotWaitForSaves(5000));
    EXPECT_EQ(snapshotPooledBytes(), 2 * one);

    setDirty(0, 0, 640, 512);  // another length: nothing kept fits
    ASSERT_TRUE(snapshotStackLayer(stack, 1, 1));
    EXPECT_EQ(snapshotPooledBytes(), 2 * one);
    ASSERT_TRUE(snapshotWaitForSaves(5000));
    EXPECT_EQ(snapshotPooledBytes(), 2 * one + other);
    setDirty(0, 0, 200, 200);  // 160 KB: from the allocator's heaps, not kept
    ASSERT_TRUE(snapshotStackLayer(stack, 2, 1));
    ASSERT_TRUE(snapshotWaitForSaves(5000));
    EXPECT_EQ(snapshotPooledBytes(), 2 * one + other);

    // Many freed at once: the oldest go first, the cap holds.
    snapshotHoldSaver(true);
    for (int i = 0; i < 40; ++i) {
        setDirty(0, 0, i % 2 ? 640.0f : 512.0f, 512);
        ASSERT_TRUE(snapshotStackLayer(stack, uint32_t(i % 2), 1));
    }
    EXPECT_EQ(snapshotPooledBytes(), 0u) << "every kept buffer of a length asked for was taken";
    undoStackClear(stack);
    snapshotHoldSaver(false);  // the saver frees what it still had queued
    ASSERT_TRUE(snapshotWaitForSaves(10000));
    EXPECT_LE(snapshotPooledBytes(), kSnapshotPoolCap);
    EXPECT_GT(snapshotPooledBytes(), kSnapshotPoolCap - other);
    snapshotPoolRelease();
    EXPECT_EQ(snapshotPooledBytes(), 0u);
}

// Whole-layer snapshots of two layers of one size, through undo, redo and strokes in any
// order, with the saver running, held, or drained: the kept buffers pass from snapshot to
// snapshot and to the reads of their files, and every layer stays its model's exactly.
TEST_F(SnapshotTest, LargeSnapshotsThroughUndoRedoAndStrokesStayExact) {
    CpuLayer a(512, 512), b(512, 512);
    gLayers[0] = &a;
    gLayers[1] = &b;
    CpuLayer* layers[2] = {&a, &b};
    struct State {
        std::vector<uint8_t> a, b;
    };
    std::vector<State> history{{a.pixels, b.pixels}};
    size_t current = 0;
    uint32_t seed = 777;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 120; ++step) {
        const uint32_t op = next(12);
        if (op < 4) {
            const uint32_t which = next(2);
            // Mostly the whole layer, now and then a rectangle of it.
            const bool whole = next(4) != 0;
            const int x = whole ? 0 : int(next(300)), y = whole ? 0 : int(next(300));
            const int w = whole ? 512 : 100 + int(next(100)), h = whole ? 512 : 100 + int(next(100));
            setDirty(float(x), float(y), float(w), float(h));
            ASSERT_TRUE(snapshotStackLayer(stack, which, 1));
            layers[which]->paint(x, y, w, h, uint8_t(step * 7));
            history.resize(current + 1);
            history.push_back({a.pixels, b.pixels});
            ++current;
        } else if (op < 7) {
            if (undoStackCanUndo(stack)) {
                undoStackUndo(stack);
                --current;
            }
        } else if (op < 10) {
            if (undoStackCanRedo(stack)) {
                undoStackRedo(stack);
                ++current;
            }
        } else if (op < 11) {
            snapshotHoldSaver(next(2) == 0);
        } else {
            snapshotHoldSaver(false);
            ASSERT_TRUE(snapshotWaitForSaves(10000));  // every snapshot only in its file
        }
        ASSERT_EQ(a.pixels, history[current].a) << "step " << step;
        ASSERT_EQ(b.pixels, history[current].b) << "step " << step;
    }
    snapshotHoldSaver(false);
    undoStackClear(stack);
    ASSERT_TRUE(snapshotWaitForSaves(10000));
    EXPECT_EQ(snapshotLiveCount(), 0);
    EXPECT_TRUE(temporaryFiles().empty());
}

// Pixel buffers of a megabyte or more are mapped on their own: whichever way a snapshot's
// pixels go (written to their file, replaced by a re-snapshot while the saver writes them,
// read back from the file for a redo, released with the stack), once the stack is cleared,
// the saver is done and the kept buffers are given back, the mapped memory is what it was.
TEST_F(SnapshotTest, PixelBuffersGoBackToTheSystem) {
    CpuLayer layer(1024, 1024);
    gLayers[0] = &layer;
    setDirty(0, 0, 1024, 1024);
    layer.paint(0, 0, 1024, 1024, 5);
    snapshotPoolRelease();
    const size_t mapped = mallinfo2().hblkhd;
    {
        std::vector<uint8_t> probe(size_t(4) << 20, 1);
        if (mallinfo2().hblkhd < mapped + probe.size())
            GTEST_SKIP() << "this allocator (a sanitizer's) does not map large buffers on their own";
    }
    pauseNextWrite();
    ASSERT_TRUE(snapshotStackLayer(stack, 0, 1));
    ASSERT_TRUE(waitForThePausedWrite());
    layer.paint(0, 0, 1024, 1024, 77);
    undoStackUndo(stack);  // replaces the pixels under write
    releaseThePausedWrite();
    ASSERT_TRUE(snapshotWaitForSaves(10000));
    snapshotSetWriteHook(nullptr);
    undoStackRedo(stack);  // from the file
    ASSERT_TRUE(snapshotWaitForSaves(10000));
    undoStackUndo(stack);
    ASSERT_TRUE(snapshotStackLayer(stack, 0, 1));  // drops the redo; written as it comes
    ASSERT_TRUE(snapshotWaitForSaves(10000));
    undoStackClear(stack);
    ASSERT_TRUE(snapshotWaitForSaves(10000));
    snapshotPoolRelease();
    EXPECT_EQ(mallinfo2().hblkhd, mapped);
}

TEST_F(SnapshotTest, ThousandSnapshotsInterleavedEndCleanAndExact) {
    CpuLayer layer(24, 24);
    gLayers[0] = &layer;
    std::vector<std::vector<uint8_t>> history{layer.pixels};
    size_t current = 0;
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    int snapshots = 0;
    while (snapshots < 1000) {
        const uint32_t op = next(10);
        if (op < 5) {
            const int x = int(next(20)), y = int(next(20)), w = 1 + int(next(4)), h = 1 + int(next(4));
            setDirty(float(x), float(y), float(w), float(h));
            ASSERT_TRUE(snapshotStackLayer(stack, 0, 1));
            layer.paint(x, y, w, h, uint8_t(snapshots));
            history.resize(current + 1);
            history.push_back(layer.pixels);
            ++current;
            ++snapshots;
        } else if (op < 8) {
            if (undoStackCanUndo(stack)) {
                undoStackUndo(stack);
                --current;
            }
        } else if (op < 9) {
            if (undoStackCanRedo(stack)) {
                undoStackRedo(stack);
                ++current;
            }
        } else if (next(8) == 0) {
            undoStackClear(stack);
            history = {layer.pixels};
            current = 0;
        }
        ASSERT_EQ(layer.pixels, history[current]) << "after " << snapshots << " snapshots";
    }
    undoStackClear(stack);
    ASSERT_TRUE(snapshotWaitForSaves(10000));
    EXPECT_EQ(snapshotPendingCount(), 0);
    EXPECT_EQ(snapshotLiveCount(), 0);
    EXPECT_TRUE(temporaryFiles().empty());
}

}  // namespace
