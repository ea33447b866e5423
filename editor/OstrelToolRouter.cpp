#include "editor/OstrelToolRouter.h"

#include "canvas/OstrelTool.h"

namespace {

// The eraser slot and every brush: all strokes, zoom and move.
class BrushRoute : public OstrelToolRoute {};

class BucketRoute : public OstrelToolRoute {
public:
    // A tap and a stroke alike fill at the touch point; neither becomes a stroke.
    bool shouldBegin(OstrelToolRouteHost& host, gfx::Point drawable, gfx::Point root, bool) const override {
        host.routeBucketTap(drawable, root);
        return false;
    }
};

class FillRoute : public OstrelToolRoute {
public:
    // The contour fill needs an outline: a tap has none.
    bool shouldBegin(OstrelToolRouteHost&, gfx::Point, gfx::Point, bool tap) const override { return !tap; }
};

class CutterRoute : public OstrelToolRoute {
public:
    bool shouldBegin(OstrelToolRouteHost& host, gfx::Point drawable, gfx::Point, bool tap) const override {
        if (host.routeCutterEditing()) return false;
        host.cutterToolSelected();
        if (!tap) return true;  // the stroke's contour goes to the cutter at its end
        host.routeOnePointStroke(drawable);
        return false;
    }
    bool shouldZoom(OstrelToolRouteHost& host) const override { return host.routeOptionMode(); }
    bool shouldMove(OstrelToolRouteHost& host) const override {
        host.routeEndCutterOrResizeEditing();
        host.routeBackToPreviousTool();
        return false;
    }
};

class TextRoute : public OstrelToolRoute {
public:
    bool shouldBegin(OstrelToolRouteHost&, gfx::Point, gfx::Point, bool) const override { return false; }
    bool shouldZoom(OstrelToolRouteHost&) const override { return false; }
    bool shouldMove(OstrelToolRouteHost& host) const override {
        host.routeEndTextEditing();
        host.routeBackToPreviousTool();
        return false;
    }
};

class ShapeRoute : public OstrelToolRoute {
public:
    bool shouldBegin(OstrelToolRouteHost&, gfx::Point, gfx::Point, bool) const override { return false; }
    bool shouldZoom(OstrelToolRouteHost&) const override { return false; }
    bool shouldMove(OstrelToolRouteHost& host) const override {
        host.routeEndShapeEditing();
        host.routeBackToPreviousTool();
        return false;
    }
    void stroke(OstrelToolRouteHost& host, int phase, OstrelView& v, gfx::Point p) const override {
        host.routeShapeStroke(phase, v, p);
    }
};

}  // namespace

const OstrelToolRoute& OstrelToolRouter::route(bool eraserSlot, int64_t tool0) {
    static const BrushRoute brush;
    static const BucketRoute bucket;
    static const FillRoute fill;
    static const CutterRoute cutter;
    static const TextRoute text;
    static const ShapeRoute shape;
    if (eraserSlot) return brush;
    switch (tool0) {
        case OstrelToolIndexBucket: return bucket;
        case OstrelToolIndexFill: return fill;
        case OstrelToolIndexCutter: return cutter;
        case OstrelToolIndexText: return text;
        case OstrelToolIndexShape: return shape;
        default: return brush;
    }
}

bool OstrelToolRouter::shouldBegin(const OstrelToolRoute& route, OstrelToolRouteHost& host, gfx::Point drawable,
                                   gfx::Point root, bool tap) {
    // A strip along the right edge of the interface as it is oriented never starts strokes.
    if (root.x > host.routeRootView().bounds().size.width - kRightEdgeStrip) return false;
    return route.shouldBegin(host, drawable, root, tap);
}
