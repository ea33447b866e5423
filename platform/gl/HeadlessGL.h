#pragma once
// The process's headless GL: one surfaceless context, made current on first use on the
// calling thread, with a default framebuffer object of a chosen size. Engine tests and the
// headless backend draw through it.
//
//   gl::HeadlessGL& gl = gl::HeadlessGL::shared();
//   if (!gl.available()) GTEST_SKIP() << gl.error();
//   gl.defaultFramebuffer(256, 256).bind();

#include <memory>
#include <string>

#include "platform/gl/Context.h"
#include "platform/gl/Framebuffer.h"

namespace gl {

class HeadlessGL {
public:
    static HeadlessGL& shared();

    bool available() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    Context* context() const { return context_.get(); }
    // Makes the context current on the calling thread.
    bool makeCurrent();

    // The framebuffer object that stands for the default framebuffer, resized (and cleared)
    // when the size changes. Bind it before drawing.
    Framebuffer& defaultFramebuffer(int width, int height);
    Framebuffer* currentDefaultFramebuffer() const { return framebuffer_.get(); }

private:
    HeadlessGL();
    std::unique_ptr<Context> context_;
    std::unique_ptr<Framebuffer> framebuffer_;
    std::string error_;
};

}  // namespace gl
