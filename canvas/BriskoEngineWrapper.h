#pragma once
// The one object through which the interface drives the engine's layers.
//
// The engine cannot report its per-layer state, so the wrapper keeps a mirror of it: one
// dictionary per layer (hidden, alpha lock, opacity in percent, compositing mode, name),
// index 0 being the paper layer. Every layer operation goes to the engine and the mirror,
// after drying wet paint. As the engine's undo listener the wrapper reads the names of the
// undo events (engine/undo_names.h) to keep the mirror right across undo and redo, and marks
// the open drawing's changed layers. It also sets the paper, the paper pattern tiled into
// layer 0, the colouring mask, images loaded into layers and the default time constant.
//
// Main thread only. The engine sends the callbacks from inside its frame with its lock
// released; the wrapper may call the engine again from them. "Redraw now" asked for from
// inside a frame becomes a request for the next draw, so frames never nest.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/BriskoEngineWrapperHosts.h"
#include "engine/OstrelEngine.h"
#include "platform/core/Object.h"
#include "platform/core/UserDefaults.h"
#include "platform/gfx/Image.h"

class OstrelUserDefaults;

// Keys of a layer information dictionary.
inline constexpr const char* kLayerInfoHiddenKey = "LAYER_INFO_HIDDEN_KEY";            // bool, NO
inline constexpr const char* kLayerInfoAlphaLockedKey = "LAYER_INFO_ALPHA_LOCKED_KEY";  // bool, NO
inline constexpr const char* kLayerInfoOpacityKey = "LAYER_INFO_OPACITY_KEY";          // real percent, 100
inline constexpr const char* kLayerInfoBlendModeKey = "LAYER_INFO_BLENDMODE_KEY";      // integer, 0
inline constexpr const char* kLayerInfoNameKey = "LAYER_INFO_NAME_KEY";                // string, null while unnamed
// User-defaults key of the default time constant (a float).
inline constexpr const char* kDefaultTimeConstantKey = "DEFAULT_TIME_CONSTANT_KEY";

class BriskoEngineWrapper : public core::Object {
    OSTREL_CLASS(BriskoEngineWrapper, core::Object)
public:
    // The app's wrapper: over the standard user defaults and the renderer, with the shared
    // settings store.
    static std::shared_ptr<BriskoEngineWrapper> sharedInstance();

    // A wrapper over the given user defaults (the time constant) and engine calls; create it
    // with core::make. It starts with two default layers and no current layer (-1).
    BriskoEngineWrapper(core::UserDefaults& defaults, std::shared_ptr<OstrelEngine> engine);
    static void registerMethods(core::Methods<BriskoEngineWrapper>& m);

    // The store whose preset is loaded when the wrapper becomes ready; the store passes the
    // undo events it receives on to this wrapper.
    void setSettingsStore(const std::shared_ptr<OstrelUserDefaults>& store);

    static core::Value defaultLayerInfo();

    // ---- Readiness, drying, reset ------------------------------------------------------------
    bool isReady() const { return ready_; }
    // YES (the canvas's first draw): loads the current tool's preset and becomes the undo
    // listener. NO: the engine is about to be reset; undo notices are ignored until ready again.
    void setReady(bool ready);
    // After rendererReset: no undo events exist and no pattern confirmation will come.
    void engineDidReset();

    // Applies wet paint, else drops a floating sticker (redrawing at once), then runs c.
    void dryIfNeededWithCompletion(const std::function<void()>& c);
    void dryIfNeeded() { dryIfNeededWithCompletion(nullptr); }

    // ---- The mirror --------------------------------------------------------------------------
    const core::Array& layersInfo() const { return layersInfo_; }
    void setLayersInfo(core::Array info) { layersInfo_ = std::move(info); }
    // n default layers; 0 is taken as 1 (and logged).
    void configureNumberOfLayers(uint64_t n);
    int64_t numberOfLayers() const { return int64_t(layersInfo_.size()); }
    int64_t currentLayerIndex() const { return currentLayerIndex_; }
    void setCurrentLayerIndex(int64_t i);
    void updateViewController() { setCurrentLayerIndex(currentLayerIndex_); }

    // ---- Layer operations (refused for an index outside the mirror) --------------------------
    void addLayer();
    void duplicateLayerAtIndex(uint64_t i);
    void deleteLayerAtIndex(uint64_t i);                          // not layer 0
    void eraseLayerAtIndex(uint64_t i);
    void mergeLayerAtIndex_withLayerAtIndex(uint64_t a, uint64_t b);  // a into b; a not 0
    void mergeLayerDownAtIndex(uint64_t a);                       // a into a - 1; a not 0
    void moveLayerFrom_toIndex(uint64_t a, uint64_t b);            // the paper layer stays at 0
    void resizeLayer(uint64_t i);                                 // the layer becomes the sticker

    // ---- Layer attributes (out of range: logged; NO, NO, 1, 0; setters do nothing) ----------
    bool isLayerHiddenAtIndex(uint64_t i) const;
    void setLayerHidden_atIndex(bool v, uint64_t i) { setLayerHidden_atIndex_refresh(v, i, true); }
    void setLayerHidden_atIndex_refresh(bool v, uint64_t i, bool refresh);
    bool isLayerAlphaLockedAtIndex(uint64_t i) const;
    void setLayerAlphaLocked_atIndex(bool v, uint64_t i) { setLayerAlphaLocked_atIndex_refresh(v, i, true); }
    void setLayerAlphaLocked_atIndex_refresh(bool v, uint64_t i, bool refresh);
    double layerOpacityAtIndex(uint64_t i) const;  // percent
    // notify NO: the engine only (live slider values); YES: one undo step from the mirror's
    // value to x, and the mirror takes x.
    void setLayerOpacity_atIndex_notify(double x, uint64_t i, bool notify) {
        setLayerOpacity_atIndex_notify_refresh(x, i, notify, true);
    }
    void setLayerOpacity_atIndex_notify_refresh(double x, uint64_t i, bool notify, bool refresh);
    int64_t layerBlendModeAtIndex(uint64_t i) const;
    void setLayerBlendMode_atIndex(int64_t mode, uint64_t i) { setLayerBlendMode_atIndex_refresh(mode, i, true); }
    void setLayerBlendMode_atIndex_refresh(int64_t mode, uint64_t i, bool refresh);

    // ---- Names -------------------------------------------------------------------------------
    // The stored name; an unnamed layer is given (and keeps) "Layer <i>", localised. Empty
    // outside the mirror.
    std::string getNameForLayerAtIndex(int64_t i);
    void setLayerName_atIndex(const core::Value& name, int64_t i);
    bool asLayerNameAtIndex(int64_t i) const;

    // ---- Undo --------------------------------------------------------------------------------
    bool currentDocumentisEmpty() const { return !engine_->canUndo() && !engine_->canRedo(); }
    void resetUndoStack() { engine_->clearUndoStack(); }
    int64_t stackedEvents() const { return stackedEvents_; }
    void setStackedEvents(int64_t v) { stackedEvents_ = v < 0 ? 0 : v; }
    // The engine's undo callbacks: [event name bytes with the terminating zero].
    void onUndoStackStackEvent(const core::Value& args);
    void onUndoStackUndoEvent(const core::Value& args);
    void onUndoStackRedoEvent(const core::Value& args);
    void onUndoStackUnstackEvent(const core::Value& args);
    void onPresetLoaded(const core::Value&) {}
    void onPaperSet() {}

    // ---- Paper and pattern -------------------------------------------------------------------
    const std::vector<double>& PaperColor() const { return paperColor_; }
    void setPaperColor(std::vector<double> rgba) { paperColor_ = std::move(rgba); }
    const std::string& PaperName() const { return paperName_; }
    void setPaperName(const std::string& n) { paperName_ = n; }
    const std::string& PaperPatternName() const { return paperPatternName_; }
    void setPaperPatternName(const std::string& n) { paperPatternName_ = n; }
    double PaperPatternOpacity() const { return paperPatternOpacity_; }
    // Rebuilds layer 0 with the pattern at the new opacity; while a rebuild is pending the
    // value is applied when the engine confirms it.
    void setPaperPatternOpacity(double v);
    bool isPatternPending() const { return patternPending_; }

    // The pattern image of that name tiled over the document at PaperPatternOpacity over
    // white: document width x height premultiplied RGBA, top row first. Null without an open
    // drawing.
    HostByteArray getImageFromPattern(const std::string& name);
    void changePaperTo(const std::string& name);
    // Puts the pixels (document size, top row first) into layer i; null clears it.
    void loadPixel_atIndex(const HostByteArray& pixels, int64_t i);
    // Draws the image scaled by m and centred into a document-size buffer for layer i; null
    // clears the layer.
    void loadImage_atIndex_multiplier(const gfx::ImageRef& image, int64_t i, double m);
    // Sets the paper texture, colour and grains; h gets "onPaperSet" (the wrapper when null).
    void setPaper_handler(const std::string& name, const core::ObjectRef& h);
    // "papers/<name>.paper.png" when the asset exists, else the full path of the resource
    // "papers/<name>.paper[@2x].png" for the screen's scale, else empty.
    std::string getPaperPathFromName(const std::string& name) const;
    void onLayerBaseRawDataSet(const core::Value& args);

    // ---- Mask --------------------------------------------------------------------------------
    bool isMaskEnabled() const { return maskEnabled_; }
    void setMaskEnabled(bool e);
    const std::optional<std::string>& maskFileName() const { return maskFileName_; }
    void setMaskFileName(const std::optional<std::string>& n);
    const HostByteArray& maskPixels() const { return maskPixels_; }
    void setMaskPixels(const HostByteArray& d);

    // ---- Time constant -----------------------------------------------------------------------
    float defaultTimeConstant() const { return defaultTimeConstant_; }
    void setDefaultTimeConstant(float v);

    // ---- Plain properties --------------------------------------------------------------------
    bool isLoading() const { return loading_; }
    void setLoading(bool v) { loading_ = v; }
    const std::string& currentToolPath() const { return currentToolPath_; }
    void setCurrentToolPath(const std::string& p) { currentToolPath_ = p; }
    uint64_t maxBrushSizeIndexForCurrentTool() const { return maxBrushSizeIndexForCurrentTool_; }
    void setMaxBrushSizeIndexForCurrentTool(uint64_t v) { maxBrushSizeIndexForCurrentTool_ = v; }
    const std::string& currentPaperName() const { return currentPaperName_; }
    void setCurrentPaperName(const std::string& n) { currentPaperName_ = n; }

    // The canvas of the editor screen, null while there is none.
    std::shared_ptr<BriskoCanvasDisplay> viewToRefresh() const;

private:
    bool validIndex(const char* method, uint64_t i) const;
    core::Value& info(uint64_t i) { return layersInfo_[size_t(i)]; }
    const core::Value& info(uint64_t i) const { return layersInfo_[size_t(i)]; }
    void redraw();
    void redrawNow();
    void markModified(int64_t layer);
    void markModifiedRange(int64_t from, int64_t to);  // from ... to - 1
    void applyUndoOrRedo(const std::string& name, bool undo);

    core::UserDefaults& defaults_;
    std::shared_ptr<OstrelEngine> engine_;
    std::weak_ptr<OstrelUserDefaults> settingsStore_;

    core::Array layersInfo_;
    int64_t currentLayerIndex_ = -1;
    bool ready_ = false;
    int64_t stackedEvents_ = 0;

    bool maskEnabled_ = true;
    std::optional<std::string> maskFileName_;
    HostByteArray maskPixels_;
    float defaultTimeConstant_ = 0.03f;
    std::vector<double> paperColor_{1.0, 1.0, 1.0, 1.0};
    std::string paperName_, paperPatternName_;
    double paperPatternOpacity_ = 0.3;
    // Set when a pattern buffer is built, cleared by the engine's confirmation; the opacity
    // of the last build tells whether a change made meanwhile still needs applying.
    bool patternPending_ = false;
    double builtPatternOpacity_ = 0.3;

    bool loading_ = false;
    std::string currentToolPath_;
    uint64_t maxBrushSizeIndexForCurrentTool_ = 0;
    std::string currentPaperName_;
};
using BriskoEngineWrapperRef = std::shared_ptr<BriskoEngineWrapper>;
