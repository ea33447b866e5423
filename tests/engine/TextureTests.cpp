#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gl_utils.h"
#include "engine/png_codec.h"
#include "engine/textures.h"
#include "platform/core/Log.h"
#include "tests/engine/support/engine_test_env.h"
#include "tests/engine/support/png_fixtures.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

class TextureTest : public enginetest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (IsSkipped()) return;
        useResources(resources_.path());
        baseline_ = textureRegistryCount();  // a failed test before may have left entries
    }
    void TearDown() override {
        if (!IsSkipped()) {
            EXPECT_EQ(textureRegistryCount(), baseline_) << "the test left textures registered";
        }
        GLTest::TearDown();
    }
    void asset(const std::string& name, const Bytes& bytes) {
        enginetest::writeFile(resources_.path() / "assets" / name, bytes);
    }
    // An RGBA image whose pixel (x, y) encodes its position: (x, y, 7, 255).
    static Bytes positions(int w, int h) {
        Bytes px;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) px.insert(px.end(), {uint8_t(x), uint8_t(y), 7, 255});
        return px;
    }
    // Reads an RGBA texture back in its own row order (row 0 = the first uploaded row).
    static Bytes readBack(GLuint texture, int w, int h) {
        Bytes out(size_t(w) * size_t(h) * 4);
        EXPECT_TRUE(textureReadPixels(texture, w, h, out.data(), false));
        return out;
    }
    static GLint level(GLuint texture, GLenum what) {
        GLint v = -1;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexParameteriv(GL_TEXTURE_2D, what, &v);
        return v;
    }
    enginetest::TempDir resources_;
    int baseline_ = 0;
};

TEST_F(TextureTest, LoadTakesReferencesAndReleaseDeletesAtZero) {
    asset("grains/a.png", enginetest::makeRGBAPng(4, 4, positions(4, 4)));
    GLuint t = textureLoad("grains/a.png");
    ASSERT_NE(t, 0u);
    EXPECT_EQ(textureLoad("grains/a.png"), t);  // uploaded once
    EXPECT_EQ(textureRetain("grains/a.png"), t);
    EXPECT_EQ(textureReferenceCount("grains/a.png"), 3);
    EXPECT_EQ(textureFormat("grains/a.png"), GLenum(GL_RGBA));
    EXPECT_EQ(textureWidth("grains/a.png"), 4);
    EXPECT_EQ(textureHeight("grains/a.png"), 4);
    EXPECT_EQ(readBack(t, 4, 4), positions(4, 4));  // file's top row is the texture's row 0
    EXPECT_EQ(level(t, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(level(t, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    textureRelease("grains/a.png");
    textureRelease("grains/a.png");
    EXPECT_TRUE(glIsTexture(t));
    textureRelease("grains/a.png");
    EXPECT_FALSE(glIsTexture(t));
    EXPECT_EQ(textureReferenceCount("grains/a.png"), 0);
    EXPECT_EQ(textureRetain("grains/a.png"), 0u);
    textureRelease("grains/a.png");  // unknown: nothing
    textureRelease(nullptr);
}

TEST_F(TextureTest, UnnamedTexturesAreRegisteredByTheirGLName) {
    Bytes px = positions(3, 2);
    GLuint t = textureCreate(nullptr, 3, 2, GL_RGBA, px.data(), TextureMipmapNone, 0, 1);
    ASSERT_NE(t, 0u);
    std::string name = textureNameForGLName(t);
    EXPECT_EQ(name, "texture#" + std::to_string(t));
    EXPECT_EQ(textureReferenceCount(name.c_str()), 1);
    EXPECT_EQ(readBack(t, 3, 2), px);
    textureReleaseGLName(t);
    EXPECT_EQ(textureRegistryCount(), baseline_);
    EXPECT_FALSE(glIsTexture(t));
}

TEST_F(TextureTest, RegisteringANameAgainReplacesWithoutLeakingOrLosingReferences) {
    Bytes a = positions(2, 2), b(2 * 2 * 4, 99);
    GLuint first = textureCreate("mask", 2, 2, GL_RGBA, a.data(), 0, 0, 0);
    GLuint second = textureCreate("mask", 2, 2, GL_RGBA, b.data(), 0, 0, 0);
    EXPECT_NE(first, second);
    EXPECT_FALSE(glIsTexture(first));  // the replaced texture is not leaked
    EXPECT_EQ(textureRetain("mask"), second);
    EXPECT_EQ(textureReferenceCount("mask"), 3);  // both creators and the retain
    textureRelease("mask");
    textureRelease("mask");
    EXPECT_TRUE(glIsTexture(second));
    textureRelease("mask");
    EXPECT_FALSE(glIsTexture(second));
}

TEST_F(TextureTest, AspectFitting) {
    struct Case {
        int w, h;
        int expectedH;
        int firstImageRow;  // texture row holding the image's row 0 (negative: rows cropped)
    };
    const Case cases[] = {
        {100, 50, 100, 25},   // 25 transparent rows above and below
        {50, 100, 50, -25},   // keeps rows 25 to 74
        {100, 99, 100, 0},    // r = 1.0101 > 1.01: one transparent last row
        {1000, 991, 991, 0},  // r = 1.0091: unchanged
        {8, 8, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Bytes px;
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) px.insert(px.end(), {uint8_t(y), uint8_t(y >> 8), 0, 255});
        std::string name = "img" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png";
        asset(name, enginetest::makeRGBAPng(c.w, c.h, px));
        GLuint t = textureLoad(name.c_str());
        ASSERT_NE(t, 0u);
        EXPECT_EQ(textureWidth(name.c_str()), c.w);
        ASSERT_EQ(textureHeight(name.c_str()), c.expectedH);
        Bytes back = readBack(t, c.w, c.expectedH);
        for (int row = 0; row < c.expectedH; row++) {
            int imageRow = row - c.firstImageRow;
            const uint8_t* p = back.data() + size_t(row) * size_t(c.w) * 4;
            if (imageRow < 0 || imageRow >= c.h) {
                ASSERT_EQ(p[3], 0) << "row " << row << " should be transparent";
            } else {
                ASSERT_EQ(p[3], 255) << "row " << row;
                ASSERT_EQ(p[0] | p[1] << 8, imageRow) << "row " << row;
            }
        }
        textureRelease(name.c_str());
    }
}

TEST_F(TextureTest, GreyPngIsAnAlphaTextureThatDrawsExactlyAtOddWidth) {
    // 5 x 5 grey (square, so loading keeps it as it is): rows of 5 bytes are not a multiple of 4.
    const int w = 5, h = 5;
    Bytes grey;
    for (int i = 0; i < w * h; i++) grey.push_back(uint8_t(i * 10 + 3));
    asset("dab.png", enginetest::makeGreyPng(w, h, grey));
    GLuint t = textureLoad("dab.png");
    ASSERT_NE(t, 0u);
    EXPECT_EQ(textureFormat("dab.png"), GLenum(GL_ALPHA));

    // Draw it 1:1 into a framebuffer of the same size with a copy program and read back.
    gl::Framebuffer target(w, h);
    target.bind();
    const char* vs = "attribute vec2 p; varying vec2 uv; void main(){ uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }";
    const char* fs = "precision mediump float; varying vec2 uv; uniform sampler2D s; void main(){ gl_FragColor = texture2D(s, uv); }";
    GLuint prog = glCreateProgram();
    for (auto [type, src] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        GLuint sh = glCreateShader(type);
        glShaderSource(sh, 1, &src, nullptr);
        glCompileShader(sh);
        glAttachShader(prog, sh);
        glDeleteShader(sh);
    }
    glBindAttribLocation(prog, 0, "p");
    glLinkProgram(prog);
    glUseProgram(prog);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t);
    glUniform1i(glGetUniformLocation(prog, "s"), 0);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glDisable(GL_BLEND);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glDeleteProgram(prog);
    Bytes out = target.readPixels(false);  // GL row order: texture row 0 at the bottom
    for (int i = 0; i < w * h; i++) {
        ASSERT_EQ(out[size_t(i) * 4 + 3], grey[size_t(i)]) << "pixel " << i;
        ASSERT_EQ(out[size_t(i) * 4 + 0], 0) << "pixel " << i;
    }
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);  // restored for the next upload
    framebuffer().bind();
    textureRelease("dab.png");
}

TEST_F(TextureTest, MipmapChainFromFilesStopsAtTheFirstMissingLevel) {
    asset("dabs/round0.png", enginetest::makeGreyPng(8, 8, Bytes(64, 255)));
    asset("dabs/round1.png", enginetest::makeGreyPng(4, 4, Bytes(16, 128)));
    asset("dabs/round2.png", enginetest::makeGreyPng(2, 2, Bytes(4, 64)));
    // round3.png (1 x 1) is missing: the chain stops at level 2.
    GLuint t = textureLoad("dabs/round0.png", TextureMipmapFromFiles);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(level(t, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(level(t, GL_TEXTURE_MAX_LEVEL), 2);
    textureRelease("dabs/round0.png");

    asset("single0.png", enginetest::makeGreyPng(4, 4, Bytes(16, 255)));
    t = textureLoad("single0.png", TextureMipmapFromFiles);
    EXPECT_EQ(level(t, GL_TEXTURE_MAX_LEVEL), 0);
    // A level above 0 for another mipmap mode, or for an unknown name, does nothing.
    Bytes px(4, 1);
    EXPECT_EQ(textureCreate("single0.png", 1, 1, GL_ALPHA, px.data(), TextureMipmapNone, 1, 0), 0u);
    EXPECT_EQ(textureCreate("unknown", 1, 1, GL_ALPHA, px.data(), TextureMipmapFromFiles, 1, 0), 0u);
    EXPECT_EQ(textureRegistryCount(), baseline_ + 1);
    textureRelease("single0.png");
}

TEST_F(TextureTest, GeneratedMipmaps) {
    asset("paper.png", enginetest::makeRGBAPng(8, 8, positions(8, 8)));
    GLuint t = textureLoad("paper.png", TextureMipmapGenerated);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(level(t, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    textureRelease("paper.png");
}

// A PVR version 3 header for a 4 x 4 PVRTC 4 bpp RGBA texture.
Bytes pvrFile() {
    Bytes b(52 + 8, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(0, 0x03525650);
    put(8, 3);
    put(24, 4);
    put(28, 4);
    put(44, 1);
    return b;
}

TEST_F(TextureTest, MissingAndUnusableAssetsGiveNoTexture) {
    core::LogCapture log;
    EXPECT_EQ(textureLoad("nothing.png"), 0u);
    EXPECT_EQ(textureLoad(nullptr), 0u);

    // A PNG name whose file is missing while the PVR exists: PVRTC is not available here.
    asset("grain.pvr", pvrFile());
    EXPECT_EQ(textureLoad("grain.png"), 0u);
    EXPECT_TRUE(log.contains("not supported"));
    asset("short.pvr", Bytes(10, 0));
    EXPECT_EQ(textureLoad("short.png"), 0u);

    // Names shorter than the suffix do not underflow.
    for (const char* name : {"", "a", "ab"}) EXPECT_EQ(textureLoad(name), 0u) << name;

    // An undecodable PNG registers nothing (a 0 x 0 texture would sample opaque black).
    asset("broken.png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H'});
    EXPECT_EQ(textureLoad("broken.png"), 0u);
    EXPECT_EQ(textureRegistryCount(), baseline_);
}

TEST_F(TextureTest, ReleaseAfterTheGLContextIsGoneDeletesNothing) {
    Bytes px(4, 255);
    GLuint t = textureCreate("Sticker.textureID", 1, 1, GL_RGBA, px.data(), 0, 0, 0);
    engineSetGLAlive(false);
    core::LogCapture log;
    textureRelease("Sticker.textureID");
    EXPECT_TRUE(log.contains("Not initialized: prevent from deleting GL object."));
    EXPECT_EQ(textureRegistryCount(), baseline_);  // the entry is freed all the same
    engineSetGLAlive(true);
    EXPECT_TRUE(glIsTexture(t));
    glDeleteTextures(1, &t);
}

}  // namespace
