#pragma once
// The shape tool's view: a transparent overlay covering the canvas, fed by the canvas's stroke
// reports, showing a rectangle outline, arrow or circle outline between two handles, and
// painted into the current layer when the tool is left.

#include <functional>
#include <memory>

#include "canvas/OstrelView.h"
#include "canvas/tools/OstrelShapeGeometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class OstrelShapeTool;

class OstrelShapeToolDelegate {
public:
    virtual ~OstrelShapeToolDelegate() = default;
    virtual void shapeToolDidBeginEditing(OstrelShapeTool&) {}
    virtual void shapeToolDidEndEditing(OstrelShapeTool&) {}
};

class OstrelShapeTool : public ui::View, public OstrelViewDelegate {
    OSTREL_CLASS(OstrelShapeTool, ui::View)
public:
    OstrelShapeTool();

    // The shape kind at each redraw (the store's tip size while the tool slot holds tool 14;
    // nothing refreshes it otherwise) and the active colour.
    void setKindSource(std::function<std::optional<int64_t>()> f) { kindSource_ = std::move(f); }
    void setColorSource(std::function<gfx::Color()> f) { colorSource_ = std::move(f); }
    void setShapeDelegate(std::weak_ptr<OstrelShapeToolDelegate> d) { delegate_ = std::move(d); }
    int64_t size() const { return size_; }
    void setSize(int64_t s) { size_ = s; setNeedsDisplay(); }

    // Stroke reports of canvas, the point in drawable pixels.
    void strokeBegan(ui::View& canvas, gfx::Point drawablePoint);
    void strokeUpdated(ui::View& canvas, gfx::Point drawablePoint);
    void strokeEnded(ui::View& canvas, gfx::Point drawablePoint);
    void updateWithPoint(gfx::Point p);  // view points

    bool isEditing() const { return superview() != nullptr; }
    const shape::Ends& ends() const { return ends_; }
    const std::shared_ptr<ui::ImageView>& startHandle() const { return startHandle_; }
    const std::shared_ptr<ui::ImageView>& endHandle() const { return endHandle_; }

    // Paints the shape: commit receives the view's bounds size and the drawing routine (view
    // points) the screen shows. Not editing: false, nothing sent.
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

    int64_t size_ = 0;
    shape::Ends ends_;
    std::function<std::optional<int64_t>()> kindSource_;
    std::function<gfx::Color()> colorSource_;
    std::weak_ptr<OstrelShapeToolDelegate> delegate_;
    std::shared_ptr<ui::ImageView> startHandle_, endHandle_;
};
