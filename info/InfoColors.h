#pragma once
// The colours of the info panel, the preferences page, the push alert and the ad screens, by
// name ("info.row.separator").

#include "platform/gfx/Color.h"

gfx::Color infoColor(const char* name);
