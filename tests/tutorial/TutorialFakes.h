/*
 * Gives tests control over both sides of a tutorial run: what the editor answers and what the
 * controller does. ControllerTest builds a controller over FakeTutorialEditor, puts the machine in
 * a scripted state with enter(), then runs the loop with runUntilState() until a key comes up.
 * Calls the controller makes on the editor end up in the fake's fields, and a save's completion
 * waits there until a test runs it. ActionLog follows the same run through the log sink, so it
 * must exist before the actions it is to record.
 */
#pragma once
// The tutorial's tests without the editor: an OstrelTutorialEditor that answers from fields a
// test sets and writes down what the tutorial asks, over a recording engine; the controller
// loaded over a root view in the test window, and its actions (from the log) with their times.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/model/OstrelTutorialHost.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "tests/support/RecordingEngine.h"
#include "tests/tutorial/TutorialTestSupport.h"
#include "tutorial/TutorialController.h"
#include "tutorial/TutorialStates.h"

namespace tutorialtest {

class FakeTutorialEditor : public OstrelTutorialEditor {
public:
    ui::ViewRef root;
    testsupport::RecordingEngine engineFake;
    int64_t mode = 0;
    // Each value set through the interface, in order; a test that writes mode directly leaves no
    // entry here.
    std::vector<int64_t> modes;
    std::vector<gfx::Color> colorList = {gfx::Color::black(), gfx::Color::white(1)};
    gfx::Color current = gfx::Color::black();
    ui::ViewRef toolSelector;
    int saves = 0;
    // Held back instead of run, so a test decides when the new drawing is ready. Empty until a
    // save is asked for; a later save replaces it.
    std::function<void()> pendingSave;
    std::vector<std::string> replays;
    bool ended = false;
    bool allowSaveToPhoto = true;
    double rotation = 0;

    ui::ViewRef rootView() override { return root; }
    std::shared_ptr<OstrelView> canvas() override { return nullptr; }
    OstrelEngine& engine() override { return engineFake; }
    std::shared_ptr<BriskoEngineWrapper> wrapper() override { return nullptr; }
    std::shared_ptr<OstrelUserDefaults> store() override { return nullptr; }
    void setAllowSaveToPhoto(bool allow) override { allowSaveToPhoto = allow; }
    int64_t currentTutorialMode() override { return mode; }
    void setCurrentTutorialMode(int64_t m) override {
        mode = m;
        modes.push_back(m);
    }
    void saveStartingNew_withCompletion(bool, std::function<void()> completion) override {
        ++saves;
        pendingSave = std::move(completion);
    }
    double currentRotation() override { return rotation; }
    std::vector<gfx::Color> colors() override { return colorList; }
    gfx::Color currentColor() override { return current; }
    void selectColorCellAtIndex(int64_t) override {}
    ui::ViewRef getColorCellAtIndex(int64_t) override { return nullptr; }
    ui::ViewRef getToolCellAtIndex(int64_t) override { return nullptr; }
    bool isToolBoxOpen() override { return false; }
    void showToolBox() override {}
    ui::ViewRef getToolSelectorButton() override { return toolSelector; }
    void movieRequiresReplayFile_centered_eraseLayer_withOffSet(const std::string& file, int64_t, bool,
                                                                gfx::Point) override {
        replays.push_back(file);
    }
    void tutorialDidEnd() override { ended = true; }
};

// Actions the controller performed, each with the run loop's time.
struct ActionLog {
    struct Entry {
        std::string action;
        double time;
    };
    std::vector<Entry> entries;
    core::LogSink previous;
    ActionLog() {
        // The sink captures this, so the log must stay at one address while installed. Lines are
        // not handed on to the previous sink, and those without the mark are dropped. Trailing
        // spaces go, which lets timesOf() compare whole names.
        previous = core::setLogSink([this](const std::string& line) {
            const std::string mark = "action call : ";
            auto at = line.find(mark);
            if (at == std::string::npos) return;
            std::string a = line.substr(at + mark.size());
            while (!a.empty() && a.back() == ' ') a.pop_back();
            entries.push_back({a, core::RunLoop::main().now()});
        });
    }
    // A log local to a test body ends before TearDown, so the skip done there is not recorded.
    ~ActionLog() { core::setLogSink(previous); }
    std::vector<double> timesOf(const std::string& action) const {
        std::vector<double> out;
        for (auto& e : entries)
            if (e.action == action) out.push_back(e.time);
        return out;
    }
};

class ControllerTest : public TutorialTest {
protected:
    void SetUp() override {
        TutorialTest::SetUp();
        editor = std::make_shared<FakeTutorialEditor>();
        editor->root = root;
        controller = TutorialController::tutorialControllerWithEditor(editor);
        auto v = controller->view();
        v->setFrame(root->bounds());
        root->addSubview(v);
        v->layoutIfNeeded();
    }
    void TearDown() override {
        // Ends a tutorial still under way, so that none of its pending work outlives the test.
        if (controller && !controller->hasEnded()) controller->skipTutorials();
        controller.reset();
        editor.reset();
        TutorialTest::TearDown();
    }
    // Puts the machine in the state of that key now.
    template <class T = ColorState>
    std::shared_ptr<T> enter(const std::string& key) {
        auto s = controller->stateForKey(key);
        EXPECT_NE(s, nullptr) << key;
        // Goes to the state without performing an action, so the script's transitions play no
        // part. The result is null when the key's state is not a T.
        controller->machine()->setState(s);
        return std::dynamic_pointer_cast<T>(s);
    }
    std::string currentKey() const {
        // The key is empty after the end, when there is no machine, and also between two states,
        // while an exit delay runs.
        auto s = controller->machine() ? controller->machine()->state() : nullptr;
        return s ? s->key() : std::string();
    }
    bool runUntilState(const std::string& key, double timeout) {
        return core::RunLoop::main().runUntil([&] { return currentKey() == key; }, timeout);
    }

    std::shared_ptr<FakeTutorialEditor> editor;
    std::shared_ptr<TutorialController> controller;
};

}  // namespace tutorialtest
