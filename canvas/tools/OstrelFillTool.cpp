/*
 * Turns a finished stroke into a pattern-masked fill on the current layer. The handshake stores
 * the stroke in strokePoints_, answers the engine and calls fill(), which has outlinePath() close
 * the shape, with a curve found from the stroke's two ends where one fits. The points are used up
 * by that: fill() clears them, undoes the live outline and only then hands over its own buffer.
 * The tool stops listening during the commit and registers again from a deferred block, so one
 * stroke is handled at a time.
 */
#include "canvas/tools/OstrelFillTool.h"

#include <cmath>

#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelPattern.h"
#include "canvas/OstrelTool.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/tools/OstrelToolCommit.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/ui/Device.h"
#include "services/OstrelServices.h"

void OstrelFillTool::registerMethods(core::Methods<OstrelFillTool>& m) {
    m.add("onFillingNeeded:", &OstrelFillTool::onFillingNeeded);
}

OstrelFillTool::Sources OstrelFillTool::Sources::shared() {
    Sources s;
    s.canvas = &OstrelEditorServices::currentToolCanvas;
    s.activeColor = []() -> std::optional<gfx::Color> {
        auto editor = OstrelEditorServices::currentViewController();
        return editor ? editor->activeColor() : std::nullopt;
    };
    s.settings = [] {
        OstrelFillSettings f;
        auto store = OstrelUserDefaults::sharedUserDefaults();
        f.patternOpacity = store->patternOpacity();
        f.patternType = store->patternType();
        f.patternWidth = store->patternWidth();
        f.patternSpacing = store->patternSpacing();
        f.patternOrientation = store->patternOrientation();
        f.patternCompositingMode = store->patternCompositingMode();
        return f;
    };
    s.rotationDegrees = [] {
        auto editor = OstrelEditorServices::currentViewController();
        if (!editor || ui::Device::currentDevice().userInterfaceIdiom() != ui::UserInterfaceIdiom::Pad) return 0.0;
        // Radians to degrees: a quarter turn, about 1.5708, becomes 90.
        return editor->currentRotation() * 57.29577951308232;
    };
    s.isCurrentTool = [] {
        return OstrelUserDefaults::sharedUserDefaults()->tool0() == uint64_t(OstrelToolIndexFill);
    };
    s.later = [](std::function<void()> block) {
        // Both hops are asynchronous, so a caller on the main queue has returned before the block
        // runs.
        core::globalQueue()->async([block = std::move(block)]() mutable { core::mainQueue()->async(std::move(block)); });
    };
    return s;
}

OstrelFillTool::OstrelFillTool(std::shared_ptr<OstrelEngine> engine, Sources sources)
    : engine_(engineOrServices(std::move(engine))), sources_(std::move(sources)) {}

void OstrelFillTool::onFillingNeeded(const core::Value& arguments) {
    // The engine holds the listener across this call, and so does this: fill() unregisters it.
    auto self = shared_from_this();
    auto canvas = sources_.canvas ? sources_.canvas() : nullptr;
    // Drawable pixels per view point, 1 without a canvas or with zero-width bounds: 640 over 320
    // gives 2.
    double l = 1;
    if (canvas && canvas->boundsSize().width > 0) l = canvas->drawableWidth() / canvas->boundsSize().width;
    strokePoints_ = strokePointsFromHandshake(arguments, l);
    // The answer belongs inside the callback: the engine reads it when the call returns.
    answerFillingWithNothing(*engine_);
    if (strokePoints_->size() < 2 || !canvas) {
        // Nothing to fill: take the outline back and stay the listener.
        strokePoints_.reset();
        engine_->undo();
        return;
    }
    fill();
}

// Averages a short window of points at each end to find which way the stroke was heading, then
// places a control point beyond each end. Under 8 points it answers false and leaves the outputs
// alone; after a failed trim they hold the last pass's values, so callers must check the answer
// first. Trimming changes strokePoints_ itself.
bool OstrelFillTool::getHead_tail_control1_control2(gfx::Point* head, gfx::Point* tail, gfx::Point* control1,
                                                    gfx::Point* control2) {
    if (!strokePoints_ || strokePoints_->size() < 8) return false;
    auto& pts = *strokePoints_;
    auto canvas = sources_.canvas ? sources_.canvas() : nullptr;
    const double maxLen = (canvas ? canvas->documentSize().width : 320) * 30 / 320;
    auto dist = [](gfx::Point a, gfx::Point b) { return std::hypot(a.x - b.x, a.y - b.y); };
    auto unit = [](gfx::Point v) {
        const double n = std::hypot(v.x, v.y);
        return n > 0 ? gfx::Point{v.x / n, v.y / n} : gfx::Point{0, 0};
    };
    gfx::Point h, t, c1, c2;
    bool answer = false;
    for (;;) {
        const size_t n = pts.size();
        double length = 0;
        for (size_t i = 0; i + 1 < n; ++i) length += dist(pts[i], pts[i + 1]);
        core::log("Distance: %f", length);
        // The window is a twentieth of the stroke, capped in proportion to the document: at width
        // 768 the cap is 72, so a length of 1000 gives 50 and a length of 2000 gives 72.
        const double limit = std::min(0.05 * length, maxLen);
        // A window of points from one end: the end point, then each next one while the
        // running length stays within the limit. Returns its mean and size.
        auto window = [&](bool fromHead, size_t* count) {
            gfx::Point sum = fromHead ? pts.front() : pts.back();
            size_t k = 1;
            double run = 0;
            for (size_t j = 1; j < n; ++j) {
                const gfx::Point prev = fromHead ? pts[j - 1] : pts[n - j];
                const gfx::Point next = fromHead ? pts[j] : pts[n - 1 - j];
                run += dist(prev, next);
                if (run > limit) break;
                sum.x += next.x;
                sum.y += next.y;
                ++k;
            }
            *count = k;
            return gfx::Point{sum.x / double(k), sum.y / double(k)};
        };
        size_t headCount = 0, tailCount = 0;
        h = pts.front();
        c1 = window(true, &headCount);
        const gfx::Point u = unit({h.x - c1.x, h.y - c1.y});
        t = pts.back();
        c2 = window(false, &tailCount);
        const gfx::Point v = unit({t.x - c2.x, t.y - c2.y});
        const double D = dist(h, t);
        // Each control point continues its end outwards by half the gap. With the head at (0,0),
        // its window's mean at (0,10) and D = 80, u is (0,-1) and c1 is (0,-40). A window of one
        // point gives a zero direction, leaving the control on the end itself.
        c1 = {h.x + u.x * D / 2, h.y + u.y * D / 2};
        c2 = {t.x + v.x * D / 2, t.y + v.y * D / 2};
        if (D > 100) {
            answer = true;
            break;
        }
        // Cross products whose signs tell on which side of the head-tail line each control lies.
        // For h (0,0), t (80,0), c1 (0,-40) and c2 (80,40), s1 is -3200 and s2 is 3200: opposite
        // sides, so the curve would cross the line.
        const double s1 = (c2.x - t.x) * (t.y - h.y) - (c2.y - t.y) * (t.x - h.x);
        const double s2 = (c1.x - h.x) * (t.y - h.y) - (c1.y - h.y) * (t.x - h.x);
        if (s1 * s2 >= 0) {
            answer = true;
            break;
        }
        // The ends hook to opposite sides: an S. Shorten the tail and try again.
        pts.resize(n - tailCount / 2);
        // The loop is bound to end. A tail window of one point makes s1 zero and is accepted
        // above, so a trim has at least two points in the window and drops at least one: a count
        // of 5 takes 40 points to 38.
        if (pts.size() <= 7) {
            answer = false;
            break;
        }
    }
    if (head) *head = h;
    if (tail) *tail = t;
    if (control1) *control1 = c1;
    if (control2) *control2 = c2;
    return answer;
}

gfx::Path OstrelFillTool::outlinePath(bool directionLocked, int direction, double) {
    gfx::Path path;
    if (!strokePoints_ || strokePoints_->empty()) return path;
    // Copied before the curve search, which may shorten the stroke. If the search then fails, the
    // straight closing still runs through the end the user drew.
    const gfx::Point first = strokePoints_->front(), last = strokePoints_->back();
    gfx::Point head, tail, c1, c2;
    const bool closed = !directionLocked && getHead_tail_control1_control2(&head, &tail, &c1, &c2);
    const auto& pts = *strokePoints_;
    path.moveTo(pts.front());
    for (size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
    if (closed) {
        path.lineTo(tail);
        // The curve runs from tail to head, so the tail's control comes first.
        path.curveTo(c2, c1, head);
    } else {
        path.lineTo(last);
        if (directionLocked)
            if (auto corner = closingCorner(first, last, direction)) path.lineTo(*corner);
    }
    path.closeSubpath();
    return path;
}

void OstrelFillTool::fill() {
    auto canvas = sources_.canvas ? sources_.canvas() : nullptr;
    if (!canvas || !strokePoints_ || strokePoints_->empty()) {
        strokePoints_.reset();
        return;
    }
    const gfx::Size document = canvas->documentSize();
    const gfx::Path path = outlinePath(canvas->isDirectionLocked(), canvas->direction(), document.width);

    strokePoints_.reset();
    // The path is already built, so the points can go. The undo has to come before the commit
    // below, or it would take back the new fill instead of the outline.
    engine_->setFillingListener(nullptr);
    engine_->undo();  // the outline the preset drew during the stroke

    const OstrelFillSettings settings = sources_.settings ? sources_.settings() : OstrelFillSettings{};
    const std::optional<gfx::Color> active = sources_.activeColor ? sources_.activeColor() : std::nullopt;
    const gfx::Color colour = active.value_or(gfx::Color::black());
    const double orientation = -(sources_.rotationDegrees ? sources_.rotationDegrees() : 0) - settings.patternOrientation;
    // The sum is cut to a whole number after adding: width 2.5 and spacing 3 give a spacing
    // argument of 5 and a thickness of 2.
    const gfx::Color pattern = colorWithPatternType_spacing_thickness_orientation_randomOrigin(
        settings.patternType, int32_t(settings.patternWidth + float(settings.patternSpacing)),
        int32_t(settings.patternWidth), orientation, true);

    HostByteArray buffer = makeCommitBuffer(document, [&](gfx::Context& ctx) {
        ctx.setFillColor(colour.withAlpha(settings.patternOpacity));
        ctx.fillPath(path, gfx::FillRule::NonZero);
        // Keeps the colour already painted only in proportion to the pattern's alpha, so the
        // pattern's own colour never shows.
        ctx.setBlendMode(gfx::BlendMode::DestinationIn);
        ctx.setFillColor(pattern);
        ctx.fillRect({{0, 0}, document});
    });

    int mode = 0;
    if (settings.patternCompositingMode != 0) {
        double r = 0, g = 0, b = 0, a = 0;
        if (!colour.getRed(&r, &g, &b, &a)) r = g = b = 0;
        // Blending takes mode 2 for a near-white colour and 1 otherwise: (0.95, 0.95, 0.95) gives
        // 2, (0.95, 0.95, 0.5) gives 1. A colour without readable components counts as black.
        mode = (r > 0.9 && g > 0.9 && b > 0.9) ? 2 : 1;
    }
    if (buffer) handOverCommitBuffer(*engine_, buffer, mode);

    // Show the fill, then listen again: from the main queue, never from inside the engine's
    // callback, and only while the contour fill is still the tool in use.
    std::weak_ptr<OstrelFillTool> weak = std::static_pointer_cast<OstrelFillTool>(shared_from_this());
    // Weak references, so the waiting block keeps neither tool nor canvas alive.
    std::weak_ptr<OstrelToolCanvas> weakCanvas = canvas;
    auto show = [weak, weakCanvas] {
        auto self = weak.lock();
        if (auto c = weakCanvas.lock()) {
            c->setNeedsDisplay();
            c->display();
        }
        if (self && (!self->sources_.isCurrentTool || self->sources_.isCurrentTool()))
            self->engine_->setFillingListener(self);
    };
    if (sources_.later)
        sources_.later(show);
    else
        show();
}
