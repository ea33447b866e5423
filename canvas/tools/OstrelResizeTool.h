#pragma once
// The resize tool: in layer-transform mode the whole layer lifted into an overlay (the layer
// hidden meanwhile), in placement mode an imported picture over the canvas; moved, turned and
// pinched, then painted into the current layer.
//
// The layer's pixels arrive from the engine after the start; the hide they trigger is queued
// and dropped when the tool no longer edits by then, and an end that comes before the pixels
// waits for them, so the layer is never erased with nothing painted in its place.

#include <functional>

#include "canvas/tools/OstrelResizeGeometry.h"
#include "engine/host_shim.h"
#include "platform/core/Object.h"
#include "platform/core/Value.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"
#include "platform/ui/View.h"

// The engine calls the resize tool makes; a test passes recorders.
struct OstrelResizeEngine {
    std::function<void(int index, const HostObject& listener, int width, int height, int flag)> getLayerCurrentRawData;
    std::function<void(int index, int hidden)> setLayerHidden;
    std::function<void()> beginUndoGroup;
    std::function<void(unsigned index, int undoable)> eraseLayer;
    std::function<void()> endUndoGroup;
    static OstrelResizeEngine renderer();
};

class OstrelResizeTool : public core::Object {
    OSTREL_CLASS(OstrelResizeTool, core::Object)
public:
    static void registerMethods(core::Methods<OstrelResizeTool>& m);
    explicit OstrelResizeTool(OstrelResizeEngine engine = OstrelResizeEngine::renderer());

    void setIndex(int64_t i) { index_ = i; }
    int64_t index() const { return index_; }
    void setDefaultImage(gfx::ImageRef image) { defaultImage_ = std::move(image); }
    void setScaleToFit(bool s) { scaleToFit_ = s; }
    bool scaleToFit() const { return scaleToFit_; }
    bool isSetup() const { return defaultImage_ != nullptr; }

    // Paints the overlay: commit receives the canvas bounds and the routine drawing the
    // container in view points.
    using Commit = std::function<void(gfx::Size viewBounds, const std::function<void(gfx::Context&)>& draw)>;

    void beginEditingOnView(const ui::ViewRef& canvas, gfx::Size documentPixels, int orientation);
    // No container: false. A layer transform whose pixels have not come yet ends when they do.
    bool endEditing(Commit commit);
    bool cancelEditing();
    void onLayerRawDataReady(const core::Value& arguments);

    // Gesture steps on the image view.
    void moveBy(gfx::Point translation);
    void rotateBy(double radians);
    void scaleBy(double scale);

    const ui::ViewRef& containerView() const { return container_; }
    gfx::ImageRef shownImage() const { return shown_; }
    gfx::AffineTransform transform() const { return transform_; }
    bool isEndPending() const { return pendingCommit_ != nullptr; }
    void drawContainer(gfx::Context& ctx) const;

private:
    void commitNow(const Commit& commit);
    void close();

    OstrelResizeEngine engine_;
    resize::Session session_;
    int64_t index_ = 0;
    uint64_t width_ = 0, height_ = 0;
    bool scaleToFit_ = true;
    bool fitShown_ = true;
    gfx::ImageRef defaultImage_;
    gfx::ImageRef shown_;
    ui::ViewRef container_;
    gfx::Rect imageFrame_;
    gfx::AffineTransform transform_ = gfx::AffineTransform::identity();
    std::shared_ptr<Commit> pendingCommit_;
    uint64_t generation_ = 0;
};
