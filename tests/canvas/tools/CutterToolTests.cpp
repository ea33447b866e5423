// The cutter with a recording engine and a fake canvas: the calls of a start, a cut, an end and
// a cancel; a tap taking the drawn bounds; a selection moved right painted shifted right; the
// recognisers driven by scripted touches (drag with the snap back, the two-finger stamp, a
// turn, a touch outside the selection); the crawling outline.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/tools/OstrelCutterTool.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/core/RunLoop.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/canvas/tools/ToolFixture.h"
#include "services/OstrelServices.h"

using namespace tooltest;

namespace {

using Calls = std::vector<std::string>;

// A canvas view that writes down the touches that reach it.
class TouchedView : public ui::View {
    OSTREL_CLASS(TouchedView, ui::View)
public:
    std::vector<std::string> touches;
    void touchesBegan_withEvent(const ui::TouchSet& t, ui::Event*) override { touches.push_back("began " + std::to_string(t.size())); }
    void touchesMoved_withEvent(const ui::TouchSet&, ui::Event*) override { touches.push_back("moved"); }
    void touchesEnded_withEvent(const ui::TouchSet&, ui::Event*) override { touches.push_back("ended"); }
    void touchesCancelled_withEvent(const ui::TouchSet&, ui::Event*) override { touches.push_back("cancelled"); }
};

class CutterToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_unique<ui::HeadlessBackend>();
        window = ui::Window::withScreenBounds();
        window->makeKeyAndVisible();
        view = core::make<TouchedView>();
        view->setFrame({0, 0, 100, 100});
        view->setMultipleTouchEnabled(true);
        window->addSubview(view);
        canvas = std::make_shared<FakeCanvas>();
        canvas->document = canvas->bounds = {100, 100};
        OstrelCutterSources s;
        s.discardNextUndoStep = [this] { rec.calls.push_back("discard next"); };
        s.orientation = [] { return int64_t(1); };
        s.selectionMade = [this] { ++selectionsMade; };
        s.selectionLeft = [this] {
            ++selectionsLeft;
            tool->endEditing();
        };
        tool = core::make<OstrelCutterTool>(rec.ref(), s);
    }
    void TearDown() override {
        tool->cancelEditing();
        core::RunLoop::main().runFor(0.01);  // what the tool queued, while this fixture lives
        tool.reset();
        view.reset();
        window.reset();
        ui::Application::sharedApplication().resetForTesting();
        backend.reset();
    }
    static void runFor(double s) { core::RunLoop::main().runFor(s); }
    // The layer: a blue square (20, 20, 10, 10) in a 100 x 100 document.
    static core::Value layerPixels(int x0 = 20, int y0 = 20, int w = 10, int h = 10) {
        core::Data bytes(100 * 100 * 4, 0);
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                bytes[(size_t(y) * 100 + x) * 4 + 2] = 255;
                bytes[(size_t(y) * 100 + x) * 4 + 3] = 255;
            }
        return core::Value(core::Array{core::Value(0), core::Value(std::move(bytes))});
    }
    static core::Value stroke(std::vector<float> xy) {
        core::Data bytes(xy.size() * 4);
        std::memcpy(bytes.data(), xy.data(), bytes.size());
        return core::Value(core::Array{core::Value(std::move(bytes))});
    }
    // Starts, delivers the layer and cuts the square (15, 15) to (35, 35).
    void cutSquare(core::Value pixels = layerPixels()) {
        tool->beginEditingOnView(view, canvas);
        tool->onLayerRawDataReady(pixels);
        tool->onFillingNeeded(stroke({15, 15, 35, 15, 35, 35, 15, 35}));
        rec.calls.clear();
    }
    // Alpha of the last commit buffer at (x, y from the top).
    int paintedAlpha(int x, int y) const { return commitPixel(rec.buffers.back(), 100, 100, x, y)[3]; }
    // The painted pixels' bounds in the last commit buffer.
    gfx::Rect paintedBounds() const {
        int x0 = 100, y0 = 100, x1 = -1, y1 = -1;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (paintedAlpha(x, y) > 127) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        return x1 < 0 ? gfx::Rect{} : gfx::Rect{double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1)};
    }
    bool fingers(ui::TouchPhase phase, std::vector<std::pair<uint64_t, gfx::Point>> at) {
        std::vector<ui::Touch::Input> in;
        for (auto& [id, p] : at) {
            ui::Touch::Input i;
            i.identifier = id;
            i.phase = phase;
            i.location = p;
            i.timestamp = core::RunLoop::main().now();
            in.push_back(i);
        }
        const bool r = backend->touches(in);
        runFor(1.0 / 60);
        return r;
    }

    std::unique_ptr<ui::HeadlessBackend> backend;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<TouchedView> view;
    std::shared_ptr<FakeCanvas> canvas;
    ToolRecorder rec;
    std::shared_ptr<OstrelCutterTool> tool;
    int selectionsMade = 0, selectionsLeft = 0;
};

const Calls kPaint{"setFillingListener nil", "setBlendMode 0", "setRenderLayerWithRawData 0", "applyStrokeToMainLayer"};

}  // namespace

TEST_F(CutterToolTest, CancelRightAfterTheStartUndoesNothing) {
    tool->beginEditingOnView(view, canvas);
    EXPECT_EQ(rec.calls, (Calls{"getLayerCurrentRawData 1 100 100 0", "setFillingListener tool"}));
    EXPECT_EQ(rec.pixelListener, tool);
    EXPECT_EQ(canvas->displays, 1) << "the pixel request runs in a frame drawn at once";
    ASSERT_NE(tool->containerView(), nullptr);
    EXPECT_EQ(tool->containerView()->superview(), view);
    rec.calls.clear();
    EXPECT_TRUE(tool->cancelEditing());
    EXPECT_EQ(rec.calls, (Calls{"setFillingListener nil"})) << "no cut was made: the user's last step stays";
    EXPECT_EQ(view->subviews().size(), 0u);
    EXPECT_FALSE(tool->cancelEditing());
    EXPECT_FALSE(tool->endEditing());
}

TEST_F(CutterToolTest, LassoCutThenEndWithoutMovingTakesTheEraseBack) {
    tool->beginEditingOnView(view, canvas);
    tool->onLayerRawDataReady(layerPixels());
    ASSERT_TRUE(tool->hasLayerImage());
    rec.calls.clear();
    tool->onFillingNeeded(stroke({15, 15, 35, 15, 35, 35, 15, 35}));
    EXPECT_EQ(rec.calls, (Calls{"setFillingResult", "undo", "discard next", "eraseLayerWithMask 1"}));
    ASSERT_EQ(rec.masks.size(), 1u);
    EXPECT_EQ((*rec.masks[0])[(size_t(25) * 100 + 25) * 4 + 3], 255);
    EXPECT_EQ((*rec.masks[0])[(size_t(75) * 100 + 25) * 4 + 3], 0) << "top row first";
    EXPECT_EQ(tool->cut().pixel(25, 25)[2], 255);
    ASSERT_NE(tool->ants(), nullptr);
    EXPECT_EQ(tool->ants()->superview(), tool->imageView());
    EXPECT_EQ(selectionsMade, 0) << "told on the main queue";
    runFor(0.01);
    EXPECT_EQ(selectionsMade, 1);
    ASSERT_NE(tool->getCurrentLayerImage(), nullptr);
    EXPECT_EQ(tool->getCurrentLayerImage()->pixelWidth(), 10) << "the pasteboard holds the cut cropped";
    rec.calls.clear();
    EXPECT_TRUE(tool->endEditing());
    EXPECT_EQ(rec.calls, (Calls{"undo"})) << "the erase is taken back, nothing painted: the layer as before";
    EXPECT_EQ(tool->getCurrentLayerImage(), nullptr);
}

TEST_F(CutterToolTest, CancelAfterACutUndoesItOnce) {
    cutSquare();
    EXPECT_TRUE(tool->cancelEditing());
    EXPECT_EQ(rec.calls, (Calls{"setFillingListener nil", "undo"}));
}

TEST_F(CutterToolTest, TapTakesTheDrawnBoundsAndAMovedSelectionLandsShifted) {
    tool->beginEditingOnView(view, canvas);
    tool->onLayerRawDataReady(layerPixels());
    tool->onFillingNeeded(stroke({50, 50}));  // a tap: fewer than five floats
    EXPECT_EQ(tool->outline().bounds(), (gfx::Rect{19, 19, 12, 12}));
    EXPECT_EQ(tool->cut().pixel(20, 20)[3], 255);
    EXPECT_EQ(tool->cut().pixel(29, 29)[3], 255);

    EXPECT_TRUE(tool->panBy({40, 0}));
    rec.calls.clear();
    EXPECT_TRUE(tool->endEditing());
    EXPECT_EQ(rec.calls, kPaint);
    ASSERT_EQ(rec.buffers.size(), 1u);
    EXPECT_EQ(paintedBounds(), (gfx::Rect{60, 20, 10, 10}));
    EXPECT_EQ(commitPixel(rec.buffers.back(), 100, 100, 65, 25)[2], 255);
}

TEST_F(CutterToolTest, EmptyLayerStillErasesAndShowsNothing) {
    tool->beginEditingOnView(view, canvas);
    tool->onLayerRawDataReady(core::Value(core::Array{core::Value(0), core::Value()}));
    EXPECT_FALSE(tool->hasLayerImage());
    OstrelServices::current()->pasteboard().setImage(nullptr);
    tool->onFillingNeeded(stroke({1, 1}));
    EXPECT_EQ(tool->outline().bounds(), (gfx::Rect{-1, -1, 3, 3}));
    EXPECT_TRUE(tool->cut().empty());
    EXPECT_TRUE(tool->session().hasCut());
    EXPECT_EQ(rec.masks.size(), 1u);
    EXPECT_EQ(tool->imageView()->image(), nullptr);
    EXPECT_FALSE(OstrelServices::current()->pasteboard().hasImages()) << "the pasteboard is left as it was";
}

TEST_F(CutterToolTest, ASelectionShownOnAZoomedCanvasPaintsBackInPlace) {
    // The document shown at half size in the middle of a 2x canvas: the image view lies over
    // the document as shown and painting maps it back pixel for pixel.
    struct Canvas : FakeCanvas {
        gfx::Rect briskoFrame() const override { return {50, 50, 100, 100}; }
    };
    auto zoomed = std::make_shared<Canvas>();
    zoomed->document = {100, 100};
    zoomed->bounds = {100, 100};
    zoomed->scale = 2;
    tool->beginEditingOnView(view, zoomed);
    tool->onLayerRawDataReady(layerPixels());
    tool->onFillingNeeded(stroke({5, 5, 20, 5, 20, 20, 5, 20}));  // document points: pixels 10 to 40
    // 2 drawable pixels a point: the document is 50 x 50 points, the image view centred on the
    // frame's centre (50, 50) scaled by 100 / 100.
    EXPECT_EQ(tool->imageView()->center(), (gfx::Point{50, 50}));
    EXPECT_EQ(tool->imageView()->bounds().size, (gfx::Size{50, 50}));
    EXPECT_DOUBLE_EQ(tool->ants()->scale(), 1.0);
    tool->panBy({0, 20});  // 20 points = 40 drawable pixels = 40 document pixels at this zoom
    rec.calls.clear();
    tool->endEditing();
    ASSERT_EQ(rec.buffers.size(), 1u);
    EXPECT_EQ(paintedBounds(), (gfx::Rect{20, 60, 10, 10}));
}

TEST_F(CutterToolTest, DraggingTheSelectionSnapsBackNearItsPlaceAndLandsWhereLeft) {
    cutSquare();
    // Inside the lasso, past the recogniser's start but less than 10 points away on each axis:
    // back on the starting place.
    fingers(ui::TouchPhase::Began, {{1, {25, 25}}});
    fingers(ui::TouchPhase::Moved, {{1, {33, 33}}});
    fingers(ui::TouchPhase::Moved, {{1, {34, 32}}});
    ASSERT_EQ(tool->panGestureRecognizer()->state(), ui::GestureRecognizerState::Changed);
    EXPECT_EQ(tool->imageView()->center(), (gfx::Point{50, 50}));
    EXPECT_TRUE(tool->ants()->isHidden()) << "hidden while dragged";
    fingers(ui::TouchPhase::Moved, {{1, {55, 25}}});
    EXPECT_EQ(tool->imageView()->center(), (gfx::Point{80, 50})) << "measured from the starting place";
    fingers(ui::TouchPhase::Ended, {{1, {55, 25}}});
    EXPECT_FALSE(tool->ants()->isHidden());
    EXPECT_EQ(view->touches, (std::vector<std::string>{})) << "the drag is the selection's, not the canvas's";
    tool->endEditing();
    EXPECT_EQ(rec.calls, kPaint);
    EXPECT_EQ(paintedBounds(), (gfx::Rect{50, 20, 10, 10}));
}

TEST_F(CutterToolTest, ATwoFingerDragStampsACopyAndMovesOn) {
    cutSquare();
    fingers(ui::TouchPhase::Began, {{1, {20, 25}}, {2, {30, 25}}});
    fingers(ui::TouchPhase::Moved, {{1, {40, 25}}, {2, {50, 25}}});
    // Unmoved at the stamp: the erase is taken back, so the original stays where it was.
    EXPECT_EQ(rec.calls, (Calls{"undo"}));
    EXPECT_FALSE(tool->session().isSnapped());
    fingers(ui::TouchPhase::Moved, {{1, {60, 25}}, {2, {70, 25}}});
    fingers(ui::TouchPhase::Ended, {{1, {60, 25}}, {2, {70, 25}}});
    rec.calls.clear();
    tool->endEditing();
    EXPECT_EQ(rec.calls, kPaint);
    EXPECT_EQ(paintedBounds(), (gfx::Rect{60, 20, 10, 10}));
    EXPECT_TRUE(tool->cancelEditing() == false);
}

TEST_F(CutterToolTest, ATurnOfTheSelectionIsPaintedTurned) {
    // A 20 x 6 bar cut by a tap, turned a quarter turn by two fingers.
    cutSquare(layerPixels(40, 47, 20, 6));
    tool->cancelEditing();
    rec.calls.clear();
    tool->beginEditingOnView(view, canvas);
    tool->onLayerRawDataReady(layerPixels(40, 47, 20, 6));
    tool->onFillingNeeded(stroke({50, 50}));
    const double pi = 3.141592653589793;
    auto at = [](double a) {  // both fingers inside the selection when they come down
        const gfx::Point c{50, 50}, d{8 * std::cos(a), 8 * std::sin(a)};
        return std::vector<std::pair<uint64_t, gfx::Point>>{{1, c - d}, {2, c + d}};
    };
    for (double a = 0; a <= pi / 2 + 1e-9; a += pi / 16) fingers(a == 0 ? ui::TouchPhase::Began : ui::TouchPhase::Moved, at(a));
    fingers(ui::TouchPhase::Ended, at(pi / 2));
    EXPECT_FALSE(tool->session().isSnapped()) << "a turn stops the snapping";
    EXPECT_EQ(tool->imageView()->layer()->anchorPoint(), (gfx::Point{0, 0})) << "the anchor is back";
    rec.calls.clear();
    tool->endEditing();
    ASSERT_EQ(rec.calls, kPaint);
    const gfx::Rect b = paintedBounds();
    EXPECT_NEAR(b.size.width, 6, 1);
    EXPECT_NEAR(b.size.height, 20, 1);
    EXPECT_NEAR(b.midX(), 50, 1.5) << "turned about the fingers' centre";
    EXPECT_NEAR(b.midY(), 50, 1.5);
}

TEST_F(CutterToolTest, ATouchOutsideTheSelectionEndsItAndReachesTheCanvas) {
    cutSquare();
    fingers(ui::TouchPhase::Began, {{1, {80, 80}}});
    runFor(0.01);
    EXPECT_EQ(selectionsLeft, 1);
    EXPECT_EQ(tool->containerView(), nullptr) << "the editor ended the selection";
    fingers(ui::TouchPhase::Moved, {{1, {85, 80}}});
    fingers(ui::TouchPhase::Ended, {{1, {85, 80}}});
    EXPECT_EQ(view->touches, (std::vector<std::string>{"began 1", "moved", "ended"}));
    EXPECT_EQ(rec.calls, (Calls{"undo"})) << "unmoved: the layer as it was";
}

TEST_F(CutterToolTest, TheOutlineCrawlsTwoUnitsAQuarterSecond) {
    cutSquare();
    OstrelMarchingAnts& ants = *tool->ants();
    OstrelMarchingAnts::resetSharedPhase();
    for (int i = 0; i < 9; ++i) {
        gfx::BitmapContext ctx(100, 100, gfx::PixelBuffer::Format::RGBA8Premultiplied, gfx::BitmapContext::Origin::TopLeft);
        gfx::pushContext(&ctx);
        ants.drawRect(ants.bounds());
        gfx::popContext();
        if (i == 0) {
            const gfx::PixelBuffer px = ctx.pixels();
            int dark = 0, clear = 0;  // along the lasso's top edge
            for (int x = 16; x < 34; ++x) (px.pixel(x, 15)[3] > 127 ? dark : clear)++;
            EXPECT_GT(dark, 4);
            EXPECT_GT(clear, 4) << "dashed";
        }
    }
    EXPECT_DOUBLE_EQ(OstrelMarchingAnts::sharedPhase(), 2) << "9 draws: 18 modulo 16";
    // On screen, each draw asks for the next one a quarter second later.
    runFor(0.01);
    const double p0 = OstrelMarchingAnts::sharedPhase();
    runFor(0.25);
    const double p1 = OstrelMarchingAnts::sharedPhase();
    runFor(0.25);
    const double p2 = OstrelMarchingAnts::sharedPhase();
    EXPECT_DOUBLE_EQ(std::fmod(p1 - p0 + 16, 16), 2);
    EXPECT_DOUBLE_EQ(std::fmod(p2 - p1 + 16, 16), 2);
    // Removing the outline stops it.
    tool->endEditing();
    EXPECT_EQ(tool->ants(), nullptr);
    runFor(0.6);
    EXPECT_DOUBLE_EQ(OstrelMarchingAnts::sharedPhase(), p2);
}
