// The layers panel alone over a recording engine: the rows' places and the panel's height,
// choosing and adding layers (drying first, thumbnails carried over, no request), closing
// (refused on a hidden current layer; the close button saves a package through the editor and
// never a PSD), the rows' looks (the pressed highlight and the lift look sharing one count, the
// shadow added once), and the thumbnails (request size, halving, empty and short answers, each
// answer read at the size of its own request, answers dropped while a transform is pending).

#include <cmath>
#include <gtest/gtest.h>

#include "layers/LayerThumbnails.h"
#include "uikit/OstrelOrientationManager.h"
#include "platform/ui/Touch.h"
#include "tests/layers/LayersFixture.h"

using namespace layerstest;

namespace {

gfx::ImageRef picture(int w, int h) { return gfx::Image::make(gfx::PixelBuffer::make(w, h)); }

core::Value answer(int64_t layer, core::Data bytes) {
    return core::Value(core::Array{core::Value(layer), core::Value(std::move(bytes))});
}

// The engine's thumbnail requests, with their listeners, kept for answering.
class RequestEngine : public testsupport::RecordingEngine {
public:
    struct Request {
        int index, width, height;
        HostObject listener;
    };
    std::vector<Request> requests;
    void getLayerCurrentRawData(int index, const HostObject& listener, int width, int height, int flag) override {
        testsupport::RecordingEngine::getLayerCurrentRawData(index, listener, width, height, flag);
        requests.push_back({index, width, height, listener});
    }
};

class LayersPanel : public LayersTest {
protected:
    void SetUp() override {
        LayersTest::SetUp();
        wrapper->setReady(true);
    }
    gfx::Rect frameInContent(const ui::ViewRef& v, const std::shared_ptr<BriskoLayersViewController>& p) {
        return v->convertRect_toView(v->bounds(), p->contentView().get());
    }
};

TEST_F(LayersPanel, TwoLayersGiveTheAddRowTheTopLayerAndThePaperWithTheirHeights) {
    layers(2, 1);
    auto panel = open();
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->layerButtons().size(), 2u);
    EXPECT_EQ(frameInContent(panel->addLayerButton(), panel), gfx::Rect(0, 0, 320, 55));
    EXPECT_EQ(frameInContent(panel->layerButtons()[1], panel), gfx::Rect(0, 55, 320, 86));
    EXPECT_EQ(frameInContent(panel->layerButtons()[0], panel), gfx::Rect(0, 141, 320, 86));
    EXPECT_EQ(panel->contentHeight(), 227);
    EXPECT_EQ(panel->contentView()->bounds().size.height, 227);
    EXPECT_EQ(panel->layerBarView()->bounds().size.width, 320);
    // The bar is in place at the right edge and shrinks to its rows: header, 227 and a line.
    const gfx::Rect bar = panel->layerBarView()->convertRect_toView(panel->layerBarView()->bounds(), nullptr);
    EXPECT_EQ(bar.origin.x + bar.size.width, window->bounds().size.width);
    EXPECT_EQ(bar.size.height, 54 + 227 + 1);
    EXPECT_EQ(panel->layerButtons()[0]->LayerName()->text(), "Paper");
    EXPECT_EQ(panel->layerButtons()[1]->LayerName()->text(), "Layer 1");
    // The option bar fades while the panel is open; a second opening changes nothing.
    for (const auto& v : host->bars) EXPECT_DOUBLE_EQ(v->alpha(), 0.2);
    BriskoLayersViewController::showLayersOnView(editor->view());
    EXPECT_EQ(BriskoLayersViewController::current(), panel);
}

TEST_F(LayersPanel, ChoosingARowMakesItsLayerCurrentAndThePaperRowOpensTheChooser) {
    layers(3, 1);
    auto panel = open();
    auto rows = panel->layerButtons();
    tap(rows[2]);
    runFor(0.3);
    EXPECT_EQ(wrapper->currentLayerIndex(), 2);
    EXPECT_DOUBLE_EQ(rows[2]->selectedView()->alpha(), 1);
    EXPECT_DOUBLE_EQ(rows[1]->selectedView()->alpha(), 0);
    EXPECT_DOUBLE_EQ(rows[2]->LayerName()->alpha(), 0) << "the current row shows its buttons instead of its name";
    tap(rows[0]);
    runFor(0.3);
    EXPECT_EQ(wrapper->currentLayerIndex(), 2) << "the paper row does not change the current layer";
    EXPECT_TRUE(panel->currentLayerPaperView());
}

TEST_F(LayersPanel, AddingDriesFirstPutsTheNewLayerOnTopAndKeepsTheThumbnails) {
    layers(2, 1);
    auto panel = open();
    auto thumb0 = picture(10, 10), thumb1 = picture(12, 12);
    panel->layerButtons()[0]->imageView()->setImage(thumb0);
    panel->layerButtons()[1]->imageView()->setImage(thumb1);
    engine.answers.needsDrying = true;
    engine.clear();
    tap(panel->addLayerButton());
    EXPECT_FALSE(window->isUserInteractionEnabled()) << "the window waits for the add animation";
    runFor(1.0);
    engine.answers.needsDrying = false;
    ASSERT_EQ(wrapper->numberOfLayers(), 3);
    // The wet paint is applied before the layer is added (the wrapper dries again when the
    // new layer becomes current).
    const auto add = std::find(engine.calls.begin(), engine.calls.end(), "addLayer 1");
    ASSERT_NE(add, engine.calls.end());
    EXPECT_NE(std::find(engine.calls.begin(), add, "dry"), add);
    EXPECT_EQ(engine.count("getLayerCurrentRawData"), 0) << "the rebuild reuses the thumbnails";
    ASSERT_EQ(panel->layerButtons().size(), 3u);
    EXPECT_EQ(panel->layerButtons()[0]->imageView()->image(), thumb0);
    EXPECT_EQ(panel->layerButtons()[1]->imageView()->image(), thumb1);
    EXPECT_FALSE(panel->layerButtons()[2]->imageView()->image());
    EXPECT_EQ(wrapper->currentLayerIndex(), 2);
    EXPECT_DOUBLE_EQ(panel->layerButtons()[2]->selectedView()->alpha(), 1);
    EXPECT_DOUBLE_EQ(panel->layerButtons()[1]->selectedView()->alpha(), 0);
    EXPECT_TRUE(window->isUserInteractionEnabled());
}

TEST_F(LayersPanel, ClosingOnAHiddenCurrentLayerIsRefusedAndSavesNothing) {
    layers(2, 1);
    auto panel = open();
    wrapper->setLayerHidden_atIndex(true, 1);
    tap(panel->closeButton());
    runFor(0.5);
    ASSERT_EQ(feedback->shown.size(), 1u);
    EXPECT_EQ(feedback->shown[0].title, "Invalid Action");
    EXPECT_EQ(feedback->shown[0].subtext, "The destination layer is hidden or empty.");
    EXPECT_DOUBLE_EQ(feedback->shown[0].displayTime, 1.0);
    EXPECT_EQ(host->count("save"), 0u);
    EXPECT_EQ(BriskoLayersViewController::current(), panel) << "the panel stays open";
    EXPECT_TRUE(panel->visibleConstraint()->isActive());
}

TEST_F(LayersPanel, TheCloseButtonSavesAPackageThroughTheEditorAndNeverAPsd) {
    for (int64_t format : {0, 1}) {
        SCOPED_TRACE(format);
        host->calls.clear();
        layers(2, 1);
        document->setCurrentFormat(format);
        auto panel = open();
        ASSERT_TRUE(panel);
        tap(panel->closeButton());
        runFor(0.5);
        EXPECT_EQ(host->count("save"), format == 0 ? 1u : 0u);
        EXPECT_FALSE(BriskoLayersViewController::current()) << "closed and forgotten";
        EXPECT_FALSE(panel->view()->superview());
        for (const auto& v : host->bars) EXPECT_DOUBLE_EQ(v->alpha(), 1);
    }
    // Closing from code (the transform) never saves.
    host->calls.clear();
    document->setCurrentFormat(0);
    auto panel = open();
    panel->close(core::Value());
    runFor(0.5);
    EXPECT_EQ(host->count("save"), 0u);
    EXPECT_FALSE(BriskoLayersViewController::current());
}

// ---- The rows' looks ----------------------------------------------------------------------------

TEST_F(LayersPanel, ARowPressedAndReleasedOutsideGetsItsSelectionAlphaBack) {
    layers(3, 2);
    auto panel = open();
    auto row = panel->layerButtons()[1];  // not current: its selection view is clear
    ASSERT_DOUBLE_EQ(row->selectedView()->alpha(), 0);
    const gfx::Point inside = row->convertPoint_toView({60, 43}, nullptr);
    backend->touchDown(1, inside);
    runFor(0.2);
    EXPECT_DOUBLE_EQ(row->selectedView()->alpha(), 1) << "pressed";
    backend->touchMove(1, {inside.x, inside.y + 200});
    runFor(0.05);
    EXPECT_DOUBLE_EQ(row->selectedView()->alpha(), 0) << "the finger left the row";
    backend->touchUp(1, {inside.x, inside.y + 200});
    runFor(0.3);
    EXPECT_DOUBLE_EQ(row->selectedView()->alpha(), 0);
    EXPECT_EQ(row->selectedViewAlphaGetCount(), 0);
    EXPECT_EQ(wrapper->currentLayerIndex(), 2) << "a release outside chooses nothing";
}

TEST_F(LayersPanel, LiftAndPressOverlappingRestoreTheAlphaOnlyAtTheEndOfTheLast) {
    layers(3, 2);
    auto panel = open();
    auto row = panel->layerButtons()[1];
    row->touchesBegan_withEvent({}, nullptr);
    EXPECT_EQ(row->selectedViewAlphaGetCount(), 1);
    row->selected();
    EXPECT_EQ(row->selectedViewAlphaGetCount(), 2);
    row->touchesEnded_withEvent({}, nullptr);
    runFor(0.3);
    EXPECT_EQ(row->selectedViewAlphaGetCount(), 1);
    EXPECT_DOUBLE_EQ(row->selectedView()->alpha(), 0) << "the lift look keeps the selection view faded";
    EXPECT_DOUBLE_EQ(row->selectedViewAlpha(), 0) << "the alpha saved by the first request";
    row->setSelectedVisibility_withAnimation(true, false);  // anything set meanwhile is not restored
    row->unselected();
    runFor(0.3);
    EXPECT_EQ(row->selectedViewAlphaGetCount(), 0);
    EXPECT_DOUBLE_EQ(row->selectedView()->alpha(), 0) << "back to the alpha of before the first";
    row->unselected();
    EXPECT_EQ(row->selectedViewAlphaGetCount(), 0) << "never below zero";
}

TEST_F(LayersPanel, TheLiftShadowIsAddedOnceAndTheMergeOutlineComesOff) {
    layers(3, 2);
    auto panel = open();
    auto row = panel->layerButtons()[1];
    auto container = row->containerView();
    auto shadows = [&] {
        size_t n = 0;
        for (const auto& s : container->subviews()) n += s->tag() == BriskoLayerButton::kShadowTag;
        return n;
    };
    BriskoLayerButton::addShadowToView(container);
    BriskoLayerButton::addShadowToView(container);
    EXPECT_EQ(shadows(), 1u);
    BriskoLayerButton::removeShadowFromView(container);
    EXPECT_EQ(shadows(), 0u) << "untagged at once";
    runFor(0.6);
    EXPECT_TRUE(std::none_of(container->subviews().begin(), container->subviews().end(),
                             [](const ui::ViewRef& v) { return v->layer()->shadowOpacity() > 0; }));
    row->merged();
    EXPECT_DOUBLE_EQ(container->layer()->borderWidth(), 3);
    EXPECT_TRUE(row->separatorView()->isHidden());
    row->unmerged();
    EXPECT_DOUBLE_EQ(container->layer()->borderWidth(), 0);
    EXPECT_FALSE(row->separatorView()->isHidden());
    auto paper = panel->layerButtons()[0];
    paper->merged();
    EXPECT_DOUBLE_EQ(paper->containerView()->layer()->borderWidth(), 0) << "the paper is never a merge target";
}

// ---- Thumbnails --------------------------------------------------------------------------------

class LayersThumbnails : public LayersPanel {
protected:
    void SetUp() override {
        requests = std::make_shared<RequestEngine>();
        LayersPanel::SetUp();
        // Held upright: thumbnails are not turned.
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(1);
        // The panel's engine: requests are kept for answering.
        services->setEngine(requests);
    }
    std::shared_ptr<RequestEngine> requests;
};

TEST_F(LayersThumbnails, ATabletScreenAndALandscapeDrawingAskForTheShorterSideInPixels) {
    // 768 x 1024 points at scale 2, a 2048 x 1536 drawing.
    layers(3, 1);
    auto panel = open();
    ASSERT_EQ(requests->requests.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(requests->requests[size_t(k)].index, k);
        EXPECT_EQ(requests->requests[size_t(k)].width, 1536);
        EXPECT_EQ(requests->requests[size_t(k)].height, 1152);
    }
    EXPECT_EQ(requests->callsStartingWith("getLayerCurrentRawData 1 ").front(), "getLayerCurrentRawData 1 listener 1536 1152 1")
        << "the current layer is taken with its wet paint";
    EXPECT_GE(host->count("setNeedsDisplay"), 1u) << "the next frame serves the requests";
    // The halving before the crop: a read-back drawn edge to edge keeps the halved size.
    std::vector<uint8_t> full(size_t(1536) * 1152 * 4, 255);
    auto thumb = layerthumbs::thumbnailFromRGBA(full.data(), full.size(), 1536, 1152, 1);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width, 768);
    EXPECT_EQ(thumb->height, 576);
    EXPECT_EQ(layerthumbs::requestSize({768, 1024}, 2, 2048, 1536), gfx::Size(1536, 1152));
    EXPECT_EQ(layerthumbs::requestSize({1024, 768}, 2, 1536, 2048), gfx::Size(1536, 2048));
    EXPECT_EQ(layerthumbs::requestSize({768, 1024}, 2, 0, 1536), gfx::Size(1536, 0));
}

// A thumbnail larger than its row shows it is scaled down in the background, keeping its
// aspect, each pixel the mean of its block; one that fits is kept as it is.
TEST(LayerThumbnailFitting, ALargePictureIsScaledDownToTheRowsSizeAndASmallOneKept) {
    gfx::PixelBuffer wide = gfx::PixelBuffer::make(400, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            if (x % 2 == 0) wide.row(y)[size_t(x) * 4 + 3] = wide.row(y)[size_t(x) * 4] = 200;
    const gfx::PixelBuffer fitted = layerthumbs::fittedWithin(wide, 176, 140);
    EXPECT_EQ(fitted.width, 176);
    EXPECT_EQ(fitted.height, 44);
    // Every output pixel covers whole stripes: about half of them drawn.
    EXPECT_NEAR(fitted.row(20)[size_t(88) * 4 + 3], 100, 20);
    const gfx::PixelBuffer small = gfx::PixelBuffer::make(120, 110);
    EXPECT_EQ(layerthumbs::fittedWithin(small, 176, 140).width, 120);
    EXPECT_EQ(layerthumbs::fittedWithin(wide, 0, 0).width, 400) << "no size: as it is";
}

// Scaled down for its row, a thumbnail leaves an even margin on each side of the row's box,
// its shorter side within a pixel of the exact aspect, so that centred it lands on whole
// pixels; one that fits already is kept as it is.
TEST(LayerThumbnailFitting, AScaledThumbnailLeavesEvenMarginsInItsBox) {
    struct Case {
        int w, h, wantW, wantH;
    } cases[] = {
        {768, 576, 176, 132},  // 131.99: the truncated side would leave 9
        {700, 301, 176, 76},   // 75.68: 75 would leave 65
        {700, 299, 176, 74},   // 75.17: 75 would leave 65, 74 is the nearer even margin
        {400, 100, 176, 44},   // even already
        {300, 500, 84, 140},   // the width is the shorter side
        {120, 110, 120, 110},  // fits: kept
    };
    for (const auto& c : cases) {
        const gfx::PixelBuffer fitted = layerthumbs::fittedCentred(gfx::PixelBuffer::make(c.w, c.h), 176, 140);
        EXPECT_EQ(fitted.width, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(fitted.height, c.wantH) << c.w << "x" << c.h;
    }
}

TEST_F(LayersThumbnails, AnswersFillClearOrLeaveTheRow) {
    layers(3, 1);
    auto panel = open();
    auto row = panel->layerButtons()[1];
    const auto& request = requests->requests[1];
    auto listener = request.listener;
    // A drawn answer at the request's size: the thumbnail is the halved, cropped picture.
    core::Data drawn(size_t(request.width) * size_t(request.height) * 4, 0);
    for (int y = 500; y < 520; ++y)
        for (int x = 700; x < 740; ++x) {
            uint8_t* p = drawn.data() + (size_t(y) * size_t(request.width) + size_t(x)) * 4;
            p[0] = p[3] = 255;
        }
    listener->perform("onLayerRawDataReady:", answer(1, drawn));
    core::drainGlobalQueues();
    runFor(0.05);
    ASSERT_TRUE(row->imageView()->image());
    const auto& px = row->imageView()->image()->pixels();
    EXPECT_EQ(px.width, 20 + 2 * 50) << "the drawn 20 halved pixels and the margin on both sides";
    EXPECT_EQ(px.height, 10 + 2 * 50);
    // Held in landscape, the thumbnail is turned upright.
    OstrelOrientationManager::sharedManager()->setCurrentOrientation(3);
    listener->perform("onLayerRawDataReady:", answer(1, drawn));
    core::drainGlobalQueues();
    runFor(0.05);
    EXPECT_EQ(row->imageView()->image()->pixels().width, 10 + 2 * 50);
    OstrelOrientationManager::sharedManager()->setCurrentOrientation(1);
    auto shown = row->imageView()->image();
    // A short buffer is not read: the row keeps its thumbnail.
    listener->perform("onLayerRawDataReady:", answer(1, core::Data(1000, 255)));
    core::drainGlobalQueues();
    runFor(0.05);
    EXPECT_EQ(row->imageView()->image(), shown);
    // No pixel data (an empty layer): no thumbnail.
    listener->perform("onLayerRawDataReady:", answer(1, core::Data()));
    EXPECT_FALSE(row->imageView()->image());
    // An index the list no longer has is ignored.
    listener->perform("onLayerRawDataReady:", answer(7, drawn));
    core::drainGlobalQueues();
    runFor(0.05);
    EXPECT_FALSE(row->imageView()->image());
}

// A thumbnail scaled down for its row lands on whole pixels of the row's image view at its own
// size, so the row shows it without drawing it again.
TEST_F(LayersThumbnails, AScaledThumbnailLandsOnWholePixelsOfItsRow) {
    layers(2, 1);
    auto panel = open();
    const auto& request = requests->requests[1];
    // Drawn 1200 x 402 request pixels: halved and cropped with its margin, 700 x 301.
    core::Data drawn(size_t(request.width) * size_t(request.height) * 4, 0);
    for (int y = 300; y < 702; ++y)
        for (int x = 200; x < 1400; ++x) {
            uint8_t* p = drawn.data() + (size_t(y) * size_t(request.width) + size_t(x)) * 4;
            p[1] = p[3] = 255;
        }
    request.listener->perform("onLayerRawDataReady:", answer(1, drawn));
    core::drainGlobalQueues();
    runFor(0.05);
    auto view = panel->layerButtons()[1]->imageView();
    ASSERT_TRUE(view->image());
    const double s = view->contentScaleFactor();
    ASSERT_LT(view->image()->pixelHeight(), int(view->bounds().size.height * s)) << "scaled down, with a margin";
    const gfx::Rect r = ui::contentModeRect(view->contentMode(), view->image()->size(), view->bounds());
    EXPECT_DOUBLE_EQ(r.minX() * s, std::round(r.minX() * s));
    EXPECT_DOUBLE_EQ(r.minY() * s, std::round(r.minY() * s));
    EXPECT_DOUBLE_EQ(r.width() * s, view->image()->pixelWidth()) << "shown at its own size";
    EXPECT_DOUBLE_EQ(r.height() * s, view->image()->pixelHeight());
}

TEST_F(LayersThumbnails, EachAnswerIsReadAtTheSizeOfItsOwnRequest) {
    layers(2, 1);
    auto panel = open();
    auto first = requests->requests[1];
    // A later request at another size (the panel's size is set again) must not change how the
    // first one's answer is read.
    panel->setLayerPreviewSize({64, 48});
    core::Data bytes(size_t(first.width) * size_t(first.height) * 4, 255);
    first.listener->perform("onLayerRawDataReady:", answer(1, bytes));
    core::drainGlobalQueues();
    runFor(0.05);
    auto view = panel->layerButtons()[1]->imageView();
    ASSERT_TRUE(view->image());
    // The halved first request, made no larger than the row shows it (a read at 64 x 48 would
    // give 32 pixels).
    const double scale = ui::Screen::mainScreen().scale();
    const int expected = layerthumbs::fittedWithin(gfx::PixelBuffer::make(first.width / 2, first.height / 2),
                                                   int(view->bounds().size.width * scale), int(view->bounds().size.height * scale))
                             .width;
    EXPECT_GT(expected, 32);
    EXPECT_EQ(view->image()->pixels().width, expected);
}

TEST_F(LayersThumbnails, APaperPatternShowsItsImageAtSeventyPercent) {
    layers(2, 1);
    wrapper->setPaperPatternName("Dots 2");
    auto panel = open();
    auto paper = panel->layerButtons()[0];
    EXPECT_TRUE(paper->usePaperBackground());
    panel->setImage(paper, picture(5, 5));
    ASSERT_TRUE(paper->imageView()->image());
    EXPECT_EQ(paper->imageView()->image()->pixels().bytes, BriskoLayerPaperView::getImageFor("Dots 2")->pixels().bytes);
    EXPECT_EQ(paper->imageView()->transform(), gfx::AffineTransform::scale(0.7, 0.7));
    EXPECT_DOUBLE_EQ(paper->selectedView()->alpha(), 0) << "the paper row never looks selected";
    wrapper->setPaperPatternName("Plain");
    auto pixels = picture(5, 5);
    panel->setImage(paper, pixels);
    EXPECT_EQ(paper->imageView()->image(), pixels);
    EXPECT_FALSE(paper->usePaperBackground());
}

TEST(LayerThumbnailPixels, HalvingAveragesBlocksAndMirroringTurnsRowsAround) {
    gfx::PixelBuffer p = gfx::PixelBuffer::make(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) p.pixel(x, y)[0] = uint8_t(40 * x + y), p.pixel(x, y)[3] = 255;
    gfx::PixelBuffer h = layerthumbs::halved(p);
    ASSERT_EQ(h.width, 2);
    ASSERT_EQ(h.height, 1);
    EXPECT_EQ(h.pixel(0, 0)[0], (0 + 40 + 1 + 41 + 2) / 4);
    EXPECT_EQ(h.pixel(1, 0)[0], (80 + 120 + 81 + 121 + 2) / 4);
    gfx::PixelBuffer m = layerthumbs::mirrored(p);
    EXPECT_EQ(m.pixel(0, 2)[0], p.pixel(4, 2)[0]);
    EXPECT_EQ(m.pixel(4, 0)[0], p.pixel(0, 0)[0]);
    EXPECT_FALSE(layerthumbs::thumbnailFromRGBA(nullptr, 0, 4, 4, 1));
    std::vector<uint8_t> small(4 * 4 * 4 - 1, 255);
    EXPECT_FALSE(layerthumbs::thumbnailFromRGBA(small.data(), small.size(), 4, 4, 1)) << "one byte short";
}

}  // namespace
