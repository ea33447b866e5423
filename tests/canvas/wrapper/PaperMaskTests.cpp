// Paper, paper pattern, mask, image loading and the time constant, against recorded engine
// calls; the buffers the wrapper builds are checked pixel by pixel (cairo draws them).

#include <gtest/gtest.h>

#include <cmath>

#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Device.h"
#include "tests/canvas/wrapper/WrapperFixture.h"

using namespace wrappertest;

namespace {

using Names = std::vector<std::string>;

// A resource folder of its own: pattern tiles in images/, papers under assets/.
class PaperTest : public WrapperTest {
protected:
    // The folders and the variable are in place before WrapperTest::SetUp runs, because that one
    // resets core::Paths and then creates the wrapper; whatever is looked up from then on finds
    // this test's folder instead of the real resources.
    void SetUp() override {
        const char* r = std::getenv("OSTREL_RESOURCES");
        // An unset variable and an empty one are both remembered as "", and TearDown unsets the
        // variable in either case.
        savedResources_ = r ? r : "";
        resources_ = temp_.path() / "resources";
        fs::create_directories(resources_ / "images");
        fs::create_directories(resources_ / "assets" / "papers");
        setenv("OSTREL_RESOURCES", resources_.c_str(), 1);
        WrapperTest::SetUp();
    }
    // The base goes first, so the wrapper is released while the test's folder is still the current
    // one. Its own reset of core::Paths happens too early for the restored variable, which is why
    // the paths are reset once more at the end.
    void TearDown() override {
        WrapperTest::TearDown();
        if (savedResources_.empty())
            unsetenv("OSTREL_RESOURCES");
        else
            setenv("OSTREL_RESOURCES", savedResources_.c_str(), 1);
        core::Paths::reset();
    }
    // A w x h tile of one colour (opaque), saved as images/<name>.png.
    void writeTile(const std::string& name, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> px(size_t(w) * h * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = r;
            px[i + 1] = g;
            px[i + 2] = b;
            px[i + 3] = 255;
        }
        const auto png = gfx::Image::fromRGBA(px.data(), w, h)->pngData();
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before a test asks for the tile.
        std::ofstream(resources_ / "images" / (name + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    // Rows follow one another without padding, four bytes a pixel, and the default width is that
    // of the fixture's 64 x 48 drawing: (20, 31) starts at byte (31 * 64 + 20) * 4 = 8016. Neither
    // the pointer nor the range is checked, so callers first assert that a buffer of the right
    // size arrived.
    static const uint8_t* pixel(const HostByteArray& b, int x, int y, int w = 64) {
        return b->data() + (size_t(y) * w + x) * 4;
    }
    fs::path resources_;
    std::string savedResources_;
};

TEST_F(PaperTest, PatternTileIsDrawnOverWhiteAtThePatternOpacity) {
    writeTile("black", 16, 16, 0, 0, 0);
    makeReady();
    wrapper_->changePaperTo("black");
    EXPECT_EQ(wrapper_->PaperPatternName(), "black");
    ASSERT_EQ(engine_.calls, (Names{"setLayerBaseRawData 0 pixels"}));
    ASSERT_EQ(engine_.layerBases.back()->size(), 64u * 48 * 4);
    EXPECT_EQ(engine_.lastListener, wrapper_);
    // The last pixel, (63, 47), lies far outside a single 16 x 16 tile, so it shows that the tile
    // repeats over the whole layer.
    for (auto [x, y] : {std::pair{0, 0}, {63, 47}, {20, 31}}) {
        const uint8_t* p = pixel(engine_.layerBases.back(), x, y);
        // Black over white at opacity a leaves 255 * (1 - a). No opacity is set here, so the
        // wrapper's starting value counts: 178 fits 0.3, since 255 * 0.7 = 178.5, and the
        // tolerance accepts rounding either way.
        EXPECT_NEAR(p[0], 178, 1) << x << "," << y;
        EXPECT_EQ(p[0], p[2]);
        // The opacity blends the tile into the white and never reaches the alpha channel; the
        // layer base stays opaque.
        EXPECT_EQ(p[3], 255);
    }
    EXPECT_EQ(document_->marks, (std::vector<int64_t>{0}));
    EXPECT_EQ(editor_->view->draws, 1) << "layer 0 is redrawn at once";
    // The recorder does not call its listener back, so the request stays open until a test
    // delivers onLayerBaseRawDataSet itself.
    EXPECT_TRUE(wrapper_->isPatternPending());
}

TEST_F(PaperTest, UnknownPatternGivesWhiteAndKeepsTheName) {
    makeReady();
    wrapper_->changePaperTo("no such pattern");
    EXPECT_EQ(wrapper_->PaperPatternName(), "no such pattern");
    ASSERT_EQ(engine_.layerBases.size(), 1u);
    // ASSERT ends the test at the first wrong byte; EXPECT could report up to 12288 of them.
    for (size_t i = 0; i < engine_.layerBases[0]->size(); ++i) ASSERT_EQ((*engine_.layerBases[0])[i], 255) << i;
}

TEST_F(PaperTest, TileIsTurnedWithTheEditorOnATabletOnly) {
    // A 16 x 8 tile whose left half is black: turned a quarter, the black half is the top.
    std::vector<uint8_t> px(16 * 8 * 4, 255);
    // The buffer starts as opaque white, so clearing three of the four bytes gives black and
    // leaves the alpha at 255.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) px[(y * 16 + x) * 4] = px[(y * 16 + x) * 4 + 1] = px[(y * 16 + x) * 4 + 2] = 0;
    const auto png = gfx::Image::fromRGBA(px.data(), 16, 8)->pngData();
    std::ofstream(resources_ / "images" / "half.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    // At full opacity none of the white below shows through, which lets the upright case compare
    // with exactly 0 and 255.
    wrapper_->setPaperPatternOpacity(1);
    // The same quarter turn holds for both rounds of the loop, so a difference between them can
    // come only from the device profile.
    editor_->rotation = M_PI_2;

    for (const bool tablet : {true, false}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        ui::setDeviceProfile(tablet ? ui::DeviceProfile::tablet() : ui::DeviceProfile::phone());
        HostByteArray b = wrapper_->getImageFromPattern("half");
        ASSERT_TRUE(b);
        if (tablet) {
            // A tile 8 wide and 16 high: the picture's left half is its top or bottom half.
            EXPECT_EQ(pixel(b, 2, 2)[0], pixel(b, 6, 2)[0]);
            // Rows 2 and 12 fall into different halves of the 16-high turned tile (0-7 and 8-15).
            // Comparing them with each other, not with fixed colours, leaves open which way the
            // tile was turned.
            EXPECT_NE(pixel(b, 2, 2)[0], pixel(b, 2, 12)[0]);
        } else {
            // Upright: columns 0-7 black, 8-15 white, repeating every 16.
            EXPECT_EQ(pixel(b, 2, 2)[0], 0);
            EXPECT_EQ(pixel(b, 12, 2)[0], 255);
            // The upright tile is 8 high, so row 12 is row 4 of its second repetition, and column
            // 2 is still black there.
            EXPECT_EQ(pixel(b, 2, 12)[0], 0);
        }
    }
    // The profile is global and the loop ends on the phone; it is put back so that later tests do
    // not inherit it.
    ui::setDeviceProfile(ui::DeviceProfile::tablet());
}

// At most one rebuild is under way at a time: while the engine has not confirmed, a new opacity is
// only stored, and the confirmation compares it with the one that was built. Each step below
// counts the buffers the engine has received so far.
TEST_F(PaperTest, OpacityChangesWhilePendingEndWithTheLastApplied) {
    writeTile("black", 8, 8, 0, 0, 0);
    makeReady();
    wrapper_->changePaperTo("black");
    wrapper_->setPaperPatternOpacity(0.5);
    wrapper_->setPaperPatternOpacity(0.8);
    EXPECT_EQ(engine_.layerBases.size(), 1u) << "no rebuild while one is on its way";
    EXPECT_EQ(wrapper_->PaperPatternOpacity(), 0.8);

    wrapper_->onLayerBaseRawDataSet(core::Value(core::Array{core::Value(0)}));
    ASSERT_EQ(engine_.layerBases.size(), 2u) << "the confirmation applies the newer value";
    // Black at 0.8 over white gives 255 * 0.2 = 51. The 0.5 set in between would give about 128
    // and is never built.
    EXPECT_NEAR(pixel(engine_.layerBases.back(), 5, 5)[0], 255 * 0.2, 1);

    // Confirmed with the value built: nothing more.
    wrapper_->onLayerBaseRawDataSet(core::Value(core::Array{core::Value(0)}));
    EXPECT_EQ(engine_.layerBases.size(), 2u);
    // Not pending: a change rebuilds at once, the same value again does nothing.
    wrapper_->setPaperPatternOpacity(0.1);
    // The call before this one has opened a request again, and it is this request that the reset
    // below drops.
    wrapper_->setPaperPatternOpacity(0.1);
    EXPECT_EQ(engine_.layerBases.size(), 3u);

    // An engine reset drops the request: the next change must not wait for it.
    wrapper_->engineDidReset();
    wrapper_->setPaperPatternOpacity(0.6);
    EXPECT_EQ(engine_.layerBases.size(), 4u);

    // Without a pattern there is nothing to rebuild.
    wrapper_->setPaperPatternName("");
    // The request for 0.6 is answered first, so that the unchanged count after the next opacity is
    // due to the missing name and not to a rebuild still on its way.
    wrapper_->onLayerBaseRawDataSet(core::Value(core::Array{core::Value(0)}));
    wrapper_->setPaperPatternOpacity(0.9);
    EXPECT_EQ(engine_.layerBases.size(), 4u);
}

TEST_F(PaperTest, ImageIsScaledAndCentredIntoTheLayer) {
    const std::vector<uint8_t> red = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    makeReady();
    // The multiplier scales the layer's size, not the picture's: 64 x 48 times 0.5 is 32 x 24,
    // centred at ((64 - 32) / 2, (48 - 24) / 2) = (16, 12). The square picture is stretched to
    // fit.
    wrapper_->loadImage_atIndex_multiplier(gfx::Image::fromRGBA(red.data(), 2, 2), 1, 0.5);
    ASSERT_EQ(engine_.calls, (Names{"setLayerBaseRawData 1 pixels"}));
    // This refers to an element of the recorder's vector. The second load below appends to that
    // vector and may move its elements, so b must not be read after it.
    const HostByteArray& b = engine_.layerBases.back();
    // (16, 12, 32, 24) is covered; edge pixels may be blended by the scaling.
    struct Probe {
        int x, y;
        bool covered;
    };
    // Columns 16-47 and rows 12-35 are covered. The probes skip the outermost pixel on either side
    // of each edge, where scaling may blend.
    for (const Probe& p : {Probe{17, 13, true}, Probe{46, 34, true}, Probe{32, 24, true}, Probe{14, 24, false},
                           Probe{49, 24, false}, Probe{32, 10, false}, Probe{32, 37, false}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(pixel(b, p.x, p.y)[0], p.covered ? 255 : 0);
        // Outside the picture the layer is fully transparent, unlike a paper pattern, which fills
        // it with opaque white.
        EXPECT_EQ(pixel(b, p.x, p.y)[3], p.covered ? 255 : 0);
    }
    EXPECT_EQ(editor_->view->draws, 1);

    engine_.calls.clear();
    // A missing picture is not ignored: the engine is still called, with nil for that layer.
    wrapper_->loadImage_atIndex_multiplier(nullptr, 2, 1);
    EXPECT_EQ(engine_.calls, (Names{"setLayerBaseRawData 2 nil"}));
}

TEST_F(PaperTest, PixelsOfAnotherSizeAreRefused) {
    // Creating the wrapper has already recorded its time constant, and makeReady, which would
    // clear the list, is not used here.
    engine_.calls.clear();
    // Ten bytes cannot be a 64 x 48 layer, which takes 12288, so nothing reaches the engine. A
    // null buffer is a different case and is passed on as nil.
    wrapper_->loadPixel_atIndex(std::make_shared<core::Data>(10, 0), 0);
    EXPECT_TRUE(engine_.calls.empty());
    wrapper_->loadPixel_atIndex(nullptr, 0);
    EXPECT_EQ(engine_.calls, (Names{"setLayerBaseRawData 0 nil"}));
    EXPECT_TRUE(document_->marks.empty());
}

TEST_F(PaperTest, PaperTextureAndGrainsByName) {
    // The content is no picture at all; the expected paths depend on the file being there under
    // the right name.
    std::ofstream(resources_ / "assets" / "papers" / "smallgrain.paper.png") << "png";
    fs::create_directories(resources_ / "papers");
    std::ofstream(resources_ / "papers" / "Retina.paper@2x.png") << "png";
    // The @2x file is found at this scale; at scale 1, tried after the loop, the same name gives
    // an empty path.
    gfx::setScreenScale(2);
    struct Case {
        std::string name, paperName, texture, grains;
    };
    // A paper below assets/ is handed over as a relative path, one beside it in papers/ as an
    // absolute path. "Paper 07" is replaced by another name, while a paper without a file keeps
    // its name and its grains and loses just the texture.
    for (const Case& c : std::vector<Case>{
             {"smallgrain", "smallgrain", "papers/smallgrain.paper.png", "grains/smallgrain"},
             {"Paper 07", "smallgrain", "papers/smallgrain.paper.png", "grains/smallgrain"},
             {"Retina", "Retina", (resources_ / "papers" / "Retina.paper@2x.png").string(), "grains/Retina"},
             {"Missing", "Missing", "", "grains/Missing"},
             // A name read from a drawing never reaches outside the resources.
             {"../../etc/passwd", "../../etc/passwd", "", ""},
         }) {
        SCOPED_TRACE(c.name);
        engine_.calls.clear();
        wrapper_->setPaper_handler(c.name, nullptr);
        EXPECT_EQ(wrapper_->PaperName(), c.paperName);
        // No grain files are created in this test, so the two names are formed from the paper's
        // name without a look at the disk.
        const std::string a = c.grains.empty() ? "" : c.grains + ".grain.png";
        const std::string b = c.grains.empty() ? "" : c.grains + ".grey.png";
        EXPECT_EQ(engine_.calls, (Names{"setPaper \"" + c.texture + "\" 1.000000 \"" + a + "\" \"" + b + "\" 0"}));
        // Without a handler the wrapper itself listens for the engine's answer; with one, as at
        // the end of this test, the handler takes its place.
        EXPECT_EQ(engine_.lastListener, wrapper_);
    }
    gfx::setScreenScale(1);
    EXPECT_EQ(wrapper_->getPaperPathFromName("Retina"), "");
    gfx::setScreenScale(2);

    auto handler = core::make<core::Object>();
    wrapper_->setPaperColor({0.5, 0.5, 0.5, 1});
    engine_.calls.clear();
    wrapper_->setPaper_handler("smallgrain", handler);
    EXPECT_EQ(engine_.lastListener, handler);
    ASSERT_EQ(engine_.calls.size(), 1u);
    // rfind with start position 0 tests for a beginning, so the grain names after the colour are
    // left out of this comparison.
    EXPECT_EQ(engine_.calls[0].rfind("setPaper \"papers/smallgrain.paper.png\" 0.500000 ", 0), 0u) << engine_.calls[0];
}

TEST_F(WrapperTest, MaskIsGivenByNameOrPixelsAndWithdrawnWhenDisabled) {
    auto pixels = std::make_shared<core::Data>(64 * 48 * 4, 255);
    engine_.calls.clear();
    wrapper_->setMaskFileName(std::string("masks/one.png"));
    wrapper_->setMaskFileName(std::string("masks/one.png"));  // unchanged: nothing
    wrapper_->setMaskPixels(pixels);
    EXPECT_FALSE(wrapper_->maskFileName()) << "pixels replace the name";
    // Withdrawing goes through the call that belongs to the current source: pixels are taken back
    // with setMaskPixels nil, a name with setMaskFileName nil. The second call changes nothing and
    // sends nothing.
    wrapper_->setMaskEnabled(false);
    wrapper_->setMaskEnabled(false);
    wrapper_->setMaskEnabled(true);
    // The wrapper kept the pixels while the mask was off, so enabling it again hands over the same
    // buffer.
    EXPECT_EQ(engine_.maskPixels, pixels);
    wrapper_->setMaskFileName(std::string("masks/two.png"));
    EXPECT_FALSE(wrapper_->maskPixels()) << "the name replaces the pixels";
    wrapper_->setMaskEnabled(false);
    wrapper_->setMaskFileName(std::string("masks/three.png"));  // stored, the engine gets nil
    wrapper_->setMaskEnabled(true);
    wrapper_->setMaskFileName(std::nullopt);
    // Eleven setter calls lead to nine entries, because the repeated name and the repeated
    // disabling are silent. Storing "three" while disabled does send an entry, a second nil.
    EXPECT_EQ(engine_.calls, (Names{"setMaskFileName \"masks/one.png\"", "setMaskPixels pixels", "setMaskPixels nil",
                                    "setMaskPixels pixels", "setMaskFileName \"masks/two.png\"", "setMaskFileName nil",
                                    "setMaskFileName nil", "setMaskFileName \"masks/three.png\"",
                                    "setMaskFileName nil"}));
}

TEST_F(WrapperTest, TimeConstantIsStoredAndGivenToTheEngine) {
    EXPECT_FLOAT_EQ(wrapper_->defaultTimeConstant(), 0.03f);
    // The list has not been cleared, so this call comes from the wrapper's construction.
    // std::to_string writes six decimals, which hides the rounding error of the float.
    EXPECT_EQ(engine_.calls, (Names{"setDefaultTimeConstant 0.030000"}));
    wrapper_->setDefaultTimeConstant(0.05f);
    EXPECT_FLOAT_EQ(defaults_->floatForKey(kDefaultTimeConstantKey), 0.05f);

    // The next start reads it back.
    EngineRecorder next;
    // A recorder of its own keeps the second wrapper's calls apart from the first one's. Both
    // wrappers share the same UserDefaults object, so the value is read from there and not from a
    // reloaded file.
    auto again = core::make<BriskoEngineWrapper>(*defaults_, next.ref());
    EXPECT_FLOAT_EQ(again->defaultTimeConstant(), 0.05f);
    EXPECT_EQ(next.calls, (Names{"setDefaultTimeConstant 0.050000"}));
}

}  // namespace
