// The settings store's life, preferences, saving, undo and the notification counter.
// Tools and presets are in OstrelUserDefaultsTools.cpp, palette and fonts in
// OstrelUserDefaultsPalette.cpp.

#include "canvas/OstrelUserDefaults.h"

#include <mutex>

#include "canvas/SettingsKeys.h"
#include "services/OstrelServices.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"

using namespace settings;

// Creates the store on first use and keeps it in the services object. The pointer is assigned only
// after make returns, so code that runs during the creation, such as an observer of a first-run
// notification, must not ask for the shared store: it would find none and start another.
std::shared_ptr<OstrelUserDefaults> OstrelUserDefaults::sharedUserDefaults() {
    auto services = OstrelServices::current();
    if (!services->settingsStore)
        services->settingsStore = core::make<OstrelUserDefaults>(services->defaults(), services->engine());
    return services->settingsStore;
}

// The user defaults are held by reference and must outlive the store; the engine is shared.
OstrelUserDefaults::OstrelUserDefaults(core::UserDefaults& defaults, std::shared_ptr<OstrelEngine> engine)
    : defaults_(defaults), engine_(std::move(engine)) {}

// Separate from the constructor because self() needs an object that is already owned by a shared
// pointer. The listener is set last, so that no undo event arrives before the settings are loaded
// and the record is cleared.
void OstrelUserDefaults::postInit() {
    loadDefaults();
    undoRecord_.clear();
    currentUndoStackIndex_ = 0;
    engine_->setUndoListener(self());
}

// These names are looked up as text, so they must match the caller's to the letter, colon
// included.
void OstrelUserDefaults::registerMethods(core::Methods<OstrelUserDefaults>& m) {
    m.add("onPresetLoaded:", &OstrelUserDefaults::onPresetLoaded);
    m.add("onUndoStackStackEvent:", &OstrelUserDefaults::onUndoStackStackEvent);
    m.add("onUndoStackUndoEvent:", &OstrelUserDefaults::onUndoStackUndoEvent);
    m.add("onUndoStackRedoEvent:", &OstrelUserDefaults::onUndoStackRedoEvent);
    m.add("onUndoStackUnstackEvent:", &OstrelUserDefaults::onUndoStackUnstackEvent);
}

void OstrelUserDefaults::post(const char* name, const core::ObjectRef& object) {
    core::NotificationCenter::defaultCenter().post(name, object);
}

// ---- Creation ------------------------------------------------------------------------------

void OstrelUserDefaults::loadDefaults() {
    // The marker decides between reading saved values and writing a first set. It is stored after
    // the other first-run values, so a first run cut off before that point takes the same path
    // again.
    if (defaults_.integerForKey(kLoaded) == kLoadedMarker) {
        soundsEnabled_ = defaults_.boolForKey(kSoundsEnabled);
        displayColors_ = defaults_.boolForKey(kDisplayColors);
        autosaveDrawings_ = defaults_.boolForKey(kAutosaveDrawings);
        longPressEnabled_ = defaults_.boolForKey(kLongPressEnabled);
        pressureEnabled_ = defaults_.boolForKey(kPressureEnabled);
        gridEnabled_ = defaults_.boolForKey(kGridEnabled);
        openNewDrawing_ = defaults_.boolForKey(kOpenNewDrawing);
        fingerAction_ = uint64_t(defaults_.integerForKey(kFingerAction));
        usePSDasNative_ = defaults_.boolForKey(kUsePSDasDefault);
    } else {
        // First run. Long press goes through its setter, so the first run saves every setting
        // and announces it once.
        soundsEnabled_ = true;
        displayColors_ = true;
        autosaveDrawings_ = false;
        // Starts as NO so that setLongPressEnabled(true) below sees a change; with YES here it
        // would return at once without saving or posting. The other fields must be set before that
        // call, because its synchronize() writes them as they stand.
        longPressEnabled_ = false;
        pressureEnabled_ = true;
        gridEnabled_ = false;
        openNewDrawing_ = false;
        fingerAction_ = 1;
        usePSDasNative_ = false;
        // Saved by that same call, so the check after this branch reads YES and posts no change.
        useICloudAsDefaultFolder_ = true;
        tool0_ = 1;
        previousTool0_ = 2;
        setUsePSDasNative(false);
        setLongPressEnabled(true);
        defaults_.setBool(kTool0Set, false);
        defaults_.setInteger(kLoaded, kLoadedMarker);
        defaults_.synchronize();
    }
    // The cloud folder is the default again at every launch.
    // Only its own key is written: the whole record would put the members not read yet (the
    // colour index, the tool slots and the size) over their saved values.
    useICloudAsDefaultFolder_ = defaults_.boolForKey(kUseICloudAsDefaultFolder);
    if (!useICloudAsDefaultFolder_) {
        useICloudAsDefaultFolder_ = true;
        defaults_.setBool(kUseICloudAsDefaultFolder, true);
        defaults_.synchronize();
        post(kUseICloudAsDefaultFolderDidChange);
    }

    colors_ = colorsFromPlist();
    // The saved selection, so that choosing the saved tool at start (which re-selects the
    // current index and saves it) keeps it rather than writing 0 over it.
    colorIndex_ = defaults_.integerForKey(kColorIndex);
    // Checked against the palette just loaded: with 30 colours a saved index of 30 falls back to
    // 0. An empty palette gives 0 as well, so a caller must still check that a colour is there.
    if (colorIndex_ < 0 || colorIndex_ >= int64_t(colors_.size())) colorIndex_ = 0;
    loadToolsFromPlist();
    // The eraser size and the font are not read from the user defaults; each load starts them
    // again at size 1 and font 0.
    eraserSize_ = 1;
    currentFont_ = getFontAtIndex(0);
    currentFontName_ = getFontNameAtIndex(0);
}

// Writes the members as they are in memory, changed or not. A new preference needs a line here and
// one in both branches of loadDefaults. The eraser size, palette, font and pattern values are not
// part of this record.
void OstrelUserDefaults::synchronize() {
    defaults_.setBool(kSoundsEnabled, soundsEnabled_);
    defaults_.setBool(kDisplayColors, displayColors_);
    defaults_.setBool(kAutosaveDrawings, autosaveDrawings_);
    defaults_.setBool(kLongPressEnabled, longPressEnabled_);
    defaults_.setBool(kPressureEnabled, pressureEnabled_);
    defaults_.setBool(kGridEnabled, gridEnabled_);
    defaults_.setBool(kOpenNewDrawing, openNewDrawing_);
    defaults_.setInteger(kFingerAction, int64_t(fingerAction_));
    defaults_.setBool(kUseICloudAsDefaultFolder, useICloudAsDefaultFolder_);
    defaults_.setFloat(kSize, float(size_));
    defaults_.setInteger(kTool0, int64_t(tool0_));
    defaults_.setInteger(kPreviousTool0, int64_t(previousTool0_));
    defaults_.setInteger(kTool1, int64_t(tool1_));
    defaults_.setBool(kCurrentTool, currentTool_);
    defaults_.setInteger(kColorIndex, colorIndex_);
    defaults_.setInteger(kUsePSDasDefault, usePSDasNative_ ? 1 : 0);
    defaults_.synchronize();
}

// ---- Preferences ---------------------------------------------------------------------------

bool OstrelUserDefaults::changePreference(bool& field, bool v, const char* notification) {
    // The field is set first because synchronize() saves from the members, and the notification
    // goes out last, so that an observer finds the new value both in the getter and in the user
    // defaults.
    if (field == v) return false;
    field = v;
    synchronize();
    post(notification);
    return true;
}

void OstrelUserDefaults::setSoundsEnabled(bool v) { changePreference(soundsEnabled_, v, kSoundsEnabledDidChange); }
void OstrelUserDefaults::setDisplayColors(bool v) { changePreference(displayColors_, v, kDisplayColorsDidChange); }
void OstrelUserDefaults::setAutosaveDrawings(bool v) {
    changePreference(autosaveDrawings_, v, kAutosaveDrawingsDidChange);
}
void OstrelUserDefaults::setLongPressEnabled(bool v) {
    changePreference(longPressEnabled_, v, kLongPressEnabledDidChange);
}
void OstrelUserDefaults::setPressureEnabled(bool v) {
    changePreference(pressureEnabled_, v, kPressureEnabledDidChange);
}
void OstrelUserDefaults::setGridEnabled(bool v) { changePreference(gridEnabled_, v, kGridEnabledDidChange); }
void OstrelUserDefaults::setOpenNewDrawing(bool v) { changePreference(openNewDrawing_, v, kOpenNewDrawingDidChange); }
void OstrelUserDefaults::setUsePSDasNative(bool v) { changePreference(usePSDasNative_, v, kUsePSDasDefaultDidChange); }
void OstrelUserDefaults::setUseICloudAsDefaultFolder(bool v) {
    changePreference(useICloudAsDefaultFolder_, v, kUseICloudAsDefaultFolderDidChange);
}

void OstrelUserDefaults::setFingerAction(uint64_t v) {
    // Follows the same steps as changePreference, which takes only bool fields.
    if (fingerAction_ == v) return;
    fingerAction_ = v;
    synchronize();
    post(kFingerActionDidChange);
}

// ---- Undo ------------------------------------------------------------------------------------

void OstrelUserDefaults::undo() {
    const int64_t n = int64_t(undoRecord_.size());
    // The size and index are copied before the engine is called, since its undo events may change
    // both. With five entries and index 3, entry 2 is tested, and the engine gets two undos if it
    // is marked. At index 0 or past the end there is no entry to test, and one undo is sent.
    const int64_t i = currentUndoStackIndex_;
    if (i > 0 && i < n && undoRecord_[size_t(i - 1)].second) engine_->undo();
    engine_->undo();
    post(kDidUndo);
}

void OstrelUserDefaults::redo() {
    const int64_t n = int64_t(undoRecord_.size());
    const int64_t i = currentUndoStackIndex_;
    // Looks one entry ahead: with five entries, index 3 tests entry 4, while index 4 has none
    // after it and sends a single redo.
    if (i >= 0 && i < n - 1 && undoRecord_[size_t(i + 1)].second) engine_->redo();
    engine_->redo();
}

namespace {
// The event name from the callback's first argument: the text's bytes with their terminating
// zero (read up to the first zero, or to the end when there is none).
std::string eventName(const core::Value& args) {
    const core::Data& bytes = args[0].dataValue();
    size_t n = 0;
    while (n < bytes.size() && bytes[n] != 0) ++n;
    // Leaves out the terminating zero, which std::string would keep as a character; the same name
    // sent with and without it would then not match in the unstack handler.
    return std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
}
}  // namespace

void OstrelUserDefaults::forwardUndoEvent(const char* selector, const core::Value& args) {
    // The wrapper is held weakly, and the store keeps its own record whether or not one exists.
    // Handlers forward before they update, so a wrapper reading the index during the call sees its
    // value from before the event.
    if (auto wrapper = engineWrapper_.lock()) wrapper->tryPerform(selector, args);
}

void OstrelUserDefaults::onUndoStackStackEvent(const core::Value& args) {
    forwardUndoEvent("onUndoStackStackEvent:", args);
    bool second = false;
    if (undoStackDiscardNext_) {
        // While the flag is set, stacked events are counted: the first two see 0 and 1 and are
        // recorded unmarked, the third sees 2, is marked, and clears flag and count. The flag must
        // be set again for the next marked entry.
        const int64_t before = undoStackDiscardWaiting_++;
        if (before >= 2) {
            undoStackDiscardNext_ = false;
            undoStackDiscardWaiting_ = 0;
            second = true;
        }
    }
    // Taken before the append, so it is the new entry's own index: with four entries it becomes 4
    // and the record then holds five.
    currentUndoStackIndex_ = int64_t(undoRecord_.size());
    undoRecord_.emplace_back(eventName(args), second);
}

void OstrelUserDefaults::onUndoStackUndoEvent(const core::Value& args) {
    forwardUndoEvent("onUndoStackUndoEvent:", args);
    if (currentUndoStackIndex_ > 0) --currentUndoStackIndex_;
}

void OstrelUserDefaults::onUndoStackRedoEvent(const core::Value& args) {
    forwardUndoEvent("onUndoStackRedoEvent:", args);
    // Not held to the record's size here; undo and redo compare it with the size before they read
    // an entry, and the unstack handler brings it back into range.
    ++currentUndoStackIndex_;
}

void OstrelUserDefaults::onUndoStackUnstackEvent(const core::Value& args) {
    forwardUndoEvent("onUndoStackUnstackEvent:", args);
    const std::string name = eventName(args);
    for (auto it = undoRecord_.begin(); it != undoRecord_.end(); ++it)
        if (it->first == name) {
            // Removes the first entry of that name and stops, as erase makes the iterator invalid.
            // From a, b, a an event for a leaves b, a.
            undoRecord_.erase(it);
            break;
        }
    const int64_t n = int64_t(undoRecord_.size());
    // The index may equal the size, one past the last entry: with index 4 and five entries,
    // removing one leaves both at 4. The range tests in undo and redo allow for this.
    if (currentUndoStackIndex_ > n) currentUndoStackIndex_ = n;
    if (currentUndoStackIndex_ < 0) currentUndoStackIndex_ = 0;
}

// ---- Local notification counter ----------------------------------------------------------------

void OstrelUserDefaults::addNotificationIndex() {
    // The count lives only in the user defaults, with no member behind it, so synchronize() cannot
    // write an older value over it.
    defaults_.setInteger(kLocalNotificationIndex, defaults_.integerForKey(kLocalNotificationIndex) + 1);
    defaults_.synchronize();
}

// Counting from 0, the third call of addNotificationIndex turns this false.
bool OstrelUserDefaults::shouldNotify() const { return defaults_.integerForKey(kLocalNotificationIndex) < 3; }
