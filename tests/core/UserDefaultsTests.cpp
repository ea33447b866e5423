/*
 * Exercises the settings store against real files in a private home. A test opens a store on a
 * path, changes it, and then looks at the result from outside: through a second store on the same
 * path, a plain property-list read, or the folder's contents. The first store is often closed by a
 * block, so that what the second answers can only have come from the file. The main run loop and
 * the standard store belong to the process, so the tests that touch them put them back.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TestHome.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"

namespace fs = std::filesystem;
using core::Value;

class UserDefaultsTest : public TestHome {};

TEST_F(UserDefaultsTest, ValuesSurviveARestart) {
    fs::path file = core::Paths::config() / "ostrel.plist";
    {
        core::UserDefaults d(file);
        d.setBool("sounds", true);
        d.setInteger("sessionCount", 3);
        d.setDouble("opacity", 0.5);
        d.setString("lastDrawing", "Drawing 2.oxl");
        d.setObject("colors", Value(core::Array{Value("#000000"), Value("#ff0000")}));
        d.setObject("data", Value(core::Data{1, 2, 3}));
        // A key set and then removed before the sync must leave no trace in the file.
        d.setObject("gone", Value(1));
        d.removeObjectForKey("gone");
        EXPECT_TRUE(d.synchronize());
    }
    core::UserDefaults d(file);
    EXPECT_TRUE(d.boolForKey("sounds"));
    EXPECT_EQ(d.integerForKey("sessionCount"), 3);
    EXPECT_DOUBLE_EQ(d.doubleForKey("opacity"), 0.5);
    EXPECT_EQ(d.stringForKey("lastDrawing"), "Drawing 2.oxl");
    EXPECT_EQ(d.arrayForKey("colors").size(), 2u);
    EXPECT_EQ(d.dataForKey("data"), (core::Data{1, 2, 3}));
    EXPECT_TRUE(d.objectForKey("gone").isNull());
    // No temporary files are left beside the settings.
    int files = 0;
    for (auto& e : fs::directory_iterator(file.parent_path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(UserDefaultsTest, AChangeIsWrittenByTheMainQueueWithoutAnExplicitSync) {
    core::RunLoop::main().useManualClock();
    fs::path file = core::Paths::config() / "auto.plist";
    core::UserDefaults d(file);
    d.setInteger("n", 9);
    core::RunLoop::main().runOnce();
    // Read while the store is still open, so neither its destructor nor a synchronize call can
    // have done the write; only the run loop's turn can.
    auto r = core::plist::readFile(file);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ((*r.value)["n"].integerValue(), 9);
    core::RunLoop::main().setClock(nullptr);
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerButAreNotWritten) {
    fs::path file = core::Paths::config() / "reg.plist";
    {
        core::UserDefaults d(file);
        // An explicit value wins over a registered one, so "size" goes from 2 to 5, while "paper"
        // is only registered and must be missing from the file.
        d.registerDefaults({{"paper", Value("white")}, {"size", Value(2)}});
        EXPECT_EQ(d.stringForKey("paper"), "white");
        d.setInteger("size", 5);
        EXPECT_EQ(d.integerForKey("size"), 5);
        d.synchronize();
    }
    auto r = core::plist::readFile(file);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r.value->contains("paper"));
    EXPECT_EQ((*r.value)["size"].integerValue(), 5);
}

TEST_F(UserDefaultsTest, ACorruptFileIsSetAsideAndTheStoreStartsEmpty) {
    fs::path file = core::Paths::config() / "ostrel.plist";
    // The first text breaks off inside a tag; the second is well formed but its root is an array,
    // which cannot hold keys.
    for (const std::string& content : {std::string("<plist><dict><key>a</key"), std::string("<plist><array/></plist>")}) {
        SCOPED_TRACE(content);
        { std::ofstream(file) << content; }
        core::LogCapture log;
        {
            core::UserDefaults d(file);
            EXPECT_TRUE(d.objectForKey("a").isNull());
            d.setInteger("fresh", 1);
            d.synchronize();
        }
        EXPECT_TRUE(log.contains("unreadable"));
        bool keptCopy = false;
        for (auto& e : fs::directory_iterator(file.parent_path())) {
            if (e.path().filename().string().rfind("ostrel.plist.corrupt-", 0) == 0) {
                std::ifstream in(e.path());
                std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                keptCopy = keptCopy || kept == content;
                // Removed so that the next round can only find the copy made from its own content.
                fs::remove(e.path());
            }
        }
        EXPECT_TRUE(keptCopy);
        core::UserDefaults again(file);
        EXPECT_EQ(again.integerForKey("fresh"), 1);
    }
}

TEST_F(UserDefaultsTest, StandardLivesUnderTheConfigFolder) {
    core::UserDefaults::resetStandard();
    core::UserDefaults::standard().setString("k", "v");
    core::UserDefaults::standard().synchronize();
    EXPECT_TRUE(fs::exists(home / "config" / "ostrel.plist"));
    // Dropping the store in memory forces the next standard() to read "v" back from the file.
    core::UserDefaults::resetStandard();
    EXPECT_EQ(core::UserDefaults::standard().stringForKey("k"), "v");
    core::UserDefaults::resetStandard();
}

TEST_F(UserDefaultsTest, ASettingsFileWithANulInAStringIsMovedAsideAtStart) {
    fs::path file = core::Paths::config() / "ostrel.plist";
    fs::copy_file(fs::path(OSTREL_SOURCE_DIR) / "tests/fixtures/plist/nul-in-utf16-key.bplist", file);
    core::UserDefaults d(file);
    EXPECT_TRUE(d.dictionaryRepresentation().empty());
    // Gone before anything is set: opening the store moves the bad file, and the later write makes
    // a new one.
    EXPECT_FALSE(fs::exists(file));
    d.setInteger("sessionCount", 1);
    EXPECT_TRUE(d.synchronize());
    auto r = core::plist::readFile(file);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ((*r.value)["sessionCount"].integerValue(), 1);
}
