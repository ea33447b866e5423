#pragma once
// RenderLayer: the engine's unit of pixels. An RGBA texture (premultiplied, bottom row
// first) with its own framebuffer, plus what it takes to composite it: an optional under
// layer blended by the layer's program, a compositing mode, an alpha mode with a link to the
// alpha layer, three grain slots, tint, opacity, a colouring mask and an optional animation.
//
// Drawing uses a y-down window (x, y, w, h) that becomes the whole viewport and a destination
// rectangle in the same units; a layer drawn into its own content rectangle is copied pixel
// for pixel, and a negative destination width or height mirrors it.

#include <cstddef>
#include <cstdint>
#include <string>

struct ShaderProgram;
struct RenderLayer;

struct GrainSlot {
    std::string textureName;  // empty: no texture
    uint32_t texture = 0;
    uint32_t format = 0;
    float factor = 0;
    float angle = 0;
    float offset[2] = {0, 0};
    float tileSize[2] = {0, 0};
    uint32_t mode = 0;  // 0 plain, 1 colour or overlay, 2 hard light
};

struct LayerAnimation {
    int32_t frameCount = 0;
    int32_t frame = 0;
    ShaderProgram* program = nullptr;  // one reference held
    // Sets the program's own uniforms; returns the number of colour uniforms it used.
    int (*setUniforms)(LayerAnimation* animation, RenderLayer* layer) = nullptr;
    void* userData = nullptr;
};

struct RenderLayer {
    RenderLayer* alphaLink = nullptr;   // not owned
    RenderLayer* underLayer = nullptr;  // not owned
    uint32_t compositingMode = 0;
    uint32_t alphaMode = 0;
    uint8_t wet = 0;
    ShaderProgram* program = nullptr;   // one reference held
    float baseColor[4] = {0, 0, 0, 0};
    float width = 0, height = 0;
    std::string baseTextureName;        // empty: none
    uint32_t baseTexture = 0;
    float baseTextureOffset[2] = {0, 0};
    float baseTextureTileSize[2] = {0, 0};
    float maskColor[4] = {1, 1, 1, 1};  // alpha -1: no mask colour
    std::string maskFileName;
    uint8_t maskSampling = 1;
    uint8_t ownsMaskLayer = 0;
    RenderLayer* maskLayer = nullptr;
    uint32_t texture = 0;
    std::string textureName;            // registry name of the layer's own texture
    uint32_t framebuffer = 0;
    GrainSlot grains[3];
    uint32_t blendSource = 1, blendDestination = 0;  // GL_ONE, GL_ZERO
    uint32_t format = 0;
    float tint[3] = {1, 1, 1};
    float opacity = 1;
    float contentRect[4] = {0, 0, 0, 0};
    float viewRect[4] = {0, 0, 0, 0};
    uint8_t hidden = 0;
    uint8_t empty = 1;
    uint8_t eraser = 0;
    uint8_t applyAlphaLock = 0;
    uint8_t alphaLocked = 0;
    uint8_t keepTargetAlpha = 0;  // draws of this layer leave the target's alpha channel as it is
    LayerAnimation* animation = nullptr;  // owned
    // Counts the changes to the pixels that no one has said the extent of (every bind for
    // drawing, every whole write); the frame recomposites everything when it moves.
    uint32_t contentGeneration = 0;
    // Counts every change to the pixels, declared or not (binds, whole writes, rectangle
    // writes), and names the layer among every layer the process made: what the frame's copy
    // of the layers under the current one compares.
    uint32_t pixelGeneration = 0;
    uint64_t serial = 0;
};

// Lifetime and binding.
RenderLayer* renderLayerCreate(uint32_t format, const float baseColor[4], const uint8_t* pixels, int width,
                               int height);
RenderLayer* renderLayerCreateFromTexture(const char* assetName, float aspect);
void renderLayerFree(RenderLayer* layer);
// Binds the layer's framebuffer for drawing (which counts as a change of its pixels).
void renderLayerBind(RenderLayer* layer);
// A change to the layer's pixels whose extent nobody declares (see composite_changes.h).
inline void renderLayerContentChanged(RenderLayer* layer) {
    if (!layer) return;
    ++layer->contentGeneration;
    ++layer->pixelGeneration;
}
void renderLayerClear(RenderLayer* layer, int alsoLinked);

// Compositing settings; each reselects the program.
void renderLayerSetUnderLayer(RenderLayer* layer, RenderLayer* under);
void renderLayerSetCompositingMode(RenderLayer* layer, uint32_t mode);
void renderLayerSetAlphaMode(RenderLayer* layer, uint32_t mode, RenderLayer* alphaLayer);
void renderLayerSetEraser(RenderLayer* layer, int eraser);
void layerSetGrainTexture(RenderLayer* layer, int slot, const char* name);
void renderLayerSetGrainFactor(RenderLayer* layer, int slot, float factor);
// Reselects the program from the layer's inputs (run by every setter above).
void layerSelectCompositingShader(RenderLayer* layer);
// The program name the inputs select.
const char* layerCompositingShaderName(const RenderLayer* layer);

// Other state.
void renderLayerSetBaseTexture(RenderLayer* layer, const char* name);
void renderLayerSetMaskLayer(RenderLayer* layer, RenderLayer* mask, int owned);
void renderLayerSetMaskFileName(RenderLayer* layer, const char* name);
void renderLayerSetMaskSampling(RenderLayer* layer, int sampling);
void renderLayerSampleMask(RenderLayer* layer, float x, float y);  // layer pixels, y from the top
int renderLayerNeedsBlending(const RenderLayer* layer);
int renderLayerGrainActive(const RenderLayer* layer, int slot);
// A document layer's mode kept as blend factors: 0 normal, 1 multiply, 2 screen.
void renderLayerSetBlendMode(RenderLayer* layer, int mode);
int renderLayerBlendMode(const RenderLayer* layer);

// Drawing.
void renderLayerDraw(RenderLayer* layer, int linear, float windowX, float windowY, float windowW, float windowH,
                     float destX, float destY, float destW, float destH);
// renderLayerDraw under each of `count` scissor boxes (four ints each: x, y, width, height in
// pixels; not overlapping), leaving the scissor test on. A texture the bound framebuffer draws into is
// copied once, before any box is drawn (only their bounding box when the draw maps pixel for
// pixel), not once a box: each copy would first wait for the draws before it.
void renderLayerDrawInBoxes(RenderLayer* layer, int linear, float windowX, float windowY, float windowW,
                            float windowH, float destX, float destY, float destW, float destH, const int* boxes,
                            size_t count);
void renderLayerDrawUnlinked(RenderLayer* layer, int linear, float windowX, float windowY, float windowW,
                             float windowH, float destX, float destY, float destW, float destH);
void renderLayerBindAlphaLink(RenderLayer* layer);
void renderLayerFillWithTexture(RenderLayer* layer, uint32_t texture, const float color[4], float offsetX,
                                float offsetY, float tileW, float tileH);
void renderLayerEraseWithMask(RenderLayer* layer, uint32_t maskTexture, uint32_t sourceFactor, int flipMask);
void renderLayerCopy(RenderLayer* target, RenderLayer* source, int flip);
// Layers over textures kept from one use to the next (a fresh texture of a layer's size costs
// more to map in than most passes over it): a fresh record (transparent, default settings)
// over the texture kept under `name`, made width x height if it is not. Its pixels are what
// its last user left (zero the first time). renderLayerFree frees the record; the texture
// stays until renderLayerReleaseScratch. Without a name or a texture to keep, a fresh layer
// (renderLayerCreate).
RenderLayer* renderLayerCreateOverKept(const char* name, int width, int height);
// A CPU buffer of at least `bytes` for a whole layer's pixels, kept from one use to the next
// (fresh pages cost about as much as reading them); uninitialised. One user at a time, on the
// drawing thread; valid until the next call.
uint8_t* renderLayerScratchPixels(size_t bytes);
// Frees the copies kept for draws that read the layer they draw into, the kept textures and
// the CPU buffer (at reset).
void renderLayerReleaseScratch();
// Top row first; scales (nearest) when the size differs from the layer's.
void renderLayerReadPixels(RenderLayer* layer, int width, int height, uint8_t* buffer);
// Writes canvas-order pixels (first row = bottom row) over the whole layer.
void renderLayerWritePixels(RenderLayer* layer, const uint8_t* pixels);

// Animation.
void layerAnimationSet(RenderLayer* layer, LayerAnimation* animation);
void layerAnimationRestart(RenderLayer* layer);
void layerAnimationAdvance(RenderLayer* layer, int frames);
int layerAnimationFinished(const RenderLayer* layer);

// Preset value readers.
int renderLayerCompositingModeFromName(const char* name);
int renderLayerAlphaModeFromName(const char* name);
int renderLayerGrainModeFromName(const char* name);
int renderLayerWetFromName(const char* name);
