/*
 * Fills the table of engine calls with lambdas that pass straight to the renderer's global
 * functions. The lambdas capture nothing, so all tables made here drive the same renderer, and
 * replacing an entry in one table leaves the others as they were. Arguments are forwarded
 * unchanged; only the two fill entries supply fixed values of their own.
 */
#include "canvas/tools/ToolEngine.h"

#include "engine/renderer.h"

ToolEngine ToolEngine::renderer() {
    ToolEngine e;
    e.setBlendMode = [](int mode) { rendererSetBlendMode(mode); };
    e.setRenderLayerWithRawData = [](const HostByteArray& rgba, int keepAlpha, const HostObject& listener) {
        rendererSetRenderLayerWithRawData(rgba, keepAlpha, listener);
    };
    e.applyStrokeToMainLayer = [] { rendererApplyStrokeToMainLayer(); };
    e.setFillingListener = [](const HostObject& listener) { rendererSetFillingListener(listener); };
    e.answerFillingWithNothing = [] {
        // No fill pixels, clear the stroke layer, no points, no preset; no grain (the list ends
        // at its first null), factors 1, modes 0, opacity 0.
        rendererSetFillingResult(nullptr, 1, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}, {1, 1, 1}, {0, 0, 0},
                                 0, 0, 0);
    };
    e.undo = [] { rendererUndo(); };
    e.beginFillAnimation = [](float x, float y) { rendererBeginFillAnimation(x, y); };
    // The caller chooses the layer, point and opacity. The grain arguments are fixed as in the
    // empty answer above: a list that is null from its first entry, factors of 1 and modes of 0.
    e.fillLayerWithColorAtPosition = [](int layer, float x, float y, float opacity) {
        rendererFillLayerWithColorAtPosition(layer, {nullptr, nullptr, nullptr}, {1, 1, 1}, {0, 0, 0}, x, y, opacity, 0,
                                             1);
    };
    e.startFillAnimation = [] { rendererStartFillAnimation(); };
    e.getPreviewRawData = [](const HostObject& listener, int w, int h, int flag) {
        rendererGetPreviewRawData(listener, w, h, flag);
    };
    e.currentLayerIndex = [] { return rendererGetCurrentLayerIndex(); };
    e.getLayerCurrentRawData = [](int index, const HostObject& listener, int w, int h, int flag) {
        rendererGetLayerCurrentRawData(index, listener, w, h, flag);
    };
    // The mask is passed by reference and not copied here, so it must stay alive for the length of
    // the call.
    e.eraseLayerWithMask = [](unsigned index, const HostByteArray& mask) { rendererEraseLayerWithMask(index, mask); };
    e.setLayerHidden = [](int index, int hidden) { rendererSetLayerHidden(index, hidden); };
    e.eraseLayer = [](unsigned index, int undoable) { rendererEraseLayer(index, undoable); };
    e.beginUndoGroup = [] { rendererBeginUndoGroup(); };
    e.endUndoGroup = [] { rendererEndUndoGroup(); };
    return e;
}
