// Log levels: what reaches stderr at each threshold, one line each with its level; a sink
// receives every line whatever its level.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Log.h"

namespace {

// The threshold is set before the capture starts and put back after it ends, so each call sees its
// own threshold and leaves none behind. `emit` is a plain function pointer, so it can't carry
// captured state.
std::string printed(core::LogLevel threshold, void (*emit)()) {
    core::LogLevel before = core::logThreshold();
    core::setLogThreshold(threshold);
    testing::internal::CaptureStderr();
    emit();
    std::string out = testing::internal::GetCapturedStderr();
    core::setLogThreshold(before);
    return out;
}

// Goes from the lowest level to the highest; the plain and the tagged call both print as debug.
// The line break in the error text is there to show that it is printed as a space, keeping one
// line per message.
void emitAll() {
    core::log("New event: %s", "draw");
    core::logTagged("PSD", "read %d layers", 3);
    core::logInfo("opened %s", "a.oxl");
    core::logWarning("skipped %s", "x");
    core::logError("cannot save:\nthe disk is full");
}

TEST(Log, ByDefaultOnlyWarningsAndErrorsPrintEachOnOneLineWithItsLevel) {
    EXPECT_EQ(printed(core::LogLevel::Warning, emitAll), "warning: skipped x\nerror: cannot save: the disk is full\n");
    EXPECT_EQ(printed(core::LogLevel::Error, emitAll), "error: cannot save: the disk is full\n");
    EXPECT_EQ(printed(core::LogLevel::Debug, emitAll),
              "debug: New event: draw\ndebug: PSD: read 3 layers\ninfo: opened a.oxl\nwarning: skipped x\n"
              "error: cannot save: the disk is full\n");
}

TEST(Log, ASinkHearsEveryLevelAsWritten) {
    core::LogLevel before = core::logThreshold();
    core::setLogThreshold(core::LogLevel::Error);
    core::LogCapture capture;
    emitAll();
    // Restored before the ASSERT below, which would otherwise leave the test with the threshold
    // still at Error.
    core::setLogThreshold(before);
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 5u);
    // The sink gets the bare text, without the "debug: " that stderr shows, and gets it although
    // the threshold is Error.
    EXPECT_EQ(lines[0], "New event: draw");
    EXPECT_EQ(lines[3], "skipped x");
}

TEST(Log, LevelNames) {
    EXPECT_EQ(core::logLevelNamed("debug"), core::LogLevel::Debug);
    EXPECT_EQ(core::logLevelNamed("info"), core::LogLevel::Info);
    EXPECT_EQ(core::logLevelNamed("warning"), core::LogLevel::Warning);
    // Two spellings lead to the same level.
    EXPECT_EQ(core::logLevelNamed("warn"), core::LogLevel::Warning);
    EXPECT_EQ(core::logLevelNamed("error"), core::LogLevel::Error);
    EXPECT_FALSE(core::logLevelNamed("loud"));
    EXPECT_FALSE(core::logLevelNamed(""));
}

}  // namespace
