/*
 * Draws GL content into a framebuffer that is kept between frames and hands its texture to the
 * layer. display() binds the drawable, runs drawRect and publishes the result; displaying_ turns a
 * nested call into a request for a later commit.
 */
#include "platform/ui/GLView.h"

#include <cmath>

#include "platform/core/Log.h"
#include "platform/ui/Backend.h"
#include "platform/ui/CommitLoop.h"

namespace ui {

GLView::GLView() { setOpaque(true); }

GLView::~GLView() {
    if (fbo_ && GLContext::mainContext().makeCurrent()) fbo_.reset();
    else fbo_.release();  // no context left to delete it in (process exit)
}

// Rounded to whole pixels: 100.3 points at scale 2 is 200.6, so 201.
int GLView::drawableWidth() const { return std::max(0, int(std::lround(bounds().size.width * contentScaleFactor()))); }
int GLView::drawableHeight() const { return std::max(0, int(std::lround(bounds().size.height * contentScaleFactor()))); }

bool GLView::bindDrawable() {
    if (!GLContext::mainContext().makeCurrent()) {
        core::logTagged("UI", "GLView: no GL context");
        return false;
    }
    int w = drawableWidth(), h = drawableHeight();
    // An empty view has no drawable to bind, so display() stops before drawing; an existing
    // framebuffer is left as it was.
    if (w <= 0 || h <= 0) return false;
    if (!fbo_) fbo_ = std::make_unique<gl::Framebuffer>(w, h);
    else if (fbo_->width() != w || fbo_->height() != h) fbo_->resize(w, h);
    fbo_->bind();
    return fbo_->complete();
}

void GLView::drawRect(const gfx::Rect& rect) {
    if (auto d = delegate_.lock()) d->glkView_drawInRect(*this, rect);
}

void GLView::setNeedsDisplay() {
    if (!enableSetNeedsDisplay_) return;
    View::setNeedsDisplay();
}

void GLView::displayNow() {
    // Cleared before drawing, so a redraw asked for during the draw is not lost.
    needsDisplayFlag_ = false;
    display();
}

void GLView::display() {
    if (displaying_) {
        // Asked again from inside a draw: draw once more at the next commit.
        requested_ = true;
        // Calls the base class so the request gets through even when enableSetNeedsDisplay_ is
        // off.
        View::setNeedsDisplay();
        return;
    }
    if (!bindDrawable()) return;
    displaying_ = true;
    requested_ = false;
    drawRect(bounds());
    displaying_ = false;
    ++displays_;
    // drawRect may have left another framebuffer bound.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_->framebuffer());
    glFlush();
    layer()->setTextureContents(TextureContents{fbo_->texture(), fbo_->width(), fbo_->height(), true});
}

gfx::ImageRef GLView::snapshot() {
    if (!fbo_ || !GLContext::mainContext().makeCurrent()) return nullptr;
    auto bytes = fbo_->readPixels(true);
    return gfx::Image::fromRGBA(bytes.data(), fbo_->width(), fbo_->height(), 0, contentScaleFactor());
}

}  // namespace ui
