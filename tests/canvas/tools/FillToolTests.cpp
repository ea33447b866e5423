// The contour fill over a recording engine: the handshake in its order, strokes too short to
// fill, listening again only while the tool is current, the closing curve and the blend mode.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "canvas/tools/OstrelFillTool.h"
#include "tests/canvas/tools/ToolFixture.h"

using namespace tooltest;

namespace {

core::Value handshake(const std::vector<gfx::Point>& pts) {
    core::Data bytes(pts.size() * 8);
    for (size_t i = 0; i < pts.size(); ++i) {
        const float xy[2] = {float(pts[i].x), float(pts[i].y)};
        std::memcpy(bytes.data() + i * 8, xy, 8);
    }
    return core::Value(core::Array{core::Value(std::move(bytes))});
}

struct FillHarness {
    ToolRecorder rec;
    std::shared_ptr<FakeCanvas> canvas = std::make_shared<FakeCanvas>();
    OstrelFillSettings settings;
    std::optional<gfx::Color> colour = gfx::Color::red();
    bool current = true;
    std::vector<std::function<void()>> queued;
    std::shared_ptr<OstrelFillTool> tool;

    FillHarness() {
        settings.patternOpacity = 0.5f;
        OstrelFillTool::Sources s;
        s.canvas = [this] { return canvas; };
        s.activeColor = [this] { return colour; };
        s.settings = [this] { return settings; };
        s.rotationDegrees = [] { return 0.0; };
        s.isCurrentTool = [this] { return current; };
        s.later = [this](std::function<void()> b) { queued.push_back(std::move(b)); };
        tool = core::make<OstrelFillTool>(rec.ref(), s);
    }
    void runQueued() {
        auto q = std::move(queued);
        queued.clear();
        for (auto& b : q) b();
    }
};

std::vector<gfx::Point> square(double x0, double y0, double side, int perSide) {
    std::vector<gfx::Point> pts;
    const gfx::Point corners[] = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}, {x0, y0}};
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < perSide; ++i) {
            const double t = double(i) / perSide;
            pts.push_back({corners[c].x + (corners[c + 1].x - corners[c].x) * t,
                           corners[c].y + (corners[c + 1].y - corners[c].y) * t});
        }
    return pts;
}

}  // namespace

TEST(FillTool, HandshakeAnswersUnregistersUndoesCommitsThenListensAgainLater) {
    FillHarness h;
    h.tool->onFillingNeeded(handshake(square(40, 40, 100, 10)));
    EXPECT_EQ(h.rec.calls, (std::vector<std::string>{"setFillingResult", "setFillingListener nil", "undo",
                                                      "setBlendMode 0", "setRenderLayerWithRawData 0",
                                                      "applyStrokeToMainLayer"}));
    EXPECT_FALSE(h.tool->strokePoints());
    // Nothing is displayed from inside the engine's callback.
    EXPECT_EQ(h.canvas->displays, 0);
    h.runQueued();
    EXPECT_EQ(h.canvas->displays, 1);
    EXPECT_EQ(h.rec.calls.back(), "setFillingListener tool");
    EXPECT_EQ(h.rec.listener, h.tool);
}

TEST(FillTool, LeavingTheToolBeforeTheFillIsShownDoesNotListenAgain) {
    FillHarness h;
    h.tool->onFillingNeeded(handshake(square(40, 40, 100, 10)));
    h.current = false;
    h.runQueued();
    EXPECT_EQ(h.rec.calls.back(), "applyStrokeToMainLayer");
    EXPECT_FALSE(h.rec.listener);
}

TEST(FillTool, EmptyAndOnePointStrokesOnlyAnswerAndUndo) {
    for (const auto& pts : {std::vector<gfx::Point>{}, std::vector<gfx::Point>{{5, 5}}}) {
        FillHarness h;
        h.tool->onFillingNeeded(handshake(pts));
        EXPECT_EQ(h.rec.calls, (std::vector<std::string>{"setFillingResult", "undo"}));
        EXPECT_TRUE(h.queued.empty());
    }
}

TEST(FillTool, PointsAreScaledToDocumentPixelsAndFilledAtThePatternOpacity) {
    FillHarness h;
    h.canvas->scale = 2;  // drawable pixels per view point
    h.canvas->document = {640, 960};
    h.canvas->bounds = {320, 480};
    // A square from (20, 20) to (70, 70) in document points: (40, 40) to (140, 140) in pixels.
    h.tool->onFillingNeeded(handshake(square(20, 20, 50, 10)));
    ASSERT_EQ(h.rec.buffers.size(), 1u);
    const auto& b = h.rec.buffers[0];
    const uint8_t* in = commitPixel(b, 640, 960, 90, 90);
    EXPECT_NEAR(in[3], 128, 1);
    EXPECT_NEAR(in[0], 128, 1);
    EXPECT_EQ(in[2], 0);
    EXPECT_EQ(commitPixel(b, 640, 960, 30, 90)[3], 0);
    EXPECT_EQ(commitPixel(b, 640, 960, 150, 90)[3], 0);
}

TEST(FillTool, LockedStrokeFillsTheRightTriangleOfItsCorner) {
    FillHarness h;
    h.canvas->locked = true;
    h.canvas->lockDirection = 0;
    h.settings.patternOpacity = 1;
    // A diagonal from (20, 20) to (120, 120), left to right: the corner is (20, 120).
    std::vector<gfx::Point> pts;
    for (int i = 0; i <= 10; ++i) pts.push_back({20.0 + 10 * i, 20.0 + 10 * i});
    h.tool->onFillingNeeded(handshake(pts));
    ASSERT_EQ(h.rec.buffers.size(), 1u);
    const auto& b = h.rec.buffers[0];
    EXPECT_EQ(commitPixel(b, 320, 480, 40, 100)[3], 255);  // below the diagonal, beside the corner
    EXPECT_EQ(commitPixel(b, 320, 480, 100, 40)[3], 0);    // above it
}

TEST(FillTool, ClosingCurve) {
    FillHarness h;
    gfx::Point head, tail, c1, c2;
    // Too few points.
    h.tool->setStrokePoints(std::vector<gfx::Point>(7, gfx::Point{1, 1}));
    EXPECT_FALSE(h.tool->getHead_tail_control1_control2(&head, &tail, &c1, &c2));

    // An open arc whose ends are more than 100 pixels apart: one pass, both controls bulge
    // along the end directions.
    std::vector<gfx::Point> arc;
    for (int i = 0; i <= 40; ++i) {
        const double a = M_PI * i / 40;
        arc.push_back({160 + 100 * std::cos(a), 240 - 100 * std::sin(a)});
    }
    h.tool->setStrokePoints(arc);
    ASSERT_TRUE(h.tool->getHead_tail_control1_control2(&head, &tail, &c1, &c2));
    EXPECT_EQ(head, arc.front());
    EXPECT_EQ(tail, arc.back());
    EXPECT_EQ(h.tool->strokePoints()->size(), arc.size());
    EXPECT_GT(c1.y, head.y);  // the head's stroke came from above, so its control goes down
    EXPECT_GT(c2.y, tail.y);
    EXPECT_NEAR(std::hypot(c1.x - head.x, c1.y - head.y), 100, 1e-6);  // D / 2

    // Ends close together hooking to opposite sides of the chord: the tail is trimmed until the
    // controls agree or only 7 points are left.
    // Leaves the head going down, arrives at the tail going down too: the controls fall on
    // opposite sides of the chord until the tail's last leg is trimmed away.
    std::vector<gfx::Point> s;
    for (int i = 0; i < 50; ++i) s.push_back({100, 100.0 + 2 * i});   // down from the head
    for (int i = 0; i < 25; ++i) s.push_back({100.0 + 2 * i, 200});   // right
    for (int i = 0; i < 75; ++i) s.push_back({150, 200.0 - 2 * i});   // up to (150, 50)
    for (int i = 0; i <= 25; ++i) s.push_back({150, 50.0 + 2 * i});   // down to the tail
    h.tool->setStrokePoints(s);
    const bool closed = h.tool->getHead_tail_control1_control2(&head, &tail, &c1, &c2);
    const size_t left = h.tool->strokePoints()->size();
    EXPECT_LT(left, s.size());
    ASSERT_TRUE(closed);
    EXPECT_LE(tail.y, 52);  // the final downward leg is gone
    {
        const double s1 = (c2.x - tail.x) * (tail.y - head.y) - (c2.y - tail.y) * (tail.x - head.x);
        const double s2 = (c1.x - head.x) * (tail.y - head.y) - (c1.y - head.y) * (tail.x - head.x);
        EXPECT_TRUE(s1 * s2 >= 0 || std::hypot(head.x - tail.x, head.y - tail.y) > 100);
    }
}

TEST(FillTool, BlendModeFromTheColourWhenBlending) {
    const struct {
        int32_t compositing;
        std::optional<gfx::Color> colour;
        int mode;
    } cases[] = {
        {0, gfx::Color::white(), 0},
        {5, gfx::Color::white(0.95), 2},
        {5, gfx::Color::white(0.85), 1},
        {5, gfx::Color::red(), 1},
        {5, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        FillHarness h;
        h.settings.patternCompositingMode = c.compositing;
        h.colour = c.colour;
        h.tool->onFillingNeeded(handshake(square(40, 40, 100, 10)));
        EXPECT_EQ(h.rec.calls[3], "setBlendMode " + std::to_string(c.mode));
    }
}
