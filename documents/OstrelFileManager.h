#pragma once
// The document store: where drawings live (the local Documents folder or the cloud folder),
// the names of new drawings, the last drawing between launches, the change of the
// cloud-folder setting with the move of the user's drawings, and the read-only recent-pages
// cache.
//
// Main thread only, except the cloud set-up (a global queue, reporting on the main queue)
// and the moves (one serial queue, one move after another).

#include <atomic>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "documents/PictureImport.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Object.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Value.h"
#include "platform/gfx/Geometry.h"
#include "platform/services/CloudFolder.h"
#include "platform/services/DocumentBase.h"
#include "platform/services/PhotoLibrary.h"

class BriskoDocument;
class OstrelServices;
class BriskoEngineWrapper;
class OstrelView;
class OstrelEngine;

namespace fs = std::filesystem;

inline constexpr const char* kOstrelFileManagerLastDocumentURL = "OstrelFileManagerLastDocumentURL";
inline constexpr const char* kOstrelFileManagerLastDocumentURLFolder = "kOstrelFileManagerLastDocumentURLFolder";
inline constexpr const char* kOstrelFileManagerCachePathsFile = "OstrelFileManagerCachePaths.plist";
inline constexpr const char* kOstrelFileManagerCacheElement = "OstrelFileManagerCacheElement~";
inline constexpr const char* kOstrelFileManagerCachePreviewImage = "OstrelFileManagerCachePreviewImage";
inline constexpr const char* kOstrelFileManagerCachePreviewPNG = "OstrelFileManagerCachePreviewPNG";
inline constexpr const char* kOstrelFileManagerCacheLayer0PNG = "OstrelFileManagerCacheLayer0PNG";
inline constexpr const char* kOstrelFileManagerCacheLayer1PNG = "OstrelFileManagerCacheLayer1PNG";
inline constexpr const char* kOstrelFileManagerUseICloudDidChange =
    "OstrelUserDefaultsUseICloudAsDefaultFolderDidChangeNotification";
// The album the autosave puts drawings into.
inline constexpr const char* kOstrelFileManagerAutosaveAlbum = "Ostrel 2";
// The name the PSD background layer has (exactly 15 characters).
inline constexpr const char* kOstrelPSDBackgroundLayerName = "velbrookBackgro";

// Folder codes of the last-drawing record.
enum class OstrelFileManagerFolder : int64_t { Cloud = 1, LocalDocuments = 2 };

class OstrelFileManager : public core::Object {
    OSTREL_CLASS(OstrelFileManager, core::Object)
public:
    // What the store runs on: folders, the device name, the cloud folder, the user defaults
    // and the two settings it reads and writes. Tests give their own; the app's comes from
    // core::Paths and the settings store.
    struct Environment {
        fs::path documents;
        fs::path temporary;
        fs::path caches;
        std::string deviceName;
        std::shared_ptr<services::CloudFolder> cloud;
        core::UserDefaults* defaults = nullptr;
        std::function<bool()> useICloudAsDefaultFolder;
        std::function<void(bool)> setUseICloudAsDefaultFolder;
        // The canvas view's drawable size in pixels; a cached preview of another size is dropped.
        std::function<std::pair<int, int>()> drawableSize;
        // The settings the operations read ("usePSDasNative", "autosaveDrawings",
        // "openNewDrawing"); absent ones read false.
        std::function<bool()> usePSDasNative;
        std::function<bool()> autosaveDrawings;
        std::function<bool()> openNewDrawing;
        // The app's folders, the services' cloud folder, user defaults and settings store.
        static Environment forServices(OstrelServices& services);
        static Environment standard();  // for the current services object
    };

    // What the operations on whole drawings drive: the canvas, the engine wrapper, the
    // engine and the editor's wait indicator. The app sets them once the canvas exists; tests
    // give their own. Absent hosts are skipped (no wait indicator: the work runs at once).
    // Feedback goes to the services object's presenter (over the canvas), saved pictures to
    // its photo library.
    struct Hosts {
        std::function<std::shared_ptr<OstrelView>()> canvas;
        std::function<std::shared_ptr<BriskoEngineWrapper>()> engineWrapper;
        std::shared_ptr<OstrelEngine> engine;  // the services object's when null
        // Shows the wait indicator, then calls shown once it is up.
        std::function<void(std::function<void()> shown)> showWaitIndicator;
        std::function<void()> hideWaitIndicator;
        // The orientation manager's current orientation (1 portrait ... 4).
        std::function<int64_t()> currentOrientation;
        // The largest texture side the engine takes (pictures are scaled to fit).
        std::function<int()> maxTextureSide;
        // The progress of a PSD or picture import, 0 to 1, on the main thread while the wait
        // indicator is up (never going back; the last call is 1, made before the wait
        // indicator goes, when the import succeeds).
        std::function<void(double fraction)> showImportProgress;
    };
    void setHosts(Hosts hosts);
    const Hosts& hosts() const { return hosts_; }

    // Completions of the operations (main thread). The error is empty on success; a failed
    // save or open gives its error (and the feedback has been shown).
    using LoadCompletion = std::function<void(const std::optional<services::DocumentError>& error)>;
    using SaveCompletion =
        std::function<void(const fs::path& url, const std::optional<services::DocumentError>& error)>;

    static std::shared_ptr<OstrelFileManager> sharedFileManager();
    explicit OstrelFileManager(Environment env);
    ~OstrelFileManager() override;
    void postInit();  // starts the cloud set-up and observes the setting
    static void registerMethods(core::Methods<OstrelFileManager>& m);

    const Environment& environment() const { return env_; }

    // ---- Folders --------------------------------------------------------------------------
    fs::path getCurrentWorkingFolder();
    fs::path localDocumentsFolder() const { return env_.documents; }
    std::optional<fs::path> iCloudRoot() const;
    bool isICloudReady() const;
    bool iCloudInitialized() const;
    void initializeiCloudAccessWithCompletion(std::function<void(bool)> completion);

    // ---- Names ----------------------------------------------------------------------------
    fs::path newUrlForBkx();
    fs::path newUrlForPSD();
    // A free name "<stem>[ n].<extension>" in the working folder.
    fs::path getFreeUrlForPattern(const std::string& stem, const std::string& extension);
    std::string deviceStem() const;

    // ---- The last drawing -----------------------------------------------------------------
    // Records the location of the current drawing (its PSD path for PSD documents). A
    // location in the temporary folder is not recorded.
    void saveLastDocumentAt(const fs::path& location);
    fs::path lastFileUrl();
    // A recorded name joined to the folder of its code; nullopt for a name that would leave it.
    std::optional<fs::path> urlFromBkx_withParentDir(const std::string& name, int64_t folderCode);
    void forgetLastDocument();

    // ---- Folder tests ---------------------------------------------------------------------
    static bool path_isSubfolderOf(const fs::path& path, const fs::path& folder);
    static std::string path_relativeTo(const fs::path& path, const fs::path& folder);
    bool isInValidWorkingFolder(const fs::path& path);

    // ---- The cloud-folder setting ---------------------------------------------------------
    void observeNotifications();
    void stopNotificationObs();
    void OnUseiCloudAsDefaultFolderChange();
    void finalizeICloudAsDefaultFolderChange();
    void MoveAllFile();
    // Moves every entry of source into target; answers the number of entries that failed.
    size_t moveMergingDirectory_toDirectory_isMovingToICloud(const fs::path& source, const fs::path& target,
                                                             bool toCloud);
    // Waits (pumping the main run loop) until the moves queued so far have run (tests, quit).
    void waitForMoves();
    bool shoulCheckFileURL() const { return shoulCheckFileURL_; }
    void setShoulCheckFileURL(bool v) { shoulCheckFileURL_ = v; }
    bool isValidatingiCloudDriveChange() const { return isValidatingiCloudDriveChange_; }

    // ---- Recent-pages cache (read only) ---------------------------------------------------
    int64_t numberOfItemsInCache() const;
    // The preview image file's bytes of element n, or empty.
    core::Data previewAtIndex(int64_t n) const;
    // An entry's bytes ("OstrelFileManagerCacheLayer0PNG" ...) of element n, or empty.
    core::Data cacheEntry(int64_t n, const std::string& entryKey) const;

    // ---- The current document ----------------------------------------------------------
    std::shared_ptr<BriskoDocument> currentDocument() const { return currentDocument_; }
    std::shared_ptr<BriskoDocument> previousDocument() const { return previousDocument_; }
    // A different document becomes current (the old one previous) and the class-level
    // current document.
    void setCurrentDocument(const std::shared_ptr<BriskoDocument>& document);
    // The current document's file name, or empty without one.
    std::string currentFileName() const;
    // Records the current document as the last drawing (its PSD path for PSD documents).
    void saveLastDocument();
    // One save of the current document as PSD to path, and back.
    void preparePSDExportToPath(const fs::path& path);
    void completePSDExport();
    std::optional<fs::path> psdPathSaved() const { return psdPathSaved_; }
    int64_t formatSaved() const { return formatSaved_; }

    // ---- Operations on whole drawings ---------------------------------------------------
    void startNew();
    // A size of zero means the canvas view's drawable size.
    void startNewWithDocumentSize(gfx::Size size);
    void newDocumentWithSize(gfx::Size size);
    // The engine and the engine wrapper back to an empty two-layer drawing.
    void resetDocument();
    // Saves the open drawing (nothing is written for an untouched one), puts its image on the
    // pasteboard (and the autosave album), then starts a new drawing when asked. Saves run
    // one after another in the order asked.
    void saveCurrentAndStartNew_saveToPhotoAlbum_withCompletion(bool startNew, bool saveToPhotoAlbum,
                                                                SaveCompletion completion);
    // Opens the drawing to resume at launch (a handed-over file, a new drawing or the last one).
    void loadItemAtIndex_withCompletion(int64_t index, LoadCompletion completion);
    // Opens a package ("oxl", "bkx"), imports a PSD ("psd") or a picture (anything else).
    void loadItemAtURL_withCompletion(const fs::path& url, LoadCompletion completion);
    void loadBKXAtURL_isPSD_withPSDPath_withCompletion(const fs::path& url, bool isPSD,
                                                       std::optional<fs::path> psdPath, LoadCompletion completion);
    // What decodes the pictures loadItemAtURL imports (documents::standardPictureDecoder
    // unless set; an empty one puts it back). It runs on a worker queue.
    void setPictureDecoder(documents::PictureDecoder decoder);
    // The same decoder, for the other picture imports (the editor's placed pictures, photos).
    const documents::PictureDecoder& pictureDecoder() const { return pictureDecoder_; }
    // Removes a drawing; removing the open one starts a new drawing.
    void deleteItemAtURL_withCompletion(const fs::path& url, LoadCompletion completion);
    // Engine callbacks.
    void onPreviewRawDataReady(const core::Value& args);
    void onLayerBasePNGSet(const core::Value& args);
    // The save operations held: finished ones are dropped when the next save is queued.
    size_t saveOperationsInQueue() const { return saveOperationsQueue_.size(); }
    // An import not yet saved: the next save writes it even though nothing can be undone.
    bool needsFirstSave() const { return needsFirstSave_; }

    // ---- State ----------------------------------------------------------------------------
    bool isReady() const { return isReady_; }
    void setIsReady(bool v) { isReady_ = v; }
    bool allowSaveToPhoto() const { return allowSaveToPhoto_; }
    void setAllowSaveToPhoto(bool v) { allowSaveToPhoto_ = v; }
    std::optional<fs::path> openFileRequested() const { return openFileRequested_; }
    void setOpenFileRequested(std::optional<fs::path> p) { openFileRequested_ = std::move(p); }

private:
    void loadCache();
    bool cloudUsable(const fs::path& cloudDocs) const;
    struct SaveOperation;
    void runSaveOperation(const std::shared_ptr<SaveOperation>& op);
    void importPSDAtURL(const fs::path& url, LoadCompletion completion);
    void importPictureAtURL(const fs::path& url, LoadCompletion completion);
    bool isOpenDrawing(const fs::path& url) const;
    std::shared_ptr<OstrelView> canvasView() const;
    std::shared_ptr<BriskoEngineWrapper> engineWrapper() const;
    const std::shared_ptr<OstrelEngine>& documentEngine();
    gfx::Size drawableSize() const;
    gfx::Size canvasDocumentSize() const;
    void displayCanvasNow();
    void showWaitIndicatorThen(std::function<void()> shown);
    void hideWaitIndicator();
    void showFeedback(const std::string& title, const std::string& subtext);
    void showFeedback(const std::string& key);
    LoadCompletion takeLoadCompletion();
    core::ObjectRef layerSetListener();
    int maxTextureSide() const;
    // An import's progress relay to Hosts::showImportProgress.
    std::shared_ptr<documents::ImportProgress> makeImportProgress();

    Environment env_;
    mutable std::recursive_mutex lock_;
    mutable std::mutex cloudMutex_;
    std::optional<fs::path> iCloudRoot_;
    bool iCloudInitialized_ = false;
    bool iCloudAvailable_ = false;
    bool changePending_ = false;
    bool shoulCheckFileURL_ = false;
    bool isReady_ = true;
    bool allowSaveToPhoto_ = true;
    bool isValidatingiCloudDriveChange_ = false;
    std::optional<fs::path> openFileRequested_;
    core::QueueRef moveQueue_;
    std::shared_ptr<std::atomic<int>> movesInFlight_;
    std::shared_ptr<BriskoDocument> currentDocument_, previousDocument_;
    std::optional<fs::path> psdPathSaved_;
    std::optional<std::optional<fs::path>> keptPsdOriginalPath_;
    int64_t formatSaved_ = 0;
    core::Dictionary cachePaths_;
    std::map<std::string, std::map<std::string, core::Data>> cache_;

    Hosts hosts_;
    documents::PictureDecoder pictureDecoder_ = documents::standardPictureDecoder();
    LoadCompletion loadCompletionHandler_;
    bool saveToPhotoAlbum_ = false;
    bool needsFirstSave_ = false;
    // The user's PSD that the next save of the open drawing replaces: a copy is kept first.
    std::optional<fs::path> psdBackupPending_;
    std::optional<services::DocumentError> loadError_;
    int64_t cacheIndex_ = 0;
    uint64_t layerSetGeneration_ = 0, openGeneration_ = 0, saveOperationCount_ = 0;
    gfx::Size previewSize_;
    std::vector<std::shared_ptr<SaveOperation>> saveOperationsQueue_;
};
