#pragma once
// The second stage of a PSD import: the import tree becomes a document package ("Version"
// "1.0"), each pixel layer redrawn at canvas size, bottom first, under a white
// "velbrookBackgro" layer unless the file's bottom layer already is one. A file without
// layer records gives its merged image as the one layer. The package is written atomically.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "documents/psd/PsdTree.h"
#include "platform/core/Value.h"
#include "platform/gfx/codec/Codec.h"
#include "platform/services/DocumentBase.h"

namespace psd {

// Builds one package in memory from layers given bottom first.
class PSD2BKXDocument {
public:
    void beginEditingWithSize(int width, int height);
    // image: canvas-size straight RGBA, or empty for a layer without pixels; opacity 0-1.
    void addLayerWithImage(const gfx::codec::RgbaBuffer& image, bool hidden, int mode, float opacity,
                           const std::string& name);
    // The previews and the property list; answers the package tree.
    services::FileWrapperRef commit();
    const core::Value& metaDataDict() const { return meta_; }

private:
    int width_ = 0, height_ = 0;
    core::Value meta_{core::Dictionary{}};
    core::Array layers_;
    struct Pixels {
        gfx::codec::RgbaBuffer image;
        bool hidden;
        int mode;
        float opacity;
    };
    std::vector<Pixels> pixels_;
};

struct PsdImportResult {
    int status = 0;  // the reader's status (0 done, negative on failure)
    int width = 0, height = 0;
    services::DocumentError error;  // domain "PSD Parser Error" with the status as code
    bool ok() const { return status == psd_status_done && error.description.empty(); }
};

// The whole import, on the calling thread.
PsdImportResult importPsdToPackage(const std::string& psdPath, const std::filesystem::path& packagePath,
                                   const psd_limits& limits = {});

// psdparser: the import on a global queue; the completion (canvas size, 0, error or none)
// runs on the main queue.
void psdparserParseFile(const std::string& psdPath, const std::filesystem::path& packagePath,
                        std::function<void(int width, int height, int, const PsdImportResult&)> completion);

}  // namespace psd
