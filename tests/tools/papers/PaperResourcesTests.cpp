/*
 * Checks the pictures that paperres::generateAll() builds in memory, against the committed copies
 * and for properties of their pixels. Each generated entry carries a path relative to the
 * resources folder, and that path links it to its committed file or to a paper or pattern name.
 * The tests decode the PNG bytes first and judge the decoded image; they share no state, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/png_codec.h"
#include "tools/papers/paper_resources.h"

namespace {

// A file that cannot be opened gives an empty vector, since the stream iterator then equals the
// end at once; the caller takes empty as missing.
std::vector<uint8_t> readCommitted(const std::string& path) {
    std::ifstream in(std::filesystem::path(OSTREL_SOURCE_DIR) / "resources" / path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Generates the whole set again on each call and returns the first match. ADD_FAILURE does not
// stop the test, so an unknown path goes on with an empty image and the caller has to check
// valid().
DecodedImage decodeGenerated(const std::string& path) {
    for (const auto& f : paperres::generateAll())
        if (f.path == path) return pngDecode(f.bytes.data(), f.bytes.size());
    ADD_FAILURE() << "not generated: " << path;
    return {};
}

TEST(PaperResources, CommittedFilesAreWhatTheGeneratorMakes) {
    const auto files = paperres::generateAll();
    ASSERT_FALSE(files.empty());
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        const std::vector<uint8_t> committed = readCommitted(f.path);
        ASSERT_FALSE(committed.empty()) << "missing: run ostrel_paper_resources resources";
        // PNG bytes may differ between zlib builds; the pixels may not.
        const DecodedImage a = pngDecode(committed.data(), committed.size());
        const DecodedImage b = pngDecode(f.bytes.data(), f.bytes.size());
        ASSERT_TRUE(a.valid());
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.format, b.format);
        EXPECT_EQ(a.pixels, b.pixels);
    }
}

TEST(PaperResources, EveryPaperHasAnOpaqueLightTextureAndTwoGrains) {
    for (const std::string& name : paperres::paperNames()) {
        SCOPED_TRACE(name);
        const DecodedImage t = decodeGenerated("assets/papers/" + name + ".paper.png");
        ASSERT_TRUE(t.valid());
        uint8_t lo = 255, hi = 0;
        for (size_t i = 0; i < t.pixels.size(); i += 4) {
            ASSERT_EQ(t.pixels[i + 3], 255);
            lo = std::min(lo, t.pixels[i]);
            hi = std::max(hi, t.pixels[i]);
        }
        EXPECT_GE(lo, 200) << "paper stays light";
        EXPECT_LT(lo, hi) << "paper has a texture";
        for (const char* grain : {".grain.png", ".grey.png"}) {
            const DecodedImage g = decodeGenerated("assets/grains/" + name + grain);
            ASSERT_TRUE(g.valid()) << grain;
            EXPECT_EQ(g.width, g.height);
        }
    }
}

TEST(PaperResources, TexturesAndGrainsAreSeamless) {
    // Opposite edges of a tile differ no more than neighbouring columns and rows inside it.
    for (const auto& f : paperres::generateAll()) {
        if (f.path.rfind("assets/", 0) != 0) continue;
        SCOPED_TRACE(f.path);
        const DecodedImage d = pngDecode(f.bytes.data(), f.bytes.size());
        ASSERT_TRUE(d.valid());
        const int w = d.width, h = d.height, bpp = int(d.pixels.size() / (size_t(w) * h));
        auto v = [&](int x, int y) { return int(d.pixels[(size_t(y) * w + x) * bpp]); };
        long inside = 0, across = 0;
        for (int i = 0; i < h; ++i) {
            // One index walks down a column and along a row, so the tile is taken to be square.
            inside += std::abs(v(w / 2, i) - v(w / 2 - 1, i)) + std::abs(v(i, h / 2) - v(i, h / 2 - 1));
            across += std::abs(v(0, i) - v(w - 1, i)) + std::abs(v(i, 0) - v(i, h - 1));
        }
        // The h term leaves room for nearly flat tiles: with h = 256 and inside = 0, across may
        // still reach 256, half a level for each of the 512 pairs compared.
        EXPECT_LE(across, inside * 2 + h);
    }
}

TEST(PaperResources, PatternTilesAreBlackMarksOnTransparent) {
    for (const std::string& name : paperres::patternNames()) {
        SCOPED_TRACE(name);
        const DecodedImage d = decodeGenerated("images/" + name + ".png");
        ASSERT_TRUE(d.valid());
        size_t marks = 0, clear = 0;
        for (size_t i = 0; i < d.pixels.size(); i += 4) {
            EXPECT_EQ(d.pixels[i] | d.pixels[i + 1] | d.pixels[i + 2], 0);
            marks += d.pixels[i + 3] == 255;
            clear += d.pixels[i + 3] == 0;
        }
        EXPECT_GT(marks, 0u);
        EXPECT_GT(clear, marks);
        // The sum fits only if no pixel has an alpha between 0 and 255, so the marks have hard
        // edges.
        EXPECT_EQ(marks + clear, d.pixels.size() / 4);
    }
}

}  // namespace
