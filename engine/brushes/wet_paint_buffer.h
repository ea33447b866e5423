#pragma once
// The wet paint buffer: a coarse grid of float RGBA colours over the canvas that remembers
// the colours laid by stamp brushes that pick up colour, so that later dabs can mix with
// them. One per engine; cells are `cell` canvas pixels square (8). A cell whose red is
// negative is empty. Drawing thread only.

struct WetPaintColor {
    float r = -1, g = -1, b = -1, a = -1;
};

// Grid = (width / cell, height / cell) truncated; every cell empty; the used flag clears.
void wetBufferReset(int canvasWidth, int canvasHeight, int cell);
// The cell under (x, y) in canvas pixels, clamped to the grid; an empty colour when the
// grid has no cells.
WetPaintColor wetBufferSample(float x, float y);
// Blends colour (alpha = the deposit's strength) into the k x k cells around (x, y), with
// k = max(1, round(size / cell)); the colour carries from cell to cell, so a deposit smears.
void wetBufferDeposit(const float rgba[4], float x, float y, float size);
// 1 when nothing was deposited since the last reset.
int wetBufferIsClean();
// Grid size, for tests and the renderer.
void wetBufferGridSize(int* width, int* height);
