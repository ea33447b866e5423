// The share menu in the app's real window under a virtual X server: opened with the mouse, a
// stroke exported as PNG into the exports folder, then a picture put on the X clipboard with
// xclip (as another program would) imported into the drawing through the menu's "Paste",
// placed with the resize tool and confirmed; a long press on the drawings button opens the
// popup command menu, whose "Paste Image" places the picture again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/core/Files.h"
#include "platform/gfx/codec/Codec.h"
#include "tests/support/OptionbarPositions.h"
#include "tests/support/XvfbHarness.h"

namespace fs = std::filesystem;

namespace {

using testsupport::XCapture;

// Waits up to 20 s for a file condition.
bool waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// The files named name under root, wherever they are.
std::vector<fs::path> filesNamed(const fs::path& root, const std::string& name) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == name) out.push_back(it->path());
    return out;
}

}  // namespace

TEST(ShareMenuWindow, TheMenuExportsAPNGAndImportsAPictureCopiedInAnotherProgram) {
    testsupport::XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip is not installed";
    auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(375, 812);
    ASSERT_TRUE(f) << "no window of 375 x 812";
    // The share button on the phone's option bar; its menu opens 8 points under the button, in
    // rows of 44 points centred on the button.
    using optionbarlayout::Button;
    const int barMiddle = testsupport::kPhoneOptionbarMiddle, menuTop = barMiddle + 22 + 8;
    const int shareX = testsupport::phoneOptionbarButton(Button::Share).x;
    const gfx::Rect confirm = testsupport::phoneOptionbarFrame(Button::Confirm);
    const int y = 400;
    // The launch cover has gone: blank paper under the bar and its buttons drawn.
    ASSERT_TRUE(x.waitFor(*f, [&](const XCapture& shot) {
        return shot.darkOnRow(y, 80, 300) == 0 && shot.darkOnRow(barMiddle, shareX - 20, shareX + 20) > 0;
    }, 20)) << "the editor is ready";
    ASSERT_TRUE(x.drag(*f, 80, y, 300, y));
    ASSERT_TRUE(x.waitFor(*f, [&](const XCapture& shot) { return shot.darkOnRow(y, 80, 300) > 150; }, 20))
        << "the stroke shows";

    auto row = [&](int i) { return menuTop + 44 * i + 22; };
    // Each step waits for what it shows: the menu's rows drawn (a title in dark type on each,
    // not a dark band), a submenu of three rows (the fourth row's place is paper again).
    auto titled = [&](const XCapture& shot, int i) {
        const int dark = shot.darkOnRow(row(i) + 2, shareX - 90, shareX + 90);
        return dark > 5 && dark < 120;
    };
    auto blank = [&](const XCapture& shot, int i) { return shot.darkOnRow(row(i) + 2, shareX - 90, shareX + 90) == 0; };
    // A menu of `rows` rows, all drawn (the submenus end where the paper shows again).
    auto showing = [&](int rows, bool paperBelow) {
        return x.waitFor(*f, [&](const XCapture& shot) {
            for (int i = 0; i < rows; ++i)
                if (!titled(shot, i)) return false;
            return !paperBelow || blank(shot, rows);
        }, 20).has_value();
    };
    x.click(*f, shareX, barMiddle);
    ASSERT_TRUE(showing(8, false)) << "the menu shows its eight rows";
    x.click(*f, shareX, row(1));  // Export
    ASSERT_TRUE(showing(3, true)) << "the export submenu: PNG, JPEG, PSD";
    x.click(*f, shareX, row(0));  // PNG
    std::vector<fs::path> pngs;
    ASSERT_TRUE(waitUntil([&] {
        pngs = filesNamed(x.home().home(), "Ostrel.png");
        for (const auto& p : pngs)
            if (p.parent_path().filename() == "Exports") return true;
        return false;
    })) << "Ostrel.png in the exports folder";
    fs::path exported;
    for (const auto& p : pngs)
        if (p.parent_path().filename() == "Exports") exported = p;
    auto bytes = core::readFile(exported);
    ASSERT_TRUE(bytes);
    auto png = gfx::codec::decodePNG(*bytes);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 375 * 3);  // the phone's canvas at its screen scale, uncropped
    int dark = 0;
    for (size_t i = 0; i < png->pixels.size(); i += 4) dark += png->pixels[i] + png->pixels[i + 1] + png->pixels[i + 2] < 300;
    EXPECT_GT(dark, 200) << "the stroke is in the export";

    // Another program copies a red square to the clipboard.
    std::vector<uint8_t> red(300 * 300 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
    const auto square = gfx::codec::encodePNG({300, 300, red});
    const fs::path file = x.home().root() / "red.png";
    ASSERT_TRUE(core::writeFileAtomically(file, core::Data(square.begin(), square.end())));
    const std::string copy = "DISPLAY=" + x.display() + " xclip -selection clipboard -t image/png -i '" + file.string() + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    auto plain = x.capture(*f);
    ASSERT_TRUE(plain);
    EXPECT_GT(plain->darkOnRow(barMiddle, shareX - 20, shareX + 20), 0) << "the share button shows";

    x.click(*f, shareX, barMiddle);
    ASSERT_TRUE(showing(8, false)) << "the menu opens again";
    x.click(*f, shareX, row(5));  // Import
    ASSERT_TRUE(showing(4, true)) << "\"Paste\" is offered, fourth of four";
    x.click(*f, shareX, row(3));  // Paste: the clipboard's picture, read as the menu opened
    // The resize tool shows the square over the canvas, fitted to its width; confirm paints it
    // into the drawing and brings the options back.
    auto redOnRow = [](const testsupport::XCapture& shot, int row, int x0, int x1) {
        int n = 0;
        for (int px = x0; px < x1; ++px) {
            const unsigned c = shot.at(px, row);
            n += (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) < 60 && (c & 0xFF) < 60;
        }
        return n;
    };
    const int middle = 812 / 2;
    // The picture is being placed: the edit bar (cancel, confirm) replaces the options, and the
    // square is over the canvas.
    auto placing = [&](const XCapture& shot) {
        return shot.darkOnRow(barMiddle, shareX - 20, shareX + 20) == 0 && shot.darkOnRow(barMiddle, int(confirm.minX()), int(confirm.maxX())) > 0;
    };
    ASSERT_TRUE(x.waitFor(*f, [&](const XCapture& shot) { return placing(shot) && redOnRow(shot, middle, 20, 355) > 300; }, 20))
        << "the pasted picture went to the import point, where the square is being placed";
    x.click(*f, testsupport::phoneOptionbarButton(Button::Confirm).x, barMiddle);
    EXPECT_TRUE(x.waitFor(*f, [&](const XCapture& shot) {
        return shot.darkOnRow(barMiddle, shareX - 20, shareX + 20) > 0 && redOnRow(shot, middle, 20, 355) > 300;
    }, 20)) << "the square is in the drawing and the options are back";

    // A long press on the drawings button (the first slot) opens the popup command menu in the
    // middle of the window: a 300-point panel of 54-point rows 2 apart, below a 12-point band
    // and a 10-point margin. With the picture still on the clipboard its seventh row is
    // "Paste Image", which places it again.
    x.waitStill(*f);
    const int drawingsX = testsupport::phoneOptionbarButton(Button::Menu).x;
    x.xdotool({"mousemove", std::to_string(f->x + drawingsX), std::to_string(f->y + barMiddle)});
    x.xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    x.xdotool({"mouseup", "1"});
    const int rows = 7, panelHeight = 12 + 10 + rows * 54 + (rows - 1) * 2 + 10;
    const int pasteRow = (812 - panelHeight) / 2 + 12 + 10 + 6 * 56 + 27;
    EXPECT_TRUE(x.waitFor(*f, [&](const XCapture& shot) {
        const int ink = shot.darkOnRow(pasteRow, 60, 315);
        return ink > 5 && ink < 120;
    }, 20)) << "the popup's \"Paste Image\" row";
    x.click(*f, 187, pasteRow);
    EXPECT_TRUE(x.waitFor(*f, placing, 20)) << "the popup's paste places the picture";
    EXPECT_EQ(app->quit(), 0);
}
