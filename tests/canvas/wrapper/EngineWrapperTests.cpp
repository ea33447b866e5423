// The layer mirror fed with undo event names, the layer operations and attributes as engine
// calls, readiness, drying and the stacked-events counter.

#include <gtest/gtest.h>

#include "canvas/OstrelUserDefaults.h"
#include "engine/host_shim.h"
#include "platform/core/Log.h"
#include "tests/canvas/wrapper/WrapperFixture.h"

using namespace wrappertest;

namespace {

using Names = std::vector<std::string>;

// A new mirror already holds two default entries, but no layer is selected, so the current index
// reads -1 until one is chosen. Opacity is kept in percent in the mirror, so an untouched layer
// reads 100.0.
TEST_F(WrapperTest, StartsWithTwoDefaultLayersAndConfiguresAtLeastOne) {
    EXPECT_EQ(wrapper_->numberOfLayers(), 2);
    EXPECT_EQ(wrapper_->currentLayerIndex(), -1);
    EXPECT_TRUE(wrapper_->isMaskEnabled());
    EXPECT_EQ(wrapper_->layersInfo()[1], BriskoEngineWrapper::defaultLayerInfo());
    EXPECT_EQ(wrapper_->layerOpacityAtIndex(1), 100.0);

    // The capture has to exist before the call below, because the warning is logged while the
    // number of layers is being configured.
    core::LogCapture log;
    wrapper_->configureNumberOfLayers(0);
    EXPECT_EQ(wrapper_->numberOfLayers(), 1);
    EXPECT_TRUE(log.contains("WARNING - min nb of layers = 2, configuration request for 0"));
    wrapper_->configureNumberOfLayers(4);
    EXPECT_EQ(wrapper_->numberOfLayers(), 4);
}

TEST_F(WrapperTest, DuplicateThenUndoAndRedo) {
    makeReady();
    nameAll({"paper", "one", "two"});
    // The value 60 serves as a marker: it differs from the default 100, so the checks below can
    // tell a copied entry from a fresh one.
    wrapper_->setLayerOpacity_atIndex_notify(60, 1, true);
    // The copy goes in directly after its source. With source 1 it becomes entry 2, and "two"
    // moves from 2 to 3.
    wrapper_->duplicateLayerAtIndex(1);
    EXPECT_EQ(names(), (Names{"paper", "one", "one", "two"}));
    EXPECT_EQ(engine_.callsOf("duplicateLayer"), (Names{"duplicateLayer 1"}));

    // The copy is a dictionary of its own.
    wrapper_->setLayerOpacity_atIndex_notify(20, 2, true);
    EXPECT_EQ(wrapper_->layerOpacityAtIndex(1), 60);
    EXPECT_EQ(wrapper_->layerOpacityAtIndex(2), 20);

    // The undo has to drop entry 2, the copy, and keep entry 1. Both are named "one", so the names
    // alone can't show which one went; the opacity check after the redo does, since it would read
    // 20 if entry 1 had been removed.
    wrapper_->onUndoStackUndoEvent(undoArgs("duplicateLayer#1"));
    EXPECT_EQ(names(), (Names{"paper", "one", "two"}));
    wrapper_->onUndoStackRedoEvent(undoArgs("duplicateLayer#1"));
    EXPECT_EQ(names(), (Names{"paper", "one", "one", "two"}));
    EXPECT_EQ(wrapper_->layerOpacityAtIndex(2), 60) << "redo copies entry 1 afresh";
    // Undo and redo mark every layer.
    EXPECT_EQ(document_->marks, (std::vector<int64_t>{0, 1, 2, 3}));
}

// An undone merge can't bring back the old attributes of the two layers, because the event name
// carries just their indexes. Source and target therefore come back as default entries, and the
// other entries keep their dictionaries.
TEST_F(WrapperTest, MergeUndoAndRedoRebuildTheMergedLayers) {
    makeReady();
    // After merging layer 1 into layer 3 of four, three entries are left.
    nameAll({"paper", "keep", "merged"});
    // The source index is 1 and the target index 3, both counted before the merge. Undo has to
    // turn three entries into four: "keep" moves from 1 back to 2, and "merged" is replaced by the
    // default entry at 3.
    wrapper_->onUndoStackUndoEvent(undoArgs("mergeLayer#1#3"));
    EXPECT_EQ(names(), (Names{"paper", "-", "keep", "-"}));
    EXPECT_EQ(wrapper_->layersInfo()[1], BriskoEngineWrapper::defaultLayerInfo());
    EXPECT_EQ(wrapper_->layersInfo()[3], BriskoEngineWrapper::defaultLayerInfo());

    // Redo removes the source entry 1, so the target slides from 3 to 2. A target above the source
    // always needs this shift by one.
    wrapper_->onUndoStackRedoEvent(undoArgs("mergeLayer#1#3"));
    EXPECT_EQ(names(), (Names{"paper", "keep", "-"}));

    // Merging down (layer 3 into 2 of four) leaves [paper, a, merged].
    nameAll({"paper", "a", "merged"});
    // Here the source lies above the target. Undo adds a default entry at 3 and resets entry 2,
    // while redo removes 3 and leaves the target at 2, with no shift.
    wrapper_->onUndoStackUndoEvent(undoArgs("mergeLayer#3#2"));
    EXPECT_EQ(names(), (Names{"paper", "a", "-", "-"}));
    wrapper_->onUndoStackRedoEvent(undoArgs("mergeLayer#3#2"));
    EXPECT_EQ(names(), (Names{"paper", "a", "-"}));
}

// Undo and redo are each run on the same starting mirror, not one after the other, so every row
// states two independent results.
TEST_F(WrapperTest, UndoAndRedoOfEveryNameChangeTheMirror) {
    struct Case {
        const char* event;
        // The "before" names are the input of both directions. For "deleteLayer#1" with {p, b},
        // undo inserts an unnamed entry at 1 and gives {p, -, b}, while redo removes entry 1 and
        // gives {p}.
        Names before, afterUndo, afterRedo;
    };
    const std::vector<Case> cases = {
        {"addLayer#64#48", {"p", "a", "b"}, {"p", "a"}, {"p", "a", "b", "-"}},
        {"deleteLayer#1", {"p", "b"}, {"p", "-", "b"}, {"p"}},
        {"move#1#2", {"p", "b", "a"}, {"p", "a", "b"}, {"p", "a", "b"}},
        {"layer#1#0", {"p", "a"}, {"p", "a"}, {"p", "a"}},
        {"paper", {"p", "a"}, {"p", "a"}, {"p", "a"}},
        {"group#0x55d0", {"p", "a"}, {"p", "a"}, {"p", "a"}},
        // Names that point outside the mirror change nothing.
        {"deleteLayer#7", {"p", "a"}, {"p", "a"}, {"p", "a"}},
        {"duplicateLayer#5", {"p", "a"}, {"p", "a"}, {"p", "a"}},
        {"move#1#9", {"p", "a"}, {"p", "a"}, {"p", "a"}},
        {"mergeLayer#8#9", {"p", "a"}, {"p", "a"}, {"p", "a"}},
        {"deleteLayer#", {"p", "a"}, {"p", "a"}, {"p", "a"}},
    };
    makeReady();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        nameAll(c.before);
        wrapper_->onUndoStackUndoEvent(undoArgs(c.event));
        EXPECT_EQ(names(), c.afterUndo);
        // The mirror is filled again so that the redo doesn't start from what the undo left
        // behind.
        nameAll(c.before);
        wrapper_->onUndoStackRedoEvent(undoArgs(c.event));
        // The redo of a move applies it to the "before" mirror: entry 1 goes to 2.
        EXPECT_EQ(names(), c.afterRedo);
    }
}

// An attribute event names the layer first, then the value before the change, then the value after
// it. Undo writes the first value into the mirror and redo the second.
TEST_F(WrapperTest, AttributeEventsSetTheValueBeforeOnUndoAndAfterOnRedo) {
    makeReady();
    wrapper_->configureNumberOfLayers(3);
    // Opacity travels in the event name as the integer form of a float between 0 and 1, while the
    // mirror holds percent. So 0.5f has to come back as 50.0.
    const std::string opacity =
        "setLayerOpacity#1#" + std::to_string(floatBits(0.5f)) + "#" + std::to_string(floatBits(0.7f));
    wrapper_->onUndoStackUndoEvent(undoArgs(opacity));
    EXPECT_EQ(wrapper_->layerOpacityAtIndex(1), 50.0);
    wrapper_->onUndoStackRedoEvent(undoArgs(opacity));
    // The float is widened to double before it is multiplied. 0.7f is slightly below 0.7, which
    // gives about 69.9999988; a multiplication in float would round to 70 and fail this exact
    // comparison.
    EXPECT_EQ(wrapper_->layerOpacityAtIndex(1), double(0.7f) * 100.0);
    EXPECT_NEAR(wrapper_->layerOpacityAtIndex(1), 69.9999988, 1e-7);

    // Layer 2 changes from 0 (shown) to 1 (hidden), so undo shows it and redo hides it.
    wrapper_->onUndoStackUndoEvent(undoArgs("hideLayer#2#0#1"));
    EXPECT_FALSE(wrapper_->isLayerHiddenAtIndex(2));
    wrapper_->onUndoStackRedoEvent(undoArgs("hideLayer#2#0#1"));
    EXPECT_TRUE(wrapper_->isLayerHiddenAtIndex(2));

    wrapper_->onUndoStackUndoEvent(undoArgs("setLayerCompositingMode#1#2#1"));
    EXPECT_EQ(wrapper_->layerBlendModeAtIndex(1), 2);
    wrapper_->onUndoStackRedoEvent(undoArgs("setLayerCompositingMode#1#2#1"));
    EXPECT_EQ(wrapper_->layerBlendModeAtIndex(1), 1);
}

// Events that change a layer in place mark that layer alone. Events that shift positions mark from
// the lowest affected index to the top: with four layers, "mergeLayer#3#1" marks 1, 2 and 3, and
// "duplicateLayer#2" marks 2 and 3.
TEST_F(WrapperTest, PushedEventsMarkTheirLayers) {
    struct Case {
        std::string event;
        std::vector<int64_t> marks;
    };
    const std::vector<Case> cases = {
        {"layer#2#0", {2}},
        {"layer#4294967294#1", {}},  // the wet layer is no layer of the drawing
        {"addLayer#64#48", {3}},
        {"deleteLayer#1", {1, 2, 3}},
        {"mergeLayer#3#1", {1, 2, 3}},
        {"flipLayerH#2", {2}},
        {"flipLayerV#1", {1}},
        {"duplicateLayer#2", {2, 3}},
        {"move#3#1", {1, 2, 3}},
        {"hideLayer#1#0#1", {1}},
        {"setLayerCompositingMode#2#0#1", {2}},
        {"setLayerOpacity#3#1065353216#1056964608", {3}},
        {"paper", {}},
        {"group#0x1234", {}},
    };
    makeReady();
    // The expected marks depend on this count: "addLayer" marks the last index, 3, and the ranges
    // in the table end there too.
    wrapper_->configureNumberOfLayers(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        document_->marks.clear();
        // The counter runs on through all the cases, so each one is compared with its own starting
        // value. Events that mark nothing, such as "paper" and "group", are counted as well.
        const int64_t before = wrapper_->stackedEvents();
        wrapper_->onUndoStackStackEvent(undoArgs(c.event));
        EXPECT_EQ(document_->marks, c.marks);
        EXPECT_EQ(wrapper_->stackedEvents(), before + 1);
    }
    // A layer already marked is not marked twice.
    document_->marks = {2};
    wrapper_->onUndoStackStackEvent(undoArgs("layer#2#0"));
    EXPECT_EQ(document_->marks, (std::vector<int64_t>{2}));
}

// The counter follows the events that exist on the undo stack, done or undone. Marks may go only
// when it reaches 0, since until then some change may still need them.
TEST_F(WrapperTest, DestroyedEventsClearTheMarksOnlyWithTheLastEvent) {
    makeReady();
    // Three strokes, one undone; the next stroke destroys the undone event.
    for (int i = 0; i < 3; ++i) wrapper_->onUndoStackStackEvent(undoArgs("layer#1#0"));
    EXPECT_EQ(wrapper_->stackedEvents(), 3);
    // An undo doesn't lower the counter, because the event can still be redone. Only the unstack
    // notice below takes it from 3 to 2.
    wrapper_->onUndoStackUndoEvent(undoArgs("layer#1#0"));
    wrapper_->onUndoStackUnstackEvent(undoArgs("layer#1#0"));
    EXPECT_EQ(wrapper_->stackedEvents(), 2);
    EXPECT_FALSE(document_->marks.empty());
    wrapper_->onUndoStackUnstackEvent(undoArgs("layer#1#0"));
    EXPECT_FALSE(document_->marks.empty());
    wrapper_->onUndoStackUnstackEvent(undoArgs("layer#1#0"));
    EXPECT_EQ(wrapper_->stackedEvents(), 0);
    EXPECT_TRUE(document_->marks.empty());

    // Out of step (more destroyed than pushed): the counter stays at 0 and keeps new marks.
    document_->marks = {1};
    wrapper_->onUndoStackUnstackEvent(undoArgs("layer#1#0"));
    EXPECT_EQ(wrapper_->stackedEvents(), 0);
    EXPECT_EQ(document_->marks, (std::vector<int64_t>{1}));
    // Setting the counter directly is held to the same lower bound, so -4 is stored as 0.
    wrapper_->setStackedEvents(-4);
    EXPECT_EQ(wrapper_->stackedEvents(), 0);
}

// Guards the order in which a drawing is replaced. Unstack notices for the old drawing arrive
// after the counter is zeroed, and they must not leave a debt that the new drawing's strokes would
// first have to pay off.
TEST_F(WrapperTest, EngineResetDoesNotLeaveTheCounterBehindTheUndoStack) {
    makeReady();
    for (int i = 0; i < 3; ++i) wrapper_->onUndoStackStackEvent(undoArgs("layer#1#0"));
    // The canvas loads another drawing: not ready, counter zeroed, then the engine's reset
    // destroys the three events of the old drawing.
    wrapper_->setReady(false);
    wrapper_->setStackedEvents(0);
    for (int i = 0; i < 3; ++i) wrapper_->onUndoStackUnstackEvent(undoArgs("layer#1#0"));
    wrapper_->engineDidReset();
    EXPECT_EQ(wrapper_->stackedEvents(), 0);

    // The new drawing: two strokes, the first destroyed (say by the stack's limit). Its
    // second stroke is still to be saved.
    document_->marks.clear();
    wrapper_->setReady(true);
    wrapper_->onUndoStackStackEvent(undoArgs("layer#1#0"));
    wrapper_->onUndoStackStackEvent(undoArgs("layer#1#0"));
    wrapper_->onUndoStackUnstackEvent(undoArgs("layer#1#0"));
    // Two pushed and one destroyed leave 1. Had the three old notices been subtracted, the count
    // would have started at -3, and the mark of the remaining stroke could have been lost.
    EXPECT_EQ(wrapper_->stackedEvents(), 1);
    EXPECT_EQ(document_->marks, (std::vector<int64_t>{1}));
}

// The fixture's wrapper starts out not ready, and makeReady() is left out on purpose here. Both
// the undo of "addLayer" and the redo of "deleteLayer#1" would otherwise remove "a" from this
// mirror.
TEST_F(WrapperTest, UndoNoticesAreIgnoredWhileNotReady) {
    nameAll({"p", "a"});
    wrapper_->onUndoStackStackEvent(undoArgs("addLayer#64#48"));
    wrapper_->onUndoStackUndoEvent(undoArgs("addLayer#64#48"));
    wrapper_->onUndoStackRedoEvent(undoArgs("deleteLayer#1"));
    EXPECT_EQ(wrapper_->stackedEvents(), 0);
    EXPECT_EQ(names(), (Names{"p", "a"}));
    EXPECT_TRUE(document_->marks.empty());
}

TEST_F(WrapperTest, BecomingReadyLoadsTheCurrentPresetAndTakesTheUndoEvents) {
    // Declared first so that it is destroyed last, after the defaults whose file lies inside the
    // directory.
    wrappertest::TempDir home;
    core::UserDefaults storeDefaults(home.path() / "store.plist");
    // The store gets an engine of its own, so that calls it makes on a key change don't show up in
    // engine_.calls, which is compared in full below.
    auto storeEngine = std::make_shared<testsupport::RecordingEngine>();
    auto store = core::make<OstrelUserDefaults>(storeDefaults, storeEngine);
    wrapper_->setSettingsStore(store);

    struct Case {
        std::string key, loaded;
    };
    // The first key is loaded as it stands, including its inner ".02". In the second, ".02" is the
    // last extension and gives way to ".xml".
    for (const Case& c : std::vector<Case>{{"xmls/pen.02.xml", "xmls/pen.02.xml"}, {"xmls/fill.02", "xmls/fill.xml"}}) {
        SCOPED_TRACE(c.key);
        engine_.calls.clear();
        store->setKey(c.key);
        wrapper_->setReady(true);
        // The order matters to this check: the preset is loaded first, and only then does the
        // wrapper register as undo listener.
        EXPECT_EQ(engine_.calls, (Names{"loadPreset \"" + c.loaded + "\"", "setUndoListener"}));
        EXPECT_EQ(engine_.lastListener, wrapper_);
        wrapper_->setReady(true);  // unchanged: nothing
        EXPECT_EQ(engine_.calls.size(), 2u);
        // The load happens on the change from not ready to ready, so the next case needs the
        // wrapper to be not ready again.
        wrapper_->setReady(false);
    }

    // Events reaching the store before the wrapper is the listener are passed on.
    wrapper_->setReady(true);
    // The event is handed to the store, not to the wrapper. The wrapper's counter going from 0 to
    // 1 shows that it was forwarded.
    store->onUndoStackStackEvent(undoArgs("layer#1#0"));
    EXPECT_EQ(wrapper_->stackedEvents(), 1);
}

TEST_F(WrapperTest, SelectingALayerStoresTheEnginesIndexClampsAndDries) {
    makeReady();
    wrapper_->configureNumberOfLayers(3);
    // This is the index the recording engine reports as its own. The wrapper compares the
    // requested index with it and, when they agree, just stores the value.
    engine_.engineLayer = 1;
    wrapper_->setCurrentLayerIndex(1);  // the engine has it already: nothing, not even a dry
    EXPECT_TRUE(engine_.calls.empty());
    EXPECT_EQ(wrapper_->currentLayerIndex(), 1);

    engine_.wet = true;
    // With three layers the highest index is 2, so 7 becomes 2. Drying comes before the switch, so
    // the wet paint is settled while the previous layer is still selected.
    wrapper_->setCurrentLayerIndex(7);
    EXPECT_EQ(engine_.calls, (Names{"needsDrying", "dry", "setCurrentLayerIndex 2"}));
    EXPECT_EQ(wrapper_->currentLayerIndex(), 2);
    EXPECT_EQ(editor_->view->draws, 1) << "the wet paint is drawn at once";

    engine_.calls.clear();
    // A negative index is raised to 0, the paper layer.
    wrapper_->setCurrentLayerIndex(-3);
    EXPECT_EQ(engine_.callsOf("setCurrentLayerIndex"), (Names{"setCurrentLayerIndex 0"}));

    // With an empty mirror the engine never gets an index.
    engine_.calls.clear();
    // The engine's index must differ from the requested 0. Otherwise the call would end early
    // because nothing changes, and the empty mirror would go untested.
    engine_.engineLayer = -1;
    wrapper_->setLayersInfo({});
    wrapper_->setCurrentLayerIndex(0);
    EXPECT_TRUE(engine_.callsOf("setCurrentLayerIndex").empty());
    wrapper_->addLayer();
    EXPECT_TRUE(engine_.callsOf("addLayer").empty());
}

// The completion must run exactly once in each case, whether or not there is anything to dry,
// because callers hang their next step on it.
TEST_F(WrapperTest, DryingRunsTheCompletionLast) {
    std::vector<std::string> order;
    // Draws and completions are written to one list, so their relative order can be checked.
    editor_->view->onDraw = [&] { order.push_back("draw"); };
    // Not ready: nothing is dried, the completion runs at once.
    engine_.wet = true;
    wrapper_->dryIfNeededWithCompletion([&] { order.push_back("done"); });
    EXPECT_EQ(order, (Names{"done"}));
    EXPECT_TRUE(engine_.callsOf("dry").empty());

    makeReady();
    order.clear();
    // The paint is still wet, because the call above left the engine alone. This time it is dried
    // and drawn before the completion runs.
    wrapper_->dryIfNeededWithCompletion([&] { order.push_back("done"); });
    EXPECT_EQ(engine_.callsOf("dry"), (Names{"dry"}));
    EXPECT_EQ(order, (Names{"draw", "done"}));

    order.clear();
    engine_.calls.clear();
    // A sticker that is still pending is settled by dropping it, and the completion again waits
    // for the draw.
    engine_.sticker = true;
    wrapper_->dryIfNeededWithCompletion([&] { order.push_back("done"); });
    EXPECT_EQ(engine_.callsOf("dropSticker"), (Names{"dropSticker"}));
    EXPECT_EQ(order, (Names{"draw", "done"}));
}

TEST_F(WrapperTest, RedrawNowInsideAFrameBecomesARequest) {
    makeReady();
    engine_.wet = true;
    {
        // While this scope lives, the code counts as running inside a host callback. The paint is
        // still dried, but the view is only flagged with needsDisplay instead of being drawn from
        // within the callback.
        HostCallbackScope inCallback(nullptr);
        wrapper_->dryIfNeeded();
    }
    EXPECT_EQ(engine_.callsOf("dry").size(), 1u);
    EXPECT_EQ(editor_->view->draws, 0);
    EXPECT_TRUE(editor_->view->needsDisplay);
}

TEST_F(WrapperTest, LayerOperationsChangeEngineAndMirror) {
    makeReady();
    nameAll({"p", "a", "b", "c"});
    // The engine already reports 3, so selecting 3 below stores the index without an engine call.
    // The first recorded setCurrentLayerIndex is therefore the one made by the delete.
    engine_.engineLayer = 3;
    wrapper_->setCurrentLayerIndex(3);

    // Removing entry 1 moves "c" from 3 to 2, and the selection has to move with it, hence the
    // engine call with index 2.
    wrapper_->deleteLayerAtIndex(1);
    EXPECT_EQ(names(), (Names{"p", "b", "c"}));
    EXPECT_EQ(engine_.callsOf("deleteLayer"), (Names{"deleteLayer 1"}));
    EXPECT_EQ(engine_.callsOf("setCurrentLayerIndex"), (Names{"setCurrentLayerIndex 2"}));

    wrapper_->moveLayerFrom_toIndex(1, 2);
    EXPECT_EQ(names(), (Names{"p", "c", "b"}));
    EXPECT_EQ(engine_.callsOf("moveLayer"), (Names{"moveLayer 1 2"}));

    wrapper_->addLayer();
    EXPECT_EQ(names(), (Names{"p", "c", "b", "-"}));
    EXPECT_EQ(engine_.callsOf("addLayer"), (Names{"addLayer 1"}));

    // Source 1 ("c") disappears and the target slides from 3 to 2, so three entries remain.
    wrapper_->mergeLayerAtIndex_withLayerAtIndex(1, 3);
    EXPECT_EQ(names(), (Names{"p", "b", "-"}));
    EXPECT_EQ(engine_.callsOf("mergeLayers"), (Names{"mergeLayers 1 3"}));

    nameAll({"p", "a", "b", "c"});
    engine_.calls.clear();
    // Merging down takes the layer below as target, here 2 into 1. The merged entry starts again
    // as a default one, so the name "a" is lost, "c" moves to 2, and the merged layer 1 becomes
    // the selected one.
    wrapper_->mergeLayerDownAtIndex(2);
    EXPECT_EQ(names(), (Names{"p", "-", "c"}));
    EXPECT_EQ(engine_.callsOf("mergeLayers"), (Names{"mergeLayers 2 1"}));
    EXPECT_EQ(engine_.callsOf("setCurrentLayerIndex"), (Names{"setCurrentLayerIndex 1"}));

    // Clearing the calls here limits the needsDrying count below to the erase and the resize.
    engine_.calls.clear();
    wrapper_->eraseLayerAtIndex(1);
    wrapper_->resizeLayer(2);
    EXPECT_EQ(engine_.callsOf("eraseLayer"), (Names{"eraseLayer 1 1"}));
    EXPECT_EQ(engine_.callsOf("createStickerFromLayer"), (Names{"createStickerFromLayer 2"}));
    // Every operation dries first.
    EXPECT_EQ(engine_.callsOf("needsDrying").size(), 2u);
}

// Three entries make 0 to 2 the valid indexes. Entry 0 is the paper: it can't be deleted, merged
// away or moved, and no layer can be moved beneath it.
TEST_F(WrapperTest, LayerOperationsOutsideTheMirrorAreRefused) {
    makeReady();
    nameAll({"p", "a", "b"});
    const std::vector<std::pair<const char*, std::function<void()>>> ops = {
        {"duplicate 3", [&] { wrapper_->duplicateLayerAtIndex(3); }},
        {"delete paper", [&] { wrapper_->deleteLayerAtIndex(0); }},
        {"delete 3", [&] { wrapper_->deleteLayerAtIndex(3); }},
        {"erase 9", [&] { wrapper_->eraseLayerAtIndex(9); }},
        {"merge paper", [&] { wrapper_->mergeLayerAtIndex_withLayerAtIndex(0, 1); }},
        {"merge into 5", [&] { wrapper_->mergeLayerAtIndex_withLayerAtIndex(1, 5); }},
        {"merge from 5", [&] { wrapper_->mergeLayerAtIndex_withLayerAtIndex(5, 1); }},
        {"merge into itself", [&] { wrapper_->mergeLayerAtIndex_withLayerAtIndex(2, 2); }},
        {"merge paper down", [&] { wrapper_->mergeLayerDownAtIndex(0); }},
        {"merge 3 down", [&] { wrapper_->mergeLayerDownAtIndex(3); }},
        {"move paper", [&] { wrapper_->moveLayerFrom_toIndex(0, 2); }},
        {"move under paper", [&] { wrapper_->moveLayerFrom_toIndex(2, 0); }},
        {"move to 4", [&] { wrapper_->moveLayerFrom_toIndex(1, 4); }},
        {"move in place", [&] { wrapper_->moveLayerFrom_toIndex(1, 1); }},
        {"resize 3", [&] { wrapper_->resizeLayer(3); }},
        {"name 3", [&] { wrapper_->setLayerName_atIndex(core::Value("x"), 3); }},
        {"name -1", [&] { wrapper_->setLayerName_atIndex(core::Value("x"), -1); }},
        {"hide 3", [&] { wrapper_->setLayerHidden_atIndex(true, 3); }},
        {"lock 3", [&] { wrapper_->setLayerAlphaLocked_atIndex(true, 3); }},
        {"opacity 3", [&] { wrapper_->setLayerOpacity_atIndex_notify(10, 3, true); }},
        {"mode 3", [&] { wrapper_->setLayerBlendMode_atIndex(1, 3); }},
    };
    for (const auto& [what, op] : ops) {
        SCOPED_TRACE(what);
        engine_.calls.clear();
        op();
        // No call at all may be recorded, not even needsDrying, so the index check has to come
        // before the drying step.
        EXPECT_TRUE(engine_.calls.empty());
        EXPECT_EQ(names(), (Names{"p", "a", "b"}));
    }
    core::LogCapture log;
    // Reads outside the mirror return a fixed fallback and log the index with the layer count
    // instead of failing.
    EXPECT_FALSE(wrapper_->isLayerHiddenAtIndex(3));
    EXPECT_FALSE(wrapper_->isLayerAlphaLockedAtIndex(3));
    EXPECT_EQ(wrapper_->layerOpacityAtIndex(3), 1);
    EXPECT_EQ(wrapper_->layerBlendModeAtIndex(3), 0);
    EXPECT_TRUE(log.contains("layer index out of bounds : 3 - 3 layers"));
    // A missing layer yields an empty string; the "Layer N" default is made only for entries that
    // exist.
    EXPECT_EQ(wrapper_->getNameForLayerAtIndex(3), "");
    EXPECT_FALSE(wrapper_->asLayerNameAtIndex(-1));
}

TEST_F(WrapperTest, AttributeSettersUpdateMirrorAndEngine) {
    makeReady();
    wrapper_->configureNumberOfLayers(3);
    // Attribute setters don't dry first, unlike the layer operations, so the full call list below
    // has one engine call per setter.
    wrapper_->setLayerHidden_atIndex(true, 1);
    wrapper_->setLayerAlphaLocked_atIndex_refresh(true, 2, false);
    wrapper_->setLayerBlendMode_atIndex(2, 1);
    EXPECT_TRUE(wrapper_->isLayerHiddenAtIndex(1));
    EXPECT_TRUE(wrapper_->isLayerAlphaLockedAtIndex(2));
    EXPECT_EQ(wrapper_->layerBlendModeAtIndex(1), 2);
    EXPECT_EQ(engine_.calls, (Names{"setLayerHidden 1 1", "setLayerAlphaLocked 2 1", "setLayerCompositingMode 1 2"}));
    EXPECT_EQ(editor_->view->requests, 2) << "the refresh-less setter requests no draw";
    EXPECT_EQ(editor_->view->draws, 0);

    // A slider: live values change the engine only; the final value spans one undo step from
    // the stored value.
    engine_.calls.clear();
    // Percent becomes a fraction for the engine: 70 is sent as 0.700000. Without notify the mirror
    // keeps the stored 100, which the final call needs as its starting point.
    wrapper_->setLayerOpacity_atIndex_notify(70, 1, false);
    wrapper_->setLayerOpacity_atIndex_notify(40, 1, false);
    EXPECT_EQ(wrapper_->layerOpacityAtIndex(1), 100);
    // The engine currently stands at the live value 0.4. It is first put back to the stored 1.0
    // without notify, then set to 0.4 with it, so the undo step runs from 100 to 40 and not from
    // 40 to 40.
    wrapper_->setLayerOpacity_atIndex_notify(40, 1, true);
    EXPECT_EQ(wrapper_->layerOpacityAtIndex(1), 40);
    EXPECT_EQ(engine_.calls, (Names{"setLayerOpacity 1 0 0.700000", "setLayerOpacity 1 0 0.400000",
                                    "setLayerOpacity 1 0 1.000000", "setLayerOpacity 1 1 0.400000"}));
}

TEST_F(WrapperTest, UnnamedLayersGetAndKeepADefaultName) {
    wrapper_->configureNumberOfLayers(3);
    EXPECT_FALSE(wrapper_->asLayerNameAtIndex(2));
    // Reading the name of an unnamed layer also writes to the mirror: the default built from the
    // index is stored, so the layer counts as named from then on.
    EXPECT_EQ(wrapper_->getNameForLayerAtIndex(2), "Layer 2");
    EXPECT_TRUE(wrapper_->asLayerNameAtIndex(2));
    // An empty name counts as no name, so the next read builds and stores the default again.
    wrapper_->setLayerName_atIndex(core::Value(""), 1);
    EXPECT_FALSE(wrapper_->asLayerNameAtIndex(1));
    EXPECT_EQ(wrapper_->getNameForLayerAtIndex(1), "Layer 1");
    wrapper_->setLayerName_atIndex(core::Value("Sky"), 1);
    EXPECT_EQ(wrapper_->getNameForLayerAtIndex(1), "Sky");
}

}  // namespace
