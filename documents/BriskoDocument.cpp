/*
 * Saves the engine's drawing as a package directory or a PSD, and loads a package back into the
 * engine. A save goes through contents(), which waits on a SaveRound while prepareContents(), on
 * the main thread, asks the engine for the pixels it needs; for a package the answers queue
 * encoding jobs, and the last one to finish wakes the waiting thread, which assembles the file.
 * Encoded images and the property dictionary stay in imageNames_ and metaDataDict_ under mutex_,
 * so a later save can reuse unchanged layers. Reading takes two steps: readFromFileWrapper()
 * checks and stores the package, then loadDocumentImages() hands it to the engine and layer 0's
 * answer completes the load.
 */
#include "documents/BriskoDocument.h"

#include <algorithm>
#include <chrono>

#include "canvas/OstrelEditorServices.h"
#include "documents/DocumentPackage.h"
#include "documents/psd/PSDWriter.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RunLoop.h"
#include "services/OstrelServices.h"

using gfx::codec::RgbaBuffer;
using services::DocumentError;
using services::FileWrapper;
using services::FileWrapperRef;

namespace {

constexpr const char* kReadDomain =
    "- (BOOL)readFromFileWrapper:(NSFileWrapper *)fileWrapper ofType:(NSString *)typeName error:(NSError **)outError";

// The mutex and the slot are function statics, built at first use, so they work even when called
// while other globals are still being initialised. currentSlot() hands out a bare reference: hold
// currentMutex() for as long as it is used.
std::mutex& currentMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<BriskoDocument>& currentSlot() {
    static std::shared_ptr<BriskoDocument> d;
    return d;
}

// The turn a save gives the engine's pixels: 2 clockwise, 3 counter-clockwise, 0 none.
int saveTurn(int64_t orientation, int64_t w, int64_t h) {
    // Only an upright drawing is turned. With orientation 2, an engine drawing of 768 x 1024 gives
    // 2 and is written as 1024 x 768; a square one or one of 1024 x 768 gives 0 and is written as
    // it is.
    return (orientation == 2 || orientation == 3) && h > w ? int(orientation) : 0;
}

}  // namespace

// The state of one save, shared by the save queue, the main thread and the encoders.
struct BriskoDocument::SaveRound {
    // Guards the flags and counters below. It and the document's mutex_ are taken one after the
    // other, never nested, so no lock order has to be kept; keep it that way when adding code.
    std::mutex mutex;
    std::condition_variable cv;
    bool prepared = false;
    // Set when the waiting thread gives up. The engine's listener shares ownership of the round,
    // so an answer that comes late still finds it alive, sees this flag and returns without
    // touching the document.
    bool abandoned = false;
    bool failed = false;
    std::string failure;  // why, when failed
    // Raised by prepareContents() before the first request goes out. A package save with two
    // layers to fetch starts at 3, because the preview is an answer too.
    int answers = 0;  // engine answers still to come
    int encodes = 0;  // encoding operations queued and not finished
    bool exporting = false;
    // The layers asked for in a package save, so that contents() can mark them as changed again if
    // the save fails. Stays empty for an export.
    std::vector<int64_t> fetched;
    int64_t width = 0, height = 0;
    int turn = 0;
    // Export mode: each layer's pixels (premultiplied, engine orientation) and properties.
    struct ExportLayer {
        // Null when the engine had no pixels for the layer; psdContents() then writes a record
        // without an image.
        HostByteArray pixels;
        std::string name;
        bool hidden = false;
        int64_t mode = 0;
        double opacity = 100;
    };
    std::vector<ExportLayer> exportLayers;

    // prepared has to be part of the test: both counters are zero before prepareContents() has
    // run, and without it the waiting thread would take an untouched round for a finished one.
    bool done() const { return prepared && answers == 0 && encodes == 0; }
};

BriskoDocument::BriskoDocument(std::filesystem::path fileURL, BriskoEngineWrapperRef wrapper, std::shared_ptr<OstrelEngine> engine)
    : services::DocumentBase(std::move(fileURL)), wrapper_(std::move(wrapper)), engine_(engineOrServices(std::move(engine))) {
    setUp();
}

// Delegates first, so the default encoder is installed whichever constructor is used. The size is
// written without mutex_ because no other thread can hold the document yet.
BriskoDocument::BriskoDocument(int64_t width, int64_t height, std::filesystem::path fileURL,
                               BriskoEngineWrapperRef wrapper, std::shared_ptr<OstrelEngine> engine)
    : BriskoDocument(std::move(fileURL), std::move(wrapper), std::move(engine)) {
    width_ = width;
    height_ = height;
}

BriskoDocument::~BriskoDocument() = default;

// Also called by setLayerEncoder() with mutex_ already held, so it must not take that lock itself.
void BriskoDocument::setUp() {
    layerEncoder_ = [](int64_t, RgbaBuffer pixels, int turn) { return package::layerPNG(std::move(pixels), turn); };
}

// An empty encoder brings the default back. Jobs copy the encoder when they start, so a change
// made during a save affects only the layers whose job has not started yet.
void BriskoDocument::setLayerEncoder(LayerEncoder encoder) {
    std::lock_guard lock(mutex_);
    if (encoder) layerEncoder_ = std::move(encoder);
    else setUp();
}

std::shared_ptr<BriskoDocument> BriskoDocument::currentBriskoDocument() {
    std::lock_guard lock(currentMutex());
    return currentSlot();
}

// Swaps the slot under the lock, then tells BriskoCurrentDocument and closes the old document with
// the lock released. The order matters: isCurrent() takes the same non-recursive mutex, so closing
// inside the lock would deadlock if anything called from there asked for the current document. The
// local previous keeps the old document alive until close() returns. Setting the document that is
// already current does nothing, so it is not closed by mistake.
void BriskoDocument::setCurrentBriskoDocument(const std::shared_ptr<BriskoDocument>& document) {
    std::shared_ptr<BriskoDocument> previous;
    {
        std::lock_guard lock(currentMutex());
        if (currentSlot() == document) return;
        previous = currentSlot();
        currentSlot() = document;
    }
    BriskoCurrentDocument::setCurrentDocument(document);
    if (previous) previous->close();
}

bool BriskoDocument::isCurrent() const { return currentBriskoDocument().get() == this; }

int64_t BriskoDocument::documentWidth() const {
    std::lock_guard lock(mutex_);
    return width_;
}

int64_t BriskoDocument::documentHeight() const {
    std::lock_guard lock(mutex_);
    return height_;
}

// Format 0 saves in place and format 1 goes back to the original PSD's path. Any other format has
// no place to save to, and the caller gets nullopt.
std::optional<std::filesystem::path> BriskoDocument::getPreferedSaveURL() const {
    if (currentFormat_ == 0) return fileURL();
    if (currentFormat_ == 1) return psdOriginalPath_;
    return std::nullopt;
}

std::string BriskoDocument::savingFileType() const { return currentFormat_ == 1 ? kPSDFileType : kOstrelPackageType; }

std::string BriskoDocument::layerFileName(int64_t i) { return package::layerFileName(i); }

core::Value BriskoDocument::metaDataDict() const {
    std::lock_guard lock(mutex_);
    return metaDataDict_;
}

std::optional<core::Data> BriskoDocument::namedImage(const std::string& n) const {
    std::lock_guard lock(mutex_);
    auto it = imageNames_.find(n);
    if (it == imageNames_.end()) return std::nullopt;
    return it->second;
}

// Gives nothing while a save is making a new thumbnail, so the caller does not get the outdated
// one from the cache. previewImage() follows the same rule with its own flag and decodes a JPEG
// instead of a PNG.
std::optional<RgbaBuffer> BriskoDocument::thumbImage() const {
    if (generatingThumb_) return std::nullopt;
    auto bytes = namedImage(package::kThumbnailName);
    if (!bytes) return std::nullopt;
    return gfx::codec::decodePNG(*bytes);
}

std::optional<RgbaBuffer> BriskoDocument::previewImage() const {
    if (generatingPreview_) return std::nullopt;
    auto bytes = namedImage(package::kPreviewName);
    if (!bytes) return std::nullopt;
    return gfx::codec::decodeJPEG(*bytes);
}

// Compares colours as 8-bit values, since exact comparison of doubles would miss a colour that
// went through the file. The cast truncates: 0.5 * 255 = 127.5 becomes 127, and so does 0.499 *
// 255 = 127.245, so these two match. Alpha is not compared. With duplicates the first index is
// returned, and -1 when none matches.
int64_t BriskoDocument::indexForComponents(double r, double g, double b) const {
    auto q = [](double v) { return int(v * 255); };
    for (size_t i = 0; i < colors_.size(); ++i)
        if (q(colors_[i][0]) == q(r) && q(colors_[i][1]) == q(g) && q(colors_[i][2]) == q(b)) return int64_t(i);
    return -1;
}

int64_t BriskoDocument::color0Index() const { return color0_ ? indexForComponents((*color0_)[0], (*color0_)[1], (*color0_)[2]) : -1; }
int64_t BriskoDocument::color1Index() const { return color1_ ? indexForComponents((*color1_)[0], (*color1_)[1], (*color1_)[2]) : -1; }

// ---- Saving -----------------------------------------------------------------------------------

FileWrapperRef BriskoDocument::contentsForType(const std::string&, DocumentError& error) { return contents(false, error); }

// Blocks the calling thread in contents() until the main thread has fetched every layer from the
// engine, which is why the main thread itself is refused. Gives nullopt with error filled in when
// the save fails.
std::optional<core::Data> BriskoDocument::psdDataForExport(DocumentError& error) {
    if (core::RunLoop::main().isMainThread()) {
        error = {"PSD Save", 2, "the PSD of an export is made off the main thread"};
        return std::nullopt;
    }
    FileWrapperRef file = contents(true, error);
    if (!file || !file->isRegularFile()) return std::nullopt;
    return file->regularFileContents();
}

// Runs one save from start to end. contentsMutex_ lets a second caller in only after the first has
// finished, so two rounds of one document never overlap. ready_ is false for the duration and is
// set back on failure as well as on success.
FileWrapperRef BriskoDocument::contents(bool psdExport, DocumentError& error) {
    std::lock_guard serial(contentsMutex_);
    ready_ = false;
    auto round = std::make_shared<SaveRound>();
    // A document whose format is PSD takes the export path even for an ordinary save. Exports skip
    // the shortcut below because lastContents_ holds a package directory, not a PSD.
    round->exporting = psdExport || currentFormat_ == 1;
    if (!round->exporting && !isCurrent()) {
        // Not the drawing in the engine: what it prepared last.
        ready_ = true;
        std::lock_guard lock(mutex_);
        if (!lastContents_) error = {"Save", 1, "the document has no prepared contents"};
        return lastContents_;
    }
    auto self = std::static_pointer_cast<BriskoDocument>(shared_from_this());
    // On the main thread the preparation has to run inline: queued, it would wait for the very
    // thread that is about to block in the wait below. From another thread it is queued, since the
    // engine and the view are used on the main thread.
    if (core::RunLoop::main().isMainThread())
        prepareContents(round);
    else
        core::mainQueue()->async([self, round] { self->prepareContents(round); });

    bool finished;
    {
        std::unique_lock lock(round->mutex);
        // A timeout of zero or less counts as timed out at once, without looking at the round.
        // Otherwise the predicate is tested again after each wake-up, so a notification for one
        // finished layer among several does not end the wait early.
        finished = saveTimeout_ > 0 &&
                   round->cv.wait_for(lock, std::chrono::duration<double>(saveTimeout_), [&] { return round->done(); });
        // Set under the same lock as the test, so an answer sees either a round that is still
        // wanted or one that has been given up.
        if (!finished) round->abandoned = true;
    }
    FileWrapperRef out;
    if (!finished || round->failed) {
        error = {"Save", 2, finished ? round->failure : "timed out waiting for the engine"};
        core::log("Save of %s failed: %s", fileURL().c_str(), error.description.c_str());
    } else if (round->exporting) {
        out = psdContents(round, error);
    } else {
        out = fileWrapperOfType();
        if (!out) error = {"Save", 3, "Could not create metadata plist data"};
    }
    if (!out && !round->exporting && !round->fetched.empty()) {
        // The layers fetched for this save count as changed again.
        auto fetched = round->fetched;
        // modifiedLayers_ is changed on the main thread, and the queue runs this after
        // prepareContents() has cleared the list, so the marks are not wiped again. Layers marked
        // in the meantime stay, and the search keeps an index from being listed twice.
        core::mainQueue()->async([self, fetched] {
            for (int64_t i : fetched)
                if (std::find(self->modifiedLayers_.begin(), self->modifiedLayers_.end(), i) == self->modifiedLayers_.end())
                    self->modifiedLayers_.push_back(i);
        });
    }
    ready_ = true;
    return out;
}

// The main-thread half of a save: decides which layers to fetch, writes the properties, sends the
// requests and draws a frame so that the engine answers. A round that timed out while this was
// still queued is left alone.
void BriskoDocument::prepareContents(const std::shared_ptr<SaveRound>& round) {
    {
        std::lock_guard lock(round->mutex);
        if (round->abandoned) return;
    }
    // Chosen at the first save of a drawing that has no orientation yet, then kept, so turning the
    // device later does not change how the file is written. Interface orientation 4 gives 2; 3
    // gives 3 on a pad and 2 elsewhere; the others give 1.
    if (drawingOrientation_ == 0) {
        const int64_t o = interfaceOrientation_;
        drawingOrientation_ = o == 4 ? 2 : o == 3 ? (padClass_ ? 3 : 2) : 1;
    }
    wrapper_->dryIfNeeded();
    const int64_t n = wrapper_->numberOfLayers();
    // Read here, before any block below holds mutex_, because both getters take that lock
    // themselves. The round keeps its own copy, so the answers and the encoders work with the size
    // that was requested.
    const int64_t W = documentWidth(), H = documentHeight();
    round->width = W;
    round->height = H;
    round->turn = saveTurn(drawingOrientation_, W, H);
    const bool ignore = ignoreModifiedLayers_;

    std::vector<int64_t> fetch;
    if (round->exporting || ignore) {
        for (int64_t i = 0; i < n; ++i) fetch.push_back(i);
    } else {
        std::lock_guard lock(mutex_);
        for (int64_t i = 0; i < n; ++i) {
            // A layer is fetched if it was changed, or if nothing is known about it: neither a
            // cached PNG nor a note that it is empty. With three layers, layer 1 marked and only
            // layer 0 cached, the list becomes 1 and 2.
            const bool marked = std::find(modifiedLayers_.begin(), modifiedLayers_.end(), i) != modifiedLayers_.end();
            const bool known = imageNames_.count(layerFileName(i)) || emptyLayers_.count(i);
            if (marked || !known) fetch.push_back(i);
        }
    }
    // Forgets notes about indices that no longer exist. If a drawing shrank to three layers and
    // the note for index 3 stayed, a new fourth layer would pass as known to be empty and would
    // not be fetched for that reason.
    for (auto it = emptyLayers_.begin(); it != emptyLayers_.end();) it = *it >= n ? emptyLayers_.erase(it) : std::next(it);

    auto property = [&](int64_t i, core::Dictionary& d) {
        d["Opacity"] = core::Value(wrapper_->layerOpacityAtIndex(uint64_t(i)));
        d["Hidden"] = core::Value(wrapper_->isLayerHiddenAtIndex(uint64_t(i)));
        d["CompositingMode"] = core::Value(wrapper_->layerBlendModeAtIndex(uint64_t(i)));
        d["AlphaLocked"] = core::Value(wrapper_->isLayerAlphaLockedAtIndex(uint64_t(i)));
        if (wrapper_->asLayerNameAtIndex(i)) d["LayerName"] = core::Value(wrapper_->getNameForLayerAtIndex(i));
    };

    // An export copies the layer settings into the round and leaves metaDataDict_ alone, so
    // exporting a PSD does not disturb the state that package saves build on.
    if (round->exporting) {
        round->exportLayers.resize(size_t(n));
        for (int64_t i = 0; i < n; ++i) {
            auto& e = round->exportLayers[size_t(i)];
            e.hidden = wrapper_->isLayerHiddenAtIndex(uint64_t(i));
            e.mode = wrapper_->layerBlendModeAtIndex(uint64_t(i));
            e.opacity = wrapper_->layerOpacityAtIndex(uint64_t(i));
            e.name = wrapper_->getNameForLayerAtIndex(i);
        }
    } else {
        std::lock_guard lock(mutex_);
        core::Dictionary& meta = metaDataDict_.mutableDictionary();
        core::Array layers;
        for (int64_t i = 0; i < n; ++i) {
            core::Dictionary d;
            property(i, d);
            const bool fetched = std::find(fetch.begin(), fetch.end(), i) != fetch.end();
            // Only a layer that is reused from the cache gets its file name now. A fetched one
            // gets it when its PNG is ready, and a layer found to be empty gets none, so the list
            // does not name an image that was not made.
            if (!fetched && imageNames_.count(layerFileName(i))) d["File"] = core::Value(layerFileName(i));
            layers.push_back(core::Value(std::move(d)));
        }
        meta["Layers"] = core::Value(std::move(layers));
        meta["Colors"] = core::Value(core::Array{});
        auto colorValue = [](const Color& c) {
            return core::Value(core::Array{core::Value(c[0]), core::Value(c[1]), core::Value(c[2]), core::Value(c[3])});
        };
        if (color0_) meta["Color0"] = colorValue(*color0_);
        if (color1_) meta["Color1"] = colorValue(*color1_);
        meta["Version"] = core::Value("1.1");
        // Records the turn really applied to the pixels, not drawingOrientation_. A drawing
        // written unturned is stored as 1, which makes readFromFileWrapper() keep its width and
        // height as they are in the image.
        meta["Orientation"] = core::Value(int64_t(round->turn ? round->turn : 1));
        meta["Paper"] = core::Value(wrapper_->PaperName().empty() ? std::string("Plain") : wrapper_->PaperName());
        if (!wrapper_->PaperPatternName().empty()) meta["PaperPattern"] = core::Value(wrapper_->PaperPatternName());
        if (wrapper_->PaperPatternOpacity() != 0) meta["PaperPatternOpacity"] = core::Value(wrapper_->PaperPatternOpacity());
        const auto& pc = wrapper_->PaperColor();
        // Stored as whole numbers from 0 to 255, cut down, so 0.5 becomes 127. A component missing
        // from the colour counts as 0, and alpha is written as 255. Loading divides by 255 again.
        auto comp = [&](size_t k) { return core::Value(int64_t(k < pc.size() ? pc[k] * 255 : 0)); };
        meta["PaperColor"] = core::Value(core::Array{comp(0), comp(1), comp(2), core::Value(255)});
        meta["LayerIndex"] = core::Value(wrapper_->currentLayerIndex());
    }

    bool previewsCached;
    {
        std::lock_guard lock(mutex_);
        previewsCached = imageNames_.count(package::kThumbnailName) && imageNames_.count(package::kPreviewName);
    }
    round->fetched = round->exporting ? std::vector<int64_t>{} : fetch;
    // Nothing changed and both previews are cached: the round is finished without asking the
    // engine or drawing a frame. fileWrapperOfType() still writes the properties refreshed above.
    if (fetch.empty() && previewsCached && !round->exporting) {
        std::lock_guard lock(round->mutex);
        round->prepared = true;
        round->cv.notify_all();
        return;
    }

    // The engine answers during the frame flushGLEvents runs.
    auto self = std::static_pointer_cast<BriskoDocument>(shared_from_this());
    // The engine reports back by calling these two methods by name. They hold the document weakly,
    // so a listener that the engine keeps does not keep a closed document alive, but they share
    // the round, which has to outlive the wait.
    auto listener = core::make<core::Object>();
    std::weak_ptr<BriskoDocument> weak = self;
    listener->setInstanceMethod("onLayerRawDataReady:", [weak, round](const core::Value& a) {
        if (auto d = weak.lock()) d->onLayerRawDataReady(round, a);
        return core::Value();
    });
    listener->setInstanceMethod("onPreviewRawDataReady:", [weak, round](const core::Value& a) {
        if (auto d = weak.lock()) d->onPreviewRawDataReady(round, a);
        return core::Value();
    });
    {
        std::lock_guard lock(round->mutex);
        // Has to be set before the first request. An answer that arrived earlier would lower a
        // counter that is then overwritten, and the save would wait for it until the timeout.
        round->answers = int(fetch.size()) + (round->exporting ? 0 : 1);
    }
    for (int64_t i : fetch) engine_->getLayerCurrentRawData(int(i), listener, int(W), int(H), 0);
    if (!round->exporting) {
        // Raised before the request, so that thumbImage() and previewImage() give nothing from
        // here until the new images are stored.
        generatingThumb_ = true;
        generatingPreview_ = true;
        engine_->getPreviewRawData(listener, int(W), int(H), 0);
    }
    flushGLEvents();
    // Cleared before prepared is set, so the waiting thread cannot finish first. While modified
    // layers are ignored the marks are kept; each save then fetches every layer anyway.
    if (!ignore && !round->exporting) modifiedLayers_.clear();
    std::lock_guard lock(round->mutex);
    round->prepared = true;
    round->cv.notify_all();
}

// Pushes the pending requests through the engine and then draws the editor's view at once instead
// of at the next refresh, since the answers come during that frame. Without an editor or a view
// only the engine is flushed.
void BriskoDocument::flushGLEvents() {
    engine_->flush();
    auto editor = OstrelEditorServices::currentViewController();
    if (auto view = editor ? editor->ostrelView() : nullptr) {
        view->setNeedsDisplay();
        view->displayIfNeeded();
    }
}

// Counts the job before queuing it, so the round cannot look finished while the job waits for a
// thread. The count goes down after the work, when its results are already stored, and that is
// what lets contents() build the package from them.
void BriskoDocument::encodeLater(const std::shared_ptr<SaveRound>& round, std::function<void()> work) {
    {
        std::lock_guard lock(round->mutex);
        ++round->encodes;
    }
    core::globalQueue()->async([round, work = std::move(work)] {
        work();
        std::lock_guard lock(round->mutex);
        --round->encodes;
        round->cv.notify_all();
    });
}

namespace {
// Takes back one expected answer and wakes the waiting thread, which then tests done() for itself.
template <class Round>
void answered(Round& round) {
    std::lock_guard lock(round.mutex);
    --round.answers;
    round.cv.notify_all();
}
}  // namespace

// Takes the engine's answer for one layer: the index and its pixels, or a value that is not data
// when the layer has none. Export pixels are just kept, package pixels go to an encoding job, and
// a layer without pixels is noted as empty.
void BriskoDocument::onLayerRawDataReady(const std::shared_ptr<SaveRound>& round, const core::Value& args) {
    {
        std::lock_guard lock(round->mutex);
        if (round->abandoned) return;
    }
    const int64_t i = args[0].integerValue(-1);
    const core::Value& bytes = args[1];
    // Four bytes per pixel: a drawing of 768 x 1024 needs 3,145,728. Any other length fails the
    // save, since the buffer would be read with the wrong row width or past its end. The answer is
    // still counted below, so the failure is reported without waiting for the timeout.
    const size_t expected = size_t(round->width) * size_t(round->height) * 4;
    if (bytes.isData() && bytes.dataValue().size() != expected) {
        std::lock_guard lock(round->mutex);
        round->failed = true;
        round->failure = "the engine gave pixels of the wrong size";
    } else if (round->exporting) {
        if (i >= 0 && size_t(i) < round->exportLayers.size() && bytes.isData())
            round->exportLayers[size_t(i)].pixels = std::make_shared<core::Data>(bytes.dataValue());
    } else if (bytes.isData() && i >= 0) {
        emptyLayers_.erase(i);
        // Held through a shared pointer because std::function copies its captures; a plain buffer
        // would be copied with each of them. The job runs once and moves the bytes out.
        auto pixels = std::make_shared<core::Data>(bytes.dataValue());
        auto self = std::static_pointer_cast<BriskoDocument>(shared_from_this());
        encodeLater(round, [self, round, i, pixels] {
            // The encoder is copied under the lock and called outside it, so that several layers
            // can be encoded at the same time and the main thread is not held up by mutex_.
            LayerEncoder encode;
            {
                std::lock_guard lock(self->mutex_);
                encode = self->layerEncoder_;
            }
            core::Data png = encode(i, RgbaBuffer{int(round->width), int(round->height), std::move(*pixels)}, round->turn);
            const std::string name = layerFileName(i);
            if (png.empty()) {
                // An empty file in the package would be a layer lost at the next open: the
                // save fails instead, and the bytes of the last good save stay.
                core::logError("Save: %s could not be encoded", name.c_str());
                std::lock_guard lock(round->mutex);
                if (!round->failed) round->failure = name + " could not be encoded";
                round->failed = true;
                return;
            }
            // The image and its entry in the layer list change under one lock, so a reader of both
            // does not find a name without its image. The list was rebuilt in prepareContents()
            // before the request was sent, and the size test covers an index outside it.
            std::lock_guard lock(self->mutex_);
            self->imageNames_[name] = std::move(png);
            core::Value& layers = self->metaDataDict_.mutableDictionary()["Layers"];
            if (layers.isArray() && size_t(i) < layers.arrayValue().size())
                layers.mutableArray()[size_t(i)].mutableDictionary()["File"] = core::Value(name);
        });
        core::log("%s : got fileWrapper for layer %lld", "onLayerRawDataReady:", (long long)i);
    } else if (i >= 0) {
        core::log("%s - no layer at index %lld", "onLayerRawDataReady:", (long long)i);
        // Remembered so that the next save does not ask again unless the layer is marked. The
        // cached PNG has to go too, or that save would take it for the layer's current image.
        emptyLayers_.insert(i);
        std::lock_guard lock(mutex_);
        imageNames_.erase(layerFileName(i));
    }
    // Comes last on purpose: encodeLater() has already raised encodes, so there is no moment at
    // which both counters are zero while the layer still has to be encoded.
    answered(*round);
}

// Makes the thumbnail and the preview from one picture of the whole drawing. Missing pixels or
// pixels of the wrong size do not fail the save: the old images are dropped, the package goes
// without them, and the next save asks again because they are no longer cached.
void BriskoDocument::onPreviewRawDataReady(const std::shared_ptr<SaveRound>& round, const core::Value& args) {
    {
        std::lock_guard lock(round->mutex);
        if (round->abandoned) return;
    }
    const core::Value& bytes = args[0];
    const size_t expected = size_t(round->width) * size_t(round->height) * 4;
    if (bytes.isData() && bytes.dataValue().size() == expected) {
        auto pixels = std::make_shared<core::Data>(bytes.dataValue());
        auto self = std::static_pointer_cast<BriskoDocument>(shared_from_this());
        encodeLater(round, [self, round, pixels] {
            RgbaBuffer buf{int(round->width), int(round->height), std::move(*pixels)};
            core::Data thumb = package::thumbnailPNG(buf, round->turn);
            core::Data preview = package::previewJPEG(buf, round->turn);
            {
                std::lock_guard lock(self->mutex_);
                self->imageNames_[package::kThumbnailName] = std::move(thumb);
                self->imageNames_[package::kPreviewName] = std::move(preview);
            }
            // Lowered after the images are stored, so whoever sees the flag down finds the new
            // ones.
            self->generatingThumb_ = false;
            self->generatingPreview_ = false;
        });
    } else {
        std::lock_guard lock(mutex_);
        imageNames_.erase(package::kThumbnailName);
        imageNames_.erase(package::kPreviewName);
        generatingThumb_ = false;
        generatingPreview_ = false;
    }
    answered(*round);
}

// Builds the package from the cached state. It follows the file names in the layer list rather
// than taking all of imageNames_, so images left over from removed layers stay out.
FileWrapperRef BriskoDocument::fileWrapperOfType() {
    std::lock_guard lock(mutex_);
    auto dir = FileWrapper::directory();
    const core::Value& layers = metaDataDict_["Layers"];
    if (layers.isArray())
        for (const core::Value& d : layers.arrayValue()) {
            const core::Value& file = d["File"];
            if (!file.isString()) continue;
            auto it = imageNames_.find(file.stringValue());
            if (it != imageNames_.end()) dir->addRegularFile(it->first, it->second);
        }
    auto thumb = imageNames_.find(package::kThumbnailName);
    auto preview = imageNames_.find(package::kPreviewName);
    // The preview folder is written with both images or not at all.
    if (thumb != imageNames_.end() && preview != imageNames_.end()) {
        auto ql = FileWrapper::directory();
        ql->addRegularFile(package::kThumbnailName, thumb->second);
        ql->addRegularFile(package::kPreviewName, preview->second);
        dir->addFileWrapper(package::kQuickLookName, ql);
    }
    auto xml = core::plist::toXml(metaDataDict_);
    if (!xml) {
        core::log("Could not create metadata plist data: %s", "the dictionary holds a value a property list cannot");
        return nullptr;
    }
    dir->addRegularFile(package::kPropertiesName, core::Data(xml->begin(), xml->end()));
    // Stored only once the properties could be written, so a failure leaves the last good package
    // for contents() to return when the document is no longer current.
    lastContents_ = dir;
    return dir;
}

// Builds the PSD from the pixels collected in the round and moves them out as it goes, so a round
// can be used for this once.
FileWrapperRef BriskoDocument::psdContents(const std::shared_ptr<SaveRound>& round, DocumentError& error) {
    const bool turn = round->turn != 0;
    // A turned drawing swaps its sides: 768 x 1024 in the engine becomes a canvas of 1024 x 768.
    // Each layer is turned the same way below, so layers and canvas agree.
    PSDSize size{double(turn ? round->height : round->width), double(turn ? round->width : round->height)};
    core::Data data;
    try {
        PSDWriter writer(size);
        // The engine's pixels are premultiplied, so the writer is told to divide the alpha back
        // out; otherwise half-transparent strokes would come out too dark.
        writer.setShouldUnpremultiplyLayerData(true);
        for (auto& e : round->exportLayers) {
            const int mode = int(e.mode);
            // Maps the engine's blend mode to the writer's number; modes other than 1, 2 and 5 are
            // written as 1. Opacity goes from the engine's percentage to a fraction, so 50 becomes
            // 0.5.
            const int32_t blend = mode == 1 ? 4 : mode == 2 ? 9 : mode == 5 ? 4 : 1;
            if (!e.pixels) {
                // A layer nobody has drawn on yet: kept as a record without pixels, so the
                // file has every layer of the drawing with its name and settings.
                writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(
                    PSDImage{}, e.name, float(e.opacity / 100.0), !e.hidden, blend, {0, 0});
                continue;
            }
            RgbaBuffer buf{int(round->width), int(round->height), std::move(*e.pixels)};
            if (turn) buf = package::turned(buf, round->turn == 2);
            writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(
                PSDImage{buf.width, buf.height, buf.pixels.data()}, e.name, float(e.opacity / 100.0), !e.hidden, blend,
                {0, 0});
        }
        data = writer.createPSDData();
    } catch (const PSDWriterException& ex) {
        core::log("PSD save failed: %s", ex.what());
    }
    // Covers both ways of failing: a writer that threw, which leaves data untouched, and one that
    // returned nothing.
    if (data.empty()) {
        error = {"PSD Save", 1, "PSD save failed no data"};
        return nullptr;
    }
    return FileWrapper::regularFile(std::move(data));
}

// ---- Reading ----------------------------------------------------------------------------------

bool BriskoDocument::readFromURL(const std::filesystem::path& url, const std::string& type, DocumentError& error) {
    {
        std::lock_guard lock(mutex_);
        name_ = url.filename().string();
    }
    std::string message;
    FileWrapperRef wrapper = FileWrapper::read(url, &message);
    if (!wrapper) {
        error = {"Read", 1, message};
        return false;
    }
    return readFromFileWrapper(wrapper, type, error);
}

// Reads and checks everything into local variables first and changes the members only at the end,
// under one lock. A package that is refused therefore leaves the images, properties and size of
// the document as they were.
bool BriskoDocument::readFromFileWrapper(const FileWrapperRef& wrapper, const std::string&, DocumentError& error) {
    if (!wrapper || !wrapper->isDirectory()) {
        error = {kReadDomain, 1, "fileWrapper is not of class NSFileWrapper"};
        return false;
    }
    std::map<std::string, core::Data> images;
    std::optional<core::Value> meta;
    for (const auto& [name, entry] : wrapper->fileWrappers()) {
        if (name == package::kPropertiesName) {
            if (!entry->isRegularFile()) continue;
            auto parsed = core::plist::parse(entry->regularFileContents());
            // A property list that cannot be parsed, is not a dictionary or is empty refuses the
            // whole package. A package with no property list at all is accepted, and metaDataDict_
            // then keeps its value.
            if (!parsed || !parsed.value->isDictionary() || parsed.value->dictionaryValue().empty()) {
                error = {"Read", 2, parsed ? std::string("the property list is not a dictionary of values") : parsed.error};
                return false;
            }
            meta = *parsed.value;
        } else if (name == package::kQuickLookName) {
            if (!entry->isDirectory()) continue;
            // These images go into the same map as the layers, under their bare names, which is
            // where thumbImage() and previewImage() look for them.
            for (const auto& [n, e] : entry->fileWrappers())
                if (e->isRegularFile()) images[n] = e->regularFileContents();
        } else if (entry->isRegularFile()) {
            images[name] = entry->regularFileContents();
        }
    }
    if (meta) {
        const core::Value& layers = (*meta)["Layers"];
        if (layers.isArray() && layers.arrayValue().size() > package::kMaxLayers) {
            error = {"Read", 3, "the drawing has more layers than allowed"};
            return false;
        }
    }

    // The size: "Layer~0.png" first, then the other images in name order.
    int w = 0, h = 0;
    // Points into images, so the map must not be moved before the loop below is done. The
    // thumbnail and the preview are left out because their size is not the drawing's.
    std::vector<const core::Data*> candidates;
    if (auto it = images.find(layerFileName(0)); it != images.end()) candidates.push_back(&it->second);
    for (const auto& [n, bytes] : images)
        if (n != layerFileName(0) && n != package::kThumbnailName && n != package::kPreviewName) candidates.push_back(&bytes);
    for (const core::Data* bytes : candidates)
        if (package::pngHeaderSize(*bytes, w, h)) break;
    // Checked from the PNG header alone, before any pixels are decoded. If no image has a readable
    // header, w and h stay 0 and the document gets the size 0 x 0.
    if (w && !package::sizeWithinCaps(w, h)) {
        error = {"Read", 4, "the drawing is larger than allowed"};
        return false;
    }
    const int64_t stored = meta ? (*meta)["Orientation"].integerValue(0) : 0;
    int64_t orientation = 1;
    // Only an image wider than high can have been turned by a save. A stored 2 or 3 is taken over,
    // a stored 1 means a drawing that really is wide, and a missing value is filled in from the
    // way the device is held.
    if (w > h) {
        if (stored == 2 || stored == 3)
            orientation = stored;
        else if (stored == 0)
            orientation = interfaceOrientation_ == 3 && padClass_ ? 3 : 2;
    }
    std::lock_guard lock(mutex_);
    if (meta) metaDataDict_ = *meta;
    imageNames_ = std::move(images);
    drawingOrientation_ = orientation;
    if (orientation == 1) {
        width_ = w;
        height_ = h;
    } else {
        // Undoes the swap made by the save: an image of 1024 x 768 with orientation 2 gives an
        // engine drawing of 768 x 1024, and saveTurn() will turn it the same way again next time.
        width_ = h;
        height_ = w;
    }
    lastContents_ = wrapper;
    return true;
}

// Hands the package read earlier to the engine: layer count, paper, colours, then one image per
// layer. It relies on the size and orientation set by readFromFileWrapper(). The completion runs
// later, from onLayerBasePNGSet().
void BriskoDocument::loadDocumentImages(std::function<void()> completion) {
    loadCompletion_ = std::move(completion);
    loading_ = true;
    const core::Value meta = metaDataDict();
    const core::Value& layers = meta["Layers"];
    // At least one layer, even for a package without a layer list, because the load is finished by
    // layer 0's answer.
    const size_t n = std::max<size_t>(1, layers.isArray() ? layers.arrayValue().size() : 0);
    wrapper_->configureNumberOfLayers(n);
    const int have = engine_->getLayerCount();
    // Brings the engine to n layers: from 3 to 5 the first loop adds two, from 5 to 3 the second
    // calls deleteLayer(1) twice. At most one of the loops does anything.
    for (int k = have; k < int(n); ++k) engine_->addLayer(0);
    for (int k = int(n); k < have; ++k) engine_->deleteLayer(1);

    wrapper_->setPaperName(meta["Paper"].isString() ? meta["Paper"].stringValue() : std::string());
    wrapper_->setPaperPatternOpacity(meta["PaperPatternOpacity"].isNumber() ? meta["PaperPatternOpacity"].floatValue() : 0.3f);
    wrapper_->setPaperPatternName(meta["PaperPattern"].isString() ? meta["PaperPattern"].stringValue() : std::string());
    const core::Value& pc = meta["PaperColor"];
    wrapper_->setPaperColor({pc[0].realValue(0) / 255.0, pc[1].realValue(0) / 255.0, pc[2].realValue(0) / 255.0, 1.0});

    if (meta["Colors"].isArray()) {
        colors_.clear();
        // Entries without three numbers are skipped. These components are stored from 0 to 255 and
        // scaled here, while Color0 and Color1 are stored as the document holds them and read back
        // unscaled.
        for (const core::Value& c : meta["Colors"].arrayValue())
            if (c.isArray() && c.arrayValue().size() >= 3 && c[0].isNumber() && c[1].isNumber() && c[2].isNumber())
                colors_.push_back({c[0].realValue() / 255.0, c[1].realValue() / 255.0, c[2].realValue() / 255.0, 1.0});
    }
    // A missing or too short colour leaves the present one in place.
    auto readColor = [&](const char* key, std::optional<Color>& into) {
        const core::Value& c = meta[key];
        if (c.isArray() && c.arrayValue().size() >= 4)
            into = Color{c[0].realValue(), c[1].realValue(), c[2].realValue(), c[3].realValue()};
    };
    readColor("Color0", color0_);
    readColor("Color1", color1_);

    auto self = std::static_pointer_cast<BriskoDocument>(shared_from_this());
    auto listener = core::make<core::Object>();
    std::weak_ptr<BriskoDocument> weak = self;
    listener->setInstanceMethod("onLayerBasePNGSet:", [weak](const core::Value& a) {
        if (auto d = weak.lock()) d->onLayerBasePNGSet(a);
        return core::Value();
    });
    const int64_t orientation = drawingOrientation_;
    const int64_t W = documentWidth(), H = documentHeight();
    emptyLayers_.clear();
    for (size_t i = 0; i < n; ++i) {
        const core::Value& entry = layers.isArray() && i < layers.arrayValue().size() ? layers[i] : core::Value::null();
        HostByteArray png;
        const core::Value& file = entry["File"];
        if (file.isString()) {
            // Looked up among the package's own entries: never a path.
            auto bytes = namedImage(file.stringValue());
            int pw = 0, ph = 0;
            // A turned drawing's PNG has its sides swapped against the engine's: for 768 x 1024
            // the file has to be 1024 x 768. An image of any other size is not used, and the layer
            // is cleared.
            const bool turnedBack = orientation == 2 || orientation == 3;
            if (bytes && package::pngHeaderSize(*bytes, pw, ph) && pw == (turnedBack ? H : W) && ph == (turnedBack ? W : H)) {
                if (turnedBack) {
                    auto decoded = gfx::codec::decodePNG(*bytes);
                    // Turns the opposite way to the save: orientation 2 was written clockwise, so
                    // the test for 3 gives false here and the image goes back counter-clockwise.
                    if (decoded) png = std::make_shared<core::Data>(gfx::codec::encodePNG(package::turned(*decoded, orientation == 3)));
                } else {
                    png = std::make_shared<core::Data>(*bytes);
                }
            } else {
                core::log("Layer %zu: \"%s\" is not an image of the drawing's size; the layer is left clear", i,
                          file.stringValue().c_str());
            }
        }
        // Noted as empty so that the next save need not fetch it. Layer 0 is left out of the note,
        // so without a cached image it is fetched.
        if (!png && i > 0) emptyLayers_.insert(int64_t(i));
        if (entry["LayerName"].isString()) wrapper_->setLayerName_atIndex(entry["LayerName"], int64_t(i));
        // Every layer gets its image or is cleared; layer 0's answer finishes the load.
        engine_->setLayerBasePNG(int(i), png, listener);
    }
    modifiedLayers_.clear();
    auto editor = OstrelEditorServices::currentViewController();
    if (auto view = editor ? editor->ostrelView() : nullptr) {
        view->setNeedsDisplay();
        view->displayIfNeeded();
    }
}

// Only layer 0's answer during a load does anything. Lowering loading_ first means a later image
// set on layer 0 does not apply the file's settings again over the user's changes.
void BriskoDocument::onLayerBasePNGSet(const core::Value& args) {
    core::log("%s layer set", "onLayerBasePNGSet:");
    if (args[0].integerValue(-1) != 0 || !loading_) return;
    loading_ = false;
    const core::Value meta = metaDataDict();
    const core::Value& layers = meta["Layers"];
    if (layers.isArray()) {
        for (size_t j = 0; j < layers.arrayValue().size(); ++j) {
            const core::Value& e = layers[j];
            wrapper_->setLayerOpacity_atIndex_notify_refresh(e["Opacity"].realValue(0), j, true, false);
            wrapper_->setLayerHidden_atIndex_refresh(e["Hidden"].boolValue(false), j, false);
            wrapper_->setLayerBlendMode_atIndex_refresh(e["CompositingMode"].integerValue(0), j, false);
            wrapper_->setLayerAlphaLocked_atIndex_refresh(e["AlphaLocked"].boolValue(false), j, false);
        }
    }
    const int64_t count = wrapper_->numberOfLayers();
    // Without a stored index the layer count is used, and the clamp turns it into the top layer:
    // with three layers, 3 becomes 2. An index beyond the layers ends there as well, and with no
    // layers the result is 0.
    const int64_t wanted = meta["LayerIndex"].isNumber() ? meta["LayerIndex"].integerValue() : count;
    wrapper_->setCurrentLayerIndex(std::clamp<int64_t>(wanted, 0, std::max<int64_t>(count - 1, 0)));
    // After the layer settings are applied, so undo cannot step back into the loading itself.
    engine_->clearUndoStack();
    if (!ignoreModifiedLayers_) modifiedLayers_.clear();
    // Moved out and emptied before the call, so a completion that starts another load can store a
    // new one without it being wiped afterwards.
    if (auto c = std::move(loadCompletion_)) {
        loadCompletion_ = nullptr;
        c();
    }
}
