// A PSD file opened in the app's real window under a virtual X server: its mask, its hidden
// group and its half-transparent group show on the canvas as the file means them.
#include <gtest/gtest.h>


#include "tests/documents/PsdTestSupport.h"
#include "tests/support/XvfbHarness.h"

namespace {

using namespace psdtest;
using testsupport::XCapture;
using testsupport::XvfbSession;

int channel(unsigned px, int shift) { return int((px >> shift) & 0xFF); }

// The window's pixel at (x, y) is within tolerance of the colour.
bool near(const XCapture& c, int x, int y, int r, int g, int b, int tolerance = 12) {
    const unsigned px = c.at(x, y);
    return std::abs(channel(px, 16) - r) <= tolerance && std::abs(channel(px, 8) - g) <= tolerance &&
           std::abs(channel(px, 0) - b) <= tolerance;
}

}  // namespace

TEST(PsdImportWindow, APsdOpensWithItsMaskHiddenGroupAndHalfGroupOnTheCanvas) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    // A canvas of the phone's size, so that the drawing shows one pixel a pixel; everything
    // sits in the lower half, clear of the bars and panels over the top of the canvas.
    const int W = 375, H = 812;
    File f;
    f.width = W;
    f.height = H;
    Record masked = solid("Masked", 40, 360, 295, 140, 0xFFDC1E1E);
    Bytes mask;
    for (int v : {360, 40, 500, 188}) put(mask, uint32_t(v), 4);  // top, left, bottom, right: the left part
    mask.insert(mask.end(), {0, 0, 0, 0});                        // default black, flags, padding
    masked.mask = mask;
    masked.channels.push_back(rawChannel(-2, Bytes(size_t(148) * 140, 255)));
    Record hidden = folder("Hidden group");
    hidden.flags = 2;
    Record half = folder("Half group");
    half.opacity = 128;
    // Bottom first: paper, the masked layer, then each group as divider, layer, folder record.
    f.records = {solid("Paper", 0, 0, W, H, 0xFFFFFFFF), masked,
                 divider(), solid("Under hidden", 40, 530, 295, 60, 0xFF1E28C8), hidden,
                 divider(), solid("In half", 40, 620, 295, 60, 0xFF000000), half};
    const auto psd = x.home().root() / "Layered.psd";
    writeAll(psd, build(f));

    auto app = x.startApp({"--profile", "phone", "--quit-after", "90", "--open", psd.string()});
    ASSERT_TRUE(app);
    auto win = x.waitForWindow(375, 812);
    ASSERT_TRUE(win);
    // The whole picture, each layer as it must show, in the settled capture.
    auto drawn = [](const XCapture& s) {
        return near(s, 100, 430, 220, 30, 30) && near(s, 280, 430, 255, 255, 255) && near(s, 187, 560, 255, 255, 255) &&
               near(s, 187, 650, 127, 127, 127);
    };
    auto shot = x.waitFor(*win, drawn, 15);
    if (!shot) shot = x.capture(*win);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(near(*shot, 100, 430, 220, 30, 30)) << std::hex << shot->at(100, 430) << ": the layer under its mask";
    EXPECT_TRUE(near(*shot, 280, 430, 255, 255, 255)) << std::hex << shot->at(280, 430) << ": the mask's black part";
    EXPECT_TRUE(near(*shot, 187, 560, 255, 255, 255)) << std::hex << shot->at(187, 560) << ": the hidden group";
    EXPECT_TRUE(near(*shot, 187, 650, 127, 127, 127)) << std::hex << shot->at(187, 650) << ": black at 50 %";
    EXPECT_EQ(app->quit(), 0);
}
