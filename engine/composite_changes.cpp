// The change record of the frame's compositing (see composite_changes.h).

#include "engine/composite_changes.h"

#include <cstring>
#include <type_traits>

#include "engine/gl_utils.h"
#include "engine/render_layer.h"
#include "engine/renderer_state.h"
#include "engine/sticker.h"

namespace {

// FNV-1a over the values compositing reads.
class Signature {
public:
    template <typename T>
    void add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char b : bytes) hash_ = (hash_ ^ b) * 1099511628211ull;
    }
    template <typename T, size_t N>
    void add(const T (&values)[N]) {
        for (const T& v : values) add(v);
    }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 14695981039346656037ull;
};

void addLayerSettings(Signature& g, const RenderLayer* l) {
    g.add(l);
    if (!l) return;
    g.add(l->alphaLink);
    g.add(l->underLayer);
    g.add(l->compositingMode);
    g.add(l->alphaMode);
    g.add(l->wet);
    g.add(l->program);
    g.add(l->width);
    g.add(l->height);
    g.add(l->maskLayer);
    if (l->maskLayer) g.add(l->maskColor);  // read only through a mask
    g.add(l->texture);
    for (const GrainSlot& s : l->grains) {
        g.add(s.texture);
        g.add(s.format);
        g.add(s.factor);
        g.add(s.angle);
        g.add(s.offset);
        g.add(s.tileSize);
        g.add(s.mode);
    }
    g.add(l->blendSource);
    g.add(l->blendDestination);
    g.add(l->tint);
    g.add(l->opacity);
    g.add(l->contentRect);
    g.add(l->viewRect);
    g.add(l->hidden);
    // A layer that clears to transparent looks the same skipped as empty or drawn; its
    // emptiness follows its pixels, whose changes are tracked as content.
    if (l->baseColor[3] != 0 || l->baseTexture) g.add(l->empty);
    g.add(l->eraser);
    g.add(l->applyAlphaLock);
    g.add(l->keepTargetAlpha);
    g.add(l->animation);
    if (l->animation) {
        g.add(l->animation->frame);
        g.add(l->animation->program);
    }
}

// Calls f for every layer whose pixels the composite may read: the document layers, the
// stroke, wet and alpha layers, the fill animation's layer, and their masks.
template <typename F>
void forEachCompositedLayer(const RendererState& s, F&& f) {
    auto visit = [&](const RenderLayer* l) {
        if (!l) return;
        f(l);
        if (l->maskLayer) f(l->maskLayer);
    };
    for (const RenderLayer* l : s.layerSet.layers) visit(l);
    visit(s.layerSet.strokeLayer);
    visit(s.layerSet.wetLayer);
    visit(s.layerSet.alphaLayer);
    visit(s.fillAnimation.layer);
}

// The view and the clear colour every composite draws with.
void addViewSettings(Signature& g, const RendererState& s) {
    g.add(s.gl.initialised);
    g.add(s.geometry.viewWidth);
    g.add(s.geometry.viewHeight);
    g.add(s.geometry.scaleX);
    g.add(s.geometry.scaleY);
    g.add(s.colors.clearR);
    g.add(s.colors.clearG);
    g.add(s.colors.clearB);
}

uint64_t settingsSignature() {
    const RendererState& s = rendererState();
    Signature g;
    addViewSettings(g, s);
    g.add(defaultFramebuffer());
    g.add(s.layerSet.layers.size());
    g.add(s.layerSet.currentLayerIndex);
    g.add(s.strokeTarget.drawTarget);
    g.add(s.fillAnimation.state);
    forEachCompositedLayer(s, [&](const RenderLayer* l) { addLayerSettings(g, l); });
    return g.value();
}

uint64_t contentSignature() {
    Signature g;
    forEachCompositedLayer(rendererState(), [&](const RenderLayer* l) {
        g.add(l);
        g.add(l->contentGeneration);
    });
    return g.value();
}

void addPixels(Signature& g, const RenderLayer* l) {
    g.add(l);
    if (!l) return;
    g.add(l->serial);
    g.add(l->pixelGeneration);
}

}  // namespace

uint64_t compositeBelowSignature(uint32_t count) {
    const RendererState& s = rendererState();
    Signature g;
    addViewSettings(g, s);
    g.add(count);
    for (uint32_t i = 0; i < count && i < s.layerSet.layers.size(); ++i) {
        const RenderLayer* l = s.layerSet.layers[i];
        addLayerSettings(g, l);
        addPixels(g, l);
        if (!l) continue;
        g.add(l->empty);
        // What its draw may read besides its own pixels.
        addPixels(g, l->underLayer);
        addPixels(g, l->alphaLink);
        addPixels(g, l->maskLayer);
    }
    return g.value();
}

namespace {

struct Record {
    bool full = true;
    EngineRect rect;
    // At the last composite.
    uint64_t shownSettings = 0, shownContent = 0;
    // At the start of the pass, and at the last content check.
    uint64_t passSettings = 0, checkedContent = 0;
};

Record& record() {
    static Record r;
    return r;
}

}  // namespace

void compositeMarkFull() { record().full = true; }

void compositeMarkRect(const EngineRect& rect) {
    if (!rectIsEmpty(rect)) record().rect = rectUnion(record().rect, rect);
}

void compositeMarkLayerPixels(const RenderLayer* layer, int x, int y, int width, int height) {
    if (!layer || width <= 0 || height <= 0) return;
    const RendererState& s = rendererState();
    const float sx = s.geometry.scaleX > 0 ? s.geometry.scaleX : 1, sy = s.geometry.scaleY > 0 ? s.geometry.scaleY : 1;
    // The frame's rectangles are in points of the current layer's pixels, y from the top.
    const RenderLayer* reference = currentLayer();
    const float kx = reference && layer->width > 0 ? reference->width / layer->width : 1;
    const float ky = reference && layer->height > 0 ? reference->height / layer->height : 1;
    const float top = (layer->height - float(y) - float(height)) * ky;
    compositeMarkRect(EngineRect{float(x) * kx / sx, top / sy, float(width) * kx / sx, float(height) * ky / sy});
}

void compositeChangesBegin() {
    Record& r = record();
    r.passSettings = settingsSignature();
    r.checkedContent = contentSignature();
    if (r.passSettings != r.shownSettings || r.checkedContent != r.shownContent) r.full = true;
}

void compositeContentAccounted() { record().checkedContent = contentSignature(); }

void compositeContentChecked() {
    Record& r = record();
    const uint64_t now = contentSignature();
    if (now != r.checkedContent) r.full = true;
    r.checkedContent = now;
}

void compositeSettingsChecked() {
    Record& r = record();
    const uint64_t now = settingsSignature();
    if (now != r.passSettings) r.full = true;
    r.passSettings = now;
}

void compositeSettingsAccounted() { record().passSettings = settingsSignature(); }

bool compositeChangesTake(EngineRect* rect) {
    Record& r = record();
    compositeContentChecked();
    // A floating sticker and a running fill animation are drawn anew every frame.
    if (settingsSignature() != r.passSettings || stickerExists() || rendererState().fillAnimation.state == 2)
        r.full = true;
    *rect = r.full ? rectEmpty() : r.rect;
    return r.full;
}

void compositeChangesDone() {
    Record& r = record();
    r.full = false;
    r.rect = rectEmpty();
    r.shownSettings = settingsSignature();
    r.shownContent = contentSignature();
}
