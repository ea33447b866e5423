/*
 * Binds each entry of the engine call table to the renderer's free function for the same job, so
 * that code holding a BriskoEngine drives the renderer without naming it.
 */
#include "canvas/BriskoEngine.h"

#include "engine/renderer.h"

// Each call builds a fresh table and returns it by value, so a caller can replace entries without
// touching other tables. A field added to BriskoEngine needs a line here, since calling an empty
// std::function throws.
BriskoEngine BriskoEngine::renderer() {
    BriskoEngine e;
    e.loadPreset = rendererLoadPreset;
    e.setUndoListener = rendererSetUndoListener;
    e.setDefaultTimeConstant = rendererSetDefaultTimeConstant;
    e.getCurrentLayerIndex = rendererGetCurrentLayerIndex;
    e.setCurrentLayerIndex = rendererSetCurrentLayerIndex;
    e.needsDrying = rendererNeedsDrying;
    e.dry = rendererDry;
    e.hasSticker = rendererHasSticker;
    e.dropSticker = rendererDropSticker;
    e.addLayer = rendererAddLayer;
    e.duplicateLayer = rendererDuplicateLayer;
    e.deleteLayer = rendererDeleteLayer;
    e.eraseLayer = rendererEraseLayer;
    e.mergeLayers = rendererMergeLayers;
    e.moveLayer = rendererMoveLayer;
    e.createStickerFromLayer = rendererCreateStickerFromLayer;
    e.setLayerHidden = rendererSetLayerHidden;
    e.setLayerAlphaLocked = rendererSetLayerAlphaLocked;
    e.setLayerOpacity = rendererSetLayerOpacity;
    e.setLayerCompositingMode = rendererSetLayerCompositingMode;
    e.canUndo = rendererCanUndo;
    e.canRedo = rendererCanRedo;
    e.clearUndoStack = rendererClearUndoStack;
    e.setLayerBaseRawData = rendererSetLayerBaseRawData;
    e.setPaper = rendererSetPaper;
    e.setMaskFileName = rendererSetMaskFileName;
    e.setMaskPixels = rendererSetMaskPixels;
    return e;
}
