#pragma once
// A fresh engine on the headless GL for each test, a recording fake brush, request handlers a
// test may stand in for, and a listener object that records the callbacks it receives.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/gl.h"
#include "engine/render_layer.h"
#include "engine/renderer.h"
#include "engine/renderer_state.h"
#include "engine/sticker.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/gl/HeadlessGL.h"

// A brush that records what the renderer asks of it.
struct FakeBrushCall {
    std::string op;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, t = 0;
};

struct FakeBrush {
    BrushObject base;
    BrushOps ops;
    std::vector<FakeBrushCall> calls;
    int flushResult = 1;
    int alphaMode = 0;
    // When set, segments and taps paint their box on the bound framebuffer in this colour.
    bool paint = false;
    float paintColor[4] = {1, 0, 0, 1};

    FakeBrush();
    std::vector<FakeBrushCall> callsOf(const std::string& op) const;
    std::string opSequence() const;  // "begin seg seg flush ..." of every call
};

FakeBrush* fakeBrushInstall();  // makes it the renderer's brush (freed by the renderer)

// A listener that records every callback as "name:boxed arguments".
class RecordingListener : public core::Object {
    OSTREL_CLASS(RecordingListener, core::Object)
public:
    void respondTo(const std::string& selector, std::function<void(const core::Value&)> action = {});
    std::vector<std::string> received;
    std::vector<core::Value> arguments;
};

class RendererTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64, kHeight = 48;

    void SetUp() override;
    void TearDown() override;

    // Initialises the engine for a canvas shown in a view of the same size, or of the size
    // given; binds a default framebuffer of the view's size first.
    void init(int width = kWidth, int height = kHeight, float scale = 1, int viewWidth = 0, int viewHeight = 0);
    // The default framebuffer's pixels, top row first.
    std::vector<uint8_t> screen() const;
    // A layer's pixels, top row first.
    static std::vector<uint8_t> layerPixels(RenderLayer* layer);
    static void fillLayer(RenderLayer* layer, float r, float g, float b, float a);

    int fbWidth_ = 0, fbHeight_ = 0;
};

// Floats a sticker lifted from a picture of the given size (top row first) that is
// transparent but for the box [x0, x1) x [y0, y1) in the colour given; the sticker lands where
// the box is when the picture covers the view.
bool floatSticker(int width, int height, int x0, int y0, int x1, int y1, const uint8_t rgba[4]);
// The same with the whole picture opaque white.
bool floatOpaqueSticker(int width, int height);

// Installs a request handler that records the request kind in order.
void recordRequestKinds(std::vector<RequestKind>* into, std::initializer_list<RequestKind> kinds);
