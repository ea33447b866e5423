#pragma once
// The contour fill: the user outlines a region with one stroke (drawn live by the engine with
// the fill preset); at the stroke's end the engine hands the points over through the filling
// handshake, and this tool takes the outline back, closes it, fills it with the active colour
// masked by the current pattern and commits the fill into the current layer.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "canvas/tools/OstrelToolCanvas.h"
#include "engine/OstrelEngine.h"
#include "platform/core/Object.h"
#include "platform/core/Value.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Path.h"

// The fill-pattern values of the current preset.
struct OstrelFillSettings {
    float patternOpacity = 1;
    int32_t patternType = 0;
    float patternWidth = 1;
    int64_t patternSpacing = 1;
    float patternOrientation = 0;    // degrees
    int32_t patternCompositingMode = 0;  // 0: no blending
};

class OstrelFillTool : public core::Object {
    OSTREL_CLASS(OstrelFillTool, core::Object)
public:
    // Everything the tool reads from outside; shared() reads the editor screen, the settings
    // store and the device.
    struct Sources {
        std::function<std::shared_ptr<OstrelToolCanvas>()> canvas;
        std::function<std::optional<gfx::Color>()> activeColor;
        std::function<OstrelFillSettings()> settings;
        // The editor's content rotation in degrees as it turns the pattern (0 unless a tablet).
        std::function<double()> rotationDegrees;
        // Whether the contour fill is still the current tool.
        std::function<bool()> isCurrentTool;
        // Runs a block on the main queue after the current one.
        std::function<void(std::function<void()>)> later;
        static Sources shared();
    };
    static void registerMethods(core::Methods<OstrelFillTool>& m);

    explicit OstrelFillTool(std::shared_ptr<OstrelEngine> engine = nullptr, Sources sources = Sources::shared());

    // The handshake: element 0 holds the stroke's points (float pairs, document points).
    void onFillingNeeded(const core::Value& arguments);
    // The closing curve of strokePoints (document pixels); may trim S-shaped ends off the tail.
    bool getHead_tail_control1_control2(gfx::Point* head, gfx::Point* tail, gfx::Point* control1,
                                        gfx::Point* control2);
    // Fills and commits the outline in strokePoints.
    void fill();

    const std::optional<std::vector<gfx::Point>>& strokePoints() const { return strokePoints_; }
    void setStrokePoints(std::optional<std::vector<gfx::Point>> points) { strokePoints_ = std::move(points); }

    // The outline's path as fill builds it (exposed for its tests); strokePoints unchanged
    // except for the closing curve's trimming.
    gfx::Path outlinePath(bool directionLocked, int direction, double documentWidth);

private:
    std::shared_ptr<OstrelEngine> engine_;
    Sources sources_;
    std::optional<std::vector<gfx::Point>> strokePoints_;
};
