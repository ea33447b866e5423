#pragma once
// The engine calls the tools make, as one table: the app uses the renderer's functions
// (ToolEngine::renderer()); a test may pass a table that records the calls.

#include <functional>
#include <vector>

#include "engine/host_shim.h"

struct ToolEngine {
    std::function<void(int mode)> setBlendMode;
    std::function<void(const HostByteArray& rgba, int keepAlpha, const HostObject& listener)> setRenderLayerWithRawData;
    std::function<void()> applyStrokeToMainLayer;
    std::function<void(const HostObject& listener)> setFillingListener;
    // The fixed answer of a tool that fills by itself: wipe the outline, fill nothing.
    std::function<void()> answerFillingWithNothing;
    std::function<void()> undo;
    std::function<void(float x, float y)> beginFillAnimation;
    std::function<void(int layer, float x, float y, float opacity)> fillLayerWithColorAtPosition;  // no grain
    std::function<void()> startFillAnimation;
    std::function<void(const HostObject& listener, int width, int height, int flag)> getPreviewRawData;

    static ToolEngine renderer();
};
