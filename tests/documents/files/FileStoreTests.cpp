// The document store: names of new drawings, folder tests, the last drawing, the cloud
// folder and the moves between folders.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "documents/BriskoDocument.h"
#include "documents/FileNaming.h"
#include "documents/OstrelFileManager.h"
#include <algorithm>

#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "platform/services/CloudFolder.h"
#include "tests/documents/files/TempHome.h"
#include "tests/support/RecordingEngine.h"

using namespace documents;
using filetest::TempHome;
using filetest::touch;

namespace {

// A file manager with its own home, device name and cloud setting. The environment's closures hold
// this object's address, so a Store has to stay where it was made for as long as its manager is in
// use.
struct Store {
    TempHome home;
    bool useCloud = false;
    int settingWrites = 0;
    std::shared_ptr<OstrelFileManager> manager;

    // Without a root the cloud folder counts as absent, which is what most tests here want.
    explicit Store(std::optional<fs::path> cloudRoot = std::nullopt, std::string device = "Studio") {
        OstrelFileManager::Environment env;
        env.documents = home.documents();
        env.temporary = home.root() / "tmp";
        env.caches = home.root() / "Caches";
        env.deviceName = std::move(device);
        env.cloud = std::make_shared<services::LocalCloudFolder>(cloudRoot);
        env.defaults = &home.defaults();
        env.useICloudAsDefaultFolder = [this] { return useCloud; };
        env.setUseICloudAsDefaultFolder = [this](bool v) {
            // Counted ahead of the early return, so a write that changes nothing is counted as
            // well.
            ++settingWrites;
            // An unchanged value posts nothing. The manager may write the setting while it handles
            // this very notification, and the check keeps that from going round again.
            if (v == useCloud) return;
            useCloud = v;
            core::NotificationCenter::defaultCenter().post(kOstrelFileManagerUseICloudDidChange);
        };
        manager = core::make<OstrelFileManager>(env);
        // The manager looks for the cloud folder after it has been made, so tests start once that
        // has settled.
        filetest::runUntil([this] { return manager->iCloudInitialized(); });
    }
    // The notification centre is shared by the whole process; a manager still observing it would
    // react to what later tests post.
    ~Store() { manager->stopNotificationObs(); }
};

}  // namespace

// The manager proposes a free name but creates nothing, so the test makes each folder itself to
// move the count on. Names count separately for each extension: two .oxl drawings leave the first
// .psd name free.
TEST(FileNaming, NewDrawingNamesCountUpFromTheDeviceName) {
    Store s;
    const fs::path first = s.manager->newUrlForBkx();
    EXPECT_EQ(first, s.home.documents() / "Studio-ostrel.oxl");
    fs::create_directories(first);
    EXPECT_EQ(s.manager->newUrlForBkx(), s.home.documents() / "Studio-ostrel 1.oxl");
    fs::create_directories(s.home.documents() / "Studio-ostrel 1.oxl");
    EXPECT_EQ(s.manager->newUrlForBkx(), s.home.documents() / "Studio-ostrel 2.oxl");
    EXPECT_EQ(s.manager->newUrlForPSD(), s.home.documents() / "Studio-ostrel.psd");
    // A placeholder of a cloud item holds its name too.
    touch(s.home.documents() / ".Studio-ostrel.psd.icloud");
    EXPECT_EQ(s.manager->newUrlForPSD(), s.home.documents() / "Studio-ostrel 1.psd");
}

TEST(FileNaming, DeviceNamesAreSanitised) {
    const struct {
        const char* device;
        const char* stem;
    } cases[] = {
        {"Studio", "Studio"},
        {"%@%d %s", "%@%d %s"},  // never a format
        {"a/b", "a-b"},
        {"../..", "-.."},
        {"..hidden", "hidden"},
        {"", "Ostrel"},
        {"tab\there", "tab-here"},
    };
    // Slashes and control characters become dashes, then leading dots are dropped: "../.." turns
    // into "..-.." and then "-..". An empty name falls back to a fixed one.
    for (const auto& c : cases) EXPECT_EQ(sanitisedDeviceName(c.device), c.stem) << c.device;
    Store s(std::nullopt, "../../etc");
    EXPECT_TRUE(pathIsInside(s.manager->newUrlForBkx(), s.home.documents()));
    // The parent has to be the folder itself: being somewhere inside it would still allow the
    // device name to add a level.
    EXPECT_EQ(s.manager->newUrlForBkx().parent_path(), s.home.documents());
}

// Paths are resolved and then compared component by component, so Documents2 is not inside
// Documents and "/x/Documents/../Other" counts as /x/Other. The folder itself counts as inside
// with an empty relative path, so an empty result alone does not mean outside.
TEST(FileNaming, FolderTestsCompareWholeComponents) {
    const struct {
        const char* path;
        const char* folder;
        bool inside;
        const char* relative;
    } cases[] = {
        {"/x/Documents/a.oxl", "/x/Documents", true, "a.oxl"},
        {"/x/Documents/sub/a.oxl", "/x/Documents/", true, "sub/a.oxl"},
        {"/x/Documents2/a.oxl", "/x/Documents", false, ""},
        {"/x/Documents", "/x/Documents", true, ""},
        {"/x/Documents/../Other/a.oxl", "/x/Documents", false, ""},
        {"/x/Doc", "/x/Documents", false, ""},
        {"/y/Documents/a.oxl", "/x/Documents", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OstrelFileManager::path_isSubfolderOf(c.path, c.folder), c.inside) << c.path;
        EXPECT_EQ(OstrelFileManager::path_relativeTo(c.path, c.folder), c.relative) << c.path;
    }
}

// Judged by the text of the name alone, with no file involved. A "./" at the front is refused too,
// although it would lead back into the folder.
TEST(FileNaming, RecordedNamesMustStayInTheirFolder) {
    const struct {
        const char* name;
        bool safe;
    } cases[] = {{"a.oxl", true}, {"sub/a.oxl", true}, {"../a.oxl", false}, {"sub/../../a", false},
                 {"/etc/passwd", false}, {"", false}, {"./a.oxl", false}};
    for (const auto& c : cases) EXPECT_EQ(isSafeRelativeName(c.name), c.safe) << c.name;
}

TEST(LastDrawing, RecordedAndFoundAgain) {
    Store s;
    const fs::path doc = s.home.documents() / "sub" / "Mine.oxl";
    fs::create_directories(doc);
    s.manager->saveLastDocumentAt(doc);
    // The record has two parts, a path relative to its folder and a code for that folder: 2 stands
    // for the documents and 1 for the cloud.
    EXPECT_EQ(s.home.defaults().stringForKey(kOstrelFileManagerLastDocumentURL), "sub/Mine.oxl");
    EXPECT_EQ(s.home.defaults().integerForKey(kOstrelFileManagerLastDocumentURLFolder), 2);
    EXPECT_EQ(s.manager->lastFileUrl(), doc);

    // Imports and exports pass through the temporary folder: not recorded.
    s.manager->saveLastDocumentAt(s.home.root() / "tmp" / "Ostrel.psd");
    EXPECT_EQ(s.home.defaults().stringForKey(kOstrelFileManagerLastDocumentURL), "sub/Mine.oxl");

    // Gone: a new name, so the next launch starts a new drawing.
    fs::remove_all(doc);
    EXPECT_EQ(s.manager->lastFileUrl(), s.home.documents() / "Studio-ostrel.oxl");
}

TEST(LastDrawing, RecordsLeavingTheFolderAreRefused) {
    Store s;
    // The file really exists, so a record that did lead out of the folder would find something,
    // and the fallback below is not just due to a missing file.
    touch(s.home.root() / "secret.oxl");
    for (const char* name : {"../secret.oxl", "..%2Fsecret.oxl", "/etc/hosts"}) {
        // Written straight into the defaults, because saveLastDocumentAt would not record such
        // names itself.
        s.home.defaults().setString(kOstrelFileManagerLastDocumentURL, name);
        s.home.defaults().setInteger(kOstrelFileManagerLastDocumentURLFolder, 2);
        EXPECT_EQ(s.manager->lastFileUrl(), s.home.documents() / "Studio-ostrel.oxl") << name;
    }
    // A location outside both folders is recorded by its bare name.
    s.manager->saveLastDocumentAt("/somewhere/else/Open.oxl");
    EXPECT_EQ(s.home.defaults().stringForKey(kOstrelFileManagerLastDocumentURL), "Open.oxl");
    // The loop above left code 2 behind. It has to be removed, or the bare name would be looked up
    // in the documents folder as if it had come from there.
    EXPECT_FALSE(s.home.defaults().objectForKey(kOstrelFileManagerLastDocumentURLFolder).isInteger());
}

TEST(CloudFolder, WorkingFolderFollowsTheSettingWhenACloudFolderExists) {
    TempHome other;
    Store s(other.root() / "cloud");
    ASSERT_TRUE(s.manager->isICloudReady());
    const fs::path cloudDocs = other.root() / "cloud" / "Documents";
    EXPECT_EQ(s.manager->getCurrentWorkingFolder(), s.home.documents());

    // Sketch.oxl exists in both folders and Sketch(1).oxl in the cloud, so the moved package has
    // to take the next free name, Sketch(2).oxl.
    fs::create_directories(s.home.documents() / "Sketch.oxl");
    touch(s.home.documents() / "Sketch.oxl" / "Properties.plist");
    fs::create_directories(cloudDocs / "Sketch.oxl");
    fs::create_directories(cloudDocs / "Sketch(1).oxl");
    // Set and announced by hand, as the settings screen would do, so the write counter is left to
    // the manager's own writes.
    s.useCloud = true;
    core::NotificationCenter::defaultCenter().post(kOstrelFileManagerUseICloudDidChange);
    // Turning the setting on moves the drawings, and the move has to be over before the folders
    // are checked.
    s.manager->waitForMoves();
    EXPECT_EQ(s.manager->getCurrentWorkingFolder(), cloudDocs);
    EXPECT_TRUE(s.manager->shoulCheckFileURL());
    EXPECT_TRUE(fs::exists(cloudDocs / "Sketch(2).oxl" / "Properties.plist"));
    EXPECT_FALSE(fs::exists(s.home.documents() / "Sketch.oxl"));

    // Recorded in the cloud folder, code 1.
    s.manager->saveLastDocumentAt(cloudDocs / "Sketch(2).oxl");
    EXPECT_EQ(s.home.defaults().integerForKey(kOstrelFileManagerLastDocumentURLFolder), 1);
    EXPECT_EQ(s.manager->lastFileUrl(), cloudDocs / "Sketch(2).oxl");
}

TEST(CloudFolder, WithoutACloudFolderTheSettingIsTurnedOff) {
    Store s;
    EXPECT_FALSE(s.manager->isICloudReady());
    s.useCloud = true;
    core::NotificationCenter::defaultCenter().post(kOstrelFileManagerUseICloudDidChange);
    // The manager answers the notification by switching the setting back, before post() returns.
    EXPECT_FALSE(s.useCloud);
    EXPECT_EQ(s.settingWrites, 2);  // once at set-up (no cloud), once for the change
    EXPECT_EQ(s.manager->getCurrentWorkingFolder(), s.home.documents());
}

// A cloud folder inside the documents would make moving from one to the other a move into itself,
// so it is treated as having no cloud at all.
TEST(CloudFolder, AFolderOverlappingDocumentsIsRefused) {
    TempHome other;
    Store inside(std::nullopt);
    // The copied environment still holds closures that point to the first Store, which therefore
    // has to outlive this second manager.
    OstrelFileManager::Environment env = inside.manager->environment();
    env.cloud = std::make_shared<services::LocalCloudFolder>(inside.home.documents() / "cloud");
    auto manager = core::make<OstrelFileManager>(env);
    filetest::runUntil([&] { return manager->iCloudInitialized(); });
    EXPECT_FALSE(manager->isICloudReady());
    EXPECT_FALSE(manager->iCloudRoot().has_value());
    // Stopped by hand, since this manager does not belong to a Store whose destructor would do it.
    manager->stopNotificationObs();
}

TEST(CloudFolder, MovesMergeNamesAndDropPlaceholders) {
    TempHome t;
    const fs::path from = t.root() / "from", to = t.root() / "to";
    touch(from / "Sketch.oxl" / "Properties.plist", "new");
    touch(from / ".Draft.oxl.icloud");
    touch(from / "notes");
    touch(to / "Sketch.oxl" / "Properties.plist", "old");
    touch(to / "Sketch(1).oxl" / "Properties.plist", "older");
    touch(to / "notes");
    Store s;
    // The result is the number of items that could not be moved, so 0 means that all three
    // arrived. Sketch.oxl and Sketch(1).oxl are taken, hence Sketch(2).oxl below.
    EXPECT_EQ(s.manager->moveMergingDirectory_toDirectory_isMovingToICloud(from, to, false), 0u);
    EXPECT_EQ(core::readFile(to / "Sketch(2).oxl" / "Properties.plist").value_or(core::Data()),
              core::Data({'n', 'e', 'w'}));
    EXPECT_EQ(core::readFile(to / "Sketch.oxl" / "Properties.plist").value_or(core::Data()),
              core::Data({'o', 'l', 'd'}));
    // The placeholder ".Draft.oxl.icloud" loses its leading dot and its suffix and arrives under
    // the name it stood for.
    EXPECT_TRUE(fs::exists(to / "Draft.oxl"));
    // A name without an extension gets its number at the end.
    EXPECT_TRUE(fs::exists(to / "notes(1)"));
    // An emptied source shows that the items were moved and not copied.
    EXPECT_TRUE(fs::is_empty(from));
    // A missing source is reported, not thrown.
    EXPECT_EQ(s.manager->moveMergingDirectory_toDirectory_isMovingToICloud(t.root() / "none", to, true), 1u);
}

// A package is reported as one item and its contents are not listed, while ordinary subfolders are
// searched.
TEST(CloudFolder, ScanSkipsTrashAndPackageInsides) {
    TempHome t;
    services::LocalCloudFolder cloud(t.root() / "c");
    const fs::path docs = *cloud.documentsFolder();
    touch(docs / "a.oxl" / "Layer~0.png");
    touch(docs / "b.psd");
    touch(docs / "sub" / "c.psd");
    touch(docs / ".Trash" / "d.psd");
    auto found = cloud.scan();
    // Directory order is not fixed, so the results are sorted before they are compared.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<fs::path>{docs / "a.oxl", docs / "b.psd", docs / "sub" / "c.psd"}));
    EXPECT_TRUE(cloud.isCloudItem(docs / "b.psd"));
    // Documents2 merely begins with the folder's name, so its files are not cloud items.
    EXPECT_FALSE(cloud.isCloudItem(t.root() / "c" / "Documents2" / "b.psd"));
}

// The second name points to a file that exists outside the cache folder, so an empty answer shows
// that the name was refused and not that the file was missing.
TEST(RecentPagesCache, ReadOnlyWithNamesKeptInsideCaches) {
    TempHome t;
    const fs::path caches = t.root() / "Caches";
    touch(caches / "layer0.png", "L0");
    touch(t.root() / "outside.png", "OUT");
    core::Dictionary element{{kOstrelFileManagerCacheLayer0PNG, core::Value("layer0.png")},
                             {kOstrelFileManagerCacheLayer1PNG, core::Value("../outside.png")}};
    // Entries are keyed by a prefix and the page number; the 1 here is the first argument of
    // cacheEntry below.
    core::Dictionary paths{{std::string(kOstrelFileManagerCacheElement) + "1", core::Value(element)}};
    ASSERT_TRUE(core::plist::writeFile(caches / kOstrelFileManagerCachePathsFile, core::Value(paths)));
    OstrelFileManager::Environment env;
    env.documents = t.documents();
    env.temporary = t.root() / "tmp";
    env.caches = caches;
    env.defaults = &t.defaults();
    auto manager = core::make<OstrelFileManager>(env);
    filetest::runUntil([&] { return manager->iCloudInitialized(); });
    EXPECT_EQ(manager->cacheEntry(1, kOstrelFileManagerCacheLayer0PNG), core::Data({'L', '0'}));
    EXPECT_TRUE(manager->cacheEntry(1, kOstrelFileManagerCacheLayer1PNG).empty());
    EXPECT_EQ(manager->numberOfItemsInCache(), 0);  // no preview image named
    manager->stopNotificationObs();
}

TEST(RecentPagesCache, FoldersAndFifosNamedByTheCacheAreSkipped) {
    TempHome t;
    const fs::path caches = t.root() / "Caches";
    fs::create_directories(caches / "layer0.png");  // reading it used to throw at start
    // Opening a FIFO for reading normally blocks until a writer appears, so reading this entry
    // without checking its type first could hang the start.
    ASSERT_EQ(::mkfifo((caches / "layer1.png").c_str(), 0600), 0);
    core::Dictionary element{{kOstrelFileManagerCacheLayer0PNG, core::Value("layer0.png")},
                             {kOstrelFileManagerCacheLayer1PNG, core::Value("layer1.png")}};
    core::Dictionary paths{{std::string(kOstrelFileManagerCacheElement) + "1", core::Value(element)}};
    ASSERT_TRUE(core::plist::writeFile(caches / kOstrelFileManagerCachePathsFile, core::Value(paths)));
    OstrelFileManager::Environment env;
    env.documents = t.documents();
    env.temporary = t.root() / "tmp";
    env.caches = caches;
    env.defaults = &t.defaults();
    auto manager = core::make<OstrelFileManager>(env);
    filetest::runUntil([&] { return manager->iCloudInitialized(); });
    EXPECT_TRUE(manager->cacheEntry(1, kOstrelFileManagerCacheLayer0PNG).empty());
    EXPECT_TRUE(manager->cacheEntry(1, kOstrelFileManagerCacheLayer1PNG).empty());
    manager->stopNotificationObs();
}

// Walks the document through the two halves of a PSD export: prepare switches its format, path and
// layer handling over, and complete puts all three back. The last drawing is saved during and
// after, to show that the export path is not recorded.
TEST(CurrentDocument, PsdExportBracketKeepsAndRestoresTheDocument) {
    Store s;
    EXPECT_EQ(s.manager->currentFileName(), "");
    const fs::path url = s.home.documents() / "x.oxl";
    // The recording engine takes the place of the real one, so this test needs no GL.
    auto doc = std::make_shared<BriskoDocument>(10, 10, url, nullptr, std::make_shared<testsupport::RecordingEngine>());
    s.manager->setCurrentDocument(doc);
    EXPECT_EQ(BriskoDocument::currentBriskoDocument(), doc);
    EXPECT_EQ(s.manager->currentFileName(), "x.oxl");

    const fs::path exportPath = s.home.root() / "tmp" / "x.psd";
    s.manager->preparePSDExportToPath(exportPath);
    EXPECT_EQ(doc->currentFormat(), 1);
    EXPECT_EQ(doc->psdOriginalPath(), std::optional<fs::path>(exportPath));
    EXPECT_TRUE(doc->ignoreModifiedLayers());
    // The export path is in the temporary folder: the record stays as it was.
    s.manager->saveLastDocument();
    EXPECT_EQ(s.home.defaults().stringForKey(kOstrelFileManagerLastDocumentURL), "");
    s.manager->preparePSDExportToPath(s.home.root() / "tmp" / "other.psd");  // one bracket at a time
    // One complete is enough to return to the original state although prepare was called twice;
    // had the second call been stacked, the document would still be in PSD format here.
    s.manager->completePSDExport();
    EXPECT_EQ(doc->currentFormat(), 0);
    EXPECT_FALSE(doc->psdOriginalPath());
    EXPECT_FALSE(doc->ignoreModifiedLayers());
    s.manager->saveLastDocument();
    EXPECT_EQ(s.home.defaults().stringForKey(kOstrelFileManagerLastDocumentURL), "x.oxl");

    auto next = std::make_shared<BriskoDocument>(10, 10, s.home.documents() / "y.oxl", nullptr, std::make_shared<testsupport::RecordingEngine>());
    s.manager->setCurrentDocument(next);
    EXPECT_EQ(s.manager->previousDocument(), doc);
    // The current document is shared by the whole process, so clearing it also keeps this test's
    // document from reaching later tests.
    s.manager->setCurrentDocument(nullptr);
    EXPECT_FALSE(BriskoDocument::currentBriskoDocument());
}
