// The pieces of the engine built on the interface plug into the renderer here: each file
// that implements a hook or a request handler installs it from this function.

#include "engine/brushes/brush_hooks.h"
#include "engine/drying.h"
#include "engine/layer_events.h"
#include "engine/renderer_state.h"
#include "engine/replay.h"
#include "engine/sticker.h"

void rendererInstallHooks() {
    brushesInstallHooks();
    undoInstallHooks();
    layerEventsInstallHooks();
    layerPixelsInstallHooks();
    fillEventsInstallHooks();
    replayInstallHooks();
    dryingInstallHooks();
    stickerInstallHooks();
}
