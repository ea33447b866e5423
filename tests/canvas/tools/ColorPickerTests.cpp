// The eyedropper: the preview index under a point with its clamps, un-premultiplied colours,
// the loupe's turn near the top, and the overlay's life: one preview asked per opening, white
// until it arrives, the picked colour reported on dismissal.

#include <gtest/gtest.h>

#include <cmath>

#include "canvas/tools/OstrelColorPickerTool.h"
#include "platform/gfx/Context.h"
#include "tests/canvas/tools/ToolFixture.h"

using namespace tooltest;

TEST(ColorPicker, PreviewIndexMapsTheDocumentRectangleAndClamps) {
    const gfx::Rect R{{10, 20}, {200, 100}};  // the document on screen, points
    const struct {
        gfx::Point p;
        int64_t column, row;
    } cases[] = {
        {{10, 20}, 0, 0},      {{110, 70}, 50, 25},   {{209.9, 119.9}, 99, 49},
        {{0, 0}, 0, 0},        {{-50, 70}, 0, 25},    {{500, 70}, 99, 25},
        {{110, 500}, 50, 49},  {{210, 120}, 99, 49},
    };
    for (const auto& c : cases) {
        const OstrelPreviewIndex i = colorPickerPreviewIndex(c.p, R, 100, 50);
        EXPECT_EQ(i.column, c.column) << c.p.x << "," << c.p.y;
        EXPECT_EQ(i.row, c.row) << c.p.x << "," << c.p.y;
    }
}

TEST(ColorPicker, TranslucentPicksAreUnpremultiplied) {
    const uint8_t half[4] = {128, 64, 0, 128}, clear[4] = {0, 0, 0, 0}, opaque[4] = {10, 20, 30, 255};
    gfx::RGBA c = *colorFromPremultipliedPixel(half).rgbaComponents();
    EXPECT_DOUBLE_EQ(c.r, 1);
    EXPECT_DOUBLE_EQ(c.g, 0.5);
    EXPECT_NEAR(c.a, 128 / 255.0, 1e-12);
    EXPECT_EQ(colorFromPremultipliedPixel(clear).alpha(), 0);
    c = *colorFromPremultipliedPixel(opaque).rgbaComponents();
    EXPECT_NEAR(c.b, 30 / 255.0, 1e-12);
}

TEST(ColorPicker, LoupeTurnsNearTheTop) {
    const double q = M_PI / 2;
    const struct {
        double x, cy, current, target;
    } cases[] = {
        {500, 150, q, 0},     {500, 400, 0, 0},    {100, 100, 0, q},   {100, 100, -q, q},
        {900, 100, 0, -q},    {900, 100, q, -q},   {400, 100, 0, q},   {600, 100, 0, -q},
        {400, 100, -q, -q},   {600, 100, q, q},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(colorPickerLoupeRotation(c.x, c.cy, 1000, c.current), c.target) << c.x << " " << c.cy;
}

namespace {

struct Recorder : OstrelColorPickerToolDelegate {
    std::vector<gfx::Color> picked;
    bool colorPicker_didSelectColor(OstrelColorPickerTool&, const gfx::Color& c) override {
        picked.push_back(c);
        return true;
    }
};

// A preview of w x h, left half red and right half half-transparent blue (premultiplied).
core::Value preview(int w, int h) {
    core::Data px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            if (x < w / 2) {
                p[0] = 255, p[3] = 255;
            } else {
                p[2] = 128, p[3] = 128;
            }
        }
    return core::Value(core::Array{core::Value(std::move(px))});
}

}  // namespace

TEST(ColorPicker, OverlayAsksOnePreviewShowsWhiteUntilItArrivesAndReportsOnDismissal) {
    ToolRecorder rec;
    auto host = ui::View::withFrame({{0, 0}, {400, 300}});
    auto canvas = std::make_shared<FakeCanvas>();
    canvas->bounds = canvas->document = {400, 300};
    canvas->scale = 2;
    auto tool = core::make<OstrelColorPickerTool>(rec.ref());
    auto delegate = std::make_shared<Recorder>();
    tool->setDelegate(delegate);

    tool->beginOnView_withOstrelView_atPoint(host, host, canvas, {100, 200});
    EXPECT_TRUE(tool->isPicking());
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"getPreviewRawData 400 300 0"}));
    EXPECT_EQ(rec.listener, tool);
    EXPECT_EQ(canvas->requests, 1);
    ASSERT_TRUE(tool->pickerView());
    EXPECT_EQ(tool->pickerView()->color(), gfx::Color::white());
    tool->updateWithPoint({100, 200});
    EXPECT_EQ(tool->pickerView()->color(), gfx::Color::white());  // no preview yet

    // The preview arrives: the first point is sampled at once (the loupe 50 points above it).
    tool->onPreviewRawDataReady(preview(400, 300));
    EXPECT_EQ(tool->pickerView()->color(), gfx::Color::red());
    EXPECT_EQ(tool->pickerView()->center(), (gfx::Point{100, 150}));
    tool->updateWithPoint({300, 200});
    gfx::RGBA blue = *tool->pickerView()->color().rgbaComponents();
    EXPECT_DOUBLE_EQ(blue.b, 1);  // not darkened by the premultiplication
    EXPECT_NEAR(blue.a, 128 / 255.0, 1e-12);

    tool->dismiss();
    EXPECT_FALSE(tool->isPicking());
    ASSERT_EQ(delegate->picked.size(), 1u);
    EXPECT_DOUBLE_EQ(delegate->picked[0].rgbaComponents()->b, 1);

    // A second opening asks again; a preview of the wrong length is not read.
    tool->beginOnView_withOstrelView(host, host, canvas);
    EXPECT_EQ(rec.calls.size(), 2u);
    tool->onPreviewRawDataReady(preview(10, 10));
    tool->setDelegate({});
    tool->dismiss();
    EXPECT_FALSE(tool->isPicking());
    EXPECT_EQ(delegate->picked.size(), 1u);
}

TEST(ColorPicker, LoupeIsThePipettePictureWithTheColourInItsBowl) {
    auto loupe = core::make<OstrelColorPickerView>();
    const gfx::ImageRef mask = gfx::Image::named("pipetteColor");
    ASSERT_TRUE(mask) << "the app's pipetteColor picture";
    ASSERT_TRUE(gfx::Image::named("pipette"));
    EXPECT_EQ(loupe->frame().size, mask->size());

    loupe->setColor(gfx::Color::rgba(0, 0.8, 0, 1));
    const gfx::Size size = loupe->bounds().size;
    gfx::ImageContext image(size, false, 1);
    loupe->drawRect(loupe->bounds());
    const gfx::PixelBuffer px = image.image()->uprightPixels();
    auto at = [&](double x, double y) { return px.row(int(y)) + size_t(x) * 4; };
    // The bowl (upper part) shows the colour; the pipette's tip below it is the dark picture;
    // outside the pin nothing is drawn.
    const uint8_t* bowl = at(size.width / 2, size.height * 0.35);
    EXPECT_EQ(bowl[0], 0);
    EXPECT_NEAR(bowl[1], 204, 2);
    EXPECT_EQ(bowl[3], 255);
    const uint8_t* tip = at(size.width / 2, size.height * 0.88);
    EXPECT_EQ(tip[3], 255);
    EXPECT_LT(int(tip[0]) + tip[1] + tip[2], 3 * 90);
    EXPECT_NE(tip[1], bowl[1]);
    EXPECT_EQ(at(1, size.height - 2)[3], 0);
}
