#pragma once
// The info panel's way to the maker's other apps: how many the house-ad manager advertises,
// and their promotion pages over a view.

#include "platform/ui/View.h"

namespace otherapps {

unsigned appsToDisplayOnOtherAppsCount();
// The "Basic" promotion pages (one per advertised app) over the host.
void showOtherApps(const ui::ViewRef& host);

}  // namespace otherapps
