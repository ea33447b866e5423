/*
 * Forwards to the house-ad manager and the promotion pages; showing and the switched-off check
 * must name the same page type, "Basic", to agree.
 */
#include "info/OstrelOtherApps.h"

#include "info/AdManager.h"
#include "info/OstrelAdView.h"

namespace otherapps {

unsigned appsToDisplayOnOtherAppsCount() { return AdManager::sharedManager()->appsToDisplayOnOtherAppsCount(); }

bool showOtherApps(const ui::ViewRef& host) {
    return OstrelAdView::showOnBoardingOnView_type_firstPage_completion(host, "Basic", 0, nullptr);
}

bool promotionPagesSwitchedOff() { return OstrelAdView::isSwitchedOff("Basic"); }

}  // namespace otherapps
