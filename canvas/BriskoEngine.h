#pragma once
// The engine calls the engine wrapper makes, as one table: the app uses the renderer's
// functions (BriskoEngine::renderer()); a test may pass a table that records the calls or
// wraps the renderer's.

#include <functional>

#include "engine/host_shim.h"

struct BriskoEngine {
    // Presets, undo listener, time constant.
    std::function<void(const HostString& presetPath, const HostObject& listener)> loadPreset;
    std::function<void(const HostObject& listener)> setUndoListener;
    std::function<void(float seconds)> setDefaultTimeConstant;

    // Current layer, drying, sticker.
    std::function<int()> getCurrentLayerIndex;
    std::function<void(unsigned index)> setCurrentLayerIndex;
    std::function<bool()> needsDrying;
    std::function<bool()> dry;
    std::function<bool()> hasSticker;
    std::function<void()> dropSticker;

    // Layer operations and attributes.
    std::function<void(int undoable)> addLayer;
    std::function<void(int index)> duplicateLayer;
    std::function<void(unsigned index)> deleteLayer;
    std::function<void(unsigned index, int undoable)> eraseLayer;
    std::function<void(int index, int intoIndex)> mergeLayers;
    std::function<void(int from, int to)> moveLayer;
    std::function<void(int index)> createStickerFromLayer;
    std::function<void(int index, int hidden)> setLayerHidden;
    std::function<void(unsigned index, int locked)> setLayerAlphaLocked;
    std::function<void(unsigned index, int undoable, float opacity)> setLayerOpacity;
    std::function<void(int index, int mode)> setLayerCompositingMode;

    // Undo stack.
    std::function<bool()> canUndo;
    std::function<bool()> canRedo;
    std::function<void()> clearUndoStack;

    // Pixels, paper and mask.
    std::function<void(int index, const HostByteArray& rgba, const HostObject& listener)> setLayerBaseRawData;
    std::function<void(const HostString& texture, const float rgba[4], const HostString& grainA,
                       const HostString& grainB, const HostObject& listener, int undoable)>
        setPaper;
    std::function<void(const HostString& name)> setMaskFileName;
    std::function<void(const HostByteArray& rgba)> setMaskPixels;

    static BriskoEngine renderer();
};
