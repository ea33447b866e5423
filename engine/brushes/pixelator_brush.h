#pragma once
// The pixelator: every cell of a square grid that the stroke crosses is painted once as a
// flat square, in the brush colour or in the average colour of that cell on the paper
// (autocolor 1) or on the current layer (2). Drawing thread with the GL context.

#include <vector>

#include "engine/engine_types.h"
#include "engine/gl.h"

struct PixelatorBrush {
    BrushObject base;
    float color[4] = {0, 0, 0, 0.05f};
    float width = 12;        // cell size in canvas points, as the slider left it
    float presetWidth = 12;  // the width the preset gave
    int autocolor = 0;
    int lastCell[2] = {-1, -1};
    GLenum blendSrcFactor = 1, blendDstFactor = 0x0303;
    ShaderProgram* shader = nullptr;
    std::vector<BrushObject*> subBrushes;
    std::vector<int> drawnCells;  // x, y pairs of the cells drawn, while recording (tests)
    bool recordCells = false;
};

BrushObject* pixelatorBrushCreate();
void pixelatorBrushFree(BrushObject* pixelator);
PixelatorBrush* pixelatorCast(BrushObject* brush);

// The preset's width (also the current one).
void pixelatorSetWidth(BrushObject* pixelator, float width);
// The width slider x in [0, 1]: width = preset width x (min + (max - min) x x) with the
// preset's slider bounds.
void pixelatorSetWidthFromSlider(BrushObject* pixelator, float x);
float pixelatorWidth(BrushObject* pixelator);
void pixelatorSetColor(BrushObject* pixelator, const float rgba[4]);
void pixelatorSetBlendFactors(BrushObject* pixelator, GLenum source, GLenum destination);
void pixelatorSetAutocolor(BrushObject* pixelator, int autocolor);
// Bound parameters: "width", "color.r", "color.g", "color.b", "color.a".
void pixelatorSetBoundParameter(void* pixelator, const char* key, float value, float distance);
