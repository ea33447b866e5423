// The named colours: one table, no name twice, and every name the code asks for is in it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/gfx/NamedColors.h"

namespace fs = std::filesystem;

TEST(NamedColors, KnownNamesGiveTheirColourAndUnknownOnesStandOut)
{
    auto blue = gfx::colorNamed("help.blue");
    ASSERT_TRUE(blue.has_value());
    gfx::RGBA c = *blue->rgbaComponents();
    EXPECT_NEAR(c.r, 8 / 255.0, 1e-9);
    EXPECT_NEAR(c.g, 128 / 255.0, 1e-9);
    EXPECT_NEAR(c.b, 254 / 255.0, 1e-9);
    EXPECT_DOUBLE_EQ(c.a, 1);
    EXPECT_EQ(*gfx::namedColor("help.blue").rgbaComponents(), c);

    EXPECT_FALSE(gfx::colorNamed("no.such.colour").has_value());
    EXPECT_EQ(*gfx::namedColor("no.such.colour").rgbaComponents(), (gfx::RGBA{1, 0, 1, 1}));
}

TEST(NamedColors, NoNameTwiceAndEveryComponentInRange)
{
    std::set<std::string_view> seen;
    for (std::string_view n : gfx::namedColorNames()) {
        EXPECT_TRUE(seen.insert(n).second) << "twice: " << n;
        gfx::RGBA c = *gfx::colorNamed(n)->rgbaComponents();
        for (double v : {c.r, c.g, c.b, c.a}) EXPECT_TRUE(v >= 0 && v <= 1) << n;
    }
    EXPECT_GT(seen.size(), 0u);
}

// A colour asked for by a literal name anywhere in the program must be in the table: a typo
// would otherwise only show as magenta on screen.
TEST(NamedColors, EveryNameTheSourcesAskForIsInTheTable)
{
    const fs::path root = OSTREL_SOURCE_DIR;
    const std::regex call(R"re((?:namedColor|colorNamed)\(\s*"([^"]+)"\s*\))re");
    std::set<std::string> asked;
    for (const char* dir : {"app", "canvas", "colors", "documents", "editor", "platform", "services", "sharing",
                            "tutorial", "uikit", "info", "layers", "tools"}) {
        if (!fs::exists(root / dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            for (std::sregex_iterator it(s.begin(), s.end(), call), end; it != end; ++it) {
                const std::string name = (*it)[1];
                asked.insert(name);
                EXPECT_TRUE(gfx::colorNamed(name).has_value())
                    << entry.path().lexically_relative(root) << " asks for \"" << name << "\"";
            }
        }
    }
    // The help and sharing screens take their colours from the table.
    EXPECT_TRUE(asked.count("help.blue"));
    EXPECT_TRUE(asked.count("sharing.progress.fill"));
}
