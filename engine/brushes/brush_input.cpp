/*
 * Builds a snapshot of touch and canvas values from the renderer's state at each call, or returns
 * the test's values once a test has taken them, and wraps the C random generator. A seed given to
 * brushSetRandomSeed is only stored; it acts at the next brushSeedRandom.
 */
#include "engine/brushes/brush_input.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "engine/render_layer.h"
#include "engine/renderer_state.h"

namespace {
bool gTestValues = false;  // a test took the values (brushInputForTest)
int64_t gSeed = -1;

BrushInput& testValues() {
    static BrushInput input;
    return input;
}
}  // namespace

BrushInput& brushInputForTest() {
    gTestValues = true;
    return testValues();
}

BrushInput brushInputCurrent() {
    if (gTestValues) return testValues();
    const RendererState& s = rendererState();
    BrushInput in;
    in.timestamp = s.input.lastTimestamp;
    in.stylusActive = s.input.stylusActive;
    in.stylusFlag = s.input.stylusFlag;
    in.pressure = s.input.pressure;
    in.altitude = s.input.stylusValues[0];
    in.azimuth = s.input.stylusValues[1];
    const RenderLayer* target = s.strokeTarget.drawTarget;
    in.drawTargetWet = target && target->wet ? 1 : 0;
    float rx = 1, ry = 1;
    currentLayerSizeRatio(&rx, &ry);
    in.layerRatio = std::min(rx, ry);
    in.contentScaleX = s.geometry.scaleX;
    in.contentScaleY = s.geometry.scaleY;
    return in;
}

void brushSetRandomSeed(int64_t seed) { gSeed = seed; }

void brushSeedRandom() { std::srand(gSeed >= 0 ? unsigned(gSeed) : unsigned(std::time(nullptr))); }

// Both ends can come up: a remainder of 0 gives 0, 250 gives 0.25 and 1000 gives exactly 1.
float brushRandomUnit() { return float(std::rand() % 1001) / 1000.0f; }
