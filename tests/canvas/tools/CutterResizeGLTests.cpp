// The cutter and the resize tool on the real canvas over the real engine on the headless GL:
// a lasso drawn with the cutter's preset comes back through the engine's filling handshake; a
// selection ended where it was cut leaves the layer byte for byte as it was, one dragged by
// touches lands shifted; a tap lifts the drawn pixels' box; a cancel right after the start
// leaves the undo history alone; a layer transform left as it is keeps the pixels and two undos
// restore them exactly; a picture placed unscaled lands one picture pixel a document pixel.

#include <algorithm>

#include "canvas/tools/OstrelCutterTool.h"
#include "canvas/tools/OstrelResizeTool.h"
#include "canvas/tools/OstrelToolCommit.h"
#include "tests/canvas/view/ViewFixture.h"

using namespace canvastest;
using gfx::Point;

namespace {

constexpr int kW = 200, kH = 150;

class CutterResizeGLTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        if (IsSkipped()) return;
        // The editor lets the first stroke of the cutter through as its lasso (starting the
        // cutter on it) and refuses strokes while a tool edits.
        delegate->shouldBeginStroke = [this](Point, bool tap) {
            if (!cutter || tap) return false;
            if (cutter->containerView()) return false;
            cutter->beginEditingOnView(canvas);
            return true;
        };
    }
    void TearDown() override {
        if (cutter) cutter->cancelEditing();
        if (resize) resize->cancelEditing();
        runFor(0.05);
        cutter.reset();
        resize.reset();
        CanvasTest::TearDown();
    }
    void makeCutter() {
        store->setTool0(12);  // the cutter's preset: it draws the lasso and asks for filling
        OstrelCutterSources s;
        s.discardNextUndoStep = [this] { store->setUndoStackDiscardNext(true); };
        s.orientation = [] { return int64_t(1); };
        s.selectionLeft = [this] { cutter->endEditing(); };
        cutter = core::make<OstrelCutterTool>(OstrelEngine::renderer(), s);
    }
    void makeResize() {
        OstrelResizeSources s;
        s.orientation = [] { return int64_t(1); };
        resize = core::make<OstrelResizeTool>(OstrelEngine::renderer(), s);
    }
    // Paints into the current layer through the commit protocol and draws.
    void paint(const std::function<void(gfx::Context&)>& draw) {
        ASSERT_TRUE(commitOverlayDrawing(*OstrelEngine::renderer(), canvas->documentSize(), canvas->bounds().size, draw));
        settle();
    }
    void paintSquare(gfx::Rect r, gfx::Color c = gfx::Color::blue()) {
        paint([r, c](gfx::Context& ctx) {
            ctx.setFillColor(c);
            ctx.fillRect(r);
        });
    }
    // A few display passes: queued engine work runs.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            runFor(1.0 / 60);
            canvas->setNeedsDisplay();
            canvas->display();
        }
    }
    // A lasso around (x0, y0) to (x1, y1), in view points, drawn by one finger.
    void lasso(double x0, double y0, double x1, double y1) {
        std::vector<Point> pts;
        const int n = 8;
        for (int i = 0; i < n; ++i) pts.push_back({x0 + (x1 - x0) * i / n, y0});
        for (int i = 0; i < n; ++i) pts.push_back({x1, y0 + (y1 - y0) * i / n});
        for (int i = 0; i < n; ++i) pts.push_back({x1 - (x1 - x0) * i / n, y1});
        for (int i = 0; i <= n; ++i) pts.push_back({x0, y1 - (y1 - y0) * i / n});
        stroke(pts);
        settle();
    }
    static std::vector<uint8_t> bytes(const gfx::PixelBuffer& p) {
        std::vector<uint8_t> out;
        for (int y = 0; y < p.height; ++y) out.insert(out.end(), p.row(y), p.row(y) + size_t(p.width) * 4);
        return out;
    }
    static gfx::Rect paintedBounds(const std::vector<uint8_t>& px, int w, int h) {
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (px[(size_t(y) * w + x) * 4 + 3] > 127) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        return x1 < 0 ? gfx::Rect{} : gfx::Rect{double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1)};
    }

    // The flattened picture (visible layers only), top row first.
    std::vector<uint8_t> preview() {
        auto listener = core::make<core::Object>();
        std::vector<uint8_t> out;
        listener->setInstanceMethod("onPreviewRawDataReady:", [&out](const core::Value& a) {
            if (a.isArray() && !a.arrayValue().empty() && a[0].isData()) out = a[0].dataValue();
            return core::Value();
        });
        rendererGetPreviewRawData(listener, kW, kH, 0);
        for (int i = 0; i < 10 && out.empty(); ++i) settle();
        return out;
    }
    bool blueShownAt(int x, int y) {
        const auto p = preview();
        if (p.size() != size_t(kW * kH * 4)) return false;
        const uint8_t* q = &p[(size_t(y) * kW + x) * 4];
        return q[2] > 200 && q[0] < 50;
    }

    std::shared_ptr<OstrelCutterTool> cutter;
    std::shared_ptr<OstrelResizeTool> resize;
};

}  // namespace

TEST_F(CutterResizeGLTest, ALassoEndedWhereItWasCutLeavesTheLayerByteIdentical) {
    makeCanvas();
    paintSquare({{40, 40}, {20, 20}});
    paintSquare({{120, 40}, {20, 20}}, gfx::Color::red());  // outside the lasso
    makeCutter();
    const auto before = layerPixels(1);
    ASSERT_EQ(before.size(), size_t(kW * kH * 4));

    lasso(30, 30, 70, 70);
    ASSERT_NE(cutter->containerView(), nullptr);
    ASSERT_TRUE(cutter->session().hasCut()) << "the engine's handshake brought the lasso";
    ASSERT_TRUE(cutter->hasLayerImage()) << "the layer's pixels came before the cut";
    auto px = layerPixels(1);
    EXPECT_EQ(paintedBounds(px, kW, kH), (gfx::Rect{120, 40, 20, 20})) << "the lassoed square is lifted off";
    EXPECT_EQ(cutter->cut().pixel(50, 50)[2], 255);
    EXPECT_EQ(cutter->cut().pixel(130, 50)[3], 0);

    EXPECT_TRUE(cutter->endEditing());
    settle();
    EXPECT_TRUE(layerPixels(1) == before);
}

TEST_F(CutterResizeGLTest, ASelectionDraggedRightLandsShiftedRight) {
    makeCanvas();
    paintSquare({{40, 40}, {20, 20}});
    makeCutter();
    lasso(30, 30, 70, 70);
    ASSERT_TRUE(cutter->session().hasCut());
    // One finger on the selection, 60 points to the right.
    down(1, {50, 50});
    runFor(1.0 / 60);
    for (int x = 60; x <= 110; x += 10) {
        move(1, {double(x), 50});
        runFor(1.0 / 60);
    }
    up(1, {110, 50});
    runFor(1.0 / 60);
    EXPECT_EQ(cutter->imageView()->center(), (Point{kW / 2.0 + 60, kH / 2.0}));
    EXPECT_TRUE(cutter->endEditing());
    settle();
    const auto px = layerPixels(1);
    const gfx::Rect b = paintedBounds(px, kW, kH);
    EXPECT_NEAR(b.origin.x, 100, 1);
    EXPECT_NEAR(b.origin.y, 40, 1);
    EXPECT_NEAR(b.size.width, 20, 1);
    EXPECT_NEAR(b.size.height, 20, 1);
    EXPECT_EQ(px[(size_t(50) * kW + 110) * 4 + 2], 255);
    EXPECT_EQ(px[(size_t(50) * kW + 50) * 4 + 3], 0) << "gone from where it was cut";
}

TEST_F(CutterResizeGLTest, ATwoFingerDragLeavesAStampAndMovesTheSelectionOn) {
    makeCanvas();
    paintSquare({{40, 40}, {20, 20}});
    makeCutter();
    lasso(30, 30, 70, 70);
    ASSERT_TRUE(cutter->session().hasCut());
    auto fingers = [this](ui::TouchPhase phase, double dx) {
        std::vector<ui::Touch::Input> in;
        for (auto [id, x] : {std::pair{uint64_t(1), 45.0}, std::pair{uint64_t(2), 55.0}}) {
            ui::Touch::Input i;
            i.identifier = id;
            i.phase = phase;
            i.location = {x + dx, 50};
            i.timestamp = core::RunLoop::main().now();
            in.push_back(i);
        }
        backend->touches(in);
        runFor(1.0 / 60);
    };
    fingers(ui::TouchPhase::Began, 0);
    for (double dx = 15; dx <= 60; dx += 15) fingers(ui::TouchPhase::Moved, dx);
    fingers(ui::TouchPhase::Ended, 60);
    EXPECT_TRUE(callsStartingWith("undo").empty()) << "the canvas took no undo tap from the fingers";
    EXPECT_TRUE(cutter->endEditing());
    settle();
    const auto px = layerPixels(1);
    EXPECT_EQ(px[(size_t(50) * kW + 50) * 4 + 2], 255) << "the stamp where the selection was";
    EXPECT_EQ(px[(size_t(50) * kW + 110) * 4 + 2], 255) << "the selection where it was left";
    EXPECT_EQ(px[(size_t(50) * kW + 80) * 4 + 3], 0);
    EXPECT_EQ(paintedBounds(px, kW, kH), (gfx::Rect{40, 40, 80, 20}));
}

TEST_F(CutterResizeGLTest, ALassoOutsideTheSelectionEndsItAndCutsAnew) {
    makeCanvas();
    paintSquare({{40, 40}, {20, 20}});
    paintSquare({{120, 40}, {20, 20}}, gfx::Color::red());
    makeCutter();
    lasso(30, 30, 70, 70);
    ASSERT_TRUE(cutter->session().hasCut());
    // The next lasso starts outside the selection: the editor ends the first one (unmoved, so
    // its square is back) and the stroke reaches the canvas as the new lasso.
    lasso(110, 30, 150, 70);
    ASSERT_NE(cutter->containerView(), nullptr);
    ASSERT_TRUE(cutter->session().hasCut());
    EXPECT_EQ(cutter->cut().pixel(130, 50)[0], 255) << "the second square is the new selection";
    EXPECT_EQ(cutter->cut().pixel(50, 50)[3], 0);
    EXPECT_EQ(paintedBounds(layerPixels(1), kW, kH), (gfx::Rect{40, 40, 20, 20})) << "the first is back in place";
}

TEST_F(CutterResizeGLTest, ATapLiftsTheBoxOfTheDrawnPixels) {
    makeCanvas();
    paintSquare({{40, 40}, {20, 20}});
    paintSquare({{120, 90}, {10, 10}}, gfx::Color::red());
    makeCutter();
    // The editor starts the cutter at the tap and hands the engine a one-point stroke.
    cutter->beginEditingOnView(canvas);
    rendererOnTouchBegan(1000, 100, 100);
    rendererOnTouchEnded(1001, 100, 100);
    settle();
    ASSERT_TRUE(cutter->session().hasCut());
    EXPECT_EQ(cutter->outline().bounds(), (gfx::Rect{39, 39, 92, 62})) << "one point larger on each side";
    EXPECT_EQ(paintedBounds(layerPixels(1), kW, kH), gfx::Rect{}) << "everything drawn is lifted";
    EXPECT_EQ(paintedBounds(bytes(cutter->cut()), kW, kH), (gfx::Rect{40, 40, 90, 60}));
    ASSERT_NE(cutter->getCurrentLayerImage(), nullptr);
    EXPECT_EQ(cutter->getCurrentLayerImage()->pixelWidth(), 90) << "the pasteboard holds the drawn box";
}

TEST_F(CutterResizeGLTest, CancelRightAfterTheStartLeavesTheUndoHistory) {
    makeCanvas();
    paintSquare({{40, 40}, {20, 20}});
    makeCutter();
    const auto before = layerPixels(1);
    const int64_t index = store->currentUndoStackIndex();
    const size_t records = store->undoRecordCount();
    ASSERT_TRUE(rendererCanUndo());
    cutter->beginEditingOnView(canvas);
    EXPECT_TRUE(cutter->cancelEditing());
    settle();
    EXPECT_EQ(store->currentUndoStackIndex(), index);
    EXPECT_EQ(store->undoRecordCount(), records);
    EXPECT_TRUE(layerPixels(1) == before) << "the square painted before the cutter is still there";
}

TEST_F(CutterResizeGLTest, ALayerTransformLeftAsItIsKeepsThePixelsAndTwoUndosRestoreThem) {
    makeCanvas();
    paintSquare({{40, 40}, {20, 20}});
    paint([](gfx::Context& ctx) {
        ctx.setStrokeColor(gfx::Color::red());
        ctx.setLineWidth(3);
        ctx.strokeRect({{100, 30}, {60, 80}});
    });
    const auto before = layerPixels(1);
    makeResize();
    resize->setIndex(1);
    resize->beginEditingOnView(canvas);
    settle();
    ASSERT_NE(resize->shownImage(), nullptr) << "the layer's pixels are in the overlay";
    EXPECT_TRUE(resize->endEditing());
    settle();
    const auto after = layerPixels(1);
    ASSERT_EQ(after.size(), before.size());
    int worst = 0;
    for (size_t i = 0; i < after.size(); ++i) worst = std::max(worst, std::abs(int(after[i]) - int(before[i])));
    EXPECT_LE(worst, 8) << "within resampling";
    EXPECT_EQ(paintedBounds(after, kW, kH), paintedBounds(before, kW, kH));

    store->undo();  // the painted result
    settle();
    EXPECT_EQ(paintedBounds(layerPixels(1), kW, kH), gfx::Rect{}) << "the layer as the group left it: erased";
    store->undo();  // the group: shown again and not erased
    settle();
    EXPECT_TRUE(layerPixels(1) == before);
    EXPECT_TRUE(blueShownAt(50, 50)) << "the restored layer is seen";
}

TEST_F(CutterResizeGLTest, APicturePlacedUnscaledLandsOnePicturePixelADocumentPixel) {
    // A 400 x 300 document on the 200 x 150 point canvas: a 6 x 4 picture placed unscaled
    // covers 6 x 4 document pixels about the document's centre.
    makeCanvas(false);
    canvas->setDocumentSize({400, 300});
    canvas->display();
    wrapper->setCurrentLayerIndex(1);
    canvas->display();
    gfx::PixelBuffer px = gfx::PixelBuffer::make(6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            px.pixel(x, y)[1] = 255;
            px.pixel(x, y)[3] = 255;
        }
    makeResize();
    resize->setIndex(1);
    resize->setDefaultImage(gfx::Image::make(px));
    resize->setScaleToFit(false);
    resize->beginEditingOnView(canvas);
    EXPECT_TRUE(resize->endEditing());
    settle();
    const auto layer = layerPixels(1);
    ASSERT_EQ(layer.size(), size_t(400 * 300 * 4));
    EXPECT_EQ(paintedBounds(layer, 400, 300), (gfx::Rect{197, 148, 6, 4}));
}

TEST_F(CutterResizeGLTest, ALayerTransformEndedOrCancelledEarlyNeverLosesTheLayer) {
    makeCanvas();
    paintSquare({{40, 40}, {20, 20}});
    ASSERT_TRUE(blueShownAt(50, 50));
    makeResize();

    // Ended before the engine sent the layer's pixels: painted once they are in the overlay.
    resize->setIndex(1);
    resize->beginEditingOnView(canvas);
    EXPECT_TRUE(resize->endEditing());
    EXPECT_TRUE(resize->isEndPending());
    settle();
    EXPECT_FALSE(resize->isEndPending());
    EXPECT_EQ(paintedBounds(layerPixels(1), kW, kH), (gfx::Rect{40, 40, 20, 20})) << "not erased with nothing painted";
    EXPECT_TRUE(blueShownAt(50, 50)) << "shown again";

    // Cancelled after the pixels came but before the queued hide: the layer stays shown.
    resize->setIndex(1);
    resize->beginEditingOnView(canvas);
    canvas->setNeedsDisplay();
    canvas->display();  // the pixels arrive; the hide is queued
    ASSERT_NE(resize->shownImage(), nullptr);
    EXPECT_TRUE(resize->cancelEditing());
    settle();
    EXPECT_TRUE(blueShownAt(50, 50));
    EXPECT_EQ(paintedBounds(layerPixels(1), kW, kH), (gfx::Rect{40, 40, 20, 20}));

    // While the tool edits, the layer is seen only through the overlay.
    resize->beginEditingOnView(canvas);
    settle();
    EXPECT_FALSE(blueShownAt(50, 50)) << "hidden once its pixels are in the overlay";
    EXPECT_TRUE(resize->cancelEditing());
    settle();
    EXPECT_TRUE(blueShownAt(50, 50));
}
