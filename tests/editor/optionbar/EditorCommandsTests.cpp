// The editor's replay set-up (target size, orientation, the centring modes, touches off until
// the replay ends) and the tutorial modes' touchable bars.

#include <gtest/gtest.h>

#include "editor/EditorReplay.h"
#include "tests/editor/EditorFixture.h"

using namespace editortest;

// Checks the replay arithmetic with plain numbers first, then the editor itself over an engine
// that records its calls as text. A replay turns touches off, hands the engine its offset, target
// size and orientation, and gives touches back when the canvas reports the end. The tutorial tests
// depend on a tutorial controller being set, since modes have no effect without one. The screen
// orientation and the colour bar's handler outlive a single editor, so the tests that change them
// put them back.
TEST(EditorReplay, TargetSizeOrientationAndCentringModes) {
    // The result follows from the shorter side: 1000 / 1536 * 1000 = 651.04 gives 651 whichever
    // way the document lies, and 1000 / 768 * 1000 = 1302.08 gives 1302. An empty size gives 0
    // instead of a division by zero.
    EXPECT_EQ(editorreplay::targetSize({1536, 2048}), 651);
    EXPECT_EQ(editorreplay::targetSize({2048, 1536}), 651);
    EXPECT_EQ(editorreplay::targetSize({768, 1024}), 1302);
    EXPECT_EQ(editorreplay::targetSize({0, 0}), 0);

    // An interface orientation and the kind of device go in; an empty result means that the
    // orientation has no replay counterpart.
    struct O {
        int interface;
        bool pad;
        std::optional<int> replay;
    };
    // Tablet and phone differ at 2, which only the tablet can replay, and at 3, which is 3 on the
    // tablet but 1 on the phone. The last two rows show values outside 1 to 4 falling back to 0.
    for (const O& o : {O{1, true, 0}, O{1, false, 0}, O{2, true, 2}, O{2, false, std::nullopt}, O{3, true, 3},
                       O{3, false, 1}, O{4, true, 1}, O{4, false, 1}, O{0, true, 0}, O{5, false, 0}}) {
        SCOPED_TRACE(::testing::Message() << o.interface << (o.pad ? " pad" : " phone"));
        EXPECT_EQ(editorreplay::replayOrientation(o.interface, o.pad), o.replay);
    }

    const gfx::Size drawable{1536, 2048}, document{1536, 2048};
    struct M {
        int mode;
        gfx::Rect frame;
        gfx::Point expected;
    };
    const gfx::Point given{10, 20};
    // Mode 0 returns the given point and unknown modes return zero. In the second row of mode 2
    // the drawable's middle is 768, 1024: (768 - 100) * 1536 / 768 / 2 = 668, and (1024 - 50) * 2
    // / 2 = 974. Mode 1 subtracts its halved result from the given point, so 10 - (-442 / 2) =
    // 231.
    const M modes[] = {
        {0, {{0, 0}, {1536, 2048}}, given},
        // On the visible canvas: the drawable's middle in the frame, in points (k = 2).
        {2, {{0, 0}, {1536, 2048}}, {384, 512}},
        {2, {{100, 50}, {768, 1024}}, {668, 974}},
        // On the document: h = 1000 / 1536 * 1000 / 2 = 325.5, trunc(325.5 - 768) = -442,
        // trunc(325.5 - 1024) = -698, over the screen scale 2.
        {1, {{0, 0}, {1536, 2048}}, {10 + 221, 20 + 349}},
        {3, {{0, 0}, {1536, 2048}}, {0, 0}},
        {-1, {{0, 0}, {1536, 2048}}, {0, 0}},
    };
    for (const M& m : modes) {
        SCOPED_TRACE(m.mode);
        const gfx::Point p = editorreplay::offset(m.mode, given, drawable, m.frame, 768, document, 2);
        EXPECT_DOUBLE_EQ(p.x, m.expected.x);
        EXPECT_DOUBLE_EQ(p.y, m.expected.y);
    }
}

namespace {

// Adds the replay setters to the recorded calls; the tests match these strings, so their wording
// and spacing count.
class ReplayEngine : public RecordingEngine {
public:
    void setReplayOffset(int x, int y) override {
        calls.push_back("replayOffset " + std::to_string(x) + " " + std::to_string(y));
    }
    void setReplayTargetSize(int w, int h) override {
        calls.push_back("replayTarget " + std::to_string(w) + " " + std::to_string(h));
    }
    void setReplayOrientation(int o) override { calls.push_back("replayOrientation " + std::to_string(o)); }
};

class EditorCommands : public EditorTest {};

}  // namespace

TEST_F(EditorCommands, AReplayIsSetUpAndTouchesComeBackAtItsEnd) {
    // Has to be set before makeEditor, which builds the editor on the engine made here.
    engineFactory = [] { return std::make_shared<ReplayEngine>(); };
    makeEditor();
    auto canvas = editor->canvas();
    ASSERT_TRUE(canvas);
    canvas->setDocumentSize({1536, 2048});
    std::vector<std::string> heard;
    editor->tutorialController = core::make<ui::ViewController>();
    editor->tutorialDidFinishReplay = [&heard](const std::string& f) { heard.push_back(f); };
    ui::Screen::mainScreen().setInterfaceOrientation(ui::InterfaceOrientation::Portrait);
    // Drops the calls made while the editor was built and the document sized, so the counts below
    // belong to the replays alone.
    engine->calls.clear();
    // No such file is needed: the set-up is done all the same, and the test reports the end itself
    // further down.
    editor->replayFile_offset_eraseLayer("no-such-replay.rec", {12.7, -3.9}, true);
    EXPECT_FALSE(editor->view()->isUserInteractionEnabled());
    EXPECT_EQ(editor->lastReplay, "no-such-replay.rec");
    EXPECT_EQ(engine->count("erase 0 1"), 1u) << "the erase is undoable";
    // The offset truncated toward zero, the target size for the document, the orientation.
    EXPECT_EQ(engine->count("replayOffset 12 -3"), 1u);
    EXPECT_EQ(engine->count("replayTarget 651 651"), 1u);
    EXPECT_EQ(engine->count("replayOrientation 0"), 1u) << ::testing::PrintToString(engine->calls);
    // Held the other way on a tablet: the engine's orientation 3.
    ui::Screen::mainScreen().setInterfaceOrientation(ui::InterfaceOrientation::LandscapeRight);
    editor->replayFile_offset_eraseLayer("no-such-replay.rec", {0, 0}, false);
    EXPECT_EQ(engine->count("replayOrientation 3"), 1u);
    // The calls were not cleared between the replays, so this one is the first replay's erase.
    EXPECT_EQ(engine->count("erase"), 1u) << "no erase asked";
    // The screen is shared with other tests and must not stay turned.
    ui::Screen::mainScreen().setInterfaceOrientation(ui::InterfaceOrientation::Portrait);
    editor->viewDidFinishReplay(*canvas);
    EXPECT_TRUE(editor->view()->isUserInteractionEnabled());
    EXPECT_EQ(heard, std::vector<std::string>{"no-such-replay.rec"});
}

TEST_F(EditorCommands, TutorialModesSetWhatTheBarsLetTheUserTouch) {
    makeEditor();
    auto toolBar = editor->toolBarView(), optionBar = editor->optionBarView();
    ASSERT_TRUE(toolBar && optionBar);
    // Without a tutorial every mode is 0: both bars stay touchable.
    editor->setCurrentTutorialMode(4);
    EXPECT_EQ(editor->currentTutorialMode(), 0);
    EXPECT_TRUE(toolBar->isUserInteractionEnabled());
    EXPECT_TRUE(optionBar->isUserInteractionEnabled());

    editor->tutorialController = core::make<ui::ViewController>();
    struct Row {
        int64_t mode;
        bool toolBar, optionBar;
    };
    // The order matters. Mode 3 comes again just before 7 so that the tool bar is on and the
    // option bar off; the last row then proves that 7 changes neither.
    const Row rows[] = {{1, false, false}, {3, true, false}, {0, true, true}, {2, false, false}, {4, false, false},
                        {5, false, false}, {6, false, false}, {3, true, false},
                        // Above 6: stored, the bars left as they are.
                        {7, true, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        editor->setCurrentTutorialMode(r.mode);
        EXPECT_EQ(editor->currentTutorialMode(), r.mode);
        EXPECT_EQ(toolBar->isUserInteractionEnabled(), r.toolBar);
        EXPECT_EQ(optionBar->isUserInteractionEnabled(), r.optionBar);
    }
}

TEST_F(EditorCommands, TheColourBarMovesUnlessThePreferenceKeepsItAndTheCallIsNotForced) {
    makeEditor();
    std::vector<std::string> moves;
    // The handler is static, shared by all editors; it records each move in place of a real colour
    // bar.
    OstrelViewController::setColorBarPresenting(
        [&moves](OstrelViewController&, bool show, bool animated) {
            moves.push_back(std::string(show ? "show" : "hide") + (animated ? " animated" : ""));
        });
    struct Row {
        bool displayColors, force, show;
        const char* move;  // null: nothing
    };
    // The bar moves when the preference is off or the call is forced; only an unforced call with
    // the preference on does nothing.
    const Row rows[] = {
        {false, false, true, "show animated"}, {false, false, false, "hide animated"},
        {false, true, false, "hide animated"}, {true, false, false, nullptr},
        {true, false, true, nullptr},          {true, true, false, "hide animated"},
        {true, true, true, "show animated"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "displayColors " << r.displayColors << " force " << r.force << " show "
                                          << r.show);
        store->setDisplayColors(r.displayColors);
        // Setting the preference can move the bar by itself, so those moves are dropped before the
        // call under test.
        moves.clear();
        editor->show_colorSelectorAnimated_force(r.show, true, r.force);
        if (r.move) {
            EXPECT_EQ(moves, std::vector<std::string>{r.move});
        } else {
            EXPECT_TRUE(moves.empty());
        }
    }
    // Turning the preference off or on moves the bar at once, forced.
    moves.clear();
    // The last row left the preference on, so this is a real change.
    store->setDisplayColors(false);
    // Stops the test here if nothing moved, since back() on an empty vector is undefined.
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), "hide animated");
    store->setDisplayColors(true);
    EXPECT_EQ(moves.back(), "show animated");
    // The handler holds a reference to the local list, so it has to go before the list does.
    OstrelViewController::setColorBarPresenting(nullptr);
}
