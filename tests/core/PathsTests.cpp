/*
 * Checks where the app keeps its files and how it finds its resources: the folders of Paths, the
 * private temporary folder and its sweep, bundle lookups and translated strings. Tests steer the
 * code through environment variables and then call Paths::reset() where a remembered value has to
 * be dropped. Since variables and language belong to the whole process, the tests that change them
 * put them back at the end.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "TestHome.h"
#include "platform/core/Bundle.h"
#include "platform/core/Localization.h"

namespace fs = std::filesystem;

class PathsTest : public TestHome {};

TEST_F(PathsTest, EverythingLivesUnderOstrelHome) {
    EXPECT_EQ(core::Paths::documents(), home / "Documents");
    EXPECT_EQ(core::Paths::caches(), home / "Caches");
    EXPECT_EQ(core::Paths::config(), home / "config");
    EXPECT_TRUE(fs::is_directory(home / "Documents"));
    // Asking for the folder creates it, so it can be checked at once. Mode 0700 keeps other users
    // out of it.
    fs::path tmp = core::Paths::temporary();
    EXPECT_EQ(tmp.parent_path(), home / "tmp");
    struct stat st{};
    ASSERT_EQ(stat(tmp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(PathsTest, EachResetGivesANewEmptyTemporaryFolder) {
    fs::path first = core::Paths::temporary();
    { std::ofstream(first / "snapshot") << "x"; }
    // Reset removes the first folder together with the snapshot in it, and the next call makes one
    // under a new name.
    core::Paths::reset();
    fs::path second = core::Paths::temporary();
    EXPECT_NE(first, second);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::is_empty(second));
}

TEST_F(PathsTest, AtomicWriteReplacesWholeFiles) {
    fs::path f = home / "file.bin";
    ASSERT_TRUE(core::writeFileAtomically(f, std::string("first")));
    ASSERT_TRUE(core::writeFileAtomically(f, std::string("second")));
    auto d = core::readFile(f);
    ASSERT_TRUE(d);
    EXPECT_EQ(std::string(d->begin(), d->end()), "second");
    // The missing parent folder is not created for the caller; the write fails.
    EXPECT_FALSE(core::writeFileAtomically(home / "no-such-dir" / "f", std::string("x")));
    EXPECT_FALSE(core::readFile(home / "missing"));
}

TEST_F(PathsTest, BundleFindsResourcesInsideItsFolderOnly) {
    fs::path res = home / "res";
    fs::create_directories(res / "xmls");
    { std::ofstream(res / "xmls" / "pencil.00.xml") << "<x/>"; }
    { std::ofstream(home / "secret.txt") << "no"; }
    // Must be set before the reset, so that the resources folder is looked up afresh from the
    // variable.
    setenv("OSTREL_RESOURCES", res.c_str(), 1);
    core::Paths::reset();
    auto& b = core::Bundle::main();
    EXPECT_EQ(b.pathForResource("pencil.00", "xml", "xmls"), res / "xmls" / "pencil.00.xml");
    // The same file can be named by a relative path that carries its own folder and extension.
    EXPECT_EQ(b.pathForResource("xmls/pencil.00.xml", ""), res / "xmls" / "pencil.00.xml");
    EXPECT_FALSE(b.pathForResource("missing", "xml", "xmls"));
    // This would lead to secret.txt, which was created above beside the resources folder. The
    // refusal is therefore about leaving the folder, not about a missing file.
    EXPECT_FALSE(b.pathForResource("../secret", "txt"));
    EXPECT_FALSE(b.pathForResource("/etc/passwd", ""));
    EXPECT_FALSE(b.shortVersion().empty());
    EXPECT_FALSE(b.version().empty());
    unsetenv("OSTREL_RESOURCES");
}

TEST_F(PathsTest, LocalisedStringsFallBackToTheKey) {
    fs::path res = home / "res";
    fs::create_directories(res / "l10n");
    { std::ofstream(res / "l10n" / "fr.strings") << "# French\nCancel\tAnnuler\nTwo lines\tune\\ndeux\n"; }
    // The table has one entry per line, key and translation split by a tab, with # for comments.
    // The doubled backslash above writes a backslash and an n into the file, which the loader
    // turns into a line break.
    setenv("OSTREL_RESOURCES", res.c_str(), 1);
    core::Paths::reset();
    core::setLanguage("fr");
    EXPECT_EQ(core::localizedString("Cancel"), "Annuler");
    EXPECT_EQ(core::localizedString("Two lines"), "une\ndeux");
    EXPECT_EQ(core::localizedString("Not translated"), "Not translated");
    core::setLanguage("en");
    EXPECT_EQ(core::localizedString("Cancel"), "Cancel");
    // A language name that would climb out of the l10n folder gives no translation, and the key is
    // shown as with any unknown language.
    core::setLanguage("../../etc");
    EXPECT_EQ(core::localizedString("Cancel"), "Cancel");
    unsetenv("OSTREL_RESOURCES");
    core::setLanguage("en");
}

TEST_F(PathsTest, WithoutAPrivateTemporaryFolderThereIsNoFallback) {
    // "tmp" is a file: no private folder can be made under it.
    { std::ofstream(home / "tmp") << "in the way"; }
    core::Paths::reset();
    EXPECT_TRUE(core::Paths::temporary().empty());
    // The failure is not remembered: once the way is clear the folder is made.
    fs::remove(home / "tmp");
    // No reset comes before this call, so it is the call itself that tries again.
    fs::path tmp = core::Paths::temporary();
    ASSERT_FALSE(tmp.empty());
    EXPECT_EQ(tmp.parent_path(), home / "tmp");
}

TEST_F(PathsTest, StaleTemporaryFoldersOfGoneProcessesAreSwept) {
    const fs::path base = home / "tmp";
    fs::create_directories(base);
    // Makes a folder with nested content and, if `old`, dates it back one hour. The dating has to
    // come last, because creating "undo" inside the folder would refresh its modification time.
    auto folder = [&](const std::string& name, bool old) {
        fs::create_directories(base / name / "undo");
        { std::ofstream(base / name / "undo" / "layer#1#0") << "snapshot"; }
        if (old) {
            struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ::utimensat(AT_FDCWD, (base / name).c_str(), times, 0);
        }
        return base / name;
    };
    // The candidates differ in one point each: stale has the right prefix, is old and is unlocked;
    // live is locked; young is recent; foreign has another prefix.
    const fs::path stale = folder("ostrel-tmp-Gone01", true);
    const fs::path live = folder("ostrel-tmp-Live01", true);
    const fs::path young = folder("ostrel-tmp-Young1", false);
    const fs::path foreign = folder("ostrel-test-Keep01", true);
    const fs::path target = folder("elsewhere", true);
    // The link carries the swept prefix but points to an old folder elsewhere. The file inside
    // that folder is checked below, to show that the sweep does not reach through the link.
    fs::create_directory_symlink(target, base / "ostrel-tmp-Link01");
    // A live process holds the lock on its folder.
    const int fd = ::open(live.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // A flock belongs to the open descriptor and not to the process, so a sweep that opens the
    // folder anew meets the lock even from this same process. Closing fd lets it go.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    EXPECT_EQ(core::Paths::sweepStaleTemporaryFolders(), 1u);
    EXPECT_FALSE(fs::exists(stale));
    for (const fs::path& kept : {live, young, foreign, target / "undo" / "layer#1#0"}) EXPECT_TRUE(fs::exists(kept)) << kept;
    ::close(fd);

    // This process's own folder is locked too: a second sweep leaves it alone.
    fs::path own = core::Paths::temporary();
    // Dated back as well, so that age can't be what spares it.
    struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, own.c_str(), times, 0);
    EXPECT_EQ(core::Paths::sweepStaleTemporaryFolders(), 1u);  // the live one, let go above
    EXPECT_TRUE(fs::exists(own));
}

// The folders other modules write or start in come from Paths too: each variable moves its
// folder, and without any the app's own home (or, without a home, a private folder) holds it.
TEST_F(PathsTest, PicturesCloudExportsAndThePickerResolveHere) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    // The values are copied into strings, because pointers from getenv may not survive later
    // changes to the environment. An empty optional records that the variable was not set at all,
    // which is different from set but blank.
    std::vector<Saved> saved;
    for (const char* n : {"OSTREL_PHOTOS_DIR", "OSTREL_CLOUD_DIR", "OSTREL_EXPORT_DIR", "OSTREL_PICKER_DIR",
                          "XDG_PICTURES_DIR", "HOME"}) {
        const char* v = getenv(n);
        saved.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
        unsetenv(n);
    }
    EXPECT_EQ(core::Paths::pictures(), home / "Pictures");
    // The cloud folder has no default: without its variable there is none.
    EXPECT_EQ(core::Paths::cloud(), std::nullopt);
    EXPECT_EQ(core::Paths::exports(), home / "Documents" / "Exports");
    EXPECT_EQ(core::Paths::pickerStart(), fs::path()) << "no home folder: the caller picks its own start";

    // No reset follows, so the new values must take effect at the very next call.
    setenv("OSTREL_PHOTOS_DIR", (home / "photos").c_str(), 1);
    setenv("OSTREL_CLOUD_DIR", (home / "cloud").c_str(), 1);
    setenv("OSTREL_EXPORT_DIR", (home / "out").c_str(), 1);
    setenv("OSTREL_PICKER_DIR", (home / "missing").c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(core::Paths::pictures(), home / "photos");
    EXPECT_EQ(core::Paths::cloud(), home / "cloud");
    EXPECT_EQ(core::Paths::exports(), home / "out");
    EXPECT_EQ(core::Paths::pickerStart(), home) << "a picker folder that does not exist is passed over";
    fs::create_directories(home / "missing");
    EXPECT_EQ(core::Paths::pickerStart(), home / "missing");

    // Without OSTREL_HOME and without a home folder, pictures go to this process's private
    // temporary folder, never to a fixed name in the shared one.
    unsetenv("OSTREL_PHOTOS_DIR");
    unsetenv("HOME");
    // Copied before the unsetenv, for the same reason as the saved values above.
    const std::string ostrelHome = getenv("OSTREL_HOME");
    unsetenv("OSTREL_HOME");
    // Drops what was worked out from OSTREL_HOME, so that the fallback is really taken.
    core::Paths::reset();
    const fs::path pictures = core::Paths::pictures();
    EXPECT_EQ(pictures, core::Paths::temporary() / "Pictures");
    EXPECT_NE(pictures.parent_path(), fs::temp_directory_path());
    // Home goes back first, and the second reset makes Paths use it again for whatever runs after
    // this.
    setenv("OSTREL_HOME", ostrelHome.c_str(), 1);
    core::Paths::reset();

    // A variable that was not set before is unset again rather than left blank.
    for (const auto& s : saved)
        if (s.value)
            setenv(s.name, s.value->c_str(), 1);
        else
            unsetenv(s.name);
}
