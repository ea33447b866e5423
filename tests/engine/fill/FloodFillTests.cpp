// The bucket's region on CPU buffers. Expected masks come from a plain breadth-first search
// over 4-connected pixels (what the scanline fill must reach), plus the alpha regime's span
// bleed and dilation written out independently.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "engine/flood_fill.h"

namespace {

struct Image {
    int width, height;
    std::vector<uint8_t> pixels;  // rows bottom first
    Image(int w, int h) : width(w), height(h), pixels(size_t(w) * h * 4, 0) {}
    uint8_t* at(int x, int yTop) { return &pixels[(size_t(height - 1 - yTop) * width + x) * 4]; }
    void set(int x, int yTop, float r, float g, float b, float a) {  // straight colour
        uint8_t* p = at(x, yTop);
        p[3] = uint8_t(std::lround(a * 255));
        p[0] = uint8_t(std::lround(r * p[3]));
        p[1] = uint8_t(std::lround(g * p[3]));
        p[2] = uint8_t(std::lround(b * p[3]));
    }
};

// A closed anti-aliased ring: a 5-pixel core with a one-pixel soft rim on both sides.
Image ring(int w, int h, float cx, float cy, float radius) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            const float a = std::clamp(1.0f - (std::fabs(d - radius) - 2.5f), 0.0f, 1.0f);
            im.set(x, y, 0.2f, 0.1f, 0.6f, a);
        }
    return im;
}

// Mask byte at (x, y from the top) of a bottom-first mask.
uint8_t maskAt(const std::vector<uint8_t>& mask, int w, int h, int x, int yTop) {
    return mask[(size_t(h - 1 - yTop) * w + x) * 4];
}

// The reference: pixels 4-connected to the seed through covered pixels, with their coverage.
std::vector<float> reachable(Image& im, int sx, int syTop) {
    float ref[4];
    floodFillUnpremultiply(im.at(sx, syTop), ref);
    const int alpha = im.at(sx, syTop)[3] == 0;
    const float t = alpha ? kFloodFillAlphaTolerance : kFloodFillColorTolerance;
    std::vector<float> cov(size_t(im.width) * im.height, 0);
    std::vector<uint8_t> seen(cov.size(), 0);
    std::deque<std::pair<int, int>> q{{sx, syTop}};
    seen[size_t(syTop) * im.width + sx] = 1;
    while (!q.empty()) {
        auto [x, y] = q.front();
        q.pop_front();
        float p[4];
        floodFillUnpremultiply(im.at(x, y), p);
        const float c = floodFillCoverage(ref, p, alpha, t);
        if (!(c > 0)) continue;
        cov[size_t(y) * im.width + x] = alpha ? 1 : c;
        const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (auto& n : nb) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= im.width || n[1] >= im.height) continue;
            if (seen[size_t(n[1]) * im.width + n[0]]++) continue;
            q.push_back({n[0], n[1]});
        }
    }
    return cov;
}

// Alpha regime: two pixels of bleed beyond each end of every row run that ends inside the
// image, then one pixel of dilation.
std::vector<uint8_t> alphaRegimeReference(const std::vector<float>& cov, int w, int h) {
    std::vector<uint8_t> m(cov.size(), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (cov[size_t(y) * w + x] > 0) m[size_t(y) * w + x] = 255;
        }
        for (int x = 0; x < w; ++x) {
            if (!(cov[size_t(y) * w + x] > 0)) continue;
            int end = x;
            while (end + 1 < w && cov[size_t(y) * w + end + 1] > 0) ++end;
            for (int b : {x - 1, x - 2, end + 1, end + 2}) {
                const bool leftSide = b < x;
                if (leftSide && x - 1 < 0) continue;
                if (!leftSide && end + 1 >= w) continue;
                if (b >= 0 && b < w) m[size_t(y) * w + b] = 255;
            }
            x = end;
        }
    }
    std::vector<uint8_t> d(m.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx >= 0 && yy >= 0 && xx < w && yy < h && m[size_t(yy) * w + xx]) d[size_t(y) * w + x] = 255;
                }
    return d;
}

void expectMask(const std::vector<uint8_t>& mask, const std::vector<uint8_t>& expected, int w, int h) {
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* px = &mask[(size_t(h - 1 - y) * w + x) * 4];
            EXPECT_TRUE(px[0] == px[1] && px[1] == px[2] && px[2] == px[3]);
            if (px[0] != expected[size_t(y) * w + x] && ++wrong <= 5)
                ADD_FAILURE() << "mask at (" << x << ", " << y << ") is " << int(px[0]) << ", expected "
                              << int(expected[size_t(y) * w + x]);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(FloodFillCoverage, ToleranceTable) {
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    struct Case {
        int alpha;
        float tolerance;
        float pixel[4];
        float expected;
    };
    const Case cases[] = {
        {0, 0.05f, {0.5f, 0.5f, 0.5f, 1}, 1},
        {0, 0.05f, {0.54f, 0.5f, 0.5f, 1}, 1},
        {0, 0.05f, {0.5f, 0.5f, 0.5625f, 1}, 0.5f},  // halfway between t and 1.5 t
        {0, 0.05f, {0.5f, 0.44f, 0.5f, 1}, 0.6f},
        {0, 0.05f, {0.576f, 0.5f, 0.5f, 1}, 0},      // beyond 1.5 t
        {0, 0.05f, {0.5f, 0.5f, 0.5f, 0}, 0},        // transparent: never in the colour regime
        {0, 0.05f, {0.5f, 0.5f, 0.5f, 0.3f}, 1},     // alpha does not count in the colour regime
        {1, 0.07f, {0, 0, 0, 0.05f}, 1},
        {1, 0.07f, {0, 0, 0, 0.0875f}, 0.5f},
        {1, 0.07f, {0, 0, 0, 0.2f}, 0},
        {0, 0.0f, {0.5f, 0.5f, 0.5f, 1}, 1},         // tolerance 0: exact match only
        {0, 0.0f, {0.5f, 0.5f, 0.51f, 1}, 0},
    };
    const float clear[4] = {0, 0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alpha << " " << c.pixel[0] << " " << c.pixel[1] << " " << c.pixel[2]
                                        << " " << c.pixel[3]);
        EXPECT_NEAR(floodFillCoverage(c.alpha ? clear : grey, c.pixel, c.alpha, c.tolerance), c.expected, 1e-4);
    }
}

TEST(FloodFillCoverage, UnpremultipliesBeforeComparing) {
    const uint8_t half[4] = {64, 32, 0, 128};
    float out[4];
    floodFillUnpremultiply(half, out);
    EXPECT_NEAR(out[0], 0.5f, 1e-6);
    EXPECT_NEAR(out[1], 0.25f, 1e-6);
    EXPECT_NEAR(out[3], 128 / 255.0f, 1e-6);
}

TEST(FloodFillRegion, AntiAliasedRingFillsToTheLineWithBleedAndDilation) {
    struct Case {
        const char* where;
        int x, y;
    };
    const Case cases[] = {{"inside", 30, 23}, {"outside, touching every edge", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Image im = ring(61, 47, 30.5f, 23.5f, 15);
        std::vector<uint8_t> mask(im.pixels.size(), 7);
        ASSERT_EQ(floodFillRegion(mask.data(), im.pixels.data(), im.width, im.height, c.x + 0.5f, c.y + 0.5f), 1);
        const auto expected = alphaRegimeReference(reachable(im, c.x, c.y), im.width, im.height);
        expectMask(mask, expected, im.width, im.height);
    }
    // The inside fill stops in the line: the far side of the ring stays unmasked.
    Image im = ring(61, 47, 30.5f, 23.5f, 15);
    std::vector<uint8_t> mask(im.pixels.size());
    floodFillRegion(mask.data(), im.pixels.data(), im.width, im.height, 30, 23);
    EXPECT_EQ(maskAt(mask, 61, 47, 30, 23), 255);
    EXPECT_EQ(maskAt(mask, 61, 47, 1, 1), 0);
    EXPECT_EQ(maskAt(mask, 61, 47, 30, 23 - 15), 0);  // the middle of the line
}

TEST(FloodFillRegion, LeftEdgeStopsWithoutBleed) {
    // A transparent band from the left edge to a wall at column 6.
    Image im(12, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 6; x < 12; ++x) im.set(x, y, 1, 0, 0, 1);
    std::vector<uint8_t> mask(im.pixels.size());
    ASSERT_EQ(floodFillRegion(mask.data(), im.pixels.data(), 12, 5, 2, 2), 1);
    for (int y = 0; y < 5; ++y) {
        // Columns 0-5 covered, 6 and 7 bled, 8 dilated, 9 and beyond untouched.
        for (int x = 0; x <= 8; ++x) EXPECT_EQ(maskAt(mask, 12, 5, x, y), 255) << x << "," << y;
        for (int x = 9; x < 12; ++x) EXPECT_EQ(maskAt(mask, 12, 5, x, y), 0) << x << "," << y;
    }
}

TEST(FloodFillRegion, ColourRegimeCoversBySimilarityAndKeepsSoftEdges) {
    // A grey square whose columns drift away from 0.5 by 0.005 per column, on transparency.
    Image im(30, 9);
    for (int y = 1; y < 8; ++y)
        for (int x = 0; x < 25; ++x) im.set(x, y, 0.5f + 0.005f * x, 0.5f, 0.5f, 1);
    std::vector<uint8_t> mask(im.pixels.size());
    ASSERT_EQ(floodFillRegion(mask.data(), im.pixels.data(), 30, 9, 0.5f, 4.5f), 0);
    float ref[4];
    floodFillUnpremultiply(im.at(0, 4), ref);
    bool sawPartial = false;
    for (int x = 0; x < 30; ++x) {
        float p[4];
        floodFillUnpremultiply(im.at(x, 4), p);
        const float c = floodFillCoverage(ref, p, 0, kFloodFillColorTolerance);
        const uint8_t v = maskAt(mask, 30, 9, x, 4);
        EXPECT_EQ(v, uint8_t(std::trunc(c * 255))) << x;
        if (v > 0 && v < 255) sawPartial = true;
    }
    EXPECT_TRUE(sawPartial);
    for (int x = 0; x < 30; ++x) {
        EXPECT_EQ(maskAt(mask, 30, 9, x, 0), 0);  // transparent rows are never covered
        EXPECT_EQ(maskAt(mask, 30, 9, x, 8), 0);
    }
    EXPECT_EQ(maskAt(mask, 30, 9, 0, 1), 255);
    EXPECT_EQ(maskAt(mask, 30, 9, 0, 7), 255);
}

// Pixels with coverage below 1/255 get a mask byte of 0 but are visited: on a noisy,
// semi-transparent fixture the fill ends and matches the reachable set exactly.
TEST(FloodFillRegion, NoisySemiTransparentFixtureEndsAndMatchesReference) {
    Image im(97, 71);
    uint32_t seed = 7;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / float(1 << 24);
    };
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            // Mostly within 1.5 t of grey, many within a hair of the limit.
            const float drift = rnd() < 0.5f ? 0.0745f * rnd() : 0.07499f;
            im.set(x, y, 0.5f + drift, 0.5f, 0.5f - drift * rnd(), 0.3f + 0.7f * rnd());
        }
    im.set(40, 30, 0.5f, 0.5f, 0.5f, 0.8f);
    std::vector<uint8_t> mask(im.pixels.size());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(floodFillRegion(mask.data(), im.pixels.data(), im.width, im.height, 40.5f, 30.5f), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    const auto cov = reachable(im, 40, 30);
    std::vector<uint8_t> expected(cov.size());
    int tiny = 0;
    for (size_t i = 0; i < cov.size(); ++i) {
        expected[i] = uint8_t(std::trunc(cov[i] * 255));
        if (cov[i] > 0 && expected[i] == 0) ++tiny;
    }
    EXPECT_GT(tiny, 0) << "the fixture should hold covered pixels whose mask byte is 0";
    expectMask(mask, expected, im.width, im.height);
}

TEST(FloodFillRegion, SeedIsClampedIntoTheSource) {
    Image im(8, 8);
    for (int y = 0; y < 8; ++y) im.set(7, y, 0, 0, 1, 1);
    struct Case {
        float x, y;
        int expectAlpha;
    };
    const Case cases[] = {{-5, -5, 1}, {100, 3, 0}, {3, 100, 1}, {NAN, NAN, 1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> mask(im.pixels.size());
        EXPECT_EQ(floodFillRegion(mask.data(), im.pixels.data(), 8, 8, c.x, c.y), c.expectAlpha) << c.x << "," << c.y;
    }
    std::vector<uint8_t> mask(4);
    EXPECT_EQ(floodFillRegion(mask.data(), nullptr, 0, 0, 0, 0), -1);
}

// The bounds hold every pixel the mask covers, and in the alpha regime (where every covered
// pixel is 255) they are tight: each edge of the rectangle touches the mask.
TEST(FloodFillRegion, BoundsHoldTheWholeMask) {
    struct Case {
        const char* what;
        Image image;
        int x, y;
        bool tight;
    };
    Image drift(30, 9);
    for (int y = 1; y < 8; ++y)
        for (int x = 3; x < 25; ++x) drift.set(x, y, 0.5f + 0.005f * x, 0.5f, 0.5f, 1);
    const Case cases[] = {
        {"inside a ring", ring(61, 47, 30.5f, 23.5f, 15), 30, 23, true},
        {"outside a ring", ring(61, 47, 30.5f, 23.5f, 15), 1, 1, true},
        {"colour regime", drift, 5, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image im = c.image;
        std::vector<uint8_t> mask(im.pixels.size());
        int b[4] = {-1, -1, -1, -1};
        ASSERT_GE(floodFillRegion(mask.data(), im.pixels.data(), im.width, im.height, c.x + 0.5f, c.y + 0.5f, b), 0);
        ASSERT_GT(b[2], 0);
        ASSERT_GT(b[3], 0);
        EXPECT_GE(b[0], 0);
        EXPECT_GE(b[1], 0);
        EXPECT_LE(b[0] + b[2], im.width);
        EXPECT_LE(b[1] + b[3], im.height);
        int left = im.width, right = -1, bottom = im.height, top = -1;
        for (int row = 0; row < im.height; ++row)
            for (int x = 0; x < im.width; ++x)
                if (mask[(size_t(row) * im.width + x) * 4]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    bottom = std::min(bottom, row);
                    top = std::max(top, row);
                }
        ASSERT_GE(right, 0);
        EXPECT_LE(b[0], left);
        EXPECT_GE(b[0] + b[2] - 1, right);
        EXPECT_LE(b[1], bottom);
        EXPECT_GE(b[1] + b[3] - 1, top);
        if (c.tight) {
            EXPECT_EQ(b[0], left);
            EXPECT_EQ(b[0] + b[2] - 1, right);
            EXPECT_EQ(b[1], bottom);
            EXPECT_EQ(b[1] + b[3] - 1, top);
        }
    }
    std::vector<uint8_t> mask(4);
    int b[4] = {1, 2, 3, 4};
    EXPECT_EQ(floodFillRegion(mask.data(), nullptr, 0, 0, 0, 0, b), -1);
    EXPECT_EQ(b[2], 0) << "no pixels, no bounds";
}

// The dilation inside a rectangle gives what a 3 x 3 box maximum over the whole mask gives,
// when the mask is 0 outside the rectangle: random masks (coverage values on both sides of
// half) with the rectangle tight around them, touching each edge, and a mask of one pixel.
TEST(FloodFillDilate, InsideItsRectangleEqualsTheBoxMaximumOverTheWholeMask) {
    auto wholeMask = [](const std::vector<uint8_t>& in, int w, int h) {
        std::vector<uint8_t> out(in.size());
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                bool on = false;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int r = row + dr, c = x + dx;
                        if (r >= 0 && r < h && c >= 0 && c < w && in[(size_t(r) * w + c) * 4] >= 128) on = true;
                    }
                std::memset(&out[(size_t(row) * w + x) * 4], on ? 255 : 0, 4);
            }
        return out;
    };
    struct Case {
        const char* what;
        int w, h, x0, row0, x1, row1;  // the nonzero pixels' columns and rows, inclusive
    };
    const Case cases[] = {
        {"in the middle", 40, 30, 7, 5, 31, 22},
        {"against the left and bottom edges", 40, 30, 0, 0, 12, 9},
        {"against the right and top edges", 40, 30, 25, 18, 39, 29},
        {"the whole mask", 17, 13, 0, 0, 16, 12},
        {"one pixel", 9, 7, 4, 3, 4, 3},
    };
    const uint8_t values[] = {0, 0, 0, 60, 127, 128, 200, 255};
    uint32_t seed = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> mask(size_t(c.w) * c.h * 4, 0);
        for (int row = c.row0; row <= c.row1; ++row)
            for (int x = c.x0; x <= c.x1; ++x) {
                seed = seed * 1664525u + 1013904223u;
                std::memset(&mask[(size_t(row) * c.w + x) * 4], values[(seed >> 24) % 8], 4);
            }
        if (c.x0 == c.x1) std::memset(&mask[(size_t(c.row0) * c.w + c.x0) * 4], 200, 4);
        const std::vector<uint8_t> expected = wholeMask(mask, c.w, c.h);
        // One pixel wider than the nonzero pixels, within the mask, as the fill asks.
        const int x0 = std::max(c.x0 - 1, 0), r0 = std::max(c.row0 - 1, 0);
        const int x1 = std::min(c.x1 + 1, c.w - 1), r1 = std::min(c.row1 + 1, c.h - 1);
        const int within[4] = {x0, r0, x1 - x0 + 1, r1 - r0 + 1};
        floodFillDilate(mask.data(), c.w, c.h, within);
        EXPECT_EQ(mask, expected);
        EXPECT_NE(std::count(expected.begin(), expected.end(), 255), 0) << "the case dilates something";
    }
}

// ---- The fill against a plain reference -----------------------------------------------------

// The region as a plain scanline fill finds it: coverage pixel by pixel, a visited flag and
// four mask bytes per pixel, then (alpha regime) the 3 x 3 box maximum over the whole mask.
// It visits row segments in the same first-in first-out order as the fill, which matters:
// a bleed past a thin wall marks pixels visited before another span reaches them.
struct Reference {
    std::vector<uint8_t> mask;
    int regime = -1;
    int bounds[4] = {0, 0, 0, 0};
};

Reference referenceRegion(const std::vector<uint8_t>& pixels, int w, int h, float fx, float fy) {
    Reference out;
    out.mask.assign(size_t(w) * h * 4, 0);
    auto clampInt = [](float v, int hi) { return !(v >= 0) ? 0 : v >= float(hi) ? hi : int(std::trunc(v)); };
    const int seedRow = h - 1 - clampInt(std::floor(fy), h - 1), seedColumn = clampInt(fx, w - 1);
    auto px = [&](int x, int row) { return &pixels[(size_t(row) * w + x) * 4]; };
    float ref[4];
    floodFillUnpremultiply(px(seedColumn, seedRow), ref);
    const int alpha = px(seedColumn, seedRow)[3] == 0;
    out.regime = alpha;
    const float t = alpha ? kFloodFillAlphaTolerance : kFloodFillColorTolerance;
    auto coverage = [&](int x, int row) {
        float p[4];
        floodFillUnpremultiply(px(x, row), p);
        return floodFillCoverage(ref, p, alpha, t);
    };
    std::vector<uint8_t> visited(size_t(w) * h, 0);
    int minX = w, maxX = -1, minRow = h, maxRow = -1;
    auto write = [&](int x, int row, uint8_t v) {
        std::memset(&out.mask[(size_t(row) * w + x) * 4], v, 4);
        visited[size_t(row) * w + x] = 1;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
    };
    struct Segment {
        int row, parent, left, right;
    };
    std::deque<Segment> pending{{seedRow, seedRow, seedColumn - 1, seedColumn + 1}};
    while (!pending.empty()) {
        const Segment s = pending.front();
        pending.pop_front();
        for (int i = std::max(s.left + 1, 0); i <= std::min(s.right - 1, w - 1); ++i) {
            if (visited[size_t(s.row) * w + i] || !(coverage(i, s.row) > 0)) continue;
            int l = i, r = i;
            while (l - 1 >= 0 && coverage(l - 1, s.row) > 0) --l;
            while (r + 1 < w && coverage(r + 1, s.row) > 0) ++r;
            for (int x = l; x <= r; ++x)
                write(x, s.row, alpha ? 255 : uint8_t(std::clamp(std::trunc(coverage(x, s.row) * 255), 0.0f, 255.0f)));
            int lb = l - 1, rb = r + 1;  // the first uncovered columns
            if (alpha) {
                // Two pixels of bleed at each end that is not the layer's edge.
                if (lb >= 0) {
                    for (int x = std::max(lb - 1, 0); x <= lb; ++x) write(x, s.row, 255);
                    lb -= 2;
                }
                if (rb < w) {
                    for (int x = rb; x <= std::min(rb + 1, w - 1); ++x) write(x, s.row, 255);
                    rb += 2;
                }
            }
            for (int n : {s.row + 1, s.row - 1}) {
                if (n < 0 || n >= h) continue;
                if (n != s.parent) {
                    pending.push_back({n, s.row, lb, rb});
                    continue;
                }
                if (lb < s.left) pending.push_back({n, s.row, lb, s.left + 1});
                if (rb > s.right) pending.push_back({n, s.row, s.right - 1, rb});
            }
            i = rb;
        }
    }
    if (maxX < 0) return out;
    if (alpha) {
        std::vector<uint8_t> dilated(out.mask.size(), 0);
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x)
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int rr = row + dr, xx = x + dx;
                        if (rr >= 0 && rr < h && xx >= 0 && xx < w && out.mask[(size_t(rr) * w + xx) * 4] >= 128)
                            std::memset(&dilated[(size_t(row) * w + x) * 4], 255, 4);
                    }
        out.mask = std::move(dilated);
        minX = std::max(minX - 1, 0);
        maxX = std::min(maxX + 1, w - 1);
        minRow = std::max(minRow - 1, 0);
        maxRow = std::min(maxRow + 1, h - 1);
    }
    out.bounds[0] = minX;
    out.bounds[1] = minRow;
    out.bounds[2] = maxX - minX + 1;
    out.bounds[3] = maxRow - minRow + 1;
    return out;
}

// Fixtures for the comparison, built on an image of straight colours.
using Painter = void (*)(Image&);

void walls(Image& im) {
    // Walls one, two and three pixels thick, each with a gap, and a thin wall at the edge.
    for (int y = 0; y < im.height; ++y) {
        if (y != 3) im.set(9, y, 0, 0, 0, 1);
        if (y != im.height - 2)
            for (int x = 16; x < 18; ++x) im.set(x, y, 0, 0, 0, 1);
        if (y != 5)
            for (int x = 24; x < 27; ++x) im.set(x, y, 0, 0, 0, 1);
        im.set(im.width - 2, y, 0, 0, 0, 1);
    }
}

void channel(Image& im) {
    // A one-pixel channel behind a one-pixel wall, open to the left region at the top row and
    // into a room at the bottom right: the left region's bleed marks the whole channel
    // visited before a span can run down it.
    for (int y = 0; y < im.height; ++y) {
        if (y > 0) im.set(9, y, 0, 0, 0, 1);
        if (y < im.height - 4)
            for (int x = 11; x < im.width; ++x) im.set(x, y, 0, 0, 0, 1);
    }
}

void dots(Image& im) {
    // Single painted pixels and 2 x 2 blocks (holes in the region), some on the edges.
    for (int y = 0; y < im.height; y += 3)
        for (int x = (y / 3) % 2; x < im.width; x += 4) im.set(x, y, 0.9f, 0.1f, 0.1f, 1);
    for (int x = 2; x + 1 < im.width; x += 7)
        for (int k = 0; k < 4; ++k)
            if (1 + k / 2 < im.height) im.set(x + k % 2, 1 + k / 2, 0.1f, 0.1f, 0.9f, 1);
}

void alphaSteps(Image& im) {
    // Columns stepping through every alpha byte from 0 up: the alpha regime's limit is among
    // them, as is the half-coverage step of the dilation.
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            uint8_t* p = im.at(x, y);
            p[3] = uint8_t(std::min(255, (x * 37 + y * 3) % 40));
            p[0] = p[1] = p[2] = uint8_t(p[3] / 2);
        }
}

void colourSteps(Image& im) {
    // An opaque field whose colour drifts across the colour regime's limits (t and 1.5 t),
    // with transparent pixels scattered through it and a hole of another colour.
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            const float drift = 0.0011f * float((x * 7 + y * 5) % 97);
            im.set(x, y, 0.4f + drift, 0.5f, 0.5f - drift / 2, (x + 2 * y) % 13 == 0 ? 0.0f : 1.0f);
        }
    for (int y = 4; y < 8 && y < im.height; ++y)
        for (int x = 4; x < 9 && x < im.width; ++x) im.set(x, y, 0, 1, 0, 1);
}

void translucentColour(Image& im) {
    // Semi-transparent paint of one colour at many alphas, so rounding of the
    // un-premultiplied colour decides coverage near the limit.
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) im.set(x, y, 0.3f, 0.6f, 0.2f, 0.02f + 0.98f * float((x * 11 + y * 17) % 53) / 52);
}

void noise(Image& im) {
    uint32_t seed = uint32_t(im.width * 31 + im.height);
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / float(1 << 24);
    };
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            const float u = rnd();
            if (u < 0.55f) continue;  // transparent
            im.set(x, y, 0.5f + 0.08f * rnd(), 0.5f, 0.5f, u < 0.7f ? 0.05f * rnd() : 0.3f + 0.7f * rnd());
        }
}

void blobs(Image& im) {
    // Soft discs and a ring: anti-aliased rims, enclosed pockets, spans of many lengths.
    const float discs[][3] = {{0.2f, 0.3f, 0.12f}, {0.7f, 0.6f, 0.2f}, {0.45f, 0.8f, 0.08f}, {0.9f, 0.1f, 0.1f}};
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            float a = 0;
            for (const auto& d : discs) {
                const float r = d[2] * float(im.width);
                const float dist = std::hypot(x + 0.5f - d[0] * im.width, y + 0.5f - d[1] * im.height);
                a = std::max(a, std::clamp(r - dist, 0.0f, 1.0f));
            }
            const float ringDist = std::fabs(std::hypot(x + 0.5f - 0.5f * im.width, y + 0.5f - 0.5f * im.height) -
                                             0.3f * float(im.height));
            a = std::max(a, std::clamp(2.0f - ringDist, 0.0f, 1.0f));
            if (a > 0) im.set(x, y, 0.2f, 0.4f, 0.8f, a);
        }
}

void nothing(Image&) {}

// The fill's mask, regime and bounds are byte for byte the reference's, over a table of small
// fixtures (widths on both sides of the vector widths the mask is written in), several seeds
// each: inside and outside paint, on the edges and corners, and seeds off the layer.
TEST(FloodFillRegion, MatchesThePlainReferenceOnEveryFixture) {
    struct Case {
        const char* what;
        Painter paint;
        int w, h;
    };
    const Case cases[] = {
        {"empty", nothing, 37, 21},         {"one pixel", nothing, 1, 1},
        {"one row", dots, 33, 1},           {"one column", dots, 1, 19},
        {"walls", walls, 31, 12},           {"channel", channel, 24, 14},
        {"dots", dots, 17, 15},
        {"dots, wide", dots, 67, 9},        {"alpha steps", alphaSteps, 45, 16},
        {"colour steps", colourSteps, 40, 14}, {"translucent colour", translucentColour, 29, 23},
        {"noise", noise, 48, 31},           {"noise, odd", noise, 15, 16},
        {"blobs", blobs, 96, 64},           {"ring", nullptr, 61, 47},
    };
    int regimes[2] = {0, 0};
    for (const Case& c : cases) {
        Image im = c.paint ? Image(c.w, c.h) : ring(c.w, c.h, c.w / 2.0f, c.h / 2.0f, 15);
        if (c.paint) c.paint(im);
        const float seeds[][2] = {{0.5f, 0.5f},
                                  {c.w / 2.0f, c.h / 2.0f},
                                  {c.w - 0.5f, c.h - 0.5f},
                                  {c.w / 3.0f + 0.5f, c.h * 0.7f},
                                  {3.5f, c.h / 2.0f},
                                  {-4, float(c.h) + 9}};
        for (const auto& seed : seeds) {
            SCOPED_TRACE(testing::Message() << c.what << ", seed " << seed[0] << ", " << seed[1]);
            const Reference expected = referenceRegion(im.pixels, c.w, c.h, seed[0], seed[1]);
            std::vector<uint8_t> mask(im.pixels.size(), 77);  // the fill must clear what it does not cover
            int b[4] = {-1, -1, -1, -1};
            ASSERT_EQ(floodFillRegion(mask.data(), im.pixels.data(), c.w, c.h, seed[0], seed[1], b), expected.regime);
            ++regimes[expected.regime];
            EXPECT_TRUE(mask == expected.mask);
            if (mask != expected.mask) {
                size_t i = 0;
                while (mask[i] == expected.mask[i]) ++i;
                ADD_FAILURE() << "first difference at pixel " << (i / 4) % c.w << ", row " << (i / 4) / c.w << ": "
                              << int(mask[i]) << " against " << int(expected.mask[i]);
            }
            EXPECT_EQ(std::vector<int>(b, b + 4), std::vector<int>(expected.bounds, expected.bounds + 4));
            // Written over the pixels it reads, working in room lent to it (left dirty by
            // an earlier user), the mask comes out the same.
            std::vector<uint8_t> inPlace = im.pixels, work(size_t(c.w) * c.h * 2, 0x5a);
            EXPECT_EQ(floodFillRegion(inPlace.data(), inPlace.data(), c.w, c.h, seed[0], seed[1], nullptr, work.data()),
                      expected.regime);
            EXPECT_TRUE(inPlace == expected.mask) << "in place";
        }
    }
    EXPECT_GT(regimes[0], 10) << "the table should reach the colour regime";
    EXPECT_GT(regimes[1], 10) << "the table should reach the alpha regime";
}

// A bleed past a one-pixel wall marks the pixels behind it as visited before a span reaches
// them, so a room reached only through a one-pixel channel behind the wall stays unfilled:
// the channel fixture is one where the plain reference (and so the fill) differs from the
// reachable set with bleed and dilation, so the comparison above holds the fill to it.
TEST(FloodFillRegion, ChannelFixtureExercisesBleedBeforeSpan) {
    Image im(24, 14);
    channel(im);
    const Reference r = referenceRegion(im.pixels, 24, 14, 2.5f, 5.5f);
    const auto plain = alphaRegimeReference(reachable(im, 2, 5), 24, 14);
    EXPECT_EQ(plain[size_t(12) * 24 + 20], 255) << "the room is reachable";
    EXPECT_EQ(maskAt(r.mask, 24, 14, 20, 12), 0) << "the room stays unfilled";
}

}  // namespace
