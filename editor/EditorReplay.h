#pragma once
// How the editor sets a replay up: the engine's target size for a document, the replay
// orientation for an interface orientation, and the offset of each centring mode.

#include <optional>

#include "platform/gfx/Geometry.h"

namespace editorreplay {

// floor(1000 / m * 1000) for m the document's smaller side (0 for an empty document).
int targetSize(gfx::Size documentSize);
// The engine's replay orientation for the interface orientation; none for upside down on phones.
std::optional<int> replayOrientation(int interfaceOrientation, bool pad);
// The offset of centring mode 0 (the given one), 1 (on the document), 2 (on the visible canvas,
// the given one ignored) or any other ((0, 0)). drawable and visibleFrame are in drawable
// pixels, boundsWidth in points.
gfx::Point offset(int mode, gfx::Point given, gfx::Size drawable, gfx::Rect visibleFrame, double boundsWidth,
                  gfx::Size documentSize, double screenScale);

}  // namespace editorreplay
