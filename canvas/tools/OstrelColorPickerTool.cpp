/*
 * Lets the user pick a colour from the canvas by dragging a loupe over it. Opening the overlay
 * stores the canvas geometry and asks the engine for preview pixels, which arrive later in
 * onPreviewRawDataReady. The touches and that arrival both go through updateWithPoint, which
 * places and turns the loupe, samples the preview and stores the colour in the loupe view. dismiss
 * reports whatever colour the loupe holds at that time. width_ and height_ describe the layout of
 * pixels_, so sampling relies on the two agreeing.
 */
#include "canvas/tools/OstrelColorPickerTool.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Context.h"
#include "platform/ui/Touch.h"
#include "services/OstrelServices.h"

// Scales the offset inside R to preview pixels: with R starting at x 100 and 1024 wide and a
// preview 512 wide, p.x = 300 gives column 200 * 512 / 1024 = 100. An empty preview or rectangle
// gives index (0, 0), which avoids the division by zero.
OstrelPreviewIndex colorPickerPreviewIndex(gfx::Point p, const gfx::Rect& R, int64_t width, int64_t height) {
    OstrelPreviewIndex i;
    if (width <= 0 || height <= 0 || !(R.size.width > 0) || !(R.size.height > 0)) return i;
    const double col = std::floor((p.x - R.origin.x) * double(width) / R.size.width);
    const double row = std::floor((p.y - R.origin.y) * double(height) / R.size.height);
    // Clamping happens while the value is still a double, so a point far outside R lands on an
    // edge pixel and cannot overflow the integer conversion.
    i.column = int64_t(std::clamp(col, 0.0, double(width - 1)));
    i.row = int64_t(std::clamp(row, 0.0, double(height - 1)));
    return i;
}

// Dividing a channel by alpha gives the 0 to 1 value directly, since both share the factor 255:
// bytes (100, 50, 0, 200) become 0.5, 0.25, 0 with alpha 200 / 255. A channel larger than its
// alpha is capped at 1.
gfx::Color colorFromPremultipliedPixel(const uint8_t rgba[4]) {
    const int a = rgba[3];
    if (a == 0) return gfx::Color::rgba(0, 0, 0, 0);
    auto un = [a](int c) { return std::min(1.0, double(c) / double(a)); };
    return gfx::Color::rgba(un(rgba[0]), un(rgba[1]), un(rgba[2]), a / 255.0);
}

// Upright while the centre is at least 150 points from the top; nearer than that the loupe lies on
// its side. Within 150 points of the left or right edge the side is fixed. Between them an
// existing turn is kept, so crossing the middle does not flip it. With w = 1000 and cy = 100, x =
// 400 stays at a negative quarter turn if it has one, but starts at a positive one from 0.
double colorPickerLoupeRotation(double x, double cy, double w, double currentRotation) {
    if (cy >= 150) return 0;
    if (x < 150) return M_PI / 2;
    if (x > w - 150) return -M_PI / 2;
    if (currentRotation != 0) return currentRotation;
    return x < w / 2 ? M_PI / 2 : -M_PI / 2;
}

// ---- The loupe -------------------------------------------------------------------------------

OstrelColorPickerView::OstrelColorPickerView() {
    colorMask_ = gfx::Image::named("pipetteColor");
    picker_ = gfx::Image::named("pipette");
    // The loupe is as large as its bowl's mask (the two pictures share one size).
    setFrame({{0, 0}, colorMask_ ? colorMask_->size() : gfx::Size{}});
    setBackgroundColor(gfx::Color::clear());
    setOpaque(false);
}

void OstrelColorPickerView::drawRect(const gfx::Rect& rect) {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx) return;
    ctx->saveGState();
    ctx->clearRect(rect);
    ctx->setFillColor(color_);
    if (colorMask_) {
        // Flips the y axis for the mask: with a height of 120, y 10 becomes 110. The flip maps
        // rect onto itself when rect starts at y 0. It is undone by restoreGState before the
        // pipette picture is drawn, so that picture is neither flipped nor clipped.
        ctx->translateCTM(0, rect.size.height);
        ctx->scaleCTM(1, -1);
        ctx->clipToMask(rect, colorMask_);
        ctx->fillRect(rect);
    }
    ctx->restoreGState();
    if (picker_) picker_->drawInRect(*ctx, rect);
}

// ---- The overlay -----------------------------------------------------------------------------

void OstrelColorPickerTool::registerMethods(core::Methods<OstrelColorPickerTool>& m) {
    m.add("onPreviewRawDataReady:", &OstrelColorPickerTool::onPreviewRawDataReady);
}

OstrelColorPickerTool::OstrelColorPickerTool(std::shared_ptr<OstrelEngine> engine) : engine_(engineOrServices(std::move(engine))) {}

void OstrelColorPickerTool::beginOnView_withOstrelView(const ui::ViewRef& host, const ui::ViewRef& canvasView,
                                                        const std::shared_ptr<OstrelToolCanvas>& canvas) {
    // Forgets the point of an earlier opening; otherwise the loupe would start there when the new
    // preview arrives.
    firstPointSet_ = false;
    canvasView_ = canvasView;
    canvas_ = canvas;
    setBackgroundColor(gfx::Color::clear());
    setOpaque(false);
    if (host) {
        host->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
        // Covers the host: "H:|[self]|" and "V:|[self]|".
        setFrame(host->bounds());
    }
    // Integer division drops an odd pixel: a drawable 1125 wide gives a preview 562 wide. Without
    // a canvas both sizes are 0 and no preview is asked for.
    width_ = canvas ? int64_t(canvas->drawableWidth()) / 2 : 0;
    height_ = canvas ? int64_t(canvas->drawableHeight()) / 2 : 0;
    if (width_ > 0 && height_ > 0)
        engine_->getPreviewRawData(shared_from_this(), int(width_), int(height_), 0);
    if (canvas) canvas->setNeedsDisplay();
    // The loupe is created at the first opening and reused afterwards, keeping its place and turn
    // until the next updateWithPoint.
    if (pickerView_) {
        setNeedsDisplay();
    } else {
        pickerView_ = core::make<OstrelColorPickerView>();
        addSubview(pickerView_);
        pickerView_->setCenter({bounds().size.width / 2, bounds().size.height / 2});
    }
}

void OstrelColorPickerTool::beginOnView_withOstrelView_atPoint(const ui::ViewRef& host, const ui::ViewRef& canvasView,
                                                                const std::shared_ptr<OstrelToolCanvas>& canvas,
                                                                gfx::Point point) {
    beginOnView_withOstrelView(host, canvasView, canvas);
    // The point is stored after the shared opening code, because that code clears firstPointSet_.
    firstPoint_ = point;
    firstPointSet_ = true;
}

void OstrelColorPickerTool::onPreviewRawDataReady(const core::Value& arguments) {
    if (!arguments.isArray() || arguments.arrayValue().empty() || !arguments[0].isData()) return;
    // A preview shorter than its size says would be read past its end.
    if (arguments[0].dataValue().size() < size_t(width_) * size_t(height_) * 4) return;
    pixels_ = std::make_shared<core::Data>(arguments[0].dataValue());
    // Updates at once, so the loupe shows a sampled colour before the first touch.
    updateWithPoint(firstPointSet_ ? firstPoint_ : gfx::Point{bounds().size.width / 2, bounds().size.height / 2});
}

void OstrelColorPickerTool::updateWithPoint(gfx::Point point) {
    if (!pickerView_) return;
    // The loupe's centre is also the point sampled below, so the colour comes from 50 points above
    // the finger, not from beneath it.
    const gfx::Point centre{point.x, point.y - 50};
    pickerView_->setCenter(centre);
    // For a pure rotation a is the cosine and b the sine, so atan2 gives the angle back: a = 0 and
    // b = 1 mean a positive quarter turn.
    const double current = std::atan2(pickerView_->transform().b, pickerView_->transform().a);
    const double target = colorPickerLoupeRotation(point.x, centre.y, bounds().size.width, current);
    // The tolerance absorbs rounding in the recovered angle; an exact comparison could start a new
    // half-second animation at every touch move.
    if (std::fabs(target - current) > 1e-9) {
        auto loupe = pickerView_;
        ui::View::animateWithDuration_animations(0.5, [loupe, target] {
            loupe->setTransform(gfx::AffineTransform::rotation(target));
        });
    }
    // White stands in until the preview has arrived.
    gfx::Color colour = gfx::Color::white();
    if (pixels_ && canvas_) {
        auto cv = canvasView_.lock();
        // The centre is in overlay coordinates while R is in the canvas view's, so it is converted
        // first. If the canvas view is gone, the overlay point is used as it is.
        const gfx::Point p = cv ? convertPoint_toView(centre, cv.get()) : centre;
        const double s = canvas_->contentScaleFactor() > 0 ? canvas_->contentScaleFactor() : 1;
        const gfx::Rect f = canvas_->briskoFrame();
        const gfx::Rect R{{f.origin.x / s, f.origin.y / s}, {f.size.width / s, f.size.height / s}};
        const OstrelPreviewIndex i = colorPickerPreviewIndex(p, R, width_, height_);
        // Four bytes a pixel, rows packed without gaps: with width 512, row 2 and column 3 start
        // at byte (2 * 512 + 3) * 4 = 4108.
        colour = colorFromPremultipliedPixel(pixels_->data() + (size_t(i.row) * size_t(width_) + size_t(i.column)) * 4);
    }
    pickerView_->setColor(colour);
    pickerView_->setNeedsDisplay();
}

void OstrelColorPickerTool::dismiss() {
    auto self = shared_from_this();  // leaving the superview may drop the last owner
    // The delegate is told before the overlay leaves its superview, so isPicking still answers
    // true during the call if the overlay is on screen.
    if (auto d = delegate_.lock())
        if (pickerView_) d->colorPicker_didSelectColor(*this, pickerView_->color());
    removeFromSuperview();
}

void OstrelColorPickerTool::touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    ui::View::touchesBegan_withEvent(touches, event);
    if (!touches.empty()) updateWithPoint(touches.front()->locationInView(this));
}
void OstrelColorPickerTool::touchesMoved_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    ui::View::touchesMoved_withEvent(touches, event);
    if (!touches.empty()) updateWithPoint(touches.front()->locationInView(this));
}
void OstrelColorPickerTool::touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    ui::View::touchesEnded_withEvent(touches, event);
    if (!touches.empty()) updateWithPoint(touches.front()->locationInView(this));
    dismiss();
}
// A cancelled touch ends the pick just as a lifted finger does: the last colour is still reported.
void OstrelColorPickerTool::touchesCancelled_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    ui::View::touchesCancelled_withEvent(touches, event);
    if (!touches.empty()) updateWithPoint(touches.front()->locationInView(this));
    dismiss();
}
