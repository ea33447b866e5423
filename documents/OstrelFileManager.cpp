/*
 * Decides which folder drawings are kept in, gives new ones free names, remembers the last drawing
 * in the user defaults and moves drawings when the cloud-folder setting changes. The cloud root is
 * looked up on a worker queue; until the result reaches the main queue, the working folder is the
 * local Documents folder and a setting change waits in changePending_. Moves then run one after
 * another on their own serial queue, counted by movesInFlight_. The preview cache is read from
 * disk once, at construction. A PSD export borrows the current document's path and format between
 * a prepare call and a complete call.
 */
#include "documents/OstrelFileManager.h"

#include <unistd.h>

#include <atomic>
#include <climits>

#include "canvas/OstrelUserDefaults.h"
#include "documents/BriskoDocument.h"
#include "documents/FileNaming.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/codec/Codec.h"
#include "platform/ui/Device.h"
#include "services/OstrelServices.h"

using namespace documents;

namespace {
// Something is at p, or a cloud placeholder ".<name>.icloud" holds the name.
bool nameIsTaken(const fs::path& p) {
    // symlink_status looks at the link itself, so a link whose target is missing still holds its
    // name. For "a.oxl" the second test looks for ".a.oxl.icloud" in the same folder.
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec)) ||
           fs::exists(fs::symlink_status(p.parent_path() / ("." + p.filename().string() + ".icloud"), ec));
}
}  // namespace

OstrelFileManager::Environment OstrelFileManager::Environment::standard() {
    return forServices(*OstrelServices::current());
}

// The settings are stored as functions that ask the shared user defaults at each call, so a
// setting changed later is seen without building a new environment.
OstrelFileManager::Environment OstrelFileManager::Environment::forServices(OstrelServices& services) {
    Environment env;
    env.documents = core::Paths::documents();
    env.temporary = core::Paths::temporary();
    env.caches = core::Paths::caches();
    env.deviceName = ui::deviceProfile().deviceName;
    if (env.deviceName.empty()) {
        // The buffer is zeroed and its last byte is kept out of the call, so the name ends in a
        // zero even if gethostname fills all the space it is given.
        char host[HOST_NAME_MAX + 1] = {};
        if (::gethostname(host, sizeof host - 1) == 0) env.deviceName = host;
    }
    env.cloud = services.cloudFolder();
    env.defaults = &services.defaults();
    env.useICloudAsDefaultFolder = [] { return OstrelUserDefaults::sharedUserDefaults()->useICloudAsDefaultFolder(); };
    env.setUseICloudAsDefaultFolder = [](bool v) { OstrelUserDefaults::sharedUserDefaults()->setUseICloudAsDefaultFolder(v); };
    env.usePSDasNative = [] { return OstrelUserDefaults::sharedUserDefaults()->usePSDasNative(); };
    env.autosaveDrawings = [] { return OstrelUserDefaults::sharedUserDefaults()->autosaveDrawings(); };
    env.openNewDrawing = [] { return OstrelUserDefaults::sharedUserDefaults()->openNewDrawing(); };
    return env;
}

std::shared_ptr<OstrelFileManager> OstrelFileManager::sharedFileManager() {
    auto services = OstrelServices::current();
    // The manager is created on first use and kept in the services object rather than in a static,
    // so another current services object gets a manager of its own.
    if (!services->fileManager) services->fileManager = core::make<OstrelFileManager>(Environment::standard());
    return services->fileManager;
}

OstrelFileManager::OstrelFileManager(Environment env)
    : env_(std::move(env)),
      moveQueue_(core::makeSerialQueue("OstrelFileManager.moves")),
      movesInFlight_(std::make_shared<std::atomic<int>>(0)) {
    // The main run loop belongs to the thread that first asks for it: make sure that is this
    // one (the main thread), not the cloud set-up's worker.
    core::RunLoop::main();
    // From here on the defaults pointer and the two cloud-setting functions are set, and the rest
    // of the class uses them without a null test.
    if (!env_.defaults) env_.defaults = &core::UserDefaults::standard();
    if (!env_.useICloudAsDefaultFolder) env_.useICloudAsDefaultFolder = [] { return false; };
    if (!env_.setUseICloudAsDefaultFolder) env_.setUseICloudAsDefaultFolder = [](bool) {};
    std::error_code ec;
    fs::create_directories(env_.documents, ec);
    // Both folders are kept in normalised form, as the cloud root is, because the folder tests
    // compare paths against them.
    env_.documents = normalisedPath(env_.documents);
    env_.temporary = normalisedPath(env_.temporary);
    // Saves killed half-way leave their temporary files and folders behind.
    core::removeSaveLeftovers(env_.documents);
    if (!env_.caches.empty()) core::removeSaveLeftovers(env_.caches);
    loadCache();
}

OstrelFileManager::~OstrelFileManager() { core::NotificationCenter::defaultCenter().removeObserver(this); }

void OstrelFileManager::registerMethods(core::Methods<OstrelFileManager>& m) {
    // The name must stay the same as the string given to addObserver in observeNotifications,
    // since the notification finds the handler by it.
    m.add("OnUseiCloudAsDefaultFolderChange", &OstrelFileManager::OnUseiCloudAsDefaultFolderChange);
}

void OstrelFileManager::postInit() {
    // This is a first answer only; the result of the set-up below replaces it. The callback holds
    // a weak reference, so a slow cloud look-up does not keep the manager alive.
    iCloudAvailable_ = env_.cloud && env_.cloud->isAvailable();
    std::weak_ptr<OstrelFileManager> weak = std::static_pointer_cast<OstrelFileManager>(self());
    initializeiCloudAccessWithCompletion([weak](bool available) {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard<std::recursive_mutex> hold(self->lock_);
        self->iCloudAvailable_ = available;
        {
            std::lock_guard<std::mutex> c(self->cloudMutex_);
            self->iCloudInitialized_ = true;
        }
        // A setting change that came in during the set-up is applied now. Without a cloud the
        // change is finalised in any case, which switches the setting off. The flag is set first
        // so that a change notification raised by that switch returns early in the handler. lock_
        // is held here and taken again in the finalising method, so it has to be recursive.
        if (self->changePending_ || !available) {
            self->changePending_ = true;
            self->finalizeICloudAsDefaultFolderChange();
        }
    });
    observeNotifications();
}

// ---- Folders ------------------------------------------------------------------------------

std::optional<fs::path> OstrelFileManager::iCloudRoot() const {
    std::lock_guard<std::mutex> c(cloudMutex_);
    return iCloudRoot_;
}

bool OstrelFileManager::isICloudReady() const { return iCloudAvailable_; }

bool OstrelFileManager::iCloudInitialized() const {
    std::lock_guard<std::mutex> c(cloudMutex_);
    return iCloudInitialized_;
}

bool OstrelFileManager::cloudUsable(const fs::path& cloudDocs) const {
    // A cloud folder inside the local Documents folder, or holding it, would make every move
    // a move into itself: refuse it.
    return !pathIsInside(cloudDocs, env_.documents) && !pathIsInside(env_.documents, cloudDocs);
}

// The folder is asked for on a global queue, and the root is stored under cloudMutex_ before the
// completion is posted to the main queue, so a completion told true can already read the root. The
// completion runs even if the manager has gone meanwhile, so it must not count on the manager
// being there.
void OstrelFileManager::initializeiCloudAccessWithCompletion(std::function<void(bool)> completion) {
    std::weak_ptr<OstrelFileManager> weak = std::static_pointer_cast<OstrelFileManager>(self());
    auto cloud = env_.cloud;
    core::globalQueue()->async([weak, cloud, completion = std::move(completion)] {
        std::optional<fs::path> docs = cloud ? cloud->documentsFolder() : std::nullopt;
        auto self = weak.lock();
        if (self && docs && !self->cloudUsable(*docs)) {
            core::log("Cloud folder %s overlaps the local Documents folder; not used", docs->c_str());
            docs.reset();
        }
        if (self && docs) {
            std::lock_guard<std::mutex> c(self->cloudMutex_);
            self->iCloudRoot_ = normalisedPath(*docs);
        }
        core::mainQueue()->async([docs, completion] {
            if (!docs) {
                core::log("iCloud not available");
                if (completion) completion(false);
                return;
            }
            core::log("iCloud available at: %s", docs->c_str());
            if (completion) completion(true);
        });
    });
}

fs::path OstrelFileManager::getCurrentWorkingFolder() {
    auto root = iCloudRoot();
    // All four conditions must hold. If the setting is on but the set-up has not finished, new
    // drawings still go to the local folder.
    if (iCloudAvailable_ && root && iCloudInitialized() && env_.useICloudAsDefaultFolder()) return *root;
    return env_.documents;
}

// ---- Names --------------------------------------------------------------------------------

std::string OstrelFileManager::deviceStem() const { return sanitisedDeviceName(env_.deviceName) + "-ostrel"; }

fs::path OstrelFileManager::getFreeUrlForPattern(const std::string& stem, const std::string& extension) {
    return freeNameForPattern(getCurrentWorkingFolder(), stem, extension, nameIsTaken);
}

fs::path OstrelFileManager::newUrlForBkx() { return getFreeUrlForPattern(deviceStem(), "oxl"); }
fs::path OstrelFileManager::newUrlForPSD() { return getFreeUrlForPattern(deviceStem(), "psd"); }

// ---- The last drawing ---------------------------------------------------------------------

void OstrelFileManager::saveLastDocumentAt(const fs::path& location) {
    core::log("Current document is %s", location.c_str());
    if (location.empty() || pathIsInside(location, env_.temporary)) return;
    core::UserDefaults& d = *env_.defaults;
    // The old folder code goes first: a location outside both folders stores only its file name,
    // and a code left from an earlier drawing would join that name to the wrong folder.
    d.removeObjectForKey(kOstrelFileManagerLastDocumentURLFolder);
    std::string name;
    auto root = iCloudRoot();
    if (iCloudAvailable_ && root && pathIsInside(location, *root)) {
        d.setInteger(kOstrelFileManagerLastDocumentURLFolder, int64_t(OstrelFileManagerFolder::Cloud));
        name = *pathRelativeTo(location, *root);
    } else if (pathIsInside(location, env_.documents)) {
        // Names are stored relative to their folder, so the record does not depend on the folder's
        // absolute path. With Documents at /d, the drawing /d/a/b.oxl is stored as code 2 and name
        // "a/b.oxl".
        d.setInteger(kOstrelFileManagerLastDocumentURLFolder, int64_t(OstrelFileManagerFolder::LocalDocuments));
        name = *pathRelativeTo(location, env_.documents);
    } else {
        name = location.filename().string();
    }
    d.setString(kOstrelFileManagerLastDocumentURL, name);
    core::log("Last document is now %s", name.c_str());
    d.synchronize();
}

void OstrelFileManager::forgetLastDocument() {
    // Name and code go together; with no name, lastFileUrl answers a new free name.
    env_.defaults->removeObjectForKey(kOstrelFileManagerLastDocumentURL);
    env_.defaults->removeObjectForKey(kOstrelFileManagerLastDocumentURLFolder);
    env_.defaults->synchronize();
}

namespace {
// Turns each "%" followed by two hex digits into one byte: "My%20art" becomes "My art". A "%"
// without two hex digits after it, as in "50%" or "%zz", is copied as it stands.
std::string percentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out.push_back(char(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}
}  // namespace

std::optional<fs::path> OstrelFileManager::urlFromBkx_withParentDir(const std::string& name, int64_t folderCode) {
    const std::string decoded = percentDecoded(name);
    // The test has to come after the decoding: "%2e%2e%2fa" looks like a plain name until it
    // becomes "../a".
    if (!isSafeRelativeName(decoded)) return std::nullopt;
    fs::path folder;
    if (folderCode == int64_t(OstrelFileManagerFolder::Cloud)) {
        auto root = iCloudRoot();
        // A drawing recorded in the cloud is looked for in the working folder when there is no
        // cloud root, which then is the local Documents folder.
        folder = root ? *root : getCurrentWorkingFolder();
    } else if (folderCode == int64_t(OstrelFileManagerFolder::LocalDocuments)) {
        folder = env_.documents;
    } else {
        folder = getCurrentWorkingFolder();
    }
    return folder / decoded;
}

// Answers the recorded drawing only if it still exists; otherwise the path is a free name for a
// new package. The caller must be ready for a path with no file behind it.
fs::path OstrelFileManager::lastFileUrl() {
    core::UserDefaults& d = *env_.defaults;
    const std::string name = d.stringForKey(kOstrelFileManagerLastDocumentURL);
    std::optional<fs::path> url;
    if (!name.empty()) url = urlFromBkx_withParentDir(name, d.integerForKey(kOstrelFileManagerLastDocumentURLFolder));
    std::error_code ec;
    if (!url || !fs::exists(*url, ec)) {
        core::log("Last document invalid %s", url ? url->c_str() : name.c_str());
        url = newUrlForBkx();
    }
    core::log("Last document found %s", url->c_str());
    return *url;
}

// ---- Folder tests -------------------------------------------------------------------------

bool OstrelFileManager::path_isSubfolderOf(const fs::path& path, const fs::path& folder) {
    return pathIsInside(path, folder);
}

std::string OstrelFileManager::path_relativeTo(const fs::path& path, const fs::path& folder) {
    return pathRelativeTo(path, folder).value_or(std::string());
}

bool OstrelFileManager::isInValidWorkingFolder(const fs::path& path) {
    auto root = iCloudRoot();
    // The cloud folder counts whenever it is available, even with the setting off, so drawings
    // already kept there stay valid.
    if (iCloudAvailable_ && root && pathIsInside(path, *root)) return true;
    return pathIsInside(path, env_.documents);
}

// ---- The cloud-folder setting -------------------------------------------------------------

void OstrelFileManager::observeNotifications() {
    core::NotificationCenter::defaultCenter().addObserver(self(), "OnUseiCloudAsDefaultFolderChange",
                                                          kOstrelFileManagerUseICloudDidChange);
}

void OstrelFileManager::stopNotificationObs() {
    core::NotificationCenter::defaultCenter().removeObserver(this, kOstrelFileManagerUseICloudDidChange);
}

void OstrelFileManager::OnUseiCloudAsDefaultFolderChange() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Changes that arrive while one is pending fold into it. The setting's value is read only when
    // the change is finalised, so the latest value wins. Before the set-up is done the flag is
    // just left set, and the completion in postInit picks it up.
    if (changePending_) return;
    changePending_ = true;
    if (iCloudInitialized()) finalizeICloudAsDefaultFolderChange();
}

void OstrelFileManager::finalizeICloudAsDefaultFolderChange() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    isValidatingiCloudDriveChange_ = true;
    if (iCloudAvailable_) {
        shoulCheckFileURL_ = true;  // the next save moves the open drawing's path
        if (env_.useICloudAsDefaultFolder()) MoveAllFile();
    } else {
        // With no cloud folder the setting cannot stay on. changePending_ is cleared only after
        // this call, so if the setter posts the change notification on this thread, the handler
        // ignores it instead of starting over.
        env_.setUseICloudAsDefaultFolder(false);
    }
    changePending_ = false;
    isValidatingiCloudDriveChange_ = false;
}

void OstrelFileManager::MoveAllFile() {
    auto root = iCloudRoot();
    if (!iCloudAvailable_ || !root) return;
    const bool toCloud = env_.useICloudAsDefaultFolder();
    // Source, target and direction are fixed here and copied into the queued block, so a later
    // change of the setting does not redirect a move that is still waiting.
    const fs::path source = toCloud ? env_.documents : *root;
    const fs::path target = toCloud ? *root : env_.documents;
    std::weak_ptr<OstrelFileManager> weak = std::static_pointer_cast<OstrelFileManager>(self());
    auto inFlight = movesInFlight_;
    // Counted before the block is queued, so waitForMoves cannot read zero while a move is waiting
    // to start. The counter is shared with the block and goes down even if the manager no longer
    // exists.
    ++*inFlight;
    moveQueue_->async([weak, source, target, toCloud, inFlight] {
        if (auto self = weak.lock()) self->moveMergingDirectory_toDirectory_isMovingToICloud(source, target, toCloud);
        --*inFlight;
        // Wakes the main run loop so that waitForMoves tests its condition again.
        core::RunLoop::main().wakeUp();
    });
}

// Runs on the move queue when called from MoveAllFile. It needs env_.cloud to be set; MoveAllFile
// ensures that by returning early without a cloud root. A source folder that cannot be opened
// counts as one failure.
size_t OstrelFileManager::moveMergingDirectory_toDirectory_isMovingToICloud(const fs::path& source,
                                                                           const fs::path& target, bool toCloud) {
    std::error_code ec;
    fs::directory_iterator it(source, ec), end;
    if (ec) {
        core::log("Error Moving files %s", ec.message().c_str());
        return 1;
    }
    // The names are collected before anything moves, because a directory iterator gives no
    // guarantee about entries added or removed while it runs. Only the top level is listed, so a
    // subfolder is handed over as one item.
    std::vector<fs::path> entries;
    for (; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    size_t failures = 0;
    for (const fs::path& entry : entries) {
        std::string name = entry.filename().string();
        if (!toCloud) name = nameWithoutCloudPlaceholder(name);
        // The free name is picked just before each move, so it takes account of the entries
        // already moved. An existing drawing in the target keeps its name and the incoming one
        // gives way.
        const fs::path to = freeNameForMove(target, name, nameIsTaken);
        std::error_code mec;
        if (!env_.cloud->moveItem(entry, to, mec)) {
            core::log("Error Moving files %s", mec.message().c_str());
            // A failed entry is passed over by this run and the others still go on.
            ++failures;
        }
    }
    return failures;
}

// Pumps the main run loop first, so main-thread work goes on during the moves. If that wait times
// out, the loop after it sleeps a millisecond at a time without pumping until the count is zero,
// so the method does not return with moves outstanding.
void OstrelFileManager::waitForMoves() {
    auto inFlight = movesInFlight_;
    core::RunLoop::main().runUntil([inFlight] { return inFlight->load() == 0; }, 30.0);
    while (inFlight->load() != 0) ::usleep(1000);
}

// ---- Recent-pages cache -------------------------------------------------------------------

void OstrelFileManager::loadCache() {
    if (env_.caches.empty()) return;
    auto parsed = core::plist::readFile(env_.caches / kOstrelFileManagerCachePathsFile);
    // A missing or unreadable list, or one that is not a dictionary, leaves the cache empty.
    if (!parsed || !parsed.value->isDictionary()) return;
    cachePaths_ = parsed.value->dictionaryValue();
    // The list has two levels: an element name leads to entries, and each entry gives the name of
    // a file in Caches whose bytes are loaded. A bad element or entry is skipped and the others
    // are still read.
    for (const auto& [elementKey, element] : cachePaths_) {
        if (!element.isDictionary()) continue;
        std::map<std::string, core::Data> loaded;
        for (const auto& [entryKey, fileName] : element.dictionaryValue()) {
            // File names come from a file on disk: only plain names inside Caches.
            if (!fileName.isString() || !isSafeRelativeName(fileName.stringValue())) continue;
            auto bytes = core::readFile(env_.caches / fileName.stringValue());
            if (!bytes) continue;
            if (entryKey == kOstrelFileManagerCachePreviewImage && env_.drawableSize) {
                auto decoded = gfx::codec::decode(*bytes, nullptr, 1);
                auto [w, h] = env_.drawableSize();
                if (!decoded || decoded->frames.empty() || decoded->frames[0].image.width != w ||
                    decoded->frames[0].image.height != h) {
                    // One preview that cannot be decoded or has another size drops the elements
                    // loaded before it too, and ends the loading. The test is made only when the
                    // environment gives a drawable size.
                    cache_.clear();
                    return;
                }
            }
            loaded[entryKey] = std::move(*bytes);
        }
        cache_[elementKey] = std::move(loaded);
    }
}

// Looks only at element 1 in the list of paths, not at the loaded bytes: the answer is 2 if that
// element names a preview and 0 otherwise.
int64_t OstrelFileManager::numberOfItemsInCache() const {
    auto it = cachePaths_.find(std::string(kOstrelFileManagerCacheElement) + "1");
    if (it == cachePaths_.end() || !it->second.isDictionary()) return 0;
    return it->second.dictionaryValue().count(kOstrelFileManagerCachePreviewImage) ? 2 : 0;
}

// The element number is appended to the prefix, so n = 2 reads "OstrelFileManagerCacheElement~2".
// An unknown element or entry gives empty data.
core::Data OstrelFileManager::cacheEntry(int64_t n, const std::string& entryKey) const {
    auto it = cache_.find(std::string(kOstrelFileManagerCacheElement) + std::to_string(n));
    if (it == cache_.end()) return {};
    auto e = it->second.find(entryKey);
    return e == it->second.end() ? core::Data() : e->second;
}

core::Data OstrelFileManager::previewAtIndex(int64_t n) const { return cacheEntry(n, kOstrelFileManagerCachePreviewImage); }

// ---- The current document -----------------------------------------------------------------

void OstrelFileManager::setCurrentDocument(const std::shared_ptr<BriskoDocument>& document) {
    // Without this return, setting the same document twice would make it its own previous
    // document.
    if (document == currentDocument_) return;
    previousDocument_ = currentDocument_;
    currentDocument_ = document;
    BriskoDocument::setCurrentBriskoDocument(document);
}

std::string OstrelFileManager::currentFileName() const {
    return currentDocument_ ? currentDocument_->fileURL().filename().string() : std::string();
}

void OstrelFileManager::saveLastDocument() {
    if (!currentDocument_) return;
    fs::path location = currentDocument_->fileURL();
    // Format 1 is PSD. A PSD document without an original path is recorded under its own file URL.
    if (currentDocument_->currentFormat() == 1 && currentDocument_->psdOriginalPath())
        location = *currentDocument_->psdOriginalPath();
    saveLastDocumentAt(location);
}

void OstrelFileManager::preparePSDExportToPath(const fs::path& path) {
    // keptPsdOriginalPath_ is an optional inside an optional: the outer one says that an export is
    // under way, the inner one is the document's path, which may be absent. A second call before
    // completePSDExport does nothing; otherwise it would save the export's path and format as the
    // ones to restore.
    if (!currentDocument_ || keptPsdOriginalPath_) return;
    keptPsdOriginalPath_ = currentDocument_->psdOriginalPath();
    // Here a document without a PSD path gives an empty path, so psdPathSaved() has a value for as
    // long as the export lasts.
    psdPathSaved_ = currentDocument_->psdOriginalPath().value_or(fs::path());
    formatSaved_ = currentDocument_->currentFormat();
    currentDocument_->setPsdOriginalPath(path);
    currentDocument_->setCurrentFormat(1);
    currentDocument_->setIgnoreModifiedLayers(true);
}

// Undoes preparePSDExportToPath, and does nothing without it. The document that was prepared must
// still be the current one, because the saved path and format are written to whichever document is
// current now.
void OstrelFileManager::completePSDExport() {
    if (!currentDocument_ || !keptPsdOriginalPath_) return;
    currentDocument_->setCurrentFormat(formatSaved_);
    currentDocument_->setPsdOriginalPath(*keptPsdOriginalPath_);
    currentDocument_->setIgnoreModifiedLayers(false);
    // Clearing the outer optional ends the export and lets the next prepare call through.
    keptPsdOriginalPath_.reset();
    psdPathSaved_.reset();
}
