#pragma once
// The selection's outline as a dashed black line that crawls: every draw advances one phase
// shared by all outlines by 2 (modulo 16) and asks for the next draw a quarter second later.
// The path is in the view's coordinates (document points of the cut image); scale is how much
// the view is magnified on screen, so the dashes and the line keep their on-screen size.

#include "platform/core/Object.h"
#include "platform/gfx/Path.h"
#include "platform/ui/View.h"

class OstrelMarchingAnts : public ui::View {
    OSTREL_CLASS(OstrelMarchingAnts, ui::View)
public:
    // The name the repeating perform calls redraw() by.
    static constexpr const char* kRedrawSelector = "setNeedsDisplay";
    static void registerMethods(core::Methods<OstrelMarchingAnts>& m);
    static constexpr double kInterval = 0.25;

    explicit OstrelMarchingAnts(gfx::Path path = {});
    ~OstrelMarchingAnts() override;

    const gfx::Path& path() const { return path_; }
    double scale() const { return scale_; }
    void scale(double factor) { scale_ *= factor; }
    bool isPointInside(gfx::Point p) const { return path_.contains(p, gfx::FillRule::NonZero); }
    // Cancels the pending redraw (before the view is removed).
    void stop();

    void drawRect(const gfx::Rect& rect) override;
    // Draws the dashes with the shared phase as it is now, without advancing it.
    void drawOutline(gfx::Context& ctx) const;

    static double sharedPhase();
    static void resetSharedPhase();  // tests

private:
    void redraw() { setNeedsDisplay(); }
    gfx::Path path_;
    double scale_ = 1;
};
