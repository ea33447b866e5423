#pragma once
// The engine calls the settings store makes, as one table: the app uses the renderer's
// functions (SettingsEngine::renderer()); a test may pass a table that records the calls.

#include <functional>

#include "engine/host_shim.h"

struct SettingsEngine {
    std::function<void(const HostString& presetPath, const HostObject& listener)> loadPreset;
    std::function<bool()> needsDrying;
    std::function<bool()> dry;
    std::function<void(float)> setBrushAlpha;
    std::function<void(float)> setOpacity;
    std::function<void(int ignored, float width)> setBrushWidth;
    std::function<void(int mode)> setBlendMode;
    std::function<void()> undo;
    std::function<void()> redo;
    std::function<void(const HostObject& listener)> setUndoListener;

    static SettingsEngine renderer();
};
