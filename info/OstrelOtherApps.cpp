#include "info/OstrelOtherApps.h"

#include "info/AdManager.h"
#include "info/OstrelAdView.h"

namespace otherapps {

unsigned appsToDisplayOnOtherAppsCount() { return AdManager::sharedManager()->appsToDisplayOnOtherAppsCount(); }

void showOtherApps(const ui::ViewRef& host) {
    OstrelAdView::showOnBoardingOnView_type_firstPage_completion(host, "Basic", 0, nullptr);
}

}  // namespace otherapps
