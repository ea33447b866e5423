// Baking what a drawing cannot hold into the import tree's pixel layers; see PsdBake.h.
#include "documents/psd/PsdBake.h"

#include <algorithm>
#include <cmath>

namespace psd {

namespace {

// What the groups around a layer pass down to it.
struct Inherited {
    bool hidden = false;
    double opacity = 1.0;              // the product of the groups' opacities, 0-1
    std::vector<const Mask*> masks;    // the groups' masks
};

inline uint8_t scaled(uint32_t a, uint32_t by) { return uint8_t((a * by + 127) / 255); }

// Multiplies the alpha of every pixel by each mask's value there (pixels stay straight).
void applyMasks(Layer& layer, const std::vector<const Mask*>& masks) {
    if (masks.empty() || layer.pixelCount() == 0) return;
    std::vector<uint32_t>& px = layer.mutablePixels();
    const int64_t w = layer.width(), h = layer.height();
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            uint32_t& p = px[size_t(y * w + x)];
            uint32_t a = p >> 24;
            for (const Mask* m : masks) {
                if (a == 0) break;
                a = scaled(a, m->at(layer.left() + x, layer.top() + y));
            }
            p = (p & 0x00FFFFFFu) | a << 24;
        }
    }
}

// The clipped layer keeps what lies on its base: its alpha times the base's own (the base's
// mask applied, not the groups' masks, which the clipped layer gets itself).
void clipTo(Layer& clipped, Layer& base) {
    if (clipped.pixelCount() == 0) return;
    const bool wasLoaded = base.pixelCount() > 0 || !base.isDeferred();
    if (base.loadPixels() != psd_status_done) return;
    std::vector<uint8_t> baseAlpha(base.pixelCount());
    for (size_t k = 0; k < baseAlpha.size(); ++k) baseAlpha[k] = uint8_t(base.pixels()[k] >> 24);
    if (base.mask()) {
        for (int64_t y = 0; y < base.height(); ++y)
            for (int64_t x = 0; x < base.width(); ++x) {
                uint8_t& a = baseAlpha[size_t(y * base.width() + x)];
                a = scaled(a, base.mask()->at(base.left() + x, base.top() + y));
            }
    }
    if (!wasLoaded) base.releasePixels();
    auto alphaAt = [&](int64_t cx, int64_t cy) -> uint8_t {
        const int64_t x = cx - base.left(), y = cy - base.top();
        if (x < 0 || y < 0 || x >= base.width() || y >= base.height() || baseAlpha.empty()) return 0;
        return baseAlpha[size_t(y * base.width() + x)];
    };
    std::vector<uint32_t>& px = clipped.mutablePixels();
    const int64_t w = clipped.width(), h = clipped.height();
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            uint32_t& p = px[size_t(y * w + x)];
            const uint32_t a = scaled(p >> 24, alphaAt(clipped.left() + x, clipped.top() + y));
            p = (p & 0x00FFFFFFu) | a << 24;
        }
    }
}

void note(BakeReport& report, const Record& node) {
    if (psdBlendModeIsKept(node.blendMode())) return;
    std::string name = node.displayName();
    if (name.empty()) name.assign(1, '?');
    if (std::find(report.changedLook.begin(), report.changedLook.end(), name) == report.changedLook.end())
        report.changedLook.push_back(std::move(name));
}

// Visibility, opacity and the plan for the pixels: everything but the pixels themselves.
void planGroup(LayerGroup& group, const Inherited& inherited, BakeReport& report) {
    const auto& children = group.children();  // top first
    // Clipping, from the bottom up: a clipped layer takes the nearest unclipped one below it.
    // Clipping to a group, or a clipped group, has no single base layer: left as it is.
    Record* base = nullptr;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Record& node = **it;
        if (!node.clipping()) {
            base = &node;
            continue;
        }
        if (node.isGroup() || !base || base->isGroup()) continue;
        auto& clipped = static_cast<Layer&>(node);
        auto& b = static_cast<Layer&>(*base);
        clipped.clipBase = &b;
        if (!b.visible()) clipped.setVisible(0);
        clipped.setOpacity(scaled(clipped.opacity(), b.opacity()));  // the base's is the clipping group's
    }
    for (const auto& child : children) {
        note(report, *child);
        if (child->isGroup()) {
            Inherited inner = inherited;
            inner.hidden = inner.hidden || !child->visible();
            inner.opacity *= child->opacity() / 255.0;
            if (child->mask()) inner.masks.push_back(&*child->mask());
            planGroup(static_cast<LayerGroup&>(*child), inner, report);
            continue;
        }
        auto& layer = static_cast<Layer&>(*child);
        layer.bakeMasks.clear();
        if (layer.mask()) layer.bakeMasks.push_back(&*layer.mask());
        layer.bakeMasks.insert(layer.bakeMasks.end(), inherited.masks.begin(), inherited.masks.end());
        if (inherited.hidden) layer.setVisible(0);
        if (inherited.opacity < 1.0)
            layer.setOpacity(uint8_t(std::clamp(std::lround(layer.opacity() * inherited.opacity), 0L, 255L)));
    }
}

void bakeAll(LayerGroup& group) {
    for (const auto& child : group.children()) {  // top first: a clipped layer before its base
        if (child->isGroup())
            bakeAll(static_cast<LayerGroup&>(*child));
        else
            psdBakePixels(static_cast<Layer&>(*child));
    }
}

}  // namespace

bool psdBlendModeIsKept(int32_t blendMode) {
    return blendMode == psd_blend_mode_normal || blendMode == psd_blend_mode_multiply ||
           blendMode == psd_blend_mode_screen || blendMode == psd_blend_mode_pass_through;
}

void psdBakePixels(Layer& layer) {
    if (layer.baked) return;
    layer.baked = true;
    if (layer.loadPixels() != psd_status_done) return;
    if (layer.clipBase) clipTo(layer, *layer.clipBase);
    applyMasks(layer, layer.bakeMasks);
}

BakeReport psdTreeBake(Document& document, bool pixelsNow) {
    BakeReport report;
    planGroup(document, Inherited{}, report);
    if (pixelsNow)
        bakeAll(document);
    else
        document.prepareLayer = psdBakePixels;
    return report;
}

}  // namespace psd
