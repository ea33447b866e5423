// The sticker (see sticker.h): lifting, drawing, the one-finger gestures and the drop.

#include "engine/sticker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gl.h"
#include "engine/gl_utils.h"
#include "engine/layer_events.h"
#include "engine/render_layer.h"
#include "engine/renderer_state.h"
#include "engine/requests.h"
#include "engine/shaders.h"
#include "engine/textures.h"
#include "engine/undo_stack.h"

namespace {

constexpr const char* kTag = "DRAWING_RENDERER";
constexpr const char* kTextureName = "Sticker.textureID";
constexpr const char* kHandleTextureName = "Sticker.handleTextureID";
constexpr float kDeadAngle = 0.04363323129985f;  // 2.5 degrees
// One full turn in radians; stored angles are kept from 0 up to, but not including, this value.
constexpr float kTwoPi = 6.28318530717959f;
// A full turn minus kDeadAngle, so angles just below a turn snap to upright just like those just
// above zero.
constexpr float kSnapHigh = 6.23955207587974f;
// Lengths below this count as having no direction, which keeps the divisions by a length away from
// zero.
constexpr float kTiny = 1e-6f;

// The whole state of the one sticker that can exist at a time. Centre, width, height and handle
// size are in view points; the texture holds the full pixels. A default-constructed value means no
// sticker, which is how release and creation reset it.
struct Sticker {
    bool exists = false;
    GLuint texture = 0, handleTexture = 0;
    // untouched is cleared by a drag that really moves or by a handle drag, and decides whether a
    // commit may simply undo the lift. axisAligned is cleared by a handle drag and allows
    // unfiltered drawing.
    bool untouched = true, axisAligned = true;
    // Size at scale 1: the cropped pixel size divided by the renderer scale, truncated.
    int width = 0, height = 0;
    GLenum blendSource = GL_ONE, blendDestination = GL_ONE_MINUS_SRC_ALPHA;
    ShaderProgram* program = nullptr;
    float centre[2] = {0, 0};
    float angle = 0, scale = 1, opacity = 1;
    // In a plain drag, the previous finger position in view points. In handle mode, the finger's
    // starting position relative to the centre, turned back by the sticker's angle.
    float last[2] = {0, 0};
    bool handleMode = false;
    float startScale = 1, startAngle = 0;
    bool rotationEngaged = false;
    // The offset from the finger to the grabbed corner, split along the line from centre to finger
    // and across it, so that it turns with the finger.
    float radial = 0, tangential = 0;
    float handleSize[2] = {0, 0};  // no handle image in this system
    // The lift: its undo step and the layer it came from.
    const UndoEvent* liftEvent = nullptr;
    RenderLayer* source = nullptr;
    uint32_t sourceIndex = 0;
};

Sticker& sticker() {
    static Sticker s;
    return s;
}

// Turns a vector about the origin. Passing the negated sticker angle takes a view offset into the
// sticker's own axes.
void rotate(float angle, float x, float y, float* ox, float* oy) {
    const float c = std::cos(angle), s = std::sin(angle);
    *ox = c * x - s * y;
    *oy = s * x + c * y;
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
float roundAway(float v) { return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f); }

// The latest step of the innermost undo group, or null when there is no stack or the list is
// empty.
const UndoEvent* topUndoEvent() {
    UndoStack* stack = rendererUndoStack();
    UndoStack* group = stack ? undoStackInnermost(stack) : nullptr;
    return group && listCount(group->undoList) > 0 ? static_cast<const UndoEvent*>(listLast(group->undoList)) : nullptr;
}

// Takes the lift back: undo restores the layer, and the step leaves the history so that a
// redo cannot clear the layer again.
void dropLift() {
    UndoStack* stack = rendererUndoStack();
    if (!stack) return;
    undoStackUndo(stack);
    undoStackDiscardLastRedo(stack);
}

// The sticker lands in the layer it came from while that layer is still in the stack.
uint32_t targetIndex(const Sticker& k) {
    const RendererState& s = rendererState();
    // The remembered index is tried first, then the layer is searched for by pointer, since its
    // position may have changed. The pointer is only compared here, so a layer that has left the
    // stack falls through to the current layer.
    if (k.source && k.sourceIndex < s.layerSet.layers.size() && s.layerSet.layers[k.sourceIndex] == k.source) return k.sourceIndex;
    for (uint32_t i = 0; k.source && i < s.layerSet.layers.size(); ++i)
        if (s.layerSet.layers[i] == k.source) return i;
    return s.layerSet.currentLayerIndex;
}

}  // namespace

void handleCreateStickerFromLayer(RenderEvent& event) {
    auto* r = static_cast<LayerIndexRequest*>(event.data.get());
    // An earlier sticker has to land before the new layer is read, because it may land in that
    // very layer.
    stickerCommit(false);
    stickerRelease();
    RendererState& s = rendererState();
    RenderLayer* l = r->index >= 0 ? layerAt(uint32_t(r->index)) : nullptr;
    if (!l) {
        engineLog(0, kTag, "CreateStickerFromLayer: no layer %d.\n", r->index);
        return;
    }
    if (l->empty) return;
    // The undo snapshot covers the dirty rectangle, so this makes the step hold the entire layer.
    // It must be pushed while the layer still has its pixels; the clear comes last.
    dirtyRectWholeCanvas();
    undoPushLayer(uint32_t(r->index), 1);
    // Held in a local because creating the sticker resets all of its state; the lift fields are
    // filled in afterwards.
    const UndoEvent* lift = topUndoEvent();
    const int w = int(l->width), h = int(l->height);
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    renderLayerReadPixels(l, w, h, pixels.data());
    Sticker& k = sticker();
    if (!stickerCreateFromPixels(pixels.data(), pixels.size(), w, h)) return;
    float vx = 0, vy = 0;
    viewSize(&vx, &vy);
    // Creation centres the sticker on the view plus the crop offset, so subtracting the view
    // centre leaves that offset alone.
    const float viewCentreX = vx / s.geometry.scaleX / 2, viewCentreY = vy / s.geometry.scaleY / 2;
    const float cropX = k.centre[0] - viewCentreX, cropY = k.centre[1] - viewCentreY;
    const float* v = l->viewRect;
    // View pixels per layer pixel. With a layer 1000 wide shown 2000 wide from x = 100 and a scale
    // of 2, zoom is 2; a crop offset of 50 points then puts the centre at (100 + 1000) / 2 + 50 *
    // 2 = 650. This replaces the fit-to-view scale that creation chose.
    const float zoom = l->width > 0 ? v[2] / l->width : 1;
    k.centre[0] = (v[0] + v[2] / 2) / s.geometry.scaleX + cropX * zoom;
    k.centre[1] = (v[1] + v[3] / 2) / s.geometry.scaleY + cropY * zoom;
    k.scale = zoom;
    // The floating pixels keep the layer's blending and opacity, so they look as they did in
    // place.
    k.blendSource = l->blendSource;
    k.blendDestination = l->blendDestination;
    k.opacity = l->opacity;
    k.liftEvent = lift;
    k.source = l;
    k.sourceIndex = uint32_t(r->index);
    renderLayerClear(l, 1);
}

void handleDropSticker(RenderEvent&) {
    // A commit leaves the sticker in existence, so releasing it is a separate step.
    stickerCommit(false);
    if (stickerExists()) stickerRelease();
}

bool stickerExists() { return sticker().exists; }

// Returns true when the lift was undone instead of the sticker being drawn into a layer.
bool stickerCommitAndRelease() {
    const bool tookLiftBack = stickerCommit(false);
    if (stickerExists()) stickerRelease();
    return tookLiftBack;
}

void stickerDrawOverView() {
    const RendererState& s = rendererState();
    stickerDraw(true, 0, 0, s.geometry.viewWidth / s.geometry.scaleX, s.geometry.viewHeight / s.geometry.scaleY);
}

bool stickerPosition(float* x, float* y) {
    if (!stickerExists()) return false;
    *x = sticker().centre[0];
    *y = sticker().centre[1];
    return true;
}

void stickerMoveTo(float x, float y, float scaleFactor) {
    Sticker& k = sticker();
    if (!k.exists) return;
    k.centre[0] = x;
    k.centre[1] = y;
    k.scale *= scaleFactor;
}

// Takes tightly packed 4-byte pixels and crops them to the box of non-zero alpha. Input that is
// too short, fully transparent or less than 2 pixels wide or high returns false before the
// existing sticker is touched.
bool stickerCreateFromPixels(const uint8_t* pixels, size_t byteSize, int width, int height) {
    if (!pixels || width <= 0 || height <= 0 || byteSize < size_t(width) * height * 4) return false;
    // The box starts inside out, so right stays -1 when no pixel has any alpha.
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[(size_t(y) * width + x) * 4 + 3]) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    const int bw = right - left + 1, bh = bottom - top + 1;
    if (right < 0 || bw < 2 || bh < 2) return false;
    std::vector<uint8_t> box;
    const uint8_t* image = pixels;
    float sx = 1, sy = 1;
    rendererScale(&sx, &sy);
    float offsetX = 0, offsetY = 0;
    if (bw != width || bh != height) {
        box.resize(size_t(bw) * bh * 4);
        for (int y = 0; y < bh; ++y)
            std::memcpy(&box[size_t(y) * bw * 4], &pixels[(size_t(top + y) * width + left) * 4], size_t(bw) * 4);
        image = box.data();
        // The box centre minus the image centre, in points. For an image 100 wide with a box 20
        // wide at left 60, that is (20 - 100) / 2 + 60 = 20 pixels, or 10 points at a scale of 2.
        offsetX = ((bw - width) * 0.5f + left) / sx;
        offsetY = ((bh - height) * 0.5f + top) / sy;
    }
    stickerRelease();
    Sticker& k = sticker();
    k = Sticker{};
    k.texture = textureCreate(kTextureName, bw, bh, GL_RGBA, image, TextureMipmapGenerated, 0, 0);
    if (!k.texture) return false;
    k.exists = true;
    k.width = int(std::trunc(bw / sx));
    k.height = int(std::trunc(bh / sy));
    k.program = shaderGet("basicShader");
    float vw = 1, vh = 1;
    viewSize(&vw, &vh);
    vw /= sx, vh /= sy;
    k.centre[0] = vw / 2 + offsetX;
    k.centre[1] = vh / 2 + offsetY;
    k.scale = 1;
    // Shrinks to fit the view, width first and then height, and never enlarges for it. A sticker
    // of 800 x 600 points in a 400 x 200 view gets 0.5 from the width, is still 300 high, and ends
    // at 200 / 600 = 0.333.
    if (k.width > vw && k.width > 0) k.scale = vw / float(k.width);
    if (k.height > 0 && k.scale * k.height > vh) k.scale = vh / float(k.height);
    if (k.width > 0 && k.scale * k.width < k.handleSize[0]) k.scale = k.handleSize[0] / float(k.width);
    if (k.height > 0 && k.scale * k.height < k.handleSize[1]) k.scale = k.handleSize[1] / float(k.height);
    return true;
}

void stickerRelease() {
    Sticker& k = sticker();
    if (k.texture) textureRelease(kTextureName);
    if (k.handleTexture) textureRelease(kHandleTextureName);
    if (k.program) shaderRelease(k.program);
    // With the handles back at zero, a second release has nothing to give back.
    k = Sticker{};
}

// Draws into whichever target is bound, mapping the window (wx, wy, ww, wh) onto it with y
// downwards. The centre and scale must already be in that window's units: points for the view,
// layer pixels during a commit.
void stickerDraw(bool align, float wx, float wy, float ww, float wh) {
    Sticker& k = sticker();
    if (!k.exists || !k.program) return;
    ShaderProgram* p = k.program;
    shaderUse(p);
    ffSelectMatrix(FFMatrix::Projection);
    ffOrtho(wx, wx + ww, wy + wh, wy, -1, 1);
    ffSelectMatrix(FFMatrix::ModelView);
    ffIdentity();
    ffSelectMatrix(FFMatrix::None);
    const float o = k.opacity;
    ffColor(o, o, o, o, 0, p);
    ffColor(0, 0, 0, -1, 1, p);
    ffColor(0, 0, 0, 0, 2, p);
    // A zero destination factor would erase what lies under the whole quad, transparent parts
    // included, so ordinary over-blending is used instead.
    if (k.blendDestination == GL_ZERO) ffBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    else ffBlendFunc(k.blendSource, k.blendDestination);
    glDisable(GL_CULL_FACE);
    const float u = k.scale * k.width / 2, m = k.scale * k.height / 2;
    // Triangle strip order, matched entry by entry by texCoords below.
    const float corners[4][2] = {{-u, -m}, {-u, m}, {u, -m}, {u, m}};
    float positions[8];
    // An unturned, unresized sticker is put on whole coordinates and sampled without filtering,
    // which keeps its pixels sharp.
    const bool nearest = align && k.axisAligned;
    for (int i = 0; i < 4; ++i) {
        float x, y;
        rotate(k.angle, corners[i][0], corners[i][1], &x, &y);
        x += k.centre[0];
        y += k.centre[1];
        positions[2 * i] = nearest ? roundAway(x) : x;
        positions[2 * i + 1] = nearest ? roundAway(y) : y;
    }
    const float texCoords[8] = {0, 0, 0, 1, 1, 0, 1, 1};
    ffBindTexture(k.texture, 0, p);
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    ffVertexPointer(positions, 0, p);
    ffTexCoordPointer(texCoords, 0, 0, p);
    ffDrawArrays(GL_TRIANGLE_STRIP, 0, 4, p);
    if (nearest) {
        // Filters are stored in the texture object, so the smooth ones are put back.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    if (o > 0 && k.handleTexture) {
        float hx, hy;
        rotate(k.angle, u, m, &hx, &hy);
        hx += k.centre[0];
        hy += k.centre[1];
        const float a = k.handleSize[0] / 2, b = k.handleSize[1] / 2;
        const float hc[4][2] = {{-a, -b}, {-a, b}, {a, -b}, {a, b}};
        for (int i = 0; i < 4; ++i) {
            float x, y;
            rotate(k.angle, hc[i][0], hc[i][1], &x, &y);
            positions[2 * i] = hx + x;
            positions[2 * i + 1] = hy + y;
        }
        ffBindTexture(k.handleTexture, 0, p);
        ffDrawArrays(GL_TRIANGLE_STRIP, 0, 4, p);
    }
    // Both arrays are locals, so the pointers are cleared before they go out of scope.
    ffVertexPointer(nullptr, 0, p);
    ffTexCoordPointer(nullptr, 0, 0, p);
}

// Tests in the sticker's own unscaled axes. With width 100, scale 2, no rotation and the centre at
// x = 200, a touch at 290 becomes 45 and is within the half width of 50; 310 becomes 55 and
// misses.
bool stickerHitTest(float x, float y) {
    const Sticker& k = sticker();
    if (!k.exists || k.scale <= 0) return false;
    float lx, ly;
    rotate(-k.angle, x - k.centre[0], y - k.centre[1], &lx, &ly);
    lx /= k.scale;
    ly /= k.scale;
    const float hw = k.width / 2.0f, hh = k.height / 2.0f;
    if (lx < -hw || ly < -hh) return false;
    // The handle is centred on the corner and reaches past the right and bottom edges, so it is
    // tested before them. Its size is not scaled, hence the distances are multiplied back.
    if (std::fabs((hw - lx) * k.scale) <= k.handleSize[0] / 2 && std::fabs((hh - ly) * k.scale) <= k.handleSize[1] / 2)
        return true;
    return lx <= hw && ly <= hh;
}

// Chooses between moving and handle dragging for the whole gesture and records the start that
// stickerGestureContinue measures from, so it must be called first.
void stickerGestureBegin(float x, float y) {
    Sticker& k = sticker();
    if (!k.exists) return;
    k.last[0] = x;
    k.last[1] = y;
    float hx, hy;
    rotate(-k.angle, x - k.centre[0], y - k.centre[1], &hx, &hy);
    // The vector from the finger to the corner at the positive width and height end, in the
    // sticker's turned axes at its current scale.
    const float a = k.scale * k.width / 2 - hx, b = k.scale * k.height / 2 - hy;
    k.handleMode = std::fabs(a) <= k.handleSize[0] / 2 && std::fabs(b) <= k.handleSize[1] / 2;
    if (!k.handleMode) return;
    k.last[0] = hx;
    k.last[1] = hy;
    k.rotationEngaged = false;
    k.startScale = k.scale;
    k.startAngle = k.angle;
    const float r = std::sqrt(hx * hx + hy * hy);
    if (r < kTiny) {
        // A finger on the centre has no direction: the corner is taken where the finger is.
        k.radial = k.tangential = 0;
        return;
    }
    const float ex = hx / r, ey = hy / r;
    // Finger (30, 40) with the corner 5 further along x gives direction (0.6, 0.8), radial 3 and
    // tangential -4. Continuing rebuilds x as 30 + 3 * 0.6 + 4 * 0.8 = 35 and y as 40 + 2.4 - 2.4
    // = 40, so the corner does not jump at the start.
    k.radial = ex * a + ey * b;
    k.tangential = ex * b - ey * a;
}

void stickerGestureContinue(float x, float y) {
    Sticker& k = sticker();
    if (!k.exists) return;
    if (!k.handleMode) {
        const float dx = x - k.last[0], dy = y - k.last[1];
        // A touch that does not move leaves the sticker untouched, so the lift can still be undone
        // exactly.
        if (dx != 0 || dy != 0) k.untouched = false;
        k.last[0] = x;
        k.last[1] = y;
        k.centre[0] += dx;
        k.centre[1] += dy;
        return;
    }
    k.untouched = false;
    k.axisAligned = false;
    // Rebuilds the corner from a finger position by adding the recorded offset, turned to the
    // finger's present direction.
    auto corner = [&](float px, float py, float* qx, float* qy) {
        const float r = std::sqrt(px * px + py * py);
        if (r < kTiny) {
            *qx = px, *qy = py;
            return;
        }
        *qx = px + k.radial * px / r - k.tangential * py / r;
        *qy = py + k.radial * py / r + k.tangential * px / r;
    };
    float px, py, qx, qy, sx, sy;
    // Uses the angle from the start of the gesture, not the current one, so each call computes the
    // full turn afresh and rounding errors do not build up.
    rotate(-k.startAngle, x - k.centre[0], y - k.centre[1], &px, &py);
    corner(px, py, &qx, &qy);
    corner(k.last[0], k.last[1], &sx, &sy);
    const float q = std::sqrt(qx * qx + qy * qy), s = std::sqrt(sx * sx + sy * sy);
    if (q < kTiny || s < kTiny) return;  // no direction to turn or scale by
    float delta = std::atan2(qy, qx) - std::atan2(sy, sx);
    // Turns under 2.5 degrees are ignored, so that resizing does not tilt the sticker. Once
    // passed, the threshold no longer applies for the rest of the gesture.
    if (!k.rotationEngaged) {
        if (std::fabs(delta) < kDeadAngle) delta = 0;
        else k.rotationEngaged = true;
    }
    float angle = k.startAngle + delta;
    // The scale follows the corner's distance from the centre: from 100 to 150 with a start scale
    // of 2 gives 3.
    float scale = k.startScale * q / s;
    if (k.width > 0 && scale * k.width < k.handleSize[0]) scale = k.handleSize[0] / float(k.width);
    if (k.height > 0 && scale * k.height < k.handleSize[1]) scale = k.handleSize[1] / float(k.height);
    angle = std::fmod(angle, kTwoPi);
    // fmod keeps the sign, so -0.5 becomes about 5.78.
    if (angle < 0) angle += kTwoPi;
    if (angle < kDeadAngle || angle > kSnapHigh) angle = 0;
    k.angle = angle;
    k.scale = scale;
}

// Lands the sticker in its layer without releasing it. True means only that the lift was undone;
// false covers both a drawn sticker and the cases where nothing could be done. The drawing goes
// through the stroke layer, whose borrowed settings are all put back.
bool stickerCommit(bool snapshotFirst) {
    Sticker& k = sticker();
    if (!k.exists) return false;
    RendererState& s = rendererState();
    // Undoing restores the layer's exact pixels with no redrawing. It is allowed only while the
    // lift is the newest step, as otherwise the undo would take back something else.
    if (k.untouched && k.liftEvent && topUndoEvent() == k.liftEvent) {
        dropLift();
        k.liftEvent = nullptr;
        return true;
    }
    const uint32_t index = targetIndex(k);
    RenderLayer* L = layerAt(index);
    RenderLayer* sl = s.layerSet.strokeLayer;
    if (!L || !sl) return false;
    // The undo step has to be pushed before L's pixels change.
    if (snapshotFirst) {
        dirtyRectWholeCanvas();
        undoPushLayer(index, 1);
    }
    // The stroke layer serves as scratch space, so it must start out empty.
    renderLayerClear(sl, 1);
    renderLayerBind(sl);
    RenderLayer* savedUnder = sl->underLayer;
    renderLayerSetUnderLayer(sl, L);
    // Into L's pixels.
    const float* v = L->viewRect;
    // Layer pixels per view point. In the lifting example (layer 1000 wide, shown 2000 wide from
    // 100, scale 2) d is 1 and the centre 650 becomes 650 - 100 / 2 = 600: the layer's middle 500
    // plus the 100-pixel crop offset.
    const float d = v[2] != 0 ? L->width * s.geometry.scaleX / v[2] : 1;
    const float centre[2] = {k.centre[0], k.centre[1]};
    const float scale = k.scale;
    k.centre[0] = d * (k.centre[0] - v[0] / s.geometry.scaleX);
    k.centre[1] = d * (k.centre[1] - v[1] / s.geometry.scaleY);
    k.scale *= d;
    // The sticker goes into the empty stroke layer plainly at full opacity; L's blend mode is
    // applied once, in the merge below.
    k.blendSource = GL_ONE;
    k.blendDestination = GL_ONE_MINUS_SRC_ALPHA;
    k.opacity = 1;
    const float* c = L->contentRect;
    stickerDraw(true, c[0], c[1], c[2], c[3]);
    // Back to view points, since the sticker still exists after the commit.
    k.centre[0] = centre[0];
    k.centre[1] = centre[1];
    k.scale = scale;
    k.blendSource = L->blendSource;
    k.blendDestination = L->blendDestination;
    k.opacity = L->opacity;

    // The stroke layer into L by L's own compositing program.
    renderLayerBind(L);
    float factors[3];
    // Grain, alpha mode, tint, blending and opacity are made neutral so that settings meant for
    // strokes do not alter the sticker's pixels. Any setting added here needs a matching restore
    // after the draw.
    for (int i = 0; i < 3; ++i) factors[i] = sl->grains[i].factor, sl->grains[i].factor = 0;
    const uint32_t alphaMode = sl->alphaMode, mode = sl->compositingMode;
    RenderLayer* link = sl->alphaLink;
    const float tint[3] = {sl->tint[0], sl->tint[1], sl->tint[2]};
    const uint32_t src = sl->blendSource, dst = sl->blendDestination;
    const float slOpacity = sl->opacity, lOpacity = L->opacity;
    renderLayerSetAlphaMode(sl, 0, nullptr);
    sl->tint[0] = sl->tint[1] = sl->tint[2] = 1;
    sl->blendSource = GL_ONE;
    sl->blendDestination = GL_ZERO;
    sl->opacity = 1;
    L->opacity = 1;
    // The merge uses the mode matching L's own blend factors.
    renderLayerSetCompositingMode(sl, uint32_t(layerModeFromBlend(L)));
    const float* sc = sl->contentRect;
    renderLayerDraw(sl, 0, sc[0], sc[1], sc[2], sc[3], sc[0], sc[1], sc[2], sc[3]);
    for (int i = 0; i < 3; ++i) sl->grains[i].factor = factors[i];
    renderLayerSetAlphaMode(sl, alphaMode, link);
    renderLayerSetCompositingMode(sl, mode);
    std::memcpy(sl->tint, tint, sizeof tint);
    sl->blendSource = src;
    sl->blendDestination = dst;
    sl->opacity = slOpacity;
    L->opacity = lOpacity;
    // A lift leaves the layer cleared, and a layer marked empty is refused by
    // handleCreateStickerFromLayer, so the mark is removed now that it has pixels.
    L->empty = 0;
    // Leaves no sticker pixels behind in the stroke layer.
    renderLayerClear(sl, 1);
    renderLayerSetUnderLayer(sl, savedUnder);
    return false;
}

// Returns a copy, so later gestures do not change it.
StickerInfo stickerInfo() {
    const Sticker& k = sticker();
    StickerInfo i;
    i.exists = k.exists;
    i.untouched = k.untouched;
    i.axisAligned = k.axisAligned;
    i.width = k.width;
    i.height = k.height;
    i.centreX = k.centre[0];
    i.centreY = k.centre[1];
    i.angle = k.angle;
    i.scale = k.scale;
    i.opacity = k.opacity;
    return i;
}
