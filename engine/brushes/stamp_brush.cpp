/*
 * Draws brush strokes as runs of textured quads. A stroke runs from beginStroke through
 * drawSegment calls, which walk the path and write one quad per dab into the selected batch, to
 * endStroke; full batches are drawn during the walk and flushDabs draws the rest, or a single tap
 * dab for a stroke that drew nothing. Position, radius, alpha, tilt and unspent distance stay in
 * the brush between segments, so spacing and ramps run on across calls. The vertex arrays are
 * shared by all brushes, while the count of pending dabs belongs to the brush. The end of the code
 * makes the procedural dab, a blurred disc.
 */
#include "engine/brushes/stamp_brush.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/brushes/brush_input.h"
#include "engine/brushes/wet_paint_buffer.h"
#include "engine/containers.h"
#include "engine/gl_utils.h"
#include "engine/shaders.h"
#include "engine/textures.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Bounds of a procedural dab: pixels across and blur radius. Beyond them a preset value is
// not a drawing tool but a request for seconds of work and megabytes of texture.
constexpr int kProceduralMaxPixels = 1024;
constexpr float kProceduralMaxBlur = 32;

// The dab walk's smallest step, in canvas points: a flow of 0, an unparsable attribute or a
// negative tilt flow would otherwise never let the walk end.
constexpr float kMinimumStep = 0.01f;

// Settings under this bound count as switched off, so their jitter code is skipped and draws no
// random numbers.
bool isZero(float v) { return std::fabs(v) < 0.00001f; }

// The vertices live here but pendingCount lives in the brush. Selecting the other batch, or using
// another brush on the same one, between drawSegment and flushDabs would draw the pending count
// over someone else's vertices.
DabBatch gBatches[2];
int gSelectedBatch = 0;

// The parts of the vertex data that are the same for every batch. Corners come in the order
// written by writeQuad, and two triangles share the edge between corners 1 and 2: quad 1 gets
// indices 4, 5, 6 and 5, 7, 6. With 16-bit indices the capacity can be at most 16384 quads.
struct FixedTables {
    uint16_t indices[kBrushBatchCapacity * 6];
    float dabCoordinates[kBrushBatchCapacity * 4 * 2];
    FixedTables() {
        for (int k = 0; k < kBrushBatchCapacity; ++k) {
            const uint16_t q = uint16_t(4 * k);
            const uint16_t six[6] = {q, uint16_t(q + 1), uint16_t(q + 2), uint16_t(q + 1), uint16_t(q + 3), uint16_t(q + 2)};
            std::memcpy(indices + 6 * k, six, sizeof six);
            const float uv[8] = {0, 0, 0, 1, 1, 0, 1, 1};
            std::memcpy(dabCoordinates + 8 * k, uv, sizeof uv);
        }
    }
};
const FixedTables& tables() {
    static const FixedTables t;
    return t;
}

// Unchecked cast for the operations in kStampOps; it relies on base lying at the very start of
// Brush. The public functions take an object of unknown kind and go through brushCast instead.
Brush* self(BrushObject* b) { return reinterpret_cast<Brush*>(b); }

// Half the width in layer units, with the diameter held at 0.5 or more: width 10 at ratio 2 gives
// 10, and width 0.1 at ratio 1 gives 0.25. The floor keeps the spacing, which is a multiple of the
// radius, from collapsing with the width.
float radiusOf(float width) {
    const float ratio = brushInputCurrent().layerRatio;
    return std::max(width * ratio, 0.5f) * 0.5f;
}

// Grows an x, y, width, height rectangle to cover a box given by two corners. A negative width or
// height marks an empty rectangle, which takes the box as it is; a null rectangle is skipped. For
// example {0, 0, 10, 10} joined with (5, 5)-(20, 8) becomes {0, 0, 20, 10}.
void unite(float* rect, float x0, float y0, float x1, float y1) {
    if (!rect) return;
    if (rect[2] < 0 || rect[3] < 0) {
        rect[0] = x0;
        rect[1] = y0;
        rect[2] = x1 - x0;
        rect[3] = y1 - y0;
        return;
    }
    const float ax = std::min(rect[0], x0), ay = std::min(rect[1], y0);
    const float bx = std::max(rect[0] + rect[2], x1), by = std::max(rect[1] + rect[3], y1);
    rect[0] = ax;
    rect[1] = ay;
    rect[2] = bx - ax;
    rect[3] = by - ay;
}

// An entry whose texture failed to load has an empty name and holds nothing to give back.
void releaseDabs(std::vector<DabTexture>& dabs) {
    for (auto& d : dabs)
        if (!d.name.empty()) textureRelease(d.name.c_str());
    dabs.clear();
}

// ---- Dab textures ----------------------------------------------------------------------

constexpr const char* kProcedural = "brushDab:";

// Loads a dab list for a name; returns the dab scale and sets the visible part of the
// texture. `width` is the width the procedural dab is made for (already rounded by the
// caller).
float loadDabs(const char* name, int width, std::string& key, std::vector<DabTexture>& dabs, float currentScale,
               float* visible) {
    // With a null name, or one whose key is already loaded, the old scale is returned and *visible
    // is left alone, so the caller's values stay valid.
    if (!name) return currentScale;
    if (std::strncmp(name, kProcedural, std::strlen(kProcedural)) == 0) {
        const float blur = stringToFloat(name + std::strlen(kProcedural), 1.0f);
        char registry[96];
        // The width is part of the key, so the same preset name at another width makes another
        // texture: blur 1.5 at width 20 is "brushDab:20:1.500000".
        std::snprintf(registry, sizeof registry, "brushDab:%d:%f", width, double(blur));
        if (key == registry) return currentScale;
        releaseDabs(dabs);
        key = registry;
        const BrushInput in = brushInputCurrent();
        const int k = std::clamp(int(std::max(in.contentScaleX, in.contentScaleY)), 1, 8);
        const int n = std::clamp(width * k, 1, kProceduralMaxPixels);
        const float sigma = std::clamp(float(k) * blur, 0.0f, kProceduralMaxBlur);
        // A texture already registered under this key is shared; the costly generation runs only
        // when there is none.
        GLuint id = textureRetain(registry);
        if (!id) {
            std::vector<uint8_t> pixels;
            const int side = brushDabGenerate(n, sigma, pixels);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            id = textureCreate(registry, side, side, GL_ALPHA, pixels.data(), TextureMipmapNone, 0, 0);
        }
        dabs.push_back({id ? std::string(registry) : std::string(), id});
        // The disc is n texels wide inside a larger texture, so the quad must grow by side / n for
        // the disc to match the brush radius. With n = 20 and sigma = 1 the grid is 26 and the
        // side 64: the scale is 3.2 and the visible part 28 / 64 = 0.4375, so a fitted quad
        // reaches 1.4 radii from its centre.
        const int side = textureWidth(registry);
        // The zero border around the disc, less a pixel on each side that filtering reads.
        *visible = side > 0 ? std::min(1.0f, float(brushDabExtent(n, sigma) + 2) / float(side)) : 1.0f;
        return side > 0 ? float(side) / float(n) : 1.0f;
    }
    if (key == name) return currentScale;
    releaseDabs(dabs);
    key = name;
    // Any other name is a colon-separated list of image files. A part that is empty or fails to
    // load still takes a place in the list, with id 0, and can be picked by drawBatch like the
    // others.
    EngineList* parts = stringSplit(name, ':');
    for (EngineListNode* node = listFirstNode(parts); listNodeValid(node); node = listNodeNext(node)) {
        const char* file = static_cast<const char*>(listNodeValue(node));
        const size_t n = std::strlen(file);
        // A file whose name ends in "mipmap0.png" (11 characters, hence the length check) is
        // loaded with its smaller levels from files as well.
        const bool mips = n > 10 && std::strcmp(file + n - 11, "mipmap0.png") == 0;
        GLuint id = file[0] ? textureLoad(file, mips ? TextureMipmapFromFiles : TextureMipmapNone) : 0;
        dabs.push_back({id ? std::string(file) : std::string(), id});
    }
    stringSplitFree(parts);
    *visible = 1;
    return 1.0f;
}

// ---- Jitter ----------------------------------------------------------------------------

void drawJitterTarget(Brush* b, float out[3]) {
    // The targets are an offset across the path, an offset along it, both in radii, and a size
    // factor. With random values from 0 to 1, a position jitter of 0.5 gives offsets from -0.25 to
    // 0.25, and a size jitter of 0.4 gives factors from 0.6 to 1, so size jitter only shrinks.
    const float j = b->positionJitter, js = b->sizeJitter;
    out[0] = brushRandomUnit() * j - j / 2;
    out[1] = brushRandomUnit() * j - j / 2;
    out[2] = (1 - js) + brushRandomUnit() * js;
}

// The distance between two targets, varied by the share v to either side: 10 with a variance of
// 0.2 gives 8 to 12. A result of 0 or less makes jitterWeights take a new target for each dab.
void drawJitterPeriod(Brush* b) {
    b->jitterPeriod = b->jittersFlow;
    const float v = b->jittersFlowVariance;
    if (v > 0) b->jitterPeriod = b->jittersFlow * (1 + (brushRandomUnit() * 2 * v - v));
}

// The old next target becomes the previous one, so the blend between them goes on from where it
// was without a jump.
void shiftJitter(Brush* b) {
    std::memcpy(b->jitterPrevious, b->jitterNext, sizeof b->jitterNext);
    drawJitterTarget(b, b->jitterNext);
}

// The weights of the previous and next targets for the dab about to be drawn.
void jitterWeights(Brush* b, float* pw, float* nw) {
    *pw = 1;
    *nw = 0;
    // The first dab of a stroke sits exactly on the previous target, and no travelled distance is
    // used up.
    if (b->jitterFresh) {
        b->jitterFresh = false;
        return;
    }
    if (b->jitterPeriod > 0) {
        bool shifted = false;
        // One step can pass several targets, and each passed period shifts once. With 25 travelled
        // and a period of 10 there are two shifts and 5 remains, so e = 0.5 and both weights are
        // 0.5.
        while (b->jitterTravelled > b->jitterPeriod) {
            b->jitterTravelled -= b->jitterPeriod;
            shiftJitter(b);
            shifted = true;
        }
        // The blend eases in and out instead of running straight: e = 0.25 gives the next target a
        // weight of only 0.125. The loop above has brought e down to at most 1.
        const float e = b->jitterTravelled / b->jitterPeriod;
        *nw = e < 0.5f ? 2 * e * e : 1 - 2 * (1 - e) * (1 - e);
        *pw = 1 - *nw;
        // The new period is drawn only after the weights are taken from the old one. A shorter
        // period put in earlier could push e above 1.
        if (shifted) drawJitterPeriod(b);
    } else {
        // Without a period the weights stay 1 and 0, so the shift alone gives each dab a fresh
        // target.
        shiftJitter(b);
    }
}

// ---- Colour pick-up --------------------------------------------------------------------

void pickupBase(const Brush* b, float base[3]) {
    // The colour that the pick-up falls back to: white when mixing with transparency, otherwise
    // the brush colour.
    for (int c = 0; c < 3; ++c) base[c] = b->mixWithTransparency ? 1.0f : b->color[c];
}

// Updates the colour carried by the brush from the wet paint under a dab. The buffer is read once
// and the sample is then reused for mixPeriod calls: with a period of 3, every fourth call reads.
void pickupStep(Brush* b, float cx, float cy) {
    float sample[4];
    if (b->pickupCountdown != 0) {
        b->pickupCountdown -= 1;
        std::memcpy(sample, b->lastSample, sizeof sample);
    } else {
        const BrushInput in = brushInputCurrent();
        const WetPaintColor cell = wetBufferSample(cx * in.contentScaleX, cy * in.contentScaleY);
        // A negative red marks a cell without a usable colour. The carried colour then stands in
        // as the sample with alpha 0, which leaves only the pull towards the base colour at its
        // full rate.
        if (cell.r < 0) {
            sample[0] = b->pickup[0];
            sample[1] = b->pickup[1];
            sample[2] = b->pickup[2];
            sample[3] = 0;
        } else {
            sample[0] = cell.r;
            sample[1] = cell.g;
            sample[2] = cell.b;
            sample[3] = cell.a;
        }
        std::memcpy(b->lastSample, sample, sizeof sample);
        b->pickupCountdown = b->mixPeriod;
    }
    // Set by beginStroke only when mixing with transparency. The first sample is then taken whole,
    // because the carried colour is still a placeholder white that should not tint the stroke.
    if (b->firstPickup) {
        b->firstPickup = false;
        std::memcpy(b->pickup, sample, 3 * sizeof(float));
        b->pickup[3] = b->color[3];
        return;
    }
    float base[3];
    pickupBase(b, base);
    // The thinner the sampled paint, the stronger the pull back to the base. With rate out 0.4,
    // sample alpha 0.5 and rate in 0.5, g is 0.2; a sample of 0 and a base of 1 make a goal of
    // 0.2, and a carried 0.6 moves halfway to 0.4.
    const float g = (1 - sample[3]) * b->mixRateOut;
    for (int c = 0; c < 3; ++c)
        b->pickup[c] = b->pickup[c] * (1 - b->mixRateIn) + b->mixRateIn * (sample[c] * (1 - g) + g * base[c]);
}

// ---- Batches ---------------------------------------------------------------------------

DabBatch& batch() { return gBatches[gSelectedBatch]; }

// A dab's quad: the visible part v of its texture (v = 1: the whole texture), scaled by L.
void writeQuad(int slot, float cx, float cy, float L, float h, float s, float theta, float v, float* rect) {
    // The dab is stretched by h along its own x axis and by s along its y axis, then turned by
    // theta and moved to the centre. The corner order must match the index table.
    DabBatch& B = batch();
    const float c = std::cos(theta), sn = std::sin(theta);
    const float corners[4][2] = {{-h, -s}, {-h, s}, {h, -s}, {h, s}};
    // Position and texture coordinates shrink by the same v, so the image stays the same size on
    // the canvas and only the empty border is cut: v = 0.5 halves the quad and reads the texture
    // from 0.25 to 0.75.
    const float lo = 0.5f - v / 2, hi = 0.5f + v / 2;
    const float uv[8] = {lo, lo, lo, hi, hi, lo, hi, hi};
    std::memcpy(&B.dabCoordinates[slot * 8], uv, sizeof uv);
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int k = 0; k < 4; ++k) {
        const float x = corners[k][0] * L * v, y = corners[k][1] * L * v;
        const float px = x * c - y * sn + cx, py = x * sn + y * c + cy;
        B.positions[(slot * 4 + k) * 2] = px;
        B.positions[(slot * 4 + k) * 2 + 1] = py;
        minX = std::min(minX, px);
        minY = std::min(minY, py);
        maxX = std::max(maxX, px);
        maxY = std::max(maxY, py);
    }
    unite(rect, minX, minY, maxX, maxY);
}

bool gFitDabQuads = true;

// Whether the quad may shrink to the visible part: the program draws nothing where the dab
// is transparent and the blend keeps the target where nothing is drawn.
bool quadMayShrink(bool zeroOutside, GLenum dstFactor) {
    // For a source of zero each of these factors comes to 1, so pixels outside the smaller quad
    // would have kept their value anyway. With another factor the transparent border could change
    // the target and must still be drawn.
    return gFitDabQuads && zeroOutside && (dstFactor == GL_ONE || dstFactor == GL_ONE_MINUS_SRC_ALPHA || dstFactor == GL_ONE_MINUS_SRC_COLOR);
}

// The programs whose output is the dab's alpha times something.
bool zeroOutside(const char* name) {
    static const char* const kNames[] = {"coloredPremultipliedAlphaOnlyShader", "basicPremultipliedAlphaOnlyShader",
                                         "dualPremultipliedAlphaOnlyShader", "dualPremultipliedAlphaShader"};
    for (const char* n : kNames)
        if (name && std::strcmp(name, n) == 0) return true;
    return false;
}

// Reads the slot's positions, so it must come after writeQuad for the same slot. Coordinates
// follow the place on the canvas and not the dab, so the grain runs on unbroken from one dab to
// the next.
void writeTextureData(Brush* b, int slot, float offsetX, float offsetY) {
    if (!b->texture) return;
    DabBatch& B = batch();
    for (int v = 0; v < 4; ++v) {
        const int i = slot * 4 + v;
        B.textureCoordinates[i * 2] = offsetX + B.positions[i * 2] * b->textureStepX;
        B.textureCoordinates[i * 2 + 1] = offsetY + B.positions[i * 2 + 1] * b->textureStepY;
        B.textureFactors[i * 4] = b->textureBlendFactor;
        B.textureFactors[i * 4 + 1] = B.textureFactors[i * 4 + 2] = B.textureFactors[i * 4 + 3] = 0;
    }
}

// With a null rgb only alpha is written, and the colour stays as beginStroke or brushApplyColor
// filled it for the whole batch.
void writeColor(int slot, const float* rgb, float a) {
    DabBatch& B = batch();
    for (int v = 0; v < 4; ++v) {
        float* c = &B.colors[(slot * 4 + v) * 4];
        if (rgb) {
            c[0] = rgb[0];
            c[1] = rgb[1];
            c[2] = rgb[2];
        }
        c[3] = a;
    }
}

// Sets up and draws `count` dabs of the selected batch.
void drawBatch(Brush* b, int count, bool tap) {
    if (count <= 0) return;
    // A tap without its own program or dabs falls back to those of the stroke, each on its own.
    // drawTap makes the same choices when it picks the scale and visible part.
    ShaderProgram* program = tap && b->tapShader ? b->tapShader : b->shader;
    std::vector<DabTexture>& dabs = tap && !b->tapDabs.empty() ? b->tapDabs : b->dabs;
    GLuint dabTexture = 0;
    // One texture serves the whole batch, so with several dabs the random choice changes per batch
    // and not per dab.
    if (!dabs.empty()) dabTexture = dabs.size() > 1 ? dabs[size_t(std::rand()) % dabs.size()].id : dabs[0].id;
    if (brushDrawStats().recording) brushDrawStats().indexCounts.push_back(count * 6);
    if (!program) return;  // a brush without a program draws nothing
    // Tells releaseBatchState that the matrix selection below has to be undone.
    b->batchSetUp = true;
    shaderUse(program);
    ffSelectMatrix(FFMatrix::ModelView);
    ffIdentity();
    ffTranslate(0, 0, -1);
    if (tap)
        ffBlendFunc(b->tapBlendSrcFactor, b->tapBlendDstFactor);
    else
        ffBlendFunc(b->blendSrcFactor, b->blendDstFactor);
    if (b->texture)
        ffColor(b->textureBlendFactor, float(b->textureMode), b->textureHasColor ? 1.0f : 0.0f,
                b->textureInverted ? 1.0f : 0.0f, 0, program);
    else
        ffColor(1, 1, 1, 1, 0, program);
    if (dabTexture) ffBindTexture(dabTexture, 0, program);
    // Without a brush texture unit 1 holds texture 0 (opaque black), never a texture left
    // bound by an earlier draw.
    ffBindTexture(b->texture, 1, program);
    DabBatch& B = batch();
    ffVertexPointer(B.positions, 0, program);
    ffTexCoordPointer(B.dabCoordinates, 0, 0, program);
    ffTexCoordPointer(b->texture ? B.textureCoordinates : nullptr, 1, 0, program);
    ffColorPointer(B.colors, 0, 0, program);
    ffColorPointer(b->texture ? B.textureFactors : nullptr, 1, 0, program);
    // GL_MAX is meant for alpha alone, so the batch is drawn twice: first alpha with the maximum,
    // which ignores the blend factors, then colour with normal adding. Any factor that uses the
    // target's alpha therefore sees the new alpha in the second pass. The full colour mask and the
    // add equation are restored for later draws.
    if (!tap && b->blendFunc == GL_MAX) {
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        glBlendEquation(GL_MAX);
        ffDrawElements(GL_TRIANGLES, count * 6, GL_UNSIGNED_SHORT, tables().indices, program);
        if (brushDrawStats().recording) brushDrawStats().maxEquationDraws += 1;
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        glBlendEquation(GL_FUNC_ADD);
        ffDrawElements(GL_TRIANGLES, count * 6, GL_UNSIGNED_SHORT, tables().indices, program);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    } else {
        glBlendEquation(tap ? GL_FUNC_ADD : b->blendFunc);
        ffDrawElements(GL_TRIANGLES, count * 6, GL_UNSIGNED_SHORT, tables().indices, program);
        glBlendEquation(GL_FUNC_ADD);
    }
    ffVertexPointer(nullptr, 0, program);
    ffTexCoordPointer(nullptr, 0, 0, program);
    ffTexCoordPointer(nullptr, 1, 0, program);
    ffColorPointer(nullptr, 0, 0, program);
    ffColorPointer(nullptr, 1, 0, program);
}

// Does nothing unless drawBatch set up state since the last release, so it can be called after a
// walk that filled no batch.
void releaseBatchState(Brush* b) {
    if (!b->batchSetUp) return;
    ffSelectMatrix(FFMatrix::None);
    b->batchSetUp = false;
}

// ---- Operations ------------------------------------------------------------------------

void beginStroke(BrushObject* o) {
    // Resets the state of the walk. Width, alpha and position are not known yet; the first
    // drawSegment takes them up through firstSegment.
    Brush* b = self(o);
    b->firstSegment = true;
    b->startDabPending = true;
    b->nothingDrawn = true;
    b->tapPending = false;
    b->leftover = 0;
    b->strokeDistance = 0;
    b->drawnCount = b->pendingCount = 0;
    DabBatch& B = batch();
    // Dabs without mixing write only their alpha, so the colour must be laid into the selected
    // batch beforehand. The batch therefore has to be selected before the stroke begins.
    for (int v = 0; v < kBrushBatchCapacity * 4; ++v) std::memcpy(&B.colors[v * 4], b->color, 4 * sizeof(float));
    if (b->mixRateIn > 0) {
        if (b->mixWithTransparency) {
            b->pickup[0] = b->pickup[1] = b->pickup[2] = 1;
        } else {
            std::memcpy(b->pickup, b->color, 3 * sizeof(float));
        }
        b->pickup[3] = b->color[3];
        std::memcpy(b->lastSample, b->pickup, sizeof b->pickup);
        // Zero makes the first pick-up read the buffer at once.
        b->pickupCountdown = 0;
        b->pickupDistance = 0;
        b->firstPickup = b->mixWithTransparency;
    }
    b->jitterFresh = false;
    if (!isZero(b->positionJitter) || !isZero(b->sizeJitter)) {
        drawJitterTarget(b, b->jitterPrevious);
        drawJitterTarget(b, b->jitterNext);
        drawJitterPeriod(b);
        b->jitterFresh = true;
        b->jitterTravelled = 0;
    }
    // The number of segments drawSegment will use to find the stroke's direction before it draws.
    if (b->autoOriented) b->autoCountdown = int(b->period);
    if (b->texture) {
        if (b->textureInBrushSpace) {
            // Starts the grain at a random place in each stroke, in steps of one canvas unit. The
            // halving matches textureStepX, where one repeat spans half the texture's pixel width:
            // 256 pixels give 128 possible offsets.
            const int nx = std::max(1, int(std::lround(float(textureWidth(b->textureName.c_str())) / 2)));
            const int ny = std::max(1, int(std::lround(float(textureHeight(b->textureName.c_str())) / 2)));
            b->textureOffsetX = float(std::rand() % nx) / float(nx);
            b->textureOffsetY = float(std::rand() % ny) / float(ny);
        } else {
            b->textureOffsetX = b->textureOffsetY = 0;
        }
    }
}

// The angle in (-pi, pi] with the sign of its sine.
float normalisedAngle(float theta) {
    // For example 3 pi / 2 has cosine 0 and sine -1 and becomes -pi / 2. The clamp keeps acos
    // inside its domain.
    const float a = std::acos(std::clamp(std::cos(theta), -1.0f, 1.0f));
    return std::sin(theta) < 0 ? -a : a;
}

// The step as a share of the dab's diameter. A squashed dab is thin along its own y axis, so
// travel in that direction needs closer dabs: flow 0.1 with squash 0.4 gives 0.1 along the dab's x
// axis and 0.04 across it. Stylus tilt divides it further: tiltFlow 1 at full tilt halves the
// spacing.
float spacingFactor(const Brush* b, float dx, float dy, float dabAngle, bool stylus) {
    float f = b->flow;
    if (b->squash != 1) {
        const float phi = std::atan2(dy, dx);
        f = b->flow * ((b->squash - 1) * std::fabs(std::sin(phi - normalisedAngle(dabAngle))) + 1);
    }
    if (stylus) f = f / (b->tiltFlow * b->tilt + 1);
    return f;
}

// Lays the dabs that fit between the cursor and (x1, y1) into the batch and sets rect to the area
// they cover. The numbered steps depend on each other: spacing needs the dab angle, which needs
// the direction, which needs the cursor set by the first segment.
void drawSegment(BrushObject* o, float x0, float y0, float x1, float y1, float t, float* rect) {
    Brush* b = self(o);
    rectSetEmpty(rect);
    const BrushInput in = brushInputCurrent();
    const bool stylus = in.stylusFlag != 0;

    // 1. Tilt target.
    if (b->firstSegment || b->debug) b->altitude = in.altitude;
    float T = 0;
    if (stylus) {
        const float a = b->altitude + (in.altitude - b->altitude) * t;
        // The tilt is 0 above the upper altitude, 1 below the lower one, and straight in between.
        // With tiltMinimum 0 the bounds are 1.5708 and 0.3142, so an altitude of 0.9425 gives 0.5.
        // The last case avoids dividing by an empty range.
        const float top = kPi / 2 - b->tiltMinimum, low = 0.31415927f;
        if (a > top)
            T = 0;
        else if (a < low)
            T = 1;
        else
            T = top - low > 0 ? 1 - (a - low) / (top - low) : 0;
        // The starting altitude moves on only at t = 1, so the calls with smaller t all ease from
        // the same value.
        if (t >= 1) b->altitude = in.altitude;
    }
    // 2. First segment.
    const bool first = b->firstSegment;
    // Radius, alpha and tilt start at their present values; otherwise the first dabs would ramp
    // from where the previous stroke ended.
    if (b->firstSegment || b->debug) {
        b->cursorX = x0;
        b->cursorY = y0;
        b->radius = radiusOf(b->brushWidth);
        b->alpha = b->color[3];
        b->tilt = T;
        b->firstSegment = false;
    }
    // 3. Direction and distance.
    float dx = x1 - b->cursorX, dy = y1 - b->cursorY;
    // The direction runs from the last dab's place, not from (x0, y0), because the cursor lags
    // behind by the unspent distance. A zero length leaves the direction at (0, 0).
    const float dl = std::hypot(dx, dy);
    if (dl > 0) {
        dx /= dl;
        dy /= dl;
    }
    // Distance too short for a dab is carried over. With a step of 10, a leftover of 3 and a
    // segment of 4 make 7 and no dab; a next segment of 5 makes 12, one dab and a leftover of 2.
    const float D = std::hypot(x1 - x0, y1 - y0) + b->leftover;
    b->leftover = D;
    const float nx = -dy, ny = dx;
    // 4. Orientation.
    const float r = std::atan2(b->rotationSin, b->rotationCos);
    // The turn that takes the dab's y axis onto the path: travel along +y gives 0, along +x gives
    // -pi / 2.
    const float direction = -std::atan2(dx, dy);
    if (first) b->angle = direction;
    float dabAngle = r, step = 0;
    bool catchUp = false;
    if (b->pencilOriented && stylus) {
        dabAngle = in.azimuth + std::atan2(b->pencilRotationSin, b->pencilRotationCos);
    } else if (b->oriented) {
        if (b->period < 1) {
            b->angle = direction;
        } else {
            // Moves the angle by a full turn where that is nearer, so the dab turns the short way
            // round. From -3 towards 3 the angle becomes 3.283 and has 0.283 to go back, instead
            // of 6 forward.
            if (std::fabs(direction - (b->angle + 2 * kPi)) < std::fabs(direction - b->angle)) b->angle += 2 * kPi;
            if (std::fabs(direction - (b->angle - 2 * kPi)) < std::fabs(direction - b->angle)) b->angle -= 2 * kPi;
            step = (direction - b->angle) / b->period;
            b->angle += step;
            // A stylus turns one step per segment; otherwise the walk below goes on turning after
            // each dab.
            catchUp = !stylus;
        }
        dabAngle = r + b->angle;
    } else if (b->autoOriented) {
        // The first segments only record the direction, and the length they cover stays in
        // leftover. With a period of 3, two calls return without dabs and the third starts
        // drawing; from then on the angle stays fixed for the stroke.
        b->autoCountdown -= 1;
        if (b->autoCountdown > 0) {
            b->angle = direction;
            return;
        }
        dabAngle = r + b->angle;
    }
    // 5. Spacing.
    float f = spacingFactor(b, dx, dy, dabAngle, stylus);
    // 6. Targets.
    const float R0 = b->radius, R1 = radiusOf(b->brushWidth);
    const float A0 = b->alpha, A1 = b->color[3];
    const float T0 = b->tilt, T1 = T;
    const bool jitter = !isZero(b->positionJitter) || !isZero(b->sizeJitter);
    const bool mixing = b->mixRateIn > 0;
    float base[3];
    pickupBase(b, base);
    const float shrink = quadMayShrink(b->shaderZeroOutside, b->blendDstFactor) ? b->dabVisible : 1;
    const int limit = brushBatchLimit(b);

    // Distance walked so far, out of D.
    float g = 0;
    // Moves the cursor on by one spacing, or returns false with the cursor untouched when the next
    // dab would not fall before D. The rest of the distance then waits in leftover.
    auto advance = [&]() -> bool {
        float s = f * b->radius * 2;
        // Written as a negated comparison so that a NaN spacing is also replaced by the minimum.
        if (!(s >= kMinimumStep)) s = kMinimumStep;
        g += s;
        if (!(g < D)) return false;
        b->strokeDistance += s;
        if (mixing) b->pickupDistance += s;
        if (jitter) b->jitterTravelled += s;
        b->cursorX += dx * s;
        b->cursorY += dy * s;
        // D is above 0 here, since g is positive and less than D.
        b->radius = R0 + (R1 - R0) * g / D;
        if (A1 != A0) b->alpha = A0 + (A1 - A0) * g / D;
        const float tiltGoal = T0 + (T1 - T0) * g / D;
        // The tilt follows its goal by at most 0.001 per dab, so going from 0 to 0.5 takes at
        // least 500 dabs however fast the pen is tilted.
        b->tilt += std::clamp(tiltGoal - b->tilt, -0.001f, 0.001f);
        return true;
    };

    bool more = true;
    // The start dab is placed at the cursor itself. In later segments the cursor already carries a
    // dab, so the walk must move on first.
    if (!(b->startDabPending || b->debug)) more = advance();
    b->startDabPending = false;
    while (more) {
        b->leftover = D - g;
        float pw = 1, nw = 0;
        if (jitter) jitterWeights(b, &pw, &nw);
        // Offsets scale with the visible radius: the procedural dab's texture is larger than
        // its disc, and scaling by it would throw small brushes many radii off the path.
        float visible = b->radius;
        if (!isZero(b->sizeJitter)) visible *= b->jitterPrevious[2] * pw + b->jitterNext[2] * nw;
        float cx = b->cursorX, cy = b->cursorY;
        // Offsets lie across and along the path and are measured in the radius before size jitter.
        if (!isZero(b->positionJitter)) {
            const float across = b->jitterPrevious[0] * pw + b->jitterNext[0] * nw;
            const float along = b->jitterPrevious[1] * pw + b->jitterNext[1] * nw;
            cx += (across * nx + along * dx) * b->radius;
            cy += (across * ny + along * dy) * b->radius;
        }
        float theta = dabAngle;
        if (!isZero(b->angleJitter)) theta += (brushRandomUnit() * 2 * b->angleJitter - b->angleJitter) * kPi;
        float M = b->alpha;
        // The jitter only lowers opacity: an alpha of 0.8 with a jitter of 0.5 ends between 0.4
        // and 0.8.
        if (!isZero(b->opacityJitter)) {
            const float j = b->opacityJitter;
            M = M * (1 - j) + brushRandomUnit() * j * M;
        }
        const float L = visible * b->dabScale;
        float h = 1, s = b->squash;
        if (stylus) {
            const float tau = b->tilt, az = in.azimuth;
            // Scatter grows with tilt: along the pen's azimuth to one side only, and across it
            // evenly to both sides.
            const float along = brushRandomUnit() * b->tiltScatterY * tau;
            const float across = (brushRandomUnit() * b->tiltScatterX - b->tiltScatterX / 2) * tau;
            const float ax = std::cos(az), ay = std::sin(az);
            cx += (along * ax - across * ay) * visible;
            cy += (along * ay + across * ax) * visible;
            const float ct = std::cos(theta), st = std::sin(theta);
            // How far the azimuth lies along the dab's x and y axes. At full tilt with both angles
            // equal, p = 1 and q = 0, so h = tiltScaleX + 1 and s = squash x (tiltScaleY + 1): the
            // X scale acts along the pen's lean whichever way the dab is turned.
            const float p = std::fabs(ct * ax + st * ay), q = std::fabs(ct * ay - st * ax);
            h = tau * (p * b->tiltScaleX + q * b->tiltScaleY) + 1;
            s = b->squash * (tau * (q * b->tiltScaleX + p * b->tiltScaleY) + 1);
        }
        // Uses the final centre, after jitter and scatter, and runs before the deposit below, so a
        // dab does not pick up its own paint.
        if (mixing && b->pickupDistance >= b->mixStartDistance) pickupStep(b, cx, cy);
        const int slot = b->pendingCount;
        writeQuad(slot, cx, cy, L, h, s, theta, shrink, rect);
        writeTextureData(b, slot, b->textureOffsetX, b->textureOffsetY);
        if (mixing) {
            float dab[3];
            for (int c = 0; c < 3; ++c) dab[c] = base[c] * b->mixColor + b->pickup[c] * (1 - b->mixColor);
            writeColor(slot, dab, M);
            // The buffer receives the base colour, not the mixed one, half a radius behind the dab
            // and in pixels.
            const float deposit[4] = {base[0], base[1], base[2], M};
            const float kmax = std::max(in.contentScaleX, in.contentScaleY);
            wetBufferDeposit(deposit, (cx - dx * visible / 2) * in.contentScaleX, (cy - dy * visible / 2) * in.contentScaleY,
                             visible * kmax);
        } else {
            writeColor(slot, nullptr, M);
        }
        b->pendingCount += 1;
        // Drawing a full batch also clears nothingDrawn, which rules out turning the stroke into a
        // tap.
        if (b->pendingCount >= limit) {
            drawBatch(b, b->pendingCount, false);
            b->drawnCount += b->pendingCount;
            b->pendingCount = 0;
            b->nothingDrawn = false;
        }
        if (b->debug) break;
        more = advance();
        if (more && catchUp && !b->pencilOriented) {
            // The turn stops once what is left is no more than one step, so it cannot swing past
            // the direction. The spacing depends on the dab angle and has to be worked out again.
            if (std::fabs(direction - b->angle) > std::fabs(step)) {
                b->angle += step;
                dabAngle = r + b->angle;
                f = spacingFactor(b, dx, dy, dabAngle, stylus);
            }
        }
    }
    // Dabs short of a full batch stay pending for the next segment or for flushDabs.
    releaseBatchState(b);
}

void drawTap(BrushObject* o, float x, float y, float* rect) {
    Brush* b = self(o);
    rectSetEmpty(rect);
    // The tap uses slot 0 and so replaces a stroke dab that may be waiting there.
    b->pendingCount = 0;
    const float radius = radiusOf(b->tapWidth);
    float theta = std::atan2(b->tapRotationSin, b->tapRotationCos);
    if (!isZero(b->tapAngleJitter)) theta += (brushRandomUnit() * 2 * b->tapAngleJitter - b->tapAngleJitter) * kPi;
    float cx = x, cy = y;
    if (!isZero(b->tapPositionJitter)) {
        const float j = b->tapPositionJitter;
        cx += (brushRandomUnit() * 2 * j - j) * radius;
        cy += (brushRandomUnit() * 2 * j - j) * radius;
    }
    float M = b->tapColor[3];
    if (!isZero(b->tapOpacityJitter)) {
        const float j = b->tapOpacityJitter;
        M = M * (1 - j) + brushRandomUnit() * j * M;
    }
    float L = radius;
    if (!isZero(b->tapSizeJitter)) {
        const float j = b->tapSizeJitter;
        L *= (1 - j) + brushRandomUnit() * j;
    }
    L *= b->tapDabs.empty() ? b->dabScale : b->tapDabScale;
    const bool zero = b->tapShader ? b->tapShaderZeroOutside : b->shaderZeroOutside;
    const float v = quadMayShrink(zero, b->tapBlendDstFactor) ? (b->tapDabs.empty() ? b->dabVisible : b->tapDabVisible) : 1;
    writeQuad(0, cx, cy, L, 1, b->tapSquash, theta, v, rect);
    writeTextureData(b, 0, 0, 0);
    const float white[3] = {1, 1, 1};
    // A tap that mixes with transparency is drawn in white, the same base colour pickupBase gives
    // to a stroke.
    writeColor(0, b->mixRateIn > 0 && b->mixWithTransparency ? white : b->tapColor, M);
    drawBatch(b, 1, true);
    releaseBatchState(b);
    b->drawnCount += 1;
    b->nothingDrawn = false;
}

// Returns 1 when the target was handled and 0 when the caller should wait for more dabs.
int flushDabs(BrushObject* o, int force, float* rect) {
    Brush* b = self(o);
    rectSetEmpty(rect);
    // A stroke that ended before anything was drawn becomes one tap dab, but only when it
    // laid fewer than two dabs: a whole stroke arriving between two frames is drawn as such.
    if (b->nothingDrawn && b->tapPending && b->drawnCount + b->pendingCount < 2) {
        // The tap itself belongs to batch 0. With the other batch selected the target is only
        // cleared to white, unless it is the wet one, and tapPending stays set so that a later
        // flush with batch 0 can still draw the tap.
        if (gSelectedBatch == 0) {
            drawTap(o, b->cursorX, b->cursorY, rect);
            b->tapPending = false;
        } else if (!brushInputCurrent().drawTargetWet) {
            glClearColor(1, 1, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        return 1;
    }
    // A single dab is held back without force, since the stroke may yet end as a tap.
    if (!force && b->drawnCount + b->pendingCount < 2) return 0;
    if (b->pendingCount > 0) {
        drawBatch(b, b->pendingCount, false);
        b->drawnCount += b->pendingCount;
        b->pendingCount = 0;
        releaseBatchState(b);
    }
    b->nothingDrawn = false;
    b->tapPending = false;
    return 1;
}

// Draws nothing; it only marks the stroke so that the next flushDabs can turn it into a tap.
void endStroke(BrushObject* o) {
    Brush* b = self(o);
    if (b->nothingDrawn) b->tapPending = true;
}

void setShader(BrushObject* o, const char* name) {
    Brush* b = self(o);
    // The new program is fetched before the old one is given back, so setting the same name again
    // does not drop it in between. A null name leaves the brush without a program.
    ShaderProgram* program = name ? shaderGet(name) : nullptr;
    if (b->shader) shaderRelease(b->shader);
    b->shader = program;
    b->shaderZeroOutside = program && zeroOutside(name);
}

ShaderProgram* getShader(BrushObject* o) { return self(o)->shader; }

void setTargetLayers(BrushObject* o, std::vector<RenderLayer*>* layers) {
    Brush* b = self(o);
    // Only the second entry is used as the target; a null or shorter list clears it.
    b->target = layers && layers->size() > 1 ? (*layers)[1] : nullptr;
}

// The list belongs to the brush, is rewritten by each call and has one entry, which may be null.
std::vector<RenderLayer*>* getTargetLayers(BrushObject* o) {
    Brush* b = self(o);
    b->targetList.assign(1, b->target);
    return &b->targetList;
}

std::vector<BrushObject*>* getSubBrushes(BrushObject* o) { return &self(o)->subBrushes; }

constexpr BrushOps kStampOps{
    .beginStroke = beginStroke,
    .drawSegment = drawSegment,
    .flushDabs = flushDabs,
    .drawTap = drawTap,
    .endStroke = endStroke,
    .setShader = setShader,
    .getShader = getShader,
    .setTargetLayers = setTargetLayers,
    .getTargetLayers = getTargetLayers,
    .getSubBrushes = getSubBrushes,
};

}  // namespace

// ---- Public ----------------------------------------------------------------------------

BrushObject* brushCreate() {
    auto* b = new (std::nothrow) Brush;
    if (!b) return nullptr;
    b->base.ops = &kStampOps;
    // The brush is its own first sub-brush, so brushFree must not free the entries of this list.
    b->subBrushes.push_back(&b->base);
    brushSeedRandom();
    return &b->base;
}

// Recognises a stamp brush by its drawSegment function and returns null for null or for another
// kind, which turns the public calls below into no-ops for such objects.
Brush* brushCast(BrushObject* o) {
    return o && o->ops && o->ops->drawSegment == drawSegment ? reinterpret_cast<Brush*>(o) : nullptr;
}

void brushFree(BrushObject* o) {
    Brush* b = brushCast(o);
    if (!b) return;
    releaseDabs(b->dabs);
    releaseDabs(b->tapDabs);
    if (b->texture && !b->textureName.empty()) textureRelease(b->textureName.c_str());
    if (b->shader) shaderRelease(b->shader);
    if (b->tapShader) shaderRelease(b->tapShader);
    delete b;
}

void brushSelectBatch(int index) { gSelectedBatch = index == 1 ? 1 : 0; }
int brushSelectedBatch() { return gSelectedBatch; }
DabBatch& brushBatch(int index) { return gBatches[index == 1 ? 1 : 0]; }
const uint16_t* brushBatchIndices() { return tables().indices; }

bool gLargeBatches = true;

// The larger capacity is used only where the place of a batch break does not matter. With several
// dab textures the choice is made per batch, and with GL_MAX the alpha and colour passes alternate
// per batch, so a larger one would change the look.
int brushBatchLimit(const Brush* b) {
    if (!b || !gLargeBatches) return kBrushBatchDabs;
    return b->blendFunc == GL_MAX || b->dabs.size() > 1 ? kBrushBatchDabs : kBrushBatchCapacity;
}

void brushSetLargeBatches(bool large) { gLargeBatches = large; }
const float* brushDabTextureCoordinates() { return tables().dabCoordinates; }

BrushDrawStats& brushDrawStats() {
    static BrushDrawStats stats;
    return stats;
}

void brushSetRotation(Brush* b, float radians) {
    b->rotationCos = std::cos(radians);
    b->rotationSin = std::sin(radians);
}
void brushSetPencilRotation(Brush* b, float radians) {
    b->pencilRotationCos = std::cos(radians);
    b->pencilRotationSin = std::sin(radians);
}
void brushSetTapRotation(Brush* b, float radians) {
    b->tapRotationCos = std::cos(radians);
    b->tapRotationSin = std::sin(radians);
}

namespace {
// A width as the whole number a procedural dab is made for (NaN and negative give 0).
int dabWidth(float w) { return w > 0 ? int(std::min(w, float(kProceduralMaxPixels))) : 0; }
}  // namespace

// The dab is made for the width at the time of this call, rounded up: 12.4 gives 13. Later width
// changes scale the quad until the name is set again.
void brushSetBrushName(Brush* b, const char* name) {
    b->dabScale = loadDabs(name, dabWidth(std::ceil(b->brushWidth)), b->dabKey, b->dabs, b->dabScale, &b->dabVisible);
}

void brushSetTapBrushName(Brush* b, const char* name) {
    b->tapDabScale = loadDabs(name, dabWidth(b->tapWidth), b->tapDabKey, b->tapDabs, b->tapDabScale, &b->tapDabVisible);
}

void brushSetTextureName(Brush* b, const char* name) {
    if (!name || b->textureName == name) return;
    if (b->texture && !b->textureName.empty()) textureRelease(b->textureName.c_str());
    // Cleared before loading, so a failed load leaves the brush without a texture and not with a
    // released one.
    b->texture = 0;
    b->textureName.clear();
    GLuint id = textureLoad(name, TextureMipmapNone);
    if (!id) return;
    b->texture = id;
    b->textureName = name;
    glBindTexture(GL_TEXTURE_2D, id);
    // Coordinates grow with the canvas position and pass 1, so the texture has to repeat.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    const int w = std::max(1, textureWidth(name)), h = std::max(1, textureHeight(name));
    b->textureStepX = 1.0f / (float(w) / 2);
    b->textureStepY = 1.0f / (float(h) / 2);
    b->textureHasColor = textureFormat(name) != GL_ALPHA;
}

void brushSetTapShader(Brush* b, const char* programName) {
    ShaderProgram* program = programName ? shaderGet(programName) : nullptr;
    if (b->tapShader) shaderRelease(b->tapShader);
    b->tapShader = program;
    b->tapShaderZeroOutside = program && zeroOutside(programName);
}

// Returns the name's place in the list, such as 1 for "multiply"; null and unknown names give 16.
int brushTextureModeFromName(const char* name) {
    static const char* const kNames[] = {"darken",     "multiply",    "colorburn",  "linearburn",
                                         "lighten",    "screen",      "colordodge", "lineardodge",
                                         "overlay",    "softlight",   "hardlight",  "vividlight",
                                         "linearlight", "pinlight",   "difference", "exclusion"};
    if (!name) return 16;
    for (int i = 0; i < 16; ++i)
        if (std::strcmp(name, kNames[i]) == 0) return i;
    return 16;
}

// The width and alpha set here become the goal of the next segment's ramp. A colour reaches mixing
// dabs from the next segment, but other dabs only when beginStroke fills the batch again. The
// tap's values are not changed.
void brushSetBoundParameter(void* object, const char* key, float value, float) {
    Brush* b = brushCast(static_cast<BrushObject*>(object));
    if (!b || !key) return;
    if (std::strcmp(key, "brushWidth") == 0)
        b->brushWidth = value;
    else if (std::strcmp(key, "color.r") == 0)
        b->color[0] = value;
    else if (std::strcmp(key, "color.g") == 0)
        b->color[1] = value;
    else if (std::strcmp(key, "color.b") == 0)
        b->color[2] = value;
    else if (std::strcmp(key, "color.a") == 0)
        b->color[3] = value;
    else if (std::strcmp(key, "textureBlendFactor") == 0)
        b->textureBlendFactor = value;
}

void brushApplyColor(BrushObject* o, float r, float g, float bl) {
    Brush* b = brushCast(o);
    if (!b) return;
    b->color[0] = b->tapColor[0] = r;
    b->color[1] = b->tapColor[1] = g;
    b->color[2] = b->tapColor[2] = bl;
    // Rewrites the selected batch at once, so dabs still pending there are drawn in the new colour
    // while keeping their own alpha.
    DabBatch& B = batch();
    for (int v = 0; v < kBrushBatchCapacity * 4; ++v) {
        B.colors[v * 4] = r;
        B.colors[v * 4 + 1] = g;
        B.colors[v * 4 + 2] = bl;
    }
}

void brushSetAlpha(BrushObject* o, float alpha) {
    if (Brush* b = brushCast(o)) b->color[3] = b->tapColor[3] = alpha;
}
void brushSetWidth(BrushObject* o, float width, float tapWidth) {
    if (Brush* b = brushCast(o)) {
        b->brushWidth = width;
        b->tapWidth = tapWidth;
    }
}
// Gives 0 for an object of another kind, as do the four getters after it.
float brushWidth(BrushObject* o) {
    Brush* b = brushCast(o);
    return b ? b->brushWidth : 0;
}
float brushTapWidth(BrushObject* o) {
    Brush* b = brushCast(o);
    return b ? b->tapWidth : 0;
}
float brushPositionJitter(BrushObject* o) {
    Brush* b = brushCast(o);
    return b ? b->positionJitter : 0;
}
float brushMixRateIn(BrushObject* o) {
    Brush* b = brushCast(o);
    return b ? b->mixRateIn : 0;
}
float brushTapAlpha(BrushObject* o) {
    Brush* b = brushCast(o);
    return b ? b->tapColor[3] : 0;
}

void brushSetFitDabQuads(bool fit) { gFitDabQuads = fit; }

// Side of the square that holds the disc, its blur and a spare pixel all round: n = 20 and sigma =
// 1 give (10 + 2 + 1) x 2 = 26. The limits must stay the same as in brushDabGenerate, since
// loadDabs takes the visible part from here.
int brushDabExtent(int n, float sigma) {
    n = std::clamp(n, 1, kProceduralMaxPixels);
    if (!(sigma >= 0) || !std::isfinite(sigma)) sigma = 0;
    sigma = std::min(sigma, kProceduralMaxBlur);
    const int i = int(std::ceil(2 * sigma));
    return (int(std::ceil(n / 2.0)) + std::max(i, 1) + 1) * 2;
}

// Fills pixels with side x side alpha bytes and returns side. It blurs the coverage outside the
// disc, rows first and then columns, and stores 255 minus the result. A sigma that is negative,
// NaN or infinite counts as 0.
int brushDabGenerate(int n, float sigma, std::vector<uint8_t>& pixels) {
    n = std::clamp(n, 1, kProceduralMaxPixels);
    if (!(sigma >= 0) || !std::isfinite(sigma)) sigma = 0;
    sigma = std::min(sigma, kProceduralMaxBlur);
    const int i = int(std::ceil(2 * sigma));
    std::vector<double> w;
    // Without blur the kernel is a single weight of 1, so both passes leave the values as they
    // are.
    if (i <= 0) {
        w.assign(1, 1.0);
    } else {
        double sum = 0;
        for (int x = -i; x <= i; ++x) {
            w.push_back(std::exp(-double(x) * x / (2.0 * double(sigma) * sigma)));
            sum += w.back();
        }
        for (double& v : w) v /= sum;
    }
    const int reach = int(w.size() / 2);
    const double r = n / 2.0;
    const int G = brushDabExtent(n, sigma);
    // The centre falls between the middle pixels, as G is even: 12.5 for a grid of 26.
    const double c = (G - 1) / 2.0;
    auto dist = [&](int x, int y) { return std::hypot(x - c, y - c); };
    std::vector<float> outside(size_t(G) * G);
    // The edge runs over one pixel: with r = 10 a distance of 10.4 is 0.4 outside, and from 11 on
    // it is fully outside.
    for (int y = 0; y < G; ++y)
        for (int x = 0; x < G; ++x) outside[size_t(y) * G + x] = float(std::clamp(dist(x, y) - r, 0.0, 1.0));
    // Neighbours beyond the grid count as outside.
    auto out = [&](int x, int y) -> double { return x < 0 || x >= G ? 1.0 : outside[size_t(y) * G + x]; };
    std::vector<double> horizontal(size_t(G) * G);
    for (int y = 0; y < G; ++y)
        for (int x = 0; x < G; ++x) {
            double s = 0;
            for (int k = -reach; k <= reach; ++k) s += w[size_t(k + reach)] * out(x + k, y);
            horizontal[size_t(y) * G + x] = s;
        }
    // The side is a power of two from 64 up, and the grid sits in its middle. A grid of 26 gets 19
    // zero pixels on each side, the border that loadDabs trims off.
    int side = 64;
    while (side < G) side *= 2;
    pixels.assign(size_t(side) * side, 0);
    const int off = (side - G) / 2;
    for (int y = 0; y < G; ++y)
        for (int x = 0; x < G; ++x) {
            const double d = dist(x, y);
            uint8_t value;
            // Pixels clear of the edge skip the column pass. For n = 20 and sigma = 1 that is
            // beyond 13 and within 7; a disc whose radius is no more than i + 1 has no such core
            // and is computed right to its centre.
            if (d > r + i + 1) {
                value = 0;
            } else if (r > i + 1 && d < r - i - 1) {
                value = 255;
            } else {
                double s = 0;
                for (int k = -reach; k <= reach; ++k) {
                    const int yy = y + k;
                    s += w[size_t(k + reach)] * (yy < 0 || yy >= G ? 1.0 : horizontal[size_t(yy) * G + x]);
                }
                value = uint8_t(255 - std::clamp(int(std::lround(s * 255)), 0, 255));
            }
            pixels[size_t(y + off) * side + size_t(x + off)] = value;
        }
    return side;
}
