#include "info/OstrelOtherApps.h"

namespace otherapps {

unsigned appsToDisplayOnOtherAppsCount() { return 0; }

void showOtherApps(const ui::ViewRef&) {}

}  // namespace otherapps
