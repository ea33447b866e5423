#pragma once
// A framebuffer object with an RGBA8 texture as its colour attachment. It keeps its pixels
// between frames; the engine draws into it as its "default framebuffer" and a window or
// test reads it back.

#include <cstdint>
#include <vector>

#include "platform/gl/GL.h"

namespace gl {

class Framebuffer {
public:
    // Needs a current context. The new pixels are transparent black.
    Framebuffer(int width, int height);
    ~Framebuffer();
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    bool complete() const { return complete_; }
    int width() const { return width_; }
    int height() const { return height_; }
    GLuint framebuffer() const { return framebuffer_; }
    GLuint texture() const { return texture_; }

    // Binds the framebuffer and sets the viewport to its size.
    void bind() const;
    // New storage (transparent black) when the size changes.
    void resize(int width, int height);
    // RGBA bytes, top row first unless asked for GL's bottom-row-first order. Keeps the
    // current framebuffer binding.
    std::vector<uint8_t> readPixels(bool topRowFirst = true) const;

private:
    void allocate();
    int width_;
    int height_;
    GLuint framebuffer_ = 0;
    GLuint texture_ = 0;
    bool complete_ = false;
};

}  // namespace gl
