#include "platform/gl/HeadlessGL.h"

#include <cstdlib>

namespace gl {

HeadlessGL& HeadlessGL::shared() {
    // Never destroyed: GL objects of static lifetime elsewhere may outlive main().
    static HeadlessGL* instance = new HeadlessGL;
    instance->makeCurrent();
    return *instance;
}

HeadlessGL::HeadlessGL() {
#if defined(__SANITIZE_THREAD__)
    // llvmpipe's rasteriser threads are not instrumented, so ThreadSanitizer reports races
    // inside Mesa's own locking. Rasterise on the calling thread in that build.
    setenv("LP_NUM_THREADS", "0", 0);
#endif
    context_ = Context::createSurfaceless(&error_);
}

bool HeadlessGL::makeCurrent() { return context_ && (context_->isCurrent() || context_->makeCurrent()); }

Framebuffer& HeadlessGL::defaultFramebuffer(int width, int height) {
    if (!framebuffer_)
        framebuffer_ = std::make_unique<Framebuffer>(width, height);
    else
        framebuffer_->resize(width, height);
    return *framebuffer_;
}

}  // namespace gl
