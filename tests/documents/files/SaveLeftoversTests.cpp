// Package saves: what a killed or failed save leaves behind, folder flushes, and the modes of
// what a save replaces.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "documents/OstrelFileManager.h"
#include "platform/core/Files.h"
#include "platform/services/FileWrapper.h"
#include "tests/documents/files/TempHome.h"

using filetest::TempHome;
using services::FileWrapper;

namespace {

// Saves small drawing packages to disk and breaks the save at chosen points: by ending a forked
// process, by stopping the write from its entry hook, or by failing a folder flush. After each
// break the earlier drawing must still be whole and the temporary entries gone, either at once or
// after the next start of the file manager. The last test compares permission bits before and
// after a save. The layer text passed in here tells an old save from a new one.
services::FileWrapperRef package(const std::string& layer) {
    auto root = FileWrapper::directory();
    root->addRegularFile("Properties.plist", core::Data{'<', 'p', '/', '>'});
    root->addRegularFile("Layer~0.png", core::Data(layer.begin(), layer.end()));
    auto quickLook = FileWrapper::directory();
    quickLook->addRegularFile("Thumbnail.png", core::Data{1, 2, 3});
    root->addFileWrapper("QuickLook", quickLook);
    return root;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. If stat fails,
// the test is marked as failed and 0 is returned from the zeroed struct.
unsigned modeOf(const fs::path& p) {
    struct stat sb {};
    EXPECT_EQ(::stat(p.c_str(), &sb), 0) << p;
    return sb.st_mode & 07777;
}

// Looks only at the folder's direct entries, which is where a save puts its temporary names.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (core::isSavingName(e.path().filename().string())) out.push_back(e.path().filename().string());
    return out;
}

// The umask belongs to the whole process, so it must be put back for later tests. The destructor
// restores the value from before the scope, even if the test has changed the mask again.
struct UmaskScope {
    explicit UmaskScope(mode_t m) : old(::umask(m)) {}
    ~UmaskScope() { ::umask(old); }
    mode_t old;
};

// Starts a manager whose folders all lie in the temporary home. It gets the defaults as a plain
// pointer, so the home must outlive it. The loop is turned until initialization is reported.
std::shared_ptr<OstrelFileManager> startFileManager(TempHome& home) {
    OstrelFileManager::Environment env;
    env.documents = home.documents();
    env.temporary = home.root() / "tmp";
    env.caches = home.root() / "Caches";
    env.defaults = &home.defaults();
    auto manager = core::make<OstrelFileManager>(env);
    filetest::runUntil([&] { return manager->iCloudInitialized(); });
    return manager;
}

}  // namespace

TEST(PackageSaves, AKilledSaveLeavesNothingOnceTheAppStartsAgain) {
    TempHome home;
    const fs::path target = home.documents() / "Drawing.oxl";
    ASSERT_TRUE(package("old")->writeAtomically(target));
    // A save killed after its first entry: the process dies inside the write.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit: a normal return would run its copy of the TempHome
    // destructor and the remaining tests. Code 9 comes only from the entry hook, so a save that
    // finished would give 0 and fail the check.
    if (child == 0) {
        package("new")->writeAtomically(target, nullptr, [](const fs::path&) -> bool { ::_exit(9); });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
    ASSERT_EQ(leftovers(home.documents()).size(), 1u);
    // So does a cache write killed before its rename.
    const fs::path cacheLeftover = home.root() / "Caches" / ".paths.plist.saving-Kill01";
    filetest::touch(cacheLeftover, "half");

    auto manager = startFileManager(home);
    EXPECT_TRUE(leftovers(home.documents()).empty());
    EXPECT_FALSE(fs::exists(cacheLeftover));
    EXPECT_EQ(core::readFile(target / "Layer~0.png"), (core::Data{'o', 'l', 'd'}));  // the old save stands
    manager->stopNotificationObs();
}

// A save that fails while the process lives cleans up by itself, including what an earlier killed
// save of the same drawing left.
TEST(PackageSaves, AFailedSaveReportsItAndRemovesItsLeftovers) {
    TempHome home;
    const fs::path target = home.documents() / "Drawing.oxl";
    ASSERT_TRUE(package("old")->writeAtomically(target));
    fs::create_directories(home.documents() / ".Drawing.oxl.saving-Old123" / "new");  // an earlier kill
    struct Case {
        const char* name;
        std::function<int(int)> sync;
        FileWrapper::EntryHook hook;
        const char* layerAfter;
    } cases[] = {
        {"stopped half-way", nullptr, [](const fs::path&) { return false; }, "old"},
        {"a folder flush fails",
         [](int fd) {
             // Only folders fail, with EIO; regular files get a real fsync. The save therefore
             // gets past its files and breaks at the folder flush.
             struct stat sb {};
             ::fstat(fd, &sb);
             if (S_ISDIR(sb.st_mode)) {
                 errno = EIO;
                 return -1;
             }
             return ::fsync(fd);
         },
         {}, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook is global, so it is reset right after the save, before the next case builds on
        // it. A null function means the normal flush.
        core::setSyncHookForTests(c.sync);
        std::string error;
        EXPECT_FALSE(package("new")->writeAtomically(target, &error, c.hook));
        EXPECT_FALSE(error.empty());
        core::setSyncHookForTests(nullptr);
        EXPECT_TRUE(leftovers(home.documents()).empty());
        // The old layer must be back or untouched; + 3 takes the three letters without the closing
        // zero.
        EXPECT_EQ(core::readFile(target / "Layer~0.png"), core::Data(c.layerAfter, c.layerAfter + 3));
    }
}

// New entries get 0777 for folders and 0666 for files, less the umask: 077 gives 0700 and 0600.
// Entries that replace others take over their modes.
TEST(PackageSaves, AReSaveKeepsModesAndNewPackagesHonourTheUmask) {
    TempHome home;
    UmaskScope scope(077);
    const fs::path fresh = home.documents() / "Private.oxl";
    ASSERT_TRUE(package("a")->writeAtomically(fresh));
    EXPECT_EQ(modeOf(fresh), 0700u);
    EXPECT_EQ(modeOf(fresh / "Layer~0.png"), 0600u);
    EXPECT_EQ(modeOf(fresh / "QuickLook"), 0700u);

    ::umask(022);
    const fs::path kept = home.documents() / "Kept.oxl";
    ASSERT_TRUE(package("a")->writeAtomically(kept));
    // These modes differ from the 0755 and 0644 that umask 022 gives, so finding them after the
    // second save shows they were carried over.
    ASSERT_EQ(::chmod(kept.c_str(), 0750), 0);
    ASSERT_EQ(::chmod((kept / "Layer~0.png").c_str(), 0600), 0);
    auto next = package("b");
    next->addRegularFile("Layer~1.png", core::Data{9});
    ASSERT_TRUE(next->writeAtomically(kept));
    EXPECT_EQ(modeOf(kept), 0750u);
    EXPECT_EQ(modeOf(kept / "Layer~0.png"), 0600u);
    EXPECT_EQ(modeOf(kept / "Layer~1.png"), 0644u);  // new in this save: 0666 less the umask
    EXPECT_EQ(modeOf(kept / "Properties.plist"), 0644u);
}
