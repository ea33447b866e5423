// The parts of the engine reached through a provider of their own are connected here: what
// brushes read of the renderer, undo's notices and snapshot source (each has a second
// implementation that tests drive the part with). Everything else is called through its
// header.

#include "engine/brushes/brush_hooks.h"
#include "engine/layer_events.h"
#include "engine/renderer_state.h"

void rendererInstallHooks() {
    brushesInstallHooks();
    undoInstallHooks();
}
