/*
 * Draws a layer tree with OpenGL ES, quad by quad, with one shader program whose uMode picks the
 * kind of fill. render and renderToImage set scale_, now_ and the GL state, then drawLayer
 * recurses: plain layers go to the current frame through drawLayerBody, while masked or
 * translucent groups go through drawOffscreen into pooled targets and are composited back.
 * frames_stack_ holds the framebuffer, viewport and clip depth of the nested frames. Textures for
 * images, patterns and shadows are cached per layer, and render drops those left unused. A current
 * GL context is needed throughout.
 */
#include "platform/ui/Compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Context.h"

namespace ui {

namespace {

// Positions arrive in pixels with y down and leave in clip space with y up: in a 200 by 200
// viewport, (50, 50) becomes (-0.5, 0.5). aLocal passes through untransformed, so the fragment
// shader measures the distance to the rounded edge in the layer's own points.
const char* kVertex = R"(#version 300 es
in vec2 aPos;
in vec2 aLocal;
uniform vec2 uViewport;
out vec2 vLocal;
void main() {
    vLocal = aLocal;
    gl_Position = vec4(aPos.x / uViewport.x * 2.0 - 1.0, 1.0 - aPos.y / uViewport.y * 2.0, 0.0, 1.0);
}
)";

// Modes: 0 solid, 1 texture, 2 border ring, 3 texture times mask alpha, 4 colour times texture alpha.
const char* kFragment = R"(#version 300 es
precision highp float;
in vec2 vLocal;
uniform int uMode;
uniform vec2 uSize;
uniform vec4 uRadii;   // top left, top right, bottom right, bottom left
uniform float uAA;     // points per pixel
uniform vec4 uColor;   // premultiplied
uniform float uBorder;
uniform bool uClip;
uniform sampler2D uTex;
uniform sampler2D uMask;
uniform vec4 uTexRect; // local rectangle the texture covers
uniform bool uFlip;
uniform float uOpacity;
uniform bool uStencil;
out vec4 fragColor;

float sdRoundRect(vec2 p, vec2 size, vec4 r) {
    vec2 h = size * 0.5;
    vec2 c = p - h;
    float rad = c.x < 0.0 ? (c.y < 0.0 ? r.x : r.w) : (c.y < 0.0 ? r.y : r.z);
    rad = min(rad, min(h.x, h.y));
    vec2 q = abs(c) - h + vec2(rad);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - rad;
}
float coverage(float d) { return clamp(0.5 - d / uAA, 0.0, 1.0); }

void main() {
    float c = coverage(sdRoundRect(vLocal, uSize, uRadii));
    if (uStencil) {
        if (c < 0.5) discard;
        fragColor = vec4(0.0);
        return;
    }
    vec4 col;
    if (uMode == 0) {
        col = uColor * c;
    } else if (uMode == 2) {
        vec2 inner = uSize - vec2(2.0 * uBorder);
        float ci = (inner.x > 0.0 && inner.y > 0.0)
            ? coverage(sdRoundRect(vLocal - vec2(uBorder), inner, max(uRadii - vec4(uBorder), vec4(0.0)))) : 0.0;
        col = uColor * c * (1.0 - ci);
    } else {
        vec2 uv = (vLocal - uTexRect.xy) / uTexRect.zw;
        if (uFlip) uv.y = 1.0 - uv.y;
        vec4 t = texture(uTex, uv);
        if (uMode == 1) col = t * (uClip ? c : 1.0);
        else if (uMode == 3) col = t * texture(uMask, uv).a;
        else col = uColor * t.a;
    }
    fragColor = col * uOpacity;
}
)";

// Returns 0 after logging when the source does not compile. The constructor then returns before
// program_ is set, and render and renderToImage test program_ before they draw.
GLuint compile(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        core::logTagged("COMPOSITOR", "shader: %s", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Maps a layer's bounds coordinates to its parent's: the anchor point moves to the origin, the
// transform is applied about it, and the result moves to position. With bounds (0, 0, 100, 40),
// anchor (0.5, 0.5), no transform and position (200, 100), the corner (0, 0) goes to (-50, -20)
// and then to (150, 80).
gfx::AffineTransform layerToParent(const LayerProperties& p) {
    gfx::AffineTransform t = gfx::AffineTransform::translation(-p.bounds.origin.x - p.anchorPoint.x * p.bounds.size.width,
                                                               -p.bounds.origin.y - p.anchorPoint.y * p.bounds.size.height);
    t = gfx::concat(t, p.transform.affine());
    return gfx::concat(t, gfx::AffineTransform::translation(p.position.x, p.position.y));
}

// The square root of the area scale, one figure for both axes: a scale of 2 by 8 gives 4. A
// transform that collapses the plane gives 0, which callers have to allow for.
double pixelsPerPoint(const gfx::AffineTransform& m) { return std::sqrt(std::fabs(m.a * m.d - m.b * m.c)); }

// The blend function is GL_ONE, GL_ONE_MINUS_SRC_ALPHA, so colours must be premultiplied: (1, 0.5,
// 0) at alpha 0.5 becomes (0.5, 0.25, 0, 0.5). A colour without RGBA components gives nullopt, and
// callers skip the drawing or use a clear colour.
std::optional<gfx::RGBA> premultipliedRGBA(const gfx::Color& c) {
    auto rgba = c.resolved().rgbaComponents();
    if (!rgba) return std::nullopt;
    return gfx::RGBA{rgba->r * rgba->a, rgba->g * rgba->a, rgba->b * rgba->a, rgba->a};
}

// Three box blurs approximate a Gaussian of the given sigma (in pixels), on the alpha bytes.
void blurAlpha(std::vector<uint8_t>& a, int w, int h, double sigma) {
    if (sigma < 0.5) return;
    // The box covers 2r + 1 pixels: sigma 4 gives 3.6, rounded to r = 4, so a box of 9. Three
    // rounds spread alpha by up to 3r = 12 pixels, which the margin in shadowTexture has to hold.
    int r = std::max(1, int(std::lround(sigma * 0.9)));
    std::vector<uint8_t> tmp(a.size());
    auto pass = [&](std::vector<uint8_t>& src, std::vector<uint8_t>& dst, bool horizontal) {
        int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> uint8_t& { return horizontal ? src[size_t(l) * w + i] : src[size_t(i) * w + l]; };
            auto out = [&](int i) -> uint8_t& { return horizontal ? dst[size_t(l) * w + i] : dst[size_t(i) * w + l]; };
            // A running total over the window: each step adds the pixel that enters and subtracts
            // the one that leaves, so the cost per pixel does not grow with r. Pixels beyond the
            // line count as zero, so alpha fades out at the buffer's edges.
            int sum = 0;
            for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < n) ? at(i) : 0;
            for (int i = 0; i < n; ++i) {
                out(i) = uint8_t(sum / (2 * r + 1));
                int add = i + r + 1, sub = i - r;
                sum += (add < n ? at(add) : 0) - (sub >= 0 ? at(sub) : 0);
            }
        }
    };
    // Each round goes from a to tmp and back again, so the result ends up in a.
    for (int k = 0; k < 3; ++k) {
        pass(a, tmp, true);
        pass(tmp, a, false);
    }
}

size_t hashString(const std::string& s) { return std::hash<std::string>{}(s); }

}  // namespace

// --- render targets

RenderTarget::RenderTarget(int width, int height) : width_(std::max(1, width)), height_(std::max(1, height)) {
    allocate();
}

RenderTarget::~RenderTarget() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (texture_) glDeleteTextures(1, &texture_);
    if (stencil_) glDeleteRenderbuffers(1, &stencil_);
}

// Used for the first allocation and for resizing. GL names are generated once and their storage
// replaced, so texture() and framebuffer() keep their values across a resize. The new pixels are
// undefined until cleared. The framebuffer binding is put back at the end, because drawOffscreen
// resizes targets while an outer frame is bound; the texture binding is not.
void RenderTarget::allocate() {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    if (!texture_) glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (!stencil_) glGenRenderbuffers(1, &stencil_);
    glBindRenderbuffer(GL_RENDERBUFFER, stencil_);
    // The stencil part is what lets pushClip work inside an offscreen group just as it does on
    // screen.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
    if (!fbo_) glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil_);
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete_) core::logTagged("COMPOSITOR", "render target %dx%d is incomplete", width_, height_);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
}

void RenderTarget::resize(int width, int height) {
    // Clamped before the comparison, so asking for 0 by 0 on a 1 by 1 target does not reallocate.
    width = std::max(1, width);
    height = std::max(1, height);
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    allocate();
}

gfx::PixelBuffer RenderTarget::readPixels() const {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gfx::PixelBuffer out = gfx::PixelBuffer::make(width_, height_);
    std::vector<uint8_t> rows(size_t(width_) * height_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // With a height of 4, output row 0 is copied from GL row 3, and row 3 from GL row 0.
    for (int y = 0; y < height_; ++y)  // GL's rows are bottom first
        std::memcpy(out.row(y), rows.data() + size_t(height_ - 1 - y) * width_ * 4, size_t(width_) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return out;
}

// --- compositor

Compositor::Compositor() {
    GLuint vs = compile(GL_VERTEX_SHADER, kVertex), fs = compile(GL_FRAGMENT_SHADER, kFragment);
    if (!vs || !fs) return;
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    // Locations must be bound before linking to take effect; quad feeds positions to 0 and local
    // coordinates to 1 by number.
    glBindAttribLocation(p, 0, "aPos");
    glBindAttribLocation(p, 1, "aLocal");
    glLinkProgram(p);
    // The program keeps attached shaders alive, so these calls only mark them for deletion along
    // with it.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        core::logTagged("COMPOSITOR", "link: %s", log);
        glDeleteProgram(p);
        return;
    }
    program_ = p;
    u_.viewport = glGetUniformLocation(p, "uViewport");
    u_.mode = glGetUniformLocation(p, "uMode");
    u_.size = glGetUniformLocation(p, "uSize");
    u_.radii = glGetUniformLocation(p, "uRadii");
    u_.aa = glGetUniformLocation(p, "uAA");
    u_.color = glGetUniformLocation(p, "uColor");
    u_.border = glGetUniformLocation(p, "uBorder");
    u_.clip = glGetUniformLocation(p, "uClip");
    u_.tex = glGetUniformLocation(p, "uTex");
    u_.mask = glGetUniformLocation(p, "uMask");
    u_.texRect = glGetUniformLocation(p, "uTexRect");
    u_.flip = glGetUniformLocation(p, "uFlip");
    u_.opacity = glGetUniformLocation(p, "uOpacity");
    u_.stencil = glGetUniformLocation(p, "uStencil");
    glGenBuffers(1, &vbo_);
    glGenVertexArrays(1, &vao_);
}

Compositor::~Compositor() {
    for (auto* cache : {&contents_, &patterns_, &shadows_})
        for (auto& [k, t] : *cache)
            if (t.name) glDeleteTextures(1, &t.name);
    // Clearing the pool here deletes the targets' framebuffers, textures and renderbuffers, so the
    // context must still be current.
    pool_.clear();
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

// Starts drawing into fbo with a clip depth of 0. The program must already be in use, because the
// viewport uniform is set here. Every call needs a matching endFrame.
void Compositor::beginFrame(GLuint fbo, int width, int height) {
    frames_stack_.push_back(Frame{fbo, width, height, 0});
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, width, height);
    glDisable(GL_STENCIL_TEST);
    glUniform2f(u_.viewport, float(width), float(height));
}

void Compositor::endFrame() {
    frames_stack_.pop_back();
    glDisable(GL_STENCIL_TEST);
    // Returns to the enclosing frame, including its stencil test at the depth it had reached.
    // Without that, a group drawn inside a clipping layer would be composited past the clip.
    if (!frames_stack_.empty()) {
        const Frame& f = frames_stack_.back();
        glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
        glViewport(0, 0, f.width, f.height);
        glUniform2f(u_.viewport, float(f.width), float(f.height));
        if (f.stencil > 0) {
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(GL_EQUAL, f.stencil, 0xff);
            glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        }
    }
}

// Draws into whichever framebuffer is bound on entry and binds it again at the end. The root's own
// position, anchor and transform count, unlike in renderToImage.
void Compositor::render(Layer& root, int width, int height, double scale, const gfx::Color& clear) {
    if (!program_) return;
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    // Marks the cached textures unused; drawing marks the ones it needs, and collect deletes the
    // rest. Layers that are hidden or no longer in the tree lose their textures this way.
    for (auto* cache : {&contents_, &patterns_, &shadows_})
        for (auto& [k, t] : *cache) t.used = false;
    scale_ = scale;
    // Read once, so the whole tree is drawn at the same instant of its animations.
    now_ = core::RunLoop::main().now();
    glUseProgram(program_);
    glBindVertexArray(vao_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    beginFrame(GLuint(fbo), width, height);
    auto c = premultipliedRGBA(clear).value_or(gfx::RGBA{0, 0, 0, 0});
    glClearColor(float(c.r), float(c.g), float(c.b), float(c.a));
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    drawLayer(root, gfx::AffineTransform::scale(scale, scale), 1, true);
    endFrame();
    collect();
    ++frames_;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(fbo));
}

// Draws the layer's bounds into an image, ignoring its position and transform but not its opacity
// or hidden flag: a hidden layer gives a clear image. It neither resets nor collects the caches,
// so textures made here stay until a later render finds them unused.
gfx::ImageRef Compositor::renderToImage(Layer& layer, double scale) {
    if (!program_) return nullptr;
    gfx::Size s = layer.bounds().size;
    int w = std::max(1, int(std::lround(s.width * scale))), h = std::max(1, int(std::lround(s.height * scale)));
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    RenderTarget target(w, h);
    scale_ = scale;
    now_ = core::RunLoop::main().now();
    glUseProgram(program_);
    glBindVertexArray(vao_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    beginFrame(target.framebuffer(), w, h);
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The scale is taken from the rounded pixel size, so that the bounds fill the image exactly:
    // 100.3 points at scale 2 make 201 pixels, and the horizontal scale becomes 201 / 100.3. The
    // 1e-9 floor avoids dividing by zero for empty bounds.
    drawLayer(layer, gfx::AffineTransform::scale(double(w) / std::max(s.width, 1e-9), double(h) / std::max(s.height, 1e-9)), 1,
              false);
    endFrame();
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(fbo));
    return gfx::Image::make(target.readPixels(), scale);
}

// Pooled render targets are not touched here; they stay for reuse until the compositor is
// destroyed.
void Compositor::collect() {
    for (auto* cache : {&contents_, &patterns_, &shadows_}) {
        for (auto it = cache->begin(); it != cache->end();) {
            if (!it->second.used) {
                if (it->second.name) glDeleteTextures(1, &it->second.name);
                it = cache->erase(it);
            } else {
                ++it;
            }
        }
    }
}

// The corners are transformed here, not in the shader. Each vertex has four floats, the pixel
// position and then the local point, hence the stride of 16 bytes and the offset of 8. The corner
// order, top left, top right, bottom left, bottom right, is what a triangle strip needs to fill
// the rectangle.
void Compositor::quad(const gfx::AffineTransform& m, const gfx::Rect& local) {
    // local is in the shape's coordinates (the layer's bounds with the origin at 0, 0).
    gfx::Point c[4] = {local.origin, {local.maxX(), local.minY()}, {local.minX(), local.maxY()}, {local.maxX(), local.maxY()}};
    float v[16];
    for (int i = 0; i < 4; ++i) {
        gfx::Point p = m.apply(c[i]);
        v[i * 4 + 0] = float(p.x);
        v[i * 4 + 1] = float(p.y);
        v[i * 4 + 2] = float(c[i].x);
        v[i * 4 + 3] = float(c[i].y);
    }
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Sets the uniforms that describe the rounded box and resets the stencil, clip and flip flags. It
// must therefore run before a caller turns any of those on, and again after nested drawing has
// changed them.
void Compositor::setShape(const LayerProperties& p, const gfx::AffineTransform& m) {
    double r = std::max(0.0, p.cornerRadius);
    unsigned k = p.maskedCorners;
    glUniform2f(u_.size, float(p.bounds.size.width), float(p.bounds.size.height));
    // The order has to match uRadii: top left, top right, bottom right, bottom left. Corners left
    // out of the mask get radius 0.
    glUniform4f(u_.radii, (k & MinXMinYCorner) ? float(r) : 0.f, (k & MaxXMinYCorner) ? float(r) : 0.f,
                (k & MaxXMaxYCorner) ? float(r) : 0.f, (k & MinXMaxYCorner) ? float(r) : 0.f);
    double ppp = pixelsPerPoint(m);
    // Points per pixel, which makes the soft edge about one pixel wide at any scale: at 2 pixels
    // per point it is 0.5. A collapsed transform falls back to 1 instead of dividing by zero.
    glUniform1f(u_.aa, float(ppp > 0 ? 1.0 / ppp : 1.0));
    glUniform1i(u_.stencil, 0);
    glUniform1i(u_.clip, 0);
    glUniform1i(u_.flip, 0);
}

void Compositor::upload(Texture& t, const gfx::PixelBuffer& px) {
    if (!t.name) glGenTextures(1, &t.name);
    glBindTexture(GL_TEXTURE_2D, t.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The row length is counted in pixels, so rows with padding upload correctly. It is set back
    // to 0 below because it is context state that would skew later uploads.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, int(px.bytesPerRow / 4));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, px.width, px.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.bytes.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    t.width = px.width;
    t.height = px.height;
}

// Returns null when the layer has no contents. The texture is reused while both the content
// generation and the image pointer match; a change in either uploads again.
Compositor::Texture* Compositor::contentTexture(Layer& layer) {
    const gfx::ImageRef& image = layer.contents();
    if (!image) return nullptr;
    Texture& t = contents_[&layer];
    t.used = true;
    if (t.name && t.key == layer.contentGeneration() && t.keyPtr == image.get()) return &t;
    t.key = layer.contentGeneration();
    t.keyPtr = image.get();
    // Pixels that are already upright premultiplied RGBA go up as they are. Others are converted
    // by uprightPixels, since the shader does not handle image orientation.
    if (image->orientation() == gfx::Orientation::Up && image->pixels().format == gfx::PixelBuffer::Format::RGBA8Premultiplied) {
        upload(t, image->pixels());
    } else {
        gfx::PixelBuffer up = image->uprightPixels();
        if (up.format == gfx::PixelBuffer::Format::Gray8) {  // grey images show as opaque grey
            gfx::PixelBuffer rgba = gfx::PixelBuffer::make(up.width, up.height);
            for (int y = 0; y < up.height; ++y)
                for (int x = 0; x < up.width; ++x) {
                    uint8_t g = up.row(y)[x];
                    uint8_t* o = rgba.pixel(x, y);
                    o[0] = o[1] = o[2] = g;
                    o[3] = 255;
                }
            up = std::move(rgba);
        }
        upload(t, up);
    }
    return &t;
}

Compositor::Texture* Compositor::patternTexture(Layer& layer, const LayerProperties& p, const gfx::Color& c, double scale) {
    Texture& t = patterns_[&layer];
    t.used = true;
    const gfx::ImageRef tile = c.patternImage();
    const gfx::AffineTransform mt = c.patternMatrix();
    // The drawing depends on the size, the scale and the pattern matrix, so a change in any of
    // them normally gives another key and a redraw. The tile image is compared separately, by
    // identity.
    std::string key = p.bounds.size.width == 0 ? "" : gfx::describe(p.bounds.size) + std::to_string(scale);
    for (double v : {mt.a, mt.b, mt.c, mt.d, mt.tx, mt.ty}) key += "|" + std::to_string(v);
    size_t k = hashString(key);
    if (t.name && t.key == k && !t.image.expired() && t.image.lock() == tile) return &t;
    t.key = k;
    // t.image is a weak reference, so the cache does not keep the tile alive; once the tile has
    // gone, the texture is redrawn.
    t.image = tile;
    gfx::ImageContext ctx(p.bounds.size, false, scale);
    // Drawn opaque: the colour's alpha is the opacity the texture is composited with.
    ctx.context().setFillColor(c.withAlpha(1));
    ctx.context().fillRect(gfx::Rect(gfx::Point(), p.bounds.size));
    auto img = ctx.image();
    upload(t, img->pixels());
    t.rect = gfx::Rect(gfx::Point(), p.bounds.size);
    return &t;
}

// Makes a blurred mask of the shadow's shape, in coordinates where the bounds start at (0, 0), or
// returns null for an empty shape. Colour, offset and shadow opacity stay out of the key because
// drawShadow applies them, so animating those reuses the texture. A change of size, path, radius
// or scale rebuilds it.
Compositor::Texture* Compositor::shadowTexture(Layer& layer, const LayerProperties& p, double scale) {
    gfx::Path shape;
    if (p.shadowPath) {
        shape = p.shadowPath->transformed(gfx::AffineTransform::translation(-p.bounds.origin.x, -p.bounds.origin.y));
    } else {
        unsigned corners = 0;
        if (p.maskedCorners & MinXMinYCorner) corners |= gfx::CornerTopLeft;
        if (p.maskedCorners & MaxXMinYCorner) corners |= gfx::CornerTopRight;
        if (p.maskedCorners & MinXMaxYCorner) corners |= gfx::CornerBottomLeft;
        if (p.maskedCorners & MaxXMaxYCorner) corners |= gfx::CornerBottomRight;
        shape = gfx::Path::roundedRect(gfx::Rect(gfx::Point(), p.bounds.size), p.cornerRadius, corners);
    }
    if (shape.isEmpty()) return nullptr;
    // Room for the blur to fade out. Radius 4 gives a margin of 7 points; at scale 2 its sigma is
    // 4 pixels, the box radius 4, and three rounds reach 12 pixels, or 6 points.
    double margin = std::ceil(std::max(0.0, p.shadowRadius) * 1.5) + 1;
    gfx::Rect area = shape.bounds().insetBy(-margin, -margin).integral();
    std::string key = shape.describe() + "|" + std::to_string(p.shadowRadius) + "|" + std::to_string(scale);
    size_t k = hashString(key);
    Texture& t = shadows_[&layer];
    t.used = true;
    if (t.name && t.key == k) return &t;
    t.key = k;
    gfx::ImageContext ctx(area.size, false, scale);
    // Shifts the area's corner to the image's origin, because the margin usually puts it at
    // negative coordinates.
    ctx.context().translateCTM(-area.origin.x, -area.origin.y);
    ctx.context().setFillColor(gfx::Color::black());
    ctx.context().fillPath(shape);
    auto img = ctx.image();
    gfx::PixelBuffer px = img->pixels();
    std::vector<uint8_t> alpha(size_t(px.width) * px.height);
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) alpha[size_t(y) * px.width + x] = px.pixel(x, y)[3];
    // The platform's shadow radius is about two Gaussian sigmas.
    blurAlpha(alpha, px.width, px.height, p.shadowRadius * scale / 2);
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            uint8_t* o = px.pixel(x, y);
            // Mode 4 reads only the alpha and takes the colour from uColor, so one texture serves
            // any shadow colour.
            o[0] = o[1] = o[2] = o[3] = alpha[size_t(y) * px.width + x];
        }
    upload(t, px);
    t.rect = area;
    return &t;
}

// Draws the shadow below everything else of the layer. It is not cut out under the layer's box, so
// a translucent background lets it show through.
void Compositor::drawShadow(Layer& layer, const LayerProperties& p, const gfx::AffineTransform& m, double opacity) {
    auto col = premultipliedRGBA(p.shadowColor);
    if (!col) return;
    Texture* t = shadowTexture(layer, p, scale_ * pixelsPerPoint(m) / std::max(scale_, 1e-9));
    if (!t) return;
    setShape(p, m);
    gfx::Rect r = t->rect.offsetBy(p.shadowOffset.width, p.shadowOffset.height);
    glUniform1i(u_.mode, 4);
    double a = p.shadowOpacity;
    // The colour is premultiplied, so all four components take the shadow opacity: black at 0.5
    // becomes (0, 0, 0, 0.5). The layer's opacity goes separately into uOpacity.
    glUniform4f(u_.color, float(col->r * a), float(col->g * a), float(col->b * a), float(col->a * a));
    glUniform4f(u_.texRect, float(r.origin.x), float(r.origin.y), float(r.size.width), float(r.size.height));
    glUniform1f(u_.opacity, float(opacity));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t->name);
    glUniform1i(u_.tex, 0);
    quad(m, r);
}

// Narrows drawing to the layer's rounded box. The box is drawn into the stencil alone, raising the
// count by one where it equals the current depth, so nested clips intersect: at depth 1, only
// pixels holding 1 become 2. The shader discards fragments under half coverage, so this clip has a
// hard edge. Each call needs a popClip in the same frame.
void Compositor::pushClip(const LayerProperties& p, const gfx::AffineTransform& m) {
    Frame& f = frames_stack_.back();
    setShape(p, m);
    glUniform1i(u_.stencil, 1);
    glEnable(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_EQUAL, f.stencil, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    quad(m, gfx::Rect(gfx::Point(), p.bounds.size));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    ++f.stencil;
    glStencilFunc(GL_EQUAL, f.stencil, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glUniform1i(u_.stencil, 0);
}

// Undoes pushClip by drawing the same box and lowering the count where it equals the current
// depth. It must get the same properties and transform as the push, or counts would be left behind
// and upset later clips.
void Compositor::popClip(const LayerProperties& p, const gfx::AffineTransform& m) {
    Frame& f = frames_stack_.back();
    setShape(p, m);
    glUniform1i(u_.stencil, 1);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_EQUAL, f.stencil, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    quad(m, gfx::Rect(gfx::Point(), p.bounds.size));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    --f.stencil;
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    // At depth 0 nothing clips any more, so the test is switched off.
    if (f.stencil > 0) glStencilFunc(GL_EQUAL, f.stencil, 0xff);
    else glDisable(GL_STENCIL_TEST);
    glUniform1i(u_.stencil, 0);
}

// Draws a layer and its subtree. own is false for the top layer of renderToImage, whose bounds
// origin is placed at the image's corner instead of going through layerToParent.
void Compositor::drawLayer(Layer& layer, const gfx::AffineTransform& parent, double opacity, bool own) {
    // Done before the properties and contents are read, so that what the layer draws now is used
    // in this frame.
    layer.displayIfNeeded();
    LayerProperties p = layer.presentationProperties(now_);
    // Returning here skips the sublayers and the mask as well.
    if (p.hidden || p.opacity <= 0) return;
    gfx::AffineTransform m =
        own ? gfx::concat(layerToParent(p), parent)
            : gfx::concat(gfx::AffineTransform::translation(-p.bounds.origin.x, -p.bounds.origin.y), parent);
    // A translucent layer with sublayers is flattened first. Fading the pieces one by one would
    // let them show through each other: two opaque sublayers at opacity 0.5 would cover 0.75 where
    // they overlap, not 0.5. A layer without sublayers takes the cheaper direct path.
    bool group = layer.mask() || (p.opacity < 1 && !layer.sublayers().empty());
    if (group) {
        drawOffscreen(layer, p, m, opacity * p.opacity);
        return;
    }
    drawLayerBody(layer, p, m, opacity * p.opacity);
}

// Draws from back to front: shadow, background, contents, sublayers, border. The caller has
// already folded the layer's own opacity into opacity.
void Compositor::drawLayerBody(Layer& layer, const LayerProperties& p, const gfx::AffineTransform& m0, double opacity) {
    // m0 maps the layer's bounds coordinates to pixels; the shape is drawn from its origin.
    gfx::AffineTransform m = gfx::concat(gfx::AffineTransform::translation(p.bounds.origin.x, p.bounds.origin.y), m0);
    gfx::Rect box(gfx::Point(), p.bounds.size);
    if (p.shadowOpacity > 0) drawShadow(layer, p, m, opacity);
    if (p.backgroundColor) {
        const gfx::Color c = p.backgroundColor->resolved();
        if (c.isPattern()) {
            if (Texture* t = patternTexture(layer, p, c, scale_)) {
                setShape(p, m);
                glUniform1i(u_.mode, 1);
                // Mode 1 ignores the rounded corners unless uClip is set; a background follows
                // them whether or not the layer masks to its bounds.
                glUniform1i(u_.clip, 1);
                glUniform4f(u_.texRect, 0, 0, float(box.size.width), float(box.size.height));
                glUniform1f(u_.opacity, float(opacity * c.alpha()));
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, t->name);
                glUniform1i(u_.tex, 0);
                quad(m, box);
            }
        } else if (auto col = premultipliedRGBA(c); col && col->a > 0) {
            setShape(p, m);
            glUniform1i(u_.mode, 0);
            glUniform4f(u_.color, float(col->r), float(col->g), float(col->b), float(col->a));
            glUniform1f(u_.opacity, float(opacity));
            quad(m, box);
        }
    }
    GLuint tex = 0;
    bool flip = false;
    // A texture supplied directly wins over the image contents. Its rows may start at the bottom,
    // in which case the shader flips them.
    if (const auto& tc = layer.textureContents(); tc && tc->texture) {
        tex = tc->texture;
        flip = tc->bottomRowFirst;
    } else if (Texture* t = contentTexture(layer)) {
        tex = t->name;
    }
    if (tex) {
        setShape(p, m);
        glUniform1i(u_.mode, 1);
        // Contents are cut to the rounded corners only when the layer masks to its bounds.
        glUniform1i(u_.clip, p.masksToBounds ? 1 : 0);
        glUniform1i(u_.flip, flip ? 1 : 0);
        glUniform4f(u_.texRect, 0, 0, float(box.size.width), float(box.size.height));
        glUniform1f(u_.opacity, float(opacity));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex);
        glUniform1i(u_.tex, 0);
        quad(m, box);
    }
    if (!layer.sublayers().empty()) {
        if (p.masksToBounds) pushClip(p, m);
        // A copy, so sorting leaves the layer's own order alone and the sublayers stay alive while
        // they are drawn. The stable sort keeps equal z positions in list order, later ones on
        // top.
        std::vector<LayerRef> subs = layer.sublayers();
        std::stable_sort(subs.begin(), subs.end(),
                         [](const LayerRef& a, const LayerRef& b) { return a->zPosition() < b->zPosition(); });
        for (const auto& s : subs) drawLayer(*s, m0, opacity, true);
        if (p.masksToBounds) popClip(p, m);
    }
    // Drawn after popClip, so the border lies over the sublayers. The ring runs inward from the
    // edge by borderWidth.
    if (p.borderWidth > 0) {
        if (auto col = premultipliedRGBA(p.borderColor)) {
            setShape(p, m);
            glUniform1i(u_.mode, 2);
            glUniform1f(u_.border, float(p.borderWidth));
            glUniform4f(u_.color, float(col->r), float(col->g), float(col->b), float(col->a));
            glUniform1f(u_.opacity, float(opacity));
            quad(m, box);
        }
    }
}

// Draws the group into its own target at full opacity, then composites that as one textured quad,
// applying the opacity once and the mask if there is one.
void Compositor::drawOffscreen(Layer& layer, const LayerProperties& p, const gfx::AffineTransform& m0, double opacity) {
    double ppp = pixelsPerPoint(m0);
    // Rounded up to whole pixels: 33.4 points at 2 pixels per point give 67. The local scale below
    // is then 67 / 33.4, so the bounds fill the target exactly.
    int w = std::max(1, int(std::ceil(p.bounds.size.width * ppp))), h = std::max(1, int(std::ceil(p.bounds.size.height * ppp)));
    // The pool works as a stack, two targets per nesting level: a group inside a group takes slots
    // 2 and 3 while the outer one holds 0 and 1. Targets sit behind unique_ptr, so the references
    // below survive when a nested call grows pool_.
    if (poolUsed_ + 2 > pool_.size()) {
        pool_.push_back(std::make_unique<RenderTarget>(w, h));
        pool_.push_back(std::make_unique<RenderTarget>(w, h));
    }
    RenderTarget& content = *pool_[poolUsed_];
    RenderTarget& mask = *pool_[poolUsed_ + 1];
    poolUsed_ += 2;
    content.resize(w, h);
    gfx::AffineTransform local = gfx::concat(
        gfx::AffineTransform::translation(-p.bounds.origin.x, -p.bounds.origin.y),
        gfx::AffineTransform::scale(double(w) / std::max(p.bounds.size.width, 1e-9), double(h) / std::max(p.bounds.size.height, 1e-9)));
    auto draw = [&](RenderTarget& target, const std::function<void()>& body) {
        beginFrame(target.framebuffer(), target.width(), target.height());
        // Pooled targets still hold pixels and stencil counts from earlier use, so both are
        // cleared before drawing.
        glClearColor(0, 0, 0, 0);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        body();
        endFrame();
    };
    draw(content, [&] { drawLayerBody(layer, p, local, 1); });
    bool masked = layer.mask() != nullptr;
    if (masked) {
        mask.resize(w, h);
        // The mask is drawn as an ordinary layer placed in this layer's bounds. It uses the same
        // size and transform as the content, because the shader samples both at the same point and
        // multiplies by the mask's alpha.
        draw(mask, [&] { drawLayer(*layer.mask(), local, 1, true); });
    }
    gfx::AffineTransform m = gfx::concat(gfx::AffineTransform::translation(p.bounds.origin.x, p.bounds.origin.y), m0);
    gfx::Rect box(gfx::Point(), p.bounds.size);
    // Set only now, since drawing the content and mask has overwritten these uniforms.
    setShape(p, m);
    glUniform1i(u_.mode, masked ? 3 : 1);
    // A rendered texture has its bottom row first, so it is flipped when composited.
    glUniform1i(u_.flip, 1);
    glUniform4f(u_.texRect, 0, 0, float(box.size.width), float(box.size.height));
    glUniform1f(u_.opacity, float(opacity));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, content.texture());
    glUniform1i(u_.tex, 0);
    if (masked) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, mask.texture());
        glUniform1i(u_.mask, 1);
        // Uploads bind to whichever unit is active, so unit 0 is made active again.
        glActiveTexture(GL_TEXTURE0);
    }
    quad(m, box);
    // Released only after the quad has sampled the targets, so nested groups cannot have
    // overwritten them.
    poolUsed_ -= 2;
}

}  // namespace ui
