#pragma once
// The engine as the app talks to it: one interface with one method for each function of
// engine/renderer.h, named after it without the "renderer" prefix (rendererOnTouchBegan is
// onTouchBegan), with the same arguments, answers and threading rules (see renderer.h).
// OstrelEngine::renderer() is the implementation that calls the renderer; tests use the
// recording engine of tests/support. The app's objects reach the engine through the services
// object (OstrelServices::engine()) or the engine they were made with, never through
// renderer.h directly.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/host_shim.h"

class OstrelEngine {
public:
    virtual ~OstrelEngine() = default;
    // The renderer of this process (one per process, so one shared object).
    static std::shared_ptr<OstrelEngine> renderer();

    // Presets and brush state.
    virtual void setDefaultTimeConstant(float seconds) = 0;                  // no lock
    virtual void loadPreset(const HostString& presetPath, const HostObject& listener) = 0;  // queued; "onPresetLoaded"
    virtual void setStrokeFilterEnabled(int enabled) = 0;                    // on only for 1
    virtual void setClearColor(float r, float g, float b) = 0;
    virtual void setColor(float r, float g, float b) = 0;
    virtual void setBlendMode(int mode) = 0;                                 // 0 normal ... 5 automatic
    virtual void setBrushAlpha(float alpha) = 0;
    virtual void setOpacity(float opacity) = 0;
    virtual void setBrushWidth(int ignored, float width) = 0;
    virtual float getBrushSize() = 0;                                        // no lock
    virtual void setViewFrame(int x, int y, int width, int height) = 0;

    // Layers.
    virtual int getLayerCount() = 0;                                         // no lock
    virtual int getCurrentLayerIndex() = 0;                                  // no lock
    virtual void setCurrentLayerIndex(unsigned index) = 0;
    virtual void addLayer(int undoable) = 0;                                 // queued
    virtual void deleteLayer(unsigned index) = 0;                            // queued
    virtual void eraseLayer(unsigned index, int undoable) = 0;               // queued
    virtual void eraseLayerWithMask(unsigned index, const HostByteArray& rgbaMask) = 0;  // queued
    virtual void moveLayer(int from, int to) = 0;                            // queued
    virtual void flipLayer(int index, int horizontal) = 0;                   // queued
    virtual void duplicateLayer(int index) = 0;                              // queued
    virtual void mergeLayers(int index, int intoIndex) = 0;                  // queued
    virtual void setLayerHidden(int index, int hidden) = 0;                  // queued
    virtual void setLayerCompositingMode(int index, int mode) = 0;           // queued
    virtual void setLayerOpacity(unsigned index, int undoable, float opacity) = 0;  // queued when undoable
    virtual void setLayerAlphaLocked(unsigned index, int locked) = 0;

    // Undo.
    virtual bool canUndo() = 0;                                              // no lock
    virtual bool canRedo() = 0;                                              // no lock
    virtual void undo() = 0;                                                 // queued
    virtual void redo() = 0;                                                 // queued
    virtual void beginUndoGroup() = 0;                                       // queued
    virtual void endUndoGroup() = 0;                                         // queued
    virtual void clearUndoStack() = 0;                                       // queued
    virtual void setUndoListener(const HostObject& listener) = 0;

    // Mask and paper.
    virtual void setMaskPixels(const HostByteArray& rgba) = 0;                 // queued; canvas-size RGBA or null
    virtual void setMaskFileName(const HostString& name) = 0;               // queued
    virtual void setPaper(const HostString& texture, const float rgba[4], const HostString& grainA,
        const HostString& grainB, const HostObject& listener, int undoable) = 0;  // queued; "onPaperSet"

    // Pixels in and out.
    virtual void setLayerBaseRawData(int index, const HostByteArray& rgba, const HostObject& listener) = 0;  // "onLayerBaseRawDataSet"
    virtual void setLayerBasePNG(int index, const HostByteArray& png, const HostObject& listener) = 0;       // "onLayerBasePNGSet"
    virtual void setRenderLayerWithRawData(const HostByteArray& rgba, int keepAlpha, const HostObject& listener) = 0;  // "onRender"
    virtual void applyStrokeToMainLayer() = 0;
    virtual void getLayerCurrentRawData(int index, const HostObject& listener, int width, int height, int flag) = 0;  // "onLayerRawDataReady"
    virtual void getPreviewPNG(const HostObject& listener, int width, int height, int flag) = 0;      // "onPreviewPNGReady"
    virtual void getPreviewRawData(const HostObject& listener, int width, int height, int flag) = 0;  // "onPreviewRawDataReady"

    // Drying and stickers.
    virtual bool needsDrying() = 0;                                          // no lock
    virtual bool dry() = 0;
    virtual void createStickerFromLayer(int index) = 0;                      // queued
    virtual bool hasSticker() = 0;                                           // no lock
    virtual void dropSticker() = 0;                                          // queued

    // Fill handshake, bucket fill and fill animation.
    virtual void setFillingListener(const HostObject& listener) = 0;
    // The answer to "onFillingNeeded", given from inside that callback. Grain lists end at the
    // first null (at most three are kept); factors and modes beyond their vectors count as 0.
    virtual int setFillingResult(const HostByteArray& fillPixels, int clearStrokeLayer, int keepAlpha,
        const HostByteArray& points, const HostString& presetPath,
        const std::vector<HostString>& grainLists, const std::vector<float>& grainFactors,
        const std::vector<int>& grainModes, float opacity, float grainAngle,
        float grainOffsetRange) = 0;
    virtual void fillLayerWithColorAtPosition(int layer, const std::vector<HostString>& grainLists,
        const std::vector<float>& grainFactors,
        const std::vector<float>& grainModes, float x, float y,
        float opacity, float grainPower, float grainScale) = 0;  // queued
    virtual void beginFillAnimation(float x, float y) = 0;                   // no lock
    virtual void startFillAnimation() = 0;                                   // no lock
    virtual void endFillAnimation() = 0;                                     // no lock
    virtual bool isFillAnimationRunning() = 0;                               // no lock

    // Input (timestamps in milliseconds).
    virtual void tap(float x, float y) = 0;
    virtual void onTouchBegan(uint64_t timestamp, float x, float y) = 0;
    virtual void onTouchMoved(uint64_t timestamp, float x, float y) = 0;
    virtual void onTouchEnded(uint64_t timestamp, float x, float y) = 0;
    virtual void onStylusTouchBegan(uint64_t timestamp, int flag, float x, float y, float pressure,
        float value1, float value2, float value3) = 0;
    virtual void onStylusTouchMoved(uint64_t timestamp, float x, float y, float pressure, float value1,
        float value2, float value3) = 0;
    virtual void onStylusTouchEnded(uint64_t timestamp, float x, float y, float pressure, float value1,
        float value2, float value3) = 0;
    virtual bool flush() = 0;

    // Frame, size, set-up.
    virtual void reset() = 0;
    virtual void init(int canvasWidth, int canvasHeight, float scaleX, float scaleY) = 0;
    virtual void setViewSize(int width, int height, float scaleX, float scaleY) = 0;  // no lock
    virtual void drawFrame() = 0;

    // Replay.
    virtual int replayRecord(const HostByteArray& record, const HostObject& listener) = 0;
    virtual void setReplayOrientation(int orientation) = 0;
    virtual void setReplayOffset(int x, int y) = 0;
    virtual void setReplayTargetSize(int width, int height) = 0;
    virtual bool replayShouldYield() = 0;
};
