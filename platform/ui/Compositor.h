#pragma once
// Composites a layer tree with GL ES 3: each layer's shadow, background (rounded, masked
// corners), content texture, sublayers (clipped through the stencil when the layer masks to
// its bounds) and border, with presentation values at the current time. A layer with a mask,
// or with an opacity below 1 and sublayers, is drawn offscreen first and composited as one
// picture (limited to its bounds).
//
// Content images are uploaded when their generation changes; pattern backgrounds are drawn
// with cairo into a texture; shadows are drawn with cairo and blurred on the CPU (the shadow
// path when set, else the layer's rounded bounds). A GL view's layer shows its framebuffer's
// texture directly.
//
// Pixels: the target is drawn y-down; read back with topRowFirst for images.
// Needs the GL context current; main thread only.

#include <map>
#include <memory>
#include <vector>

#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Image.h"
#include "platform/gl/GL.h"
#include "platform/ui/Layer.h"

namespace ui {

// A framebuffer with an RGBA8 texture and a stencil buffer for clipping.
class RenderTarget {
public:
    RenderTarget(int width, int height);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    int width() const { return width_; }
    int height() const { return height_; }
    GLuint framebuffer() const { return fbo_; }
    GLuint texture() const { return texture_; }
    bool complete() const { return complete_; }
    void resize(int width, int height);
    // Premultiplied RGBA, top row first.
    gfx::PixelBuffer readPixels() const;

private:
    void allocate();
    int width_, height_;
    GLuint fbo_ = 0, texture_ = 0, stencil_ = 0;
    bool complete_ = false;
};

class Compositor {
public:
    Compositor();
    ~Compositor();
    bool ready() const { return program_ != 0; }

    // Draws the tree into the bound framebuffer (width x height pixels, 'scale' pixels a
    // point), after clearing it to the colour. The root is placed by its own geometry.
    void render(Layer& root, int width, int height, double scale, const gfx::Color& clear);
    // The layer and its sublayers as an image of its bounds at the scale (its own position and
    // transform left out).
    gfx::ImageRef renderToImage(Layer& layer, double scale);
    // Frames drawn so far (tests).
    uint64_t framesRendered() const { return frames_; }

private:
    struct Texture {
        GLuint name = 0;
        int width = 0, height = 0;
        uint64_t key = 0;
        const void* keyPtr = nullptr;
        // The picture drawn into it, held weakly: a picture freed and another made at its
        // address never matches (a layer made in a freed one's place finds the freed one's entry).
        std::weak_ptr<const gfx::Image> image;
        gfx::Rect rect;  // the local rectangle it covers
        bool used = false;
    };
    struct Frame {
        GLuint fbo;
        int width, height;
        int stencil;  // clip depth
    };
    void drawLayer(Layer& layer, const gfx::AffineTransform& parent, double opacity, bool own);
    void drawLayerBody(Layer& layer, const LayerProperties& p, const gfx::AffineTransform& m, double opacity);
    void drawOffscreen(Layer& layer, const LayerProperties& p, const gfx::AffineTransform& m, double opacity);
    void drawShadow(Layer& layer, const LayerProperties& p, const gfx::AffineTransform& m, double opacity);
    void pushClip(const LayerProperties& p, const gfx::AffineTransform& m);
    void popClip(const LayerProperties& p, const gfx::AffineTransform& m);
    // One quad over a local rectangle.
    void quad(const gfx::AffineTransform& m, const gfx::Rect& local);
    void setShape(const LayerProperties& p, const gfx::AffineTransform& m);
    Texture* contentTexture(Layer& layer);
    Texture* patternTexture(Layer& layer, const LayerProperties& p, const gfx::Color& c, double scale);
    Texture* shadowTexture(Layer& layer, const LayerProperties& p, double scale);
    void upload(Texture& t, const gfx::PixelBuffer& pixels);
    void beginFrame(GLuint fbo, int width, int height);
    void endFrame();
    void collect();

    GLuint program_ = 0, vbo_ = 0, vao_ = 0;
    struct {
        GLint viewport, mode, size, radii, aa, color, border, clip, tex, mask, texRect, flip, opacity, stencil;
    } u_{};
    std::vector<Frame> frames_stack_;
    std::map<const Layer*, Texture> contents_, patterns_, shadows_;
    std::vector<std::unique_ptr<RenderTarget>> pool_;
    size_t poolUsed_ = 0;
    double scale_ = 1;
    double now_ = 0;
    uint64_t frames_ = 0;
};

}  // namespace ui
