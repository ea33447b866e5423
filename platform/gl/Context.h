#pragma once
// An OpenGL ES context on EGL (gl::Context).
//
// Headless: Mesa's surfaceless platform (eglGetPlatformDisplay with
// EGL_PLATFORM_SURFACELESS_MESA), an ES 3 context (ES 2 when 3 cannot be made), current
// with no surface. There is no usable framebuffer 0 then: draw into a gl::Framebuffer.

#include <memory>
#include <string>

namespace gl {

class Context {
public:
    // Null (with the reason in *error when given) when no display or context can be made.
    static std::unique_ptr<Context> createSurfaceless(std::string* error = nullptr);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Makes the context current on the calling thread without a surface.
    bool makeCurrent();
    // Leaves the calling thread without a current context.
    void releaseCurrent();
    bool isCurrent() const;

    int clientVersion() const { return clientVersion_; }  // 3 or 2
    std::string glRenderer() const;                        // GL_RENDERER (context current)
    std::string glVersion() const;                         // GL_VERSION
    bool hasExtension(const char* name) const;             // GL_EXTENSIONS (context current)

private:
    Context() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
    int clientVersion_ = 0;
};

}  // namespace gl
