/*
 * Gives the engine tests a known starting point and a way to see what the renderer does. SetUp
 * makes the shared headless GL context current and puts engine state and request handlers back to
 * their defaults; a test then calls init before it draws or reads pixels. A fake brush goes to the
 * renderer as a plain BrushObject, and calls through its ops table are cast back to the fake,
 * logged in order and, when asked, painted as a box. Request kinds are logged in a similar way,
 * through handlers that stand in for the real ones.
 */
#include "RendererFixture.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// Works because base is the first member of FakeBrush, so both share one address; a member placed
// ahead of it would break the callbacks.
FakeBrush* fakeOf(BrushObject* b) { return reinterpret_cast<FakeBrush*>(b); }

void paintBox(FakeBrush* f, float x0, float y0, float x1, float y1) {
    if (!f->paint) return;
    if (RenderLayer* target = drawTargetLayer()) target->empty = 0;
    // The projection maps canvas points to the bound target; the box is painted directly in
    // the target's pixels through a scissored clear (scale 1 in these tests).
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int xa = int(std::min(x0, x1)) - 1, xb = int(std::max(x0, x1)) + 1;
    const int ya = int(std::min(y0, y1)) - 1, yb = int(std::max(y0, y1)) + 1;
    glEnable(GL_SCISSOR_TEST);
    // GL counts scissor rows from the bottom, so the box is flipped: a tap at y 20 in a 48 high
    // viewport spans 19 to 21 and starts at 48 - 21 = 27.
    glScissor(xa, viewport[3] - yb, xb - xa, yb - ya);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(f->paintColor[0], f->paintColor[1], f->paintColor[2], f->paintColor[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// Reports x, y, width and height with one pixel of margin: a segment from (2, 3) to (10, 5) gives
// 1, 2, 10, 4.
void setRect(float* rect, float x0, float y0, float x1, float y1) {
    rect[0] = std::min(x0, x1) - 1;
    rect[1] = std::min(y0, y1) - 1;
    rect[2] = std::fabs(x1 - x0) + 2;
    rect[3] = std::fabs(y1 - y0) + 2;
}

void record(BrushObject* b, const char* op, float x0 = 0, float y0 = 0, float x1 = 0, float y1 = 0, float t = 0) {
    fakeOf(b)->calls.push_back({op, x0, y0, x1, y1, t});
}

}  // namespace

FakeBrush::FakeBrush() {
    // Points into this very object, so a FakeBrush must not be copied: the copy would still use
    // the first one's table.
    base.ops = &ops;
    ops.beginStroke = [](BrushObject* b) { record(b, "begin"); };
    ops.endStroke = [](BrushObject* b) { record(b, "end"); };
    ops.drawSegment = [](BrushObject* b, float x0, float y0, float x1, float y1, float t, float* rect) {
        record(b, "seg", x0, y0, x1, y1, t);
        paintBox(fakeOf(b), x0, y0, x1, y1);
        setRect(rect, x0, y0, x1, y1);
    };
    ops.flushDabs = [](BrushObject* b, int force, float* rect) {
        record(b, "flush", float(force));
        (void)rect;
        return fakeOf(b)->flushResult;
    };
    ops.drawTap = [](BrushObject* b, float x, float y, float* rect) {
        record(b, "tap", x, y);
        paintBox(fakeOf(b), x, y, x, y);
        setRect(rect, x, y, x, y);
    };
    ops.strokeAlphaMode = [](BrushObject* b, int) { return fakeOf(b)->alphaMode; };
    ops.drawAlphaSegment = [](BrushObject* b, float x0, float y0, float x1, float y1, float t, float* rect) {
        record(b, "alphaSeg", x0, y0, x1, y1, t);
        setRect(rect, x0, y0, x1, y1);
    };
    // Reports 1 whatever flushResult holds; that field steers flushDabs alone.
    ops.flushAlphaDabs = [](BrushObject* b, int, float*) {
        record(b, "alphaFlush");
        return 1;
    };
}

std::vector<FakeBrushCall> FakeBrush::callsOf(const std::string& op) const {
    std::vector<FakeBrushCall> out;
    for (const auto& c : calls)
        if (c.op == op) out.push_back(c);
    return out;
}

std::string FakeBrush::opSequence() const {
    std::string s;
    for (const auto& c : calls) s += (s.empty() ? "" : " ") + c.op;
    return s;
}

FakeBrush* fakeBrushInstall() {
    auto* f = new FakeBrush();
    rendererSetBrush(&f->base, [](BrushObject* b) { delete fakeOf(b); }, BrushKind::Brush);
    return f;
}

void RecordingListener::respondTo(const std::string& selector, std::function<void(const core::Value&)> action) {
    setInstanceMethod(selector, [this, selector, action](const core::Value& arg) {
        received.push_back(selector);
        arguments.push_back(arg);
        if (action) action(arg);
        return core::Value();
    });
}

void RendererTest::SetUp() {
    gl::HeadlessGL& gl = gl::HeadlessGL::shared();
    if (!gl.available()) GTEST_SKIP() << gl.error();
    ASSERT_TRUE(gl.makeCurrent());
    // The reset comes first, while the record still holds its layers; a fresh record assigned
    // earlier would lose those pointers.
    rendererReset();
    requestHandlersRestoreForTest();
    // Every test starts from a fresh state record (no queue, listeners, input or settings).
    rendererState() = RendererState{};
}

void RendererTest::TearDown() {
    // TearDown runs even when SetUp skipped the test, and then there is no GL to work with.
    if (!gl::HeadlessGL::shared().available()) return;
    rendererReset();
    rendererState() = RendererState{};
    requestHandlersRestoreForTest();
}

void RendererTest::init(int width, int height, float scale, int viewWidth, int viewHeight) {
    fbWidth_ = viewWidth > 0 ? viewWidth : width;
    fbHeight_ = viewHeight > 0 ? viewHeight : height;
    gl::HeadlessGL::shared().defaultFramebuffer(fbWidth_, fbHeight_).bind();
    rendererInit(width, height, scale, scale);
    rendererSetViewSize(fbWidth_, fbHeight_, scale, scale);
}

std::vector<uint8_t> RendererTest::screen() const {
    return gl::HeadlessGL::shared().defaultFramebuffer(fbWidth_, fbHeight_).readPixels(true);
}

std::vector<uint8_t> RendererTest::layerPixels(RenderLayer* layer) {
    std::vector<uint8_t> out(size_t(layer->width) * size_t(layer->height) * 4);
    renderLayerReadPixels(layer, int(layer->width), int(layer->height), out.data());
    return out;
}

void RendererTest::fillLayer(RenderLayer* layer, float r, float g, float b, float a) {
    renderLayerBind(layer);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    layer->empty = 0;
}

bool floatSticker(int width, int height, int x0, int y0, int x1, int y1, const uint8_t rgba[4]) {
    std::vector<uint8_t> picture(size_t(width) * size_t(height) * 4, 0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) std::copy(rgba, rgba + 4, &picture[(size_t(y) * size_t(width) + size_t(x)) * 4]);
    return stickerCreateFromPixels(picture.data(), picture.size(), width, height);
}

bool floatOpaqueSticker(int width, int height) {
    const uint8_t white[4] = {255, 255, 255, 255};
    return floatSticker(width, height, 0, 0, width, height, white);
}

namespace {
// The handler below is a plain function without captures, so it reaches the test's vector through
// this global.
std::vector<RequestKind>* gRecordedKinds = nullptr;
void recordKind(RenderEvent& e) {
    if (gRecordedKinds && e.data) gRecordedKinds->push_back(e.data->kind);
}
}  // namespace

// The recorder replaces the real handlers, so these requests leave the canvas alone. The vector
// must outlive the last frame drawn, and a second call redirects earlier recorders too.
void recordRequestKinds(std::vector<RequestKind>* into, std::initializer_list<RequestKind> kinds) {
    gRecordedKinds = into;
    for (RequestKind k : kinds) requestHandlerReplaceForTest(k, recordKind);
}
