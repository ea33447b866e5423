// The event queue: requests made between frames, run in order at the frame's event pass.

#include <utility>

#include "engine/composite_changes.h"
#include "engine/host_shim.h"
#include "engine/renderer_state.h"

namespace {

const char* const kRequestNames[int(RequestKind::Count)] = {
    "LoadPreset",
    "SetMaskPixels",
    "SetMaskFileName",
    "SetPaper",
    "SetLayerBaseRawData",
    "SetLayerBasePNG",
    "SetRenderLayerWithRawData",
    "ApplyStrokeToMainLayer",
    "GetLayerCurrentRawData",
    "GetPreviewPNG",
    "GetPreviewRawData",
    "CallUndoManager",
    nullptr,  // add layer
    nullptr,  // delete layer
    "EraseLayer",
    "EraseLayerWithMask",
    "Move",
    "FlipHorizontal",
    "FlipVertical",
    "Duplicate",
    "Merge",
    "SetHidden",
    "SetCompositingMode",
    "SetOpacity",
    "CreateStickerFromLayer",
    nullptr,  // drop sticker
    "FillLayerWithColorAtPosition",
    "DarkenMainLayerEdges",
    nullptr,  // the fill's erase variant: its handler logs the fill's name
};

// The handler of every queued request: logs its name and runs the handler installed for its
// kind. Installed handlers therefore do not log "New event" themselves.
void runRequest(RenderEvent& event) {
    if (!event.data) return;
    const RequestKind kind = event.data->kind;
    if (int(kind) < 0 || int(kind) >= int(RequestKind::Count)) return;
    const char* name = requestKindName(kind);
    if (name) engineLog(0, "DRAWING_RENDERER", "New event: %s\n", name);
    RequestHandler handler = rendererHooks().requestHandlers[int(kind)];
    if (handler) {
        handler(event);
    } else {
        const char* label = name ? name
                            : kind == RequestKind::AddLayer    ? "add layer"
                            : kind == RequestKind::DeleteLayer ? "delete layer"
                            : kind == RequestKind::DropSticker ? "drop sticker"
                                                               : "erase region";
        engineLog(0, "DRAWING_RENDERER", "No handler for event %s: dropped.\n", label);
    }
}

}  // namespace

const char* requestKindName(RequestKind kind) {
    const int i = int(kind);
    return i >= 0 && i < int(RequestKind::Count) ? kRequestNames[i] : nullptr;
}

void runRequestNow(std::unique_ptr<EngineRequest> data) {
    RenderEvent event;
    event.data = std::move(data);
    runRequest(event);
}

void eventQueuePush(RequestHandler handler, std::unique_ptr<EngineRequest> data) {
    RenderEvent event;
    event.handler = handler;
    event.data = std::move(data);
    rendererState().eventQueue.push_back(std::move(event));
}

void eventQueuePushRequest(std::unique_ptr<EngineRequest> data) { eventQueuePush(runRequest, std::move(data)); }

bool eventQueueEmpty() { return rendererState().eventQueue.empty(); }

void eventQueueDrain(void* environment) {
    RendererState& s = rendererState();
    while (!s.eventQueue.empty()) {
        // Take the whole batch: events queued while it runs (by handlers, or by listeners
        // called from them) form the next batch.
        std::vector<RenderEvent> batch;
        batch.swap(s.eventQueue);
        engineLog(0, "DRAWING_RENDERER", "Event queue not empty: %s\n", "managing events.");
        for (RenderEvent& event : batch) {
            event.environment = environment;
            // A request's pixel changes are shown in full unless it declared their rectangle.
            compositeContentChecked();
            if (event.handler) event.handler(event);
            event.data.reset();
        }
    }
}
