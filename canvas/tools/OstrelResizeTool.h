#pragma once
// The resize tool: in layer-transform mode the whole layer lifted into an overlay (the layer
// hidden meanwhile), in placement mode an imported picture over the canvas; moved, turned and
// pinched, then painted into the current layer through the commit protocol (OstrelToolCommit):
// the overlay is drawn in view points by the same routine for the commit as it lies on screen.
//
// The layer's pixels arrive from the engine after the start; the hide they trigger is queued
// and dropped when the tool no longer edits by then, and an end that comes before the pixels
// waits for them, so the layer is never erased with nothing painted in its place. The hide,
// the show and the erase make one undo step and the paint another: two undos give the layer
// back as it was, shown.

#include <functional>
#include <memory>

#include "canvas/tools/OstrelResizeGeometry.h"
#include "canvas/tools/OstrelToolCanvas.h"
#include "canvas/tools/OstrelViewToolCanvas.h"
#include "engine/OstrelEngine.h"
#include "platform/core/Object.h"
#include "platform/core/Value.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/RotationGestureRecognizer.h"
#include "platform/ui/View.h"

struct OstrelResizeSources {
    std::function<int64_t()> orientation;  // the device's, for a placed picture's start
    static OstrelResizeSources standard();  // the orientation manager
};

class OstrelResizeTool : public core::Object, public ui::GestureRecognizerDelegate {
    OSTREL_CLASS(OstrelResizeTool, core::Object)
public:
    static void registerMethods(core::Methods<OstrelResizeTool>& m);
    explicit OstrelResizeTool(std::shared_ptr<OstrelEngine> engine = nullptr,
                              OstrelResizeSources sources = OstrelResizeSources::standard());
    ~OstrelResizeTool() override;

    void setIndex(int64_t i) { index_ = i; }
    int64_t index() const { return index_; }
    void setDefaultImage(gfx::ImageRef image) { defaultImage_ = std::move(image); }
    void setScaleToFit(bool s) { scaleToFit_ = s; }
    bool scaleToFit() const { return scaleToFit_; }
    bool isSetup() const { return defaultImage_ != nullptr; }

    // canvasView: the canvas view the overlay goes on; canvas: the same as the tools read it.
    void beginEditingOnView(const ui::ViewRef& canvasView, std::shared_ptr<OstrelToolCanvas> canvas);
    // The canvas view, read through OstrelViewToolCanvas.
    void beginEditingOnView(const std::shared_ptr<OstrelView>& canvas) {
        beginEditingOnView(canvas, std::make_shared<OstrelViewToolCanvas>(canvas));
    }
    // No container: false. A layer transform whose pixels have not come yet ends when they do.
    bool endEditing();
    bool cancelEditing();
    void onLayerRawDataReady(const core::Value& arguments);

    // The recognisers' actions ("pan:", "rotate:", "pinch:") and the steps they take on the
    // image view.
    void panAction(const core::Value& recognizer);
    void rotateAction(const core::Value& recognizer);
    void pinchAction(const core::Value& recognizer);
    void moveBy(gfx::Point translation);
    void rotateBy(double radians);
    void scaleBy(double scale);

    std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
        ui::GestureRecognizer& a, ui::GestureRecognizer& b) override;

    const ui::ViewRef& containerView() const { return container_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    gfx::ImageRef shownImage() const { return imageView_ ? imageView_->image() : nullptr; }
    gfx::AffineTransform transform() const { return transform_; }
    bool isEndPending() const { return endPending_; }
    const std::shared_ptr<ui::PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    const std::shared_ptr<ui::RotationGestureRecognizer>& rotationGestureRecognizer() const { return rotation_; }
    const std::shared_ptr<ui::PinchGestureRecognizer>& pinchGestureRecognizer() const { return pinch_; }
    // Draws the container (white for the paper layer) and its picture, in container points.
    void drawContainer(gfx::Context& ctx) const;

private:
    void commitNow();
    void close();
    std::shared_ptr<ui::GestureRecognizerDelegate> delegateRef();

    std::shared_ptr<OstrelEngine> engine_;
    OstrelResizeSources sources_;
    std::shared_ptr<OstrelToolCanvas> canvas_;
    resize::Session session_;
    int64_t index_ = 0;
    uint64_t width_ = 0, height_ = 0;
    bool scaleToFit_ = true;
    gfx::ImageRef defaultImage_;
    ui::ViewRef container_;
    std::shared_ptr<ui::ImageView> imageView_;
    gfx::AffineTransform transform_ = gfx::AffineTransform::identity();
    std::shared_ptr<ui::PanGestureRecognizer> pan_;
    std::shared_ptr<ui::RotationGestureRecognizer> rotation_;
    std::shared_ptr<ui::PinchGestureRecognizer> pinch_;
    bool endPending_ = false;
    bool groupOpen_ = false;  // the hide's undo step, closed by the commit or the cancel
    uint64_t generation_ = 0;
};
