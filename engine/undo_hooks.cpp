// The renderer's undo stack: created at init, freed at reset, announced to the host's undo
// listener, driven by "CallUndoManager"; and the snapshot source over the renderer's layers.

#include <cstring>

#include "engine/composite_changes.h"
#include "engine/gl.h"
#include "engine/gl_utils.h"
#include "engine/layer_events.h"
#include "engine/renderer_state.h"
#include "engine/requests.h"
#include "engine/snapshots.h"
#include "engine/sticker.h"
#include "engine/undo_names.h"

namespace {

// Null before undoCreate and after undoFree. The undo stack functions take null as "nothing to
// do", so wrappers such as undoCanUndo and undoBeginGroup pass it on unchecked.
UndoStack* gStack = nullptr;

// ---- Snapshot source ----------------------------------------------------------------------

RenderLayer* savedAlphaLayer() {
    // Finding no entry is a normal result: the pair then holds a null saved layer, and alphaRead
    // and alphaWrite work on the layer set's own alpha layer alone.
    for (auto& named : rendererState().preset.namedLayers)
        if (named.first == "alphaLayer") return named.second;
    return nullptr;
}

// The alpha layer: read from the saved copy when there is one, written into both.
struct AlphaPair {
    RenderLayer* alpha;
    RenderLayer* saved;
};
// Every resolved alpha layer points at this one object, and each resolve of the alpha index
// overwrites it. It has to outlive resolve, because the caller gets its address and not a copy.
AlphaPair gAlphaPair;

uint8_t getEmpty(void* l) { return static_cast<RenderLayer*>(l)->empty; }
void setEmpty(void* l, uint8_t e) { static_cast<RenderLayer*>(l)->empty = e; }
void readLayer(void* l, int x, int y, int w, int h, uint8_t* out) {
    layerReadRect(static_cast<RenderLayer*>(l), x, y, w, h, out);
}
void writeLayer(void* l, int x, int y, int w, int h, const uint8_t* in) {
    layerWriteRect(static_cast<RenderLayer*>(l), x, y, w, h, in);
}
uint8_t alphaGetEmpty(void* p) { return static_cast<AlphaPair*>(p)->alpha->empty; }
void alphaSetEmpty(void* p, uint8_t e) { static_cast<AlphaPair*>(p)->alpha->empty = e; }
void alphaRead(void* p, int x, int y, int w, int h, uint8_t* out) {
    auto* pair = static_cast<AlphaPair*>(p);
    layerReadRect(pair->saved ? pair->saved : pair->alpha, x, y, w, h, out);
}
// Both layers must get the same pixels. alphaRead prefers the saved one, so if only the alpha
// layer were written, the next snapshot would still read the old pixels.
void alphaWrite(void* p, int x, int y, int w, int h, const uint8_t* in) {
    auto* pair = static_cast<AlphaPair*>(p);
    layerWriteRect(pair->alpha, x, y, w, h, in);
    if (pair->saved) layerWriteRect(pair->saved, x, y, w, h, in);
}

// Turns an index from a "layer#" name into a layer pointer, its pixel size and the functions that
// work on it. The pointer type behind layer.layer differs (AlphaPair or RenderLayer), so it must
// be used only with the functions stored beside it. On false, out is left as it was.
bool resolve(uint32_t index, SnapshotLayer* out) {
    RendererState& s = rendererState();
    SnapshotLayer layer;
    if (index == kUndoAlphaLayerIndex) {
        if (!s.layerSet.alphaLayer) return false;
        gAlphaPair = {s.layerSet.alphaLayer, savedAlphaLayer()};
        layer.layer = &gAlphaPair;
        layer.width = int(s.layerSet.alphaLayer->width);
        layer.height = int(s.layerSet.alphaLayer->height);
        layer.getEmpty = alphaGetEmpty;
        layer.setEmpty = alphaSetEmpty;
        layer.read = alphaRead;
        layer.write = alphaWrite;
        *out = layer;
        return true;
    }
    RenderLayer* l = index == kUndoWetLayerIndex ? s.layerSet.wetLayer : layerAt(index);
    if (!l) return false;  // not a layer of this drawing
    layer.layer = l;
    layer.width = int(l->width);
    layer.height = int(l->height);
    layer.getEmpty = getEmpty;
    layer.setEmpty = setEmpty;
    layer.read = readLayer;
    layer.write = writeLayer;
    *out = layer;
    return true;
}

// Gives the dirty rectangle in canvas points and the factors that turn it into layer pixels. With
// a content scale of 3 and a layer half the canvas size the factor is 3 * 0.5 = 1.5, so 100 points
// cover 150 layer pixels. A ratio of zero or less counts as 1, which keeps the factor from
// collapsing to zero.
void dirtyRect(float rect[4], float* sx, float* sy) {
    const RendererState& s = rendererState();
    const EngineRect dirty = dirtyRectGet();
    rect[0] = dirty.x;
    rect[1] = dirty.y;
    rect[2] = dirty.width;
    rect[3] = dirty.height;
    // Layer pixels per canvas point: the content scale, or less where large scales made the
    // layers smaller than the canvas.
    float rx = 1, ry = 1;
    currentLayerSizeRatio(&rx, &ry);
    *sx = s.geometry.scaleX * (rx > 0 ? rx : 1);
    *sy = s.geometry.scaleY * (ry > 0 ? ry : 1);
}

bool smudgeCurrent() { return rendererState().objects.brushKind == BrushKind::Smudge; }

constexpr SnapshotSource kRendererSource{
    .resolve = resolve,
    .dirtyRect = dirtyRect,
    .smudgeBrushCurrent = smudgeCurrent,
};

}  // namespace

// The name must not be null, since strlen reads it; notifyUndoListener puts an empty string in
// place of a null name before it calls here.
void undoSendNotice(const HostCallbackInfo& callback, const char* name) {
    const HostObject listener = rendererState().undo.listener;
    if (!listener) return;
    // The name's bytes with the terminating zero.
    HostByteArray bytes = hostNewByteArray(nullptr, name, std::strlen(name) + 1);
    rendererSendCallback(listener, callback, {bytes});
}

const SnapshotSource& rendererSnapshotSource() { return kRendererSource; }

// stickerCommitAndRelease runs first for every operation, so a sticker is settled before the
// history moves. Its true result ends the call only for Undo; Redo, the group operations and Clear
// still go on to the stack.
void handleCallUndoManager(RenderEvent& event) {
    auto* r = static_cast<CallUndoManagerRequest*>(event.data.get());
    // Dropping an untouched sticker takes its lift back: that was the undo asked for.
    if (stickerCommitAndRelease() && r->operation == UndoOperation::Undo) return;
    if (!gStack) return;
    switch (r->operation) {
        case UndoOperation::Undo: undoStackUndo(gStack); break;
        case UndoOperation::Redo: undoStackRedo(gStack); break;
        case UndoOperation::BeginGroup: undoStackBeginGroup(gStack); break;
        case UndoOperation::EndGroup: undoStackEndGroup(gStack); break;
        case UndoOperation::Clear: undoStackClear(gStack); break;
    }
    drawTargetRepair();
}

UndoStack* rendererUndoStack() { return gStack; }

void undoCreate(int maximumDepth) {
    snapshotSystemInit();
    undoStackFree(gStack);
    gStack = undoStackNew(maximumDepth);
}

void undoFree() {
    UndoStack* stack = gStack;
    // Cleared before the free, because destroying events runs their callbacks and sends notices;
    // meanwhile rendererUndoStack gives null and not a stack that is half gone.
    gStack = nullptr;
    undoStackFree(stack);
    snapshotPoolRelease();  // the buffers kept for the drawing's snapshots go back
}

// Asks the innermost open group, so right after undoBeginGroup the answer is false even when older
// events wait outside the group.
bool undoCanUndo() { return undoStackCanUndo(gStack) != 0; }
bool undoCanRedo() { return undoStackCanRedo(gStack) != 0; }

void undoPushLayer(uint32_t index, int reSnapshot) {
    if (gStack) snapshotStackLayer(gStack, index, reSnapshot);
}

void undoBeginGroup() { undoStackBeginGroup(gStack); }
void undoEndGroup() { undoStackEndGroup(gStack); }

void dirtyRectWholeCanvas() {
    RendererState& s = rendererState();
    // Canvas size is in pixels and the dirty rectangle in points: 2048 pixels at scale 2 become
    // 1024 points.
    dirtyRectSet(EngineRect{0, 0, s.geometry.canvasWidth / s.geometry.scaleX, s.geometry.canvasHeight / s.geometry.scaleY});
}

// Leaves the caller's framebuffer binding and pack alignment as they were, since snapshots may be
// taken in the middle of other drawing.
void layerReadRect(RenderLayer* l, int x, int y, int w, int h, uint8_t* out) {
    if (!l || !out || w <= 0 || h <= 0) return;
    GLint previous = 0, packAlignment = 4;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER, l->framebuffer);
    // Packs rows without padding, so out needs exactly w * h * 4 bytes. With an alignment of 8, a
    // 3 pixel row of 12 bytes would take 16 and shift the rows after it.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
}

// Raises the generation and marks the rectangle for the composite along with the write. The empty
// flag is not touched; it has its own setter in the snapshot source.
void layerWriteRect(RenderLayer* l, int x, int y, int w, int h, const uint8_t* pixels) {
    if (!l) return;
    textureWritePixels(l->texture, pixels, x, y, w, h);
    ++l->pixelGeneration;
    compositeMarkLayerPixels(l, x, y, w, h);
}

void undoSetListener(const HostObject& listener) { rendererState().undo.listener = listener; }

