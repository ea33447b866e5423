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
    // Layers: the current index, a layer's pixels ("onLayerRawDataReady:", top row first), an
    // erase by a mask (document-size RGBA, top row first), hiding, a whole-layer erase, and
    // undo groups.
    std::function<int()> currentLayerIndex;
    std::function<void(int index, const HostObject& listener, int width, int height, int flag)> getLayerCurrentRawData;
    std::function<void(unsigned index, const HostByteArray& rgbaMask)> eraseLayerWithMask;
    std::function<void(int index, int hidden)> setLayerHidden;
    std::function<void(unsigned index, int undoable)> eraseLayer;
    std::function<void()> beginUndoGroup;
    std::function<void()> endUndoGroup;

    static ToolEngine renderer();
};
