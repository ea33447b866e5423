/*
 * Works out where a placed picture starts and keeps the flags that order a layer's hide and
 * commit. A session goes from begin through the pixels and the hide to finish, whose result tells
 * whether the hide had happened.
 */
#include "canvas/tools/OstrelResizeGeometry.h"

#include <numbers>

namespace resize {

Placement placement(gfx::Size bounds, double documentWidth, int orientation, bool scaleToFit) {
    Placement p;
    p.frame = gfx::Rect{0, 0, bounds.width, bounds.height};
    p.transform = gfx::AffineTransform::identity();
    switch (orientation) {
        case 4: p.transform = gfx::AffineTransform::rotation(-std::numbers::pi / 2); break;
        case 3: p.transform = gfx::AffineTransform::rotation(std::numbers::pi / 2); break;
        case 2: p.transform = gfx::AffineTransform::rotation(std::numbers::pi); break;
        default: break;
    }
    if (orientation == 3 || orientation == 4) {
        const double w = bounds.width, h = bounds.height;
        // Swapping the sides about the same centre moves the origin: bounds of 600 x 800 give the
        // frame (-100, 100, 800, 600), still centred on (300, 400).
        p.frame = gfx::Rect{(w - h) / 2, (h - w) / 2, h, w};
    }
    if (!scaleToFit && documentWidth > 0) {
        const double k = bounds.width / documentWidth;
        p.transform = gfx::concat(gfx::AffineTransform::scale(k, k), p.transform);
    }
    return p;
}

void Session::begin(bool layerMode) {
    editing_ = true;
    layerMode_ = layerMode;
    pixels_ = hidden_ = false;
}

bool Session::hideArrived() {
    if (!editing_ || !layerMode_ || hidden_) return false;
    hidden_ = true;
    return true;
}

bool Session::finish() {
    const bool wasHidden = hidden_;
    editing_ = false;
    pixels_ = hidden_ = false;
    return wasHidden;
}

}  // namespace resize
