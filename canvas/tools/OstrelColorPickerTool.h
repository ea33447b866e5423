#pragma once
// The eyedropper: a transparent overlay over the editor with a loupe floating 50 points above
// the finger, its bowl filled with the colour under it. The colours come from one flattened
// preview at half the drawable's size, asked of the engine at each opening; moving only reads
// it. On lift the overlay reports the colour and goes away.

#include <cstdint>
#include <memory>
#include <optional>

#include "canvas/tools/OstrelToolCanvas.h"
#include "engine/OstrelEngine.h"
#include "platform/gfx/Color.h"
#include "platform/ui/View.h"

// ---- Sampling rules -------------------------------------------------------------------------

struct OstrelPreviewIndex {
    int64_t column = 0, row = 0;
};
// The preview pixel under p (canvas view points): R is the document's rectangle on screen in
// points (briskoFrame / contentScaleFactor); clamped to the preview.
OstrelPreviewIndex colorPickerPreviewIndex(gfx::Point p, const gfx::Rect& R, int64_t width, int64_t height);
// The colour of a premultiplied RGBA preview pixel, un-premultiplied (a translucent pick keeps
// its hue and lightness; alpha 0 gives transparent black).
gfx::Color colorFromPremultipliedPixel(const uint8_t rgba[4]);
// The loupe's rotation for a finger at x with the loupe's centre at cy in an overlay w wide,
// given the rotation it has now (radians).
double colorPickerLoupeRotation(double x, double cy, double w, double currentRotation);

// ---- Views ----------------------------------------------------------------------------------

class OstrelColorPickerView : public ui::View {
    OSTREL_CLASS(OstrelColorPickerView, ui::View)
public:
    OstrelColorPickerView();
    const gfx::Color& color() const { return color_; }
    void setColor(const gfx::Color& c) { color_ = c; }
    void drawRect(const gfx::Rect& rect) override;

private:
    gfx::ImageRef colorMask_, picker_;
    gfx::Color color_ = gfx::Color::white();
};

class OstrelColorPickerTool;

class OstrelColorPickerToolDelegate {
public:
    virtual ~OstrelColorPickerToolDelegate() = default;
    // Optional: false when not implemented.
    virtual bool colorPicker_didSelectColor(OstrelColorPickerTool&, const gfx::Color&) { return false; }
};

class OstrelColorPickerTool : public ui::View {
    OSTREL_CLASS(OstrelColorPickerTool, ui::View)
public:
    static void registerMethods(core::Methods<OstrelColorPickerTool>& m);
    explicit OstrelColorPickerTool(std::shared_ptr<OstrelEngine> engine = nullptr);

    // canvasView: the canvas as a view (for the point conversion); canvas: its geometry.
    void beginOnView_withOstrelView(const ui::ViewRef& host, const ui::ViewRef& canvasView,
                                    const std::shared_ptr<OstrelToolCanvas>& canvas);
    void beginOnView_withOstrelView_atPoint(const ui::ViewRef& host, const ui::ViewRef& canvasView,
                                            const std::shared_ptr<OstrelToolCanvas>& canvas, gfx::Point point);
    void updateWithPoint(gfx::Point point);
    void dismiss();
    bool isPicking() const { return superview() != nullptr; }
    void onPreviewRawDataReady(const core::Value& arguments);

    void touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesMoved_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesCancelled_withEvent(const ui::TouchSet& touches, ui::Event* event) override;

    std::shared_ptr<OstrelColorPickerView> pickerView() const { return pickerView_; }
    void setDelegate(std::weak_ptr<OstrelColorPickerToolDelegate> d) { delegate_ = std::move(d); }
    int64_t width() const { return width_; }
    int64_t height() const { return height_; }

private:
    std::shared_ptr<OstrelEngine> engine_;
    std::shared_ptr<OstrelColorPickerView> pickerView_;
    std::weak_ptr<ui::View> canvasView_;
    std::shared_ptr<OstrelToolCanvas> canvas_;
    int64_t width_ = 0, height_ = 0;
    std::shared_ptr<core::Data> pixels_;
    bool firstPointSet_ = false;
    gfx::Point firstPoint_;
    std::weak_ptr<OstrelColorPickerToolDelegate> delegate_;
};
