// The app started on a home that killed runs and damaged files left behind: a palette and a
// settings file that libplist would abort on, the temporary folder of a gone process, the
// half-written package of a killed save and a FIFO named like a PSD. The window comes up, the
// canvas draws, and what the killed runs left is gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>


#include "tests/support/XvfbHarness.h"

using testsupport::XCapture;

namespace {

namespace fs = std::filesystem;

void makeOld(const fs::path& p) {
    const struct timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), old, 0);
}

bool settingsMovedAside(const fs::path& config) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(config, ec))
        if (e.path().filename().string().rfind("ostrel.plist.corrupt-", 0) == 0) return true;
    return false;
}

}  // namespace

TEST(AppHostileStart, DamagedSettingsAndLeftoversOfKilledRunsDoNotStopTheApp) {
    testsupport::XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    const fs::path home = x.home().home();
    const fs::path fixtures = fs::path(OSTREL_SOURCE_DIR) / "tests/fixtures/plist";
    fs::create_directories(home / "Documents");
    fs::create_directories(home / "config");
    fs::copy_file(fixtures / "nul-in-xml-string.plist", home / "Documents" / "colors.plist");
    fs::copy_file(fixtures / "nul-in-utf16-key.bplist", home / "config" / "ostrel.plist",
                  fs::copy_options::overwrite_existing);
    const fs::path stale = home / "tmp" / "ostrel-tmp-Gone42";
    testsupport::writeText(stale / "layer#1#0", "an undo snapshot of a killed run");
    makeOld(stale);
    const fs::path saving = home / "Documents" / ".Drawing.oxl.saving-Kill42";
    testsupport::writeText(saving / "new" / "Layer~0.png", "half a save");
    ASSERT_EQ(::mkfifo((home / "Documents" / "x.psd").c_str(), 0600), 0);

    auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(375, 812);
    ASSERT_TRUE(f) << "no window: the app did not start";
    const int y = 400;
    auto blank = x.waitFor(*f, [&](const XCapture& s) { return s.darkOnRow(y, 60, 320) == 0; }, 10);
    ASSERT_TRUE(blank) << "the canvas shows blank paper";
    ASSERT_EQ(blank->darkOnRow(y, 60, 320), 0) << "the canvas shows blank paper";
    // Unreadable settings make this a first start: the tutorial's welcome takes no strokes for
    // a moment, so the stroke is tried again until it draws.
    int inked = 0;
    for (int attempt = 0; attempt < 5 && inked < 150; ++attempt) {
        ASSERT_TRUE(x.drag(*f, 60, y, 320, y));
        auto shot = x.waitFor(*f, [&](const XCapture& s) { return s.darkOnRow(y, 60, 320) >= 150; }, 2);
        if (shot) inked = shot->darkOnRow(y, 60, 320);
    }
    EXPECT_GE(inked, 150) << "a stroke draws";

    EXPECT_FALSE(fs::exists(stale)) << "the stale temporary folder is swept";
    EXPECT_FALSE(fs::exists(saving)) << "the killed save's leftover is removed";
    EXPECT_TRUE(settingsMovedAside(home / "config")) << "the unreadable settings are kept aside";
    EXPECT_EQ(app->quit(), 0) << "the app quits cleanly";
}
