#pragma once
// The drawing document: writes the open drawing as a document package (or a PSD file when
// its format is 1), reads a package back into the engine, and keeps what makes the next save
// cheap: the bytes of every layer image it last read or wrote and the layers changed since.
//
// Package layout ("Properties.plist", "Layer~<i>.png" per layer with pixels, "QuickLook/"
// with "Thumbnail.png" and "Preview.jpg") is described in DocumentPackage.h.
//
// Threads: a save runs on the document's save queue. The engine wrapper's mirror is read and
// the engine asked for pixels on the main thread (the save hands that step to the main queue
// and waits for it with a time-out; the main thread never waits for a save). The engine
// answers during the frame flushGLEvents runs; each answer's encoding (a layer's PNG, the
// thumbnail and preview) then runs at once on the global worker queues, so the layers of one
// save are encoded side by side. Each result goes to its own layer's slot, so the package is
// the same whatever order they finish in; a layer that fails to encode fails the save (and
// stays changed for the next one). Every contentsForType of one document is serialised.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/BriskoEngineWrapperHosts.h"
#include "engine/OstrelEngine.h"
#include "platform/core/Value.h"
#include "platform/gfx/codec/Codec.h"
#include "platform/services/DocumentBase.h"

inline constexpr const char* kOstrelPackageType = "com.velbrook.ostrel";
inline constexpr const char* kBriskoPackageType = "com.velbrook.brisko";
inline constexpr const char* kPSDFileType = "com.adobe.photoshop-image";

class BriskoDocument : public services::DocumentBase, public BriskoCurrentDocument {
public:
    BriskoDocument(std::filesystem::path fileURL, BriskoEngineWrapperRef wrapper,
                   std::shared_ptr<OstrelEngine> engine = nullptr);
    // initWithSize:fileURL:
    BriskoDocument(int64_t width, int64_t height, std::filesystem::path fileURL, BriskoEngineWrapperRef wrapper,
                   std::shared_ptr<OstrelEngine> engine = nullptr);
    ~BriskoDocument() override;

    // The one current document of the process (held here; the engine wrapper sees it weakly).
    static std::shared_ptr<BriskoDocument> currentBriskoDocument();
    static void setCurrentBriskoDocument(const std::shared_ptr<BriskoDocument>& document);

    // BriskoCurrentDocument (main thread).
    int64_t documentWidth() const override;
    int64_t documentHeight() const override;
    std::vector<int64_t>& modifiedLayers() override { return modifiedLayers_; }

    const std::string& name() const { return name_; }
    bool isReady() const { return ready_; }
    int64_t currentFormat() const { return currentFormat_; }
    void setCurrentFormat(int64_t f) { currentFormat_ = f; }
    int64_t drawingOrientation() const { return drawingOrientation_; }
    void setDrawingOrientation(int64_t o) { drawingOrientation_ = o; }
    bool ignoreModifiedLayers() const { return ignoreModifiedLayers_; }
    void setIgnoreModifiedLayers(bool v) { ignoreModifiedLayers_ = v; }
    // The interface orientation an undecided drawing takes its own from (1 portrait, 3
    // landscape right, 4 landscape left) and whether the device is pad-class.
    void setInterfaceOrientation(int64_t o, bool padClass) {
        interfaceOrientation_ = o;
        padClass_ = padClass;
    }
    std::optional<std::filesystem::path> psdOriginalPath() const { return psdOriginalPath_; }
    void setPsdOriginalPath(std::optional<std::filesystem::path> p) { psdOriginalPath_ = std::move(p); }
    std::optional<std::filesystem::path> getPreferedSaveURL() const;

    // The property dictionary (a copy) and the named-image table's bytes (a copy).
    core::Value metaDataDict() const;
    std::optional<core::Data> namedImage(const std::string& name) const;
    // "Thumbnail.png" / "Preview.jpg" decoded (straight RGBA); none while they are being made.
    std::optional<gfx::codec::RgbaBuffer> thumbImage() const;
    std::optional<gfx::codec::RgbaBuffer> previewImage() const;

    // The document's colour list and its two colours (r, g, b, a in 0-1).
    using Color = std::array<double, 4>;
    const std::vector<Color>& colors() const { return colors_; }
    std::optional<Color> color0() const { return color0_; }
    std::optional<Color> color1() const { return color1_; }
    void setColor0(std::optional<Color> c) { color0_ = c; }
    void setColor1(std::optional<Color> c) { color1_ = c; }
    int64_t indexForComponents(double r, double g, double b) const;
    int64_t color0Index() const;
    int64_t color1Index() const;

    // Reads a package from a folder tree; the PSD of psdOriginalPath is never read back.
    bool readFromFileWrapper(const services::FileWrapperRef& wrapper, const std::string& type,
                             services::DocumentError& error);
    // Main thread: pushes a read package into the engine; completion runs (on main) once the
    // bottom layer is in place and the layer properties are applied.
    void loadDocumentImages(std::function<void()> completion = {});

    // The drawing as PSD bytes whatever the document's format, for an export: the format is
    // not switched, so a save running beside the export still writes the document's own
    // format. Blocks until the main thread has answered: never call it on the main thread
    // (it refuses there).
    std::optional<core::Data> psdDataForExport(services::DocumentError& error);

    // How long a save waits for the main thread and the engine before it fails. Zero or less
    // gives them no time at all: every save that needs the engine fails.
    void setSaveTimeout(double seconds) { saveTimeout_ = seconds; }

    // Premultiplied pixels of one layer (engine orientation) -> the bytes of its "Layer~<i>.png",
    // turned by turn as package::layerPNG does; empty on failure. Runs on a worker queue,
    // several at a time. The default is package::layerPNG; tests give slow or failing ones.
    using LayerEncoder = std::function<core::Data(int64_t layer, gfx::codec::RgbaBuffer pixels, int turn)>;
    void setLayerEncoder(LayerEncoder encoder);

protected:
    std::string savingFileType() const override;
    services::FileWrapperRef contentsForType(const std::string& type, services::DocumentError& error) override;
    bool readFromURL(const std::filesystem::path& url, const std::string& type, services::DocumentError& error) override;

private:
    struct SaveRound;
    void setUp();
    services::FileWrapperRef contents(bool psdExport, services::DocumentError& error);
    bool isCurrent() const;
    // Main-thread part of a save: the mirror read, the engine asked. False: nothing to wait for.
    void prepareContents(const std::shared_ptr<SaveRound>& round);
    void flushGLEvents();
    void onLayerRawDataReady(const std::shared_ptr<SaveRound>& round, const core::Value& args);
    void onPreviewRawDataReady(const std::shared_ptr<SaveRound>& round, const core::Value& args);
    void onLayerBasePNGSet(const core::Value& args);
    void encodeLater(const std::shared_ptr<SaveRound>& round, std::function<void()> work);
    services::FileWrapperRef fileWrapperOfType();
    services::FileWrapperRef psdContents(const std::shared_ptr<SaveRound>& round, services::DocumentError& error);
    static std::string layerFileName(int64_t i);

    BriskoEngineWrapperRef wrapper_;
    std::shared_ptr<OstrelEngine> engine_;  // the services object's unless given
    std::weak_ptr<BriskoDocument> weakSelf() { return std::static_pointer_cast<BriskoDocument>(shared_from_this()); }

    // Main thread only.
    std::vector<int64_t> modifiedLayers_;
    std::set<int64_t> emptyLayers_;  // layers the engine last reported without pixels
    std::vector<Color> colors_;
    std::optional<Color> color0_, color1_;
    std::function<void()> loadCompletion_;
    int64_t interfaceOrientation_ = 1;
    bool padClass_ = true;
    bool loading_ = false;

    // Guarded by mutex_ (the encoders, the save queue and the main thread meet here).
    mutable std::mutex mutex_;
    std::string name_;
    int64_t width_ = 0, height_ = 0;
    core::Value metaDataDict_{core::Dictionary{}};
    std::map<std::string, core::Data> imageNames_;
    services::FileWrapperRef lastContents_;
    std::atomic<int64_t> drawingOrientation_{0};
    std::atomic<int64_t> currentFormat_{0};
    std::atomic<bool> ignoreModifiedLayers_{false};
    std::atomic<bool> ready_{true};
    std::atomic<bool> generatingThumb_{false}, generatingPreview_{false};
    std::optional<std::filesystem::path> psdOriginalPath_;
    double saveTimeout_ = 10.0;

    std::mutex contentsMutex_;  // one contentsForType at a time
    LayerEncoder layerEncoder_;  // guarded by mutex_
};

using BriskoDocumentRef = std::shared_ptr<BriskoDocument>;
