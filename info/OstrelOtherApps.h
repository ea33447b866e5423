#pragma once
// The info panel's way to the maker's other apps: how many the house-ad manager advertises,
// their promotion pages over a view, and whether those pages are switched off on this device.

#include "platform/ui/View.h"

namespace otherapps {

unsigned appsToDisplayOnOtherAppsCount();
// The "Basic" promotion pages (one per advertised app) over the host; false when they are not
// shown (no apps, switched off, or another overlay is up).
bool showOtherApps(const ui::ViewRef& host);
// Whether the promotion pages' don't-ask-again button has switched them off.
bool promotionPagesSwitchedOff();

}  // namespace otherapps
