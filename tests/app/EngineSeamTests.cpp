// The engine seam: OstrelEngine has one method for each function of engine/renderer.h (same
// name without the prefix, same parameter count), so a function added to the renderer cannot
// be left out of it, and the app's code outside the engine does not call the renderer directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "engine/OstrelEngine.h"
#include "services/OstrelServices.h"
#include "tests/support/RecordingEngine.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened comes back as an empty string, not as an error, so a caller has to
// check that the text held what it looked for.
std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// name -> number of parameters, for every declaration "type prefixName(...);" in text.
std::map<std::string, int> declarations(const std::string& text, const std::string& pattern) {
    // The pattern has to capture the name as group 1 and the parameter list as group 2. Two
    // declarations of one name share an entry, and the later one wins.
    std::map<std::string, int> out;
    // Line comments go first, so that a declaration that is commented out is not counted and a
    // semicolon in a remark between parameters does not break the match.
    const std::string code = std::regex_replace(text, std::regex("//[^\n]*"), "");
    const std::regex decl(pattern);
    for (std::sregex_iterator it(code.begin(), code.end(), decl), end; it != end; ++it) {
        const std::string params = (*it)[2];
        // Parameters are counted by their commas, and depth keeps those inside template arguments
        // out: "std::map<int, int> m, int b" has one comma at depth 0, which makes two parameters.
        int n = 0, depth = 0;
        bool any = false;
        for (char c : params) {
            if (c == '<') ++depth;
            if (c == '>') --depth;
            if (c == ',' && depth == 0) ++n;
            if (!std::isspace(static_cast<unsigned char>(c))) any = true;
        }
        // With no comma, n is 0 both for "()" and for "(int a)"; any tells them apart and gives 0
        // and 1.
        out[(*it)[1]] = any ? n + 1 : 0;
    }
    return out;
}

std::string lowerFirst(std::string s) {
    s[0] = char(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

TEST(EngineSeam, TheInterfaceHasOneMethodForEachRendererFunction) {
    // The prefix stands outside the group, so rendererSetPaper is captured as SetPaper. A
    // parameter list may run over several lines, since [^;] matches line breaks too.
    const auto functions = declarations(read(OSTREL_SOURCE_DIR "/engine/renderer.h"), R"(\brenderer(\w+)\s*\(([^;]*?)\)\s*;)");
    // Only pure virtual methods count, so a static or an implemented method of the interface is
    // left out. The return type must be one word without a space, * or &; a method with another
    // kind would not be found and would show up as missing.
    const auto methods =
        declarations(read(OSTREL_SOURCE_DIR "/engine/OstrelEngine.h"), R"(virtual\s+[\w:<>]+\s+(\w+)\s*\(([^;]*?)\)\s*=\s*0\s*;)");
    // Two empty maps would compare equal, so this floor keeps the test from passing when the
    // header was not found or the pattern matches nothing.
    ASSERT_GT(functions.size(), 60u) << "renderer.h was read";
    std::map<std::string, int> expected;
    for (const auto& [name, n] : functions) expected[lowerFirst(name)] = n;
    // Comparing whole maps works both ways: a function without a method, a method without a
    // function and a different parameter count each fail.
    EXPECT_EQ(methods, expected);
}

TEST(EngineSeam, TheComparisonNoticesAMissingMethod) {
    // The check above compares what it parses: a renderer function without a method differs.
    const auto functions = declarations("void rendererFoo(int a, float b);\nvoid rendererBar();", R"(\brenderer(\w+)\s*\(([^;]*?)\)\s*;)");
    const auto methods = declarations("virtual void foo(int a, float b) = 0;", R"(virtual\s+[\w:<>]+\s+(\w+)\s*\(([^;]*?)\)\s*=\s*0\s*;)");
    // The names are as parsed, before lowerFirst, hence the capital F and B.
    EXPECT_EQ(functions, (std::map<std::string, int>{{"Foo", 2}, {"Bar", 0}}));
    EXPECT_EQ(methods, (std::map<std::string, int>{{"foo", 2}}));
}

TEST(EngineSeam, TheAppsCodeReachesTheRendererOnlyThroughTheInterface) {
    // A capital must follow the prefix, so a call of OstrelEngine::renderer() is not taken for a
    // direct one.
    const std::regex direct(R"(\brenderer[A-Z]\w*\s*\()");
    std::vector<std::string> offenders;
    // Only the folders named here are scanned, so a new module has to be added to the list to be
    // covered.
    for (const char* module : {"uikit", "canvas", "documents", "services", "sharing", "tutorial", "app", "editor",
                               "colors", "layers", "info"}) {
        const fs::path dir = fs::path(OSTREL_SOURCE_DIR) / module;
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            const auto ext = e.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            const std::string text = std::regex_replace(read(e.path()), std::regex("//[^\n]*"), "");
            if (std::regex_search(text, direct)) offenders.push_back(e.path().lexically_relative(OSTREL_SOURCE_DIR));
        }
    }
    EXPECT_TRUE(offenders.empty()) << ::testing::PrintToString(offenders);
}

TEST(EngineSeam, TheServicesEngineIsTheRendererUntilATestGivesItsOwn) {
    OstrelServices::Scope scope;
    EXPECT_EQ(scope->engine(), OstrelEngine::renderer());
    auto fake = std::make_shared<testsupport::RecordingEngine>();
    scope->setEngine(fake);
    // A null engine falls back on the one the services hold, which is now the fake.
    EXPECT_EQ(engineOrServices(nullptr), fake);
    fake->setBrushWidth(0, 2.5f);
    fake->setLayerOpacity(1, 1, 0.5f);
    const float paper[4] = {1, 0.5f, 0, 1};
    // The recorder writes each call as one line of text: null pointers as nil, the colour's four
    // floats joined by commas and the string in quotes.
    fake->setPaper(nullptr, paper, std::make_shared<const std::string>("a"), nullptr, nullptr, 1);
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"setBrushWidth 0 2.5", "setLayerOpacity 1 1 0.5",
                                                     "setPaper nil 1,0.5,0,1 \"a\" nil nil 1"}));
    EXPECT_EQ(fake->count("setBrushWidth"), 1);
}

}  // namespace
