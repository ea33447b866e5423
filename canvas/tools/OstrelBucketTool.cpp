#include "canvas/tools/OstrelBucketTool.h"

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/tools/OstrelToolCommit.h"
#include "services/OstrelServices.h"


OstrelBucketTool::Sources OstrelBucketTool::Sources::shared() {
    Sources s;
    s.tipSize = [] {
        auto store = OstrelUserDefaults::sharedUserDefaults();
        return store ? store->size() : 0;
    };
    s.currentLayerIndex = [] {
        auto wrapper = BriskoEngineWrapper::sharedInstance();
        return wrapper ? wrapper->currentLayerIndex() : -1;
    };
    return s;
}

OstrelBucketTool::OstrelBucketTool(std::shared_ptr<OstrelEngine> engine, Sources sources)
    : engine_(engineOrServices(std::move(engine))), sources_(std::move(sources)) {}

float OstrelBucketTool::opacityForTipSize(int64_t size) {
    if (size == 2) return 1.0f;
    if (size == 1) return 0.7f;
    return 0.4f;
}

void OstrelBucketTool::fillAtPoint(gfx::Point point) {
    const float x = float(point.x), y = float(point.y);
    const int64_t layer = sources_.currentLayerIndex ? sources_.currentLayerIndex() : -1;
    // Without a current layer there is nothing to fill (the engine would take -1 as a huge
    // unsigned index).
    if (layer < 0) return;
    // Normal mode whatever the last brush used: a multiply fill over white would not show.
    engine_->setBlendMode(0);
    const float opacity = opacityForTipSize(sources_.tipSize ? sources_.tipSize() : 0);
    engine_->beginFillAnimation(x, y);
    fillLayerWithColorWithoutGrain(*engine_, int(layer), x, y, opacity);
    engine_->startFillAnimation();
}
