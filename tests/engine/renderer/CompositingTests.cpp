// The compositing programs against a CPU reference of the premultiplied formulas, program
// selection, and exact and mirrored copies.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "RendererFixture.h"
#include "engine/gl_utils.h"
#include "engine/textures.h"

namespace {

struct RGBA {
    float r, g, b, a;
};

// Premultiplied colours, rgb <= alpha, covering transparent, opaque and partial pixels.
const uint8_t kColours[][4] = {
    {0, 0, 0, 0},       {255, 255, 255, 255}, {255, 0, 0, 255},   {0, 128, 255, 255},
    {64, 32, 16, 128},  {128, 128, 128, 128}, {10, 200, 90, 200}, {1, 2, 3, 4},
    {30, 30, 30, 30},   {0, 0, 0, 255},       {90, 0, 45, 90},    {12, 250, 7, 251},
};
constexpr int kN = int(std::size(kColours));  // the fixture is kN x kN: S by column, U by row

RGBA toRGBA(const uint8_t* p) { return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f}; }

enum Blend { Normal, Multiply, Screen, Lighten, Darken, Eraser };

// The reference: overlap + S(1 - Ua) + U(1 - Sa), alpha Sa + Ua - SaUa; the eraser U(1 - Sa);
// the alpha lock keeps Ua and drops S(1 - Ua) (an erasing stroke under it leaves U).
RGBA reference(Blend blend, bool lock, RGBA s, RGBA u) {
    if (blend == Eraser) return lock ? u : RGBA{u.r * (1 - s.a), u.g * (1 - s.a), u.b * (1 - s.a), u.a * (1 - s.a)};
    auto overlap = [&](float sc, float uc) {
        switch (blend) {
            case Normal: return sc * u.a;
            case Multiply: return sc * uc;
            case Screen: return sc * u.a + uc * s.a - sc * uc;
            case Lighten: return std::max(sc * u.a, uc * s.a);
            default: return std::min(sc * u.a, uc * s.a);
        }
    };
    auto channel = [&](float sc, float uc) {
        return overlap(sc, uc) + (lock ? 0 : sc * (1 - u.a)) + uc * (1 - s.a);
    };
    return {channel(s.r, u.r), channel(s.g, u.g), channel(s.b, u.b), lock ? u.a : s.a + u.a - s.a * u.a};
}

RGBA scaled(RGBA c, float tintOpacity, float opacity) {
    return {c.r * tintOpacity, c.g * tintOpacity, c.b * tintOpacity, c.a * opacity};
}

std::vector<uint8_t> fixtureS() {
    std::vector<uint8_t> px(size_t(kN * kN * 4));
    for (int y = 0; y < kN; ++y)
        for (int x = 0; x < kN; ++x) std::memcpy(&px[size_t((y * kN + x) * 4)], kColours[x], 4);
    return px;
}

std::vector<uint8_t> fixtureU() {
    std::vector<uint8_t> px(size_t(kN * kN * 4));
    for (int y = 0; y < kN; ++y)
        for (int x = 0; x < kN; ++x) std::memcpy(&px[size_t((y * kN + x) * 4)], kColours[y], 4);
    return px;
}

// Pixels in upload order (bottom row first).
std::vector<uint8_t> rawPixels(RenderLayer* l) {
    std::vector<uint8_t> out(size_t(l->width * l->height * 4));
    textureReadPixels(l->texture, int(l->width), int(l->height), out.data(), false);
    return out;
}

void drawInto(RenderLayer* target, RenderLayer* layer) {
    renderLayerBind(target);
    layer->blendSource = GL_ONE;
    layer->blendDestination = GL_ZERO;
    const float* c = target->contentRect;
    renderLayerDraw(layer, 0, c[0], c[1], c[2], c[3], c[0], c[1], c[2], c[3]);
}

// Checks every pixel against the range the reference takes over expected(i, d) for the
// input offsets d (in units of 1/255; {0} for exact inputs), within 1/255, and that no
// colour exceeds alpha.
template <class F>
void expectPixelsNear(const std::vector<uint8_t>& got, F expected, std::initializer_list<float> offsets,
                      const std::string& what) {
    int failures = 0;
    for (int i = 0; i < kN * kN && failures < 5; ++i) {
        // Both bounds start outside the byte range, so each is set by the reference alone.
        float lo[4] = {1e9f, 1e9f, 1e9f, 1e9f}, hi[4] = {-1e9f, -1e9f, -1e9f, -1e9f};
        for (float d : offsets) {
            const RGBA e = expected(i, d / 255.f);
            const float v[4] = {e.r, e.g, e.b, e.a};
            for (int c = 0; c < 4; ++c) {
                lo[c] = std::min(lo[c], std::clamp(v[c], 0.f, 1.f) * 255);
                hi[c] = std::max(hi[c], std::clamp(v[c], 0.f, 1.f) * 255);
            }
        }
        const uint8_t* g = &got[size_t(i * 4)];
        bool ok = g[0] <= g[3] && g[1] <= g[3] && g[2] <= g[3];
        for (int c = 0; c < 4; ++c) ok = ok && g[c] >= lo[c] - 1.001f && g[c] <= hi[c] + 1.001f;
        if (!ok) {
            ++failures;
            ADD_FAILURE() << what << " pixel " << i << " (S " << i % kN << ", U " << i / kN << "): got " << int(g[0])
                          << "," << int(g[1]) << "," << int(g[2]) << "," << int(g[3]) << " want " << lo[0] << "-"
                          << hi[0] << "," << lo[1] << "-" << hi[1] << "," << lo[2] << "-" << hi[2] << "," << lo[3]
                          << "-" << hi[3];
        }
    }
}

template <class F>
void expectPixels(const std::vector<uint8_t>& got, F expected, const std::string& what) {
    expectPixelsNear(got, [&](int i, float) { return expected(i); }, {0.0f}, what);
}

class CompositingTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        if (IsSkipped()) return;
        init();
        const float transparent[4] = {0, 0, 0, 0};
        const auto s = fixtureS(), u = fixtureU();
        S = renderLayerCreate(GL_RGBA, transparent, s.data(), kN, kN);
        U = renderLayerCreate(GL_RGBA, transparent, u.data(), kN, kN);
        T = renderLayerCreate(GL_RGBA, transparent, nullptr, kN, kN);
        renderLayerSetUnderLayer(S, U);
    }
    void TearDown() override {
        for (RenderLayer* l : {S, U, T, A})
            if (l) renderLayerFree(l);
        RendererTest::TearDown();
    }
    RenderLayer *S = nullptr, *U = nullptr, *T = nullptr, *A = nullptr;
};

TEST_F(CompositingTest, BlendFamiliesMatchTheReference) {
    struct Mode {
        const char* name;
        uint32_t mode;
        bool eraser;
        Blend blend;
        const char* program;
    };
    const Mode modes[] = {
        {"normal", 0, false, Normal, "layersShader"},       {"multiply", 1, false, Multiply, "layersMultiplyShader"},
        {"automatic", 5, false, Multiply, "layersMultiplyShader"}, {"screen", 2, false, Screen, "layersScreenShader"},
        {"lighten", 3, false, Lighten, "layersLightenShader"},     {"darken", 4, false, Darken, "layersDarkenShader"},
        {"eraser", 0, true, Eraser, "layersEraserShader"},
    };
    struct Look {
        float tint, opacity, underOpacity;
    };
    const Look looks[] = {{1, 1, 1}, {1, 0.6f, 1}, {0.5f, 0.8f, 0.7f}};
    for (const Mode& m : modes)
        for (bool lock : {false, true})
            for (const Look& look : looks) {
                const std::string what = std::string(m.name) + (lock ? " locked" : "") + " opacity " +
                                         std::to_string(look.opacity) + " tint " + std::to_string(look.tint);
                renderLayerSetCompositingMode(S, m.mode);
                renderLayerSetEraser(S, m.eraser);
                ASSERT_STREQ(layerCompositingShaderName(S), m.program) << what;
                ASSERT_NE(S->program, nullptr) << m.program << " does not build";
                S->applyAlphaLock = lock ? 1 : 0;
                S->tint[0] = S->tint[1] = S->tint[2] = look.tint;
                S->opacity = look.opacity;
                U->opacity = look.underOpacity;
                drawInto(T, S);
                expectPixels(
                    rawPixels(T),
                    [&](int i) {
                        const RGBA s = scaled(toRGBA(kColours[i % kN]), look.tint * look.opacity, look.opacity);
                        const RGBA u = scaled(toRGBA(kColours[i / kN]), look.underOpacity, look.underOpacity);
                        return reference(m.blend, lock, s, u);
                    },
                    what);
            }
}

// The alpha layer's alpha a changes S's alpha to a new value and S keeps its colour.
float alphaCombine(int code, float sa, float a) {
    switch (code) {
        case 0: return sa * a;
        case 2: return sa < 0.5f ? 2 * sa * a : 1 - 2 * (1 - sa) * (1 - a);
        default: return a > 0 ? 1 - std::min(1.0f, (1 - sa) / a) : 0;
    }
}

TEST_F(CompositingTest, AlphaLayerVariantsMatchTheReference) {
    const float transparent[4] = {0, 0, 0, 0};
    A = renderLayerCreate(GL_RGBA, transparent, nullptr, kN, kN);
    // The gathered alpha runs along the diagonal so every S and U pair meets several values.
    std::vector<uint8_t> alpha(size_t(kN * kN * 4));
    auto alphaAt = [](int i) { return uint8_t((i * 37) % 256); };
    for (int i = 0; i < kN * kN; ++i) std::memset(&alpha[size_t(i * 4)], alphaAt(i), 4);
    struct Case {
        uint32_t alphaMode;
        int code;
        uint32_t mode;
        Blend blend;
        const char* program;
    };
    const Case cases[] = {
        {2, 0, 0, Normal, "layersAlphaShader"},
        {4, 2, 0, Normal, "layersAlphaShader"},
        {5, 3, 0, Normal, "layersAlphaShader"},
        {2, 0, 1, Multiply, "layersAlphaMultiplyShader"},
        {2, 0, 2, Screen, "layersAlphaScreenShader"},
        {2, 0, 3, Lighten, "layersAlphaLightenShader"},
        {2, 0, 4, Darken, "layersAlphaDarkenShader"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.program) + " alpha mode " + std::to_string(c.alphaMode);
        renderLayerSetCompositingMode(S, c.mode);
        renderLayerSetAlphaMode(S, 0, A);
        renderLayerSetAlphaMode(S, c.alphaMode, A);  // links and clears the alpha layer
        renderLayerWritePixels(A, alpha.data());
        ASSERT_STREQ(layerCompositingShaderName(S), c.program);
        ASSERT_NE(S->program, nullptr) << c.program << " does not build";
        drawInto(T, S);
        // Colour burn divides by the gathered alpha: near an opaque S a sub-unit error of the
        // GPU's texel conversion moves the result by several units, so the reference is taken
        // over inputs within half a unit.
        expectPixelsNear(
            rawPixels(T),
            [&](int i, float d) {
                RGBA s = toRGBA(kColours[i % kN]);
                const float sa = std::clamp(s.a + d, 0.f, 1.f);
                const float na = std::clamp(alphaCombine(c.code, sa, alphaAt(i) / 255.f), 0.f, 1.f);
                const float k = sa > 0 ? na / sa : 0;
                s = {s.r * k, s.g * k, s.b * k, sa * k};
                return reference(c.blend, false, s, toRGBA(kColours[i / kN]));
            },
            {-0.5f, 0.0f, 0.5f}, what);
    }
}

TEST_F(CompositingTest, PlainGrainThinsTheLayerBeforeTheBlend) {
    // A single-channel grain the size of the layer; the grain's rows run opposite to the
    // layer's (its texture coordinates count from the layer's top).
    std::vector<uint8_t> grain(size_t(kN * kN));
    for (int i = 0; i < kN * kN; ++i) grain[size_t(i)] = uint8_t((i * 53 + 17) % 256);
    GLuint texture = textureCreate("compositing-test-grain", kN, kN, GL_ALPHA, grain.data(), TextureMipmapNone, 0, 0);
    ASSERT_NE(texture, 0u);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    GrainSlot& g = S->grains[0];
    g.textureName = "compositing-test-grain";
    g.texture = texture;
    g.format = GL_ALPHA;
    g.tileSize[0] = g.tileSize[1] = float(kN);
    const float factor = 0.75f;
    for (uint32_t mode : {0u, 1u}) {
        renderLayerSetCompositingMode(S, mode);
        renderLayerSetGrainFactor(S, 0, factor);
        ASSERT_STREQ(layerCompositingShaderName(S), mode ? "layersGrainMultiplyShader" : "layersGrainShader");
        ASSERT_NE(S->program, nullptr);
        drawInto(T, S);
        expectPixels(
            rawPixels(T),
            [&](int i) {
                const int x = i % kN, y = i / kN;
                const float gv = grain[size_t((kN - 1 - y) * kN + x)] / 255.f;
                const float k = 1 - factor + factor * gv;
                RGBA s = toRGBA(kColours[x]);
                s = {s.r * k, s.g * k, s.b * k, s.a * k};
                return reference(mode ? Multiply : Normal, false, s, toRGBA(kColours[y]));
            },
            mode ? "grain multiply" : "grain normal");
    }
}

// Overlay (the paint is the base) and hard light (the grain is): the straight colour of the
// paint is blended with the grain value and the alpha is kept.
TEST_F(CompositingTest, OverlayAndHardLightGrainBlendThePaintsColour) {
    std::vector<uint8_t> grain(size_t(kN * kN));
    for (int i = 0; i < kN * kN; ++i) grain[size_t(i)] = uint8_t((i * 89 + 5) % 256);
    GLuint texture = textureCreate("compositing-test-grain-modes", kN, kN, GL_ALPHA, grain.data(), TextureMipmapNone, 0, 0);
    ASSERT_NE(texture, 0u);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    GrainSlot& g = S->grains[0];
    g.textureName = "compositing-test-grain-modes";
    g.texture = texture;
    g.format = GL_ALPHA;
    g.tileSize[0] = g.tileSize[1] = float(kN);
    const float factor = 0.8f;
    renderLayerSetGrainFactor(S, 0, factor);
    auto overlay = [](float base, float top) { return base < 0.5f ? 2 * base * top : 1 - 2 * (1 - base) * (1 - top); };
    for (uint32_t mode : {1u, 2u}) {
        SCOPED_TRACE(mode == 1 ? "overlay" : "hard light");
        g.mode = mode;
        ASSERT_STREQ(layerCompositingShaderName(S), "layersGrainShader");
        drawInto(T, S);
        expectPixelsNear(
            rawPixels(T),
            [&](int i, float d) {
                const int x = i % kN, y = i / kN;
                const float gv = grain[size_t((kN - 1 - y) * kN + x)] / 255.f;
                RGBA s = toRGBA(kColours[x]);
                if (s.a > 0) {
                    float c[3] = {s.r / s.a, s.g / s.a, s.b / s.a};
                    for (float& v : c) {
                        v = std::clamp(v + d, 0.f, 1.f);
                        const float blended = mode == 1 ? overlay(v, gv) : overlay(gv, v);
                        v = (v + (blended - v) * factor) * s.a;
                    }
                    s = {c[0], c[1], c[2], s.a};
                }
                return reference(Normal, false, s, toRGBA(kColours[y]));
            },
            {-0.5f, 0.0f, 0.5f}, mode == 1 ? "grain overlay" : "grain hard light");
    }
    textureRelease("compositing-test-grain-modes");
    g = GrainSlot{};
}

TEST_F(CompositingTest, ApplyingALayerIntoItsUnderLayerReadsAConsistentCopy) {
    // The stroke's commit: the under layer is the target being drawn into.
    drawInto(U, S);
    expectPixels(
        rawPixels(U), [&](int i) { return reference(Normal, false, toRGBA(kColours[i % kN]), toRGBA(kColours[i / kN])); },
        "into the under layer");
}

// Under a scissor the commit copies only the scissored part of the layer it draws into; the
// result is the one a draw reading a separate, whole copy gives, inside the box and out.
TEST_F(CompositingTest, ScissoredDrawIntoTheUnderLayerMatchesADrawFromAWholeCopy) {
    struct Case {
        const char* name;
        bool scissor;
        int box[4];  // x, y (bottom row first), w, h
        bool mirrored;
    };
    const Case cases[] = {
        {"inside", true, {3, 2, 5, 4}, false},
        {"one pixel", true, {6, 6, 1, 1}, false},
        {"over the edges", true, {-2, 7, 20, 9}, false},
        {"outside the layer", true, {40, 40, 3, 3}, false},
        {"no scissor", false, {0, 0, 0, 0}, false},
        {"mirrored under a scissor", true, {2, 1, 6, 5}, true},
    };
    const auto u = fixtureU();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto draw = [&](RenderLayer* target) {
            renderLayerBind(target);
            if (c.scissor) {
                glEnable(GL_SCISSOR_TEST);
                glScissor(c.box[0], c.box[1], c.box[2], c.box[3]);
            }
            S->blendSource = GL_ONE;
            S->blendDestination = GL_ZERO;
            const float n = float(kN);
            if (c.mirrored)
                renderLayerDraw(S, 0, 0, 0, n, n, 0, n, n, -n);
            else
                renderLayerDraw(S, 0, 0, 0, n, n, 0, 0, n, n);
            glDisable(GL_SCISSOR_TEST);
        };
        // The reference reads U while drawing into T, a copy of U's pixels.
        textureWritePixels(U->texture, u.data(), 0, 0, kN, kN);
        textureWritePixels(T->texture, u.data(), 0, 0, kN, kN);
        draw(T);
        const std::vector<uint8_t> expected = rawPixels(T);
        // The copies are reused: the last one holds other pixels (a layer drawn into itself).
        fillLayer(T, 1, 0, 1, 1);
        renderLayerDraw(T, 0, 0, 0, float(kN), float(kN), 0, 0, float(kN), float(kN));
        draw(U);
        const std::vector<uint8_t> got = rawPixels(U);
        ASSERT_EQ(got.size(), expected.size());
        int differing = 0;
        for (size_t i = 0; i < got.size(); ++i) differing += got[i] != expected[i];
        EXPECT_EQ(differing, 0);
        if (c.box[0] < kN) {
            EXPECT_NE(expected, u) << "the draw changed something (the case is not vacuous)";
        }
    }
}

// Under several scissor boxes at once the commit copies the layer it draws into once, before
// any box is drawn: each box gives what a draw reading a separate copy of the layer as it was
// gives, also where a mirrored draw reads pixels another box has just drawn, and nothing
// changes outside the boxes.
TEST_F(CompositingTest, DrawInBoxesIntoTheUnderLayerMatchesDrawsFromACopyTakenBefore) {
    struct Case {
        const char* name;
        std::vector<int> boxes;  // x, y (bottom row first), w, h each
        bool mirrored;
    };
    const int n = kN, h = kN / 2;
    const Case cases[] = {
        {"one box", {2, 1, 5, 4}, false},
        {"side by side", {1, 1, 3, 3, 4, 1, 3, 3}, false},
        {"over the edges", {-2, 0, n + 4, 2, 0, 5, 3, n}, false},
        {"mirrored, each half reading the other", {0, 0, n, h, 0, h, n, n - h}, true},
    };
    const auto u = fixtureU();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t count = c.boxes.size() / 4;
        S->blendSource = GL_ONE;
        S->blendDestination = GL_ZERO;
        const float fn = float(n);
        const float dy = c.mirrored ? fn : 0, dh = c.mirrored ? -fn : fn;
        // The reference: box by box into T, a copy of U, reading U as it was.
        textureWritePixels(U->texture, u.data(), 0, 0, n, n);
        textureWritePixels(T->texture, u.data(), 0, 0, n, n);
        renderLayerBind(T);
        glEnable(GL_SCISSOR_TEST);
        for (size_t i = 0; i < count; ++i) {
            glScissor(c.boxes[4 * i], c.boxes[4 * i + 1], c.boxes[4 * i + 2], c.boxes[4 * i + 3]);
            renderLayerDraw(S, 0, 0, 0, fn, fn, 0, dy, fn, dh);
        }
        glDisable(GL_SCISSOR_TEST);
        const std::vector<uint8_t> expected = rawPixels(T);
        renderLayerBind(U);
        renderLayerDrawInBoxes(S, 0, 0, 0, fn, fn, 0, dy, fn, dh, c.boxes.data(), count);
        glDisable(GL_SCISSOR_TEST);
        const std::vector<uint8_t> got = rawPixels(U);
        int differing = 0;
        for (size_t i = 0; i < got.size(); ++i) differing += got[i] != expected[i];
        EXPECT_EQ(differing, 0);
        EXPECT_NE(expected, u) << "the draw changed something (the case is not vacuous)";
    }
}

TEST_F(CompositingTest, ColouringMaskConfinesThePaint) {
    const float transparent[4] = {0, 0, 0, 0};
    // Mask: left half red, right half blue; the sampled mask colour is red.
    std::vector<uint8_t> mask(size_t(kN * kN * 4));
    for (int y = 0; y < kN; ++y)
        for (int x = 0; x < kN; ++x) {
            uint8_t* p = &mask[size_t((y * kN + x) * 4)];
            p[0] = x < kN / 2 ? 255 : 0;
            p[2] = x < kN / 2 ? 0 : 255;
            p[3] = 255;
        }
    RenderLayer* maskLayer = renderLayerCreate(GL_RGBA, transparent, mask.data(), kN, kN);
    renderLayerSetMaskLayer(S, maskLayer, 1);
    renderLayerSampleMask(S, 0, 0);
    EXPECT_FLOAT_EQ(S->maskColor[0], 1);
    EXPECT_FLOAT_EQ(S->maskColor[2], 0);
    drawInto(T, S);
    expectPixels(
        rawPixels(T),
        [&](int i) {
            const int x = i % kN;
            const RGBA s = x < kN / 2 ? toRGBA(kColours[x]) : RGBA{0, 0, 0, 0};
            return reference(Normal, false, s, toRGBA(kColours[i / kN]));
        },
        "masked");
    // Sampling just outside the layer gives a transparent mask colour; without sampling, none.
    renderLayerSampleMask(S, float(kN), 0);
    EXPECT_FLOAT_EQ(S->maskColor[3], 0);
    renderLayerSampleMask(S, float(kN - 1), 0);
    EXPECT_FLOAT_EQ(S->maskColor[2], 1) << "the last column is inside";
    renderLayerSetMaskSampling(S, 0);
    EXPECT_FLOAT_EQ(S->maskColor[3], -1);
}

// A mask that changes along y: the mask layer is stored bottom row first like every layer,
// and the mask colour is sampled with y from the top.
TEST_F(CompositingTest, ColouringMaskFollowsTheRowsOfTheLayer) {
    const float transparent[4] = {0, 0, 0, 0};
    const int band = 3;  // the top three rows (as the host sees them) are green, the rest blue
    std::vector<uint8_t> mask(size_t(kN * kN * 4));
    for (int row = 0; row < kN; ++row)  // bottom row first
        for (int x = 0; x < kN; ++x) {
            const bool top = row >= kN - band;
            uint8_t* p = &mask[size_t((row * kN + x) * 4)];
            p[1] = top ? 255 : 0;
            p[2] = top ? 0 : 255;
            p[3] = 255;
        }
    RenderLayer* maskLayer = renderLayerCreate(GL_RGBA, transparent, mask.data(), kN, kN);
    renderLayerSetMaskLayer(S, maskLayer, 1);
    for (bool sampleTop : {true, false}) {
        SCOPED_TRACE(sampleTop ? "sampled in the top band" : "sampled below it");
        renderLayerSampleMask(S, 2, sampleTop ? 1.0f : float(kN - 2));
        EXPECT_FLOAT_EQ(S->maskColor[1], sampleTop ? 1 : 0);
        drawInto(T, S);
        // Pixels are bottom row first: row r is the host's row kN - 1 - r.
        expectPixels(
            rawPixels(T),
            [&](int i) {
                const int row = i / kN;
                const bool top = row >= kN - band;
                const RGBA s = top == sampleTop ? toRGBA(kColours[i % kN]) : RGBA{0, 0, 0, 0};
                return reference(Normal, false, s, toRGBA(kColours[i / kN]));
            },
            "masked by rows");
    }
}

TEST_F(CompositingTest, ProgramSelectionTable) {
    const float transparent[4] = {0, 0, 0, 0};
    RenderLayer* l = renderLayerCreate(GL_RGBA, transparent, nullptr, 4, 4);
    renderLayerSetCompositingMode(l, 2);
    EXPECT_STREQ(layerCompositingShaderName(l), "basicShader") << "no under layer: whatever the mode";
    renderLayerSetAlphaMode(l, 3, U);
    EXPECT_EQ(l->alphaMode, 0u) << "an alpha mode needs an under layer";
    EXPECT_EQ(l->alphaLink, nullptr);
    l->grains[1].texture = 1;  // a texture without a factor is no active grain
    EXPECT_STREQ(layerCompositingShaderName(l), "basicShader");
    l->grains[1].factor = 0.5f;
    EXPECT_STREQ(layerCompositingShaderName(l), "basicGrainShader");
    l->underLayer = U;
    EXPECT_STREQ(layerCompositingShaderName(l), "layersGrainScreenShader");
    l->alphaLink = U;
    EXPECT_STREQ(layerCompositingShaderName(l), "layersGrainAlphaScreenShader");
    l->grains[1] = GrainSlot{};
    l->eraser = 1;
    l->compositingMode = 0;
    EXPECT_STREQ(layerCompositingShaderName(l), "layersAlphaShader") << "the eraser program has no alpha variant";
    l->alphaLink = nullptr;
    EXPECT_STREQ(layerCompositingShaderName(l), "layersEraserShader");
    l->underLayer = nullptr;
    renderLayerFree(l);
    // Every compositing program the renderer keeps builds and links on this GL.
    EXPECT_EQ(rendererState().gl.compositingPrograms.size(), 23u);
}

TEST_F(CompositingTest, BlendFactorsReadBackAsDocumentModes) {
    struct Case {
        uint32_t src, dst;
        int mode;
    };
    for (const Case& c : {Case{GL_ONE, GL_ZERO, 0}, Case{GL_ONE, GL_ONE_MINUS_SRC_ALPHA, 0},
                          Case{GL_ONE, GL_ONE_MINUS_SRC_COLOR, 2}, Case{GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, 1},
                          Case{GL_DST_COLOR, GL_ZERO, 1}}) {
        T->blendSource = c.src;
        T->blendDestination = c.dst;
        EXPECT_EQ(renderLayerBlendMode(T), c.mode);
        EXPECT_EQ(layerModeFromBlend(T), c.mode);
    }
    renderLayerSetBlendMode(T, 1);
    renderLayerSetBlendMode(T, 4);  // not a document mode: factors unchanged
    EXPECT_EQ(renderLayerBlendMode(T), 1);
}

// ---- Copies --------------------------------------------------------------------------------

TEST_F(RendererTest, CopiesAreExactAndFlipsMirrorRowsOnAnOddWidthFixture) {
    init();
    const int w = 7, h = 5;
    std::vector<uint8_t> px(size_t(w * h * 4));
    for (int i = 0; i < w * h; ++i) {
        px[size_t(i * 4)] = uint8_t(i * 7);
        px[size_t(i * 4 + 1)] = uint8_t(255 - i * 5);
        px[size_t(i * 4 + 2)] = uint8_t(i);
        px[size_t(i * 4 + 3)] = 255;
    }
    const float transparent[4] = {0, 0, 0, 0};
    RenderLayer* src = renderLayerCreate(GL_RGBA, transparent, px.data(), w, h);
    RenderLayer* dst = renderLayerCreate(GL_RGBA, transparent, nullptr, w, h);
    auto row = [&](const std::vector<uint8_t>& v, int r) {
        return std::vector<uint8_t>(v.begin() + r * w * 4, v.begin() + (r + 1) * w * 4);
    };
    renderLayerCopy(dst, src, 0);
    std::vector<uint8_t> raw(px.size());
    textureReadPixels(dst->texture, w, h, raw.data(), false);
    EXPECT_EQ(raw, px) << "a copy onto the content rectangle is pixel exact";
    const auto top = layerPixels(dst);
    for (int r = 0; r < h; ++r) EXPECT_EQ(row(top, r), row(px, h - 1 - r)) << "read back top row first, row " << r;
    renderLayerCopy(dst, src, 1);
    textureReadPixels(dst->texture, w, h, raw.data(), false);
    for (int r = 0; r < h; ++r) EXPECT_EQ(row(raw, r), row(px, h - 1 - r)) << "flipped, row " << r;
    // Reading at twice the size scales with nearest filtering.
    std::vector<uint8_t> big(size_t(4 * w * h * 4));
    renderLayerReadPixels(src, 2 * w, 2 * h, big.data());
    for (int y = 0; y < 2 * h; ++y)
        for (int x = 0; x < 2 * w; ++x) {
            const uint8_t* b = &big[size_t((y * 2 * w + x) * 4)];
            const uint8_t* s = &px[size_t(((h - 1 - y / 2) * w + x / 2) * 4)];
            ASSERT_EQ(std::memcmp(b, s, 4), 0) << x << "," << y;
        }
    renderLayerFree(src);
    renderLayerFree(dst);
    // A one-row layer flips onto itself unchanged.
    RenderLayer* one = renderLayerCreate(GL_RGBA, transparent, px.data(), w, 1);
    RenderLayer* oneCopy = renderLayerCreate(GL_RGBA, transparent, nullptr, w, 1);
    renderLayerCopy(oneCopy, one, 1);
    std::vector<uint8_t> oneRow(size_t(w * 4));
    textureReadPixels(oneCopy->texture, w, 1, oneRow.data(), false);
    EXPECT_EQ(oneRow, row(px, 0));
    renderLayerFree(one);
    renderLayerFree(oneCopy);
}

}  // namespace
