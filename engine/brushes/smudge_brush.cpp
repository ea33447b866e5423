// The smudge brush (see smudge_brush.h).

#include "engine/brushes/smudge_brush.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/gl_utils.h"
#include "engine/host_shim.h"
#include "engine/png_codec.h"
#include "engine/render_layer.h"
#include "engine/renderer_state.h"

namespace {

// With angle jitter on, this many turned copies of the mask are prepared once, so a step only has
// to pick one.
constexpr int kJitterRotations = 25;
// The walk's smallest step in pixels: a flow or width of 0 would never let it end.
constexpr float kMinimumStep = 0.01f;

// Falls back to 1 when either scale is zero or negative, because smudgeSize divides by the result.
float smallerScale() {
    float sx = 1, sy = 1;
    rendererScale(&sx, &sy);
    const float s = std::min(sx, sy);
    return s > 0 ? s : 1;
}

uint8_t roundByte(float v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// The image's last channel, bilinear, outside pixels 0.
float imageAlpha(const DecodedImage& im, float x, float y) {
    const int bpp = im.bytesPerPixel();
    auto at = [&](int px, int py) -> float {
        if (px < 0 || py < 0 || px >= im.width || py >= im.height) return 0;
        return im.pixels[(size_t(py) * im.width + px) * bpp + bpp - 1];
    };
    // Floor, not truncation, keeps the weights right left of zero: x = -0.25 gives x0 = -1 and fx
    // = 0.75, so column 0 counts three quarters and the outside one quarter.
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

// Everything sized by the patch side n is rebuilt together here, so a change of width, angle
// jitter or brush name has to come through this function before the next patchStep.
void rebuildMasks(SmudgeBrush* s) {
    s->rotations = s->angleJitter != 0 ? kJitterRotations : 1;
    // A turned square needs room for its diagonal: width 32 gives n = 46 with angle jitter and 32
    // without.
    s->n = s->angleJitter != 0 ? int(std::ceil(s->width * std::sqrt(2.0))) : s->width;
    if (s->n < 1) s->n = 1;
    const size_t block = size_t(s->n) * s->n * 4;
    s->sample.assign(block, 0);
    s->carried.assign(block, 0);
    s->jittered.assign(block, 0);
    s->result.assign(block, 0);
    // The carried paint was sized for the old patch: the next step picks up again.
    if (s->carrying) s->pickupPending = true;
    s->masks.clear();
    s->indexMaps.clear();
    // With no name the masks stay empty; patchStep then passes a null mask and the whole square is
    // blended at plain opacity.
    if (s->brushName.empty()) return;
    const int n = s->n, w = s->width;
    s->masks.assign(size_t(s->rotations), std::vector<uint8_t>(size_t(n) * n, 0));
    // -1 marks a pixel whose turned source falls outside the patch; smudgeBlendPatch then uses the
    // pixel's own position.
    if (s->rotations > 1) s->indexMaps.assign(size_t(s->rotations), std::vector<int>(size_t(n) * n, -1));
    AssetData asset = assetRead(s->brushName.c_str());
    DecodedImage im;
    // If the image is missing or does not decode, the masks stay zero, and a zero mask makes the
    // blend return the base pixels unchanged.
    if (asset.data && !asset.data->empty()) im = pngDecode(asset.data->data(), asset.data->size());
    assetDataRelease(asset);
    const double half = n / 2.0;
    for (int i = 0; i < s->rotations; ++i) {
        // The angles run from 0 to angleJitter full turns, both ends included: 0.5 spreads the 25
        // masks over half a turn, 7.5 degrees apart.
        const double theta = s->rotations > 1 ? s->angleJitter * 2 * M_PI * i / (s->rotations - 1) : 0;
        const double c = std::cos(theta), sn = std::sin(theta);
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const double dx = k - half, dy = j - half;
                // Maps backwards, from a patch pixel to its place in the unturned w x w brush
                // square, so every patch pixel gets a value and no holes appear.
                const double x = w / 2.0 + c * dx + sn * dy, y = w / 2.0 - sn * dx + c * dy;
                if (im.valid())
                    s->masks[size_t(i)][size_t(j) * n + k] =
                        roundByte(imageAlpha(im, float(x * im.width / w - 0.5), float(y * im.height / w - 0.5)));
                if (s->rotations > 1) {
                    // The same turn, re-centred on the n x n patch, so the carried paint rotates
                    // together with its mask.
                    const int sx = int(std::floor(x - w / 2.0 + half)), sy = int(std::floor(y - w / 2.0 + half));
                    s->indexMaps[size_t(i)][size_t(j) * n + k] = sx >= 0 && sy >= 0 && sx < n && sy < n ? sy * n + sx : -1;
                }
            }
    }
}

// A first value of -1 stands for an empty area; otherwise the four values are x, y, width and
// height in pixels of the layer copy, not yet clipped.
void dirtyUnion(SmudgeBrush* s, int x, int y, int w, int h) {
    if (s->dirty[0] == -1) {
        s->dirty[0] = x, s->dirty[1] = y, s->dirty[2] = w, s->dirty[3] = h;
        return;
    }
    // Both far edges are worked out before the origin is overwritten: (10, 10, 20, 20) joined with
    // (25, 5, 20, 20) gives (10, 5, 35, 25).
    const int x0 = std::min(s->dirty[0], x), y0 = std::min(s->dirty[1], y);
    const int x1 = std::max(s->dirty[0] + s->dirty[2], x + w), y1 = std::max(s->dirty[1] + s->dirty[3], y + h);
    s->dirty[0] = x0, s->dirty[1] = y0, s->dirty[2] = x1 - x0, s->dirty[3] = y1 - y0;
}

// An n x n block of the copy at (ox, oy); outside pixels repeat the nearest edge pixel.
void readBlock(const SmudgeBrush* s, int ox, int oy, uint8_t* out) {
    const int n = s->n, W = s->targetWidth, H = s->targetHeight;
    for (int j = 0; j < n; ++j) {
        const int y = std::clamp(oy + j, 0, H - 1);
        for (int k = 0; k < n; ++k) {
            const int x = std::clamp(ox + k, 0, W - 1);
            std::memcpy(out + (size_t(j) * n + k) * 4, &s->layer[(size_t(y) * W + x) * 4], 4);
        }
    }
}

// Pixels outside the target are dropped here, unlike in readBlock, so the repeated edge pixels
// never land anywhere.
void writeBlock(SmudgeBrush* s, int ox, int oy, const uint8_t* block) {
    const int n = s->n, W = s->targetWidth, H = s->targetHeight;
    for (int j = 0; j < n; ++j) {
        const int y = oy + j;
        if (y < 0 || y >= H) continue;
        for (int k = 0; k < n; ++k) {
            const int x = ox + k;
            if (x < 0 || x >= W) continue;
            std::memcpy(&s->layer[(size_t(y) * W + x) * 4], block + (size_t(j) * n + k) * 4, 4);
        }
    }
}

void patchStep(SmudgeBrush* s) {
    const int n = s->n;
    const int ox = int(std::floor(s->cursorX)) - n / 2;
    // The cursor's y runs down from the top while the copy's rows run up from the bottom. With
    // height 100, n = 10 and cursor y 20, the patch starts at row 74 and its centre is row 79.
    const int oy = s->targetHeight - 1 - (int(std::floor(s->cursorY)) + n / 2);
    readBlock(s, ox, oy, s->sample.data());
    int dx = ox, dy = oy;
    // Paint is picked up at the cursor, but position jitter can move the place it is laid on; base
    // is what lies at that place.
    const uint8_t* base = s->sample.data();
    if (s->positionJitter != 0) {
        // Each factor is 0 to 1 in steps of a thousandth, so the shift is at most half of
        // positionJitter times width either way: 0.5 at width 40 moves up to 10 pixels.
        const float ux = float(std::rand() % 1001) / 1000, uy = float(std::rand() % 1001) / 1000;
        dx += int(std::lround((ux - 0.5f) * s->positionJitter * s->width));
        dy += int(std::lround((uy - 0.5f) * s->positionJitter * s->width));
        readBlock(s, dx, dy, s->jittered.data());
        base = s->jittered.data();
    }
    dirtyUnion(s, dx, dy, n, n);
    // The first step of a stroke only loads the brush and writes nothing. The same happens after a
    // rebuild in mid-stroke, whose zeroed carried buffer would otherwise be smeared in as
    // transparent black.
    if (!s->carrying || s->pickupPending) {
        s->carried.assign(s->sample.begin(), s->sample.end());
        s->result.assign(s->sample.begin(), s->sample.end());
        s->carrying = true;
        s->pickupPending = false;
        return;
    }
    const int rotation = s->rotations > 1 ? std::rand() % s->rotations : 0;
    const uint8_t* mask = s->masks.empty() ? nullptr : s->masks[size_t(rotation)].data();
    const int* map = s->indexMaps.empty() ? nullptr : s->indexMaps[size_t(rotation)].data();
    smudgeBlendPatch(n, s->sample.data(), base, s->carried.data(), s->result.data(), mask, map, s->opacity, s->rate,
                     s->alphaLocked);
    writeBlock(s, dx, dy, s->result.data());
}

// Moves the cursor towards the segment's end in equal steps, one patch each, changing only the
// copy in memory. The rectangle stays empty here; flushDabs uploads the pixels and reports the
// area.
void drawSegment(BrushObject* o, float x0, float y0, float x1, float y1, float, float* rect) {
    SmudgeBrush* s = smudgeCast(o);
    rectSetEmpty(rect);
    if (!s || s->layer.empty()) return;
    float sx = 1, sy = 1;
    rendererScale(&sx, &sy);
    x0 *= sx, y0 *= sy, x1 *= sx, y1 *= sy;
    const bool wasCarrying = s->carrying;
    // Only a new stroke takes its start from x0, y0. Later segments go on from the cursor, which
    // may have stepped past the previous end: 10 pixels in steps of 4 take three steps and stop at
    // 12.
    if (!wasCarrying) {
        s->cursorX = x0;
        s->cursorY = y0;
        s->dirty[0] = -1;
    }
    float dx = x1 - s->cursorX, dy = y1 - s->cursorY;
    const float m = std::sqrt(dx * dx + dy * dy);
    // A zero length would divide by zero below, and an infinite one would keep the walk from
    // ending.
    if (m == 0 || !std::isfinite(m)) return;
    dx /= m, dy /= m;
    // Flow is the spacing as a fraction of the width: 0.1 at width 40 steps 4 pixels.
    const float step = std::max(s->flow * float(s->width), kMinimumStep);
    float sum = 0;
    if (!wasCarrying) {
        patchStep(s);
        sum += step;
    }
    while (sum < m) {
        s->cursorX += dx * step;
        s->cursorY += dy * step;
        patchStep(s);
        sum += step;
    }
}

// Hands out the changed area cut to the target and empties it in the same call, even when nothing
// is left after clipping, so each change is reported once.
bool clippedDirty(SmudgeBrush* s, int r[4]) {
    if (s->dirty[0] == -1) return false;
    const int x0 = std::max(s->dirty[0], 0), y0 = std::max(s->dirty[1], 0);
    const int x1 = std::min(s->dirty[0] + s->dirty[2], s->targetWidth);
    const int y1 = std::min(s->dirty[1] + s->dirty[3], s->targetHeight);
    s->dirty[0] = -1;
    if (x1 <= x0 || y1 <= y0) return false;
    r[0] = x0, r[1] = y0, r[2] = x1 - x0, r[3] = y1 - y0;
    return true;
}

int flushDabs(BrushObject* o, int, float* rect) {
    SmudgeBrush* s = smudgeCast(o);
    rectSetEmpty(rect);
    int r[4];
    if (!s || !clippedDirty(s, r)) return 1;
    s->upload.resize(size_t(r[2]) * r[3] * 4);
    // Packs the changed rows tightly, since the copy's rows are as wide as the whole target.
    for (int j = 0; j < r[3]; ++j)
        std::memcpy(&s->upload[size_t(j) * r[2] * 4], &s->layer[(size_t(r[1] + j) * s->targetWidth + r[0]) * 4],
                    size_t(r[2]) * 4);
    // The texture is 0 after smudgeBeginOnPixels, where the result stays in memory.
    if (s->targetTexture) textureWritePixels(s->targetTexture, s->upload.data(), r[0], r[1], r[2], r[3]);
    // What changed, in canvas points with y from the top: the frame composites it.
    float sx = 1, sy = 1;
    rendererScale(&sx, &sy);
    if (rect && sx > 0 && sy > 0) {
        rect[0] = float(r[0]) / sx;
        // Flips back to y from the top: rows 74 to 83 of a target 100 high start at pixel 16, or 8
        // points at scale 2.
        rect[1] = float(s->targetHeight - r[1] - r[3]) / sy;
        rect[2] = float(r[2]) / sx;
        rect[3] = float(r[3]) / sy;
    }
    return 1;
}

std::vector<BrushObject*>* getSubBrushes(BrushObject*) {
    static std::vector<BrushObject*> none;
    none.clear();
    return &none;
}

// Has to run before a stroke's first segment, as drawSegment does nothing without the copy.
// Clearing the carrying state makes the next segment start a new stroke.
void prepareTarget(BrushObject* o, RenderLayer* target) {
    SmudgeBrush* s = smudgeCast(o);
    if (!s || !target) return;
    s->targetWidth = int(target->width);
    s->targetHeight = int(target->height);
    s->targetTexture = target->texture;
    s->alphaLocked = target->applyAlphaLock != 0;
    s->layer.assign(size_t(s->targetWidth) * s->targetHeight * 4, 0);
    // A failed read empties the copy, which turns the following segments into no-ops instead of
    // smearing blank pixels over the layer.
    if (!textureReadPixels(target->texture, s->targetWidth, s->targetHeight, s->layer.data(), false)) s->layer.clear();
    s->carrying = false;
    s->pickupPending = false;
    s->dirty[0] = -1;
}

constexpr BrushOps kSmudgeOps{
    .drawSegment = drawSegment,
    .flushDabs = flushDabs,
    .getSubBrushes = getSubBrushes,
    .prepareTarget = prepareTarget,
};

}  // namespace

void smudgeBlendPatch(int n, const uint8_t* sample, const uint8_t* base, uint8_t* carried, uint8_t* result,
                      const uint8_t* mask, const int* indexMap, float opacity, float rate, bool alphaLocked) {
    const int count = n * n;
    for (int p = 0; p < count; ++p) {
        float e = mask ? opacity * float(mask[p]) / 255 : opacity;
        // With alpha locked the strength follows the alpha already there, so fully transparent
        // pixels take no paint.
        if (alphaLocked) e *= float(sample[p * 4 + 3]) / 255;
        const int source = indexMap && indexMap[p] >= 0 ? indexMap[p] : p;
        for (int k = 0; k < 4; ++k) {
            // Rate is how much old paint the brush keeps: at 0.9, carried 200 over sample 100
            // becomes 190. At 1 or more the first pickup is kept throughout, at 0 or less it is
            // replaced by the sample.
            uint8_t& c = carried[p * 4 + k];
            if (rate <= 0)
                c = sample[p * 4 + k];
            else if (rate < 1)
                c = roundByte(rate * c + (1 - rate) * sample[p * 4 + k]);
            const float from = carried[source * 4 + k], b = base[p * 4 + k];
            // Strengths at or beyond the ends copy the byte exactly. In between, strength 0.5 with
            // carried 190 on base 100 gives 145.
            result[p * 4 + k] = e <= 0 ? base[p * 4 + k] : e >= 1 ? uint8_t(from) : roundByte(e * from + (1 - e) * b);
        }
    }
}

BrushObject* smudgeBrushCreate() {
    auto* s = new (std::nothrow) SmudgeBrush;
    if (!s) return nullptr;
    s->base.ops = &kSmudgeOps;
    s->width = int(std::ceil(32 * smallerScale()));
    rebuildMasks(s);
    return &s->base;
}

// The drawSegment pointer serves as the type tag, so other brushes give null. The cast back relies
// on base lying at the very start of SmudgeBrush.
SmudgeBrush* smudgeCast(BrushObject* o) {
    return o && o->ops && o->ops->drawSegment == drawSegment ? reinterpret_cast<SmudgeBrush*>(o) : nullptr;
}

void smudgeBrushFree(BrushObject* o) { delete smudgeCast(o); }

void smudgeSetBrushName(BrushObject* o, const char* name) {
    SmudgeBrush* s = smudgeCast(o);
    if (!s) return;
    // A null pointer and the text "null" both remove the mask image.
    s->brushName = name && std::strcmp(name, "null") != 0 ? name : "";
    rebuildMasks(s);
}

void smudgeSetWidth(BrushObject* o, float v) {
    SmudgeBrush* s = smudgeCast(o);
    if (!s || !std::isfinite(v)) return;
    // Rounds up to whole pixels, at least 1: 10.2 points at scale 2 become 21.
    const int w = std::max(1, int(std::ceil(v * smallerScale())));
    // Skipping an unchanged width avoids decoding the image again and keeps the paint carried in
    // mid-stroke.
    if (w == s->width) return;
    s->width = w;
    rebuildMasks(s);
}

void smudgeSetAngleJitter(BrushObject* o, float v) {
    SmudgeBrush* s = smudgeCast(o);
    if (!s) return;
    s->angleJitter = v;
    rebuildMasks(s);
}

void smudgeSetFlow(BrushObject* o, float v) {
    if (SmudgeBrush* s = smudgeCast(o)) s->flow = v;
}
void smudgeSetPositionJitter(BrushObject* o, float v) {
    if (SmudgeBrush* s = smudgeCast(o)) s->positionJitter = v;
}
void smudgeSetRate(BrushObject* o, float v) {
    if (SmudgeBrush* s = smudgeCast(o)) s->rate = v;
}
void smudgeSetOpacity(BrushObject* o, float v) {
    if (SmudgeBrush* s = smudgeCast(o)) s->opacity = v;
}
float smudgeRate(BrushObject* o) { return smudgeCast(o) ? smudgeCast(o)->rate : 0; }
float smudgeOpacity(BrushObject* o) { return smudgeCast(o) ? smudgeCast(o)->opacity : 0; }
// Gives the rounded width back in points, so it can exceed the value set: 10.2 at scale 2 reads as
// 10.5.
float smudgeSize(BrushObject* o) { return smudgeCast(o) ? float(smudgeCast(o)->width) / smallerScale() : 0; }

void smudgeSetBoundParameter(void* o, const char* key, float value, float) {
    if (key && std::strcmp(key, "width") == 0) smudgeSetWidth(static_cast<BrushObject*>(o), value);
}

// Starts a stroke on a copy of the caller's pixels, which must hold width * height * 4 bytes with
// the bottom row first.
void smudgeBeginOnPixels(BrushObject* o, const uint8_t* pixels, int width, int height, bool alphaLocked) {
    SmudgeBrush* s = smudgeCast(o);
    if (!s) return;
    s->targetWidth = width;
    s->targetHeight = height;
    s->targetTexture = 0;
    s->alphaLocked = alphaLocked;
    s->layer.assign(pixels, pixels + size_t(width) * height * 4);
    s->carrying = false;
    s->pickupPending = false;
    s->dirty[0] = -1;
}

// The rectangle is in pixels of the copy, rows from the bottom, not in the canvas points flushDabs
// reports. Both empty the same area, so whichever runs first gets it.
bool smudgeTakeDirty(BrushObject* o, int rect[4]) {
    SmudgeBrush* s = smudgeCast(o);
    return s && clippedDirty(s, rect);
}
