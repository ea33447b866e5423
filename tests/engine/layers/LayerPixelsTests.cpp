// Pixels into and out of layers: one asymmetric, odd-width fixture through every way in and
// every way out; a flattened preview against a CPU reference; loads that must be refused.

#include <functional>

#include "LayerTestSupport.h"
#include "engine/png_codec.h"

using namespace layertest;

namespace {

// Sends known pixels into layers by several routes and reads them back through the layer read, the
// texture and both previews. Reads and base loads answer through the listener: a test makes the
// request, calls frame(), and only() then takes the single callback and empties the record for the
// next one. Images here are top row first, and data for the paste route and direct layer writes is
// turned with bottomFirst(). Results are compared exactly where pixels are just carried, and
// within a small tolerance where blending rounds.
constexpr int W = 33, H = 21;

// Red grows with the column and green with the row, so a flip or shift changes values. Red peaks
// at 32 x 7 = 224 and green at 20 x 11 = 220, while blue wraps: (32 + 60) x 5 = 460 is stored as
// 204. The pixels are opaque, so premultiplying leaves them unchanged.
Image fixture() {
    Image im(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) im.set(x, y, uint8_t(x * 7), uint8_t(y * 11), uint8_t((x + 3 * y) * 5), 255);
    return im;
}

class LayerPixelsTest : public LayerTest {
public:
    void SetUp() override {
        LayerTest::SetUp();
        if (IsSkipped()) return;
        initWithLayers(W, H, 3);
        // The listener must declare a selector before the callback is delivered;
        // EmptyLayersAndBadRequests checks the opposite case with a listener that declares none.
        for (const char* s : {"onLayerRawDataReady:", "onPreviewRawDataReady:", "onPreviewPNGReady:",
                              "onLayerBaseRawDataSet:", "onLayerBasePNGSet:"})
            listener->respondTo(s);
    }
    // The arguments of the only callback the listener got since the last call.
    core::Value only(const char* selector) {
        EXPECT_EQ(listener->received.size(), 1u);
        // With no callback, several, or one of another name, the result is an empty value, so the
        // caller's own checks fail as well.
        core::Value v = listener->received.size() == 1 && listener->received[0] == selector ? listener->arguments[0]
                                                                                             : core::Value();
        // Cleared even after a mismatch, so one wrong answer does not spoil the count of the next
        // request.
        listener->received.clear();
        listener->arguments.clear();
        return v;
    }
    // Returns the layer's bytes at canvas size without pending wet paint, or an empty vector if
    // the answer holds null. The answer must also name the requested index.
    std::vector<uint8_t> readLayer(int index) {
        rendererGetLayerCurrentRawData(index, listener, W, H, 0);
        frame();
        core::Value v = only("onLayerRawDataReady:");
        EXPECT_EQ(v[0].intValue(-1), index);
        return v[1].isData() ? v[1].dataValue() : std::vector<uint8_t>();
    }
    std::vector<uint8_t> previewRaw(int w = W, int h = H) {
        rendererGetPreviewRawData(listener, w, h, 0);
        frame();
        core::Value v = only("onPreviewRawDataReady:");
        return v[0].isData() ? v[0].dataValue() : std::vector<uint8_t>();
    }
    std::vector<uint8_t> previewPNG() {
        rendererGetPreviewPNG(listener, 0, 0, 0);  // 0 x 0: the canvas size
        frame();
        core::Value v = only("onPreviewPNGReady:");
        if (!v[0].isData()) return {};
        const core::Data& png = v[0].dataValue();
        // The preview is decoded again so that it can be compared as pixels; the size checks
        // confirm that 0 x 0 was taken as 33 x 21.
        DecodedImage d = pngDecode(png.data(), png.size());
        EXPECT_EQ(d.width, W);
        EXPECT_EQ(d.height, H);
        return d.pixels;
    }
};

TEST_F(LayerPixelsTest, OneFixtureThroughEveryWayInAndOut) {
    const Image f = fixture();
    // Erasing through a mask (top row first): the masked area becomes transparent.
    Image mask(W, H);
    Image erased(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // A slanted edge with no symmetry, so a flipped mask would show. Row 0 is untouched,
            // row 4 is masked for x below 4 x 3 / 2 = 6, and the lower rows stop at column 20.
            const bool inMask = x < y * 3 / 2 && x < 20;
            if (inMask) mask.set(x, y, 255, 255, 255, 255);
            if (!inMask) std::memcpy(erased.at(x, y), f.at(x, y), 4);
        }
    // load gets the test object so that the lambdas can use its helpers. expected points at f or
    // erased, which outlive the loop.
    struct Case {
        const char* way;
        std::function<void(LayerPixelsTest*)> load;
        const Image* expected;
    };
    const Case cases[] = {
        {"base raw data",
         [&](LayerPixelsTest* t) {
             // Base data goes in top row first, unlike the paste route below, which takes its
             // bytes bottom row first.
             rendererSetLayerBaseRawData(1, bytesOf(f.px), t->listener);
             t->frame();
             EXPECT_EQ(t->only("onLayerBaseRawDataSet:")[0].intValue(-1), 1);
         },
         &f},
        {"base PNG",
         [&](LayerPixelsTest* t) {
             rendererSetLayerBasePNG(1, bytesOf(pngEncode(W, H, f.px.data())), t->listener);
             t->frame();
             EXPECT_EQ(t->only("onLayerBasePNGSet:")[0].intValue(-1), 1);
         },
         &f},
        {"paste and commit",
         [&](LayerPixelsTest* t) {
             rendererSetCurrentLayerIndex(1);
             rendererSetRenderLayerWithRawData(bytesOf(f.bottomFirst()), 0, nullptr);
             rendererApplyStrokeToMainLayer();
             t->frame();
         },
         &f},
        {"erase with mask",
         [&](LayerPixelsTest* t) {
             t->put(1, f);
             rendererEraseLayerWithMask(1, bytesOf(mask.px));
             t->frame();
         },
         &erased},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        // Each route starts from an erased layer, so pixels left by the previous one cannot make
        // it pass.
        rendererEraseLayer(1, 0);
        frame();
        c.load(this);
        EXPECT_EQ(maxDifference(readLayer(1), c.expected->px), 0) << "layer read";
        EXPECT_EQ(maxDifference(pixelsOf(1), c.expected->px), 0) << "layer texture";
        // Over a hidden paper the preview is the layer itself.
        layer(0)->hidden = 1;
        EXPECT_EQ(maxDifference(previewRaw(), c.expected->px), 0) << "raw preview";
        EXPECT_EQ(maxDifference(previewPNG(), c.expected->px), 0) << "PNG preview";
        // The paper is shown again before the next route starts.
        layer(0)->hidden = 0;
    }
}

TEST_F(LayerPixelsTest, EraseWithMaskOnThePaperBringsThePaperBack) {
    put(0, fixture());
    Image mask(W, H);
    // Masks columns 0 to 4 of row 2 alone, so the same row also holds pixels that must stay.
    for (int x = 0; x < 5; ++x) mask.set(x, 2, 255, 255, 255, 255);
    rendererEraseLayerWithMask(0, bytesOf(mask.px));
    frame();
    const auto px = pixelsOf(0);
    const Image f = fixture();
    for (int x = 0; x < W; ++x) {
        const uint8_t* p = &px[(size_t(2) * W + x) * 4];
        if (x < 5) {
            // The fixture's red is at most 4 x 7 = 28 in these columns, so 255 can only be the
            // paper colour and not a leftover.
            EXPECT_EQ(p[0], 255) << x;  // the paper's white
            EXPECT_EQ(p[3], 255) << x;
        } else {
            EXPECT_EQ(p[0], f.at(x, 2)[0]) << x;
        }
    }
}

TEST_F(LayerPixelsTest, PreviewMatchesCompositingReference) {
    rendererAddLayer(0);  // paper and four layers
    rendererAddLayer(0);
    frame();
    const Image layers[4] = {pattern(W, H, 1, 0, 0, 25, 15, 220), pattern(W, H, 2, 8, 4, 33, 21, 180),
                             pattern(W, H, 3, 3, 9, 30, 19, 255), pattern(W, H, 4, 0, 0, 33, 21, 255)};
    // Mode 0 is normal, 1 multiply and 2 screen, as the three formulas below spell out.
    const int modes[4] = {0, 1, 2, 0};
    const float opacities[4] = {0.8f, 0.6f, 0.7f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        put(i + 1, layers[i]);
        renderLayerSetBlendMode(layer(i + 1), modes[i]);
        layer(i + 1)->opacity = opacities[i];
    }
    // Layer 4 is opaque at full opacity. If hiding failed it would cover what lies below, and the
    // reference leaves it out by stopping after three layers.
    layer(4)->hidden = 1;
    std::vector<float> d(size_t(W) * H * 4, 1.0f);  // the white paper
    for (int i = 0; i < 3; ++i)
        for (size_t p = 0; p < d.size(); p += 4) {
            float s[4];
            // Opacity scales colour and alpha alike, because the pixels are premultiplied.
            for (int c = 0; c < 4; ++c) s[c] = layers[i].px[p + c] / 255.0f * opacities[i];
            for (int c = 0; c < 4; ++c) {
                float& v = d[p + c];
                // The backdrop is opaque paper, so its alpha stays 1 in all three modes and
                // multiply needs no term for a transparent backdrop. Example for multiply: s = 0.4
                // with alpha 0.6 over 1.0 gives 0.4 + 0.4 = 0.8.
                if (modes[i] == 0) v = s[c] + v * (1 - s[3]);
                else if (modes[i] == 1) v = s[c] * v + v * (1 - s[3]);
                else v = s[c] + v * (1 - s[c]);
            }
        }
    std::vector<uint8_t> expected(d.size());
    for (size_t p = 0; p < d.size(); ++p) expected[p] = uint8_t(std::lround(std::clamp(d[p], 0.f, 1.f) * 255));
    EXPECT_LE(maxDifference(previewRaw(), expected), 2);
    EXPECT_LE(maxDifference(previewPNG(), expected), 3);
    // At half the size the preview is a scaled copy.
    EXPECT_EQ(previewRaw(W / 2, H / 2).size(), size_t(W / 2) * (H / 2) * 4);
}

TEST_F(LayerPixelsTest, EmptyLayersAndBadRequests) {
    EXPECT_TRUE(readLayer(2).empty()) << "an empty layer reads as null";
    EXPECT_EQ(readLayer(0).size(), size_t(W) * H * 4) << "the paper is always read";
    EXPECT_TRUE(readLayer(7).empty()) << "no such layer";
    EXPECT_TRUE(readLayer(-1).empty());

    const Image f = fixture();
    // answer and index describe the callback that must come even for a refused request.
    // layerCleared separates a load that leaves layer 1 alone from one that empties it.
    struct Case {
        const char* what;
        std::function<void()> request;
        const char* answer;
        int index;
        bool layerCleared;
    };
    // Raw data of the wrong length (2768 bytes instead of 2772) leaves the layer as it was,
    // whereas a PNG that cannot be decoded clears it. An index without a layer is answered with
    // that same index.
    const Case cases[] = {
        {"raw data one pixel short", [&] { rendererSetLayerBaseRawData(1, bytesOf(std::vector<uint8_t>(W * H * 4 - 4, 9)), listener); },
         "onLayerBaseRawDataSet:", 1, false},
        {"raw data for no layer", [&] { rendererSetLayerBaseRawData(9, bytesOf(f.px), listener); },
         "onLayerBaseRawDataSet:", 9, false},
        {"PNG that does not decode", [&] { rendererSetLayerBasePNG(1, bytesOf({0x89, 'P', 'N', 'G', 1, 2, 3}), listener); },
         "onLayerBasePNGSet:", 1, true},
        {"PNG for no layer", [&] { rendererSetLayerBasePNG(-4, bytesOf(pngEncode(W, H, f.px.data())), listener); },
         "onLayerBasePNGSet:", -4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Painted again in each round, because the undecodable PNG leaves the layer empty.
        put(1, f);
        c.request();
        frame();
        // The fallback -100 matches none of the expected indexes, so a missing answer cannot pass
        // for -4.
        EXPECT_EQ(only(c.answer)[0].intValue(-100), c.index) << "the listener is answered once";
        if (c.layerCleared) {
            EXPECT_EQ(layer(1)->empty, 1);
            EXPECT_EQ(maxDifference(pixelsOf(1), std::vector<uint8_t>(size_t(W) * H * 4, 0)), 0) << "clear, not black";
            EXPECT_TRUE(readLayer(1).empty());
        } else {
            EXPECT_EQ(maxDifference(pixelsOf(1), f.px), 0) << "layer 1 unchanged";
        }
    }
    // A listener without the method gets nothing and nothing breaks.
    auto mute = core::make<RecordingListener>();
    rendererGetPreviewRawData(mute, W, H, 0);
    rendererGetLayerCurrentRawData(1, mute, W, H, 0);
    frame();
    EXPECT_TRUE(mute->received.empty());
}

// Wet paint pending over the current layer shows in its pixels only with the include-wet
// flag, and only for the current layer.
TEST_F(LayerPixelsTest, IncludeWetFlagShowsPendingWetPaint) {
    Image base(W, H), wet(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            base.set(x, y, 0, 0, 200, 255);
            if (x < 10) wet.set(x, y, 100, 0, 0, 100);
        }
    put(1, base);
    rendererSetCurrentLayerIndex(1);
    frame();
    RendererState& s = rendererState();
    // The pending state is built by hand: paint in the wet layer, which is hung under a stroke
    // layer marked wet. The stroke layer is transparent but flagged as not empty, so what shows
    // comes from the wet layer alone.
    renderLayerWritePixels(s.layerSet.wetLayer, wet.bottomFirst().data());
    s.layerSet.wetLayer->empty = 0;
    s.layerSet.strokeLayer->wet = 1;
    renderLayerSetUnderLayer(s.layerSet.strokeLayer, s.layerSet.wetLayer);
    renderLayerClear(s.layerSet.strokeLayer, 0);
    s.layerSet.strokeLayer->empty = 0;
    struct Case {
        int index, flag;
        bool wetShows;
        float opacity;  // the current layer's
    };
    // Reads the current layer with and without the flag, then another layer with the flag, then
    // the current layer at half opacity.
    for (const Case& c : {Case{1, 1, true, 1}, Case{1, 0, false, 1}, Case{2, 1, false, 1}, Case{1, 1, true, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.flag << " opacity " << c.opacity);
        // Layer 2 needs pixels of its own, since an empty layer would be answered with null.
        if (c.index == 2) put(2, base);
        layer(1)->opacity = c.opacity;
        rendererGetLayerCurrentRawData(c.index, listener, W, H, c.flag);
        frame();
        const core::Value v = only("onLayerRawDataReady:");
        ASSERT_TRUE(v[1].isData());
        const core::Data& d = v[1].dataValue();
        // Wet red at 100/255 over opaque blue: 100 + 200 x (1 - 100/255) in blue's place. On a
        // layer shown at half opacity the wet paint counts at half, as it is shown.
        EXPECT_NEAR(d[(size_t(5) * W + 3) * 4 + 0], c.wetShows ? 100 * c.opacity : 0, 1);
        // At opacity 1, blue is 200 x (1 - 0.392) = 121.6 and red is 100; at 0.5, blue is 200 x (1
        // - 0.196) = 160.8 and red is 50. The layer's own paint is not faded: without wet paint
        // blue stays 200.
        EXPECT_NEAR(d[(size_t(5) * W + 3) * 4 + 2], c.wetShows ? 200 * (1 - 100 / 255.0 * c.opacity) : 200, 1.5);
        EXPECT_EQ(d[(size_t(5) * W + 20) * 4 + 2], 200) << "no wet paint there";
    }
    layer(1)->opacity = 1;
    // The stroke layer's mode is back as it was.
    EXPECT_EQ(s.layerSet.strokeLayer->compositingMode, 0u);
}

TEST_F(LayerPixelsTest, ScaledLayerReadIsNearest) {
    put(1, fixture());
    // 33 x 21 read at 11 x 7 makes each output pixel stand for a cell of 3 x 3.
    rendererGetLayerCurrentRawData(1, listener, 11, 7, 0);
    frame();
    const core::Value v = only("onLayerRawDataReady:");
    ASSERT_TRUE(v[1].isData());
    const core::Data& d = v[1].dataValue();
    ASSERT_EQ(d.size(), size_t(11 * 7 * 4));
    const Image f = fixture();
    // Each output pixel is one of the fixture's pixels of its cell, top row first.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 11; ++x) {
            const uint8_t* p = &d[(size_t(y) * 11 + x) * 4];
            // The centre of the cell is expected: output pixel (2, 1) is fixture pixel (7, 4),
            // with red 49 and green 44.
            EXPECT_EQ(p[0], f.at(x * 3 + 1, y * 3 + 1)[0]) << x << "," << y;
            EXPECT_EQ(p[1], f.at(x * 3 + 1, y * 3 + 1)[1]) << x << "," << y;
        }
}

}  // namespace
