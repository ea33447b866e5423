// The file manager's operations on whole drawings: start a new drawing, save the open one,
// open a drawing at launch or from the library, import a PSD file or a picture, delete.
//
// Everything here runs on the main thread; the document base class reads and writes on its own
// queues and reports on the main queue, the PSD import and picture decoding run on a global
// queue and report back on the main queue.
#include <algorithm>
#include <cctype>
#include <mutex>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelView.h"
#include "documents/BriskoDocument.h"
#include "documents/FileNaming.h"
#include "documents/OstrelFileManager.h"
#include "documents/PhotoAlbum.h"
#include "documents/PictureImport.h"
#include "documents/psd/PsdImport.h"
#include "documents/psd/PsdRefusal.h"
#include "engine/OstrelEngine.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Image.h"
#include "platform/services/Pasteboard.h"
#include "services/OstrelServices.h"

using namespace documents;

namespace {

// Every feedback message goes out with this duration, since showFeedback() takes none from its
// callers.
constexpr double kFeedbackSeconds = 1.0;

// Gives the extension without its dot and in lower case, so "Sketch.PSD" yields "psd" and a name
// with no extension yields an empty string. The cast to unsigned char matters: std::tolower is
// undefined for the negative values a plain char may hold in non-ASCII names.
std::string lowercaseExtension(const fs::path& url) {
    std::string e = url.extension().string();
    if (!e.empty() && e[0] == '.') e.erase(0, 1);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

// An empty path matches nothing, not even another empty one, so a drawing without a file is not
// taken for some other item without one. Both sides are normalised first, so two spellings of one
// place can compare equal.
bool samePath(const fs::path& a, const fs::path& b) {
    if (a.empty() || b.empty()) return false;
    return normalisedPath(a) == normalisedPath(b);
}

// A free name beside a file for the copy kept before it is first overwritten:
// "<stem> original.<ext>", then "<stem> original 1.<ext>" ...
fs::path backupNameFor(const fs::path& file) {
    // The dot is dropped because the name pattern takes the bare extension: "art.psd" is passed on
    // as the stem "art original" and the extension "psd".
    std::string ext = file.extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    return freeNameForPattern(file.parent_path(), file.stem().string() + " original", ext);
}

}  // namespace

// One queued save: it starts the document's save when it runs; the save reports later.
struct OstrelFileManager::SaveOperation {
    // Taken from a running counter when the save is queued, so later saves carry higher numbers.
    uint64_t number = 0;
    // Read when the save has reported, not when it is queued: the open drawing stays in place
    // until then.
    bool startNew = false;
    SaveCompletion completion;
    bool finished = false;  // the operation has run (its save has been started)
};

// Replaces the whole set at once, including the engine that documentEngine() may have cached in
// it. Callbacks may be left empty; the methods here test each one before calling it.
void OstrelFileManager::setHosts(Hosts hosts) { hosts_ = std::move(hosts); }

// ---- Collaborators ------------------------------------------------------------------------

std::shared_ptr<OstrelView> OstrelFileManager::canvasView() const {
    return hosts_.canvas ? hosts_.canvas() : nullptr;
}

// The host's wrapper is preferred. The shared instance serves both when no callback was given and
// when the callback returns null.
std::shared_ptr<BriskoEngineWrapper> OstrelFileManager::engineWrapper() const {
    if (hosts_.engineWrapper)
        if (auto w = hosts_.engineWrapper()) return w;
    return BriskoEngineWrapper::sharedInstance();
}

// The engine is looked up on first use and then kept in hosts_. The result is a reference to that
// member, so a later setHosts() changes what it refers to.
const std::shared_ptr<OstrelEngine>& OstrelFileManager::documentEngine() {
    if (!hosts_.engine) hosts_.engine = OstrelServices::current()->engine();
    return hosts_.engine;
}

// Tries the view, then the environment, then a fixed 1024 by 768. A source counts only when both
// of its sides are positive, so callers can build a document from the result without checking it
// again.
gfx::Size OstrelFileManager::drawableSize() const {
    if (auto view = canvasView())
        if (view->drawableWidth() > 0 && view->drawableHeight() > 0)
            return gfx::Size(view->drawableWidth(), view->drawableHeight());
    if (env_.drawableSize) {
        auto [w, h] = env_.drawableSize();
        if (w > 0 && h > 0) return gfx::Size(w, h);
    }
    return gfx::Size(1024, 768);
}

// Prefers the size the view is showing, then the open document's own, and falls back to the
// drawable size when there is neither. Saving uses this for the preview, which has to match the
// drawing and not the screen.
gfx::Size OstrelFileManager::canvasDocumentSize() const {
    if (auto view = canvasView()) {
        gfx::Size s = view->documentSize();
        if (s.width > 0 && s.height > 0) return s;
    }
    if (currentDocument_) return gfx::Size(double(currentDocument_->documentWidth()), double(currentDocument_->documentHeight()));
    return drawableSize();
}

// Marks the view and draws it within this call, instead of waiting for the next regular frame.
// Without a view it does nothing.
void OstrelFileManager::displayCanvasNow() {
    if (auto view = canvasView()) {
        view->setNeedsDisplay();
        view->display();
    }
}

// The work in the callback may run before this returns (no host indicator) or whenever the host
// calls it. Callers therefore put everything that follows inside the callback and capture what it
// needs.
void OstrelFileManager::showWaitIndicatorThen(std::function<void()> shown) {
    if (hosts_.showWaitIndicator)
        hosts_.showWaitIndicator(std::move(shown));
    else
        shown();
}

void OstrelFileManager::hideWaitIndicator() {
    if (hosts_.hideWaitIndicator) hosts_.hideWaitIndicator();
}

void OstrelFileManager::showFeedback(const std::string& key) { showFeedback(key, key); }

void OstrelFileManager::showFeedback(const std::string& title, const std::string& subtext) {
    const std::string t = core::localizedString(title), s = core::localizedString(subtext);
    OstrelServices::current()->feedback()->showFeedback(hosts_.canvas ? hosts_.canvas() : nullptr, t, s, nullptr,
                                                        kFeedbackSeconds);
}

// Moves the pending completion out and empties the member, because a moved-from std::function has
// no specified content. The caller can then run it once, and a completion that starts another load
// can store its own handler without having it wiped afterwards.
OstrelFileManager::LoadCompletion OstrelFileManager::takeLoadCompletion() {
    LoadCompletion c = std::move(loadCompletionHandler_);
    loadCompletionHandler_ = nullptr;
    return c;
}

// Builds the object that receives the engine's answer to setLayerBasePNG() and stamps it with a
// new generation number. If listeners 4 and 5 have been made, an answer arriving through 4
// compares 4 with the current 5 and is dropped.
core::ObjectRef OstrelFileManager::layerSetListener() {
    // Only the answer to the latest request counts: an answer to an older one (an open that
    // was overtaken by another) never runs the pending completion a second time.
    const uint64_t generation = ++layerSetGeneration_;
    // A weak reference, so that an engine still holding the listener does not keep the manager
    // alive.
    std::weak_ptr<OstrelFileManager> weak = std::static_pointer_cast<OstrelFileManager>(self());
    auto listener = core::make<core::Object>();
    listener->setInstanceMethod("onLayerBasePNGSet:", [weak, generation](const core::Value& a) {
        auto self = weak.lock();
        if (self && self->layerSetGeneration_ == generation) self->onLayerBasePNGSet(a);
        return core::Value();
    });
    return listener;
}

// ---- Starting a new drawing ---------------------------------------------------------------

void OstrelFileManager::startNew() { startNewWithDocumentSize(gfx::Size(0, 0)); }

// The old document is closed before its successor exists, then the document, the view and the
// engine's layers are set up in that order. A size with a zero or negative side means the drawable
// size, which is how startNew() asks for the default.
void OstrelFileManager::startNewWithDocumentSize(gfx::Size size) {
    if (currentDocument_) currentDocument_->close();
    if (size.width <= 0 || size.height <= 0) size = drawableSize();
    newDocumentWithSize(size);
    if (auto view = canvasView()) view->resetWithDocumentSize(size);
    resetDocument();
    // newDocumentWithSize() has set this name already, but resetDocument() has configured the
    // layers anew since then, so it is set once more.
    if (currentDocument_ && currentDocument_->currentFormat() == 1)
        engineWrapper()->setLayerName_atIndex(core::Value(kOstrelPSDBackgroundLayerName), 0);
    // Comes last so that the record is written with the new drawing as the current one.
    saveLastDocument();
}

// Fractions of the size are cut off: 1023.5 becomes 1023. The drawing gets a BKX place in either
// mode; when PSD is the native format it also gets a PSD path and format 1, the pair that the
// saving and deleting code looks at.
void OstrelFileManager::newDocumentWithSize(gfx::Size size) {
    auto doc = std::make_shared<BriskoDocument>(int64_t(size.width), int64_t(size.height), newUrlForBkx(),
                                                engineWrapper(), documentEngine());
    if (env_.usePSDasNative && env_.usePSDasNative() && !doc->psdOriginalPath()) {
        doc->setPsdOriginalPath(newUrlForPSD());
        doc->setCurrentFormat(1);
        engineWrapper()->setLayerName_atIndex(core::Value(kOstrelPSDBackgroundLayerName), 0);
    }
    // Both flags describe the drawing being replaced. Left set, they would force a save of an
    // untouched new drawing or ask for a backup that has nothing to do with it.
    needsFirstSave_ = false;
    psdBackupPending_.reset();
    setCurrentDocument(doc);
}

// Brings the engine to the state of an empty drawing: two layers, the upper one current, visible,
// in blend mode 0 and at opacity 100, on plain white paper. It works on whatever the engine holds
// and does not touch currentDocument_.
void OstrelFileManager::resetDocument() {
    auto wrapper = engineWrapper();
    wrapper->configureNumberOfLayers(2);
    wrapper->setCurrentLayerIndex(1);
    wrapper->setLayerHidden_atIndex(false, 1);
    wrapper->setLayerBlendMode_atIndex(0, 1);
    wrapper->setLayerOpacity_atIndex_notify(100, 1, true);
    wrapper->setPaperName("");
    wrapper->setPaperPatternName("");
    wrapper->setPaperPatternOpacity(0.3);
    std::vector<double> paper = wrapper->PaperColor();
    // Guarantees four components before the first three are set to white. {0.2, 0.4, 0.6} becomes
    // {1, 1, 1, 1}, while a fourth component that is already there is kept: {0.2, 0.4, 0.6, 0.5}
    // becomes {1, 1, 1, 0.5}.
    paper.resize(4, 1.0);
    paper[0] = paper[1] = paper[2] = 1.0;
    wrapper->setPaperColor(paper);
    documentEngine()->eraseLayer(0, 0);
    documentEngine()->eraseLayer(1, 0);
    // Cleared after the layers are erased, so that undo in the new drawing cannot step back into
    // the old one.
    documentEngine()->clearUndoStack();
    if (auto view = canvasView()) view->setNeedsDisplay();
}

// ---- Saving -------------------------------------------------------------------------------

void OstrelFileManager::saveCurrentAndStartNew_saveToPhotoAlbum_withCompletion(bool startNew, bool saveToPhotoAlbum,
                                                                               SaveCompletion completion) {
    auto wrapper = engineWrapper();
    // An empty undo history is not enough to skip the save: needsFirstSave_ marks an imported
    // drawing that has no strokes yet but exists nowhere in the working folder.
    if (wrapper->currentDocumentisEmpty() && !needsFirstSave_) {
        // Nothing was drawn: nothing is written.
        isReady_ = false;
        saveLastDocument();
        // Worked out before startNew() replaces currentDocument_, so the completion is told the
        // place of the drawing being left and not that of the new one.
        fs::path url = getCurrentWorkingFolder();
        if (currentDocument_)
            if (auto prefered = currentDocument_->getPreferedSaveURL()) url /= prefered->filename();
        if (startNew) this->startNew();
        // Posted instead of called, so the caller gets its answer after this method has returned,
        // just as it does when a save really takes place.
        if (completion) core::mainQueue()->async([completion, url] { completion(url, std::nullopt); });
        isReady_ = true;
        return;
    }
    // Kept in a member because the pixels arrive in onPreviewRawDataReady(), which has no other
    // way to learn what this save asked for.
    saveToPhotoAlbum_ = saveToPhotoAlbum;
    // The flattened image goes to the pasteboard (and the album); the engine answers during the
    // frame drawn here.
    std::weak_ptr<OstrelFileManager> weak = std::static_pointer_cast<OstrelFileManager>(self());
    auto listener = core::make<core::Object>();
    listener->setInstanceMethod("onPreviewRawDataReady:", [weak](const core::Value& a) {
        if (auto self = weak.lock()) self->onPreviewRawDataReady(a);
        return core::Value();
    });
    const gfx::Size size = canvasDocumentSize();
    // Remembered for onPreviewRawDataReady(), which checks the length of the delivered bytes
    // against it.
    previewSize_ = size;
    // The request goes in before the flush and the drawing of the frame, since that frame is where
    // it gets answered.
    documentEngine()->getPreviewRawData(listener, int(size.width), int(size.height), 0);
    documentEngine()->flush();
    displayCanvasNow();

    // Finished operations are dropped; the new one runs after every one still queued (the main
    // queue runs them in the order they were added).
    saveOperationsQueue_.erase(std::remove_if(saveOperationsQueue_.begin(), saveOperationsQueue_.end(),
                                              [](const auto& op) { return op->finished; }),
                               saveOperationsQueue_.end());
    auto op = std::make_shared<SaveOperation>();
    op->number = ++saveOperationCount_;
    op->startNew = startNew;
    op->completion = std::move(completion);
    saveOperationsQueue_.push_back(op);
    // The block shares ownership of the operation, so the operation survives being dropped from
    // the queue. The manager is held weakly: if it is gone by then, the save does not start.
    core::mainQueue()->async([weak, op] {
        if (auto self = weak.lock()) self->runSaveOperation(op);
    });
}

// Starts one queued save. Usually the main queue calls it in order; should a later operation come
// first, it runs the unfinished earlier ones by recursion before its own.
void OstrelFileManager::runSaveOperation(const std::shared_ptr<SaveOperation>& op) {
    // Operations queued before this one run first.
    for (const auto& earlier : saveOperationsQueue_) {
        if (earlier == op) break;
        if (!earlier->finished) runSaveOperation(earlier);
    }
    // An operation that a later one has already pulled forward still has its own block on the main
    // queue. This return keeps it from saving twice.
    if (op->finished) return;
    // Set before any work is done, so it means "started" and says nothing about whether the file
    // has been written.
    op->finished = true;

    if (!currentDocument_) newDocumentWithSize(drawableSize());
    auto doc = currentDocument_;
    if (env_.usePSDasNative && env_.usePSDasNative() && !doc->psdOriginalPath()) {
        // A package path may end in a slash, and replace_extension() would then see an empty file
        // name and add a second component. With the slashes stripped, "Docs/Art.bkx/" becomes
        // "Docs/Art.psd", beside the original.
        std::string base = doc->fileURL().string();
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        doc->setPsdOriginalPath(fs::path(base).replace_extension(".psd"));
        doc->setCurrentFormat(1);
        engineWrapper()->setLayerName_atIndex(core::Value(kOstrelPSDBackgroundLayerName), 0);
    }
    std::optional<fs::path> target = doc->getPreferedSaveURL();
    // The check is made once per request and is used up only when there is a target to check;
    // without one the flag stays set for the next save.
    if (shoulCheckFileURL_ && target) {
        shoulCheckFileURL_ = false;
        // The working folder changed since this drawing was opened: its place moves along.
        std::optional<fs::path> oldFolder = env_.useICloudAsDefaultFolder() ? std::optional<fs::path>(env_.documents)
                                                                            : iCloudRoot();
        if (oldFolder)
            if (auto relative = pathRelativeTo(*target, *oldFolder); relative && !relative->empty())
                target = getCurrentWorkingFolder() / *relative;
    }

    std::weak_ptr<OstrelFileManager> weak = std::static_pointer_cast<OstrelFileManager>(self());
    // The common end of every outcome below, the early refusals included, so that starting a new
    // drawing, answering the caller and becoming ready again happen the same way each time. It
    // holds the document itself, because currentDocument_ may be another one when the save
    // reports.
    auto finish = [weak, op, doc](std::optional<services::DocumentError> error) {
        auto self = weak.lock();
        if (!self) return;
        if (error) {
            core::log("Save of %s failed: %s", doc->fileURL().c_str(), error->description.c_str());
            self->showFeedback("Save Error");
        } else if (doc == self->currentDocument_) {
            // Cleared only if the saved drawing is still the open one. Another drawing opened in
            // the meantime may have its own first save outstanding.
            self->needsFirstSave_ = false;
        }
        self->isReady_ = false;
        self->saveLastDocument();
        if (op->startNew) self->startNew();
        if (op->completion) {
            const fs::path url = self->currentDocument_ ? self->currentDocument_->fileURL() : fs::path();
            auto completion = op->completion;
            core::mainQueue()->async([completion, url, error] { completion(url, error); });
        }
        self->isReady_ = true;
    };

    if (!target || target->empty()) {
        finish(services::DocumentError{"OstrelFileManager", 1, "the drawing has no place to be saved"});
        return;
    }
    // Concerns only a PSD that was opened from inside the working folder and is the very file
    // about to be written. Any other target goes straight to the save.
    if (psdBackupPending_ && doc == currentDocument_ && samePath(*target, *psdBackupPending_)) {
        // The user's own PSD is about to be replaced by what this app writes: keep it first.
        std::error_code ec;
        // If the file has been removed since it was opened there is nothing to keep, and the save
        // goes ahead without a copy.
        if (fs::exists(*target, ec)) {
            const fs::path backup = backupNameFor(*target);
            // With copy_options::none an existing destination is an error and is not overwritten,
            // so a name taken since backupNameFor() looked cannot cost the user that file.
            fs::copy_file(*target, backup, fs::copy_options::none, ec);
            if (ec) {
                // The save is given up while the original is still untouched. psdBackupPending_
                // stays set, so the next save tries to make the copy again.
                finish(services::DocumentError{"OstrelFileManager", 2,
                                               "could not keep a copy of " + target->string() + ": " + ec.message()});
                return;
            }
            core::log("Kept the original %s as %s", target->c_str(), backup.c_str());
        }
        // From here on the file counts as the app's own, and later saves to it make no further
        // copies.
        psdBackupPending_.reset();
    }
    // The callback keeps the document alive until the save has reported, and lastError() is read
    // only after a failure.
    doc->saveToURL(*target, services::SaveOperation::ForOverwriting, [finish, doc](bool ok) {
        if (ok)
            finish(std::nullopt);
        else
            finish(doc->lastError());
    });
}

// Receives the flattened drawing requested at the start of a save, puts it on the pasteboard and,
// if wanted, into the photo album. The drawing's own file is written separately by
// runSaveOperation() and does not depend on this.
void OstrelFileManager::onPreviewRawDataReady(const core::Value& args) {
    const core::Value& bytes = args[0];
    if (!bytes.isData()) return;
    const int w = int(previewSize_.width), h = int(previewSize_.height);
    const core::Data& px = bytes.dataValue();
    // The bytes must be exactly four per pixel of the requested size, so 1024 by 768 needs
    // 3145728. Anything else is dropped, because the image would be built with the wrong
    // dimensions. Widening to size_t before multiplying avoids int overflow on large drawings.
    if (w <= 0 || h <= 0 || px.size() != size_t(w) * size_t(h) * 4) return;
    OstrelServices::current()->pasteboard().setImage(gfx::Image::fromRGBA(px.data(), w, h));
    const bool autosave = env_.autosaveDrawings && env_.autosaveDrawings();
    if (autosave && saveToPhotoAlbum_ && allowSaveToPhoto_) {
        // Used up here, so a second answer from the engine does not add the picture to the album
        // again.
        saveToPhotoAlbum_ = false;
        gfx::codec::RgbaBuffer image{w, h, px};
        // The album picture is encoded with straight alpha; the pasteboard image above was made
        // from the pixels as the engine delivered them.
        gfx::codec::unpremultiply(image);
        const int64_t o = hosts_.currentOrientation ? hosts_.currentOrientation() : 1;
        // Orientations 2 to 4 map to codes 1 to 3 and everything else to 0: 3 gives 2, while 1 and
        // an out-of-range 7 both give 0.
        const int code = o >= 2 && o <= 4 ? int(o - 1) : 0;
        auto library = OstrelServices::current()->photoLibrary();
        saveImage_orientation_toAlbum_withCompletionBlock(library, std::move(image), code, kOstrelFileManagerAutosaveAlbum,
                                                          nullptr);
    }
}

// ---- Opening ------------------------------------------------------------------------------

void OstrelFileManager::loadItemAtIndex_withCompletion(int64_t index, LoadCompletion completion) {
    loadCompletionHandler_ = completion;
    // The index does not choose the file. It names the cache slot from which the two layers are
    // restored if the document cannot be opened.
    cacheIndex_ = index;
    documentEngine()->clearUndoStack();
    displayCanvasNow();
    fs::path url;
    if (openFileRequested_) {
        // A requested file wins over the other choices and is used once: the request is cleared,
        // so the next call falls through to them.
        url = *openFileRequested_;
        openFileRequested_.reset();
    } else if (env_.openNewDrawing && env_.openNewDrawing()) {
        url = newUrlForBkx();
    } else {
        url = lastFileUrl();
        // The record is dropped before the open is tried, and saveLastDocument() writes it again
        // once the open has succeeded.
        forgetLastDocument();
    }
    loadItemAtURL_withCompletion(url, std::move(completion));
}

void OstrelFileManager::loadItemAtURL_withCompletion(const fs::path& url, LoadCompletion completion) {
    isReady_ = false;
    // The extension alone decides the route. Anything that is neither PSD nor one of the two
    // native extensions, a missing extension included, is tried as a picture.
    const std::string ext = lowercaseExtension(url);
    if (ext == "psd") {
        importPSDAtURL(url, std::move(completion));
    } else if (ext == "oxl" || ext == "bkx") {
        loadBKXAtURL_isPSD_withPSDPath_withCompletion(url, false, std::nullopt, std::move(completion));
        isReady_ = true;
    } else {
        importPictureAtURL(url, std::move(completion));
    }
}

void OstrelFileManager::loadBKXAtURL_isPSD_withPSDPath_withCompletion(const fs::path& url, bool isPSD,
                                                                      std::optional<fs::path> psdPath,
                                                                      LoadCompletion completion) {
    // Stored in a member because the answer can come by two routes: directly after a successful
    // open, or through onLayerBasePNGSet() when the cached layers are used.
    loadCompletionHandler_ = std::move(completion);
    documentEngine()->clearUndoStack();
    displayCanvasNow();
    if (currentDocument_) resetDocument();
    const gfx::Size size = drawableSize();
    auto doc = std::make_shared<BriskoDocument>(int64_t(size.width), int64_t(size.height), url, engineWrapper(),
                                                documentEngine());
    std::error_code ec;
    // Asked before the open starts, as the result depends on it: a failed open of a file that was
    // there is an error, one of a missing file is simply a new drawing.
    const bool existed = fs::exists(url, ec);
    if (env_.usePSDasNative && env_.usePSDasNative() && !existed) doc->setCurrentFormat(1);
    needsFirstSave_ = false;
    psdBackupPending_.reset();
    setCurrentDocument(doc);
    const uint64_t openNumber = ++openGeneration_;
    std::weak_ptr<OstrelFileManager> weak = std::static_pointer_cast<OstrelFileManager>(self());
    doc->openWithCompletion([weak, doc, isPSD, psdPath, openNumber, existed](bool success) {
        auto self = weak.lock();
        // Both tests are needed. A later open raises openGeneration_, but startNew() only swaps
        // currentDocument_; either way this answer belongs to a drawing that is no longer shown,
        // and acting on it would overwrite the present one.
        if (!self || openNumber != self->openGeneration_ || doc != self->currentDocument_) return;
        const gfx::Size docSize = success ? gfx::Size(double(doc->documentWidth()), double(doc->documentHeight()))
                                          : self->drawableSize();
        if (auto view = self->canvasView()) {
            view->resetWithDocumentSize(docSize);
            view->display();
        }
        if (success) {
            // Taken now and not inside the callback, so that a load begun while the images are
            // still coming in cannot have its handler run by this one.
            LoadCompletion pending = self->takeLoadCompletion();
            doc->loadDocumentImages([pending] {
                if (pending) pending(std::nullopt);
            });
            if (isPSD && psdPath) {
                // The folder decides who owns the PSD. One inside it is written back in place,
                // while one outside is never a save target: the drawing gets a fresh PSD name in
                // the working folder.
                if (self->isInValidWorkingFolder(*psdPath)) {
                    // Later saves write back to the user's file: the first one keeps a copy.
                    doc->setPsdOriginalPath(normalisedPath(*psdPath));
                    self->psdBackupPending_ = normalisedPath(*psdPath);
                } else {
                    // Saved as a new drawing in the working folder, even when untouched.
                    doc->setPsdOriginalPath(self->newUrlForPSD());
                    self->needsFirstSave_ = true;
                }
                doc->setCurrentFormat(1);
            }
            self->saveLastDocument();
            self->displayCanvasNow();
            return;
        }
        core::log("Eror %s", doc->lastError().description.c_str());
        // No file yet is a new drawing, not a failure.
        if (existed) self->loadError_ = doc->lastError();
        auto wrapper = self->engineWrapper();
        wrapper->configureNumberOfLayers(2);
        OstrelEngine& engine = *self->documentEngine();
        // An empty cache entry becomes a null pointer, so the engine is told of a layer without a
        // picture and not handed zero bytes to decode.
        auto cached = [&](const char* key) -> HostByteArray {
            core::Data bytes = self->cacheEntry(self->cacheIndex_, key);
            return bytes.empty() ? nullptr : std::make_shared<core::Data>(std::move(bytes));
        };
        engine.setLayerBasePNG(0, cached(kOstrelFileManagerCacheLayer0PNG), nullptr);
        // Only the second request carries a listener: its answer ends the load, and
        // onLayerBasePNGSet() then passes on loadError_, if one was stored.
        engine.setLayerBasePNG(1, cached(kOstrelFileManagerCacheLayer1PNG), self->layerSetListener());
        wrapper->setCurrentLayerIndex(1);
        self->displayCanvasNow();
    });
}

// Ends a load that finishes by setting layer 1, whether from the cache or from an imported
// picture. The arguments are not needed, since the listener has already checked that the answer is
// current.
void OstrelFileManager::onLayerBasePNGSet(const core::Value& args) {
    (void)args;
    std::optional<services::DocumentError> error;
    if (loadError_) {
        error = loadError_;
        // Cleared once reported, otherwise the next load that comes this way would fail with an
        // old error.
        loadError_.reset();
    }
    if (LoadCompletion c = takeLoadCompletion()) c(error);
}

// ---- Importing ----------------------------------------------------------------------------

int OstrelFileManager::maxTextureSide() const {
    const int side = hosts_.maxTextureSide ? hosts_.maxTextureSide() : 0;
    // A host that is absent or answers zero or less leaves the default in force, so both imports
    // get a positive limit.
    return side > 0 ? side : kDefaultMaxTextureSide;
}

namespace {
// The PSD reader's own cap on a file.
constexpr uint64_t kMaxPSDFileBytes = uint64_t(2) << 30;
}  // namespace

// The work changes threads several times: the indicator is shown on the main thread, the file is
// copied on a global queue, the parser is started from the main queue, and its package is then
// opened as an ordinary BKX document. Each stage holds the manager weakly.
void OstrelFileManager::importPSDAtURL(const fs::path& url, LoadCompletion completion) {
    std::weak_ptr<OstrelFileManager> weak = std::static_pointer_cast<OstrelFileManager>(self());
    const fs::path copy = env_.temporary / "psdTemp";
    const fs::path intermediate = env_.temporary / "psd_parse_results";
    const fs::path package = env_.temporary / "psd_parse_bkx";
    psd_limits limits{};
    limits.max_canvas_side = maxTextureSide();
    // Progress comes from the import's thread.
    auto progress = makeImportProgress();
    auto report = [progress](double fraction) { progress->report(fraction); };
    // Handles both a refusal before parsing and the parser's own result, so the indicator is
    // hidden and the completion called along a single path.
    auto finished = [weak, url, package, completion](const psd::PsdImportResult& result) {
        auto self = weak.lock();
        if (!self) return;
        if (!result.ok()) {
            core::log("PSD import of %s failed: %s (%d)", url.c_str(), result.error.description.c_str(),
                      result.status);
            self->hideWaitIndicator();
            if (completion) completion(result.error);
            // What is wrong with the file, in the feedback's subtext.
            self->showFeedback("Open File Error", result.error.description);
            self->isReady_ = true;
            return;
        }
        // Copied because the result is only borrowed for this call, while the names are shown
        // later, when the package has been opened.
        std::vector<std::string> changed = result.changedLook;
        self->loadBKXAtURL_isPSD_withPSDPath_withCompletion(
            package, true, url, [weak, completion, changed](const std::optional<services::DocumentError>& error) {
                auto self = weak.lock();
                if (!self) return;
                self->hideWaitIndicator();
                if (completion) completion(error);
                if (!error && !changed.empty()) {
                    // Told once for the whole file: which layers look different now.
                    std::string names;
                    // Joins the names with commas: "Sky" and "Glow" become "Sky, Glow", with no
                    // separator before the first.
                    for (const std::string& n : changed) names += (names.empty() ? "" : ", ") + n;
                    self->showFeedback("Some layers look different",
                                       core::localizedString("These layers use blend modes Ostrel does not have and "
                                                             "now blend as Ostrel's nearest mode: ") +
                                           names);
                }
                self->isReady_ = true;
            });
    };
    showWaitIndicatorThen([weak, progress, url, copy, intermediate, package, limits, report, finished] {
        core::globalQueue()->async([weak, progress, url, copy, intermediate, package, limits, report, finished] {
            std::error_code ec;
            fs::create_directories(copy.parent_path(), ec);
            // A folder, a FIFO or a device named *.psd is refused here, without blocking.
            std::optional<services::DocumentError> refusal;
            // With no temporary folder set, the copy's path would be the bare name "psdTemp" and
            // would land in the process's current directory. The import is refused before anything
            // is read.
            if (copy.parent_path().empty()) {
                refusal = psd::psdParserError(psd_status_invalid_file, "There is no private temporary folder to import into.");
            } else {
                core::FileContents file = core::readRegularFile(url, kMaxPSDFileBytes);
                if (!file)
                    refusal = psd::psdParserError(psd_status_invalid_file, "The PSD file cannot be opened: " + file.error);
                else if (!core::writeFileAtomically(copy, *file.data))
                    refusal = psd::psdParserError(psd_status_invalid_file, "The PSD file cannot be copied for the import.");
            }
            core::mainQueue()->async([weak, progress, copy, intermediate, package, limits, report, finished, refusal] {
                // The refusal is wrapped as an import result so that finished() can treat it like
                // a parser failure, and the parser is not started.
                if (refusal) {
                    psd::PsdImportResult r;
                    r.status = refusal->code;
                    r.error = *refusal;
                    finished(r);
                    return;
                }
                psd::psdparser::parseFile_outputPath_completion_progressHandler(
                    copy.string(), package,
                    [weak, progress, finished](PSDSize, int, const psd::PsdImportResult& result) {
                        // Only a successful parse completes the bar; a failed one leaves it where
                        // it stopped until the indicator is hidden.
                        if (result.ok()) progress->finish();
                        finished(result);
                    },
                    report, limits, intermediate);
            });
        });
    });
}

// Both imports report through this. The fraction goes to the host if it shows progress and is
// dropped otherwise, or if the manager has gone.
std::shared_ptr<documents::ImportProgress> OstrelFileManager::makeImportProgress() {
    std::weak_ptr<OstrelFileManager> weak = std::static_pointer_cast<OstrelFileManager>(self());
    return documents::ImportProgress::make([weak](double fraction) {
        auto self = weak.lock();
        if (self && self->hosts_.showImportProgress) self->hosts_.showImportProgress(fraction);
    });
}

// An empty decoder restores the standard one, so the import can call pictureDecoder_ without
// testing it.
void OstrelFileManager::setPictureDecoder(documents::PictureDecoder decoder) {
    pictureDecoder_ = decoder ? std::move(decoder) : documents::standardPictureDecoder();
}

void OstrelFileManager::importPictureAtURL(const fs::path& url, LoadCompletion completion) {
    std::weak_ptr<OstrelFileManager> weak = std::static_pointer_cast<OstrelFileManager>(self());
    // Read here on the main thread, since the host's callback should not be called from the
    // decoding queue.
    const int maxSide = maxTextureSide();
    auto progress = makeImportProgress();
    // The decoder is copied into the block, so setPictureDecoder() affects later imports and not
    // one already under way.
    showWaitIndicatorThen([weak, url, maxSide, progress, decoder = pictureDecoder_, completion = std::move(completion)] {
        // The bar is up (empty) from the start: a large photo takes a while.
        progress->report(0);
        core::globalQueue()->async([weak, url, maxSide, progress, decoder, completion] {
            std::string why;
            std::optional<core::Data> png;
            int w = 0, h = 0;
            core::FileContents file = core::readRegularFile(url);
            if (file) {
                progress->report(0.1);
                if (auto image = decoder(*file.data, maxSide, &why, progress->part(0.1, 0.8))) {
                    // Frees the compressed file before the PNG is encoded, so that both are not
                    // held in memory beside the decoded pixels.
                    file = {};
                    w = image->width;
                    h = image->height;
                    // Decoded straight back into layer 1: speed over size.
                    png = gfx::codec::encodePNGQuickly(*image);
                    progress->report(0.95);
                }
            } else {
                why = file.error;
            }
            core::mainQueue()->async([weak, url, completion, progress, png = std::move(png), w, h, why] {
                auto self = weak.lock();
                if (!self) return;
                // Covers an unreadable file, a failed decode and a failed encode alike. The open
                // drawing has not been touched at this point and stays as it is.
                if (!png || png->empty()) {
                    core::log("Picture import of %s failed: %s", url.c_str(), why.c_str());
                    self->hideWaitIndicator();
                    // loadItemAtIndex_withCompletion() may have stored this same completion as the
                    // pending handler. It is removed so that a later layer answer does not call it
                    // a second time.
                    self->loadCompletionHandler_ = nullptr;
                    if (completion) completion(services::DocumentError{"Picture Import", 1, why});
                    self->showFeedback("Open File Error");
                    self->isReady_ = true;
                    return;
                }
                // The old drawing is closed only now that there is a picture to replace it, and
                // the new document takes the picture's decoded size. This also clears
                // needsFirstSave_, so the flag has to be set after this call.
                self->startNewWithDocumentSize(gfx::Size(w, h));
                // Nothing can be undone in an imported picture, yet it must be saved.
                self->needsFirstSave_ = true;
                self->documentEngine()->clearUndoStack();
                // The caller's completion runs once, when the picture is in layer 1.
                self->loadCompletionHandler_ = [weak, completion](const std::optional<services::DocumentError>& error) {
                    auto self = weak.lock();
                    if (completion) completion(error);
                    if (self) self->isReady_ = true;
                };
                // The pending handler must be in place before this request, because the answer
                // runs whatever handler it finds.
                self->documentEngine()->setLayerBasePNG(1, std::make_shared<core::Data>(*png), self->layerSetListener());
                progress->finish();
                self->hideWaitIndicator();
                self->displayCanvasNow();
            });
        });
    });
}

// ---- Deleting -----------------------------------------------------------------------------

bool OstrelFileManager::isOpenDrawing(const fs::path& url) const {
    // A drawing can be known by two files: its own URL and, when its format is 1, its PSD. A PSD
    // path held by a drawing in another format does not count.
    if (!currentDocument_) return false;
    if (samePath(currentDocument_->fileURL(), url)) return true;
    auto psd = currentDocument_->psdOriginalPath();
    return currentDocument_->currentFormat() == 1 && psd && samePath(*psd, url);
}

void OstrelFileManager::deleteItemAtURL_withCompletion(const fs::path& url, LoadCompletion completion) {
    isReady_ = false;
    std::weak_ptr<OstrelFileManager> weak = std::static_pointer_cast<OstrelFileManager>(self());
    showWaitIndicatorThen([weak, url, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) return;
        // The open drawing is about to go: a new one takes its place first, so that no later
        // save brings it back, and the removal waits for the saves of it already under way.
        std::shared_ptr<BriskoDocument> open = self->isOpenDrawing(url) ? self->currentDocument_ : nullptr;
        // The local pointer keeps the old document alive after it has been replaced; its save
        // queue is needed below.
        if (open) self->startNew();
        // Ends the deletion on the main thread for both routes. The indicator is hidden first,
        // then the caller is answered and the manager becomes ready again.
        auto report = [weak, completion](std::error_code ec) {
            auto self = weak.lock();
            if (!self) return;
            self->hideWaitIndicator();
            if (ec) {
                core::log("Error while deleting: %s", ec.message().c_str());
                if (completion) completion(services::DocumentError{"Delete", ec.value(), ec.message()});
                self->showFeedback("Error");
            } else if (completion) {
                completion(std::nullopt);
            }
            self->isReady_ = true;
        };
        auto remove = [url] {
            std::error_code ec;
            // symlink_status() looks at the link itself, so a link whose target is gone still
            // counts as existing and can be deleted. remove_all() then removes the link and not
            // what it points to, and it takes a package folder with its contents.
            const bool existed = fs::exists(fs::symlink_status(url, ec));
            if (existed) fs::remove_all(url, ec);
            // remove_all() is not called for a missing item, so without this line a deletion that
            // found nothing could be reported as a success.
            if (!existed && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
            return ec;
        };
        // The open drawing is removed on its own save queue, behind the saves already there, so
        // that none of them writes the file again afterwards. Any other item is removed at once on
        // this thread.
        if (open)
            open->saveQueue()->async([remove, report] {
                const std::error_code ec = remove();
                // Back to the main queue, because the report touches the indicator, the feedback
                // and isReady_.
                core::mainQueue()->async([report, ec] { report(ec); });
            });
        else
            report(remove());
    });
}
