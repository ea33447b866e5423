// Undoable layer operations through the engine interface: each operation, its undo and its
// redo checked for layer count, pixels and properties; the notice stream the host mirrors;
// refused indexes.

#include <functional>
#include <map>

#include "LayerTestSupport.h"
#include "engine/layer_events.h"
#include "engine/undo_names.h"

using namespace layertest;

namespace {

// Runs layer operations through the renderer calls and compares the resulting layers with
// expectations built on the CPU. The usual path is snapshot(), a request, frame(), then
// expectDrawing(), repeated after undo and redo, with frame() coming before the result is read.
// Layer indexes run from the paper at 0 upwards, and expectations are written in that order. Other
// tests compare the text in notices, or push undo events directly to reach working layers that
// have no ordinary index. State lasts between rounds of a loop, so rounds that share a drawing
// undo, clear or repaint before the next one starts.
constexpr int W = 41, H = 27;  // odd, so row and column mix-ups show

// The defaults are also an expectation: Props{} is what a freshly added layer and the result of a
// merge must have, that is visible, mode 0, full opacity and not alpha-locked.
struct Props {
    uint8_t hidden = 0;
    int mode = 0;
    float opacity = 1;
    uint8_t alphaLocked = 0;
    bool operator==(const Props& o) const {
        // Opacity is compared with a small margin because it is a float; the other settings must
        // match exactly.
        return hidden == o.hidden && mode == o.mode && std::fabs(opacity - o.opacity) < 1e-6f && alphaLocked == o.alphaLocked;
    }
};

struct LayerState {
    std::vector<uint8_t> pixels;  // top row first
    Props props;
    // Largest difference allowed in a pixel byte. It stays 0 where pixels are merely kept, copied
    // or moved, and is 2 where a blend is recomputed on the CPU and may round differently from the
    // renderer.
    int tolerance = 0;
};
using Drawing = std::vector<LayerState>;

class LayerOperationTest : public LayerTest {
protected:
    // Paper and three layers: asymmetric patterns; layer 1 half opaque, layer 3 multiply,
    // layer 2 alpha-locked.
    void SetUp() override {
        LayerTest::SetUp();
        // A skip in the base SetUp ends just that function, so this one has to return by itself
        // before it touches a renderer that may not be set up.
        if (IsSkipped()) return;
        initWithLayers(W, H, 4);
        put(1, pattern(W, H, 1, 2, 3, 20, 11));
        put(2, pattern(W, H, 2, 15, 1, 39, 9, 200));
        put(3, pattern(W, H, 3, 5, 12, 30, 25));
        // The settings are written straight into the layers instead of through the renderer
        // requests, so the fixture leaves no undo entry and no notice. RefusedIndexesChangeNothing
        // depends on that.
        layer(1)->opacity = 0.5f;
        renderLayerSetBlendMode(layer(3), 1);
        layer(2)->alphaLocked = 1;
    }
    // Reads the current layers back as an expectation, with tolerance 0, so a snapshot passed to
    // expectDrawing() later demands identical pixels.
    Drawing snapshot() {
        Drawing d;
        for (int i = 0; i < rendererGetLayerCount(); ++i) {
            RenderLayer* l = layer(i);
            // The mode number is derived from the layer's blend state by layerModeFromBlend(), the
            // counterpart of the renderLayerSetBlendMode() call in SetUp.
            d.push_back({pixelsOf(i), {l->hidden, layerModeFromBlend(l), l->opacity, l->alphaLocked}, 0});
        }
        return d;
    }
    void expectDrawing(const Drawing& expected, const char* when) {
        SCOPED_TRACE(when);
        // A wrong count ends this helper, as the loop would otherwise ask for layers that do not
        // exist. The calling test carries on, since ASSERT leaves just the current function.
        ASSERT_EQ(rendererGetLayerCount(), int(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            RenderLayer* l = layer(int(i));
            EXPECT_LE(maxDifference(pixelsOf(int(i)), expected[i].pixels), expected[i].tolerance) << "layer " << i;
            const Props p{l->hidden, layerModeFromBlend(l), l->opacity, l->alphaLocked};
            EXPECT_TRUE(p == expected[i].props) << "layer " << i << ": hidden " << int(p.hidden) << " mode " << p.mode
                                                << " opacity " << p.opacity << " locked " << int(p.alphaLocked);
        }
    }
};

// Layer a (normal blend, its opacity) over b (b's own pixels), premultiplied.
std::vector<uint8_t> normalOver(const std::vector<uint8_t>& a, float opacity, const std::vector<uint8_t>& b) {
    std::vector<uint8_t> out(a.size());
    for (size_t i = 0; i < a.size(); i += 4) {
        // Premultiplied colours fade together with their alpha, so opacity scales both. Example: a
        // byte of 200 with alpha 255 at opacity 0.5, over a byte of 100, gives 100 + 100 x (1 -
        // 0.5) = 150.
        const float sa = a[i + 3] / 255.0f * opacity;
        for (int c = 0; c < 4; ++c) {
            const float s = a[i + c] / 255.0f * opacity, d = b[i + c] / 255.0f;
            out[i + c] = uint8_t(std::lround(std::clamp(s + d * (1 - sa), 0.0f, 1.0f) * 255));
        }
    }
    return out;
}

TEST_F(LayerOperationTest, EachOperationUndoneAndRedone) {
    // run issues the request; expect computes the drawing it must lead to from the snapshot taken
    // just before, so the table holds no fixed pixel values.
    struct Case {
        const char* name;
        std::function<void()> run;
        std::function<Drawing(const Drawing&)> expect;
    };
    const std::vector<Case> cases = {
        {"delete 2", [] { rendererDeleteLayer(2); },
         [](const Drawing& d) { return Drawing{d[0], d[1], d[3]}; }},
        {"merge 1 into 3", [] { rendererMergeLayers(1, 3); },
         [](const Drawing& d) {
             // Layer 1 ends up on top of layer 3 although it was below it, and its half opacity is
             // baked into the pixels. The result takes layer 3's place, which is index 2 once
             // layer 1 is gone, and has default settings.
             LayerState merged{normalOver(d[1].pixels, 0.5f, d[3].pixels), Props{}, 2};
             return Drawing{d[0], d[2], merged};
         }},
        {"merge 3 into 1", [] { rendererMergeLayers(3, 1); },
         [](const Drawing& d) {
             // Layer 3 multiplies; over a layer 1 drawn at half opacity.
             std::vector<uint8_t> base(d[1].pixels.size());
             // The opacity of layer 1 goes into all four premultiplied bytes before the blend,
             // because the merged layer is itself shown at opacity 1. A byte of 255 becomes 127.5,
             // which lround takes to 128.
             for (size_t i = 0; i < base.size(); ++i) base[i] = uint8_t(std::lround(d[1].pixels[i] * 0.5f));
             std::vector<uint8_t> out(base.size());
             for (size_t i = 0; i < base.size(); i += 4) {
                 const float sa = d[3].pixels[i + 3] / 255.0f, ua = base[i + 3] / 255.0f;
                 for (int c = 0; c < 3; ++c) {
                     const float s = d[3].pixels[i + c] / 255.0f, u = base[i + c] / 255.0f;
                     // Multiply for premultiplied colours: the product where both layers have
                     // paint, plus each layer's own share where the other is transparent. With u
                     // and ua at 0 it reduces to s, and with s and sa at 0 to u.
                     out[i + c] = uint8_t(std::lround(std::clamp(s * u + s * (1 - ua) + u * (1 - sa), 0.f, 1.f) * 255));
                 }
                 // Alpha is the union of both coverages: 0.5 and 0.5 give 0.5 + 0.5 - 0.25 = 0.75.
                 out[i + 3] = uint8_t(std::lround((sa + ua - sa * ua) * 255));
             }
             // The merged layer stays at index 1, the target's place, and neither the multiply
             // mode nor the half opacity survives as a setting.
             return Drawing{d[0], LayerState{out, Props{}, 2}, d[2]};
         }},
        {"merge 2 into 3", [] { rendererMergeLayers(2, 3); },
         [](const Drawing& d) {
             // Layer 3 multiplies over nothing (its own pixels); the alpha-locked 2 lies over it.
             return Drawing{d[0], d[1], LayerState{normalOver(d[2].pixels, 1, d[3].pixels), Props{}, 2}};
         }},
        {"duplicate 2", [] { rendererDuplicateLayer(2); },
         [](const Drawing& d) { return Drawing{d[0], d[1], d[2], d[2], d[3]}; }},
        {"flip 2 horizontally", [] { rendererFlipLayer(2, 1); },
         [](const Drawing& d) {
             // Just the pixels change; the copy of the drawing keeps layer 2's alpha lock, so a
             // flip that lost this setting would fail.
             Drawing e = d;
             Image im(W, H);
             im.px = d[2].pixels;
             e[2].pixels = im.mirroredH().px;
             return e;
         }},
        {"flip 3 vertically", [] { rendererFlipLayer(3, 0); },
         [](const Drawing& d) {
             Drawing e = d;
             Image im(W, H);
             im.px = d[3].pixels;
             e[3].pixels = im.mirroredV().px;
             return e;
         }},
        {"move 1 to 3", [] { rendererMoveLayer(1, 3); },
         [](const Drawing& d) { return Drawing{d[0], d[2], d[3], d[1]}; }},
        {"opacity of 3", [] { rendererSetLayerOpacity(3, 1, 0.25f); },
         [](const Drawing& d) {
             Drawing e = d;
             // The request names two opacities, 1 and 0.25. Layer 3 starts at 1, so that is the
             // value undo has to bring back.
             e[3].props.opacity = 0.25f;
             return e;
         }},
        {"hide 2", [] { rendererSetLayerHidden(2, 1); },
         [](const Drawing& d) {
             Drawing e = d;
             e[2].props.hidden = 1;
             return e;
         }},
        {"mode of 1", [] { rendererSetLayerCompositingMode(1, 2); },
         [](const Drawing& d) {
             Drawing e = d;
             e[1].props.mode = 2;
             return e;
         }},
        {"add", [] { rendererAddLayer(1); },
         [](const Drawing& d) {
             Drawing e = d;
             // The new layer goes on top of the stack and starts fully transparent.
             e.push_back({std::vector<uint8_t>(size_t(W) * H * 4, 0), Props{}, 0});
             return e;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken afresh in each round. The second undo of the previous round has put the fixture
        // back, so the cases do not build on one another.
        const Drawing before = snapshot();
        const Drawing after = c.expect(before);
        c.run();
        frame();
        expectDrawing(after, "after the operation");
        EXPECT_TRUE(rendererCanUndo());
        rendererUndo();
        frame();
        expectDrawing(before, "after undo");
        rendererRedo();
        frame();
        expectDrawing(after, "after redo");
        // Undoing again after the redo shows that the redo left behind a state that can itself be
        // undone, not one good for a single use.
        rendererUndo();
        frame();
        expectDrawing(before, "after a second undo");
        // The undone operation is still waiting to be redone; clearing drops it, so the next case
        // starts with an empty stack.
        rendererClearUndoStack();
        frame();
    }
}

// A copy (a duplicate, a flip) of a half opaque, hidden layer has its pixels as they are, not
// faded by the opacity it is shown at, and the layer's settings.
TEST_F(LayerOperationTest, CopiesOfAHalfOpaqueHiddenLayerKeepItsPixelsAndSettings) {
    rendererSetLayerHidden(1, 1);
    frame();
    // Taken after hiding, so the expected copies carry hidden 1 and opacity 0.5 as well as the
    // full-strength pixels. A copy drawn at the shown opacity would turn a byte of 200 into 100.
    const Drawing before = snapshot();
    ASSERT_FLOAT_EQ(before[1].props.opacity, 0.5f);
    rendererDuplicateLayer(1);
    frame();
    // The duplicate sits directly above its source, which pushes the old layers 2 and 3 up by one.
    const Drawing duplicated{before[0], before[1], before[1], before[2], before[3]};
    expectDrawing(duplicated, "duplicated");
    // A single undo takes back the whole duplicate and leaves the earlier hiding in force, so the
    // flip starts from the same drawing.
    rendererUndo();
    frame();
    rendererFlipLayer(1, 1);
    frame();
    Drawing flipped = before;
    Image im(W, H);
    im.px = before[1].pixels;
    flipped[1].pixels = im.mirroredH().px;
    expectDrawing(flipped, "flipped");
}

// Merging where the two layers overlap: the merged layer's blend acts on every overlapping
// pixel (the fixture's layers 1 and 3 do not overlap).
TEST_F(LayerOperationTest, MergingOverlappingLayersKeepsTheUpperLayersBlend) {
    // Layer 2 (no longer alpha-locked) spans most of layer 1's rectangle and reaches past it.
    layer(1)->opacity = 1;
    layer(2)->alphaLocked = 0;
    put(2, pattern(W, H, 4, 8, 0, 36, 20, 230));
    struct Case {
        int mode;
        const char* name;
    };
    for (const Case& c : {Case{1, "multiply"}, Case{2, "screen"}}) {
        SCOPED_TRACE(c.name);
        // Set in each round and before the pixels are read; the undo at the end of a round brings
        // the two layers back for the next mode.
        renderLayerSetBlendMode(layer(2), c.mode);
        const std::vector<uint8_t> under = pixelsOf(1), over = pixelsOf(2);
        std::vector<uint8_t> expected(under.size());
        int overlapping = 0;
        for (size_t i = 0; i < under.size(); i += 4) {
            const float sa = over[i + 3] / 255.0f, ua = under[i + 3] / 255.0f;
            // Counts pixels where both layers have paint. The check below keeps the test from
            // passing on a drawing in which the blend formula never matters.
            overlapping += sa > 0 && ua > 0;
            for (int k = 0; k < 3; ++k) {
                const float s = over[i + k] / 255.0f, u = under[i + k] / 255.0f;
                // Example with both layers opaque and both colours at 0.5: multiply gives 0.25, a
                // byte of 64, and screen gives 0.75, a byte of 191. The two modes therefore cannot
                // be mistaken for each other.
                const float v = c.mode == 1 ? s * u + s * (1 - ua) + u * (1 - sa) : s + u - s * u;
                expected[i + k] = uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255));
            }
            expected[i + 3] = uint8_t(std::lround((sa + ua - sa * ua) * 255));
        }
        ASSERT_GT(overlapping, 50) << "the fixture overlaps";
        rendererMergeLayers(2, 1);
        frame();
        ASSERT_EQ(rendererGetLayerCount(), 3);
        EXPECT_LE(maxDifference(pixelsOf(1), expected), 2);
        rendererUndo();
        frame();
        ASSERT_EQ(rendererGetLayerCount(), 4);
        // The upper layer was removed by the merge, so its pixels have to come back from the undo
        // data without any rounding.
        EXPECT_EQ(pixelsOf(2), over);
    }
}

// Fixes the exact order of the notices. A group's events are stacked before the group itself, and
// undo runs through them backwards: deleteLayer is undone first, so the layer exists again before
// its settings and pixels return.
TEST_F(LayerOperationTest, NoticeStreamOfDeleteAndMergeGroups) {
    rendererDeleteLayer(2);
    frame();
    rendererUndo();
    frame();
    rendererMergeLayers(1, 3);
    frame();
    // After the merge, index 1 is the former layer 2, at opacity 1. This single change is stacked
    // without a group around it.
    rendererSetLayerOpacity(1, 1, 0.5f);
    frame();
    // Group names carry an address: compare them by position.
    std::string text = notices;
    std::map<std::string, std::string> labels;
    // Each pass replaces one name by a label that no longer contains the searched text, so the
    // loop ends when the last address is gone.
    for (size_t p; (p = text.find("group#0x")) != std::string::npos;) {
        size_t end = text.find('\n', p);
        const std::string name = text.substr(p, end - p);
        // Labels are numbered in order of first appearance, and the same address gets the same
        // label again. The right side is evaluated before labels[name] inserts its entry, as C++17
        // guarantees, so the first label is 0 + 1, G1.
        if (!labels.count(name)) labels[name] = "group#G" + std::to_string(labels.size() + 1);
        text.replace(p, end - p, labels[name]);
    }
    // Opacities appear as the bit patterns of 32-bit floats: 1065353216 is 1.0 and 1056964608 is
    // 0.5. The last line thus mirrors the request that went from 1 to 0.5.
    EXPECT_EQ(text,
              "Stack layer#2#0\n"
              "Stack hideLayer#2#0#0\n"
              "Stack setLayerCompositingMode#2#0#0\n"
              "Stack setLayerOpacity#2#1065353216#1065353216\n"
              "Stack deleteLayer#2\n"
              "Stack group#G1\n"
              "Undo deleteLayer#2\n"
              "Undo setLayerOpacity#2#1065353216#1065353216\n"
              "Undo setLayerCompositingMode#2#0#0\n"
              "Undo hideLayer#2#0#0\n"
              "Undo layer#2#0\n"
              "Undo group#G1\n"
              // The merge group fills up inside its open group; the undone delete group is
              // discarded only when the merge group closes onto the stack.
              "Stack layer#1#0\n"
              "Stack hideLayer#1#0#0\n"
              "Stack setLayerCompositingMode#1#0#0\n"
              "Stack setLayerOpacity#1#1056964608#1056964608\n"
              "Stack layer#3#0\n"
              "Stack hideLayer#3#0#0\n"
              "Stack setLayerCompositingMode#3#1#1\n"
              "Stack setLayerOpacity#3#1065353216#1065353216\n"
              "Stack mergeLayer#1#3\n"
              "Unstack deleteLayer#2\n"
              "Unstack setLayerOpacity#2#1065353216#1065353216\n"
              "Unstack setLayerCompositingMode#2#0#0\n"
              "Unstack hideLayer#2#0#0\n"
              "Unstack layer#2#0\n"
              "Unstack group#G1\n"
              "Stack group#G2\n"
              "Stack setLayerOpacity#1#1065353216#1056964608\n");
}

// Runs the same stroke twice: first with the snapshot saver held back, so undo works from memory,
// then with the saver running and awaited, so undo works from the file.
TEST_F(LayerOperationTest, StrokeUndoneAndRedoneExactlyFromMemoryAndFromFile) {
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "from the file" : "from memory");
        rendererSetCurrentLayerIndex(3);
        const auto before = pixelsOf(3);
        snapshotHoldSaver(!fromFile);
        // A stroke pasted by a tool and committed.
        rendererSetRenderLayerWithRawData(bytesOf(pattern(W, H, 5, 0, 0, 9, 20, 128).bottomFirst()), 0, nullptr);
        rendererApplyStrokeToMainLayer();
        frame();
        const auto after = pixelsOf(3);
        // Without a visible change, the undo and redo comparisons below would pass trivially.
        ASSERT_GT(maxDifference(before, after), 0);
        if (fromFile) {
            // Undo may start only when the snapshot has been written, otherwise this pass would
            // test the memory path again.
            ASSERT_TRUE(snapshotWaitForSaves(5000));
            EXPECT_EQ(temporaryFiles().size(), 1u);
        }
        rendererUndo();
        frame();
        EXPECT_EQ(maxDifference(pixelsOf(3), before), 0);
        if (fromFile) {
            // Undo takes a new snapshot for the redo; waiting for it as well makes the redo read
            // from the file too.
            ASSERT_TRUE(snapshotWaitForSaves(5000));
        }
        rendererRedo();
        frame();
        EXPECT_EQ(maxDifference(pixelsOf(3), after), 0);
        // The hold is lifted before the wait below. Clearing the stack must then leave no
        // temporary file, in either pass.
        snapshotHoldSaver(false);
        rendererClearUndoStack();
        frame();
        ASSERT_TRUE(snapshotWaitForSaves(5000));
        EXPECT_TRUE(temporaryFiles().empty());
        // The pass ends with the stroke redone, so layer 3 is painted anew for the next one.
        put(3, pattern(W, H, 3, 5, 12, 30, 25));
    }
    EXPECT_NE(notices.find("Stack layer#3#1\n"), std::string::npos) << notices;
}

// Whole-layer strokes on a layer of a megabyte, whose snapshot buffers are kept and passed on
// from snapshot to snapshot: undo from the file, redo while the re-snapshot may still be
// written, undo again, a stroke between, and undo and redo of that one each give the layer's
// pixels exactly.
TEST_F(LayerOperationTest, WholeLayerStrokesUndoneAndRedoneThroughKeptBuffersExactly) {
    constexpr int w = 512, h = 512;  // 1 MiB
    // Drops the small fixture drawing, because this test needs a canvas of another size.
    rendererReset();
    initWithLayers(w, h, 3);
    put(2, pattern(w, h, 3, 0, 0, w, h, 180));
    rendererSetCurrentLayerIndex(2);
    frame();
    // Commits a stroke covering the whole layer and returns the resulting pixels; different seeds
    // give strokes that can be told apart.
    auto strokeWith = [&](int seed) {
        rendererSetRenderLayerWithRawData(bytesOf(pattern(w, h, seed, 0, 0, w, h, 128).bottomFirst()), 0, nullptr);
        rendererApplyStrokeToMainLayer();
        frame();
        return pixelsOf(2);
    };
    // Runs one undo or redo and returns layer 2 afterwards. With drain it also waits for pending
    // saves; without it the next step may meet a snapshot that is still being written.
    auto step = [&](void (*run)(), bool drain) {
        run();
        frame();
        if (drain) {
            EXPECT_TRUE(snapshotWaitForSaves(5000));
        }
        return pixelsOf(2);
    };
    const auto before = pixelsOf(2);
    const auto first = strokeWith(5);
    ASSERT_GT(maxDifference(before, first), 0);
    ASSERT_TRUE(snapshotWaitForSaves(5000));
    EXPECT_EQ(maxDifference(step(rendererUndo, false), before), 0) << "undo from the file";
    EXPECT_EQ(maxDifference(step(rendererRedo, false), first), 0) << "redo at once";
    EXPECT_EQ(maxDifference(step(rendererUndo, true), before), 0) << "undo again";
    // At least two whole-layer buffers must be held: 2 x 512 x 512 x 4 = 2097152 bytes.
    EXPECT_GE(snapshotPooledBytes(), size_t(2) * w * h * 4) << "the buffers are kept";
    const auto second = strokeWith(6);
    // The strokes must differ, or a reused buffer that still held the first stroke's pixels would
    // go unnoticed.
    ASSERT_GT(maxDifference(second, first), 0);
    ASSERT_TRUE(snapshotWaitForSaves(5000));
    EXPECT_EQ(maxDifference(step(rendererUndo, true), before), 0) << "undo of the stroke between";
    EXPECT_EQ(maxDifference(step(rendererRedo, true), second), 0) << "its redo";
    EXPECT_FALSE(rendererCanRedo()) << "the first stroke's redo went with the second stroke";
    EXPECT_EQ(maxDifference(step(rendererUndo, false), before), 0);
    EXPECT_NE(notices.find("Stack layer#2#1\n"), std::string::npos) << notices;
}

TEST_F(LayerOperationTest, EmptyFlagComesBackWithTheSnapshot) {
    rendererSetCurrentLayerIndex(1);
    rendererEraseLayer(1, 1);
    frame();
    // The flag has to follow the pixels through undo and redo, since a layer marked empty is read
    // back as null, whatever its texture holds.
    EXPECT_EQ(layer(1)->empty, 1);
    rendererUndo();
    frame();
    EXPECT_EQ(layer(1)->empty, 0);
    rendererRedo();
    frame();
    EXPECT_EQ(layer(1)->empty, 1);
    EXPECT_EQ(maxDifference(pixelsOf(1), std::vector<uint8_t>(size_t(W) * H * 4, 0)), 0);
}

// The wet layer and the alpha layer have their own indexes in "layer#" names; the alpha
// layer is read from its saved copy and written back into both.
TEST_F(LayerOperationTest, WorkingLayersAreSnapshotted) {
    RendererState& s = rendererState();
    const float transparent[4] = {0, 0, 0, 0};
    RenderLayer* saved = renderLayerCreate(GL_RGBA, transparent, nullptr, W, H);
    s.preset.namedLayers.push_back({"alphaLayer", saved});
    const Image wetBefore = pattern(W, H, 6, 1, 1, 30, 20, 150), alphaBefore = pattern(W, H, 7, 10, 2, 40, 26);
    renderLayerWritePixels(s.layerSet.wetLayer, wetBefore.bottomFirst().data());
    renderLayerWritePixels(saved, alphaBefore.bottomFirst().data());
    // Read back from the layers before they are cleared, so the comparison is with what the
    // textures really held.
    const auto wetPixels = layerPixels(s.layerSet.wetLayer), savedPixels = layerPixels(saved);
    dirtyRectWholeCanvas();
    // The group ties both snapshots together, so the one rendererUndo() below restores both
    // layers.
    undoBeginGroup();
    undoPushLayer(kUndoWetLayerIndex, 1);
    undoPushLayer(kUndoAlphaLayerIndex, 1);
    undoEndGroup();
    renderLayerClear(s.layerSet.wetLayer, 0);
    // This test never writes the pattern into the alpha layer itself. Finding it there after the
    // undo proves that the snapshot was read from the saved copy.
    renderLayerClear(s.layerSet.alphaLayer, 0);
    renderLayerClear(saved, 0);
    rendererUndo();
    frame();
    EXPECT_EQ(maxDifference(layerPixels(s.layerSet.wetLayer), wetPixels), 0);
    EXPECT_EQ(maxDifference(layerPixels(s.layerSet.alphaLayer), savedPixels), 0) << "from the saved copy";
    EXPECT_EQ(maxDifference(layerPixels(saved), savedPixels), 0);
    // The two special indexes print as unsigned 32-bit numbers, 2^32 - 2 for the wet layer and
    // 2^32 - 1 for the alpha layer, in the order they were pushed.
    EXPECT_NE(notices.find("Stack layer#4294967294#1\nStack layer#4294967295#1\n"), std::string::npos) << notices;
}

// Indexes that name no layer, and a merge of a layer into itself, change nothing and push
// nothing.
TEST_F(LayerOperationTest, RefusedIndexesChangeNothing) {
    // The fixture has layers 0 to 3, so 4 is the first index beyond the end. Negative values cover
    // the other side; unsigned(-3) arrives as 4294967293.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"merge into itself", [] { rendererMergeLayers(2, 2); }},
        {"merge from beyond", [] { rendererMergeLayers(9, 1); }},
        {"merge into beyond", [] { rendererMergeLayers(1, 4); }},
        {"delete beyond", [] { rendererDeleteLayer(4); }},
        {"delete negative", [] { rendererDeleteLayer(unsigned(-3)); }},
        {"move beyond", [] { rendererMoveLayer(1, 4); }},
        {"move negative", [] { rendererMoveLayer(-1, 2); }},
        {"flip beyond", [] { rendererFlipLayer(7, 1); }},
        {"duplicate beyond", [] { rendererDuplicateLayer(4); }},
        {"hide beyond", [] { rendererSetLayerHidden(4, 1); }},
        {"mode beyond", [] { rendererSetLayerCompositingMode(-2, 1); }},
        {"opacity beyond", [] { rendererSetLayerOpacity(4, 1, 0.5f); }},
        {"erase beyond", [] { rendererEraseLayer(5, 1); }},
    };
    const Drawing before = snapshot();
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        run();
        frame();
        expectDrawing(before, "after the request");
        // Notices are not cleared between the cases, so an empty text also confirms that the
        // earlier requests pushed nothing.
        EXPECT_EQ(notices, "");
        EXPECT_FALSE(rendererCanUndo());
    }
    // A "layer#" event of an index that names no layer carries no snapshot: its undo leaves
    // the layers alone.
    dirtyRectWholeCanvas();
    undoPushLayer(7, 1);
    undoStackUndo(rendererUndoStack());
    expectDrawing(before, "after undoing a layer#7#1");
}

}  // namespace
