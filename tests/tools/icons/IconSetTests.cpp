// The icon set: the committed PNGs are what the generator renders from the SVG sources, every
// image the screens ask for exists at scale 1 and 2, the states and tip sizes read apart, and a
// tool without icon sources stops the generator.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/core/PropertyList.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"
#include "tools/icons/icon_set.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = OSTREL_SOURCE_DIR;

std::vector<std::string> toolsFromTheToolList() {
    core::plist::Result list = core::plist::readFile(kRoot / "resources" / "tools.plist");
    std::vector<std::string> names;
    if (!list || !list.value->isArray()) return names;
    for (const core::Value& row : list.value->arrayValue()) names.push_back(row[0].stringValue());
    return names;
}

// Every image name the editor's screens ask for.
std::vector<std::string> namesTheScreensUse() {
    std::vector<std::string> names;
    std::vector<std::string> tools = toolsFromTheToolList();
    tools.push_back("eraser");
    for (const std::string& t : tools) {
        for (const char* suffix : {"Off", "On", "ToolOn"}) names.push_back(t + suffix);
        for (int k = 0; k < 3; ++k)
            for (const char* state : {"Off", "On"}) names.push_back(t + std::to_string(k) + state);
    }
    for (const char* button : {"undo", "redo", "layers", "new", "share", "drawings", "info", "stylus", "help",
                               "cancel", "confirm", "zoom", "copy", "settings"})
        for (const char* state : {"Off", "On"}) names.push_back(std::string(button) + state);
    for (const char* n : {"text0Off", "text0On", "text1Off", "text1On", "Fonts", "Pattern", "Editor off", "Editor on",
                          "opaque", "Darken-1", "UI Background color", "nope", "saving", "tipsizeBackground",
                          "info-panel.shadow", "pipette", "pipetteColor", "colorPlusOff", "colorPlusOn",
                          "bk20.checkmark", "bk20.close", "bk20.close.on", "color.eraser", "colorEyedropperOff",
                          "colorEyedropperOn", "colorResetOff", "colorResetOn", "colorAddOff", "colorAddOn",
                          "iCloud-icon_new", "Open", "PNG", "JPEG", "PSD", "Save psd file"})
        names.push_back(n);
    return names;
}

gfx::ImageRef committed(const std::string& name, bool twice) {
    return gfx::Image::fromFile((kRoot / "resources" / "images" / (name + (twice ? "@2x" : "") + ".png")).string(),
                                twice ? 2 : 1);
}

// Pixels whose alpha is above the threshold (half by default).
int coverage(const gfx::ImageRef& image, int threshold = 128) {
    const gfx::PixelBuffer& px = image->pixels();
    int n = 0;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) n += px.row(y)[size_t(x) * 4 + 3] > threshold;
    return n;
}

}  // namespace

TEST(IconSet, CommittedFilesAreWhatTheGeneratorMakes) {
    std::string error;
    const std::vector<iconset::File> files = iconset::generateAll(kRoot, &error);
    ASSERT_FALSE(files.empty()) << error;
    for (const iconset::File& f : files) {
        SCOPED_TRACE(f.path);
        const gfx::ImageRef made = gfx::Image::fromData(f.bytes);
        const gfx::ImageRef kept = gfx::Image::fromFile((kRoot / "resources" / f.path).string());
        ASSERT_TRUE(made);
        ASSERT_TRUE(kept) << "missing: run build/tools/icons/ostrel_icons resources";
        // PNG bytes may differ between zlib builds; the pixels may not.
        ASSERT_EQ(kept->pixelWidth(), made->pixelWidth());
        ASSERT_EQ(kept->pixelHeight(), made->pixelHeight());
        EXPECT_TRUE(kept->pixels().bytes == made->pixels().bytes);
    }
}

TEST(IconSet, EveryImageTheScreensNameExistsAtBothScales) {
    ASSERT_EQ(toolsFromTheToolList().size(), 15u);
    const std::vector<std::string> wanted = namesTheScreensUse();
    for (const std::string& name : wanted) {
        SCOPED_TRACE(name);
        const gfx::ImageRef one = committed(name, false), two = committed(name, true);
        ASSERT_TRUE(one);
        ASSERT_TRUE(two);
        EXPECT_EQ(two->pixelWidth(), 2 * one->pixelWidth());
        EXPECT_EQ(two->pixelHeight(), 2 * one->pixelHeight());
        EXPECT_EQ(one->size(), two->size());
        EXPECT_GT(coverage(two, 0), 0) << "draws something";
        EXPECT_TRUE(gfx::Image::named(name)) << "found by name";
    }
    // A name given with its extension, as the page turn's shadow is, finds the scaled file.
    gfx::setScreenScale(2);
    const gfx::ImageRef shadow = gfx::Image::named("info-panel.shadow.png");
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->scale(), 2);
    EXPECT_EQ(gfx::Image::named("pipette")->scale(), 2);
    // The generator's own list holds them all.
    std::string error;
    const iconset::Names made = iconset::names(kRoot, &error);
    const std::set<std::string> have(made.images.begin(), made.images.end());
    for (const std::string& name : wanted) EXPECT_TRUE(have.count(name)) << name;
}

TEST(IconSet, ToolGlyphsDifferAndTheirStatesReadApart) {
    std::vector<std::string> tools = toolsFromTheToolList();
    tools.push_back("eraser");
    std::vector<std::vector<uint8_t>> seen;
    for (const std::string& t : tools) {
        SCOPED_TRACE(t);
        const gfx::ImageRef off = committed(t + "Off", true), on = committed(t + "On", true),
                            menu = committed(t + "ToolOn", true);
        ASSERT_TRUE(off && on && menu);
        EXPECT_EQ(off->size(), gfx::Size(44, 44));
        EXPECT_EQ(menu->size(), gfx::Size(64, 64));
        // The glyph fills a fair part of its square without being a blot.
        const int ink = coverage(off), area = off->pixelWidth() * off->pixelHeight();
        EXPECT_GT(ink, area / 25);
        EXPECT_LT(ink, area / 2);
        // Selected: an accent disc (blue dominant) behind a white glyph.
        const gfx::PixelBuffer& px = on->pixels();
        const uint8_t* disc = px.row(6) + size_t(44) * 4;  // near the top of the disc, off the glyph
        EXPECT_GT(int(disc[2]), int(disc[0]) + 100);
        int white = 0;
        for (int y = 0; y < px.height; ++y)
            for (int x = 0; x < px.width; ++x) {
                const uint8_t* p = px.row(y) + size_t(x) * 4;
                white += p[0] > 230 && p[1] > 230 && p[2] > 230 && p[3] > 230;
            }
        EXPECT_GT(white, ink / 3);
        // No two tools share a picture.
        for (const auto& other : seen) EXPECT_FALSE(other == off->pixels().bytes);
        seen.push_back(off->pixels().bytes);
        // The three tip sizes grow.
        const int s0 = coverage(committed(t + "0Off", true)), s1 = coverage(committed(t + "1Off", true)),
                  s2 = coverage(committed(t + "2Off", true));
        EXPECT_LT(s0, s1);
        EXPECT_LT(s1, s2);
    }
}

TEST(IconSet, AToolWithoutIconSourcesStopsTheGenerator) {
    char pattern[] = "/tmp/ostrel-icons-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const fs::path root = pattern;
    fs::create_directories(root / "resources");
    fs::create_directories(root / "tools" / "icons");
    fs::create_directory_symlink(kRoot / "tools" / "icons" / "svg", root / "tools" / "icons" / "svg");
    {
        std::ofstream list(root / "resources" / "tools.plist");
        list << "<plist version=\"1.0\"><array><array><string>pencil</string><integer>0</integer></array>"
                "<array><string>laser</string><integer>0</integer></array></array></plist>";
    }
    std::string error;
    EXPECT_TRUE(iconset::generateAll(root, &error).empty());
    EXPECT_NE(error.find("laser"), std::string::npos) << error;
    // With only tools that have sources it renders.
    {
        std::ofstream list(root / "resources" / "tools.plist");
        list << "<plist version=\"1.0\"><array><array><string>pencil</string><integer>0</integer></array>"
                "</array></plist>";
    }
    error.clear();
    EXPECT_FALSE(iconset::generateAll(root, &error).empty()) << error;
    fs::remove_all(root);
}
