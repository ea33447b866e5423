#pragma once
// The painting engine's flat interface: one renderer per process.
//
// Call rendererReset first (and after each document), then rendererInit, rendererSetViewSize,
// and rendererDrawFrame for each display refresh. "Queued" requests run during the next frame's
// event pass and may be made from any thread; their answers arrive on the drawing thread during
// a frame. Every other call comes from the drawing thread (the one with the GL context).
// Callbacks are sent with the API mutex released, so a listener may call the engine again
// (except rendererReset, rendererInit and rendererDrawFrame, which are refused from inside a
// callback). Coordinates are view pixels unless said otherwise.
//
// Host strings, byte arrays and listeners are the host shim's shared references (each may
// be null); listeners implement the callback methods named beside each request.

#include <cstdint>
#include <vector>

#include "engine/host_shim.h"

// Presets and brush state.
void rendererSetDefaultTimeConstant(float seconds);                  // no lock
void rendererLoadPreset(const HostString& presetPath, const HostObject& listener);  // queued; "onPresetLoaded"
void rendererSetStrokeFilterEnabled(int enabled);                    // on only for 1
void rendererSetClearColor(float r, float g, float b);
void rendererSetColor(float r, float g, float b);
void rendererSetBlendMode(int mode);                                 // 0 normal ... 5 automatic
void rendererSetBrushAlpha(float alpha);
void rendererSetOpacity(float opacity);
void rendererSetBrushWidth(int ignored, float width);
float rendererGetBrushSize();                                        // no lock
void rendererSetViewFrame(int x, int y, int width, int height);

// Layers.
int rendererGetLayerCount();                                         // no lock
int rendererGetCurrentLayerIndex();                                  // no lock
void rendererSetCurrentLayerIndex(unsigned index);
void rendererAddLayer(int undoable);                                 // queued
void rendererDeleteLayer(unsigned index);                            // queued
void rendererEraseLayer(unsigned index, int undoable);               // queued
void rendererEraseLayerWithMask(unsigned index, const HostByteArray& rgbaMask);  // queued
void rendererMoveLayer(int from, int to);                            // queued
void rendererFlipLayer(int index, int horizontal);                   // queued
void rendererDuplicateLayer(int index);                              // queued
void rendererMergeLayers(int index, int intoIndex);                  // queued
void rendererSetLayerHidden(int index, int hidden);                  // queued
void rendererSetLayerCompositingMode(int index, int mode);           // queued
void rendererSetLayerOpacity(unsigned index, int undoable, float opacity);  // queued when undoable
void rendererSetLayerAlphaLocked(unsigned index, int locked);

// Undo.
bool rendererCanUndo();                                              // no lock
bool rendererCanRedo();                                              // no lock
void rendererUndo();                                                 // queued
void rendererRedo();                                                 // queued
void rendererBeginUndoGroup();                                       // queued
void rendererEndUndoGroup();                                         // queued
void rendererClearUndoStack();                                       // queued
void rendererSetUndoListener(const HostObject& listener);

// Mask and paper.
void rendererSetMaskPixels(const HostByteArray& rgba);                 // queued; canvas-size RGBA or null
void rendererSetMaskFileName(const HostString& name);               // queued
void rendererSetPaper(const HostString& texture, const float rgba[4], const HostString& grainA,
                      const HostString& grainB, const HostObject& listener, int undoable);  // queued; "onPaperSet"

// Pixels in and out.
void rendererSetLayerBaseRawData(int index, const HostByteArray& rgba, const HostObject& listener);  // "onLayerBaseRawDataSet"
void rendererSetLayerBasePNG(int index, const HostByteArray& png, const HostObject& listener);       // "onLayerBasePNGSet"
void rendererSetRenderLayerWithRawData(const HostByteArray& rgba, int keepAlpha, const HostObject& listener);  // "onRender"
void rendererApplyStrokeToMainLayer();
void rendererGetLayerCurrentRawData(int index, const HostObject& listener, int width, int height, int flag);  // "onLayerRawDataReady"
void rendererGetPreviewPNG(const HostObject& listener, int width, int height, int flag);      // "onPreviewPNGReady"
void rendererGetPreviewRawData(const HostObject& listener, int width, int height, int flag);  // "onPreviewRawDataReady"

// Drying and stickers.
bool rendererNeedsDrying();                                          // no lock
bool rendererDry();
void rendererCreateStickerFromLayer(int index);                      // queued
bool rendererHasSticker();                                           // no lock
void rendererDropSticker();                                          // queued

// Fill handshake, bucket fill and fill animation.
void rendererSetFillingListener(const HostObject& listener);
// The answer to "onFillingNeeded", given from inside that callback. Grain lists end at the
// first null (at most three are kept); factors and modes beyond their vectors count as 0.
int rendererSetFillingResult(const HostByteArray& fillPixels, int clearStrokeLayer, int keepAlpha,
                             const HostByteArray& points, const HostString& presetPath,
                             const std::vector<HostString>& grainLists, const std::vector<float>& grainFactors,
                             const std::vector<int>& grainModes, float opacity, float grainAngle,
                             float grainOffsetRange);
void rendererFillLayerWithColorAtPosition(int layer, const std::vector<HostString>& grainLists,
                                          const std::vector<float>& grainFactors,
                                          const std::vector<float>& grainModes, float x, float y,
                                          float opacity, float grainPower, float grainScale);  // queued
void rendererBeginFillAnimation(float x, float y);                   // no lock
void rendererStartFillAnimation();                                   // no lock
void rendererEndFillAnimation();                                     // no lock
bool rendererIsFillAnimationRunning();                               // no lock

// Input (timestamps in milliseconds).
void rendererTap(float x, float y);
void rendererOnTouchBegan(uint64_t timestamp, float x, float y);
void rendererOnTouchMoved(uint64_t timestamp, float x, float y);
void rendererOnTouchEnded(uint64_t timestamp, float x, float y);
void rendererOnStylusTouchBegan(uint64_t timestamp, int flag, float x, float y, float pressure,
                                float value1, float value2, float value3);
void rendererOnStylusTouchMoved(uint64_t timestamp, float x, float y, float pressure, float value1,
                                float value2, float value3);
void rendererOnStylusTouchEnded(uint64_t timestamp, float x, float y, float pressure, float value1,
                                float value2, float value3);
bool rendererFlush();

// Frame, size, set-up.
void rendererReset();
void rendererInit(int canvasWidth, int canvasHeight, float scaleX, float scaleY);
void rendererSetViewSize(int width, int height, float scaleX, float scaleY);  // no lock
void rendererDrawFrame();

// Replay.
int rendererReplayRecord(const HostByteArray& record, const HostObject& listener);
void rendererSetReplayOrientation(int orientation);
void rendererSetReplayOffset(int x, int y);
void rendererSetReplayTargetSize(int width, int height);
bool rendererReplayShouldYield();
