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

}  // namespace
