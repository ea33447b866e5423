/*
 * Makes OpenGL ES contexts that need no window, and manages which one is current. Creation goes
 * from display to initialisation, API binding, config and context, and stops at the first failure
 * with the EGL error as text. The new context is already current on the calling thread when it is
 * returned. The GL string queries read whatever context is current, so make this one current
 * before calling them.
 */
#include "platform/gl/Context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

#include "platform/gl/GL.h"

namespace gl {

namespace {

// eglGetError reports on the calling thread's latest EGL call and resets the code, so call this
// directly after the failure.
std::string eglErrorText(const char* what) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04x)", what, unsigned(eglGetError()));
    return buf;
}

EGLDisplay surfacelessDisplay() {
    // The core 1.5 entry point first, then the extension of older EGLs.
    EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d != EGL_NO_DISPLAY) return d;
    auto ext = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (ext) return ext(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    return EGL_NO_DISPLAY;
}

}  // namespace

std::unique_ptr<Context> Context::createSurfaceless(std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<Context> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    EGLDisplay display = surfacelessDisplay();
    if (display == EGL_NO_DISPLAY) return fail(eglErrorText("eglGetPlatformDisplay(surfaceless)"));
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return fail(eglErrorText("eglInitialize"));
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail(eglErrorText("eglBindAPI"));

    // No surface is ever made, so any config (or none) will do.
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // With this extension the context can be made from EGL_NO_CONFIG_KHR, and the config search is
    // skipped.
    bool noConfig = extensions && std::strstr(extensions, "EGL_KHR_no_config_context");
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!noConfig) {
        const EGLint attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLint count = 0;
        // eglChooseConfig can succeed with no match, so the count is checked too.
        if (!eglChooseConfig(display, attrs, &config, 1, &count) || count < 1)
            return fail(eglErrorText("eglChooseConfig"));
    }

    auto ctx = std::unique_ptr<Context>(new Context);
    ctx->display_ = display;
    // Tries ES 3 first and falls back to ES 2; clientVersion_ keeps the version requested by the
    // attempt that worked.
    for (int version : {3, 2}) {
        const EGLint attrs[] = {EGL_CONTEXT_CLIENT_VERSION, version, EGL_NONE};
        EGLContext c = eglCreateContext(display, config, EGL_NO_CONTEXT, attrs);
        if (c != EGL_NO_CONTEXT) {
            ctx->context_ = c;
            ctx->clientVersion_ = version;
            break;
        }
    }
    if (!ctx->context_) return fail(eglErrorText("eglCreateContext"));
    // ctx already owns the EGL context here, so a failure destroys it through the destructor.
    if (!ctx->makeCurrent()) return fail(eglErrorText("eglMakeCurrent(no surface)"));
    return ctx;
}

Context::~Context() {
    if (!display_) return;
    if (context_) {
        // EGL puts off destroying a context that is still current, so it is released first when
        // this thread holds it.
        if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    // The display is shared by every context of the process; eglTerminate would pull it
    // from under them, so it is left to the process's end.
}

bool Context::makeCurrent() {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context_)) == EGL_TRUE;
}

void Context::releaseCurrent() {
    // Another context that is current on this thread is left alone.
    if (isCurrent()) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool Context::isCurrent() const { return context_ && eglGetCurrentContext() == context_; }

std::string Context::glRenderer() const {
    auto s = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return s ? s : "";
}

std::string Context::glVersion() const {
    auto s = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return s ? s : "";
}

bool Context::hasExtension(const char* name) const {
    auto s = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!s || !name) return false;
    size_t n = std::strlen(name);
    // Matches whole space-separated names: a search for "GL_OES_foo" passes over "GL_OES_foo_bar",
    // because the character after the match is "_" and not a space or the end.
    for (const char* p = s; (p = std::strstr(p, name)); p += n)
        if ((p == s || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

}  // namespace gl
