#pragma once
// The smudge brush: pushes paint along the stroke. At the stroke's start it copies the
// target's pixels into a buffer of its own, carries a square patch of them along the path,
// blends the patch back at every step, and uploads the changed rectangle when flushed. It
// stamps no dabs and draws into the current layer directly. Pixel buffers are RGBA bytes,
// rows bottom first (as layer textures are read).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_types.h"

struct SmudgeBrush {
    BrushObject base;
    int targetWidth = 0, targetHeight = 0;
    uint32_t targetTexture = 0;
    std::vector<uint8_t> layer;   // copy of the target
    std::vector<uint8_t> upload;  // the dirty block, packed
    int dirty[4] = {-1, 0, 0, 0};  // x, y, width, height; x = -1: empty
    bool carrying = false;
    bool pickupPending = false;  // the patch size changed: pick up again without a reset
    float cursorX = 0, cursorY = 0;
    std::vector<uint8_t> sample, carried, jittered, result;
    std::string brushName;
    std::vector<std::vector<uint8_t>> masks;   // n x n per rotation
    std::vector<std::vector<int>> indexMaps;   // only with more than one rotation
    int width = 32;  // patch width w, pixels
    int n = 32;      // patch size
    int rotations = 1;
    float opacity = 1, flow = 0.05f, rate = 0.3f, angleJitter = 0, positionJitter = 0;
    bool alphaLocked = false;
};

BrushObject* smudgeBrushCreate();
void smudgeBrushFree(BrushObject* smudge);
SmudgeBrush* smudgeCast(BrushObject* brush);  // null for another kind

void smudgeSetBrushName(BrushObject* smudge, const char* name);
// Width in canvas units: the patch is ceil(v x the smaller content scale) pixels; the masks
// are rebuilt only when that changes.
void smudgeSetWidth(BrushObject* smudge, float width);
void smudgeSetAngleJitter(BrushObject* smudge, float jitter);
void smudgeSetFlow(BrushObject* smudge, float flow);
void smudgeSetPositionJitter(BrushObject* smudge, float jitter);
void smudgeSetRate(BrushObject* smudge, float rate);
void smudgeSetOpacity(BrushObject* smudge, float opacity);
float smudgeRate(BrushObject* smudge);
float smudgeOpacity(BrushObject* smudge);
float smudgeSize(BrushObject* smudge);  // width / the smaller content scale
// Bound parameters: "width" (as smudgeSetWidth); other keys are ignored.
void smudgeSetBoundParameter(void* smudge, const char* key, float value, float distance);

// The blend of one patch step, over n x n RGBA blocks: carried takes in the sample by
// (1 - rate), then result = mix(base, carried at the rotation's source pixel, e) with
// e = opacity x mask / 255 (mask null: opacity), times the sample's alpha / 255 when
// alphaLocked. indexMap may be null.
void smudgeBlendPatch(int n, const uint8_t* sample, const uint8_t* base, uint8_t* carried, uint8_t* result,
                      const uint8_t* mask, const int* indexMap, float opacity, float rate, bool alphaLocked);

// The walk and flush on the CPU copy, without GL (tests and benchmarks): the target is a
// width x height buffer (rows bottom first) taken over as the layer copy.
void smudgeBeginOnPixels(BrushObject* smudge, const uint8_t* pixels, int width, int height, bool alphaLocked);
// The changed block since the last call: false when nothing changed.
bool smudgeTakeDirty(BrushObject* smudge, int rect[4]);
