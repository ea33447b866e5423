#pragma once
// A document package ("Version" "1.0") made from layer images and their properties, bottom
// layer first: the layer files, the previews and "Properties.plist".
//
//   PSD2BKXDocument doc;
//   doc.beginEditingWithSize({w, h});
//   doc.addLayerWithImage_hidden_mode_opacity_andName(&image, false, 0, 1.0f, &name);
//   doc.commit();
//   doc.writeToURL_ofType_completion(url, "com.velbrook.ostrel", [](auto error) {...});
//
// Layers are encoded as PNG as they are added, and the preview is composed as they come,
// so only one decoded canvas-size layer is held at a time. Not thread-safe: one thread
// edits and writes a document.
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "documents/psd/PSDWriter.h"
#include "platform/core/Value.h"
#include "platform/gfx/codec/Codec.h"
#include "platform/services/DocumentBase.h"
#include "platform/services/FileWrapper.h"

namespace psd {

inline constexpr const char* kPSD2BKXPackageType = "com.velbrook.ostrel";
inline constexpr const char* kPSDBackgroundLayerName = "velbrookBackgro";

class PSD2BKXDocument {
public:
    using Completion = std::function<void(const std::optional<services::DocumentError>& error)>;
    using Color = std::array<double, 4>;

    PSD2BKXDocument();

    PSDSize size() const { return size_; }
    void setSize(PSDSize v) { size_ = v; }
    core::Value& metaDataDict() { return metaDataDict_; }
    const core::Value& metaDataDict() const { return metaDataDict_; }
    // File name -> the file's bytes: the layer PNGs ("Layer~0.png", ...) and, after commit,
    // "Preview.jpg" and "Thumbnail.png".
    const std::map<std::string, core::Data>& imageNamesDict() const { return imageNamesDict_; }
    const std::vector<std::pair<std::string, services::FileWrapperRef>>& imageFileWrappers() const {
        return imageFileWrappers_;
    }
    services::FileWrapperRef quickLookFileWrapper() const { return quickLookFileWrapper_; }
    services::FileWrapperRef documentFileWrapper() const { return documentFileWrapper_; }
    const Completion& completionHandler() const { return completionHandler_; }
    void setCompletionHandler(Completion c) { completionHandler_ = std::move(c); }
    const std::vector<core::Value>& modifiedLayers() const { return modifiedLayers_; }
    const std::vector<core::Value>& layersInfo() const { return layersInfo_; }
    const std::vector<core::Value>& exportLayers() const { return exportLayers_; }
    const std::optional<core::Data>& exportData() const { return exportData_; }
    const std::optional<gfx::codec::RgbaBuffer>& exportImage() const { return exportImage_; }
    const std::vector<Color>& colors() const { return colors_; }
    const std::optional<Color>& color0() const { return color0_; }
    const std::optional<Color>& color1() const { return color1_; }
    bool isReady() const { return ready_; }

    static std::shared_ptr<PSD2BKXDocument> currentDocument();
    static void setCurrentDocument(std::shared_ptr<PSD2BKXDocument> document);

    void beginEditingWithSize(PSDSize size);
    // image: straight RGBA (refitted into the document size when it has another size), or
    // null for a layer without pixels. png: the same image as PNG when the caller has it, so
    // it is not encoded again. opacity 0-1; name null for none.
    void addLayerWithImage_hidden_mode_opacity_andName(const gfx::codec::RgbaBuffer* image, bool hidden, int mode,
                                                       float opacity, const std::string* name,
                                                       core::Data png = {});
    // The previews and the property list.
    void commit();

    // Writes the package at url (atomically, replacing what is there) on the calling thread,
    // then calls the completion. Answers true.
    bool writeToURL_ofType_completion(const std::filesystem::path& url, const std::string& type, Completion completion);
    bool writeToURL_ofType(const std::filesystem::path& url, const std::string& type);
    // The package folder, or null (with the error) when the property list cannot be made.
    services::FileWrapperRef fileWrapperOfType_error(const std::string& type, std::optional<services::DocumentError>& error);

    bool readFromURL_ofType_error(const std::filesystem::path& url, const std::string& type,
                                  std::optional<services::DocumentError>& error);
    bool readFromFileWrapper_ofType_error(const services::FileWrapperRef& wrapper, const std::string& type,
                                          std::optional<services::DocumentError>& error);
    std::optional<gfx::codec::RgbaBuffer> thumbImage() const;
    std::optional<gfx::codec::RgbaBuffer> previewImage() const;

    // The index in colors() of the colour with these red, green and blue, or -1.
    int64_t indexForComponents(double r, double g, double b) const;
    int64_t color0Index() const;
    int64_t color1Index() const;
    void clearImageFileWrappers() { imageFileWrappers_.clear(); }
    void clearQuickLookFileWrapper() { quickLookFileWrapper_.reset(); }
    void loadDocumentImages() {}

private:
    int width() const { return int(size_.width); }
    int height() const { return int(size_.height); }
    void composeIntoPreview(const gfx::codec::RgbaBuffer& straight, bool hidden, int mode, double alpha);

    PSDSize size_;
    core::Value metaDataDict_{core::Dictionary{}};
    core::Array layers_;
    std::map<std::string, core::Data> imageNamesDict_;
    std::vector<std::pair<std::string, services::FileWrapperRef>> imageFileWrappers_;
    services::FileWrapperRef quickLookFileWrapper_;
    services::FileWrapperRef documentFileWrapper_;
    Completion completionHandler_;
    std::vector<core::Value> modifiedLayers_, layersInfo_, exportLayers_;
    std::optional<core::Data> exportData_;
    std::optional<gfx::codec::RgbaBuffer> exportImage_;
    std::vector<Color> colors_{{1, 1, 1, 1}, {0, 0, 0, 1}};
    std::optional<Color> color0_{Color{1, 1, 1, 1}};
    std::optional<Color> color1_{Color{0, 0, 0, 1}};
    bool ready_ = true;
    // The preview as it is composed, premultiplied, width / 2 x height / 2.
    std::vector<float> preview_;
    bool anyImage_ = false;  // a layer image other than the bottom one
};

}  // namespace psd
