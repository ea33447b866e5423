// The event queue: requests made between frames, run in order at the frame's event pass.

#include <utility>

#include "engine/brushes/load_preset.h"
#include "engine/composite_changes.h"
#include "engine/drying.h"
#include "engine/host_shim.h"
#include "engine/layer_events.h"
#include "engine/renderer_state.h"
#include "engine/replay.h"
#include "engine/sticker.h"

namespace {

// Indexed by the RequestKind value, so each entry must stand at its kind's position: a kind added
// in the middle without an entry here shifts every later name by one. Entries left out at the end
// become null, and a null name makes runRequest log nothing.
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

// The handler of each kind of request.
RequestHandler requestHandler(RequestKind kind) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new kind. Count and values outside the enum reach the null return.
    switch (kind) {
        case RequestKind::LoadPreset: return handleLoadPreset;
        case RequestKind::SetMaskPixels: return handleSetMaskPixels;
        case RequestKind::SetMaskFileName: return handleSetMaskFileName;
        case RequestKind::SetPaper: return handleSetPaper;
        case RequestKind::SetLayerBaseRawData: return handleSetLayerBaseRawData;
        case RequestKind::SetLayerBasePNG: return handleSetLayerBasePNG;
        case RequestKind::SetRenderLayerWithRawData: return handleSetRenderLayerWithRawData;
        case RequestKind::ApplyStrokeToMainLayer: return handleApplyStrokeToMainLayer;
        case RequestKind::GetLayerCurrentRawData: return handleGetLayerCurrentRawData;
        case RequestKind::GetPreviewPNG: return handleGetPreviewPNG;
        case RequestKind::GetPreviewRawData: return handleGetPreviewRawData;
        case RequestKind::CallUndoManager: return handleCallUndoManager;
        case RequestKind::AddLayer: return handleAddLayer;
        case RequestKind::DeleteLayer: return handleDeleteLayer;
        case RequestKind::EraseLayer: return handleEraseLayer;
        case RequestKind::EraseLayerWithMask: return handleEraseLayerWithMask;
        case RequestKind::Move: return handleMove;
        case RequestKind::FlipHorizontal: return handleFlipHorizontal;
        case RequestKind::FlipVertical: return handleFlipVertical;
        case RequestKind::Duplicate: return handleDuplicate;
        case RequestKind::Merge: return handleMerge;
        case RequestKind::SetHidden: return handleSetHidden;
        case RequestKind::SetCompositingMode: return handleSetCompositingMode;
        case RequestKind::SetOpacity: return handleSetOpacity;
        case RequestKind::CreateStickerFromLayer: return handleCreateStickerFromLayer;
        case RequestKind::DropSticker: return handleDropSticker;
        case RequestKind::FillLayerWithColorAtPosition: return handleFill;
        case RequestKind::DarkenMainLayerEdges: return handleDarkenMainLayerEdges;
        case RequestKind::EraseRegionAtPosition: return handleEraseRegion;
        case RequestKind::Count: break;
    }
    return nullptr;
}

// Tests' stand-ins, by kind.
RequestHandler gReplaced[int(RequestKind::Count)] = {};

// The handler of every queued request: logs its name and runs the handler of its kind.
// Handlers therefore do not log "New event" themselves.
void runRequest(RenderEvent& event) {
    // The kind is read from the data, so an event without data cannot be dispatched.
    if (!event.data) return;
    const RequestKind kind = event.data->kind;
    // The kind indexes both the name table and gReplaced, so it is checked first; Count itself is
    // rejected too.
    if (int(kind) < 0 || int(kind) >= int(RequestKind::Count)) return;
    const char* name = requestKindName(kind);
    if (name) engineLog(0, "DRAWING_RENDERER", "New event: %s\n", name);
    const RequestHandler replaced = gReplaced[int(kind)];
    (replaced ? replaced : requestHandler(kind))(event);
}

}  // namespace

// A null handler gives the kind its own handler back; a kind out of range is ignored.
void requestHandlerReplaceForTest(RequestKind kind, RequestHandler handler) {
    if (int(kind) >= 0 && int(kind) < int(RequestKind::Count)) gReplaced[int(kind)] = handler;
}

void requestHandlersRestoreForTest() {
    for (RequestHandler& h : gReplaced) h = nullptr;
}

// Null means either a kind without a name or a value out of range, so callers must test the
// result.
const char* requestKindName(RequestKind kind) {
    const int i = int(kind);
    return i >= 0 && i < int(RequestKind::Count) ? kRequestNames[i] : nullptr;
}

// Runs at once on the caller's stack, ahead of whatever is still queued. Unlike the drain, it
// neither sets the event's environment nor calls compositeContentChecked.
void runRequestNow(std::unique_ptr<EngineRequest> data) {
    RenderEvent event;
    event.data = std::move(data);
    runRequest(event);
}

// Takes over the data and appends the event, so events run in the order they were pushed.
void eventQueuePush(RequestHandler handler, std::unique_ptr<EngineRequest> data) {
    RenderEvent event;
    event.handler = handler;
    event.data = std::move(data);
    rendererState().eventQueue.push_back(std::move(event));
}

void eventQueuePushRequest(std::unique_ptr<EngineRequest> data) { eventQueuePush(runRequest, std::move(data)); }

bool eventQueueEmpty() { return rendererState().eventQueue.empty(); }

// Returns only once the queue is empty, so a handler that queues a new event on every run would
// keep this loop going.
void eventQueueDrain(void* environment) {
    RendererState& s = rendererState();
    while (!s.eventQueue.empty()) {
        // Take the whole batch: events queued while it runs (by handlers, or by listeners
        // called from them) form the next batch.
        std::vector<RenderEvent> batch;
        // The swap leaves the queue empty, so a handler's push cannot invalidate the loop over the
        // batch. With A and B queued and A pushing C, the first batch runs A and B, the second C.
        batch.swap(s.eventQueue);
        engineLog(0, "DRAWING_RENDERER", "Event queue not empty: %s\n", "managing events.");
        for (RenderEvent& event : batch) {
            event.environment = environment;
            // A request's pixel changes are shown in full unless it declared their rectangle.
            compositeContentChecked();
            if (event.handler) event.handler(event);
            // Frees the request right after its handler, even when that was null, so a long batch
            // does not hold all its data to the end.
            event.data.reset();
        }
    }
}
