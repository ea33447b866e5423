// The undoable layer operations. Each is an undo event whose name carries its arguments;
// pushing the event runs its "do" callback, which performs the operation, and undo and redo
// parse the name again. Delete and merge are groups that also snapshot the layers and their
// properties, so that one undo step brings everything back.

#include <cstring>
#include <string>

#include "engine/gl.h"
#include "engine/layer_events.h"
#include "engine/renderer_state.h"
#include "engine/undo_names.h"

namespace {

constexpr const char* kTag = "DRAWING_RENDERER";
// The value parse() leaves in a field the event name did not supply. Callbacks compare against it
// before they apply a field.
constexpr uint32_t U = kUndoUnparsedIndex;

std::vector<RenderLayer*>& layers() { return rendererState().layerSet.layers; }

// Every slot is set to U before parsing, so a short or malformed name leaves a recognisable marker
// instead of stack garbage.
void parse(const UndoContext* c, const char* prefix, uint32_t* v, int n) {
    for (int i = 0; i < n; ++i) v[i] = U;
    undoNameParse(c->name, prefix, v, n);
}

// Layer 0, the paper, decides the size of new layers. The geometry's canvas size is used only
// while there is no layer 0.
void canvasLayerSize(int* w, int* h) {
    RenderLayer* paper = layerAt(0);
    if (paper) {
        *w = int(paper->width);
        *h = int(paper->height);
        return;
    }
    RendererState& s = rendererState();
    *w = int(s.geometry.canvasWidth);
    *h = int(s.geometry.canvasHeight);
}

// References to the layer are dropped before its memory goes. In the opposite order the draw
// target or an underLayer pointer would dangle.
void freeRemovedLayer(RenderLayer* l) {
    layerForget(l);
    renderLayerFree(l);
}

// Removes and frees the layer at index (checked).
void removeLayerAt(uint32_t index) {
    RenderLayer* l = layerAt(index);
    if (!l) return;
    // The layer leaves the list before it is freed, so the list does not hold a dead pointer.
    layersRemove(index);
    freeRemovedLayer(l);
}

// The list takes over the layer. A null layer is ignored, so callers can pass the result of a
// failed allocation straight in, and an index past the end appends.
void insertLayerAt(uint32_t index, RenderLayer* l) {
    auto& list = layers();
    if (!l) return;
    if (index > list.size()) index = uint32_t(list.size());
    list.insert(list.begin() + index, l);
}

// The stacking callback performs the operation while the event is pushed, so without an undo stack
// the operation does not run here. The draw target is repaired afterwards because an operation
// that frees the target layer leaves it null through layerForget().
void push(const std::string& name, UndoStackingCallback stacking, UndoCallback undo, UndoCallback redo) {
    if (UndoStack* stack = rendererUndoStack()) undoStackPush(stack, name.c_str(), stacking, undo, redo, nullptr);
    drawTargetRepair();
}

// ---- move#from#to -------------------------------------------------------------------------

void moveDo(UndoContext* c) {
    uint32_t v[2];
    parse(c, "move#", v, 2);
    layersMove(v[0], v[1]);
}
void* moveStack(UndoContext* c) {
    moveDo(c);
    return nullptr;
}
// Undo swaps the two indices: "move#1#3" takes the layer at 1 to 3, and undo takes the one at 3
// back to 1.
void moveUndo(UndoContext* c) {
    uint32_t v[2];
    parse(c, "move#", v, 2);
    layersMove(v[1], v[0]);
}

// ---- addLayer#w#h -------------------------------------------------------------------------

void appendNewLayer(int w, int h) {
    const float transparent[4] = {0, 0, 0, 0};
    if (RenderLayer* l = newDocumentLayer(w, h, transparent, false, nullptr)) layers().push_back(l);
}
// The sizes are parsed as signed numbers, so zero and negative values can be recognised and
// replaced by the canvas size.
void addDo(UndoContext* c) {
    int32_t v[2] = {0, 0};
    undoNameParseSigned(c->name, "addLayer#", v, 2);
    if (v[0] <= 0 || v[1] <= 0) canvasLayerSize(&v[0], &v[1]);
    appendNewLayer(v[0], v[1]);
}
void* addStack(UndoContext* c) {
    addDo(c);
    return nullptr;
}
// An added layer goes to the end of the list, so undo removes the last layer and needs nothing
// from the name.
void addUndo(UndoContext*) {
    if (!layers().empty()) removeLayerAt(uint32_t(layers().size() - 1));
}

// ---- deleteLayer#i ------------------------------------------------------------------------

void deleteDo(UndoContext* c) {
    uint32_t v[1];
    parse(c, "deleteLayer#", v, 1);
    removeLayerAt(v[0]);
}
// The data word keeps the alpha lock of the deleted layer (the name does not carry it).
void* deleteStack(UndoContext* c) {
    uint32_t v[1];
    parse(c, "deleteLayer#", v, 1);
    RenderLayer* l = layerAt(v[0]);
    // The lock has to be read before deleteDo(), which frees the layer.
    const uintptr_t locked = l && l->alphaLocked ? 1 : 0;
    deleteDo(c);
    return reinterpret_cast<void*>(locked);
}
// Re-creates only a blank layer with its alpha lock. Pixels, visibility, mode and opacity come
// back from the events that layerOpDelete() pushed earlier in the same group.
void deleteUndo(UndoContext* c) {
    uint32_t v[1];
    parse(c, "deleteLayer#", v, 1);
    // An index equal to the size is accepted, because the deleted layer may have been the last
    // one. Anything larger cannot be a position in the list.
    if (v[0] > layers().size()) return;
    int w, h;
    canvasLayerSize(&w, &h);
    const float transparent[4] = {0, 0, 0, 0};
    RenderLayer* l = newDocumentLayer(w, h, transparent, false, nullptr);
    if (l) l->alphaLocked = reinterpret_cast<uintptr_t>(*c->data) & 1;
    insertLayerAt(v[0], l);
}

// ---- hideLayer#i#before#after -------------------------------------------------------------

void setHidden(const UndoContext* c, int which) {
    uint32_t v[3];
    parse(c, "hideLayer#", v, 3);
    if (RenderLayer* l = layerAt(v[0]); l && v[which] != U) l->hidden = v[which] ? 1 : 0;
}
void* hideStack(UndoContext* c) {
    setHidden(c, 2);
    return nullptr;
}
void hideUndo(UndoContext* c) { setHidden(c, 1); }
void hideRedo(UndoContext* c) { setHidden(c, 2); }

// ---- setLayerCompositingMode#i#before#after -----------------------------------------------

void setMode(const UndoContext* c, int which) {
    uint32_t v[3];
    parse(c, "setLayerCompositingMode#", v, 3);
    if (v[which] != U) setCompositingModeNow(v[0], int(v[which]));
}
void* modeStack(UndoContext* c) {
    setMode(c, 2);
    return nullptr;
}
void modeUndo(UndoContext* c) { setMode(c, 1); }
void modeRedo(UndoContext* c) { setMode(c, 2); }

// ---- setLayerOpacity#i#before#after -------------------------------------------------------

void setOpacity(const UndoContext* c, int which) {
    uint32_t v[3];
    parse(c, "setLayerOpacity#", v, 3);
    // The name carries the opacity as an unsigned word, not as decimal text, so it has to be
    // converted back before it is stored.
    if (RenderLayer* l = layerAt(v[0]); l && v[which] != U) l->opacity = undoOpacityFromBits(v[which]);
}
void* opacityStack(UndoContext* c) {
    setOpacity(c, 2);
    return nullptr;
}
void opacityUndo(UndoContext* c) { setOpacity(c, 1); }
void opacityRedo(UndoContext* c) { setOpacity(c, 2); }

// ---- mergeLayer#a#b -----------------------------------------------------------------------

// Draws layer l into the bound target over the target's content rectangle, over `under`,
// with l's own compositing mode (read from its blend factors) and replacing the target.
void drawComposited(RenderLayer* l, RenderLayer* under, const float* content) {
    const uint32_t src = l->blendSource, dst = l->blendDestination, mode = l->compositingMode;
    RenderLayer* oldUnder = l->underLayer;
    // The mode is derived from the blend factors, so this must happen before they are overwritten
    // below.
    renderLayerSetCompositingMode(l, uint32_t(layerModeFromBlend(l)));
    renderLayerSetUnderLayer(l, under);
    // With factors one and zero the drawn result replaces the target. The layer's own blending
    // would otherwise be applied a second time against what the target already holds.
    l->blendSource = GL_ONE;
    l->blendDestination = GL_ZERO;
    renderLayerDraw(l, 0, content[0], content[1], content[2], content[3], content[0], content[1], content[2], content[3]);
    // The layer's fields are put back after the draw, so the caller sees it unchanged.
    l->blendSource = src;
    l->blendDestination = dst;
    renderLayerSetUnderLayer(l, oldUnder);
    renderLayerSetCompositingMode(l, mode);
}

// Merges layer a onto layer b and leaves one layer in b's place, with b's size, base colour and
// view rectangle. Nothing in the list changes until both new layers exist and both draws are done.
void mergeDo(UndoContext* c) {
    uint32_t v[2];
    parse(c, "mergeLayer#", v, 2);
    const uint32_t a = v[0], b = v[1];
    RenderLayer* la = layerAt(a);
    RenderLayer* lb = layerAt(b);
    if (!la || !lb || a == b) return;
    const int w = int(lb->width), h = int(lb->height);
    // Merging into layer 0 produces the new paper, which keeps the blend factors it was created
    // with instead of the usual source-over pair.
    const bool paper = b == 0;
    RenderLayer* result = newDocumentLayer(w, h, lb->baseColor, paper, lb->viewRect);
    RenderLayer* temp = newDocumentLayer(w, h, lb->baseColor, paper, lb->viewRect);
    if (!result || !temp) {
        if (result) renderLayerFree(result);
        if (temp) renderLayerFree(temp);
        return;
    }
    // Two passes are used because each draw takes one layer as its backdrop and another as its
    // target. First b is drawn over the still blank result into temp, then a is drawn over temp
    // into result.
    renderLayerBind(temp);
    drawComposited(lb, result, temp->contentRect);
    renderLayerBind(result);
    drawComposited(la, temp, result->contentRect);
    renderLayerFree(temp);
    // The merged layer now has content, and flattening skips layers above the paper that are
    // marked empty.
    result->empty = 0;
    // Removing a shifts b down by one when a lies below it. For a=1, b=3, b sits at 2 once a is
    // gone, so the result goes to 2. For a=3, b=1, it stays at 1.
    const uint32_t at = a < b ? b - 1 : b;
    removeLayerAt(a);
    removeLayerAt(at);
    insertLayerAt(at, result);
}
// The data word keeps the alpha locks of both layers (bit 0: a, bit 1: b).
void* mergeStack(UndoContext* c) {
    uint32_t v[2];
    parse(c, "mergeLayer#", v, 2);
    RenderLayer* la = layerAt(v[0]);
    RenderLayer* lb = layerAt(v[1]);
    // Both locks are collected first, since mergeDo() frees the two layers they belong to.
    const uintptr_t locks = (la && la->alphaLocked ? 1 : 0) | (lb && lb->alphaLocked ? 2 : 0);
    mergeDo(c);
    return reinterpret_cast<void*>(locks);
}
// Splits the merged layer into two blank layers at the original positions. Their pixels and
// properties are restored by the events layerOpMerge() pushed before the merge.
void mergeUndo(UndoContext* c) {
    uint32_t v[2];
    parse(c, "mergeLayer#", v, 2);
    const uint32_t a = v[0], b = v[1];
    if (a == b || a == U || b == U) return;
    const uint32_t at = a < b ? b - 1 : b;
    RenderLayer* merged = layerAt(at);
    // The list is one layer shorter after a merge, so a may equal its size when a was the top
    // layer.
    if (!merged || a > layers().size()) return;
    float base[4], view[4];
    // These values are copied out because removeLayerAt() frees the merged layer before its
    // replacements are created.
    std::memcpy(base, merged->baseColor, sizeof base);
    std::memcpy(view, merged->viewRect, sizeof view);
    const int w = int(merged->width), h = int(merged->height);
    removeLayerAt(at);
    const uintptr_t locks = reinterpret_cast<uintptr_t>(*c->data);
    RenderLayer* into = newDocumentLayer(w, h, base, at == 0, view);
    if (into) into->alphaLocked = (locks & 2) ? 1 : 0;
    // Layer b's replacement goes in first, at its shifted place, and a second. With a=1, b=3, it
    // enters at 2 and inserting a at 1 pushes it up to 3.
    insertLayerAt(at, into);
    const float transparent[4] = {0, 0, 0, 0};
    RenderLayer* restored = newDocumentLayer(w, h, transparent, false, view);
    if (restored) restored->alphaLocked = (locks & 1) ? 1 : 0;
    insertLayerAt(a, restored);
}

// ---- flipLayerH#i, flipLayerV#i, duplicateLayer#i -----------------------------------------

// A copy of layer l, mirrored or not, with l's blend factors, opacity, visibility and lock.
RenderLayer* copyOf(RenderLayer* l, int mirror /* 0 none, 1 horizontal, 2 vertical */) {
    const int w = int(l->width), h = int(l->height);
    RenderLayer* q = newDocumentLayer(w, h, l->baseColor, true, l->viewRect);
    if (!q) return nullptr;
    renderLayerBind(q);
    const uint32_t src = l->blendSource, dst = l->blendDestination;
    const float opacity = l->opacity;
    // The source is drawn without blending and at full opacity, so the copy receives the plain
    // pixels. The opacity is carried over as a property below; applying it here as well would fade
    // the layer twice.
    l->blendSource = GL_ONE;
    l->blendDestination = GL_ZERO;
    l->opacity = 1;
    const float W = float(w), H = float(h);
    // A negative extent starting at the far edge mirrors the picture. With W = 100 the target runs
    // from 100 down to 0, so a source column at 10 lands at 90.
    if (mirror == 1)
        renderLayerDraw(l, 0, 0, 0, W, H, W, 0, -W, H);
    else if (mirror == 2)
        renderLayerDraw(l, 0, 0, 0, W, H, 0, H, W, -H);
    else
        renderLayerDraw(l, 0, 0, 0, W, H, 0, 0, W, H);
    l->blendSource = src;
    l->blendDestination = dst;
    l->opacity = opacity;
    q->blendSource = src;
    q->blendDestination = dst;
    q->opacity = opacity;
    q->hidden = l->hidden;
    q->alphaLocked = l->alphaLocked;
    q->empty = 0;
    return q;
}

// Replaces the layer with its mirrored copy at the same index. The copy is made first, so if it
// fails the original stays in place.
void mirror(const UndoContext* c, const char* prefix, int direction) {
    uint32_t v[1];
    parse(c, prefix, v, 1);
    RenderLayer* l = layerAt(v[0]);
    if (!l) return;
    RenderLayer* q = copyOf(l, direction);
    if (!q) return;
    removeLayerAt(v[0]);
    insertLayerAt(v[0], q);
}
// A flip is its own inverse, so the same callback serves as do, undo and redo, and no pixels need
// to be saved.
void flipHDo(UndoContext* c) { mirror(c, "flipLayerH#", 1); }
void flipVDo(UndoContext* c) { mirror(c, "flipLayerV#", 2); }
void* flipHStack(UndoContext* c) {
    flipHDo(c);
    return nullptr;
}
void* flipVStack(UndoContext* c) {
    flipVDo(c);
    return nullptr;
}

void duplicateDo(UndoContext* c) {
    uint32_t v[1];
    parse(c, "duplicateLayer#", v, 1);
    RenderLayer* l = layerAt(v[0]);
    if (!l) return;
    // The copy goes directly above its source, which keeps its index.
    insertLayerAt(v[0] + 1, copyOf(l, 0));
}
void* duplicateStack(UndoContext* c) {
    duplicateDo(c);
    return nullptr;
}
void duplicateUndo(UndoContext* c) {
    uint32_t v[1];
    parse(c, "duplicateLayer#", v, 1);
    // The marker must be tested before one is added, since U + 1 would no longer be recognised as
    // unparsed.
    if (v[0] != U) removeLayerAt(v[0] + 1);
}

// ---- paper --------------------------------------------------------------------------------

struct PaperRecord {
    std::string texture, grainA, grainB;
    float color[4] = {1, 1, 1, 1};
};

// Only records the present paper and changes nothing, unlike the other stacking callbacks. The
// event must therefore be pushed before the paper is altered.
void* paperStack(UndoContext*) {
    auto* p = new PaperRecord;
    const RendererState& s = rendererState();
    if (RenderLayer* paper = layerAt(0)) {
        p->texture = paper->baseTextureName;
        std::memcpy(p->color, paper->baseColor, sizeof p->color);
    }
    p->grainA = s.paperGrains.names[0];
    p->grainB = s.paperGrains.names[1];
    return p;
}
// Exchanges the record with the live paper, so one function does both undo and redo: each call
// leaves in the record what the next one needs.
void paperSwap(UndoContext* c) {
    auto* p = static_cast<PaperRecord*>(*c->data);
    RenderLayer* paper = layerAt(0);
    if (!p || !paper) return;
    RendererState& s = rendererState();
    float color[4];
    std::memcpy(color, paper->baseColor, sizeof color);
    std::memcpy(paper->baseColor, p->color, sizeof color);
    std::memcpy(p->color, color, sizeof color);
    // The old name is saved as a copy before the texture is replaced, so that it can go into the
    // record.
    const std::string previous = paper->baseTextureName;
    renderLayerSetBaseTexture(paper, p->texture.empty() ? nullptr : p->texture.c_str());
    p->texture = previous;
    std::swap(p->grainA, s.paperGrains.names[0]);
    std::swap(p->grainB, s.paperGrains.names[1]);
    // The reload comes after the grain names have been exchanged, so that it works with the
    // restored ones.
    reloadPaperGrainSlot();
}
void paperDestroy(UndoContext* c) {
    delete static_cast<PaperRecord*>(*c->data);
    *c->data = nullptr;
}

// The layer's current hidden flag, mode and opacity as no-change events, so that undoing a
// group that re-creates the layer restores them.
void pushProperties(uint32_t i) {
    RenderLayer* l = layerAt(i);
    if (!l) return;
    const uint32_t hidden = l->hidden ? 1 : 0;
    // The mode is taken from the blend factors rather than from compositingMode, as in
    // layerOpSetCompositingMode(), so both events write the same kind of value.
    const uint32_t mode = uint32_t(layerModeFromBlend(l));
    push(undoNameHideLayer(i, hidden, hidden), hideStack, hideUndo, hideRedo);
    push(undoNameSetLayerCompositingMode(i, mode, mode), modeStack, modeUndo, modeRedo);
    push(undoNameSetLayerOpacity(i, l->opacity, l->opacity), opacityStack, opacityUndo, opacityRedo);
}

}  // namespace

bool layerIndexValid(uint32_t index, const char* what) {
    if (layerAt(index)) return true;
    engineLog(0, kTag, "%s: no layer %u.\n", what, index);
    return false;
}

// Creates a cleared layer that belongs to the caller until it is inserted, or returns null. A null
// baseColor means transparent. With replaceBlend true the factors from renderLayerCreate() stay;
// otherwise the layer gets source-over for premultiplied colour.
RenderLayer* newDocumentLayer(int width, int height, const float baseColor[4], bool replaceBlend,
                              const float viewRect[4]) {
    const float transparent[4] = {0, 0, 0, 0};
    RenderLayer* l = renderLayerCreate(GL_RGBA, baseColor ? baseColor : transparent, nullptr, width, height);
    if (!l) return nullptr;
    if (!replaceBlend) {
        l->blendSource = GL_ONE;
        l->blendDestination = GL_ONE_MINUS_SRC_ALPHA;
    }
    renderLayerClear(l, 1);
    if (viewRect) {
        std::memcpy(l->viewRect, viewRect, sizeof l->viewRect);
    } else if (RenderLayer* paper = layerAt(0)) {
        std::memcpy(l->viewRect, paper->viewRect, sizeof l->viewRect);
    }
    return l;
}

// Has to run before a layer is freed. It clears the draw target and detaches the working layers
// that use this layer as their backdrop; the target stays null until drawTargetRepair() or
// drawTargetSet() fills it.
void layerForget(RenderLayer* l) {
    if (!l) return;
    RendererState& s = rendererState();
    if (s.strokeTarget.drawTarget == l) s.strokeTarget.drawTarget = nullptr;
    for (RenderLayer* working : {s.layerSet.strokeLayer, s.layerSet.wetLayer, s.layerSet.alphaLayer, s.fillAnimation.layer})
        if (working && working->underLayer == l) renderLayerSetUnderLayer(working, nullptr);
}

void drawTargetSet(RenderLayer* layer) { rendererState().strokeTarget.drawTarget = layer; }

// Fills in the current layer only when the target is null, so a target that was set on purpose is
// kept.
void drawTargetRepair() {
    RendererState& s = rendererState();
    if (!s.strokeTarget.drawTarget) s.strokeTarget.drawTarget = currentLayer();
}

void layerOpMove(uint32_t from, uint32_t to) {
    if (!layerIndexValid(from, "Move") || !layerIndexValid(to, "Move") || from == to) return;
    push(undoNameMove(from, to), moveStack, moveUndo, moveDo);
}

void layerOpAdd(int width, int height, int undoable) {
    if (width <= 0 || height <= 0) canvasLayerSize(&width, &height);
    // Without a stack push() would not add anything, so the layer is then appended directly, as it
    // is when no undo is wanted.
    if (undoable && rendererUndoStack()) {
        push(undoNameAddLayer(width, height), addStack, addUndo, addDo);
    } else {
        appendNewLayer(width, height);
    }
}

void layerOpDelete(uint32_t index) {
    if (!layerIndexValid(index, "DeleteLayer")) return;
    undoBeginGroup();
    dirtyRectWholeCanvas();
    // Order matters: the snapshot and the properties come before the delete. Undo runs backwards
    // through the group, so the layer is re-created first and then filled.
    undoPushLayer(index, 0);
    pushProperties(index);
    push(undoNameDeleteLayer(index), deleteStack, deleteUndo, deleteDo);
    undoEndGroup();
    // Without an undo stack the push above did not delete anything, so the layer is removed here.
    if (!rendererUndoStack()) removeLayerAt(index);
}

void layerOpSetHidden(uint32_t index, int hidden) {
    RenderLayer* l = layerAt(index);
    if (!layerIndexValid(index, "SetHidden")) return;
    push(undoNameHideLayer(index, l->hidden ? 1 : 0, hidden ? 1 : 0), hideStack, hideUndo, hideRedo);
}

void layerOpSetCompositingMode(uint32_t index, int mode) {
    RenderLayer* l = layerAt(index);
    if (!layerIndexValid(index, "SetCompositingMode")) return;
    push(undoNameSetLayerCompositingMode(index, uint32_t(layerModeFromBlend(l)), uint32_t(mode)), modeStack, modeUndo,
         modeRedo);
}

void layerOpSetOpacity(uint32_t index, float opacity) {
    RenderLayer* l = layerAt(index);
    if (!layerIndexValid(index, "SetOpacity")) return;
    push(undoNameSetLayerOpacity(index, l->opacity, opacity), opacityStack, opacityUndo, opacityRedo);
}

void layerOpMerge(uint32_t index, uint32_t intoIndex) {
    if (!layerIndexValid(index, "Merge") || !layerIndexValid(intoIndex, "Merge")) return;
    if (index == intoIndex) {
        engineLog(0, kTag, "Merge: layer %u into itself: nothing to do.\n", index);
        return;
    }
    undoBeginGroup();
    dirtyRectWholeCanvas();
    // Both layers are saved, because the merge frees them both and its undo creates only blank
    // ones.
    for (uint32_t k : {index, intoIndex}) {
        undoPushLayer(k, 0);
        pushProperties(k);
    }
    push(undoNameMergeLayer(index, intoIndex), mergeStack, mergeUndo, mergeDo);
    undoEndGroup();
}

void layerOpFlip(uint32_t index, int horizontal) {
    if (!layerIndexValid(index, horizontal ? "FlipHorizontal" : "FlipVertical")) return;
    if (horizontal)
        push(undoNameFlipLayerH(index), flipHStack, flipHDo, flipHDo);
    else
        push(undoNameFlipLayerV(index), flipVStack, flipVDo, flipVDo);
}

void layerOpDuplicate(uint32_t index) {
    if (!layerIndexValid(index, "Duplicate")) return;
    push(undoNameDuplicateLayer(index), duplicateStack, duplicateUndo, duplicateDo);
}

// Call this before changing the paper, since the record is taken during the push. paperDestroy()
// goes with the event because its data is a heap object.
void layerOpPushPaper() {
    if (UndoStack* stack = rendererUndoStack()) undoStackPush(stack, "paper", paperStack, paperSwap, paperSwap, paperDestroy);
}

void setCompositingModeNow(uint32_t index, int mode) {
    RenderLayer* l = layerAt(index);
    if (!l) return;
    renderLayerSetBlendMode(l, mode);
    strokeModeFollow(mode);
}
