/*
 * Checks the helpers that imitate fixed-function OpenGL on top of shaders: matrix stacks of one
 * level, numbered attribute names, blend state, the saved default framebuffer and pixel transfers
 * to and from textures. The matrix calls act on whichever matrix was selected last, and that
 * selection persists between calls, so a test selects before it multiplies. The two FixedFunction
 * tests only compute on values, while the GLUtilsTest ones use the GL context and framebuffer that
 * their fixture supplies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/gl_utils.h"
#include "engine/shaders.h"
#include "tests/engine/support/engine_test_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes a snapshot of the 16 numbers, which later matrix calls cannot change. It must not be given
// FFMatrix::None, whose pointer is null.
std::vector<float> values(FFMatrix m) {
    const float* v = ffMatrixValues(m);
    return std::vector<float>(v, v + 16);
}

TEST(FixedFunction, OrthoTranslateScaleAndIdentity) {
    ffSelectMatrix(FFMatrix::Projection);
    ffOrtho(0, 200, 100, 0, 1, 100);
    // Column-major, so elements 12 to 14 hold the translation. Bottom is 100 and top is 0, which
    // makes the y scale 2 / (0 - 100): y = 0 lands on 1 and y = 100 on -1, putting the origin at
    // the top left.
    const std::vector<float> ortho = {2.0f / 200, 0, 0, 0, 0, 2.0f / -100, 0, 0, 0, 0, -2.0f / 99, 0,
                                      -1, 1, -101.0f / 99, 1};
    EXPECT_EQ(values(FFMatrix::Projection), ortho);

    ffSelectMatrix(FFMatrix::ModelView);
    ffIdentity();
    ffScale(2, 3, 4);
    ffTranslate(1, 1, -1);  // post-multiplied: the translation is scaled
    // The last column shows the order of multiplication: (1, 1, -1) scaled by (2, 3, 4) is (2, 3,
    // -4). The other order would leave (1, 1, -1).
    EXPECT_EQ(values(FFMatrix::ModelView),
              (std::vector<float>{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 3, -4, 1}));

    // With no matrix selected the operations change nothing.
    ffSelectMatrix(FFMatrix::None);
    ffIdentity();
    ffTranslate(5, 5, 5);
    ffOrtho(0, 1, 0, 1, 0, 1);
    EXPECT_EQ(values(FFMatrix::Projection), ortho);
    EXPECT_EQ(values(FFMatrix::ModelView)[12], 2);
    EXPECT_EQ(ffMatrixValues(FFMatrix::None), nullptr);
}

// Index 0 gets no suffix, so the first unit uses the plain name and numbering becomes visible from
// 1 on.
TEST(FixedFunction, IndexedNames) {
    EXPECT_STREQ(ffIndexedName("texCoord", 0), "texCoord");
    EXPECT_STREQ(ffIndexedName("texCoord", 3), "texCoord3");
    EXPECT_STREQ(ffIndexedName("inputImageTexture", 12), "inputImageTexture12");
}

class GLUtilsTest : public enginetest::GLTest {};

TEST_F(GLUtilsTest, BlendFunctionSwitchesBlendingAndResetsLeftoverState) {
    // State an earlier draw may leave: a brush's GL_MAX and a fill's colour mask.
    glBlendEquation(GL_MAX);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    ffBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint v = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &v);
    EXPECT_EQ(v, GL_ONE);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &v);
    EXPECT_EQ(v, GL_ONE_MINUS_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &v);
    EXPECT_EQ(v, GL_FUNC_ADD);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);

    // One times the source plus zero times the target is a plain overwrite, so blending is
    // switched off for this pair.
    ffBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    ffBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    ffBlendFunc(GL_ONE, GL_ZERO);  // stays off for the next draw
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(GLUtilsTest, DefaultFramebufferIsTheOneBoundAtSave) {
    // The fixture's framebuffer is not number 0, so code that simply bound 0 as the default would
    // fail here.
    GLuint host = framebuffer().framebuffer();
    ASSERT_NE(host, 0u);
    saveDefaultFramebuffer();
    EXPECT_EQ(defaultFramebuffer(), host);
    gl::Framebuffer other(4, 4);
    other.bind();
    bindDefaultFramebuffer();
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(GLuint(binding), host);
}

TEST_F(GLUtilsTest, PixelTexturesArePlainAndMoveThroughReadAndWrite) {
    PixelTexture t = pixelTextureCreate(3, 2, GL_RGBA, nullptr, 1);
    ASSERT_NE(t.name, 0u);
    EXPECT_EQ(t.backed, 0);
    Bytes px(3 * 2 * 4);
    // The 24 bytes run from 0 to 207 without a repeat, so a misplaced byte or row is noticed.
    for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t(i * 9);
    EXPECT_EQ(pixelTextureRead(t.name, px.data(), 0), 0);  // not buffer-backed: callers fall back
    EXPECT_EQ(pixelTextureWrite(t.name, px.data(), 0, 0, 3, 2), 0);

    glBindTexture(GL_TEXTURE_2D, t.name);
    // A null pointer gives the texture storage but no defined contents; the pixels read back below
    // must come from the write.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 3, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    textureWritePixels(t.name, px.data(), 0, 0, 3, 2);
    Bytes back(px.size()), flipped(px.size());
    ASSERT_TRUE(textureReadPixels(t.name, 3, 2, back.data(), false));
    EXPECT_EQ(back, px);
    ASSERT_TRUE(textureReadPixels(t.name, 3, 2, flipped.data(), true));
    // A row is 3 pixels of 4 bytes, so the flip swaps the two blocks of 12 bytes.
    EXPECT_EQ(Bytes(flipped.begin(), flipped.begin() + 12), Bytes(px.begin() + 12, px.end()));
    EXPECT_EQ(Bytes(flipped.begin() + 12, flipped.end()), Bytes(px.begin(), px.begin() + 12));

    // A rectangle write lands at its place; a one-row read flipped equals the plain read.
    const Bytes patch = {1, 2, 3, 4};
    textureWritePixels(t.name, patch.data(), 2, 1, 1, 1);
    ASSERT_TRUE(textureReadPixels(t.name, 3, 2, back.data(), false));
    // Pixel (2, 1) starts at byte (1 * 3 + 2) * 4 = 20, the last four of the 24.
    EXPECT_EQ(Bytes(back.begin() + 20, back.end()), patch);
    Bytes row(3 * 4), rowFlipped(3 * 4);
    ASSERT_TRUE(textureReadPixels(t.name, 3, 1, row.data(), false));
    ASSERT_TRUE(textureReadPixels(t.name, 3, 1, rowFlipped.data(), true));
    EXPECT_EQ(row, rowFlipped);

    // The caller's framebuffer binding survives a read.
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(GLuint(binding), framebuffer().framebuffer());
    pixelTextureDelete(t.name);
    EXPECT_FALSE(glIsTexture(t.name));
}

TEST_F(GLUtilsTest, PointersForAttributesTheProgramDoesNotBindAreHarmless) {
    ShaderProgram* p = shaderGet("basicShader");
    ASSERT_NE(p, nullptr);
    shaderUse(p);
    // GL keeps an error until it is read. Older ones are drained here so that the check at the end
    // reports just the pointer calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    const float coords[8] = {};
    // GL gives location -1 for an attribute that the program lacks, and using it as an index
    // raises GL_INVALID_VALUE. The helpers have to leave such attributes out.
    ffTexCoordPointer(coords, 3, 0, p);       // "texCoord3": not bound by basicShader
    ffColorPointer(coords, 0, 0, p);          // "colorPointer": not bound either
    ffColor(1, 1, 1, 1, 7, p);                // uniform "color7" does not exist
    ffTexCoordPointer(nullptr, 1, 0, p);
    ffVertexPointer(nullptr, 0, nullptr);     // no program: nothing
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    shaderRelease(p);
}

}  // namespace
