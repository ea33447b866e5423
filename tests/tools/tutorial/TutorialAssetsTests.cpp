// The committed tutorial resources are what their generators make: the generator run into a
// private folder gives the same pixels and the same animation JSON, and the recording tool's
// scribble gives the committed bad drawing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/gfx/Image.h"
#include "platform/gl/HeadlessGL.h"
#include "tests/support/TempHome.h"
#include "tools/recordings/synthetic_drawing.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(TutorialAssets, CommittedFilesAreWhatTheGeneratorMakes) {
    testsupport::TempHome home;
    const fs::path out = home.home() / "generated";
    const std::string command = std::string("\"") + OSTREL_TUTORIAL_ASSETS + "\" \"" + out.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const fs::path committed = fs::path(OSTREL_SOURCE_DIR) / "resources";
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(out)) {
        if (!e.is_regular_file()) continue;
        const fs::path rel = fs::relative(e.path(), out);
        SCOPED_TRACE(rel.string());
        ++files;
        const auto mine = readAll(e.path()), theirs = readAll(committed / rel);
        ASSERT_FALSE(theirs.empty()) << "not committed: run ostrel_tutorial_assets resources";
        if (rel.extension() == ".png") {
            // PNG bytes may differ between zlib builds; the pixels may not.
            auto a = gfx::Image::fromData(mine), b = gfx::Image::fromData(theirs);
            ASSERT_TRUE(a && b);
            EXPECT_EQ(a->pixels().bytes, b->pixels().bytes);
        } else {
            EXPECT_EQ(mine, theirs);
        }
    }
    // Caption bubbles of 4 styles (in, out, two alternatives), erase, yes, welcome; 6 hints; 4 guides.
    EXPECT_GT(files, 60);
}

TEST(TutorialAssets, TheBadDrawingIsTheRecordingToolsScribble) {
    if (!gl::HeadlessGL::shared().available()) GTEST_SKIP() << gl::HeadlessGL::shared().error();
    SyntheticDrawingOptions o;
    o.canvasWidth = 1536;
    o.canvasHeight = 2048;
    o.scribble = true;
    o.speeds = {6000};
    std::string error;
    const auto bytes = recordSyntheticDrawing(o, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    EXPECT_EQ(bytes, readAll(fs::path(OSTREL_SOURCE_DIR) / "resources/assets/replays/Ruradaravu 4.rec"));
}

}  // namespace
