// The pixelator brush (see pixelator_brush.h).

#include "engine/brushes/pixelator_brush.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/gl_utils.h"
#include "engine/layer_events.h"
#include "engine/render_layer.h"
#include "engine/renderer_state.h"
#include "engine/shaders.h"

namespace {

// An unchecked cast that relies on base being the first member. Pointers that come from outside go
// through pixelatorCast instead.
PixelatorBrush* cast(BrushObject* o) { return reinterpret_cast<PixelatorBrush*>(o); }

// A zero, negative or NaN scale becomes 1, because cellSize divides by the result.
float smallerScale() {
    float sx = 1, sy = 1;
    rendererScale(&sx, &sy);
    const float s = std::min(sx, sy);
    return s > 0 ? s : 1;
}

// The cell size in canvas points; never below one pixel (a smaller cell would cost a draw
// per fraction of a pixel, and 0 would never end the walk).
float cellSize(const PixelatorBrush* p) {
    float rx = 1, ry = 1;
    currentLayerSizeRatio(&rx, &ry);
    // With width 12, size ratio 0.5 and scale 2, h is 6 and one pixel is 0.5, so the cell is 6.
    // NaN and infinite sizes fall back to one pixel.
    const float h = p->width * std::min(rx, ry);
    const float pixel = 1 / smallerScale();
    return std::isfinite(h) && h > pixel ? h : pixel;
}

// The average un-premultiplied colour of a cell of the source layer; false when the cell
// lies outside it.
bool cellColor(PixelatorBrush* p, int cx, int cy, float out[4]) {
    RenderLayer* source = p->autocolor == 1 ? layerAt(0) : currentLayer();
    if (!source) return false;
    // The cell edge in pixels of the source layer.
    const float e = p->width * smallerScale();
    const int H = int(source->height), W = int(source->width);
    // Rows are flipped against the grid: with H = 100 and e = 10, cell row 0 reads pixel rows 90
    // to 100. The rectangle is then clipped to the layer, and an empty one means the cell lies
    // outside.
    int x0 = int(std::floor(cx * e)), y0 = int(std::floor(H - e * (cy + 1)));
    int x1 = int(std::floor((cx + 1) * e)), y1 = int(std::floor(H - e * cy));
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, W), y1 = std::min(y1, H);
    if (x1 <= x0 || y1 <= y0) return false;
    std::vector<uint8_t> px(size_t(x1 - x0) * (y1 - y0) * 4);
    layerReadRect(source, x0, y0, x1 - x0, y1 - y0, px.data());
    double r = 0, g = 0, b = 0;
    int count = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        // Fully transparent pixels have no colour to recover and would divide by zero.
        if (!px[i + 3]) continue;
        const double a = px[i + 3];
        // Dividing by alpha undoes premultiplication and also scales to 0..1: red 64 at alpha 128
        // counts as 0.5.
        r += px[i] / a, g += px[i + 1] / a, b += px[i + 2] / a;
        ++count;
    }
    // The mean covers the pixels that were not skipped. Alpha comes from the brush, so the paper's
    // own coverage does not change the strength of the paint.
    if (count) {
        out[0] = float(r / count), out[1] = float(g / count), out[2] = float(b / count), out[3] = p->color[3];
    } else {
        out[0] = out[1] = out[2] = out[3] = 0;
    }
    return true;
}

void drawCell(PixelatorBrush* p, int cx, int cy, float h) {
    if (!p->shader) return;
    shaderUse(p->shader);
    if (p->autocolor) {
        float c[4];
        if (cellColor(p, cx, cy, c)) ffColor(c, 0, p->shader);
        // cellColor has read from a layer that may not be the one being painted, so target and
        // shader are bound again before drawing.
        RenderLayer* target = drawTargetLayer();
        if (target) renderLayerBind(target);
        shaderUse(p->shader);
    }
    ffBlendFunc(p->blendSrcFactor, p->blendDstFactor);
    const float x0 = cx * h, y0 = cy * h, x1 = x0 + h, y1 = y0 + h;
    // Corners in triangle-strip order. Cell (2, 1) with h = 12 covers x 24 to 36 and y 12 to 24.
    const float positions[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    ffVertexPointer(positions, 0, p->shader);
    ffDrawArrays(GL_TRIANGLE_STRIP, 0, 4, p->shader);
    // The positions live on this stack frame, so the pointer is dropped before returning.
    ffVertexPointer(nullptr, 0, p->shader);
    if (p->recordCells) p->drawnCells.insert(p->drawnCells.end(), {cx, cy});
}

// Forgets the previous stroke's last cell, so that a new stroke starting in that cell paints it
// again.
void beginStroke(BrushObject* o) { cast(o)->lastCell[0] = cast(o)->lastCell[1] = -1; }

void drawSegment(BrushObject* o, float ax, float ay, float bx, float by, float, float* rect) {
    PixelatorBrush* p = cast(o);
    rectSetEmpty(rect);
    const float h = cellSize(p);
    if (!p->shader) return;
    shaderUse(p->shader);
    if (!p->autocolor) ffColor(p->color, 0, p->shader);
    float dx = bx - ax, dy = by - ay;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A segment of length zero would divide by zero; with a zero direction the loop visits its
    // start cell and stops.
    if (length > 0) dx /= length, dy /= length;
    else dx = dy = 0;
    float x = ax, y = ay, remaining = length;
    // Samples the segment at steps of one cell: length 30 with h = 12 visits distances 0, 12 and
    // 24. lastCell outlives the call, so a cell shared with the next segment is not painted twice
    // in a row.
    for (;;) {
        const int cx = int(std::floor(x / h)), cy = int(std::floor(y / h));
        if (cx != p->lastCell[0] || cy != p->lastCell[1]) {
            p->lastCell[0] = cx;
            p->lastCell[1] = cy;
            drawCell(p, cx, cy, h);
        }
        if (!(remaining > h)) break;
        x += dx * h;
        y += dy * h;
        remaining -= h;
    }
}

// A tap neither reads nor changes lastCell, so repeated taps on one cell build up paint.
void drawTap(BrushObject* o, float x, float y, float* rect) {
    PixelatorBrush* p = cast(o);
    rectSetEmpty(rect);
    const float h = cellSize(p);
    if (!p->shader) return;
    shaderUse(p->shader);
    if (!p->autocolor) ffColor(p->color, 0, p->shader);
    drawCell(p, int(std::floor(x / h)), int(std::floor(y / h)), h);
}

void endStroke(BrushObject*) {}

void setShader(BrushObject* o, const char* name) {
    PixelatorBrush* p = cast(o);
    // The new program is fetched before the old one is released, so setting the same name again
    // does not drop it in between. A null name leaves no shader, and drawing then does nothing.
    ShaderProgram* next = name ? shaderGet(name) : nullptr;
    if (p->shader) shaderRelease(p->shader);
    p->shader = next;
}

ShaderProgram* getShader(BrushObject* o) { return cast(o)->shader; }
std::vector<BrushObject*>* getSubBrushes(BrushObject* o) { return &cast(o)->subBrushes; }

constexpr BrushOps kPixelatorOps{
    .beginStroke = beginStroke,
    .drawSegment = drawSegment,
    .drawTap = drawTap,
    .endStroke = endStroke,
    .setShader = setShader,
    .getShader = getShader,
    .getSubBrushes = getSubBrushes,
};

}  // namespace

BrushObject* pixelatorBrushCreate() {
    auto* p = new (std::nothrow) PixelatorBrush;
    if (!p) return nullptr;
    p->base.ops = &kPixelatorOps;
    return &p->base;
}

// Recognises the kind by its drawSegment function and gives null for other brushes, which makes
// the functions below ignore them.
PixelatorBrush* pixelatorCast(BrushObject* o) {
    return o && o->ops && o->ops->drawSegment == drawSegment ? cast(o) : nullptr;
}

void pixelatorBrushFree(BrushObject* o) {
    PixelatorBrush* p = pixelatorCast(o);
    if (!p) return;
    if (p->shader) shaderRelease(p->shader);
    delete p;
}

void pixelatorSetWidth(BrushObject* o, float width) {
    if (PixelatorBrush* p = pixelatorCast(o)) p->width = p->presetWidth = width;
}

void pixelatorSetWidthFromSlider(BrushObject* o, float x) {
    PixelatorBrush* p = pixelatorCast(o);
    if (!p) return;
    const RendererState& s = rendererState();
    // Starts from presetWidth, not from the current width, so repeated slider moves do not
    // multiply up. Preset width 12, bounds 0.5 and 2 and x = 0.5 give 15.
    p->width = p->presetWidth * (s.preset.layerMinBrushWidth + (s.preset.layerMaxBrushWidth - s.preset.layerMinBrushWidth) * x);
}

float pixelatorWidth(BrushObject* o) { return pixelatorCast(o) ? pixelatorCast(o)->width : 0; }

void pixelatorSetColor(BrushObject* o, const float rgba[4]) {
    if (PixelatorBrush* p = pixelatorCast(o)) std::memcpy(p->color, rgba, sizeof p->color);
}

void pixelatorSetBlendFactors(BrushObject* o, GLenum source, GLenum destination) {
    if (PixelatorBrush* p = pixelatorCast(o)) p->blendSrcFactor = source, p->blendDstFactor = destination;
}

void pixelatorSetAutocolor(BrushObject* o, int autocolor) {
    if (PixelatorBrush* p = pixelatorCast(o)) p->autocolor = autocolor;
}

void pixelatorSetBoundParameter(void* o, const char* key, float value, float) {
    PixelatorBrush* p = pixelatorCast(static_cast<BrushObject*>(o));
    if (!p || !key) return;
    // Leaves presetWidth alone, so the slider still has its base after an animator has changed the
    // width.
    if (!std::strcmp(key, "width")) p->width = value;
    else if (!std::strcmp(key, "color.r")) p->color[0] = value;
    else if (!std::strcmp(key, "color.g")) p->color[1] = value;
    else if (!std::strcmp(key, "color.b")) p->color[2] = value;
    else if (!std::strcmp(key, "color.a")) p->color[3] = value;
}
