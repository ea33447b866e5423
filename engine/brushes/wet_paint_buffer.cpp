/*
 * Keeps one coarse colour grid for the process, stored row by row, which deposits write and
 * samples read back. A reset has to size the grid first: until then it has no cells, so samples
 * return the empty colour and deposits change no cell. Sampling and depositing turn canvas
 * positions into cells through the same clamp.
 */
#include "engine/brushes/wet_paint_buffer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct WetPaintBuffer {
    std::vector<WetPaintColor> cells;
    int cell = 8;
    int width = 0, height = 0;
    bool used = false;
};

WetPaintBuffer& buffer() {
    static WetPaintBuffer b;
    return b;
}

// Cell coordinate of a canvas position, clamped to [0, n - 1].
float cellCoordinate(float v, int cell, int n) { return std::clamp(v / float(cell), 0.0f, float(n - 1)); }

}  // namespace

void wetBufferReset(int canvasWidth, int canvasHeight, int cell) {
    WetPaintBuffer& b = buffer();
    b.cell = cell > 0 ? cell : 8;
    // Truncation can leave a strip uncovered: 100 pixels at cell 8 give 12 cells, and positions
    // from 96 on clamp to cell 11.
    const int w = std::max(0, canvasWidth / b.cell), h = std::max(0, canvasHeight / b.cell);
    if (w != b.width || h != b.height) {
        b.width = w;
        b.height = h;
        b.cells.assign(size_t(w) * size_t(h), WetPaintColor{});
    } else {
        std::fill(b.cells.begin(), b.cells.end(), WetPaintColor{});
    }
    b.used = false;
}

WetPaintColor wetBufferSample(float x, float y) {
    const WetPaintBuffer& b = buffer();
    // Clamping does not remove a NaN, and converting one to int is undefined, so non-finite
    // positions stop here.
    if (b.width <= 0 || b.height <= 0 || !std::isfinite(x) || !std::isfinite(y)) return {};
    const int cx = int(cellCoordinate(x, b.cell, b.width));
    const int cy = int(cellCoordinate(y, b.cell, b.height));
    return b.cells[size_t(cy) * size_t(b.width) + size_t(cx)];
}

void wetBufferDeposit(const float rgba[4], float x, float y, float size) {
    WetPaintBuffer& b = buffer();
    const float d = rgba[3];
    if (!(d > 0)) {
        b.used = true;
        return;
    }
    if (b.width <= 0 || b.height <= 0 || !std::isfinite(x) || !std::isfinite(y)) return;
    const float cx = cellCoordinate(x, b.cell, b.width), cy = cellCoordinate(y, b.cell, b.height);
    // The cap keeps a huge size within int range for the conversion below; size 20 at cell 8 gives
    // 2.5, rounded to 3.
    const float cells = std::isfinite(size) ? std::min(std::round(size / float(b.cell)), 65536.0f) : 1.0f;
    const int k = std::max(1, int(cells));
    const int x0 = int(std::trunc(std::trunc(cx) - float(k) / 2)), y0 = int(std::trunc(std::trunc(cy) - float(k) / 2));
    const int xa = std::max(0, x0), xb = std::min(b.width, x0 + k);
    const int ya = std::max(0, y0), yb = std::min(b.height, y0 + k);
    b.used = true;
    WetPaintColor c{rgba[0], rgba[1], rgba[2], d};
    const float w = 1 - d;
    for (int j = ya; j < yb; ++j) {
        for (int i = xa; i < xb; ++i) {
            WetPaintColor& cell = b.cells[size_t(j) * size_t(b.width) + size_t(i)];
            // An empty cell has nothing to mix and takes the carried colour as it is.
            if (cell.r >= 0) {
                // Source-over with unpremultiplied colour: d = 0.5 over a cell alpha of 0.5 gives
                // K = 0.25 and alpha 0.75. As d is above zero, the divisor is too.
                const float K = w * cell.a;
                c.r = (cell.r * K + c.r * d) / (d + K);
                c.g = (cell.g * K + c.g * d) / (d + K);
                c.b = (cell.b * K + c.b * d) / (d + K);
                c.a = d + K;
            }
            cell = c;
        }
    }
}

int wetBufferIsClean() { return buffer().used ? 0 : 1; }

void wetBufferGridSize(int* width, int* height) {
    if (width) *width = buffer().width;
    if (height) *height = buffer().height;
}
