/*
 * Keeps a colour texture and the framebuffer object that draws into it, and copies the pixels back
 * to memory. The constructor and resize both go through allocate, which gives the texture new
 * storage and clears it. Allocation and reading restore the caller's framebuffer binding, while
 * bind deliberately changes it. Every GL call here, the destructor's included, needs the owning
 * context to be current.
 */
#include "platform/gl/Framebuffer.h"

#include <cstring>

namespace gl {

Framebuffer::Framebuffer(int width, int height) : width_(width), height_(height) { allocate(); }

Framebuffer::~Framebuffer() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (texture_) glDeleteTextures(1, &texture_);
}

void Framebuffer::allocate() {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    // The GL names are made once and reused, so a resize does not change what texture() and
    // framebuffer() return.
    if (!texture_) glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The default minifying filter expects mipmaps; with only level 0 present the texture would be
    // incomplete when sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (!framebuffer_) glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete_) {
        // glClear obeys the scissor and colour mask, so both are opened first. These settings, the
        // clear colour and the texture binding are not restored.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
}

void Framebuffer::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
}

void Framebuffer::resize(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    allocate();
}

std::vector<uint8_t> Framebuffer::readPixels(bool topRowFirst) const {
    std::vector<uint8_t> px(size_t(width_) * size_t(height_) * 4);
    if (px.empty()) return px;
    GLint previous = 0, packAlignment = 4;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // Rows must be tightly packed to fit px: at width 3 a row is 12 bytes, but an alignment of 8
    // would space rows 16 apart.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    if (topRowFirst) {
        size_t row = size_t(width_) * 4;
        std::vector<uint8_t> tmp(row);
        // Swaps rows from the outside in; with height 5, rows 0 and 4, then 1 and 3, while row 2
        // stays.
        for (int y = 0; y < height_ / 2; y++) {
            uint8_t* a = px.data() + size_t(y) * row;
            uint8_t* b = px.data() + size_t(height_ - 1 - y) * row;
            std::memcpy(tmp.data(), a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, tmp.data(), row);
        }
    }
    return px;
}

}  // namespace gl
