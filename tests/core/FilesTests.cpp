/*
 * Runs the file helpers of core against real files under `home`: capped reads, atomic replacement,
 * failed flushes and the sweep of half-finished saves. The tests set up files, call a helper, then
 * look at its result and at what is left on disk. The sync hook and the umask outlive a test
 * unless put back, so TearDown clears the hook and UmaskScope restores the mask, even when an
 * ASSERT ends the test early.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "TestHome.h"
#include "platform/core/Files.h"

namespace fs = std::filesystem;

namespace {

class FilesTest : public TestHome {
protected:
    // The hook installed by the flush test holds a reference to that test's local table, so it
    // must be gone before anything else can trigger a flush.
    void TearDown() override {
        core::setSyncHookForTests(nullptr);
        TestHome::TearDown();
    }
    // The stream is a temporary: it is flushed and closed at the end of its statement, so the
    // bytes are on disk before the path is handed back.
    fs::path write(const std::string& name, const std::string& text) {
        fs::path p = home / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // Masks off the file type and keeps the permission, set-id and sticky bits. If stat fails, the
    // test is marked failed and the zeroed struct gives mode 0.
    static unsigned modeOf(const fs::path& p) {
        struct stat sb {};
        EXPECT_EQ(::stat(p.c_str(), &sb), 0);
        return sb.st_mode & 07777;
    }
};

// The umask can't be read without setting it, so one call in the constructor does both. `old`
// stays the value from before the scope, even if the test changes the mask again inside it.
struct UmaskScope {
    explicit UmaskScope(mode_t m) : old(::umask(m)) {}
    ~UmaskScope() { ::umask(old); }
    mode_t old;
};

}  // namespace

TEST_F(FilesTest, OnlyRegularFilesWithinTheCapAreRead) {
    write("five", "12345");
    fs::create_directory(home / "folder");
    ASSERT_EQ(::mkfifo((home / "fifo.psd").c_str(), 0600), 0);
    fs::create_symlink(home / "five", home / "link");
    // The file "five" holds 5 bytes: a cap of 5 is exactly full and passes, a cap of 4 is one
    // short. The refused folder, pipe and device get a cap of 100, so that their kind is the
    // reason and not the cap.
    struct Case {
        const char* name;
        fs::path path;
        uint64_t cap;
        core::FileError reason;
        const char* says;
    } cases[] = {
        {"regular", home / "five", 5, core::FileError::None, ""},
        {"symlink to a file", home / "link", 5, core::FileError::None, ""},
        {"past the cap", home / "five", 4, core::FileError::TooLarge, "larger than 4 bytes"},
        {"folder", home / "folder", 100, core::FileError::NotRegular, "is a folder"},
        // A FIFO would block an open() for ever; it is refused before any open.
        {"fifo", home / "fifo.psd", 100, core::FileError::NotRegular, "is a pipe"},
        {"device", "/dev/zero", 100, core::FileError::NotRegular, "is a device"},
        {"missing", home / "missing", 100, core::FileError::Unreadable, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::FileContents got = core::readRegularFile(c.path, c.cap);
        EXPECT_EQ(got.reason, c.reason);
        if (c.reason == core::FileError::None) {
            ASSERT_TRUE(got);
            EXPECT_EQ(std::string(got.data->begin(), got.data->end()), "12345");
        } else {
            EXPECT_FALSE(got);
            // `says` is just a fragment of the message; the path must appear in it as well, so
            // that a user can tell which file was refused.
            EXPECT_NE(got.error.find(c.says), std::string::npos) << got.error;
            EXPECT_NE(got.error.find(c.path.string()), std::string::npos) << got.error;
        }
    }
}

TEST_F(FilesTest, AtomicWritesKeepTheModeOfWhatTheyReplaceAndHonourTheUmask) {
    UmaskScope scope(077);
    fs::path fresh = home / "fresh.plist";
    ASSERT_TRUE(core::writeFileAtomically(fresh, std::string("a")));
    EXPECT_EQ(modeOf(fresh), 0600u);  // 0666 less the umask, not a forced 0644

    ::umask(022);
    // Under umask 022 a new file would come out as 0644, so the 0640 and 0600 expected below can
    // come only from the file being replaced. chmod itself ignores the umask.
    fs::path kept = write("kept.plist", "old");
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    ASSERT_TRUE(core::writeFileAtomically(kept, std::string("new")));
    EXPECT_EQ(modeOf(kept), 0640u);
    ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
    ASSERT_TRUE(core::writeFileAtomically(kept, std::string("newer")));
    EXPECT_EQ(modeOf(kept), 0600u);
    EXPECT_EQ(core::readFile(kept), (core::Data{'n', 'e', 'w', 'e', 'r'}));
}

TEST_F(FilesTest, FailedFlushesFailTheWriteAndLeaveNothingBehind) {
    fs::path target = write("settings.plist", "old");
    // Both rows work on the same target, in this order: the first failure leaves "old" in place,
    // which the second then replaces before its folder flush fails.
    struct Case {
        const char* name;
        bool failFolders;  // else files
        const char* after;  // the folder is flushed after the rename: the new bytes are in place
    } cases[] = {{"file flush", false, "old"}, {"folder flush", true, "new"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stands in for fsync: it fails for the kind of descriptor the row names and passes the
        // other kind to the real call. With failFolders false, a regular file gives false == false
        // and gets EIO, while a folder is flushed normally.
        core::setSyncHookForTests([&c](int fd) {
            struct stat sb {};
            ::fstat(fd, &sb);
            if (S_ISDIR(sb.st_mode) == c.failFolders) {
                errno = EIO;
                return -1;
            }
            return ::fsync(fd);
        });
        std::string error;
        EXPECT_FALSE(core::writeFileAtomically(target, std::string("new"), &error));
        EXPECT_NE(error.find("flushed"), std::string::npos) << error;
        // False does not mean untouched: after a failed folder flush the target already holds
        // "new". Both expected words have three letters, hence the + 3.
        EXPECT_EQ(core::readFile(target), core::Data(c.after, c.after + 3));
        size_t leftovers = 0;
        for (const auto& e : fs::directory_iterator(home)) leftovers += core::isSavingName(e.path().filename());
        EXPECT_EQ(leftovers, 0u);
    }
    core::setSyncHookForTests(nullptr);
    EXPECT_TRUE(core::writeFileAtomically(target, std::string("new")));
}

TEST_F(FilesTest, LeftoversOfOurOwnNamingAreSweptAndNothingElse) {
    // Our own names are a dot, the file name, ".saving-" and six letters or digits. The foreign
    // ones each miss that shape: no suffix, no leading dot, five characters, seven, an underscore,
    // no file name, or a plain document.
    const std::string ours[] = {".Drawing 1.oxl.saving-Ab3dE9", ".settings.plist.saving-000000"};
    const std::string foreign[] = {".hidden", "Drawing.saving-Ab3dE9", ".Drawing.oxl.saving-Ab3dE",
                                   ".Drawing.oxl.saving-Ab3dE99", ".Drawing.oxl.saving-Ab_dE9", ".saving-Ab3dE9",
                                   "Drawing 1.oxl"};
    // One leftover is a folder with nested content and the other a plain file, so the sweep has to
    // remove whole trees.
    fs::create_directories(home / ours[0] / "new" / "QuickLook");
    write(ours[1], "half");
    for (const std::string& f : foreign) write(f, "keep");
    // With a file name given, just the leftovers of that file count. Neither belongs to other.oxl,
    // so both are still there for the next call to find.
    EXPECT_EQ(core::removeSaveLeftovers(home, "other.oxl"), 0u);
    EXPECT_EQ(core::removeSaveLeftovers(home), 2u);
    for (const std::string& o : ours) EXPECT_FALSE(fs::exists(home / o)) << o;
    for (const std::string& f : foreign) EXPECT_TRUE(fs::exists(home / f)) << f;
    EXPECT_TRUE(core::isSavingName(core::savingName("a.oxl"), "a.oxl"));
    EXPECT_FALSE(core::isSavingName(core::savingName("a.oxl"), "b.oxl"));
}
