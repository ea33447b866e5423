/*
 * Implements the engine interface on top of the renderer's free functions and hands out the one
 * shared object that does so. A caller gets that object from OstrelEngine::renderer() and calls
 * its virtual methods; control passes straight to the renderer on the calling thread, and an
 * answer, where there is one, comes back as the return value. The class has no fields, so whatever
 * state, queue or locking there is lies behind the renderer functions. Code that holds only an
 * OstrelEngine pointer can therefore be given another implementation without change.
 */
#include "engine/OstrelEngine.h"

#include "engine/renderer.h"

namespace {

// Every call goes to the renderer function of the same name.
class RendererEngine final : public OstrelEngine {
public:
    // The interface methods are pure virtual, so one that is missing here leaves this class
    // abstract and the make_shared below stops compiling. A changed signature is caught by
    // override. An engine function is therefore added or changed in the interface, here and in the
    // renderer together.
    void setDefaultTimeConstant(float seconds) override { rendererSetDefaultTimeConstant(seconds); }
    // The string and the listener go on as references, and nothing here copies or keeps them. The
    // call is queued, so holding them beyond the return is a matter for the renderer function.
    void loadPreset(const HostString& presetPath, const HostObject& listener) override { rendererLoadPreset(presetPath, listener); }
    // The flag stays an int on its way through. The interface promises "on only for 1", so a 2 has
    // to arrive as 2; turning it into a bool here would make it count as on.
    void setStrokeFilterEnabled(int enabled) override { rendererSetStrokeFilterEnabled(enabled); }
    void setClearColor(float r, float g, float b) override { rendererSetClearColor(r, g, b); }
    void setColor(float r, float g, float b) override { rendererSetColor(r, g, b); }
    void setBlendMode(int mode) override { rendererSetBlendMode(mode); }
    void setBrushAlpha(float alpha) override { rendererSetBrushAlpha(alpha); }
    void setOpacity(float opacity) override { rendererSetOpacity(opacity); }
    void setBrushWidth(int ignored, float width) override { rendererSetBrushWidth(ignored, width); }
    float getBrushSize() override { return rendererGetBrushSize(); }
    void setViewFrame(int x, int y, int width, int height) override { rendererSetViewFrame(x, y, width, height); }
    int getLayerCount() override { return rendererGetLayerCount(); }
    int getCurrentLayerIndex() override { return rendererGetCurrentLayerIndex(); }
    // The index is unsigned while getCurrentLayerIndex() answers with an int. A negative int
    // converts silently, -1 becoming 4294967295 with a 32-bit unsigned, and goes on like that
    // because no range is checked here.
    void setCurrentLayerIndex(unsigned index) override { rendererSetCurrentLayerIndex(index); }
    // This is queued while getLayerCount() reads without a lock, so a count read straight after
    // this call may still be the old one.
    void addLayer(int undoable) override { rendererAddLayer(undoable); }
    void deleteLayer(unsigned index) override { rendererDeleteLayer(index); }
    void eraseLayer(unsigned index, int undoable) override { rendererEraseLayer(index, undoable); }
    void eraseLayerWithMask(unsigned index, const HostByteArray& rgbaMask) override { rendererEraseLayerWithMask(index, rgbaMask); }
    void moveLayer(int from, int to) override { rendererMoveLayer(from, to); }
    void flipLayer(int index, int horizontal) override { rendererFlipLayer(index, horizontal); }
    void duplicateLayer(int index) override { rendererDuplicateLayer(index); }
    void mergeLayers(int index, int intoIndex) override { rendererMergeLayers(index, intoIndex); }
    void setLayerHidden(int index, int hidden) override { rendererSetLayerHidden(index, hidden); }
    void setLayerCompositingMode(int index, int mode) override { rendererSetLayerCompositingMode(index, mode); }
    // The undoable argument also decides the timing: the call is queued when it is set, so a
    // caller that mixes both forms should not count on them taking effect in call order.
    void setLayerOpacity(unsigned index, int undoable, float opacity) override { rendererSetLayerOpacity(index, undoable, opacity); }
    void setLayerAlphaLocked(unsigned index, int locked) override { rendererSetLayerAlphaLocked(index, locked); }
    bool canUndo() override { return rendererCanUndo(); }
    bool canRedo() override { return rendererCanRedo(); }
    void undo() override { rendererUndo(); }
    void redo() override { rendererRedo(); }
    void beginUndoGroup() override { rendererBeginUndoGroup(); }
    void endUndoGroup() override { rendererEndUndoGroup(); }
    void clearUndoStack() override { rendererClearUndoStack(); }
    void setUndoListener(const HostObject& listener) override { rendererSetUndoListener(listener); }
    void setMaskPixels(const HostByteArray& rgba) override { rendererSetMaskPixels(rgba); }
    void setMaskFileName(const HostString& name) override { rendererSetMaskFileName(name); }
    // The [4] in the parameter is only a note to the reader, since the array arrives as a plain
    // pointer. The caller must supply four readable floats; no length is checked.
    void setPaper(const HostString& texture, const float rgba[4], const HostString& grainA, const HostString& grainB, const HostObject& listener, int undoable) override { rendererSetPaper(texture, rgba, grainA, grainB, listener, undoable); }
    void setLayerBaseRawData(int index, const HostByteArray& rgba, const HostObject& listener) override { rendererSetLayerBaseRawData(index, rgba, listener); }
    void setLayerBasePNG(int index, const HostByteArray& png, const HostObject& listener) override { rendererSetLayerBasePNG(index, png, listener); }
    void setRenderLayerWithRawData(const HostByteArray& rgba, int keepAlpha, const HostObject& listener) override { rendererSetRenderLayerWithRawData(rgba, keepAlpha, listener); }
    void applyStrokeToMainLayer() override { rendererApplyStrokeToMainLayer(); }
    void getLayerCurrentRawData(int index, const HostObject& listener, int width, int height, int flag) override { rendererGetLayerCurrentRawData(index, listener, width, height, flag); }
    void getPreviewPNG(const HostObject& listener, int width, int height, int flag) override { rendererGetPreviewPNG(listener, width, height, flag); }
    void getPreviewRawData(const HostObject& listener, int width, int height, int flag) override { rendererGetPreviewRawData(listener, width, height, flag); }
    bool needsDrying() override { return rendererNeedsDrying(); }
    bool dry() override { return rendererDry(); }
    void createStickerFromLayer(int index) override { rendererCreateStickerFromLayer(index); }
    bool hasSticker() override { return rendererHasSticker(); }
    void dropSticker() override { rendererDropSticker(); }
    void setFillingListener(const HostObject& listener) override { rendererSetFillingListener(listener); }
    // Has to be called from inside the "onFillingNeeded" callback, whose answer it is, so it must
    // not be postponed to another thread or a later turn. The grain modes are ints here.
    int setFillingResult(const HostByteArray& fillPixels, int clearStrokeLayer, int keepAlpha, const HostByteArray& points, const HostString& presetPath, const std::vector<HostString>& grainLists, const std::vector<float>& grainFactors, const std::vector<int>& grainModes, float opacity, float grainAngle, float grainOffsetRange) override { return rendererSetFillingResult(fillPixels, clearStrokeLayer, keepAlpha, points, presetPath, grainLists, grainFactors, grainModes, opacity, grainAngle, grainOffsetRange); }
    // The grain modes are floats here, unlike the ints of setFillingResult, so one vector cannot
    // serve both calls.
    void fillLayerWithColorAtPosition(int layer, const std::vector<HostString>& grainLists, const std::vector<float>& grainFactors, const std::vector<float>& grainModes, float x, float y, float opacity, float grainPower, float grainScale) override { rendererFillLayerWithColorAtPosition(layer, grainLists, grainFactors, grainModes, x, y, opacity, grainPower, grainScale); }
    void beginFillAnimation(float x, float y) override { rendererBeginFillAnimation(x, y); }
    void startFillAnimation() override { rendererStartFillAnimation(); }
    void endFillAnimation() override { rendererEndFillAnimation(); }
    bool isFillAnimationRunning() override { return rendererIsFillAnimationRunning(); }
    void tap(float x, float y) override { rendererTap(x, y); }
    void onTouchBegan(uint64_t timestamp, float x, float y) override { rendererOnTouchBegan(timestamp, x, y); }
    void onTouchMoved(uint64_t timestamp, float x, float y) override { rendererOnTouchMoved(timestamp, x, y); }
    void onTouchEnded(uint64_t timestamp, float x, float y) override { rendererOnTouchEnded(timestamp, x, y); }
    // Only the began call carries the flag; the moved and ended calls have the same values without
    // it, so their argument positions differ by one.
    void onStylusTouchBegan(uint64_t timestamp, int flag, float x, float y, float pressure, float value1, float value2, float value3) override { rendererOnStylusTouchBegan(timestamp, flag, x, y, pressure, value1, value2, value3); }
    void onStylusTouchMoved(uint64_t timestamp, float x, float y, float pressure, float value1, float value2, float value3) override { rendererOnStylusTouchMoved(timestamp, x, y, pressure, value1, value2, value3); }
    void onStylusTouchEnded(uint64_t timestamp, float x, float y, float pressure, float value1, float value2, float value3) override { rendererOnStylusTouchEnded(timestamp, x, y, pressure, value1, value2, value3); }
    bool flush() override { return rendererFlush(); }
    void reset() override { rendererReset(); }
    void init(int canvasWidth, int canvasHeight, float scaleX, float scaleY) override { rendererInit(canvasWidth, canvasHeight, scaleX, scaleY); }
    void setViewSize(int width, int height, float scaleX, float scaleY) override { rendererSetViewSize(width, height, scaleX, scaleY); }
    void drawFrame() override { rendererDrawFrame(); }
    int replayRecord(const HostByteArray& record, const HostObject& listener) override { return rendererReplayRecord(record, listener); }
    void setReplayOrientation(int orientation) override { rendererSetReplayOrientation(orientation); }
    void setReplayOffset(int x, int y) override { rendererSetReplayOffset(x, y); }
    void setReplayTargetSize(int width, int height) override { rendererSetReplayTargetSize(width, height); }
    bool replayShouldYield() override { return rendererReplayShouldYield(); }
};

}  // namespace

// Returns a copy of the shared pointer, so callers share one RendererEngine and may keep it as
// long as they like. The first call creates it; initialisation of a function's static is
// thread-safe in C++, so simultaneous first calls still make just one.
std::shared_ptr<OstrelEngine> OstrelEngine::renderer() {
    // The shared_ptr itself is on the heap and is never deleted, which keeps one reference alive
    // until the process ends. A plain static shared_ptr would be destroyed at exit, and a
    // destructor of another static object or a thread still running could then ask for the engine
    // too late.
    static auto* engine = new std::shared_ptr<OstrelEngine>(std::make_shared<RendererEngine>());  // outlives static destruction
    return *engine;
}
