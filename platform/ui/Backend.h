#pragma once
// What the view system needs from the backend that shows it (the SDL window or the headless
// offscreen screen): the main GL context and a place to present the composited tree.
// One backend is current at a time; it installs itself when it starts.

#include <memory>

#include "platform/gfx/Image.h"

namespace ui {

class Compositor;

class Backend {
public:
    virtual ~Backend();
    static Backend* current();

    // Makes the main GL context current on the calling (main) thread.
    virtual bool makeGLCurrent() = 0;
    // 3 for OpenGL ES 3, 2 for ES 2; 0 when there is no context.
    virtual int glVersion() const = 0;
    // Composites the key window now, wherever this backend shows it.
    virtual void present() = 0;
    virtual Compositor* compositor() = 0;
    // The key window as it is shown now (premultiplied RGBA, top row first, at the screen's
    // pixel size); empty when there is nothing to read. For the screen recorder.
    virtual gfx::PixelBuffer captureFrame() { return {}; }

protected:
    // Becomes the current backend (and stops being it when destroyed).
    void install();
};

// The main GL context as the views see it.
class GLContext {
public:
    static GLContext& mainContext();
    bool makeCurrent();
    int apiVersion() const;
    bool available() const { return Backend::current() != nullptr; }
};

}  // namespace ui
