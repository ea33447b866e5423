// Pixels out of the engine: one layer as raw RGBA, the flattened drawing as PNG or raw RGBA.
// Results are top row first, premultiplied, of the size asked for; the listener gets exactly
// one callback.

#include <cstring>
#include <vector>

#include "engine/gl.h"
#include "engine/gl_utils.h"
#include "engine/layer_events.h"
#include "engine/png_codec.h"
#include "engine/renderer_state.h"
#include "engine/requests.h"

namespace {

constexpr const char* kTag = "DRAWING_RENDERER";

// Whether the listener can take the callback; logs a missing method.
bool listenerTakes(const HostObject& listener, const HostCallbackInfo& callback) {
    if (!listener) return false;
    if (hostGetMethod(nullptr, listener, callback.name, callback.signature)) return true;
    engineLog(0, kTag, "No method \"%s\" found...\n", callback.name);
    return false;
}

// The current layer with the pending wet paint drawn over it (a new layer).
RenderLayer* compositeWithWetPaint(RenderLayer* L) {
    RendererState& s = rendererState();
    RenderLayer* sl = s.layerSet.strokeLayer;
    RenderLayer* temp = renderLayerCreate(GL_RGBA, L->baseColor, nullptr, int(L->width), int(L->height));
    if (!temp) return nullptr;
    renderLayerCopy(temp, L, 0);
    renderLayerBind(temp);
    const uint32_t mode = sl->compositingMode;
    const float wetOpacity = s.layerSet.wetLayer->opacity;
    renderLayerSetCompositingMode(sl, 0);
    sl->blendSource = GL_ONE;
    sl->blendDestination = GL_ONE_MINUS_SRC_ALPHA;
    s.layerSet.wetLayer->opacity = L->opacity * wetOpacity;
    const float* c = temp->contentRect;
    renderLayerDraw(sl, 0, c[0], c[1], c[2], c[3], c[0], c[1], c[2], c[3]);
    renderLayerSetCompositingMode(sl, mode);
    s.layerSet.wetLayer->opacity = wetOpacity;
    temp->empty = 0;
    return temp;
}

// The flattened drawing at width x height, top row first; empty for a size of nothing.
std::vector<uint8_t> flatten(int width, int height) {
    std::vector<uint8_t> pixels;
    if (width <= 0 || height <= 0) return pixels;
    const float transparent[4] = {0, 0, 0, 0};
    RenderLayer* target = renderLayerCreate(GL_RGBA, transparent, nullptr, width, height);
    if (!target) return pixels;
    // Cleared, so that a hidden paper leaves a transparent preview behind the other layers.
    renderLayerClear(target, 0);
    renderLayerBind(target);
    const auto& layers = rendererState().layerSet.layers;
    for (size_t i = 0; i < layers.size(); ++i) {
        RenderLayer* l = layers[i];
        if (!l || l->hidden || (i != 0 && l->empty)) continue;
        const float W = l->width, H = l->height;
        renderLayerDraw(l, 1, 0, 0, W, H, 0, H, W, -H);
    }
    pixels.resize(size_t(width) * height * 4);
    // Drawn upside down: the texture's first row is the picture's top row.
    textureReadPixels(target->texture, width, height, pixels.data(), false);
    renderLayerFree(target);
    return pixels;
}

// A width or height of 0 means the canvas size.
void previewSize(GetPreviewRequest* r) {
    const RendererState& s = rendererState();
    if (r->width == 0) r->width = int(s.geometry.canvasWidth);
    if (r->height == 0) r->height = int(s.geometry.canvasHeight);
}

}  // namespace

void handleGetLayerCurrentRawData(RenderEvent& event) {
    auto* r = static_cast<GetLayerCurrentRawDataRequest*>(event.data.get());
    if (!listenerTakes(r->listener, hostcb::onLayerRawDataReady)) return;
    RendererState& s = rendererState();
    RenderLayer* l = r->index >= 0 ? layerAt(uint32_t(r->index)) : nullptr;
    HostByteArray bytes;
    if (!l) {
        engineLog(0, kTag, "GetLayerCurrentRawData: no layer %d.\n", r->index);
    } else {
        RenderLayer* composite = nullptr;
        if (r->flag && uint32_t(r->index) == s.layerSet.currentLayerIndex && s.layerSet.strokeLayer && s.layerSet.wetLayer &&
            s.layerSet.strokeLayer->underLayer == s.layerSet.wetLayer)
            composite = compositeWithWetPaint(l);
        RenderLayer* source = composite ? composite : l;
        if (r->index == 0 || !source->empty) {
            const int w = r->width > 0 ? r->width : int(l->width);
            const int h = r->height > 0 ? r->height : int(l->height);
            std::vector<uint8_t> pixels(size_t(w) * h * 4, 0);
            renderLayerReadPixels(source, w, h, pixels.data());
            bytes = hostNewByteArray(nullptr, pixels.data(), pixels.size());
        }
        if (composite) renderLayerFree(composite);
    }
    rendererSendCallback(r->listener, hostcb::onLayerRawDataReady, {r->index, bytes});
}

void handleGetPreviewPNG(RenderEvent& event) {
    auto* r = static_cast<GetPreviewRequest*>(event.data.get());
    if (!listenerTakes(r->listener, hostcb::onPreviewPNGReady)) return;
    previewSize(r);
    const std::vector<uint8_t> pixels = flatten(r->width, r->height);
    std::vector<uint8_t> png;
    if (!pixels.empty()) png = pngEncode(r->width, r->height, pixels.data());
    if (png.empty()) engineLog(0, kTag, "GetPreviewPNG: the preview could not be encoded.\n");
    rendererSendCallback(r->listener, hostcb::onPreviewPNGReady, {hostNewByteArray(nullptr, png.data(), png.size())});
}

void handleGetPreviewRawData(RenderEvent& event) {
    auto* r = static_cast<GetPreviewRequest*>(event.data.get());
    if (!listenerTakes(r->listener, hostcb::onPreviewRawDataReady)) return;
    previewSize(r);
    const std::vector<uint8_t> pixels = flatten(r->width, r->height);
    HostByteArray bytes;
    if (!pixels.empty()) bytes = hostNewByteArray(nullptr, pixels.data(), pixels.size());
    rendererSendCallback(r->listener, hostcb::onPreviewRawDataReady, {bytes});
}
