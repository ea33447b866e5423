/*
 * Stands in for the two things a tool talks to, the canvas it reads and the engine it drives. A
 * test sets the canvas's plain fields, runs a tool, then compares the engine's calls, kept as
 * lines of text in the order they came. Pixel buffers, masks and listeners are stored beside those
 * lines, so a test can look at the bytes or answer a request itself. A stored commit buffer is
 * read through commitPixel, which turns a position counted from the top into one in its
 * bottom-first rows.
 */
#pragma once
// A canvas the tools can read and a recording engine table.

#include <functional>
#include <string>
#include <vector>

#include "canvas/tools/OstrelToolCanvas.h"
#include "tests/support/RecordingEngine.h"

namespace tooltest {

class FakeCanvas : public OstrelToolCanvas {
public:
    // The two sizes are independent, so a test can give the view another size or aspect than the
    // document. Only bounds is multiplied by scale: 320 wide at scale 2 is drawable width 640,
    // while the document stays 320.
    gfx::Size document{320, 480}, bounds{320, 480};
    double scale = 1;
    bool locked = false;
    int lockDirection = 0;
    // Counted apart: setNeedsDisplay only adds to requests and does not lead to a display.
    int requests = 0, displays = 0;
    // Runs inside display, after the count, so a test can draw a real frame at that moment; left
    // empty, display only counts.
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

// The engine calls the tools make, written down in order (the current layer is answered).
struct ToolRecorder : testsupport::RecordingEngine {
    std::vector<HostByteArray> buffers;
    std::vector<HostByteArray> masks;  // erase masks
    // Shared by setFillingListener and getPreviewRawData: the later call replaces the earlier
    // listener, and a nil one clears it.
    HostObject listener;
    HostObject pixelListener;  // of the last layer pixel request
    int currentLayer = 1;

    // Writes nothing, so whatever reaches note leaves no line in calls.
    void note(const char*, const std::string&) override {}
    void setBlendMode(int m) override { calls.push_back("setBlendMode " + std::to_string(m)); }
    // The line holds only the keep value; the bytes go to buffers, in the order of these calls.
    void setRenderLayerWithRawData(const HostByteArray& b, int keep, const HostObject&) override {
        buffers.push_back(b);
        calls.push_back("setRenderLayerWithRawData " + std::to_string(keep));
    }
    void applyStrokeToMainLayer() override { calls.push_back("applyStrokeToMainLayer"); }
    void setFillingListener(const HostObject& l) override {
        listener = l;
        calls.push_back(std::string("setFillingListener ") + (l ? "tool" : "nil"));
    }
    // Records just that the call came, for checks of order; the arguments are dropped and the
    // answer is 0.
    int setFillingResult(const HostByteArray&, int, int, const HostByteArray&, const HostString&,
                         const std::vector<HostString>&, const std::vector<float>&, const std::vector<int>&, float, float,
                         float) override {
        calls.push_back("setFillingResult");
        return 0;
    }
    void undo() override { calls.push_back("undo"); }
    void beginFillAnimation(float x, float y) override {
        // The cast cuts the fraction off, so 12.9 is written as 12.
        calls.push_back("beginFillAnimation " + std::to_string(int(x)) + " " + std::to_string(int(y)));
    }
    void fillLayerWithColorAtPosition(int layer, const std::vector<HostString>&, const std::vector<float>&,
                                      const std::vector<float>&, float x, float y, float opacity, float,
                                      float) override {
        // The opacity keeps its first three characters, cut and not rounded: 0.6 becomes 0.600000
        // and then 0.6, while 0.45 is written as 0.4.
        calls.push_back("fillLayer " + std::to_string(layer) + " " + std::to_string(int(x)) + " " +
                        std::to_string(int(y)) + " " + std::to_string(opacity).substr(0, 3));
    }
    void startFillAnimation() override { calls.push_back("startFillAnimation"); }
    void getPreviewRawData(const HostObject& l, int w, int h, int f) override {
        listener = l;
        calls.push_back("getPreviewRawData " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(f));
    }
    int getCurrentLayerIndex() override { return currentLayer; }
    // Only stores the request: no pixels are delivered until the test calls the listener. It has
    // its own field, so the filling listener is not lost.
    void getLayerCurrentRawData(int i, const HostObject& l, int w, int h, int f) override {
        pixelListener = l;
        calls.push_back("getLayerCurrentRawData " + std::to_string(i) + " " + std::to_string(w) + " " +
                        std::to_string(h) + " " + std::to_string(f));
    }
    void eraseLayerWithMask(unsigned i, const HostByteArray& m) override {
        masks.push_back(m);
        calls.push_back("eraseLayerWithMask " + std::to_string(i));
    }
    void setLayerHidden(int i, int h) override { calls.push_back("setLayerHidden " + std::to_string(i) + " " + std::to_string(h)); }
    void eraseLayer(unsigned i, int u) override { calls.push_back("eraseLayer " + std::to_string(i) + " " + std::to_string(u)); }
    void beginUndoGroup() override { calls.push_back("beginUndoGroup"); }
    void endUndoGroup() override { calls.push_back("endUndoGroup"); }
};

// A commit buffer's pixel at (x, y from the document's top): the buffer is bottom row first.
inline const uint8_t* commitPixel(const HostByteArray& b, int w, int h, int x, int yTop) {
    // For a 320 x 480 buffer, the top left pixel is in the last row: (479 * 320 + 0) * 4 = byte
    // 613120. x and yTop must lie inside the buffer, as nothing is checked here. The casts make
    // the product size_t, so a large document does not overflow int.
    return b->data() + (size_t(h - 1 - yTop) * size_t(w) + size_t(x)) * 4;
}

}  // namespace tooltest
