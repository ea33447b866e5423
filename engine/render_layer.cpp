// RenderLayer: textures with framebuffers, the program selection and the layer draw.

#include "engine/render_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl_utils.h"
#include "engine/host_shim.h"
#include "engine/image_descriptor.h"
#include "engine/renderer_state.h"
#include "engine/shaders.h"
#include "engine/textures.h"

namespace {

// Draws layers, which are textures with a framebuffer of their own, through shader programs picked
// from the layer's state. The create functions build a layer and renderLayerFree gives back its
// texture, programs and owned mask. The setters change the under layer, alpha link, compositing
// mode, eraser or grain and then call layerSelectCompositingShader, so the program matches the
// state when drawLayer sends its uniforms and textures in the order that program expects. A
// texture attached to the bound framebuffer is sampled through a copy from a small pool. Binding,
// filling and copying leave the target layer bound.
const char* const kTag = "LAYER";

// Programs by [compositing family][grain][alpha]; family 0 normal, 1 multiply (and
// automatic), 2 screen, 3 lighten, 4 darken.
const char* const kLayerPrograms[5][2][2] = {
    {{"layersShader", "layersAlphaShader"}, {"layersGrainShader", "layersGrainAlphaShader"}},
    {{"layersMultiplyShader", "layersAlphaMultiplyShader"}, {"layersGrainMultiplyShader", "layersGrainAlphaMultiplyShader"}},
    {{"layersScreenShader", "layersAlphaScreenShader"}, {"layersGrainScreenShader", "layersGrainAlphaScreenShader"}},
    {{"layersLightenShader", "layersAlphaLightenShader"}, {"layersGrainLightenShader", "layersGrainAlphaLightenShader"}},
    {{"layersDarkenShader", "layersAlphaDarkenShader"}, {"layersGrainDarkenShader", "layersGrainAlphaDarkenShader"}},
};

void contentScale(float* sx, float* sy) { rendererScale(sx, sy); }

bool anyGrainActive(const RenderLayer* l) {
    for (int i = 0; i < 3; ++i)
        if (renderLayerGrainActive(l, i)) return true;
    return false;
}

// GL sets the filter on whatever texture is bound at the unit; the name passed is only checked for
// 0, so the caller binds it there first, as drawLayer does.
void setFilter(GLuint texture, int unit, int linear) {
    if (!texture) return;
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    const GLint f = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
}

// Gives back the texture and empties the slot; factor and mode stay, so a texture set later is
// used with them.
void releaseGrain(GrainSlot& g) {
    if (!g.textureName.empty() && g.texture) textureRelease(g.textureName.c_str());
    g.textureName.clear();
    g.texture = 0;
    g.format = 0;
}

// Sampling a texture that is the colour attachment of the bound framebuffer is undefined in
// GL ES. Such a texture is copied first and the draw samples the copy. When the draw maps
// the layers pixel for pixel (window and destination the same) under a scissor, each drawn
// pixel reads only its own pixel of the copy, so only the scissor box (one pixel wider) is
// copied.
// The copies are reused from draw to draw (a fresh texture of a layer's size costs more to
// map in than the copy itself): one free copy kept per size, of two sizes at most.
constexpr size_t kScratchSizes = 2;
struct ScratchTexture {
    GLuint name = 0;
    GLsizei width = 0, height = 0;
};
std::vector<ScratchTexture>& scratchPool() {
    static std::vector<ScratchTexture> pool;
    return pool;
}

// Takes a matching copy out of the pool, so a second request of the same size within one draw gets
// another texture. The texture is left bound at the given unit, where FeedbackGuard copies into
// it. A reused one still holds its old pixels.
ScratchTexture scratchTake(GLsizei w, GLsizei h, int unit) {
    auto& pool = scratchPool();
    ScratchTexture t;
    for (size_t i = 0; i < pool.size(); ++i)
        if (pool[i].width == w && pool[i].height == h) {
            t = pool[i];
            pool.erase(pool.begin() + long(i));
            break;
        }
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    if (!t.name) {
        glGenTextures(1, &t.name);
        glBindTexture(GL_TEXTURE_2D, t.name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        t.width = w;
        t.height = h;
    } else {
        glBindTexture(GL_TEXTURE_2D, t.name);
    }
    return t;
}

// A draw that took two textures of the same size gives back the second to be deleted. For a new
// size in a full pool the oldest entry goes.
void scratchGive(const ScratchTexture& t) {
    auto& pool = scratchPool();
    for (const ScratchTexture& p : pool)
        if (p.width == t.width && p.height == t.height) {
            glDeleteTextures(1, &t.name);
            return;
        }
    if (pool.size() >= kScratchSizes) {
        glDeleteTextures(1, &pool.front().name);
        pool.erase(pool.begin());
    }
    pool.push_back(t);
}

// Lives for one draw: remembers the framebuffer bound at its start, hands out textures that can be
// sampled under it, and returns the copies to the pool when it goes out of scope, after the draw
// calls. The binding must not change in between.
struct FeedbackGuard {
    GLint boundFramebuffer = 0;
    bool pixelForPixel = false;
    std::vector<ScratchTexture> scratch;

    explicit FeedbackGuard(bool onePixelEach) : pixelForPixel(onePixelEach) {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &boundFramebuffer);
    }
    ~FeedbackGuard() {
        for (const ScratchTexture& t : scratch) scratchGive(t);
    }

    GLuint texture(const RenderLayer* l, int unit) {
        if (!l) return 0;
        // The test for 0 comes first because a layer without a framebuffer also holds 0; with the
        // default framebuffer bound, a layer's texture is sampled directly.
        if (boundFramebuffer == 0 || GLint(l->framebuffer) != boundFramebuffer) return l->texture;
        // The bound framebuffer is the layer's own, so it is the read source of the copy.
        const GLsizei W = GLsizei(l->width), H = GLsizei(l->height);
        const ScratchTexture copy = scratchTake(W, H, unit);
        // The window is the viewport, one unit a pixel: the layer covers it pixel for pixel
        // when it has the viewport's size.
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLint box[4] = {0, 0, W, H};
        if (pixelForPixel && viewport[2] == W && viewport[3] == H && glIsEnabled(GL_SCISSOR_TEST))
            glGetIntegerv(GL_SCISSOR_BOX, box);
        // The box is widened by a pixel and cut to the layer: a scissor of 10, 20, 30, 40 copies x
        // 9 to 41 and y 19 to 61. The rest of the copy holds old pixels, which the scissored draw
        // does not sample.
        const GLint x0 = std::max(0, box[0] - 1), y0 = std::max(0, box[1] - 1);
        const GLint x1 = std::min(GLint(W), box[0] + box[2] + 1), y1 = std::min(GLint(H), box[1] + box[3] + 1);
        if (x1 > x0 && y1 > y0) glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x0, y0, x1 - x0, y1 - y0);
        scratch.push_back(copy);
        return copy.name;
    }
};

}  // namespace

namespace {

std::vector<std::string>& keptTextures() {
    static std::vector<std::string> names;
    return names;
}

struct ScratchPixels {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};
ScratchPixels& scratchPixels() {
    static ScratchPixels kept;
    return kept;
}

}  // namespace

// Drops everything kept between uses. Without a live GL the pool's texture names are only
// forgotten. Pointers from renderLayerScratchPixels are invalid afterwards; a layer made over a
// kept texture has its own hold on it.
void renderLayerReleaseScratch() {
    auto& pool = scratchPool();
    for (const ScratchTexture& t : pool)
        if (engineGLAlive()) glDeleteTextures(1, &t.name);
    pool.clear();
    for (const std::string& name : keptTextures()) textureRelease(name.c_str());
    keptTextures().clear();
    scratchPixels() = ScratchPixels{};
}

namespace {

// Shared start of the create functions. Takes a program reference for basicShader, which
// layerSelectCompositingShader or renderLayerFree gives back. Serials start at 1 and are not
// reused when a layer is freed, so a new layer at an old address can be told apart.
RenderLayer* newLayerRecord(uint32_t format, const float baseColor[4], float width, float height) {
    static uint64_t serials = 0;
    auto* l = new RenderLayer();
    l->serial = ++serials;
    l->format = format;
    if (baseColor) std::memcpy(l->baseColor, baseColor, sizeof l->baseColor);
    l->width = width;
    l->height = height;
    l->contentRect[2] = l->viewRect[2] = width;
    l->contentRect[3] = l->viewRect[3] = height;
    l->program = shaderGet("basicShader");
    return l;
}

// The caller's framebuffer is bound again at the end, so layers can be created in the middle of
// drawing. An incomplete framebuffer is logged and the layer kept.
void attachFramebuffer(RenderLayer* l) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &l->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, l->framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, l->texture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) engineLog(0, kTag, "Incomplete frame buffer: %d\n", int(status));
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
}

void drawQuad(ShaderProgram* program, const float* positions, const float* texCoords) {
    ffVertexPointer(positions, 0, program);
    ffTexCoordPointer(texCoords, 0, 0, program);
    ffDrawArrays(GL_TRIANGLE_STRIP, 0, 4, program);
    ffVertexPointer(nullptr, 0, program);
    ffTexCoordPointer(nullptr, 0, 0, program);
}

// Callers pass the larger y as bottom, so y grows downwards in the window. The shift to z -1 puts
// the flat geometry on the near plane of the 1 to 100 range.
void setMatrices(float left, float right, float bottom, float top) {
    ffSelectMatrix(FFMatrix::Projection);
    ffOrtho(left, right, bottom, top, 1, 100);
    ffSelectMatrix(FFMatrix::ModelView);
    ffIdentity();
    ffTranslate(0, 0, -1);
    ffSelectMatrix(FFMatrix::None);
}

}  // namespace

// ---- Lifetime and binding ------------------------------------------------------------------

RenderLayer* renderLayerCreate(uint32_t format, const float baseColor[4], const uint8_t* pixels, int width,
                               int height) {
    RenderLayer* l = newLayerRecord(format, baseColor, float(width), float(height));
    l->texture = textureCreate(nullptr, width, height, format, pixels, TextureMipmapNone, 0, 1);
    // The texture was created without a name; the one looked up here is what renderLayerFree needs
    // to release it.
    l->textureName = textureNameForGLName(l->texture);
    attachFramebuffer(l);
    return l;
}

// Returns a layer even when the asset cannot be loaded, with size 0, no texture and no
// framebuffer, so the texture tells success, not the pointer.
RenderLayer* renderLayerCreateFromTexture(const char* assetName, float aspect) {
    const float white[4] = {1, 1, 1, 1};
    GLuint texture = assetName ? textureLoad(assetName, TextureMipmapNone, aspect) : 0;
    const float w = texture ? float(textureWidth(assetName)) : 0;
    const float h = texture ? float(textureHeight(assetName)) : 0;
    RenderLayer* l = newLayerRecord(texture ? textureFormat(assetName) : GL_RGBA, white, w, h);
    l->texture = texture;
    if (texture) {
        l->textureName = assetName;
        attachFramebuffer(l);
    }
    return l;
}

// Reuses a named texture from one layer to the next of the same size. The kept list holds one
// reference and the layer takes its own, so freeing the layer leaves the texture for the next
// call. A reused texture still shows its earlier pixels, as nothing is cleared here.
RenderLayer* renderLayerCreateOverKept(const char* name, int width, int height) {
    const float transparent[4] = {0, 0, 0, 0};
    if (!name || width <= 0 || height <= 0) return renderLayerCreate(GL_RGBA, transparent, nullptr, width, height);
    auto& names = keptTextures();
    auto kept = std::find(names.begin(), names.end(), name);
    if (kept != names.end() && (textureWidth(name) != width || textureHeight(name) != height)) {
        textureRelease(name);
        names.erase(kept);
        kept = names.end();
    }
    if (kept == names.end()) {
        // Without a texture to keep, a layer of its own.
        if (!textureCreate(name, width, height, GL_RGBA, nullptr, TextureMipmapNone, 0, 1))
            return renderLayerCreate(GL_RGBA, transparent, nullptr, width, height);
        names.push_back(name);
    }
    RenderLayer* l = newLayerRecord(GL_RGBA, transparent, float(width), float(height));
    l->texture = textureRetain(name);
    l->textureName = name;
    attachFramebuffer(l);
    return l;
}

uint8_t* renderLayerScratchPixels(size_t bytes) {
    ScratchPixels& k = scratchPixels();
    // Reuses the buffer when it is large enough but not more than twice the request: with 1000
    // bytes kept, a request for 600 reuses them, one for 400 allocates anew. A later call may free
    // the buffer returned earlier.
    if (k.size < bytes || k.size > 2 * bytes) {
        k.bytes.reset();
        k.bytes.reset(new uint8_t[bytes]);
        k.size = bytes;
    }
    return k.bytes.get();
}

// The owned mask goes first, through the same function. underLayer and alphaLink are borrowed and
// left alone; other layers that point to this one are not told, so the caller has to unlink them
// before.
void renderLayerFree(RenderLayer* l) {
    if (!l) return;
    renderLayerSetMaskLayer(l, nullptr, 0);
    if (l->program) shaderRelease(l->program);
    if (l->texture && !l->textureName.empty()) textureRelease(l->textureName.c_str());
    if (!l->baseTextureName.empty() && l->baseTexture) textureRelease(l->baseTextureName.c_str());
    for (GrainSlot& g : l->grains) releaseGrain(g);
    if (l->framebuffer) {
        if (engineGLAlive())
            glDeleteFramebuffers(1, &l->framebuffer);
        else
            engineLog(0, kTag, "Not initialized: prevent from deleting GL object.\n");
    }
    layerAnimationSet(l, nullptr);
    delete l;
}

void renderLayerBind(RenderLayer* l) {
    if (!l) return;
    // Binding counts as a change of content because drawing is expected to follow.
    // renderLayerSampleMask, which only reads, binds the framebuffer itself.
    renderLayerContentChanged(l);
    glBindFramebuffer(GL_FRAMEBUFFER, l->framebuffer);
    glViewport(0, 0, GLsizei(l->width), GLsizei(l->height));
    // No draw relies on culling (mirrored draws would need front-face culling instead).
    glDisable(GL_CULL_FACE);
}

// Paints the base texture or colour, then goes on to the alpha link when asked. At most four
// layers are cleared, and the last one cleared stays bound.
void renderLayerClear(RenderLayer* l, int alsoLinked) {
    // A chain of links is followed a few steps only; a link back to a layer ends it.
    for (int depth = 0; l && depth < 4; ++depth) {
        l->empty = 1;
        if (l->baseTexture) {
            renderLayerFillWithTexture(l, l->baseTexture, l->baseColor, l->baseTextureOffset[0],
                                       l->baseTextureOffset[1], l->baseTextureTileSize[0], l->baseTextureTileSize[1]);
        } else {
            renderLayerBind(l);
            // glClear obeys the colour mask, and a draw with keepTargetAlpha turns alpha writes
            // off, so all channels are opened first.
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glClearColor(l->baseColor[0], l->baseColor[1], l->baseColor[2], l->baseColor[3]);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        if (!alsoLinked || l->alphaLink == l) break;
        l = l->alphaLink;
    }
}

// ---- Program selection ---------------------------------------------------------------------

int renderLayerGrainActive(const RenderLayer* l, int slot) {
    // A factor of 0 switches a slot off while its texture stays loaded.
    return l && slot >= 0 && slot < 3 && l->grains[slot].texture != 0 && l->grains[slot].factor > 0 ? 1 : 0;
}

// Without an under layer only grain matters. Otherwise the mode picks the family, and grain and
// link pick the entry: mode 5 with grain and no link gives family 1 and layersGrainMultiplyShader.
// Modes above 5 fall back to normal. l must not be null.
const char* layerCompositingShaderName(const RenderLayer* l) {
    const bool grain = anyGrainActive(l);
    if (!l->underLayer) return grain ? "basicGrainShader" : "basicShader";
    const bool alpha = l->alphaLink != nullptr;
    int family = 0;
    switch (l->compositingMode) {
        case 1: case 5: family = 1; break;
        case 2: family = 2; break;
        case 3: family = 3; break;
        case 4: family = 4; break;
        default: family = 0; break;
    }
    // The eraser program is for the plain normal case; with grain, a link or another family the
    // flag has no effect on the choice.
    if (family == 0 && !grain && !alpha && l->eraser) return "layersEraserShader";
    return kLayerPrograms[family][grain ? 1 : 0][alpha ? 1 : 0];
}

// To be called after each change to a field that layerCompositingShaderName reads; a stale program
// would get uniforms and textures in the wrong places. If no program can be had, drawLayer draws
// nothing until a later selection works.
void layerSelectCompositingShader(RenderLayer* l) {
    if (!l) return;
    // The new reference is taken before the old one goes, so the same program is never rebuilt.
    ShaderProgram* next = shaderGet(layerCompositingShaderName(l));
    if (l->program) shaderRelease(l->program);
    l->program = next;
}

// The under layer is borrowed. Removing it also drops the alpha link, since the programs chosen
// without an under layer take no link into account.
void renderLayerSetUnderLayer(RenderLayer* l, RenderLayer* under) {
    if (!l || l->underLayer == under) return;
    l->underLayer = under;
    if (!under) l->alphaLink = nullptr;
    layerSelectCompositingShader(l);
}

void renderLayerSetCompositingMode(RenderLayer* l, uint32_t mode) {
    if (!l || l->compositingMode == mode) return;
    l->compositingMode = mode;
    layerSelectCompositingShader(l);
}

// Needs the under layer set first, otherwise the call is ignored. Modes from 2 up work with a
// link; the first one given is kept and a later alphaLayer is ignored until a mode below 2, or
// removing the under layer, drops it.
void renderLayerSetAlphaMode(RenderLayer* l, uint32_t mode, RenderLayer* alphaLayer) {
    if (!l || !l->underLayer) return;
    l->alphaMode = mode;
    if (mode >= 2) {
        if (!l->alphaLink && alphaLayer) {
            l->alphaLink = alphaLayer;
            // A new link starts cleared. This binds the link's framebuffer, so callers have to
            // bind their own target again.
            renderLayerClear(alphaLayer, 1);
        }
    } else {
        l->alphaLink = nullptr;
    }
    layerSelectCompositingShader(l);
}

void renderLayerSetEraser(RenderLayer* l, int eraser) {
    if (!l) return;
    l->eraser = eraser ? 1 : 0;
    layerSelectCompositingShader(l);
}

// Replaces the texture of one slot. The slot is emptied first, so a failed load leaves it without
// grain; the program is selected again either way.
void layerSetGrainTexture(RenderLayer* l, int slot, const char* name) {
    if (!l || slot < 0 || slot >= 3) return;
    GrainSlot& g = l->grains[slot];
    const std::string requested = name ? name : "";
    if (requested == g.textureName) return;
    releaseGrain(g);
    if (name && *name) {
        const GrainSource source = grainSourceFromName(name);
        if (!source.textureName.empty()) {
            g.texture = textureLoad(source.textureName.c_str(), TextureMipmapNone);
            if (g.texture) {
                g.textureName = source.textureName;
                g.format = textureFormat(source.textureName.c_str());
                glBindTexture(GL_TEXTURE_2D, g.texture);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
                float sx = 1, sy = 1;
                contentScale(&sx, &sy);
                const float w = source.tileFromDescriptor ? source.tileWidth : float(textureWidth(g.textureName.c_str()));
                const float h = source.tileFromDescriptor ? source.tileHeight : float(textureHeight(g.textureName.c_str()));
                // Half the source size times the content scale: 256 pixels wide gives a 256 tile
                // at scale 2 and a 128 tile at scale 1.
                g.tileSize[0] = 0.5f * sx * w;
                g.tileSize[1] = 0.5f * sy * h;
                g.offset[0] = g.offset[1] = 0;
            }
        }
    }
    layerSelectCompositingShader(l);
}

void renderLayerSetGrainFactor(RenderLayer* l, int slot, float factor) {
    if (!l || slot < 0 || slot >= 3) return;
    // Moving the factor from 0 to a positive value or back can change which program fits, hence
    // the selection below.
    l->grains[slot].factor = factor;
    layerSelectCompositingShader(l);
}

// ---- Other state ---------------------------------------------------------------------------

void renderLayerSetBaseTexture(RenderLayer* l, const char* name) {
    if (!l) return;
    const std::string requested = name ? name : "";
    if (requested == l->baseTextureName) return;
    if (!l->baseTextureName.empty() && l->baseTexture) textureRelease(l->baseTextureName.c_str());
    l->baseTexture = 0;
    // The name is stored even if the load below fails, so repeating the same name returns early;
    // with baseTexture 0 a clear uses the plain base colour.
    l->baseTextureName = requested;
    if (requested.empty()) return;
    l->baseTexture = textureLoad(requested.c_str(), TextureMipmapNone);
    if (!l->baseTexture) return;
    glBindTexture(GL_TEXTURE_2D, l->baseTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    float sx = 1, sy = 1;
    contentScale(&sx, &sy);
    l->baseTextureOffset[0] = l->baseTextureOffset[1] = 0;
    l->baseTextureTileSize[0] = 0.5f * sx * float(textureWidth(requested.c_str()));
    l->baseTextureTileSize[1] = 0.5f * sy * float(textureHeight(requested.c_str()));
}

// With owned set, the layer takes the mask over and frees it when it is replaced or the layer is
// freed. Passing the current mask again keeps it and updates the ownership.
void renderLayerSetMaskLayer(RenderLayer* l, RenderLayer* mask, int owned) {
    if (!l) return;
    // Forgotten on each call, so renderLayerSetMaskFileName has to store its name after this
    // function returns.
    l->maskFileName.clear();
    if (l->maskLayer && l->ownsMaskLayer && l->maskLayer != mask) renderLayerFree(l->maskLayer);
    l->maskLayer = mask;
    l->ownsMaskLayer = mask && owned ? 1 : 0;
    if (mask && mask->texture) setFilter(mask->texture, 0, 0);
}

void renderLayerSetMaskFileName(RenderLayer* l, const char* name) {
    if (!l) return;
    const std::string requested = name ? name : "";
    if (requested == l->maskFileName && l->maskLayer) return;
    if (requested.empty() && !l->maskLayer) return;
    RenderLayer* mask = nullptr;
    // The mask is loaded for this layer's aspect, height over width, or 1 for a layer without
    // width. A layer comes back even when the load fails; having no framebuffer, it makes
    // renderLayerSampleMask report no mask.
    if (!requested.empty()) mask = renderLayerCreateFromTexture(requested.c_str(), l->width > 0 ? l->height / l->width : 1);
    renderLayerSetMaskLayer(l, mask, 1);
    l->maskFileName = requested;
}

// An alpha of -1 in maskColor means no mask; it is restored when sampling ends so that an old
// sample does not go on confining the paint.
void renderLayerSetMaskSampling(RenderLayer* l, int sampling) {
    if (!l || (l->maskSampling != 0) == (sampling != 0)) return;
    l->maskSampling = sampling ? 1 : 0;
    if (!sampling) {
        l->maskColor[0] = l->maskColor[1] = l->maskColor[2] = 0;
        l->maskColor[3] = -1;
    }
}

void renderLayerSampleMask(RenderLayer* l, float x, float y) {
    if (!l) return;
    float* c = l->maskColor;
    if (!l->maskSampling || !l->maskLayer || !l->maskLayer->framebuffer) {
        c[0] = c[1] = c[2] = 0;
        c[3] = -1;
        return;
    }
    // Outside the layer (either side) the mask colour is fully transparent.
    if (x > l->width - 1 || y > l->height - 1 || x < 0 || y < 0) {
        c[0] = c[1] = c[2] = c[3] = 0;
        return;
    }
    const RenderLayer* m = l->maskLayer;
    // Scales the point into the mask and turns y over, as GL rows start at the bottom: with a 1024
    // layer and a 512 mask, the point 100, 256 reads column 50 and row 512 - 1 - 128 = 383.
    const auto px = unsigned(m->width * x / l->width);
    const auto py = unsigned(m->height - 1 - m->height * y / l->height);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, m->framebuffer);
    uint8_t rgba[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(GLint(px), GLint(py), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    for (int i = 0; i < 4; ++i) c[i] = float(rgba[i]) / 255.0f;
}

int renderLayerNeedsBlending(const RenderLayer* l) {
    if (!l) return 0;
    return l->opacity < 1 || l->alphaLink || l->eraser || anyGrainActive(l) ? 1 : 0;
}

void renderLayerSetBlendMode(RenderLayer* l, int mode) {
    if (!l) return;
    switch (mode) {
        case 0: l->blendSource = GL_ONE; l->blendDestination = GL_ONE_MINUS_SRC_ALPHA; break;
        case 1: l->blendSource = GL_DST_COLOR; l->blendDestination = GL_ONE_MINUS_SRC_ALPHA; break;
        case 2: l->blendSource = GL_ONE; l->blendDestination = GL_ONE_MINUS_SRC_COLOR; break;
        default: break;
    }
}

// Reads the mode back from the factors, so it is exact only for pairs set by
// renderLayerSetBlendMode; a source factor other than GL_ONE counts as 1.
int renderLayerBlendMode(const RenderLayer* l) {
    if (!l) return 0;
    if (l->blendSource == GL_ONE) return l->blendDestination == GL_ONE_MINUS_SRC_COLOR ? 2 : 0;
    return 1;
}

// ---- Drawing -------------------------------------------------------------------------------

namespace {

// renderLayerDraw, once, or once under each of `count` scissor boxes (x, y, width, height).
// With boxes the guard's copy is made once, over their bounding box, before any of them is
// drawn: copying after each draw would wait for it to finish first.
void drawLayer(RenderLayer* l, int linear, float wx, float wy, float ww, float wh, float dx, float dy, float dw,
               float dh, const int* boxes, size_t count) {
    if (!l) return;
    ShaderProgram* program = l->animation && l->animation->program ? l->animation->program : l->program;
    if (!program) return;
    if (count > 0) {
        // Bounding box of all boxes: 0, 0, 10, 10 and 20, 5, 10, 10 give 0, 0, 30, 15. It is set
        // as the scissor before the guard makes copies, because the guard reads the scissor to
        // decide what to copy.
        int x0 = boxes[0], y0 = boxes[1], x1 = x0 + boxes[2], y1 = y0 + boxes[3];
        for (size_t i = 1; i < count; ++i) {
            x0 = std::min(x0, boxes[4 * i]);
            y0 = std::min(y0, boxes[4 * i + 1]);
            x1 = std::max(x1, boxes[4 * i] + boxes[4 * i + 2]);
            y1 = std::max(y1, boxes[4 * i + 1] + boxes[4 * i + 3]);
        }
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, y0, x1 - x0, y1 - y0);
    }
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // True when window, destination and viewport coincide, so each pixel drawn samples the same
    // pixel of the layer. Only then may a copy be limited to the scissor box.
    const bool pixelForPixel = wx == dx && wy == dy && ww == dw && wh == dh && ww > 0 && wh > 0 && viewport[0] == 0 &&
                               viewport[1] == 0 && float(viewport[2]) == ww && float(viewport[3]) == wh;
    FeedbackGuard guard(pixelForPixel);
    shaderUse(program);
    setMatrices(wx, wx + ww, wy + wh, wy);
    ffBlendFunc(l->blendSource, l->blendDestination);
    if (l->keepTargetAlpha) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glDisable(GL_CULL_FACE);

    // n counts the colour uniforms, whose order the programs rely on: own tint, under layer or
    // animation values, grain factors and modes or else the alpha mode, mask colour, lock. For a
    // plain layer that makes tint 0, mask 1 and lock 2, as renderLayerFillWithTexture sets them.
    int n = 0;
    const float o = l->opacity;
    // Colours are premultiplied, so opacity scales the tint too: tint 1, 0.5, 0 at opacity 0.5
    // becomes 0.5, 0.25, 0, 0.5.
    ffColor(l->tint[0] * o, l->tint[1] * o, l->tint[2] * o, o, n++, program);
    RenderLayer* under = l->underLayer;
    if (under) {
        if (l->animation && l->animation->setUniforms) {
            // setUniforms returns the last index it filled, hence the + 1.
            n = l->animation->setUniforms(l->animation, l) + 1;
        } else {
            const float uo = under->opacity;
            ffColor(under->tint[0] * uo, under->tint[1] * uo, under->tint[2] * uo, uo, n++, program);
        }
    }
    const bool grain = anyGrainActive(l);
    const bool alpha = under && l->alphaLink;
    if (grain) {
        // One number carries two values: units for wet, tens for the alpha mode. Linked, mode 3
        // and wet give 1 + 10 * 2 = 21; without a link only mode 1 adds 10.
        float code = l->wet ? 1.0f : 0.0f;
        if (l->alphaLink)
            code += 10.0f * (float(l->alphaMode) - 1);
        else if (l->alphaMode == 1)
            code += 10.0f;
        float f[3], m[3];
        for (int i = 0; i < 3; ++i) {
            f[i] = l->grains[i].texture ? l->grains[i].factor : 0;
            // Ten is added for a texture that is not plain alpha: mode 2 with an RGBA grain is
            // sent as 12, with GL_ALPHA as 2.
            m[i] = float(l->grains[i].mode) + (l->grains[i].format != GL_ALPHA ? 10.0f : 0.0f);
        }
        ffColor(f[0], f[1], f[2], code, n++, program);
        ffColor(m[0], m[1], m[2], 0, n++, program);
    } else if (l->alphaLink) {
        ffColor(float(l->alphaMode) - 2, 0, 0, l->wet ? 1.0f : 0.0f, n++, program);
    }
    // Without a mask layer there is nothing to confine the paint to, whatever colour the
    // last sample left.
    static const float kNoMask[4] = {0, 0, 0, -1};
    ffColor(l->maskLayer ? l->maskColor : kNoMask, n++, program);
    const float lock = l->applyAlphaLock ? 1.0f : 0.0f;
    ffColor(lock, lock, lock, lock, n++, program);

    // Units follow the order own, under, link, three grains, mask; with all of them in use the
    // mask is on unit 6. The guard may bind a copy while it works, so the texture is asked for
    // before ffBindTexture on the same unit.
    int unit = 0;
    const GLuint own = guard.texture(l, unit);
    ffBindTexture(own, unit, program);
    setFilter(own, unit, linear);
    ++unit;
    if (under && under->texture) {
        const GLuint t = guard.texture(under, unit);
        ffBindTexture(t, unit, program);
        setFilter(t, unit, linear);
        ++unit;
    }
    if (alpha) {
        const GLuint t = guard.texture(l->alphaLink, unit);
        ffBindTexture(t, unit, program);
        setFilter(t, unit, linear);
        ++unit;
    }
    float grainCoords[3][8];
    if (grain) {
        // Once grain is on, all three slots take a unit, with texture 0 for an idle one, so the
        // mask's unit does not depend on which slots are active.
        for (int i = 0; i < 3; ++i, ++unit) {
            const GrainSlot& g = l->grains[i];
            const bool active = renderLayerGrainActive(l, i) != 0;
            ffBindTexture(active ? g.texture : 0, unit, program);
            if (active) setFilter(g.texture, unit, linear);
            const float tw = g.tileSize[0] != 0 ? g.tileSize[0] : 1, th = g.tileSize[1] != 0 ? g.tileSize[1] : 1;
            const float c = std::cos(g.angle), s = std::sin(g.angle);
            const float ox = g.offset[0] / tw, oy = g.offset[1] / th;
            const float W = l->width, H = l->height;
            // The layer's width and height in tiles, turned by the angle. At angle 0 a 1000 wide
            // layer with a 250 tile spans 4 repeats, and the upper corners get the smaller v.
            const float coords[8] = {ox, oy, ox + c * W / tw, oy + s * W / th, ox + s * H / tw, oy - c * H / th,
                                     ox + (c * W + s * H) / tw, oy + (s * W - c * H) / th};
            std::memcpy(grainCoords[i], coords, sizeof coords);
            ffTexCoordPointer(grainCoords[i], i + 1, 0, program);
        }
    }
    const GLuint maskTexture = l->maskLayer ? guard.texture(l->maskLayer, unit) : 0;
    ffBindTexture(maskTexture, unit, program);

    const float positions[8] = {dx, dy + dh, dx + dw, dy + dh, dx, dy, dx + dw, dy};
    // Corners run bottom left, bottom right, top left, top right; v 0 goes with the larger y,
    // since texture row 0 is the bottom row of the framebuffer.
    const float texCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    if (count == 0) {
        drawQuad(program, positions, texCoords);
    } else {
        ffVertexPointer(positions, 0, program);
        ffTexCoordPointer(texCoords, 0, 0, program);
        // Uniforms and textures stay set between boxes; only the scissor moves. The scissor test
        // and the last box stay in force on return.
        for (size_t i = 0; i < count; ++i) {
            glScissor(boxes[4 * i], boxes[4 * i + 1], boxes[4 * i + 2], boxes[4 * i + 3]);
            ffDrawArrays(GL_TRIANGLE_STRIP, 0, 4, program);
        }
        ffVertexPointer(nullptr, 0, program);
        ffTexCoordPointer(nullptr, 0, 0, program);
    }
    // These pointers lead into grainCoords, which ends with this function.
    if (grain)
        for (int i = 0; i < 3; ++i) ffTexCoordPointer(nullptr, i + 1, 0, program);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace

// The w values are the part of the coordinate space shown by the viewport, the d values the
// rectangle in it that the whole layer is stretched over. The framebuffer bound by the caller is
// the target.
void renderLayerDraw(RenderLayer* l, int linear, float wx, float wy, float ww, float wh, float dx, float dy, float dw,
                     float dh) {
    drawLayer(l, linear, wx, wy, ww, wh, dx, dy, dw, dh, nullptr, 0);
}

void renderLayerDrawInBoxes(RenderLayer* l, int linear, float wx, float wy, float ww, float wh, float dx, float dy,
                            float dw, float dh, const int* boxes, size_t count) {
    // drawLayer takes a count of 0 as one draw without boxes, so an empty list has to be stopped
    // here.
    if (count > 0) drawLayer(l, linear, wx, wy, ww, wh, dx, dy, dw, dh, boxes, count);
}

void renderLayerDrawUnlinked(RenderLayer* l, int linear, float wx, float wy, float ww, float wh, float dx, float dy,
                             float dw, float dh) {
    if (!l) return;
    RenderLayer* link = l->alphaLink;
    // The link is taken off for one draw and the program selected again both times, since it
    // depends on the link. Doing this through renderLayerSetAlphaMode would clear the linked
    // layer.
    if (link) {
        l->alphaLink = nullptr;
        layerSelectCompositingShader(l);
    }
    renderLayerDraw(l, linear, wx, wy, ww, wh, dx, dy, dw, dh);
    if (link) {
        l->alphaLink = link;
        layerSelectCompositingShader(l);
    }
}

void renderLayerBindAlphaLink(RenderLayer* l) {
    if (l && l->alphaLink) renderLayerBind(l->alphaLink);
}

// Overwrites the whole layer: blending with ONE and ZERO lets nothing of the old pixels through.
// Leaves the layer bound.
void renderLayerFillWithTexture(RenderLayer* l, uint32_t texture, const float color[4], float ox, float oy, float tw,
                                float th) {
    if (!l) return;
    renderLayerBind(l);
    ShaderProgram* program = shaderGet(texture ? "basicShader" : "colorShader");
    if (!program) return;
    shaderUse(program);
    setMatrices(0, l->width, l->height, 0);
    ffBlendFunc(GL_ONE, GL_ZERO);
    ffColor(color, 0, program);
    const float W = l->width, H = l->height;
    const float positions[8] = {0, H, W, H, 0, 0, W, 0};
    if (texture) {
        // basicShader's mask and lock uniforms: no mask, no lock.
        ffColor(0, 0, 0, -1, 1, program);
        ffColor(0, 0, 0, 0, 2, program);
        ffBindTexture(texture, 0, program);
        ffBindTexture(0, 1, program);
        // A tile size of 0 stretches one tile over the layer. Otherwise a 200 wide layer with tile
        // 50 and offset 25 runs u from 0.5 to 4.5.
        const float tx = tw != 0 ? tw : W, ty = th != 0 ? th : H;
        const float u = ox / tx, v = oy / ty;
        const float texCoords[8] = {u, v, u + W / tx, v, u, v - H / ty, u + W / tx, v - H / ty};
        drawQuad(program, positions, texCoords);
    } else {
        ffVertexPointer(positions, 0, program);
        ffDrawArrays(GL_TRIANGLE_STRIP, 0, 4, program);
        ffVertexPointer(nullptr, 0, program);
    }
    glActiveTexture(GL_TEXTURE0);
    shaderRelease(program);
}

// Blends into the layer through maskShader, with the layer's base texture on unit 0 and the mask
// on unit 1. The fourth colour value tells whether a base texture is bound. The caller picks the
// source factor.
void renderLayerEraseWithMask(RenderLayer* l, uint32_t maskTexture, uint32_t sourceFactor, int flipMask) {
    if (!l || !maskTexture) return;
    renderLayerBind(l);
    ShaderProgram* program = shaderGet("maskShader");
    if (!program) return;
    shaderUse(program);
    setMatrices(0, l->width, l->height, 0);
    ffColor(l->baseColor[0], l->baseColor[1], l->baseColor[2], l->baseTexture ? 1.0f : 0.0f, 0, program);
    ffBlendFunc(sourceFactor, GL_ONE_MINUS_SRC_ALPHA);
    const float W = l->width, H = l->height;
    const float positions[8] = {0, H, W, H, 0, 0, W, 0};
    float baseCoords[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    if (l->baseTexture) {
        const float tx = l->baseTextureTileSize[0] != 0 ? l->baseTextureTileSize[0] : W;
        const float ty = l->baseTextureTileSize[1] != 0 ? l->baseTextureTileSize[1] : H;
        const float u = l->baseTextureOffset[0] / tx, v = l->baseTextureOffset[1] / ty;
        const float c[8] = {u, v, u + W / tx, v, u, v - H / ty, u + W / tx, v - H / ty};
        std::memcpy(baseCoords, c, sizeof c);
    }
    // straight puts v 0 of the mask at y 0 of the layer; flipped puts it at the largest y, as
    // drawLayer does with a layer's own texture.
    const float straight[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    const float flipped[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    ffBindTexture(l->baseTexture, 0, program);
    ffBindTexture(maskTexture, 1, program);
    ffTexCoordPointer(flipMask ? flipped : straight, 1, 0, program);
    drawQuad(program, positions, baseCoords);
    ffTexCoordPointer(nullptr, 1, 0, program);
    glActiveTexture(GL_TEXTURE0);
    shaderRelease(program);
    l->empty = 0;
}

// Draws source over the target's content rectangle, stretched to fit when sizes differ. Blending
// and opacity are replaced for the draw and restored after it; the source's tint, grain and under
// layer still take part. The target stays bound.
void renderLayerCopy(RenderLayer* target, RenderLayer* source, int flip) {
    if (!target || !source) return;
    renderLayerBind(target);
    const uint32_t src = source->blendSource, dst = source->blendDestination;
    const float opacity = source->opacity;
    source->blendSource = GL_ONE;
    source->blendDestination = GL_ZERO;
    source->opacity = 1;
    const float* c = target->contentRect;
    // A negative height starting at the far edge turns the picture over: for a rectangle from 0
    // with height 100 the quad runs from y 100 to 0.
    if (flip)
        renderLayerDraw(source, 0, c[0], c[1], c[2], c[3], c[0], c[3], c[2], -c[3]);
    else
        renderLayerDraw(source, 0, c[0], c[1], c[2], c[3], c[0], c[1], c[2], c[3]);
    source->blendSource = src;
    source->blendDestination = dst;
    source->opacity = opacity;
    target->empty = 0;
}

// At the layer's own size the texture is read directly; otherwise a temporary layer of the asked
// size is drawn with renderLayerCopy, read and freed.
void renderLayerReadPixels(RenderLayer* l, int width, int height, uint8_t* buffer) {
    if (!l || !buffer || width <= 0 || height <= 0) return;
    if (width == int(l->width) && height == int(l->height)) {
        textureReadPixels(l->texture, width, height, buffer, true);
        return;
    }
    RenderLayer* scaled = renderLayerCreate(GL_RGBA, l->baseColor, nullptr, width, height);
    renderLayerCopy(scaled, l, 0);
    textureReadPixels(scaled->texture, width, height, buffer, true);
    renderLayerFree(scaled);
}

// pixels must cover the full layer, width by height. The write does not go through
// renderLayerBind, so the change is reported here.
void renderLayerWritePixels(RenderLayer* l, const uint8_t* pixels) {
    if (!l || !pixels) return;
    textureWritePixels(l->texture, pixels, 0, 0, int(l->width), int(l->height));
    renderLayerContentChanged(l);
    l->empty = 0;
}

// ---- Animation -----------------------------------------------------------------------------

void layerAnimationSet(RenderLayer* l, LayerAnimation* animation) {
    if (!l || l->animation == animation) return;
    // The layer owns its animation, so the old one and its program reference go here. The same
    // pointer was turned away above; otherwise the animation being set would be deleted.
    if (l->animation) {
        if (l->animation->program) shaderRelease(l->animation->program);
        delete l->animation;
    }
    l->animation = animation;
}

void layerAnimationRestart(RenderLayer* l) {
    if (l && l->animation) l->animation->frame = 0;
}

void layerAnimationAdvance(RenderLayer* l, int frames) {
    if (l && l->animation) l->animation->frame += frames;
}

// No animation counts as finished. The comparison is >= because advancing by several frames can
// step over the count: 8 of 10 plus 3 is 11.
int layerAnimationFinished(const RenderLayer* l) {
    return !l || !l->animation || l->animation->frame >= l->animation->frameCount ? 1 : 0;
}

// ---- Preset value readers ------------------------------------------------------------------

int renderLayerCompositingModeFromName(const char* name) {
    if (!name) return 0;
    if (!std::strcmp(name, "multiply")) return 1;
    if (!std::strcmp(name, "screen")) return 2;
    if (!std::strcmp(name, "lighten")) return 3;
    if (!std::strcmp(name, "darken")) return 4;
    // auto has a number of its own but draws with the multiply programs, see
    // layerCompositingShaderName.
    if (!std::strcmp(name, "auto")) return 5;
    return 0;
}

// Numbers from 2 up use an alpha link in renderLayerSetAlphaMode; nonehardmix works without one.
// Unknown names give 0. multiply is 2 here but 1 among the compositing modes.
int renderLayerAlphaModeFromName(const char* name) {
    if (!name) return 0;
    if (!std::strcmp(name, "nonehardmix")) return 1;
    if (!std::strcmp(name, "multiply")) return 2;
    if (!std::strcmp(name, "hardmix")) return 3;
    if (!std::strcmp(name, "overlay")) return 4;
    if (!std::strcmp(name, "colorburn")) return 5;
    return 0;
}

// color and overlay share one mode. drawLayer adds 10 for textures that are not plain alpha, so
// modes have to stay below 10.
int renderLayerGrainModeFromName(const char* name) {
    if (!name) return 0;
    if (!std::strcmp(name, "color") || !std::strcmp(name, "overlay")) return 1;
    if (!std::strcmp(name, "hardlight")) return 2;
    return 0;
}

// Unlike the readers above, a missing or unknown name means 1, not 0. drawLayer treats 1 and 2
// alike.
int renderLayerWetFromName(const char* name) {
    if (!name) return 1;
    if (!std::strcmp(name, "false")) return 0;
    if (!std::strcmp(name, "auto")) return 2;
    return 1;
}
