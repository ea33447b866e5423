// The settings store's life: first-run values, preferences across launches, saving only on
// change, the cloud preference, the notification counter, undo and redo.

#include <sys/stat.h>

#include <functional>

#include "SettingsFixture.h"

using namespace settingstest;
namespace keys = settings;

namespace {

// Tells whether a file was replaced: writing a new file and renaming it over the old one gives the
// path another inode, while a write in place would keep it. If stat fails the answer is 0.
ino_t inodeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// One row per boolean preference: getter, setter, key, notification, first-run value.
struct BoolPreference {
    const char* name;
    bool (OstrelUserDefaults::*get)() const;
    void (OstrelUserDefaults::*set)(bool);
    const char* key;
    const char* notification;
    bool firstRun;
};

// The member pointers let one loop drive all nine preferences, as in (s.*p.get)(). The restart
// test picks out a row by its name "cloud", so that name must stay as it is.
const std::vector<BoolPreference>& boolPreferences() {
    static const std::vector<BoolPreference> rows = {
        {"sounds", &OstrelUserDefaults::soundsEnabled, &OstrelUserDefaults::setSoundsEnabled, keys::kSoundsEnabled,
         keys::kSoundsEnabledDidChange, true},
        {"displayColors", &OstrelUserDefaults::displayColors, &OstrelUserDefaults::setDisplayColors,
         keys::kDisplayColors, keys::kDisplayColorsDidChange, true},
        {"autosave", &OstrelUserDefaults::autosaveDrawings, &OstrelUserDefaults::setAutosaveDrawings,
         keys::kAutosaveDrawings, keys::kAutosaveDrawingsDidChange, false},
        {"longPress", &OstrelUserDefaults::longPressEnabled, &OstrelUserDefaults::setLongPressEnabled,
         keys::kLongPressEnabled, keys::kLongPressEnabledDidChange, true},
        {"pressure", &OstrelUserDefaults::pressureEnabled, &OstrelUserDefaults::setPressureEnabled,
         keys::kPressureEnabled, keys::kPressureEnabledDidChange, true},
        {"grid", &OstrelUserDefaults::gridEnabled, &OstrelUserDefaults::setGridEnabled, keys::kGridEnabled,
         keys::kGridEnabledDidChange, false},
        {"openNew", &OstrelUserDefaults::openNewDrawing, &OstrelUserDefaults::setOpenNewDrawing,
         keys::kOpenNewDrawing, keys::kOpenNewDrawingDidChange, false},
        {"psd", &OstrelUserDefaults::usePSDasNative, &OstrelUserDefaults::setUsePSDasNative, keys::kUsePSDasDefault,
         keys::kUsePSDasDefaultDidChange, false},
        {"cloud", &OstrelUserDefaults::useICloudAsDefaultFolder, &OstrelUserDefaults::setUseICloudAsDefaultFolder,
         keys::kUseICloudAsDefaultFolder, keys::kUseICloudAsDefaultFolderDidChange, true},
    };
    return rows;
}

// A recording stand-in for the engine wrapper, which receives the undo-stack events.
class RecordingWrapper : public core::Object {
    OSTREL_CLASS(RecordingWrapper, core::Object)
public:
    static void registerMethods(core::Methods<RecordingWrapper>& m) {
        // Each lambda captures only the pointer s, which points to a string literal and so stays
        // valid as long as the method table lives.
        for (const char* s : {"onUndoStackStackEvent:", "onUndoStackUndoEvent:", "onUndoStackRedoEvent:",
                              "onUndoStackUnstackEvent:"})
            m.add(s, std::function<core::Value(RecordingWrapper&, const core::Value&)>(
                         [s](RecordingWrapper& w, const core::Value& a) {
                             w.received.emplace_back(s, a);
                             return core::Value();
                         }));
    }
    std::vector<std::pair<std::string, core::Value>> received;
};

// The event is a one-element array holding the name as bytes with a closing zero: "a" becomes the
// two bytes 0x61 0x00.
core::Value undoEvent(const std::string& name) {
    core::Data bytes(name.begin(), name.end());
    bytes.push_back(0);
    return core::Value(core::Array{core::Value(bytes)});
}

}  // namespace

TEST_F(SettingsTest, FirstLaunchGivesTheFirstRunValuesAndTheMarker) {
    // Started before the launch, because the store already posts while it is being created.
    NotificationLog log;
    OstrelUserDefaults& s = launch();
    for (const auto& p : boolPreferences()) EXPECT_EQ((s.*p.get)(), p.firstRun) << p.name;
    EXPECT_EQ(s.fingerAction(), 1u);
    EXPECT_EQ(s.tool0(), 1u);
    EXPECT_EQ(s.previousTool0(), 2u);
    EXPECT_EQ(s.eraserSize(), 1);
    EXPECT_EQ(stored(keys::kLoaded).integerValue(), 12);
    EXPECT_FALSE(stored(keys::kTool0Set).boolValue());
    EXPECT_TRUE(stored(keys::kTool0Set).isBool());
    // Long press is turned on through its setter: the first run saves everything and says so once.
    EXPECT_EQ(log.count(keys::kLongPressEnabledDidChange), 1u);
    EXPECT_TRUE(stored(keys::kLongPressEnabled).boolValue());
    EXPECT_EQ(s.tools().size(), 15u);
    EXPECT_EQ(s.colors().size(), fixturePalette().size());
    ASSERT_NE(s.currentFont(), nullptr);
    EXPECT_EQ(s.currentFontName(), OstrelUserDefaults::getFontNameAtIndex(0));
    EXPECT_EQ(spy_.undoListener, store_) << "the store is the engine's undo listener from its creation";
}

// Each preference is set to the opposite of its first-run value, so a store that ignored the file
// would be caught. The cloud folder is left out because a launch turns it on again. Once second
// exists, first refers to a destroyed store.
TEST_F(SettingsTest, PreferencesSurviveARestart) {
    OstrelUserDefaults& first = launch();
    for (const auto& p : boolPreferences())
        if (std::string(p.name) != "cloud") (first.*p.set)(!p.firstRun);
    first.setFingerAction(2);
    OstrelUserDefaults& second = launch();
    for (const auto& p : boolPreferences()) {
        if (std::string(p.name) != "cloud") {
            EXPECT_EQ((second.*p.get)(), !p.firstRun) << p.name;
        }
    }
    EXPECT_EQ(second.fingerAction(), 2u);
    // The PSD preference is kept as the integer 1 under its own key.
    EXPECT_TRUE(stored(keys::kUsePSDasDefault).isInteger());
    EXPECT_EQ(stored(keys::kUsePSDasDefault).integerValue(), 1);
}

// A preference is first set to the value it already has, which must neither post nor save, then to
// the other one, which must do both. Each row is left flipped, which does no harm as the next row
// is a different preference.
TEST_F(SettingsTest, ASetterPostsAndSavesOnlyWhenTheValueChanges) {
    OstrelUserDefaults& s = launch();
    for (const auto& p : boolPreferences()) {
        SCOPED_TRACE(p.name);
        NotificationLog log;
        const ino_t before = inodeOf(settingsFile());
        ASSERT_NE(before, 0u);
        (s.*p.set)((s.*p.get)());
        EXPECT_TRUE(log.posted().empty());
        EXPECT_EQ(inodeOf(settingsFile()), before) << "the settings file was rewritten";

        const bool v = !(s.*p.get)();
        (s.*p.set)(v);
        ASSERT_EQ(log.names(), std::vector<std::string>{p.notification});
        EXPECT_EQ(log.posted()[0].object, nullptr);
        EXPECT_EQ(stored(p.key).boolValue(), v);
    }
    NotificationLog log;
    s.setFingerAction(s.fingerAction());
    EXPECT_TRUE(log.posted().empty());
    // The value is not limited to the small ones used elsewhere: 7 is stored as it stands.
    s.setFingerAction(7);
    EXPECT_EQ(log.names(), std::vector<std::string>{keys::kFingerActionDidChange});
    EXPECT_EQ(stored(keys::kFingerAction).integerValue(), 7);
}

// The NO does reach the file, but the second launch turns it into YES, posting and saving as a
// setter would. The third launch finds YES and has nothing to change.
TEST_F(SettingsTest, TheCloudFolderIsTheDefaultAgainAfterARestart) {
    launch().setUseICloudAsDefaultFolder(false);
    EXPECT_FALSE(stored(keys::kUseICloudAsDefaultFolder).boolValue());
    NotificationLog log;
    OstrelUserDefaults& s = launch();
    EXPECT_TRUE(s.useICloudAsDefaultFolder());
    EXPECT_EQ(log.count(keys::kUseICloudAsDefaultFolderDidChange), 1u);
    EXPECT_TRUE(stored(keys::kUseICloudAsDefaultFolder).boolValue());
    log.clear();
    launch();
    EXPECT_EQ(log.count(keys::kUseICloudAsDefaultFolderDidChange), 0u) << "a stored YES is simply read";
}

// A launch that turns the folder back on also writes the settings. If that save took place before
// the palette's selection was read, the starting index of the new store would replace the saved 4.
TEST_F(SettingsTest, TurningTheCloudFolderBackOnKeepsTheSavedSelection) {
    OstrelUserDefaults& first = launch();
    ASSERT_GT(first.colors().size(), 4u);
    first.setColorIndex(4);
    first.setUseICloudAsDefaultFolder(false);
    ASSERT_EQ(stored(keys::kColorIndex).integerValue(), 4);
    OstrelUserDefaults& second = launch();
    EXPECT_TRUE(second.useICloudAsDefaultFolder());
    EXPECT_EQ(second.colorIndex(), 4) << "the palette's selection is read, not written over";
    EXPECT_EQ(stored(keys::kColorIndex).integerValue(), 4);
}

// The answer is yes at counts 0 and 2 and no at 3; each call of addNotificationIndex adds 1.
TEST_F(SettingsTest, LocalNotificationsAreOfferedTwice) {
    OstrelUserDefaults& s = launch();
    EXPECT_TRUE(s.shouldNotify());
    s.addNotificationIndex();
    s.addNotificationIndex();
    EXPECT_TRUE(s.shouldNotify());
    s.addNotificationIndex();
    EXPECT_FALSE(s.shouldNotify());
    EXPECT_EQ(stored(keys::kLocalNotificationIndex).integerValue(), 3);
    EXPECT_FALSE(launch().shouldNotify()) << "the count is kept across launches";
}

TEST_F(SettingsTest, UndoAndRedoMakeOneEngineStepEach) {
    OstrelUserDefaults& s = launch();
    spy_.clear();
    NotificationLog log;
    // Nothing has been recorded, so there is no marked pair and one engine call goes out. Undo
    // posts a notification, redo does not.
    s.undo();
    EXPECT_EQ(spy_.calls, std::vector<std::string>{"undo"});
    EXPECT_EQ(log.names(), std::vector<std::string>{keys::kDidUndo});
    spy_.clear();
    log.clear();
    s.redo();
    EXPECT_EQ(spy_.calls, std::vector<std::string>{"redo"});
    EXPECT_TRUE(log.posted().empty());
}

// The store passes each event on with its argument unchanged and also keeps records of its own:
// the stack event adds one and the unstack event takes it away, which leaves 0.
TEST_F(SettingsTest, UndoEventsArePassedOnToTheEngineWrapper) {
    OstrelUserDefaults& s = launch();
    auto wrapper = core::make<RecordingWrapper>();
    s.setEngineWrapper(wrapper);
    // Through the selector table, as the engine calls its listener.
    store_->perform("onUndoStackStackEvent:", undoEvent("layer#1#0"));
    store_->perform("onUndoStackUndoEvent:", undoEvent("layer#1#0"));
    store_->perform("onUndoStackRedoEvent:", undoEvent("layer#1#0"));
    store_->perform("onUndoStackUnstackEvent:", undoEvent("layer#1#0"));
    ASSERT_EQ(wrapper->received.size(), 4u);
    EXPECT_EQ(wrapper->received[0].first, "onUndoStackStackEvent:");
    EXPECT_EQ(wrapper->received[3].first, "onUndoStackUnstackEvent:");
    EXPECT_EQ(wrapper->received[1].second, undoEvent("layer#1#0"));
    EXPECT_EQ(s.undoRecordCount(), 0u) << "the destroyed event left the record";
}

// The spy only writes down undo and redo and sends no events back, so the test sends them itself
// to move the index. The index is the zero-based place of the newest record in force: a is 0, b 1,
// c 2 and d 3.
TEST_F(SettingsTest, AMarkedPairIsUndoneAndRedoneInOneStep) {
    OstrelUserDefaults& s = launch();
    s.setUndoStackDiscardNext(true);
    for (const char* name : {"a", "b", "c"}) s.onUndoStackStackEvent(undoEvent(name));
    EXPECT_FALSE(s.undoStackDiscardNext()) << "the third event completes the pair";
    s.onUndoStackStackEvent(undoEvent("d"));
    EXPECT_EQ(s.currentUndoStackIndex(), 3);
    spy_.clear();
    // The marked entry is c at place 2, so one undo() from 3 makes two engine calls, to take back
    // d and c together.
    s.undo();  // the entry before the index is the marked one
    EXPECT_EQ(spy_.calls, (std::vector<std::string>{"undo", "undo"}));
    s.onUndoStackUndoEvent(undoEvent("d"));
    s.onUndoStackUndoEvent(undoEvent("c"));
    EXPECT_EQ(s.currentUndoStackIndex(), 1);
    spy_.clear();
    // From index 1 the next entry is c again, so one redo() makes two calls, to bring back c and
    // d.
    s.redo();  // the entry after the index is the marked one
    EXPECT_EQ(spy_.calls, (std::vector<std::string>{"redo", "redo"}));
    // The event for b takes the index from 1 to 0; both events for a then find it at 0 and leave
    // it there.
    s.onUndoStackUndoEvent(undoEvent("b"));
    s.onUndoStackUndoEvent(undoEvent("a"));
    s.onUndoStackUndoEvent(undoEvent("a"));
    EXPECT_EQ(s.currentUndoStackIndex(), 0) << "never below 0";
    spy_.clear();
    // At index 0 no entry stands before it that could be marked, so this is a single step.
    s.undo();
    EXPECT_EQ(spy_.calls, std::vector<std::string>{"undo"});
}
