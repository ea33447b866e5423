#pragma once
// Which strokes, taps, zooms and moves the current tool admits, and where its strokes go: one
// small route per kind of tool instead of a switch spread over the editor. The editor asks
// OstrelToolRouter::route for the route of its current tool and passes itself as the host.
//
// Tools with a route of their own: 6 bucket fill, 7 contour or pattern fill, 12 cutter (the
// resize tool once a picture or a layer transform is under way), 13 text, 14 shape; every other
// number is a brush. The eraser slot has its own route whatever the drawing tool is.
// Points are in drawable pixels unless a name says otherwise.

#include <cstdint>

#include "platform/gfx/Geometry.h"
#include "platform/ui/View.h"

class OstrelView;

// What the routes do through the editor screen.
class OstrelToolRouteHost {
public:
    virtual ~OstrelToolRouteHost() = default;
    // The root view the right-edge strip is measured in.
    virtual ui::View& routeRootView() = 0;
    // Bucket: the click, the feedback ring at rootPoint, then the fill at the drawable point.
    virtual void routeBucketTap(gfx::Point drawable, gfx::Point rootPoint) = 0;
    // The cutter or the resize tool is editing.
    virtual bool routeCutterEditing() const = 0;
    virtual void cutterToolSelected() = 0;
    // A one-point stroke sent to the engine (the cutter's tap takes the whole layer).
    virtual void routeOnePointStroke(gfx::Point drawable) = 0;
    // The option bar shows its options (the cutter may zoom then).
    virtual bool routeOptionMode() const = 0;
    // A two-finger move on tools 12, 13 and 14 ends their edit instead of moving the canvas.
    virtual void routeEndTextEditing() = 0;
    virtual void routeEndShapeEditing() = 0;
    virtual void routeEndCutterOrResizeEditing() = 0;
    virtual void routeBackToPreviousTool() = 0;
    // Stroke reports for the shape tool: phase 0 began, 1 updated, 2 ended.
    virtual void routeShapeStroke(int phase, OstrelView& view, gfx::Point p) = 0;
};

class OstrelToolRoute {
public:
    virtual ~OstrelToolRoute() = default;
    // After the right-edge rule: may the touch start a stroke (tap false) or is the ended
    // touch handled as a tap (tap true)? The route may act (fill, start the cutter).
    virtual bool shouldBegin(OstrelToolRouteHost&, gfx::Point /*drawable*/, gfx::Point /*root*/, bool /*tap*/) const {
        return true;
    }
    virtual bool shouldZoom(OstrelToolRouteHost&) const { return true; }
    // May two fingers move the canvas? A route may end its edit instead.
    virtual bool shouldMove(OstrelToolRouteHost&) const { return true; }
    virtual void stroke(OstrelToolRouteHost&, int /*phase*/, OstrelView&, gfx::Point) const {}
};

class OstrelToolRouter {
public:
    // The strip along the root view's right edge (points) where no stroke starts.
    static constexpr double kRightEdgeStrip = 20;
    static const OstrelToolRoute& route(bool eraserSlot, int64_t tool0);
    // The full admission: the right-edge strip, then the route.
    static bool shouldBegin(const OstrelToolRoute& route, OstrelToolRouteHost& host, gfx::Point drawable,
                            gfx::Point root, bool tap);
};
