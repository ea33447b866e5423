#pragma once
// A canvas the tools can read and a recording engine table.

#include <functional>
#include <string>
#include <vector>

#include "canvas/tools/OstrelToolCanvas.h"
#include "canvas/tools/ToolEngine.h"

namespace tooltest {

class FakeCanvas : public OstrelToolCanvas {
public:
    gfx::Size document{320, 480}, bounds{320, 480};
    double scale = 1;
    bool locked = false;
    int lockDirection = 0;
    int requests = 0, displays = 0;
    std::function<void()> onDisplay;

    gfx::Size documentSize() const override { return document; }
    gfx::Size boundsSize() const override { return bounds; }
    double drawableWidth() const override { return bounds.width * scale; }
    double drawableHeight() const override { return bounds.height * scale; }
    double contentScaleFactor() const override { return scale; }
    gfx::Rect briskoFrame() const override { return {{0, 0}, {bounds.width * scale, bounds.height * scale}}; }
    bool isDirectionLocked() const override { return locked; }
    int direction() const override { return lockDirection; }
    void setNeedsDisplay() override { ++requests; }
    void display() override {
        ++displays;
        if (onDisplay) onDisplay();
    }
};

struct ToolRecorder {
    std::vector<std::string> calls;
    std::vector<HostByteArray> buffers;
    std::vector<HostByteArray> masks;  // erase masks
    HostObject listener;
    HostObject pixelListener;  // of the last layer pixel request
    int currentLayer = 1;

    ToolEngine table() {
        ToolEngine e;
        e.setBlendMode = [this](int m) { calls.push_back("setBlendMode " + std::to_string(m)); };
        e.setRenderLayerWithRawData = [this](const HostByteArray& b, int keep, const HostObject&) {
            buffers.push_back(b);
            calls.push_back("setRenderLayerWithRawData " + std::to_string(keep));
        };
        e.applyStrokeToMainLayer = [this] { calls.push_back("applyStrokeToMainLayer"); };
        e.setFillingListener = [this](const HostObject& l) {
            listener = l;
            calls.push_back(std::string("setFillingListener ") + (l ? "tool" : "nil"));
        };
        e.answerFillingWithNothing = [this] { calls.push_back("setFillingResult"); };
        e.undo = [this] { calls.push_back("undo"); };
        e.beginFillAnimation = [this](float x, float y) {
            calls.push_back("beginFillAnimation " + std::to_string(int(x)) + " " + std::to_string(int(y)));
        };
        e.fillLayerWithColorAtPosition = [this](int layer, float x, float y, float opacity) {
            calls.push_back("fillLayer " + std::to_string(layer) + " " + std::to_string(int(x)) + " " +
                            std::to_string(int(y)) + " " + std::to_string(opacity).substr(0, 3));
        };
        e.startFillAnimation = [this] { calls.push_back("startFillAnimation"); };
        e.getPreviewRawData = [this](const HostObject& l, int w, int h, int f) {
            listener = l;
            calls.push_back("getPreviewRawData " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(f));
        };
        e.currentLayerIndex = [this] { return currentLayer; };
        e.getLayerCurrentRawData = [this](int i, const HostObject& l, int w, int h, int f) {
            pixelListener = l;
            calls.push_back("getLayerCurrentRawData " + std::to_string(i) + " " + std::to_string(w) + " " +
                            std::to_string(h) + " " + std::to_string(f));
        };
        e.eraseLayerWithMask = [this](unsigned i, const HostByteArray& m) {
            masks.push_back(m);
            calls.push_back("eraseLayerWithMask " + std::to_string(i));
        };
        e.setLayerHidden = [this](int i, int h) {
            calls.push_back("setLayerHidden " + std::to_string(i) + " " + std::to_string(h));
        };
        e.eraseLayer = [this](unsigned i, int u) { calls.push_back("eraseLayer " + std::to_string(i) + " " + std::to_string(u)); };
        e.beginUndoGroup = [this] { calls.push_back("beginUndoGroup"); };
        e.endUndoGroup = [this] { calls.push_back("endUndoGroup"); };
        return e;
    }
};

// A commit buffer's pixel at (x, y from the document's top): the buffer is bottom row first.
inline const uint8_t* commitPixel(const HostByteArray& b, int w, int h, int x, int yTop) {
    return b->data() + (size_t(h - 1 - yTop) * size_t(w) + size_t(x)) * 4;
}

}  // namespace tooltest
