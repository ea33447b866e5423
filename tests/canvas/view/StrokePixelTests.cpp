// Strokes through the real engine, read back from the drawing layer: a stroke paints from
// where the finger came down, a small wiggle is one dab (none in strokes-only mode), a refused
// stroke leaves nothing, the direction lock keeps a zig-zag in one band, wet paint waits for
// the delayed dry, and the temporary eraser erases and gives the tool's preset back.

#include <cmath>
#include <filesystem>
#include <fstream>

#include "tests/canvas/view/ViewFixture.h"

using namespace canvastest;
using gfx::Point;

namespace {

constexpr int kW = 200, kH = 150;

class StrokePixelTest : public CanvasTest {
protected:
    // Painted pixels of the drawing layer within the rectangle [x0, x1) x [y0, y1).
    size_t paintedIn(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1) const {
        size_t n = 0;
        for (int y = std::max(0, y0); y < std::min(kH, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(kW, x1); ++x) n += alphaAt(px, kW, x, y) != 0;
        return n;
    }
};

}  // namespace

TEST_F(StrokePixelTest, AStrokePaintsFromWhereTheFingerCameDown) {
    makeCanvas();
    ASSERT_EQ(canvas->documentSize(), gfx::Size(kW, kH));
    stroke({{40, 75}, {42, 75}, {43, 75}, {46, 75}, {60, 75}, {80, 75}, {100, 75}, {120, 75}, {140, 75}, {160, 75}});
    runFor(0.1);
    const auto px = layerPixels(1);
    ASSERT_EQ(px.size(), size_t(kW * kH * 4));
    EXPECT_GT(paintedIn(px, 38, 70, 44, 81), 0u);   // at A, before the point that confirmed the stroke
    EXPECT_GT(paintedIn(px, 155, 70, 162, 81), 0u);  // at B
    EXPECT_EQ(paintedIn(px, 0, 0, 30, kH), 0u);
    EXPECT_EQ(paintedIn(px, 0, 0, kW, 60), 0u);
    EXPECT_EQ(paintedIn(px, 0, 90, kW, kH), 0u);
}

TEST_F(StrokePixelTest, ASmallWiggleIsOneDabInNormalModeAndNothingInStrokesOnlyMode) {
    makeCanvas();
    stroke({{100, 75}, {102, 76}, {101, 75}});
    runFor(0.1);
    auto px = layerPixels(1);
    const size_t dab = paintedCount(px);
    EXPECT_GT(dab, 0u);
    EXPECT_EQ(dab, paintedIn(px, 85, 60, 117, 91));  // one dab about the lift point

    canvas->setMode(OstrelViewModeStrokesOnly);
    stroke({{40, 40}, {42, 41}, {41, 40}});
    runFor(0.1);
    px = layerPixels(1);
    EXPECT_EQ(paintedCount(px), dab);
    EXPECT_EQ(delegate->count("shouldTap"), 2u);
}

TEST_F(StrokePixelTest, ARefusedStrokeLeavesNoPixelsButIsReported) {
    makeCanvas();
    delegate->shouldBeginStroke = [](Point, bool) { return false; };
    stroke({{40, 75}, {60, 75}, {100, 75}, {160, 75}});
    runFor(0.1);
    EXPECT_EQ(paintedCount(layerPixels(1)), 0u);
    EXPECT_EQ(delegate->count("began 40,75"), 1u);
    EXPECT_EQ(delegate->count("end 160,75"), 1u);
}

TEST_F(StrokePixelTest, DirectionLockTurnsARightGoingZigZagIntoOneHorizontalBand) {
    const std::vector<Point> zigzag = {{30, 75}, {45, 77}, {55, 82}, {65, 74}, {75, 68}, {85, 76}, {95, 82},
                                       {105, 74}, {115, 68}, {125, 76}, {135, 82}, {145, 74}, {155, 70}};
    makeCanvas();
    // Without the lock the stroke follows the fingers up and down.
    stroke(zigzag);
    runFor(0.1);
    auto free = layerPixels(1);
    const size_t spread = paintedIn(free, 0, 0, kW, 71) + paintedIn(free, 0, 80, kW, kH);
    EXPECT_GT(spread, 0u);

    wrapper->eraseLayerAtIndex(1);
    runFor(0.1);
    ASSERT_EQ(paintedCount(layerPixels(1)), 0u);
    canvas->setDirectionLocked(true);
    stroke(zigzag);
    runFor(0.1);
    auto locked = layerPixels(1);
    EXPECT_EQ(paintedIn(locked, 0, 0, kW, 69) + paintedIn(locked, 0, 82, kW, kH), 0u);
    EXPECT_GT(paintedIn(locked, 140, 70, 156, 81), 0u);
}

TEST_F(StrokePixelTest, WetPaintStaysWetUntilASecondAndAFifthAfterTheLastStroke) {
    makeCanvas();
    store->setTool0(3);  // watercolour: wet
    canvas->display();
    stroke({{30, 50}, {50, 50}, {80, 50}, {110, 50}});
    runFor(1.0);
    stroke({{30, 100}, {50, 100}, {80, 100}, {110, 100}});
    runFor(1.0);
    EXPECT_EQ(paintedCount(layerPixels(1)), 0u);
    runFor(0.3);
    const auto px = layerPixels(1);
    EXPECT_GT(paintedIn(px, 40, 40, 100, 61), 0u);
    EXPECT_GT(paintedIn(px, 40, 90, 100, 111), 0u);
}

TEST_F(StrokePixelTest, TheTemporaryEraserErasesAndTheToolsPresetComesBack) {
    makeCanvas();
    stroke({{20, 75}, {40, 75}, {60, 75}, {80, 75}, {100, 75}, {120, 75}, {140, 75}, {160, 75}, {180, 75}});
    runFor(0.1);
    const size_t before = paintedIn(layerPixels(1), 50, 60, 150, 91);
    ASSERT_GT(before, 100u);

    canvas->setPencilConnected(true);
    store->setFingerAction(2);
    stroke({{50, 75}, {70, 75}, {90, 75}, {110, 75}, {130, 75}, {150, 75}});
    runFor(0.1);
    EXPECT_LT(paintedIn(layerPixels(1), 60, 60, 140, 91), before / 4);

    // A stylus stroke draws with the pen again.
    backend->touchDown(1, {40, 30}, ui::TouchType::Stylus, 1, 1);
    for (int i = 1; i <= 6; ++i) {
        runFor(1.0 / 60);
        backend->touchMove(1, {40.0 + 20 * i, 30}, 1);
    }
    runFor(1.0 / 60);
    backend->touchUp(1, {160, 30});
    runFor(0.1);
    EXPECT_GT(paintedIn(layerPixels(1), 50, 20, 150, 41), 100u);
}

// A pen leaning to the side stretches its dabs along the lean (a preset with tilt scaling):
// the same horizontal stroke leaves a tall band when the pen leans down the screen and a thin
// one when it leans along the stroke. An upright pen draws round dabs.
TEST_F(StrokePixelTest, APensTiltTurnsItsDabs) {
    makeCanvas();
    const std::filesystem::path preset = temp_.path() / "tilt.01.xml";
    {
        std::ofstream f(preset);
        f << "<Preset layerWet=\"false\"><Brush brushWidth=\"6\" color.a=\"1\" flow=\"0.05\" brushName=\"brushDab:0\" "
             "tiltScaleX=\"3\" shader=\"coloredPremultipliedAlphaOnlyShader\"/></Preset>";
    }
    rendererLoadPreset(std::make_shared<const std::string>(preset.string()), nullptr);
    canvas->display();
    // The height of the band painted at x = 100.
    auto bandHeight = [&](double altitude, double azimuth) {
        wrapper->eraseLayerAtIndex(1);
        runFor(0.1);
        ui::InputRouter& pen = backend->input();
        auto now = [] { return core::RunLoop::main().now(); };
        pen.penDown({40, 75}, 1, altitude, now(), azimuth);
        for (int i = 1; i <= 6; ++i) {
            runFor(1.0 / 60);
            pen.penMove({40.0 + 20 * i, 75}, 1, altitude, now(), azimuth);
        }
        runFor(1.0 / 60);
        pen.penUp({160, 75}, now());
        runFor(0.1);
        const auto px = layerPixels(1);
        int top = kH, bottom = -1;
        for (int y = 0; y < kH; ++y)
            if (alphaAt(px, kW, 100, y)) top = std::min(top, y), bottom = std::max(bottom, y);
        return bottom >= top ? bottom - top + 1 : 0;
    };
    const int upright = bandHeight(M_PI / 2, 0);
    const int along = bandHeight(0.2, 0);
    const int across = bandHeight(0.2, M_PI / 2);
    ASSERT_GT(upright, 2);
    EXPECT_NEAR(along, upright, 1) << "leaning along the stroke stretches the dabs along it";
    EXPECT_GE(across, 3 * upright) << "leaning across the stroke stretches them across it";
}
