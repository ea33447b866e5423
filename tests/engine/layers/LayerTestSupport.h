#pragma once
// The renderer with its real layer handlers, undo stack and snapshots on the headless GL,
// a private home folder for the snapshot files, and helpers to put pixels in and read them
// back top row first.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../renderer/RendererFixture.h"
#include "engine/snapshots.h"
#include "platform/core/Paths.h"
#include "tests/support/TempHome.h"

namespace layertest {

// RGBA bytes, top row first.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> px;
    Image() = default;
    Image(int w, int h) : width(w), height(h), px(size_t(w) * h * 4, 0) {}
    uint8_t* at(int x, int y) { return &px[(size_t(y) * width + x) * 4]; }
    const uint8_t* at(int x, int y) const { return &px[(size_t(y) * width + x) * 4]; }
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t* p = at(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    }
    std::vector<uint8_t> bottomFirst() const {
        std::vector<uint8_t> out(px.size());
        const size_t row = size_t(width) * 4;
        for (int y = 0; y < height; ++y) std::memcpy(&out[size_t(height - 1 - y) * row], &px[size_t(y) * row], row);
        return out;
    }
    Image mirroredH() const {
        Image m(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) std::memcpy(m.at(width - 1 - x, y), at(x, y), 4);
        return m;
    }
    Image mirroredV() const {
        Image m(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) std::memcpy(m.at(x, height - 1 - y), at(x, y), 4);
        return m;
    }
};

inline HostByteArray bytesOf(const std::vector<uint8_t>& v) { return std::make_shared<core::Data>(v); }

// A pattern that tells rows, columns and layers apart: a premultiplied gradient inside a
// rectangle placed off-centre, transparent elsewhere.
inline Image pattern(int w, int h, int seed, int x0, int y0, int x1, int y1, uint8_t alpha = 255) {
    Image im(w, h);
    for (int y = y0; y < y1 && y < h; ++y)
        for (int x = x0; x < x1 && x < w; ++x) {
            const int a = alpha;
            im.set(x, y, uint8_t((x * 7 + seed * 40) % 256 * a / 255), uint8_t((y * 11 + seed * 70) % 256 * a / 255),
                   uint8_t((seed * 90 + x + y) % 256 * a / 255), uint8_t(a));
        }
    return im;
}

// Largest difference of any byte.
inline int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 1000;
    int d = 0;
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
}

class LayerTest : public RendererTest {
public:
    void SetUp() override {
        home_.emplace();  // snapshots are written into a private home
        RendererTest::SetUp();
        if (IsSkipped()) return;
        undoListener = core::make<RecordingListener>();
        for (const char* kind : {"Stack", "Unstack", "Undo", "Redo"}) {
            const std::string k = kind;
            undoListener->respondTo(std::string("onUndoStack") + kind + "Event:", [this, k](const core::Value& a) {
                const core::Data& d = a[0].dataValue();
                notices += k + " " + std::string(d.begin(), d.end() - (d.empty() || d.back() ? 0 : 1)) + "\n";
            });
        }
        rendererSetUndoListener(undoListener);
        listener = core::make<RecordingListener>();
    }
    void TearDown() override {
        snapshotHoldSaver(false);
        if (!IsSkipped()) {
            rendererSetUndoListener(nullptr);
            rendererReset();
            EXPECT_TRUE(snapshotWaitForSaves(10000));
        }
        RendererTest::TearDown();
        home_.reset();
    }

    // Canvas with layers 0 (paper) up to count - 1 (in a view of its size unless one is given).
    void initWithLayers(int w, int h, int count, int viewWidth = 0, int viewHeight = 0) {
        init(w, h, 1, viewWidth, viewHeight);
        for (int i = 2; i < count; ++i) rendererAddLayer(0);
        frame();
        notices.clear();
    }
    void frame() { rendererDrawFrame(); }
    RenderLayer* layer(int i) { return layerAt(uint32_t(i)); }
    void put(int i, const Image& im) {
        RenderLayer* l = layer(i);
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(int(l->width), im.width);
        renderLayerWritePixels(l, im.bottomFirst().data());
        l->empty = 0;
    }
    std::vector<uint8_t> pixelsOf(int i) { return layerPixels(layer(i)); }
    std::vector<std::string> temporaryFiles() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(core::Paths::temporary(), ec))
            names.push_back(e.path().filename());
        return names;
    }

    std::shared_ptr<RecordingListener> undoListener, listener;
    std::string notices;
    std::optional<testsupport::TempHome> home_;
};

}  // namespace layertest
