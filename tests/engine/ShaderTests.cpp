/*
 * Checks the shader program cache and the drawing done with its programs against a live GL
 * context. shaderGet looks a name up in the program table, loads and builds its sources, and hands
 * out a counted record; shaderRelease gives a reference back, and the last one drops the record
 * and its GL program. The source folder and the cache are shared between tests, so the fixture
 * puts the folder back to its default and the tests release what they acquire. The drawing tests
 * set blending, colours and textures first, then drawQuad covers the framebuffer and the pixels
 * read back are compared with values worked out by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gl_utils.h"
#include "engine/shaders.h"
#include "engine/textures.h"
#include "platform/core/Log.h"
#include "tests/engine/support/engine_test_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ShaderTest : public enginetest::GLTest {
protected:
    // The folder outlives the test that set it. It is reset before the base teardown because a
    // change of folder can rebuild programs that are still held, and that takes GL calls.
    void TearDown() override {
        shaderSetFolder(nullptr);
        GLTest::TearDown();
    }
};

// The programs whose sources this module ships; the others arrive with the code that draws
// with them.
const char* const kShipped[] = {"colorShader", "basicShader", "maskShader", "basicGrainShader"};

TEST_F(ShaderTest, ShippedProgramsBuildWithTheirAttributesInTableOrder) {
    for (const char* name : kShipped) {
        SCOPED_TRACE(name);
        core::LogCapture log;
        ShaderProgram* p = shaderGet(name);
        ASSERT_NE(p, nullptr);
        // The streamed message is evaluated only when the check fails, so front() is not reached
        // on an empty list.
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        EXPECT_EQ(p->name, name);
        const ShaderProgramSpec* spec = shaderProgramSpec(name);
        ASSERT_NE(spec, nullptr);
        for (size_t i = 0; i < spec->attributes.size(); i++) {
            // An attribute's index in the table row is its GL location. The record must report
            // that index even for a name the linker dropped, which is why the linked program is
            // queried separately below.
            EXPECT_EQ(shaderAttributeLocation(p, spec->attributes[i]), GLint(i));
            GLint bound = glGetAttribLocation(p->program, spec->attributes[i]);
            if (bound >= 0) {  // an attribute the source does not use is dropped by the linker
                EXPECT_EQ(bound, GLint(i)) << spec->attributes[i];
            }
        }
        // By the index rule above, texCoord3 is the fifth entry of the grain row, hence 4. The
        // other shipped programs do not list it and must answer -1.
        EXPECT_EQ(shaderAttributeLocation(p, "texCoord3"), std::strcmp(name, "basicGrainShader") == 0 ? 4 : -1);
        shaderRelease(p);
    }
    EXPECT_EQ(shaderCacheCount(), 0);
}

// Every program of the table has both source files in the resources, and builds and links
// without a log line.
TEST_F(ShaderTest, EveryProgramOfTheTableHasSourcesAndBuildsCleanly) {
    for (const ShaderProgramSpec& spec : shaderProgramTable()) {
        SCOPED_TRACE(spec.name);
        EXPECT_FALSE(shaderLoadSource(spec.vertexFile).empty()) << spec.vertexFile << " is missing";
        EXPECT_FALSE(shaderLoadSource(spec.fragmentFile).empty()) << spec.fragmentFile << " is missing";
        // Capture starts after the two direct loads, so only lines logged while building the
        // program count here.
        core::LogCapture log;
        ShaderProgram* p = shaderGet(spec.name);
        // Not an ASSERT, so one program that fails to build does not hide the rows after it. The
        // release below then receives null, which is allowed.
        EXPECT_NE(p, nullptr);
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        shaderRelease(p);
    }
    EXPECT_EQ(shaderCacheCount(), 0);
}

TEST_F(ShaderTest, TableRowsAreUniqueAndUseTheAttributeSets) {
    const auto& table = shaderProgramTable();
    // Pins the size of the table: adding or removing a program means changing this number too.
    EXPECT_EQ(table.size(), 37u);
    for (size_t i = 0; i < table.size(); i++) {
        // Compares each pair of rows once. A duplicate name would make a lookup by name ambiguous.
        for (size_t j = i + 1; j < table.size(); j++) EXPECT_STRNE(table[i].name, table[j].name);
        // Fatal, because the next line reads element 0.
        ASSERT_FALSE(table[i].attributes.empty());
        EXPECT_STREQ(table[i].attributes[0], "position");
    }
    // "layersAlphaShader" shares the grain vertex file but binds only the plain set.
    const ShaderProgramSpec* alpha = shaderProgramSpec("layersAlphaShader");
    ASSERT_NE(alpha, nullptr);
    EXPECT_STREQ(alpha->vertexFile, "layers-grain.vsh");
    EXPECT_EQ(alpha->attributes.size(), 2u);
    EXPECT_EQ(shaderProgramSpec("noSuchShader"), nullptr);
    EXPECT_EQ(shaderProgramSpec(nullptr), nullptr);
}

TEST_F(ShaderTest, ProgramsAreSharedAndCounted) {
    ShaderProgram* a = shaderGet("colorShader");
    ShaderProgram* b = shaderGet("colorShader");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount, 2);
    EXPECT_EQ(shaderCacheCount(), 1);
    // The GL name is copied while the record is held, since the record must not be read after its
    // last release.
    GLuint gl = a->program;
    shaderRelease(a);
    EXPECT_TRUE(glIsProgram(gl));
    EXPECT_EQ(shaderCacheCount(), 1);
    shaderRelease(b);
    // Holds only if the program is not current: GL merely flags a current program for deletion and
    // goes on reporting it as a program. Nothing in this test calls shaderUse.
    EXPECT_FALSE(glIsProgram(gl));
    EXPECT_EQ(shaderCacheCount(), 0);
    shaderRelease(nullptr);

    // Uniform locations are cached, absent ones included.
    ShaderProgram* p = shaderGet("basicShader");
    ASSERT_NE(p, nullptr);
    EXPECT_GE(shaderUniformLocation(p, "color"), 0);
    EXPECT_EQ(shaderUniformLocation(p, "color9"), -1);
    // The failed lookup leaves an entry holding -1, so an absent uniform is remembered just like a
    // present one.
    EXPECT_EQ(p->uniforms.count("color9"), 1u);
    shaderRelease(p);
}

TEST_F(ShaderTest, UnknownAndUnbuildableNamesGiveNull) {
    core::LogCapture log;
    EXPECT_EQ(shaderGet("noSuchShader"), nullptr);
    EXPECT_EQ(shaderGet(nullptr), nullptr);
    // Names of the vocabulary that have no program here.
    EXPECT_EQ(shaderGet("smudgeShader"), nullptr);
    EXPECT_EQ(shaderGet("darkenShader"), nullptr);
    // A null result leaves no cache entry behind, so the caller has nothing to release.
    EXPECT_EQ(shaderCacheCount(), 0);
}

// Gives a test its own source folder under a temporary directory. Files written with source() take
// effect once the test passes folder_ to shaderSetFolder. The members live until after TearDown,
// so the default folder is back in use before the directory object is destroyed.
class ShaderFolderTest : public ShaderTest {
protected:
    void SetUp() override {
        ShaderTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked again
        // here.
        if (IsSkipped()) return;
        folder_ = (dir_.path() / "shaders").string() + "/";
    }
    void source(const std::string& name, const std::string& text) { enginetest::writeFile(dir_.path() / "shaders" / name, text); }
    enginetest::TempDir dir_;
    std::string folder_;
};

// Declares no varyings, so it can be linked with the fragment sources below without matching
// declarations.
const char* kVertex = "attribute vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

TEST_F(ShaderFolderTest, CompileAndLinkFailuresAreLoggedAndNotCached) {
    source("color.vsh", kVertex);
    // Only the fragment source is wrong, through an undeclared identifier. The log must show the
    // compile error and also the link failure that follows from it, with the program's table name.
    source("color.fsh", "precision mediump float;\nvoid main() { gl_FragColor = vec4(undefinedThing); }\n");
    shaderSetFolder(folder_.c_str());
    core::LogCapture log;
    EXPECT_EQ(shaderGet("colorShader"), nullptr);
    EXPECT_TRUE(log.contains("Failed to compile fragment shader"));
    EXPECT_TRUE(log.contains("Failed to link program colorShader"));
    EXPECT_EQ(shaderCacheCount(), 0);
}

TEST_F(ShaderFolderTest, IncludesExpandAndBadIncludesFail) {
    source("common.glsl", "precision mediump float;\nuniform vec4 color;\n");
    source("color.vsh", kVertex);
    // The directive is indented on purpose: leading blanks must be accepted. The whole line is
    // replaced by the included text, without an extra blank line, as the expected string below
    // shows.
    source("color.fsh", "  #include \"common.glsl\"\nvoid main() { gl_FragColor = color; }\n");
    source("loop.glsl", "#include \"loop.glsl\"\n");
    source("bad.fsh", "#include \"loop.glsl\"\n");
    source("missing.fsh", "#include \"nowhere.glsl\"\n");
    shaderSetFolder(folder_.c_str());
    EXPECT_EQ(shaderLoadSource("color.fsh"),
              "precision mediump float;\nuniform vec4 color;\nvoid main() { gl_FragColor = color; }\n");
    core::LogCapture log;
    // One failed include, however deep, empties the whole result instead of leaving partial
    // source.
    EXPECT_EQ(shaderLoadSource("bad.fsh"), "");  // a cycle ends at the depth limit
    EXPECT_EQ(shaderLoadSource("missing.fsh"), "");
    EXPECT_TRUE(log.contains("nowhere.glsl"));
    // The uniform color is declared only in common.glsl, so a successful build shows that the
    // expanded text is what reaches the compiler.
    ShaderProgram* p = shaderGet("colorShader");
    ASSERT_NE(p, nullptr);
    shaderRelease(p);
}

TEST_F(ShaderFolderTest, ChangingTheFolderRebuildsInPlace) {
    ShaderProgram* p = shaderGet("colorShader");
    ASSERT_NE(p, nullptr);
    GLuint before = p->program;
    shaderSetFolder(nullptr);  // the default already: nothing rebuilt
    EXPECT_EQ(p->program, before);
    EXPECT_TRUE(glIsProgram(before));

    source("color.vsh", kVertex);
    source("color.fsh", "precision mediump float;\nuniform vec4 color;\nvoid main() { gl_FragColor = color.bgra; }\n");
    shaderSetFolder(folder_.c_str());
    EXPECT_STREQ(shaderFolder(), folder_.c_str());
    EXPECT_EQ(p->refCount, 1);  // holders keep the same record and count
    // The new name is not compared with the old one, because GL may reuse a name that has been
    // deleted.
    EXPECT_NE(p->program, 0u);
    EXPECT_TRUE(glIsProgram(p->program));
    EXPECT_EQ(shaderGet("colorShader"), p);
    EXPECT_EQ(p->refCount, 2);
    // The folder is compared by its text, not by its pointer, so setting an equal string must not
    // trigger a rebuild.
    std::string same = folder_;  // a different string with the same text
    GLuint rebuilt = p->program;
    shaderSetFolder(same.c_str());
    EXPECT_EQ(p->program, rebuilt);
    // Two releases match the two shaderGet calls; the rebuild itself took no reference.
    shaderRelease(p);
    shaderRelease(p);
    EXPECT_EQ(shaderCacheCount(), 0);
}

TEST_F(ShaderTest, DeletingWithoutTheGLContextIsSkipped) {
    ShaderProgram* p = shaderGet("colorShader");
    ASSERT_NE(p, nullptr);
    GLuint gl = p->program;
    // With the flag off, the release must still drop the cache entry but leave the GL object
    // alone. The checks up to the line that turns the flag on again are non-fatal, so a failure
    // cannot leave it off for later tests. The surviving program is then deleted by hand.
    engineSetGLAlive(false);
    core::LogCapture log;
    shaderRelease(p);
    EXPECT_TRUE(log.contains("Not initialized: prevent from deleting GL object."));
    engineSetGLAlive(true);
    EXPECT_TRUE(glIsProgram(gl));
    EXPECT_EQ(shaderCacheCount(), 0);
    glDeleteProgram(gl);
}

// ---- Drawing with the shipped programs ----------------------------------------------------

// The engine's usual draw: projection (0, W, H, 0, 1, 100), model-view translated by
// (0, 0, -1), a strip at (0, H), (W, H), (0, 0), (W, 0) with texture coordinates (0, 0),
// (1, 0), (0, 1), (1, 1) (the texture's row 0 lands at the bottom), then draw.
void drawQuad(ShaderProgram* p, float w, float h, const float* texCoords1 = nullptr) {
    shaderUse(p);
    ffSelectMatrix(FFMatrix::Projection);
    ffOrtho(0, w, h, 0, 1, 100);
    ffSelectMatrix(FFMatrix::ModelView);
    ffIdentity();
    // With the near plane at distance 1, z = -1 puts the quad exactly on that plane, which is
    // still inside the clip volume.
    ffTranslate(0, 0, -1);
    ffSelectMatrix(FFMatrix::None);
    static const float tex[] = {0, 0, 1, 0, 0, 1, 1, 1};
    const float pos[] = {0, h, w, h, 0, 0, w, 0};
    ffVertexPointer(pos, 0, p);
    ffTexCoordPointer(tex, 0, 0, p);
    // Units 1 to 3 share one coordinate set: the caller's if given, otherwise the same corners as
    // unit 0.
    for (int unit = 1; unit <= 3; unit++) ffTexCoordPointer(texCoords1 ? texCoords1 : tex, unit, 0, p);
    ffDrawArrays(GL_TRIANGLE_STRIP, 0, 4, p);
    // The arrays are detached before returning because pos lives on the stack; a pointer kept past
    // this call would dangle.
    ffVertexPointer(nullptr, 0, p);
    for (int unit = 0; unit <= 3; unit++) ffTexCoordPointer(nullptr, unit, 0, p);
}

// Without a name the texture is registered under its GL name, so callers give it back with
// textureReleaseGLName.
GLuint rgbaTexture(int w, int h, const Bytes& px) {
    return textureCreate(nullptr, w, h, GL_RGBA, px.data(), TextureMipmapNone, 0, 0);
}

// Copies the four bytes of one pixel from tightly packed RGBA rows. With w = 4, pixel (2, 0)
// starts at (0 * 4 + 2) * 4 = 8. Whether y counts from the top or the bottom depends on how px was
// read.
Bytes pixel(const Bytes& px, int w, int x, int y) {
    auto at = px.begin() + (y * w + x) * 4;
    return Bytes(at, at + 4);
}

TEST_F(ShaderTest, ColorShaderFillsWithTheColour) {
    gl::Framebuffer& fb = framebuffer(4, 4);
    ShaderProgram* p = shaderGet("colorShader");
    ASSERT_NE(p, nullptr);
    // GL_ONE, GL_ZERO overwrites the target, so its earlier contents do not matter and no clear is
    // needed.
    ffBlendFunc(GL_ONE, GL_ZERO);
    shaderUse(p);
    ffColor(0.2f, 0.4f, 0.6f, 0.8f, 0, p);
    drawQuad(p, 4, 4);
    Bytes out = fb.readPixels();
    // The components were chosen to land on whole bytes, 0.2 * 255 = 51 up to 0.8 * 255 = 204, so
    // the comparison can be exact.
    for (int i = 0; i < 16; i++) EXPECT_EQ(pixel(out, 4, i % 4, i / 4), (Bytes{51, 102, 153, 204}));
    shaderRelease(p);
}

TEST_F(ShaderTest, BasicShaderCopiesExactlyAndScalesByColour) {
    const int w = 5, h = 3;  // odd, not square
    Bytes px;
    // Makes every pixel different, so a shifted, flipped or transposed copy shows up. The last
    // one, i = 14, is (112, 56, 14, 214).
    for (int i = 0; i < w * h; i++) px.insert(px.end(), {uint8_t(i * 8), uint8_t(i * 4), uint8_t(i), uint8_t(200 + i)});
    GLuint t = rgbaTexture(w, h, px);
    gl::Framebuffer& fb = framebuffer(w, h);
    ShaderProgram* p = shaderGet("basicShader");
    ASSERT_NE(p, nullptr);
    ffBlendFunc(GL_ONE, GL_ZERO);
    shaderUse(p);
    ffColor(1, 1, 1, 1, 0, p);
    ffBindTexture(t, 0, p);
    drawQuad(p, w, h);
    EXPECT_EQ(fb.readPixels(false), px);  // bottom row first, like the texture

    ffColor(0.5f, 0.5f, 0.5f, 0.5f, 0, p);
    drawQuad(p, w, h);
    Bytes half = fb.readPixels(false);
    // Halving an odd byte ends in .5, for example 201 / 2 = 100.5, and either 100 or 101 is
    // accepted: both are 0.5 away, just within 0.51.
    for (size_t i = 0; i < px.size(); i++) EXPECT_NEAR(half[i], px[i] / 2.0, 0.51) << i;
    shaderRelease(p);
    textureReleaseGLName(t);
}

TEST_F(ShaderTest, MaskShaderErasesAndPaintsBackWhereTheMaskCovers) {
    const int w = 4, h = 1;
    gl::Framebuffer& fb = framebuffer(w, h);
    // Mask alpha 0, 128, 255, 255 along the row.
    GLuint mask = rgbaTexture(w, h, Bytes{0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 255, 9, 9, 9, 255});
    GLuint base = rgbaTexture(w, h, Bytes(w * h * 4, 40));  // made before binding: creation binds
    ShaderProgram* p = shaderGet("maskShader");
    ASSERT_NE(p, nullptr);

    // The blend modes below keep part of the destination, so each pass has to start from a known
    // fill.
    auto fill = [&](float r, float g, float b, float a) {
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    // Erase (GL_ZERO): transparent where covered.
    fill(1, 1, 1, 1);
    ffBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
    shaderUse(p);
    ffColor(0, 0, 0, 0, 0, p);
    ffBindTexture(0, 0, p);
    ffBindTexture(mask, 1, p);
    drawQuad(p, w, h);
    Bytes erased = fb.readPixels();
    EXPECT_EQ(pixel(erased, w, 0, 0), (Bytes{255, 255, 255, 255}));
    // The alpha of pixel 1: the blend keeps 1 - 128/255 of the white fill, which is 255 - 128 =
    // 127.
    EXPECT_NEAR(erased[4 + 3], 127, 1);
    EXPECT_EQ(pixel(erased, w, 2, 0), (Bytes{0, 0, 0, 0}));

    // Paint back (GL_ONE) the base colour where covered.
    fill(0, 0, 0, 0);
    ffBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Alpha 0 in this colour selects the plain colour as the source instead of the base texture.
    ffColor(1, 0.5f, 0, 0, 0, p);  // base colour, no base texture
    drawQuad(p, w, h);
    Bytes painted = fb.readPixels();
    EXPECT_EQ(pixel(painted, w, 0, 0), (Bytes{0, 0, 0, 0}));
    // Full coverage gives the base colour with alpha 255; green is 0.5 * 255 = 127.5, expected as
    // 128.
    EXPECT_EQ(pixel(painted, w, 3, 0), (Bytes{255, 128, 0, 255}));
    EXPECT_NEAR(painted[4 + 0], 128, 1);

    // With a base texture (color.a = 1) the texture is painted back instead.
    fill(0, 0, 0, 0);
    ffColor(0, 0, 0, 1, 0, p);
    ffBindTexture(base, 0, p);
    drawQuad(p, w, h);
    EXPECT_EQ(pixel(fb.readPixels(), w, 2, 0), (Bytes{40, 40, 40, 40}));
    shaderRelease(p);
    textureReleaseGLName(mask);
    textureReleaseGLName(base);
    // Unbinds both units so that later tests do not inherit them. No program is passed because p
    // has already been released.
    ffBindTexture(0, 1, nullptr);
    ffBindTexture(0, 0, nullptr);
}

TEST_F(ShaderTest, BasicGrainShaderModulatesByActiveSlots) {
    const int w = 2, h = 1;
    gl::Framebuffer& fb = framebuffer(w, h);
    GLuint layer = rgbaTexture(w, h, Bytes{200, 100, 0, 200, 200, 100, 0, 200});
    // A single-channel grain: alpha 255 on the left, 64 on the right.
    const uint8_t grainPx[] = {255, 64};
    GLuint grain = textureCreate("test-grain", w, h, GL_ALPHA, grainPx, TextureMipmapNone, 0, 0);
    ShaderProgram* p = shaderGet("basicGrainShader");
    ASSERT_NE(p, nullptr);
    ffBlendFunc(GL_ONE, GL_ZERO);
    shaderUse(p);
    ffColor(1, 1, 1, 1, 0, p);
    ffBindTexture(layer, 0, p);
    ffBindTexture(grain, 1, p);
    ffBindTexture(0, 2, p);
    ffBindTexture(0, 3, p);

    struct Case {
        const char* what;
        float factor;
        Bytes left, right;
        int tolerance;
    };
    // The expected values follow layer * (1 - factor + factor * grain). On the right the grain is
    // 64 / 255 = 0.251, so factor 1 turns 200 into 50 and factor 0.5 scales by 0.625, turning 200
    // into 125 and 100 into about 63. The tolerance of 1 absorbs rounding.
    const Case cases[] = {
        {"inactive slot leaves the layer", 0.0f, {200, 100, 0, 200}, {200, 100, 0, 200}, 0},
        {"full plain grain multiplies", 1.0f, {200, 100, 0, 200}, {50, 25, 0, 50}, 1},
        {"half factor mixes", 0.5f, {200, 100, 0, 200}, {125, 63, 0, 125}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Colour 1 carries one factor per grain slot. Only the first is set, matching units 2 and
        // 3, which have no texture bound.
        ffColor(c.factor, 0, 0, 0, 1, p);  // factors, code 0
        ffColor(0, 0, 0, 0, 2, p);         // plain modes, single-channel
        drawQuad(p, w, h);
        Bytes out = fb.readPixels();
        for (int k = 0; k < 4; k++) {
            EXPECT_NEAR(out[size_t(k)], c.left[size_t(k)], c.tolerance) << k;
            // The right pixel starts at byte 4 of the two-pixel row.
            EXPECT_NEAR(out[size_t(4 + k)], c.right[size_t(k)], c.tolerance) << k;
        }
        for (int x = 0; x < w; x++)
            for (int k = 0; k < 3; k++) EXPECT_LE(out[size_t(x * 4 + k)], out[size_t(x * 4 + 3)]);  // stays premultiplied
    }
    shaderRelease(p);
    textureReleaseGLName(layer);
    textureRelease("test-grain");
    for (int u = 3; u >= 0; u--) ffBindTexture(0, u, nullptr);
}

}  // namespace
