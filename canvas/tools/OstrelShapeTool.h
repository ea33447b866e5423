#pragma once
// The shape tool's view: a transparent overlay covering the canvas, fed by the canvas's stroke
// reports, showing a rectangle outline, arrow or circle outline between two handles, and
// painted into the current layer when the tool is left.

#include <functional>
#include <memory>

#include "canvas/OstrelView.h"
#include "canvas/tools/OstrelShapeGeometry.h"
#include "canvas/tools/OstrelToolCanvas.h"
#include "engine/OstrelEngine.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class OstrelShapeTool;
class OstrelUserDefaults;

class OstrelShapeToolDelegate {
public:
    virtual ~OstrelShapeToolDelegate() = default;
    virtual void shapeToolDidBeginEditing(OstrelShapeTool&) {}
    virtual void shapeToolDidEndEditing(OstrelShapeTool&) {}
};

class OstrelShapeTool : public ui::View, public OstrelViewDelegate {
    OSTREL_CLASS(OstrelShapeTool, ui::View)
public:
    // Everything the tool reads from outside; shared() reads the editor screen and the settings
    // store.
    struct Sources {
        // The canvas the shape is painted for (its document size and bounds); null while none.
        std::function<std::shared_ptr<OstrelToolCanvas>()> canvas;
        // The shape kind at each redraw: the store's tip size while the drawing slot (not the
        // eraser) holds tool 14; none otherwise, which keeps the kind shown.
        std::function<std::optional<int64_t>()> kind;
        // The active colour.
        std::function<gfx::Color()> color;
        // The editor screen's and this settings store's (the shared one when null).
        static Sources withStore(std::shared_ptr<OstrelUserDefaults> store);
        static Sources shared() { return withStore(nullptr); }
    };
    explicit OstrelShapeTool(std::shared_ptr<OstrelEngine> engine = nullptr, Sources sources = Sources::shared());

    void setKindSource(std::function<std::optional<int64_t>()> f) { sources_.kind = std::move(f); }
    void setColorSource(std::function<gfx::Color()> f) { sources_.color = std::move(f); }
    void setShapeDelegate(std::weak_ptr<OstrelShapeToolDelegate> d) { delegate_ = std::move(d); }
    int64_t size() const { return size_; }
    void setSize(int64_t s) { size_ = s; setNeedsDisplay(); }

    // Stroke reports of canvas, the point in drawable pixels.
    void strokeBegan(ui::View& canvas, gfx::Point drawablePoint);
    void strokeUpdated(ui::View& canvas, gfx::Point drawablePoint);
    void strokeEnded(ui::View& canvas, gfx::Point drawablePoint);
    void updateWithPoint(gfx::Point p);  // view points
    // The first shape when the tool is chosen (the editor calls it once the canvas is back at
    // its default frame): a 200-point diagonal through the canvas's centre, rising to the right,
    // reported as a stroke begun at its lower-left and ended at its upper-right end.
    void beginFirstShape(ui::View& canvas);

    bool isEditing() const { return superview() != nullptr; }
    const shape::Ends& ends() const { return ends_; }
    const std::shared_ptr<ui::ImageView>& startHandle() const { return startHandle_; }
    const std::shared_ptr<ui::ImageView>& endHandle() const { return endHandle_; }

    // Paints the shape into the current layer (normal mode, the canvas's document size and
    // bounds) and asks the canvas to redraw; removes the view. Not editing: false, nothing sent.
    bool endEditing();
    // The same with the painting done by commit, which receives the view's bounds size and
    // the drawing routine (view points) the screen shows.
    using Commit = std::function<void(gfx::Size viewBounds, const std::function<void(gfx::Context&)>& draw)>;
    bool endEditing(const Commit& commit);
    void cancelEditing();

    void drawShape(gfx::Context& ctx);
    void drawRect(const gfx::Rect& rect) override;

    // The canvas's reports, forwarded by the editor while tool 14 is current.
    void view_didBeganStrokeAtPoint(OstrelView& v, gfx::Point p) override { strokeBegan(v, p); }
    void view_didUpdateStrokeAtPoint(OstrelView& v, gfx::Point p) override { strokeUpdated(v, p); }
    void view_didEndStrokeAtPoint(OstrelView& v, gfx::Point p) override { strokeEnded(v, p); }

private:
    void removeHandles();
    void centreHandles();

    std::shared_ptr<OstrelEngine> engine_;
    Sources sources_;
    int64_t size_ = 0;
    shape::Ends ends_;
    std::weak_ptr<OstrelShapeToolDelegate> delegate_;
    std::shared_ptr<ui::ImageView> startHandle_, endHandle_;
};
