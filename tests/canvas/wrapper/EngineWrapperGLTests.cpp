// The wrapper over the real engine on the headless GL: the mirror in step with the engine
// across undo and redo of every layer operation, the counter across strokes and resets, and
// the pixels of the paper pattern, of loaded images and the colouring mask.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/render_layer.h"
#include "engine/renderer.h"
#include "engine/renderer_state.h"
#include "platform/gfx/Image.h"
#include "platform/gl/HeadlessGL.h"
#include "tests/canvas/wrapper/WrapperFixture.h"

using namespace wrappertest;

namespace {

// The document's size, and the view's at scale 1. The expected positions, tile rows and image
// rectangle below are worked out from these two numbers.
constexpr int kW = 64, kH = 48;

// Runs the wrapper against the real renderer, whose state is global to the process. Each test
// therefore starts and ends with a rendererReset(), and engine work asked for through the wrapper
// is checked only after a draw().
class WrapperGLTest : public ::testing::Test {
protected:
    // The order matters: a current GL context before the renderer is touched, the paths before the
    // objects that read files, and the document and editor before the wrapper that is to find
    // them.
    void SetUp() override {
        gl::HeadlessGL& g = gl::HeadlessGL::shared();
        if (!g.available()) GTEST_SKIP() << "no headless GL: " << g.error();
        ASSERT_TRUE(g.makeCurrent());
        const char* r = std::getenv("OSTREL_RESOURCES");
        // Kept because OSTREL_RESOURCES is about to point into the temporary directory; TearDown()
        // puts this path back.
        repoResources_ = r ? r : OSTREL_SOURCE_DIR "/resources";
        // The app's assets, and pattern tiles of the tests' own.
        resources_ = temp_.path() / "resources";
        fs::create_directories(resources_ / "images");
        // The assets are only linked, while images is a real directory of the test's own, so tiles
        // can be written there without touching the repository.
        fs::create_directory_symlink(fs::path(repoResources_) / "assets", resources_ / "assets");
        setenv("OSTREL_RESOURCES", resources_.c_str(), 1);
        setenv("OSTREL_HOME", (temp_.path() / "home").c_str(), 1);
        core::Paths::reset();

        defaults_ = std::make_unique<core::UserDefaults>(temp_.path() / "defaults.plist");
        document_ = std::make_shared<FakeDocument>(kW, kH);
        BriskoCurrentDocument::setCurrentDocument(document_);
        editor_ = std::make_shared<FakeEditor>();
        // Draws one engine frame into a framebuffer of the document's size. The engine runs its
        // queued requests in such a frame, so this is what makes the wrapper's operations take
        // effect.
        editor_->view->onDraw = [] {
            gl::HeadlessGL::shared().defaultFramebuffer(kW, kH).bind();
            rendererDrawFrame();
        };
        OstrelEditorServices::setCurrentViewController(editor_);

        rendererReset();
        gl::HeadlessGL::shared().defaultFramebuffer(kW, kH).bind();
        rendererInit(kW, kH, 1, 1);
        rendererSetViewSize(kW, kH, 1, 1);
        wrapper_ = core::make<BriskoEngineWrapper>(*defaults_, OstrelEngine::renderer());
        wrapper_->setReady(true);
        draw();
    }
    void TearDown() override {
        // TearDown() also runs after a skipped SetUp(), when there is no context to reset the
        // renderer in.
        if (!gl::HeadlessGL::shared().available()) return;
        // Has to come before rendererReset(): the reset destroys the engine's undo events, and a
        // wrapper that is not ready does not count them. The listener is dropped before the
        // wrapper is released, so the engine is not left calling into it.
        if (wrapper_) wrapper_->setReady(false);
        rendererSetUndoListener(nullptr);
        rendererReset();
        wrapper_.reset();
        OstrelEditorServices::setCurrentViewController({});
        BriskoCurrentDocument::setCurrentDocument({});
        setenv("OSTREL_RESOURCES", repoResources_.c_str(), 1);
        unsetenv("OSTREL_HOME");
        core::Paths::reset();
    }

    // One display of the canvas, as the view would run it.
    void draw() {
        // The view draws only when marked, so a lone displayIfNeeded() could do nothing.
        editor_->view->setNeedsDisplay();
        editor_->view->displayIfNeeded();
    }
    // A layer's pixels as the engine gives them out (top row first).
    std::vector<uint8_t> layer(int index) {
        auto listener = core::make<core::Object>();
        std::vector<uint8_t> out;
        listener->setInstanceMethod("onLayerRawDataReady:", [&out](const core::Value& a) {
            out = a[1].dataValue();
            return core::Value();
        });
        // This only queues the request; the draw that follows serves it and fills the result
        // through the listener. If no answer came the result would be empty, which is why the
        // callers check its size before they index into it.
        rendererGetLayerCurrentRawData(index, listener, kW, kH, 0);
        draw();
        return out;
    }
    // Points at the four RGBA bytes of a pixel, with rows counted from the top. Pixel (5, 5)
    // starts at byte (5 * 64 + 5) * 4 = 1300. There is no range check.
    static const uint8_t* at(const std::vector<uint8_t>& px, int x, int y) { return &px[(size_t(y) * kW + x) * 4]; }
    // The file name without its extension is the name that changePaperTo() is given.
    void writeTile(const std::string& name, const std::vector<uint8_t>& rgba, int w, int h) {
        const auto png = gfx::Image::fromRGBA(rgba.data(), w, h)->pngData();
        std::ofstream(resources_ / "images" / (name + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    void writeBlackTile() { writeTile("black", std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, 2, 2); }

    // What the mirror knows of each layer, as one text.
    std::string mirror() const {
        // One bracket per layer in index order, so a whole stack compares as one string. "[h m1
        // o100 -]" is a hidden layer with blend mode 1, opacity 100 and no name. The opacity is
        // rounded so that float noise cannot make two equal states differ.
        std::ostringstream s;
        for (int64_t i = 0; i < wrapper_->numberOfLayers(); ++i) {
            const core::Value& d = wrapper_->layersInfo()[size_t(i)];
            s << "[" << (d[kLayerInfoHiddenKey].boolValue() ? "h" : "") << " m" << d[kLayerInfoBlendModeKey].integerValue()
              << " o" << std::lround(d[kLayerInfoOpacityKey].realValue()) << " "
              << (d[kLayerInfoNameKey].isString() ? d[kLayerInfoNameKey].stringValue() : "-") << "]";
        }
        return s.str();
    }

    // Members are destroyed in reverse order, so the directory outlives the objects that keep
    // files in it, and defaults_ outlives the wrapper that was built on it.
    TempDir temp_;
    fs::path resources_;
    std::string repoResources_;
    std::unique_ptr<core::UserDefaults> defaults_;
    std::shared_ptr<FakeDocument> document_;
    std::shared_ptr<FakeEditor> editor_;
    BriskoEngineWrapperRef wrapper_;
};

TEST_F(WrapperGLTest, MirrorFollowsUndoAndRedoOfEveryLayerOperation) {
    ASSERT_EQ(rendererGetLayerCount(), wrapper_->numberOfLayers());
    // Names are set before the steps and add nothing to the undo counter, which is later expected
    // to equal the number of steps.
    wrapper_->setLayerName_atIndex(core::Value("paper"), 0);
    wrapper_->setLayerName_atIndex(core::Value("one"), 1);
    struct Step {
        const char* what;
        std::function<void()> op;
    };
    // The indices follow from the steps before. The first add creates layer 2, which is hidden and
    // given mode 1; its duplicate lands at 3 and is moved to 1. That pushes "one", now at opacity
    // 40, up to index 2.
    const std::vector<Step> steps = {
        {"add", [&] { wrapper_->addLayer(); }},
        {"hide", [&] { wrapper_->setLayerHidden_atIndex(true, 2); }},
        {"mode", [&] { wrapper_->setLayerBlendMode_atIndex(1, 2); }},
        {"opacity", [&] { wrapper_->setLayerOpacity_atIndex_notify(40, 1, true); }},
        {"duplicate", [&] { wrapper_->duplicateLayerAtIndex(2); }},
        {"move", [&] { wrapper_->moveLayerFrom_toIndex(3, 1); }},
        {"add again", [&] { wrapper_->addLayer(); }},
    };
    // states[i] is the stack before step i and states[i + 1] the stack after it, so the undo loop
    // compares with the first and the redo loop with the second.
    std::vector<std::string> states = {mirror()};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.op();
        draw();
        ASSERT_EQ(rendererGetLayerCount(), wrapper_->numberOfLayers());
        states.push_back(mirror());
    }
    EXPECT_EQ(wrapper_->stackedEvents(), int64_t(steps.size()));
    // The names are the mirror's own, so they tell that entries moved with their layers.
    EXPECT_EQ(states.back(), "[ m0 o100 paper][h m1 o100 -][ m0 o40 one][h m1 o100 -][ m0 o100 -]");

    // The test comes before the decrement, so i runs from 6 down to 0 and the unsigned index does
    // not wrap round inside the body.
    for (size_t i = steps.size(); i-- > 0;) {
        SCOPED_TRACE(std::string("undo ") + steps[i].what);
        ASSERT_TRUE(rendererCanUndo());
        rendererUndo();
        draw();
        EXPECT_EQ(rendererGetLayerCount(), wrapper_->numberOfLayers());
        // A redone duplicate or add is a fresh entry: names are not kept by the engine.
        EXPECT_EQ(mirror(), states[i]);
    }
    // Cleared so that the count checked at the end comes from the redos alone.
    document_->marks.clear();
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(std::string("redo ") + steps[i].what);
        rendererRedo();
        draw();
        EXPECT_EQ(rendererGetLayerCount(), wrapper_->numberOfLayers());
        EXPECT_EQ(mirror(), states[i + 1]);
    }
    EXPECT_EQ(document_->marks.size(), size_t(wrapper_->numberOfLayers()));
    // Seven undos and seven redos leave the counter where the steps had put it.
    EXPECT_EQ(wrapper_->stackedEvents(), int64_t(steps.size()));
}

TEST_F(WrapperGLTest, MirrorFollowsUndoAndRedoOfMergesAndDeletes) {
    // The engine starts with two layers, so three more make five.
    for (int i = 0; i < 3; ++i) wrapper_->addLayer();
    draw();
    ASSERT_EQ(rendererGetLayerCount(), 5);
    struct Step {
        const char* what;
        std::function<void()> op;
        int64_t layers;
    };
    // Each index is valid only after the step before it. Merging 1 into 3 leaves layers 0 to 3, so
    // the second merge takes the topmost one, and the delete then finds three layers.
    const std::vector<Step> steps = {
        {"merge 1 into 3", [&] { wrapper_->mergeLayerAtIndex_withLayerAtIndex(1, 3); }, 4},
        {"merge 3 down", [&] { wrapper_->mergeLayerDownAtIndex(3); }, 3},
        {"delete 1", [&] { wrapper_->deleteLayerAtIndex(1); }, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.op();
        draw();
        EXPECT_EQ(wrapper_->numberOfLayers(), s.layers);
        EXPECT_EQ(rendererGetLayerCount(), s.layers);
    }
    // The second round undoes operations that were themselves redone, not just made by the
    // wrapper.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = steps.size(); i-- > 0;) {
            SCOPED_TRACE(std::string("undo ") + steps[i].what);
            rendererUndo();
            draw();
            // Undoing step i brings back the count that stood before it: 3 after undoing the
            // delete, 4 after the second merge, and the initial 5 for the first.
            EXPECT_EQ(wrapper_->numberOfLayers(), i == 0 ? 5 : steps[i - 1].layers);
            EXPECT_EQ(rendererGetLayerCount(), wrapper_->numberOfLayers());
        }
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string("redo ") + s.what);
            rendererRedo();
            draw();
            EXPECT_EQ(wrapper_->numberOfLayers(), s.layers);
            EXPECT_EQ(rendererGetLayerCount(), s.layers);
        }
    }
    // Selecting stays inside the layers the engine has.
    wrapper_->setCurrentLayerIndex(9);
    draw();
    // Two layers are left, so the request for index 9 ends at 1, the highest there is.
    EXPECT_EQ(rendererGetCurrentLayerIndex(), 1);
}

TEST_F(WrapperGLTest, CounterFollowsStrokesAndSurvivesAnEngineReset) {
    rendererLoadPreset(std::make_shared<const std::string>("xmls/pen.01.xml"), nullptr);
    wrapper_->setCurrentLayerIndex(1);
    draw();
    // Touches go straight to the renderer here, not through a canvas, with a draw after each so
    // that they are handled one by one. Two draws follow the end before a caller reads the
    // counter.
    auto stroke = [&](float y) {
        rendererOnTouchBegan(1000, 10, y);
        draw();
        rendererOnTouchMoved(1016, 30, y);
        draw();
        rendererOnTouchEnded(1032, 50, y);
        draw();
        draw();
    };
    const int64_t before = wrapper_->stackedEvents();
    stroke(10);
    stroke(20);
    stroke(30);
    // What one stroke adds is measured, not assumed. The division drops a remainder, and the check
    // on the sum below catches it: 7 events from three strokes would give 2 each, and 6 is not 7.
    const int64_t perStroke = (wrapper_->stackedEvents() - before) / 3;
    ASSERT_GT(perStroke, 0);
    EXPECT_EQ(wrapper_->stackedEvents(), before + 3 * perStroke);
    EXPECT_NE(std::find(document_->marks.begin(), document_->marks.end(), 1), document_->marks.end());

    // Undo one and draw again: the undone stroke's events are destroyed, the new one's pushed.
    for (int64_t i = 0; i < perStroke; ++i) rendererUndo();
    draw();
    stroke(40);
    // Back at three strokes: one was taken away and one added. Had the undone events stayed in the
    // count, it would stand at four.
    EXPECT_EQ(wrapper_->stackedEvents(), before + 3 * perStroke);
    EXPECT_FALSE(document_->marks.empty());

    // Another drawing: the reset destroys every event while the wrapper is not ready.
    wrapper_->setReady(false);
    // The count is set to zero by hand because the wrapper, not being ready, does not follow the
    // events the reset destroys. The check after engineDidReset() shows that it has not gone below
    // zero.
    wrapper_->setStackedEvents(0);
    rendererReset();
    wrapper_->engineDidReset();
    EXPECT_EQ(wrapper_->stackedEvents(), 0);
    // The same set-up as at the start of a test: framebuffer, init, view size, then ready. The
    // preset and the current layer are also chosen anew before the next stroke.
    gl::HeadlessGL::shared().defaultFramebuffer(kW, kH).bind();
    rendererInit(kW, kH, 1, 1);
    rendererSetViewSize(kW, kH, 1, 1);
    wrapper_->setReady(true);
    rendererLoadPreset(std::make_shared<const std::string>("xmls/pen.01.xml"), nullptr);
    wrapper_->setCurrentLayerIndex(1);
    draw();
    document_->marks.clear();
    // Read after the set-up draw, so that only the stroke below can account for the difference.
    const int64_t fresh = wrapper_->stackedEvents();
    stroke(10);
    EXPECT_EQ(wrapper_->stackedEvents(), fresh + perStroke);
    EXPECT_EQ(document_->marks, (std::vector<int64_t>{1}));
}

TEST_F(WrapperGLTest, PaperPatternTileAtItsOpacityOverWhite) {
    writeBlackTile();
    wrapper_->changePaperTo("black");
    draw();
    EXPECT_FALSE(wrapper_->isPatternPending());
    const std::vector<uint8_t> px = layer(0);
    ASSERT_EQ(px.size(), size_t(kW) * kH * 4);
    // Two opposite corners and a point between them show that the small tile is repeated over the
    // whole layer.
    for (auto [x, y] : {std::pair{0, 0}, {kW - 1, kH - 1}, {31, 17}}) {
        // Black at an opacity of 0.3 leaves 0.7 of the white: 255 * 0.7 = 178.5. The tolerance of
        // 2 allows for rounding, while the paper itself must stay fully opaque.
        EXPECT_NEAR(at(px, x, y)[0], 178, 2) << x << "," << y;
        EXPECT_NEAR(at(px, x, y)[1], 178, 2);
        EXPECT_EQ(at(px, x, y)[3], 255);
    }
}

TEST_F(WrapperGLTest, UnknownPatternGivesAWhitePaperLayer) {
    // SetUp() leaves the images directory empty and this test writes no tile, so the name cannot
    // be found.
    wrapper_->changePaperTo("no such pattern");
    draw();
    const std::vector<uint8_t> px = layer(0);
    ASSERT_EQ(px.size(), size_t(kW) * kH * 4);
    // The alpha bytes are included, so the layer must be opaque as well as white. The ASSERT stops
    // at the first wrong byte; an EXPECT could report 64 * 48 * 4 = 12288 of them.
    for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], 255) << i;
}

TEST_F(WrapperGLTest, OpacityChangesWhileARebuildIsPendingEndWithTheLast) {
    writeBlackTile();
    // No canvas draws meanwhile (a drawing being opened), so the first build stays pending.
    auto canvas = editor_->view;
    // With no view to display, no engine frame runs and nothing can confirm the build. The local
    // pointer keeps the view alive until it is put back.
    editor_->view = nullptr;
    wrapper_->changePaperTo("black");
    for (double v : {0.5, 0.9, 0.8}) wrapper_->setPaperPatternOpacity(v);
    EXPECT_TRUE(wrapper_->isPatternPending());
    editor_->view = canvas;
    draw();  // confirms the first build and sends the rebuild
    draw();  // confirms the rebuild
    EXPECT_FALSE(wrapper_->isPatternPending());
    const std::vector<uint8_t> px = layer(0);
    ASSERT_FALSE(px.empty());
    // The last opacity, 0.8, leaves 0.2 of the white under black, which is 51. Had 0.5 or 0.9 won,
    // the value would be near 128 or 26, well outside the tolerance.
    EXPECT_NEAR(at(px, 5, 5)[0], 255 * 0.2, 2);
}

TEST_F(WrapperGLTest, ImageIsPlacedScaledAndCentredIntoALayer) {
    // Top row red, bottom row blue: the layer must keep the picture's top at the top.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    // The multiplier applies to the document's size: half of 64 x 48 is 32 x 24, centred at (16,
    // 12). The square picture is stretched to that shape.
    wrapper_->loadImage_atIndex_multiplier(gfx::Image::fromRGBA(rgba.data(), 2, 2), 1, 0.5);
    draw();
    const std::vector<uint8_t> px = layer(1);
    ASSERT_EQ(px.size(), size_t(kW) * kH * 4);
    // The image covers (16, 12, 32, 24): red above y = 24, blue below.
    EXPECT_EQ(at(px, 32, 14)[0], 255);
    EXPECT_EQ(at(px, 32, 14)[2], 0);
    EXPECT_EQ(at(px, 32, 33)[2], 255);
    EXPECT_EQ(at(px, 32, 33)[0], 0);
    // Two points near the corners, then one beyond each side of the image: left of 16, right of
    // 48, above 12 and below 36. The layer must stay transparent there.
    for (auto [x, y] : {std::pair{2, 2}, {61, 45}, {10, 24}, {53, 24}, {32, 6}, {32, 41}}) EXPECT_EQ(at(px, x, y)[3], 0) << x << "," << y;
}

TEST_F(WrapperGLTest, MaskIsEnabledAndWithdrawnThroughTheEngine) {
    // A reference to the live state, so the checks after each draw see what the engine has
    // changed.
    RendererState& s = rendererState();
    ASSERT_TRUE(s.layerSet.strokeLayer);
    wrapper_->setMaskPixels(std::make_shared<core::Data>(size_t(kW) * kH * 4, 255));
    draw();
    EXPECT_TRUE(s.layerSet.strokeLayer->maskLayer);
    wrapper_->setMaskEnabled(false);
    draw();
    EXPECT_FALSE(s.layerSet.strokeLayer->maskLayer);
    // No pixels are handed over this time, so those given at the start must have outlasted the
    // withdrawal.
    wrapper_->setMaskEnabled(true);
    draw();
    EXPECT_TRUE(s.layerSet.strokeLayer->maskLayer);
}

TEST_F(WrapperGLTest, AppPapersAndPatternsReachTheEngine) {
    // The app's ruled pattern: a line on the bottom row of every 32-pixel band.
    fs::copy_file(fs::path(repoResources_) / "images" / "paperPatternLines.png",
                  resources_ / "images" / "paperPatternLines.png");
    wrapper_->changePaperTo("paperPatternLines");
    draw();
    std::vector<uint8_t> px = layer(0);
    ASSERT_EQ(px.size(), size_t(kW) * kH * 4);
    // Tiles are laid from the bottom of the document: 48 rows hold one line in each band.
    std::vector<int> lines;
    for (int y = 0; y < kH; ++y) {
        // White is plain paper between the lines; any other value has to be a line, at the same
        // 178 as the black tile above.
        if (at(px, 10, y)[0] == 255) continue;
        EXPECT_NEAR(at(px, 10, y)[0], 178, 2) << y;
        EXPECT_EQ(at(px, 40, y)[0], at(px, 10, y)[0]) << "a line across the page";
        lines.push_back(y);
    }
    // Counted from the bottom, the bands end on rows 47 and 15 as numbered from the top, so both
    // lines are there, 32 apart. Laid from the top, the bands would start at 0 and 32, and only
    // row 31 would carry a line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1] - lines[0], 32);

    // Every app paper is found, and its texture becomes the paper layer's.
    for (const char* name : {"Plain", "smallgrain", "roughgrain", "Paper 07"}) {
        SCOPED_TRACE(name);
        wrapper_->setPaper_handler(name, nullptr);
        // The name is read back from the wrapper, so this checks that the paper it has settled on
        // leads to a file.
        EXPECT_FALSE(wrapper_->getPaperPathFromName(wrapper_->PaperName()).empty());
        draw();
        px = layer(0);
        ASSERT_EQ(px.size(), size_t(kW) * kH * 4);
        // The limits start crossed, so the first pixel sets both. A flat layer would end with them
        // equal and fail the check below, and the lower limit of 200 keeps the texture light.
        uint8_t lo = 255, hi = 0;
        for (size_t i = 0; i < px.size(); i += 4) {
            lo = std::min(lo, px[i]);
            hi = std::max(hi, px[i]);
            ASSERT_EQ(px[i + 3], 255);
        }
        EXPECT_LT(lo, hi) << "the paper's texture shows";
        EXPECT_GE(lo, 200);
        for (const char* grain : {".grain.png", ".grey.png"})
            EXPECT_TRUE(fs::exists(fs::path(repoResources_) / "assets" / "grains" / (wrapper_->PaperName() + grain)));
    }
}

}  // namespace
