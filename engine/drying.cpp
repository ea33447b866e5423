// Drying with darkened edges ("DarkenMainLayerEdges"): the wet paint goes into the current
// layer and a band along the rim of the painted area is darkened. The band is the edge
// image of the stroke's alpha, widened by repeated edge passes, blurred, clipped to the
// painted area, modulated by noise and coloured with the wet paint; up to two bands (two
// settings groups) are composited onto the layer. The whole drying is one undo step.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/drying.h"
#include "engine/gl.h"
#include "engine/gl_utils.h"
#include "engine/layer_events.h"
#include "engine/render_layer.h"
#include "engine/renderer_state.h"
#include "engine/shaders.h"
#include "engine/sticker.h"
#include "engine/textures.h"
#include "engine/undo_names.h"

namespace {

constexpr const char* kWhiteTexture = "DarkenEdges.white";

const float kPositions[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
const float kTexCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};

// A rectangle of layer pixels (rows from the bottom); width 0 when empty.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

PixelRect unite(const PixelRect& a, const PixelRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool gBounded = true;
PixelRect gLastPasses;       // the last drying's pass rectangle, for tests
int64_t gLastPassArea = 0;   // and the pixels its passes covered

// The rectangles the passes draw into now: every draw is repeated under a scissor for each;
// none means the whole target.
const std::vector<PixelRect>* gDrawRects = nullptr;

void drawOver(const std::vector<PixelRect>* rects) {
    gDrawRects = rects;
    if (rects) glEnable(GL_SCISSOR_TEST);
    else glDisable(GL_SCISSOR_TEST);
}

template <typename Draw>
void forEachRect(Draw draw) {
    if (!gDrawRects) {
        draw();
        return;
    }
    for (const PixelRect& r : *gDrawRects) {
        glScissor(r.x, r.y, r.width, r.height);
        draw();
    }
}

// A full-layer pass: identity matrices, no blending, the source on unit 0 (and an optional
// second texture on unit 1 with its own coordinates).
void canvasPass(RenderLayer* target, const char* programName, const float color[4], const float* color1,
                GLuint texture0, GLuint texture1 = 0, const float* texCoord1 = nullptr) {
    ShaderProgram* program = shaderGet(programName);
    if (!program || !target) {
        if (program) shaderRelease(program);
        return;
    }
    renderLayerBind(target);
    shaderUse(program);
    ffSelectMatrix(FFMatrix::Projection);
    ffIdentity();
    ffSelectMatrix(FFMatrix::ModelView);
    ffIdentity();
    ffSelectMatrix(FFMatrix::None);
    ffBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_CULL_FACE);
    ffColor(color, 0, program);
    if (color1) ffColor(color1, 1, program);
    ffBindTexture(texture1, 1, program);
    ffBindTexture(texture0, 0, program);
    ffVertexPointer(kPositions, 0, program);
    ffTexCoordPointer(kTexCoords, 0, 0, program);
    ffTexCoordPointer(texCoord1 ? texCoord1 : kTexCoords, 1, 0, program);
    forEachRect([&] { ffDrawArrays(GL_TRIANGLE_STRIP, 0, 4, program); });
    ffVertexPointer(nullptr, 0, program);
    ffTexCoordPointer(nullptr, 0, 0, program);
    ffTexCoordPointer(nullptr, 1, 0, program);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    shaderRelease(program);
}

void drawInto(RenderLayer* target, RenderLayer* source) {
    renderLayerBind(target);
    const float* c = source->contentRect;
    if (!gDrawRects) {
        renderLayerDraw(source, 0, c[0], c[1], c[2], c[3], c[0], c[1], c[2], c[3]);
        return;
    }
    // One call for every rectangle: a draw that reads its target copies it once.
    std::vector<int> boxes;
    for (const PixelRect& r : *gDrawRects) boxes.insert(boxes.end(), {r.x, r.y, r.width, r.height});
    renderLayerDrawInBoxes(source, 0, c[0], c[1], c[2], c[3], c[0], c[1], c[2], c[3], boxes.data(),
                           gDrawRects->size());
}

void setBlend(RenderLayer* l, GLenum source, GLenum destination) {
    l->blendSource = source;
    l->blendDestination = destination;
}

const std::string* pickRandom(const std::vector<std::string>& names) {
    if (names.empty()) return nullptr;
    return &names[size_t(std::rand()) % names.size()];
}

// The layer in square cells of kCell pixels, each marked where a pixel of it is not all zero
// (rows from the bottom). The drying draws its passes over marked cells (grown) only: a
// stroke across the canvas paints a small part of its bounding rectangle.
constexpr int kCell = 16;
constexpr int kSnap = 32;

struct Cells {
    int columns = 0, rows = 0;
    std::vector<uint8_t> on;
    bool any() const { return std::find(on.begin(), on.end(), 1) != on.end(); }
};

Cells noCells(int W, int H) {
    Cells c;
    c.columns = (W + kCell - 1) / kCell;
    c.rows = (H + kCell - 1) / kCell;
    c.on.assign(size_t(c.columns) * size_t(c.rows), 0);
    return c;
}

// Marks the cells of the layer's painted pixels in `cells` (one read of the layer); false
// when the layer cannot be read.
bool markPainted(const RenderLayer* l, Cells& cells) {
    const int W = int(l->width), H = int(l->height);
    uint8_t* buffer = renderLayerScratchPixels(size_t(W) * size_t(H) * 4);
    if (!textureReadPixels(l->texture, W, H, buffer, false)) return false;
    for (int row = 0; row < H; ++row) {
        const uint8_t* p = buffer + size_t(row) * size_t(W) * 4;
        uint8_t* cellRow = cells.on.data() + size_t(row / kCell) * size_t(cells.columns);
        for (int column = 0; column < cells.columns; ++column) {
            if (cellRow[column]) continue;
            const int x0 = column * kCell, x1 = std::min(x0 + kCell, W);
            uint32_t bits = 0;
            for (int x = x0; x < x1; ++x) {
                uint32_t v;
                std::memcpy(&v, p + size_t(x) * 4, 4);
                bits |= v;
            }
            if (bits) cellRow[column] = 1;
        }
    }
    return true;
}

// The marked cells grown by `by` pixels (across and along, within the layer), as rectangles
// that do not overlap (each pixel is drawn once: some passes blend). The runs of marked cells
// along each row of cells, grown, are cut into slabs between their top and bottom edges; a
// slab's intervals are joined to the slab below when they are the same.
std::vector<PixelRect> grownRects(const Cells& c, int by, int W, int H) {
    // Edges on a grid of kSnap pixels: fewer slabs, fewer draws.
    auto snapDown = [](int v) { return v >= 0 ? v / kSnap * kSnap : -((-v + kSnap - 1) / kSnap * kSnap); };
    auto snapUp = [&](int v) { return -snapDown(-v); };
    std::vector<PixelRect> runs;
    for (int r = 0; r < c.rows; ++r)
        for (int col = 0; col < c.columns;) {
            if (!c.on[size_t(r) * size_t(c.columns) + size_t(col)]) {
                ++col;
                continue;
            }
            int end = col;
            while (end < c.columns && c.on[size_t(r) * size_t(c.columns) + size_t(end)]) ++end;
            const int x0 = std::max(snapDown(col * kCell - by), 0), x1 = std::min(snapUp(end * kCell + by), W);
            const int y0 = std::max(snapDown(r * kCell - by), 0), y1 = std::min(snapUp((r + 1) * kCell + by), H);
            runs.push_back({x0, y0, x1 - x0, y1 - y0});
            col = end;
        }
    std::vector<int> edges;
    for (const PixelRect& run : runs) {
        edges.push_back(run.y);
        edges.push_back(run.y + run.height);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<PixelRect> rects;
    std::vector<std::pair<int, int>> below;  // the intervals of the slab below
    size_t belowFirst = 0;                  // and its first rectangle in rects
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
        const int y0 = edges[e], y1 = edges[e + 1];
        std::vector<std::pair<int, int>> spans;
        for (const PixelRect& run : runs)
            if (run.y <= y0 && run.y + run.height >= y1) spans.push_back({run.x, run.x + run.width});
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<int, int>> merged;
        for (const auto& sp : spans) {
            if (!merged.empty() && sp.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, sp.second);
            else
                merged.push_back(sp);
        }
        if (!merged.empty() && merged == below && rects[belowFirst].y + rects[belowFirst].height == y0) {
            for (size_t i = 0; i < merged.size(); ++i) rects[belowFirst + i].height = y1 - rects[belowFirst + i].y;
            continue;
        }
        belowFirst = rects.size();
        for (const auto& sp : merged) rects.push_back({sp.first, y0, sp.second - sp.first, y1 - y0});
        below = std::move(merged);
    }
    return rects;
}

PixelRect boundsOf(const std::vector<PixelRect>& rects) {
    PixelRect b;
    for (const PixelRect& r : rects) b = unite(b, r);
    return b;
}

// How far the band's passes reach around a pixel: each edge pass a step of the content scale,
// each blur pass its radius, and a pixel more.
int passReach(const DarkenEdgesSettings& set, int edgePasses, float sx, float sy) {
    const int step = int(std::ceil(std::max(sx, sy)));
    int reach = step * edgePasses + 1;
    if (set.blurSize >= 0.5f && set.blurMultiplier >= 1) {
        const float r = set.blurSize * std::max(sx, sy) * 1.5f + 1;
        const float sigma = std::sqrt(r * r / 11.082527f);
        const int radius = int(std::min(std::ceil(3 * std::max(sigma, 0.001f)), 48.0f)) + 1;
        reach += 2 * radius * set.blurMultiplier;
    }
    return reach;
}

// Steps a to d for one settings group: X holds the widened edges on entry, Y the coloured
// band on return.
void makeBand(const DarkenEdgesSettings& set, RenderLayer* X, RenderLayer* Y, GLuint edgeSource, GLuint white,
              float sx, float sy) {
    const float one[4] = {1, 1, 1, 1};
    if (set.blurSize >= 0.5f && set.blurMultiplier >= 1) {
        const float r = set.blurSize * std::max(sx, sy) * 1.5f + 1;
        const float sigma = std::sqrt(r * r / 11.082527f);
        const float h[4] = {1 / Y->width, 1, 1, sigma}, v[4] = {1 / Y->height, 1, 1, sigma};
        for (int i = 0; i < set.blurMultiplier; ++i) {
            canvasPass(Y, "horizontalGaussianBlurShader", one, h, X->texture);
            canvasPass(X, "verticalGaussianBlurShader", one, v, Y->texture);
        }
    }
    const float clip[4] = {0, 1, 1, 1};
    canvasPass(Y, "clipShader", clip, nullptr, X->texture, edgeSource);

    // Noise: a texture tiled at half its size times the content scale, from a random place;
    // without one the pass multiplies by white and changes nothing.
    const float noise[4] = {1, 1, 1, set.noise};
    GLuint noiseTexture = 0;
    if (!set.noiseFile.empty()) noiseTexture = textureLoad(set.noiseFile.c_str());
    if (noiseTexture) {
        glBindTexture(GL_TEXTURE_2D, noiseTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        const float tw = 0.5f * float(textureWidth(set.noiseFile.c_str()));
        const float th = 0.5f * float(textureHeight(set.noiseFile.c_str()));
        const int iw = int(std::trunc(tw)), ih = int(std::trunc(th));
        // A tile under one pixel has no place to pick: it starts at 0.
        const float ox = iw >= 1 ? float(std::rand() % iw) / tw : 0;
        const float oy = ih >= 1 ? float(std::rand() % ih) / th : 0;
        const float W = X->width, H = X->height;
        const float ex = tw > 0 ? W / (tw * sx) : 1, ey = th > 0 ? H / (th * sy) : 1;
        const float coords[8] = {ox, oy, ox + ex, oy, ox, oy + ey, ox + ex, oy + ey};
        canvasPass(X, "clipShader", noise, nullptr, Y->texture, noiseTexture, coords);
        textureRelease(set.noiseFile.c_str());
    } else {
        canvasPass(X, "clipShader", noise, nullptr, Y->texture, white);
    }
    RenderLayer* wet = rendererState().layerSet.wetLayer;
    canvasPass(Y, "clipShader", clip, nullptr, wet ? wet->texture : 0, X->texture);
}

void bandBlend(RenderLayer* Y, int mode) {
    switch (mode) {
        case 0: setBlend(Y, GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
        case 1: setBlend(Y, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA); break;
        case 2: setBlend(Y, GL_ONE, GL_ONE_MINUS_SRC_COLOR); break;
        default: break;
    }
}

// Whether drawing the layer into itself (one to one, replacing) gives back its pixels: the
// plain program (no under layer, no grain, no animation) at full opacity and no tint
// multiplies each texel by 1. The bake then has nothing to bake, and its copy and pass are
// skipped.
bool gSkipUnchangedBake = true;

bool drawsItselfUnchanged(const RenderLayer* l) {
    if (!gSkipUnchangedBake) return false;
    for (int slot = 0; slot < 3; ++slot)
        if (renderLayerGrainActive(l, slot)) return false;
    return !l->underLayer && !l->animation && l->opacity == 1 && l->tint[0] == 1 && l->tint[1] == 1 &&
           l->tint[2] == 1;
}

}  // namespace

void handleDarkenMainLayerEdges(RenderEvent&) { darkenMainLayerEdges(); }

void darkenMainLayerEdges() {
    RendererState& s = rendererState();
    if (!wetPaintPending()) return;
    RenderLayer* sl = s.layerSet.strokeLayer;
    RenderLayer* wet = s.layerSet.wetLayer;
    RenderLayer* L = currentLayer();
    if (!sl || !wet || !L) return;
    // 1.
    stickerCommitAndRelease();
    // What the drying changes in L and in the wet paint: where the wet paint or the open
    // stroke has pixels (everywhere else both are 0, and so is every pass drawn from them),
    // taken in cells and grown by a pixel. The passes run over that grown by their reach:
    // their values near its border may be off, but not inside it. Without known cells
    // everything is drawn.
    const int W = int(L->width), H = int(L->height);
    PixelRect changed{0, 0, W, H}, passes{0, 0, W, H};
    std::vector<PixelRect> changedRects, passRects;
    bool bounded = false;
    // Outside those cells L must come out of its own draws unchanged: no tint, and band
    // modes that keep the target where the band is transparent.
    auto keepsTarget = [](const DarkenEdgesSettings& set) { return set.mode >= 0 && set.mode <= 2; };
    if (gBounded && int(wet->width) == W && int(wet->height) == H && int(sl->width) == W && int(sl->height) == H &&
        float(W) == s.geometry.canvasWidth && float(H) == s.geometry.canvasHeight && L->tint[0] == 1 && L->tint[1] == 1 &&
        L->tint[2] == 1 && keepsTarget(s.preset.darkenEdges[0]) &&
        (!s.preset.darkenEdges[1].enabled || keepsTarget(s.preset.darkenEdges[1]))) {
        float ksx = 1, ksy = 1;
        rendererScale(&ksx, &ksy);
        Cells painted = noCells(W, H);
        if (markPainted(wet, painted) && markPainted(sl, painted) && painted.any()) {
            const bool twoBands = s.preset.darkenEdges[1].enabled;
            const int edgePasses = 1 + std::max(int(std::trunc(s.preset.darkenEdges[0].size)),
                                                twoBands ? int(std::trunc(s.preset.darkenEdges[1].size)) : 0);
            int reach = passReach(s.preset.darkenEdges[0], edgePasses, ksx, ksy);
            if (twoBands) reach = std::max(reach, passReach(s.preset.darkenEdges[1], edgePasses, ksx, ksy));
            changedRects = grownRects(painted, 1, W, H);
            passRects = grownRects(painted, 1 + reach, W, H);
            changed = boundsOf(changedRects);
            passes = boundsOf(passRects);
            bounded = true;
        }
    }
    gLastPasses = passes;
    gLastPassArea = 0;
    if (bounded)
        for (const PixelRect& r : passRects) gLastPassArea += int64_t(r.width) * r.height;
    else
        gLastPassArea = int64_t(W) * H;
    // 2. The wet paint and L change inside `changed`; the alpha layer is cleared everywhere.
    auto snapshotRect = [&](const PixelRect& r) {
        dirtyRectSet(EngineRect{float(r.x) / s.geometry.scaleX, (float(H) - float(r.y + r.height)) / s.geometry.scaleY,
                                float(r.width) / s.geometry.scaleX, float(r.height) / s.geometry.scaleY});
    };
    // The wet paint's clear at the end changes nothing outside it when it clears to nothing.
    const bool wetClearsToNothing = !wet->baseTexture && wet->baseColor[0] == 0 && wet->baseColor[1] == 0 &&
                                    wet->baseColor[2] == 0 && wet->baseColor[3] == 0;
    // The wet paint changes first (the bake); the alpha layer and L only from step 8 on, so
    // their snapshots are taken there: the saver writes the wet paint's meanwhile, and a full
    // canvas of the three no longer waits on it for room.
    dirtyRectWholeCanvas();
    undoBeginGroup();
    if (bounded && wetClearsToNothing) snapshotRect(changed);
    undoPushLayer(kUndoWetLayerIndex, 1);
    dirtyRectWholeCanvas();
    // 3.
    const float layerOpacity = L->opacity, wetOpacity = wet->opacity;
    L->opacity = wet->opacity = 1;
    float sx = 1, sy = 1;
    rendererScale(&sx, &sy);

    // 4. Bake grain slot 1 into the wet paint.
    if (s.preset.hasGrainList1) {
        if (const std::string* name = pickRandom(s.preset.grainList1)) layerSetGrainTexture(wet, 1, name->c_str());
        wet->grains[1].mode = sl->grains[1].mode;
        renderLayerSetGrainFactor(wet, 1, sl->grains[1].factor);
    }
    renderLayerSetMaskSampling(wet, 0);
    if (bounded) drawOver(&changedRects);
    if (!drawsItselfUnchanged(wet)) {
        const uint32_t src = wet->blendSource, dst = wet->blendDestination;
        setBlend(wet, GL_ONE, GL_ZERO);
        drawInto(wet, wet);
        setBlend(wet, src, dst);
    }
    layerSetGrainTexture(wet, 1, nullptr);

    // 5. Edge image.
    if (bounded) drawOver(&passRects);
    const bool two = s.preset.darkenEdges[1].enabled;
    // The passes' layers keep their textures from one drying to the next. What a drying
    // left in them outside the passes is read only at the passes' borders, within their
    // reach, as the zeros of fresh textures would be: it never reaches what changes.
    RenderLayer* A = renderLayerCreateOverKept(kDryingPassTextures[0], W, H);
    RenderLayer* B = renderLayerCreateOverKept(kDryingPassTextures[1], W, H);
    RenderLayer* C = two ? renderLayerCreateOverKept(kDryingPassTextures[2], W, H) : nullptr;
    RenderLayer* D = two ? renderLayerCreateOverKept(kDryingPassTextures[3], W, H) : nullptr;
    const uint8_t whitePixel[4] = {255, 255, 255, 255};
    const GLuint whiteTexture = textureCreate(kWhiteTexture, 1, 1, GL_RGBA, whitePixel, TextureMipmapNone, 0, 0);
    const GLuint edgeSource = sl->alphaLink ? sl->alphaLink->texture : sl->texture;
    const float one[4] = {1, 1, 1, 1};
    const float step[4] = {sx / float(W), sy / float(H), 1, 1};
    canvasPass(A, "edgesShader", one, step, edgeSource);

    // 6. Widening; set 1 captures its state at its own count.
    const int s0 = int(std::trunc(s.preset.darkenEdges[0].size));
    const int s1 = two ? int(std::trunc(s.preset.darkenEdges[1].size)) : 0;
    const int loops = two ? std::max(s0, s1) : s0;
    const int capture = two ? std::min(s0, s1) : -1;
    if (two && capture == 0) forEachRect([&] { renderLayerCopy(C, A, 0); });
    setBlend(B, GL_ONE, GL_ONE);
    for (int i = 1; i <= loops; ++i) {
        canvasPass(B, "edgesShader", one, step, A->texture);
        drawInto(A, B);
        if (two && i == capture) {
            forEachRect([&] { renderLayerCopy(C, A, 0); });
            setBlend(B, GL_ONE, GL_ZERO);
            forEachRect([&] { renderLayerCopy(D, B, 0); });
            setBlend(B, GL_ONE, GL_ONE);
        }
    }
    setBlend(B, GL_ONE, GL_ZERO);
    RenderLayer* X0 = A;
    RenderLayer* Y0 = B;
    RenderLayer* X1 = C;
    RenderLayer* Y1 = D;
    if (two && s1 > s0) {
        std::swap(X0, X1);
        std::swap(Y0, Y1);
    }

    // 7.
    makeBand(s.preset.darkenEdges[0], X0, Y0, edgeSource, whiteTexture, sx, sy);
    if (two) makeBand(s.preset.darkenEdges[1], X1, Y1, edgeSource, whiteTexture, sx, sy);

    // 2, continued: the alpha layer and L, unchanged so far.
    undoPushLayer(kUndoAlphaLayerIndex, 1);
    if (bounded) snapshotRect(changed);
    undoPushLayer(s.layerSet.currentLayerIndex, 1);
    dirtyRectWholeCanvas();
    undoEndGroup();

    // 8. The open stroke over the wet paint, combined with L by the stroke's program.
    if (bounded) drawOver(&changedRects);
    {
        const uint32_t dst = sl->blendDestination;
        sl->blendDestination = GL_ZERO;
        renderLayerSetMaskSampling(sl, 0);
        drawInto(X0, sl);
        sl->blendDestination = dst;
        setBlend(X0, GL_ONE, GL_ZERO);
        renderLayerSetUnderLayer(X0, L);
        renderLayerSetCompositingMode(X0, sl->compositingMode);
        drawInto(L, X0);
    }
    // 9. The bands.
    bandBlend(Y0, s.preset.darkenEdges[0].mode);
    Y0->opacity = s.preset.darkenEdges[0].opacity;
    drawInto(L, Y0);
    if (two) {
        bandBlend(Y1, s.preset.darkenEdges[1].mode);
        Y1->opacity = s.preset.darkenEdges[1].opacity;
        drawInto(L, Y1);
    }
    if (bounded) drawOver(nullptr);
    L->empty = 0;
    for (RenderLayer* l : {A, B, C, D})
        if (l) renderLayerFree(l);
    textureRelease(kWhiteTexture);

    // 10. The open stroke and the wet paint have no pixels outside the cells they were read
    // in: where they clear to nothing, only those are cleared. The rest of the stroke's
    // chain of alpha links is cleared whole.
    auto clearsToNothing = [](const RenderLayer* l) {
        return !l->baseTexture && l->baseColor[0] == 0 && l->baseColor[1] == 0 && l->baseColor[2] == 0 &&
               l->baseColor[3] == 0;
    };
    auto clearPainted = [&](RenderLayer* l) {
        if (!bounded || !clearsToNothing(l)) {
            renderLayerClear(l, 0);
            return;
        }
        l->empty = 1;
        renderLayerBind(l);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 0);
        drawOver(&changedRects);
        forEachRect([] { glClear(GL_COLOR_BUFFER_BIT); });
        drawOver(nullptr);
    };
    RenderLayer* link = sl;
    for (int depth = 0; link && depth < 4; ++depth) {  // as renderLayerClear(sl, 1) follows them
        if (depth == 0) clearPainted(link);
        else renderLayerClear(link, 0);
        if (link->alphaLink == link) break;
        link = link->alphaLink;
    }
    clearPainted(wet);
    // 11.
    if (s.preset.hasGrainList)
        if (const std::string* name = pickRandom(s.preset.grainList)) layerSetGrainTexture(sl, 0, name->c_str());
    if (s.preset.hasGrainList1) {
        if (!sl->wet) {
            if (const std::string* name = pickRandom(s.preset.grainList1)) layerSetGrainTexture(sl, 1, name->c_str());
        } else {
            layerSetGrainTexture(sl, 1, nullptr);
        }
    }
    endAutomaticWet();
    // 12.
    L->opacity = layerOpacity;
    wet->opacity = wetOpacity;
    renderLayerSetMaskSampling(sl, 1);
    renderLayerSetMaskSampling(wet, 1);
}

void dryingSetSkipUnchangedBake(bool skip) { gSkipUnchangedBake = skip; }
void dryingSetBounded(bool bounded) { gBounded = bounded; }
int64_t dryingLastPassArea() { return gLastPassArea; }
void dryingLastPassRect(int rect[4]) {
    rect[0] = gLastPasses.x;
    rect[1] = gLastPasses.y;
    rect[2] = gLastPasses.width;
    rect[3] = gLastPasses.height;
}
