#pragma once
// The bucket: fills the region under a tap on the current layer with the brush colour, with
// the engine's fill animation spreading from the tap. The flood fill is the engine's.

#include <cstdint>
#include <functional>

#include "engine/OstrelEngine.h"
#include "platform/core/Object.h"
#include "platform/core/Value.h"
#include "platform/gfx/Geometry.h"

class OstrelBucketTool : public core::Object {
    OSTREL_CLASS(OstrelBucketTool, core::Object)
public:
    // Where the tip size and the current layer come from: by default the settings store's
    // size and the engine wrapper's current layer.
    struct Sources {
        std::function<int64_t()> tipSize;
        std::function<int64_t()> currentLayerIndex;
        static Sources shared();
    };
    explicit OstrelBucketTool(std::shared_ptr<OstrelEngine> engine = nullptr, Sources sources = Sources::shared());

    // point: drawable pixels of the canvas. Queues the fill; the caller redraws the canvas.
    void fillAtPoint(gfx::Point point);
    // 1.0 at tip size 2, 0.7 at 1, 0.4 for any other size.
    static float opacityForTipSize(int64_t size);

    core::Array& strokePoints() { return strokePoints_; }
    void setStrokePoints(core::Array points) { strokePoints_ = std::move(points); }

private:
    std::shared_ptr<OstrelEngine> engine_;
    Sources sources_;
    core::Array strokePoints_;
};
