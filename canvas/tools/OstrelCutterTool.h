#pragma once
// The cutter: part of the current layer lifted by a lasso (or everything drawn, by a tap),
// erased from the layer and shown over it, moved, turned, pinched and stamped, then painted
// back where it was left. The engine's filling handshake brings the outline; the layer's pixels
// arrive before it (the start makes the canvas display at once).

#include <functional>
#include <optional>

#include "canvas/tools/OstrelCutterGeometry.h"
#include "engine/host_shim.h"
#include "platform/core/Object.h"
#include "platform/core/Value.h"
#include "platform/gfx/Context.h"
#include "platform/ui/View.h"

// The engine calls the cutter makes; a test passes recorders.
struct OstrelCutterEngine {
    std::function<int()> currentLayerIndex;
    std::function<void(int index, const HostObject& listener, int width, int height, int flag)> getLayerCurrentRawData;
    std::function<void(const HostObject& listener)> setFillingListener;
    std::function<void()> answerFillingWithNothing;  // wipe the outline, fill nothing
    std::function<void()> undo;
    std::function<void(unsigned index, const HostByteArray& rgbaMask)> eraseLayerWithMask;  // top row first
    static OstrelCutterEngine renderer();
};

class OstrelCutterTool : public core::Object {
    OSTREL_CLASS(OstrelCutterTool, core::Object)
public:
    static void registerMethods(core::Methods<OstrelCutterTool>& m);
    explicit OstrelCutterTool(OstrelCutterEngine engine = OstrelCutterEngine::renderer());

    struct Canvas {
        gfx::Size documentPixels;
        double l = 1;                // document pixels per document point
        gfx::Rect briskoFrame;       // drawable pixels
        int orientation = 1;         // the device's, for the pasteboard image
        std::function<std::optional<gfx::Point>(gfx::Point first, gfx::Point last)> lockedCorner;  // set while locked
        std::function<void()> setNeedsDisplay;
        std::function<void()> displayNow;
        std::function<void()> discardNextUndoStep;  // the settings store's setUndoStackDiscardNext: YES
        std::function<void()> selectionMade;        // the tool bar's resizeToolhasSelected
    };
    // Paints into the current layer: receives a routine drawing in document pixels (y down).
    using Commit = std::function<void(const std::function<void(gfx::Context&)>& drawInDocumentPixels)>;

    void selectAll() { selectAll_ = true; }
    void beginEditingOnView(const ui::ViewRef& canvas, const Canvas& setup);
    bool endEditing(const Commit& commit);
    bool cancelEditing();
    void paste(const Commit& commit);

    void onLayerRawDataReady(const core::Value& arguments);
    void onFillingNeeded(const core::Value& arguments);

    // Gesture steps: a drag (the recogniser's translation; answers whether to reset it), a turn
    // or pinch of the selection, a two-finger drag's start (the stamp).
    bool pan(gfx::Point translation);
    void rotateBy(double radians);
    void scaleBy(double scale);
    void stamp(const Commit& commit);

    const ui::ViewRef& containerView() const { return container_; }
    const cutter::Session& session() const { return session_; }
    const gfx::Path& outline() const { return outline_; }
    const gfx::PixelBuffer& cut() const { return cut_; }
    bool hasLayerImage() const { return hasLayer_; }

private:
    void close();

    OstrelCutterEngine engine_;
    Canvas canvas_;
    cutter::Session session_;
    bool selectAll_ = false;
    bool hasLayer_ = false;
    gfx::PixelBuffer layer_;
    gfx::PixelBuffer cut_;
    gfx::Path outline_;
    gfx::AffineTransform transform_ = gfx::AffineTransform::identity();
    ui::ViewRef container_;
};
