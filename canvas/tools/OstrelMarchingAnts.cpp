/*
 * Strokes a path as a black dashed outline that crawls. Drawing drives the animation: each draw
 * moves a phase shared by all instances and books the next redraw, until stop() cancels the
 * pending one.
 */
#include "canvas/tools/OstrelMarchingAnts.h"

#include <algorithm>

#include "platform/core/RunLoop.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Context.h"

namespace {
double gPhase = 0;  // main thread
}

void OstrelMarchingAnts::registerMethods(core::Methods<OstrelMarchingAnts>& m) {
    m.add(kRedrawSelector, &OstrelMarchingAnts::redraw);
}

OstrelMarchingAnts::OstrelMarchingAnts(gfx::Path path) : path_(std::move(path)) {
    setBackgroundColor(std::nullopt);
    setUserInteractionEnabled(false);
}

OstrelMarchingAnts::~OstrelMarchingAnts() = default;

double OstrelMarchingAnts::sharedPhase() { return gPhase; }
void OstrelMarchingAnts::resetSharedPhase() { gPhase = 0; }

void OstrelMarchingAnts::stop() { core::RunLoop::main().cancelPerforms(this, kRedrawSelector); }

void OstrelMarchingAnts::drawOutline(gfx::Context& ctx) const {
    const double s = scale_ > 0 ? scale_ : 1;
    ctx.saveGState();
    // Dividing by the scale keeps dashes the same size on screen: at scale 2 they are 4 units
    // long.
    ctx.setLineDash(gPhase / s, {8 / s, 8 / s});
    ctx.setLineWidth(std::max(1 / s, 1.0));
    ctx.setStrokeColor(gfx::Color::black());
    ctx.strokePath(path_);
    ctx.restoreGState();
}

void OstrelMarchingAnts::drawRect(const gfx::Rect&) {
    if (gfx::Context* ctx = gfx::currentContext()) drawOutline(*ctx);
    gPhase += 2;
    // One dash and one gap make 16, so wrapping there causes no jump; a cycle takes 8 draws.
    if (gPhase >= 16) gPhase -= 16;
    // Drops the earlier booking, so extra draws don't pile up redraws.
    core::RunLoop::main().cancelPerforms(this, kRedrawSelector);
    core::RunLoop::main().performAfter(self(), kRedrawSelector, core::Value(), kInterval);
}
