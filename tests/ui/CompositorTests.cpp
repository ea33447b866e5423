// Composited frames read back from the headless screen.
#include <cstdio>
#include <filesystem>

#include "platform/gfx/Context.h"
#include "platform/gl/GL.h"
#include "platform/ui/GLView.h"
#include "platform/ui/ShapeLayer.h"
#include "tests/ui/UITestSupport.h"

using namespace uitest;
using gfx::Point;
using gfx::Rect;

namespace {

// Channels are int rather than bytes so that tolerances and ordered comparisons work on plain
// numbers and failures print as digits, not characters. The defaulted comparison is exact on all
// four channels.
struct RGBA8 {
    int r, g, b, a;
    bool operator==(const RGBA8&) const = default;
};
// Lets googletest print a colour when a comparison fails, and lets expectNear add both whole
// colours to each channel's message.
std::ostream& operator<<(std::ostream& o, const RGBA8& c) {
    return o << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Gives every frame test a white 64 by 48 screen at scale 1. One point is then one pixel, so view
// coordinates serve directly as pixel coordinates, and a spot nothing covers reads as kWhite.
class FrameTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The skip returns from SetUp, and googletest then leaves out the test body, so no test
        // asks for a frame without GL.
        if (!backend->glAvailable()) GTEST_SKIP() << backend->error();
        ui::DeviceProfile p = ui::DeviceProfile::tablet();
        p.name = "test";
        p.portraitPoints = {64, 48};
        p.scale = 1;
        p.orientation = ui::DeviceOrientation::Portrait;
        ui::setDeviceProfile(p);
        // Must follow setDeviceProfile: the bounds read here are those of the new 64 by 48 screen.
        window->setFrame(ui::Screen::mainScreen().bounds());
        window->setBackgroundColor(gfx::Color::white());
    }
    RGBA8 at(const gfx::PixelBuffer& px, int x, int y) {
        // There is no range check here, so x and y must lie inside the buffer. The four bytes are
        // read in the order red, green, blue, alpha.
        const uint8_t* p = px.pixel(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    ui::ViewRef colored(Rect frame, gfx::Color c) {
        auto v = ui::View::withFrame(frame);
        v->setBackgroundColor(c);
        return v;
    }
};

// For blended pixels, where rounding may shift a channel by a step or two. Each channel has its
// own non-fatal check, so one failure does not hide the others.
void expectNear(RGBA8 a, RGBA8 b, int tol, const std::string& what) {
    EXPECT_NEAR(a.r, b.r, tol) << what << " " << a << " vs " << b;
    EXPECT_NEAR(a.g, b.g, tol) << what << " " << a << " vs " << b;
    EXPECT_NEAR(a.b, b.b, tol) << what << " " << a << " vs " << b;
    EXPECT_NEAR(a.a, b.a, tol) << what << " " << a << " vs " << b;
}

const RGBA8 kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255};

}  // namespace

TEST_F(FrameTest, OpaqueViewsHaveExactColoursAndEdges) {
    // A frame covers its origin up to, but not including, origin plus size: columns and rows 8 to
    // 23 are red, and 24 is white again.
    window->addSubview(colored(Rect(8, 8, 16, 16), gfx::Color::red()));
    auto parent = colored(Rect(30, 10, 20, 20), gfx::Color::blue());
    // The child's frame is relative to its parent: 30 + 5 and 10 + 5 put it at (35, 15), and its
    // last green pixel is (39, 19).
    parent->addSubview(colored(Rect(5, 5, 5, 5), gfx::Color::green()));
    window->addSubview(parent);
    auto px = backend->renderFrame();
    // Fatal on purpose, as are the height checks: the probes below reach (63, 47), the last pixel
    // of a frame this size.
    ASSERT_EQ(px.width, 64);
    ASSERT_EQ(px.height, 48);
    struct Probe {
        int x, y;
        RGBA8 c;
    };
    // The probes sit in pairs on both sides of an edge, so a frame drawn one pixel off or with a
    // softened edge fails.
    for (auto p : std::vector<Probe>{{8, 8, kRed}, {23, 23, kRed}, {7, 8, kWhite}, {24, 23, kWhite}, {8, 24, kWhite},
                                     {30, 10, kBlue}, {35, 15, kGreen}, {39, 19, kGreen}, {40, 20, kBlue}, {0, 0, kWhite},
                                     {63, 47, kWhite}})
        EXPECT_EQ(at(px, p.x, p.y), p.c) << p.x << ", " << p.y;
}

TEST_F(FrameTest, RotatedAndScaledViewsLandWhereConversionSays) {
    auto parent = colored(Rect(22, 14, 20, 10), gfx::Color::blue());  // centre (32, 19)
    // The 20 by 10 view is doubled to 40 by 20, and the quarter turn makes it 20 wide and 40 tall
    // on screen.
    parent->setTransform(gfx::concat(gfx::AffineTransform::scale(2, 2), gfx::AffineTransform::rotation(M_PI / 2)));
    auto child = colored(Rect(0, 0, 5, 5), gfx::Color::red());
    parent->addSubview(child);
    window->addSubview(parent);
    auto px = backend->renderFrame();
    // The expected place comes from the view's own point conversion, so this checks that drawing
    // and conversion agree. Converted to no view, the point is used as a frame position, and int()
    // picks the pixel that contains it.
    Point c = child->convertPoint_toView(Point(2.5, 2.5), nullptr);
    EXPECT_EQ(at(px, int(c.x), int(c.y)), kRed);
    // (15, 7) lies outside the child's 5 by 5 square, so the parent's own colour must show there.
    Point b = parent->convertPoint_toView(Point(15, 7), nullptr);
    EXPECT_EQ(at(px, int(b.x), int(b.y)), kBlue);
}

TEST_F(FrameTest, CornerRadiusMaskedCornersAndAlpha) {
    auto round = colored(Rect(0, 0, 32, 32), gfx::Color::green());
    // Half of the side of 32, so the square becomes a circle around (16, 16): its corners stay
    // white while (16, 1), near the top, is green.
    round->layer()->setCornerRadius(16);
    auto half = colored(Rect(40, 0, 20, 20), gfx::Color::black());
    half->setAlpha(0.5);
    auto corners = colored(Rect(40, 24, 20, 20), gfx::Color::red());
    corners->layer()->setCornerRadius(10);
    corners->layer()->setMaskedCorners(ui::MinXMinYCorner);  // only the top left is rounded
    window->addSubview(round);
    window->addSubview(half);
    window->addSubview(corners);
    auto px = backend->renderFrame();
    EXPECT_EQ(at(px, 0, 0), kWhite);
    EXPECT_EQ(at(px, 31, 31), kWhite);
    EXPECT_EQ(at(px, 16, 16), kGreen);
    EXPECT_EQ(at(px, 16, 1), kGreen);
    RGBA8 edge = at(px, 4, 4);  // on the circle's edge: a blend of both
    // Green has no red and white has 255, so a red value between the two means partial cover. The
    // centre of pixel (4, 4) is about 16.3 from the circle's centre, just past the radius of 16.
    // The bounds are wide because the exact cover depends on the smoothing.
    EXPECT_GT(edge.r, 20);
    EXPECT_LT(edge.r, 235);
    // Half of black plus half of white is 127.5, hence 128 with a little room for rounding.
    expectNear(at(px, 50, 10), RGBA8{128, 128, 128, 255}, 2, "alpha 0.5 black over white");
    // The rounded corner leaves the window's white; the three corners left out of the mask must
    // stay square and fully red.
    EXPECT_EQ(at(px, 40, 24), kWhite);
    EXPECT_EQ(at(px, 59, 24), kRed);
    EXPECT_EQ(at(px, 59, 43), kRed);
    EXPECT_EQ(at(px, 40, 43), kRed);
}

TEST_F(FrameTest, ClippingBordersAndGroupOpacity) {
    auto clip = colored(Rect(4, 4, 20, 20), gfx::Color::blue());
    clip->setClipsToBounds(true);
    // In window coordinates the child covers 14 to 43, but its parent ends at 23. (20, 20) is
    // inside both, while (24, 20) and (20, 25) are only inside the child.
    clip->addSubview(colored(Rect(10, 10, 30, 30), gfx::Color::red()));
    window->addSubview(clip);
    auto bordered = colored(Rect(30, 4, 20, 20), gfx::Color::blue());
    // The border lies inside the frame: columns 30 to 32 are green, and the background begins at
    // 33.
    bordered->layer()->setBorderWidth(3);
    bordered->layer()->setBorderColor(gfx::Color::green());
    window->addSubview(bordered);
    // A half-transparent parent draws its children as one picture: where they overlap, only
    // the upper one shows through.
    auto group = ui::View::withFrame(Rect(0, 28, 40, 20));
    // The children overlap in columns 10 to 19. Column 15 tests the overlap and column 5 the red
    // child alone.
    group->setAlpha(0.5);
    group->addSubview(colored(Rect(0, 0, 20, 20), gfx::Color::red()));
    group->addSubview(colored(Rect(10, 0, 20, 20), gfx::Color::blue()));
    window->addSubview(group);
    auto px = backend->renderFrame();
    EXPECT_EQ(at(px, 20, 20), kRed);
    EXPECT_EQ(at(px, 24, 20), kWhite) << "clipped";
    EXPECT_EQ(at(px, 20, 25), kWhite) << "clipped";
    EXPECT_EQ(at(px, 30, 4), kGreen);
    EXPECT_EQ(at(px, 32, 14), kGreen);
    EXPECT_EQ(at(px, 33, 14), kBlue);
    // The group is blended once: opaque blue hides the red, then half of it over white gives (128,
    // 128, 255). Applying the alpha to each child instead would let red through and give about
    // (128, 64, 191).
    expectNear(at(px, 15, 38), RGBA8{128, 128, 255, 255}, 2, "blue over red in a group");
    expectNear(at(px, 5, 38), RGBA8{255, 128, 128, 255}, 2, "red alone");
}

TEST_F(FrameTest, MaskViewAndPatternBackground) {
    auto masked = colored(Rect(0, 0, 40, 20), gfx::Color::red());
    auto mask = colored(Rect(0, 0, 20, 20), gfx::Color::black());  // only the left half shows
    // What counts is where the mask is opaque, not its colour: a black mask still shows the view
    // in red. Columns 20 to 39 lie outside the mask and disappear.
    masked->setMaskView(mask);
    window->addSubview(masked);
    // A pattern of a 2 x 1 tile: red then blue.
    uint8_t tile[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    auto patterned = ui::View::withFrame(Rect(0, 24, 8, 4));
    // The tile repeats in both directions from the view's corner, so even columns are red and odd
    // ones blue on each row. Columns 6 and 7 check that it still holds after several repeats.
    patterned->setBackgroundColor(gfx::Color::pattern(gfx::Image::fromRGBA(tile, 2, 1)));
    window->addSubview(patterned);
    auto px = backend->renderFrame();
    EXPECT_EQ(at(px, 10, 10), kRed);
    EXPECT_EQ(at(px, 30, 10), kWhite);
    EXPECT_EQ(at(px, 0, 25), kRed);
    EXPECT_EQ(at(px, 1, 25), kBlue);
    EXPECT_EQ(at(px, 6, 26), kRed);
    EXPECT_EQ(at(px, 7, 26), kBlue);
}

TEST_F(FrameTest, AViewMadeInAFreedOnesPlaceShowsItsOwnPicture) {
    // A menu's rows rebuilt for a submenu: the new row's layer may take the address of the old
    // one just freed, its picture the address of the old picture. Each must show its own.
    auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> px;
        // Appends the four bytes of one opaque pixel, 256 times, for a picture of 16 by 16.
        for (int i = 0; i < 16 * 16; ++i) px.insert(px.end(), {r, g, b, 255});
        return gfx::Image::fromRGBA(px.data(), 16, 16);
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const bool even = i % 2 == 0;
        auto v = ui::View::withFrame(Rect(8, 8, 16, 16));
        // Size and place are the same in each round and only the picture differs. A picture
        // remembered by address alone would therefore show up as the colour of the round before.
        v->layer()->setContents(even ? solid(255, 0, 0) : solid(0, 0, 255));
        window->addSubview(v);
        EXPECT_EQ(at(backend->renderFrame(), 12, 12), even ? kRed : kBlue);
        // Taken out of the window, the view loses its last holder in this test when v goes out of
        // scope, so the next round may get the same memory.
        v->removeFromSuperview();
    }
}

TEST_F(FrameTest, APatternBackgroundShowsItsOwnTileAlphaAndPlacement) {
    // 1 x 1 tiles; a 2 x 1 tile of red then blue for the placement.
    auto tile = [](std::vector<uint8_t> px, int w) { return gfx::Image::fromRGBA(px.data(), w, 1); };
    const std::vector<uint8_t> redBlue = {255, 0, 0, 255, 0, 0, 255, 255};

    // A view made in a freed one's place, its pattern's tile in the freed tile's place: each
    // must show its own tile.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const bool even = i % 2 == 0;
        auto v = ui::View::withFrame(Rect(8, 8, 16, 16));
        // The tile is a temporary: once the colour is made, the test itself keeps no reference to
        // it, so its address can come back in a later round.
        v->setBackgroundColor(gfx::Color::pattern(even ? tile({255, 0, 0, 255}, 1) : tile({0, 0, 255, 255}, 1)));
        window->addSubview(v);
        EXPECT_EQ(at(backend->renderFrame(), 12, 12), even ? kRed : kBlue);
        v->removeFromSuperview();
    }

    // The same tile at half alpha, then at full alpha, on one view: drawn once at each alpha.
    auto red = tile({255, 0, 0, 255}, 1);
    // From here on one view stays in the window and only its background changes, so each new
    // colour has to replace what was drawn for the last one.
    auto v = ui::View::withFrame(Rect(8, 8, 16, 16));
    window->addSubview(v);
    v->setBackgroundColor(gfx::Color::pattern(red).withAlpha(0.5));
    expectNear(at(backend->renderFrame(), 12, 12), {255, 128, 128, 255}, 2, "half alpha over white");
    // The image object is the same as at half alpha. A drawing kept for the tile without regard to
    // alpha would still give pink here.
    v->setBackgroundColor(gfx::Color::pattern(red));
    EXPECT_EQ(at(backend->renderFrame(), 12, 12), kRed) << "full alpha";

    // The same tile moved by one point: the columns change colour.
    v->setBackgroundColor(gfx::Color::pattern(tile(redBlue, 2)));
    auto px = backend->renderFrame();
    EXPECT_EQ(at(px, 8, 12), kRed);
    EXPECT_EQ(at(px, 9, 12), kBlue);
    // The tile's red column now starts at the view's second column, so the first column gets the
    // end of the repeat before it, which is blue.
    v->setBackgroundColor(gfx::Color::pattern(tile(redBlue, 2), gfx::AffineTransform::translation(1, 0)));
    px = backend->renderFrame();
    EXPECT_EQ(at(px, 8, 12), kBlue) << "moved by one point";
    EXPECT_EQ(at(px, 9, 12), kRed);
}

TEST_F(FrameTest, ShadowDarkensAroundTheLayer) {
    auto v = colored(Rect(20, 14, 20, 20), gfx::Color::white());
    v->layer()->setShadowOpacity(1);
    v->layer()->setShadowRadius(2);
    // The view covers rows 14 to 33 and its shadow, moved down by 4, rows 18 to 37 before
    // blurring. Row 36 is thus in the shadow alone, and row 10 is 8 points above it, out of reach
    // of a radius of 2.
    v->layer()->setShadowOffset({0, 4});
    window->addSubview(v);
    auto px = backend->renderFrame();
    EXPECT_LT(at(px, 30, 36).r, 200) << "below the view, under its shadow";
    EXPECT_EQ(at(px, 30, 10), kWhite) << "above it, the shadow is moved away";
    // The view is white, so any shadow drawn over it instead of beneath it would darken this
    // pixel.
    EXPECT_EQ(at(px, 30, 24), kWhite) << "the view itself";
}

namespace {
// Fills its whole drawable with one colour. Changing r, g or b draws nothing by itself; the new
// colour appears at the next draw.
class ClearingGLView : public ui::GLView {
public:
    float r = 0, g = 1, b = 0;
    void drawRect(const Rect&) override {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};
// Paints different areas on its first and later draws, so a test can tell kept pixels from
// repainted ones, and asks for another draw from within the first to test nesting.
class CountingGLView : public ui::GLView {
public:
    int draws = 0;
    void drawRect(const Rect&) override {
        ++draws;
        // Limited to the first draw, or each draw would ask for the next one without end.
        if (draws == 1) display();  // a redraw asked for from inside a draw
        // Paint only the top-left pixel: the rest must keep what the earlier frame left.
        glEnable(GL_SCISSOR_TEST);
        // GL counts scissor rows from the bottom, so the last row is the top of the picture.
        glScissor(0, drawableHeight() - 1, 1, 1);
        // Red in the first draw and blue later, so the corner tells which draw painted it last.
        glClearColor(draws == 1 ? 1.f : 0.f, 0, draws == 1 ? 0.f : 1.f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The scissor also limits glClear, so leaving it on would restrict whatever is drawn next
        // in this context.
        glDisable(GL_SCISSOR_TEST);
        // Only the first draw paints every column but the leftmost green. If green is still there
        // after the second draw, the framebuffer kept it.
        if (draws == 1) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(1, 0, drawableWidth() - 1, drawableHeight());
            glClearColor(0, 1, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
        }
    }
};
}  // namespace

TEST_F(FrameTest, GLViewFramebufferShowsThrough) {
    auto glv = core::make<ClearingGLView>();
    glv->setFrame(Rect(10, 10, 20, 10));
    // The drawable is measured in the view's own scale: 20 by 10 points become 40 by 20 pixels,
    // though the screen shows them in 20 by 10.
    glv->setContentScaleFactor(2);
    window->addSubview(glv);
    // Added after the GL view, so it must cover it: GL content takes its place among the other
    // views and is not simply laid on top.
    window->addSubview(colored(Rect(15, 15, 4, 4), gfx::Color::red()));  // a view above it
    auto px = backend->renderFrame();
    EXPECT_EQ(glv->drawableWidth(), 40);
    EXPECT_EQ(glv->drawableHeight(), 20);
    EXPECT_EQ(at(px, 11, 11), kGreen);
    EXPECT_EQ(at(px, 29, 19), kGreen);
    EXPECT_EQ(at(px, 16, 16), kRed);
    EXPECT_EQ(at(px, 9, 9), kWhite);
    glv->b = 1;
    glv->g = 0;
    // Without this call the new colour would not be drawn yet; the frame read next has to show it.
    glv->display();  // forced, synchronous
    EXPECT_EQ(at(backend->renderFrame(), 11, 11), kBlue);
}

TEST_F(FrameTest, GLViewKeepsPixelsAndTurnsNestedDisplayIntoARequest) {
    auto glv = core::make<CountingGLView>();
    glv->setFrame(Rect(0, 0, 8, 8));
    window->addSubview(glv);
    glv->display();
    EXPECT_EQ(glv->draws, 1);  // the nested call did not draw inside the draw
    // Turns the loop once without letting time pass, which is enough for the pending redraw.
    runFor(0);
    EXPECT_EQ(glv->draws, 2);  // it drew at the next commit
    auto img = glv->snapshot();
    ASSERT_TRUE(img);
    // Row 0 of the snapshot is the top, matching the scissor's highest row, so this is the corner
    // the second draw made blue.
    const uint8_t* tl = img->pixels().pixel(0, 0);
    EXPECT_EQ(RGBA8({tl[0], tl[1], tl[2], tl[3]}), kBlue);
    const uint8_t* kept = img->pixels().pixel(5, 5);
    EXPECT_EQ(RGBA8({kept[0], kept[1], kept[2], kept[3]}), kGreen) << "pixels of the first frame stay";
}

TEST_F(FrameTest, SnapshotsAndScreenshots) {
    auto v = colored(Rect(10, 10, 10, 6), gfx::Color::blue());
    v->addSubview(colored(Rect(0, 0, 5, 6), gfx::Color::red()));
    window->addSubview(v);
    auto img = v->snapshotImage(true);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 10);
    EXPECT_EQ(img->pixelHeight(), 6);
    // Snapshot pixels count from the view's own corner, not the window's: the red child fills
    // columns 0 to 4 and the blue shows from 5 to 9.
    const uint8_t* left = img->pixels().pixel(1, 0);
    const uint8_t* right = img->pixels().pixel(8, 5);
    EXPECT_EQ(RGBA8({left[0], left[1], left[2], left[3]}), kRed);
    EXPECT_EQ(RGBA8({right[0], right[1], right[2], right[3]}), kBlue);

    // The process number keeps test runs going on at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("ostrel-ui-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto file = dir / "frame.png";
    ASSERT_TRUE(backend->saveScreenshot(file));
    auto png = gfx::Image::fromFile(file.string());
    ASSERT_TRUE(png);
    EXPECT_EQ(png->pixelWidth(), 64);
    // The screenshot holds the whole screen, so window coordinates apply: (12, 12) is in the red
    // child, which covers columns 10 to 14.
    const uint8_t* p = png->pixels().pixel(12, 12);
    EXPECT_EQ(RGBA8({p[0], p[1], p[2], p[3]}), kRed);
    std::filesystem::remove_all(dir);
}

TEST_F(FrameTest, AnimatedFramesShowPresentationValues) {
    auto v = colored(Rect(0, 0, 20, 20), gfx::Color::black());
    window->addSubview(v);
    ui::View::animateWithDuration_delay_options_animations_completion(1, 0, ui::ViewAnimationOptionCurveLinear,
                                                                      [&] { v->setAlpha(0); }, nullptr);
    runFor(0.5);
    // Half of a linear second leaves alpha at 0.5, grey over white. A frame drawn with the final
    // alpha of 0 would already be white.
    expectNear(at(backend->renderFrame(), 10, 10), RGBA8{128, 128, 128, 255}, 3, "half way");
    // Brings the total to 1.1 seconds, safely past the end of the animation.
    runFor(0.6);
    EXPECT_EQ(at(backend->renderFrame(), 10, 10), kWhite);
}

TEST_F(FrameTest, EvenOddShapeMaskCutsAHole) {
    auto v = colored(Rect(0, 0, 40, 40), gfx::Color::red());
    auto ring = ui::ShapeLayer::layer();
    ring->setFrame(v->bounds());
    gfx::Path p = gfx::Path::rect(Rect(0, 0, 40, 40));
    p.addRect(Rect(10, 10, 20, 20));
    ring->setPath(p);
    // A point in the inner square lies in both rectangles. Even-odd counts two and leaves it out;
    // points between the squares count one and are filled.
    ring->setFillRule(gfx::FillRule::EvenOdd);
    v->layer()->setMask(ring);
    window->addSubview(v);
    auto px = backend->renderFrame();
    EXPECT_EQ(at(px, 5, 5), kRed);
    EXPECT_EQ(at(px, 20, 20), kWhite) << "the hole";
    // Non-zero fills the inner square too.
    ring->setFillRule(gfx::FillRule::NonZero);
    EXPECT_EQ(at(backend->renderFrame(), 20, 20), kRed);
    // A size change draws the shape again at the new size.
    ring->setFrame(Rect(0, 0, 20, 40));
    px = backend->renderFrame();
    EXPECT_EQ(at(px, 15, 30), kRed);
    EXPECT_EQ(at(px, 25, 30), kWhite);
}
