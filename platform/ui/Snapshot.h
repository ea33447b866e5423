#pragma once
// Rendering a view's tree to an image needs the compositor (and so a GL context). The
// backend that owns the context installs the renderer; without one, snapshots fail.

#include <functional>

#include "platform/gfx/Image.h"

namespace ui {

class View;
using SnapshotRenderer = std::function<gfx::ImageRef(View& view, double scale)>;
SnapshotRenderer& snapshotRenderer();

}  // namespace ui
