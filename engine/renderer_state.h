#pragma once
// The renderer's process-wide state and the accessors the other engine files use.
//
// Everything here runs on the drawing thread inside the API mutex, except where a comment
// says otherwise (queued requests may be pushed from any thread, under the mutex).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/brushes/preset_settings.h"
#include "engine/engine_types.h"
#include "engine/frame.h"
#include "engine/host_shim.h"
#include "engine/layer_events.h"
#include "engine/replay.h"
#include "engine/touch_input.h"

struct RenderLayer;
struct RenderEvent;

// ---- Queued requests --------------------------------------------------------------------

// Kinds of queued request. Each kind's handler is declared in the header of the file that
// implements it; event_queue.cpp maps the kinds to them.
enum class RequestKind : int {
    LoadPreset,
    SetMaskPixels,
    SetMaskFileName,
    SetPaper,
    SetLayerBaseRawData,
    SetLayerBasePNG,
    SetRenderLayerWithRawData,
    ApplyStrokeToMainLayer,
    GetLayerCurrentRawData,
    GetPreviewPNG,
    GetPreviewRawData,
    CallUndoManager,
    AddLayer,
    DeleteLayer,
    EraseLayer,
    EraseLayerWithMask,
    Move,
    FlipHorizontal,
    FlipVertical,
    Duplicate,
    Merge,
    SetHidden,
    SetCompositingMode,
    SetOpacity,
    CreateStickerFromLayer,
    DropSticker,
    FillLayerWithColorAtPosition,
    DarkenMainLayerEdges,
    // The erase variant of the bucket fill (replayed records only); its handler logs the
    // fill's name "FillLayerWithColorAtPosition".
    EraseRegionAtPosition,
    Count
};

// The name a request's handler logs as "New event: %s\n"; null for the two that log none.
const char* requestKindName(RequestKind kind);

// A queued request's record. Host objects are held by reference until the record is freed,
// so a dropped request still releases its listener.
struct EngineRequest {
    explicit EngineRequest(RequestKind k) : kind(k) {}
    virtual ~EngineRequest() = default;
    RequestKind kind;
};

struct RenderEvent {
    void* environment = nullptr;  // written when the event runs
    void (*handler)(RenderEvent& event) = nullptr;
    std::unique_ptr<EngineRequest> data;  // owned by the event
};

using RequestHandler = void (*)(RenderEvent& event);

// ---- The renderer's state ---------------------------------------------------------------
// One record per concern, held by value, each written by the file its comment names; the
// records of other files are declared in their headers (TouchInput, ReplayState, FrameState,
// FillHandshake, StrokeTarget, PaperGrains, UndoNotices, PresetSettings). Touch input is the
// one record two files write: touch_input.cpp gathers it, the frame consumes it.

// The bucket's fill animation: a copy of the current layer drawn in its place. Begun, started
// and ended by the fill animation calls of renderer.cpp; the frame ends it once it has run.
struct FillAnimation {
    int state = 0;  // 0 idle, 1 prepared, 2 running
    RenderLayer* layer = nullptr;
};

// The slider values last set (the renderer's setters), and the ones recordings write.
struct SliderValues {
    float lastBrushAlpha = 1, lastWidth = 1, lastOpacity = 1;
    float recordedBrushAlpha = 1, recordedWidth = 1, recordedOpacity = 1;
};

// The canvas and view geometry: written by rendererInit and rendererSetViewSize (reset
// returns the content scale to 1); read everywhere points become pixels.
struct CanvasGeometry {
    float canvasWidth = 1, canvasHeight = 1;
    float viewWidth = 1, viewHeight = 1;
    float scaleX = 1, scaleY = 1;
    float viewFrameWidth = 1, viewFrameHeight = 1;
    float viewOffsetX = 0, viewOffsetY = 0;
};

// The current brush, stroke filter and animator with the functions that free them: set only
// through rendererSetBrush, rendererSetStrokeFilter and rendererSetAnimator (preset loading
// and presetUnload at reset), which free what they replace.
struct BrushObjects {
    BrushObject* brush = nullptr;
    BrushFreeFunction brushFree = nullptr;
    BrushKind brushKind = BrushKind::None;
    StrokeFilter* strokeFilter = nullptr;
    StrokeFilterFreeFunction strokeFilterFree = nullptr;
    AnimatorObject* animator = nullptr;
    AnimatorFreeFunction animatorFree = nullptr;
    int strokeFilterEnabled = 1;  // rendererSetStrokeFilterEnabled
};

// The host's colours: the brush colour (rendererSetColor) and what the frame clears to
// behind the paper (rendererSetClearColor).
struct HostColors {
    float colorR = 0, colorG = 0, colorB = 0;
    float clearR = 20.0f / 255, clearG = 23.0f / 255, clearB = 26.0f / 255;
};

// The renderer's GL life: set up by rendererInit, torn down by rendererReset.
struct GLState {
    bool glAlive = false;
    bool initialised = false;
    uint32_t defaultFramebuffer = 0;
    std::vector<ShaderProgram*> compositingPrograms;  // kept alive from initialisation on
};

// The document's layers and the working layers strokes pass through: created by
// rendererInit, freed by rendererReset, reordered and removed through layersMove and
// layersRemove (the layer operations), the current index set by rendererSetCurrentLayerIndex.
struct LayerSet {
    std::vector<RenderLayer*> layers;  // index 0 is the paper
    uint32_t currentLayerIndex = 0;
    RenderLayer* strokeLayer = nullptr;
    RenderLayer* wetLayer = nullptr;
    RenderLayer* alphaLayer = nullptr;
};

struct RendererState {
    CanvasGeometry geometry;
    ReplayState replay;
    LayerSet layerSet;
    StrokeTarget strokeTarget;
    PaperGrains paperGrains;
    BrushObjects objects;
    PresetSettings preset;
    SliderValues sliders;
    HostColors colors;

    // Queued requests: event_queue.cpp alone reaches the queue (eventQueuePush, ...Drain,
    // ...Empty).
    std::vector<RenderEvent> eventQueue;
    UndoNotices undo;
    FillHandshake filling;

    TouchInput input;
    FrameState frame;
    FillAnimation fillAnimation;
    GLState gl;
};

RendererState& rendererState();

// Accessors for the other engine files.
void canvasSize(float* w, float* h);
void viewSize(float* w, float* h);
void rendererScale(float* sx, float* sy);
void currentLayerSizeRatio(float* rx, float* ry);
RenderLayer* layerAt(uint32_t index);  // null out of range
RenderLayer* currentLayer();
uint32_t currentLayerIndexGet();
RenderLayer* drawTargetLayer();
RenderLayer* strokeLayerGet();
void strokeStartPoint(float* x, float* y);
int strokeLayerWet();
int wetPaintPending();
int alphaBrushFlag();
int layerModeFromBlend(const RenderLayer* layer);
void layersMove(uint32_t from, uint32_t to);
void layersRemove(uint32_t index);
void layersFreeAll();
void viewToCanvas(float x, float y, float* cx, float* cy);
void canvasToView(float x, float y, float* vx, float* vy);
void dryNow();
// The timestamp of the latest accepted touch, in milliseconds.
uint64_t inputLastTimestamp();
// Resets the wet-paint buffer (canvas size, cell 8) through its hook.
void resetWetPaintBuffer();

// Runs the handler of a request kind at once, logging its name as the queue does.
void runRequestNow(std::unique_ptr<EngineRequest> data);

// Sets the current brush, filter or animator, freeing the previous one with its own free
// function (preset loading).
void rendererSetBrush(BrushObject* brush, BrushFreeFunction freeFunction, BrushKind kind);
void rendererSetStrokeFilter(StrokeFilter* filter, StrokeFilterFreeFunction freeFunction);
void rendererSetAnimator(AnimatorObject* animator, AnimatorFreeFunction freeFunction);

// ---- The event queue (the caller holds the API mutex) ------------------------------------

// A test's stand-in for the handler of one kind of request; null gives the kind its own
// handler back, and requestHandlersRestoreForTest every kind. For tests only: the renderer's own
// handlers are reached through their headers.
void requestHandlerReplaceForTest(RequestKind kind, RequestHandler handler);
void requestHandlersRestoreForTest();

void eventQueuePush(RequestHandler handler, std::unique_ptr<EngineRequest> data);
void eventQueuePushRequest(std::unique_ptr<EngineRequest> data);  // runs the kind's handler
void eventQueueDrain(void* environment);
bool eventQueueEmpty();

// ---- The API mutex ----------------------------------------------------------------------

// The API mutex: created once for the process and never re-created.
EngineMutex* rendererApiMutex();

// Holds the API mutex for a scope. When the calling thread holds it already (an engine
// function calling another), the scope neither locks nor unlocks.
class ApiLock {
public:
    ApiLock();
    ~ApiLock();
    ApiLock(const ApiLock&) = delete;
    ApiLock& operator=(const ApiLock&) = delete;

private:
    bool locked_ = false;
};

// Sends a callback through the host shim with the API mutex released around it.
bool rendererSendCallback(const HostObject& listener, const HostCallbackInfo& callback,
                          std::initializer_list<HostArg> args);
