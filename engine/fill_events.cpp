// The bucket fill on the GPU side: snapshot, region on a CPU copy of the layer (or of the
// colouring mask), and one draw of the colour through the region's coverage mask. The erase
// variant (reached from recorded input) erases the same region instead.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/composite_changes.h"
#include "engine/containers.h"
#include "engine/flood_fill.h"
#include "engine/gl.h"
#include "engine/gl_utils.h"
#include "engine/layer_events.h"
#include "engine/renderer_state.h"
#include "engine/requests.h"
#include "engine/sticker.h"
#include "engine/textures.h"

namespace {

constexpr const char* kTag = "DRAWING_RENDERER";

struct Region {
    RenderLayer* target = nullptr;  // T
    RenderLayer* source = nullptr;  // R: the colouring mask, or T
    bool fromMask = false;
    float seedX = 0, seedY = 0;     // pixels of R, y from the top
    uint8_t* mask = nullptr;        // R's size, rows bottom first (the scratch buffer)
    int alphaRegime = 0;
    int bounds[4] = {0, 0, 0, 0};   // where the mask is not 0: pixels of R, rows from the bottom
    bool bounded = false;           // the snapshot covers only the bounds (R and T are the canvas)
};

// The mask goes to a texture kept from fill to fill, as the layer copy the region is found
// on is kept (renderLayerScratchPixels): fresh ones cost their page faults, more than the
// fill's own work.
constexpr const char* kMaskTexture = "fill mask";

// A layer over the kept mask texture (the region's size), holding the mask's pixels.
RenderLayer* maskLayer(const uint8_t* mask, int width, int height) {
    RenderLayer* F = renderLayerCreateOverKept(kMaskTexture, width, height);
    if (F) textureWritePixels(F->texture, mask, 0, 0, width, height);
    return F;
}

// Steps shared by the fill and the erase: layers, seed, mask and snapshot. With `bounded`
// the snapshot covers only the region's bounds (when the layers are the canvas's size), so
// the caller must change nothing outside them; otherwise it covers the whole canvas.
bool computeRegion(int index, float x, float y, bool bounded, Region* out) {
    RendererState& s = rendererState();
    RenderLayer* T = index >= 0 ? layerAt(uint32_t(index)) : nullptr;
    if (!T) {
        engineLog(0, kTag, "FillLayerWithColorAtPosition: no layer %d.\n", index);
        return false;
    }
    RenderLayer* R = s.layerSet.strokeLayer && s.layerSet.strokeLayer->maskLayer ? s.layerSet.strokeLayer->maskLayer : T;
    float cx = 0, cy = 0;
    viewToCanvas(x / s.geometry.scaleX, y / s.geometry.scaleY, &cx, &cy);
    // Canvas pixels mapped onto R (R may be smaller than the canvas when layers are).
    const float cw = s.geometry.canvasWidth > 0 ? s.geometry.canvasWidth : 1, ch = s.geometry.canvasHeight > 0 ? s.geometry.canvasHeight : 1;
    out->target = T;
    out->source = R;
    out->fromMask = R != T;
    out->seedX = s.geometry.scaleX * cx * R->width / cw;
    out->seedY = s.geometry.scaleY * cy * R->height / ch;
    const int rw = int(R->width), rh = int(R->height);
    // The region writes its mask over the pixels it has read, and works in the two bytes a
    // pixel after them.
    const size_t n = size_t(rw) * size_t(rh);
    uint8_t* pixels = renderLayerScratchPixels(6 * n);
    const bool read = textureReadPixels(R->texture, rw, rh, pixels, false);
    if (read) {
        out->mask = pixels;
        out->alphaRegime =
            floodFillRegion(pixels, pixels, rw, rh, out->seedX, out->seedY, out->bounds, pixels + 4 * n);
    }
    out->bounded = bounded && read && out->alphaRegime >= 0 && R->width == T->width && R->height == T->height &&
                   T->width == s.geometry.canvasWidth && T->height == s.geometry.canvasHeight && out->bounds[2] > 0 &&
                   out->bounds[3] > 0;
    if (out->bounded) {
        // The bounds in canvas points, y from the top.
        const int* b = out->bounds;
        dirtyRectSet(EngineRect{float(b[0]) / s.geometry.scaleX, (T->height - float(b[1] + b[3])) / s.geometry.scaleY,
                                float(b[2]) / s.geometry.scaleX, float(b[3]) / s.geometry.scaleY});
    } else {
        dirtyRectWholeCanvas();
    }
    undoPushLayer(uint32_t(index), 1);
    return read && out->alphaRegime >= 0;
}

// Whether T's own pixel under the seed is transparent (with a colouring mask).
bool targetTransparentUnderSeed(const Region& r) {
    RenderLayer* T = r.target;
    RenderLayer* R = r.source;
    const int tw = int(T->width), th = int(T->height);
    // The seed comes from a tap or a recording: it may be far off the layer, or not a number.
    const int col = clampedInt(std::trunc(double(r.seedX) * T->width / R->width), 0, tw - 1);
    const int row = clampedInt(std::trunc(double(T->height) - 1 - double(r.seedY) * T->height / R->height), 0, th - 1);
    uint8_t px[4] = {0, 0, 0, 0};
    layerReadRect(T, col, row, 1, 1, px);
    return px[3] == 0;
}

// The names of one grain list; empty and missing names mean no grain.
std::vector<std::string> grainNames(const std::optional<std::string>& list) {
    std::vector<std::string> names;
    if (!list) return names;
    size_t start = 0;
    while (start <= list->size()) {
        size_t end = list->find(':', start);
        if (end == std::string::npos) end = list->size();
        std::string name = list->substr(start, end - start);
        if (!name.empty() && name != "null") names.push_back(name);
        start = end + 1;
    }
    return names;
}

void fill(FillLayerRequest* f) {
    RendererState& s = rendererState();
    Region r;
    // Drawn through the layers program over T (a multiplying fill), the fill rewrites all of
    // T; otherwise it changes T only where the mask is not 0.
    const bool overUnder = s.strokeTarget.strokeBlendMode == 1 || s.strokeTarget.strokeBlendMode == 5;
    if (!computeRegion(f->layer, f->x, f->y, !overUnder, &r)) return;
    RenderLayer* T = r.target;
    RenderLayer* F = maskLayer(r.mask, int(r.source->width), int(r.source->height));
    if (!F) return;
    F->empty = 0;
    renderLayerBind(T);
    const bool behind = r.fromMask ? targetTransparentUnderSeed(r) : r.alphaRegime == 1;
    if (behind) {
        // Under the existing paint, only into what is transparent.
        F->blendSource = GL_ONE_MINUS_DST_ALPHA;
        F->blendDestination = GL_ONE;
    } else {
        // Over the paint and only where there is paint (source-atop): T's alpha stays as it
        // was and no colour exceeds it.
        F->blendSource = GL_DST_ALPHA;
        F->blendDestination = GL_ONE_MINUS_SRC_ALPHA;
        F->keepTargetAlpha = 1;
    }
    F->tint[0] = s.colors.colorR;
    F->tint[1] = s.colors.colorG;
    F->tint[2] = s.colors.colorB;
    F->opacity = f->opacity;
    for (int k = 0; k < 3; ++k) {
        const std::vector<std::string> names = grainNames(f->grainLists[k]);
        if (names.empty()) break;  // later slots count only after a given one
        layerSetGrainTexture(F, k, names[size_t(std::rand()) % names.size()].c_str());
        renderLayerSetGrainFactor(F, k, f->grainFactors[k]);
        F->grains[k].mode = uint32_t(clampedInt(f->grainModes[k], 0, INT32_MAX));  // a recorded float
        F->grains[k].angle = f->grainPower;
        if (s.layerSet.strokeLayer) s.layerSet.strokeLayer->grains[k].mode = 0;
        GrainSlot& g = F->grains[k];
        if (g.tileSize[0] > 0 && g.tileSize[1] > 0) {
            g.tileSize[0] *= f->grainScale;
            g.tileSize[1] *= f->grainScale;
            const int tw = clampedInt(std::trunc(g.tileSize[0]), 0, INT32_MAX);
            const int th = clampedInt(std::trunc(g.tileSize[1]), 0, INT32_MAX);
            g.offset[0] = tw > 0 ? float(std::rand() % tw) : 0;
            g.offset[1] = th > 0 ? float(std::rand() % th) : 0;
        }
    }
    F->maskColor[0] = F->maskColor[1] = F->maskColor[2] = 0;
    F->maskColor[3] = -1;
    if (overUnder) {
        renderLayerSetUnderLayer(F, T);
        F->blendSource = GL_ONE;
        F->blendDestination = GL_ZERO;
        const bool light = s.colors.colorR > 0.9f && s.colors.colorG > 0.9f && s.colors.colorB > 0.9f;
        renderLayerSetCompositingMode(F, light ? 2 : 1);
    }
    const float* c = T->contentRect;
    const int* b = r.bounds;
    if (r.bounded) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(b[0], b[1], b[2], b[3]);
    }
    renderLayerDraw(F, 0, c[0], c[1], c[2], c[3], c[0], c[1], c[2], c[3]);
    if (r.bounded) glDisable(GL_SCISSOR_TEST);
    renderLayerFree(F);
    T->empty = 0;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (r.bounded) {
        // The frame composites the region's bounds only.
        compositeMarkLayerPixels(T, b[0], b[1], b[2], b[3]);
        compositeContentAccounted();
    }
}

}  // namespace

void handleFill(RenderEvent& event) {
    stickerCommitAndRelease();
    compositeContentChecked();  // what the sticker's drop changed has no rectangle
    fill(static_cast<FillLayerRequest*>(event.data.get()));
}

void fillEraseAtPosition(int index, float x, float y) {
    engineLog(0, kTag, "New event: %s\n", "FillLayerWithColorAtPosition");
    stickerCommitAndRelease();
    Region r;
    if (!computeRegion(index, x, y, false, &r)) return;
    RenderLayer* mask = maskLayer(r.mask, int(r.source->width), int(r.source->height));
    if (!mask) return;
    // Layer 0 gets its paper back; other layers become transparent.
    renderLayerEraseWithMask(r.target, mask->texture, index == 0 ? GL_ONE : GL_ZERO, 1);
    renderLayerFree(mask);
}
