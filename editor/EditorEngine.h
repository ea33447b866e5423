#pragma once
// The engine calls the editor screen makes, named as in engine/renderer.h. The app uses the
// renderer (EditorEngine itself); a test derives from it to record or answer. Main thread.

#include <cstdint>

#include "engine/host_shim.h"

class EditorEngine {
public:
    virtual ~EditorEngine() = default;
    virtual void rendererSetColor(float r, float g, float b);
    // White paper without texture or grains, not undoable.
    virtual void rendererSetPaper(const HostString& texture, const float rgba[4], const HostString& grainA,
                                  const HostString& grainB, const HostObject& listener, int undoable);
    virtual void rendererEraseLayer(unsigned index, int undoable);
    virtual void rendererClearUndoStack();
    virtual bool rendererCanUndo();
    virtual bool rendererCanRedo();
    virtual int rendererGetCurrentLayerIndex();
    virtual void rendererOnTouchBegan(uint64_t timestamp, float x, float y);
    virtual void rendererOnTouchEnded(uint64_t timestamp, float x, float y);
    virtual void rendererSetFillingListener(const HostObject& listener);
    virtual bool rendererIsFillAnimationRunning();
    virtual void rendererEndFillAnimation();
    virtual void rendererSetReplayOffset(int x, int y);
    virtual void rendererSetReplayTargetSize(int width, int height);
    virtual void rendererSetReplayOrientation(int orientation);
};
