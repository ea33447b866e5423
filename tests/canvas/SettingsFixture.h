#pragma once
// Shared set-up of the settings store tests: a private home (Documents, config), a resource
// folder of small fixtures (a tool list and a palette), a recording engine, a recording
// editor and a notification log. "Restarting" makes a new store over a new user-defaults
// object reading the same file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "canvas/BoxedObjects.h"
#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/SettingsKeys.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "tests/support/TempHome.h"
#include "tests/support/RecordingEngine.h"
#include "tests/support/FakeEditor.h"

namespace settingstest {

namespace fs = std::filesystem;

using TempDir = testsupport::TempDir;

inline void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

inline void writePlist(const fs::path& p, const core::Value& v) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(core::plist::writeFile(p, v));
}

inline std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// 15 rows as the app's list has them: 6 bucket, 7 "fill", 12 cutter, 13 text (size = font
// size), 14 shape; one name holds "pixelator".
inline core::Value fixtureTools() {
    const std::vector<std::pair<std::string, int>> rows = {
        {"pencil", 0}, {"pen", 1},    {"marker", 1},   {"brush", 2},      {"airbrush", 1},
        {"crayon", 0}, {"bucket", 1}, {"fill", 1},     {"smudge", 1},     {"ruler", 0},
        {"chalk", 7},  {"pixelator", 1}, {"cutter", 0}, {"text", 40},     {"shape", 0},
    };
    core::Array out;
    for (const auto& [name, size] : rows) out.push_back(core::Value(core::Array{core::Value(name), core::Value(size)}));
    return core::Value(out);
}

inline core::Value paletteRows(const std::vector<std::array<double, 3>>& rows) {
    core::Array out;
    for (const auto& r : rows)
        out.push_back(core::Value(core::Array{core::Value(r[0]), core::Value(r[1]), core::Value(r[2])}));
    return core::Value(out);
}

// The resource palette of the fixtures, unsorted on purpose.
inline const std::vector<std::array<double, 3>>& fixturePalette() {
    static const std::vector<std::array<double, 3>> rows = {
        {255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}, {255, 255, 0}, {0, 255, 0}, {128, 128, 128},
    };
    return rows;
}

// Every engine call the store makes, in order, with its arguments as text.
struct EngineSpy : testsupport::RecordingEngine {
    std::vector<std::string> loads;  // preset files
    core::ObjectRef lastListener;
    core::ObjectRef undoListener;
    bool wet = false;  // what needsDrying answers
    std::shared_ptr<std::vector<std::string>> sharedLog;  // also written here when set

    void record(const std::string& s) {
        calls.push_back(s);
        if (sharedLog) sharedLog->push_back(s);
    }
    // Only the lines below are written down.
    void note(const char*, const std::string&) override {}
    void loadPreset(const HostString& path, const HostObject& listener) override {
        loads.push_back(path ? *path : "");
        lastListener = listener;
        record("load " + (path ? *path : std::string()));
    }
    bool needsDrying() override { return wet; }
    bool dry() override {
        record("dry");
        wet = false;
        return true;
    }
    void setBrushAlpha(float v) override { record("alpha " + std::to_string(v)); }
    void setOpacity(float v) override { record("opacity " + std::to_string(v)); }
    void setBrushWidth(int i, float v) override { record("width " + std::to_string(i) + " " + std::to_string(v)); }
    void setBlendMode(int m) override { record("mode " + std::to_string(m)); }
    void undo() override { record("undo"); }
    void redo() override { record("redo"); }
    void setUndoListener(const HostObject& l) override { undoListener = l; }
    void clear() {
        calls.clear();
        loads.clear();
        if (sharedLog) sharedLog->clear();
    }
};

// The editor screen: its colour updates go to the log (tests/support/FakeEditor.h).
class RecordingEditor : public testsupport::FakeEditor {
public:
    explicit RecordingEditor(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) { sendsBlack = false; }
    void updateColor() override {
        FakeEditor::updateColor();
        log_->push_back("updateColor");
    }

private:
    std::shared_ptr<std::vector<std::string>> log_;
};

struct Posted {
    std::string name;
    core::ObjectRef object;
};

// Every notification of the store, in order.
class NotificationLog {
public:
    NotificationLog() {
        token_ = core::NotificationCenter::defaultCenter().addObserverForName(
            "", nullptr, [this](const core::Notification& n) {
                if (n.name().rfind("OstrelUserDefaults", 0) == 0) posted_.push_back({n.name(), n.object()});
            });
    }
    ~NotificationLog() { core::NotificationCenter::defaultCenter().removeObserver(token_.get()); }
    NotificationLog(const NotificationLog&) = delete;
    NotificationLog& operator=(const NotificationLog&) = delete;

    const std::vector<Posted>& posted() const { return posted_; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& p : posted_) out.push_back(p.name);
        return out;
    }
    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const auto& p : posted_) n += p.name == name;
        return n;
    }
    void clear() { posted_.clear(); }

private:
    core::ObserverTokenRef token_;
    std::vector<Posted> posted_;
};

// The six values of a successful load: [loaded, alpha, opacity, width, mode, flag].
inline core::Value loadedAnswer(float alpha, float opacity, float width, int mode) {
    return core::Value(core::Array{core::Value(true), core::Value(alpha), core::Value(opacity), core::Value(width),
                                   core::Value(mode), core::Value(false)});
}
inline core::Value failedAnswer() {
    return core::Value(core::Array{core::Value(false), core::Value(0.0f), core::Value(0.0f), core::Value(0.0f),
                                   core::Value(0), core::Value(false)});
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* r = std::getenv("OSTREL_RESOURCES");
        savedResources_ = r ? r : "";
        setenv("OSTREL_HOME", (temp_.path() / "home").c_str(), 1);
        setenv("OSTREL_RESOURCES", resources().c_str(), 1);
        core::Paths::reset();
        writePlist(resources() / "tools.plist", fixtureTools());
        writePlist(resources() / "colors.plist", paletteRows(fixturePalette()));
        spy_.sharedLog = log_;
        editor_ = std::make_shared<RecordingEditor>(log_);
        OstrelEditorServices::setCurrentViewController(editor_);
    }
    void TearDown() override {
        store_.reset();
        defaults_.reset();
        OstrelEditorServices::setCurrentViewController({});
        if (savedResources_.empty())
            unsetenv("OSTREL_RESOURCES");
        else
            setenv("OSTREL_RESOURCES", savedResources_.c_str(), 1);
        unsetenv("OSTREL_HOME");
        core::Paths::reset();
    }

    fs::path resources() const { return temp_.path() / "resources"; }
    fs::path settingsFile() const { return temp_.path() / "home" / "config" / "settings-test.plist"; }
    fs::path documents() const { return core::Paths::documents(); }

    // A new store over the settings file, as at a launch. The previous store is dropped first.
    OstrelUserDefaults& launch() {
        store_.reset();
        defaults_ = std::make_unique<core::UserDefaults>(settingsFile());
        store_ = core::make<OstrelUserDefaults>(*defaults_, spy_.ref());
        return *store_;
    }
    // What a fresh reader of the settings file sees.
    core::Value stored(const std::string& key) const {
        core::UserDefaults reader(settingsFile());
        return reader.objectForKey(key);
    }
    void answer(const core::Value& a) { store_->onPresetLoaded(a); }

    TempDir temp_;
    EngineSpy spy_;
    std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<RecordingEditor> editor_;
    std::unique_ptr<core::UserDefaults> defaults_;
    std::shared_ptr<OstrelUserDefaults> store_;
    std::string savedResources_;
};

}  // namespace settingstest
