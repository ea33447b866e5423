#pragma once
// The stamp brush `Brush`: turns the points of a stroke into textured, rotated, squashed and
// jittered quads ("dabs") gathered 64 to a batch and drawn with one indexed draw per batch,
// with optional colour pick-up from the wet paint buffer and a look of its own for taps.
//
// Coordinates are canvas points; the brush draws into whatever framebuffer is bound, with
// the projection its binder set. Drawing thread with the GL context current.
//
// Random numbers (rand(), seeded at creation, see brushSetRandomSeed) are consumed in this
// order, which a replay depends on:
//   beginStroke: brush texture offset x, y (textureInBrushSpace); jitter targets across,
//     along, size for "previous" then for "next" (position or size jitter), then the jitter
//     period (jittersFlowVariance > 0).
//   each dab: jitter shifts (across, along, size; then the period when it is drawn again),
//     angle jitter, opacity jitter, tilt scatter along then across (stylus flag only).
//   each batch draw: the dab texture, when the list holds more than one.
//   drawTap: angle, position x, position y, opacity, size (each only when its jitter is set).

#include <string>
#include <vector>

#include "engine/engine_types.h"
#include "engine/gl.h"

struct ShaderProgram;

struct DabTexture {
    std::string name;  // registry name; empty when the load failed (id 0)
    GLuint id = 0;
};

struct Brush {
    BrushObject base;  // first: base.ops is this brush's own table

    // Parameters (preset attribute names in comments where they differ).
    float color[4] = {0, 0, 0, 0.05f};
    float brushWidth = 16;
    float dabScale = 1;
    // The part of the dab texture's side its non-zero pixels take (with a pixel on each side
    // for filtering); 1 for dab images.
    float dabVisible = 1;
    float flow = 0.05f;
    float squash = 1;
    float rotationCos = 1, rotationSin = 0;
    bool oriented = false;
    float period = 10;
    bool autoOriented = false;
    bool pencilOriented = false;
    float pencilRotationCos = 1, pencilRotationSin = 0;
    float tiltMinimum = 0, tiltScaleX = 0, tiltScaleY = 0, tiltScatterX = 0, tiltScatterY = 0, tiltFlow = 0;
    float sizeJitter = 0, positionJitter = 0, angleJitter = 0, opacityJitter = 0;
    float jittersFlow = 0, jittersFlowVariance = 0;
    std::string dabKey;  // brushName as given, or the procedural dab's registry name
    std::vector<DabTexture> dabs;
    std::string textureName;
    GLuint texture = 0;
    float textureStepX = 1, textureStepY = 1;
    float textureOffsetX = 0, textureOffsetY = 0;
    int textureMode = 0;
    float textureBlendFactor = 0;
    bool textureHasColor = false;
    bool textureInBrushSpace = false;
    bool textureInverted = false;
    GLenum blendFunc = 0x8006;  // GL_FUNC_ADD
    GLenum blendSrcFactor = 1;  // GL_ONE
    GLenum blendDstFactor = 0x0303;  // GL_ONE_MINUS_SRC_ALPHA
    ShaderProgram* shader = nullptr;
    bool shaderZeroOutside = false;  // the program draws nothing where the dab is transparent
    bool debug = false;
    float mixColor = 0, mixRateIn = 0, mixRateOut = 0;
    int mixPeriod = 5;
    bool mixWithTransparency = false;
    float mixStartDistance = 0;

    float tapColor[4] = {0, 0, 0, 0.05f};
    float tapWidth = 16;
    float tapSquash = 1;
    float tapRotationCos = 1, tapRotationSin = 0;
    ShaderProgram* tapShader = nullptr;
    bool tapShaderZeroOutside = false;
    GLenum tapBlendSrcFactor = 1, tapBlendDstFactor = 0x0303;
    std::string tapDabKey;
    std::vector<DabTexture> tapDabs;
    float tapDabScale = 1;
    float tapDabVisible = 1;
    float tapSizeJitter = 0, tapPositionJitter = 0, tapAngleJitter = 0, tapOpacityJitter = 0;
    float smudgeRate = 0;  // stored only

    // Per-stroke state.
    float cursorX = 0, cursorY = 0;
    float radius = 0, alpha = 0;
    float angle = 0;
    float altitude = 0, tilt = 0;
    float leftover = 0;
    float strokeDistance = 0;
    float jitterPrevious[3] = {0, 0, 1}, jitterNext[3] = {0, 0, 1};  // across, along, size
    float jitterTravelled = 0, jitterPeriod = 0;
    bool jitterFresh = false;  // targets drawn at beginStroke, not yet used by a dab
    float pickup[4] = {0, 0, 0, 0}, lastSample[4] = {0, 0, 0, 0};
    int pickupCountdown = 0;
    float pickupDistance = 0;
    bool firstPickup = false;
    int autoCountdown = 0;
    int drawnCount = 0, pendingCount = 0;
    bool firstSegment = true, startDabPending = true, nothingDrawn = true, tapPending = false, batchSetUp = false;

    RenderLayer* target = nullptr;
    std::vector<RenderLayer*> targetList;
    std::vector<BrushObject*> subBrushes;
};

// ---- Life ------------------------------------------------------------------------------

BrushObject* brushCreate();  // null when it cannot be allocated
void brushFree(BrushObject* brush);
// The Brush behind an object, or null when it is another kind.
Brush* brushCast(BrushObject* brush);

// ---- The two process-wide dab batches ---------------------------------------------------

// A batch is drawn when it holds kBrushBatchDabs dabs if the brush draws in two passes
// (GL_MAX) or picks one of several dab textures per batch: there the batch's extent shapes
// the result. Any other brush's dabs land in order within one draw just as across draws, so
// its batch holds up to kBrushBatchCapacity.
constexpr int kBrushBatchDabs = 64;
constexpr int kBrushBatchCapacity = 1024;
struct DabBatch {
    float positions[kBrushBatchCapacity * 4 * 2];
    float colors[kBrushBatchCapacity * 4 * 4];
    float textureCoordinates[kBrushBatchCapacity * 4 * 2];  // brush texture
    float textureFactors[kBrushBatchCapacity * 4 * 4];
    float dabCoordinates[kBrushBatchCapacity * 4 * 2];  // dab texture
};
// 0 ordinary drawing, 1 the alpha pass of a dual brush; wrappers select before forwarding.
void brushSelectBatch(int index);
int brushSelectedBatch();
DabBatch& brushBatch(int index);
// The dabs a batch of this brush holds before it is drawn.
int brushBatchLimit(const Brush* b);
// Whether batches may hold more than kBrushBatchDabs where that draws the same pixels (on
// unless a test compares the two).
void brushSetLargeBatches(bool large);
// The fixed index list (6 per quad) and dab texture coordinates (0,0)(0,1)(1,0)(1,1).
const uint16_t* brushBatchIndices();
const float* brushDabTextureCoordinates();

// The draw calls brushes make, recorded while `recording` is set (tests): the count of
// indices of each draw.
struct BrushDrawStats {
    bool recording = false;
    std::vector<int> indexCounts;
    int maxEquationDraws = 0;  // draws run with the GL_MAX equation
};
BrushDrawStats& brushDrawStats();

// ---- Parameters (the preset loader calls these; plain numbers are stored directly) ------

void brushSetRotation(Brush* b, float radians);
void brushSetPencilRotation(Brush* b, float radians);
void brushSetTapRotation(Brush* b, float radians);
// ':'-separated dab files, or "brushDab:<blur>" (procedural, made for the current width).
void brushSetBrushName(Brush* b, const char* name);
void brushSetTapBrushName(Brush* b, const char* name);
void brushSetTextureName(Brush* b, const char* name);
void brushSetTapShader(Brush* b, const char* programName);
// The texture blend-mode number of a name: "darken" 0 ... "exclusion" 15, else 16.
int brushTextureModeFromName(const char* name);

// The bound-parameter setter: "brushWidth", "color.r", "color.g", "color.b", "color.a",
// "textureBlendFactor"; other keys are ignored.
void brushSetBoundParameter(void* brush, const char* key, float value, float distance);

// ---- What the renderer's setters use ---------------------------------------------------

// Writes red, green and blue into the colour and tap colour and into every vertex colour of
// the selected batch (alpha untouched).
void brushApplyColor(BrushObject* brush, float r, float g, float b);
void brushSetAlpha(BrushObject* brush, float alpha);  // colour and tap alpha
void brushSetWidth(BrushObject* brush, float width, float tapWidth);
float brushWidth(BrushObject* brush);
float brushTapWidth(BrushObject* brush);
float brushPositionJitter(BrushObject* brush);
float brushMixRateIn(BrushObject* brush);
float brushTapAlpha(BrushObject* brush);

// ---- Procedural dabs -------------------------------------------------------------------

// The coverage of a disc of diameter n pixels blurred by a Gaussian of radius sigma, centred
// in a square single-channel image whose side is a power of two, at least 64 and at least
// the blurred disc. Returns the side.
int brushDabGenerate(int n, float sigma, std::vector<uint8_t>& pixels);
// The side of the square around the centre outside which that image is zero.
int brushDabExtent(int n, float sigma);
// Whether dab quads cover only the visible part of their texture where that draws the same
// pixels (on unless a test compares the two).
void brushSetFitDabQuads(bool fit);
