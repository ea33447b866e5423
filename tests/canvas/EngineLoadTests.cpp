// The settings store driving the real engine on the headless GL, with the app's resources:
// preset loads answered inside the frame, brush values re-applied, a failed load, the
// "no change" answer of a repeated path.

#include <filesystem>

#include "SettingsFixture.h"
#include "engine/renderer.h"
#include "platform/gl/HeadlessGL.h"

using namespace settingstest;
namespace keys = settings;

namespace {

class EngineSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Read before the variable is replaced, so that TearDown can put the same folder back
        // after a test that pointed it elsewhere. An empty value counts as unset.
        const char* r = std::getenv("OSTREL_RESOURCES");
        appResources_ = r && *r ? r : OSTREL_SOURCE_DIR "/resources";
        setenv("OSTREL_RESOURCES", appResources_.c_str(), 1);
        setenv("OSTREL_HOME", (temp_.path() / "home").c_str(), 1);
        // Has to follow each change of the two variables, here, in TearDown and in the helper
        // below, so that the paths are worked out from the new values.
        core::Paths::reset();
        gl::HeadlessGL& gl = gl::HeadlessGL::shared();
        if (!gl.available()) GTEST_SKIP() << gl.error();
        ASSERT_TRUE(gl.makeCurrent());
        gl.defaultFramebuffer(64, 64).bind();
        rendererReset();
        rendererInit(64, 64, 1, 1);
        rendererSetViewSize(64, 64, 1, 1);
        editor_ = std::make_shared<RecordingEditor>(std::make_shared<std::vector<std::string>>());
        OstrelEditorServices::setCurrentViewController(editor_);
    }
    void TearDown() override {
        // The store works on the object defaults_ owns, so it has to go first.
        store_.reset();
        defaults_.reset();
        OstrelEditorServices::setCurrentViewController({});
        // TearDown also runs after SetUp has skipped the test, and then there is no GL context to
        // reset the renderer in.
        if (gl::HeadlessGL::shared().available()) rendererReset();
        setenv("OSTREL_RESOURCES", appResources_.c_str(), 1);
        unsetenv("OSTREL_HOME");
        core::Paths::reset();
    }
    // Starts the store as the app does at launch, on the real renderer. The settings file keeps
    // its path within a test, so a second call would start from what the first one saved. Any
    // earlier store is dropped before the defaults it uses are replaced.
    OstrelUserDefaults& launch() {
        store_.reset();
        defaults_ = std::make_unique<core::UserDefaults>(temp_.path() / "settings.plist");
        store_ = core::make<OstrelUserDefaults>(*defaults_, OstrelEngine::renderer());
        return *store_;
    }
    // Resources of our own beside the app's assets: a tool list naming a preset that is missing.
    void useToolListWithAMissingPreset() {
        const fs::path folder = temp_.path() / "resources";
        fs::create_directories(folder);
        // The assets are linked, so the presets of pencil and pen still load and only the third
        // row fails. Call this before launch(), which makes the store that uses the list.
        fs::create_directory_symlink(fs::path(appResources_) / "assets", folder / "assets");
        core::Array rows;
        for (const char* name : {"pencil", "pen", "nosuchbrush"})
            rows.push_back(core::Value(core::Array{core::Value(name), core::Value(0)}));
        writePlist(folder / "tools.plist", core::Value(rows));
        setenv("OSTREL_RESOURCES", folder.c_str(), 1);
        core::Paths::reset();
    }

    TempDir temp_;
    std::string appResources_;
    std::shared_ptr<RecordingEditor> editor_;
    std::unique_ptr<core::UserDefaults> defaults_;
    std::shared_ptr<OstrelUserDefaults> store_;
};

}  // namespace

TEST_F(EngineSettingsTest, TheAppsResourcesServeTheStore) {
    OstrelUserDefaults& s = launch();
    ASSERT_EQ(s.tools().size(), 15u);
    EXPECT_EQ(s.tools()[7]->name(), "fill");
    EXPECT_EQ(s.tools()[13]->name(), "text");
    EXPECT_GE(s.colors().size(), 2u);
    EXPECT_EQ(s.colors().front(), gfx::Color::rgba(0, 0, 0, 1));
    for (int64_t i = 0; i < OstrelUserDefaults::getFontCount(); ++i)
        EXPECT_NE(OstrelUserDefaults::getFontImageAtIndex(i), nullptr) << i;
}

TEST_F(EngineSettingsTest, PresetLoadsThroughTheFrame) {
    OstrelUserDefaults& s = launch();
    NotificationLog log;
    s.loadSavedTool();
    EXPECT_EQ(log.count(keys::kTool0DidChange), 0u) << "the engine loads at its next frame";
    // The load is answered inside this call, so the key, the record and the notification can be
    // checked only after it.
    rendererDrawFrame();
    ASSERT_EQ(log.count(keys::kTool0DidChange), 1u);
    const std::string key = s.key();
    EXPECT_EQ(key, "xmls/" + s.tools()[1]->name() + ".01.xml");
    const core::Value record = defaults_->objectForKey(key);
    // The stored record of a preset holds six values, of which the fourth is the width.
    ASSERT_EQ(record.count(), 6u);
    EXPECT_TRUE(record[0].boolValue());
    EXPECT_FLOAT_EQ(s.width(), record[3].floatValue());

    // A width of the user's own comes back when the preset is chosen again.
    const float fileWidth = rendererGetBrushSize();
    // Unlike a preset load, a new width reaches the engine at once, without a frame in between.
    s.setWidth(0.05f);
    const float userWidth = rendererGetBrushSize();
    // If the two widths were equal, the check after the return to this preset would pass even if
    // the user's value had been lost.
    ASSERT_NE(userWidth, fileWidth);
    // Loading another preset puts its own brush into the engine, so the return to tool 1 has to
    // apply the saved width again.
    s.setTool0(3);
    rendererDrawFrame();
    EXPECT_EQ(s.tool0(), 3u);
    log.clear();
    s.setTool0(1);
    rendererDrawFrame();
    EXPECT_FLOAT_EQ(rendererGetBrushSize(), userWidth);
    EXPECT_FLOAT_EQ(s.width(), 0.05f);
    EXPECT_EQ(log.count(keys::kTool0DidChange), 1u);
    EXPECT_EQ(log.count(keys::kWidthDidChange), 1u);
}

TEST_F(EngineSettingsTest, AnotherPatternOfTheFillToolIsNoChange) {
    OstrelUserDefaults& s = launch();
    s.loadSavedTool();
    rendererDrawFrame();
    s.setTool0(7);
    rendererDrawFrame();
    ASSERT_EQ(s.tool0(), 7u);
    // The log starts after fill has loaded, so it sees only what the change of size causes.
    NotificationLog log;
    s.setSize(3);
    rendererDrawFrame();  // the same file again: answered "not loaded"
    EXPECT_EQ(s.tool0(), 7u);
    // The key follows the new size although the engine loaded nothing; the file's number is one
    // above the size, so 3 gives 04. The tool stays at 7, which shows that this answer is not
    // handled as a failed load.
    EXPECT_EQ(s.key(), "xmls/fill.04.xml");
    EXPECT_EQ(log.count(keys::kTool0DidChange), 0u);
}

TEST_F(EngineSettingsTest, AFailedLoadKeepsTheToolThatLoaded) {
    useToolListWithAMissingPreset();
    OstrelUserDefaults& s = launch();
    s.loadSavedTool();
    rendererDrawFrame();
    ASSERT_EQ(s.tool0(), 1u);
    const float width = rendererGetBrushSize();
    NotificationLog log;
    // The choice shows in the store at once, and only the frame finds that the preset is missing.
    // The store then goes back to tool 1, the last that loaded, and sends no notification.
    s.setTool0(2);
    EXPECT_EQ(s.tool0(), 2u);
    rendererDrawFrame();
    EXPECT_EQ(s.tool0(), 1u);
    EXPECT_EQ(s.key(), "xmls/pen.01.xml");
    EXPECT_EQ(rendererGetBrushSize(), width) << "the engine keeps its brush";
    EXPECT_EQ(log.count(keys::kTool0DidChange), 0u);
    // The saved setting goes back as well, so the next launch does not start on the preset that
    // failed.
    EXPECT_EQ(defaults_->integerForKey(keys::kTool0), 1);
}
