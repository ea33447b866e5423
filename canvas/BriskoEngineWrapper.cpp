/*
 * Keeps one dictionary per layer (hidden, alpha lock, opacity, blend mode, name) in step with the
 * engine, where the position in the list is the engine's layer index. Operations that change
 * layers call dryIfNeeded, then the engine, then make the same change in the list. Undo and redo
 * come back from the engine as text events such as "move#1#3", whose numbers are parsed to replay
 * the change on the list alone. The events also mark layers as modified in the current document,
 * and they are ignored while the wrapper is not ready.
 */
#include "canvas/BriskoEngineWrapper.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelUserDefaults.h"
#include "services/OstrelServices.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"

namespace {

HostString hostString(const std::string& s) { return std::make_shared<const std::string>(s); }

// The event name carried by an undo callback: the bytes before the terminating zero.
std::string eventName(const core::Value& args) {
    const core::Data& bytes = args[0].dataValue();
    // Without a zero byte std::find returns the end, so the whole buffer becomes the name and an
    // empty buffer gives an empty name.
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t(0));
    return std::string(bytes.begin(), end);
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The opacity numbers of "setLayerOpacity#" are the bit patterns of 32-bit floats.
double opacityPercentFromBits(unsigned long bits) {
    // The number is the float's bits in decimal: 1056964608 is 0x3F000000, which is 0.5 and gives
    // 50 percent. The mask is needed because unsigned long may have 64 bits, and memcpy
    // reinterprets the bits without breaking the aliasing rules.
    const uint32_t low = uint32_t(bits & 0xffffffffUL);
    float f;
    std::memcpy(&f, &low, sizeof f);
    return double(f) * 100.0;
}

}  // namespace

std::shared_ptr<BriskoEngineWrapper> BriskoEngineWrapper::sharedInstance() {
    auto services = OstrelServices::current();
    if (!services->engineWrapper) {
        auto wrapper = core::make<BriskoEngineWrapper>(services->defaults(), services->engine());
        // Stored before the settings store is connected, so a nested call to sharedInstance would
        // find this wrapper and not build a second one.
        services->engineWrapper = wrapper;
        wrapper->setSettingsStore(OstrelUserDefaults::sharedUserDefaults());
    }
    return services->engineWrapper;
}

BriskoEngineWrapper::BriskoEngineWrapper(core::UserDefaults& defaults, std::shared_ptr<OstrelEngine> engine)
    : defaults_(defaults), engine_(std::move(engine)) {
    configureNumberOfLayers(2);
    // The null test tells a missing key from a stored value of 0.
    if (!defaults_.objectForKey(kDefaultTimeConstantKey).isNull()) {
        setDefaultTimeConstant(defaults_.floatForKey(kDefaultTimeConstantKey));
    } else {
        defaultTimeConstant_ = 0.03f;
        engine_->setDefaultTimeConstant(defaultTimeConstant_);
    }
}

void BriskoEngineWrapper::registerMethods(core::Methods<BriskoEngineWrapper>& m) {
    m.add("onUndoStackStackEvent:", &BriskoEngineWrapper::onUndoStackStackEvent);
    m.add("onUndoStackUndoEvent:", &BriskoEngineWrapper::onUndoStackUndoEvent);
    m.add("onUndoStackRedoEvent:", &BriskoEngineWrapper::onUndoStackRedoEvent);
    m.add("onUndoStackUnstackEvent:", &BriskoEngineWrapper::onUndoStackUnstackEvent);
    m.add("onPresetLoaded:", &BriskoEngineWrapper::onPresetLoaded);
    m.add("onPaperSet", &BriskoEngineWrapper::onPaperSet);
    m.add("onLayerBaseRawDataSet:", &BriskoEngineWrapper::onLayerBaseRawDataSet);
}

// The wrapper holds the store weakly (setReady locks it) and so does not keep it alive. Passing
// null drops the reference without telling the earlier store.
void BriskoEngineWrapper::setSettingsStore(const std::shared_ptr<OstrelUserDefaults>& store) {
    settingsStore_ = store;
    if (store) store->setEngineWrapper(self());
}

core::Value BriskoEngineWrapper::defaultLayerInfo() {
    core::Dictionary d;
    d[kLayerInfoHiddenKey] = core::Value(false);
    d[kLayerInfoAlphaLockedKey] = core::Value(false);
    // Opacity is in percent here, while the engine takes 0 to 1. The null name further down means
    // "not named yet"; getNameForLayerAtIndex fills it in on first use.
    d[kLayerInfoOpacityKey] = core::Value(100.0);
    d[kLayerInfoBlendModeKey] = core::Value(0);
    d[kLayerInfoNameKey] = core::Value();
    return core::Value(std::move(d));
}

// ---- Readiness, drying, reset ------------------------------------------------------------------

void BriskoEngineWrapper::setReady(bool ready) {
    // Repeating the same state does nothing, so the preset is loaded only on a change from not
    // ready to ready.
    if (ready == ready_) return;
    if (ready) {
        if (auto store = settingsStore_.lock()) {
            std::string key = store->key();
            if (key.find("fill") != std::string::npos) key = "xmls/fill.xml";
            engine_->loadPreset(hostString(key), store);
        }
        engine_->setUndoListener(self());
    }
    // Set last, so undo events that arrive during the calls above are still dropped. Going back to
    // false leaves the listener registered in the engine; this flag alone silences the handlers.
    ready_ = ready;
}

void BriskoEngineWrapper::engineDidReset() {
    stackedEvents_ = 0;
    patternPending_ = false;
}

void BriskoEngineWrapper::dryIfNeededWithCompletion(const std::function<void()>& c) {
    // Drying comes first and excludes the sticker: if both are pending, one call only dries. The
    // completion runs before this method returns, also when nothing was pending or the wrapper is
    // not ready.
    if (ready_ && engine_->needsDrying()) {
        engine_->dry();
        redrawNow();
    } else if (ready_ && engine_->hasSticker()) {
        engine_->dropSticker();
        redrawNow();
    }
    if (c) c();
}

std::shared_ptr<BriskoCanvasDisplay> BriskoEngineWrapper::viewToRefresh() const {
    auto editor = OstrelEditorServices::currentViewController();
    return editor ? editor->ostrelView() : nullptr;
}

void BriskoEngineWrapper::redraw() {
    if (auto view = viewToRefresh()) view->setNeedsDisplay();
}

void BriskoEngineWrapper::redrawNow() {
    auto view = viewToRefresh();
    if (!view) return;
    view->setNeedsDisplay();
    // Inside a callback the engine's frame is under way: the request is drawn next time.
    if (hostCallbackDepth() == 0) view->displayIfNeeded();
}

// ---- The mirror ----------------------------------------------------------------------------------

void BriskoEngineWrapper::configureNumberOfLayers(uint64_t n) {
    if (n == 0) {
        core::log("%s : WARNING - min nb of layers = 2, configuration request for %ld", __func__, long(n));
        n = 1;
    }
    // Rebuilds the list only: the names and attributes held so far are lost, and the engine's
    // layers are not touched.
    layersInfo_.clear();
    for (uint64_t i = 0; i < n; ++i) layersInfo_.push_back(defaultLayerInfo());
}

void BriskoEngineWrapper::setCurrentLayerIndex(int64_t i) {
    const int64_t n = numberOfLayers();
    // The engine's own index is the reference, not the stored one. It is copied first so that the
    // early returns below leave the member equal to the engine's value.
    const int64_t e = engine_->getCurrentLayerIndex();
    currentLayerIndex_ = e;
    if (n == 0) return;  // nothing to select; the engine must not get -1
    // With 3 layers a request for 7 selects 2 and a request for -1 selects 0. If the engine is
    // already there, nothing is dried or sent.
    const int64_t c = std::clamp<int64_t>(i, 0, n - 1);
    if (e != -1 && e == c) return;
    currentLayerIndex_ = c;
    // The switch is the completion, so wet paint or a sticker is settled while the former layer is
    // still current.
    dryIfNeededWithCompletion([this, c] { engine_->setCurrentLayerIndex(unsigned(c)); });
}

bool BriskoEngineWrapper::validIndex(const char* method, uint64_t i) const {
    if (i < layersInfo_.size()) return true;
    core::log("%s : layer index out of bounds : %ld - %ld layers", method, long(i), long(layersInfo_.size()));
    return false;
}

// ---- Layer operations ----------------------------------------------------------------------------

void BriskoEngineWrapper::addLayer() {
    if (layersInfo_.empty()) return;
    dryIfNeeded();
    engine_->addLayer(1);
    layersInfo_.push_back(defaultLayerInfo());
    redraw();
}

void BriskoEngineWrapper::duplicateLayerAtIndex(uint64_t i) {
    if (layersInfo_.empty() || !validIndex(__func__, i)) return;
    dryIfNeeded();
    engine_->duplicateLayer(int(i));
    // Copied out before the insert, which may reallocate the list and leave a reference into it
    // dangling. Duplicating layer 1 puts the copy, with the same name and attributes, at 2.
    const core::Value copy = info(i);
    layersInfo_.insert(layersInfo_.begin() + ptrdiff_t(i) + 1, copy);
    redraw();
}

void BriskoEngineWrapper::deleteLayerAtIndex(uint64_t i) {
    if (i == 0 || !validIndex(__func__, i)) return;
    dryIfNeeded();
    engine_->deleteLayer(unsigned(i));
    layersInfo_.erase(layersInfo_.begin() + ptrdiff_t(i));
    // Deleting below the current layer shifts it down: current 3, delete 1, next 2. Deleting the
    // current top layer, 3 of 0 to 3, leaves next at 3, and the limit to the new last index makes
    // it 2.
    const int64_t current = currentLayerIndex_;
    int64_t next = int64_t(i) < current ? current - 1 : current;
    next = std::min(next, numberOfLayers() - 1);
    setCurrentLayerIndex(next);
    redraw();
}

void BriskoEngineWrapper::eraseLayerAtIndex(uint64_t i) {
    if (!validIndex(__func__, i)) return;
    dryIfNeeded();
    engine_->eraseLayer(unsigned(i), 1);
    redraw();
}

void BriskoEngineWrapper::mergeLayerAtIndex_withLayerAtIndex(uint64_t a, uint64_t b) {
    if (a == 0 || a == b || !validIndex(__func__, a) || !validIndex(__func__, b)) return;
    dryIfNeeded();
    engine_->mergeLayers(int(a), int(b));
    // Reset before the erase, while b is still the right index. Merging 1 into 3 resets entry 3,
    // which the erase then moves to 2; applyUndoOrRedo computes the same place as "into".
    info(b) = defaultLayerInfo();
    layersInfo_.erase(layersInfo_.begin() + ptrdiff_t(a));
}

void BriskoEngineWrapper::mergeLayerDownAtIndex(uint64_t a) {
    if (a == 0 || !validIndex(__func__, a)) return;
    dryIfNeeded();
    engine_->mergeLayers(int(a), int(a - 1));
    // The range covers both merged entries, and one default entry takes their place. With 4 layers
    // and a = 2, entries 1 and 2 go, a new one stands at 1, and 3 remain.
    layersInfo_.erase(layersInfo_.begin() + ptrdiff_t(a - 1), layersInfo_.begin() + ptrdiff_t(a) + 1);
    layersInfo_.insert(layersInfo_.begin() + ptrdiff_t(a - 1), defaultLayerInfo());
    setCurrentLayerIndex(int64_t(a - 1));
}

void BriskoEngineWrapper::moveLayerFrom_toIndex(uint64_t a, uint64_t b) {
    if (a == b) return;
    // The paper layer neither moves nor is covered.
    if (a == 0 || b == 0 || !validIndex(__func__, a) || !validIndex(__func__, b)) return;
    dryIfNeeded();
    engine_->moveLayer(int(a), int(b));
    core::log("%s current : %ld - destination : %ld", __func__, long(a), long(b));
    // Moved out before its slot is erased. The target b counts positions after the removal, so it
    // needs no correction: moving 1 to 3 in [P, A, B, C] gives [P, B, C] and then [P, B, C, A].
    core::Value entry = std::move(info(a));
    layersInfo_.erase(layersInfo_.begin() + ptrdiff_t(a));
    layersInfo_.insert(layersInfo_.begin() + ptrdiff_t(b), std::move(entry));
    redraw();
}

void BriskoEngineWrapper::resizeLayer(uint64_t i) {
    if (!validIndex(__func__, i)) return;
    dryIfNeeded();
    engine_->createStickerFromLayer(int(i));
    redrawNow();
}

// ---- Layer attributes ----------------------------------------------------------------------------

bool BriskoEngineWrapper::isLayerHiddenAtIndex(uint64_t i) const {
    return validIndex(__func__, i) && info(i)[kLayerInfoHiddenKey].boolValue();
}

void BriskoEngineWrapper::setLayerHidden_atIndex_refresh(bool v, uint64_t i, bool refresh) {
    if (!validIndex(__func__, i)) return;
    info(i).mutableDictionary()[kLayerInfoHiddenKey] = core::Value(v);
    engine_->setLayerHidden(int(i), v);
    if (refresh) redraw();
}

bool BriskoEngineWrapper::isLayerAlphaLockedAtIndex(uint64_t i) const {
    return validIndex(__func__, i) && info(i)[kLayerInfoAlphaLockedKey].boolValue();
}

void BriskoEngineWrapper::setLayerAlphaLocked_atIndex_refresh(bool v, uint64_t i, bool refresh) {
    if (!validIndex(__func__, i)) return;
    info(i).mutableDictionary()[kLayerInfoAlphaLockedKey] = core::Value(v);
    engine_->setLayerAlphaLocked(unsigned(i), v);
    if (refresh) redraw();
}

double BriskoEngineWrapper::layerOpacityAtIndex(uint64_t i) const {
    if (!validIndex(__func__, i)) return 1;
    return info(i)[kLayerInfoOpacityKey].realValue(100.0);
}

void BriskoEngineWrapper::setLayerOpacity_atIndex_notify_refresh(double x, uint64_t i, bool notify, bool refresh) {
    if (!validIndex(__func__, i)) return;
    // Without notify the list keeps its old value, so during a drag it still holds the opacity
    // from before. With 100 stored, steps at 80 and 60 and a final 50, the engine gets 1.0
    // unrecorded and then 0.5 as the undoable change.
    if (notify) {
        // The engine goes back to the value before the drag, so the undo step spans it.
        const double stored = info(i)[kLayerInfoOpacityKey].realValue(100.0);
        engine_->setLayerOpacity(unsigned(i), 0, float(stored / 100.0));
        info(i).mutableDictionary()[kLayerInfoOpacityKey] = core::Value(x);
    }
    engine_->setLayerOpacity(unsigned(i), notify, float(x / 100.0));
    if (refresh) redraw();
}

int64_t BriskoEngineWrapper::layerBlendModeAtIndex(uint64_t i) const {
    if (!validIndex(__func__, i)) return 0;
    return info(i)[kLayerInfoBlendModeKey].integerValue();
}

void BriskoEngineWrapper::setLayerBlendMode_atIndex_refresh(int64_t mode, uint64_t i, bool refresh) {
    if (!validIndex(__func__, i)) return;
    // Stored as an unsigned 32-bit number, the form in which undo events deliver modes, so -1 is
    // kept as 4294967295.
    info(i).mutableDictionary()[kLayerInfoBlendModeKey] = core::Value(uint64_t(uint32_t(mode)));
    engine_->setLayerCompositingMode(int(i), int(mode));
    if (refresh) redraw();
}

// ---- Names ---------------------------------------------------------------------------------------

std::string BriskoEngineWrapper::getNameForLayerAtIndex(int64_t i) {
    if (i < 0 || !validIndex(__func__, uint64_t(i))) return {};
    core::Dictionary& d = info(uint64_t(i)).mutableDictionary();
    const core::Value& name = d[kLayerInfoNameKey];
    // An empty name counts as none. The default is stored, not computed on each read, so a layer
    // first named at index 2 keeps that number after it moves to 3.
    if (!name.isString() || name.stringValue().empty()) {
        d[kLayerInfoNameKey] = core::Value(core::localizedString("Layer") + " " + std::to_string(i));
    }
    return d[kLayerInfoNameKey].stringValue();
}

void BriskoEngineWrapper::setLayerName_atIndex(const core::Value& name, int64_t i) {
    if (i < 0 || !validIndex(__func__, uint64_t(i))) return;
    info(uint64_t(i)).mutableDictionary()[kLayerInfoNameKey] = name;
}

// Only asks: unlike getNameForLayerAtIndex it creates no default name, and a bad index is not
// logged.
bool BriskoEngineWrapper::asLayerNameAtIndex(int64_t i) const {
    if (i < 0 || uint64_t(i) >= layersInfo_.size()) return false;
    const core::Value& name = info(uint64_t(i))[kLayerInfoNameKey];
    return name.isString() && !name.stringValue().empty();
}

// ---- Undo events ---------------------------------------------------------------------------------

void BriskoEngineWrapper::markModified(int64_t layer) {
    // Only layers of the drawing: the wet and alpha working layers are no document layers.
    if (layer < 0 || layer >= numberOfLayers()) return;
    auto document = BriskoCurrentDocument::currentDocument();
    if (!document) return;
    std::vector<int64_t>& marks = document->modifiedLayers();
    if (std::find(marks.begin(), marks.end(), layer) == marks.end()) marks.push_back(layer);
}

void BriskoEngineWrapper::markModifiedRange(int64_t from, int64_t to) {
    for (int64_t l = std::max<int64_t>(from, 0); l < to; ++l) markModified(l);
}

void BriskoEngineWrapper::onUndoStackStackEvent(const core::Value& args) {
    const std::string name = eventName(args);
    core::log("%s %s", __func__, name.c_str());
    if (!ready_) return;  // the engine is being reset: these events do not belong to the drawing
    // Counts every event, also those that match no branch below, because onUndoStackUnstackEvent
    // takes one off for every event too.
    ++stackedEvents_;
    const int64_t k = numberOfLayers();
    const char* s = name.c_str();
    unsigned long a = 0, b = 0, c = 0;
    unsigned ua = 0, ub = 0;
    if (startsWith(name, "layer#")) {
        // The first number is enough to mark the layer, so a shortened event still counts here,
        // while applyUndoOrRedo demands all the numbers it uses.
        if (std::sscanf(s, "layer#%lu#%lu", &a, &b) >= 1) markModified(int64_t(a));
    } else if (startsWith(name, "addLayer#")) {
        markModified(k - 1);
    } else if (startsWith(name, "deleteLayer#")) {
        // The layers above a deleted one change position, so marking runs to the top:
        // "deleteLayer#2" with a count of 5 marks 2, 3 and 4.
        if (std::sscanf(s, "deleteLayer#%lu", &a) == 1) markModifiedRange(int64_t(a), k);
    } else if (startsWith(name, "mergeLayer#")) {
        if (std::sscanf(s, "mergeLayer#%lu#%lu", &a, &b) == 2) markModifiedRange(int64_t(std::min(a, b)), k);
    } else if (startsWith(name, "flipLayerH#")) {
        if (std::sscanf(s, "flipLayerH#%lu", &a) == 1) markModified(int64_t(a));
    } else if (startsWith(name, "flipLayerV#")) {
        if (std::sscanf(s, "flipLayerV#%lu", &a) == 1) markModified(int64_t(a));
    } else if (startsWith(name, "duplicateLayer#")) {
        if (std::sscanf(s, "duplicateLayer#%lu", &a) == 1) markModifiedRange(int64_t(a), k);
    } else if (startsWith(name, "move#")) {
        if (std::sscanf(s, "move#%lu#%lu", &a, &b) == 2) markModifiedRange(int64_t(std::min(a, b)), k);
    } else if (startsWith(name, "hideLayer#")) {
        if (std::sscanf(s, "hideLayer#%lu#%lu#%lu", &a, &b, &c) >= 1) markModified(int64_t(a));
    } else if (startsWith(name, "setLayerCompositingMode#")) {
        if (std::sscanf(s, "setLayerCompositingMode#%lu#%u#%u", &a, &ua, &ub) >= 1) markModified(int64_t(a));
    } else if (startsWith(name, "setLayerOpacity#")) {
        if (std::sscanf(s, "setLayerOpacity#%lu#%lu#%lu", &a, &b, &c) >= 1) markModified(int64_t(a));
    }
    updateViewController();
}

void BriskoEngineWrapper::applyUndoOrRedo(const std::string& name, bool undo) {
    const char* s = name.c_str();
    // The count before the change. Indices from the event are checked against it, and an event
    // that does not fit leaves the list as it is.
    const size_t k = layersInfo_.size();
    auto at = [this](size_t i) { return layersInfo_.begin() + ptrdiff_t(i); };
    unsigned long a = 0, b = 0, c = 0;
    unsigned ua = 0, ub = 0;
    if (startsWith(name, "addLayer#")) {
        if (undo && k > 0)
            layersInfo_.pop_back();
        else if (!undo)
            layersInfo_.push_back(defaultLayerInfo());
    } else if (startsWith(name, "deleteLayer#")) {
        if (std::sscanf(s, "deleteLayer#%lu", &a) != 1) return;
        // Here a may equal k: undoing the deletion of the top layer 4 finds 4 entries left and
        // inserts at the end. The event carries no attributes, so the entry returns with defaults.
        if (undo && a <= k)
            layersInfo_.insert(at(a), defaultLayerInfo());
        else if (!undo && a < k)
            layersInfo_.erase(at(a));
    } else if (startsWith(name, "mergeLayer#")) {
        if (std::sscanf(s, "mergeLayer#%lu#%lu", &a, &b) != 2) return;
        // For "mergeLayer#1#3" the merged layer stands at 2. Undo resets entry 2 and inserts
        // another at 1, which pushes the first back to 3.
        const unsigned long into = b > a ? b - 1 : b;  // where the merged layer stands after the merge
        if (undo) {
            if (into >= k || a > k) return;
            layersInfo_.erase(at(into));
            layersInfo_.insert(at(into), defaultLayerInfo());
            layersInfo_.insert(at(a), defaultLayerInfo());
        } else {
            // On redo k still counts both layers, so "into" must fit the k - 1 entries left after
            // the first erase. Testing a first also rules out k = 0, where k - 1 would wrap.
            if (a >= k || into >= k - 1) return;
            layersInfo_.erase(at(a));
            layersInfo_.erase(at(into));
            layersInfo_.insert(at(into), defaultLayerInfo());
        }
    } else if (startsWith(name, "duplicateLayer#")) {
        if (std::sscanf(s, "duplicateLayer#%lu", &a) != 1) return;
        if (undo && a + 1 < k) {
            layersInfo_.erase(at(a + 1));
        } else if (!undo && a < k) {
            const core::Value copy = layersInfo_[a];
            layersInfo_.insert(at(a + 1), copy);
        }
    } else if (startsWith(name, "move#")) {
        if (std::sscanf(s, "move#%lu#%lu", &a, &b) != 2 || a >= k || b >= k) return;
        // Undoing "move#1#3" takes the entry from 3 back to 1. As in moveLayerFrom_toIndex, the
        // target counts positions after the erase.
        const unsigned long from = undo ? b : a, to = undo ? a : b;
        core::Value entry = std::move(layersInfo_[from]);
        layersInfo_.erase(at(from));
        layersInfo_.insert(at(to), std::move(entry));
    } else if (startsWith(name, "hideLayer#")) {
        if (std::sscanf(s, "hideLayer#%lu#%lu#%lu", &a, &b, &c) != 3 || a >= k) return;
        // The second number is the state before the change and the third the state after it; blend
        // mode and opacity events below are read the same way.
        layersInfo_[a].mutableDictionary()[kLayerInfoHiddenKey] = core::Value((undo ? b : c) != 0);
    } else if (startsWith(name, "setLayerCompositingMode#")) {
        if (std::sscanf(s, "setLayerCompositingMode#%lu#%u#%u", &a, &ua, &ub) != 3 || a >= k) return;
        layersInfo_[a].mutableDictionary()[kLayerInfoBlendModeKey] = core::Value(undo ? ua : ub);
    } else if (startsWith(name, "setLayerOpacity#")) {
        if (std::sscanf(s, "setLayerOpacity#%lu#%lu#%lu", &a, &b, &c) != 3 || a >= k) return;
        layersInfo_[a].mutableDictionary()[kLayerInfoOpacityKey] = core::Value(opacityPercentFromBits(undo ? b : c));
    }
}

void BriskoEngineWrapper::onUndoStackUndoEvent(const core::Value& args) {
    const std::string name = eventName(args);
    core::log("%s %s", __func__, name.c_str());
    if (!ready_) return;
    applyUndoOrRedo(name, true);
    // Marks all layers, not just those the event names. It must follow the replay, so that the
    // range uses the new count: undoing a deletion that left 3 layers marks 0 to 3.
    markModifiedRange(0, numberOfLayers());
    updateViewController();
}

// Like undo, redo leaves stackedEvents_ alone; the count follows events being stacked and
// unstacked, not the position within the stack.
void BriskoEngineWrapper::onUndoStackRedoEvent(const core::Value& args) {
    const std::string name = eventName(args);
    core::log("%s %s", __func__, name.c_str());
    if (!ready_) return;
    applyUndoOrRedo(name, false);
    markModifiedRange(0, numberOfLayers());
    updateViewController();
}

// The layer list stays as it is. With two events stacked, the first unstack leaves a count of 1
// and keeps the marks, and the second reaches 0 and clears them.
void BriskoEngineWrapper::onUndoStackUnstackEvent(const core::Value& args) {
    const std::string name = eventName(args);
    core::log("%s %s", __func__, name.c_str());
    if (!ready_) return;
    // The marks go only when the last event of the drawing goes; a counter already at 0
    // is out of step, and dropping marks then would lose layers at the next save.
    if (stackedEvents_ > 0 && --stackedEvents_ == 0) {
        if (auto document = BriskoCurrentDocument::currentDocument()) document->modifiedLayers().clear();
    }
    updateViewController();
}
