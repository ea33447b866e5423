#pragma once
// A view drawn with GL: the canvas's stand-in for the platform's GL view.
//
// It draws into a framebuffer object of its own (the drawable: bounds x contentScaleFactor
// pixels, RGBA8) that keeps its pixels between frames, with the main GL context; the layer
// shows the framebuffer's texture (GL's bottom-row-first order). setNeedsDisplay asks for a
// draw at the next commit; display() draws now. A display requested from inside a draw
// (an engine callback asking to redraw) becomes a request for the next commit instead of
// re-entering.
//
// Subclasses override drawRect (or give a delegate) and draw with GL while the drawable is
// bound; the engine records that binding as its default framebuffer.

#include <memory>

#include "platform/gl/Framebuffer.h"
#include "platform/ui/View.h"

namespace ui {

class GLView;

class GLViewDelegate {
public:
    virtual ~GLViewDelegate() = default;
    virtual void glkView_drawInRect(GLView& view, const gfx::Rect& rect) = 0;
};

class GLView : public View {
    OSTREL_CLASS(GLView, View)
public:
    GLView();
    ~GLView() override;

    std::shared_ptr<GLViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GLViewDelegate> d) { delegate_ = std::move(d); }
    bool enableSetNeedsDisplay() const { return enableSetNeedsDisplay_; }
    void setEnableSetNeedsDisplay(bool e) { enableSetNeedsDisplay_ = e; }

    int drawableWidth() const;
    int drawableHeight() const;
    // The framebuffer's GL name (stable while the drawable keeps its size) and texture.
    unsigned drawableFramebuffer() const { return fbo_ ? fbo_->framebuffer() : 0; }
    unsigned drawableTexture() const { return fbo_ ? fbo_->texture() : 0; }

    // Makes the context current, makes the drawable match the view's size and binds it.
    bool bindDrawable();
    // Draws now (synchronously), then shows the result.
    void display();
    // Draws now when a draw was asked for.
    void displayIfNeeded() {
        if (needsDisplayFlag_) displayNow();
    }
    bool isDisplaying() const { return displaying_; }
    // The drawable's pixels as an image (premultiplied RGBA, top row first).
    gfx::ImageRef snapshot();
    // Frames drawn (tests).
    uint64_t displayCount() const { return displays_; }

    void drawRect(const gfx::Rect& rect) override;
    void setNeedsDisplay() override;

protected:
    void displayNow() override;

private:
    std::weak_ptr<GLViewDelegate> delegate_;
    std::unique_ptr<gl::Framebuffer> fbo_;
    bool enableSetNeedsDisplay_ = true;
    bool displaying_ = false;
    bool requested_ = false;
    uint64_t displays_ = 0;
};

}  // namespace ui
