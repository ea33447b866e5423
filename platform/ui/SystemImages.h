#pragma once
// The system symbol images the app names: line art of the app's icon set on a 24-point grid,
// scaled to the point size: "questionmark", "square.and.arrow.up", "square.and.arrow.down",
// "plus.square", "camera", "photo", "folder", "doc.on.clipboard", "gear", "stop.circle", "record.circle",
// "square.and.arrow.up.on.square", "paperplane", "doc.on.doc".
// They are black on transparent (templates: image views and buttons tint them). An unknown
// name gives null, as on the platform.

#include <string>
#include <vector>

#include "platform/gfx/Image.h"

namespace ui {

gfx::ImageRef systemImageNamed(const std::string& name, double pointSize = 24);
const std::vector<std::string>& systemImageNames();

}  // namespace ui
