#pragma once
// The resize tool's pure parts: where a placed picture starts, and the order of the layer's
// pixels, the hide and the commit in layer-transform mode.

#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Geometry.h"

namespace resize {

struct Placement {
    gfx::Rect frame;                 // the image view's frame in the container (view points)
    gfx::AffineTransform transform;  // about the frame's centre
};

// A placed picture in a canvas of bounds W x H and a document width in pixels, by the device
// orientation (4: -pi/2, 3: +pi/2, 2: pi; for 3 and 4 the frame keeps its centre and swaps its
// sides). Unless scaleToFit, the transform scales by W / documentWidth so that one image point
// becomes one document pixel once committed.
Placement placement(gfx::Size bounds, double documentWidth, int orientation, bool scaleToFit);

// Layer-transform mode: the layer is hidden only once its pixels are shown in the overlay, and
// only while the tool still edits; the commit waits until the pixels are there.
class Session {
public:
    void begin(bool layerMode);
    void pixelsArrived() { pixels_ = true; }
    // The hide arriving (queued after the pixels): whether to hide the layer now.
    bool hideArrived();
    bool isLayerHidden() const { return hidden_; }
    // Whether ending may commit now: placement always; a layer transform once its pixels came.
    bool canCommit() const { return editing_ && (!layerMode_ || pixels_); }
    // Ending or cancelling: whether the layer must be shown again (it was hidden).
    bool finish();
    bool isEditing() const { return editing_; }
    bool isLayerMode() const { return layerMode_; }

private:
    bool editing_ = false;
    bool layerMode_ = false;
    bool pixels_ = false;
    bool hidden_ = false;
};

}  // namespace resize
