/*
 * Checks the shared headless GL context and its default framebuffer by clearing regions and
 * reading the pixels back. The helper hands out one shared instance, so GL state can outlive a
 * test; the framebuffer test therefore binds its target first and turns the scissor test off after
 * use. Both tests assert availability again, because the helper's expectation records a failure
 * without stopping the test.
 */
#include <gtest/gtest.h>

#include "platform/gl/HeadlessGL.h"

namespace {

gl::HeadlessGL& context() {
    gl::HeadlessGL& g = gl::HeadlessGL::shared();
    EXPECT_TRUE(g.available()) << g.error();
    return g;
}

TEST(HeadlessGL, SurfacelessContextIsES3AndCurrent) {
    gl::HeadlessGL& g = context();
    ASSERT_TRUE(g.available());
    EXPECT_TRUE(g.context()->isCurrent());
    EXPECT_EQ(g.context()->clientVersion(), 3);
    EXPECT_NE(g.context()->glVersion().find("OpenGL ES 3"), std::string::npos) << g.context()->glVersion();
    EXPECT_FALSE(g.context()->hasExtension("GL_EXT_no_such"));
}

TEST(HeadlessGL, DefaultFramebufferKeepsPixelsAndReadsBothRowOrders) {
    gl::HeadlessGL& g = context();
    ASSERT_TRUE(g.available());
    gl::Framebuffer& fb = g.defaultFramebuffer(3, 2);
    ASSERT_TRUE(fb.complete());
    fb.bind();
    EXPECT_EQ(fb.readPixels(), std::vector<uint8_t>(3 * 2 * 4, 0));  // starts transparent

    // Bottom row red, top row blue (GL's row 0 is the bottom).
    glEnable(GL_SCISSOR_TEST);
    // glClear respects the scissor box, so this clear colours one row of three pixels.
    glScissor(0, 0, 3, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 1, 3, 1);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    // Another framebuffer in between does not disturb it.
    GLuint other = 0;
    glGenFramebuffers(1, &other);
    glBindFramebuffer(GL_FRAMEBUFFER, other);
    std::vector<uint8_t> top = fb.readPixels(true);
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    // Reading must put back the binding it found.
    EXPECT_EQ(GLuint(binding), other);
    glDeleteFramebuffers(1, &other);

    const std::vector<uint8_t> blue = {0, 0, 255, 255}, red = {255, 0, 0, 255};
    for (int x = 0; x < 3; x++) {
        EXPECT_EQ(std::vector<uint8_t>(top.begin() + x * 4, top.begin() + x * 4 + 4), blue);
        // A row is 3 x 4 = 12 bytes, so the second row starts at offset 12.
        EXPECT_EQ(std::vector<uint8_t>(top.begin() + 12 + x * 4, top.begin() + 12 + x * 4 + 4), red);
    }
    std::vector<uint8_t> bottom = fb.readPixels(false);
    EXPECT_EQ(std::vector<uint8_t>(bottom.begin(), bottom.begin() + 4), red);

    fb.resize(4, 4);
    EXPECT_EQ(fb.width(), 4);
    EXPECT_EQ(fb.readPixels(), std::vector<uint8_t>(4 * 4 * 4, 0));
}

}  // namespace
