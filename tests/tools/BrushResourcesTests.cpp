/*
 * Regenerates the brush resources in memory and holds them against the copies in the source tree's
 * resources folder, then checks properties of the generated images themselves. The first test ties
 * the two sets together, so a change to the generator needs its output committed with it. The
 * other two decode only what the generator returns and never read the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/png_codec.h"
#include "tools/brushes/brush_resources.h"

namespace {

// A file that cannot be opened reads as an empty vector, which the caller reports as missing.
std::vector<uint8_t> readCommitted(const std::string& path) {
    std::ifstream in(std::filesystem::path(OSTREL_SOURCE_DIR) / "resources" / path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(BrushResources, CommittedFilesAreWhatTheGeneratorMakes) {
    const std::vector<brushres::GeneratedFile> files = brushres::generateAll();
    ASSERT_FALSE(files.empty());
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        const std::vector<uint8_t> committed = readCommitted(f.path);
        ASSERT_FALSE(committed.empty()) << "missing: run ostrel_brush_resources resources";
        if (!f.image) {
            EXPECT_EQ(committed, f.bytes);
            continue;
        }
        // PNG bytes may differ between zlib builds; the pixels may not.
        const DecodedImage a = pngDecode(committed.data(), committed.size());
        const DecodedImage b = pngDecode(f.bytes.data(), f.bytes.size());
        ASSERT_TRUE(a.valid());
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.format, b.format);
        EXPECT_EQ(a.pixels, b.pixels);
    }
}

TEST(BrushResources, ImagesAreSquareGreyAndMipChainsHalveToOne) {
    int chains = 0;
    for (const auto& f : brushres::generateImages()) {
        if (!f.image) continue;
        SCOPED_TRACE(f.path);
        const DecodedImage d = pngDecode(f.bytes.data(), f.bytes.size());
        ASSERT_TRUE(d.valid());
        EXPECT_EQ(d.width, d.height);
        EXPECT_EQ(d.format, 0x1906u);  // GL_ALPHA: every image of the set is alpha-only
        const auto at = f.path.find(".mipmap");
        if (at == std::string::npos) continue;
        // The level is the number right after ".mipmap" (7 characters); stoi stops at the first
        // non-digit. Level 3 must be 256 >> 3 = 32 pixels wide.
        const int level = std::stoi(f.path.substr(at + 7));
        EXPECT_EQ(d.width, 256 >> level);
        chains += d.width == 1;
    }
    // Only level 8 has width 1 (256 >> 8), so this counts the chains that go all the way down.
    EXPECT_EQ(chains, 4);
}

TEST(BrushResources, GrainTilesAreSeamless) {
    // Opposite edges of a tile differ no more than neighbouring rows inside it.
    for (const auto& f : brushres::generateImages()) {
        if (f.path.find("grain") == std::string::npos && f.path.find("textures/") == std::string::npos) continue;
        if (!f.image) continue;
        SCOPED_TRACE(f.path);
        const DecodedImage d = pngDecode(f.bytes.data(), f.bytes.size());
        const int n = d.width;
        auto px = [&](int x, int y) { return int(d.pixels[size_t(y) * n + x]); };
        long across = 0, inside = 0;
        for (int i = 0; i < n; ++i) {
            across += std::abs(px(i, 0) - px(i, n - 1)) + std::abs(px(0, i) - px(n - 1, i));
            inside += std::abs(px(i, n / 2) - px(i, n / 2 - 1)) + std::abs(px(n / 2, i) - px(n / 2 - 1, i));
        }
        // Both sums hold 2n differences. The extra n allows half a grey level per difference, so a
        // nearly flat tile, whose inside sum is close to 0, does not fail on rounding.
        EXPECT_LE(across, inside * 2 + n);
    }
}

}  // namespace
