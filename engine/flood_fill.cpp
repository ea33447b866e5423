// Scanline flood fill with coverage.

#include "engine/flood_fill.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

namespace {

struct Segment {
    int row, parent, left, right;  // the columns strictly between left and right
};

struct Region {
    const uint8_t* pixels;
    uint8_t* mask;
    std::vector<uint8_t> visited;  // covered, or bled into
    int width, height;
    float reference[4];
    int alphaRegime;
    float tolerance;
    // The alpha regime's coverage depends on the alpha byte alone: one entry per byte.
    float alphaCoverage[256] = {};
    // The colour regime's last pixel and its coverage: neighbours are often the same colour.
    uint32_t lastPixel = 0;
    float lastCoverage = 0;
    bool haveLast = false;
    // The columns and rows written so far (inclusive).
    int minX = INT32_MAX, maxX = -1, minRow = INT32_MAX, maxRow = -1;

    void touched(int from, int to, int row) {  // columns from..to inclusive
        minX = std::min(minX, from);
        maxX = std::max(maxX, to);
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
    }

    void prepare() {
        if (!alphaRegime) return;
        for (int a = 0; a < 256; ++a) {
            const uint8_t px[4] = {0, 0, 0, uint8_t(a)};
            float p[4];
            floodFillUnpremultiply(px, p);
            alphaCoverage[a] = floodFillCoverage(reference, p, 1, tolerance);
        }
    }
    float coverageAt(int x, int row) {
        const uint8_t* px = pixels + (size_t(row) * width + x) * 4;
        if (alphaRegime) return alphaCoverage[px[3]];
        uint32_t bytes;
        std::memcpy(&bytes, px, 4);
        if (haveLast && bytes == lastPixel) return lastCoverage;
        float p[4];
        floodFillUnpremultiply(px, p);
        lastPixel = bytes;
        lastCoverage = floodFillCoverage(reference, p, 0, tolerance);
        haveLast = true;
        return lastCoverage;
    }
    void write(int x, int row, uint8_t v) {
        std::memset(mask + (size_t(row) * width + x) * 4, v, 4);
        visited[size_t(row) * width + x] = 1;
    }
    uint8_t value(float c) const {
        if (alphaRegime) return 255;
        const float v = std::trunc(c * 255.0f);
        return uint8_t(std::clamp(v, 0.0f, 255.0f));
    }

    // Returns whether (x, row) is covered; the span's bounds are the first uncovered columns
    // (-1 or width past an edge), moved two further where the alpha regime bled.
    bool span(int x, int row, int* leftBound, int* rightBound) {
        const float c = coverageAt(x, row);
        if (!(c > 0)) return false;
        if (alphaRegime) return alphaSpan(x, row, leftBound, rightBound);
        write(x, row, value(c));
        int left = x - 1;
        for (; left >= 0; --left) {
            const float cl = coverageAt(left, row);
            if (!(cl > 0)) break;
            write(left, row, value(cl));
        }
        int right = x + 1;
        for (; right < width; ++right) {
            const float cr = coverageAt(right, row);
            if (!(cr > 0)) break;
            write(right, row, value(cr));
        }
        touched(left + 1, right - 1, row);
        *leftBound = left;
        *rightBound = right;
        return true;
    }

    // The alpha regime's span: every covered pixel is 255, so the run is found first and
    // written at once, with two pixels of bleed at each end that is not the layer's edge.
    bool alphaSpan(int x, int row, int* leftBound, int* rightBound) {
        const uint8_t* rowPixels = pixels + size_t(row) * width * 4;
        int left = x - 1;
        while (left >= 0 && alphaCoverage[rowPixels[size_t(left) * 4 + 3]] > 0) --left;
        int right = x + 1;
        while (right < width && alphaCoverage[rowPixels[size_t(right) * 4 + 3]] > 0) ++right;
        int from = left + 1, to = right;  // written columns, to exclusive
        if (left >= 0) {
            from = std::max(left - 1, 0);
            left -= 2;
        }
        if (right < width) {
            to = std::min(right + 2, width);
            right += 2;
        }
        const size_t at = size_t(row) * width + size_t(from);
        std::memset(mask + at * 4, 255, size_t(to - from) * 4);
        std::memset(visited.data() + at, 1, size_t(to - from));
        touched(from, to - 1, row);
        *leftBound = left;
        *rightBound = right;
        return true;
    }
};

}  // namespace

void floodFillUnpremultiply(const uint8_t pixel[4], float out[4]) {
    const float a = pixel[3] / 255.0f;
    for (int i = 0; i < 3; ++i) out[i] = pixel[3] > 0 ? (pixel[i] / 255.0f) / a : pixel[i] / 255.0f;
    out[3] = a;
}

float floodFillCoverage(const float reference[4], const float pixel[4], int alphaRegime, float tolerance) {
    float d;
    if (alphaRegime) {
        d = std::fabs(reference[3] - pixel[3]);
    } else {
        if (pixel[3] <= 0) return 0;
        d = std::max({std::fabs(reference[0] - pixel[0]), std::fabs(reference[1] - pixel[1]),
                      std::fabs(reference[2] - pixel[2])});
    }
    if (tolerance > 0) {
        const float v = 1.5f - d / tolerance;
        if (v <= 0) return 0;
        if (v < 0.5f) return 2 * v;
        return 1;
    }
    return d <= tolerance ? 1.0f : 0.0f;
}

int floodFillRegion(uint8_t* mask, const uint8_t* pixels, int width, int height, float x, float y, int bounds[4]) {
    if (bounds) bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0;
    if (!mask || !pixels || width <= 0 || height <= 0) return -1;
    std::memset(mask, 0, size_t(width) * height * 4);
    auto clampInt = [](float v, int hi) {
        if (!(v >= 0)) return 0;  // also NaN
        return v >= float(hi) ? hi : int(std::trunc(v));
    };
    // The pixel under y (from the top), counted from the bottom row.
    const int seedRow = height - 1 - clampInt(std::floor(y), height - 1);
    const int seedColumn = clampInt(x, width - 1);

    Region r{pixels, mask, std::vector<uint8_t>(size_t(width) * height, 0), width, height, {}, 0, 0};
    const uint8_t* seed = pixels + (size_t(seedRow) * width + seedColumn) * 4;
    floodFillUnpremultiply(seed, r.reference);
    r.alphaRegime = seed[3] == 0 ? 1 : 0;
    r.tolerance = r.alphaRegime ? kFloodFillAlphaTolerance : kFloodFillColorTolerance;
    r.prepare();

    std::deque<Segment> pending;
    pending.push_back({seedRow, seedRow, seedColumn - 1, seedColumn + 1});
    while (!pending.empty()) {
        const Segment s = pending.front();
        pending.pop_front();
        const int last = std::min(s.right - 1, width - 1);
        for (int i = std::max(s.left + 1, 0); i <= last; ++i) {
            if (r.visited[size_t(s.row) * width + i]) continue;
            int l, rb;
            if (!r.span(i, s.row, &l, &rb)) continue;
            for (int neighbour : {s.row + 1, s.row - 1}) {
                if (neighbour < 0 || neighbour >= height) continue;
                if (neighbour == s.parent) {
                    if (l < s.left) pending.push_back({neighbour, s.row, l, s.left + 1});
                    if (!(s.right >= rb)) pending.push_back({neighbour, s.row, s.right - 1, rb});
                } else {
                    pending.push_back({neighbour, s.row, l, rb});
                }
            }
            i = rb;
        }
    }

    if (r.alphaRegime && r.maxX >= r.minX && r.maxRow >= r.minRow) {
        // The dilation reaches one pixel further.
        r.minX = std::max(r.minX - 1, 0);
        r.maxX = std::min(r.maxX + 1, width - 1);
        r.minRow = std::max(r.minRow - 1, 0);
        r.maxRow = std::min(r.maxRow + 1, height - 1);
        const int within[4] = {r.minX, r.minRow, r.maxX - r.minX + 1, r.maxRow - r.minRow + 1};
        floodFillDilate(mask, width, height, within);
    }
    if (bounds && r.maxX >= r.minX && r.maxRow >= r.minRow) {
        bounds[0] = r.minX;
        bounds[1] = r.minRow;
        bounds[2] = r.maxX - r.minX + 1;
        bounds[3] = r.maxRow - r.minRow + 1;
    }
    return r.alphaRegime;
}

void floodFillDilate(uint8_t* mask, int width, int height, const int within[4]) {
    if (!mask || width <= 0 || height <= 0) return;
    const int x0 = std::max(within[0], 0), x1 = std::min(within[0] + within[2], width);  // x1, r1 exclusive
    const int r0 = std::max(within[1], 0), r1 = std::min(within[1] + within[3], height);
    if (x1 <= x0 || r1 <= r0) return;
    const size_t columns = size_t(x1 - x0), w = size_t(width);
    // Along rows: whether a pixel or a neighbour in its row has half coverage. Outside the
    // rectangle every byte is 0, so its neighbours there count as uncovered.
    std::vector<uint8_t> across(columns * size_t(r1 - r0));
    std::vector<uint8_t> on(columns + 2);
    for (int row = r0; row < r1; ++row) {
        const uint8_t* m = mask + (size_t(row) * w + size_t(x0)) * 4;
        for (size_t c = 0; c < columns; ++c) on[c + 1] = m[c * 4] >= 128 ? 1 : 0;
        uint8_t* out = across.data() + size_t(row - r0) * columns;
        for (size_t c = 0; c < columns; ++c) out[c] = on[c] | on[c + 1] | on[c + 2];
    }
    // Along columns, written as whole pixels.
    for (int row = r0; row < r1; ++row) {
        const uint8_t* here = across.data() + size_t(row - r0) * columns;
        const uint8_t* below = row > r0 ? here - columns : nullptr;
        const uint8_t* above = row + 1 < r1 ? here + columns : nullptr;
        uint8_t* out = mask + (size_t(row) * w + size_t(x0)) * 4;
        for (size_t c = 0; c < columns; ++c) {
            const uint8_t v = here[c] | (below ? below[c] : 0) | (above ? above[c] : 0);
            const uint32_t px = v ? 0xffffffffu : 0u;
            std::memcpy(out + c * 4, &px, 4);
        }
    }
}
