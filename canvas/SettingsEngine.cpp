/*
 * Binds every member of the table to its renderer function. Calling an empty std::function throws,
 * so a member added to the struct needs a line here.
 */
#include "canvas/SettingsEngine.h"

#include "engine/renderer.h"

SettingsEngine SettingsEngine::renderer() {
    SettingsEngine e;
    e.loadPreset = rendererLoadPreset;
    e.needsDrying = rendererNeedsDrying;
    e.dry = rendererDry;
    e.setBrushAlpha = rendererSetBrushAlpha;
    e.setOpacity = rendererSetOpacity;
    e.setBrushWidth = rendererSetBrushWidth;
    e.setBlendMode = rendererSetBlendMode;
    e.undo = rendererUndo;
    e.redo = rendererRedo;
    e.setUndoListener = rendererSetUndoListener;
    return e;
}
