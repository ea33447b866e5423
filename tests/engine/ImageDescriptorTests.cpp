/*
 * Checks the XML image descriptor parser and the lookup that turns a grain name into a texture
 * name and tile size. The parser tests give each text to a fresh descriptor, read the file and
 * size back through accessors, and free the descriptor afterwards. The lookup test first writes
 * files into a temporary resource folder, because the outcome depends on whether a descriptor can
 * be read and parsed. When it can't, the name itself becomes the texture name.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/image_descriptor.h"
#include "platform/core/Log.h"
#include "tests/engine/support/engine_test_env.h"

namespace {

// For a row with parsed false only the return value is compared, so its file and sizes are not
// checked.
struct ParseResult {
    bool parsed;
    const char* file;  // null: none
    float width, height;
};

TEST(ImageDescriptor, Table) {
    struct Case {
        const char* xml;
        ParseResult expected;
    };
    const Case cases[] = {
        {R"(<Image file="grains/canvas.png" width="256" height="256"/>)", {true, "grains/canvas.png", 256, 256}},
        {R"(<Image width="64.5" height="32"/>)", {true, nullptr, 64.5f, 32}},  // no file: no texture
        {R"(<Images><Image file="a.png" width="1" height="2"/><Image file="b.png" width="3"/></Images>)",
         {true, "b.png", 3, 2}},  // the later element's values win, attribute by attribute
        {R"(<Root><Other file="x.png" width="9"/></Root>)", {true, nullptr, 0, 0}},  // other elements ignored
        {R"(<image file="lower.png"/>)", {true, nullptr, 0, 0}},                      // names are case-sensitive
        {R"(<Image file="a.png" width="wide" height=" 12.5cm"/>)", {true, "a.png", 0, 12.5f}},
        {R"(<Image file="a.png" width="1e2" height="-3"/>)", {true, "a.png", 100, -3}},
        {R"(<Image file="" />)", {true, "", 0, 0}},
        {R"(<Image file="a.png")", {false, "a.png", 0, 0}},  // not well-formed (the start tag never closes)
        {R"(<Image file="a.png"/><Image/>)", {false, "a.png", 0, 0}},  // junk after the document element
        {"", {false, nullptr, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        ImageDescriptor* d = imageDescriptorNew();
        // The parser takes a pointer and a byte count, so the empty row reaches it as length 0
        // with a non-null pointer.
        std::string xml = c.xml;
        bool ok = imageDescriptorParse(d, reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
        EXPECT_EQ(ok, c.expected.parsed);
        if (c.expected.parsed) {
            if (c.expected.file)
                EXPECT_STREQ(imageDescriptorFile(d), c.expected.file);
            else
                EXPECT_EQ(imageDescriptorFile(d), nullptr);
            // Starting at -1 makes a size that was never written differ from the 0 expected for
            // missing or non-numeric attributes.
            float w = -1, h = -1;
            imageDescriptorSize(d, &w, &h);
            EXPECT_FLOAT_EQ(w, c.expected.width);
            EXPECT_FLOAT_EQ(h, c.expected.height);
        }
        imageDescriptorFree(d);
    }
}

TEST(ImageDescriptor, UnknownAttributesAreLoggedByName) {
    core::LogCapture log;
    ImageDescriptor* d = imageDescriptorNew();
    // The comment and space after the element must neither fail the parse nor log a line, unlike a
    // second element there, which fails it in the table above.
    std::string xml = R"(<Image file="a.png" scale="2" width="8"/><!-- --> )";
    EXPECT_TRUE(imageDescriptorParse(d, reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Unknown Image attribute scale."});
    EXPECT_STREQ(imageDescriptorFile(d), "a.png");
    imageDescriptorFree(d);
}

class GrainSourceTest : public enginetest::HomeTest {};

TEST_F(GrainSourceTest, NamesEndingInXmlAreDescriptors) {
    enginetest::TempDir resources;
    useResources(resources.path());
    auto put = [&](const char* name, const std::string& text) {
        enginetest::writeFile(resources.path() / "assets" / name, text);
    };
    put("grains/canvas.xml", R"(<Image file="grains/canvas-small.png" width="256" height="256"/>)");
    put("grains/nofile.xml", R"(<Image width="10" height="10"/>)");
    // The file attribute is complete before the text breaks off, so this row shows that x.png from
    // a failed parse is dropped.
    put("grains/broken.xml", R"(<Image file="x.png" width=)");
    struct Case {
        const char* name;
        std::string texture;
        bool fromDescriptor;
        float w, h;
    };
    const Case cases[] = {
        {"grains/canvas.xml", "grains/canvas-small.png", true, 256, 256},
        {"grains/nofile.xml", "", true, 10, 10},                 // a slot without texture
        {"grains/broken.xml", "grains/broken.xml", false, 0, 0},  // parse failure: the name itself
        {"grains/missing.xml", "grains/missing.xml", false, 0, 0},
        {"grains/plain.png", "grains/plain.png", false, 0, 0},
        {"xml", "xml", false, 0, 0},  // three characters: read, missing, the name itself
        {"ml", "ml", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrainSource g = grainSourceFromName(c.name);
        EXPECT_EQ(g.textureName, c.texture);
        EXPECT_EQ(g.tileFromDescriptor, c.fromDescriptor);
        EXPECT_FLOAT_EQ(g.tileWidth, c.w);
        EXPECT_FLOAT_EQ(g.tileHeight, c.h);
    }
    EXPECT_TRUE(grainSourceFromName(nullptr).textureName.empty());
}

}  // namespace
