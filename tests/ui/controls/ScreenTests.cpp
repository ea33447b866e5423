// A small screen of controls rendered headless to a PNG a person can look at
// (test-output/ui_controls_screen.png in the build folder), with a few pixels checked.
#include <filesystem>

#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "tests/ui/UITestSupport.h"

using namespace uitest;
using gfx::Rect;

namespace {

// Adds nothing to the base cell; it exists so that the collection view has a cell class to
// register under "swatch".
class Swatch : public ui::CollectionViewCell {
    OSTREL_CLASS(Swatch, ui::CollectionViewCell)
};

struct Swatches : ui::CollectionViewDataSource {
    std::vector<gfx::Color> colors{gfx::Color::rgba8(230, 57, 70), gfx::Color::rgba8(244, 162, 97), gfx::Color::rgba8(42, 157, 143),
                                   gfx::Color::rgba8(38, 70, 83),  gfx::Color::rgba8(233, 196, 106), gfx::Color::rgba8(69, 123, 157)};
    long collectionView_numberOfItemsInSection(ui::CollectionView&, long) override { return long(colors.size()); }
    // The identifier must match the one the test registers. The colour is set on every call, since
    // a dequeued cell may have shown another item before.
    ui::CollectionViewCellRef collectionView_cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override {
        auto c = cv.dequeueReusableCellWithReuseIdentifier_forIndexPath("swatch", ip);
        c->contentView()->setBackgroundColor(colors[size_t(ip.item())]);
        c->contentView()->layer()->setCornerRadius(8);
        return c;
    }
};

struct RGBA {
    int r, g, b, a;
};

// Takes window points and truncates to a pixel: at scale 2, y 115.5 reads row 231. There is no
// bounds check here, so the point must lie inside the frame.
RGBA pixelAt(const gfx::PixelBuffer& px, double xPoints, double yPoints, double scale) {
    const uint8_t* p = px.pixel(int(xPoints * scale), int(yPoints * scale));
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace

TEST_F(UITest, RendersAScreenOfControls) {
    if (!backend->glAvailable()) GTEST_SKIP() << backend->error();
    window->setBackgroundColor(gfx::Color::white(0.95));

    auto title = core::make<ui::Label>();
    title->setText("Brush settings");
    title->setFont(gfx::Font::boldSystemFont(24));
    title->setFrame(Rect(40, 40, 400, 34));
    window->addSubview(title);

    auto sizeLabel = core::make<ui::Label>();
    sizeLabel->setText("Size");
    sizeLabel->setTextColor(gfx::Color::darkGray());
    sizeLabel->setFrame(Rect(40, 100, 80, 31));
    window->addSubview(sizeLabel);
    auto slider = core::make<ui::Slider>();
    slider->setFrame(Rect(130, 100, 300, 31));
    slider->setValue(0.4f);
    window->addSubview(slider);

    auto done = ui::Button::buttonWithType(ui::ButtonType::System);
    done->setTitle_forState("Done", ui::ControlStateNormal);
    done->setFrame(Rect(40, 160, 120, 44));
    window->addSubview(done);
    auto filled = ui::Button::buttonWithType(ui::ButtonType::Custom);
    filled->setTitle_forState("Export", ui::ControlStateNormal);
    filled->setBackgroundColor(gfx::Color::rgba8(0, 122, 255));
    filled->layer()->setCornerRadius(10);
    filled->setFrame(Rect(180, 160, 140, 44));
    window->addSubview(filled);
    auto toggle = core::make<ui::Switch>();
    toggle->setOn(true);
    toggle->setFrame(Rect(350, 166, 51, 31));
    window->addSubview(toggle);

    auto flow = core::make<ui::CollectionViewFlowLayout>();
    // One row holds all six: 6 * 54 + 5 * 8 + 2 * 8 = 380 of the 400 points, and 54 + 8 + 8 fills
    // the height of 70.
    flow->setItemSize({54, 54});
    flow->setMinimumInteritemSpacing(8);
    flow->setSectionInset({8, 8, 8, 8});
    auto cv = ui::CollectionView::withFrame_collectionViewLayout(Rect(40, 230, 400, 70), flow);
    cv->setBackgroundColor(gfx::Color::white());
    cv->registerCellClass<Swatch>("swatch");
    auto swatches = std::make_shared<Swatches>();
    cv->setDataSource(swatches);
    window->addSubview(cv);

    gfx::PixelBuffer frame = backend->renderFrame();
    auto dir = std::filesystem::path(OSTREL_TEST_OUTPUT_DIR);
    std::filesystem::create_directories(dir);
    // Saved before the pixel checks, so the picture is there to look at when one of them fails.
    ASSERT_TRUE(backend->saveScreenshot(dir / "ui_controls_screen.png"));

    // Pixels per point, taken from the frame itself, so the checks below can be written in points.
    double scale = double(frame.width) / window->bounds().size.width;
    // The slider's filled part is blue, the rest of its track grey, the thumb white.
    RGBA fill = pixelAt(frame, 135, 115.5, scale);
    // The sample is 5 points in from the slider's left end, well short of the thumb.
    EXPECT_GT(fill.b, 200);
    EXPECT_LT(fill.r, 60);
    // The centre of a 28-point thumb travels from 144 to 416, so the value 0.4 puts it at 144 +
    // 272 * 0.4 = 252.8.
    RGBA thumb = pixelAt(frame, 130 + 14 + (300 - 28) * 0.4, 115.5, scale);
    EXPECT_GT(thumb.r, 240);
    EXPECT_GT(thumb.g, 240);
    // The export button's background, and the first swatch's colour at its centre.
    RGBA button = pixelAt(frame, 185, 165, scale);
    // The sample is 5 points in from both edges, about 7 from the centre of the corner's 10-point
    // arc, so it is inside the rounding.
    EXPECT_EQ(button.b, 255);
    EXPECT_LT(button.r, 10);
    // View origin, plus section inset, plus half an item: (75, 265).
    RGBA swatch = pixelAt(frame, 40 + 8 + 27, 230 + 8 + 27, scale);
    EXPECT_NEAR(swatch.r, 230, 2);
    EXPECT_NEAR(swatch.g, 57, 2);
    // Somewhere on the title's first letters there is dark ink.
    int dark = 0;
    for (double x = 40; x < 120; x += 1)
        for (double y = 45; y < 70; y += 1)
            if (pixelAt(frame, x, y, scale).r < 80) ++dark;
    // The loops take 80 * 25 = 2000 samples, one per point; antialiased edges may miss the limit
    // of 80, so only a small share has to be dark.
    EXPECT_GT(dark, 20);
}
