// Scanline flood fill with coverage.

#include "engine/flood_fill.h"

#include <algorithm>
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

    float coverageAt(int x, int row) const {
        float p[4];
        floodFillUnpremultiply(pixels + (size_t(row) * width + x) * 4, p);
        return floodFillCoverage(reference, p, alphaRegime, tolerance);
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
        write(x, row, value(c));
        int left = x - 1;
        for (; left >= 0; --left) {
            const float cl = coverageAt(left, row);
            if (!(cl > 0)) break;
            write(left, row, value(cl));
        }
        if (alphaRegime && left >= 0) {
            write(left, row, 255);
            if (left - 1 >= 0) write(left - 1, row, 255);
            left -= 2;
        }
        int right = x + 1;
        for (; right < width; ++right) {
            const float cr = coverageAt(right, row);
            if (!(cr > 0)) break;
            write(right, row, value(cr));
        }
        if (alphaRegime && right < width) {
            write(right, row, 255);
            if (right + 1 < width) write(right + 1, row, 255);
            right += 2;
        }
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

int floodFillRegion(uint8_t* mask, const uint8_t* pixels, int width, int height, float x, float y) {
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

    if (r.alphaRegime) {
        std::vector<uint8_t> before(size_t(width) * height);
        for (size_t p = 0; p < before.size(); ++p) before[p] = mask[p * 4];
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                bool on = false;
                for (int dy = -1; dy <= 1 && !on; ++dy)
                    for (int dx = -1; dx <= 1 && !on; ++dx) {
                        const int yy = row + dy, xx = col + dx;
                        if (yy >= 0 && yy < height && xx >= 0 && xx < width && before[size_t(yy) * width + xx] >= 128)
                            on = true;
                    }
                std::memset(mask + (size_t(row) * width + col) * 4, on ? 255 : 0, 4);
            }
    }
    return r.alphaRegime;
}
