#pragma once
// Records of the queued requests of the engine interface. The entry points fill them; the
// handlers (installed per RequestKind) read them. Copies of host bytes and names are private
// to the record; listeners are held until the record is freed.

#include <memory>
#include <optional>
#include <string>

#include "engine/renderer_state.h"
#include "engine/host_shim.h"

using Bytes = HostByteArray;  // null for "no bytes"

struct ListenerRequest : EngineRequest {
    using EngineRequest::EngineRequest;
    HostObject listener;
};

struct LoadPresetRequest : ListenerRequest {
    LoadPresetRequest() : ListenerRequest(RequestKind::LoadPreset) {}
    std::string path;
};

struct SetMaskPixelsRequest : EngineRequest {
    SetMaskPixelsRequest() : EngineRequest(RequestKind::SetMaskPixels) {}
    Bytes bytes;
    int width = 0, height = 0;  // the canvas size when the request was made
};

struct SetMaskFileNameRequest : EngineRequest {
    SetMaskFileNameRequest() : EngineRequest(RequestKind::SetMaskFileName) {}
    std::optional<std::string> name;
};

struct SetPaperRequest : ListenerRequest {
    SetPaperRequest() : ListenerRequest(RequestKind::SetPaper) {}
    std::optional<std::string> texture, grainA, grainB;
    float color[4] = {1, 1, 1, 1};
    int undoable = 0;
};

struct LayerBaseRequest : ListenerRequest {
    explicit LayerBaseRequest(RequestKind k) : ListenerRequest(k) {}
    int index = 0;
    Bytes bytes;  // RGBA top row first ("SetLayerBaseRawData") or PNG ("SetLayerBasePNG")
};

struct SetRenderLayerWithRawDataRequest : ListenerRequest {
    SetRenderLayerWithRawDataRequest() : ListenerRequest(RequestKind::SetRenderLayerWithRawData) {}
    int keepAlpha = 0;
    Bytes pixels;  // first row is the layer's bottom row
};

struct GetLayerCurrentRawDataRequest : ListenerRequest {
    GetLayerCurrentRawDataRequest() : ListenerRequest(RequestKind::GetLayerCurrentRawData) {}
    int index = 0, width = 0, height = 0, flag = 0;
};

struct GetPreviewRequest : ListenerRequest {
    explicit GetPreviewRequest(RequestKind k) : ListenerRequest(k) {}
    int width = 0, height = 0, flag = 0;  // 0 x 0 means the canvas size
    int option = 1;
};

enum class UndoOperation { Undo, Redo, BeginGroup, EndGroup, Clear };

struct CallUndoManagerRequest : EngineRequest {
    CallUndoManagerRequest() : EngineRequest(RequestKind::CallUndoManager) {}
    UndoOperation operation = UndoOperation::Undo;
};

struct AddLayerRequest : EngineRequest {
    AddLayerRequest() : EngineRequest(RequestKind::AddLayer) {}
    int index = 0, width = 0, height = 0, undoable = 0;
};

// Requests that name one layer (delete, flip, duplicate, create sticker).
struct LayerIndexRequest : EngineRequest {
    explicit LayerIndexRequest(RequestKind k) : EngineRequest(k) {}
    int index = 0;
};

struct EraseLayerRequest : EngineRequest {
    EraseLayerRequest() : EngineRequest(RequestKind::EraseLayer) {}
    int index = 0, undoable = 0;
};

struct EraseLayerWithMaskRequest : EngineRequest {
    EraseLayerWithMaskRequest() : EngineRequest(RequestKind::EraseLayerWithMask) {}
    int index = 0;
    Bytes mask;  // canvas-size RGBA
};

struct MoveLayerRequest : EngineRequest {
    MoveLayerRequest() : EngineRequest(RequestKind::Move) {}
    int from = 0, to = 0;
};

struct MergeLayersRequest : EngineRequest {
    MergeLayersRequest() : EngineRequest(RequestKind::Merge) {}
    int index = 0, intoIndex = 0;
};

struct SetLayerValueRequest : EngineRequest {
    explicit SetLayerValueRequest(RequestKind k) : EngineRequest(k) {}
    int index = 0;
    int value = 0;        // hidden flag or compositing mode
    float opacity = 0;    // "SetOpacity"
};

struct FillLayerRequest : EngineRequest {
    FillLayerRequest() : EngineRequest(RequestKind::FillLayerWithColorAtPosition) {}
    int layer = 0;
    std::optional<std::string> grainLists[3];
    float grainFactors[3] = {0, 0, 0};
    float grainModes[3] = {0, 0, 0};
    float x = 0, y = 0;  // view pixels, as given
    float opacity = 0, grainPower = 0, grainScale = 0;
};

// The erase variant of the bucket fill: the fill's region at the point, erased from the layer.
struct EraseRegionRequest : EngineRequest {
    EraseRegionRequest() : EngineRequest(RequestKind::EraseRegionAtPosition) {}
    int layer = 0;
    float x = 0, y = 0;  // view pixels, as given
    float value = 0;     // passed on unchanged
};
