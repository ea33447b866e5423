// The drawing and eraser slots: preset keys and files, the answer to the engine's preset
// loads, brush values per preset, fill-pattern values, custom patterns, the saved tool.

#include "SettingsFixture.h"

using namespace settingstest;
namespace keys = settings;

namespace {

// A notification without a boxed number gives -1, so a missing object fails the caller's
// comparison with tool 3 instead of dereferencing a null pointer.
int64_t toolNumber(const Posted& p) {
    auto n = core::as<BoxedNumber>(p.object);
    return n ? n->integerValue() : -1;
}

}  // namespace

// The two digits in a key are the size plus one: brush 3 at tip 2 gives brush.03, and a listed
// size past the tips is held to the last tip. For the fill tool the number counts patterns, so
// pattern 11 gives the key fill.12 while the file asked of the engine stays xmls/fill.xml. That
// split is why key and file are compared separately.
TEST_F(SettingsTest, PresetKeysAndFiles) {
    struct Row {
        const char* what;
        uint64_t tool;
        int64_t size;  // set on the tool's record before choosing it; -1 keeps the list's
        const char* key;
        const char* file;
    };
    const Row rows[] = {
        {"brush at tip 2", 3, -1, "xmls/brush.03.xml", "xmls/brush.03.xml"},
        {"brush at tip 0", 0, -1, "xmls/pencil.01.xml", "xmls/pencil.01.xml"},
        {"a listed size past the tips is clamped", 10, -1, "xmls/chalk.03.xml", "xmls/chalk.03.xml"},
        {"fill at size 1", 7, -1, "xmls/fill.02.xml", "xmls/fill.xml"},
        // The fill tool's size is a pattern index: pattern 11 keeps its own key.
        {"fill at pattern 11", 7, 11, "xmls/fill.12.xml", "xmls/fill.xml"},
        {"text tool takes a tip for its key", 13, -1, "xmls/text.03.xml", "xmls/text.03.xml"},
    };
    // One launch serves the whole table and no load is answered between rows, so key and request
    // must follow from the choice alone.
    OstrelUserDefaults& s = launch();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The size has to be on the tool's record before the choice, because choosing the tool
        // reads it: with 11 set here, setTool0(7) arrives at fill.12.
        if (r.size >= 0) s.tools()[r.tool]->setSize(r.size);
        // Clearing just before the choice lets the exact comparison of loads also prove that one
        // file is asked for and no more.
        spy_.clear();
        s.setTool0(r.tool);
        EXPECT_EQ(s.key(), r.key);
        EXPECT_EQ(spy_.loads, std::vector<std::string>{r.file});
        EXPECT_EQ(spy_.lastListener, store_);
        EXPECT_FALSE(s.currentTool());
    }
    spy_.clear();
    // The eraser slot has its own tool and size. Eraser 4 is at size 1, hence eraser.02, and
    // currentTool turns true while this slot is the active one. The setSize(0) below therefore
    // changes the eraser and loads eraser.01.
    s.setTool1(4);
    EXPECT_EQ(s.key(), "xmls/eraser.02.xml");
    EXPECT_EQ(spy_.loads, std::vector<std::string>{"xmls/eraser.02.xml"});
    EXPECT_EQ(s.size(), 1);
    EXPECT_TRUE(s.currentTool());
    spy_.clear();
    s.setSize(0);
    EXPECT_EQ(spy_.loads, std::vector<std::string>{"xmls/eraser.01.xml"});
    EXPECT_EQ(s.eraserSize(), 0);
}

// A choice works in two halves: setTool0 changes the size and requests the load, and the engine's
// answer releases the other notifications. The fixture's log_ holds the order of outgoing calls,
// the local log holds what was posted.
TEST_F(SettingsTest, ChoosingAToolAnnouncesItsSizeAtOnceAndTheToolAfterTheLoad) {
    OstrelUserDefaults& s = launch();
    NotificationLog log;
    log_->clear();
    s.setTool0(3);
    EXPECT_EQ(s.size(), 2);
    // After launch the slot holds tool 1, so choosing tool 3 moves 1 into previousTool0.
    EXPECT_EQ(s.previousTool0(), 1u);
    EXPECT_EQ(*log_, (std::vector<std::string>{"updateColor", "load xmls/brush.03.xml"}))
        << "the editor sends the tool's colour before the load";
    EXPECT_EQ(log.count(keys::kSizeDidChange), 1u);
    EXPECT_EQ(log.count(keys::kTool0DidChange), 0u);
    log.clear();
    answer(loadedAnswer(0.5f, 0.8f, 0.6f, 2));
    std::vector<std::string> names = log.names();
    // The colour selection is re-applied first, then the tool and its three values.
    names.erase(std::remove(names.begin(), names.end(), keys::kColorDidChange), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{keys::kTool0DidChange, keys::kOpacityDidChange,
                                               keys::kWidthDidChange, keys::kBlendModeDidChange}));
    for (const Posted& p : log.posted()) {
        if (p.name == keys::kTool0DidChange) {
            EXPECT_EQ(toolNumber(p), 3);
        }
    }
    log.clear();
    // The same kind of answer now follows an eraser choice, and must be announced under the eraser
    // slot's name only.
    s.setTool1(0);
    answer(loadedAnswer(1, 1, 1, 0));
    ASSERT_EQ(log.count(keys::kTool1DidChange), 1u);
    EXPECT_EQ(log.count(keys::kTool0DidChange), 0u);
}

// A preset without a stored record takes the values in the engine's answer and saves them under
// its key. Once a record exists, the record wins over the answer and its values are sent to the
// engine, which has just reset itself to the file's.
TEST_F(SettingsTest, TheFirstLoadStoresThePresetsValuesAndALaterLoadBringsTheUsersBack) {
    OstrelUserDefaults& s = launch();
    s.setTool0(3);
    spy_.clear();
    answer(loadedAnswer(0.5f, 0.8f, 0.6f, 2));
    EXPECT_EQ(stored("xmls/brush.03.xml"), loadedAnswer(0.5f, 0.8f, 0.6f, 2));
    EXPECT_FLOAT_EQ(s.opacity(), 0.8f);
    EXPECT_EQ(s.blendMode(), 2);
    EXPECT_TRUE(spy_.calls.empty()) << "values that came from the file are not sent back";

    NotificationLog log;
    s.setOpacity(0.4f);
    EXPECT_EQ(spy_.calls, std::vector<std::string>{"opacity " + std::to_string(0.4f)});
    EXPECT_EQ(log.names(), std::vector<std::string>{keys::kOpacityDidChange});
    // Element 2 of the record is the opacity; reading it from the defaults shows that the setter
    // saved it, not just kept it in memory.
    EXPECT_FLOAT_EQ(stored("xmls/brush.03.xml")[2].floatValue(), 0.4f);

    // Going to tool 1 and back makes the engine load brush.03 again, this time with a record in
    // place.
    s.setTool0(1);
    answer(loadedAnswer(1, 1, 1, 0));
    s.setTool0(3);
    spy_.clear();
    log.clear();
    answer(loadedAnswer(0.5f, 0.8f, 0.6f, 2));  // the engine gives the file's values again
    // All four values are sent, though only the opacity differs from the file: 0.4 from the record
    // against the 0.8 just answered.
    EXPECT_EQ(spy_.calls, (std::vector<std::string>{"alpha " + std::to_string(0.5f), "opacity " + std::to_string(0.4f),
                                                    "width 1 " + std::to_string(0.6f), "mode 2"}));
    EXPECT_FLOAT_EQ(s.opacity(), 0.4f);
    EXPECT_EQ(log.count(keys::kOpacityDidChange), 1u);
    EXPECT_EQ(log.count(keys::kWidthDidChange), 1u);
    EXPECT_EQ(log.count(keys::kBlendModeDidChange), 1u);
}

// The record starts as 0.5, 0.8, 0.6, 2 and ends as 0.25, 0.8, 0.75, 4. The untouched 0.8 shows
// that a setter replaces its own element and leaves its neighbours alone.
TEST_F(SettingsTest, BrushSettersWriteTheirElementOfTheRecord) {
    OstrelUserDefaults& s = launch();
    s.setTool0(2);
    answer(loadedAnswer(0.5f, 0.8f, 0.6f, 2));
    NotificationLog log;
    s.setBrushAlpha(0.25f);
    s.setWidth(0.75f);
    s.setBlendMode(4);
    EXPECT_EQ(stored("xmls/marker.02.xml"), loadedAnswer(0.25f, 0.8f, 0.75f, 4));
    EXPECT_EQ(log.names(), (std::vector<std::string>{keys::kWidthDidChange, keys::kBlendModeDidChange}))
        << "brush alpha is saved without a notification";
    EXPECT_EQ(spy_.calls.back(), "mode 4");
    // The same value again still saves and posts.
    log.clear();
    s.setOpacity(0.8f);
    s.setOpacity(0.8f);
    EXPECT_EQ(log.count(keys::kOpacityDidChange), 2u);
}

TEST_F(SettingsTest, APixelatorAlwaysStartsFromItsFile) {
    OstrelUserDefaults& s = launch();
    s.setTool0(11);
    answer(loadedAnswer(0.5f, 0.8f, 0.6f, 0));
    EXPECT_TRUE(stored("xmls/pixelator.02.xml").isNull());
    s.setOpacity(0.1f);
    EXPECT_TRUE(stored("xmls/pixelator.02.xml").isNull());
    // Drops the calls made by setOpacity, so that what remains comes from the second answer.
    spy_.clear();
    answer(loadedAnswer(0.5f, 0.8f, 0.6f, 0));
    EXPECT_TRUE(spy_.calls.empty());
    EXPECT_FLOAT_EQ(s.opacity(), 0.8f);
}

// The choice takes effect before the engine has answered, so a failure has to undo all of it: tool
// 3 back to 2, the previous tool back to 1, and key, size and saved tool with them. If the key
// stayed at brush.03, later brush changes would be written to the record of a preset that isn't
// loaded.
TEST_F(SettingsTest, AFailedLoadPutsBackTheToolWhosePresetTheEngineHolds) {
    OstrelUserDefaults& s = launch();
    s.setTool0(2);
    answer(loadedAnswer(1, 1, 1, 0));
    s.setTool0(3);
    EXPECT_EQ(s.tool0(), 3u);
    NotificationLog log;
    answer(failedAnswer());
    EXPECT_EQ(s.tool0(), 2u);
    EXPECT_EQ(s.previousTool0(), 1u);
    EXPECT_EQ(s.key(), "xmls/marker.02.xml") << "brush values go to the loaded preset's record";
    EXPECT_EQ(s.size(), 1);
    EXPECT_TRUE(log.posted().empty());
    EXPECT_EQ(stored(keys::kTool0).integerValue(), 2) << "the saved tool is the one that loads";
}

// A failed answer doesn't roll back here, because the requested file is the one already loaded.
// Pattern 4 keeps its key fill.05 although the engine reports no load.
TEST_F(SettingsTest, ARepeatedPathIsNoChange) {
    OstrelUserDefaults& s = launch();
    s.setTool0(7);
    answer(loadedAnswer(1, 1, 1, 0));
    // Another pattern of the fill tool loads the same file: the engine answers "not loaded".
    spy_.clear();
    s.setSize(4);
    EXPECT_EQ(spy_.loads, std::vector<std::string>{"xmls/fill.xml"});
    answer(failedAnswer());
    EXPECT_EQ(s.tool0(), 7u);
    EXPECT_EQ(s.key(), "xmls/fill.05.xml");
    EXPECT_EQ(s.size(), 4);
}

TEST_F(SettingsTest, SizeChanges) {
    OstrelUserDefaults& s = launch();
    s.setTool0(2);
    answer(loadedAnswer(1, 1, 1, 0));
    NotificationLog log;
    spy_.clear();
    // Setting the current size again sends nothing to the engine but still posts the change.
    s.setSize(1);  // the current size
    EXPECT_TRUE(spy_.calls.empty());
    EXPECT_EQ(log.names(), std::vector<std::string>{keys::kSizeDidChange});

    log.clear();
    log_->clear();
    // With wet paint reported, the store must dry it before the new tip is loaded; the exact order
    // of the three entries below checks that.
    spy_.wet = true;
    s.setSize(2);
    EXPECT_EQ(*log_, (std::vector<std::string>{"dry", "updateColor", "load xmls/marker.03.xml"}));
    EXPECT_EQ(s.tools()[2]->size(), 2);
    EXPECT_EQ(log.count(keys::kSizeDidChange), 1u);
    EXPECT_EQ(stored(keys::kSize).floatValue(), 2.0f);

    // The text tool's size is its font size: nothing to load.
    s.setTool0(13);
    answer(loadedAnswer(1, 1, 1, 0));
    spy_.clear();
    log_->clear();
    // The record keeps the full 64, while the key holds the size to the last tip and so stays at
    // text.03.
    s.setSize(64);
    EXPECT_TRUE(spy_.loads.empty());
    EXPECT_EQ(*log_, std::vector<std::string>{"updateColor"});
    EXPECT_EQ(s.tools()[13]->size(), 64);
    EXPECT_EQ(s.size(), 64);
    EXPECT_EQ(s.key(), "xmls/text.03.xml");
}

TEST_F(SettingsTest, TheSavedToolIsRestoredAtStart) {
    struct Row {
        const char* what;
        core::Value tool0, previous;  // null: nothing stored (a first start)
        uint64_t expectTool0, expectPrevious;
    };
    // Tools 12 and 13 are refused as a start but become the previous tool, replacing the stored 3.
    // A number outside the list is dropped without that: 99 leaves the stored previous 3, and -4
    // with -1 falls back to the first-start pair 1 and 2.
    const Row rows[] = {
        {"first start", core::Value(), core::Value(), 1, 2},
        {"a drawing tool", core::Value(4), core::Value(5), 4, 5},
        {"never in the text tool", core::Value(13), core::Value(3), 1, 13},
        {"never in the cutter", core::Value(12), core::Value(3), 1, 12},
        {"a number past the list", core::Value(99), core::Value(3), 1, 3},
        {"a negative number", core::Value(-4), core::Value(-1), 1, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // This launch only provides defaults_ to write the row into; the second one below reads it
        // back as a restart would.
        launch();
        if (!r.tool0.isNull()) {
            defaults_->setBool(keys::kTool0Set, true);
            defaults_->setObject(keys::kTool0, r.tool0);
            defaults_->setObject(keys::kPreviousTool0, r.previous);
        } else {
            defaults_->setBool(keys::kTool0Set, false);
        }
        defaults_->synchronize();
        OstrelUserDefaults& s = launch();
        s.loadSavedTool();
        EXPECT_EQ(s.tool0(), r.expectTool0);
        EXPECT_EQ(s.previousTool0(), r.expectPrevious);
        // The flag is set after a first start too, so the next start finds a saved tool.
        EXPECT_TRUE(stored(keys::kTool0Set).boolValue());
    }
}

TEST_F(SettingsTest, SettingsFileValuesAreCheckedAfterALoad) {
    OstrelUserDefaults& s = launch();
    s.setTool0(3);
    // A hand-edited file: a record too short to be one, a colour index past the palette.
    defaults_->setObject("xmls/brush.03.xml", core::Value(core::Array{core::Value(true), core::Value(0.5)}));
    // Both bad values are written while the load is pending, as the answer is what reads them. The
    // short record is replaced by the file's values and index 500 falls back to colour 0.
    defaults_->setInteger(keys::kColorIndex, 500);
    NotificationLog log;
    answer(loadedAnswer(0.5f, 0.8f, 0.6f, 2));
    EXPECT_EQ(stored("xmls/brush.03.xml"), loadedAnswer(0.5f, 0.8f, 0.6f, 2));
    EXPECT_EQ(s.colorIndex(), 0);
    ASSERT_EQ(log.count(keys::kColorDidChange), 1u);
    // The colour is posted ahead of the tool and its values, so it is the first entry.
    auto color = core::as<BoxedColor>(log.posted()[0].object);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->color(), s.colors()[0]);
}

// Pattern values are stored under the fill key plus a suffix, and the key holds the pattern index
// plus one. A value with no stored entry comes from the pattern's own defaults, with 5 as the
// compositing mode.
TEST_F(SettingsTest, FillPatternValuesArePerPatternIndex) {
    OstrelUserDefaults& s = launch();
    s.setTool0(7);  // fill, pattern 1
    answer(loadedAnswer(1, 1, 1, 0));
    const OstrelPattern& p1 = *OstrelPattern::basePatterns()[1];
    EXPECT_EQ(s.patternType(), p1.type());
    EXPECT_FLOAT_EQ(s.patternOpacity(), p1.defaultOpacity());
    EXPECT_EQ(s.patternCompositingMode(), 5);

    s.setPatternOpacity(0.45f);
    s.setPatternSpacing(9);
    s.setPatternCompositingMode(1);
    EXPECT_FLOAT_EQ(stored("xmls/fill.02.xml.patternOpacity").floatValue(), 0.45f);
    EXPECT_EQ(stored("xmls/fill.02.xml.patternSpacing").integerValue(), 9);

    // Pattern 16 (stripes) keeps its own values; pattern 1's stay where they were.
    s.setSize(16);
    answer(failedAnswer());  // same file: no change
    const OstrelPattern& p16 = *OstrelPattern::basePatterns()[16];
    EXPECT_EQ(s.patternType(), p16.type());
    EXPECT_FLOAT_EQ(s.patternOrientation(), p16.defaultOrientation());
    EXPECT_EQ(s.patternSpacing(), int64_t(p16.defaultSpacing()));
    s.setPatternType(1);
    EXPECT_EQ(stored("xmls/fill.17.xml.patternType").integerValue(), 1);
    // The ForSize getters read a pattern that isn't the current one: pattern 1 gives its saved
    // 0.45 and mode 1, but its default type, as no type was saved for it.
    EXPECT_EQ(s.patternTypeForSize(1), p1.type());
    EXPECT_FLOAT_EQ(s.patternOpacityForSize(1), 0.45f);
    EXPECT_EQ(s.patternCompositingModeForSize(1), 1);
    EXPECT_EQ(s.patternTypeForSize(16), 1);
    EXPECT_EQ(s.patternCompositingModeForSize(16), 5);
    EXPECT_FLOAT_EQ(s.patternWidthForSize(10), OstrelPattern::basePatterns()[10]->defaultSize());

    // Another tool's load leaves the pattern values alone.
    s.setTool0(1);
    answer(loadedAnswer(1, 1, 1, 0));
    EXPECT_EQ(s.patternType(), 1);
}

TEST_F(SettingsTest, CustomPatternsFollowTheBaseList) {
    OstrelUserDefaults& s = launch();
    // The indices below rest on this count: base patterns take 0 to 18, so the first custom one
    // gets 19 and the second 20.
    ASSERT_EQ(OstrelPattern::numberOfBasePatterns(), 19);
    EXPECT_TRUE(s.getCustomPatterns().empty());
    EXPECT_EQ(s.addPatternCustomPattern(OstrelPattern::patternWithType_opacity_size_orientation_spacing(3, 0.5f, 4.6f,
                                                                                                         30, 6)),
              19);
    EXPECT_EQ(s.addPatternCustomPattern(OstrelPattern::patternWithType_opacity_size_orientation_spacing(1, 1, 8, 0, 3)),
              20);
    // A new launch makes the patterns come from the saved settings.
    OstrelUserDefaults& again = launch();
    auto custom = again.getCustomPatterns();
    ASSERT_EQ(custom.size(), 2u);
    EXPECT_EQ(custom[0]->type(), 3);
    EXPECT_FLOAT_EQ(custom[0]->defaultOpacity(), 0.5f);
    EXPECT_FLOAT_EQ(custom[0]->defaultSize(), 4.0f) << "the size is read back as an integer";
    EXPECT_FLOAT_EQ(custom[0]->defaultOrientation(), 30);
    // A fill tool on custom pattern 20 takes that pattern's defaults.
    again.tools()[7]->setSize(20);
    again.setTool0(7);
    answer(loadedAnswer(1, 1, 1, 0));
    EXPECT_EQ(again.patternType(), 1);
    EXPECT_FLOAT_EQ(again.patternWidth(), 8);
}

TEST_F(SettingsTest, TheChosenToolAndColourSurviveARestart) {
    // Restoring the saved tool requests a load as well, so it is answered before the next choice.
    launch().loadSavedTool();
    answer(loadedAnswer(1, 1, 1, 0));
    store_->setTool0(4);
    answer(loadedAnswer(1, 1, 1, 0));
    store_->setColorIndex(3);
    OstrelUserDefaults& s = launch();
    s.loadSavedTool();
    EXPECT_EQ(s.tool0(), 4u);
    EXPECT_EQ(s.previousTool0(), 1u);
    EXPECT_EQ(spy_.loads.back(), "xmls/airbrush.02.xml");
    answer(loadedAnswer(1, 1, 1, 0));
    // The index is also kept on tool 4's record, which the next line checks.
    EXPECT_EQ(s.colorIndex(), 3) << "the colour comes back with the first load";
    EXPECT_EQ(s.tools()[4]->colorIndex(), 3);
}
