/*
 * Forwards each call of the editor screen to the renderer's global function of the same name,
 * adding no state, checks or conversions. Because the methods are virtual, a derived class can
 * replace single calls and leave the rest going to the renderer.
 */
#include "editor/EditorEngine.h"

#include "engine/renderer.h"

// The leading :: is essential here and below: without it the name would find the method itself,
// which would call itself without end.
void EditorEngine::rendererSetColor(float r, float g, float b) { ::rendererSetColor(r, g, b); }
// The rgba parameter is only a pointer despite its array form, so the caller must supply four
// floats; no length is checked.
void EditorEngine::rendererSetPaper(const HostString& texture, const float rgba[4], const HostString& grainA,
                                    const HostString& grainB, const HostObject& listener, int undoable) {
    ::rendererSetPaper(texture, rgba, grainA, grainB, listener, undoable);
}
void EditorEngine::rendererEraseLayer(unsigned index, int undoable) { ::rendererEraseLayer(index, undoable); }
void EditorEngine::rendererClearUndoStack() { ::rendererClearUndoStack(); }
bool EditorEngine::rendererCanUndo() { return ::rendererCanUndo(); }
bool EditorEngine::rendererCanRedo() { return ::rendererCanRedo(); }
int EditorEngine::rendererGetCurrentLayerIndex() { return ::rendererGetCurrentLayerIndex(); }
void EditorEngine::rendererOnTouchBegan(uint64_t t, float x, float y) { ::rendererOnTouchBegan(t, x, y); }
void EditorEngine::rendererOnTouchEnded(uint64_t t, float x, float y) { ::rendererOnTouchEnded(t, x, y); }
void EditorEngine::rendererSetFillingListener(const HostObject& listener) { ::rendererSetFillingListener(listener); }
bool EditorEngine::rendererIsFillAnimationRunning() { return ::rendererIsFillAnimationRunning(); }
void EditorEngine::rendererEndFillAnimation() { ::rendererEndFillAnimation(); }
void EditorEngine::rendererSetReplayOffset(int x, int y) { ::rendererSetReplayOffset(x, y); }
void EditorEngine::rendererSetReplayTargetSize(int w, int h) { ::rendererSetReplayTargetSize(w, h); }
void EditorEngine::rendererSetReplayOrientation(int o) { ::rendererSetReplayOrientation(o); }
