#pragma once
// The cutter's pure parts: the outline of a selection, its erase and cut masks, and the state
// that decides what ending, cancelling and dragging a selection do.

#include <optional>
#include <vector>

#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"

namespace cutter {

// A tap's outline: the rectangle around the drawn pixels (crop frame in document pixels), one
// document point larger on each side; l is document pixels per document point.
gfx::Path tapOutline(const gfx::Rect& cropFrame, double l);

// A lasso's outline through points (document points) as a polyline. Four or more points are
// closed back to the first one: to lockedCorner when the stroke was direction-locked (the commit
// protocol's closing corner), else with a cubic that leaves the last point along the stroke's
// last direction and arrives along its first. Fewer points stay open (filling closes straight).
gfx::Path lassoOutline(const std::vector<gfx::Point>& points, std::optional<gfx::Point> lockedCorner = std::nullopt);

// The erase mask: opaque white inside outline (non-zero winding) on transparent, premultiplied
// RGBA of the document size in pixels, first row the document's top row.
gfx::PixelBuffer eraseMask(const gfx::Path& outline, gfx::Size documentPixels, double l);
// The cut mask: grey, white inside, black outside, same size and rows.
gfx::PixelBuffer cutMask(const gfx::Path& outline, gfx::Size documentPixels, double l);
// The layer's pixels kept where the mask is white, dropped where it is black (grey scales them).
gfx::PixelBuffer maskedPixels(const gfx::PixelBuffer& layer, const gfx::PixelBuffer& greyMask);

// Where the cut image's pixels land in the document when painted: the image view (document
// size in points, 1/l point a pixel) centred on imageCenter (view points) and scaled by
// F.width / document width so that it lies over the document as shown, with the user's turns
// and pinches (linear part of userTransform) about its centre; then view points to document
// pixels through the canvas's briskoFrame F (drawable pixels). Unmoved and untransformed, every
// pixel maps to itself.
gfx::AffineTransform selectionToDocument(gfx::Point imageCenter, const gfx::AffineTransform& userTransform,
                                         const gfx::Rect& briskoFrame, gfx::Size documentPixels, double l);
// The view point the image view is centred on right after the cut.
gfx::Point cutCenter(const gfx::Rect& briskoFrame, double l);
// Draws the cut image into a document-size context (y down, document pixels) where it lies.
void paintSelection(gfx::Context& ctx, const gfx::PixelBuffer& cut, const gfx::AffineTransform& toDocument);

// Puts the cut on the general pasteboard, cropped to its drawn pixels and turned upright for the
// device orientation; an empty cut leaves the pasteboard as it was.
void putOnPasteboard(const gfx::PixelBuffer& cut, int orientation);

// What a selection has been through since the tool started.
class Session {
public:
    enum class Paste { Nothing, UndoErase, Paint };

    void begin();                      // a new start: nothing cut, nothing pasted
    void cut(gfx::Point center);       // the cut is shown with its centre at center (view points)
    bool hasCut() const { return cut_; }
    bool isPasted() const { return pasted_; }
    bool isSnapped() const { return snapped_; }
    gfx::Point center() const { return center_; }
    gfx::Point imageCenter() const { return imageCenter_; }

    // What painting the selection does now: nothing before a cut; take the erase back when the
    // selection is where it was cut and untransformed; else paint. Marks the selection pasted
    // unless nothing was cut.
    Paste paste();
    // Whether cancelling must undo: only a cut that nothing was painted from.
    bool cancelNeedsUndo() const { return cut_ && !pasted_; }

    // A drag by translation (the recogniser's, since its last reset). Answers whether the
    // recogniser's translation is to be reset: not while a snap holds the selection on its
    // starting place, so the drag keeps being measured from there.
    bool pan(gfx::Point translation);
    void transformed() { snapped_ = false; }  // rotated, scaled or stamped

private:
    bool cut_ = false;
    bool pasted_ = false;
    bool snapped_ = false;
    gfx::Point center_;
    gfx::Point imageCenter_;
    gfx::Point panBase_;
};

}  // namespace cutter
