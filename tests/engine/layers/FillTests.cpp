// The bucket fill on the renderer: behind an anti-aliased line, over paint with the layer's
// alpha kept exactly, through a colouring mask, the erase variant, and the fill animation.

#include <functional>

#include "LayerTestSupport.h"
#include "engine/flood_fill.h"
#include "engine/layer_events.h"
#include "engine/textures.h"

using namespace layertest;

namespace {

constexpr int W = 64, H = 48;

// A closed anti-aliased ring of colour (0.2, 0.3, 0.7), top row first.
Image ring() {
    Image im(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float d = std::hypot(x + 0.5f - 30.5f, y + 0.5f - 23.5f);
            const float a = std::clamp(1.0f - (std::fabs(d - 15) - 2.0f), 0.0f, 1.0f);
            im.set(x, y, uint8_t(std::lround(0.2f * a * 255)), uint8_t(std::lround(0.3f * a * 255)),
                   uint8_t(std::lround(0.7f * a * 255)), uint8_t(std::lround(a * 255)));
        }
    return im;
}

// The region's mask for a tap at (x, y), top row first.
std::vector<uint8_t> regionOf(const Image& im, int x, int y) {
    std::vector<uint8_t> mask(im.px.size());
    floodFillRegion(mask.data(), im.bottomFirst().data(), im.width, im.height, float(x), float(y));
    Image m(im.width, im.height);
    m.px = mask;
    return m.mirroredV().px;  // bottom first to top first
}

class FillTest : public LayerTest {
public:
    void SetUp() override {
        LayerTest::SetUp();
        if (IsSkipped()) return;
        initWithLayers(W, H, 2);
        rendererSetCurrentLayerIndex(1);
    }
    void fillAt(int layerIndex, float x, float y, float opacity = 1, std::vector<HostString> grains = {}) {
        rendererFillLayerWithColorAtPosition(layerIndex, grains, {1, 1, 1}, {0, 0, 0}, x, y, opacity, 0, 1);
        frame();
    }
};

TEST_F(FillTest, TransparentTapFillsBehindTheLineWithoutHalo) {
    const Image r = ring();
    put(1, r);
    rendererSetColor(1.0f, 0.5f, 0.0f);
    fillAt(1, 30, 23, 0.9f);
    const auto m = regionOf(r, 30, 23);
    std::vector<uint8_t> expected(r.px.size());
    const float colour[3] = {1.0f, 0.5f, 0.0f};
    for (size_t p = 0; p < expected.size(); p += 4) {
        const float cov = m[p] / 255.0f * 0.9f, da = r.px[p + 3] / 255.0f;
        for (int c = 0; c < 4; ++c) {
            const float s = (c < 3 ? colour[c] : 1.0f) * cov;
            expected[p + c] = uint8_t(std::lround(std::clamp(s * (1 - da) + r.px[p + c] / 255.0f, 0.f, 1.f) * 255));
        }
    }
    const auto got = pixelsOf(1);
    EXPECT_LE(maxDifference(got, expected), 2);
    // The middle of the line is untouched; outside the ring nothing is filled.
    const size_t line = (size_t(23 - 15) * W + 30) * 4, outside = (size_t(2) * W + 2) * 4;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(got[line + c], r.px[line + c]);
    EXPECT_EQ(got[outside + 3], 0);
    EXPECT_NE(notices.find("Stack layer#1#1\n"), std::string::npos);
    rendererUndo();
    frame();
    EXPECT_EQ(maxDifference(pixelsOf(1), r.px), 0);
}

TEST_F(FillTest, PaintedTapKeepsAlphaExactlyAndColourWithinIt) {
    // A grey area of varying alpha beside a differently coloured one.
    Image im(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t a = uint8_t(60 + (x * 3 + y * 5) % 190);
            if (x < 40)
                im.set(x, y, uint8_t(a / 2), uint8_t(a / 2), uint8_t(a / 2), a);
            else
                im.set(x, y, a, 0, 0, a);
        }
    put(1, im);
    rendererSetColor(0.1f, 0.9f, 0.3f);
    fillAt(1, 10, 10, 0.75f);
    const auto got = pixelsOf(1);
    const auto m = regionOf(im, 10, 10);
    const float colour[3] = {0.1f, 0.9f, 0.3f};
    int changed = 0;
    for (size_t p = 0; p < got.size(); p += 4) {
        ASSERT_EQ(got[p + 3], im.px[p + 3]) << "alpha at byte " << p;
        for (int c = 0; c < 3; ++c) {
            ASSERT_LE(got[p + c], got[p + 3]) << "colour above alpha at byte " << p;
            // Source-atop: S Da + D (1 - Sa).
            const float sa = m[p] / 255.0f * 0.75f, da = im.px[p + 3] / 255.0f;
            const float e = colour[c] * sa * da + im.px[p + c] / 255.0f * (1 - sa);
            EXPECT_NEAR(got[p + c], e * 255, 2.0) << "byte " << p + c;
        }
        if (m[p] > 0) ++changed;
    }
    EXPECT_GT(changed, 100);
    EXPECT_EQ(m[(size_t(10) * W + 50) * 4], 0) << "the red area is another region";
}

TEST_F(FillTest, EmptyGrainNamesMeanNoGrain) {
    const Image r = ring();
    put(1, r);
    rendererSetColor(0.0f, 0.0f, 1.0f);
    fillAt(1, 30, 23, 1.0f);
    const auto plain = pixelsOf(1);
    for (auto lists : {std::vector<HostString>{std::make_shared<const std::string>("")},
                       std::vector<HostString>{std::make_shared<const std::string>(":")},
                       std::vector<HostString>{nullptr, std::make_shared<const std::string>("x.png")}}) {
        put(1, r);
        fillAt(1, 30, 23, 1.0f, lists);
        EXPECT_EQ(maxDifference(pixelsOf(1), plain), 0);
    }
}

// With the multiply (or automatic) stroke mode the fill composites into the layer: screen
// for a colour whose channels all exceed 0.9, multiply otherwise.
TEST_F(FillTest, MultiplyStrokeModeCompositesTheFill) {
    Image grey(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) grey.set(x, y, 128, 128, 128, 255);
    struct Case {
        int strokeMode;
        float colour;
        int expected;  // channel value after the fill
    };
    const Case cases[] = {
        {1, 0.5f, 64},    // multiply: 0.5 x 0.5
        {5, 0.95f, 249},  // screen: 0.95 + 0.5 - 0.95 x 0.5
        {0, 0.2f, 51},    // normal, source-atop with full coverage: the colour itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strokeMode);
        put(1, grey);
        rendererSetBlendMode(c.strokeMode);
        rendererSetColor(c.colour, c.colour, c.colour);
        fillAt(1, 10, 10);
        const auto got = pixelsOf(1);
        EXPECT_NEAR(got[(size_t(10) * W + 10) * 4], c.expected, 2);
        EXPECT_EQ(got[(size_t(10) * W + 10) * 4 + 3], 255);
    }
}

TEST_F(FillTest, ColouringMaskGuidesTheRegionAndPaintGoesBehind) {
    // The mask splits the canvas at column 20; the layer is empty.
    Image mask(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (x < 20) mask.set(x, y, 255, 0, 0, 255);
            else if (x > 21) mask.set(x, y, 0, 0, 255, 255);
            else mask.set(x, y, 0, 0, 0, 255);  // the black line between
        }
    // Mask pixels go in with their rows as received (this layer is read as it stands).
    rendererSetMaskPixels(bytesOf(mask.bottomFirst()));
    frame();
    rendererSetColor(1, 1, 0);
    fillAt(1, 5, 30);
    const auto got = pixelsOf(1);
    for (int y = 0; y < H; y += 7)
        for (int x = 0; x < W; x += 3) {
            const uint8_t a = got[(size_t(y) * W + x) * 4 + 3];
            if (x < 20) {
                EXPECT_EQ(a, 255) << x << "," << y;
            } else if (x > 21) {
                EXPECT_EQ(a, 0) << x << "," << y;
            }
        }
    rendererSetMaskPixels(nullptr);
    frame();
}

TEST_F(FillTest, EraseVariantErasesTheRegion) {
    // Two painted areas; the erase at the left one makes exactly it transparent.
    Image im(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (x < 25 && y < 30) im.set(x, y, 40, 40, 40, 255);
            else im.set(x, y, 200, 10, 10, 255);
        }
    put(1, im);
    fillEraseAtPosition(1, 3, 5);
    const auto got = pixelsOf(1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* p = &got[(size_t(y) * W + x) * 4];
            if (x < 25 && y < 30) {
                EXPECT_EQ(p[3], 0) << x << "," << y;
            } else {
                EXPECT_EQ(p[0], 200) << x << "," << y;
            }
        }
    // On the paper the erase brings the paper's white back.
    put(0, im);
    fillEraseAtPosition(0, 3, 5);
    const auto paper = pixelsOf(0);
    EXPECT_EQ(paper[(size_t(5) * W + 3) * 4 + 0], 255);
    EXPECT_EQ(paper[(size_t(5) * W + 3) * 4 + 3], 255);
    EXPECT_EQ(paper[(size_t(40) * W + 50) * 4 + 0], 200);
}

TEST_F(FillTest, AnimationRevealsTheFillFromTheTap) {
    Image blue(W, H), red(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            blue.set(x, y, 0, 0, 255, 255);
            red.set(x, y, 255, 0, 0, 255);
        }
    put(1, blue);
    rendererBeginFillAnimation(20, 10);
    put(1, red);  // the fill lands in the layer
    rendererStartFillAnimation();
    ASSERT_TRUE(rendererIsFillAnimationRunning());
    auto at = [&](const std::vector<uint8_t>& s, int x, int y) { return s[(size_t(y) * W + x) * 4]; };
    frame();  // first frame: radius 1/40 of 64 pixels
    auto s = screen();
    EXPECT_EQ(at(s, 20, 10), 255) << "the fill shows at the tap";
    EXPECT_EQ(at(s, 40, 10), 0) << "and not yet 20 pixels away";
    for (int i = 0; i < 20; ++i) frame();
    s = screen();
    EXPECT_EQ(at(s, 40, 10), 255);
    EXPECT_EQ(at(s, 63, 47), 0) << "the far corner is still before the fill";
    for (int i = 0; i < 30 && rendererIsFillAnimationRunning(); ++i) frame();
    EXPECT_FALSE(rendererIsFillAnimationRunning());
    frame();
    EXPECT_EQ(at(screen(), 63, 47), 255);
}

// A fill over paint keeps the layer's alpha by masking alpha writes. Requests queued with it
// run in the same frame and draw with their own state: a second fill (behind the paint, two
// quick taps), base pixels set into the layer, a merge, right after the fill give the pixels
// they give with a frame between the two.
TEST_F(FillTest, RequestsQueuedRightAfterAFillDrawAsWithAFrameBetween) {
    const Image r = ring(), under = pattern(W, H, 3, 4, 4, 60, 44, 160);
    const HostByteArray pixels = bytesOf(pattern(W, H, 5, 10, 6, 50, 30, 120).px);
    struct Case {
        const char* name;
        std::function<void()> then;
        int shown;  // the layer that shows the result
    };
    const Case cases[] = {
        {"a fill behind the paint", [] { rendererFillLayerWithColorAtPosition(2, {}, {1, 1, 1}, {0, 0, 0}, 30, 23, 1, 0, 1); }, 2},
        {"base pixels", [&] { rendererSetLayerBaseRawData(2, pixels, nullptr); }, 2},
        {"merge", [] { rendererMergeLayers(2, 1); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> result[2];
        for (int together = 0; together < 2; ++together) {
            rendererReset();
            initWithLayers(W, H, 3);
            rendererSetCurrentLayerIndex(1);
            put(1, under);
            put(2, r);
            rendererSetColor(0.9f, 0.6f, 0.1f);
            // On the ring: over its paint.
            rendererFillLayerWithColorAtPosition(2, {}, {1, 1, 1}, {0, 0, 0}, 30, 8, 1, 0, 1);
            if (together == 0) frame();
            c.then();
            frame();
            result[together] = pixelsOf(c.shown);
        }
        EXPECT_EQ(maxDifference(result[0], result[1]), 0);
        EXPECT_NE(maxDifference(result[1], std::vector<uint8_t>(result[1].size(), 0)), 0);
    }
}

// Fills keep a copy of the layer and the mask texture from one to the next: a fill or an
// erase after others (other regions, both regimes) gives byte for byte what it gives as the
// first one after a reset, and the reset gives the texture back.
TEST_F(FillTest, FillsAfterOtherFillsMatchAFreshRendererByteForByte) {
    const Image r = ring();
    rendererSetColor(1.0f, 0.5f, 0.0f);
    auto fillInside = [&] {
        put(1, r);
        fillAt(1, 30, 23, 0.9f);
        return pixelsOf(1);
    };
    auto eraseLine = [&] {
        put(1, r);
        fillEraseAtPosition(1, 30, 23 - 15);
        return pixelsOf(1);
    };
    const auto insideFirst = fillInside();
    EXPECT_EQ(textureReferenceCount("fill mask"), 1) << "kept for the next fill";
    rendererReset();
    EXPECT_EQ(textureReferenceCount("fill mask"), 0) << "the reset gives it back";
    initWithLayers(W, H, 2);
    rendererSetCurrentLayerIndex(1);
    rendererSetColor(1.0f, 0.5f, 0.0f);
    const auto eraseFirst = eraseLine();

    put(1, r);
    fillAt(1, 2, 2);  // outside the ring
    put(1, r);
    fillAt(1, 30, 23 - 15);  // the line: the colour regime
    EXPECT_EQ(fillInside(), insideFirst);
    fillAt(1, 2, 2);
    EXPECT_EQ(eraseLine(), eraseFirst);
    EXPECT_NE(insideFirst, r.px);
    EXPECT_NE(eraseFirst, r.px);
}

}  // namespace
