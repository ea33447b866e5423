#pragma once
// The cutter: part of the current layer lifted by a lasso (or everything drawn, by a tap),
// erased from the layer and shown over it with a crawling outline, moved, turned, pinched and
// stamped, then painted back where it was left.
//
// The engine's filling handshake brings the outline; the layer's pixels arrive before it (the
// start makes the canvas display at once). The overlay is a transparent container over the
// canvas carrying the pan, rotation and pinch recognisers; in it the image view (the document
// in document points, showing the cut pixels) and in that the outline. Painting draws the image
// view as it lies on screen into a commit buffer (OstrelToolCommit) handed over in normal mode.

#include <functional>
#include <memory>

#include "canvas/tools/OstrelAutocrop.h"
#include "canvas/tools/OstrelCutterGeometry.h"
#include "canvas/tools/OstrelMarchingAnts.h"
#include "canvas/tools/OstrelToolCanvas.h"
#include "canvas/tools/OstrelViewToolCanvas.h"
#include "engine/OstrelEngine.h"
#include "platform/core/Object.h"
#include "platform/core/Value.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/RotationGestureRecognizer.h"
#include "platform/ui/View.h"

// What the cutter reads and tells outside the engine and the canvas.
struct OstrelCutterSources {
    std::function<void()> discardNextUndoStep;  // the settings store's setUndoStackDiscardNext: YES
    std::function<int64_t()> orientation;       // the device's, for the pasteboard image
    std::function<void()> selectionMade;        // the tool bar's resizeToolhasSelected (queued on the main queue)
    std::function<void()> selectionLeft;        // resizeToolDeselected, then resizeToolSelected
    // The settings store, the orientation manager and the editor screen.
    static OstrelCutterSources standard();
};

class OstrelCutterTool : public core::Object, public ui::GestureRecognizerDelegate {
    OSTREL_CLASS(OstrelCutterTool, core::Object)
public:
    static void registerMethods(core::Methods<OstrelCutterTool>& m);
    explicit OstrelCutterTool(std::shared_ptr<OstrelEngine> engine = nullptr,
                              OstrelCutterSources sources = OstrelCutterSources::standard());
    ~OstrelCutterTool() override;

    void selectAll() { selectAll_ = true; }
    // canvasView: the canvas view the overlay goes on; canvas: the same as the tools read it.
    void beginEditingOnView(const ui::ViewRef& canvasView, std::shared_ptr<OstrelToolCanvas> canvas);
    // The canvas view, read through OstrelViewToolCanvas.
    void beginEditingOnView(const std::shared_ptr<OstrelView>& canvas) {
        beginEditingOnView(canvas, std::make_shared<OstrelViewToolCanvas>(canvas));
    }
    bool endEditing();
    bool cancelEditing();
    // Paints the selection into the current layer where it is now (or takes the erase back
    // when it was not moved).
    void paste();

    // The layer's pixels taken at the start, cropped to what is drawn.
    OstrelAutocroppedImage autocroppedImage() const;
    // The general pasteboard's image while editing, else null.
    gfx::ImageRef getCurrentLayerImage() const;

    void onLayerRawDataReady(const core::Value& arguments);
    void onFillingNeeded(const core::Value& arguments);

    // The recognisers' actions ("pan:", "rotate:", "pinch:").
    void panAction(const core::Value& recognizer);
    void rotateAction(const core::Value& recognizer);
    void pinchAction(const core::Value& recognizer);

    // The gesture steps: a drag by a translation in the container (answers whether the
    // recogniser's translation is to be reset), a turn, a pinch, a two-finger drag's start.
    bool panBy(gfx::Point translation);
    void rotateBy(double radians);
    void scaleBy(double scale);
    void stamp();

    // Recogniser delegate.
    std::optional<bool> gestureRecognizerShouldBegin(ui::GestureRecognizer& r) override;
    std::optional<bool> gestureRecognizer_shouldReceiveTouch(ui::GestureRecognizer& r, ui::Touch& t) override;
    std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
        ui::GestureRecognizer& a, ui::GestureRecognizer& b) override;

    const ui::ViewRef& containerView() const { return container_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<OstrelMarchingAnts>& ants() const { return ants_; }
    const std::shared_ptr<ui::PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    const std::shared_ptr<ui::RotationGestureRecognizer>& rotationGestureRecognizer() const { return rotation_; }
    const std::shared_ptr<ui::PinchGestureRecognizer>& pinchGestureRecognizer() const { return pinch_; }
    const cutter::Session& session() const { return session_; }
    const gfx::Path& outline() const { return outline_; }
    const gfx::PixelBuffer& cut() const { return cut_; }
    bool hasLayerImage() const { return hasLayer_; }
    // Draws the container's content (the placed selection) in container points.
    void drawSelection(gfx::Context& ctx) const;

private:
    void applyTransform();
    void removeAnts();
    void close();
    double pixelRatio() const;
    std::shared_ptr<ui::GestureRecognizerDelegate> delegateRef();

    std::shared_ptr<OstrelEngine> engine_;
    OstrelCutterSources sources_;
    std::shared_ptr<OstrelToolCanvas> canvas_;
    std::weak_ptr<ui::View> canvasView_;
    cutter::Session session_;
    uint64_t width_ = 0, height_ = 0;
    bool selectAll_ = false;
    bool hasLayer_ = false;
    gfx::PixelBuffer layer_;
    gfx::PixelBuffer cut_;
    gfx::Path outline_;
    gfx::AffineTransform transform_ = gfx::AffineTransform::identity();
    ui::ViewRef container_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<OstrelMarchingAnts> ants_;
    std::shared_ptr<ui::PanGestureRecognizer> pan_;
    std::shared_ptr<ui::RotationGestureRecognizer> rotation_;
    std::shared_ptr<ui::PinchGestureRecognizer> pinch_;
};
