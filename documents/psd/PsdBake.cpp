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

uint8_t alphaAt(const Layer& layer, int64_t canvasX, int64_t canvasY) {
    const int64_t x = canvasX - layer.left(), y = canvasY - layer.top();
    if (x < 0 || y < 0 || x >= layer.width() || y >= layer.height() || layer.pixelCount() == 0) return 0;
    return uint8_t(layer.pixels()[size_t(y * layer.width() + x)] >> 24);
}

// Keeps only what lies on the base: the clipped layer's alpha times the base's.
void clipTo(Layer& clipped, const Layer& base) {
    if (!base.visible()) clipped.setVisible(0);
    // The base's opacity is the whole clipping group's.
    clipped.setOpacity(scaled(clipped.opacity(), base.opacity()));
    if (clipped.pixelCount() == 0) return;
    std::vector<uint32_t>& px = clipped.mutablePixels();
    const int64_t w = clipped.width(), h = clipped.height();
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            uint32_t& p = px[size_t(y * w + x)];
            const uint32_t a = scaled(p >> 24, alphaAt(base, clipped.left() + x, clipped.top() + y));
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

void bakeGroup(LayerGroup& group, const Inherited& inherited, BakeReport& report) {
    const auto& children = group.children();  // top first
    // A layer's own mask first: it shapes the layer, and so what the layers clipped to it keep.
    for (const auto& child : children) {
        if (child->isGroup() || !child->mask()) continue;
        applyMasks(static_cast<Layer&>(*child), {&*child->mask()});
    }
    // Clipping, from the bottom up: a clipped layer takes the nearest unclipped one below it.
    const Record* base = nullptr;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Record& node = **it;
        if (!node.clipping()) {
            base = &node;
            continue;
        }
        // Clipping to a group, or a clipped group, has no single base layer: left as it is.
        if (node.isGroup() || !base || base->isGroup()) continue;
        clipTo(static_cast<Layer&>(node), static_cast<const Layer&>(*base));
    }
    // What the groups around pass down, then into the sub-groups.
    for (const auto& child : children) {
        note(report, *child);
        if (child->isGroup()) {
            Inherited inner = inherited;
            inner.hidden = inner.hidden || !child->visible();
            inner.opacity *= child->opacity() / 255.0;
            if (child->mask()) inner.masks.push_back(&*child->mask());
            bakeGroup(static_cast<LayerGroup&>(*child), inner, report);
            continue;
        }
        auto& layer = static_cast<Layer&>(*child);
        applyMasks(layer, inherited.masks);
        if (inherited.hidden) layer.setVisible(0);
        if (inherited.opacity < 1.0)
            layer.setOpacity(uint8_t(std::clamp(std::lround(layer.opacity() * inherited.opacity), 0L, 255L)));
    }
}

}  // namespace

bool psdBlendModeIsKept(int32_t blendMode) {
    return blendMode == psd_blend_mode_normal || blendMode == psd_blend_mode_multiply ||
           blendMode == psd_blend_mode_screen || blendMode == psd_blend_mode_pass_through;
}

BakeReport psdTreeBake(Document& document) {
    BakeReport report;
    bakeGroup(document, Inherited{}, report);
    return report;
}

}  // namespace psd
