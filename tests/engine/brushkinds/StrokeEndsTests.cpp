// Strokes begin and end where the pointer went down and up, with the shipped pen's smoothing
// (a time lag and corner cutting) between them.
#include "BrushKindTest.h"

#include <cmath>

namespace {

using namespace brushkindtest;

constexpr int kCanvasW = 400, kCanvasH = 120;
constexpr float kPi = 3.14159265f;

class StrokeEndsTest : public BrushKindTest {
protected:
    void SetUp() override {
        BrushKindTest::SetUp();
        if (IsSkipped()) return;
        initWithLayers(kCanvasW, kCanvasH, 2);
        rendererSetCurrentLayerIndex(1);
        auto l = core::make<RecordingListener>();
        l->respondTo("onPresetLoaded:");
        rendererLoadPreset(std::make_shared<const std::string>("xmls/pen.02.xml"), l);
        frame();
        ASSERT_EQ(l->arguments.size(), 1u);
        ASSERT_NE(rendererState().objects.strokeFilter, nullptr) << "the pen smooths its strokes";
    }
    bool inked(const std::vector<uint8_t>& px, int x, int y) {
        if (x < 0 || y < 0 || x >= kCanvasW || y >= kCanvasH) return false;
        return at(px, kCanvasW, x, y)[3] > 0;
    }
    // The pen's dab radius in canvas pixels at its widest.
    static constexpr int kRadius = 3;
};

TEST_F(StrokeEndsTest, CoarseInputBeginsAndEndsWithinOneDabRadiusOfThePointer) {
    // Pressed at x = 100, the first mouse step lands at x = 300, released there.
    uint64_t t = 1000;
    rendererOnTouchBegan(t, 100, 60);
    rendererOnTouchMoved(t + 16, 300, 60);
    frame();
    rendererOnTouchEnded(t + 32, 300, 60);
    for (int i = 0; i < 3; ++i) frame();
    const std::vector<uint8_t> px = pixelsOf(1);
    int first = -1, last = -1;
    for (int x = 0; x < kCanvasW; ++x)
        if (inked(px, x, 60)) {
            if (first < 0) first = x;
            last = x;
        }
    ASSERT_GE(first, 0) << "the stroke left ink";
    // The first dab is centred within a radius of x = 100, so its ink starts at most a
    // diameter before it and no later than 100; likewise at the end.
    EXPECT_GE(first, 100 - 2 * kRadius - 1);
    EXPECT_LE(first, 100);
    EXPECT_GE(last, 300);
    EXPECT_LE(last, 300 + 2 * kRadius + 1);
    for (int x = first; x <= last; ++x) ASSERT_TRUE(inked(px, x, 60)) << "a gap at " << x;
}

TEST_F(StrokeEndsTest, ACircleInTenPixelStepsCloses) {
    const float cx = 200, cy = 60, r = 40;
    const int steps = int(std::ceil(2 * kPi * r / 10));
    uint64_t t = 1000;
    rendererOnTouchBegan(t, cx + r, cy);
    for (int i = 1; i < steps; ++i) {
        t += 16;
        const float a = 2 * kPi * float(i) / float(steps);
        rendererOnTouchMoved(t, cx + r * std::cos(a), cy + r * std::sin(a));
        if (i % 2 == 0) frame();
    }
    rendererOnTouchEnded(t + 16, cx + r, cy);
    for (int i = 0; i < 3; ++i) frame();
    const std::vector<uint8_t> px = pixelsOf(1);
    // Every pixel of the circle's last and first tenth, where the ends meet, is inked.
    for (float deg = -36; deg <= 36; deg += 1) {
        const float a = deg * kPi / 180;
        const int x = int(std::lround(cx + r * std::cos(a))), y = int(std::lround(cy + r * std::sin(a)));
        EXPECT_TRUE(inked(px, x, y)) << "no ink at " << deg << " degrees (" << x << ", " << y << ")";
    }
}

}  // namespace
