// Handlers of the queued layer requests, and the stroke layer: its set-up at each stroke
// start, the brush colour, how its mode follows the current layer, and the commit of the
// stroke layer into the current layer.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/gl.h"
#include "engine/layer_events.h"
#include "engine/png_codec.h"
#include "engine/renderer_state.h"
#include "engine/requests.h"
#include "engine/sticker.h"
#include "engine/textures.h"

namespace {

constexpr const char* kTag = "DRAWING_RENDERER";

// Brush kinds that, on a wet stroke layer, work over the wet layer when there is one and, above
// layer 0, take their mode from the current layer.
bool wrapperKind(BrushKind k) { return k == BrushKind::Dual || k == BrushKind::Eraser || k == BrushKind::Alpha; }

// Returns a pointer into the caller's list, valid only while that list is unchanged. The empty
// test also keeps the modulo from dividing by zero.
const std::string* pickRandom(const std::vector<std::string>& names) {
    if (names.empty()) return nullptr;
    return &names[size_t(std::rand()) % names.size()];
}

// An empty list leaves the slot's present grain in place.
void setGrainFromList(RenderLayer* l, int slot, const std::vector<std::string>& names) {
    if (const std::string* name = pickRandom(names)) layerSetGrainTexture(l, slot, name->c_str());
}

// Bytes of a layer's own size, or of the canvas size when the layers are smaller than the
// canvas, as a layer of that layer's size (rows as they come). Null when the length fits
// neither.
RenderLayer* layerFromBytes(const HostByteArray& bytes, RenderLayer* like, const char* what) {
    const size_t length = bytes ? bytes->size() : 0;
    const RendererState& s = rendererState();
    const int lw = int(like->width), lh = int(like->height);
    const int cw = int(s.geometry.canvasWidth), ch = int(s.geometry.canvasHeight);
    // The layer's own size is tried first. A 100 x 50 layer wants 20000 bytes; with a 200 x 100
    // canvas, 80000 bytes are accepted too and give a canvas-size layer. The caller frees the
    // result.
    if (length == size_t(lw) * lh * 4) return renderLayerCreate(GL_RGBA, like->baseColor, bytes->data(), lw, lh);
    if (length == size_t(cw) * ch * 4) return renderLayerCreate(GL_RGBA, like->baseColor, bytes->data(), cw, ch);
    engineLog(0, kTag, "%s: %zu bytes are not %d x %d RGBA pixels: not loaded.\n", what, length, lw, lh);
    return nullptr;
}

}  // namespace

// ---- Masks and base pixels ----------------------------------------------------------------

void handleSetMaskPixels(RenderEvent& event) {
    auto* r = static_cast<SetMaskPixelsRequest*>(event.data.get());
    RendererState& s = rendererState();
    if (!s.layerSet.strokeLayer) return;
    // No bytes means remove the mask. The alpha layer drops its pointer first, since it may share
    // the mask that the stroke layer owns.
    if (!r->bytes) {
        if (s.layerSet.alphaLayer) renderLayerSetMaskLayer(s.layerSet.alphaLayer, nullptr, 0);
        renderLayerSetMaskLayer(s.layerSet.strokeLayer, nullptr, 0);
        return;
    }
    // Both sides must be positive before the casts to size_t, and the exact length keeps the
    // upload from reading past the end of the bytes.
    if (r->width <= 0 || r->height <= 0 || r->bytes->size() != size_t(r->width) * r->height * 4) {
        engineLog(0, kTag, "SetMaskPixels: %zu bytes are not %d x %d RGBA pixels: ignored.\n", r->bytes->size(),
                  r->width, r->height);
        return;
    }
    const float transparent[4] = {0, 0, 0, 0};
    RenderLayer* mask = renderLayerCreate(GL_RGBA, transparent, r->bytes->data(), r->width, r->height);
    if (!mask) return;
    mask->empty = 0;
    // The alpha layer lets go of the old mask before the stroke layer frees it.
    if (s.layerSet.alphaLayer) renderLayerSetMaskLayer(s.layerSet.alphaLayer, mask, 0);
    // The last argument makes the stroke layer the owner of the mask; the alpha layer was given 0
    // and only borrows it.
    renderLayerSetMaskLayer(s.layerSet.strokeLayer, mask, 1);
    r->bytes.reset();
}

void handleSetMaskFileName(RenderEvent& event) {
    auto* r = static_cast<SetMaskFileNameRequest*>(event.data.get());
    RendererState& s = rendererState();
    // The pointer refers to the request's string, so it holds only while the event is alive; a
    // request without a name passes null to both layers.
    const char* name = r->name ? r->name->c_str() : nullptr;
    // The alpha layer may still point at the stroke layer's pixel mask: it lets go first.
    if (s.layerSet.alphaLayer && s.layerSet.strokeLayer && s.layerSet.alphaLayer->maskLayer == s.layerSet.strokeLayer->maskLayer &&
        !s.layerSet.alphaLayer->ownsMaskLayer)
        renderLayerSetMaskLayer(s.layerSet.alphaLayer, nullptr, 0);
    if (s.layerSet.strokeLayer) renderLayerSetMaskFileName(s.layerSet.strokeLayer, name);
    if (s.layerSet.alphaLayer) renderLayerSetMaskFileName(s.layerSet.alphaLayer, name);
}

namespace {
// Copies the pixels, turned upside down when flip is 1, and marks the layer as holding content.
// The source stays with the caller, who frees it.
void loadLayerFrom(RenderLayer* l, RenderLayer* source, int flip) {
    renderLayerCopy(l, source, flip);
    l->empty = 0;
}
}  // namespace

void handleSetLayerBaseRawData(RenderEvent& event) {
    auto* r = static_cast<LayerBaseRequest*>(event.data.get());
    // The sign is tested before the cast, since -1 would otherwise become 4294967295.
    RenderLayer* l = r->index >= 0 ? layerAt(uint32_t(r->index)) : nullptr;
    if (!l) {
        engineLog(0, kTag, "SetLayerBaseRawData: no layer %d.\n", r->index);
    } else if (!r->bytes) {
        renderLayerClear(l, 1);
    } else if (RenderLayer* temp = layerFromBytes(r->bytes, l, "SetLayerBaseRawData")) {
        // The bytes are top row first: the temporary layer stands upside down.
        loadLayerFrom(l, temp, 1);
        renderLayerFree(temp);
    }
    // Every path ends here, so the listener is answered even when the layer is missing or the
    // bytes were refused.
    rendererSendCallback(r->listener, hostcb::onLayerBaseRawDataSet, {r->index});
}

void handleSetLayerBasePNG(RenderEvent& event) {
    auto* r = static_cast<LayerBaseRequest*>(event.data.get());
    RenderLayer* l = r->index >= 0 ? layerAt(uint32_t(r->index)) : nullptr;
    if (!l) {
        engineLog(0, kTag, "SetLayerBasePNG: no layer %d.\n", r->index);
    } else if (!r->bytes) {
        renderLayerClear(l, 1);
    } else {
        DecodedImage image = pngDecode(r->bytes->data(), r->bytes->size());
        if (image.valid() && image.format != GL_RGBA) {
            // Grey and grey-with-alpha images become RGBA (premultiplied) first.
            std::vector<uint8_t> rgba(size_t(image.width) * image.height * 4);
            const size_t n = size_t(image.width) * image.height;
            for (size_t i = 0; i < n; ++i) {
                uint8_t v, a;
                // An alpha-only image counts as white, its single byte being the alpha. Any other
                // format reaching this loop is read as two bytes per pixel, grey then alpha.
                if (image.format == GL_ALPHA) {
                    v = 255;
                    a = image.pixels[i];
                } else {
                    v = image.pixels[i * 2];
                    a = image.pixels[i * 2 + 1];
                }
                const uint8_t c = premultiplyByte(v, a);
                rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = c;
                rgba[i * 4 + 3] = a;
            }
            // Pixels and format change together, because the temporary layer below is created as
            // GL_RGBA from this buffer.
            image.pixels.swap(rgba);
            image.format = GL_RGBA;
        }
        // An undecodable image leaves the layer clear (and empty), not black.
        renderLayerClear(l, 1);
        if (!image.valid()) {
            engineLog(0, kTag, "SetLayerBasePNG: layer %d: the PNG cannot be decoded; the layer is left clear.\n",
                      r->index);
        } else if (RenderLayer* temp = renderLayerCreate(GL_RGBA, l->baseColor, image.pixels.data(), image.width,
                                                         image.height)) {
            // The image size is not compared with the layer's, unlike the raw data path: the
            // temporary layer takes the PNG's own size. Copying with flip 1 turns the top-first
            // rows over.
            loadLayerFrom(l, temp, 1);
            renderLayerFree(temp);
        }
    }
    rendererSendCallback(r->listener, hostcb::onLayerBasePNGSet, {r->index});
}

// ---- Paper --------------------------------------------------------------------------------

void handleSetPaper(RenderEvent& event) {
    auto* r = static_cast<SetPaperRequest*>(event.data.get());
    RendererState& s = rendererState();
    RenderLayer* paper = layerAt(0);
    if (paper) {
        if (r->undoable) {
            // The old paper is recorded before anything changes. Grouping the layer step with the
            // paper step lets a single undo bring back the pixels together with the colour,
            // texture and grains.
            dirtyRectWholeCanvas();
            undoBeginGroup();
            undoPushLayer(0, 1);
            layerOpPushPaper();
            undoEndGroup();
        }
        std::memcpy(paper->baseColor, r->color, sizeof paper->baseColor);
        renderLayerSetBaseTexture(paper, r->texture ? r->texture->c_str() : nullptr);
        renderLayerClear(paper, 1);
    }
    // A missing grain is stored as an empty name, which reloadPaperGrainSlot turns into no
    // texture. This happens even when there is no layer 0.
    s.paperGrains.names[0] = r->grainA.value_or("");
    s.paperGrains.names[1] = r->grainB.value_or("");
    reloadPaperGrainSlot();
    rendererSendCallback(r->listener, hostcb::onPaperSet, {});
}

// ---- Layer operations ---------------------------------------------------------------------

void handleAddLayer(RenderEvent& event) {
    auto* r = static_cast<AddLayerRequest*>(event.data.get());
    layerOpAdd(r->width, r->height, r->undoable);
}

void handleDeleteLayer(RenderEvent& event) {
    auto* r = static_cast<LayerIndexRequest*>(event.data.get());
    // Only negative indexes are stopped here, before the cast would make them huge; indexes past
    // the last layer are left to the operation.
    if (r->index < 0) {
        engineLog(0, kTag, "DeleteLayer: no layer %d.\n", r->index);
        return;
    }
    layerOpDelete(uint32_t(r->index));
}

void handleEraseLayer(RenderEvent& event) {
    auto* r = static_cast<EraseLayerRequest*>(event.data.get());
    // The sticker is dealt with before the layer is looked up and recorded, so the undo step is
    // taken after any change this call makes.
    stickerCommitAndRelease();
    RenderLayer* l = r->index >= 0 ? layerAt(uint32_t(r->index)) : nullptr;
    if (l) {
        if (r->undoable) {
            // The whole layer is about to change, so the undo step must cover the whole canvas and
            // be pushed before the clear.
            dirtyRectWholeCanvas();
            undoPushLayer(uint32_t(r->index), 1);
        }
        renderLayerClear(l, 1);
    } else {
        engineLog(0, kTag, "EraseLayer: no layer %d.\n", r->index);
    }
    resetWetPaintBuffer();
}

void handleEraseLayerWithMask(RenderEvent& event) {
    auto* r = static_cast<EraseLayerWithMaskRequest*>(event.data.get());
    stickerCommitAndRelease();
    RendererState& s = rendererState();
    RenderLayer* l = r->index >= 0 ? layerAt(uint32_t(r->index)) : nullptr;
    const int cw = int(s.geometry.canvasWidth), ch = int(s.geometry.canvasHeight);
    if (!l) {
        engineLog(0, kTag, "EraseLayerWithMask: no layer %d.\n", r->index);
    } else if (r->mask && r->mask->size() == size_t(cw) * ch * 4) {
        // Unlike handleEraseLayer, this request has no undoable flag: an accepted mask is recorded
        // before the erase.
        dirtyRectWholeCanvas();
        undoPushLayer(uint32_t(r->index), 1);
        const GLuint mask = textureCreate("mask", cw, ch, GL_RGBA, r->mask->data(), TextureMipmapNone, 0, 0);
        // Layer 0, the paper, is erased with a different blend factor from the layers above it.
        renderLayerEraseWithMask(l, mask, r->index == 0 ? GL_ONE : GL_ZERO, 0);
        // The mask texture is known by its name and needed for this one draw only.
        textureRelease("mask");
    } else if (r->mask) {
        engineLog(0, kTag, "EraseLayerWithMask: %zu bytes are not a %d x %d mask: ignored.\n", r->mask->size(), cw, ch);
    }
    r->mask.reset();
    resetWetPaintBuffer();
}

// The wet paint buffer is reset whether or not the move was accepted.
void handleMove(RenderEvent& event) {
    auto* r = static_cast<MoveLayerRequest*>(event.data.get());
    if (r->from >= 0 && r->to >= 0) layerOpMove(uint32_t(r->from), uint32_t(r->to));
    else engineLog(0, kTag, "Move: no layer %d or %d.\n", r->from, r->to);
    resetWetPaintBuffer();
}

namespace {
// Shared body of both flip handlers; horizontal is 1 for a horizontal flip and 0 for a vertical
// one.
void flip(RenderEvent& event, int horizontal) {
    auto* r = static_cast<LayerIndexRequest*>(event.data.get());
    if (r->index >= 0) layerOpFlip(uint32_t(r->index), horizontal);
    else engineLog(0, kTag, "Flip: no layer %d.\n", r->index);
    resetWetPaintBuffer();
}
}  // namespace
void handleFlipHorizontal(RenderEvent& event) { flip(event, 1); }
void handleFlipVertical(RenderEvent& event) { flip(event, 0); }

void handleDuplicate(RenderEvent& event) {
    auto* r = static_cast<LayerIndexRequest*>(event.data.get());
    if (r->index >= 0) layerOpDuplicate(uint32_t(r->index));
    else engineLog(0, kTag, "Duplicate: no layer %d.\n", r->index);
    resetWetPaintBuffer();
}

void handleMerge(RenderEvent& event) {
    auto* r = static_cast<MergeLayersRequest*>(event.data.get());
    if (r->index >= 0 && r->intoIndex >= 0) layerOpMerge(uint32_t(r->index), uint32_t(r->intoIndex));
    else engineLog(0, kTag, "Merge: no layer %d or %d.\n", r->index, r->intoIndex);
    resetWetPaintBuffer();
}

// This handler and the next two drop a negative index without logging, and they leave the wet
// paint buffer alone.
void handleSetOpacity(RenderEvent& event) {
    auto* r = static_cast<SetLayerValueRequest*>(event.data.get());
    if (r->index >= 0) layerOpSetOpacity(uint32_t(r->index), r->opacity);
}

void handleSetHidden(RenderEvent& event) {
    auto* r = static_cast<SetLayerValueRequest*>(event.data.get());
    if (r->index >= 0) layerOpSetHidden(uint32_t(r->index), r->value);
}

void handleSetCompositingMode(RenderEvent& event) {
    auto* r = static_cast<SetLayerValueRequest*>(event.data.get());
    if (r->index >= 0) layerOpSetCompositingMode(uint32_t(r->index), r->value);
}

// ---- The stroke layer ---------------------------------------------------------------------

void handleSetRenderLayerWithRawData(RenderEvent& event) {
    auto* r = static_cast<SetRenderLayerWithRawDataRequest*>(event.data.get());
    stickerCommitAndRelease();
    RendererState& s = rendererState();
    RenderLayer* sl = s.layerSet.strokeLayer;
    RenderLayer* L = currentLayer();
    if (!sl || !L) {
        engineLog(0, kTag, "SetRenderLayerWithRawData: no current layer.\n");
        return;
    }
    // The paste must not inherit the last stroke's set-up, so the under layer, alpha mode and
    // eraser are put back to plain values first.
    renderLayerSetUnderLayer(sl, L);
    renderLayerSetAlphaMode(sl, 0, nullptr);
    renderLayerSetEraser(sl, 0);
    L->empty = 0;
    strokeModeFollow(s.strokeTarget.strokeBlendMode);
    // If the rectangle is still empty at the commit, handleApplyStrokeToMainLayer widens it to the
    // whole canvas.
    dirtyRectSet(rectEmpty());
    // While this flag is set, drawTargetBetweenStrokes leaves the target alone. The commit depends
    // on that, as it draws only when the target is the stroke layer.
    s.strokeTarget.pastedPixelsWaiting = true;
    s.strokeTarget.drawTarget = sl;
    sl->applyAlphaLock = r->keepAlpha ? 1 : 0;
    sl->blendSource = L->blendSource;
    sl->blendDestination = L->blendDestination;
    sl->tint[0] = sl->tint[1] = sl->tint[2] = 1;
    sl->empty = 0;
    if (r->pixels) {
        // First row = the layer's bottom row: no flip.
        if (r->pixels->size() == size_t(sl->width) * size_t(sl->height) * 4) {
            renderLayerWritePixels(sl, r->pixels->data());
        } else if (RenderLayer* temp = layerFromBytes(r->pixels, sl, "SetRenderLayerWithRawData")) {
            renderLayerCopy(sl, temp, 0);  // canvas-size pixels onto smaller layers
            renderLayerFree(temp);
        }
        r->pixels.reset();
    } else if (r->listener) {
        renderLayerBind(sl);
        rendererSendCallback(r->listener, hostcb::onRender,
                             {int(sl->texture), int(sl->framebuffer), int(L->texture)});
    }
}

// Commits the stroke layer into the current layer, records the undo step, clears the stroke layer
// and points the target back at the current layer. When the target is not the stroke layer, as
// after a smudge drawn straight into the layer, the commit is skipped; the grains are still
// renewed and an automatic wet stroke still ends.
void handleApplyStrokeToMainLayer(RenderEvent&) {
    RendererState& s = rendererState();
    RenderLayer* sl = s.layerSet.strokeLayer;
    RenderLayer* L = currentLayer();
    if (!sl) return;
    // A wet stroke takes its slot 1 grain just for the commit, so it must be set before the draw;
    // it is removed again below.
    if (sl->wet && s.preset.hasGrainList1) setGrainFromList(sl, 1, s.preset.grainList1);
    if (L && s.strokeTarget.drawTarget == sl) {
        if (rectIsEmpty(dirtyRectGet())) dirtyRectWholeCanvas();
        // Pushed before the draw, so the step holds the layer as it was without the stroke.
        undoPushLayer(s.layerSet.currentLayerIndex, 1);
        renderLayerBind(L);
        // Clipping to the dirty rectangle is the default. It is off only when the brush has a
        // clipsApply hook and that hook returns 0.
        const bool clips = !(s.objects.brush && s.objects.brush->ops && s.objects.brush->ops->clipsApply && s.objects.brush->ops->clipsApply(s.objects.brush) == 0);
        if (clips) dirtyRectScissorBegin(false, dirtyRectGet());
        const uint32_t src = sl->blendSource, dst = sl->blendDestination;
        RenderLayer* opacityHolder = sl->underLayer ? sl->underLayer : sl;
        const float opacity = opacityHolder->opacity;
        // GL_ONE with GL_ZERO makes the drawn result replace the layer's pixels instead of
        // blending with them again. Opacity is 1 during the draw so that it is not baked into the
        // stored pixels. All three values are put back afterwards.
        sl->blendSource = GL_ONE;
        sl->blendDestination = GL_ZERO;
        opacityHolder->opacity = 1;
        const float* c = sl->contentRect;
        // Source and destination are the same rectangle, so the content lands where it was,
        // unscaled.
        renderLayerDraw(sl, 0, c[0], c[1], c[2], c[3], c[0], c[1], c[2], c[3]);
        sl->blendSource = src;
        sl->blendDestination = dst;
        opacityHolder->opacity = opacity;
        L->empty = 0;
        renderLayerClear(sl, 1);
        if (clips) dirtyRectScissorEnd(dirtyRectGet());
        // From here dabs go to the current layer again, and with the flag cleared
        // drawTargetBetweenStrokes may move the target.
        s.strokeTarget.drawTarget = L;
        s.strokeTarget.pastedPixelsWaiting = false;
    }
    // Picks the grains for the next stroke. A dry stroke layer gets its slot 1 grain now, while a
    // wet one goes without until its own commit.
    if (s.preset.hasGrainList) setGrainFromList(sl, 0, s.preset.grainList);
    if (s.preset.hasGrainList1) {
        if (!sl->wet)
            setGrainFromList(sl, 1, s.preset.grainList1);
        else
            layerSetGrainTexture(sl, 1, nullptr);
    }
    // Must come last: it can set wet to 0, and the grain choices above depend on that flag.
    endAutomaticWet();
}


// Gives the stroke layer the mode passed in, except when the layer is wet, the brush is one of the
// wrapper kinds and the current layer is not layer 0; then the mode is derived from the current
// layer's blend factors.
void strokeModeFollow(int mode) {
    RendererState& s = rendererState();
    RenderLayer* sl = s.layerSet.strokeLayer;
    if (!sl) return;
    RenderLayer* L = currentLayer();
    if (s.layerSet.currentLayerIndex != 0 && L && sl->wet && wrapperKind(s.objects.brushKind))
        mode = layerModeFromBlend(L);
    renderLayerSetCompositingMode(sl, uint32_t(mode));
}

void rendererSetBlendMode(int mode) {
    ApiLock lock;
    // Only stored here. The stroke layer takes it up when strokeModeFollow is next called with it,
    // as at the next stroke start.
    rendererState().strokeTarget.strokeBlendMode = mode;
}

void drawTargetBetweenStrokes() {
    RendererState& s = rendererState();
    if (!s.strokeTarget.pastedPixelsWaiting)
        s.strokeTarget.drawTarget = wetPaintPending() ? s.layerSet.strokeLayer : currentLayer();
}

// Puts the stroke layer back to the preset's mode and opacity and makes it dry. Does nothing
// unless the preset is marked automaticWet.
void endAutomaticWet() {
    RendererState& s = rendererState();
    if (!s.preset.automaticWet || !s.layerSet.strokeLayer) return;
    // The stored mode is changed along with the layer's own, otherwise prepareStrokeLayerNow would
    // apply the old one again at the next stroke.
    s.strokeTarget.strokeBlendMode = s.preset.presetCompositingMode;
    renderLayerSetCompositingMode(s.layerSet.strokeLayer, uint32_t(s.preset.presetCompositingMode));
    s.layerSet.strokeLayer->opacity = s.preset.presetLayerOpacity;
    s.layerSet.strokeLayer->wet = 0;
}

// Sets up the stroke layer for a new stroke and picks the draw target. The order matters: the
// under layer and the final mode decide the target, and the target decides the alpha lock, the
// undo step and what the brush's hook receives.
void prepareStrokeLayerNow() {
    RendererState& s = rendererState();
    RenderLayer* sl = s.layerSet.strokeLayer;
    RenderLayer* L = currentLayer();
    if (!sl || !L) return;
    BrushObject* brush = s.objects.brush;
    const BrushOps* ops = brush ? brush->ops : nullptr;
    // 1. The under layer.
    RenderLayer* under = sl->wet && wrapperKind(s.objects.brushKind) && s.layerSet.wetLayer ? s.layerSet.wetLayer : L;
    // The same under layer is tested again below, for drawing directly and for the blend factors.
    renderLayerSetUnderLayer(sl, under);
    // 2. Alpha mode and eraser.
    const int alphaMode = ops && ops->strokeAlphaMode ? ops->strokeAlphaMode(brush, s.input.tapPending ? 1 : 0) : 0;
    renderLayerSetAlphaMode(sl, uint32_t(alphaMode), s.layerSet.alphaLayer);
    renderLayerSetEraser(sl, ops && ops->isEraser ? ops->isEraser(brush) : 0);
    // 3. A new place in the grain for every stroke.
    GrainSlot& g0 = sl->grains[0];
    // The grain moves only while the stroke layer is empty, so strokes added to paint already
    // there keep the same grain position. A tile size of at least 1 keeps the modulo from dividing
    // by zero: 256.7 is cut to 256, giving offsets 0 to 255.
    if (sl->empty && g0.tileSize[0] >= 1 && g0.tileSize[1] >= 1) {
        g0.offset[0] = float(std::rand() % int(std::trunc(g0.tileSize[0])));
        g0.offset[1] = float(std::rand() % int(std::trunc(g0.tileSize[1])));
    }
    // 4.
    L->empty = 0;
    strokeModeFollow(s.strokeTarget.strokeBlendMode);
    // 5. Automatic mode; a plain smudge stroke draws straight into the layer.
    if (sl->compositingMode == 5) {
        const bool light = !sl->wet && s.colors.colorR > 0.9f && s.colors.colorG > 0.9f && s.colors.colorB > 0.9f;
        renderLayerSetCompositingMode(sl, light ? 2 : 1);
    }
    RenderLayer* target = sl;
    // Drawing directly needs all of these at once: mode 0, no filling, a smudge brush, the current
    // layer underneath and no blending needed. If one fails, the stroke gathers in the stroke
    // layer until the commit.
    if (sl->compositingMode == 0 && !s.preset.needsFilling && s.objects.brushKind == BrushKind::Smudge && under == L &&
        !renderLayerNeedsBlending(sl)) {
        target = L;
    } else {
        // 6.
        if (under == s.layerSet.wetLayer) {
            sl->blendSource = GL_ONE;
            sl->blendDestination = GL_ONE_MINUS_SRC_ALPHA;
        } else {
            sl->blendSource = L->blendSource;
            sl->blendDestination = L->blendDestination;
        }
    }
    s.strokeTarget.drawTarget = target;
    // 7, 8.
    target->applyAlphaLock = s.preset.needsFilling ? 0 : L->alphaLocked;
    // With filling, the brush colour is applied through the tint; otherwise a tint of 1 leaves the
    // colours unchanged.
    if (s.preset.needsFilling) {
        sl->tint[0] = s.colors.colorR;
        sl->tint[1] = s.colors.colorG;
        sl->tint[2] = s.colors.colorB;
    } else {
        sl->tint[0] = sl->tint[1] = sl->tint[2] = 1;
    }
    // 9.
    if (target == L) {
        dirtyRectWholeCanvas();
        undoPushLayer(s.layerSet.currentLayerIndex, 1);
        dirtyRectSet(rectEmpty());
    } else {
        target->empty = 0;
    }
    // 10.
    if (ops && ops->prepareTarget) ops->prepareTarget(brush, target);
}

void reloadPaperGrainSlot() {
    RendererState& s = rendererState();
    RenderLayer* sl = s.layerSet.strokeLayer;
    if (!sl) return;
    const uint32_t mode = sl->grains[2].mode;
    // Any mode other than 0, 1 or 2 gives no name and leaves the slot as it is, whereas an empty
    // name removes the texture.
    const std::string* name = mode == 1 || mode == 2 ? &s.paperGrains.names[1] : mode == 0 ? &s.paperGrains.names[0] : nullptr;
    if (name) layerSetGrainTexture(sl, 2, name->empty() ? nullptr : name->c_str());
}
