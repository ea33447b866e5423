// Scanline flood fill with coverage.
//
// The fill works on one byte per pixel (the plane) and writes the RGBA mask once at the end,
// expanding each byte into a pixel (and dilating on the way in the alpha regime): the mask is
// a full layer of four bytes a pixel, so every pass over it costs.

#include "engine/flood_fill.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct Segment {
    int row, parent, left, right;  // the columns strictly between left and right
};

// Rows [r0, r1) and columns [x0, x1), exclusive ends.
struct Box {
    int x0, x1, r0, r1;
    size_t columns() const { return size_t(x1 - x0); }
};

// out[c] = a[c] | b[c] | c[c] for n bytes.
void orOfThree(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t* c, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_or_si128(va, vb), vc));
    }
#endif
    for (; i < n; ++i) out[i] = a[i] | b[i] | c[i];
}

// Each byte of values becomes a pixel of four equal bytes.
void expandToPixels(uint8_t* out, const uint8_t* values, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        const __m128i lo = _mm_unpacklo_epi8(v, v), hi = _mm_unpackhi_epi8(v, v);
        __m128i* o = reinterpret_cast<__m128i*>(out + i * 4);
        _mm_storeu_si128(o, _mm_unpacklo_epi16(lo, lo));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo, lo));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(hi, hi));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(hi, hi));
    }
#endif
    for (; i < n; ++i) {
        const uint32_t px = uint32_t(values[i]) * 0x01010101u;
        std::memcpy(out + i * 4, &px, 4);
    }
}

// The mask's pixels outside the box become 0.
void clearOutside(uint8_t* mask, int width, int height, const Box& box) {
    const size_t w = size_t(width);
    std::memset(mask, 0, size_t(box.r0) * w * 4);
    std::memset(mask + size_t(box.r1) * w * 4, 0, size_t(height - box.r1) * w * 4);
    for (int row = box.r0; row < box.r1; ++row) {
        uint8_t* out = mask + size_t(row) * w * 4;
        std::memset(out, 0, size_t(box.x0) * 4);
        std::memset(out + size_t(box.x1) * 4, 0, (w - size_t(box.x1)) * 4);
    }
}

// The mask's pixels inside the box from a plane of bytes that are 0 or 255 (planeRow(row)
// gives the box's part of a row), dilated by one pixel: 255 where a byte of the 3 x 3 box
// around a pixel is 255, bytes outside the box counting as 0.
template <class PlaneRow>
void writeDilated(uint8_t* mask, int width, const Box& box, PlaneRow planeRow) {
    const size_t columns = box.columns();
    // The plane's rows ORed along the row, for the row below, this one and the one above
    // (a row of zeros past the box's edges).
    std::vector<uint8_t> rows(4 * columns, 0), line(columns + 2, 0), values(columns);
    const uint8_t* zero = rows.data() + 3 * columns;
    uint8_t* ring[3] = {rows.data(), rows.data() + columns, rows.data() + 2 * columns};
    auto across = [&](int row, uint8_t* out) {
        std::memcpy(line.data() + 1, planeRow(row), columns);
        orOfThree(out, line.data(), line.data() + 1, line.data() + 2, columns);
    };
    const uint8_t* below = zero;
    const uint8_t* here = ring[0];
    across(box.r0, ring[0]);
    for (int row = box.r0, next = 1; row < box.r1; ++row, next = (next + 1) % 3) {
        const uint8_t* above = zero;
        if (row + 1 < box.r1) {
            across(row + 1, ring[next]);
            above = ring[next];
        }
        orOfThree(values.data(), below, here, above, columns);
        expandToPixels(mask + (size_t(row) * size_t(width) + size_t(box.x0)) * 4, values.data(), columns);
        below = here;
        here = above;
    }
}

struct Region {
    const uint8_t* pixels;
    int width, height;
    // Per pixel, the mask's value: in the alpha regime 255 wherever the region was written
    // (covered or bled into), which is also what it has visited.
    uint8_t* plane = nullptr;
    // The colour regime's visited pixels: coverage below 1/255 writes 0 yet counts.
    uint8_t* visited = nullptr;
    std::vector<uint8_t> own;  // both, when the caller lends no room
    float reference[4];
    int alphaRegime;
    float tolerance;
    // The alpha regime's coverage depends on the alpha byte alone: whether each is covered.
    uint8_t alphaCovered[256] = {};
    // Coverage falls with the alpha byte, so the covered bytes are those below a limit (0
    // when that does not hold, and the runs are found a pixel at a time).
    int alphaLimit = 0;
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
        const size_t n = size_t(width) * height;
        if (!plane) {
            own.resize(alphaRegime ? n : 2 * n);
            plane = own.data();
        }
        std::memset(plane, 0, n);
        if (!alphaRegime) {
            visited = plane + n;
            std::memset(visited, 0, n);
            return;
        }
        for (int a = 0; a < 256; ++a) {
            const uint8_t px[4] = {0, 0, 0, uint8_t(a)};
            float p[4];
            floodFillUnpremultiply(px, p);
            alphaCovered[a] = floodFillCoverage(reference, p, 1, tolerance) > 0 ? 1 : 0;
        }
        int limit = 0;
        while (limit < 256 && alphaCovered[limit]) ++limit;
        alphaLimit = std::find(alphaCovered + limit, alphaCovered + 256, 1) == alphaCovered + 256 ? limit : 0;
    }
    bool wasVisited(int x, int row) const {
        const size_t at = size_t(row) * width + x;
        return alphaRegime ? plane[at] != 0 : visited[at] != 0;
    }
    float coverageAt(int x, int row) {
        const uint8_t* px = pixels + (size_t(row) * width + x) * 4;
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
    void write(int x, int row, float c) {
        const size_t at = size_t(row) * width + x;
        plane[at] = uint8_t(std::clamp(std::trunc(c * 255.0f), 0.0f, 255.0f));
        visited[at] = 1;
    }

    // Returns whether (x, row) is covered; the span's bounds are the first uncovered columns
    // (-1 or width past an edge), moved two further where the alpha regime bled.
    bool span(int x, int row, int* leftBound, int* rightBound) {
        if (alphaRegime) return alphaSpan(x, row, leftBound, rightBound);
        const float c = coverageAt(x, row);
        if (!(c > 0)) return false;
        write(x, row, c);
        int left = x - 1;
        for (; left >= 0; --left) {
            const float cl = coverageAt(left, row);
            if (!(cl > 0)) break;
            write(left, row, cl);
        }
        int right = x + 1;
        for (; right < width; ++right) {
            const float cr = coverageAt(right, row);
            if (!(cr > 0)) break;
            write(right, row, cr);
        }
        touched(left + 1, right - 1, row);
        *leftBound = left;
        *rightBound = right;
        return true;
    }

    // The first column from x on (width past the edge) whose alpha byte is not covered.
    int runEnd(const uint8_t* rowPixels, int x) const {
#if defined(__SSE2__)
        if (alphaLimit > 0) {
            // Four pixels at a time: the alpha byte is the top byte of each (little endian).
            const __m128i limit = _mm_set1_epi32(alphaLimit);
            for (; x + 4 <= width; x += 4) {
                const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowPixels + size_t(x) * 4));
                if (_mm_movemask_epi8(_mm_cmplt_epi32(_mm_srli_epi32(px, 24), limit)) != 0xffff) break;
            }
        }
#endif
        while (x < width && alphaCovered[rowPixels[size_t(x) * 4 + 3]]) ++x;
        return x;
    }
    // The first column from x down (-1 past the edge) whose alpha byte is not covered.
    int runStart(const uint8_t* rowPixels, int x) const {
#if defined(__SSE2__)
        if (alphaLimit > 0) {
            const __m128i limit = _mm_set1_epi32(alphaLimit);
            for (; x - 3 >= 0; x -= 4) {
                const __m128i px =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowPixels + size_t(x - 3) * 4));
                if (_mm_movemask_epi8(_mm_cmplt_epi32(_mm_srli_epi32(px, 24), limit)) != 0xffff) break;
            }
        }
#endif
        while (x >= 0 && alphaCovered[rowPixels[size_t(x) * 4 + 3]]) --x;
        return x;
    }

    // The alpha regime's span: every covered pixel is 255, so the run is found first and
    // written at once, with two pixels of bleed at each end that is not the layer's edge.
    bool alphaSpan(int x, int row, int* leftBound, int* rightBound) {
        const uint8_t* rowPixels = pixels + size_t(row) * width * 4;
        if (!alphaCovered[rowPixels[size_t(x) * 4 + 3]]) return false;
        int left = runStart(rowPixels, x - 1);
        int right = runEnd(rowPixels, x + 1);
        int from = left + 1, to = right;  // written columns, to exclusive
        if (left >= 0) {
            from = std::max(left - 1, 0);
            left -= 2;
        }
        if (right < width) {
            to = std::min(right + 2, width);
            right += 2;
        }
        std::memset(plane + size_t(row) * width + size_t(from), 255, size_t(to - from));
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

int floodFillRegion(uint8_t* mask, const uint8_t* pixels, int width, int height, float x, float y, int bounds[4],
                    uint8_t* work) {
    if (bounds) bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0;
    if (!mask || !pixels || width <= 0 || height <= 0) return -1;
    auto clampInt = [](float v, int hi) {
        if (!(v >= 0)) return 0;  // also NaN
        return v >= float(hi) ? hi : int(std::trunc(v));
    };
    // The pixel under y (from the top), counted from the bottom row.
    const int seedRow = height - 1 - clampInt(std::floor(y), height - 1);
    const int seedColumn = clampInt(x, width - 1);

    Region r{pixels, width, height, work, nullptr, {}, {}, 0, 0};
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
            if (r.wasVisited(i, s.row)) continue;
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

    if (!(r.maxX >= r.minX && r.maxRow >= r.minRow)) {
        std::memset(mask, 0, size_t(width) * height * 4);
        return r.alphaRegime;
    }
    if (r.alphaRegime) {
        // The dilation reaches one pixel further.
        r.minX = std::max(r.minX - 1, 0);
        r.maxX = std::min(r.maxX + 1, width - 1);
        r.minRow = std::max(r.minRow - 1, 0);
        r.maxRow = std::min(r.maxRow + 1, height - 1);
    }
    const Box box{r.minX, r.maxX + 1, r.minRow, r.maxRow + 1};
    clearOutside(mask, width, height, box);
    const uint8_t* plane = r.plane;
    auto planeRow = [&](int row) { return plane + size_t(row) * size_t(width) + size_t(box.x0); };
    if (r.alphaRegime) {
        writeDilated(mask, width, box, planeRow);
    } else {
        for (int row = box.r0; row < box.r1; ++row)
            expandToPixels(mask + (size_t(row) * size_t(width) + size_t(box.x0)) * 4, planeRow(row), box.columns());
    }
    if (bounds) {
        bounds[0] = box.x0;
        bounds[1] = box.r0;
        bounds[2] = box.x1 - box.x0;
        bounds[3] = box.r1 - box.r0;
    }
    return r.alphaRegime;
}

void floodFillDilate(uint8_t* mask, int width, int height, const int within[4]) {
    if (!mask || width <= 0 || height <= 0) return;
    const int x0 = std::max(within[0], 0), x1 = std::min(within[0] + within[2], width);
    const int r0 = std::max(within[1], 0), r1 = std::min(within[1] + within[3], height);
    if (x1 <= x0 || r1 <= r0) return;
    // Whether each pixel of the rectangle has half coverage; outside it every byte is 0 and
    // stays 0.
    const Box box{x0, x1, r0, r1};
    const size_t columns = box.columns();
    std::vector<uint8_t> plane(columns * size_t(r1 - r0));
    for (int row = r0; row < r1; ++row) {
        const uint8_t* m = mask + (size_t(row) * size_t(width) + size_t(x0)) * 4;
        uint8_t* p = plane.data() + size_t(row - r0) * columns;
        for (size_t c = 0; c < columns; ++c) p[c] = m[c * 4] >= 128 ? 255 : 0;
    }
    writeDilated(mask, width, box, [&](int row) { return plane.data() + size_t(row - r0) * columns; });
}
